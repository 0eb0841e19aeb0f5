// The windows under a real window manager (openbox on a private Xvfb), driven with XTest as a person would: a
// message box and a modal dialog stay above the main form and take the keyboard focus, even when the user clicks
// the main form; a pop-up menu and a hint are not decorated (the manager neither frames nor moves them). Each
// announces its window type, the window it belongs to and, when modal, the modal state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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
#include "vcl/controls/stdctrls.h"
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

constexpr const char* kOpenbox = "/usr/bin/openbox";

test_support::XvfbServer& WmXvfb() {
  static test_support::XvfbServer server;
  return server;
}

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// The window manager, started on the private display and ended (by its own pid) with the suite.
class Openbox {
 public:
  ~Openbox() { stop(); }
  bool start(const std::string& display) {
    if (pid_ > 0) return true;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      setenv("DISPLAY", display.c_str(), 1);
      execl(kOpenbox, "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = pid;
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

Openbox& Manager() {
  static Openbox wm;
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
    if (access(kOpenbox, X_OK) != 0)
      GTEST_SKIP() << "openbox is not installed (scripts/install-deps adds it): no window-manager test";
    user = XOpenDisplay(WmXvfb().display().c_str());
    ASSERT_NE(user, nullptr);
    XSetErrorHandler(IgnoreXError);
    ASSERT_TRUE(Manager().start(WmXvfb().display()));
    ASSERT_TRUE(WaitForManager()) << "openbox did not take the screen";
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

  // The window a manager names in a window's _NET_SUPPORTING_WM_CHECK (0 when none).
  Window CheckWindowOf(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(user, w, XInternAtom(user, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      if (type == XA_WINDOW && format == 32 && count == 1) named = static_cast<Window>(*reinterpret_cast<long*>(data));
      XFree(data);
    }
    return named;
  }
  // A manager is running once the root names its check window and that window, which exists, names itself (the
  // extended window manager hints; a property left on the root by a manager that has gone names a window that is
  // gone, or one that does not name itself).
  bool WaitForManager() {
    const Window root = DefaultRootWindow(user);
    bool announced = false;
    for (int i = 0; i < 400 && !announced; ++i) {
      const Window check = CheckWindowOf(root);
      announced = check && CheckWindowOf(check) == check;
      if (!announced) usleep(10000);
    }
    if (!announced) return false;
    // Openbox announces itself before it has finished starting, and a window mapped in that moment may be left
    // unmapped, its map request lost. A probe window, mapped again until the manager frames it, shows that it now
    // manages new windows.
    XSetWindowAttributes a{};
    const Window probe = XCreateWindow(user, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent, 0, &a);
    bool framed = false;
    for (int i = 0; i < 400 && !framed; ++i) {
      if (i % 20 == 0) {
        XUnmapWindow(user, probe);
        XMapWindow(user, probe);
      }
      XSync(user, False);
      framed = ParentOf(probe) != root && Viewable(probe);
      if (!framed) usleep(10000);
    }
    XDestroyWindow(user, probe);
    XSync(user, False);
    return framed;
  }

  bool Viewable(Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(user, w, &a) && a.map_state == IsViewable;
  }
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
  Window TopOf(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    for (;;) {
      if (!XQueryTree(user, w, &root, &parent, &kids, &n)) return 0;
      if (kids) XFree(kids);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
  }
  Window ParentOf(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(user, w, &root, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    return parent;
  }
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
  std::vector<Atom> Atoms(Window w, const char* name) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(user, w, XInternAtom(user, name, False), 0, 32, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      const auto* atoms = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<Atom>(atoms[i]));
      XFree(data);
    }
    return out;
  }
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

}  // namespace
