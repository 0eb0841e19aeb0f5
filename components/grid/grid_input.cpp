// The pivot grid's messages, keyboard and mouse: the focus handed to the data grid, the cursor over column edges
// and expand buttons, scroll messages forwarded to the data grid, the expand/collapse clicks, and the sizing of
// row-heading and data columns by dragging their edge (an exclusive-or line follows the mouse; Esc, a double
// click or another button cancels it).
#include <algorithm>
#include <cstdlib>

#include "components/base/control_order.h"
#include "components/grid/grid_pivot.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"

namespace Quorincube {

using vcl::TRect;

namespace {

constexpr int kCancelSizing = -10000;
constexpr uint8_t kSizingPattern[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};

// The sizing line's brush: a one-pixel checkerboard, so the line shows on any colour and drawing it twice
// restores every pixel.
HBRUSH make_sizing_brush() {
  HBITMAP bmp = CreateBitmap(8, 8, 1, 1, kSizingPattern);
  if (!bmp) return nullptr;
  HBRUSH brush = CreatePatternBrush(bmp);
  DeleteObject(bmp);
  return brush;
}

}  // namespace

// ---- the data grid: its keys and mouse go to the pivot grid first ----

void TOLAPDataGrid::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  switch (msg.Msg) {
    case WM_GETDLGCODE: msg.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS; return;
    case CN_KEYDOWN: msg.Result = 0; return;
    case WM_SIZE:
      vcl::TCustomGrid::Dispatch(message);
      grid_->sync_scroll_bars();
      return;
    default: vcl::TCustomGrid::Dispatch(message);
  }
}

// Hosted without a form, the window takes the focus directly.
void TOLAPDataGrid::SetFocus() {
  if (GetParentForm()) {
    vcl::TCustomGrid::SetFocus();
  } else if (HandleAllocated() && !Focused()) {
    ::SetFocus(Handle());
  }
}

vcl::TPopupMenu* TOLAPDataGrid::GetPopupMenu() {
  return grid_->PopupMenu();
}

void TOLAPDataGrid::DoContextPopup(vcl::TPoint mouse_pos, bool& handled) {
  const bool from_keyboard = mouse_pos.x == -1 && mouse_pos.y == -1;
  grid_->DoContextPopup(from_keyboard ? mouse_pos : grid_->ScreenToClient(ClientToScreen(mouse_pos)), handled);
}

void TOLAPDataGrid::KeyDown(uint16_t& key, vcl::TShiftState shift) {
  vcl::TControlRef self(this);
  grid_->KeyDownHandler(this, key, shift);
  if (self.Get()) vcl::TCustomGrid::KeyDown(key, shift);
}

void TOLAPDataGrid::KeyUp(uint16_t& key, vcl::TShiftState shift) {
  if (grid_->OnKeyUp) grid_->OnKeyUp(grid_, key, shift);
  vcl::TCustomGrid::KeyUp(key, shift);
}

void TOLAPDataGrid::KeyPress(char& key) {
  if (grid_->OnKeyPress) grid_->OnKeyPress(grid_, key);
  vcl::TCustomGrid::KeyPress(key);
}

void TOLAPDataGrid::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::TControlRef self(this);
  const bool handled = grid_->mouse_down(this, button, shift, x, y);
  if (!self.Get() || handled) return;
  if (grid_->OnMouseDown) {
    const vcl::TPoint point = grid_->to_grid(this, x, y);
    grid_->OnMouseDown(grid_, button, shift, point.x, point.y);
    if (!self.Get()) return;
  }
  vcl::TCustomGrid::MouseDown(button, shift, x, y);
}

void TOLAPDataGrid::MouseMove(vcl::TShiftState shift, int x, int y) {
  vcl::TControlRef self(this);
  const bool handled = grid_->mouse_move(this, shift, x, y);
  if (!self.Get()) return;
  if (grid_->OnMouseMove) {
    const vcl::TPoint point = grid_->to_grid(this, x, y);
    grid_->OnMouseMove(grid_, shift, point.x, point.y);
    if (!self.Get()) return;
  }
  if (!handled) vcl::TCustomGrid::MouseMove(shift, x, y);
}

void TOLAPDataGrid::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::TControlRef self(this);
  const bool handled = grid_->mouse_up(this, button, shift, x, y);
  if (!self.Get()) return;
  if (grid_->OnMouseUp) {
    const vcl::TPoint point = grid_->to_grid(this, x, y);
    grid_->OnMouseUp(grid_, button, shift, point.x, point.y);
    if (!self.Get()) return;
  }
  if (!handled) vcl::TCustomGrid::MouseUp(button, shift, x, y);
}

// ---- the grid's messages ----

void TQuorinGrid::WndProc(vcl::TMessage& m) {
  // In the form designer a drag over the grid goes straight to the grid's own handling.
  if (m.Msg == CM_DRAG && ComponentState().Contains(vcl::csDesigning)) {
    Dispatch(&m);
    return;
  }
  vcl::TCustomControl::WndProc(m);
}

bool TQuorinGrid::dispatch_input(vcl::TMessage& m) {
  if (!hbar_) return false;  // still being built
  switch (m.Msg) {
    case WM_SIZE:
      vcl::TCustomControl::Dispatch(&m);
      cache_.reset();
      UpdateScrollRange();
      last_size_ = vcl::TPoint{ClientWidth(), ClientHeight()};
      return true;
    case WM_SETFOCUS:
      if (data_grid_->HandleAllocated() && data_grid_->Visible() && data_grid_->Enabled()) {
        ::SetFocus(data_grid_->Handle());
        m.Result = 0;
        return true;
      }
      return false;
    case WM_SETCURSOR: set_cursor(m); return true;
    case WM_WINDOWPOSCHANGED:
      if (const auto* window_pos = reinterpret_cast<const WINDOWPOS*>(m.LParam)) window_pos_changed(*window_pos);
      return false;
    case WM_NCHITTEST:
      last_mouse_ = ScreenToClient(vcl::MsgPoint(m.LParam));
      Quorinutils::broadcast_to_graphic_children(this);
      return false;
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_DEFPUSHBUTTON; return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A scroll-bar control's notice is the inherited code's (it is reflected to the bar).
      if (m.LParam == 0 && !(m.Msg == WM_HSCROLL && data_grid_->ColCount() == 1))
        data_grid_->Perform(m.Msg, m.WParam, m.LParam);
      return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (!data_grid_->Focused() && data_grid_->CanFocus())
        data_grid_->SetFocus();
      else if (CanFocus())
        SetFocus();
      return false;
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
      if (m.LParam == reinterpret_cast<LPARAM>(this)) Quorinutils::broadcast_to_graphic_children(this);
      return false;
    case OCM_UPDATEFDC:
      exclude_scroll_bars(reinterpret_cast<HDC>(m.WParam), reinterpret_cast<vcl::TControl*>(m.LParam));
      return true;
    case OCM_GETCLIENTRECT:
      if (auto* rect = reinterpret_cast<RECT*>(m.LParam)) {
        const vcl::TPoint origin = ClientToScreen(vcl::TPoint{0, 0});
        *rect = TRect(origin.x, origin.y, origin.x + ClientWidth() - right_reserve_ + 1,
                      origin.y + ClientHeight() - bottom_reserve_ + 1);
        m.Result = 1;
      }
      return true;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
      vcl::TCustomControl::Dispatch(&m);
      data_grid_->SetColor(colors_[ge_UnusedDataArea]);
      update_dim_width_list();
      LayoutChanged(0, false);
      return true;
    case CM_CURSORCHANGED: data_grid_->SetCursor(Cursor()); return false;
    case CM_DESIGNHITTEST:
    case CN_KEYDOWN: m.Result = 0; return true;
    default: return false;
  }
}

// Parts a resize uncovers or shifts, from the frames of the old size: the right end of the column headings and
// of the title bar when the width changes, the bottom of the row headings when the height does.
void TQuorinGrid::window_pos_changed(const WINDOWPOS& wp) {
  if ((wp.flags & SWP_NOSIZE) || !HandleAllocated() || last_size_.x < 0) return;
  constexpr uint8_t kNeeded = fv_title | fv_row_headings | fv_column_headings | fv_data_area;
  const bool cached = (cache_.valid[0] & kNeeded) == kNeeded;
  const FramesRect layout = cached ? cache_ : frames();
  const auto& rects = layout.r;
  const int new_w = ClientWidth(), new_h = ClientHeight();
  TRect dirty(rects[cf_DataArea].right, rects[cf_DataArea].bottom, rects[cf_DataArea].right, rects[cf_DataArea].bottom);
  auto add = [&](const TRect& r) {
    if (r.IsEmpty()) return;
    dirty = TRect(std::min(dirty.left, r.left), std::min(dirty.top, r.top), std::max(dirty.right, r.right),
                  std::max(dirty.bottom, r.bottom));
  };
  const int right = wp.x + wp.cx;
  if (new_w != last_size_.x) {
    const int narrower = std::min(new_w, int(last_size_.x));
    add(TRect(narrower - right_reserve_ - edge_ - 2, rects[cf_ColumnHeadings].top, right,
              rects[cf_ColumnHeadings].bottom + 1));
    const int strip = narrower - edge_ - 2;
    add(TRect(strip, 0, right, rects[cf_ColumnHeadings].top));
    if (!rects[cf_Title].IsEmpty())
      add(TRect(title_align_ == vcl::taLeftJustify ? strip - 4 : rects[cf_Title].left, rects[cf_Title].top, right,
                rects[cf_Title].bottom - 2));
    if (!rects[cf_Header].IsEmpty())
      add(TRect(rects[cf_Header].left, rects[cf_Header].top, right, rects[cf_Header].bottom - 2));
    if (!rects[cf_Footer].IsEmpty())
      add(TRect(rects[cf_Footer].left, rects[cf_Footer].top + 2, right, rects[cf_Footer].bottom));
  }
  if (new_h != last_size_.y) {
    const int shrink = std::max(int(last_size_.y) - new_h, 0);
    add(TRect(rects[cf_RowHeadings].left, rects[cf_RowHeadings].bottom - shrink - bottom_reserve_ - 2,
              rects[cf_RowHeadings].right + 2, wp.y + wp.cy));
    if (!rects[cf_Footer].IsEmpty())
      add(TRect(rects[cf_Footer].left, rects[cf_Footer].top - shrink, rects[cf_Footer].right, rects[cf_Footer].bottom));
  }
  invalidate(dirty);
}

// A button of the grid (or the filter button inside one, both graphic children of the grid) never paints over
// the scroll bars: their strips leave its DC's clip.
void TQuorinGrid::exclude_scroll_bars(HDC dc, vcl::TControl* control) {
  if (!dc || !control || control->Parent() != this || dynamic_cast<vcl::TWinControl*>(control)) return;
  const int width = ClientWidth(), height = ClientHeight(), left = control->Left(), top = control->Top();
  ExcludeClipRect(dc, width - right_reserve_ + 1 - left, -top, width - left, height - top);
  ExcludeClipRect(dc, -left, height - bottom_reserve_ + 1 - top, width - left, height - top);
}

void TQuorinGrid::set_cursor(vcl::TMessage& m) {
  if (ComponentState().Contains(vcl::csDesigning) || vcl::LoWord(m.LParam) != HTCLIENT) {
    vcl::TCustomControl::Dispatch(&m);
    return;
  }
  vcl::TPoint cursor_pos{};
  if (!GetCursorPos(&cursor_pos)) {
    vcl::TCustomControl::Dispatch(&m);
    return;
  }
  cursor_pos = ScreenToClient(cursor_pos);
  last_mouse_ = cursor_pos;
  const cube_state_t state = sizing_state_ != cs_none ? sizing_state_ : CalcCubeState(cursor_pos);
  vcl::TCursor cursor = vcl::crDefault;
  if (state == cs_column_edge) {
    cursor = vcl::crHSplit;
  } else if (state == cs_expand_button) {
    cursor = vcl::crHandPoint;
  } else if (!TRect(0, 0, ClientWidth() - right_reserve_, ClientHeight() - bottom_reserve_).Contains(cursor_pos)) {
    cursor = Cursor();  // over the scroll-bar strips
  } else {
    vcl::TCustomControl::Dispatch(&m);
    return;
  }
  ::SetCursor(vcl::ScreenCursor(cursor));
  m.Result = 1;
}

// ---- focus and keys ----

void TQuorinGrid::DoEnter() {
  vcl::TControlRef self(this);
  vcl::TCustomControl::DoEnter();
  if (!self.Get()) return;
  if (data_grid_->HandleAllocated() && data_grid_->Visible() && data_grid_->Enabled()) data_grid_->SetFocus();
}

void TQuorinGrid::KeyDown(uint16_t& key, vcl::TShiftState shift) {
  vcl::TControlRef self(this);
  KeyDownHandler(this, key, shift);
  if (self.Get()) vcl::TCustomControl::KeyDown(key, shift);
}

void TQuorinGrid::KeyDownHandler(vcl::TObject* sender, uint16_t& key, vcl::TShiftState shift) {
  // The hidden key of the statistics window: Alt + left Windows key + F12.
  if (Active() && GetKeyState(VK_MENU) < 0 && GetKeyState(VK_LWIN) < 0 && key == VK_F12) ShowStatistic();
  if ((sender == this || sender == data_grid_) && key == VK_ESCAPE) sizing(kCancelSizing, false);
  if (sender == data_grid_ && OnKeyDown) OnKeyDown(this, key, shift);
}

// ---- the mouse ----

vcl::TPoint TQuorinGrid::to_grid(vcl::TControl* sender, int x, int y) const {
  if (!sender || sender == this) return vcl::TPoint{x, y};
  return ScreenToClient(sender->ClientToScreen(vcl::TPoint{x, y}));
}

void TQuorinGrid::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!mouse_down(this, button, shift, x, y)) vcl::TCustomControl::MouseDown(button, shift, x, y);
}

void TQuorinGrid::MouseMove(vcl::TShiftState shift, int x, int y) {
  if (!mouse_move(this, shift, x, y)) vcl::TCustomControl::MouseMove(shift, x, y);
}

void TQuorinGrid::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!mouse_up(this, button, shift, x, y)) vcl::TCustomControl::MouseUp(button, shift, x, y);
}

bool TQuorinGrid::mouse_down(vcl::TControl* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  const vcl::TPoint point = to_grid(sender, x, y);
  if (shift.Contains(vcl::ssDouble) || shift.Contains(vcl::ssRight) || shift.Contains(vcl::ssMiddle) ||
      button != vcl::mbLeft) {
    sizing(kCancelSizing, false);
    return false;
  }
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect layout;
  CalcDrawInfo(info, layout);
  TRect cell_rect;
  vcl::TPoint cell{};
  TDimAxis axis = da_horizontal;
  uint8_t frame = cf_None;
  switch (CalcCubeState(point, info, layout, cell_rect, cell, axis, frame)) {
    case cs_column_edge:
      sizing_state_ = cs_column_edge;
      sizing_ = sizing_desc_t();
      can_start_sizing(point, info, layout, sizing_);
      sizing(x, true);
      if (sender != this && HandleAllocated()) SetCapture(Handle());
      return true;
    case cs_expand_button:
      if (sender == this) SqueezeAxis(axis, cell.x, cell.y, GetKeyState(VK_CONTROL) < 0 ? sm_ToggleLevel : sm_Toggle);
      return false;
    default: return false;
  }
}

bool TQuorinGrid::mouse_move(vcl::TControl* sender, vcl::TShiftState, int x, int y) {
  if (sizing_state_ != cs_column_edge) return false;
  sizing(to_grid(sender, x, y).x, false);
  return true;
}

bool TQuorinGrid::mouse_up(vcl::TControl*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  if (sizing_state_ != cs_column_edge) return false;
  sizing_desc_t copy = sizing_;
  sizing(kCancelSizing, false);
  if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
  update_sizing(copy);
  return true;
}

// ---- column sizing ----

int TQuorinGrid::row_heading_min_width() {
  // A dimension button without its caption: room for its filter button (as high as the button less 4 pixels,
  // and square) when filtering is allowed, plus 6.
  return (AllowFilter() ? GetDimTitleHeight() - 4 : 0) + 6;
}

bool TQuorinGrid::can_start_sizing(vcl::TPoint pt, const CubeDrawInfo& info, const FramesRect& fr, sizing_desc_t& d) {
  if (dim_fltrs_.empty()) return false;
  const auto& rects = fr.r;
  const int limit = info.client.right - right_reserve_;
  if (rects[cf_RowHeadings].Contains(pt)) {
    // The row-dimension buttons stand over the row-heading columns, as wide as them: their right edges are the
    // columns' edges.
    sort_dim_items();
    const TRect zone(rects[cf_RowHeadings].left, rects[cf_DataArea].top - GetDimTitleHeight() - 2,
                     rects[cf_RowHeadings].right, rects[cf_RowCells].bottom);
    if (!zone.Contains(pt)) return false;
    for (TDimFilterItem* button : dim_fltrs_) {
      if (!button || button->axis() != da_vertical) break;
      if (!button->Visible()) continue;  // a level below the drill-down has no column to size
      const int edge = button->Left() + button->Width();
      const bool beyond = edge > limit;
      if (std::abs(edge - pt.x) < 2 || (beyond && std::abs(limit - pt.x) < 4)) {
        d.kind = 0;
        d.index = button->view_dim()->Index();
        d.left = button->Left();
        d.minimum = button->get_def_width(false);
        d.start = beyond ? pt.x : edge;
        return true;
      }
    }
    return false;
  }
  TRect row = rects[cf_FactTitles];
  if (!info.fact_title) {
    row = rects[cf_ColumnCells];
    row.top = row.bottom - info.cols.breadth(info.cols.level);
  }
  if (!row.Contains(pt) || fact_entries() == 0) return false;
  int column = top_left_.x;
  const int width = GetDimWidth(column, da_horizontal);
  for (int e = row.left + width;; e += width, ++column) {
    if (std::abs(e - pt.x) <= 2 || (e >= pt.x && e > limit && std::abs(limit - pt.x) < 4)) {
      d.kind = 1;
      d.index = fact_entry(column % fact_entries())->Index();
      d.minimum = 10;
      d.left = e - width;
      d.start = e;
      return true;
    }
    if (e >= pt.x) return false;
  }
}

void TQuorinGrid::sizing(int x, bool start) {
  if (sizing_state_ != cs_column_edge) return;
  if (start) {
    if (x < 0) return;
    sizing_.delta = 0;
    draw_sizing_line();
    return;
  }
  draw_sizing_line();  // erases the line drawn before
  if (x == kCancelSizing) {
    sizing_.start = -1;
    sizing_.delta = 0;
    sizing_state_ = cs_none;
    if (HandleAllocated())
      SendMessage(Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Handle()), vcl::MakeLParam(HTCLIENT, WM_MOUSEMOVE));
    return;
  }
  sizing_.delta = x - sizing_.start;
  draw_sizing_line();
}

// Two lines over the height of the data grid, in exclusive-or with a checkerboard: a thin one at the column's
// left edge and a 3-pixel one at the dragged edge (never left of the narrowest width, unless the edge went left
// of the column: that release gives the column back its automatic width).
void TQuorinGrid::draw_sizing_line() {
  if (!HandleAllocated()) return;
  if (!sizing_brush_) sizing_brush_ = make_sizing_brush();
  if (!sizing_brush_) return;
  HDC device = GetDCEx(Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
  if (!device) return;
  HGDIOBJ old = SelectObject(device, sizing_brush_);
  const int top = data_grid_->Top(), height = data_grid_->Height();
  const int left_x = static_cast<int>(sizing_.left - 0.55);
  PatBlt(device, left_x, top, 1, height, PATINVERT);
  int edge = sizing_.start + sizing_.delta;
  if (edge > sizing_.left - 3) edge = std::max(edge, sizing_.left + sizing_.minimum);
  PatBlt(device, edge - 1, top, 3, height, PATINVERT);
  SelectObject(device, old);
  ReleaseDC(Handle(), device);
}

void TQuorinGrid::update_sizing(sizing_desc_t& d) {
  if (d.index < 0) return;
  int width = d.start + d.delta - d.left;
  width = width >= 1 ? std::max(width, d.minimum) : -1;
  bool changed = false;
  if (d.kind == 1) {
    changed = user_width_ != width;
    user_width_ = width;
  } else if (view()->Slice() && d.index < view()->Dims()->Count()) {
    // The width is kept on the dimension's button, so that it follows the dimension when it is pivoted.
    TViewDim* dim = view()->Dims()->Items(d.index);
    auto it = std::find_if(dim_fltrs_.begin(), dim_fltrs_.end(),
                           [&](TDimFilterItem* b) { return b && b->has_view_dim() && b->view_dim() == dim; });
    if (it != dim_fltrs_.end()) {
      TDimFilterItem* button = *it;
      // Before: the user's width, else the automatic width the column has now.
      const int before = button->sized_width >= 1 ? button->sized_width : GetDimCellWidth(button->layout_pos);
      button->sized_width = std::max(width, 0);
      changed = width != before;
    }
  }
  if (!changed) return;
  update_dim_width_list();
  LayoutChanged(lb_axes, true);
}

}  // namespace Quorincube
