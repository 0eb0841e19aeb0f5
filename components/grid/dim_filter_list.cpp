/*
 * Implements a filter button with a drop-down check list. Clicking the small arrow button makes
 * TDimFilter open a TDimFilterList below itself, which asks its fill handler for the entries and
 * shows them in an owner-drawn list box. Keys, mouse and the button bar all change entries through
 * the panel, which keeps each entry's state as a number in the item's object slot. The panel
 * closes with result 1 to accept or 2 to cancel, and the close handler runs before it is hidden.
 * TDimFilter then updates its filtered mark on acceptance and empties the list either way.
 */
#include "components/grid/dim_filter_list.h"

#include <algorithm>
#include <cstdlib>

#include "vcl/controls/drag.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/gdi.h"

namespace Quorincube {

using vcl::TColor;
using vcl::TRect;

namespace {

constexpr int kBarButton = 16;

// The object slot carries a number, not an object, so it must not be dereferenced or freed. The
// low 16 bits are the entry's current state; the high 16 remember that it was once hidden.
uint32_t word_of(vcl::TStrings* items, int i) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(items->Objects(i)));
}
void set_word(vcl::TStrings* items, int i, uint32_t w) {
  items->PutObject(i, reinterpret_cast<vcl::TObject*>(static_cast<uintptr_t>(w)));
}

// Leaves the pen at the end point, and callers draw the next edge with a plain LineTo from there.
// GDI omits the last pixel of a line, hence end points such as -1 where pixel 0 has to be drawn.
void line(vcl::TCanvas* c, TColor color, int x0, int y0, int x1, int y1) {
  c->Pen()->SetColor(color);
  c->MoveTo(x0, y0);
  c->LineTo(x1, y1);
}

}  // namespace

// ---- speed_btn ----

speed_btn::speed_btn(TDimFilter* owner_button) : vcl::TSpeedButton(owner_button), button_(owner_button) {
  SetFlat(true);
  SetParentColor(false);
  SetCursor(vcl::crHandPoint);
  // Stays hidden until TDimFilter::sync_filter_btn finds the owning control visible and able to
  // filter.
  SetVisible(false);
  Font()->SetName("Marlett");
  Font()->SetSize(10);
}

void speed_btn::Click() {
  vcl::TSpeedButton::Click();
  button_->show_filter_window();
}

// The button lies on the same parent as its TDimFilter, so drags over it are passed on in that
// control's coordinates. With the control at left 100 and the button at left 182, x = 3 becomes 3
// + 182 - 100 = 85.
void speed_btn::DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) {
  button_->DragOver(source, x + Left() - button_->Left(), y + Top() - button_->Top(), state, accept);
}

void speed_btn::DragDrop(vcl::TObject* source, int x, int y) {
  button_->DragDrop(source, x + Left() - button_->Left(), y + Top() - button_->Top());
}

void speed_btn::Paint() {
  vcl::TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  const bool down = state_ == vcl::bsDown;
  canvas->Font()->Assign(Font());
  canvas->Font()->SetColor(button_->Font()->Color());
  HDC device = canvas->Handle();
  SetBkMode(device, TRANSPARENT);
  RECT text_rect = client;
  if (down) OffsetRect(&text_rect, 1, 1);
  // In the Marlett font the character "6" is the drop-down arrow.
  DrawText(device, "6", 1, &text_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (down || (mouse_in_ && Enabled())) {
    // Swapping the two colours between the hovered and the pressed state makes the edge look
    // raised or sunken.
    const TColor light = down ? vcl::clBlack : vcl::clBtnFace, dark = down ? vcl::clBtnFace : vcl::clBlack;
    line(canvas, light, 0, client.bottom - 1, 0, 0);
    canvas->LineTo(client.right - 1, 0);
    line(canvas, dark, client.right - 1, 0, client.right - 1, client.bottom - 1);
    canvas->LineTo(-1, client.bottom - 1);
  }
}

// ---- fltr_speed_btn_t ----

fltr_speed_btn_t::fltr_speed_btn_t(TDimFilterList* list, int index)
    : vcl::TSpeedButton(list), list_(list), index_(index) {
  SetFlat(true);
  SetBounds(0, 0, kBarButton, kBarButton);
  SetParent(list);
}

void fltr_speed_btn_t::Click() {
  vcl::TSpeedButton::Click();
  list_->btn_click(index_);
}

// Draws only the edge of a hovered or pressed button. The glyph is painted by
// TDimFilterList::Paint at the same place, so the positions there and in place_buttons have to
// agree.
void fltr_speed_btn_t::Paint() {
  vcl::TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  const bool down = state_ == vcl::bsDown;
  if (!down && !(mouse_in_ && Enabled())) return;
  const TColor light = down ? vcl::clBtnShadow : vcl::clWhite;
  line(canvas, light, 0, client.bottom - 1, 0, 0);
  canvas->LineTo(client.right - 1, 0);
  line(canvas, vcl::clBtnShadow, client.right - 1, 0, client.right - 1, client.bottom - 1);
  canvas->LineTo(-1, client.bottom - 1);
}

// ---- filter_list_t ----

filter_list_t::filter_list_t(TDimFilterList* owner) : vcl::TCustomListBox(owner), panel_(owner) {
  SetStyle(vcl::lbOwnerDrawFixed);
  SetCtl3D(false);
  SetParentColor(true);
  SetParentFont(true);
  SetAlign(vcl::alClient);
  SetParent(owner);
}

void filter_list_t::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  switch (msg.Msg) {
    case WM_GETDLGCODE: msg.Result = 17; return;
    case WM_KILLFOCUS: {
      // The inherited handling may run code that destroys the list, so the reference is checked
      // before any member is used again.
      vcl::TControlRef self(this);
      vcl::TCustomListBox::Dispatch(message);
      if (!self.Get()) return;
      // Focus moving to the panel itself is not an exit; anywhere else closes the panel.
      if (reinterpret_cast<HWND>(msg.WParam) != panel_->Handle()) panel_->do_on_exit();
      return;
    }
    default: vcl::TCustomListBox::Dispatch(message);
  }
}

// No border of its own (the panel draws the frame); its scroll bars keep their room.
void filter_list_t::CreateParams(vcl::TCreateParams& params) {
  vcl::TCustomListBox::CreateParams(params);
  params.Style &= ~uint32_t(WS_BORDER);
  params.ExStyle &= ~uint32_t(WS_EX_CLIENTEDGE);
}

void filter_list_t::DrawItem(int index, TRect rect, vcl::TOwnerDrawState) {
  vcl::TCanvas* canvas = Canvas();
  canvas->FillRect(rect);
  const uint32_t state = word_of(Items(), index);
  // An entry stays grey after it has been toggled, because the high half still says it was hidden.
  const bool grey = (state & 0xFFFF) == fs_Hidden || (state >> 16) == fs_Hidden;
  const int item_height = ItemHeight();
  // Read before the box is drawn, while the canvas font still has the colour set for this row,
  // which on a selected row is the highlight text colour.
  const TColor text = grey ? vcl::clBtnShadow : canvas->Font()->Color();
  // The check box: an item-height square shrunk by 2, in the list's colour, crossed while checked. Its pen is the
  // list's own text colour even on the selected row, whose highlight text colour would vanish on the box.
  const TRect box(rect.left + 2, rect.top + 2, rect.left + item_height - 2, rect.top + item_height - 2);
  const TColor brush = canvas->Brush()->Color();
  canvas->Brush()->SetColor(panel_->Color());
  canvas->Pen()->SetColor(grey ? vcl::clBtnShadow : Font()->Color());
  canvas->Rectangle(box.left, box.top, box.right, box.bottom);
  if ((state & 0xFFFF) != fs_FilteredOut) {
    canvas->MoveTo(box.left, box.top);
    canvas->LineTo(box.right, box.bottom);
    // The right edge of the rectangle is exclusive, so this diagonal starts one pixel inside it
    // and ends one pixel beyond the left edge. With an item height of 16 the box spans 2 to 14 and
    // the text starts at 18.
    canvas->MoveTo(box.right - 1, box.top);
    canvas->LineTo(box.left - 1, box.bottom);
  }
  // The row's own brush is put back so that the text is drawn on the row's background, not on the
  // box's colour.
  canvas->Brush()->SetColor(brush);
  canvas->Font()->SetColor(text);
  RECT text_rect = TRect(rect.left + item_height + 2, rect.top, rect.right, rect.bottom);
  DrawText(canvas->Handle(), Items()->Get(index).c_str(), -1, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Setting key to 0 marks it as used, so nothing further acts on it. The plain keys need an empty
// shift state, and moving an entry needs Ctrl alone.
void filter_list_t::KeyDown(uint16_t& key, vcl::TShiftState shift) {
  vcl::TCustomListBox::KeyDown(key, shift);
  const bool ctrl = shift == vcl::TShiftState{vcl::ssCtrl};
  const int item = ItemIndex();
  if (shift.Empty()) {
    switch (key) {
      case VK_RETURN:
        key = 0;
        panel_->DoClose(1);
        return;
      case VK_ESCAPE:
        key = 0;
        panel_->DoClose(2);
        return;
      case VK_SPACE:
        key = 0;
        if (item >= 0) panel_->toggle(item);
        return;
      case VK_ADD:
        key = 0;
        panel_->set_selection(sel_check_all);
        return;
      case VK_SUBTRACT:
        key = 0;
        panel_->set_selection(sel_uncheck_all);
        return;
      case VK_MULTIPLY:
        key = 0;
        panel_->set_selection(sel_invert);
        return;
      default: return;
    }
  }
  // Only lists that allow reordering move entries: a dimension's entries stand for its members by index, so a
  // moved entry would filter another member.
  if (ctrl && panel_->allow_ch_order() && (key == VK_UP || key == VK_DOWN) && item >= 0) {
    // May be -1 or one past the end at the edges of the list; do_move ignores such a target.
    const int target = key == VK_UP ? item - 1 : item + 1;
    key = 0;
    panel_->do_move(item, target);
  }
}

void filter_list_t::KeyPress(char& key) {
  // Space toggles (in KeyDown) and must not look for an entry starting with a blank.
  if (key == ' ') key = 0;
  vcl::TCustomListBox::KeyPress(key);
}

// A press counts only on the entry the inherited call has just selected. On the box, a plain press
// toggles and the second press of a double click is ignored, so a double click toggles once; on
// the text only that second press toggles. Ctrl on the box sets the whole list to the opposite of
// the pressed entry's state.
void filter_list_t::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::TControlRef self(this);
  vcl::TCustomListBox::MouseDown(button, shift, x, y);
  if (!self.Get() || button != vcl::mbLeft) return;
  const int item = ItemAtPos({x, y}, true);
  if (item < 0 || item != ItemIndex()) return;
  const bool on_box = x < ItemHeight();
  if (on_box) {
    if (shift.Contains(vcl::ssCtrl)) {
      panel_->set_selection(panel_->checked(item) ? sel_uncheck_all : sel_check_all);
    } else if (!shift.Contains(vcl::ssDouble)) {
      panel_->toggle(item);
    }
    return;
  }
  if (shift.Contains(vcl::ssDouble)) {
    panel_->toggle(item);
    return;
  }
  // Not immediate: the drag begins only after the mouse has moved 2 pixels, so a simple click
  // still just selects.
  if (panel_->allow_ch_order() && !shift.Contains(vcl::ssCtrl) && !shift.Contains(vcl::ssShift)) BeginDrag(false, 2);
}

// Toggles nothing, since MouseDown has already handled the press marked ssDouble; doing it here
// too would undo that.
void filter_list_t::DblClick() {
  vcl::TCustomListBox::DblClick();
}

void filter_list_t::DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) {
  vcl::TCustomListBox::DragOver(source, x, y, state, accept);
  // Below the last entry ItemAtPos gives the count, which is cut to the last index, so a drop in
  // the empty area means the end. In an empty list the result is -1 and the drop is refused.
  const int target = std::min(ItemAtPos({x, y}, false), Items()->Count() - 1);
  accept = source == this && panel_->allow_ch_order() && target >= 0 && target != ItemIndex();
}

void filter_list_t::DragDrop(vcl::TObject* source, int x, int y) {
  vcl::TCustomListBox::DragDrop(source, x, y);
  if (source != this) return;
  const int target = std::min(ItemAtPos({x, y}, false), Items()->Count() - 1);
  const int from = ItemIndex();
  if (target < 0 || target == from) return;
  panel_->do_move(from, target);
}

// ---- TDimFilterList ----

TDimFilterList::TDimFilterList(vcl::TComponent* owner) : vcl::TCustomControl(owner) {
  SetColor(vcl::clBtnFace);
  SetTabStop(false);
  SetBounds(0, 0, 7 * kBarButton + 10, 120);
  bar_.load("QFILTER_BAR", 7, true);
}

// The list and the bar buttons are made once the panel has a parent: aligning them needs windows.
void TDimFilterList::SetParent(vcl::TWinControl* parent) {
  vcl::TCustomControl::SetParent(parent);
  // Built once, for the first real parent; a later change of parent keeps the list and its
  // entries.
  if (!parent || list_) return;
  list_ = new filter_list_t(this);
  for (int i = 0; i < 7; ++i) buttons_[i] = new fltr_speed_btn_t(this, i);
  // Applies a setting that may have been made before the buttons existed, and places them.
  set_allow_ch_order(allow_ch_order_);
}

TDimFilterList::~TDimFilterList() = default;

int TDimFilterList::ValueCount() const {
  return list_ ? list_->Items()->Count() : 0;
}
std::string TDimFilterList::Value(int i) const {
  return list_ ? list_->Items()->Get(i) : std::string();
}
// Needs the list, so call it only after the panel has had a parent; ValueCount and Value also work
// before that.
vcl::TStrings* TDimFilterList::Values() const {
  return list_->Items();
}

void TDimFilterList::Clear() {
  if (!list_) return;
  list_->Items()->Clear();
  // -1 marks the count as unknown, and checked_count recounts on its next call.
  checked_count_ = -1;
}

void TDimFilterList::AddValue(const std::string& text, TFilterState state) {
  if (!list_) return;
  list_->Items()->AddObject(text, reinterpret_cast<vcl::TObject*>(static_cast<uintptr_t>(state)));
  checked_count_ = -1;
}

uint32_t TDimFilterList::state_word(int i) const {
  return word_of(list_->Items(), i);
}

// Whatever is not filtered out counts as checked, hidden entries included.
bool TDimFilterList::checked(int i) const {
  return (state_word(i) & 0xFFFF) != fs_FilteredOut;
}

// Switches between filtered out and visible. A hidden entry counts as checked, so its first toggle
// filters it out and notes fs_Hidden in the high half; the second makes it visible with that note
// kept. Indexes out of range are ignored.
void TDimFilterList::toggle(int i) {
  if (i < 0 || i >= ValueCount()) return;
  const uint32_t state = state_word(i);
  const uint32_t low = state & 0xFFFF;
  uint32_t high = state >> 16;
  if (low == fs_Hidden) high = fs_Hidden;
  const uint32_t now = low == fs_FilteredOut ? fs_Visible : fs_FilteredOut;
  set_word(list_->Items(), i, (high << 16) | now);
  // Adjusts a known count by one and leaves an unknown one (-1) alone, as it will be recounted
  // anyway.
  if (checked_count_ >= 0) checked_count_ += now == fs_FilteredOut ? -1 : 1;
  repaint_box(i);
}

void TDimFilterList::checked(int i, bool on) {
  if (i < 0 || i >= ValueCount() || checked(i) == on) return;
  toggle(i);
}

// Redrawing the box alone is enough, because a toggle never changes whether the entry's text is
// grey.
void TDimFilterList::repaint_box(int i) {
  if (!list_ || !list_->HandleAllocated()) return;
  TRect box = list_->ItemRect(i);
  box.right = box.left + list_->ItemHeight();
  list_->InvalidateArea(&box, false);
}

int TDimFilterList::checked_count() {
  if (checked_count_ < 0) {
    checked_count_ = 0;
    for (int i = 0; i < ValueCount(); ++i)
      if (checked(i)) ++checked_count_;
  }
  return checked_count_;
}

// An empty list is not filtered, and neither is one whose entries are all checked.
bool TDimFilterList::IsFiltered() {
  return ValueCount() > 0 && checked_count() != ValueCount();
}

void TDimFilterList::set_selection(select_t what) {
  for (int i = ValueCount() - 1; i >= 0; --i) {
    const bool is_checked = checked(i);
    // Goes through toggle instead of writing the states, which keeps the note on hidden entries,
    // the count and the display in step.
    if (what == sel_invert || (what == sel_check_all && !is_checked) || (what == sel_uncheck_all && is_checked))
      toggle(i);
  }
}

void TDimFilterList::set_allow_ch_order(bool on) {
  allow_ch_order_ = on;
  // Buttons 3 and 4 move the selected entry up and down. They are null until the panel has a
  // parent.
  for (int index : {3, 4})
    if (buttons_[index]) buttons_[index]->SetVisible(on);
  place_buttons();
  Invalidate();
}

int TDimFilterList::CalculateWidth() {
  if (!list_) return 0;
  // Entries can also be changed through Values(), which bypasses the cached count, so it is taken
  // afresh here.
  checked_count_ = -1;
  checked_count();
  vcl::TCanvas* canvas = list_->Canvas();
  canvas->Font()->Assign(list_->Font());
  int widest = 0;
  for (int i = 0; i < ValueCount(); ++i) widest = std::max(widest, canvas->TextWidth(Value(i)));
  // DrawItem starts the text at the item height plus 2, which leaves 3 pixels to the right of the
  // widest entry.
  return list_->ItemHeight() + widest + 5;
}

// Opens the panel within r, the room it may use. If it is already open, the entries and their
// states are left alone and only the focus is set.
void TDimFilterList::ShowFilterList(TRect r) {
  if (!list_) return;
  if (!Visible()) {
    Clear();
    if (fill_handler) fill_handler(this);
    const int content = CalculateWidth();  // the widest entry with its box, as the list draws it
    const int width = CalcWindowWidth();
    // Kept from before the cut to the wanted width, so that a vertical bar can still use the room
    // to the right.
    const int right_given = r.right;
    r.right = std::min(r.left + width, r.right);
    SetBoundsRect(r);
    const int height = ValueCount() * list_->ItemHeight();
    // The 23 pixels are the frame (3 above, 3 below), the 16-pixel bar and the line over it.
    // SetBoundsRect has just made Height() the full room, so ten 16-pixel entries take 183 if
    // there is that much, and otherwise the room itself with a vertical bar.
    SetHeight(std::min(height + 23, Height()));
    const bool vertical = Height() - 23 < height;
    const int bar_width = GetSystemMetrics(SM_CXHTHUMB);
    if (vertical) SetClientWidth(std::min(r.Width() + bar_width, right_given - r.left));
    // The entries are measured against the list's own client width (the panel's less a vertical bar), not against
    // the panel's outer width, which is wider by the frame: a list that holds its widest entry gets no horizontal
    // bar. One that does not gets the bar, and the panel grows by its height (where there is room) so that the
    // bar hides no entry.
    const bool horizontal = ClientWidth() - (vertical ? bar_width : 0) < content;
    if (horizontal && !vertical) SetHeight(std::min(Height() + GetSystemMetrics(SM_CYHSCROLL), r.Height()));
    list_->SetScrollWidth(horizontal ? content : 0);
    // 0 means open and not yet closed; do_on_exit relies on it to tell a real exit from one caused
    // by closing.
    close_result_ = 0;
    SetVisible(true);
    BringToFront();
    if (ValueCount() > 0) list_->SetItemIndex(0);
  }
  if (list_->CanFocus()) list_->SetFocus();
}

void TDimFilterList::do_move(int from, int to) {
  const int count = ValueCount();
  if (!list_ || from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  list_->Items()->Move(from, to);
  // The selection follows the entry, so repeated moves carry the same one along. The handler is
  // called last and finds the list in its new order.
  list_->SetItemIndex(to);
  list_->Invalidate();
  if (move_handler) move_handler(this, from, to);
}

void TDimFilterList::DoClose(int result) {
  // Accepting with nothing checked is refused and the panel stays open; it can still be cancelled.
  if (result == 1 && checked_count() == 0) return;
  vcl::TControlRef self(this);
  // The destructor hides the panel after the close handler, even if that throws, and does nothing
  // if the handler destroyed the panel. The focus is looked up before hiding, which would take it
  // away. The result is stored first too, so that a focus loss during hiding does not close the
  // panel a second time.
  struct finish_t {
    TDimFilterList* p;
    vcl::TControlRef& self;
    int result;
    ~finish_t() {
      if (!self.Get()) return;
      const bool had_focus = p->Focused() || (p->list_ && p->list_->Focused());
      p->close_result_ = result;
      p->SetVisible(false);
      if (had_focus && p->Parent() && p->Parent()->CanFocus()) p->Parent()->SetFocus();
    }
  } finish{this, self, result};
  if (close_handler) close_handler(this, result);
}

// Leaving the panel accepts the choice, or cancels it when nothing is checked, as DoClose would
// refuse an acceptance. If the parent is missing, disabled or hidden, the panel is only hidden and
// no close handler runs.
void TDimFilterList::do_on_exit() {
  if (!Visible()) return;
  vcl::TWinControl* parent = Parent();
  if (parent && parent->Enabled() && parent->Visible()) {
    if (close_result_ != 0) {
      if (parent->CanFocus()) parent->SetFocus();
    } else {
      DoClose(checked_count() == 0 ? 2 : 1);
    }
  } else {
    SetVisible(false);
  }
}

void TDimFilterList::btn_click(int index) {
  // -1 when nothing is selected, in which case the move buttons do nothing.
  const int item = list_ ? list_->ItemIndex() : -1;
  switch (index) {
    case 0: set_selection(sel_check_all); break;
    case 1: set_selection(sel_uncheck_all); break;
    case 2: set_selection(sel_invert); break;
    case 3:
      if (item >= 0) do_move(item, item - 1);
      break;
    case 4:
      if (item >= 0) do_move(item, item + 1);
      break;
    // Both closing buttons return at once, since the close handler may have destroyed the panel
    // and the list should not get the focus back.
    case 5: DoClose(1); return;
    case 6: DoClose(2); return;
    default: return;
  }
  if (list_ && list_->CanFocus() && Visible()) list_->SetFocus();
}

// Shown buttons fill the slots from the left, hidden ones are parked off the panel, and accept and
// cancel stick to the right edge. In a client area 116 wide, cancel sits at 100 and accept at 84.
void TDimFilterList::place_buttons() {
  const TRect client = ClientRect();
  const int top = client.bottom - kBarButton;
  int slot = 0;
  for (int i = 0; i < 5; ++i) {
    if (!buttons_[i]) continue;
    if (buttons_[i]->Visible())
      buttons_[i]->SetBounds(kBarButton * slot++, top, kBarButton, kBarButton);
    else
      buttons_[i]->SetBounds(-100, top, kBarButton, kBarButton);
  }
  if (buttons_[6]) buttons_[6]->SetBounds(client.right - kBarButton, top, kBarButton, kBarButton);
  if (buttons_[5]) buttons_[5]->SetBounds(client.right - 2 * kBarButton, top, kBarButton, kBarButton);
}

// The list fills the client area, so cutting the bar off here is what keeps it from covering the
// buttons.
void TDimFilterList::AdjustClientRect(TRect& rect) {
  vcl::TCustomControl::AdjustClientRect(rect);
  rect.bottom -= kBarButton + 1;  // the bar, and the black line above it
}

void TDimFilterList::ConstrainedResize(int& min_width, int& min_height, int& max_width, int& max_height) {
  vcl::TCustomControl::ConstrainedResize(min_width, min_height, max_width, max_height);
  // Leaves room for the buttons in use: 7 * 16 + 10 = 122 with the move buttons, 90 without them.
  min_width = (allow_ch_order_ ? 7 : 5) * kBarButton + 10;
}

void TDimFilterList::Paint() {
  vcl::TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(client);
  const int top = client.bottom - kBarButton;
  line(canvas, vcl::clBlack, 0, top - 1, client.right, top - 1);
  const int glyph_width = bar_.glyph_width(), glyph_height = bar_.height();
  auto glyph = [&](int cell_x, int index) {
    bar_.draw(canvas, cell_x + (kBarButton - glyph_width) / 2, top + (kBarButton - glyph_height) / 2, index);
  };
  // Counts slots just as place_buttons does, so that each glyph lies under its button.
  int slot = 0;
  for (int i = 0; i < 5; ++i)
    if (i < 3 || allow_ch_order_) glyph(kBarButton * slot++, i);
  glyph(client.right - 2 * kBarButton, 5);
  glyph(client.right - kBarButton, 6);
}

void TDimFilterList::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  switch (msg.Msg) {
    case WM_NCCALCSIZE:
      // The first rectangle is at the start of the data in both forms of this message, so wParam
      // need not be looked at. The client area loses 3 pixels on each side for the frame but never
      // gets a negative size.
      if (auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam)) {
        TRect& rect = params->rgrc[0];
        rect.left += 3, rect.top += 3, rect.right -= 3, rect.bottom -= 3;
        rect.right = std::max(rect.right, rect.left);
        rect.bottom = std::max(rect.bottom, rect.top);
      }
      return;
    case WM_NCPAINT:
      if (HDC device = reinterpret_cast<HDC>(msg.WParam)) {
        RECT all = TRect(0, 0, Width(), Height());
        HBRUSH white = CreateSolidBrush(vcl::ColorToRGB(vcl::clWhite));
        HBRUSH black = CreateSolidBrush(vcl::ColorToRGB(vcl::clBlack));
        // Three rings one pixel wide, white, black and white, fill exactly the 3 pixels taken off
        // in WM_NCCALCSIZE.
        for (int i = 0; i < 3; ++i) {
          RECT ring = TRect(i, i, Width() - i, Height() - i);
          FrameRect(device, &ring, i == 1 ? black : white);
        }
        (void)all;
        DeleteObject(white);
        DeleteObject(black);
      }
      return;
    case WM_SIZE:
      // The inherited handling comes first so that the buttons are placed by the new client area.
      vcl::TCustomControl::Dispatch(message);
      place_buttons();
      return;
    case WM_KILLFOCUS: {
      vcl::TControlRef self(this);
      vcl::TCustomControl::Dispatch(message);
      if (!self.Get()) return;
      // Focus passing to the panel's own list is not an exit. The handle is asked for only if it
      // exists, so that none is created during a focus change.
      if (!list_ || reinterpret_cast<HWND>(msg.WParam) != (list_->HandleAllocated() ? list_->Handle() : nullptr))
        do_on_exit();
      return;
    }
    case CM_MOUSELEAVE:
      vcl::TCustomControl::Dispatch(message);
      Invalidate();
      return;
    case CN_KEYDOWN: msg.Result = 0; return;
    default: vcl::TCustomControl::Dispatch(message);
  }
}

// ---- TDimFilter ----

TDimFilter::TDimFilter(vcl::TComponent* owner) : vcl::TGraphicControl(owner), filter_font_(new vcl::TFont()) {
  glyph_.set_count(1);
  show_glyph_ = true;
  InitControl();
}

TDimFilter::TDimFilter(vcl::TWinControl* parent, bool can_filter)
    : vcl::TGraphicControl(parent), filter_font_(new vcl::TFont()) {
  SetParent(parent);
  glyph_.set_count(1);
  show_glyph_ = false;
  InitControl();
  // Has to follow SetParent, because the arrow button it creates is put on this control's current
  // parent.
  SetCanFilter(can_filter);
}

TDimFilter::~TDimFilter() {
  delete filter_font_;
  filter_font_ = nullptr;
  // The panel and the arrow button sit on this control's parent, not inside it, so they are
  // removed along with it here. The panel's handlers also hold this pointer and must not outlive
  // the control.
  if (TDimFilterList* list = filter_list()) list->Free();
  if (speed_btn* button = filter_btn()) button->Free();
}

void TDimFilter::InitControl() {
  inactive_color_ = vcl::clBtnShadow;
  SetColor(vcl::clBtnFace);
  filter_color_ = vcl::clBtnFace;
  drag_color_ = vcl::clGreen;
  drag_target_ = false;
  filtered_ = false;
  SetWidth(100);
  UpdateSize();
}

void TDimFilter::SetText(const std::string& text) {
  caption_ = text;
  Invalidate();
}

void TDimFilter::SetFiltered(bool on) {
  if (filtered_ == on) return;
  filtered_ = on;
  Invalidate();
}

void TDimFilter::SetShowGlyph(bool on) {
  if (show_glyph_ == on) return;
  show_glyph_ = on;
  Invalidate();
}

void TDimFilter::SetCanFilter(bool on) {
  // Nothing to do if the setting is unchanged, unless filtering is on and the button is still to
  // be made. Switching it off only hides the button, which is reused later.
  if (on == can_filter_ && (!on || filter_btn())) return;
  can_filter_ = on;
  if (on && !filter_btn()) _create_filter_btn();
  sync_filter_btn();
  UpdateSize();
}

void TDimFilter::sync_filter_btn() {
  // The button is a sibling and does not follow this control's visibility by itself.
  if (filter_btn()) filter_btn()->SetVisible(Visible() && can_filter_);
}

TColor TDimFilter::GetColorProp(int i) const {
  switch (i) {
    case 0: return inactive_color_;
    case 1: return filter_color_;
    case 2: return drag_color_;
    default: return 0;
  }
}

void TDimFilter::SetColorProp(int i, TColor c) {
  TColor* slot = i == 0 ? &inactive_color_ : i == 1 ? &filter_color_ : i == 2 ? &drag_color_ : nullptr;
  if (!slot || *slot == c) return;
  *slot = c;
  // The filter colour belongs to the drop-down panel, which takes it at each opening, so this
  // control needs no repaint.
  if (i == 1) return;
  Perform(CM_COLORCHANGED, 0, 0);
  Invalidate();
}

void TDimFilter::dragging(bool on) {
  if (drag_target_ == on) return;
  drag_target_ = on;
  // Dispatch answers this message by repainting the arrow button along with the control.
  Perform(CM_COLORCHANGED, 0, 0);
  Invalidate();
}

TColor TDimFilter::cur_color() {
  if (drag_target_) return drag_color_;
  return IsActive() ? Color() : inactive_color_;
}

int TDimFilter::get_def_width(bool with_text) {
  int width = show_glyph_ && !glyph_.empty() ? glyph_.glyph_width() : 0;
  if (with_text && !caption_.empty()) {
    vcl::TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    // Measured in italics because Paint uses them while a filter is set, so the width fits both
    // states. For example, a glyph of 12, a text of 50 and a button of 16 give 12 + 52 + 20 + 6 =
    // 90.
    canvas->Font()->SetStyle(canvas->Font()->Style() + vcl::TFontStyles{vcl::fsItalic});
    const int text_width = canvas->TextWidth(caption_);
    width += text_width + (width != 0 ? 2 : 0);
  }
  if (can_filter_ && filter_btn()) width += filter_btn()->Width() + (width != 0 ? 4 : 0);
  return width + 6;
}

void TDimFilter::CloseFilter(TDimFilterList* list, int result) {
  // The answer has to be read before the list is cleared. A cancelled panel leaves the mark as it
  // was, and the next opening fills the list again.
  if (result == 1) SetFiltered(list->IsFiltered());
  list->Clear();
}

void TDimFilter::_create_filter_list() {
  auto* list = new TDimFilterList(this);
  filter_list_ = list;
  // Hidden from the start, since ShowFilterList fills only a panel that is not visible.
  filter_list()->SetVisible(false);
  filter_list()->SetParent(Parent());
  filter_list()->fill_handler = [this](TDimFilterList* l) { FillFilter(l); };
  filter_list()->close_handler = [this](TDimFilterList* l, int r) { CloseFilter(l, r); };
  filter_list()->move_handler = [this](TDimFilterList* l, int from, int to) { MoveItem(l, from, to); };
  filter_list()->set_allow_ch_order(allow_change_order_);
}

void TDimFilter::_create_filter_btn() {
  auto* btn = new speed_btn(this);
  filter_btn_ = btn;
  filter_btn()->SetParent(Parent());
}

void TDimFilter::UpdateSize() {
  // Setting the height can send WM_WINDOWPOSCHANGED, which leads back here through Dispatch; the
  // counter stops that recursion, and the guard lowers it on every way out.
  if (size_nesting_ > 0) return;
  ++size_nesting_;
  struct guard_t {
    int& n;
    ~guard_t() { --n; }
  } guard{size_nesting_};
  // Font heights may be negative, hence the absolute value. A height of -11 gives a control 19
  // high and a button of 15, whose left edge is 93 when the control is at 10 and 100 wide.
  SetHeight(std::abs(Font()->Height()) + 8);
  if (filter_btn()) {
    const int size = Height() - 4;
    filter_btn()->SetBounds(Left() + Width() - size - 2, Top() + 2, size, size);
    if (Parent()) {
      // The button overlaps this control on the same parent, so it must be kept above it to be
      // seen and clicked.
      SendToBack();
      filter_btn()->BringToFront();
    }
  }
}

void TDimFilter::SetParent(vcl::TWinControl* parent) {
  vcl::TGraphicControl::SetParent(parent);
  if (filter_btn()) filter_btn()->SetParent(parent);
  if (filter_list()) filter_list()->SetParent(parent);
}

void TDimFilter::show_filter_window() {
  if (ComponentState().Contains(vcl::csDesigning)) return;
  if (!filter_list()) _create_filter_list();
  vcl::TWinControl* parent = Parent();
  if (!filter_list() || !parent || !can_filter_) return;
  const bool has_focus = filter_list()->Focused() || (filter_list()->list() && filter_list()->list()->Focused());
  // Unless the open panel already has the focus, the parent gets it first, which makes any other
  // open filter panel lose it and close.
  if ((!filter_list()->Visible() || !has_focus) && parent->CanFocus()) parent->SetFocus();
  // All the room from below this control to the parent's right and bottom edges; ShowFilterList
  // shrinks it to fit.
  const TRect bounds(Left(), Top() + Height(), parent->ClientWidth() - 1, parent->ClientHeight() - 1);
  filter_list()->SetFont(filter_font_);
  filter_list()->SetColor(filter_color_);
  filter_list()->ShowFilterList(bounds);
}

void TDimFilter::Paint() {
  vcl::TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  vcl::TFontStyles style = canvas->Font()->Style();
  if (filtered_)
    style << vcl::fsItalic;
  else
    style >> vcl::fsItalic;
  canvas->Font()->SetStyle(style);
  canvas->Brush()->SetColor(cur_color());
  TRect rect = ClientRect();
  canvas->FillRect(rect);
  line(canvas, vcl::clBtnFace, 0, rect.bottom - 1, 0, 0);
  canvas->LineTo(rect.right - 1, 0);
  line(canvas, vcl::clBlack, rect.right - 1, 0, rect.right - 1, rect.bottom - 1);
  canvas->LineTo(-1, rect.bottom - 1);
  rect = TRect(rect.left + 3, rect.top + 2, rect.right - 3, rect.bottom - 2);
  if (show_glyph_ && !glyph_.empty()) {
    glyph_.draw(canvas, rect.left, rect.top + (rect.Height() - glyph_.height()) / 2, 0);
    rect.left += glyph_.glyph_width() + 2;
  }
  if (caption_.empty()) return;
  // The text stops 2 pixels before the button, whose position is turned from the parent's
  // coordinates into this control's.
  if (can_filter_ && filter_btn()) rect.right = filter_btn()->Left() - Left() - 2;
  RECT text_rect = rect;
  DrawText(canvas->Handle(), caption_.c_str(), -1, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TDimFilter::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  // The inherited handling runs first, so the reactions below see the new position, visibility,
  // colour or font. Moves need one too, as the arrow button has to be carried along.
  vcl::TGraphicControl::Dispatch(message);
  switch (msg.Msg) {
    case WM_WINDOWPOSCHANGED: UpdateSize(); break;
    case CM_VISIBLECHANGED: sync_filter_btn(); break;
    case CM_COLORCHANGED:
      if (filter_btn()) filter_btn()->Invalidate();
      break;
    case CM_FONTCHANGED: UpdateSize(); break;
    default: break;
  }
}

}  // namespace Quorincube
