#include "fixture.h"
#include "vcl/controls/paint_util.h"
#include "vcl/controls/stdctrls.h"

namespace qtest {
namespace {

TEST_F(FormTest, ScrollBarCodesAndTheClamp) {
  auto* bar = Add<TScrollBar>(form, 10, 10, 200, 17);
  bar->SetParams(10, 0, 100);
  bar->SetPageSize(20);
  bar->SetSmallChange(1);
  bar->SetLargeChange(15);
  std::vector<UINT> masks;
  TWndMethod old = bar->WindowProc;
  bar->WindowProc = [&, old](TMessage& m) {
    if (m.Msg == SBM_SETSCROLLINFO) masks.push_back(reinterpret_cast<SCROLLINFO*>(m.LParam)->fMask);
    old(m);
  };
  std::vector<int> scrolled;
  bar->OnScroll = [&](TObject*, TScrollCode, int& pos) { scrolled.push_back(pos); };
  form->Show();
  HWND parent = form->Handle(), h = bar->Handle();
  struct Case {
    int code;
    int expect;
  };
  // Max - PageSize + 1 = 81 is the last position.
  const Case cases[] = {{SB_LINEDOWN, 11}, {SB_PAGEDOWN, 26}, {SB_LINEUP, 25}, {SB_PAGEUP, 10},
                        {SB_BOTTOM, 81},   {SB_LINEDOWN, 81}, {SB_TOP, 0},     {SB_PAGEUP, 0}};
  for (const Case& c : cases) {
    SendMessage(parent, WM_HSCROLL, c.code, reinterpret_cast<LPARAM>(h));
    EXPECT_EQ(bar->Position(), c.expect) << c.code;
  }
  EXPECT_EQ(scrolled.size(), std::size(cases));
  // Thumb positions beyond 16 bits arrive whole through the scroll info.
  bar->SetParams(0, 0, 1000000);
  bar->ScrollInfo(SB_HORZ).nTrackPos = 500000;
  SendMessage(parent, WM_HSCROLL, MakeLParam(SB_THUMBPOSITION, 500000 & 0xFFFF), reinterpret_cast<LPARAM>(h));
  EXPECT_EQ(bar->Position(), 500000);
  EXPECT_NE(std::find(masks.begin(), masks.end(), SIF_RANGE), masks.end());
  EXPECT_NE(std::find(masks.begin(), masks.end(), SIF_POS), masks.end());
  EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
}

TEST_F(FormTest, ScrollBarByMouse) {
  auto* bar = Add<TScrollBar>(form, 10, 10, 200, 17);
  bar->SetParams(0, 0, 100);
  bar->SetPageSize(10);
  bar->SetLargeChange(10);
  form->Show();
  ui::input_driver::Click(bar, Point(5, 8));  // left arrow at the start: nothing below Min
  EXPECT_EQ(bar->Position(), 0);
  ui::input_driver::Click(bar, Point(195, 8));  // right arrow
  EXPECT_EQ(bar->Position(), 1);
  ui::input_driver::Click(bar, Point(150, 8));  // the track right of the thumb: a page
  EXPECT_EQ(bar->Position(), 11);
  // Dragging the thumb to the far end reaches the last position.
  int start, length;
  ScrollThumb(200, 17, 0, 100, 10, 11, start, length);
  ui::input_driver::Drag(bar, Point(start + 2, 8), bar, Point(199, 8));
  EXPECT_EQ(bar->Position(), 91);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, ListBoxSelectsBeforeMouseDownAndTakesKeys) {
  auto* list = Add<TListBox>(form, 10, 10, 120, 100);
  for (int i = 0; i < 20; ++i)
    list->Items()->AddObject("item " + std::to_string(i), reinterpret_cast<TObject*>(intptr_t{i * 7}));
  int seen_index = -2, clicks = 0;
  list->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { seen_index = list->ItemIndex(); };
  list->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  // The list box's bar takes room: the client is 100 - 4 (edge) high and 120 - 4 - 17 wide.
  EXPECT_TRUE(list->ScrollBarShown(SB_VERT));
  EXPECT_EQ(list->ClientRect(), Rect(0, 0, 120 - 4 - 17, 96));
  ui::input_driver::Click(list, Point(10, 13 * 2 + 3));
  EXPECT_EQ(seen_index, 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(list->ItemAtPos(Point(5, 13 * 2 + 3), true), 2);
  EXPECT_EQ(list->ItemAtPos(Point(5, 500), false), 20);
  EXPECT_EQ(list->ItemAtPos(Point(5, 500), true), -1);
  ui::input_driver::Press(VK_END);
  EXPECT_EQ(list->ItemIndex(), 19);
  EXPECT_EQ(list->TopIndex(), 20 - 96 / 13);
  ui::input_driver::Press(VK_HOME);
  ui::input_driver::Type("i");  // type-ahead: the next entry starting with the letter
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(reinterpret_cast<intptr_t>(list->Items()->Objects(1)), 7);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

// Each bar takes room from the other's direction, so the two settle together as soon as the entries or the scroll
// width change, before the first paint: a list that fits only without a horizontal bar gets its vertical bar too.
TEST_F(FormTest, ListBoxScrollBarsSettleTogether) {
  struct Case {
    int items, scroll_width;
    bool vert, horz;
  };
  // The client is 116 x 96 without bars; 13-pixel entries; a bar is 17 pixels.
  const Case cases[] = {{7, 0, false, false}, {7, 116, false, false}, {7, 117, true, true},
                        {8, 99, true, false}, {8, 100, true, true},   {6, 200, false, true}};
  for (const Case& c : cases) {
    auto* list = Add<TListBox>(form, 10, 10, 120, 100);
    form->Show();
    for (int i = 0; i < c.items; ++i) list->Items()->Add("item " + std::to_string(i));
    list->SetScrollWidth(c.scroll_width);
    EXPECT_EQ(list->ScrollBarShown(SB_VERT), c.vert) << c.items << " entries, width " << c.scroll_width;
    EXPECT_EQ(list->ScrollBarShown(SB_HORZ), c.horz) << c.items << " entries, width " << c.scroll_width;
    EXPECT_EQ(list->ScrollBarShown(SB_VERT), c.items * 13 > list->ClientHeight());
    ui::input_driver::Pump();
    list->Free();
  }
}

TEST_F(FormTest, MemoTypesAndLeavesReturnToTheFormWhenItDoesNotWantIt) {
  auto* memo = Add<TMemo>(form, 10, 10, 200, 100);
  auto* ok = Add<TButton>(form, 10, 150, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  ok->SetCaption("OK");
  form->Show();
  memo->SetFocus();
  ui::input_driver::Type("ab");
  ui::input_driver::Press(VK_RETURN);
  ui::input_driver::Type("c\xC3\xA9");
  ui::input_driver::Press(VK_BACK);
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Get(1), "c");
  EXPECT_EQ(form->ModalResult(), mrNone);
  memo->SetWantReturns(false);
  ui::input_driver::Press(VK_RETURN);
  EXPECT_EQ(form->ModalResult(), mrOk);
  memo->SetReadOnly(true);
  ui::input_driver::Type("x");
  EXPECT_EQ(memo->Lines()->Get(1), "c");
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, PanelAlignmentAndLabelAutoSize) {
  auto* bottom = Add<TPanel>(form, 0, 0, 100, 41);
  bottom->SetAlign(alBottom);
  bottom->SetCaption("bottom");
  auto* left = Add<TPanel>(form, 0, 0, 50, 10);
  left->SetAlign(alLeft);
  auto* client = Add<TPanel>(form, 0, 0, 10, 10);
  client->SetAlign(alClient);
  client->SetBevelOuter(bvLowered);
  auto* label = Add<TLabel>(client, 5, 5, 10, 10);
  label->SetCaption("Hello");
  int resized = 0;
  bottom->OnResize = [&](TObject*) { ++resized; };
  form->Show();
  TRect c = form->ClientRect();
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, c.bottom - 41, c.right, c.bottom));
  EXPECT_EQ(left->BoundsRect(), Rect(0, 0, 50, c.bottom - 41));
  EXPECT_EQ(client->BoundsRect(), Rect(50, 0, c.right, c.bottom - 41));
  // Fixed metrics: 8 pt is an 11-pixel em, 6 pixels a character; ascent 11 + descent 3.
  EXPECT_EQ(label->Width(), 5 * 6);
  EXPECT_EQ(label->Height(), 14);
  form->SetWidth(form->Width() + 20);
  EXPECT_EQ(bottom->Width(), c.right + 20);
  EXPECT_GE(resized, 1);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

}  // namespace
}  // namespace qtest
