#include <fstream>

#include "fixture.h"
#include "support/temp_dir.h"
#include "vcl/controls/buttons.h"
#include "vcl/controls/comdlgs.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/imglist.h"
#include "vcl/controls/toolbar.h"

namespace qtest {
namespace {

TEST_F(FormTest, CheckBoxTogglesByMouseSpaceAndCode) {
  auto* cb = Add<TCheckBox>(form, 10, 10, 120, 17, "cb");
  cb->SetCaption("Advanced");
  int clicks = 0;
  cb->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  ui::input_driver::Click(cb);
  EXPECT_TRUE(cb->Checked());
  ui::input_driver::MouseDown(cb, Point(5, 5));
  ui::input_driver::MouseUp(cb, Point(300, 5));  // released outside: no change
  EXPECT_TRUE(cb->Checked());
  ui::input_driver::Press(VK_SPACE);
  EXPECT_FALSE(cb->Checked());
  EXPECT_EQ(clicks, 2);
  cb->SetChecked(true);  // as the system's check box: a change in code clicks too
  EXPECT_EQ(clicks, 3);
  cb->SetChecked(true);
  EXPECT_EQ(clicks, 3);
  cb->SetAllowGrayed(true);
  cb->SetState(cbUnchecked);
  const TCheckBoxState cycle[] = {cbGrayed, cbChecked, cbUnchecked};
  for (TCheckBoxState want : cycle) {
    ui::input_driver::Click(cb);
    EXPECT_EQ(cb->State(), want);
  }
  cb->SetChecked(true);
  TDrawList list;
  ui::input_driver::Record(form, &list);
  cb->Invalidate();
  ui::input_driver::Pump();
  int tick = 0;
  for (const DrawRecord* r : list.Of(DrawOp::Line)) tick += r->Requested == clWindowText;
  EXPECT_EQ(tick, 3 * 2) << "the tick: three double strokes\n" << list.Dump();
  EXPECT_EQ(list.WithText("Advanced").size(), 1u);
  ui::input_driver::Record(form, nullptr);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, GroupBoxBevelAndFrameContainChildren) {
  auto* gb = Add<TGroupBox>(form, 10, 10, 200, 120, "gb");
  gb->SetCaption("Grouping");
  auto* inner = Add<TCheckBox>(gb, 0, 0, 80, 17);
  inner->SetAlign(alTop);
  auto* bevel = Add<TBevel>(form, 220, 10, 100, 2, "bevel");
  bevel->SetShape(bsTopLine);
  auto* frame = Add<TFrame>(form, 10, 140, 150, 100, "frame");
  auto* far = Add<TCheckBox>(frame, 10, 200, 50, 17);
  (void)far;
  TDrawList list;
  ui::input_driver::Record(form, &list);
  form->Show();
  ui::input_driver::Pump();
  // Children sit inside the frame: under the caption (text height 14 = ascent 11 + descent 3) and 2 pixels in
  // from the sides.
  EXPECT_EQ(inner->BoundsRect(), Rect(2, 14, 198, 31));
  // The bevel's top line: shadow above highlight.
  std::vector<COLORREF> lines;
  for (const DrawRecord* r : list.Of(DrawOp::Line))
    if (r->ControlName == "bevel") lines.push_back(r->Color);
  EXPECT_EQ(lines, (std::vector<COLORREF>{0x808080, 0xFFFFFF}));
  // A frame scrolls like a scroll box when its controls reach beyond it.
  EXPECT_TRUE(frame->VertScrollBar()->IsScrollBarVisible());
  ui::input_driver::Record(form, nullptr);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, SpeedButtonGroups) {
  // The rich-text editor's tool bar: style toggles each in a group of one, the alignments one group.
  auto* bold = Add<TSpeedButton>(form, 10, 10, 23, 22, "bold");
  bold->SetGroupIndex(1);
  bold->SetAllowAllUp(true);
  TSpeedButton* align[3];
  for (int i = 0; i < 3; ++i) {
    align[i] = Add<TSpeedButton>(form, 40 + 23 * i, 10, 23, 22);
    align[i]->SetGroupIndex(2);
  }
  int clicks = 0;
  bold->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  ui::input_driver::Click(bold);
  EXPECT_TRUE(bold->Down());
  ui::input_driver::Click(bold);
  EXPECT_FALSE(bold->Down());
  EXPECT_EQ(clicks, 2);
  ui::input_driver::Click(align[0]);
  ui::input_driver::Click(align[2]);
  EXPECT_FALSE(align[0]->Down());
  EXPECT_TRUE(align[2]->Down());
  ui::input_driver::Click(align[2]);  // no AllowAllUp: the down one stays down
  EXPECT_TRUE(align[2]->Down());
  EXPECT_EQ(align[2]->State(), bsExclusive);
  align[1]->SetDown(true);  // in code: the group follows, nothing clicks
  EXPECT_FALSE(align[2]->Down());
  align[1]->SetDown(false);
  EXPECT_TRUE(align[1]->Down());
  clicks = 0;
  bold->SetDown(true);
  EXPECT_EQ(clicks, 0);
  auto* plain = Add<TSpeedButton>(form, 120, 10, 23, 22);
  plain->SetDown(true);  // no group: never stays down
  EXPECT_FALSE(plain->Down());
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST(CommonDialogs, AnsweredByTheHandlerOrCancelled) {
  test_support::TempDir dir;
  std::string existing = dir.path() + "/a.rtf";
  std::ofstream(existing) << "{\\rtf1}";
  TOpenDialog open(nullptr);
  open.SetFilter("Rich Text file (*.rtf)|*.rtf|Ansi Text file (*.txt)|*.txt");
  open.SetDefaultExt("rtf");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(open.FilterPairs(), (Pairs{{"Rich Text file (*.rtf)", "*.rtf"}, {"Ansi Text file (*.txt)", "*.txt"}}));
  EXPECT_FALSE(open.Execute()) << "no handler: cancelled";
  std::string answer;
  int shown = 0;
  open.OnShow = [&](TObject*) { ++shown; };
  auto old = SetDialogHandler([&](TCommonDialog* d) {
    auto* o = dynamic_cast<TOpenDialog*>(d);
    if (!o || answer.empty()) return false;
    o->SetFileName(answer);
    return true;
  });
  struct Case {
    std::string answer;
    bool must_exist;
    bool ok;
    std::string file;
  };
  const Case cases[] = {
      {"", false, false, ""},
      {dir.path() + "/b", false, true, dir.path() + "/b.rtf"},  // the default extension is added
      {dir.path() + "/c.txt", false, true, dir.path() + "/c.txt"},
      {dir.path() + "/missing.rtf", true, false, ""},
      {existing, true, true, existing},
  };
  for (const Case& c : cases) {
    open.SetFileName("");
    answer = c.answer;
    TOpenOptions opts{ofHideReadOnly};
    if (c.must_exist) opts << ofFileMustExist;
    open.SetOptions(opts);
    EXPECT_EQ(open.Execute(), c.ok) << c.answer;
    if (c.ok) {
      EXPECT_EQ(open.FileName(), c.file);
      EXPECT_EQ(open.Files()->Get(0), c.file);
    }
  }
  EXPECT_EQ(shown, 5);
  // The font dialog starts with the caller's font; the handler's choice comes back, its size within limits.
  TFontDialog fonts(nullptr);
  TFont start;
  start.SetName("Arial");
  start.SetSize(10);
  fonts.SetFont(&start);
  fonts.SetOptions({fdLimitSize});
  fonts.SetMinFontSize(6);
  fonts.SetMaxFontSize(72);
  SetDialogHandler([](TCommonDialog* d) {
    auto* f = dynamic_cast<TFontDialog*>(d);
    if (!f || f->Font()->Name() != "Arial") return false;
    f->Font()->SetStyle({fsBold});
    f->Font()->SetSize(200);
    return true;
  });
  ASSERT_TRUE(fonts.Execute());
  EXPECT_EQ(fonts.Font()->Size(), 72);
  EXPECT_TRUE(fonts.Font()->Style().Contains(fsBold));
  TColorDialog colors(nullptr);
  SetDialogHandler([](TCommonDialog* d) {
    dynamic_cast<TColorDialog*>(d)->SetColor(clRed);
    return true;
  });
  ASSERT_TRUE(colors.Execute());
  EXPECT_EQ(colors.Color(), clRed);
  SetDialogHandler(old);
  EXPECT_FALSE(colors.Execute());
}

// A 2-image strip: a red square and a blue one on a green key colour.
std::unique_ptr<TBitmap> Strip() {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(32, 16);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clLime);
  c->FillRect(Rect(0, 0, 32, 16));
  c->Brush()->SetColor(clRed);
  c->FillRect(Rect(4, 4, 12, 12));
  c->Brush()->SetColor(clBlue);
  c->FillRect(Rect(20, 4, 28, 12));
  return b;
}

TEST_F(FormTest, ToolBarLayoutChecksGroupsAndDropDowns) {
  auto* images = new TImageList(form);
  auto strip = Strip();
  EXPECT_EQ(images->Add(strip.get(), nullptr), 0);
  EXPECT_EQ(images->Count(), 2);
  auto* menu = new TPopupMenu(form);
  auto* item = new TMenuItem(form);
  item->SetCaption("1:1000");
  menu->Items()->Add(item);
  auto* bar = Add<TToolBar>(form, 0, 0, 100, 29, "bar");
  bar->SetAlign(alNone);  // tool bars sit at the top by default
  bar->SetBounds(0, 0, 100, 29);
  bar->SetImages(images);
  bar->SetFlat(true);
  auto add = [&](TToolButtonStyle style, int image) {
    auto* b = new TToolButton(form);
    b->SetStyle(style);
    b->SetImageIndex(image);
    b->SetParent(bar);
    return b;
  };
  TToolButton* swap = add(tbsButton, 0);
  TToolButton* sep = add(tbsSeparator, -1);
  TToolButton* vert = add(tbsCheck, 1);
  TToolButton* horz = add(tbsCheck, 0);
  TToolButton* scale = add(tbsDropDown, 1);
  vert->SetGrouped(true);
  horz->SetGrouped(true);
  scale->SetDropdownMenu(menu);
  form->Show();
  // Left to right in the order added, wrapping at the bar's width (100): 23 + 8 + 23 + 23 fit, the drop-down
  // button (23 + 14) goes to the second row.
  EXPECT_EQ(bar->ButtonCount(), 5);
  EXPECT_EQ(swap->BoundsRect(), Rect(0, 0, 23, 22));
  EXPECT_EQ(sep->BoundsRect(), Rect(23, 0, 31, 22));
  EXPECT_EQ(horz->BoundsRect(), Rect(54, 0, 77, 22));
  EXPECT_EQ(scale->BoundsRect(), Rect(0, 22, 37, 44));
  bar->SetAutoSize(true);
  bar->ArrangeButtons();
  EXPECT_EQ(bar->Height(), 44);
  // Grouped check buttons: one down at a time; the down one stays down.
  std::vector<std::string> clicks;
  vert->OnClick = [&](TObject*) { clicks.push_back("vert"); };
  horz->OnClick = [&](TObject*) { clicks.push_back("horz"); };
  ui::input_driver::Click(vert);
  ui::input_driver::Click(horz);
  ui::input_driver::Click(horz);
  EXPECT_FALSE(vert->Down());
  EXPECT_TRUE(horz->Down());
  EXPECT_EQ(clicks, (std::vector<std::string>{"vert", "horz", "horz"}));
  // The arrow part shows the menu below the button (and does not click); the rest clicks.
  int scale_clicks = 0, chosen = 0;
  scale->OnClick = [&](TObject*) { ++scale_clicks; };
  item->OnClick = [&](TObject*) { ++chosen; };
  TPoint shown_at{};
  auto old = SetPopupHandler([&](TPopupMenu* m, int x, int y) {
    shown_at = Point(x, y);
    return m->Items()->Items(0);
  });
  ui::input_driver::Click(scale, Point(30, 10));
  ui::input_driver::Pump();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(scale_clicks, 0);
  EXPECT_EQ(shown_at, scale->ClientToScreen(Point(0, 22)));
  ui::input_driver::Click(scale, Point(5, 10));
  EXPECT_EQ(scale_clicks, 1);
  // Without a click handler, the rest of the button shows the menu too.
  scale->OnClick = nullptr;
  ui::input_driver::Click(scale, Point(5, 10));
  ui::input_driver::Pump();
  EXPECT_EQ(chosen, 2);
  SetPopupHandler(old);
  // Images are drawn transparent: the key colour never reaches the bar; disabled ones are grey.
  ui::input_driver::Pump();
  EXPECT_EQ(ui::input_driver::PixelAt(bar, Point(1 + 3 + 4, 3 + 4)), 0x0000FFu);  // swap: red square at (4, 4)
  EXPECT_EQ(ui::input_driver::PixelAt(bar, Point(1 + 3 + 1, 3 + 1)), 0xC0C0C0u);  // its key colour shows the face
  swap->SetEnabled(false);
  ui::input_driver::Pump();
  EXPECT_EQ(ui::input_driver::PixelAt(bar, Point(1 + 3 + 4, 3 + 4)), 0x808080u);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

}  // namespace
}  // namespace qtest
