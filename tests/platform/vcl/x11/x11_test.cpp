// The X11 backend against a real X server: Xvfb on a free display, events injected with XTest and XSendEvent
// from a second connection (the "user"), pixels read back from the window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vcl/classes/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/hints.h"
#include "vcl/controls/input.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/statusbar.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/controls/toolbar.h"
#include "vcl/controls/input_driver.h"
#include "vcl/x11/x11.h"
#include "chartlib/chart.h"
#include "chartlib/series_kinds.h"
#include "design/re_editor.h"
#include "vcl/controls/clipbrd.h"
#include "vcl/graphics/text_backend.h"
#include "vcl/richedit/rich_edit.h"
#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace vcl;

// One Xvfb for the suite.
test_support::XvfbServer& Xvfb() {
  static test_support::XvfbServer server;
  return server;
}

bool StartXvfb() {
  return Xvfb().start();
}

// A window that paints two colours (left half red, right half blue) and logs what reaches it.
class Probe : public TCustomControl {
 public:
  explicit Probe(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
  std::vector<std::string> log;

  void Dispatch(void* message) override {
    TMessage& m = *static_cast<TMessage*>(message);
    if (m.Msg == WM_KEYDOWN) log.push_back("KeyDown " + std::to_string(m.WParam));
    if (m.Msg == WM_KEYUP) log.push_back("KeyUp " + std::to_string(m.WParam));
    if (m.Msg == WM_CHAR) log.push_back("Char " + std::to_string(m.WParam));
    TCustomControl::Dispatch(message);
  }

 protected:
  void Paint() override {
    TRect r = ClientRect();
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(Rect(0, 0, r.Width() / 2, r.Height()));
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect(Rect(r.Width() / 2, 0, r.Width(), r.Height()));
  }
};

class X11Test : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { Xvfb().stop(); }

  void SetUp() override {
    if (!StartXvfb())
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it): the X11 backend is not tested";
    ui::input_driver::Reset();
    ASSERT_TRUE(x11::Start(Xvfb().display().c_str()));
    user = XOpenDisplay(Xvfb().display().c_str());
    ASSERT_NE(user, nullptr);
    form = new TForm(nullptr);
    form->SetCaption("Backend");
    form->SetBounds(100, 50, 300, 200);
    probe = new Probe(form);
    probe->SetBounds(20, 30, 160, 100);
    probe->SetParent(form);
    form->Show();
    Pump();
    win = x11::WindowOf(form);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(WaitFor([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(user, win, &a) && a.map_state == IsViewable;
    }));
    Pump();
  }

  void TearDown() override {
    if (form) form->Free();
    form = nullptr;
    x11::Stop();
    if (user) XCloseDisplay(user);
    user = nullptr;
    ui::input_driver::Reset();
  }

  static void Pump() { Application->ProcessMessages(); }

  // Runs the application's loop until `done` holds: events come in asynchronously from the server.
  bool WaitFor(const std::function<bool()>& done) {
    if (user) XSync(user, False);
    return Application->RunUntil(done, 3000);
  }

  // The screen point of a client point of the probe.
  TPoint ScreenOf(int x, int y) { return probe->ClientToScreen(Point(x, y)); }

  // How many pixels of the X window differ from the backing store (RGB), and where the first one is.
  int DifferingPixels(std::string* first, TForm* shown = nullptr, Window shown_win = 0) {
    TForm* form = shown ? shown : this->form;
    Window win = shown ? shown_win : this->win;
    cairo_surface_t* store = BackingSurface(form);
    if (!store) return -1;
    cairo_surface_flush(store);
    int w = cairo_image_surface_get_width(store), h = cairo_image_surface_get_height(store);
    XImage* image = XGetImage(user, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned char* data = cairo_image_surface_get_data(store);
    int stride = cairo_image_surface_get_stride(store);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t want = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
        uint32_t got = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        if (want != got && wrong++ == 0) *first = std::to_string(x) + "," + std::to_string(y);
      }
    XDestroyImage(image);
    return wrong;
  }

  // Every pixel of the X window equals the backing store. The backend's drawing reaches the server on its own
  // connection, so the check waits a little for it.
  void ExpectWindowShowsBackingStore() { ExpectWindowShowsBackingStoreOf(nullptr, 0); }
  void ExpectWindowShowsBackingStoreOf(TForm* shown, Window shown_win) {
    std::string first;
    int wrong = -1;
    for (int tries = 0; tries < 100; ++tries) {
      Pump();
      if ((wrong = DifferingPixels(&first, shown, shown_win)) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << wrong << " pixels differ; the first at " << first;
  }

  // The window as the X server shows it, written for a person to look at.
  void SaveWindowPNG(Window shown = 0, const std::string& name = "") {
    const test_support::Screenshot shot = test_support::screenshot(user, shown ? shown : this->win);
    ASSERT_FALSE(shot.empty());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    shot.save(test_support::artifact_png(info->test_suite_name(), name.empty() ? info->name() : name));
  }

  // The user's gestures through XTest: keys with modifiers held, presses and drags at client points of a control.
  void Key(KeySym sym, bool ctrl = false, bool shift = false) {
    auto key = [&](KeySym k, bool down) { XTestFakeKeyEvent(user, XKeysymToKeycode(user, k), down, CurrentTime); };
    if (ctrl) key(XK_Control_L, true);
    if (shift) key(XK_Shift_L, true);
    key(sym, true);
    key(sym, false);
    if (shift) key(XK_Shift_L, false);
    if (ctrl) key(XK_Control_L, false);
    XSync(user, False);
  }
  void TypeText(const std::string& text) {
    for (char c : text) Key(c == ' ' ? XK_space : static_cast<KeySym>(c));
  }
  void MoveTo(const TControl* c, TPoint p) {
    TPoint at = c->ClientToScreen(p);
    XTestFakeMotionEvent(user, DefaultScreen(user), at.x, at.y, CurrentTime);
  }
  void Press(const TControl* c, TPoint p, unsigned button = 1, int clicks = 1) {
    MoveTo(c, p);
    for (int i = 0; i < clicks; ++i) {
      XTestFakeButtonEvent(user, button, True, CurrentTime);
      XTestFakeButtonEvent(user, button, False, CurrentTime);
    }
    XSync(user, False);
  }
  void Drag(const TControl* c, TPoint from, TPoint to, unsigned button = 1) {
    MoveTo(c, from);
    XTestFakeButtonEvent(user, button, True, CurrentTime);
    for (int i = 1; i <= 4; ++i) MoveTo(c, TPoint(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    XTestFakeButtonEvent(user, button, False, CurrentTime);
    XSync(user, False);
  }
  // A shown form's X window, once the server shows it.
  Window ShownWindow(TForm* f) {
    Pump();
    Window w = x11::WindowOf(f);
    EXPECT_TRUE(WaitFor([&] {
      XWindowAttributes a;
      return w && XGetWindowAttributes(user, w, &a) && a.map_state == IsViewable;
    }));
    Pump();
    return w;
  }

  Display* user = nullptr;
  TForm* form = nullptr;
  Probe* probe = nullptr;
  Window win = 0;
};

TEST_F(X11Test, OneWindowPerShownFormAtItsBoundsWithItsCaption) {
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(user, win, &a));
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.height, 200);
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(user, win, DefaultRootWindow(user), 0, 0, &rx, &ry, &child);
  EXPECT_EQ(rx, 100);
  EXPECT_EQ(ry, 50);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(user, win, &name));
  EXPECT_STREQ(name, "Backend");
  XFree(name);
  ExpectWindowShowsBackingStore();
  SaveWindowPNG();
  // The probe's colours reached the screen, not only the store.
  TPoint red = BackingOrigin(probe);
  XImage* image = XGetImage(user, win, red.x + 10, red.y + 10, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u);
  XDestroyImage(image);

  // Hiding the form takes its window away; a second form gets its own.
  TForm* other = new TForm(nullptr);
  other->SetBounds(500, 400, 120, 90);
  other->Show();
  Pump();
  Window other_win = x11::WindowOf(other);
  EXPECT_NE(other_win, 0u);
  EXPECT_NE(other_win, win);
  other->Hide();
  Pump();
  EXPECT_EQ(x11::WindowOf(other), 0u);
  other->Free();
}

TEST_F(X11Test, RepaintsAndExposeReachTheWindow) {
  // A change painted by the controls is presented.
  probe->SetColor(clGreen);
  probe->Invalidate();
  probe->SetBounds(20, 30, 200, 100);  // wider: the blue half moves
  Pump();
  ExpectWindowShowsBackingStore();
  // Something else scribbles on the window; the server's Expose gets the backing store copied back.
  GC gc = XCreateGC(user, win, 0, nullptr);
  XSetForeground(user, gc, 0x00FF00);
  XFillRectangle(user, win, gc, 0, 0, 300, 200);
  XFreeGC(user, gc);
  XClearArea(user, win, 10, 10, 250, 150, True);
  XSync(user, False);
  XImage* dirty = XGetImage(user, win, 0, 0, 1, 1, AllPlanes, ZPixmap);
  EXPECT_EQ(XGetPixel(dirty, 0, 0) & 0xFFFFFF, 0x00FF00u) << "the scribble is outside the exposed area";
  XDestroyImage(dirty);
  // Only the exposed area comes back; the rest stays as the scribble left it until it is exposed too.
  ASSERT_TRUE(WaitFor([&] {
    XImage* i = XGetImage(user, win, 30, 40, 1, 1, AllPlanes, ZPixmap);
    bool back = (XGetPixel(i, 0, 0) & 0xFFFFFF) != 0x00FF00u;
    XDestroyImage(i);
    return back;
  }));
  XClearArea(user, win, 0, 0, 0, 0, True);
  ASSERT_TRUE(WaitFor([&] {
    XImage* i = XGetImage(user, win, 0, 0, 1, 1, AllPlanes, ZPixmap);
    bool back = (XGetPixel(i, 0, 0) & 0xFFFFFF) != 0x00FF00u;
    XDestroyImage(i);
    return back;
  }));
  ExpectWindowShowsBackingStore();
}

TEST_F(X11Test, PointerEventsReachTheControlThroughTheRouter) {
  std::vector<std::string> log;
  probe->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
    log.push_back(std::string(b == mbLeft    ? "L"
                              : b == mbRight ? "R"
                                             : "M") +
                  " down " + std::to_string(x) + "," + std::to_string(y));
  };
  probe->OnClick = [&](TObject*) { log.push_back("click"); };
  probe->OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
  TPoint p = ScreenOf(15, 25);
  XTestFakeMotionEvent(user, DefaultScreen(user), p.x, p.y, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
  EXPECT_EQ(log[0], "L down 15,25");
  EXPECT_EQ(log[1], "click");
  TPoint cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, p.x);
  EXPECT_EQ(cursor.y, p.y);
  // A right press elsewhere in the probe, through the same router.
  log.clear();
  p = ScreenOf(120, 60);
  XTestFakeMotionEvent(user, DefaultScreen(user), p.x, p.y, CurrentTime);
  XTestFakeButtonEvent(user, 3, True, CurrentTime);
  XTestFakeButtonEvent(user, 3, False, CurrentTime);
  ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
  EXPECT_EQ(log[0], "R down 120,60");
}

TEST_F(X11Test, KeysReachTheFocusedControlAsVirtualKeysAndCharacters) {
  probe->SetFocus();
  XSetInputFocus(user, win, RevertToParent, CurrentTime);
  auto press = [&](KeySym sym) {
    KeyCode code = XKeysymToKeycode(user, sym);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
  };
  press(XK_a);
  press(XK_F5);
  press(XK_comma);
  ASSERT_TRUE(WaitFor([&] { return probe->log.size() >= 7; }));
  std::vector<std::string> want{"KeyDown 65", "Char 97",     "KeyUp 65", "KeyDown 116",
                                "KeyUp 116",  "KeyDown 188", "Char 44"};
  probe->log.resize(want.size());
  EXPECT_EQ(probe->log, want);
}

TEST_F(X11Test, KeysymsMapToVirtualKeys) {
  struct Case {
    KeySym sym;
    uint16_t vk;
  } cases[] = {{XK_q, 'Q'},
               {XK_Q, 'Q'},
               {XK_7, '7'},
               {XK_F12, VK_F12},
               {XK_KP_3, VK_NUMPAD0 + 3},
               {XK_KP_Add, VK_ADD},
               {XK_KP_Enter, VK_RETURN},
               {XK_KP_Up, VK_UP},
               {XK_Super_L, VK_LWIN},
               {XK_Alt_L, VK_MENU},
               {XK_Control_R, VK_CONTROL},
               {XK_Next, VK_NEXT},
               {XK_ISO_Left_Tab, VK_TAB},
               {XK_eacute, 0}};
  for (const Case& c : cases) EXPECT_EQ(x11::VirtualKeyOf(c.sym), c.vk) << "keysym " << c.sym;
}

TEST_F(X11Test, ResizeAndCloseFromTheDesktop) {
  std::vector<std::string> log;
  form->OnClose = [&](TObject*, TCloseAction& action) {
    log.push_back("close");
    action = caHide;
  };
  XResizeWindow(user, win, 340, 230);
  ASSERT_TRUE(WaitFor([&] { return form->Width() == 340 && form->Height() == 230; }));
  Pump();
  ExpectWindowShowsBackingStore();
  EXPECT_EQ(cairo_image_surface_get_width(BackingSurface(form)), 340);

  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(user, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(user, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(user, win, False, NoEventMask, &ev);
  ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
  EXPECT_FALSE(form->Visible());
  Pump();
  EXPECT_EQ(x11::WindowOf(form), 0u);
}

// The form's constraints reach the window manager as size hints, and a resize below them from the desktop ends at
// the limit: the form keeps it and the window follows.
TEST_F(X11Test, ConstraintsHoldWhenTheDesktopSizesTheForm) {
  TForm* other = new TForm(nullptr);
  other->Constraints()->SetMinWidth(200);
  other->Constraints()->SetMaxHeight(180);
  other->SetBounds(500, 400, 240, 150);
  other->Show();
  Pump();
  const Window w = x11::WindowOf(other);
  ASSERT_NE(w, 0u);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(user, w, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 200);
  EXPECT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.max_height, 180);
  XResizeWindow(user, w, 120, 300);
  ASSERT_TRUE(WaitFor([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(user, w, &a) && a.width == 200 && a.height == 180;
  }));
  EXPECT_EQ(other->Width(), 200);
  EXPECT_EQ(other->Height(), 180);
  other->Free();
}

TEST_F(X11Test, AWindowDestroyedByAnotherClientComesBack) {
  XDestroyWindow(user, win);
  XSync(user, False);
  form->SetBounds(120, 60, 300, 200);  // a request about the dead window may still go out: noted, not fatal
  ASSERT_TRUE(WaitFor([&] { return x11::WindowOf(form) != 0 && x11::WindowOf(form) != win; }));
  win = x11::WindowOf(form);
  ASSERT_TRUE(WaitFor([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(user, win, &a) && a.map_state == IsViewable;
  }));
  ExpectWindowShowsBackingStore();
}

TEST_F(X11Test, CursorFollowsTheControlUnderThePointer) {
  probe->SetCursor(crHandPoint);
  TPoint p = ScreenOf(10, 10);
  XTestFakeMotionEvent(user, DefaultScreen(user), p.x, p.y, CurrentTime);
  ASSERT_TRUE(WaitFor([&] { return x11::CursorGlyph() == XC_hand2; }));
  p = form->ClientToScreen(Point(250, 5));
  XTestFakeMotionEvent(user, DefaultScreen(user), p.x, p.y, CurrentTime);
  EXPECT_TRUE(WaitFor([&] { return x11::CursorGlyph() == XC_left_ptr; }));
}

// The pointer rests on a flat tool button, then goes straight out of the window: X reports no move outside, only
// the leave; the button goes dark and its hint leaves the status bar. Coming back in over it lights it again.
TEST_F(X11Test, PointerLeavingTheWindowClearsTheLitButtonAndItsHint) {
  auto* status = new TStatusBar(form);
  status->SetParent(form);
  status->SetSimplePanel(true);
  status->SetAutoHint(true);
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetFlat(true);
  auto* button = new TToolButton(form);
  button->SetParent(bar);
  button->SetHint("Swap|Swap the axes");
  button->SetShowHint(true);
  Pump();
  MoveTo(button, TPoint(5, 5));
  XSync(user, False);
  ASSERT_TRUE(WaitFor([&] { return button->MouseInControl() && status->SimpleText() == "Swap the axes"; }));
  const TPoint out = form->ClientToScreen(TPoint(form->ClientWidth() + 60, 10));
  XTestFakeMotionEvent(user, DefaultScreen(user), out.x, out.y, CurrentTime);
  EXPECT_TRUE(WaitFor([&] { return !button->MouseInControl() && status->SimpleText().empty(); }))
      << "still lit after the pointer left the window";
  EXPECT_EQ(CurrentHint(), "");
  MoveTo(button, TPoint(6, 6));
  XSync(user, False);
  EXPECT_TRUE(WaitFor([&] { return button->MouseInControl(); }));
}

TEST(X11Environment, NoDisplayMeansHeadless) {
  const char* saved = getenv("DISPLAY");
  std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(x11::StartFromEnvironment());
  EXPECT_FALSE(x11::Running());
  setenv("DISPLAY", ":65000", 1);  // nothing listens there: the program stays headless
  EXPECT_FALSE(x11::StartFromEnvironment());
  EXPECT_FALSE(x11::Running());
  if (saved)
    setenv("DISPLAY", keep.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

// The header editor by hand on a desktop: typed, a word chosen by a double click and made bold, a range dragged
// over and copied, pasted at the start; the copy offered to other programs as CLIPBOARD, and another program's
// copy pasted.
TEST_F(X11Test, HeaderEditorTypedSelectedMadeBoldCopiedAndPasted) {
  SetTextBackend(TextBackendKind::Pango);
  form->Hide();
  auto* editor = new Quorinutils::TREEditor(nullptr);
  Quorinutils::TREEditorFrame* f = editor->frame();
  TRichEdit* r = f->RichEdit1;
  editor->Show();
  Window ew = ShownWindow(editor);
  ASSERT_NE(ew, 0u);
  XSetInputFocus(user, ew, RevertToParent, CurrentTime);
  Press(r, TPoint(30, 12));
  ASSERT_TRUE(WaitFor([&] { return r->Focused(); }));
  TypeText("quarterly sales");
  ASSERT_TRUE(WaitFor([&] { return r->GetText() == "quarterly sales"; })) << r->GetText();
  const int left = r->FormatRect().left;
  Press(r, TPoint(left + 4, 8), 1, 2);
  ASSERT_TRUE(WaitFor([&] { return r->SelText() == "quarterly "; })) << r->SelText();
  Press(f->BoldButton, ui::input_driver::Center(f->BoldButton));
  ASSERT_TRUE(WaitFor([&] { return f->BoldButton->Down(); }));
  Key(XK_End);
  ASSERT_TRUE(WaitFor([&] { return r->SelLength() == 0 && r->SelStart() == 15; }));
  const int end_x = r->CaretRect().left;
  Key(XK_Left, true);
  ASSERT_TRUE(WaitFor([&] { return r->SelStart() == 10; }));
  const int start_x = r->CaretRect().left;
  Drag(r, TPoint(end_x, 8), TPoint(start_x, 8));
  ASSERT_TRUE(WaitFor([&] { return r->SelText() == "sales"; })) << r->SelText();
  Key(XK_c, true);
  // Another program sees the copy as the CLIPBOARD selection.
  Atom clipboard = XInternAtom(user, "CLIPBOARD", False), utf8 = XInternAtom(user, "UTF8_STRING", False);
  Atom prop = XInternAtom(user, "TEST_PASTE", False);
  ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(user, clipboard) != 0; }));
  Window requestor = XCreateSimpleWindow(user, DefaultRootWindow(user), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(user, clipboard, utf8, prop, requestor, CurrentTime);
  XEvent notify;
  ASSERT_TRUE(WaitFor([&] { return XCheckTypedWindowEvent(user, requestor, SelectionNotify, &notify) == True; }));
  ASSERT_EQ(notify.xselection.property, prop);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(user, requestor, prop, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after, &data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "sales");
  XFree(data);
  // Pasted at the start, with a blank after it; aligned right.
  Key(XK_Home, true);
  Key(XK_v, true);
  Key(XK_space);
  ASSERT_TRUE(WaitFor([&] { return r->GetText() == "sales quarterly sales"; })) << r->GetText();
  Press(f->RightAlign, ui::input_driver::Center(f->RightAlign));
  ASSERT_TRUE(WaitFor([&] { return r->Paragraph()->Alignment() == taRightJustify; }));
  Press(r, TPoint(left + 2, 30));  // the caret away from the text, so the picture shows no selection
  WaitFor([&] { return r->SelLength() == 0; });
  ExpectWindowShowsBackingStoreOf(editor, ew);
  SaveWindowPNG(ew, "HeaderEditor");
  r->SetSelection(6, 9);
  EXPECT_TRUE(r->SelAttributes()->Style().Contains(fsBold));
  r->SetSelection(0, 5);
  EXPECT_FALSE(r->SelAttributes()->Style().Contains(fsBold));

  // Another program's copy: a client of its own takes the CLIPBOARD and answers the paste from a thread.
  std::string display = Xvfb().display();
  std::atomic<bool> owned{false};
  std::thread other([&] {
    Display* dpy = XOpenDisplay(display.c_str());
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    Atom cb = XInternAtom(dpy, "CLIPBOARD", False), u8 = XInternAtom(dpy, "UTF8_STRING", False);
    XSetSelectionOwner(dpy, cb, w, CurrentTime);
    XSync(dpy, False);
    owned = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      XEvent ev;
      if (!XCheckTypedWindowEvent(dpy, w, SelectionRequest, &ev)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XSelectionRequestEvent& req = ev.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = req.requestor;
      reply.selection = req.selection;
      reply.target = req.target;
      reply.time = req.time;
      if (req.target == u8) {
        const std::string text = "from elsewhere ";
        XChangeProperty(dpy, req.requestor, req.property, u8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        reply.property = req.property;
      }
      XSendEvent(dpy, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XSync(dpy, False);
      if (req.target == u8) break;
    }
    XCloseDisplay(dpy);
  });
  while (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(WaitFor([&] { return !Clipboard()->Owner(); }));  // the program heard that it lost the clipboard
  Key(XK_Home, true);
  Key(XK_v, true);
  EXPECT_TRUE(WaitFor([&] { return r->GetText() == "from elsewhere sales quarterly sales"; })) << r->GetText();
  other.join();
  XDestroyWindow(user, requestor);
  editor->Free();
  SetTextBackend(TextBackendKind::Fixed);
}

// A chart on a desktop, seen turned (as the chart-type window's "3D" options set it) and panned by a right drag.
TEST_F(X11Test, ChartTurnedAndPanned) {
  SetTextBackend(TextBackendKind::Pango);
  form->Hide();
  auto* f = new TForm(nullptr);
  f->SetCaption("Chart");
  f->SetBounds(80, 60, 520, 380);
  auto* chart = new TChart(f);
  chart->SetParent(f);
  chart->SetAlign(alClient);
  chart->Legend()->Visible = false;
  chart->Chart3DPercent = 30;
  chart->View3DOptions()->Orthogonal = false;
  chart->View3DOptions()->Rotation = 335;
  chart->View3DOptions()->Elevation = 340;
  chart->View3DOptions()->Perspective = 20;
  auto* bars = new TBarSeries(f);
  bars->SetParentChart(chart);
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  for (int i = 0; i < 6; ++i) bars->Add(20 + 13 * ((i * 5) % 6), months[i]);
  f->Show();
  Window cw = ShownWindow(f);
  ASSERT_NE(cw, 0u);
  const TAxisRange before = chart->LeftAxis()->Range;
  int scrolls = 0;
  chart->OnScroll = [&](TObject*) { ++scrolls; };
  // Dragged down with the right button: the values move down, higher ones come into view.
  Drag(chart, TPoint(250, 150), TPoint(250, 210), 3);
  ASSERT_TRUE(WaitFor([&] { return scrolls > 0 && chart->LeftAxis()->Range.Min > before.Min; }));
  EXPECT_NEAR(chart->LeftAxis()->Range.Max - chart->LeftAxis()->Range.Min, before.Max - before.Min, 1e-9);
  ExpectWindowShowsBackingStoreOf(f, cw);
  SaveWindowPNG(cw, "ChartTurnedAndPanned");
  f->Free();
  SetTextBackend(TextBackendKind::Fixed);
}

}  // namespace
