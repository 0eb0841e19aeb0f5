// The program as a person meets it at a real X display under a window manager (openbox on a private Xvfb), driven
// with XTest: the grid's own scroll thumb dragged, the tool bars of a narrow main form, the grid in a scroll box,
// and the border icons of the about box and the statistics window. Each writes what the screen showed as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/grid/grid_scroll.h"
#include "components/grid/quorin_grid.h"
#include "demo_fixture.h"
#include "vcl/classes/application.h"
#include "vcl/classes/timer.h"
#include "vcl/controls/paint_util.h"
#include "vcl/controls/toolbar.h"
#include "vcl/controls/window.h"
#include "vcl/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/xvfb.h"

namespace demo_test {
namespace {

test_support::XvfbServer& manager_xvfb() {
  static test_support::XvfbServer server;
  return server;
}

test_support::WindowManager& manager() {
  static test_support::WindowManager wm;
  return wm;
}

int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

class DemoUnderManager : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    manager().stop();
    manager_xvfb().stop();
  }
  void SetUp() override {
    if (!manager_xvfb().start()) GTEST_SKIP() << test_support::kNoXvfb << ": no desktop test";
    if (!test_support::WindowManager::installed()) GTEST_SKIP() << test_support::kNoOpenbox << ": no desktop test";
    user = XOpenDisplay(manager_xvfb().display().c_str());
    ASSERT_NE(user, nullptr);
    XSetErrorHandler(ignore_error);
    ASSERT_TRUE(manager().start(manager_xvfb().display(), user)) << "openbox did not take the screen";
    ASSERT_TRUE(vcl::x11::Start(manager_xvfb().display().c_str()));
    world = std::make_unique<DemoWorld>(test_settings(), vcl::TextBackendKind::Pango);
    vcl::SetMessageBoxHandler(nullptr);
    win = shown(world->form.get());
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(wait_for([&] { return test_support::top_of(user, win) != win; })) << "the manager frames the form";
  }
  void TearDown() override {
    for (vcl::TTimer* t : timers) t->Free();
    timers.clear();
    world.reset();
    vcl::x11::Stop();
    if (user) XCloseDisplay(user);
    user = nullptr;
    ui::input_driver::Reset();
  }

  Window shown(vcl::TWinControl* top) {
    vcl::Application->RunUntil([&] { return test_support::viewable(user, vcl::x11::WindowOf(top)); }, 5000);
    return vcl::x11::WindowOf(top);
  }
  bool wait_for(const std::function<bool()>& done, int ms = 5000) {
    XSync(user, False);
    return vcl::Application->RunUntil(done, ms);
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      XSync(user, False);
      vcl::Application->RunUntil([] { return false; }, 20);
    }
  }
  void move_to(vcl::TPoint p) {
    XTestFakeMotionEvent(user, DefaultScreen(user), p.x, p.y, CurrentTime);
    XSync(user, False);
    vcl::Application->RunUntil(
        [&] {
          vcl::TPoint at;
          return GetCursorPos(&at) && at == p;
        },
        2000);
  }
  void button(bool down) {
    XTestFakeButtonEvent(user, 1, down ? True : False, CurrentTime);
    XSync(user, False);
    vcl::Application->RunUntil([&] { return (GetKeyState(VK_LBUTTON) < 0) == down; }, 2000);
  }
  void click_at(vcl::TPoint p) {
    move_to(p);
    button(true);
    button(false);
  }
  void save(const std::string& name) {
    const vcl::TRect r = world->form->BoundsRect();
    const test_support::Screenshot shot =
        test_support::screenshot(user, DefaultRootWindow(user), std::max(r.left - 10, 0), std::max(r.top - 40, 0),
                                 r.Width() + 20, r.Height() + 50);
    if (!shot.empty()) shot.save(test_support::artifact_png("demo-desktop", name));
  }
  // The Motif functions the program told the manager (-1 when none).
  long functions_of(Window w) {
    Atom motif = XInternAtom(user, "_MOTIF_WM_HINTS", False), type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long functions = -1;
    if (XGetWindowProperty(user, w, motif, 0, 5, False, motif, &type, &format, &count, &after, &data) == Success &&
        data) {
      const auto* values = reinterpret_cast<const long*>(data);
      if (count == 5 && (values[0] & 1)) functions = values[1];
      XFree(data);
    }
    return functions;
  }
  // Runs `act` from the loop (a modal window's own) once `ready` holds, or after five seconds anyway.
  void when(std::function<bool()> ready, std::function<void()> act) {
    auto* timer = new vcl::TTimer(nullptr);
    timers.push_back(timer);
    timer->SetInterval(10);
    int tries = 0;
    timer->SetOnTimer([this, timer, tries, ready = std::move(ready), act = std::move(act)](vcl::TObject*) mutable {
      if (!ready() && ++tries < 500) {
        XSync(user, False);
        return;
      }
      timer->SetEnabled(false);
      act();
    });
  }
  vcl::TCustomForm* other_form() const {
    for (vcl::TWinControl* t : vcl::TopLevelWindows())
      if (t != world->form.get() && t->Showing())
        if (auto* f = dynamic_cast<vcl::TCustomForm*>(t)) return f;
    return nullptr;
  }

  std::unique_ptr<DemoWorld> world;
  Display* user = nullptr;
  Window win = 0;
  std::vector<vcl::TTimer*> timers;
};

// The grid's vertical thumb, dragged down a few pixels at a time: at every move the thumb and the rows follow.
TEST_F(DemoUnderManager, TheGridsThumbAndRowsFollowThePointer) {
  world->form->OpenTable("Sales.dbf");
  settle();
  Quorincube::TQuorinGrid* grid = world->form->QuorinGrid1;
  vcl::TScrollBar* bar = grid->VertScrollBar();
  ASSERT_GT(bar->Max() - bar->PageSize(), 10) << "rows to scroll";
  int start = 0, thumb = 0;
  vcl::ScrollThumb(bar->Height(), GetSystemMetrics(SM_CYVTHUMB), bar->Min(), bar->Max(), bar->PageSize(),
                   bar->Position(), start, thumb);
  const vcl::TPoint grab = bar->ClientToScreen(vcl::TPoint(bar->Width() / 2, start + thumb / 2));
  move_to(grab);
  button(true);
  int last = bar->Position();
  int moved = 0;
  for (int i = 1; i <= 8; ++i) {
    move_to(vcl::TPoint(grab.x, grab.y + 8 * i));
    EXPECT_GE(bar->Position(), last) << "after move " << i;
    EXPECT_EQ(grid->data_grid()->TopRow(), bar->Position()) << "the rows follow the thumb, after move " << i;
    if (bar->Position() > last) ++moved;
    last = bar->Position();
  }
  EXPECT_GE(moved, 6) << "the thumb moved with the pointer, not only at the release";
  settle();
  save("grid-thumb-dragged");
  button(false);
  EXPECT_EQ(bar->Position(), last);
  EXPECT_EQ(grid->data_grid()->TopRow(), last);
}

// A main form 501 pixels wide: the cool bar wraps the grid tool bar's buttons onto another row, and every tool
// button lies whole inside the form's client area, clear of the others.
TEST_F(DemoUnderManager, AtANarrowWidthEveryToolButtonStaysOnTheForm) {
  world->form->OpenTable("Sales.dbf");
  settle();
  const int height_before = world->form->CoolBar->Height();
  XResizeWindow(user, win, 501, 600);
  ASSERT_TRUE(wait_for([&] { return world->form->Width() == 501; }));
  settle();
  save("narrow-form");
  EXPECT_GT(world->form->CoolBar->Height(), height_before) << "the bands took another row";
  const vcl::TRect client = world->form->ClientRect();
  std::vector<vcl::TRect> placed;
  for (vcl::TToolBar* bar :
       {world->form->GridToolBar, world->form->ChartToolBar, world->form->ViewToolBar, world->form->CloseToolBar}) {
    if (!bar->Visible()) continue;
    for (int i = 0; i < bar->ControlCount(); ++i) {
      auto* b = dynamic_cast<vcl::TToolButton*>(bar->Controls(i));
      if (!b || !b->Visible() || b->Style() == vcl::tbsSeparator) continue;
      SCOPED_TRACE(b->Name());
      const vcl::TPoint tl = world->form->ScreenToClient(b->ClientToScreen(vcl::TPoint(0, 0)));
      const vcl::TRect r(tl.x, tl.y, tl.x + b->Width(), tl.y + b->Height());
      EXPECT_TRUE(r.left >= 0 && r.right <= client.right && r.top >= 0 && r.bottom <= client.bottom)
          << "at " << r.left << "," << r.top << " of a client " << client.right << " wide";
      EXPECT_TRUE(vcl::IntersectRect(b->Parent()->ClientRect(), b->BoundsRect()) == b->BoundsRect())
          << "cut by its tool bar";
      for (const vcl::TRect& other : placed) EXPECT_TRUE(vcl::IntersectRect(r, other).IsEmpty()) << "overlaps";
      placed.push_back(r);
    }
  }
  EXPECT_GT(placed.size(), 20u);
  // Wide again: one row of bands as before.
  XResizeWindow(user, win, 801, 600);
  ASSERT_TRUE(wait_for([&] { return world->form->Width() == 801; }));
  settle();
  EXPECT_EQ(world->form->CoolBar->Height(), height_before);
}

// View > Grid ScrollBar: the grid takes its full width in the scroll box and shows no horizontal bar of its own;
// the box's bar scrolls it, a click on its track a page.
TEST_F(DemoUnderManager, InScrollBoxModeTheGridShowsOnlyBarsThatWork) {
  world->form->OpenTable("Sales.dbf");
  settle();
  Quorincube::TQuorinGrid* grid = world->form->QuorinGrid1;
  EXPECT_TRUE(grid->HorzScrollBar()->Visible()) << "a grid stretched over the box has its own bar";
  world->form->Scrolling.Execute();
  settle();
  save("scroll-box-mode");
  EXPECT_FALSE(grid->HorzScrollBar()->Visible()) << "a dead bar above the box's own";
  Quorincube::TQuorinScrollBox* box = world->form->QuorinScrollBox1;
  // The grid's vertical bar, which scrolls its rows, stays at the right edge of the part of the box that shows.
  vcl::TScrollBar* rows = grid->VertScrollBar();
  EXPECT_TRUE(rows->Visible());
  EXPECT_EQ(rows->Width(), GetSystemMetrics(SM_CXVSCROLL));
  const vcl::TPoint rows_at = box->ScreenToClient(rows->ClientToScreen(vcl::TPoint(0, 0)));
  EXPECT_EQ(rows_at.x + rows->Width(), box->ClientWidth());
  ASSERT_GT(grid->Width(), box->ClientWidth()) << "the grid is wider than the box";
  EXPECT_TRUE(box->ScrollBarShown(SB_HORZ));
  // A click on the box's track, right of its thumb.
  const vcl::TPoint track = box->ClientToScreen(vcl::TPoint(box->ClientWidth() - 40, box->ClientHeight() + 8));
  click_at(track);
  settle();
  EXPECT_GT(box->HorzScrollBar()->Position(), 0) << "the box's bar scrolled the grid";
  save("scroll-box-mode-scrolled");
  // Its rows' bar followed to the new right edge, and a click on its track pages the rows.
  EXPECT_EQ(box->ScreenToClient(rows->ClientToScreen(vcl::TPoint(0, 0))).x + rows->Width(), box->ClientWidth());
  click_at(rows->ClientToScreen(vcl::TPoint(rows->Width() / 2, rows->Height() - 20)));
  EXPECT_GT(grid->data_grid()->TopRow(), 0);
}

// The about box (a dialog) may be moved and closed only; the statistics window, sizeable, also sized, but neither
// minimised nor maximised (its minimise and maximise border icons are removed).
TEST_F(DemoUnderManager, TheAboutBoxAndTheStatisticsWindowHaveNoMinimiseOrMaximiseBoxes) {
  constexpr long kMove = 4, kResize = 2, kClose = 32;
  world->form->OpenTable("Sales.dbf");
  settle();
  long about = -2, statistics = -2;
  auto close_when_shown = [&](long& functions, const char* picture) {
    when([&] { return other_form() && test_support::viewable(user, vcl::x11::WindowOf(other_form())); },
         [&, picture] {
           settle();
           save(picture);
           functions = functions_of(vcl::x11::WindowOf(other_form()));
           other_form()->SetModalResult(vcl::mrCancel);
         });
  };
  close_when_shown(about, "about-box");
  world->form->About2Click();
  close_when_shown(statistics, "statistics-window");
  world->form->QuorinGrid1->ShowStatistic();
  EXPECT_EQ(about, kMove | kClose);
  EXPECT_EQ(statistics, kMove | kResize | kClose);
}

}  // namespace
}  // namespace demo_test
