// TCustomGrid: a grid of cells painted by DrawCell. Only the visible cells are ever visited: positions are summed
// from LeftCol/TopRow onwards, sizes are a default plus a sparse table of exceptions, so nothing costs in
// proportion to RowCount. The current cell moves by keys, presses and the Col/Row properties; every such move
// (even to the same cell) ends in Click, as the class library does, and scrolls the cell into view. LeftCol and
// TopRow take any column/row after the fixed ones (no clamping to a last full page); each change of them calls
// TopLeftChanged once. Scroll messages move by a line, a page, or to the thumb's 32-bit position.
#pragma once

#include <map>

#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace vcl {

enum TGridDrawStateFlag { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateFlag>;
enum TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking
};
using TGridOptions = TSet<TGridOption>;
struct TGridCoord {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TGridCoord& a, const TGridCoord& b) { return a.X == b.X && a.Y == b.Y; }
};
using TDrawCellEvent = TClosure<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
VCL_EVENT(TDrawCellEvent)

class TCustomGrid : public TCustomControl {
  VCL_CLASS(TCustomGrid, TCustomControl)
 public:
  explicit TCustomGrid(TComponent* owner);

  int ColCount() const { return col_count_; }
  int RowCount() const { return row_count_; }
  // Raises EInvalidGridOperation-like EInvalidOperation "Grid index out of range" below 1 (or below the fixed).
  void SetColCount(int value);
  void SetRowCount(int value);
  int FixedCols() const { return fixed_cols_; }
  int FixedRows() const { return fixed_rows_; }
  void SetFixedCols(int value);
  void SetFixedRows(int value);
  int DefaultColWidth() const { return default_col_width_; }
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultColWidth(int value);
  void SetDefaultRowHeight(int value);
  int ColWidths(int col) const;
  int RowHeights(int row) const;
  void SetColWidths(int col, int value);
  void SetRowHeights(int row, int value);
  int GridLineWidth() const { return grid_line_width_; }
  void SetGridLineWidth(int value);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle value);

  int LeftCol() const { return left_col_; }
  int TopRow() const { return top_row_; }
  void SetLeftCol(int value);
  void SetTopRow(int value);
  int Col() const { return col_; }
  int Row() const { return row_; }
  void SetCol(int value) { FocusCell(value, row_); }
  void SetRow(int value) { FocusCell(col_, value); }
  // Columns and rows that fit wholly in the client area from LeftCol/TopRow (at least 1).
  int VisibleColCount() const;
  int VisibleRowCount() const;
  // The cell under a client point; -1, -1 outside every cell.
  TGridCoord MouseCoord(int x, int y) const;
  // The cell's rectangle in client coordinates without its grid line; empty when the cell is not visible.
  TRect CellRect(int col, int row) const;
  void InvalidateCell(int col, int row);

  TDrawCellEvent OnDrawCell;
  TNotifyEvent OnTopLeftChanged;
  void Dispatch(void* message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  virtual void DrawCell(int col, int row, TRect rect, TGridDrawState state);
  virtual void TopLeftChanged();
  virtual void SizeChanged(int old_col_count, int old_row_count);
  virtual bool SelectCell(int col, int row);
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) override;
  // Moves the current cell (raises for a cell outside the grid), scrolls it into view, then Click.
  void FocusCell(int col, int row);
  void MoveTopLeft(int left, int top);
  void UpdateScrollRange();
  void ModifyScroll(bool vertical, int code);

 private:
  int Extent(bool vertical, int index) const;

  int col_count_ = 5, row_count_ = 5, fixed_cols_ = 1, fixed_rows_ = 1;
  int default_col_width_ = 64, default_row_height_ = 24, grid_line_width_ = 1;
  std::map<int, int> col_widths_, row_heights_;
  int left_col_ = 1, top_row_ = 1, col_ = 1, row_ = 1;
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle scroll_bars_ = ssBoth;
  TFormBorderStyle border_style_ = bsSingle;
};

class TDrawGrid : public TCustomGrid {
  VCL_CLASS(TDrawGrid, TCustomGrid)
 public:
  explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
};

}  // namespace vcl
