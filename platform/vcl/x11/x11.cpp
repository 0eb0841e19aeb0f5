#include "vcl/x11/x11.h"

#include "vcl/classes/thread.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"
#include "vcl/x11/clipboard.h"

// Xlib last: its macros (None, Status, KeyPress...) must not meet the class library's names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <poll.h>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vcl::x11 {
namespace {

// One X window showing one top-level window.
struct Shown {
  Window win = 0;
  HWND handle = nullptr;  // with its generation: a freed window whose address came back is not taken for this one
  cairo_surface_t* target = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  std::string caption;
  TRect damage{};
  bool managed = false;  // the window manager's (a form's), not one that places itself
  bool mapped = false;   // the server shows it (a window manager maps a managed window when it is ready)
  // What the form's border allows: a manager that minimises or maximises the window anyway is undone.
  bool may_minimize = true, may_maximize = true;
};

// The Motif window manager hints: which functions (move, resize, minimise, maximise, close) and decorations a
// window has. Managers read them as a property of five 32-bit values.
constexpr unsigned long kMwmHintsFunctions = 1, kMwmHintsDecorations = 2;
constexpr unsigned long kMwmFuncResize = 2, kMwmFuncMove = 4, kMwmFuncMinimize = 8, kMwmFuncMaximize = 16,
                        kMwmFuncClose = 32;
constexpr unsigned long kMwmDecorBorder = 2, kMwmDecorResizeH = 4, kMwmDecorTitle = 8, kMwmDecorMenu = 16,
                        kMwmDecorMinimize = 32, kMwmDecorMaximize = 64;

// The watcher thread polls the connection's descriptor and wakes the main loop; it never calls Xlib. After a
// wake-up it waits until the main thread has read, so that it does not spin on data nobody has read yet.
struct Watcher {
  std::thread thread;
  int stop_pipe[2] = {-1, -1};
  std::mutex mutex;
  std::condition_variable read_done;
  bool waiting_for_read = false;
  bool stopping = false;
};

// The window manager's atoms: the window types and the modal state (the extended window manager hints).
struct WmAtoms {
  Atom type = 0, state = 0, state_modal = 0, state_hidden = 0, state_max_vert = 0, state_max_horz = 0;
  Atom motif_hints = 0, supporting_check = 0;
  Atom normal = 0, dialog = 0, popup_menu = 0, dropdown_menu = 0, combo = 0, tooltip = 0;
};

struct State {
  Display* dpy = nullptr;
  Atom wm_protocols = 0, wm_delete = 0, net_wm_name = 0, utf8_string = 0;
  WmAtoms wm;
  Window focus_given = 0;  // the window last given the keyboard focus (the one holding the router's focus)
  std::unordered_map<const TWinControl*, Shown> windows;
  bool have_time = false;
  ::Time last_time = 0;
  unsigned glyph = XC_left_ptr;
  Cursor cursor = 0;
  bool blank = false;
  cairo_device_t* device = nullptr;  // cairo's state for the connection, finished before the connection closes
  XErrorHandler previous_handler = nullptr;
  Watcher watcher;
};

State*& St() {
  static State* state = nullptr;
  return state;
}

unsigned GlyphOf(TCursor c) {
  switch (c) {
    case crCross: return XC_crosshair;
    case crIBeam: return XC_xterm;
    case crSizeNESW:
    case crSizeNWSE: return XC_sizing;
    case crSizeNS:
    case crVSplit: return XC_sb_v_double_arrow;
    case crSizeWE:
    case crHSplit: return XC_sb_h_double_arrow;
    case crUpArrow: return XC_center_ptr;
    case crHourGlass:
    case crSQLWait:
    case crAppStart: return XC_watch;
    case crDrag:
    case crMultiDrag: return XC_hand1;
    case crNoDrop:
    case crNo: return XC_X_cursor;
    case crHelp: return XC_question_arrow;
    case crHandPoint: return XC_hand2;
    case crSizeAll: return XC_fleur;
    default: return XC_left_ptr;
  }
}

Cursor BlankCursor(Display* dpy, Window win) {
  static const char bits[1] = {0};
  Pixmap p = XCreateBitmapFromData(dpy, win, bits, 1, 1);
  XColor black{};
  Cursor c = XCreatePixmapCursor(dpy, p, p, &black, &black, 0, 0);
  XFreePixmap(dpy, p);
  return c;
}

void ShowCursor(State& s) {
  TCursor shape = CurrentCursor();
  bool blank = shape == crNone;
  unsigned glyph = blank ? 0 : GlyphOf(shape);
  if (s.cursor && glyph == s.glyph && blank == s.blank) return;
  if (s.windows.empty()) return;
  if (s.cursor) XFreeCursor(s.dpy, s.cursor);
  s.cursor = blank ? BlankCursor(s.dpy, s.windows.begin()->second.win) : XCreateFontCursor(s.dpy, glyph);
  s.glyph = glyph;
  s.blank = blank;
  for (auto& [top, shown] : s.windows) XDefineCursor(s.dpy, shown.win, s.cursor);
}

void SetTitle(State& s, Shown& shown, const std::string& caption) {
  shown.caption = caption;
  XStoreName(s.dpy, shown.win, caption.c_str());
  XChangeProperty(s.dpy, shown.win, s.net_wm_name, s.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
}

bool PlacesItself(const TWindowRole& role) {
  switch (role.kind) {
    case TWindowKind::popup_menu:
    case TWindowKind::dropdown_menu:
    case TWindowKind::combo:
    case TWindowKind::tooltip: return true;
    default: return false;
  }
}

Atom TypeAtom(const WmAtoms& wm, TWindowKind kind) {
  switch (kind) {
    case TWindowKind::dialog: return wm.dialog;
    case TWindowKind::popup_menu: return wm.popup_menu;
    case TWindowKind::dropdown_menu: return wm.dropdown_menu;
    case TWindowKind::combo: return wm.combo;
    case TWindowKind::tooltip: return wm.tooltip;
    default: return wm.normal;
  }
}

// What the window manager needs to know before the window maps: its type, whether it takes the keyboard, the
// window it belongs to (transient-for: kept above that one, and a modal one keeps the focus from it) and the modal
// state. A window that places itself is override-redirect besides, so no manager decorates or moves it.
void SetManagerHints(State& s, Window win, const TWindowRole& role, bool managed) {
  const Atom type = TypeAtom(s.wm, role.kind);
  XChangeProperty(s.dpy, win, s.wm.type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&type),
                  1);
  if (role.modal && managed)
    XChangeProperty(s.dpy, win, s.wm.state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&s.wm.state_modal), 1);
  if (role.owner) {
    auto it = s.windows.find(role.owner);
    if (it != s.windows.end()) XSetTransientForHint(s.dpy, win, it->second.win);
  }
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint;
  wm_hints.input = managed ? True : False;
  wm_hints.initial_state = NormalState;
  XSetWMHints(s.dpy, win, &wm_hints);
}

// The window a window manager names in `w`'s _NET_SUPPORTING_WM_CHECK (0 when none).
Window CheckWindowOf(State& s, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(s.dpy, w, s.wm.supporting_check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1) named = static_cast<Window>(*reinterpret_cast<long*>(data));
    XFree(data);
  }
  return named;
}

// Whether a window manager runs: the root names its check window, and that window names itself (a property a
// manager that has gone left behind names a window that is gone, or one that names nothing).
bool ManagerRunning(State& s) {
  const Window check = CheckWindowOf(s, DefaultRootWindow(s.dpy));
  return check != 0 && CheckWindowOf(s, check) == check;
}

// What a person may do with a form's window, in the class library's terms: BorderStyle decides the border and
// whether the window sizes; the system menu (biSystemMenu) brings the close box, and with it the minimise and
// maximise boxes its icons ask for, which dialogs and tool windows never have. Told to the manager as Motif hints.
struct Functions {
  unsigned long functions = 0, decorations = 0;
  bool Has(unsigned long function) const { return (functions & function) != 0; }
};

Functions FunctionsOf(const TCustomForm& form) {
  const TFormBorderStyle b = form.BorderStyle();
  const TBorderIcons icons = form.BorderIcons();
  unsigned long functions = 0, decorations = 0;
  if (b != bsNone) {
    const bool sizes = b == bsSizeable || b == bsSizeToolWin;
    const bool boxes = b != bsDialog && b != bsToolWindow && b != bsSizeToolWin;
    const bool system = icons.Contains(biSystemMenu);
    functions = kMwmFuncMove | (sizes ? kMwmFuncResize : 0);
    decorations = kMwmDecorBorder | kMwmDecorTitle | (sizes ? kMwmDecorResizeH : 0);
    if (system) {
      functions |= kMwmFuncClose;
      decorations |= kMwmDecorMenu;
      if (boxes && icons.Contains(biMinimize)) {
        functions |= kMwmFuncMinimize;
        decorations |= kMwmDecorMinimize;
      }
      if (boxes && icons.Contains(biMaximize)) {
        functions |= kMwmFuncMaximize;
        decorations |= kMwmDecorMaximize;
      }
    }
  }
  return Functions{functions, decorations};
}

void SetFunctions(State& s, Shown& shown, const TCustomForm& form) {
  const Functions f = FunctionsOf(form);
  shown.may_minimize = f.Has(kMwmFuncMinimize);
  shown.may_maximize = f.Has(kMwmFuncMaximize);
  const long hints[5] = {static_cast<long>(kMwmHintsFunctions | kMwmHintsDecorations), static_cast<long>(f.functions),
                         static_cast<long>(f.decorations), 0, 0};
  XChangeProperty(s.dpy, shown.win, s.wm.motif_hints, s.wm.motif_hints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

std::vector<Atom> StateOf(State& s, Window win) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  if (XGetWindowProperty(s.dpy, win, s.wm.state, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    const auto* values = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) atoms.push_back(static_cast<Atom>(values[i]));
    XFree(data);
  }
  return atoms;
}

// Asks the manager to take states off a window (the extended hints' _NET_WM_STATE request, action 0: remove).
void RemoveState(State& s, Window win, Atom first, Atom second) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = s.wm.state;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 0;
  ev.xclient.data.l[1] = static_cast<long>(first);
  ev.xclient.data.l[2] = static_cast<long>(second);
  ev.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(s.dpy, DefaultRootWindow(s.dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Some managers offer every window their minimise and maximise buttons whatever its hints say. A window whose
// border has no such box is given back: minimised, it is shown again, with the windows it belongs to (a manager
// minimises a dialog's owner with it, which would leave nothing of the program on the screen); maximised, it is
// restored.
void KeepStateAllowed(State& s, TWinControl* top, Shown& shown) {
  if (shown.may_minimize && shown.may_maximize) return;
  const std::vector<Atom> state = StateOf(s, shown.win);
  auto has = [&](Atom a) { return std::find(state.begin(), state.end(), a) != state.end(); };
  if (!shown.may_minimize && has(s.wm.state_hidden)) {
    for (TWinControl* t = top; t; t = t->WindowRole().owner) {
      auto it = s.windows.find(t);
      if (it == s.windows.end()) break;
      XMapWindow(s.dpy, it->second.win);
    }
    XMapRaised(s.dpy, shown.win);
  }
  if (!shown.may_maximize && (has(s.wm.state_max_vert) || has(s.wm.state_max_horz)))
    RemoveState(s, shown.win, s.wm.state_max_vert, s.wm.state_max_horz);
}

// A form whose window a manager frames leaves the caption and the border to the manager's frame.
void SetFramed(TWinControl* top, bool framed) {
  if (auto* form = dynamic_cast<TCustomForm*>(top)) form->SetDesktopFramed(framed);
}

void CreateWindowFor(State& s, TWinControl* top) {
  Shown shown;
  shown.handle = top->Handle();
  shown.x = top->Left();
  shown.y = top->Top();
  shown.w = std::max(top->Width(), 1);
  shown.h = std::max(top->Height(), 1);
  int screen = DefaultScreen(s.dpy);
  // Forms are managed windows; popup menus, drop-downs and hints place themselves, as they do on the desktop.
  const TWindowRole role = top->WindowRole();
  auto* form = dynamic_cast<TCustomForm*>(top);
  bool popup = form == nullptr || PlacesItself(role);
  shown.managed = !popup;
  XSetWindowAttributes a{};
  a.background_pixel = WhitePixel(s.dpy, screen);
  a.bit_gravity = NorthWestGravity;
  a.override_redirect = popup ? True : False;
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                 KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask | VisibilityChangeMask |
                 PropertyChangeMask;
  shown.win = XCreateWindow(s.dpy, RootWindow(s.dpy, screen), shown.x, shown.y, static_cast<unsigned>(shown.w),
                            static_cast<unsigned>(shown.h), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWBitGravity | CWOverrideRedirect | CWEventMask, &a);
  XSizeHints hints{};
  // Static gravity: the position asked for is the window's own, not that of the frame a manager puts around it.
  // With the default (north-west) gravity a manager takes it as the frame's, so a form placed or moved in code
  // would land the frame's border and title bar lower and to the right, and every later resize, which asks for
  // the position it has, would move it that far again.
  hints.flags = USPosition | USSize | PWinGravity;
  hints.win_gravity = StaticGravity;
  hints.x = shown.x;
  hints.y = shown.y;
  hints.width = shown.w;
  hints.height = shown.h;
  // The window manager keeps the window within the form's constraints while the user sizes it (the form keeps
  // them itself too, should a manager ignore the hints).
  if (TSizeConstraints* c = top->Constraints(); !popup) {
    if (c->MinWidth() > 0 || c->MinHeight() > 0) {
      hints.flags |= PMinSize;
      hints.min_width = c->MinWidth();
      hints.min_height = c->MinHeight();
    }
    if (c->MaxWidth() > 0 || c->MaxHeight() > 0) {
      hints.flags |= PMaxSize;
      hints.max_width = c->MaxWidth() > 0 ? c->MaxWidth() : 32767;
      hints.max_height = c->MaxHeight() > 0 ? c->MaxHeight() : 32767;
    }
    // A form without a sizing border keeps its size: the manager offers no handles for it.
    if (const TFormBorderStyle b = form->BorderStyle(); b == bsDialog || b == bsSingle || b == bsToolWindow) {
      hints.flags |= PMinSize | PMaxSize;
      hints.min_width = hints.max_width = shown.w;
      hints.min_height = hints.max_height = shown.h;
    }
  }
  XSetWMNormalHints(s.dpy, shown.win, &hints);
  SetManagerHints(s, shown.win, role, shown.managed);
  if (!popup) {
    SetFunctions(s, shown, *form);
    // A running manager frames the window as it maps it (the reparenting then confirms it): the form gives up its
    // own caption before it is first seen rather than just after.
    SetFramed(top, ManagerRunning(s));
  }
  XSetWMProtocols(s.dpy, shown.win, &s.wm_delete, 1);
  SetTitle(s, shown, top->Caption());
  if (s.cursor) XDefineCursor(s.dpy, shown.win, s.cursor);
  shown.target = cairo_xlib_surface_create(s.dpy, shown.win, DefaultVisual(s.dpy, screen), shown.w, shown.h);
  if (!s.device) s.device = cairo_device_reference(cairo_surface_get_device(shown.target));
  shown.damage = Rect(0, 0, shown.w, shown.h);
  XMapRaised(s.dpy, shown.win);
  s.windows[top] = shown;
}

void DestroyShown(State& s, Shown& shown) {
  cairo_surface_finish(shown.target);
  cairo_surface_destroy(shown.target);
  XDestroyWindow(s.dpy, shown.win);
}

bool Alive(const TWinControl* top, const Shown& shown) {
  return FindControl(shown.handle) == top && top->Showing();
}

// Makes the X windows follow the top-level windows: new ones shown, gone or hidden ones destroyed, bounds and
// captions changed in code carried over.
void SyncWindows(State& s) {
  for (auto it = s.windows.begin(); it != s.windows.end();) {
    const auto& tops = TopLevelWindows();
    bool listed = std::find(tops.begin(), tops.end(), it->first) != tops.end();
    if (!listed || !Alive(it->first, it->second)) {
      DestroyShown(s, it->second);
      it = s.windows.erase(it);
    } else {
      ++it;
    }
  }
  // Back to front: windows that appear in the same pass (a form and the dialog it opened at once) are raised in
  // their order, the front one last.
  std::vector<TWinControl*> tops(TopLevelWindows().rbegin(), TopLevelWindows().rend());
  for (TWinControl* top : tops) {
    if (!top->Showing() || !top->HandleAllocated()) continue;
    auto it = s.windows.find(top);
    if (it == s.windows.end()) {
      CreateWindowFor(s, top);
      continue;
    }
    Shown& shown = it->second;
    int w = std::max(top->Width(), 1), h = std::max(top->Height(), 1);
    if (top->Left() != shown.x || top->Top() != shown.y || w != shown.w || h != shown.h) {
      shown.x = top->Left();
      shown.y = top->Top();
      if (w != shown.w || h != shown.h) {
        shown.w = w;
        shown.h = h;
        cairo_xlib_surface_set_size(shown.target, w, h);
        shown.damage = Rect(0, 0, w, h);
      }
      XMoveResizeWindow(s.dpy, shown.win, shown.x, shown.y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    if (top->Caption() != shown.caption) SetTitle(s, shown, top->Caption());
  }
}

std::pair<TWinControl*, Shown*> FindShown(State& s, Window win) {
  for (auto& [top, shown] : s.windows)
    if (shown.win == win && Alive(top, shown)) return {const_cast<TWinControl*>(top), &shown};
  return {nullptr, nullptr};
}

void MoveClock(State& s, ::Time t) {
  if (s.have_time && t > s.last_time)
    AdvanceVirtualTime(static_cast<uint32_t>(std::min<::Time>(t - s.last_time, 60000)));
  if (!s.have_time || t > s.last_time) s.last_time = t;
  s.have_time = true;
}

// Whether the router types a character for the key itself (see input.cpp); other keys' characters are sent
// as typed text.
bool RouterTypes(uint16_t vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)) return true;
  switch (vk) {
    case VK_SPACE:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_TAB:
    case VK_BACK:
    case VK_MULTIPLY:
    case VK_ADD:
    case VK_SUBTRACT:
    case VK_DECIMAL:
    case VK_DIVIDE: return true;
    default: return false;
  }
}

uint32_t CodePointOf(KeySym sym) {
  if (sym >= 0x20 && sym <= 0x7E) return static_cast<uint32_t>(sym);
  if (sym >= 0xA0 && sym <= 0xFF) return static_cast<uint32_t>(sym);
  if (sym >= 0x01000100 && sym <= 0x0110FFFF) return static_cast<uint32_t>(sym - 0x01000000);
  return 0;
}

void TypeCodePoint(uint32_t cp) {
  char buf[4];
  int n;
  if (cp < 0x80) {
    buf[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  for (int i = 0; i < n; ++i) input::Char(static_cast<unsigned char>(buf[i]));
}

void HandleKey(XKeyEvent& ev, bool down) {
  KeySym sym = 0;
  char text[16];
  XLookupString(&ev, text, sizeof text, &sym, nullptr);
  uint16_t vk = VirtualKeyOf(sym);
  if (vk) input::Key(vk, down);
  if (!down || (vk && RouterTypes(vk)) || GetKeyState(VK_CONTROL) < 0) return;
  if (uint32_t cp = CodePointOf(sym)) TypeCodePoint(cp);
}

void HandleEvent(State& s, XEvent& ev) {
  if (ClipboardEvent(ev)) return;
  auto [top, shown] = FindShown(s, ev.xany.window);
  if (!top) return;
  switch (ev.type) {
    case Expose:
      shown->damage = UnionRect(shown->damage, Rect(ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                                                    ev.xexpose.y + ev.xexpose.height));
      break;
    case ConfigureNotify: {
      int rx = 0, ry = 0;
      Window child;
      XTranslateCoordinates(s.dpy, shown->win, DefaultRootWindow(s.dpy), 0, 0, &rx, &ry, &child);
      int w = ev.xconfigure.width, h = ev.xconfigure.height;
      if (w != shown->w || h != shown->h) {
        cairo_xlib_surface_set_size(shown->target, w, h);
        shown->damage = Rect(0, 0, w, h);
      }
      shown->x = rx;
      shown->y = ry;
      shown->w = w;
      shown->h = h;
      if (top->Left() != rx || top->Top() != ry || top->Width() != w || top->Height() != h)
        top->SetBounds(rx, ry, w, h);
      break;
    }
    case MapNotify: shown->mapped = true; break;
    case PropertyNotify:
      if (ev.xproperty.atom == s.wm.state && shown->managed) KeepStateAllowed(s, top, *shown);
      break;
    case ReparentNotify:
      // Into a manager's frame, or back to the root when the manager goes.
      if (shown->managed) SetFramed(top, ev.xreparent.parent != DefaultRootWindow(s.dpy) && ManagerRunning(s));
      break;
    case UnmapNotify: shown->mapped = false; break;
    case EnterNotify:
    case LeaveNotify: {
      // Past a window's edge no move reaches the program: the crossing tells the router where the pointer went.
      if (ev.xcrossing.detail == NotifyInferior) break;
      MoveClock(s, ev.xcrossing.time);
      const int x = ev.xcrossing.x_root, y = ev.xcrossing.y_root;
      // Left for a point still inside the window's bounds: another program's window is over it there.
      if (ev.type == LeaveNotify && top->BoundsRect().Contains(Point(x, y)))
        input::PointerLeft(x, y);
      else
        input::PointerCrossed(x, y);
      break;
    }
    case DestroyNotify:
      // Another client destroyed the window; the form is still shown, so the next pass makes it a new one.
      cairo_surface_destroy(shown->target);
      s.windows.erase(top);
      break;
    case ClientMessage:
      if (ev.xclient.message_type == s.wm_protocols && static_cast<Atom>(ev.xclient.data.l[0]) == s.wm_delete)
        PostMessage(shown->handle, WM_CLOSE, 0, 0);
      break;
    case MotionNotify:
      MoveClock(s, ev.xmotion.time);
      input::MouseMove(top->Left() + ev.xmotion.x, top->Top() + ev.xmotion.y);
      break;
    case ButtonPress:
    case ButtonRelease: {
      MoveClock(s, ev.xbutton.time);
      bool down = ev.type == ButtonPress;
      int x = top->Left() + ev.xbutton.x, y = top->Top() + ev.xbutton.y;
      switch (ev.xbutton.button) {
        case Button1: input::MouseButton(mbLeft, down, x, y); break;
        case Button2: input::MouseButton(mbMiddle, down, x, y); break;
        case Button3: input::MouseButton(mbRight, down, x, y); break;
        case Button4:
          if (down) input::MouseWheel(120, x, y);
          break;
        case Button5:
          if (down) input::MouseWheel(-120, x, y);
          break;
        default: break;
      }
      break;
    }
    case KeyPress:
    case KeyRelease:
      MoveClock(s, ev.xkey.time);
      HandleKey(ev.xkey, ev.type == KeyPress);
      break;
    default: break;
  }
}

void DoneReading(State& s) {
  std::lock_guard<std::mutex> lock(s.watcher.mutex);
  s.watcher.waiting_for_read = false;
  s.watcher.read_done.notify_all();
}

bool ReadEvents() {
  State* s = St();
  if (!s) return false;
  SyncWindows(*s);
  bool did = false;
  while (St() == s && XPending(s->dpy)) {
    XEvent ev;
    XNextEvent(s->dpy, &ev);
    HandleEvent(*s, ev);
    did = true;
  }
  if (St() == s) DoneReading(*s);
  return did;
}

void Damaged(TWinControl* top, const TRect& area) {
  State* s = St();
  if (!s) return;
  auto it = s->windows.find(top);
  if (it != s->windows.end()) it->second.damage = UnionRect(it->second.damage, area);
}

// Copies part of a backing store onto its X window. cairo keeps a small cache for the first copy onto an X
// drawable that it never frees; the leak checker cannot see whose it is (cairo has no frame pointers), so it is
// told to ignore what this thread allocates here, and only here.
void CopyToWindow(cairo_surface_t* store, cairo_surface_t* target, const TRect& d) {
#ifdef __SANITIZE_ADDRESS__
  __lsan::ScopedDisabler cairo_caches;
#endif
  cairo_surface_flush(store);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, store, 0, 0);
  cairo_rectangle(cr, d.left, d.top, d.Width(), d.Height());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

// The keyboard focus follows the router's: the managed window holding the focused control (a dialog or a message
// box as it opens, its owner when it closes) gets it once the server shows it. Only a change of that window moves
// the focus, so the program takes nothing back from another program the user turned to.
void FollowFocus(State& s) {
  TCustomForm* form = GetParentForm(FindControl(GetFocus()));
  if (!form) return;
  auto it = s.windows.find(form);
  if (it == s.windows.end() || !it->second.managed || !it->second.mapped) return;
  if (it->second.win == s.focus_given) return;
  // A manager maps the window before the frame around it: the focus waits until the window can be seen (the
  // visibility event of that moment brings the next pass).
  XWindowAttributes a;
  if (!XGetWindowAttributes(s.dpy, it->second.win, &a) || a.map_state != IsViewable) return;
  s.focus_given = it->second.win;
  XSetInputFocus(s.dpy, it->second.win, RevertToParent, CurrentTime);
}

void Present() {
  State* s = St();
  if (!s) return;
  SyncWindows(*s);
  FollowFocus(*s);
  for (auto& [top, shown] : s->windows) {
    TRect d = IntersectRect(shown.damage, Rect(0, 0, shown.w, shown.h));
    shown.damage = TRect{};
    if (d.IsEmpty()) continue;
    cairo_surface_t* store = BackingSurface(top);
    if (!store) continue;
    CopyToWindow(store, shown.target, d);
  }
  ShowCursor(*s);
  XFlush(s->dpy);
}

// Xlib's default answer to an error is to end the program. A request about a window that another client (or the
// window manager) destroyed a moment earlier is not worth that: the error is noted on stderr and the program goes on.
int NoteError(Display* dpy, XErrorEvent* e) {
  char text[256] = {0};
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "X11: %s (request %d, resource 0x%lx)\n", text, e->request_code, e->resourceid);
  return 0;
}

void Watch(State* s, int fd) {
  Watcher& w = s->watcher;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {w.stop_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    std::unique_lock<std::mutex> lock(w.mutex);
    if (w.stopping) return;
    w.waiting_for_read = true;
    WakeMainThread();
    // Until the main thread has read; the timeout covers data Xlib buffered without our reading it.
    w.read_done.wait_for(lock, std::chrono::milliseconds(50), [&] { return !w.waiting_for_read || w.stopping; });
    if (w.stopping) return;
  }
}

}  // namespace

uint16_t VirtualKeyOf(unsigned long keysym) {
  KeySym k = keysym;
  if (k >= XK_a && k <= XK_z) return static_cast<uint16_t>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<uint16_t>('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return static_cast<uint16_t>('0' + (k - XK_0));
  if (k >= XK_F1 && k <= XK_F24) return static_cast<uint16_t>(VK_F1 + (k - XK_F1));
  if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<uint16_t>(VK_NUMPAD0 + (k - XK_KP_0));
  switch (k) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_BackSpace: return VK_BACK;
    case XK_space:
    case XK_KP_Space: return VK_SPACE;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    case XK_Menu: return VK_APPS;
    // The punctuation keys of a US keyboard, by the system's OEM key numbers.
    case XK_semicolon:
    case XK_colon: return 0xBA;
    case XK_equal:
    case XK_plus: return 0xBB;
    case XK_comma:
    case XK_less: return 0xBC;
    case XK_minus:
    case XK_underscore: return 0xBD;
    case XK_period:
    case XK_greater: return 0xBE;
    case XK_slash:
    case XK_question: return 0xBF;
    case XK_grave:
    case XK_asciitilde: return 0xC0;
    case XK_bracketleft:
    case XK_braceleft: return 0xDB;
    case XK_backslash:
    case XK_bar: return 0xDC;
    case XK_bracketright:
    case XK_braceright: return 0xDD;
    case XK_apostrophe:
    case XK_quotedbl: return 0xDE;
    default: return 0;
  }
}

bool Start(const char* display_name) {
  if (St()) return true;
  Display* dpy = XOpenDisplay(display_name);
  if (!dpy) return false;
  auto* s = new State;
  s->dpy = dpy;
  s->wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  s->wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  s->net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  s->utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
  s->wm.type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  s->wm.state = XInternAtom(dpy, "_NET_WM_STATE", False);
  s->wm.state_modal = XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
  s->wm.state_hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
  s->wm.state_max_vert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  s->wm.state_max_horz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  s->wm.motif_hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  s->wm.supporting_check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  s->wm.normal = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  s->wm.dialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  s->wm.popup_menu = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  s->wm.dropdown_menu = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False);
  s->wm.combo = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_COMBO", False);
  s->wm.tooltip = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  int screen = DefaultScreen(dpy);
  SetSystemMetric(SM_CXSCREEN, DisplayWidth(dpy, screen));
  SetSystemMetric(SM_CYSCREEN, DisplayHeight(dpy, screen));
  St() = s;
  s->previous_handler = XSetErrorHandler(NoteError);
  if (pipe(s->watcher.stop_pipe) == 0) s->watcher.thread = std::thread(Watch, s, ConnectionNumber(dpy));
  SetDesktopBackend(TDesktopBackend{ReadEvents, Damaged, Present});
  StartClipboard(dpy);
  return true;
}

bool StartFromEnvironment() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  return Start(display);
}

void Stop() {
  State* s = St();
  if (!s) return;
  SetDesktopBackend(TDesktopBackend{});
  {
    std::lock_guard<std::mutex> lock(s->watcher.mutex);
    s->watcher.stopping = true;
    s->watcher.read_done.notify_all();
  }
  if (s->watcher.thread.joinable()) {
    ssize_t n = write(s->watcher.stop_pipe[1], "x", 1);
    (void)n;
    s->watcher.thread.join();
  }
  for (int fd : s->watcher.stop_pipe)
    if (fd >= 0) close(fd);
  for (auto& [top, shown] : s->windows) {
    // Headless again: a form still there draws its own caption.
    if (FindControl(shown.handle) == top) SetFramed(const_cast<TWinControl*>(top), false);
    DestroyShown(*s, shown);
  }
  StopClipboard();
  if (s->cursor) XFreeCursor(s->dpy, s->cursor);
  if (s->device) {
    cairo_device_finish(s->device);
    cairo_device_destroy(s->device);
  }
  XSync(s->dpy, False);  // errors of the last requests still reach our handler
  XSetErrorHandler(s->previous_handler);
  XCloseDisplay(s->dpy);
  St() = nullptr;
  delete s;
}

bool Running() {
  return St() != nullptr;
}

unsigned long WindowOf(const TWinControl* top) {
  State* s = St();
  if (!s) return 0;
  auto it = s->windows.find(top);
  return it != s->windows.end() && Alive(top, it->second) ? it->second.win : 0;
}

unsigned CursorGlyph() {
  return St() ? St()->glyph : 0;
}

}  // namespace vcl::x11
