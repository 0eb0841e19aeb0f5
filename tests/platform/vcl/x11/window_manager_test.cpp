// The windows under a real window manager (openbox on a private Xvfb), driven with XTest as a person would: a
// message box and a modal dialog stay above the main form and take the keyboard focus, even when the user clicks
// the main form; a pop-up menu and a hint are not decorated (the manager neither frames nor moves them). Each
// announces its window type, the window it belongs to and, when modal, the modal state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/classes/timer.h"
#include "vcl/controls/edits.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/hints.h"
#include "vcl/controls/input.h"
#include "vcl/controls/input_driver.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/comdlgs.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/controls/toolbar.h"
#include "vcl/graphics/color.h"
#include "design/re_editor.h"
#include "vcl/controls/window.h"
#include "vcl/x11/x11.h"
#include "support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace vcl;

test_support::XvfbServer& WmXvfb() {
  static test_support::XvfbServer server;
  return server;
}

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

test_support::WindowManager& Manager() {
  static test_support::WindowManager wm;
  return wm;
}

class WindowManagerTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    Manager().stop();
    WmXvfb().stop();
  }

  void SetUp() override {
    if (!WmXvfb().start()) GTEST_SKIP() << test_support::kNoXvfb << ": no window-manager test";
    if (!test_support::WindowManager::installed())
      GTEST_SKIP() << test_support::kNoOpenbox << ": no window-manager test";
    user = XOpenDisplay(WmXvfb().display().c_str());
    ASSERT_NE(user, nullptr);
    XSetErrorHandler(IgnoreXError);
    ASSERT_TRUE(Manager().start(WmXvfb().display(), user)) << "openbox did not take the screen";
    ui::input_driver::Reset();
    ASSERT_TRUE(x11::Start(WmXvfb().display().c_str()));
    main_form = new TForm(nullptr);
    main_form->SetCaption("Main");
    main_form->SetBounds(60, 60, 600, 420);
    edit = new TEdit(main_form);
    edit->SetParent(main_form);
    edit->SetBounds(20, 20, 200, 24);
    SetMainForm(main_form);
    main_form->Show();
    main_win = Shown(main_form);
    ASSERT_NE(main_win, 0u);
    ASSERT_TRUE(WaitFor([&] { return TopOf(main_win) != main_win; })) << "the manager frames the main form";
  }

  void TearDown() override {
    for (TTimer* t : timers) t->Free();
    timers.clear();
    if (main_form) main_form->Free();
    main_form = nullptr;
    SetMainForm(nullptr);
    x11::Stop();
    if (user) XCloseDisplay(user);
    user = nullptr;
    ui::input_driver::Reset();
  }

  bool Viewable(Window w) { return test_support::viewable(user, w); }
  // A shown top-level window's X window, once the server shows it.
  Window Shown(TWinControl* top) {
    Application->RunUntil([&] { return Viewable(x11::WindowOf(top)); }, 5000);
    return x11::WindowOf(top);
  }
  bool WaitFor(const std::function<bool()>& done) {
    XSync(user, False);
    return Application->RunUntil(done, 3000);
  }
  // Runs the loop for a moment so that the server, the manager and the program have caught up.
  void Settle() {
    for (int i = 0; i < 10; ++i) {
      XSync(user, False);
      Application->RunUntil([] { return false; }, 20);
    }
  }

  // The window below the root that holds `w`: the manager's frame around it, or `w` itself when not framed.
  Window TopOf(Window w) { return test_support::top_of(user, w); }
  Window ParentOf(Window w) { return test_support::parent_of(user, w); }
  // Whether `a` is stacked above `b` (by the windows directly below the root).
  bool StackedAbove(Window a, Window b) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(user, DefaultRootWindow(user), &root, &parent, &kids, &n)) return false;
    const std::vector<Window> order(kids, kids + n);  // bottom first
    if (kids) XFree(kids);
    const auto ia = std::find(order.begin(), order.end(), TopOf(a)),
               ib = std::find(order.begin(), order.end(), TopOf(b));
    return ia != order.end() && ib != order.end() && ia > ib;
  }
  Window Focus() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(user, &w, &revert);
    return w;
  }
  std::vector<Atom> Atoms(Window w, const char* name) { return test_support::atoms_of(user, w, name); }
  bool Has(Window w, const char* property, const char* atom) {
    const auto atoms = Atoms(w, property);
    return std::find(atoms.begin(), atoms.end(), XInternAtom(user, atom, False)) != atoms.end();
  }
  Window TransientFor(Window w) {
    Window owner = 0;
    return XGetTransientForHint(user, w, &owner) ? owner : 0;
  }
  bool OverrideRedirect(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(user, w, &a) && a.override_redirect;
  }
  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(user, sym);
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
    XFlush(user);
  }
  // A left click at a screen point, as the user makes it.
  void ClickAt(int x, int y) {
    XTestFakeMotionEvent(user, DefaultScreen(user), x, y, CurrentTime);
    XTestFakeButtonEvent(user, 1, True, CurrentTime);
    XTestFakeButtonEvent(user, 1, False, CurrentTime);
    XFlush(user);
  }
  void SaveScreen(const std::string& name) {
    const test_support::Screenshot shot = test_support::screenshot(user, DefaultRootWindow(user), 0, 0, 760, 560);
    if (!shot.empty()) shot.save(test_support::artifact_png("WindowManager", name));
  }

  // Runs `act` from the loop once `ready` holds (the loop may be a modal window's own); after five seconds it runs
  // anyway, so a window that never shows fails the test instead of hanging it. A timer asks, once per pass of the
  // loop: a call that posted itself again would keep the pass going and the server's events unread meanwhile (a
  // key typed into a menu would reach it only once the wait gave up).
  void When(std::function<bool()> ready, std::function<void()> act) {
    auto start = std::chrono::steady_clock::now();
    auto* timer = new TTimer(nullptr);
    timers.push_back(timer);
    timer->SetInterval(10);
    timer->SetOnTimer([this, timer, ready = std::move(ready), act = std::move(act), start](TObject*) {
      if (!ready() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        XSync(user, False);
        return;
      }
      timer->SetEnabled(false);
      act();
    });
  }
  // The shown top-level window of a kind other than the main form (nil when none).
  template <class T = TWinControl>
  T* Other() const {
    for (TWinControl* t : TopLevelWindows())
      if (t != main_form && t->Showing())
        if (auto* w = dynamic_cast<T*>(t)) return w;
    return nullptr;
  }

  // Checks a modal window as the user meets it: a dialog of the main form, above it, holding the focus; still so
  // after the user clicks the main form. Then `close` answers it.
  void ExpectModalAboveTheMainForm(const char* name, KeySym close) {
    TWinControl* box = Other<TCustomForm>();
    ASSERT_NE(box, nullptr);
    const Window win = x11::WindowOf(box);
    ASSERT_NE(win, 0u);
    EXPECT_TRUE(Has(win, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(Has(win, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
    EXPECT_EQ(TransientFor(win), main_win);
    EXPECT_FALSE(OverrideRedirect(win));
    EXPECT_NE(ParentOf(win), DefaultRootWindow(user)) << "the manager frames the dialog";
    EXPECT_TRUE(WaitFor([&] { return Focus() == win; })) << "the dialog takes the focus";
    EXPECT_FALSE(main_form->Enabled()) << "the main form takes no input meanwhile";
    EXPECT_TRUE(StackedAbove(win, main_win));
    Settle();
    SaveScreen(std::string(name));
    // The user clicks the main form, away from the dialog: the dialog stays above it and keeps the focus.
    const TPoint away = main_form->ClientToScreen(TPoint(30, main_form->ClientHeight() - 20));
    ClickAt(away.x, away.y);
    Settle();
    EXPECT_TRUE(StackedAbove(win, main_win)) << "the dialog went below the main form";
    EXPECT_TRUE(WaitFor([&] { return Focus() == win; })) << "the main form took the focus from the modal dialog";
    Key(close);
  }

  // A window's property of 32-bit numbers (CARDINAL), as the manager or the program left it.
  std::vector<long> Numbers(Window w, const char* name, Atom type = XA_CARDINAL) {
    Atom actual;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(user, w, XInternAtom(user, name, False), 0, 32, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data) {
      const auto* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + count);
      XFree(data);
    }
    return out;
  }
  // A class-library colour as the screenshots hold it (0x00RRGGBB).
  static uint32_t ScreenRgb(TColor c) {
    const auto rgb = static_cast<uint32_t>(ColorToRGB(c));
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }
  // The pointer moved to a screen point, and the program caught up with it.
  void MoveTo(TPoint p) {
    XTestFakeMotionEvent(user, DefaultScreen(user), p.x, p.y, CurrentTime);
    XSync(user, False);
    Application->RunUntil(
        [&] {
          TPoint at;
          return GetCursorPos(&at) && at == p;
        },
        2000);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(user, 1, down ? True : False, CurrentTime);
    XSync(user, False);
    Application->RunUntil([&] { return (GetKeyState(VK_LBUTTON) < 0) == down; }, 2000);
  }

  Display* user = nullptr;
  TForm* main_form = nullptr;
  TEdit* edit = nullptr;
  Window main_win = 0;
  std::vector<TTimer*> timers;  // those of When
};

TEST_F(WindowManagerTest, AMessageBoxStaysAboveTheMainFormAndTakesTheFocus) {
  SetMessageBoxHandler(nullptr);  // the desktop's own window
  edit->SetFocus();
  When([&] { return Other<TCustomForm>() && Viewable(x11::WindowOf(Other<TCustomForm>())); },
       [&] { ExpectModalAboveTheMainForm("message-box", XK_Escape); });
  const TModalResult answer = MessageDlg("Save the layout?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
  EXPECT_EQ(answer, mrCancel) << "Esc, typed into the box, answers it";
  // The focus goes back to the main form.
  EXPECT_TRUE(WaitFor([&] { return Focus() == main_win; }));
}

TEST_F(WindowManagerTest, AModalDialogStaysAboveTheMainFormAndTakesTheFocus) {
  auto* dialog = new TForm(main_form);
  dialog->SetCaption("Options");
  dialog->SetBorderStyle(bsDialog);
  dialog->SetBounds(200, 160, 300, 160);
  auto* cancel = new TButton(dialog);
  cancel->SetParent(dialog);
  cancel->SetCaption("Cancel");
  cancel->SetBounds(200, 90, 80, 26);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  edit->SetFocus();
  When([&] { return Viewable(x11::WindowOf(dialog)); }, [&] { ExpectModalAboveTheMainForm("dialog", XK_Escape); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_TRUE(WaitFor([&] { return Focus() == main_win; }));
}

TEST_F(WindowManagerTest, APopupMenuAndAHintAreNotDecorated) {
  auto* menu = new TPopupMenu(main_form);
  for (const char* caption : {"Swap", "Expand", "Collapse"}) {
    auto* item = new TMenuItem(main_form);
    item->SetCaption(caption);
    menu->Items()->Add(item);
  }
  edit->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return Focus() == main_win; })) << "the main form has the keyboard";
  // A hint under the pointer.
  edit->SetHint("Type a name");
  edit->SetShowHint(true);
  main_form->SetHint("The main form");
  main_form->SetShowHint(true);
  const TPoint over = edit->ClientToScreen(TPoint(10, 10));
  // The pointer rests there, trembling by a pixel as a hand does: the server's event times move the program's clock
  // on to the hint's pause.
  auto hint_shown = [&] { return ShownHintWindow() && Viewable(x11::WindowOf(ShownHintWindow())); };
  for (int i = 0; i < 50 && !hint_shown(); ++i) {
    XTestFakeMotionEvent(user, DefaultScreen(user), over.x + i % 2, over.y, CurrentTime);
    XSync(user, False);
    Application->RunUntil(hint_shown, 100);
  }
  ASSERT_TRUE(hint_shown()) << "no hint window";
  const Window hint = x11::WindowOf(ShownHintWindow());
  EXPECT_TRUE(OverrideRedirect(hint));
  EXPECT_EQ(ParentOf(hint), DefaultRootWindow(user));
  EXPECT_TRUE(Has(hint, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_TOOLTIP"));
  EXPECT_TRUE(StackedAbove(hint, main_win));
  EXPECT_EQ(Focus(), main_win) << "the hint takes no focus";
  Settle();
  SaveScreen("hint");
  // No hints any more: the hint closes as the pointer moves on.
  main_form->SetShowHint(false);
  edit->SetShowHint(false);
  const TPoint away = main_form->ClientToScreen(TPoint(400, 300));
  XTestFakeMotionEvent(user, DefaultScreen(user), away.x, away.y, CurrentTime);
  EXPECT_TRUE(WaitFor([&] { return ShownHintWindow() == nullptr; }));

  // A pop-up menu.
  bool checked = false;
  When([&] { return Other() && Viewable(x11::WindowOf(Other())); },
       [&] {
         const Window win = x11::WindowOf(Other());
         EXPECT_TRUE(OverrideRedirect(win));
         EXPECT_EQ(ParentOf(win), DefaultRootWindow(user)) << "framed by the manager";
         EXPECT_TRUE(Has(win, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_POPUP_MENU"));
         EXPECT_EQ(TransientFor(win), main_win);
         EXPECT_TRUE(StackedAbove(win, main_win));
         Settle();
         SaveScreen("popup-menu");
         checked = true;
         Key(XK_Escape);
       });
  const TPoint at = main_form->ClientToScreen(TPoint(100, 100));
  menu->Popup(at.x, at.y);
  EXPECT_EQ(Other(), nullptr) << "Esc closed the menu";
  EXPECT_TRUE(checked);
}

// A form placed and sized in code under a manager: its window is where the form says, so the pointer over a
// control finds that control, and a menu opened at the pointer opens there. Esc, typed while the menu is open,
// closes it.
TEST_F(WindowManagerTest, AFramedFormIsWhereItSaysAndAMenuOpensAtThePointer) {
  auto* menu = new TPopupMenu(main_form);
  for (const char* caption : {"Swap", "Expand"}) {
    auto* item = new TMenuItem(main_form);
    item->SetCaption(caption);
    menu->Items()->Add(item);
  }
  edit->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return Focus() == main_win; })) << "the main form has the keyboard";
  auto window_at = [&](Window w) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(user, w, DefaultRootWindow(user), 0, 0, &x, &y, &child);
    return TPoint(x, y);
  };
  EXPECT_EQ(window_at(main_win), TPoint(60, 60)) << "placed where the form was put";
  // Moved, then resized, in code: each keeps the form's position, on the screen and in the form.
  for (const TRect& to : {Rect(140, 110, 740, 530), Rect(140, 110, 700, 500)}) {
    main_form->SetBounds(to.left, to.top, to.Width(), to.Height());
    Settle();
    EXPECT_EQ(window_at(main_win), to.TopLeft());
    EXPECT_EQ(main_form->BoundsRect(), to);
  }
  // The pointer over the edit box, where the form says it is.
  const TPoint over = edit->ClientToScreen(TPoint(10, 10));
  XTestFakeMotionEvent(user, DefaultScreen(user), over.x, over.y, CurrentTime);
  EXPECT_TRUE(WaitFor([&] { return HoverControl() == edit; })) << "the router finds the edit box under the pointer";
  EXPECT_EQ(WindowFromPoint(over), edit);

  // A pop-up menu at the pointer: its window's top left corner is the pointer's point.
  TPoint opened_at(-1, -1);
  When([&] { return Other() && Viewable(x11::WindowOf(Other())); },
       [&] {
         const Window win = x11::WindowOf(Other());
         opened_at = window_at(win);
         EXPECT_EQ(Focus(), main_win) << "the menu leaves the keyboard focus with its form";
         Key(XK_Escape);
       });
  TPoint pointer;
  ASSERT_TRUE(GetCursorPos(&pointer));
  EXPECT_EQ(pointer, over);
  menu->Popup(pointer.x, pointer.y);
  EXPECT_EQ(opened_at, over);
  EXPECT_EQ(Other(), nullptr) << "Esc closed the menu";
}

// The manager frames the main form (it reparented the window and names its frame's extents): the form draws no
// caption and no border of its own; the window is all client area. Once the manager has gone (the server gives the
// window back to the root), the form draws its own caption again.
TEST_F(WindowManagerTest, AFramedFormLeavesItsCaptionAndBorderToTheManager) {
  const uint32_t caption = ScreenRgb(clActiveCaption);
  EXPECT_NE(ParentOf(main_win), DefaultRootWindow(user));
  ASSERT_TRUE(WaitFor([&] { return Numbers(main_win, "_NET_FRAME_EXTENTS").size() == 4; }));
  EXPECT_GT(Numbers(main_win, "_NET_FRAME_EXTENTS")[2], 0) << "the manager's title bar";
  EXPECT_TRUE(main_form->DesktopFramed());
  EXPECT_EQ(main_form->ClientOrigin(), TPoint(60, 60)) << "the client area starts at the window's corner";
  EXPECT_EQ(main_form->ClientWidth(), main_form->Width());
  EXPECT_EQ(main_form->ClientHeight(), main_form->Height());
  Settle();
  SaveScreen("framed-form");
  const test_support::Screenshot framed = test_support::screenshot(user, main_win);
  ASSERT_FALSE(framed.empty());
  EXPECT_EQ(framed.count(caption), 0u) << "a caption bar of the form's own under the manager's";
  EXPECT_EQ(framed.at(2, 2), ScreenRgb(clBtnFace)) << "the form's face up to its window's corner";

  Manager().stop();
  EXPECT_TRUE(WaitFor([&] { return !main_form->DesktopFramed(); })) << "no manager frames the window any more";
  EXPECT_EQ(ParentOf(main_win), DefaultRootWindow(user));
  Settle();
  SaveScreen("unframed-form");
  const test_support::Screenshot own = test_support::screenshot(user, main_win);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.at(main_form->Width() / 2, 10), caption) << "the form's own caption bar";
  EXPECT_GT(main_form->ClientOrigin().y, 60 + 15);
}

// What each kind of window allows, told to the manager as Motif hints (functions: move 4, resize 2, minimise 8,
// maximise 16, close 32) and as the manager then offers it (_NET_WM_ALLOWED_ACTIONS). Openbox, as some managers
// do, offers a minimise box on every window whatever the hints say, and maximises only what can be sized: the
// allowed actions are checked for sizing and maximising, the hints for all of it.
TEST_F(WindowManagerTest, EachKindOfWindowIsOfferedWhatItsBorderAllows) {
  constexpr long kMove = 4, kResize = 2, kMinimize = 8, kMaximize = 16, kClose = 32;
  struct Kind {
    const char* name;
    TFormBorderStyle border;
    TBorderIcons icons;
    long functions;
  };
  const TBorderIcons all{biSystemMenu, biMinimize, biMaximize};
  const Kind kinds[] = {
      {"sizeable form", bsSizeable, all, kMove | kResize | kMinimize | kMaximize | kClose},
      {"dialog", bsDialog, all, kMove | kClose},
      {"sizeable, system menu only", bsSizeable, {biSystemMenu}, kMove | kResize | kClose},
      {"single border", bsSingle, {biSystemMenu, biMinimize}, kMove | kMinimize | kClose},
      {"single border without a system menu", bsSingle, {biMinimize, biMaximize}, kMove},
      {"tool window", bsToolWindow, all, kMove | kClose},
      {"no border", bsNone, all, 0},
  };
  auto functions = [&](Window w) {
    const std::vector<long> hints = Numbers(w, "_MOTIF_WM_HINTS", XInternAtom(user, "_MOTIF_WM_HINTS", False));
    return hints.size() == 5 && (hints[0] & 1) ? hints[1] : -1L;
  };
  auto allows = [&](Window w, const char* action) {
    return Has(w, "_NET_WM_ALLOWED_ACTIONS", (std::string("_NET_WM_ACTION_") + action).c_str());
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    auto* form = new TForm(main_form);
    form->SetCaption(kind.name);
    form->SetBorderStyle(kind.border);
    form->SetBorderIcons(kind.icons);
    form->SetBounds(300, 200, 320, 200);
    form->Show();
    const Window win = Shown(form);
    ASSERT_NE(win, 0u);
    EXPECT_EQ(functions(win), kind.functions);
    if (kind.border != bsNone) {
      ASSERT_TRUE(WaitFor([&] { return allows(win, "MOVE"); })) << "the manager's allowed actions";
      const bool sizes = kind.functions & kResize;
      EXPECT_EQ(allows(win, "RESIZE"), sizes);
      if (!sizes) {
        EXPECT_FALSE(allows(win, "MAXIMIZE_HORZ") || allows(win, "MAXIMIZE_VERT"));
      }
    }
    form->Free();
    Settle();
  }

  // The program's own windows: a message box, a common dialog and the header editor (sizeable, with only the
  // system menu): none has a minimise or maximise box; the boxes cannot be sized or maximised at all.
  SetMessageBoxHandler(nullptr);
  std::vector<std::pair<std::string, long>> seen;
  auto note_and_close = [&](const char* name) {
    When([&] { return Other<TCustomForm>() && Viewable(x11::WindowOf(Other<TCustomForm>())); },
         [&, name] {
           const Window win = x11::WindowOf(Other<TCustomForm>());
           WaitFor([&] { return allows(win, "MOVE"); });
           seen.emplace_back(name, functions(win));
           if (std::string(name) != "header editor") {
             EXPECT_FALSE(allows(win, "RESIZE")) << name;
             EXPECT_FALSE(allows(win, "MAXIMIZE_VERT")) << name;
             Key(XK_Escape);
           } else {
             Other<TCustomForm>()->SetModalResult(mrCancel);  // Esc belongs to its text
           }
         });
  };
  note_and_close("message box");
  MessageDlg("Save the layout?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
  note_and_close("open dialog");
  auto* open = new TOpenDialog(main_form);
  open->Execute();
  auto* strings = new TStringList();
  strings->Add("Header");
  note_and_close("header editor");
  Quorinutils::edit_rich_text(strings);
  strings->Free();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, kMove | kClose) << seen[0].first;
  EXPECT_EQ(seen[1].second, kMove | kClose) << seen[1].first;
  EXPECT_EQ(seen[2].second, kMove | kResize | kClose) << seen[2].first;
}

// A manager that minimises or maximises a window anyway (openbox offers the boxes on every window) gets it back:
// a modal dialog minimised (with its owner, as the manager does it) shows again, its main form too; a sizeable
// window without a maximise box is restored. The main form, which may be minimised, stays so.
TEST_F(WindowManagerTest, AWindowWithoutMinimiseOrMaximiseBoxesIsGivenBack) {
  auto ask_state = [&](Window w, long action, const char* state) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(user, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = action;
    ev.xclient.data.l[1] = static_cast<long>(XInternAtom(user, state, False));
    ev.xclient.data.l[3] = 2;  // as a pager asks
    XSendEvent(user, DefaultRootWindow(user), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(user);
  };
  // What a pager or the minimise box does: WM_CHANGE_STATE to IconicState.
  auto minimise = [&](Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(user, "WM_CHANGE_STATE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = IconicState;
    XSendEvent(user, DefaultRootWindow(user), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(user);
  };
  auto hidden = [&](Window w) { return Has(w, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"); };

  auto* about = new TForm(main_form);
  about->SetCaption("About");
  about->SetBorderStyle(bsDialog);
  about->SetBounds(200, 160, 300, 160);
  bool came_back = false;
  When([&] { return Viewable(x11::WindowOf(about)); },
       [&] {
         const Window win = x11::WindowOf(about);
         minimise(win);
         // The manager takes it (and the main form) away, then the program shows both again.
         WaitFor([&] { return !Viewable(win); });
         came_back = WaitFor([&] { return Viewable(win) && Viewable(main_win) && !hidden(win); });
         Settle();
         SaveScreen("about-minimised");
         about->SetModalResult(mrCancel);
       });
  about->ShowModal();
  EXPECT_TRUE(came_back) << "the dialog (or its main form) stayed minimised";

  // A sizeable window with only the system menu (the statistics window, the header editor): not maximised.
  auto* stats = new TForm(main_form);
  stats->SetCaption("Statistics");
  stats->SetBorderIcons({biSystemMenu});
  stats->SetBounds(220, 180, 320, 200);
  stats->Show();
  const Window stats_win = Shown(stats);
  ask_state(stats_win, 1, "_NET_WM_STATE_MAXIMIZED_VERT");
  Settle();
  Settle();
  EXPECT_FALSE(Has(stats_win, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_EQ(stats->Height(), 200);
  stats->Free();

  // The main form may be minimised, and stays so.
  minimise(main_win);
  EXPECT_TRUE(WaitFor([&] { return hidden(main_win); }));
  Settle();
  EXPECT_TRUE(hidden(main_win));
}

// A list box and a scroll box: the thumb of a window's own scroll bar follows the pointer that drags it, and the
// content with it, at every move (SB_THUMBTRACK); the release ends the drag (SB_THUMBPOSITION, SB_ENDSCROLL).
class ScrollRecorder : public TListBox {
 public:
  explicit ScrollRecorder(TComponent* owner) : TListBox(owner) {}
  void Dispatch(void* message) override {
    const TMessage& m = *static_cast<TMessage*>(message);
    if (m.Msg == WM_VSCROLL) codes.push_back(static_cast<int>(LoWord(m.WParam)));
    TListBox::Dispatch(message);
  }
  std::vector<int> codes;
};

TEST_F(WindowManagerTest, ScrollThumbsFollowThePointerThatDragsThem) {
  auto* list = new ScrollRecorder(main_form);
  list->SetParent(main_form);
  list->SetBounds(20, 60, 180, 10 * 16 + 4);
  list->SetItemHeight(16);
  for (int i = 0; i < 50; ++i) list->Items()->Add("Product " + std::to_string(i + 1));
  auto* box = new TScrollBox(main_form);
  box->SetParent(main_form);
  box->SetBounds(260, 60, 200, 200);
  auto* tall = new TPanel(box);
  tall->SetParent(box);
  tall->SetBounds(0, 0, 150, 2000);
  Settle();

  // Drags the vertical thumb of a window's own bar down by `steps` moves of `step` pixels; after each move the
  // window's position is what the thumb's place says.
  auto drag = [&](TWinControl* w, int steps, int step, const std::function<int()>& position) {
    const TRect c = w->ClientRect();
    const SCROLLINFO& si = w->ScrollInfo(SB_VERT);
    const int arrow = GetSystemMetrics(SM_CYVTHUMB);
    const int track = c.Height() - 2 * arrow;
    const int range = si.nMax - si.nMin + 1, page = static_cast<int>(si.nPage);
    const int thumb = std::max(track * page / range, 8);
    const int movable = range - page;
    const TPoint grab = w->ClientToScreen(TPoint(c.Width() + GetSystemMetrics(SM_CXVSCROLL) / 2, arrow + thumb / 2));
    MoveTo(grab);
    Button(true);
    EXPECT_EQ(position(), 0);
    int last = 0;
    for (int i = 1; i <= steps; ++i) {
      MoveTo(TPoint(grab.x + (i % 3), grab.y + i * step));  // a hand drifts sideways a little
      const int expected = std::min((i * step * movable + (track - thumb) / 2) / (track - thumb), movable);
      EXPECT_EQ(position(), expected) << "after move " << i;
      EXPECT_GE(position(), last);
      last = position();
    }
    Button(false);
    return last;
  };
  const int list_end = drag(list, 12, 6, [&] { return list->TopIndex(); });
  EXPECT_GT(list_end, 10);
  EXPECT_EQ(list->TopIndex(), list_end) << "the release keeps the place";
  ASSERT_GE(list->codes.size(), 14u);
  EXPECT_EQ(std::count(list->codes.begin(), list->codes.end(), SB_THUMBTRACK), 12);
  EXPECT_EQ(list->codes[list->codes.size() - 2], SB_THUMBPOSITION);
  EXPECT_EQ(list->codes.back(), SB_ENDSCROLL);
  Settle();
  SaveScreen("list-box-thumb");

  const int box_end = drag(box, 10, 7, [&] { return box->VertScrollBar()->Position(); });
  EXPECT_GT(box_end, 500);
  EXPECT_EQ(tall->Top(), -box_end) << "the content follows the thumb";
  // Past the end of the track the thumb stops at the end.
  Settle();
  SaveScreen("scroll-box-thumb");
}

// An action that fails shows its error in a box; once the box is answered and the pointer has moved away, its tool
// button is flat again (not pressed, not lit).
TEST_F(WindowManagerTest, AToolButtonIsFlatAgainAfterItsActionFailed) {
  SetMessageBoxHandler(nullptr);
  auto* bar = new TToolBar(main_form);
  bar->SetParent(main_form);
  bar->SetFlat(true);
  bar->SetShowCaptions(true);
  bar->SetButtonWidth(60);
  auto* excel = new TToolButton(main_form);
  excel->SetParent(bar);
  excel->SetCaption("Excel");
  excel->OnClick = [](TObject*) { throw Exception("Cannot create file out/Sales.xls. Is a directory."); };
  Settle();
  bool answered = false;
  When([&] { return Other<TCustomForm>() && Viewable(x11::WindowOf(Other<TCustomForm>())); },
       [&] {
         Settle();
         SaveScreen("error-box");
         answered = true;
         Key(XK_Return);
       });
  const TPoint on = excel->ClientToScreen(TPoint(20, 10));
  MoveTo(on);
  Button(true);
  EXPECT_TRUE(excel->Pressed());
  XTestFakeButtonEvent(user, 1, False, CurrentTime);  // the click: the error box runs its own loop
  XFlush(user);
  EXPECT_TRUE(WaitFor([&] { return answered && !Other<TCustomForm>(); }));
  const TPoint away = main_form->ClientToScreen(TPoint(400, 300));
  MoveTo(away);
  Settle();
  EXPECT_FALSE(excel->Pressed()) << "the button stayed sunken";
  EXPECT_FALSE(excel->MouseInControl());
  // Hovering again lights it, and leaving it makes it flat.
  MoveTo(on);
  EXPECT_TRUE(WaitFor([&] { return excel->MouseInControl(); }));
  EXPECT_FALSE(excel->Pressed());
  MoveTo(away);
  Settle();
  SaveScreen("tool-button-after-error");
  EXPECT_FALSE(excel->Pressed() || excel->MouseInControl());
}

// A form behind a modal box takes no input: resting the pointer on its tool button neither lights the button nor
// opens its hint. Once the box has gone the same rest does both.
TEST_F(WindowManagerTest, AFormUnderAModalBoxLightsNothingAndShowsNoHints) {
  auto* bar = new TToolBar(main_form);
  bar->SetParent(main_form);
  bar->SetFlat(true);
  bar->SetShowCaptions(true);
  bar->SetButtonWidth(60);
  bar->SetShowHint(true);
  auto* marks = new TToolButton(main_form);
  marks->SetParent(bar);
  marks->SetCaption("Marks");
  marks->SetHint("Marks");
  marks->SetShowHint(true);
  Settle();
  const TPoint on = marks->ClientToScreen(TPoint(20, 10));
  auto rest = [&] {
    for (int i = 0; i < 20; ++i) {
      XTestFakeMotionEvent(user, DefaultScreen(user), on.x + i % 2, on.y, CurrentTime);
      XSync(user, False);
      Application->RunUntil([] { return ShownHintWindow() != nullptr; }, 100);
    }
  };
  auto* box = new TForm(main_form);
  box->SetCaption("About");
  box->SetBorderStyle(bsDialog);
  box->SetBounds(300, 300, 300, 160);
  bool lit = true, hinted = true;
  When([&] { return Viewable(x11::WindowOf(box)); },
       [&] {
         rest();
         lit = marks->MouseInControl();
         hinted = ShownHintWindow() != nullptr || !Application->Hint().empty();
         Settle();
         SaveScreen("hover-under-modal");
         box->SetModalResult(mrCancel);
       });
  box->ShowModal();
  EXPECT_FALSE(lit) << "the button lit up under the modal box";
  EXPECT_FALSE(hinted) << "a hint opened under the modal box";
  rest();
  EXPECT_TRUE(marks->MouseInControl());
  EXPECT_NE(ShownHintWindow(), nullptr);
}

}  // namespace
