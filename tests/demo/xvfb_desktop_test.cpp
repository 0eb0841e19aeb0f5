// The program's windows on a real X server (a private Xvfb), driven with XTest as a person would: a message box
// answered with Enter and with Esc, the grid's dimension menu opened by a right click and chosen from with the
// keys, and a tool button's hint appearing under the pointer. Each writes what the screen showed as a PNG.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "components/grid/grid_pivot.h"
#include "components/slice/slice_dims.h"
#include "demo_fixture.h"
#include "vcl/classes/application.h"
#include "vcl/controls/hints.h"
#include "vcl/controls/toolbar.h"
#include "vcl/controls/window.h"
#include "vcl/x11/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/xvfb.h"

namespace demo_test {
namespace {

// One Xvfb for the suite.
test_support::XvfbServer& xvfb() {
  static test_support::XvfbServer server;
  return server;
}

int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

class XvfbDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb().start()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it): no desktop test";
    world = std::make_unique<DemoWorld>(test_settings(), vcl::TextBackendKind::Pango);
    ASSERT_TRUE(vcl::x11::Start(xvfb().display().c_str()));
    user = XOpenDisplay(xvfb().display().c_str());
    ASSERT_NE(user, nullptr);
    XSetErrorHandler(ignore_x_error);
    ASSERT_TRUE(wait_mapped(world->form.get()));
    XSetInputFocus(user, vcl::x11::WindowOf(world->form.get()), RevertToParent, CurrentTime);
    XSync(user, False);
  }
  void TearDown() override {
    if (user) XCloseDisplay(user);
    user = nullptr;
    world.reset();
    vcl::x11::Stop();
    ui::input_driver::Reset();
  }

  bool mapped(const vcl::TWinControl* top) {
    const unsigned long win = vcl::x11::WindowOf(top);
    XWindowAttributes a;
    return win && XGetWindowAttributes(user, win, &a) && a.map_state == IsViewable;
  }
  bool wait_mapped(const vcl::TWinControl* top) {
    XSync(user, False);
    return vcl::Application->RunUntil([&] { return mapped(top); }, 5000);
  }
  // The shown top-level window other than the main form (a box or a menu), nil when none.
  vcl::TWinControl* other_window() const {
    for (vcl::TWinControl* t : vcl::TopLevelWindows())
      if (t != world->form.get() && t->Showing() && !dynamic_cast<vcl::THintWindow*>(t)) return t;
    return nullptr;
  }
  // Runs `act` from the loop once `ready` holds (the loop may be a window's own, waiting for the user); gives up
  // waiting after ten seconds and runs it anyway, so that a missing window fails the test instead of hanging it.
  struct Poll {
    std::function<bool()> ready;
    std::function<void()> act;
    std::chrono::steady_clock::time_point start;
  };
  void when(std::function<bool()> ready, std::function<void()> act) {
    post(std::make_shared<Poll>(Poll{std::move(ready), std::move(act), std::chrono::steady_clock::now()}));
  }
  void post(std::shared_ptr<Poll> poll) {
    vcl::PostCall([this, poll] {
      if (!poll->ready() && std::chrono::steady_clock::now() - poll->start < std::chrono::seconds(10)) {
        post(poll);
        return;
      }
      poll->act();
    });
  }
  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(user, sym);
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
    XFlush(user);
  }
  // The screen's pixels (0x00RRGGBB) in a screen rectangle, written as PNG under the suite's artifacts.
  std::vector<uint32_t> shoot(const vcl::TRect& r, const std::string& name) {
    test_support::Screenshot shot =
        test_support::screenshot(user, DefaultRootWindow(user), r.left, r.top, r.Width(), r.Height());
    if (!shot.empty()) shot.save(test_support::artifact_png("demo", name));
    return std::move(shot.pixels);
  }
  // Waits until the window is on the screen with what its backing store holds (a pixel of its colour shows).
  void settle() {
    for (int i = 0; i < 20; ++i) {
      vcl::Application->ProcessMessages();
      XSync(user, False);
    }
  }

  std::unique_ptr<DemoWorld> world;
  Display* user = nullptr;
};

TEST_F(XvfbDesktop, AMessageBoxIsAnsweredWithEnterAndWithEsc) {
  vcl::SetMessageBoxHandler(nullptr);  // the desktop's own window, as the program shows it
  for (const auto& [sym, want] :
       {std::pair<KeySym, vcl::TModalResult>{XK_Return, vcl::mrYes}, {XK_Escape, vcl::mrCancel}}) {
    vcl::TRect shown{};
    size_t colours = 0;
    when([&] { return other_window() && mapped(other_window()); },
         [&, sym = sym] {
           vcl::TWinControl* box = other_window();
           ASSERT_NE(box, nullptr);
           settle();
           shown = box->BoundsRect();
           const std::vector<uint32_t> px =
               shoot(shown, sym == XK_Return ? "xvfb-message-box" : "xvfb-message-box-esc");
           colours = std::set<uint32_t>(px.begin(), px.end()).size();
           XSetInputFocus(user, vcl::x11::WindowOf(box), RevertToParent, CurrentTime);
           key(sym);
         });
    const vcl::TModalResult got = vcl::MessageDlg("Save the layout of the grid before closing?", vcl::mtConfirmation,
                                                  {vcl::mbYes, vcl::mbNo, vcl::mbCancel}, 0);
    EXPECT_EQ(got, want);
    EXPECT_GT(colours, 4u) << "the box shows its icon, text and buttons";
    const vcl::TRect main = world->form->BoundsRect();
    EXPECT_NEAR((shown.left + shown.right) / 2, (main.left + main.right) / 2, 1) << "centred on the main form";
    EXPECT_EQ(other_window(), nullptr);
  }
}

TEST_F(XvfbDesktop, TheGridsDimensionMenuOpensOnARightClickAndTheKeysChoose) {
  world->form->OpenTable("Sales.dbf");
  settle();
  Quorincube::TDimFilterItem* button = nullptr;
  for (Quorincube::TDimFilterItem* b : world->form->QuorinGrid1->dim_headers())
    if (b && b->Visible() && b->has_view_dim() && !button) button = b;
  ASSERT_NE(button, nullptr);
  Quorincube::TViewDim* dim = button->view_dim();
  const bool descending = dim->Descending();
  const vcl::TPoint at = button->ClientToScreen(vcl::TPoint{6, button->Height() / 2});
  vcl::TRect menu{};
  when([&] { return other_window() && mapped(other_window()); },
       [&] {
         settle();
         menu = other_window()->BoundsRect();
         shoot(vcl::TRect(at.x - 60, at.y - 40, menu.right + 60, menu.bottom + 20), "xvfb-dimension-menu");
         key(XK_Down);  // "Descending"
         key(XK_Return);
       });
  XTestFakeMotionEvent(user, DefaultScreen(user), at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(user, 3, True, CurrentTime);
  XTestFakeButtonEvent(user, 3, False, CurrentTime);
  XFlush(user);
  EXPECT_TRUE(vcl::Application->RunUntil([&] { return dim->Descending() != descending; }, 10000))
      << "the menu's first item was not chosen";
  EXPECT_EQ(menu.TopLeft(), at) << "under the pointer";
  EXPECT_EQ(other_window(), nullptr);
}

TEST_F(XvfbDesktop, AHintAppearsOverAToolButton) {
  vcl::TToolButton* button = nullptr;
  for (int i = 0; i < world->form->ComponentCount() && !button; ++i)
    if (auto* b = dynamic_cast<vcl::TToolButton*>(world->form->Components(i)); b && b->Showing() && !b->Hint().empty())
      button = b;
  ASSERT_NE(button, nullptr);
  const vcl::TPoint at = button->ClientToScreen(vcl::TPoint{button->Width() / 2, button->Height() / 2});
  XTestFakeMotionEvent(user, DefaultScreen(user), at.x, at.y, CurrentTime);
  XFlush(user);
  ASSERT_TRUE(
      vcl::Application->RunUntil([&] { return vcl::ShownHintWindow() && mapped(vcl::ShownHintWindow()); }, 5000))
      << "no hint window";
  settle();
  vcl::THintWindow* hint = vcl::ShownHintWindow();
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->Caption(), vcl::GetShortHint(button->Hint()));
  EXPECT_GT(hint->Top(), at.y);
  const vcl::TRect r = hint->BoundsRect();
  const std::vector<uint32_t> px = shoot(vcl::TRect(r.left - 40, r.top - 40, r.right + 20, r.bottom + 10), "xvfb-hint");
  const int32_t bgr = vcl::ColorToRGB(vcl::clInfoBk);
  const uint32_t rgb = uint32_t(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
  EXPECT_GT(std::count(px.begin(), px.end(), rgb), r.Width() * r.Height() / 3) << "the hint's colour on the screen";
}

}  // namespace
}  // namespace demo_test
