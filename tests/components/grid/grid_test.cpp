// The pivot grid: its element settings, the frames and widths of its layout (fixed text metrics, so every number
// is worked out from the font heights and character advances), and what it paints on a shown form: the fact title
// row, the headings of both axes with their symbols, the data cells and their totals, the unused data area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "components/grid/grid_pivot.h"
#include "components/grid/quorin_grid.h"
#include "olap/query/view.h"
#include "support/grid_form.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/text_backend.h"

namespace slice_test {
namespace {

using vcl::TRect;

// Advance of one character of the 8-point fonts under the fixed backend: em 11 -> ceil(11 / 2).
constexpr int kChar = 6;
// A dimension button's default width: its caption in the bold dimension title font (one pixel more per
// character), 4 pixels of gap, the filter button (title height 19 - 4) and 6 pixels of border.
constexpr int ButtonWidth(int chars) {
  return chars * (kChar + 1) + 4 + 15 + 6;
}

// A 470 x 290 form with a 450 x 250 grid without client edge (the client area is the whole grid) over the cube
// with Sales, Qty and Cost: Region and Product on the rows (or outside), Year and Quarter on the columns.
struct GridWorld : GridForm<> {
  explicit GridWorld(int facts = 2, bool row_dims = true)
      : GridForm({.data = every_combination_data(true),
                  .axes = grid_axes(row_dims ? da_vertical : da_outside, da_horizontal),
                  .facts = {"Sales", "Qty", "Cost"},
                  .shown_facts = facts,
                  .client_edge = false}) {}
  // The widest formatted value of the facts shown, in characters: the data column width is 6 px each + 8.
  int widest_chars() {
    size_t n = 0;
    for (int i = 0; i < grid->fact_entries(); ++i) n = std::max(n, view->WidestFactValue(grid->fact_entry(i)).size());
    return static_cast<int>(n);
  }
};

void expect_rect(const TRect& got, const TRect& want, const char* what) {
  EXPECT_EQ(got.left, want.left) << what;
  EXPECT_EQ(got.top, want.top) << what;
  EXPECT_EQ(got.right, want.right) << what;
  EXPECT_EQ(got.bottom, want.bottom) << what;
}
const TRect kEmpty(-1, -1, -1, -1);

TEST(GridSettings, ElementDefaultsFontsAndTags) {
  GridWorld w;
  TQuorinGrid* g = w.grid;
  EXPECT_EQ(w.view->slice_item().get_tag(), "TQuorinViewTQuorinGrid");
  EXPECT_EQ(g->GetElementColor(ge_Dim), vcl::clBtnFace);
  EXPECT_EQ(g->GetElementColor(ge_DimTitleDrag), vcl::clGreen);
  EXPECT_EQ(g->GetElementColor(ge_Total), 0x00DFFEFF);
  EXPECT_EQ(g->GetElementColor(ge_UnusedDataArea), vcl::clWindow)
      << "the control's colour when the defaults were taken";
  EXPECT_EQ(g->GetElementColor(ge_Control), g->Color());
  for (int i = ge_Dim; i <= ge_UnusedDataArea; ++i) EXPECT_FALSE(g->StoreElementColor(grid_element_t(i))) << i;
  g->SetElementColor(ge_UnusedDataArea, vcl::clYellow);
  EXPECT_EQ(g->data_grid()->Color(), vcl::clYellow) << "the unused data area colours the data grid";
  EXPECT_TRUE(g->StoreElementColor(ge_UnusedDataArea));
  g->SetElementColor(ge_Control, vcl::clAqua);
  EXPECT_EQ(g->Color(), vcl::clAqua);

  EXPECT_FALSE(g->StoreElementFont(ge_Title)) << "a font never read is not stored";
  EXPECT_TRUE(g->GetElementFont(ge_Title)->Style().Contains(vcl::fsBold));
  EXPECT_EQ(g->GetElementFont(ge_DimTitle)->Color(), vcl::clWindow);
  EXPECT_EQ(g->GetElementFont(ge_Data)->Name(), "MS Sans Serif");
  EXPECT_EQ(g->GetElementFont(ge_Data)->Height(), -11);
  EXPECT_FALSE(g->StoreElementFont(ge_Data));
  g->GetElementFont(ge_Data)->SetSize(12);
  EXPECT_TRUE(g->StoreElementFont(ge_Data));
  EXPECT_EQ(g->GetDataRowHeight(), 16 + 8) << "the largest of the data, total, grand total and dimension fonts";
  vcl::TFont scratch;
  try {
    g->DefaultElementFont(ge_DimTitleDrag, &scratch);
    ADD_FAILURE() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "unknown font element 3");
  }
  g->reset_visual_elements();
  EXPECT_EQ(g->GetDataRowHeight(), 19);
  EXPECT_EQ(g->GetElementColor(ge_UnusedDataArea), vcl::clAqua) << "defaults taken again from the control's colour";
  EXPECT_EQ(g->get_total_string(), "Totals");
  g->SetTotalsString("All");
  EXPECT_EQ(g->get_total_string(), "All");
}

// The drag colour, the outside bar, the data grid, the unused data area and the control have a colour but no font: asking for one raises, keeps nothing and allocates
// nothing that outlives the call (the leak check is the address sanitizer's, so a build without it skips that part).
TEST(GridSettings, ElementWithoutFontRaisesAndLeaksNothing) {
  GridWorld w;
  TQuorinGrid* g = w.grid;
#ifdef __SANITIZE_ADDRESS__
  const bool leaked_before = __lsan_do_recoverable_leak_check() != 0;
#endif
  for (grid_element_t index : {ge_DimTitleDrag, ge_DimOutside, ge_DataGrid, ge_UnusedDataArea, ge_Control}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        g->GetElementFont(index);
        ADD_FAILURE() << "no exception for " << int(index);
      } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), vcl::Format("unknown font element %d", {int(index)}));
      }
    }
    EXPECT_FALSE(g->StoreElementFont(index)) << "nothing kept for " << int(index);
  }
  EXPECT_THROW(g->GetElementFont(ge_Count), EOLAPParamOutOfRange);
  EXPECT_THROW(g->GetElementFont(grid_element_t(0xFF)), EOLAPParamOutOfRange);
#ifdef __SANITIZE_ADDRESS__
  if (leaked_before) GTEST_SKIP() << "the process leaked before the calls; the check would not tell";
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a font allocated for an element without one was lost";
#endif
}

// Row-heading widths and the data column width from the member texts, the totals text and the widest values.
TEST(GridLayout, WidthsFromTexts) {
  GridWorld w;
  // Inactive: the row buttons' default widths.
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{ButtonWidth(6), ButtonWidth(7)}));
  EXPECT_EQ(w.grid->default_data_width(), 64) << "captions \"Sales\", \"Qty\" are narrower than 64";
  // Without filter arrows the buttons are 15 + 4 narrower, and so are their columns.
  w.grid->SetAllow(ga_filter, false);
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{ButtonWidth(6) - 19, ButtonWidth(7) - 19}));
  w.grid->SetAllow(ga_filter, true);
  w.activate();
  // Members are one digit (6 + 8, plus the 14-pixel glyph room above the deepest level); "Totals" (36 + 8) is
  // wider, and each column is at least as wide as the button above it: "Region" 67, "Product" 74.
  ASSERT_EQ(w.grid->width_list().size(), 2u);
  EXPECT_EQ(w.grid->width_list()[0], ButtonWidth(6));
  EXPECT_EQ(w.grid->width_list()[1], ButtonWidth(7));
  for (TDimFilterItem* b : w.grid->dim_headers()) {
    if (b->view_dim()->Axis() != da_vertical) continue;
    EXPECT_EQ(b->Width(), b->get_def_width(true)) << b->view_dim()->FieldName() << ": the whole caption shows";
  }
  EXPECT_EQ(w.grid->default_data_width(), std::max(5 * kChar + 8, w.widest_chars() * kChar + 8));
  // Active without arrows the columns shrink with their buttons: Region 48, Product 55 ("Totals" needs 44).
  w.grid->SetAllow(ga_filter, false);
  EXPECT_EQ(w.grid->width_list(), (std::vector<int>{ButtonWidth(6) - 19, ButtonWidth(7) - 19}));
  EXPECT_EQ(w.grid->frames().r[cf_RowHeadings].right, w.grid->width_list()[0] + w.grid->width_list()[1] + 1);
  w.grid->SetAllow(ga_filter, true);
  w.grid->SetTotalsString("Grand and partial totals");  // 24 characters
  w.grid->UpdateAppearance();
  EXPECT_EQ(w.grid->width_list()[0], 24 * kChar + 8);
  // A user's width holds; a data column has at least 10 pixels.
  w.grid->SetRowHeadingWidth(1, 70);
  EXPECT_EQ(w.grid->width_list()[1], 70);
  w.grid->SetDataColumnWidth(3);
  EXPECT_EQ(w.grid->GetDataCellWidth(5), 10);
  // A rebuild of the buttons and facts starts the data columns at their computed width again; the row width
  // sized on its button stays.
  w.grid->UpdateAppearance();
  EXPECT_EQ(w.grid->DataColumnWidth(), -1);
  EXPECT_EQ(w.grid->width_list()[1], 70);
  w.grid->SetDataColumnWidth(3);
  w.grid->SetDataColumnWidth(-1);
  EXPECT_EQ(w.grid->GetDataCellWidth(5), w.grid->default_data_width());
  EXPECT_EQ(w.grid->GetDimCellWidth(7), 100) << "beyond the width list";
}

// Frames as a table of layouts. Client 450 x 250; all heights 11 + 8 = 19; bars 17.
TEST(GridLayout, FramesTable) {
  struct Case {
    const char* name;
    int facts;
    bool rows, title, outside;
    TRect f0, f1, f2, f3, f5, f9;
  };
  // Row headings as wide as their buttons, 67 ("Region") + 74 ("Product"): frame 2 ends at 142, frame 3 starts
  // at 143.
  // Frame 3's height: column levels 2 x 19 + dimension title 19 (+ fact titles 19) + 2.
  const Case cases[] = {
      {"default",
       2,
       true,
       true,
       true,
       {0, 0, 450, 20},
       {0, 21, 450, 41},
       {0, 42, 142, 250},
       {143, 42, 450, 119},
       {143, 120, 433, 233},
       {143, 101, -2, 119}},
      {"bare, one fact",
       1,
       true,
       false,
       false,
       kEmpty,
       {0, -1, 450, -1},
       {0, 0, 142, 250},
       {143, 0, 450, 58},
       {143, 59, 433, 233},
       kEmpty},
      {"no title",
       2,
       true,
       false,
       true,
       kEmpty,
       {0, 0, 450, 20},
       {0, 21, 142, 250},
       {143, 21, 450, 98},
       {143, 99, 433, 233},
       {143, 80, -2, 98}},
      {"no row dimensions",
       2,
       false,
       true,
       true,
       {0, 0, 450, 20},
       {0, 21, 450, 41},
       kEmpty,
       {0, 42, 450, 119},
       {0, 120, 433, 233},
       {0, 101, -2, 119}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridWorld w(c.facts, c.rows);
    w.grid->SetAllow(ga_title, c.title);
    w.grid->SetAllow(ga_dim_outside, c.outside);
    w.activate();
    const FramesRect f = w.grid->frames();
    expect_rect(f.r[cf_Title], c.f0, "title");
    expect_rect(f.r[cf_OutsideBar], c.f1, "outside bar");
    expect_rect(f.r[cf_RowHeadings], c.f2, "row block");
    expect_rect(f.r[cf_ColumnHeadings], c.f3, "column block");
    expect_rect(f.r[cf_DataArea], c.f5, "data area");
    expect_rect(f.r[cf_Unused], kEmpty, "never computed");
    expect_rect(f.r[cf_Header], kEmpty, "header");
    expect_rect(f.r[cf_Footer], kEmpty, "footer");
    // Frame 8: the column heading cells, from below the dimension titles to above the fact titles, as wide as
    // the data columns (7 column positions x the facts) but never beyond frame 3.
    const int dw = w.grid->default_data_width();
    const int cols = 7 * c.facts;
    const TRect f8(c.f3.left, c.f3.top + 19, std::min(c.f3.left + cols * dw, 450),
                   c.f3.bottom - (c.f9.top >= 0 ? 19 : 0));
    expect_rect(f.r[cf_ColumnCells], f8, "column heading cells");
    TRect f9 = c.f9;
    if (f9.right == -2) f9.right = f8.right;
    expect_rect(f.r[cf_FactTitles], f9, "fact title row");
    // Frame 6: the row heading cells start two pixels below frame 3, one data row per row position.
    const int row_positions = c.rows ? 3 * 2 + 3 + 1 : 1;
    if (c.rows) {
      expect_rect(
          f.r[cf_RowCells],
          TRect(0, c.f3.bottom + 2, c.f2.right, c.f3.bottom + 2 + std::min(c.f2.bottom - c.f2.top, 19 * row_positions)),
          "row heading cells");
    } else {
      expect_rect(f.r[cf_RowCells], kEmpty, "row heading cells");
    }
    expect_rect(f.r[cf_DataUsed], TRect(c.f5.left, c.f5.top, f8.right, f.r[cf_RowCells].bottom), "data cells");
    EXPECT_EQ(w.view->length(da_vertical), row_positions);
    // The data grid occupies the data area.
    EXPECT_EQ(w.grid->data_grid()->BoundsRect().left, c.f5.left);
    EXPECT_EQ(w.grid->data_grid()->BoundsRect().bottom, c.f5.bottom);
    ui::input_driver::SavePNG(w.grid, grid_artifact(std::string("layout_") + std::to_string(&c - cases)));
  }
}

// Three facts scrolled to data column 4: the first column position (columns 3-5) is partly out, and a point just
// inside frame 8 finds position 1 through the walk that starts one column left of the frame.
TEST(GridLayout, HitTestsWithPartlyScrolledPosition) {
  GridWorld w(3);
  w.activate();
  w.grid->TopLeft({4, 0});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->top_left().x, 4);
  CubeDrawInfo info;
  w.grid->GetDrawInfo(info);
  EXPECT_EQ(info.cols.span, 3);
  EXPECT_EQ(info.cols.start, 1);
  FramesRect f;
  w.grid->CalcDrawInfo(info, f);
  const int dw = w.grid->default_data_width();
  TRect r;
  vcl::TPoint cell;
  TDimAxis axis = da_vertical;
  uint8_t frame = cf_Title;
  // Level 1 (Quarter) row of the column headings.
  const int y = f.r[cf_ColumnCells].top + 19 + 5;
  EXPECT_EQ(w.grid->CalcCubeState({f.r[cf_ColumnCells].left + 1, y}, info, f, r, cell, axis, frame), cs_none);
  EXPECT_EQ(frame, cf_ColumnCells);
  EXPECT_EQ(axis, da_horizontal);
  EXPECT_EQ(cell.x, 1);
  EXPECT_EQ(cell.y, 1);
  EXPECT_EQ(r.right, f.r[cf_ColumnCells].left - dw + 3 * dw - 1) << "the cell began one column left of the frame";
  // The next position starts two columns in.
  w.grid->CalcCubeState({f.r[cf_ColumnCells].left + 2 * dw + 1, y}, info, f, r, cell, axis, frame);
  EXPECT_EQ(cell.x, 2);
  // Fact titles: the column under the point and its rectangle.
  w.grid->CalcCubeState({f.r[cf_FactTitles].left + dw + 5, f.r[cf_FactTitles].top + 2}, info, f, r, cell, axis, frame);
  EXPECT_EQ(frame, cf_FactTitles);
  EXPECT_EQ(cell.x, 5);
  EXPECT_EQ(r.left, f.r[cf_FactTitles].left + dw);
  EXPECT_EQ(r.right, f.r[cf_FactTitles].left + 2 * dw - 1);
  // Outside every frame but the title: nothing.
  EXPECT_EQ(w.grid->CalcCubeState({5, 5}, info, f, r, cell, axis, frame), cs_none);
  EXPECT_EQ(frame, cf_None);
}

// The expand/collapse button: a 10-pixel square 3 pixels into a section's first heading cell, never on the
// deepest level and not without AllowExpand.
TEST(GridLayout, ExpandButtonHits) {
  GridWorld w;
  w.activate();
  const FramesRect f = w.grid->frames();
  const int top = f.r[cf_RowCells].top;
  // Row heading cells: region 0 starts at the top (level 0, x 0..66), product 0 next to it (level 1).
  EXPECT_EQ(w.grid->CalcCubeState({3, top + 3}), cs_expand_button);
  EXPECT_EQ(w.grid->CalcCubeState({11, top + 11}), cs_expand_button);
  EXPECT_EQ(w.grid->CalcCubeState({12, top + 3}), cs_none) << "right of the square (the cell's rectangle starts at -1)";
  EXPECT_EQ(w.grid->CalcCubeState({3, top + 12}), cs_none) << "below the square";
  EXPECT_EQ(w.grid->CalcCubeState({3, top + 19 + 3}), cs_none) << "the second row is inside region 0's section";
  EXPECT_EQ(w.grid->CalcCubeState({67 + 3, top + 3}), cs_none) << "the deepest level has no button";
  w.grid->SetAllow(ga_expand, false);
  EXPECT_EQ(w.grid->CalcCubeState({3, top + 3}), cs_none);
}

// ---- painting ----

struct Painted {
  vcl::TDrawList list;
  explicit Painted(GridWorld& w) {
    ui::input_driver::Record(w.form, &list);
    w.grid->Invalidate();
    w.grid->data_grid()->Invalidate();
    ui::input_driver::Pump();
    ui::input_driver::Record(w.form, nullptr);
  }
  std::vector<const vcl::DrawRecord*> texts(const void* control, const TRect& within) const {
    std::vector<const vcl::DrawRecord*> out;
    for (const auto& r : list.Records)
      if (r.Op == vcl::DrawOp::Text && r.Control == control && r.Rect.left >= within.left &&
          r.Rect.right <= within.right && r.Rect.top >= within.top && r.Rect.bottom <= within.bottom)
        out.push_back(&r);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) {
      return a->Rect.top != b->Rect.top ? a->Rect.top < b->Rect.top : a->Rect.left < b->Rect.left;
    });
    return out;
  }
};

TEST(GridPaint, HeadingsFactTitlesAndCells) {
  GridWorld w;
  w.grid->SetTitle("Sales by region");
  w.activate();
  Painted p(w);
  const FramesRect f = w.grid->frames();
  // The title on its colour, in the bold title font, 4 pixels in.
  auto title = p.list.WithText("Sales by region");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_TRUE(title[0]->Bold);
  EXPECT_EQ(title[0]->RequestedBackground, vcl::clBtnFace);
  EXPECT_EQ(title[0]->Rect.left, 4);
  // The fact title row repeats both captions per column group, left to right, on HeadingBkColor.
  auto facts = p.texts(w.grid, f.r[cf_FactTitles]);
  ASSERT_GE(facts.size(), 4u);
  for (size_t i = 0; i < facts.size(); ++i) {
    EXPECT_EQ(facts[i]->Text, i % 2 ? "Qty" : "Sales") << i;
    EXPECT_EQ(facts[i]->RequestedBackground, w.grid->GetElementColor(ge_Heading));
  }
  // Column headings: Year 0 over its quarters and their total, in the upper row; quarters in the lower row.
  auto heads = p.texts(w.grid, f.r[cf_ColumnCells]);
  std::vector<std::string> upper, lower;
  for (auto* r : heads) (r->Rect.top < f.r[cf_ColumnCells].top + 19 ? upper : lower).push_back(r->Text);
  ASSERT_GE(upper.size(), 1u);
  EXPECT_EQ(upper[0], "0");
  ASSERT_GE(lower.size(), 3u);
  EXPECT_EQ(lower[0], "0");
  EXPECT_EQ(lower[1], "1");
  EXPECT_EQ(lower[2], "Totals") << "the year's total spans the quarter level";
  // Row headings: regions at the top of their sections, products, their totals, and the grand total.
  const TRect rows_area(0, f.r[cf_DataArea].top, f.r[cf_RowHeadings].right, f.r[cf_DataArea].bottom);
  std::vector<std::string> level0, level1;
  for (auto* r : p.texts(w.grid, rows_area)) (r->Rect.left < 67 ? level0 : level1).push_back(r->Text);
  ASSERT_GE(level0.size(), 2u);
  EXPECT_EQ(level0[0], "0");
  EXPECT_EQ(level0[1], "1");
  ASSERT_GE(level1.size(), 3u);
  EXPECT_EQ(level1[0], "0");
  EXPECT_EQ(level1[1], "1");
  EXPECT_EQ(level1[2], "Totals");
  // Expanded sections show glyph 1 of the squeeze strip (a minus) at the cell's top-left + 2.
  int glyphs = 0;
  for (const auto& r : p.list.Records)
    if (r.Op == vcl::DrawOp::TransparentBlt && r.Control == w.grid && r.Rect.left == 2 &&
        r.Rect.top == f.r[cf_DataArea].top + 2)
      ++glyphs;
  EXPECT_EQ(glyphs, 1);
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {2 + 4, f.r[cf_DataArea].top + 2 + 4}), vcl::ColorToRGB(vcl::clBlack))
      << "the minus";
  EXPECT_NE(ui::input_driver::PixelAt(w.grid, {2 + 4, f.r[cf_DataArea].top + 2 + 2}), vcl::ColorToRGB(vcl::clBlack))
      << "no plus";

  // Every data cell the grid shows carries the view's text, right-aligned 3 pixels in, on its kind's colour.
  vcl::TCustomGrid* dg = w.grid->data_grid();
  int checked = 0;
  for (int row = 0; row < w.view->length(da_vertical); ++row)
    for (int col = 0; col < w.view->length(da_horizontal) * 2; ++col) {
      const TRect cr = dg->CellRect(col, row);
      if (cr.IsEmpty() || cr.right > dg->ClientWidth() || cr.bottom > dg->ClientHeight()) continue;
      TCellType type;
      const std::string want = w.view->FactStrValue(w.grid->fact_entry(col % 2), col / 2, row, type, psNone);
      auto got = p.texts(dg, cr);
      ASSERT_EQ(got.size(), 1u) << col << "," << row;
      EXPECT_EQ(got[0]->Text, want);
      EXPECT_EQ(got[0]->Rect.right, cr.right - 3);
      const grid_element_t e = type == ct_Total ? ge_Total : type == ct_GrandTotal ? ge_GrandTotal : ge_Data;
      EXPECT_EQ(got[0]->RequestedBackground, w.grid->GetElementColor(e));
      ++checked;
    }
  EXPECT_GE(checked, 20);
  ui::input_driver::SavePNG(w.form, grid_artifact("pivot"));
}

// The grand total cell, scrolled into view, against SQLite's sum of all records.
TEST(GridPaint, GrandTotalAgainstSqlite) {
  GridWorld w;
  w.activate();
  w.grid->SetElementColor(ge_GrandTotal, vcl::clAqua);
  const int rows = w.view->length(da_vertical), cols = w.view->length(da_horizontal) * 2;
  w.grid->TopLeft({cols - 2, rows - 1});
  ui::input_driver::Pump();
  Painted p(w);
  vcl::TCustomGrid* dg = w.grid->data_grid();
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  for (int k = 0; k < 2; ++k) {
    const TRect cr = dg->CellRect(cols - 2 + k, rows - 1);
    ASSERT_FALSE(cr.IsEmpty());
    auto got = p.texts(dg, cr);
    ASSERT_EQ(got.size(), 1u);
    std::string digits;
    for (char ch : got[0]->Text)
      if (ch != ',') digits += ch;
    EXPECT_DOUBLE_EQ(std::stod(digits), sql.value(k == 0 ? "SELECT SUM(f0) FROM r" : "SELECT SUM(f1) FROM r"));
    EXPECT_EQ(got[0]->RequestedBackground, vcl::clAqua);
    EXPECT_EQ(got[0]->Rect.right, cr.right - 3);
    EXPECT_EQ(ui::input_driver::PixelAt(dg, {cr.left + 1, cr.top + 1}), vcl::ColorToRGB(vcl::clAqua));
  }
  ui::input_driver::SavePNG(w.form, grid_artifact("grand_total"));
}

// Scrolled by one data column with two facts: the first visible column heading is partly out, so it shows the
// "3" arrow and has no left line; scrolled down by one row, the region shows the "5" arrow.
TEST(GridPaint, ScrollSymbols) {
  GridWorld w;
  w.activate();
  w.grid->TopLeft({1, 1});
  ui::input_driver::Pump();
  Painted p(w);
  const FramesRect f = w.grid->frames();
  int left_arrows = 0, up_arrows = 0;
  for (const auto& r : p.list.Records) {
    if (r.Op != vcl::DrawOp::Text || r.FontName != "Marlett") continue;
    if (r.Text == "3" && r.Rect.top >= f.r[cf_ColumnCells].top && r.Rect.left < f.r[cf_ColumnCells].left + 15)
      ++left_arrows;
    if (r.Text == "5" && r.Rect.left < 15 && r.Rect.top < f.r[cf_DataArea].top + 15) ++up_arrows;
  }
  EXPECT_EQ(left_arrows, 2) << "year 0 and quarter 0 both began left of the painted part";
  EXPECT_EQ(up_arrows, 1) << "region 0 began above; product 1 starts at the top row itself";
  // No white left line at the frame's left edge of the first column heading.
  for (const auto& r : p.list.Records)
    if (r.Op == vcl::DrawOp::Line && r.Control == w.grid && r.Requested == vcl::clWhite && r.Points.size() == 2 &&
        r.Points[0].x == f.r[cf_ColumnHeadings].left && r.Points[1].x == f.r[cf_ColumnHeadings].left &&
        r.Points[0].y > f.r[cf_ColumnCells].top && r.Points[0].y < f.r[cf_FactTitles].top - 2) {
      ADD_FAILURE() << r.Describe();
    }
  ui::input_driver::SavePNG(w.form, grid_artifact("scrolled"));
}

// A collapsed region shows glyph 0 (a box with a plus), reaches over the product level and has no total row.
TEST(GridPaint, CollapsedSection) {
  GridWorld w;
  w.form->SetBounds(0, 0, 470, 440);
  w.grid->SetBounds(0, 0, 450, 400);
  w.activate();
  const int before = w.view->length(da_vertical);
  w.view->squeeze_axis(da_vertical, 0, 0, sm_Toggle);
  ui::input_driver::Pump();
  EXPECT_EQ(w.view->length(da_vertical), before - 2) << "region 0's two products and its total become one row";
  Painted p(w);
  const FramesRect f = w.grid->frames();
  const TRect rows_area(0, f.r[cf_DataArea].top, f.r[cf_RowHeadings].right, f.r[cf_DataArea].bottom);
  int totals = 0;
  for (auto* r : p.texts(w.grid, rows_area)) totals += r->Text == "Totals";
  EXPECT_EQ(totals, 3) << "regions 1 and 2 keep their totals; the grand total";
  // The collapsed region's cell reaches over the product level: its row shows one heading text.
  int first_row = 0;
  for (auto* r : p.texts(w.grid, TRect(0, f.r[cf_DataArea].top, f.r[cf_RowHeadings].right, f.r[cf_DataArea].top + 19)))
    first_row += !r->Text.empty();
  EXPECT_EQ(first_row, 1);
  // The plus of the squeeze strip: a vertical stroke in the glyph at the first row.
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {2 + 4, f.r[cf_DataArea].top + 2 + 2}), vcl::ColorToRGB(vcl::clBlack));
  ui::input_driver::SavePNG(w.form, grid_artifact("collapsed"));
}

TEST(GridPaint, UnusedDataAreaWithoutView) {
  GridWorld w;
  w.grid->SetElementColor(ge_UnusedDataArea, vcl::clYellow);
  Painted p(w);
  EXPECT_FALSE(w.grid->data_grid()->Visible());
  const FramesRect f = w.grid->frames();
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {f.r[cf_DataArea].left + 10, f.r[cf_DataArea].top + 10}),
            vcl::ColorToRGB(vcl::clYellow));
  // The title and outside bar still paint.
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {200, 10}), vcl::ColorToRGB(vcl::clBtnFace));
  ui::input_driver::SavePNG(w.form, grid_artifact("inactive"));
}

// A view that goes inactive (a table or cube file being loaded in its place) leaves none of its headings behind:
// the row-heading column is painted in the control's colour.
TEST(GridPaint, GoingInactiveLeavesNoOldHeadings) {
  GridWorld w;
  w.activate();
  const FramesRect f = w.grid->frames();
  const vcl::TPoint in_heading{w.grid->width_list()[0] - 10, f.r[cf_RowCells].top + 4};  // right of the text "0"
  ASSERT_EQ(ui::input_driver::PixelAt(w.grid, in_heading), vcl::ColorToRGB(w.grid->GetElementColor(ge_Dim)));
  w.view->set_active(false);
  ui::input_driver::Pump();
  EXPECT_FALSE(w.grid->data_grid()->Visible());
  ASSERT_TRUE(w.grid->frames().r[cf_RowHeadings].Contains(in_heading));
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, in_heading), vcl::ColorToRGB(w.grid->Color()));
  ui::input_driver::SavePNG(w.form, grid_artifact("went_inactive"));
}

// ---- element fonts ----

TDimFilterItem* button_of(GridWorld& w, const std::string& name) {
  for (TDimFilterItem* b : w.grid->dim_headers())
    if (b && b->has_view_dim() && b->view_dim()->FieldName() == name) return b;
  return nullptr;
}

// A view dimension's caption given while the grid shows it reaches its button, which grows to show it whole.
TEST(GridButtons, CaptionChangesReachTheButtons) {
  GridWorld w;
  w.activate();
  TDimFilterItem* region = button_of(w, "Region");
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetText(), "Region");
  const int before = region->Width();
  w.view->Dims()->Find("Region", true)->set_caption("Sales region of the year");
  ui::input_driver::Pump();
  EXPECT_EQ(region->GetText(), "Sales region of the year");
  EXPECT_EQ(region->Width(), region->get_def_width(true));
  EXPECT_GT(region->Width(), before);
  w.view->Dims()->Find("Region", true)->set_caption("");
  ui::input_driver::Pump();
  EXPECT_EQ(region->GetText(), "Region") << "no caption: the field name";
}

// The element fonts are watched: a change made through the font object lays the grid out again and repaints what
// shows it; the dimension title and filter fonts reach the buttons first.
TEST(GridFonts, ChangesRelayoutAndReachTheButtons) {
  GridWorld w;
  w.activate();
  TDimFilterItem* region = button_of(w, "Region");
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->Height(), 19);
  vcl::TDrawList list;
  ui::input_driver::Record(w.form, &list);
  w.grid->GetElementFont(ge_DimTitle)->SetSize(14);  // |Height| 19: 11 pixels a bold character
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form, nullptr);
  EXPECT_EQ(region->Font()->Size(), 14) << "the buttons take the dimension title font";
  EXPECT_EQ(w.grid->GetDimTitleHeight(), 27);
  EXPECT_EQ(region->Height(), 27);
  // Caption 6 x 11, 4 of gap, the filter button (27 - 4) and 6 of border; the column is as wide as its button.
  EXPECT_EQ(region->Width(), 6 * 11 + 4 + 23 + 6);
  EXPECT_EQ(w.grid->width_list()[0], region->Width());
  EXPECT_EQ(w.grid->frames().r[cf_OutsideBar].bottom, 20 + 27 + 2) << "the outside bar grew with the title height";
  bool redrawn = false;
  for (const auto* r : list.WithText("Region"))
    if (r->Control == region && r->FontHeight == 19) redrawn = true;
  EXPECT_TRUE(redrawn) << list.Dump();
  bool resized = false;
  for (const auto& r : list.Records)
    if (r.Control == region && r.Op == vcl::DrawOp::FillRect && r.Rect.Height() >= 27 - 2 &&
        r.Rect.Width() >= region->Width() - 23 - 4)
      resized = true;
  EXPECT_TRUE(resized) << "the button painted at its new size";

  // The filter font's handler pushes the grid's appearance to the buttons too.
  region->SetColor(vcl::clRed);
  w.grid->GetElementFont(ge_DimFilter)->SetSize(10);
  EXPECT_EQ(region->Color(), w.grid->GetElementColor(ge_DimTitle));

  // The data font: the cells repainted in its colour, then taller rows.
  auto data_texts = [&](vcl::TColor color, int height) {
    list.Clear();
    ui::input_driver::Record(w.form, &list);
    w.grid->GetElementFont(ge_Data)->SetColor(color);
    w.grid->GetElementFont(ge_Data)->SetHeight(-height);
    ui::input_driver::Pump();
    ui::input_driver::Record(w.form, nullptr);
    int n = 0;
    for (const auto* r : list.Of(vcl::DrawOp::Text))
      if (r->Control == w.grid->data_grid() && r->Requested == color && r->FontHeight == height) ++n;
    return n;
  };
  EXPECT_GT(data_texts(vcl::clRed, 11), 0) << "a colour alone repaints the cells";
  EXPECT_GT(data_texts(vcl::clBlue, 16), 0);
  EXPECT_EQ(w.grid->GetDataRowHeight(), 16 + 8);
  EXPECT_EQ(w.grid->data_grid()->DefaultRowHeight(), 16 + 8 - 1);
}

// ---- auto size ----

// With AutoSize the grid takes the width its contents need: the title, the buttons of each bar, the data columns
// of every column position beside the row headings and the vertical scroll bar, and 10 pixels. The height stays.
TEST(GridAutoSize, TakesTheWidthOfItsContents) {
  GridWorld w;
  w.activate();
  const int entries = w.grid->fact_entries();
  const int contents = w.view->length(da_horizontal) * entries * w.grid->GetDataCellWidth(0) + w.grid->width_list()[0] +
                       w.grid->width_list()[1] + w.grid->VertScrollBar()->Width();
  const int height = w.grid->Height();
  w.grid->SetAutoSize(true);
  EXPECT_EQ(w.grid->Width(), contents + 10);
  EXPECT_EQ(w.grid->Height(), height);
  EXPECT_FALSE(w.grid->DoubleBuffered());
  // A width asked for gives way, and layouts do not add their margin again.
  w.grid->SetBounds(0, 0, 300, height);
  w.grid->LayoutChanged(0, true);
  w.grid->LayoutChanged(0, true);
  EXPECT_EQ(w.grid->Width(), contents + 10);
  // Nothing while an update is open; its end sizes the grid.
  w.grid->begin_update();
  w.grid->SetBounds(0, 0, 300, height);
  EXPECT_EQ(w.grid->Width(), 300);
  w.grid->end_update();
  EXPECT_EQ(w.grid->Width(), contents + 10);
  // A title wider than everything else decides (bold 8 point: 7 pixels a character); past the desktop's width the
  // grid paints double-buffered.
  w.grid->SetTitle(std::string(200, 'W'));
  EXPECT_EQ(w.grid->Width(), 200 * 7 + 10);
  EXPECT_TRUE(w.grid->DoubleBuffered());
  w.grid->SetTitle("");
  EXPECT_EQ(w.grid->Width(), contents + 10);
  EXPECT_FALSE(w.grid->DoubleBuffered());
  // Aligned to the top, the parent gives the width; the double buffer still follows it.
  w.form->SetBounds(0, 0, 1500, 290);
  w.grid->SetAlign(vcl::alTop);
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->Width(), w.form->ClientWidth());
  EXPECT_TRUE(w.grid->DoubleBuffered());
  w.form->SetBounds(0, 0, 600, 290);
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->Width(), w.form->ClientWidth());
  EXPECT_FALSE(w.grid->DoubleBuffered());
  // Without AutoSize a width holds.
  w.grid->SetAlign(vcl::alNone);
  w.grid->SetAutoSize(false);
  w.grid->SetBounds(0, 0, 320, height);
  EXPECT_EQ(w.grid->Width(), 320);
}

// The fact list: one entry per visible, named view fact. The view itself refuses a second fact of a name.
TEST(GridSettings, FactEntries) {
  GridWorld w(3);
  w.view->Facts()->Items(1)->set_visible(false);
  w.view->Facts()->Add("");
  w.grid->UpdateAppearance();
  ASSERT_EQ(w.grid->fact_entries(), 2);
  EXPECT_EQ(w.grid->fact_entry(0)->FieldName(), "Sales");
  EXPECT_EQ(w.grid->fact_entry(1)->FieldName(), "Cost");
  expect_res_error([&] { w.view->Facts()->Add("Sales"); }, 11);
}

// The picture a person looks at: real fonts (pango), widths measured in them, the same texts in the same places.
TEST(GridPaint, PangoPicture) {
  GridWorld w;
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  w.grid->SetTitle("Sales by region and quarter");
  w.activate();
  w.grid->UpdateAppearance();
  Painted p(w);
  vcl::TCustomGrid* dg = w.grid->data_grid();
  const TRect cr = dg->CellRect(0, 0);
  auto got = p.texts(dg, cr);
  ASSERT_EQ(got.size(), 1u);
  TCellType type;
  EXPECT_EQ(got[0]->Text, w.view->FactStrValue(w.grid->fact_entry(0), 0, 0, type, psNone));
  EXPECT_LE(got[0]->Rect.right, cr.right - 3);
  EXPECT_EQ(p.list.WithText("Totals").empty(), false);
  ui::input_driver::SavePNG(w.form, grid_artifact("pango"));
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

}  // namespace
}  // namespace slice_test
