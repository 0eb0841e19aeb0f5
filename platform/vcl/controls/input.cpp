/*
 * Turns raw pointer and key events into the window messages that controls expect. A mouse move or
 * button event is offered to a running scroll thumb drag first, then to drag and drop, and only
 * then to RouteMouse; TrackHover usually follows, because handlers may have changed the capture or
 * the windows. The router state and the thumb drag live in function-local statics that persist
 * between events. Controls are remembered through TControlRef, and handles are tested again
 * between messages, since a handler may destroy its target.
 */
#include "vcl/controls/input.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "vcl/classes/application.h"
#include "vcl/controls/drag.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/hints.h"
#include "vcl/controls/paint_util.h"

namespace vcl {
namespace {

// The last_down fields describe the latest press that could begin a double click. They mean
// something only while last_down_valid is set.
struct RouterState {
  TControlRef hover;         // the control under the pointer
  TControlRef hover_window;  // the window under the pointer
  HWND last_down_wnd = nullptr;
  TMouseButton last_down_button = mbLeft;
  uint32_t last_down_time = 0;
  TPoint last_down_pos{};
  bool last_down_valid = false;
};

RouterState& rs() {
  static RouterState s;
  return s;
}

constexpr uint32_t kDoubleClickMs = 500;

// Created on first use, so registering a listener does not depend on the order in which static
// objects are initialised.
std::map<int, std::function<void(const std::string&)>>& HintListeners() {
  static std::map<int, std::function<void(const std::string&)>> listeners;
  return listeners;
}

// Children are tried from last to first, so the later sibling wins where two overlap. Hidden,
// disabled or handleless children are passed over and the point falls to what lies behind them. A
// point outside the client area, such as on a scroll bar, belongs to the window itself.
TWinControl* DeepestWindow(TWinControl* w, TPoint screen) {
  const auto& kids = w->WinControls();
  TPoint p = w->ScreenToClient(screen);
  if (!w->ClientRect().Contains(p)) return w;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    TWinControl* c = *it;
    if (!c->Visible() || !c->Enabled() || !c->HandleAllocated()) continue;
    if (c->BoundsRect().Contains(p)) return DeepestWindow(c, screen);
  }
  return w;
}

// A negative GetKeyState means the key is down. The result is right for the current event only
// because the entry points update the key table before routing.
WPARAM MouseKeys() {
  WPARAM k = 0;
  if (GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  return k;
}

uint16_t ButtonKey(TMouseButton b) {
  return b == mbLeft ? VK_LBUTTON : b == mbRight ? VK_RBUTTON : VK_MBUTTON;
}

UINT DownMsg(TMouseButton b) {
  return b == mbLeft ? WM_LBUTTONDOWN : b == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
}

// A press on a window's own scroll bar: arrows scroll a line, the track a page, and the thumb follows the pointer
// until the button is released (SB_THUMBTRACK at each move, SB_THUMBPOSITION at the release, the position in the
// bar's nTrackPos), wherever the pointer goes meanwhile.
struct ThumbDrag {
  // An empty reference means that no thumb is being dragged.
  TControlRef window;
  bool vertical = false;
  // If the thumb starts at 30 and the press lands at 37, this is 7, and the thumb keeps that
  // distance to the pointer instead of jumping to it.
  int grab = 0;  // where in the thumb the pointer took it
};

ThumbDrag& thumb_drag() {
  static ThumbDrag drag;
  return drag;
}

// The window's scroll bar along one side of its client area: its length and arrows, and the thumb as painted.
struct BarGeometry {
  int length = 0, arrow = 0, thumb_start = 0, thumb = 0;
};

BarGeometry GeometryOf(TWinControl* w, bool vert) {
  BarGeometry g;
  TRect c = w->ClientRect();
  g.length = vert ? c.Height() : c.Width();
  // Each arrow gets at most half the bar, so the two never overlap on a very short one.
  g.arrow = std::min(GetSystemMetrics(vert ? SM_CYVTHUMB : SM_CXHTHUMB), g.length / 2);
  const SCROLLINFO& si = w->ScrollInfo(vert ? SB_VERT : SB_HORZ);
  ScrollThumb(g.length, g.arrow, si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos, g.thumb_start, g.thumb);
  return g;
}

// Where along the bar the screen point lies (0 at the bar's start).
int AlongBar(TWinControl* w, bool vert, TPoint screen) {
  TPoint p = w->ScreenToClient(screen);
  return vert ? p.y : p.x;
}

void ScrollBarPress(TWinControl* w, int hit, TPoint screen) {
  bool vert = hit == HTVSCROLL;
  int pos = AlongBar(w, vert, screen);
  const BarGeometry g = GeometryOf(w, vert);
  SCROLLINFO& si = w->ScrollInfo(vert ? SB_VERT : SB_HORZ);
  // The vertical names serve both directions, since SB_LINELEFT, SB_PAGELEFT and their
  // counterparts have the same values.
  int code;
  // Arrows are tested before the thumb. With length 100, arrows of 16 and a thumb from 30 to 50, a
  // press at 10 is a line up, 20 a page up, 40 takes the thumb, 60 is a page down and 90 a line
  // down.
  if (pos < g.arrow) {
    code = SB_LINEUP;
  } else if (pos >= g.length - g.arrow) {
    code = SB_LINEDOWN;
  } else if (g.thumb <= 0) {
    return;  // nothing to scroll
  } else if (pos < g.thumb_start) {
    code = SB_PAGEUP;
  } else if (pos >= g.thumb_start + g.thumb) {
    code = SB_PAGEDOWN;
  } else {
    si.nTrackPos = si.nPos;
    thumb_drag() = ThumbDrag{TControlRef(w), vert, pos - g.thumb_start};
    return;
  }
  UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
  HWND h = w->Handle();
  SendMessage(h, msg, code, 0);
  SendMessage(h, msg, SB_ENDSCROLL, 0);
}

// The dragged thumb follows the pointer; true while a thumb is dragged (the move is the drag's alone).
bool ThumbMove(TPoint screen, bool release) {
  // A copy, because the shared state is reset on release while the drag's values are still needed
  // below.
  const ThumbDrag drag = thumb_drag();
  auto* w = drag.window.As<TWinControl>();
  if (!w) return false;
  // Cleared before any message goes out, so a handler that feeds in another mouse event finds no
  // drag running.
  if (release) thumb_drag() = ThumbDrag{};
  // The window still exists but has no handle to send to; the event is used up all the same.
  if (!w->HandleAllocated()) return true;
  const bool vert = drag.vertical;
  const BarGeometry g = GeometryOf(w, vert);
  SCROLLINFO& si = w->ScrollInfo(vert ? SB_VERT : SB_HORZ);
  // At least 1, because it is the divisor below.
  const int travel = std::max(g.length - 2 * g.arrow - g.thumb, 1);
  const int movable = std::max(si.nMax - si.nMin + 1 - std::max(static_cast<int>(si.nPage), 1), 0);
  const int offset = std::clamp(AlongBar(w, vert, screen) - drag.grab - g.arrow, 0, travel);
  // Maps thumb travel to scroll range, rounding to the nearest position. Length 100, arrows 16 and
  // thumb 20 give a travel of 48; range 0 to 99 with page 10 gives 90 movable positions; an offset
  // of 24 then yields (24 * 90 + 24) / 48 = 45. The 64-bit product keeps large ranges from
  // overflowing.
  si.nTrackPos = si.nMin + static_cast<int>((static_cast<int64_t>(offset) * movable + travel / 2) / travel);
  const UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
  TControlRef ref(w);
  SendMessage(w->Handle(), msg, release ? SB_THUMBPOSITION : SB_THUMBTRACK, 0);
  if (release && ref.Get() && w->HandleAllocated()) SendMessage(w->Handle(), msg, SB_ENDSCROLL, 0);
  return true;
}

// Whether the window, or a window holding it, is disabled: a form under a modal one takes no input, lights no
// control and shows no hints.
bool DisabledWindow(TWinControl* w) {
  for (TWinControl* t = w; t; t = t->Parent())
    if (!t->Enabled()) return true;
  return false;
}

// `covered`: another program's window is over this point, so none of ours is under the pointer.
void TrackHover(TPoint screen, bool covered = false) {
  RouterState& s = rs();
  TWinControl* window = covered ? nullptr : WindowFromPoint(screen);
  TWinControl* old_window = s.hover_window.As<TWinControl>();
  if (old_window != window) {
    s.hover_window = window;
    if (old_window && old_window->HandleAllocated()) SendMessage(old_window->Handle(), WM_MOUSELEAVE, 0, 0);
  }
  TControl* control = covered || (window && DisabledWindow(window)) ? nullptr : FindDragTarget(screen, true);
  TControl* capture = GetCaptureControl();
  // While a control holds the capture, it is the only one that can count as hovered; over anything
  // else nothing is.
  if (capture && capture != control) control = nullptr;
  TControl* old = s.hover.Get();
  // Movement within one control ends here. A hint closed by CancelHint therefore does not come
  // back until the hovered control changes.
  if (old == control) return;
  // Stored before the messages go out, so handlers asking HoverControl get the new answer. If the
  // leave handler changes the hover or frees the new control, the check below suppresses the enter
  // message.
  s.hover = control;
  if (old) old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(old));
  if (control && s.hover.Get() == control) control->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(control));
  HintHoverChanged(s.hover.Get());
  std::string before = Application->Hint();
  // CurrentHint reads the stored hover, so this must come after the hover has been updated.
  Application->SetHint(CurrentHint());
  if (Application->Hint() != before && !Application->OnHint) {
    // Iterates over a copy, so a listener may add or remove listeners. The lookup in the live map
    // skips one that an earlier listener has just removed.
    auto listeners = HintListeners();
    for (auto& [id, listener] : listeners)
      if (HintListeners().count(id)) listener(Application->Hint());
  }
}

// Routes one mouse message; returns the window that received it.
void RouteMouse(UINT msg, TPoint screen, WPARAM wparam_extra) {
  TWinControl* target = FindControl(GetCapture());
  bool captured = target != nullptr;
  if (!target) {
    target = WindowFromPoint(screen);
    if (!target) return;
    if (DisabledWindow(target)) return;  // a disabled top-level window (one under a modal form) swallows input
  }
  TControlRef ref(target);
  HWND h = target->Handle();
  LRESULT hit = SendMessage(h, WM_NCHITTEST, 0, PointToLParam(screen));
  if (!ref.Get()) return;
  if (!captured) {
    SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MakeLParam(static_cast<int>(hit), static_cast<int>(msg)));
    if (!ref.Get()) return;
  }
  // A captured window gets the client message whatever the hit test said, so its coordinates may
  // be negative or beyond its size.
  if (captured || hit == HTCLIENT) {
    TPoint p = target->ScreenToClient(screen);
    SendMessage(h, msg, MouseKeys() | wparam_extra, PointToLParam(p));
  } else if (hit == HTMENU && msg == WM_LBUTTONDOWN) {
    SendMessage(h, WM_NCLBUTTONDOWN, HTMENU, PointToLParam(screen));
  } else if ((hit == HTVSCROLL || hit == HTHSCROLL) && msg == WM_LBUTTONDOWN) {
    ScrollBarPress(target, static_cast<int>(hit), screen);
  }
}

char CharOfKey(uint16_t vk, bool shift, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives its control code: Ctrl+C is 'C' - 'A' + 1 = 3. Other keys held with
    // Ctrl type nothing.
    if (ctrl) return static_cast<char>(vk - 'A' + 1);
    return static_cast<char>(shift ? vk : vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') return static_cast<char>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char>('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 27;
    case VK_TAB: return '\t';
    case VK_BACK: return 8;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
  }
}

}  // namespace

TControl* HoverControl() {
  return rs().hover.Get();
}

int AddHintListener(std::function<void(const std::string& hint)> listener) {
  static int next = 0;
  // Ids count up from 1 and are not reused after removal, so a stale id cannot remove someone
  // else's listener.
  HintListeners()[++next] = std::move(listener);
  return next;
}

void RemoveHintListener(int id) {
  HintListeners().erase(id);
}

std::string CurrentHint() {
  for (TControl* c = rs().hover.Get(); c; c = c->Parent())
    if (c->ShowHint() && !c->Hint().empty()) return c->Hint();
  return {};
}

TWinControl* WindowFromPoint(TPoint screen) {
  // The first match in TopLevelWindows wins, so the order of that list decides which of two
  // overlapping windows gets the pointer.
  for (TWinControl* top : TopLevelWindows()) {
    if (!top->Showing() || !top->HandleAllocated()) continue;
    if (dynamic_cast<THintWindow*>(top)) continue;  // a hint window lets the pointer through
    if (top->BoundsRect().Contains(screen)) return DeepestWindow(top, screen);
  }
  return nullptr;
}

namespace input {

void MouseMove(int x, int y) {
  TPoint screen = Point(x, y);
  SetCursorPosState(screen);
  // During a thumb drag neither the window messages nor the hover tracking run, so the hovered
  // control stays as it was.
  if (ThumbMove(screen, false)) return;
  if (!DragMouseMove(screen)) RouteMouse(WM_MOUSEMOVE, screen, 0);
  TrackHover(screen);
}

void PointerCrossed(int x, int y) {
  TPoint screen = Point(x, y);
  SetCursorPosState(screen);
  TrackHover(screen);
}

void PointerLeft(int x, int y) {
  TPoint screen = Point(x, y);
  SetCursorPosState(screen);
  TrackHover(screen, true);
}

void MouseButton(TMouseButton button, bool down, int x, int y) {
  TPoint screen = Point(x, y);
  SetCursorPosState(screen);
  // Set before routing, so the key flags of a press include its own button and those of a release
  // no longer do.
  SetKeyStateDown(ButtonKey(button), down);
  RouterState& s = rs();
  if (!down) {
    if (button == mbLeft && ThumbMove(screen, true)) {
      TrackHover(screen);
      return;
    }
    if (!(button == mbLeft && DragMouseUp(screen))) {
      UINT msg = button == mbLeft ? WM_LBUTTONUP : button == mbRight ? WM_RBUTTONUP : WM_MBUTTONUP;
      RouteMouse(msg, screen, 0);
    }
    TrackHover(screen);
    return;
  }
  CancelHint();
  thumb_drag() = ThumbDrag{};  // a press ends a thumb drag whose release never came
  if (DragStarted()) {
    // Another button during a drag cancels it.
    DragDone(false);
    // The press that cancels a drag is not delivered and is not remembered for a double click.
    return;
  }
  UINT msg = DownMsg(button);
  TWinControl* target = FindControl(GetCapture());
  if (!target) target = WindowFromPoint(screen);
  HWND h = target && target->HandleAllocated() ? target->Handle() : nullptr;
  int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (s.last_down_valid && h && h == s.last_down_wnd && button == s.last_down_button &&
      VirtualTime() - s.last_down_time <= kDoubleClickMs && std::abs(screen.x - s.last_down_pos.x) <= dx &&
      std::abs(screen.y - s.last_down_pos.y) <= dy && (target->WindowClassStyle() & CS_DBLCLKS)) {
    // The distance from DOWN to DBLCLK is the same for all three buttons. Clearing the flag makes
    // a third quick press single again: presses at 1000, 1400 and 1500 ms give single, double,
    // single.
    msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    s.last_down_valid = false;
  } else {
    s.last_down_valid = h != nullptr;
    s.last_down_wnd = h;
    s.last_down_button = button;
    s.last_down_time = VirtualTime();
    s.last_down_pos = screen;
  }
  RouteMouse(msg, screen, 0);
  TrackHover(screen);
}

void MouseWheel(int delta, int x, int y) {
  TPoint screen = Point(x, y);
  SetCursorPosState(screen);
  HWND focus = GetFocus();
  if (!IsWindow(focus)) return;
  // The wheel goes to the focused window, not the one under the pointer. Keys are in the low word
  // and delta in the high word, and the point stays in screen coordinates.
  SendMessage(focus, WM_MOUSEWHEEL, MakeLParam(static_cast<int>(MouseKeys()), delta), PointToLParam(screen));
}

void Key(uint16_t vk, bool down) {
  SetKeyStateDown(vk, down);
  if (down) CancelHint();
  if (down && vk == VK_ESCAPE && DragSourceControl()) {
    DragDone(false);
    return;
  }
  HWND focus = GetFocus();
  if (!IsWindow(focus)) return;
  bool alt = GetKeyState(VK_MENU) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // Ctrl and Alt together are treated as an ordinary key combination, not as a system key.
  bool sys = alt && !ctrl;
  LPARAM data = 1 | (alt ? KF_ALTDOWN_BIT : 0);
  // The menu key (on its release) and Shift+F10 ask the focused window for its context menu, from no point.
  const LPARAM from_keyboard = PointToLParam(Point(-1, -1));
  if (!down) {
    // Bits 30 and 31 mark a key that was down and is now being released; bit 0, set above, is a
    // repeat count of one.
    data |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    SendMessage(focus, sys ? WM_SYSKEYUP : WM_KEYUP, vk, data);
    if (vk == VK_APPS && IsWindow(focus))
      SendMessage(focus, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(focus), from_keyboard);
    return;
  }
  if (SendMessage(focus, sys ? CN_SYSKEYDOWN : CN_KEYDOWN, vk, data) != 0) return;
  // The dialog-key test may have closed the form or destroyed the focused window, so the handle is
  // tested again before each further message.
  if (!IsWindow(focus)) return;
  SendMessage(focus, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, data);
  if (vk == VK_F10 && GetKeyState(VK_SHIFT) < 0 && !ctrl && IsWindow(focus)) {
    SendMessage(focus, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(focus), from_keyboard);
    return;
  }
  if (sys || !IsWindow(focus)) return;
  char c = CharOfKey(vk, GetKeyState(VK_SHIFT) < 0, ctrl);
  if (c) SendMessage(focus, WM_CHAR, static_cast<unsigned char>(c), data);
}

// Delivers the byte as it is, without touching the key table or the hint and without a key-down
// message.
void Char(unsigned char c) {
  HWND focus = GetFocus();
  if (IsWindow(focus)) SendMessage(focus, WM_CHAR, c, 1);
}

void ResetRouter() {
  // Closes the hint first, then drops the state without sending leave messages. Hint listeners
  // stay registered.
  CancelHint();
  rs() = RouterState{};
  thumb_drag() = ThumbDrag{};
}

}  // namespace input
}  // namespace vcl
