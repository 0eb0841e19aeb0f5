// Pivoting the grid the way a user does it: drags of dimension buttons between the axes and the outside bar, the
// dimension menu, the filter drop-downs of the dimension and facts buttons (keys, clicks, focus), checked against
// the slice layout, the events fired and the cells the view then shows (SQLite over the same records). Also the
// filter controls on their own and the glyph strips they draw.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "components/grid/dim_filter_list.h"
#include "components/base/glyphs.h"
#include "components/grid/grid_pivot.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/slice_dims.h"
#include "support/grid_form.h"
#include "support/oracle.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/input_driver.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/object_text.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/typinfo.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/text_backend.h"

namespace slice_test {
namespace {

using vcl::TPoint;
using vcl::TRect;

// Records the grid's OnMoveDimension calls; refuses them while `allow` is false.
struct MoveLog {
  struct Call {
    std::string dim;
    TDimAxis axis;
    int pos;
  };
  std::vector<Call> calls;
  bool allow = true;
  void on_move(vcl::TObject*, TSliceDim* d, TDimAxis axis, int pos, bool& ok) {
    calls.push_back({d->FieldName(), axis, pos});
    ok = allow;
  }
};

struct PivotWorld : GridForm<> {
  MoveLog moves;

  // Region and Product on the rows (or outside), Year and Quarter on the columns, every row level shown.
  explicit PivotWorld(bool rows_outside = false, int facts = 2, int width = 470)
      : GridForm({.data = every_combination_data(true),
                  .axes = grid_axes(rows_outside ? da_outside : da_vertical, da_horizontal),
                  .facts = {"Sales", "Qty", "Cost"},
                  .shown_facts = facts,
                  .width = width,
                  .height = 260,
                  .activate = true}) {
    grid->OnMoveDimension = TQuorinGrid::TMoveDimensionEvent(&moves, &MoveLog::on_move);
  }
  ~PivotWorld() { vcl::SetPopupHandler(nullptr); }

  TDimFilterItem* button(const std::string& name) const {
    for (TDimFilterItem* b : grid->dim_headers())
      if (b && b->has_view_dim() && b->view_dim()->FieldName() == name) return b;
    return nullptr;
  }
  // "rows | columns | outside", each in axis order.
  std::string layout() const {
    std::string s;
    for (TDimAxis a : {da_vertical, da_horizontal, da_outside}) {
      if (a != da_vertical) s += " | ";
      for (int p = 0; p < slice->Dims()->axis_size(a); ++p)
        s += (p ? "," : "") + slice->Dims()->Find(a, p, true)->FieldName();
    }
    return s;
  }
  TPoint grip(const vcl::TControl* b) const { return {4, b->Height() / 2}; }
};

// ---- pivoting ----

struct DropCase {
  const char* name;
  std::function<void(PivotWorld&)> setup;
  const char* from;
  // A button's name with its left ("<") or right (">") half, or a zone of the grid: "outside", "columns", "rows".
  const char* to;
  const char* layout;          // expected afterwards
  int events;                  // OnMoveDimension calls
  int pos = -2;                // the position the event announced (-2: not checked)
  int vlevel = 0, hlevel = 0;  // drill-down levels afterwards (0: not checked)
};

void drop(PivotWorld& w, const DropCase& c) {
  TDimFilterItem* from = w.button(c.from);
  ASSERT_NE(from, nullptr) << c.from;
  ASSERT_TRUE(from->Visible()) << c.from;
  const std::string to = c.to;
  const FramesRect f = w.grid->frames();
  if (to == "outside") {
    ui::input_driver::Drag(from, w.grip(from), w.grid, {f.r[cf_OutsideBar].right - 30, f.r[cf_OutsideBar].top + 5});
  } else if (to == "columns") {
    ui::input_driver::Drag(from, w.grip(from), w.grid, {f.r[cf_DataArea].right - 10, f.r[cf_ColumnHeadings].top + 5});
  } else if (to == "rows") {
    ui::input_driver::Drag(from, w.grip(from), w.grid, {3, f.r[cf_DataArea].top + 10});
  } else {
    const std::string name = to.substr(1);
    TDimFilterItem* target = w.button(name);
    ASSERT_NE(target, nullptr) << name;
    const int x = to[0] == '<' ? 3 : target->Width() * 3 / 4;
    ui::input_driver::Drag(from, w.grip(from), target, TPoint{x, target->Height() / 2});
  }
}

TEST(GridPivot, DropsTable) {
  auto outside_banned = [](PivotWorld& w) { w.grid->SetAllow(ga_dim_outside, false); };
  auto transposed = [](PivotWorld& w) { w.view->set_design_flag(2, true); };
  auto rows_one_level = [](PivotWorld& w) { w.view->set_drill_down(2, 1); };
  auto refuse = [](PivotWorld& w) { w.moves.allow = false; };
  const DropCase cases[] = {
      {"behind another axis' button", nullptr, "Region", ">Year", "Product | Year,Region,Quarter | ", 1, 1, 1, 3},
      {"in front of another axis' button", nullptr, "Region", "<Year", "Product | Region,Year,Quarter | ", 1, 0},
      {"same axis, later position", nullptr, "Region", ">Product", "Product,Region | Year,Quarter | ", 1, 1, 2, 2},
      {"same axis, left half of the next", nullptr, "Region", "<Product", "Region,Product | Year,Quarter | ", 1, 0},
      {"onto itself", nullptr, "Year", ">Year", "Region,Product | Year,Quarter | ", 0},
      {"outside bar", nullptr, "Quarter", "outside", "Region,Product | Year | Quarter", 1, 0, 2, 1},
      {"outside bar while banned", outside_banned, "Quarter", "outside", "Region,Product | Year,Quarter | ", 0},
      {"column zone: the end of the columns", nullptr, "Region", "columns", "Product | Year,Quarter,Region | ", 1, 2},
      {"row strip while rows are shown", nullptr, "Year", "rows", "Region,Product | Year,Quarter | ", 0},
      // Behind the last visible row button: the end of the rows, behind the levels the drill-down hides.
      {"behind the last shown row", nullptr, "Year", ">Product", "Region,Product,Year | Quarter | ", 1, -2, 3, 1},
      {"behind the last shown row, one level", rows_one_level, "Year", ">Region", "Region,Product,Year | Quarter | ", 1,
       -2, 3, 1},
      {"transposed: column zone is the slice's rows", transposed, "Year", "columns", "Region,Product,Year | Quarter | ",
       1},
      {"refused by OnMoveDimension", refuse, "Region", ">Year", "Region,Product | Year,Quarter | ", 1, -2, 2, 2},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    PivotWorld w;
    if (c.setup) {
      c.setup(w);
      ui::input_driver::Pump();
    }
    drop(w, c);
    EXPECT_EQ(w.layout(), c.layout);
    EXPECT_EQ(static_cast<int>(w.moves.calls.size()), c.events);
    if (c.pos != -2 && !w.moves.calls.empty()) {
      EXPECT_EQ(w.moves.calls[0].dim, c.from);
      EXPECT_EQ(w.moves.calls[0].pos, c.pos == -1 ? 0xFFFF : c.pos);
    }
    if (c.vlevel) {
      EXPECT_EQ(w.view->DrillDownLevel(da_vertical), c.vlevel);
      EXPECT_EQ(w.view->DrillDownLevel(da_horizontal), c.hlevel);
    }
    EXPECT_EQ(w.grid->get_drag_dim(), nullptr) << "the drag object is gone";
    for (TDimFilterItem* b : w.grid->dim_headers()) EXPECT_FALSE(b->is_drag_target()) << "no highlight left";
  }
}

TEST(GridPivot, RowStripTakesTheFirstRowDimension) {
  PivotWorld w(/*rows_outside=*/true);
  ASSERT_EQ(w.layout(), " | Year,Quarter | Region,Product");
  drop(w, {"", nullptr, "Product", "rows", "", 0});
  EXPECT_EQ(w.layout(), "Product | Year,Quarter | Region");
  ASSERT_EQ(w.moves.calls.size(), 1u);
  EXPECT_EQ(w.moves.calls[0].axis, da_vertical);
  ui::input_driver::SavePNG(w.form, grid_artifact("row_strip"));
}

// Presses that must not start a drag: with a modifier held, with the right button, with pivoting switched off, and
// on the strip the vertical scroll bar keeps at the grid's right edge.
TEST(GridPivot, PressesThatStartNoDrag) {
  const std::string before = "Region,Product | Year,Quarter | ";
  for (auto mod : {vcl::ssCtrl, vcl::ssShift, vcl::ssAlt}) {
    PivotWorld w;
    TDimFilterItem* r = w.button("Region");
    ui::input_driver::Drag(r, w.grip(r), w.button("Year"), TPoint{40, 5}, 4, vcl::TShiftState{mod});
    EXPECT_EQ(w.layout(), before) << int(mod);
  }
  {
    PivotWorld w;
    TDimFilterItem* r = w.button("Region");
    TDimFilterItem* y = w.button("Year");
    ui::input_driver::MouseDown(r, w.grip(r), vcl::mbRight);
    ui::input_driver::MoveTo(y, TPoint{40, 5});
    ui::input_driver::MouseUp(y, TPoint{40, 5}, vcl::mbRight);
    ui::input_driver::Pump();
    EXPECT_EQ(w.layout(), before) << "right button";
  }
  {
    PivotWorld w;
    w.grid->SetAllow(ga_pivot, false);
    TDimFilterItem* r = w.button("Region");
    ui::input_driver::Drag(r, w.grip(r), w.button("Year"), TPoint{40, 5});
    EXPECT_EQ(w.layout(), before) << "AllowPivot off";
  }
  {
    // A narrow grid: the last column button reaches into the scroll-bar strip (no filter arrow in the way). The
    // column buttons start right of the row headings, 48 + 55 wide (as wide as the Region and Product buttons
    // without their arrows: the widths follow the switch).
    PivotWorld w(false, 2, 200);
    w.grid->SetAllow(ga_filter, false);
    ui::input_driver::Pump();
    TDimFilterItem* q = w.button("Quarter");
    const int strip = w.grid->ClientWidth() - w.grid->right_reserve();
    ASSERT_GT(q->Left() + q->Width(), strip + 2);
    const TPoint in_strip{strip + 1 - q->Left(), 5};
    ui::input_driver::Drag(q, in_strip, w.button("Region"), TPoint{3, 5});
    EXPECT_EQ(w.layout(), before) << "scroll-bar strip";
    ui::input_driver::Drag(q, TPoint{4, 5}, w.button("Region"), TPoint{3, 5});
    EXPECT_EQ(w.layout(), "Quarter,Region,Product | Year | ") << "the same button pressed left of the strip";
  }
}

// A column button that reaches into the vertical scroll-bar strip is clipped to the rectangle the grid answers to
// OCM_GETCLIENTRECT (its client area less the strips, in screen coordinates); its arrow too, and mouse moves over
// the clipped part are dropped. The grid's answer is stood in here by a window procedure of the test's own.
TEST(GridPivot, ButtonsClipToTheGrid) {
  // The Quarter button and its arrow reach into the strip: the column buttons start right of the row headings
  // (67 + 74, the Region and Product buttons), Year 53 and Quarter 74 wide, the arrow 17 from Quarter's right.
  PivotWorld w(false, 2, 278);
  vcl::TWndMethod inherited = w.grid->WindowProc;
  int asked = 0;
  w.grid->WindowProc = [&](vcl::TMessage& m) {
    if (m.Msg != OCM_GETCLIENTRECT) return inherited(m);
    ++asked;
    const TRect c = w.grid->ClientRect();
    const TPoint a = w.grid->ClientToScreen({c.left, c.top});
    const TPoint b = w.grid->ClientToScreen({c.right - w.grid->right_reserve(), c.bottom - w.grid->bottom_reserve()});
    *reinterpret_cast<RECT*>(m.LParam) = TRect(a.x, a.y, b.x, b.y);
    m.Result = 1;
  };
  TDimFilterItem* q = w.button("Quarter");
  const int strip = w.grid->ClientWidth() - w.grid->right_reserve();
  ASSERT_GT(q->Left() + q->Width(), strip + 1);
  w.grid->Invalidate();
  ui::input_driver::Pump();
  EXPECT_GT(asked, 0);
  const int y = q->Top() + 3;
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {strip - 2, y}), vcl::ColorToRGB(w.grid->GetElementColor(ge_DimTitle)));
  EXPECT_NE(ui::input_driver::PixelAt(w.grid, {strip + 1, y}), vcl::ColorToRGB(w.grid->GetElementColor(ge_DimTitle)))
      << "nothing of the button in the strip";
  // The arrow, hovered, draws its border; its right edge lies in the strip and stays out.
  speed_btn* arrow = q->filter_btn();
  const int edge = arrow->Left() + arrow->Width() - 1;
  ASSERT_LT(arrow->Left(), strip);
  ASSERT_GE(edge, strip);
  ui::input_driver::MoveTo(arrow, TPoint{1, arrow->Height() / 2});
  ui::input_driver::Pump();
  ASSERT_TRUE(arrow->MouseInControl());
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {strip - 1, arrow->Top() + arrow->Height() - 1}),
            vcl::ColorToRGB(vcl::clBlack))
      << "the bottom border inside the grid";
  EXPECT_NE(ui::input_driver::PixelAt(w.grid, {edge, arrow->Top() + 3}), vcl::ColorToRGB(vcl::clBlack))
      << "the right border in the strip is clipped";
  ui::input_driver::SavePNG(w.form, grid_artifact("clipped"));
  // Without the arrow, the button's own clipped part drops mouse moves.
  w.grid->SetAllow(ga_filter, false);
  ui::input_driver::Pump();
  int moves = 0;
  q->OnMouseMove = [&](vcl::TObject*, vcl::TShiftState, int, int) { ++moves; };
  ui::input_driver::MoveTo(q, TPoint{strip + 2 - q->Left(), q->Height() / 2});
  EXPECT_EQ(moves, 0) << "a move over the clipped part is dropped";
  ui::input_driver::MoveTo(q, TPoint{2, q->Height() / 2});
  EXPECT_EQ(moves, 1) << "and one over the visible part arrives";
  w.grid->WindowProc = inherited;
}

// While a dimension of a group is dragged, the group's buttons light up together; the others do not.
TEST(GridPivot, DragHighlightsAndPicture) {
  PivotWorld w;
  TDimFilterItem* r = w.button("Region");
  TDimFilterItem* y = w.button("Year");
  ui::input_driver::MouseDown(r, w.grip(r));
  ui::input_driver::MoveTo(r, TPoint{10, 6});
  ui::input_driver::MoveTo(y, TPoint{y->Width() * 3 / 4, 6});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->get_drag_dim(), r);
  EXPECT_TRUE(r->is_drag_target()) << "the dragged button";
  EXPECT_FALSE(y->is_drag_target());
  EXPECT_EQ(r->cur_color(), vcl::clGreen);
  EXPECT_EQ(ui::input_driver::PixelAt(r, TPoint{2, 3}), vcl::ColorToRGB(vcl::clGreen));
  ui::input_driver::SavePNG(w.form, grid_artifact("dragging"));
  ui::input_driver::Press(VK_ESCAPE);
  ui::input_driver::MouseUp(y, TPoint{10, 6});
  ui::input_driver::Pump();
  EXPECT_EQ(w.layout(), "Region,Product | Year,Quarter | ") << "Esc cancels the drag";
  EXPECT_FALSE(r->is_drag_target());

  // Region and Product as a group that may not be split across the axes: over a column button both light up.
  TDimGroup* g = w.slice->DimGroups()->Add();
  g->set_group_no(1);
  g->set_options(TDimGroupOptions{dgo_ban_axis_split});
  r->slice_dim()->set_group_no(1);
  w.button("Product")->slice_dim()->set_group_no(1);
  vcl::AdvanceVirtualTime(1000);  // not a double click
  ui::input_driver::MouseDown(r, w.grip(r));
  ui::input_driver::MoveTo(r, TPoint{10, 6});
  ui::input_driver::MoveTo(y, TPoint{y->Width() * 3 / 4, 6});
  EXPECT_TRUE(r->is_drag_target());
  EXPECT_TRUE(w.button("Product")->is_drag_target()) << "the group moves as a whole";
  EXPECT_FALSE(w.button("Quarter")->is_drag_target());
  ui::input_driver::MoveTo(r, TPoint{r->Width() * 3 / 4, 6});
  EXPECT_FALSE(w.button("Product")->is_drag_target()) << "over itself: refused, only the dragged one";
  ui::input_driver::Press(VK_ESCAPE);
  ui::input_driver::MouseUp(r, TPoint{10, 6});
  ui::input_driver::Pump();
}

// The buttons follow the view: one per shown dimension within the size limits, captions from the view.
TEST(GridPivot, ButtonsFollowTheView) {
  PivotWorld w;
  EXPECT_EQ(w.grid->dim_headers().size(), 4u);
  w.view->set_vsize(1);
  ui::input_driver::Pump();
  EXPECT_NE(w.button("Region"), nullptr);
  EXPECT_EQ(w.button("Product"), nullptr) << "beyond the vertical size limit";
  w.view->set_vsize(-1);
  w.button("Year")->view_dim()->set_caption("Calendar year");
  w.grid->UpdateAppearance();
  ui::input_driver::Pump();
  ASSERT_NE(w.button("Product"), nullptr);
  EXPECT_EQ(w.button("Year")->GetText(), "Calendar year");
  EXPECT_EQ(w.button("Quarter")->GetText(), "Quarter");
  EXPECT_EQ(w.grid->facts_button()->GetText(), "Facts");
  EXPECT_EQ(w.button("Region")->Color(), w.grid->GetElementColor(ge_DimTitle));
  EXPECT_EQ(w.button("Region")->PopupMenu(), w.grid->dim_popup());
}

// The sorted button list answers by axis position (rows first, then columns, then outside) and by engine
// dimension number.
TEST(GridPivot, ButtonsByPositionAndEngineNumber) {
  PivotWorld w(true);
  TDimFilterItem* q = w.button("Quarter");
  ui::input_driver::Drag(q, w.grip(q), w.button("Year"), TPoint{3, 5});
  ASSERT_EQ(w.layout(), " | Quarter,Year | Region,Product");
  w.grid->sort_dim_items();
  const struct {
    TDimAxis axis;
    int pos;
    const char* name;  // nullptr: no button
  } cases[] = {{da_horizontal, 0, "Quarter"}, {da_horizontal, 1, "Year"},  {da_outside, 0, "Region"},
               {da_outside, 1, "Product"},    {da_vertical, 0, nullptr},   {da_horizontal, 2, nullptr},
               {da_outside, 2, nullptr},      {da_horizontal, -1, nullptr}};
  for (const auto& c : cases) {
    TDimFilterItem* b = w.grid->GetDimByPos(c.axis, c.pos);
    if (!c.name) {
      EXPECT_EQ(b, nullptr) << int(c.axis) << " " << c.pos;
    } else {
      EXPECT_EQ(b, w.button(c.name)) << int(c.axis) << " " << c.pos;
    }
  }
  // Engine numbers follow the cube's dimensions, whatever the layout.
  EXPECT_EQ(w.grid->GetDimByNo(0), w.button("Region"));
  EXPECT_EQ(w.grid->GetDimByNo(3), w.button("Quarter"));
  EXPECT_EQ(w.grid->GetDimByNo(4), nullptr);
}

// A row-heading width the user sized is kept on the dimension's button: it goes with the dimension to another
// level, waits while the dimension stands on the columns, and comes back with it.
TEST(GridPivot, SizedWidthFollowsItsDimension) {
  PivotWorld w;
  const std::vector<int> automatic = w.grid->width_list();
  ASSERT_EQ(automatic.size(), 2u);
  const int y = w.grid->frames().r[cf_RowCells].top + 5;
  const int edge = automatic[0] + automatic[1];  // Product's right edge
  ui::input_driver::Drag(w.grid, TPoint{edge, y}, w.grid, TPoint{edge + 30, y});
  ui::input_driver::Pump();
  const int sized = automatic[1] + 30;
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{automatic[0], sized}));
  TDimFilterItem* p = w.button("Product");
  EXPECT_EQ(p->sized_width, sized);
  // In front of Region.
  ui::input_driver::Drag(p, w.grip(p), w.button("Region"), TPoint{3, 5});
  ASSERT_EQ(w.layout(), "Product,Region | Year,Quarter | ");
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{sized, automatic[0]}));
  EXPECT_EQ(p->Width(), sized) << "the button stands over its column";
  EXPECT_EQ(w.button("Region")->Left(), sized);
  ui::input_driver::SavePNG(w.form, grid_artifact("sized_width_pivoted"));
  // Behind Quarter: the rows no longer use it.
  TDimFilterItem* quarter = w.button("Quarter");
  ui::input_driver::Drag(p, w.grip(p), quarter, TPoint{quarter->Width() - 3, 5});
  ASSERT_EQ(w.layout(), "Region | Year,Quarter,Product | ");
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{automatic[0]}));
  // Back behind Region.
  TDimFilterItem* region = w.button("Region");
  ui::input_driver::Drag(p, w.grip(p), region, TPoint{region->Width() - 3, 5});
  ASSERT_EQ(w.layout(), "Region,Product | Year,Quarter | ");
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{automatic[0], sized}));
  // Inactive, the row buttons give the widths: the sized one its user width, the other its default width.
  w.grid->SetActive(false);
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{region->get_def_width(true), sized}));
}

// Clicks on a button are clicks on its dimension's title; the grid's settings reach the buttons at once.
TEST(GridPivot, ButtonClicksAndSettings) {
  PivotWorld w(true);  // Region and Product outside
  std::vector<std::pair<TSliceDim*, bool>> clicks;
  w.grid->OnDimTitleClick = [&](vcl::TObject* s, TSliceDim* d) {
    EXPECT_EQ(s, w.grid);
    clicks.push_back({d, false});
  };
  w.grid->OnDimTitleDblClick = [&](vcl::TObject*, TSliceDim* d) { clicks.push_back({d, true}); };
  TDimFilterItem* year = w.button("Year");
  TDimFilterItem* region = w.button("Region");
  ui::input_driver::Click(year, w.grip(year));
  ui::input_driver::Pump();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].first, year->slice_dim());
  EXPECT_FALSE(clicks[0].second);
  ui::input_driver::DblClick(region, w.grip(region));
  ui::input_driver::Pump();
  ASSERT_FALSE(clicks.empty());
  EXPECT_EQ(clicks.back().first, region->slice_dim());
  EXPECT_TRUE(clicks.back().second) << "a double click";
  EXPECT_EQ(w.view->Dims()->Count(), 4) << "a click pivots nothing";
  EXPECT_EQ(year->slice_dim()->get_axis(), da_horizontal);

  // Colours, the filter switch and the facts caption and glyph.
  w.grid->SetElementColor(ge_DimTitle, vcl::clYellow);
  w.grid->SetElementColor(ge_DimFilter, vcl::clLime);
  EXPECT_EQ(region->Color(), vcl::clYellow);
  EXPECT_EQ(region->GetColorProp(1), vcl::clLime);
  EXPECT_EQ(w.grid->facts_button()->Color(), vcl::clYellow);
  ASSERT_TRUE(region->CanFilter());
  w.grid->SetAllow(ga_filter, false);
  EXPECT_FALSE(region->CanFilter());
  EXPECT_TRUE(w.grid->facts_button()->CanFilter()) << "the facts always filter";
  const int narrow = w.grid->facts_button()->Width();
  w.grid->SetFactsCaption("Measures of the sales");
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->facts_button()->GetText(), "Measures of the sales");
  EXPECT_GT(w.grid->facts_button()->Width(), narrow);
  EXPECT_EQ(region->Left(), w.grid->facts_button()->Left() + w.grid->facts_button()->Width() + 5)
      << "the outside buttons placed again after the wider facts button";
  w.grid->SetShowFactsBitmap(false);
  EXPECT_FALSE(w.grid->facts_button()->ShowGlyph());
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("facts_caption"));
}

TEST(GridPivot, PivotedPicture) {
  PivotWorld w;
  drop(w, {"", nullptr, "Region", ">Quarter", "", 0});
  drop(w, {"", nullptr, "Year", "outside", "", 0});
  EXPECT_EQ(w.layout(), "Product | Quarter,Region | Year");
  // The buttons sit on their bars in axis order: the outside one after the facts button.
  TDimFilterItem* q = w.button("Quarter");
  TDimFilterItem* r = w.button("Region");
  TDimFilterItem* y = w.button("Year");
  const FramesRect f = w.grid->frames();
  EXPECT_EQ(q->Top(), f.r[cf_ColumnHeadings].top);
  EXPECT_EQ(r->Left(), q->Left() + q->Width());
  EXPECT_EQ(y->Top(), f.r[cf_OutsideBar].top);
  EXPECT_EQ(y->Left(), w.grid->facts_button()->Width() + 5);
  EXPECT_FALSE(y->IsActive()) << "an outside dimension's button is inactive";
  EXPECT_EQ(y->cur_color(), w.grid->GetElementColor(ge_DimTitleInactive));
  ui::input_driver::SavePNG(w.form, grid_artifact("pivoted"));
}

// ---- the dimension menu ----

// Data columns sized with the mouse keep their width through a sort and a totals switch from the dimension menu
// (the columns stay the same facts); a change of the facts shown starts them at their computed width again.
TEST(GridPivot, SizedDataColumnsKeepTheirWidthThroughTheDimensionMenu) {
  PivotWorld w;
  int choose = 0;
  vcl::SetPopupHandler([&](vcl::TPopupMenu* menu, int, int) -> vcl::TMenuItem* {
    for (int i = 0; i < menu->Items()->Count(); ++i)
      if (menu->Items()->Items(i)->Tag() == choose) return menu->Items()->Items(i);
    return nullptr;
  });
  const FramesRect f = w.grid->frames();
  const int dw = w.grid->GetDataCellWidth(0);
  const int y = f.r[cf_FactTitles].top + 5, edge = f.r[cf_FactTitles].left + dw;
  ui::input_driver::Drag(w.grid, TPoint{edge, y}, w.grid, TPoint{edge + 20, y});
  ui::input_driver::Pump();
  ASSERT_EQ(w.grid->DataColumnWidth(), dw + 20);
  for (const char* dim : {"Region", "Year"})
    for (int tag : {376, 376, 377, 377}) {
      choose = tag;
      ui::input_driver::RightClick(w.button(dim), w.grip(w.button(dim)));
      ui::input_driver::Pump();
      EXPECT_EQ(w.grid->DataColumnWidth(), dw + 20) << dim << ", menu item " << tag;
      EXPECT_EQ(w.grid->GetDataCellWidth(3), dw + 20) << dim << ", menu item " << tag;
    }
  EXPECT_FALSE(w.button("Region")->view_dim()->Descending()) << "toggled twice";
  ui::input_driver::SavePNG(w.form, grid_artifact("sized_columns_after_sort"));
  w.view->Facts()->Items(1)->set_visible(false);
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->DataColumnWidth(), -1) << "other facts, computed widths";
}

TEST(GridPivot, DimensionMenu) {
  PivotWorld w;
  std::map<int, std::pair<bool, bool>> seen;  // tag -> enabled, checked, as the menu popped up
  int choose = 0;
  vcl::SetPopupHandler([&](vcl::TPopupMenu* menu, int, int) -> vcl::TMenuItem* {
    seen.clear();
    vcl::TMenuItem* chosen = nullptr;
    for (int i = 0; i < menu->Items()->Count(); ++i) {
      vcl::TMenuItem* it = menu->Items()->Items(i);
      seen[int(it->Tag())] = {it->Enabled(), it->Checked()};
      if (it->Tag() == choose) chosen = it;
    }
    return chosen;
  });
  ASSERT_EQ(w.grid->dim_popup()->Items()->Count(), 4);
  EXPECT_EQ(w.grid->dim_popup()->Items()->Items(0)->Caption(), "Descending");
  EXPECT_EQ(w.grid->dim_popup()->Items()->Items(1)->Caption(), "Totals on/off.");
  EXPECT_EQ(w.grid->dim_popup()->Items()->Items(2)->Caption(), "Collapse dimension");
  EXPECT_EQ(w.grid->dim_popup()->Items()->Items(3)->Caption(), "Expand dimension");
  TViewDim* region = w.button("Region")->view_dim();
  const int rows = w.view->length(da_vertical);

  choose = 376;
  ui::input_driver::RightClick(w.button("Region"), w.grip(w.button("Region")));
  EXPECT_EQ(seen[376], std::make_pair(true, false));
  EXPECT_EQ(seen[377], std::make_pair(true, true)) << "checked while totals show";
  EXPECT_EQ(seen[378], std::make_pair(true, false));
  EXPECT_TRUE(region->Descending());
  ui::input_driver::RightClick(w.button("Region"), w.grip(w.button("Region")));
  EXPECT_EQ(seen[376], std::make_pair(true, true));
  EXPECT_FALSE(region->Descending()) << "toggled back";

  choose = 377;
  ui::input_driver::RightClick(w.button("Region"), w.grip(w.button("Region")));
  EXPECT_TRUE(region->NoTotals());
  EXPECT_LT(w.view->length(da_vertical), rows) << "fewer total rows";
  ui::input_driver::RightClick(w.button("Region"), w.grip(w.button("Region")));
  EXPECT_FALSE(region->NoTotals());

  choose = 378;
  ui::input_driver::RightClick(w.button("Region"), w.grip(w.button("Region")));
  EXPECT_EQ(w.view->length(da_vertical), 4) << "three collapsed regions and the grand total";
  choose = 379;
  ui::input_driver::RightClick(w.button("Region"), w.grip(w.button("Region")));
  EXPECT_EQ(w.view->length(da_vertical), rows);

  // An outside dimension: nothing applies; without AllowExpand the collapse items are off.
  choose = 0;
  drop(w, {"", nullptr, "Quarter", "outside", "", 0});
  ui::input_driver::RightClick(w.button("Quarter"), w.grip(w.button("Quarter")));
  for (int tag : {376, 377, 378, 379}) EXPECT_FALSE(seen[tag].first) << tag;
  w.grid->SetAllow(ga_expand, false);
  ui::input_driver::RightClick(w.button("Year"), w.grip(w.button("Year")));
  EXPECT_TRUE(seen[376].first);
  EXPECT_FALSE(seen[378].first);
  EXPECT_FALSE(seen[379].first);
}

// ---- the dimension filter drop-down ----

// Every cell the view shows against SQLite's sums over the records the filter lets through.
void expect_cells_match(PivotWorld& w, const std::string& where) {
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  auto dims_on = [&](TDimAxis a) {
    std::vector<std::pair<int, TViewDim*>> out;
    for (int p = 0; p < w.slice->Dims()->axis_size(a); ++p) {
      TSliceDim* sd = w.slice->Dims()->Find(a, p, true);
      out.push_back({sd->cube_dim()->Index(), w.view->Dims()->Find(a, p, true)});
    }
    return out;
  };
  const auto rows = dims_on(da_vertical), cols = dims_on(da_horizontal);
  auto cond = [&](const std::vector<std::pair<int, TViewDim*>>& dims, int pos) {
    std::string c;
    for (const auto& [cube_no, vd] : dims) {
      TCellType t;
      const std::string v = w.view->DimStrValue(vd, pos, t);
      if (t == ct_Value) c += " AND d" + std::to_string(cube_no) + " = " + v;
    }
    return c;
  };
  int checked = 0;
  for (int r = 0; r < w.view->length(da_vertical); ++r)
    for (int c = 0; c < w.view->length(da_horizontal); ++c) {
      TCellType t;
      const double got = w.view->FactValue(w.view->Facts()->Items(0), c, r, t, psNone);
      const double want = sql.value("SELECT SUM(f0) FROM r WHERE 1" + where + cond(rows, r) + cond(cols, c));
      EXPECT_DOUBLE_EQ(got, want) << "row " << r << " column " << c;
      ++checked;
    }
  EXPECT_GT(checked, 0);
}

TEST(GridFilter, KeysFilterTheView) {
  PivotWorld w;
  TDimFilterItem* region = w.button("Region");
  ASSERT_NE(region->filter_btn(), nullptr);
  ui::input_driver::Click(region->filter_btn());
  TDimFilterList* drop = region->filter_list();
  ASSERT_NE(drop, nullptr);
  ASSERT_TRUE(drop->Visible());
  filter_list_t* list = drop->list();
  EXPECT_TRUE(list->Focused()) << "the list takes the focus";
  ASSERT_EQ(drop->ValueCount(), 3);
  EXPECT_EQ(drop->Value(2), "2");
  EXPECT_EQ(list->ItemIndex(), 0) << "the first entry selected";
  EXPECT_EQ(drop->Top(), region->Top() + region->Height()) << "below the button";
  EXPECT_EQ(region->Perform(CM_DESIGNHITTEST, 0, 0), 1) << "buttons take the mouse in the designer too";
  ui::input_driver::Press(VK_END);
  EXPECT_EQ(list->ItemIndex(), 2);
  ui::input_driver::Press(VK_HOME);
  EXPECT_EQ(list->ItemIndex(), 0);
  ui::input_driver::Press(VK_DOWN);
  EXPECT_EQ(list->ItemIndex(), 1);
  ui::input_driver::Press(VK_SPACE);
  EXPECT_FALSE(drop->checked(1));
  EXPECT_EQ(drop->checked_count(), 2);
  ui::input_driver::Type("2");
  EXPECT_EQ(list->ItemIndex(), 2) << "type-ahead";
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("drop_down_open"));
  ui::input_driver::Press(VK_RETURN);
  EXPECT_FALSE(drop->Visible());
  EXPECT_EQ(drop->close_result(), 1);
  EXPECT_TRUE(region->Filtered());
  EXPECT_TRUE(w.grid->data_grid()->Focused()) << "the focus goes back to the grid, which hands it to its cells";
  EXPECT_TRUE(region->slice_dim()->HasFilter());
  expect_cells_match(w, " AND d0 <> 1");
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("filtered"));

  // Opening again shows the stored filter; checking everything and accepting sends an all-clear bit array.
  ui::input_driver::Click(region->filter_btn());
  EXPECT_FALSE(drop->checked(1));
  ui::input_driver::Press(VK_ADD);
  EXPECT_EQ(drop->checked_count(), 3);
  ui::input_driver::Press(VK_RETURN);
  EXPECT_FALSE(region->slice_dim()->HasFilter());
  EXPECT_FALSE(region->Filtered());
  expect_cells_match(w, "");
}

TEST(GridFilter, EnterEscapeAndFocusLoss) {
  PivotWorld w;
  TDimFilterItem* year = w.button("Year");
  ui::input_driver::Click(year->filter_btn());
  TDimFilterList* drop = year->filter_list();
  ui::input_driver::Press(VK_SUBTRACT);
  EXPECT_EQ(drop->checked_count(), 0);
  ui::input_driver::Press(VK_RETURN);
  EXPECT_TRUE(drop->Visible()) << "nothing checked: Enter keeps the drop-down open";
  ui::input_driver::Press(VK_MULTIPLY);
  EXPECT_EQ(drop->checked_count(), 2) << "numeric-pad asterisk inverts";
  ui::input_driver::Press(VK_SPACE);
  ui::input_driver::Press(VK_ESCAPE);
  EXPECT_FALSE(drop->Visible());
  EXPECT_EQ(drop->close_result(), 2);
  EXPECT_FALSE(year->slice_dim()->HasFilter()) << "Esc applies nothing";

  // Losing the focus accepts while something is checked, and cancels when nothing is.
  ui::input_driver::Click(year->filter_btn());
  EXPECT_EQ(drop->close_result(), 0);
  ui::input_driver::Press(VK_SPACE);
  // A press on another button gives the grid the focus.
  TDimFilterItem* region = w.button("Region");
  ui::input_driver::Click(region, w.grip(region));
  EXPECT_TRUE(w.grid->data_grid()->Focused());
  EXPECT_FALSE(drop->Visible());
  EXPECT_EQ(drop->close_result(), 1);
  EXPECT_TRUE(year->slice_dim()->HasFilter());
  expect_cells_match(w, " AND d2 <> 0");
  ui::input_driver::Click(year->filter_btn());
  ui::input_driver::Press(VK_SUBTRACT);
  ui::input_driver::Click(region, w.grip(region));
  EXPECT_FALSE(drop->Visible());
  EXPECT_EQ(drop->close_result(), 2);
  EXPECT_TRUE(year->slice_dim()->HasFilter()) << "the earlier filter stays";
}

TEST(GridFilter, ClicksOnBoxesAndText) {
  PivotWorld w;
  TDimFilterItem* region = w.button("Region");
  ui::input_driver::Click(region->filter_btn());
  TDimFilterList* drop = region->filter_list();
  filter_list_t* list = drop->list();
  const int h = list->ItemHeight();
  auto box = [&](int i) { return TPoint{h / 2, list->ItemRect(i).top + h / 2}; };
  auto text = [&](int i) { return TPoint{h + 10, list->ItemRect(i).top + h / 2}; };
  ui::input_driver::Press(VK_DOWN, vcl::TShiftState{vcl::ssCtrl});
  EXPECT_EQ(drop->Value(0), "0") << "a dimension's entries keep their order (they stand for members by index)";
  ui::input_driver::Click(list, box(2));
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_FALSE(drop->checked(2)) << "a click on a box selects and toggles";
  ui::input_driver::Click(list, text(1));
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(drop->checked(1)) << "a click on the text only selects";
  ui::input_driver::DblClick(list, text(1));
  EXPECT_FALSE(drop->checked(1)) << "a double click on the text toggles";
  ui::input_driver::Click(list, box(0), vcl::TShiftState{vcl::ssCtrl});
  EXPECT_EQ(drop->checked_count(), 0) << "Ctrl+click on a checked box unchecks all";
  ui::input_driver::Click(list, box(0), vcl::TShiftState{vcl::ssCtrl});
  EXPECT_EQ(drop->checked_count(), 3) << "and on an unchecked one checks all";
  // The bar: uncheck all, then cancel.
  ui::input_driver::Click(drop->button(1));
  EXPECT_EQ(drop->checked_count(), 0);
  EXPECT_TRUE(list->Focused()) << "the list keeps the focus after a bar button";
  ui::input_driver::Click(drop->button(6));
  EXPECT_FALSE(drop->Visible());
  EXPECT_EQ(drop->close_result(), 2);
}

// ---- the facts drop-down ----

TEST(GridFilter, FactsVisibilityAndOrder) {
  PivotWorld w(false, 3);
  TFactFilter* facts = w.grid->facts_button();
  ASSERT_TRUE(facts->Visible());
  EXPECT_EQ(facts->GetText(), "Facts");
  ui::input_driver::Click(facts->filter_btn());
  TDimFilterList* drop = facts->filter_list();
  ASSERT_EQ(drop->ValueCount(), 3);
  EXPECT_TRUE(drop->allow_ch_order());
  EXPECT_GE(drop->button(3)->Left(), 0) << "the move buttons show";
  // Drag "Sales" onto "Cost": a move across two places, not a swap.
  filter_list_t* list = drop->list();
  const int h = list->ItemHeight();
  ui::input_driver::Drag(list, TPoint{h + 8, h / 2}, list, TPoint{h + 8, list->ItemRect(2).top + h / 2});
  EXPECT_EQ(drop->Value(0), "Qty");
  EXPECT_EQ(drop->Value(2), "Sales");
  EXPECT_EQ(facts->names(), (std::vector<std::string>{"Qty", "Cost", "Sales"}));
  // Uncheck "Cost" (now entry 1) and accept.
  ui::input_driver::Click(list, TPoint{h / 2, list->ItemRect(1).top + h / 2});
  EXPECT_FALSE(drop->checked(1));
  ui::input_driver::Press(VK_RETURN);
  TViewFacts* vf = w.view->Facts();
  EXPECT_EQ(vf->Items(0)->FieldName(), "Qty");
  EXPECT_EQ(vf->Items(1)->FieldName(), "Cost");
  EXPECT_EQ(vf->Items(2)->FieldName(), "Sales");
  EXPECT_FALSE(vf->Items(1)->Visible()) << "the unchecked entry hides its own fact";
  EXPECT_TRUE(vf->Items(2)->Visible());
  EXPECT_TRUE(facts->Filtered());
  ASSERT_EQ(w.grid->fact_entries(), 2);
  EXPECT_EQ(w.grid->fact_entry(0)->FieldName(), "Qty");
  EXPECT_EQ(w.grid->fact_entry(1)->FieldName(), "Sales");
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("facts_reordered"));

  // Ctrl+Down moves one place; without a move, accepting keeps the order.
  ui::input_driver::Click(facts->filter_btn());
  ui::input_driver::Press(VK_DOWN, vcl::TShiftState{vcl::ssCtrl});
  EXPECT_EQ(drop->Value(1), "Qty");
  ui::input_driver::Press(VK_ESCAPE);
  EXPECT_EQ(vf->Items(0)->FieldName(), "Qty") << "Esc leaves the order";
  ui::input_driver::Click(facts->filter_btn());
  ui::input_driver::Press(VK_ADD);
  ui::input_driver::Press(VK_RETURN);
  EXPECT_EQ(vf->Items(0)->FieldName(), "Qty");
  EXPECT_TRUE(vf->Items(1)->Visible());
  EXPECT_FALSE(facts->Filtered());
}

// ---- the filter controls on their own ----

// A dimension button on a plain panel whose drop-down lists `n` entries.
class CountingFilter : public TDimFilter {
 public:
  CountingFilter(vcl::TWinControl* parent, int n) : TDimFilter(parent, true), n_(n) {}
  std::vector<std::string> names;  // the entries' texts, when set
  void FillFilter(TDimFilterList* list) override {
    for (int i = 0; i < n_; ++i)
      list->AddValue(i < int(names.size()) ? names[size_t(i)] : "Entry " + std::to_string(i),
                     i == 3 ? fs_Hidden : fs_Visible);
  }
  int closes = 0, last = 0;
  void CloseFilter(TDimFilterList* list, int result) override {
    ++closes, last = result;
    TDimFilter::CloseFilter(list, result);
  }

 private:
  int n_;
};

struct PanelWorld {
  vcl::TForm* form;
  vcl::TPanel* panel;
  CountingFilter* button;
  explicit PanelWorld(int entries, vcl::TRect panel_bounds = vcl::TRect(0, 0, 300, 300)) {
    vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
    ui::input_driver::Reset();
    form = new vcl::TForm(nullptr);
    form->SetBounds(0, 0, 320, 340);
    panel = new vcl::TPanel(form);
    panel->SetBevelOuter(vcl::bvNone);
    panel->SetBoundsRect(panel_bounds);
    panel->SetParent(form);
    button = new CountingFilter(panel, entries);
    button->SetText("Region");
    button->SetBounds(10, 0, 100, 19);
    form->Show();
    ui::input_driver::Pump();
  }
  ~PanelWorld() {
    form->Free();
    ui::input_driver::Reset();
  }
};

TEST(DimFilterControls, SizesAndPlaces) {
  PanelWorld w(50);
  TDimFilter* b = w.button;
  EXPECT_EQ(b->Height(), 11 + 8);
  speed_btn* arrow = b->filter_btn();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->Width(), 15);
  EXPECT_EQ(arrow->Left(), b->Left() + b->Width() - 15 - 2);
  EXPECT_EQ(arrow->Top(), b->Top() + 2);
  // Six characters of the italic caption, the arrow, the 4-pixel gap and 6 pixels of border.
  EXPECT_EQ(b->get_def_width(true), 6 * 6 + 15 + 10);
  EXPECT_EQ(b->get_def_width(false), 15 + 6);
  // The arrow is painted after the button: it is the later graphic child.
  const auto& kids = w.panel->GraphicControls();
  EXPECT_LT(std::find(kids.begin(), kids.end(), b), std::find(kids.begin(), kids.end(), arrow));

  // 50 entries of 13 pixels below a button at the top of a 300-pixel parent: the height is the parent's, and the
  // width grows by the scroll bar's.
  ui::input_driver::Click(arrow);
  TDimFilterList* drop = b->filter_list();
  ASSERT_TRUE(drop->Visible());
  EXPECT_EQ(drop->Top(), 19);
  EXPECT_EQ(drop->Top() + drop->Height(), 299);
  const int w0 = drop->CalcWindowWidth();
  EXPECT_EQ(drop->ClientWidth(), std::min(w0, 299 - 10) + 17);
  EXPECT_TRUE(drop->list()->ScrollBarShown(SB_VERT));
  EXPECT_EQ(drop->list()->ClientWidth(), drop->ClientWidth() - 17) << "the list's scroll bar takes its room";
  // Without reordering the bar keeps five buttons: the move buttons are off-screen; the panel is never narrower.
  EXPECT_EQ(drop->button(3)->Left(), -100);
  EXPECT_EQ(drop->button(4)->Left(), -100);
  EXPECT_EQ(drop->button(2)->Left(), 32);
  EXPECT_EQ(drop->button(6)->Left(), drop->ClientWidth() - 16);
  EXPECT_EQ(drop->button(5)->Left(), drop->ClientWidth() - 32);
  drop->SetWidth(20);
  EXPECT_EQ(drop->Width(), 5 * 16 + 10);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("fifty_entries"));
  ui::input_driver::Press(VK_ESCAPE);
  EXPECT_EQ(w.button->closes, 1);
  EXPECT_EQ(w.button->last, 2);
  EXPECT_FALSE(w.button->Filtered());
}

// A small dimension's drop-down holds every entry whole: no horizontal bar while the list's client width holds the
// widest entry, no vertical bar while the entries fit, and where the parent is too narrow or too low, the bars the
// list needs are there from the first paint, and a horizontal bar hides no entry.
TEST(DimFilterControls, ASmallListShowsEveryEntryWhole) {
  const std::vector<std::string> regions = {"Africa", "Asia", "Europe", "North America", "South America"};
  struct Case {
    const char* name;
    TRect panel;
    bool vert, horz;
  };
  const Case cases[] = {{"roomy", TRect(0, 0, 300, 300), false, false},
                        {"narrow", TRect(0, 0, 95, 300), false, true},
                        {"low", TRect(0, 0, 300, 70), true, false},
                        {"narrow and low", TRect(0, 0, 95, 70), true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelWorld w(5, c.panel);
    w.button->names = regions;
    w.button->SetWidth(60);
    vcl::TDrawList first;
    ui::input_driver::Record(w.form, &first);
    ui::input_driver::Click(w.button->filter_btn());
    ui::input_driver::Pump();
    ui::input_driver::Record(w.form, nullptr);
    TDimFilterList* drop = w.button->filter_list();
    ASSERT_NE(drop, nullptr);
    filter_list_t* list = drop->list();
    ASSERT_TRUE(drop->Visible());
    EXPECT_EQ(list->ScrollBarShown(SB_VERT), c.vert);
    EXPECT_EQ(list->ScrollBarShown(SB_HORZ), c.horz);
    // The vertical bar is shown exactly when the list's rows hold fewer than the entries.
    EXPECT_EQ(list->ScrollBarShown(SB_VERT), list->ClientHeight() < 5 * list->ItemHeight());
    EXPECT_LE(drop->Top() + drop->Height(), c.panel.Height() - 1) << "inside the parent";
    const int text_right = list->ItemHeight() + 2 + list->Canvas()->TextWidth("South America");
    if (!c.horz) {
      EXPECT_EQ(list->ScrollWidth(), 0);
      EXPECT_LE(text_right, list->ClientWidth()) << "the widest entry is not cut";
    } else {
      EXPECT_GE(list->ScrollWidth(), text_right) << "the bar reaches the end of the widest entry";
    }
    // The entries the list draws at the first paint: all five unless the vertical bar is there to reach the rest.
    std::set<std::string> drawn;
    for (const auto& r : first.Records)
      if (r.Control == list && r.Op == vcl::DrawOp::Text) drawn.insert(r.Text);
    if (!c.vert) {
      EXPECT_EQ(drawn, std::set<std::string>(regions.begin(), regions.end()));
    }
    ui::input_driver::SavePNG(w.form,
                              grid_artifact(std::string("small_list_") + (c.horz ? "h" : "") + (c.vert ? "v" : "")));
    ui::input_driver::Press(VK_ESCAPE);
  }
}

// The hidden entry: grey text, crossed box; unchecked and checked again it keeps its grey and its low word is 0.
TEST(DimFilterControls, HiddenEntryAndDrawing) {
  PanelWorld w(5);
  ui::input_driver::Click(w.button->filter_btn());
  TDimFilterList* drop = w.button->filter_list();
  filter_list_t* list = drop->list();
  ui::input_driver::Click(list, TPoint{20, list->ItemRect(3).top + 5});
  ui::input_driver::Press(VK_SPACE);
  EXPECT_EQ(drop->state_word(3), (2u << 16) | fs_FilteredOut);
  ui::input_driver::Press(VK_SPACE);
  EXPECT_EQ(drop->state_word(3), (2u << 16) | fs_Visible);
  vcl::TDrawList rec;
  ui::input_driver::Record(w.form, &rec);
  list->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form, nullptr);
  std::map<std::string, COLORREF> colour;
  int crosses = 0;
  for (const auto& r : rec.Records) {
    if (r.Control != list) continue;
    if (r.Op == vcl::DrawOp::Text) colour[r.Text] = r.Color;
    if (r.Op == vcl::DrawOp::Line) ++crosses;
  }
  EXPECT_EQ(colour["Entry 3"], vcl::ColorToRGB(vcl::clBtnShadow));
  EXPECT_NE(colour["Entry 2"], vcl::ColorToRGB(vcl::clBtnShadow));
  EXPECT_GE(crosses, 2 * 5) << "every checked box is crossed";
  // Enter accepts: all checked, so the button is not marked filtered; unchecking one marks it.
  ui::input_driver::Press(VK_RETURN);
  EXPECT_EQ(w.button->last, 1);
  EXPECT_FALSE(w.button->Filtered());
  ui::input_driver::Click(w.button->filter_btn());
  ui::input_driver::Press(VK_SPACE);
  ui::input_driver::Press(VK_RETURN);
  EXPECT_TRUE(w.button->Filtered());
}

// A close handler that raises still leaves the drop-down hidden with its result.
TEST(DimFilterControls, RaisingCloseHandler) {
  PanelWorld w(3);
  ui::input_driver::Click(w.button->filter_btn());
  TDimFilterList* drop = w.button->filter_list();
  drop->close_handler = [](TDimFilterList*, int) { throw vcl::Exception("refused"); };
  EXPECT_THROW(drop->DoClose(1), vcl::Exception);
  EXPECT_FALSE(drop->Visible());
  EXPECT_EQ(drop->close_result(), 1);
}

// ---- glyph strips ----

TEST(GlyphStrips, StoredBitmapsAreSixteenColourFiles) {
  struct Want {
    const char* name;
    int w, h;
  };
  const Want wants[] = {{"QFILTER_FACT_BMP", 16, 14},
                        {"QFILTER_BAR", 84, 12},
                        {"QSQUEEZ_BMP", 20, 10},
                        {"QGRID_BMP_MINUS", 20, 10},
                        {"QGRID_BMP_PLUS", 10, 10}};
  const std::string oracle = std::string("python3 ") + Q_SOURCE_DIR + "/tests/oracles/bmp_header.py";
  for (const Want& want : wants) {
    SCOPED_TRACE(want.name);
    const std::string bytes = Quorinutils::stored_glyph_bytes(want.name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(test_support::run_oracle(oracle, bytes),
              std::to_string(want.w) + " " + std::to_string(want.h) + " 4 0 vga\n");
    Quorinutils::bitmap_t strip(want.name, 1, false);
    EXPECT_EQ(strip.bitmap()->Width(), want.w);
    EXPECT_EQ(strip.height(), want.h);
  }
  EXPECT_THROW(Quorinutils::bitmap_t("NO_SUCH_STRIP", 1, false), vcl::Exception);
  Quorinutils::bitmap_t quiet("NO_SUCH_STRIP", 1, true);
  EXPECT_TRUE(quiet.empty());
  Quorinutils::bitmap_t none("qsqueez_bmp", 0, false);
  EXPECT_EQ(none.count(), 0) << "a count of 0 or less stays 0; the lookup ignores case";
}

// Drawing glyph 1 of the squeeze strip leaves the key colour out and puts the black minus in.
TEST(GlyphStrips, DrawLeavesKeyColourOut) {
  Quorinutils::bitmap_t strip("QSQUEEZ_BMP", 2, false);
  ASSERT_EQ(strip.glyph_width(), 10);
  vcl::TBitmap target;
  target.SetSize(30, 30);
  target.Canvas()->Brush()->SetColor(vcl::clYellow);
  target.Canvas()->FillRect(TRect(0, 0, 30, 30));
  strip.draw(target.Canvas(), 5, 5, 1);
  strip.draw_stretched(target.Canvas()->Handle(), TRect(15, 5, 35, 25), 0);
  target.Canvas()->Handle();
  int black = 0, lime = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const COLORREF c = target.PixelAt(x, y);
      if (c == COLORREF(vcl::ColorToRGB(vcl::clBlack))) ++black;
      if (c == COLORREF(vcl::ColorToRGB(vcl::clLime))) ++lime;
    }
  EXPECT_EQ(lime, 0) << "the key colour never reaches the target";
  EXPECT_GT(black, 6);
  EXPECT_EQ(target.PixelAt(5, 5), vcl::ColorToRGB(vcl::clYellow)) << "the glyph's corner is transparent";
  EXPECT_EQ(target.PixelAt(5 + 4, 5 + 4), vcl::ColorToRGB(vcl::clBlack)) << "the minus";
}

}  // namespace
}  // namespace slice_test

namespace slice_test {
namespace {

// The pictures a person looks at: pivoted, filtered, with a drop-down open, in the pango backend.
TEST(GridPivot, PangoPictures) {
  PivotWorld w(false, 3, 560);
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  w.grid->SetTitle("Sales by product and quarter");
  w.grid->UpdateAppearance();
  ui::input_driver::Pump();
  drop(w, {"", nullptr, "Region", ">Quarter", "", 0});
  drop(w, {"", nullptr, "Year", "outside", "", 0});
  ASSERT_EQ(w.layout(), "Product | Quarter,Region | Year");
  TDimFilterItem* region = w.button("Region");
  ui::input_driver::Click(region->filter_btn());
  ui::input_driver::Press(VK_DOWN);
  ui::input_driver::Press(VK_SPACE);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("pango_drop_down"));
  ui::input_driver::Press(VK_RETURN);
  EXPECT_TRUE(region->Filtered());
  expect_cells_match(w, " AND d0 <> 1");
  ui::input_driver::Click(w.grid->facts_button()->filter_btn());
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("pango_facts_drop_down"));
  ui::input_driver::Press(VK_ESCAPE);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form, grid_artifact("pango_pivoted_filtered"));
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

// ---- the menu as a window, the context pop-up and the inherited members the grid publishes ----

// The dimension menu as a person sees it: a right click opens it as a window under the pointer, the keys choose.
TEST(GridPivot, DimensionMenuWindowChosenWithTheKeys) {
  PivotWorld w;
  vcl::SetMenuWindows(true);
  TViewDim* region = w.button("Region")->view_dim();
  std::vector<std::string> texts;
  vcl::TRect shown{};
  vcl::PostCall([&] {
    for (vcl::TWinControl* t : vcl::TopLevelWindows())
      if (t != w.form && t->Showing()) {
        shown = t->BoundsRect();
        ui::input_driver::SavePNG(t, grid_artifact("dimension-menu-window"));
      }
    ui::input_driver::Press(VK_DOWN);  // Descending
    ui::input_driver::Press(VK_RETURN);
  });
  const TPoint at = w.grip(w.button("Region"));
  ui::input_driver::RightClick(w.button("Region"), at);
  vcl::SetMenuWindows(false);
  EXPECT_EQ(shown.TopLeft(), w.button("Region")->ClientToScreen(at));
  EXPECT_GT(shown.Height(), 4 * 18) << "four rows";
  EXPECT_TRUE(region->Descending());
}

TEST(GridPivot, ContextPopupOfTheDataAreaAndTheMenuKey) {
  PivotWorld w;
  std::vector<TPoint> asked;
  w.grid->OnContextPopup = [&](vcl::TObject* sender, TPoint p, bool& handled) {
    EXPECT_EQ(sender, w.grid);
    asked.push_back(p);
    handled = true;
  };
  vcl::TControl* data = w.grid->data_grid();
  ui::input_driver::RightClick(data, TPoint{30, 20});
  ui::input_driver::Click(data, TPoint{30, 20});  // the data grid takes the focus
  ui::input_driver::Press(VK_APPS);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], w.grid->ScreenToClient(data->ClientToScreen(TPoint{30, 20}))) << "in the grid's coordinates";
  EXPECT_EQ(asked[1], (TPoint{-1, -1}));
}

TEST(GridPivot, PublishesConstraintsAndTheInheritedEvents) {
  PivotWorld w;
  for (const char* name : {"Constraints", "OnCanResize", "OnConstrainedResize", "OnContextPopup", "OnDockDrop",
                           "OnDockOver", "OnEndDock", "OnStartDock", "OnUnDock", "ShowHint", "ParentShowHint"})
    EXPECT_NE(vcl::GetPropInfo(w.grid, name), nullptr) << name;
  // Read from a description, the limits hold when the grid or its form is sized.
  vcl::TStringStream in("object Grid: TQuorinGrid\n  Constraints.MinWidth = 200\n  Constraints.MaxHeight = 150\nend\n");
  vcl::TMemoryStream bin;
  vcl::ObjectTextToBinary(&in, &bin);
  bin.SetPosition(0);
  vcl::TReader reader(&bin);
  reader.ReadRootComponent(w.grid);
  EXPECT_EQ(w.grid->Constraints()->MinWidth(), 200);
  EXPECT_EQ(w.grid->Height(), 150) << "the new limit applies at once";
  int asked = 0;
  w.grid->OnCanResize = [&](vcl::TObject*, int&, int&, bool&) { ++asked; };
  w.grid->SetAlign(vcl::alClient);
  w.form->SetBounds(0, 0, 150, 400);
  EXPECT_EQ(w.grid->Width(), 200);
  EXPECT_EQ(w.grid->Height(), 150);
  EXPECT_GT(asked, 0);
}

}  // namespace
}  // namespace slice_test
