/*
 * Exercises how mouse, key and window messages reach the controls on a form, and how controls
 * answer changes to their bounds. Tests put probe controls on the fixture's form, hook an event
 * handler or wrap `WindowProc`, then drive them through the input driver or by direct calls. What
 * arrives is gathered in a log, a vector or a counter and compared, often in exact order. Wrappers
 * around a window procedure go in before the input and pass each message on to the old procedure,
 * so normal handling still takes place.
 */
#include "fixture.h"

namespace qtest {
namespace {

using Log = std::vector<std::string>;

TEST_F(FormTest, ClickOrderOnGraphicAndWindowedControls) {
  auto* g = Add<GraphicProbe>(form, 10, 10, 50, 20);
  auto* w = Add<WinProbe>(form, 100, 10, 50, 20);
  LogEvents(g, &log, "g");
  LogEvents(w, &log, "w");
  form->Show();
  // Click fires before MouseUp; the second press of a double click gives DblClick and a MouseDown with ssDouble,
  // and no second Click.
  ui::input_driver::Click(g, Point(3, 4));
  ui::input_driver::DblClick(w, Point(5, 6));
  EXPECT_EQ(log, (Log{"g Down L 3,4", "g Click", "g Up L 3,4", "w Down L 5,6", "w Click", "w Up L 5,6", "w DblClick",
                      "w Down L 5,6 D", "w Up L 5,6"}));
}

TEST_F(FormTest, DoubleClickNeedsTimeDistanceAndTheClassStyle) {
  auto* w = Add<WinProbe>(form, 10, 10, 100, 50);
  form->Show();
  int dbl = 0;
  w->OnDblClick = [&](TObject*) { ++dbl; };
  TPoint s = w->ClientToScreen(Point(10, 10));
  // Each call is one full press and release at a screen point, with no virtual time passing by
  // itself, so the waits and the offset `dx` alone decide whether two presses pair up.
  auto press = [&](int dx) {
    input::MouseButton(mbLeft, true, s.x + dx, s.y);
    input::MouseButton(mbLeft, false, s.x + dx, s.y);
  };
  press(0);
  AdvanceVirtualTime(501);
  press(0);  // too late
  EXPECT_EQ(dbl, 0);
  // The limit is inclusive: 501 after the last press was too late, exactly 500 still counts. The
  // late press was not lost, as it serves as the first half of this pair.
  AdvanceVirtualTime(500);
  press(0);  // in time with the previous press
  EXPECT_EQ(dbl, 1);
  press(0);  // a third press starts again
  // The press before this one opened a new pair, so only the 3 pixel shift keeps this one from
  // raising the count to 2.
  press(3);  // too far
  EXPECT_EQ(dbl, 1);
  // Without csDoubleClicks the class style lacks CS_DBLCLKS: two quick presses are two clicks.
  auto* plain = Add<WinProbe>(form, 10, 100, 100, 50);
  plain->SetControlStyle(plain->ControlStyle() - TControlStyle{csDoubleClicks});
  // The class style is fixed when the window is created, so the changed control style has no
  // effect on an existing window until it is made again.
  plain->RecreateWnd();
  int clicks = 0;
  plain->OnClick = [&](TObject*) { ++clicks; };
  // Shares the counter with the first control, which left it at 1; a double click here would make
  // it 2.
  plain->OnDblClick = [&](TObject*) { ++dbl; };
  ui::input_driver::DblClick(plain);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(dbl, 1);
}

TEST_F(FormTest, ReleaseOutsideGivesNoClickAndCaptureFollowsTheGraphicChild) {
  auto* g = Add<GraphicProbe>(form, 10, 10, 50, 20);
  auto* other = Add<GraphicProbe>(form, 100, 10, 50, 20);
  LogEvents(g, &log, "g");
  LogEvents(other, &log, "o");
  form->Show();
  ui::input_driver::MouseDown(g, Point(5, 5));
  EXPECT_EQ(GetCaptureControl(), g);
  int moves = 0;
  g->OnMouseMove = [&](TObject*, TShiftState s, int x, int y) {
    ++moves;
    EXPECT_TRUE(s.Contains(ssLeft));
    EXPECT_EQ(Point(x, y), Point(120, 5));  // in g's coordinates, though over the other control
  };
  // `g` starts at 10 in the form, so its x of 120 is form x 130, inside the other control (100 to
  // 150). The release still goes to `g`, after one move to the same point, and the other control
  // logs nothing.
  ui::input_driver::MouseUp(g, Point(120, 5));
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(log, (Log{"g Down L 5,5", "g Up L 120,5"}));
}

TEST_F(FormTest, NegativeClientPointsSurviveThePacking) {
  auto* w = Add<WinProbe>(form, 50, 50, 100, 100);
  form->Show();
  TPoint seen{};
  w->OnMouseMove = [&](TObject*, TShiftState, int x, int y) { seen = Point(x, y); };
  ui::input_driver::MouseDown(w, Point(10, 10));
  // The button is still held from the press inside, so the window has the capture and receives
  // moves beyond its top left corner.
  ui::input_driver::MoveTo(w, Point(-30, -7));
  EXPECT_EQ(seen, Point(-30, -7));
  ui::input_driver::MouseUp(w, Point(-30, -7));
  // Each coordinate travels as a 16-bit half: -1 is packed as 0xFFFF and -32768, the lowest value
  // that fits, as 0x8000. Unpacking must extend the sign, or they would come back as 65535 and
  // 32768.
  EXPECT_EQ(MsgPoint(MakeLParam(-1, -32768)), Point(-1, -32768));
}

TEST_F(FormTest, ReplacedWindowProcSeesEveryMessage) {
  auto* w = Add<WinProbe>(form, 10, 10, 80, 40);
  // Claims the arrow keys for the control; otherwise VK_DOWN could be taken as dialog navigation
  // and never arrive as WM_KEYDOWN.
  w->dlg_code = DLGC_WANTARROWS;
  std::vector<UINT> seen;
  TWndMethod old = w->WindowProc;
  // `old` is captured by value because the wrapper outlives the assignment that replaces the
  // member it was copied from.
  w->WindowProc = [&seen, old](TMessage& m) {
    seen.push_back(m.Msg);
    old(m);
  };
  int clicks = 0;
  w->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  ui::input_driver::Click(w);
  ui::input_driver::Press(VK_DOWN);
  auto has = [&](UINT msg) { return std::find(seen.begin(), seen.end(), msg) != seen.end(); };
  EXPECT_EQ(clicks, 1);  // the old procedure still runs
  for (UINT msg : {WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, CM_MOUSEENTER, WM_SETFOCUS,
                   CM_ENTER, CN_KEYDOWN, WM_GETDLGCODE, WM_KEYDOWN, WM_KEYUP})
    EXPECT_TRUE(has(msg)) << std::hex << msg;
}

TEST_F(FormTest, HandlerFreeingItsOwnControlIsSafe) {
  // Under AddressSanitizer any use of the freed control after its handler fails the test.
  auto* g = Add<GraphicProbe>(form, 10, 10, 50, 20);
  auto* w = Add<WinProbe>(form, 100, 10, 50, 20);
  // The control is gone while its press is still being handled, and the release that completes the
  // click follows with no control left to receive it.
  g->OnMouseDown = [](TObject* s, TMouseButton, TShiftState, int, int) { static_cast<TControl*>(s)->Free(); };
  w->OnClick = [](TObject* s) { static_cast<TControl*>(s)->Free(); };
  form->Show();
  ui::input_driver::Click(g);
  ui::input_driver::Click(w);
  EXPECT_EQ(form->ControlCount(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // A key handler that frees the focused window.
  auto* k = Add<WinProbe>(form, 10, 100, 50, 20);
  k->OnKeyDown = [](TObject* s, uint16_t&, TShiftState) { static_cast<TControl*>(s)->Free(); };
  // Keys go to the focused window, so the control needs the focus before the key is pressed.
  k->SetFocus();
  ui::input_driver::Press('A');
  EXPECT_EQ(form->ControlCount(), 0);
  EXPECT_EQ(FindControl(GetFocus()), form);  // the form keeps the focus its control gave up
}

TEST_F(FormTest, StaleHandlesAreRefused) {
  auto* w = Add<WinProbe>(form, 10, 10, 50, 20);
  form->Show();
  HWND h = w->Handle();
  EXPECT_TRUE(IsWindow(h));
  w->Free();
  EXPECT_FALSE(IsWindow(h));
  // A successful WM_SETTEXT returns nonzero, so 0 here means that the message reached no window.
  EXPECT_EQ(SendMessage(h, WM_SETTEXT, 0, 0), 0);
  EXPECT_FALSE(PostMessage(h, WM_CLOSE, 0, 0));
  // A new window in the same slot gets a different handle.
  auto* again = Add<WinProbe>(form, 10, 10, 50, 20);
  EXPECT_NE(again->Handle(), h);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(FormTest, MouseEnterAndLeaveNameTheControl) {
  auto* panel = Add<WinProbe>(form, 10, 10, 200, 100, "panel");
  auto* g = Add<GraphicProbe>(panel, 10, 10, 50, 20, "g");
  std::vector<std::string> seen;
  // Each wrapper keeps its own `c` and `old` by value, while all three append to one list, which
  // shows the order across parent and child. LParam carries the control entered or left, which
  // need not be the one receiving the message.
  for (TControl* c : {static_cast<TControl*>(panel), static_cast<TControl*>(g), static_cast<TControl*>(form)}) {
    TWndMethod old = c->WindowProc;
    c->WindowProc = [&seen, old, c](TMessage& m) {
      if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE)
        seen.push_back(c->Name() + (m.Msg == CM_MOUSEENTER ? " enter " : " leave ") +
                       reinterpret_cast<TControl*>(m.LParam)->Name());
      old(m);
    };
  }
  form->Show();
  ui::input_driver::MoveTo(panel, Point(150, 50));
  ui::input_driver::MoveTo(g, Point(5, 5));
  // Each notice starts at the control concerned and climbs through its parents. Moving from the
  // panel to `g` therefore gives two leave entries naming the panel, then three enter entries
  // naming `g`, from `g` up to the form.
  EXPECT_EQ(seen, (std::vector<std::string>{"panel enter panel", "Form1 enter panel", "panel leave panel",
                                            "Form1 leave panel", "g enter g", "panel enter g", "Form1 enter g"}));
}

}  // namespace
}  // namespace qtest

namespace qtest {
namespace {

// The class library hands graphic controls WM_WINDOWPOSCHANGED without its WINDOWPOS; ours always carries one.
TEST_F(FormTest, GraphicControlsGetARealWindowPos) {
  auto* g = Add<GraphicProbe>(form, 10, 10, 50, 20);
  std::vector<std::string> seen;
  TWndMethod old = g->WindowProc;
  g->WindowProc = [&seen, old](TMessage& m) {
    if (m.Msg == WM_WINDOWPOSCHANGED) {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      // A failed assertion returns from this lambda only, so the old procedure is skipped for that
      // message and the test body carries on.
      ASSERT_NE(wp, nullptr);
      seen.push_back(std::to_string(wp->x) + "," + std::to_string(wp->y) + " " + std::to_string(wp->cx) + "x" +
                     std::to_string(wp->cy) + ((wp->flags & SWP_NOSIZE) ? " nosize" : ""));
    }
    old(m);
  };
  int resized = 0;
  g->OnResize = [&](TObject*) { ++resized; };
  // Only the left edge changes, from 10 to 15, so the message has SWP_NOSIZE yet still carries the
  // current 50x20. The width change after it has no such flag and accounts for the single
  // OnResize.
  g->SetBounds(15, 10, 50, 20);
  g->SetWidth(60);
  EXPECT_EQ(seen, (std::vector<std::string>{"15,10 50x20 nosize", "15,10 60x20"}));
  EXPECT_EQ(resized, 1);
}

}  // namespace
}  // namespace qtest

namespace qtest {
namespace {

// A control with one fixed automatic size, 77x33. `CanAutoSize` overwrites whatever size is
// proposed and returns true to have the replacement used.
class FixedSize : public TCustomControl {
 public:
  explicit FixedSize(TComponent* owner) : TCustomControl(owner) {}

 protected:
  bool CanAutoSize(int& w, int& h) override {
    w = 77;
    h = 33;
    return true;
  }
};

TEST_F(FormTest, AutoSizedControlsKeepTheSizeTheyAskFor) {
  auto* c = Add<FixedSize>(form, 10, 10, 20, 20);
  EXPECT_EQ(c->Width(), 20);
  // Turning the property on resizes at once, without waiting for a bounds change; until then the
  // size given at creation stood.
  c->SetAutoSize(true);
  EXPECT_EQ(c->BoundsRect(), Bounds(10, 10, 77, 33));
  c->SetBounds(5, 6, 10, 10);  // moves, keeps its size
  EXPECT_EQ(c->BoundsRect(), Bounds(5, 6, 77, 33));
  c->SetAutoSize(false);
  // With automatic sizing off the requested width is taken as it is, rather than replaced by 77.
  c->SetWidth(10);
  EXPECT_EQ(c->Width(), 10);
}

}  // namespace
}  // namespace qtest
