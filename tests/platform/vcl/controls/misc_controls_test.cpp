#include "fixture.h"
#include "vcl/classes/application.h"
#include "vcl/controls/buttons.h"
#include "vcl/controls/comctrls.h"
#include "vcl/controls/edits.h"
#include "vcl/controls/stdctrls.h"

namespace qtest {
namespace {

TEST_F(FormTest, FlatSpeedButtonHoverPressAndClickAfterMouseUp) {
  auto* b = Add<TSpeedButton>(form, 10, 10, 40, 22, "b");
  b->SetFlat(true);
  b->SetCaption("Go");
  b->OnClick = [&](TObject*) { log.push_back("Click"); };
  b->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("Up"); };
  TDrawList list;
  ui::input_driver::Record(form, &list);
  form->Show();
  ui::input_driver::Pump();
  ui::input_driver::MoveTo(b, Point(5, 5));
  EXPECT_TRUE(b->MouseInControl());
  list.Clear();
  ui::input_driver::Pump();
  EXPECT_FALSE(list.Of(DrawOp::Line).empty()) << "a hovered flat button draws its border";
  ui::input_driver::MouseDown(b, Point(5, 5));
  EXPECT_EQ(b->State(), bsDown);
  ui::input_driver::MoveTo(b, Point(60, 5));  // dragged off: up again, no click on release
  EXPECT_EQ(b->State(), bsUp);
  EXPECT_FALSE(b->MouseInControl());
  ui::input_driver::MouseUp(b, Point(60, 5));
  EXPECT_EQ(log, (std::vector<std::string>{"Up"}));
  log.clear();
  ui::input_driver::Click(b);
  EXPECT_EQ(log, (std::vector<std::string>{"Up", "Click"}));
  ui::input_driver::MoveTo(form, Point(300, 200));
  list.Clear();
  ui::input_driver::Pump();
  EXPECT_TRUE(list.Of(DrawOp::Line).empty()) << list.Dump();
  ui::input_driver::Record(form, nullptr);
}

TEST_F(FormTest, ApplicationLoopPaintsAndRunsPostedMessages) {
  auto* w = Add<WinProbe>(form, 10, 10, 50, 20);
  form->Show();
  ui::input_driver::Pump();
  w->SetColor(clRed);
  int closes = 0;
  w->OnClick = [&](TObject*) { ++closes; };
  PostMessage(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 1));
  PostMessage(w->Handle(), WM_LBUTTONUP, 0, MakeLParam(1, 1));
  EXPECT_TRUE(MessagesPending());
  Application->ProcessMessages();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(MessagesPending());
  EXPECT_EQ(ui::input_driver::PixelAt(w, Point(2, 2)), 0x0000FFu);
}

TEST_F(FormTest, UpDownStepsAndNamesTheHalf) {
  auto* ud = Add<TUpDown>(form, 10, 10, 17, 25);
  ud->SetOrientation(udHorizontal);
  ud->SetMin(0);
  ud->SetMax(3);
  ud->SetIncrement(2);
  std::vector<std::string> seen;
  ud->OnClick = [&](TObject*, TUDBtnType b) { seen.push_back(b == btNext ? "next" : "prev"); };
  form->Show();
  EXPECT_EQ(ud->Width(), 25);
  ui::input_driver::Click(ud, Point(20, 8));
  ui::input_driver::Click(ud, Point(20, 8));
  EXPECT_EQ(ud->Position(), 3);  // clamped at Max
  ui::input_driver::Click(ud, Point(3, 8));
  EXPECT_EQ(ud->Position(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"next", "next", "prev"}));
  bool allow = false;
  ud->OnChanging = [&](TObject*, bool& a) { a = allow; };
  ui::input_driver::Click(ud, Point(20, 8));
  EXPECT_EQ(ud->Position(), 1);
}

TEST_F(FormTest, UpDownAssociateShowsAndReadsThePosition) {
  auto* edit = Add<TEdit>(form, 10, 10, 60, 21, "edit");
  auto* ud = new TUpDown(form);
  ud->SetMin(1);
  ud->SetMax(100);
  ud->SetPosition(50);
  ud->SetAssociate(edit);
  form->Show();
  // It sits at the edit's right edge and takes its width from it; the edit shows the position.
  EXPECT_EQ(ud->Parent(), form);
  EXPECT_EQ(edit->Width(), 60 - 17);
  EXPECT_EQ(ud->BoundsRect(), Rect(10 + 43, 10, 70, 31));
  EXPECT_EQ(edit->Text(), "50");
  ui::input_driver::Click(ud, Point(8, 3));
  EXPECT_EQ(edit->Text(), "51");
  // A number typed into the edit is the position the next step starts from.
  edit->SetFocus();
  ui::input_driver::Press('A', {ssCtrl});
  ui::input_driver::Type("7");
  EXPECT_EQ(ud->Position(), 7);
  ui::input_driver::Click(ud, Point(8, 18));
  EXPECT_EQ(edit->Text(), "6");
  // Text that is no number in range leaves the last position.
  for (const char* text : {"x", "", "500", "0"}) {
    edit->SetText(text);
    EXPECT_EQ(ud->Position(), 6) << text;
  }
  ui::input_driver::Click(ud, Point(8, 3));
  EXPECT_EQ(edit->Text(), "7");
  // The arrow keys in the edit step it too; other keys still type.
  edit->SetFocus();
  ui::input_driver::Press(VK_UP);
  ui::input_driver::Press(VK_UP);
  ui::input_driver::Press(VK_DOWN);
  EXPECT_EQ(edit->Text(), "8");
  EXPECT_EQ(ud->Position(), 8);
  ui::input_driver::Press(VK_END);
  ui::input_driver::Type("0");
  EXPECT_EQ(ud->Position(), 80);
  ui::input_driver::Press(VK_DOWN);
  EXPECT_EQ(edit->Text(), "79");
  ud->SetAssociate(nullptr);
  ui::input_driver::Press(VK_UP);
  EXPECT_EQ(edit->Text(), "79") << "a released edit keeps its own keys";
  ud->SetAssociate(edit);
  edit->Free();
  EXPECT_EQ(ud->Associate(), nullptr);
  ui::input_driver::Click(ud, Point(8, 3));
  EXPECT_EQ(ud->Position(), 80);
}

// An up-down freed before its edit gives the edit its own window procedure back.
TEST_F(FormTest, UpDownFreedBeforeItsEdit) {
  auto* edit = Add<TEdit>(form, 10, 10, 60, 21, "edit");
  auto* ud = new TUpDown(form);
  ud->SetAssociate(edit);
  form->Show();
  edit->SetFocus();
  ui::input_driver::Press(VK_UP);
  EXPECT_EQ(edit->Text(), "1");
  ud->Free();
  ui::input_driver::Press(VK_UP);
  ui::input_driver::Press(VK_END);
  ui::input_driver::Type("2");
  EXPECT_EQ(edit->Text(), "12");
}

TEST_F(FormTest, ScrollBoxBarsFollowTheChildrenAndTakeRoom) {
  auto* box = Add<TScrollBox>(form, 10, 10, 200, 150);
  auto* far = Add<WinProbe>(box, 10, 300, 50, 20);
  form->Show();
  // 200x150 less the 2-pixel edge; the vertical bar takes 17 pixels of width.
  EXPECT_TRUE(box->ScrollBarShown(SB_VERT));
  EXPECT_FALSE(box->ScrollBarShown(SB_HORZ));
  EXPECT_EQ(box->ClientRect(), Rect(0, 0, 196 - 17, 146));
  EXPECT_EQ(box->VertScrollBar()->Range(), 320);
  SendMessage(box->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 320 - 146);
  EXPECT_EQ(far->Top(), 300 - (320 - 146));
  far->SetFocus();  // in view already: no scrolling
  EXPECT_EQ(box->VertScrollBar()->Position(), 320 - 146);
  SendMessage(box->Handle(), WM_VSCROLL, SB_TOP, 0);
  far->SetTop(20);  // everything fits again: the bar goes
  EXPECT_FALSE(box->ScrollBarShown(SB_VERT));
  ui::input_driver::SavePNG(form, ArtifactPath());
}

// The range counts the children aligned to the near edge (a wide left-aligned one shows the horizontal bar and
// scrolls with it), adds those aligned to the far edge, and ignores client-aligned ones; a bar that comes takes its
// room from the aligned children at once.
TEST_F(FormTest, ScrollBoxRangeCountsAlignedChildren) {
  struct Case {
    TAlign align;
    int width, height;
    int horz_range, vert_range;
    bool horz_bar, vert_bar;
  } cases[] = {
      {alLeft, 500, 40, 500, 0, true, false},   // as wide as it is: the bar scrolls it
      {alLeft, 120, 40, 120, 0, false, false},  // fits
      {alTop, 40, 400, 0, 400, false, true},
      {alRight, 500, 40, 500, 0, true, false},  // the far edge's width adds to the range
      {alBottom, 40, 400, 0, 400, false, true},
      {alClient, 500, 400, 0, 0, false, false},  // fills what is there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "align " << int(c.align));
    auto* box = Add<TScrollBox>(form, 10, 10, 200, 150);
    auto* child = Add<WinProbe>(box, 0, 0, c.width, c.height);
    child->SetAlign(c.align);
    form->Show();
    EXPECT_EQ(box->HorzScrollBar()->Range(), c.horz_range);
    EXPECT_EQ(box->VertScrollBar()->Range(), c.vert_range);
    EXPECT_EQ(box->ScrollBarShown(SB_HORZ), c.horz_bar);
    EXPECT_EQ(box->ScrollBarShown(SB_VERT), c.vert_bar);
    // The aligned child fills the room the bars leave.
    if (c.align == alLeft || c.align == alRight) {
      EXPECT_EQ(child->Height(), box->ClientHeight());
    }
    if (c.align == alTop || c.align == alBottom) {
      EXPECT_EQ(child->Width(), box->ClientWidth());
    }
    if (c.horz_bar) {
      SendMessage(box->Handle(), WM_HSCROLL, SB_BOTTOM, 0);
      EXPECT_EQ(box->HorzScrollBar()->Position(), c.horz_range - box->ClientWidth());
      EXPECT_EQ(child->Left() + child->Width(), box->ClientWidth()) << "scrolled with the bar to its far edge";
      // Narrower again: the bar goes and the child comes back to the edge.
      child->SetWidth(100);
      EXPECT_FALSE(box->ScrollBarShown(SB_HORZ));
      EXPECT_EQ(box->HorzScrollBar()->Position(), 0);
      EXPECT_EQ(child->Height(), box->ClientHeight());
      EXPECT_EQ(c.align == alLeft ? child->Left() : child->Left() + child->Width(),
                c.align == alLeft ? 0 : box->ClientWidth());
    }
    if (c.vert_bar) {
      SendMessage(box->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
      EXPECT_EQ(child->Top() + child->Height(), box->ClientHeight());
    }
    form->Hide();
    box->Free();
  }
}

TEST_F(FormTest, CursorFollowsTheControlUnderThePointer) {
  auto* pane = Add<WinProbe>(form, 10, 10, 200, 100);
  auto* g = Add<GraphicProbe>(pane, 10, 10, 50, 20);
  pane->SetCursor(crHSplit);
  g->SetCursor(crHandPoint);
  form->Show();
  ui::input_driver::MoveTo(pane, Point(150, 50));
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crHSplit);
  ui::input_driver::MoveTo(g, Point(5, 5));
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crHandPoint);
  g->SetCursor(crCross);  // a change shows at once under the pointer
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crCross);
  pane->SetHint("the pane");
  pane->SetShowHint(true);
  EXPECT_EQ(CurrentHint(), "the pane");  // the graphic child has none: its parent's
  ui::input_driver::MoveTo(form, Point(300, 200));
  EXPECT_EQ(CurrentHint(), "");
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crDefault);
  ui::input_driver::MoveTo(g, Point(6, 6));
  EXPECT_EQ(Application->Hint(), "the pane");  // the application hears it as the pointer arrives
  Screen->SetCursor(crHourGlass);              // the screen's cursor wins while it is set
  ui::input_driver::MoveTo(g, Point(5, 5));
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crHourGlass);
  Screen->SetCursor(crDefault);
}

}  // namespace
}  // namespace qtest
