// Scrolling, sizes and layout changes of the pivot grid: the scroll bars kept in step with the data grid, the
// top-left cell followed into the headings, the layout bits that choose what a change repaints, and the up-down
// scrollers of the dimension zones.
#include "components/grid/grid_scroll.h"

#include <algorithm>

#include "components/base/exceptions.h"
#include "components/grid/grid_pivot.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/slice_dims.h"
#include "olap/query/view.h"
#include "olap/query/view_axis.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"

namespace Quorincube {

using vcl::TRect;

// ---- the scroll bars and the scrollers ----

void TVXScrollBar::CreateParams(vcl::TCreateParams& params) {
  SetTabStop(false);
  vcl::TScrollBar::CreateParams(params);
  params.WindowClassStyle &= ~(CS_VREDRAW | CS_HREDRAW);
  params.Style &= ~WS_TABSTOP;
}

void TVXScrollBar::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  if (msg.Msg == WM_WINDOWPOSCHANGED) {
    const auto* window_pos = reinterpret_cast<const WINDOWPOS*>(msg.LParam);
    if (window_pos && !(window_pos->flags & SWP_NOSIZE) && HandleAllocated()) {
      const TRect client = ClientRect();
      InvalidateRect(Handle(), &client, false);
    }
  } else if (msg.Msg == SBM_SETSCROLLINFO) {
    const auto* scroll = reinterpret_cast<const SCROLLINFO*>(msg.LParam);
    if (scroll && scroll->fMask == SIF_RANGE) Invalidate();
  }
  vcl::TScrollBar::Dispatch(message);
}

dim_scroller_t::dim_scroller_t(vcl::TWinControl* grid) : vcl::TUpDown(grid) {
  SetVisible(false);
  SetParent(grid);
  SetOrientation(vcl::udHorizontal);
  SetMin(0);
  SetMax(128);
  SetPosition(0);
  SetTag(0);
  SetIncrement(1);
}

void dim_scroller_t::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  if (msg.Msg == CM_DESIGNHITTEST) {
    msg.Result = 1;
    return;
  }
  vcl::TUpDown::Dispatch(message);
}

void TQuorinGrid::init_scrolling() {
  for (TVXScrollBar** bar : {&hbar_, &vbar_}) {
    *bar = new TVXScrollBar(this);
    (*bar)->SetKind(bar == &hbar_ ? vcl::sbHorizontal : vcl::sbVertical);
    (*bar)->SetParent(this);
    (*bar)->SetTabStop(false);
    (*bar)->SetCtl3D(false);
    (*bar)->OnScroll = vcl::TScrollEvent(this, &TQuorinGrid::ScrollScroll);
  }
}

void TQuorinGrid::done_scrolling() {
  if (sizing_brush_) DeleteObject(sizing_brush_);
  sizing_brush_ = nullptr;
}

// ---- the data grid's side ----

void TOLAPDataGrid::follow_top_left() {
  if (!grid_->hbar_) return;
  grid_->hbar_->SetPosition(std::clamp(LeftCol(), grid_->hbar_->Min(), grid_->hbar_->Max()));
  grid_->vbar_->SetPosition(std::clamp(TopRow(), grid_->vbar_->Min(), grid_->vbar_->Max()));
  grid_->sync_scroll_bars();
}

void TOLAPDataGrid::SizeChanged(int old_col_count, int old_row_count) {
  vcl::TCustomGrid::SizeChanged(old_col_count, old_row_count);
  grid_->sync_scroll_bars();
}

// ---- keeping the bars in step ----

void TQuorinGrid::sync_scroll_bars() {
  if (scroll_guard_ > 0 || !hbar_) return;
  ++scroll_guard_;
  const int hpos = hbar_->Position(), vpos = vbar_->Position();
  TOLAPDataGrid* inner_grid = data_grid_;
  if (inner_grid->HandleAllocated() && inner_grid->Visible()) {
    const int cols =
        inner_grid->ClientWidth() / std::max(inner_grid->DefaultColWidth() + inner_grid->GridLineWidth(), 1);
    set_scroll_range(hbar_, inner_grid->ColCount(), cols);
    const int rows =
        inner_grid->ClientHeight() / std::max(inner_grid->DefaultRowHeight() + inner_grid->GridLineWidth(), 1);
    set_scroll_range(vbar_, inner_grid->RowCount(), rows);
  } else {
    set_scroll_range(hbar_, 0, 0);
    set_scroll_range(vbar_, 0, 0);
  }
  --scroll_guard_;
  if (hbar_->Position() != hpos) scroll_data_grid(true, SB_THUMBPOSITION, hbar_->Position());
  if (vbar_->Position() != vpos) scroll_data_grid(false, SB_THUMBPOSITION, vbar_->Position());
}

void TQuorinGrid::set_scroll_range(vcl::TScrollBar* bar, int max, int page) {
  if (page < 2) page = 1;
  if (page >= max) page = 0;  // everything fits: no thumb
  // The range first: a page may not exceed it.
  if (page > bar->Max() - bar->Min() + 1) {
    bar->SetMax(std::max(max, bar->Min()));
    bar->SetPageSize(page);
  } else {
    bar->SetPageSize(page);
    bar->SetMax(std::max(max, bar->Min()));
  }
  bar->SetLargeChange(page);
  if (page == 0) bar->SetPosition(0);
}

void TQuorinGrid::scroll_data_grid(bool horizontal, int code, int pos) {
  if (scroll_guard_ > 0 || code == SB_ENDSCROLL) return;
  ++scroll_guard_;
  try {
    if (horizontal) {
      if (data_grid_->LeftCol() != pos) data_grid_->SetLeftCol(pos);
    } else if (data_grid_->TopRow() != pos) {
      data_grid_->SetTopRow(pos);
    }
  } catch (...) {
    --scroll_guard_;
    throw;
  }
  --scroll_guard_;
}

// The bars' scroll handler. The position arrives as the bar computed it from its 32-bit scroll information.
void TQuorinGrid::ScrollScroll(vcl::TObject* sender, int code, int& pos) {
  auto* bar = static_cast<vcl::TScrollBar*>(sender);
  pos = std::min(pos, bar->Max() - bar->LargeChange() + 1);
  scroll_data_grid(sender == hbar_, code, pos);
}

// ---- layout changes ----

int64_t TQuorinGrid::current_signature() const {
  VXOLAP::View* engine_view = view()->view(false);
  if (!engine_view) return -1;
  return int64_t{engine_view->counter()} + engine_view->rows().counter() + engine_view->columns().counter();
}

void TQuorinGrid::invalidate(const TRect& r) {
  if (HandleAllocated() && !r.IsEmpty()) InvalidateRect(Handle(), &r, true);
}

void TQuorinGrid::end_update() {
  if (update_count_ > 1) {
    --update_count_;
    return;
  }
  update_count_ = 0;
  LayoutChanged(pending_bits_, pending_force_);
}

void TQuorinGrid::LayoutChanged(uint32_t bits, bool force) {
  if (update_count_ > 0) {
    pending_bits_ |= bits;
    pending_force_ = pending_force_ || force;
    return;
  }
  pending_bits_ = 0;
  pending_force_ = false;
  if (bits & lb_rebuild) {
    UpdateAppearance();
    return;
  }
  cache_.reset();
  right_reserve_ = GetSystemMetrics(SM_CXHTHUMB);
  // A grid as wide as its contents (auto-sized, not stretched by its alignment) shows every column: a horizontal
  // bar would have nothing to scroll, so there is none (a scroll box around the grid scrolls it instead).
  const vcl::TAlign align = Align();
  const bool own_width = AutoSize() && (align == vcl::alNone || align == vcl::alLeft || align == vcl::alRight);
  bottom_reserve_ = own_width ? 0 : GetSystemMetrics(SM_CYVTHUMB);
  if (hbar_) hbar_->SetVisible(!own_width);
  edge_ = GetSystemMetrics(SM_CXEDGE);
  if (!HandleAllocated()) return;
  UpdateScrollRange();
  place_dim_buttons();  // the dimension buttons on the outside bar and over the headings
  UpdateSize();
  const int64_t sig = current_signature();
  const bool active = Active();
  if (active && !force && sig == signature_) return;
  if (bits != 0) {
    const FramesRect layout = frames();
    const auto& rects = layout.r;
    if (bits & lb_outside_bar) invalidate(rects[cf_OutsideBar]);
    if (bits & lb_row_headings)
      invalidate(TRect(rects[cf_RowHeadings].left,
                       (bits & lb_row_buttons) ? rects[cf_RowHeadings].top : rects[cf_DataArea].top,
                       rects[cf_RowHeadings].right + 1, rects[cf_RowHeadings].bottom));
    if (bits & lb_column_headings) {
      TRect headings = rects[cf_ColumnHeadings];
      if (view()->get_width(da_horizontal) > 0 && !(bits & lb_column_buttons)) headings.top += GetDimTitleHeight();
      headings.top -= 1;
      invalidate(headings);
    }
    if (bits & lb_data_cells) {
      if (data_grid_->Visible())
        data_grid_->Invalidate();
      else
        invalidate(rects[cf_DataArea]);
    }
  } else {
    Invalidate();
    data_grid_->Invalidate();
  }
  signature_ = active ? sig : -1;
  if (OnLayoutChanged) OnLayoutChanged(this);
}

void TQuorinGrid::UpdateScrollRange() {
  if (!HandleAllocated()) return;
  const bool active = Active() && view()->length(da_vertical) > 0 && view()->length(da_horizontal) > 0;
  if (!active) top_left_ = vcl::TPoint{0, 0};
  const FramesRect layout = frames();
  const TRect& data_area = layout.r[cf_DataArea];
  const TRect client = ClientRect();
  const int row_h = std::max(GetDataRowHeight() - 1, 1), col_w = std::max(GetDimWidth(0, da_horizontal) - 1, 1);
  if (data_grid_->DefaultRowHeight() != row_h) data_grid_->SetDefaultRowHeight(row_h);
  if (data_grid_->DefaultColWidth() != col_w) data_grid_->SetDefaultColWidth(col_w);
  data_grid_->SetBounds(data_area.left, data_area.top, std::max<int>(data_area.Width(), 0),
                        std::max<int>(data_area.Height(), 0));
  if (!(ClientRect() == client)) return;  // the resize lays the grid out again
  // The bars take the room the layout leaves for them: below the data area and right of it.
  hbar_->SetBounds(data_area.left, data_area.bottom, std::max<int>(data_area.Width(), 0), bottom_reserve_);
  // A grid wider than the scroll box it sits in keeps its vertical bar at the right edge of the part that shows.
  const TRect shown = vcl::VisibleClientRect(this);
  const int bar_left = shown.IsEmpty() || data_area.right <= shown.right
                           ? data_area.right
                           : std::max<int>(shown.right - right_reserve_, data_area.left);
  vbar_->SetBounds(bar_left, data_area.top, right_reserve_, std::max<int>(data_area.Height(), 0));
  if (active) {
    data_grid_->SetRowCount(std::max(view()->length(da_vertical), 1));
    data_grid_->SetColCount(std::max(view()->length(da_horizontal) * std::max(fact_entries(), 1), 1));
  } else {
    data_grid_->SetRowCount(1);
    data_grid_->SetColCount(1);
  }
  data_grid_->SetVisible(active);
  const vcl::TPoint first_cell = top_left_;
  data_grid_->SetTopRow(first_cell.y);
  data_grid_->SetLeftCol(first_cell.x);
  // Fewer rows or columns move the data grid's first cell without a notice: the headings take it over.
  top_left_ = vcl::TPoint{data_grid_->LeftCol(), data_grid_->TopRow()};
  sync_scroll_bars();
  UpdateScrollPos();
}

void TQuorinGrid::UpdateScrollPos() {
  if (!hbar_ || !data_grid_->HandleAllocated()) return;
  ++scroll_guard_;
  hbar_->SetPosition(std::clamp<int>(top_left_.x, hbar_->Min(), hbar_->Max()));
  vbar_->SetPosition(std::clamp<int>(top_left_.y, vbar_->Min(), vbar_->Max()));
  --scroll_guard_;
}

// The data grid scrolled: the headings follow. Only the parts that move are repainted: the column headings
// below the column-dimension buttons when the first column changed, the row headings when the first row did.
void TQuorinGrid::top_left_modified(vcl::TPoint p) {
  cache_.reset();
  const bool x_changed = p.x != top_left_.x, y_changed = p.y != top_left_.y;
  top_left_ = p;
  if (!x_changed && !y_changed) return;
  const FramesRect layout = frames();
  const auto& rects = layout.r;
  if (x_changed) {
    TRect headings = rects[cf_ColumnHeadings];
    if (view()->get_width(da_horizontal) > 0) headings.top += GetDimTitleHeight();
    headings.top -= 1;
    invalidate(headings);
  }
  if (y_changed)
    invalidate(TRect(rects[cf_RowHeadings].left, rects[cf_DataArea].top, rects[cf_RowHeadings].right + 1,
                     rects[cf_RowHeadings].bottom));
}

// Scrolls a heading cell's section into view: the first position of the section the cell belongs to becomes the
// first one shown. Sections are contiguous runs of positions, so the first one is found by bisection. On the
// column axis the position's first data column is taken.
void TQuorinGrid::ScrollAxis(TDimAxis axis, vcl::TPoint cell) {
  VXOLAP::ViewAxis* view_axis = engine_axis(axis);
  if (!view_axis || cell.x <= 0 || cell.y < 0 || AxisSectionStart(axis, cell)) return;
  const int first = call_engine([&] {
    auto prefix = [&](int pos) {
      VXOLAP::AxisSection section = view_axis->section(pos);
      std::vector<int32_t> values;
      if (section.level < cell.y || section.group < 0) return values;
      section.fetch_values();
      const auto count = std::ptrdiff_t(std::min<size_t>(section.values.size(), size_t(cell.y) + 1));
      values.assign(section.values.begin(), section.values.begin() + count);
      return values;
    };
    const std::vector<int32_t> want = prefix(cell.x);
    int low = 0, high = cell.x;
    while (low < high) {
      const int mid = low + (high - low) / 2;
      if (prefix(mid) == want)
        high = mid;
      else
        low = mid + 1;
    }
    return low;
  });
  if (axis == da_vertical)
    TopLeft(vcl::TPoint{top_left_.x, first});
  else
    TopLeft(vcl::TPoint{first * std::max(fact_entries(), 1), top_left_.y});
}

// ---- the button list ----

void TQuorinGrid::sort_dim_items() {
  auto key = [](TDimFilterItem* b) {
    if (!b) return std::make_pair(int(da_invisible) + 1, 0);
    const TDimAxis axis = b->axis();
    auto* slice_dim = b->has_view_dim() ? dynamic_cast<TSliceDim*>(b->view_dim()->parent_item) : nullptr;
    return std::make_pair(int(axis), slice_dim ? int(slice_dim->get_position()) : int(b->layout_pos));
  };
  std::sort(dim_fltrs_.begin(), dim_fltrs_.end(),
            [&](TDimFilterItem* a, TDimFilterItem* b) { return key(a) < key(b); });
}

TDimFilterItem* TQuorinGrid::GetDimByPos(TDimAxis axis, int pos) const {
  int index = pos;
  if (axis != da_vertical) index += std::max(view()->get_width(da_vertical), 0);
  if (axis == da_outside || axis == da_invisible) index += std::max(view()->get_width(da_horizontal), 0);
  if (pos < 0 || index >= static_cast<int>(dim_fltrs_.size())) return nullptr;
  // Outside and invisible buttons share one run; a row or column position past its axis finds none.
  TDimFilterItem* button = dim_fltrs_[size_t(index)];
  const auto group = [](TDimAxis a) { return a == da_invisible ? da_outside : a; };
  return button && group(button->axis()) == group(axis) ? button : nullptr;
}

TDimFilterItem* TQuorinGrid::GetDimByNo(int no) const {
  for (TDimFilterItem* button : dim_fltrs_)
    if (button && button->has_view_dim() && button->view_dim()->engine_pos == no) return button;
  return nullptr;
}

// ---- auto size ----

void TQuorinGrid::UpdateSize() {
  if (!AutoSize()) return;
  int width = Width(), height = Height();
  if (CanAutoSize(width, height)) SetBounds(Left(), Top(), width, height);
}

bool TQuorinGrid::CanAutoSize(int& new_width, int& new_height) {
  if (update_count_ > 0 || fact_list_.empty() || dim_fltrs_.empty() || !view()) return false;
  const vcl::TAlign align = Align();
  if (align == vcl::alNone || align == vcl::alLeft || align == vcl::alRight) {
    // The width comes from the contents alone: starting from the width asked for would let every layout add
    // its 10 pixels of margin again.
    int width = 0;
    if (AllowTitle() && !title_.empty()) width = max_text_width(GetElementFont(ge_Title), {title_});
    const bool facts_shown = fact_btn_ && AllowFactFilter() && view()->Facts()->Count() > 1;
    int outside = facts_shown ? fact_btn_->Width() + 5 : 0, cols = 0, rows = 0;
    int row_levels = 0;
    {
      CubeDrawInfo info;
      GetDrawInfo(info);
      row_levels = info.rows.level;
    }
    int row_buttons = 0;
    for (TDimFilterItem* button : dim_fltrs_) {
      if (!button) continue;
      switch (button->axis()) {
        case da_vertical:
          if (row_buttons++ < row_levels) rows += button->Width();
          break;
        case da_horizontal: cols += button->Width(); break;
        case da_outside:
          if (AllowDimOutside()) outside += button->Width();
          break;
        default: break;
      }
    }
    width = std::max(width, outside);
    const int entries = fact_entries();
    const int col_w = GetDimWidth(0, da_horizontal);
    int data_width = std::max(cols, col_w * entries);
    if (Active()) data_width = std::max(data_width, view()->length(da_horizontal) * entries * col_w);
    new_width = std::max(width, data_width + rows + vbar_->Width()) + 10;
  }
  if (align == vcl::alNone || align == vcl::alTop || align == vcl::alBottom) {
    // Where the height is the grid's own, it counts the header and the footer: never so low that the footer would
    // have to leave the headings and one data row no room.
    const FramesRect layout = frames();
    int needed = layout.r[cf_DataArea].top + GetDataRowHeight() + bottom_reserve_ + (Height() - ClientHeight());
    if (!layout.r[cf_Footer].IsEmpty()) needed += layout.r[cf_Footer].Height();
    new_height = std::max(new_height, needed);
  }
  SetDoubleBuffered(new_width > vcl::Screen->DesktopWidth() || new_height > vcl::Screen->DesktopHeight());
  return true;
}

TQuorinGrid::FactInfo TQuorinGrid::GetGridCellToView(int col, int row) const {
  FactInfo info;
  info.row = row;
  const int entries = fact_entries();
  if (entries == 0) {
    info.col = col;
    return info;
  }
  info.entry = col % entries;
  info.col = col / entries;
  return info;
}

// ---- the dimension scrollers ----

dim_scroller_t* TQuorinGrid::dim_scroller(TDimAxis axis, bool create) {
  dim_scroller_t*& scroller = scrollers_[axis == da_outside ? 0 : 1];
  if (!scroller && create) {
    scroller = new dim_scroller_t(this);
    scroller->OnClick = vcl::TUDClickEvent(this, &TQuorinGrid::OnScrollerDim);
  }
  return scroller;
}

int TQuorinGrid::dim_offset(TDimAxis axis) const {
  const dim_scroller_t* scroller = scrollers_[axis == da_outside ? 0 : 1];
  return scroller ? scroller->Position() : 0;
}

void TQuorinGrid::update_dim_scroller(TDimAxis axis, int position, int visible, int right, int top) {
  dim_scroller_t* scroller = dim_scroller(axis, visible > 0);
  if (!scroller) return;
  scroller->SetHeight(GetDimTitleHeight());
  if (right >= 0 && top >= 0)
    scroller->SetBounds(right - scroller->Width(), top, scroller->Width(), scroller->Height());
  if (position >= 0) scroller->SetPosition(position);
  TQuorinSlice* slice = view()->Slice();
  scroller->SetMax(slice ? slice->Dims()->axis_size(axis) - 1 : 0);
  if (visible >= 0) {
    scroller->SetVisible(visible != 0);
    if (!visible) scroller->SetLeft(-100);
  }
  if (!scroller->Visible() && scroller->Position() != 0) {
    ++scroller_guard_;
    scroller->SetPosition(0);
    --scroller_guard_;
  }
}

// A scroller's arrow was pressed: its zone is laid out and repainted with the new offset.
void TQuorinGrid::OnScrollerDim(vcl::TObject*, vcl::TUDBtnType) {
  if (scroller_guard_ > 0) return;
  LayoutChanged(lb_outside_bar | lb_column_buttons, true);
}

}  // namespace Quorincube
