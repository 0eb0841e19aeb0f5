/*
 * Lays out, paints and scrolls a grid of cells without storing any cell position. Painting, hit
 * testing and cell rectangles all go through one walk over the fixed cells and then the scrolled
 * ones, which keeps them in agreement. Keys and presses lead to FocusCell, which asks SelectCell,
 * moves the current cell and scrolls it into view, while the wheel and the scroll bars move only
 * the view; both ways end in MoveTopLeft, which clamps. Setters that change counts or cell sizes
 * refresh the scroll bars through UpdateScrollRange. Overrides and event handlers may destroy the
 * grid, so code that goes on after them first checks a TControlRef.
 */
#include "vcl/controls/grids.h"

#include <algorithm>
#include <functional>

namespace vcl {

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  // csOpaque is justified by Paint, which fills the cells, their lines and the space left over.
  control_style_ = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks};
  tab_stop_ = true;
  width_ = 320;
  height_ = 120;
  color_ = clWindow;
}

void TCustomGrid::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (border_style_ != bsNone) {
    if (ctl3d_)
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
  if (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) params.Style |= WS_HSCROLL;
}

// The index is not checked here: one without an entry in the table, even one outside the grid,
// yields the default size.
int TCustomGrid::Extent(bool vertical, int index) const {
  const auto& table = vertical ? row_heights_ : col_widths_;
  auto it = table.find(index);
  if (it != table.end()) return it->second;
  return vertical ? default_row_height_ : default_col_width_;
}

int TCustomGrid::ColWidths(int col) const {
  return Extent(false, col);
}
int TCustomGrid::RowHeights(int row) const {
  return Extent(true, row);
}

// The range check keeps the keys of the table within the grid. A negative width is stored as 0.
void TCustomGrid::SetColWidths(int col, int value) {
  if (col < 0 || col >= col_count_) throw EInvalidOperation("Grid index out of range");
  col_widths_[col] = std::max(value, 0);
  UpdateScrollRange();
  Invalidate();
}

void TCustomGrid::SetRowHeights(int row, int value) {
  if (row < 0 || row >= row_count_) throw EInvalidOperation("Grid index out of range");
  row_heights_[row] = std::max(value, 0);
  UpdateScrollRange();
  Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int value) {
  default_col_width_ = std::max(value, 0);
  // The new default applies to every column, so widths set one by one are dropped.
  col_widths_.clear();
  UpdateScrollRange();
  Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
  default_row_height_ = std::max(value, 0);
  row_heights_.clear();
  UpdateScrollRange();
  Invalidate();
}

void TCustomGrid::SetGridLineWidth(int value) {
  grid_line_width_ = std::max(value, 0);
  Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions value) {
  options_ = value;
  Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  if (scroll_bars_ == value) return;
  scroll_bars_ = value;
  // The scroll bar styles are read in CreateParams, so a changed value needs a new window to take
  // effect.
  RecreateWnd();
}

void TCustomGrid::SetBorderStyle(TFormBorderStyle value) {
  if (border_style_ == value) return;
  border_style_ = value;
  RecreateWnd();
}

void TCustomGrid::SetColCount(int value) {
  // A count equal to the fixed count is accepted, leaving no free column. This is why the lower
  // bounds in this code are written as the smaller of the fixed count and the last index: they
  // stay inside the grid, and std::clamp never gets a low bound above its high one.
  if (value < 1 || value <= fixed_cols_ - 1) throw EInvalidOperation("Grid index out of range");
  if (value == col_count_) return;
  int old = col_count_;
  col_count_ = value;
  // Forgets the widths of removed columns, so columns added again later start at the default. With
  // exceptions at 3 and 7, shrinking to 5 columns erases 7 and keeps 3.
  for (auto it = col_widths_.lower_bound(value); it != col_widths_.end();) it = col_widths_.erase(it);
  // The current cell is pulled back directly, without asking SelectCell and without a Click.
  col_ = std::min(col_, value - 1);
  left_col_ = std::clamp(left_col_, std::min(fixed_cols_, value - 1), value - 1);
  UpdateScrollRange();
  Invalidate();
  // Called last, when counts, current cell and scroll range agree again. Both arguments are old
  // counts; the row count did not change, so its present value serves.
  SizeChanged(old, row_count_);
}

void TCustomGrid::SetRowCount(int value) {
  if (value < 1 || value <= fixed_rows_ - 1) throw EInvalidOperation("Grid index out of range");
  if (value == row_count_) return;
  int old = row_count_;
  row_count_ = value;
  for (auto it = row_heights_.lower_bound(value); it != row_heights_.end();) it = row_heights_.erase(it);
  row_ = std::min(row_, value - 1);
  top_row_ = std::clamp(top_row_, std::min(fixed_rows_, value - 1), value - 1);
  UpdateScrollRange();
  Invalidate();
  SizeChanged(col_count_, old);
}

void TCustomGrid::SetFixedCols(int value) {
  // Stricter than SetColCount: at least one free column must remain. With 5 columns, 4 fixed ones
  // are accepted and 5 raise.
  if (value < 0 || (value >= col_count_ && value > 0))
    throw EInvalidOperation("Fixed column count must be less than column count");
  if (value == fixed_cols_) return;
  // As the class library does, the first scrolled column and the current cell go back to the first free column.
  fixed_cols_ = value;
  left_col_ = col_ = std::min(value, col_count_ - 1);
  UpdateScrollRange();
  Invalidate();
}

void TCustomGrid::SetFixedRows(int value) {
  if (value < 0 || (value >= row_count_ && value > 0))
    throw EInvalidOperation("Fixed row count must be less than row count");
  if (value == fixed_rows_) return;
  fixed_rows_ = value;
  top_row_ = row_ = std::min(value, row_count_ - 1);
  UpdateScrollRange();
  Invalidate();
}

void TCustomGrid::SetLeftCol(int value) {
  MoveTopLeft(value, top_row_);
}
void TCustomGrid::SetTopRow(int value) {
  MoveTopLeft(left_col_, value);
}

// Out-of-range targets are clamped rather than refused, so callers may overshoot freely. With 5
// rows and 1 fixed, a top of -3 becomes 1 and a top of 9 becomes 4. TopLeftChanged comes last
// because its handler may free the grid; nothing here touches a member after it.
void TCustomGrid::MoveTopLeft(int left, int top) {
  left = std::clamp(left, std::min(fixed_cols_, col_count_ - 1), col_count_ - 1);
  top = std::clamp(top, std::min(fixed_rows_, row_count_ - 1), row_count_ - 1);
  if (left == left_col_ && top == top_row_) return;
  left_col_ = left;
  top_row_ = top;
  UpdateScrollRange();
  Invalidate();
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::SizeChanged(int, int) {}

bool TCustomGrid::SelectCell(int, int) {
  return true;
}

// Counts whole columns only, after the fixed ones have taken their space. The line behind the last
// column need not fit: with 64-pixel columns, 1-pixel lines and one fixed column, a client width
// of 320 holds 3 scrolled columns, and the fourth needs 324.
int TCustomGrid::VisibleColCount() const {
  int w = ClientWidth(), x = 0, n = 0;
  for (int c = 0; c < fixed_cols_; ++c) x += Extent(false, c) + grid_line_width_;
  for (int c = left_col_; c < col_count_; ++c) {
    x += Extent(false, c);
    if (x > w) break;
    ++n;
    x += grid_line_width_;
  }
  // At least 1, so that a page step always moves.
  return std::max(n, 1);
}

int TCustomGrid::VisibleRowCount() const {
  int h = ClientHeight(), y = 0, n = 0;
  for (int r = 0; r < fixed_rows_; ++r) y += Extent(true, r) + grid_line_width_;
  for (int r = top_row_; r < row_count_; ++r) {
    y += Extent(true, r);
    if (y > h) break;
    ++n;
    y += grid_line_width_;
  }
  return std::max(n, 1);
}

namespace {

// Walks the visible columns (or rows): the fixed ones, then from the first scrolled one, until `limit`.
template <class F>
void WalkVisible(int fixed, int first, int count, int limit, int line, const std::function<int(int)>& extent, F f) {
  int pos = 0;
  for (int i = 0; i < fixed && i < count && pos < limit; ++i) {
    int e = extent(i);
    if (!f(i, pos, e)) return;
    pos += e + line;
  }
  // Starting no earlier than the fixed count keeps a fixed cell from being visited twice. When
  // both of 2 columns are fixed, the first scrolled index is 1, and the walk must not repeat
  // column 1.
  for (int i = std::max(first, fixed); i < count && pos < limit; ++i) {
    int e = extent(i);
    if (!f(i, pos, e)) return;
    pos += e + line;
  }
}

}  // namespace

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
  TGridCoord result{-1, -1};
  auto find = [&](bool vertical, int at) {
    int found = -1;
    if (at < 0) return found;
    WalkVisible(
        vertical ? fixed_rows_ : fixed_cols_, vertical ? top_row_ : left_col_, vertical ? row_count_ : col_count_,
        vertical ? ClientHeight() : ClientWidth(), grid_line_width_, [&](int i) { return Extent(vertical, i); },
        [&](int i, int pos, int e) {
          // The line after a cell belongs to it: with a 64-pixel first column and a 1-pixel line,
          // x = 64 still hits column 0 and x = 65 hits column 1.
          if (at >= pos && at < pos + e + grid_line_width_) {
            found = i;
            return false;
          }
          return true;
        });
    return found;
  };
  int c = find(false, x), r = find(true, y);
  // Both directions must hit; a point beside the last column yields -1, -1 even if its row exists.
  if (c >= 0 && r >= 0) result = TGridCoord{c, r};
  return result;
}

// Finds the cell by walking to it, so a cell scrolled out of view is never met and gives the empty
// rectangle. A partly visible cell gives its full size, which may reach past the client area.
TRect TCustomGrid::CellRect(int col, int row) const {
  auto span = [&](bool vertical, int index, int& start, int& extent) {
    bool found = false;
    WalkVisible(
        vertical ? fixed_rows_ : fixed_cols_, vertical ? top_row_ : left_col_, vertical ? row_count_ : col_count_,
        vertical ? ClientHeight() : ClientWidth(), grid_line_width_, [&](int i) { return Extent(vertical, i); },
        [&](int i, int pos, int e) {
          if (i == index) {
            start = pos;
            extent = e;
            found = true;
            return false;
          }
          return true;
        });
    return found;
  };
  int x, w, y, h;
  if (!span(false, col, x, w) || !span(true, row, y, h)) return TRect{};
  return Rect(x, y, x + w, y + h);
}

void TCustomGrid::InvalidateCell(int col, int row) {
  TRect r = CellRect(col, row);
  if (r.IsEmpty()) return;
  // Paint draws the lines together with the cell, so they are invalidated with it.
  r.right += grid_line_width_;
  r.bottom += grid_line_width_;
  InvalidateArea(&r, false);
}

// The bars count in cells, not pixels: with 5 rows and 1 fixed, the vertical range is 1 to 4 and
// the page is the number of whole visible rows. Without a window there is nothing to update.
void TCustomGrid::UpdateScrollRange() {
  if (!HandleAllocated()) return;
  SCROLLINFO& v = ScrollInfo(SB_VERT);
  v.nMin = std::min(fixed_rows_, row_count_ - 1);
  v.nMax = row_count_ - 1;
  v.nPage = static_cast<UINT>(VisibleRowCount());
  v.nPos = top_row_;
  SCROLLINFO& h = ScrollInfo(SB_HORZ);
  h.nMin = std::min(fixed_cols_, col_count_ - 1);
  h.nMax = col_count_ - 1;
  h.nPage = static_cast<UINT>(VisibleColCount());
  h.nPos = left_col_;
  InvalidateNonClient();
}

// Click runs even when SelectCell refuses the move or the cell is already current.
void TCustomGrid::FocusCell(int col, int row) {
  if (col < 0 || row < 0 || col >= col_count_ || row >= row_count_) throw EInvalidOperation("Grid index out of range");
  TControlRef self(this);
  if (SelectCell(col, row)) {
    if (!self.Get()) return;
    // The old cell must be invalidated before col_ and row_ change, the new one after.
    InvalidateCell(col_, row_);
    col_ = col;
    row_ = row;
    InvalidateCell(col_, row_);
    // Into view: the cell becomes the first visible one when it is before, the last whole one when after.
    int left = left_col_, top = top_row_;
    // Fixed cells are always in place, so only a free column can require scrolling. With columns 1
    // to 3 visible, going to column 4 sets the first one to 4 - 3 + 1 = 2.
    if (col >= fixed_cols_) {
      if (col < left_col_)
        left = col;
      else if (col >= left_col_ + VisibleColCount())
        left = col - VisibleColCount() + 1;
    }
    if (row >= fixed_rows_) {
      if (row < top_row_)
        top = row;
      else if (row >= top_row_ + VisibleRowCount())
        top = row - VisibleRowCount() + 1;
    }
    MoveTopLeft(left, top);
    // The scroll may have run a handler that freed the grid, and Click must not follow then.
    if (!self.Get()) return;
  }
  Click();
}

void TCustomGrid::KeyDown(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // A key set to zero by the base class's handling has been taken.
  if (key == 0) return;
  int c = col_, r = row_;
  int top = top_row_;
  int page = VisibleRowCount();
  bool ctrl = shift.Contains(ssCtrl);
  switch (key) {
    case VK_UP: --r; break;
    case VK_DOWN: ++r; break;
    case VK_LEFT: --c; break;
    case VK_RIGHT: ++c; break;
    // Paging moves the view and the current cell by the same amount, so the cell keeps its place
    // on the screen: with a page of 5, top 10 and row 12 become 15 and 17. Only the clamping at
    // the ends breaks this.
    case VK_PRIOR:
      r -= page;
      top -= page;
      break;
    case VK_NEXT:
      r += page;
      top += page;
      break;
    case VK_HOME:
      c = fixed_cols_;
      if (ctrl) r = fixed_rows_;
      break;
    case VK_END:
      c = col_count_ - 1;
      if (ctrl) r = row_count_ - 1;
      break;
    default: return;
  }
  c = std::clamp(c, std::min(fixed_cols_, col_count_ - 1), col_count_ - 1);
  r = std::clamp(r, std::min(fixed_rows_, row_count_ - 1), row_count_ - 1);
  TControlRef self(this);
  if (top != top_row_) MoveTopLeft(left_col_, top);
  if (!self.Get()) return;
  // A key that cannot move the cell, such as Up on the first free row, ends here without a Click.
  if (c != col_ || r != row_) FocusCell(c, r);
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TControlRef self(this);
  if (!ComponentState().Contains(csDesigning) && CanFocus() && !Focused()) SetFocus();
  if (!self.Get()) return;
  // A double press calls DblClick and leaves the current cell alone.
  if (button == mbLeft && shift.Contains(ssDouble)) {
    DblClick();
  } else if (button == mbLeft) {
    TGridCoord cell = MouseCoord(x, y);
    // Presses on fixed cells, and the -1, -1 of a point outside the cells, do not move the current
    // cell.
    if (cell.X >= fixed_cols_ && cell.Y >= fixed_rows_ && cell.X >= 0 && cell.Y >= 0) FocusCell(cell.X, cell.Y);
  }
  if (!self.Get()) return;
  // The base class's handling runs last, when the current cell has already moved.
  TCustomControl::MouseDown(button, shift, x, y);
}

bool TCustomGrid::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  if (TCustomControl::DoMouseWheel(shift, wheel_delta, mouse_pos)) return true;
  // A positive delta scrolls up: 240 lowers the top row by 2, -120 raises it by 1. The current
  // cell stays where it is.
  MoveTopLeft(left_col_, top_row_ - wheel_delta / 120);
  return true;
}

// Works out the wanted first row or column and leaves the limits to MoveTopLeft, so line and page
// steps need no checks here.
void TCustomGrid::ModifyScroll(bool vertical, int code) {
  int pos = vertical ? top_row_ : left_col_;
  int page = vertical ? VisibleRowCount() : VisibleColCount();
  int first = vertical ? fixed_rows_ : fixed_cols_;
  int last = (vertical ? row_count_ : col_count_) - 1;
  switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
      // Without goThumbTracking the view stays put during the drag and moves on SB_THUMBPOSITION.
      if (!options_.Contains(goThumbTracking)) return;
      [[fallthrough]];
    // The thumb's position is the 32-bit one of the scroll info: the message's 16-bit half would wrap past 65535.
    case SB_THUMBPOSITION: pos = ScrollInfo(vertical ? SB_VERT : SB_HORZ).nTrackPos; break;
    case SB_TOP: pos = first; break;
    case SB_BOTTOM: pos = last; break;
    default: return;
  }
  if (vertical)
    MoveTopLeft(left_col_, pos);
  else
    MoveTopLeft(pos, top_row_);
}

void TCustomGrid::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    // Claiming the arrow keys lets them reach KeyDown instead of serving dialog navigation.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | (options_.Contains(goTabs) ? DLGC_WANTTAB : 0); return;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // A zero LParam marks the window's own scroll bar; messages from a scroll bar control go on
      // to the base class.
      if (m.LParam == 0) {
        ModifyScroll(m.Msg == WM_VSCROLL, ScrollCode(m.WParam));
        return;
      }
      break;
    // The page sizes depend on the client area. The base class still has to see the message, hence
    // no return.
    case WM_SIZE: UpdateScrollRange(); break;
    default: break;
  }
  TCustomControl::Dispatch(message);
}

void TCustomGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

void TCustomGrid::Paint() {
  TCanvas* c = Canvas();
  TRect client = ClientRect();
  TRect clip = c->ClipRect();
  int line = grid_line_width_;
  int right = 0, bottom = 0;
  TControlRef self(this);
  WalkVisible(
      fixed_rows_, top_row_, row_count_, client.bottom, line, [&](int i) { return Extent(true, i); },
      [&](int row, int y, int h) {
        // Together with right below, this keeps the far edge of the cells walked, for filling the
        // rest afterwards. Both are set before the clip test, so skipped cells count as well.
        bottom = y + h + line;
        WalkVisible(
            fixed_cols_, left_col_, col_count_, client.right, line, [&](int i) { return Extent(false, i); },
            [&](int col, int x, int w) {
              right = x + w + line;
              TRect cell = Rect(x, y, x + w, y + h);
              TRect with_lines = Rect(x, y, x + w + line, y + h + line);
              // Returns true to pass over a cell outside the clip; false would end the whole row.
              if (IntersectRect(with_lines, clip).IsEmpty()) return true;
              bool fixed = col < fixed_cols_ || row < fixed_rows_;
              TGridDrawState state;
              if (fixed) state << gdFixed;
              bool current = row == row_ && (col == col_ || options_.Contains(goRowSelect));
              if (!fixed && current) {
                state << gdSelected;
                if (Focused()) state << gdFocused;
              }
              // Set anew for each cell, because the previous cell's DrawCell may have changed the
              // canvas.
              c->Font()->Assign(Font());
              c->Brush()->SetStyle(bsSolid);
              c->Brush()->SetColor(fixed ? clBtnFace : color_);
              c->FillRect(cell);
              DrawCell(col, row, cell, state);
              // The drawing handler may have freed the grid, so neither its members nor its canvas
              // may be used after that.
              if (!self.Get()) return false;
              if (line > 0) {
                bool vert = fixed ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
                bool horz = fixed ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
                c->Brush()->SetStyle(bsSolid);
                // A line that is switched off is painted in the grid's color rather than skipped,
                // since FillRect(cell) does not cover its pixels. The vertical strip includes the
                // corner: for a 64x24 cell at the origin with a 1-pixel line it is (64, 0, 65,
                // 25), and the horizontal one is (0, 24, 64, 25).
                c->Brush()->SetColor(vert ? clSilver : color_);
                c->FillRect(Rect(x + w, y, x + w + line, y + h + line));
                c->Brush()->SetColor(horz ? clSilver : color_);
                c->FillRect(Rect(x, y + h, x + w, y + h + line));
              }
              return true;
            });
        // Stopping the inner walk does not stop the outer one, so the rows are ended here when the
        // grid is gone.
        return self.Get() != nullptr;
      });
  if (!self.Get()) return;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(color_);
  // The strip to the right takes the full height, and the one below stops at the last column's
  // edge, so the two do not overlap.
  if (right < client.right) c->FillRect(Rect(right, 0, client.right, client.bottom));
  if (bottom < client.bottom) c->FillRect(Rect(0, bottom, std::min(right, client.right), client.bottom));
}

}  // namespace vcl
