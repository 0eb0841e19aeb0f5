#include "fixture.h"
#include "vcl/classes/application.h"
#include "vcl/controls/cursors.h"
#include "vcl/controls/stdctrls.h"

namespace qtest {
namespace {

TEST_F(FormTest, AnchorsFollowTheParentsResize) {
  struct Case {
    TAnchors anchors;
    TRect after;  // the parent grows by 40 x 20 from 400 x 300
  };
  const Case cases[] = {
      {{akLeft, akTop}, Rect(100, 100, 150, 120)},
      {{akRight, akTop}, Rect(140, 100, 190, 120)},
      {{akLeft, akRight, akTop}, Rect(100, 100, 190, 120)},
      {{akLeft, akTop, akBottom}, Rect(100, 100, 150, 140)},
      {{akRight, akBottom}, Rect(140, 120, 190, 140)},
      {{}, Rect(120, 110, 170, 130)},  // neither side: the control keeps its place relative to the centre
  };
  form->Show();
  for (const Case& c : cases) {
    form->SetBounds(100, 50, 400, 300);
    auto* w = Add<WinProbe>(form, 100, 100, 50, 20);
    w->SetAnchors(c.anchors);
    form->SetBounds(100, 50, 440, 320);
    EXPECT_EQ(w->BoundsRect(), c.after);
    form->SetBounds(100, 50, 400, 300);  // and back
    EXPECT_EQ(w->BoundsRect(), Rect(100, 100, 150, 120));
    w->Free();
  }
  // A nested anchored control follows its own parent, which follows the form.
  auto* panel = Add<TPanel>(form, 10, 10, 200, 100);
  panel->SetAnchors({akLeft, akTop, akRight});
  auto* ok = Add<TButton>(panel, 120, 70, 75, 25);
  ok->SetAnchors({akRight, akBottom});
  form->SetBounds(100, 50, 500, 300);
  EXPECT_EQ(panel->Width(), 300);
  EXPECT_EQ(ok->Left(), 220);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, ShowModalWithADesktopRunsTheLoopUntilAResult) {
  auto* ok = Add<TButton>(form, 10, 10, 75, 25);
  ok->SetModalResult(mrOk);
  int passes = 0;
  // A desktop backend whose person clicks OK on the third pass of the loop.
  TDesktopBackend backend;
  backend.read_events = [&]() {
    if (++passes == 3) ui::input_driver::Click(ok);
    return passes <= 3;
  };
  SetDesktopBackend(backend);
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_GE(passes, 3);  // the loop ran until the click
  EXPECT_LE(passes, 4);  // and stopped at the pass that saw it
  EXPECT_FALSE(form->Visible());
  // A form hidden by its own handler ends the loop too (cancelled).
  passes = 0;
  backend.read_events = [&]() {
    if (++passes == 2) form->Close();
    return true;
  };
  SetDesktopBackend(backend);
  EXPECT_EQ(form->ShowModal(), mrCancel);
  // A modal handler (tests) still answers first.
  SetModalHandler([](TCustomForm* f) { f->SetModalResult(mrYes); });
  EXPECT_EQ(form->ShowModal(), mrYes);
  SetModalHandler(nullptr);
  SetDesktopBackend({});
}

TEST_F(FormTest, ListBoxSelectionFollowsTheHeldButtonAndScrollsAtTheEdges) {
  auto* list = Add<TListBox>(form, 10, 10, 100, 4 + 5 * 13);  // five entries inside the 2-pixel client edge
  for (int i = 0; i < 20; ++i) list->Items()->Add("item " + std::to_string(i));
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  ui::input_driver::MouseDown(list, Point(10, 5));
  EXPECT_EQ(list->ItemIndex(), 0);
  ui::input_driver::MoveTo(list, Point(10, 13 * 3 + 5));
  EXPECT_EQ(list->ItemIndex(), 3);
  // Below the list: each move scrolls one entry and selects the one at the bottom edge.
  ui::input_driver::MoveTo(list, Point(10, 200));
  ui::input_driver::MoveTo(list, Point(12, 201));
  EXPECT_EQ(list->TopIndex(), 2);
  EXPECT_EQ(list->ItemIndex(), 6);
  ui::input_driver::MoveTo(list, Point(10, -20));
  EXPECT_EQ(list->TopIndex(), 1);
  EXPECT_EQ(list->ItemIndex(), 1);
  ui::input_driver::MouseUp(list, Point(10, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  // With the button up, moves select nothing.
  ui::input_driver::MoveTo(list, Point(10, 13 * 4 + 5));
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(clicks, 5);  // one per change of the selection: 0, 3, 5, 6, 1
}

TEST_F(FormTest, ProgramCursorsRegisteredInScreenCursors) {
  constexpr TCursor crZoom = 5;
  auto* pane = Add<WinProbe>(form, 10, 10, 100, 50);
  form->Show();
  HCURSOR zoom = CreateCursorHandle();
  EXPECT_NE(zoom, ScreenCursors()[crHandPoint]);
  EXPECT_NE(zoom, ScreenCursors()[crZoom]);
  ScreenCursors().Set(crZoom, zoom);
  EXPECT_EQ(ScreenCursors()[crZoom], zoom);
  pane->SetCursor(crZoom);
  ui::input_driver::MoveTo(pane);
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crZoom);
  // Standard cursors keep their own handles, and SetCursor with a handle shows its index.
  EXPECT_EQ(CursorShape(ScreenCursors()[crHSplit]), crHSplit);
  ::SetCursor(zoom);
  EXPECT_EQ(CurrentCursor(), crZoom);
  ScreenCursors().Set(crZoom, nullptr);
  EXPECT_NE(ScreenCursors()[crZoom], zoom);
  EXPECT_NE(CursorShape(zoom), crZoom);
}

}  // namespace
}  // namespace qtest
