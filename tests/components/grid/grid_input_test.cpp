// The pivot grid driven as a user drives it: column edges dragged with the mouse (the exclusive-or line, Esc and
// the right button cancelling), the cursor over edges and expand buttons, expand/collapse clicks, keys moving the
// data grid, the scroll bars following and scrolling it (thumb positions past 65535 included), the layout bits
// and their signature, the dimension scrollers. Everything goes through the input router; widths and frames come
// from the fixed text metrics.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "components/grid/grid_pivot.h"
#include "components/grid/quorin_grid.h"
#include "olap/query/view.h"
#include "support/grid_form.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/input_driver.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/text_backend.h"

namespace slice_test {
namespace {

using vcl::TPoint;
using vcl::TRect;

// A grid on a shown form over the small cube: Region and Product on the rows, Year and Quarter on the columns
// (or none), `facts` facts.
struct World : GridForm<> {
  explicit World(int facts = 2, bool col_dims = true, VXOLAP::testing::CubeData data = every_combination_data(),
                 std::vector<std::string> dims = {"Region", "Product", "Year", "Quarter"}, bool activate = true)
      : GridForm({.data = std::move(data),
                  .dims = dims,
                  .axes = axes_of(dims.size(), col_dims),
                  .shown_facts = facts,
                  .activate = activate}) {}
  FramesRect frames() const { return grid->frames(); }
  vcl::TCustomGrid* data_grid() const { return grid->data_grid(); }
  // The first two dimensions on the rows, the rest on the columns or outside.
  static std::vector<TDimAxis> axes_of(size_t dims, bool col_dims) {
    std::vector<TDimAxis> axes(dims, col_dims ? da_horizontal : da_outside);
    axes[0] = axes[1] = da_vertical;
    return axes;
  }
};

// The bytes of the form's backing store, as they are now.
std::vector<unsigned char> surface_bytes(const vcl::TControl* control) {
  cairo_surface_t* s = vcl::BackingSurface(control);
  if (!s) return {};
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const size_t n = size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s));
  return std::vector<unsigned char>(data, data + n);
}

// ---- column sizing ----

// The fact title row holds the data column edges: the cursor turns into the splitter there, a press starts the
// line, a move drags it (drawn in exclusive-or, so erasing it restores every byte), Esc leaves the width and the
// surface as they were, and a release sizes every data column.
TEST(GridSizing, DataColumnEdgeLineEscAndRelease) {
  World w;
  const FramesRect f = w.frames();
  const int dw = w.grid->GetDataCellWidth(0);
  const int y = f.r[cf_FactTitles].top + 5;
  const int edge = f.r[cf_FactTitles].left + dw;  // the first pixel of the second column
  ui::input_driver::MoveTo(w.grid, TPoint{edge + 1, y});
  EXPECT_EQ(ui::input_driver::CurrentCursor(), vcl::crHSplit);
  ui::input_driver::MoveTo(w.grid, TPoint{edge + 6, y});
  EXPECT_NE(ui::input_driver::CurrentCursor(), vcl::crHSplit) << "3 pixels or more from the edge";

  // Esc: the line comes and goes, nothing else changes.
  ui::input_driver::Pump();
  const std::vector<unsigned char> before = surface_bytes(w.grid);
  ASSERT_FALSE(before.empty());
  vcl::TDrawList list;
  ui::input_driver::Record(w.form, &list);
  ui::input_driver::MouseDown(w.grid, TPoint{edge, y});
  ASSERT_TRUE(w.grid->sizing_active());
  EXPECT_EQ(w.grid->sizing_descriptor().kind, 1);
  EXPECT_EQ(w.grid->sizing_descriptor().left, f.r[cf_FactTitles].left);
  EXPECT_EQ(w.grid->sizing_descriptor().start, edge);
  EXPECT_EQ(w.grid->sizing_descriptor().index, w.grid->fact_entry(0)->Index());
  ui::input_driver::Pump();  // a running program keeps painting while the mouse moves
  ui::input_driver::MoveTo(w.grid, TPoint{edge + 30, y});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->sizing_descriptor().delta, 30);
  EXPECT_NE(surface_bytes(w.grid), before) << "the line shows";
  // The line at the dragged edge: 3 pixels wide over the height of the data grid.
  const TRect dg = w.data_grid()->BoundsRect();
  bool line = false;
  for (const auto& r : list.Records)
    if (r.Op == vcl::DrawOp::PatBlt && r.Rect == TRect(edge + 30 - 1, dg.top, edge + 30 + 2, dg.bottom)) line = true;
  EXPECT_TRUE(line) << list.Dump();
  EXPECT_EQ(ui::input_driver::CurrentCursor(), vcl::crHSplit) << "the splitter stays while the line moves";
  ui::input_driver::Press(VK_ESCAPE);
  ui::input_driver::Record(w.form, nullptr);
  EXPECT_FALSE(w.grid->sizing_active());
  EXPECT_EQ(surface_bytes(w.grid), before) << "Esc leaves every byte as it was";
  ui::input_driver::MouseUp(w.grid, TPoint{edge + 30, y});
  EXPECT_EQ(w.grid->DataColumnWidth(), -1) << "the release after Esc sizes nothing";
  ui::input_driver::Pump();
  EXPECT_EQ(surface_bytes(w.grid), before);

  // A drag to 25 pixels right of the edge: every data column takes the new width, the data grid too.
  ui::input_driver::Drag(w.grid, TPoint{edge, y}, w.grid, TPoint{edge + 25, y});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->DataColumnWidth(), dw + 25);
  EXPECT_EQ(w.grid->GetDataCellWidth(7), dw + 25);
  EXPECT_EQ(w.data_grid()->DefaultColWidth(), dw + 25 - 1) << "the grid line takes the last pixel";
  EXPECT_EQ(w.frames().r[cf_ColumnCells].right,
            std::min<int>(f.r[cf_ColumnCells].left + 14 * (dw + 25), f.r[cf_ColumnHeadings].right));
  ui::input_driver::SavePNG(w.form, grid_artifact("sized"));
}

// What a release gives, by where it ends: never narrower than 10 pixels, the automatic width when the edge went
// left of the column; a right press or a double click cancels.
TEST(GridSizing, DataColumnReleaseTable) {
  World w;
  const int y = w.frames().r[cf_FactTitles].top + 5;
  const int left = w.frames().r[cf_FactTitles].left;  // the first visible column's left edge
  const int dw = w.grid->GetDataCellWidth(0);
  struct Case {
    const char* name;
    int to;  // release x, relative to the column's left edge
    int want;
  };
  const Case cases[] = {
      {"wider", dw + 40, dw + 40},     {"narrower", 30, 30}, {"below the minimum", 4, 10}, {"on its left edge", 0, -1},
      {"left of the column", -20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.grid->SetDataColumnWidth(dw + 10);
    ui::input_driver::Pump();
    const int edge = left + dw + 10;
    ui::input_driver::Drag(w.grid, TPoint{edge, y}, w.grid, TPoint{left + c.to, y});
    EXPECT_EQ(w.grid->DataColumnWidth(), c.want);
  }
  // A right press while dragging cancels: the release sizes nothing.
  w.grid->SetDataColumnWidth(dw + 10);
  ui::input_driver::Pump();
  vcl::AdvanceVirtualTime(1000);  // not a double click with the last drag's press
  ui::input_driver::MouseDown(w.grid, TPoint{left + dw + 10, y});
  ASSERT_TRUE(w.grid->sizing_active());
  ui::input_driver::MoveTo(w.grid, TPoint{left + 70, y});
  ui::input_driver::MouseDown(w.grid, TPoint{left + 70, y}, vcl::mbRight);
  EXPECT_FALSE(w.grid->sizing_active());
  ui::input_driver::MouseUp(w.grid, TPoint{left + 70, y}, vcl::mbRight);
  ui::input_driver::MouseUp(w.grid, TPoint{left + 70, y});
  EXPECT_EQ(w.grid->DataColumnWidth(), dw + 10);
}

// With one fact there is no fact title row: the edges are in the deepest column-heading row.
TEST(GridSizing, OneFactSizesInTheDeepestHeadingRow) {
  World w(1);
  const FramesRect f = w.frames();
  EXPECT_EQ(f.r[cf_FactTitles], TRect(-1, -1, -1, -1));
  const int dw = w.grid->GetDataCellWidth(0);
  const int edge = f.r[cf_ColumnCells].left + 2 * dw;
  ui::input_driver::MoveTo(w.grid, TPoint{edge, f.r[cf_ColumnCells].top + 3});
  EXPECT_NE(ui::input_driver::CurrentCursor(), vcl::crHSplit) << "the upper heading row has no edges";
  ui::input_driver::Drag(w.grid, TPoint{edge, f.r[cf_ColumnCells].bottom - 4}, w.grid,
                         TPoint{edge - dw + 50, f.r[cf_ColumnCells].bottom - 4});
  EXPECT_EQ(w.grid->DataColumnWidth(), 50) << "the second column was sized from its left edge";
  EXPECT_FALSE(w.grid->sizing_active());
}

// Row-heading columns: their edges under the row-dimension buttons and in the row headings; the narrowest is the
// button without its caption (filter button 19 - 4 + 6); a release left of the column gives the automatic width.
TEST(GridSizing, RowHeadingEdges) {
  World w;
  const FramesRect f = w.frames();
  ASSERT_EQ(w.grid->width_list().size(), 2u);
  const int w0 = w.grid->width_list()[0], w1 = w.grid->width_list()[1];
  const int y = f.r[cf_RowCells].top + 5;
  ui::input_driver::MoveTo(w.grid, TPoint{w0 - 1, y});
  EXPECT_EQ(ui::input_driver::CurrentCursor(), vcl::crHSplit);
  ui::input_driver::MoveTo(w.grid, TPoint{w0 - 4, y});
  EXPECT_NE(ui::input_driver::CurrentCursor(), vcl::crHSplit);
  // The second level's edge, grabbed in the button row above the headings.
  ui::input_driver::Drag(w.grid, TPoint{w0 + w1, f.r[cf_DataArea].top - 10}, w.grid, TPoint{w0 + w1 + 30, y});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->width_list()[1], w1 + 30);
  EXPECT_EQ(w.frames().r[cf_RowHeadings].right, w0 + w1 + 30 + 1);
  EXPECT_EQ(w.data_grid()->Left(), w0 + w1 + 30 + 2) << "the data grid moved right with the headings";
  ui::input_driver::Drag(w.grid, TPoint{w0, y}, w.grid, TPoint{3, y});
  EXPECT_EQ(w.grid->width_list()[0], w.grid->row_heading_min_width());
  EXPECT_EQ(w.grid->row_heading_min_width(), 21);
  const int narrow = w.grid->width_list()[0];
  ui::input_driver::Drag(w.grid, TPoint{narrow, y}, w.grid, TPoint{narrow - 40, y});
  EXPECT_EQ(w.grid->width_list()[0], w0) << "automatic again";
  ui::input_driver::SavePNG(w.form, grid_artifact("row_headings_sized"));
}

// A dimension button hands its mouse to the grid (as the grid's buttons do): a press on its right edge starts the
// sizing of the row-heading column under it, in the grid's coordinates, and the grid follows the drag.
class ForwardingButton : public vcl::TGraphicControl {
 public:
  ForwardingButton(vcl::TComponent* owner, TQuorinGrid* grid) : vcl::TGraphicControl(owner), grid_(grid) {}

 protected:
  void MouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) override {
    if (!grid_->mouse_down(this, b, s, x, y)) vcl::TGraphicControl::MouseDown(b, s, x, y);
  }
  void MouseMove(vcl::TShiftState s, int x, int y) override {
    if (!grid_->mouse_move(this, s, x, y)) vcl::TGraphicControl::MouseMove(s, x, y);
  }
  void MouseUp(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) override {
    if (!grid_->mouse_up(this, b, s, x, y)) vcl::TGraphicControl::MouseUp(b, s, x, y);
  }

 private:
  TQuorinGrid* grid_;
};

TEST(GridSizing, FromADimensionButton) {
  World w;
  const FramesRect f = w.frames();
  const int w0 = w.grid->width_list()[0];
  const int dh = w.grid->GetDimTitleHeight();
  auto* button = new ForwardingButton(w.form, w.grid);
  button->SetParent(w.grid);
  button->SetBounds(0, f.r[cf_DataArea].top - dh, w0, dh);  // where the first row dimension's button stands
  ui::input_driver::Pump();
  ui::input_driver::Drag(button, TPoint{w0 - 1, 5}, button, TPoint{w0 + 29, 5});
  EXPECT_FALSE(w.grid->sizing_active());
  EXPECT_EQ(w.grid->width_list()[0], w0 + 29) << "the edge goes where the pointer is released";
  EXPECT_EQ(GetCapture(), nullptr) << "the grid let the mouse go";
  // Away from the edge the button keeps its press.
  ui::input_driver::Drag(button, TPoint{w0 / 2, 5}, button, TPoint{w0 / 2 + 20, 5});
  EXPECT_EQ(w.grid->width_list()[0], w0 + 29);
}

// ---- expand and collapse ----

TEST(GridInput, ExpandButtonClicks) {
  World w;
  const int rows = w.view->length(da_vertical);
  const FramesRect f = w.frames();
  const TPoint region0{5, f.r[cf_RowCells].top + 5};
  ui::input_driver::MoveTo(w.grid, region0);
  EXPECT_EQ(ui::input_driver::CurrentCursor(), vcl::crHandPoint);
  ui::input_driver::Click(w.grid, region0);
  ui::input_driver::Pump();
  EXPECT_EQ(w.view->length(da_vertical), rows - 2) << "region 0 collapsed into one row";
  ui::input_driver::Click(w.grid, region0);
  ui::input_driver::Pump();
  EXPECT_EQ(w.view->length(da_vertical), rows);
  // Ctrl: the whole level.
  ui::input_driver::Click(w.grid, region0, vcl::TShiftState{vcl::ssCtrl});
  ui::input_driver::Pump();
  EXPECT_EQ(w.view->length(da_vertical), 3 + 1) << "three regions and the grand total";
  ui::input_driver::SavePNG(w.form, grid_artifact("level_collapsed"));
  // The deepest level has no button; a double click is not a second toggle.
  ui::input_driver::Click(w.grid, region0, vcl::TShiftState{vcl::ssCtrl});
  ui::input_driver::Pump();
  ui::input_driver::Click(w.grid, TPoint{w.grid->width_list()[0] + 5, f.r[cf_RowCells].top + 5});
  ui::input_driver::Pump();
  EXPECT_EQ(w.view->length(da_vertical), rows);
}

// ---- messages, focus and keys ----

TEST(GridInput, MessagesFocusAndKeys) {
  World w;
  vcl::TCustomGrid* dg = w.data_grid();
  EXPECT_EQ(SendMessage(w.grid->Handle(), WM_GETDLGCODE, 0, 0), 17);
  EXPECT_EQ(SendMessage(dg->Handle(), WM_GETDLGCODE, 0, 0), 5);
  EXPECT_EQ(w.grid->Perform(CM_DESIGNHITTEST, 0, 0), 0);
  // The client area without the scroll-bar strips, in screen coordinates.
  RECT r{};
  EXPECT_EQ(SendMessage(w.grid->Handle(), OCM_GETCLIENTRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);
  const TPoint o = w.grid->ClientToScreen(TPoint{0, 0});
  const int cw = w.grid->ClientWidth(), ch = w.grid->ClientHeight();
  EXPECT_EQ(TRect(r), TRect(o.x, o.y, o.x + cw - 17 + 1, o.y + ch - 17 + 1));
  // A press on the grid's own area hands the focus to the data grid.
  ui::input_driver::Click(w.grid, TPoint{200, 10});
  EXPECT_TRUE(dg->Focused());
  // Keys typed in the data cells reach the grid's OnKeyDown with the grid as Sender.
  std::vector<std::pair<vcl::TObject*, uint16_t>> keys;
  struct Sink {
    std::vector<std::pair<vcl::TObject*, uint16_t>>* keys;
    void on(vcl::TObject* s, uint16_t& k, vcl::TShiftState) { keys->push_back({s, k}); }
  } sink{&keys};
  w.grid->OnKeyDown = vcl::TKeyEvent(&sink, &Sink::on);
  ui::input_driver::Press('A');
  ui::input_driver::Press(VK_ESCAPE);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, w.grid);
  EXPECT_EQ(keys[0].second, 'A');
  EXPECT_EQ(keys[1].second, VK_ESCAPE) << "Esc is no dialog key here";
  // Scroll messages to the grid's window go to the data grid.
  SendMessage(w.grid->Handle(), WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(dg->LeftCol(), 1);
  EXPECT_EQ(w.grid->top_left().x, 1);
}

// Over the scroll bars the grid's own cursor shows; the data grid takes the grid's cursor too.
TEST(GridInput, CursorOverTheBars) {
  World w;
  w.grid->SetCursor(vcl::crCross);
  EXPECT_EQ(w.data_grid()->Cursor(), vcl::crCross);
  ui::input_driver::MoveTo(w.grid->VertScrollBar(), TPoint{8, 40});
  EXPECT_EQ(ui::input_driver::CurrentCursor(), vcl::crCross);
  ui::input_driver::MoveTo(w.grid, TPoint{200, 10});
  EXPECT_EQ(ui::input_driver::CurrentCursor(), vcl::crCross) << "the title: the grid's cursor as any control's";
  w.grid->SetCursor(vcl::crDefault);
  ui::input_driver::MoveTo(w.grid->HorzScrollBar(), TPoint{40, 8});
  EXPECT_EQ(ui::input_driver::CurrentCursor(), vcl::crDefault);
}

// A button of the grid (a graphic child) asks the grid to cut the scroll-bar strips out of its DC's clip; a
// windowed child or another parent's control is left alone.
TEST(GridInput, GraphicChildrenNeverPaintOverTheBars) {
  World w;
  auto* button = new vcl::TLabel(w.form);
  button->SetParent(w.grid);
  // Across both strips (the client's right and bottom 16 pixels), whatever the border leaves of the client.
  button->SetBounds(w.grid->ClientWidth() - 50, w.grid->ClientHeight() - 50, 50, 50);
  cairo_surface_t* surface = vcl::CreateImageSurface(50, 50, 0xFFFFFF);
  HDC dc = vcl::CreateSurfaceDC(surface);
  EXPECT_EQ(
      SendMessage(w.grid->Handle(), OCM_UPDATEFDC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button)), 0);
  EXPECT_TRUE(PtVisible(dc, 33, 10)) << "the data area's last column";
  EXPECT_FALSE(PtVisible(dc, 34, 10)) << "the vertical strip";
  EXPECT_TRUE(PtVisible(dc, 10, 33));
  EXPECT_FALSE(PtVisible(dc, 10, 34)) << "the horizontal strip";
  DeleteDC(dc);
  dc = vcl::CreateSurfaceDC(surface);
  SendMessage(w.grid->Handle(), OCM_UPDATEFDC, reinterpret_cast<WPARAM>(dc),
              reinterpret_cast<LPARAM>(w.grid->VertScrollBar()));
  EXPECT_TRUE(PtVisible(dc, 34, 34)) << "not a graphic child";
  DeleteDC(dc);
  cairo_surface_destroy(surface);
}

// The control's own font measures the totals text: a larger one widens the row headings at once; a colour change
// leaves the data grid on the unused-area colour.
TEST(GridInput, FontAndColourNotices) {
  World w;
  // A row-heading column is at least as wide as its button: the caption in the bold 8-point dimension font (7 a
  // character), 4 of gap, the 15-pixel filter button and 6 of border. "Region" 67, "Product" 74.
  const int region = 6 * 7 + 4 + 15 + 6, product = 7 * 7 + 4 + 15 + 6;
  ASSERT_EQ(w.grid->width_list()[0], region) << "\"Totals\" in the 8-point font is only 6 * 6 + 8";
  w.grid->Font()->SetSize(14);  // |Height| 19: 10 pixels a character
  EXPECT_EQ(w.grid->width_list()[0], 6 * 10 + 8) << "\"Totals\" now wider than the Region button";
  EXPECT_EQ(w.grid->width_list()[1], product) << "the buttons keep the dimension font";
  EXPECT_EQ(w.frames().r[cf_RowHeadings].right, (6 * 10 + 8) + product + 1);
  w.grid->SetColor(vcl::clAqua);
  EXPECT_EQ(w.data_grid()->Color(), w.grid->GetElementColor(ge_UnusedDataArea));
  EXPECT_NE(w.data_grid()->Color(), vcl::clAqua);
}

TEST(GridInput, HorizontalScrollIgnoredWithOneColumn) {
  World w(1, false);
  ASSERT_EQ(w.data_grid()->ColCount(), 1);
  SendMessage(w.grid->Handle(), WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(w.data_grid()->LeftCol(), 0);
  SendMessage(w.grid->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(w.data_grid()->TopRow(), 1);
  EXPECT_EQ(w.grid->top_left().y, 1);
}

// ---- scrolling ----

// Keys move the data grid; the headings and both scroll bars follow it.
TEST(GridScroll, KeysMoveTheGridAndTheBarsFollow) {
  World w;
  vcl::TCustomGrid* dg = w.data_grid();
  TVXScrollBar* hbar = w.grid->HorzScrollBar();
  TVXScrollBar* vbar = w.grid->VertScrollBar();
  // The bars stand along the data area, ranged by the data grid's counts and pages.
  const FramesRect f = w.frames();
  EXPECT_EQ(vbar->BoundsRect(),
            TRect(f.r[cf_DataArea].right, f.r[cf_DataArea].top, f.r[cf_DataArea].right + 17, f.r[cf_DataArea].bottom));
  EXPECT_EQ(hbar->BoundsRect(), TRect(f.r[cf_DataArea].left, f.r[cf_DataArea].bottom, f.r[cf_DataArea].right,
                                      f.r[cf_DataArea].bottom + 17));
  const int page_rows = dg->ClientHeight() / (dg->DefaultRowHeight() + 1);
  const int page_cols = dg->ClientWidth() / (dg->DefaultColWidth() + 1);
  EXPECT_EQ(vbar->Max(), dg->RowCount());
  EXPECT_EQ(vbar->PageSize(), page_rows);
  EXPECT_EQ(vbar->LargeChange(), page_rows);
  EXPECT_EQ(hbar->Max(), dg->ColCount());
  EXPECT_EQ(hbar->PageSize(), page_cols);
  EXPECT_FALSE(hbar->TabStop());

  ui::input_driver::Click(dg, TPoint{5, 5});
  ASSERT_TRUE(dg->Focused());
  // PgDn moves a page of whole rows; Ctrl+End goes to the last cell, Ctrl+Home to the first.
  const int visible = dg->VisibleRowCount();
  struct Case {
    uint16_t key;
    vcl::TShiftState shift;
    int col, row;  // the current cell afterwards
  };
  const Case cases[] = {
      {VK_NEXT, {}, 0, visible},
      {VK_END, {vcl::ssCtrl}, dg->ColCount() - 1, dg->RowCount() - 1},
      {VK_HOME, {vcl::ssCtrl}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ui::input_driver::Press(c.key, c.shift);
    EXPECT_EQ(dg->Col(), c.col);
    EXPECT_EQ(dg->Row(), c.row);
    if (c.key == VK_NEXT) {
      EXPECT_EQ(dg->TopRow(), visible);
    }
    if (c.key == VK_END) {
      EXPECT_GT(dg->LeftCol(), 0);
      EXPECT_GT(dg->TopRow(), 0);
    }
    EXPECT_EQ(w.grid->top_left().x, dg->LeftCol());
    EXPECT_EQ(w.grid->top_left().y, dg->TopRow());
    EXPECT_EQ(hbar->Position(), dg->LeftCol());
    EXPECT_EQ(vbar->Position(), dg->TopRow());
  }
}

// The bars scroll the grid: an arrow by one, the track by a page, the headings follow (the first row heading
// shows the row at the top, with the "5" arrow when its section began above).
TEST(GridScroll, BarsScrollTheGridAndTheHeadings) {
  World w;
  vcl::TCustomGrid* dg = w.data_grid();
  TVXScrollBar* vbar = w.grid->VertScrollBar();
  TVXScrollBar* hbar = w.grid->HorzScrollBar();
  ui::input_driver::Click(vbar, TPoint{8, vbar->Height() - 5});  // the down arrow
  EXPECT_EQ(dg->TopRow(), 1);
  EXPECT_EQ(vbar->Position(), 1);
  ui::input_driver::Click(vbar, TPoint{8, vbar->Height() - 20});  // the track below the thumb
  EXPECT_EQ(dg->TopRow(), 1 + vbar->LargeChange());
  ui::input_driver::Click(hbar, TPoint{hbar->Width() - 5, 8});  // the right arrow
  EXPECT_EQ(dg->LeftCol(), 1);
  EXPECT_EQ(w.grid->top_left().x, 1);
  // Row 1 + page: the headings start there.
  vcl::TDrawList list;
  ui::input_driver::Record(w.form, &list);
  w.grid->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form, nullptr);
  const FramesRect f = w.frames();
  const int top = dg->TopRow();
  TCellType type;
  TViewDim* product = w.view->Dims()->Find(da_vertical, 1, false);
  const std::string want = w.view->DimStrValue(product, top, type);
  bool found = false;
  for (const auto& r : list.Records)
    if (r.Op == vcl::DrawOp::Text && r.Control == w.grid && r.Rect.top >= f.r[cf_DataArea].top &&
        r.Rect.top < f.r[cf_DataArea].top + 19 && r.Rect.left >= w.grid->width_list()[0])
      found = found || r.Text == (type == ct_Value ? want : w.grid->get_total_string());
  EXPECT_TRUE(found) << "the product heading of row " << top;
  ui::input_driver::SavePNG(w.form, grid_artifact("scrolled_by_bars"));
}

// A view taller than 65535 rows: dragging the thumb to the bottom reaches the last page, because positions travel
// as 32 bits through the scroll information.
TEST(GridScroll, ThumbBeyond16Bits) {
  VXOLAP::testing::CubeData s;
  s.counts = {280, 250};
  s.keys.resize(2);
  s.facts.resize(2);
  for (int a = 0; a < 280; ++a)
    for (int b = 0; b < 250; ++b) {
      s.keys[0].push_back(a), s.keys[1].push_back(b);
      s.facts[0].push_back(a + b);
      s.facts[1].push_back(1);
    }
  World w(1, false, s, {"A", "B"});
  vcl::TCustomGrid* dg = w.data_grid();
  TVXScrollBar* vbar = w.grid->VertScrollBar();
  const int rows = w.view->length(da_vertical);
  ASSERT_EQ(rows, 280 * 250 + 280 + 1);
  ASSERT_EQ(vbar->Max(), rows);
  // Grab the thumb (right below the up arrow: the thumb is as short as it gets) and pull it to the bottom.
  ui::input_driver::Drag(vbar, TPoint{8, 17 + 2}, vbar, TPoint{8, vbar->Height() + 40}, 3);
  const int last = rows - vbar->LargeChange() + 1;
  EXPECT_GT(last, 65535);
  EXPECT_EQ(dg->TopRow(), std::min(last, rows - 1));
  EXPECT_EQ(w.grid->top_left().y, dg->TopRow());
  EXPECT_EQ(vbar->Position(), dg->TopRow());
  ui::input_driver::SavePNG(w.form, grid_artifact("thumb_at_the_end"));
}

TEST(GridScroll, ScrollRangeTable) {
  World w;
  vcl::TScrollBar bar(nullptr);
  struct Case {
    int max, page, want_page;
  };
  const Case cases[] = {{10, 10, 0}, {10, 12, 0}, {10, 0, 1}, {10, 1, 1}, {10, 4, 4}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.max << "/" << c.page);
    bar.SetParams(3, 0, 20);
    w.grid->set_scroll_range(&bar, c.max, c.page);
    EXPECT_EQ(bar.Max(), c.max);
    EXPECT_EQ(bar.PageSize(), c.want_page);
    EXPECT_EQ(bar.LargeChange(), c.want_page);
    EXPECT_EQ(bar.Position(), c.want_page == 0 ? 0 : 3);
  }
}

// A hidden data grid (the view deactivated) clears both bars.
TEST(GridScroll, InactiveViewClearsTheBars) {
  World w;
  w.grid->TopLeft({3, 2});
  ASSERT_EQ(w.grid->VertScrollBar()->Position(), 2);
  w.grid->SetActive(false);
  ui::input_driver::Pump();
  EXPECT_FALSE(w.data_grid()->Visible());
  for (TVXScrollBar* bar : {w.grid->HorzScrollBar(), w.grid->VertScrollBar()}) {
    EXPECT_EQ(bar->Max(), 0);
    EXPECT_EQ(bar->PageSize(), 0);
    EXPECT_EQ(bar->Position(), 0);
  }
  EXPECT_EQ(w.grid->top_left().x, 0);
  EXPECT_EQ(w.grid->top_left().y, 0);
}

// ScrollAxis brings the start of a heading cell's section to the top (rows) or to the left (columns).
TEST(GridScroll, ScrollAxisToTheSectionStart) {
  World w;
  w.grid->TopLeft({0, 1});
  w.grid->ScrollAxis(da_vertical, TPoint{1, 0});  // region 0 at its second row
  EXPECT_EQ(w.grid->top_left().y, 0);
  w.grid->TopLeft({5, 4});
  w.grid->ScrollAxis(da_vertical, TPoint{4, 0});  // region 1, product 1
  EXPECT_EQ(w.grid->top_left().y, 3);
  w.grid->ScrollAxis(da_horizontal, TPoint{2, 0});  // year 0's total: year 0 begins at position 0
  EXPECT_EQ(w.grid->top_left().x, 0);
  w.grid->TopLeft({2, 4});
  w.grid->ScrollAxis(da_vertical, TPoint{3, 0});  // a section start: nothing moves
  EXPECT_EQ(w.grid->top_left().y, 4);
}

// Data-grid cells in the view: a column group per view column, one column per fact entry; no entries, no fact.
TEST(GridScroll, GridCellToView) {
  {
    World w;
    const TQuorinGrid::FactInfo a = w.grid->GetGridCellToView(7, 3);
    EXPECT_EQ(a.entry, 1);
    EXPECT_EQ(a.col, 3);
    EXPECT_EQ(a.row, 3);
  }
  World none(0, true, every_combination_data(), {"Region", "Product", "Year", "Quarter"}, false);
  ASSERT_EQ(none.grid->fact_entries(), 0);
  const TQuorinGrid::FactInfo b = none.grid->GetGridCellToView(7, 3);
  EXPECT_EQ(b.entry, -1);
  EXPECT_EQ(b.col, 7);
  EXPECT_EQ(b.row, 3);
}

// ---- layout changes ----

TEST(GridLayoutChanges, SignatureAndUpdateBatch) {
  World w;
  int events = 0;
  struct Counter {
    int* n;
    void on(vcl::TObject*) { ++*n; }
  } counter{&events};
  w.grid->OnLayoutChanged = vcl::TNotifyEvent(&counter, &Counter::on);
  const int64_t sig = w.grid->layout_signature();
  EXPECT_GE(sig, 0);
  w.grid->LayoutChanged(lb_data_cells, false);
  w.grid->LayoutChanged(lb_data_cells, false);
  EXPECT_EQ(events, 0) << "an unchanged view repaints nothing";
  w.grid->LayoutChanged(lb_data_cells, true);
  EXPECT_EQ(events, 1);
  // Inside an update the bits are only collected; the view changes meanwhile; one relayout at the end.
  w.grid->begin_update();
  w.grid->LayoutChanged(lb_outside_bar, false);
  w.grid->LayoutChanged(lb_row_headings, false);
  w.view->squeeze_axis(da_vertical, 0, 0, sm_Toggle);
  w.grid->LayoutChanged(lb_data_cells, false);
  EXPECT_EQ(w.grid->pending_layout_bits(), 0x29u | 0x40u) << "the view's notice asks for a rebuild";
  EXPECT_EQ(events, 1);
  w.grid->end_update();
  EXPECT_EQ(events, 2);
  EXPECT_EQ(w.grid->pending_layout_bits(), 0u);
  EXPECT_NE(w.grid->layout_signature(), sig);
  EXPECT_EQ(w.data_grid()->RowCount(), w.view->length(da_vertical));
  // A setting changed inside an update is repainted at its end, though the view stayed as it was.
  w.grid->begin_update();
  w.grid->SetTitle("A new title");
  EXPECT_EQ(events, 2);
  w.grid->end_update();
  EXPECT_EQ(events, 3);
  w.grid->begin_update();
  w.grid->LayoutChanged(lb_data_cells, false);
  w.grid->end_update();
  EXPECT_EQ(events, 3) << "the force is not kept from one batch to the next";
}

// ---- the dimension scrollers ----

TEST(GridScrollers, ShownPlacedRangedAndHidden) {
  World w;
  EXPECT_EQ(w.grid->dim_scroller(da_horizontal, false), nullptr);
  EXPECT_EQ(w.grid->dim_offset(da_horizontal), 0);
  w.grid->update_dim_scroller(da_horizontal, -1, 0, -1, -1);
  EXPECT_EQ(w.grid->dim_scroller(da_horizontal, false), nullptr) << "not made to be hidden";
  w.grid->update_dim_scroller(da_horizontal, -1, 1, 300, 20);
  dim_scroller_t* s = w.grid->dim_scroller(da_horizontal, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(w.grid->dim_scroller(da_vertical, false), s) << "one scroller serves the column zone";
  EXPECT_TRUE(s->Visible());
  EXPECT_EQ(s->Height(), w.grid->GetDimTitleHeight());
  EXPECT_EQ(s->Left() + s->Width(), 300);
  EXPECT_EQ(s->Top(), 20);
  EXPECT_EQ(s->Max(), 1) << "two column dimensions";
  EXPECT_EQ(s->Orientation(), vcl::udHorizontal);
  EXPECT_EQ(s->Perform(CM_DESIGNHITTEST, 0, 0), 1);
  w.grid->update_dim_scroller(da_horizontal, -1, 0, -1, -1);
  EXPECT_FALSE(s->Visible());
  EXPECT_EQ(s->Left(), -100);
  EXPECT_EQ(w.grid->dim_offset(da_horizontal), 0) << "a hidden scroller shifts nothing";
  // The outside bar has its own.
  w.grid->update_dim_scroller(da_outside, 0, 1, 450, 21);
  ASSERT_NE(w.grid->dim_scroller(da_outside, false), s);
  EXPECT_EQ(w.grid->dim_scroller(da_outside, false)->Max(), -1) << "no outside dimension";
}

// Column buttons that run past their zone in a narrow grid: the scroller at the zone's right end shifts them;
// widening the grid hides it and shows every button again.
TEST(GridScrollers, ShiftTheButtonsOfANarrowGrid) {
  World w;
  TDimFilterItem* year = nullptr;
  TDimFilterItem* quarter = nullptr;
  for (TDimFilterItem* b : w.grid->dim_headers()) {
    if (b->GetText() == "Year") year = b;
    if (b->GetText() == "Quarter") quarter = b;
  }
  ASSERT_TRUE(year && quarter);
  EXPECT_EQ(w.grid->dim_scroller(da_horizontal, false), nullptr) << "everything fits at first";
  const int zone_left = w.frames().r[cf_ColumnHeadings].left;
  w.grid->SetWidth(zone_left + year->Width() + quarter->Width() / 2 + 4);
  ui::input_driver::Pump();
  const FramesRect f = w.frames();
  dim_scroller_t* s = w.grid->dim_scroller(da_horizontal, false);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Visible());
  EXPECT_EQ(s->Left() + s->Width(), f.r[cf_ColumnHeadings].right);
  EXPECT_EQ(s->Top(), f.r[cf_ColumnHeadings].top);
  EXPECT_EQ(year->Left(), zone_left);
  ui::input_driver::Click(s, TPoint{s->Width() - 3, s->Height() / 2});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->dim_offset(da_horizontal), 1);
  EXPECT_FALSE(year->Visible()) << "the first button scrolled away";
  EXPECT_TRUE(quarter->Visible());
  EXPECT_EQ(quarter->Left(), zone_left);
  ui::input_driver::SavePNG(w.form, grid_artifact("buttons_scrolled"));
  ui::input_driver::Click(s, TPoint{s->Width() - 3, s->Height() / 2});
  EXPECT_EQ(w.grid->dim_offset(da_horizontal), 1) << "no further than the last dimension";
  ui::input_driver::Click(s, TPoint{3, s->Height() / 2});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->dim_offset(da_horizontal), 0);
  EXPECT_TRUE(year->Visible());
  EXPECT_EQ(year->Left(), zone_left);
  ui::input_driver::Click(s, TPoint{s->Width() - 3, s->Height() / 2});
  w.grid->SetWidth(450);
  ui::input_driver::Pump();
  EXPECT_FALSE(s->Visible());
  EXPECT_EQ(w.grid->dim_offset(da_horizontal), 0) << "a hidden scroller is reset";
  EXPECT_TRUE(year->Visible());
  EXPECT_EQ(quarter->Left(), year->Left() + year->Width());
}

// The pictures a person looks at: real fonts, a sized column and a scrolled grid.
TEST(GridInput, PangoPictures) {
  World w;
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  w.grid->SetTitle("Sales by region and quarter");
  w.grid->UpdateAppearance();
  ui::input_driver::Pump();
  const FramesRect f = w.frames();
  const int dw = w.grid->GetDataCellWidth(0);
  const int y = f.r[cf_FactTitles].top + 5;
  ui::input_driver::Drag(w.grid, TPoint{f.r[cf_FactTitles].left + dw, y}, w.grid,
                         TPoint{f.r[cf_FactTitles].left + dw + 30, y});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->DataColumnWidth(), dw + 30);
  ui::input_driver::SavePNG(w.form, grid_artifact("pango_sized"));
  // The second row level sized by its button's edge, then a larger dimension title font for the buttons.
  const int edge = w.grid->width_list()[0] + w.grid->width_list()[1];
  ui::input_driver::Drag(w.grid, TPoint{edge, f.r[cf_DataArea].top - 8}, w.grid,
                         TPoint{edge + 25, f.r[cf_DataArea].top - 8});
  w.grid->GetElementFont(ge_DimTitle)->SetSize(10);
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->GetDimTitleHeight(), std::abs(w.grid->GetElementFont(ge_DimTitle)->Height()) + 8);
  ui::input_driver::SavePNG(w.form, grid_artifact("pango_sized_row_and_title_font"));
  ui::input_driver::Click(w.grid->VertScrollBar(), TPoint{8, w.grid->VertScrollBar()->Height() - 5});
  ui::input_driver::Click(w.grid->HorzScrollBar(), TPoint{w.grid->HorzScrollBar()->Width() - 5, 8});
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->top_left().x, 1);
  EXPECT_EQ(w.grid->top_left().y, 1);
  ui::input_driver::SavePNG(w.form, grid_artifact("pango_scrolled"));
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

}  // namespace
}  // namespace slice_test
