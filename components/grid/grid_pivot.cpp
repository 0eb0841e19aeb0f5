/*
 * Draws and runs the pivot buttons of a grid: one button per placed dimension plus one for the
 * facts. Dragging a dimension button moves its dimension between the row, column and outside
 * zones, and its drop-down list edits the filter. update_dim_buttons matches the buttons to the
 * view's dimensions, UpdateDimProp refreshes their look, and place_dim_buttons lays them out. A
 * drag runs from DimTitleMouseDown through StartPermutate, CanPermutate and MakePermutate to
 * Permutate, with drag_object_ marking the drag in progress until EndPermutate clears it. Buttons
 * and grid point at each other, so a dying button reports to remove_filter, and the grid clears
 * its own pointer before it frees one.
 */
#include "components/grid/grid_pivot.h"

#include <algorithm>
#include <stdexcept>

#include "components/base/exceptions.h"
#include "components/base/glyphs.h"
#include "components/base/messages.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "components/slice/slice_dims.h"
#include "components/base/filter_bits.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/gdi.h"

namespace Quorincube {

using vcl::TRect;

namespace {

// Passed to FetchValues so that filtered-out and hidden values reach the drop-down list too;
// otherwise a value once unchecked could not be checked again.
const TFilterStates kAllFilterStates{fs_Visible, fs_FilteredOut, fs_Hidden};

// Right and bottom edges are outside, so two touching rectangles never both claim a point: with
// left 0 and right 10, x = 9 is in and x = 10 is not.
bool contains(const TRect& r, vcl::TPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Depth-first search that tests an item before its submenu and returns the first match, or nullptr
// when no item carries the tag. The root's own tag is not tested.
vcl::TMenuItem* find_menu_item(vcl::TMenuItem* root, int tag) {
  for (int i = 0; i < root->Count(); ++i) {
    vcl::TMenuItem* item = root->Items(i);
    if (item->Tag() == tag) return item;
    if (vcl::TMenuItem* sub = find_menu_item(item, tag)) return sub;
  }
  return nullptr;
}

}  // namespace

// ---- TFilterControl ----

// The base constructor made the arrow while this class did not exist yet, so it is subclassed here.
TFilterControl::TFilterControl(TQuorinGrid* grid) : TDimFilter(grid, true), grid_(grid) {
  subclass_filter_btn();
}

TFilterControl::~TFilterControl() {
  // When the grid itself frees the button, its slot is already null and this finds nothing; when
  // something else destroys the button, this is what removes the stale pointer from the grid.
  if (grid_) grid_->remove_filter(this);
}

// Asks the grid for its client rectangle by message and converts both corners from screen to the
// control's own coordinates, so the result can be compared directly with ClientRect and mouse
// positions. A zero reply means there is no rectangle: clip is left untouched and callers go on
// without clipping.
bool TFilterControl::grid_clip(vcl::TControl* control, TRect& clip) {
  RECT grid_rect{};
  if (grid_->Perform(OCM_GETCLIENTRECT, 0, reinterpret_cast<LPARAM>(&grid_rect)) == 0) return false;
  const vcl::TPoint top_left = control->ScreenToClient({grid_rect.left, grid_rect.top});
  const vcl::TPoint bottom_right = control->ScreenToClient({grid_rect.right, grid_rect.bottom});
  clip = TRect(top_left.x, top_left.y, bottom_right.x, bottom_right.y);
  return true;
}

// Returns true when the message should go on to its normal handler and false when it must be
// swallowed. Painting is never swallowed, only its device context is narrowed; mouse moves outside
// the grid's rectangle are. Both the filter control and its arrow button go through here, hence
// the control parameter.
bool TFilterControl::clip_message(vcl::TControl* control, vcl::TMessage& m) {
  if (!Parent()) return true;
  if (m.Msg == WM_PAINT) {
    TRect clip;
    if (!IsClippedByGrid() || !grid_clip(control, clip)) return true;
    const TRect client = control->ClientRect();
    TRect visible;
    if (!IntersectRect(&visible, &client, &clip)) visible = TRect(0, 0, 0, 0);
    HDC device = reinterpret_cast<HDC>(m.WParam);
    // Without a device context in WParam there is nothing to clip yet, and a control that lies
    // wholly inside the grid needs no clipping.
    if (!device || EqualRect(&visible, &client)) return true;
    if (visible.IsEmpty()) {
      ExcludeClipRect(device, client.left, client.top, client.right, client.bottom);
      return true;
    }
    // The part outside the visible area is cut into full-width bands above and below, and side
    // bands only as tall as the visible part, so they do not overlap. For a client of 100 by 20
    // with only x below 60 visible, three bands are empty and just (60, 0, 100, 20) is excluded.
    const TRect bands[4] = {TRect(client.left, client.top, client.right, visible.top),
                            TRect(client.left, visible.bottom, client.right, client.bottom),
                            TRect(client.left, visible.top, visible.left, visible.bottom),
                            TRect(visible.right, visible.top, client.right, visible.bottom)};
    for (const TRect& band : bands)
      if (!band.IsEmpty()) ExcludeClipRect(device, band.left, band.top, band.right, band.bottom);
    return true;
  }
  if (m.Msg == WM_MOUSEMOVE) {
    TRect clip;
    if (!IsClippedByGrid() || !grid_clip(control, clip)) return true;
    return contains(clip, vcl::TPoint{vcl::MsgX(m.LParam), vcl::MsgY(m.LParam)});
  }
  return true;
}

void TFilterControl::WndProc(vcl::TMessage& m) {
  // While designing, drag messages skip the base window procedure and go straight to Dispatch.
  if (m.Msg == CM_DRAG && ComponentState().Contains(vcl::csDesigning)) {
    Dispatch(&m);
    return;
  }
  TDimFilter::WndProc(m);
}

void TFilterControl::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  switch (msg.Msg) {
    case WM_PAINT:
    case WM_MOUSEMOVE:
      if (!clip_message(this, msg)) return;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // A press on a button moves the focus to the grid, unless the grid or its inner data grid
      // already has it; taking it from the data grid would disturb the user's place there. The
      // press then continues to the base class.
      const bool focused = grid_->Focused() || (grid_->data_grid() && grid_->data_grid()->Focused());
      if (!focused && grid_->CanFocus()) grid_->SetFocus();
      break;
    }
    // A nonzero result tells the form designer to pass the mouse to the control, so the buttons
    // respond at design time as well.
    case CM_DESIGNHITTEST: msg.Result = 1; return;
    default: break;
  }
  TDimFilter::Dispatch(message);
}

// The base call may put a new arrow button in place, whose window procedure is not hooked yet, so
// the hook is applied again each time.
void TFilterControl::_create_filter_btn() {
  TDimFilter::_create_filter_btn();
  subclass_filter_btn();
}

void TFilterControl::subclass_filter_btn() {
  speed_btn* btn = filter_btn();
  // Hooking the same button twice would store the hook itself in saved_btn_proc_, and it would
  // then call itself without end.
  if (!btn || subclassed_.Get() == btn) return;
  subclassed_ = btn;
  saved_btn_proc_ = btn->WindowProc;
  // The closure holds a reference object instead of the raw pointer, so a message that arrives
  // when the button is gone is dropped by the null check.
  vcl::TControlRef ref(btn);
  btn->WindowProc = [this, ref](vcl::TMessage& m) {
    vcl::TControl* button = ref.Get();
    if (!button) return;
    if ((m.Msg == WM_PAINT || m.Msg == WM_MOUSEMOVE) && !clip_message(button, m)) return;
    saved_btn_proc_(m);
  };
}

// ---- TDimFilterItem ----

TDimFilterItem::TDimFilterItem(TQuorinGrid* grid) : TFilterControl(grid) {
  SetText("Unknown");
}

TDimFilterItem::~TDimFilterItem() {
  view_dim_ = TWeakReference<TViewDim>();
}

// An unbound button gives nullptr without touching the weak reference; a bound one is resolved
// through get_checked. Callers test has_view_dim first where an unbound button is possible.
TViewDim* TDimFilterItem::view_dim() const {
  return bound_ ? view_dim_.get_checked() : nullptr;
}

void TDimFilterItem::bind(TViewDim* dim) {
  view_dim_ = weak_ref(dim);
  bound_ = dim != nullptr;
}

// Gives da_invisible when there is no view dimension or its parent item is not a slice dimension,
// so the axis is not asked for in those cases.
TDimAxis TDimFilterItem::axis() const {
  TViewDim* dim = has_view_dim() ? view_dim() : nullptr;
  return dim && dynamic_cast<TSliceDim*>(dim->parent_item) ? dim->Axis() : da_invisible;
}

// A click on the button is a click on its dimension's title; the grid sees the mouse first (a press on the
// right edge of a row-dimension button sizes its column).
void TDimFilterItem::Click() {
  TFilterControl::Click();
  if (has_view_dim()) grid()->do_dim_click(slice_dim(), false);
}

void TDimFilterItem::DblClick() {
  TFilterControl::DblClick();
  if (has_view_dim()) grid()->do_dim_click(slice_dim(), true);
}

// The three mouse handlers work alike: a true result from the grid means it has used the event,
// and the base class then does not see it.
void TDimFilterItem::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!grid()->mouse_down(this, button, shift, x, y)) TFilterControl::MouseDown(button, shift, x, y);
}

void TDimFilterItem::MouseMove(vcl::TShiftState shift, int x, int y) {
  if (!grid()->mouse_move(this, shift, x, y)) TFilterControl::MouseMove(shift, x, y);
}

void TDimFilterItem::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!grid()->mouse_up(this, button, shift, x, y)) TFilterControl::MouseUp(button, shift, x, y);
}

// Falls back to the field name when the caption is empty, and to an empty text when no dimension
// is bound.
void TDimFilterItem::update_caption() {
  TViewDim* dim = has_view_dim() ? view_dim() : nullptr;
  SetText(!dim ? std::string() : dim->Caption().empty() ? dim->FieldName() : dim->Caption());
}

bool TDimFilterItem::IsActive() {
  return has_view_dim() && view_dim()->Axis() != da_outside;
}

// Differs from IsActive for an unbound button: that one counts as inactive, yet is still clipped.
// Buttons in the outside zone are neither active nor clipped.
bool TDimFilterItem::IsClippedByGrid() {
  return !has_view_dim() || view_dim()->Axis() != da_outside;
}

// Clears the list before the checks, so an inactive slice leaves it empty. The order in which
// values are added matters: CloseFilter uses an entry's index as its bit number in the filter.
void TDimFilterItem::FillFilter(TDimFilterList* list) {
  list->Clear();
  TViewDim* dim = view_dim();
  TSliceDim* slice_dim = dim->slice_dim();
  TQuorinSlice* slice = slice_dim->slice();
  if (!slice || !slice->get_active()) return;
  call_engine([&] {
    slice_dim->FetchValues([&](TCubeDim*, const vcl::Variant& value, TFilterState state,
                               bool&) { list->AddValue(dim->GetDisplayString(value), state); },
                           kAllFilterStates);
    return 0;
  });
}

void TDimFilterItem::CloseFilter(TDimFilterList* list, int result) {
  // The destructor closes the list on every way out, after the checks have been read from it. It
  // is noexcept(false) because the base close may throw. While another exception is unwinding, it
  // only clears the list, since a second exception escaping then would end the program.
  struct base_close_t {
    TDimFilterItem* self;
    TDimFilterList* list;
    int result;
    ~base_close_t() noexcept(false) {
      if (!std::uncaught_exceptions())
        self->TDimFilter::CloseFilter(list, result);
      else
        list->Clear();
    }
  } base{this, list, result};
  // Only a result of 1 applies the choice; any other result just closes the list through the guard
  // above.
  if (result != 1) return;
  const int count = list->ValueCount();
  // A set bit means a value that is filtered out. For four entries with only the second unchecked,
  // bit 1 alone is set.
  bitarray_t bits(count);
  for (int i = count - 1; i >= 0; --i)
    if (!list->checked(i)) bits.set(i);
  grid()->set_dim_filter(this, bits);
}

// ---- TFactFilter ----

TFactFilter::TFactFilter(TQuorinGrid* grid) : TFilterControl(grid) {
  SetText("");
  glyph().load("QFILTER_FACT_BMP", 1, true);
  SetShowGlyph(true);
  set_allow_change_order(true);
  if (TDimFilterList* list = filter_list()) list->set_allow_ch_order(true);
}

// names_ is filled in step with the list, so index i means the same fact in both. It stores field
// names, which can still be looked up after facts have changed places.
void TFactFilter::FillFilter(TDimFilterList* list) {
  list->Clear();
  names_.clear();
  TViewFacts* facts = grid()->view()->Facts();
  for (int i = 0; i < facts->Count(); ++i) {
    TViewFact* fact = facts->Items(i);
    list->AddValue(fact->Caption().empty() ? fact->FieldName() : fact->Caption(),
                   fact->Visible() ? fs_Visible : fs_FilteredOut);
    names_.push_back(fact->FieldName());
  }
  moved_ = false;
}

// The names move exactly as the entries did, so that closing applies each entry to its own fact.
void TFactFilter::MoveItem(TDimFilterList* list, int from, int to) {
  TFilterControl::MoveItem(list, from, to);
  const int count = static_cast<int>(names_.size());
  // Indexes outside names_ and moves onto the same place are ignored, and moved_ stays as it was.
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  std::string name = names_[size_t(from)];
  // The insert position is counted after the erase. Moving entry 0 to 2 in A, B, C, D gives B, C,
  // D and then B, C, A, D.
  names_.erase(names_.begin() + from);
  names_.insert(names_.begin() + to, std::move(name));
  moved_ = true;
}

// Applies visibility and, if entries were moved, order to the facts in one batch. The base close
// comes last because the checks are read from the list before it. On any result other than 1 only
// the base close runs.
void TFactFilter::CloseFilter(TDimFilterList* list, int result) {
  if (result == 1) {
    TViewFacts* facts = grid()->view()->Facts();
    TOLAPFields::Updating batch(facts, 0);
    const int count = std::min<int>(list->ValueCount(), static_cast<int>(names_.size()));
    for (int i = 0; i < count; ++i) {
      // Facts are found by name, not by index, because SetIndex renumbers them while the loop
      // runs. A name that no longer leads to a fact is skipped.
      auto* fact = dynamic_cast<TViewFact*>(facts->Find(names_[size_t(i)], false));
      if (!fact) continue;
      fact->set_visible(list->checked(i));
      if (moved_) fact->SetIndex(i);
    }
  }
  TFilterControl::CloseFilter(list, result);
}

// ---- TQuorinDragObject ----

void TQuorinDragObject::Finished(vcl::TObject* target, int x, int y, bool accepted) {
  // Without a control the base handling is skipped, here and in EndDrag.
  if (Control()) vcl::TDragControlObject::Finished(target, x, y, accepted);
}

void TQuorinDragObject::EndDrag(vcl::TObject* target, int x, int y) {
  if (Control()) vcl::TDragControlObject::EndDrag(target, x, y);
}

// ---- the grid's side ----

void TQuorinGrid::init_pivot() {
  fact_btn_ = new TFactFilter(this);
  fact_btn_->SetText(get_resource_text(msg_facts));
  fact_btn_->SetVisible(false);
  fact_btn_->SetLeft(-1000);
  dim_menu_ = new vcl::TPopupMenu(this);
  squeeze_ = new Quorinutils::bitmap_t("QSQUEEZ_BMP", 2, true);
  // The data grid stands for the grid as a drop target (the row strip while no row dimension is shown).
  data_grid_->OnDragOver = [this](vcl::TObject* s, vcl::TObject* src, int x, int y, vcl::TDragState st, bool& ok) {
    CanPermutate(s, src, x, y, st, ok);
  };
  data_grid_->OnDragDrop = [this](vcl::TObject* s, vcl::TObject* src, int x, int y) { MakePermutate(s, src, x, y); };
}

void TQuorinGrid::done_pivot() {
  delete squeeze_;
  squeeze_ = nullptr;
  delete drag_object_;
  drag_object_ = nullptr;
  if (fact_btn_) {
    TFactFilter* button = fact_btn_;
    // Cleared before Free, because the button's destructor calls back into remove_filter.
    fact_btn_ = nullptr;
    button->Free();
  }
  for (size_t i = 0; i < dim_fltrs_.size(); ++i) free_dim_button(i);
  dim_fltrs_.clear();
}

void TQuorinGrid::draw_squeeze(vcl::TCanvas* c, int x, int y, int index) {
  if (squeeze_) squeeze_->draw(c, x, y, index);
}

// Leaves a null slot instead of shrinking the vector, so loops by index stay valid. Callers clear
// or compact the vector afterwards.
void TQuorinGrid::free_dim_button(size_t index) {
  TDimFilterItem* button = dim_fltrs_[index];
  dim_fltrs_[index] = nullptr;
  if (button) button->Free();
}

void TQuorinGrid::remove_filter(TFilterControl* button) {
  // Slots are only nulled, not erased, because this can be called while dim_fltrs_ is being
  // walked.
  for (auto*& item : dim_fltrs_)
    if (item == button) item = nullptr;
  if (fact_btn_ == button) fact_btn_ = nullptr;
}

// Wires a new button's mouse and drag events to the grid. The caller still has to store it in
// dim_fltrs_ and bind it to a dimension.
TDimFilterItem* TQuorinGrid::CreateDimItem() {
  auto* button = new TDimFilterItem(this);
  button->SetCanFilter(AllowFilter());
  button->OnMouseDown = vcl::TMouseEvent(this, &TQuorinGrid::DimTitleMouseDown);
  button->OnStartDrag = vcl::TStartDragEvent(this, &TQuorinGrid::StartPermutate);
  button->OnEndDrag = vcl::TEndDragEvent(this, &TQuorinGrid::EndPermutate);
  button->OnDragOver = vcl::TDragOverEvent(this, &TQuorinGrid::CanPermutate);
  button->OnDragDrop = vcl::TDragDropEvent(this, &TQuorinGrid::MakePermutate);
  button->SetPopupMenu(dim_menu_);
  button->SetFont(GetElementFont(ge_DimTitle));
  return button;
}

// Brings the buttons in line with the view: frees those whose dimension is gone, then gives each
// dimension that qualifies a button, reusing the one it has, and finally compacts the vector.
// Without a slice or a cube all the buttons are freed.
void TQuorinGrid::update_dim_buttons() {
  TQuorinSlice* slice = view()->get_slice(false);
  if (!slice || !view()->get_cube(false)) {
    for (size_t i = 0; i < dim_fltrs_.size(); ++i) free_dim_button(i);
    dim_fltrs_.clear();
    return;
  }
  // The menu is filled only while empty, otherwise each update would add the same items again.
  if (dim_menu_->Items()->Count() == 0) InitDimPopup(dim_menu_);
  TViewDims* dims = view()->Dims();
  // Buttons whose dimension left the view go first.
  for (size_t i = 0; i < dim_fltrs_.size(); ++i) {
    TDimFilterItem* button = dim_fltrs_[i];
    if (!button) continue;
    TViewDim* dim = button->has_view_dim() ? button->view_dim() : nullptr;
    bool found = false;
    for (int k = 0; dim && k < dims->Count() && !found; ++k) found = dims->Items(k) == dim;
    if (!found) free_dim_button(i);
  }
  const bool designing = ComponentState().Contains(vcl::csDesigning);
  int vcount = 0, hcount = 0;
  for (int k = 0; k < dims->Count(); ++k) {
    TViewDim* dim = dims->Items(k);
    TDimAxis axis = da_invisible;
    // A dimension whose axis cannot be read is treated as invisible and so gets no button.
    try {
      axis = dim->Axis();
    } catch (const vcl::Exception&) {
      axis = da_invisible;
    }
    // A negative VSize or HSize means no limit. Otherwise the counter admits the first dimensions
    // in Dims order: with VSize 2 and three row dimensions, 0 and 1 pass and the third, at 2, gets
    // no button. An outside dimension gets one at run time even if AllowDimOutside is false;
    // place_dim_buttons then hides it.
    bool gets = false;
    if (axis == da_vertical)
      gets = view()->VSize() < 0 || vcount++ < view()->VSize();
    else if (axis == da_horizontal)
      gets = view()->HSize() < 0 || hcount++ < view()->HSize();
    else if (axis == da_outside)
      gets = !designing || AllowDimOutside();
    auto it = std::find_if(dim_fltrs_.begin(), dim_fltrs_.end(),
                           [&](TDimFilterItem* b) { return b && b->has_view_dim() && b->view_dim() == dim; });
    if (!gets) {
      if (it != dim_fltrs_.end()) free_dim_button(size_t(it - dim_fltrs_.begin()));
      continue;
    }
    TDimFilterItem* button = it != dim_fltrs_.end() ? *it : nullptr;
    if (!button) {
      button = CreateDimItem();
      dim_fltrs_.push_back(button);
    }
    button->bind(dim);
    button->SetColor(GetElementColor(ge_DimTitle));
  }
  // Removes the null slots left by free_dim_button.
  dim_fltrs_.erase(std::remove(dim_fltrs_.begin(), dim_fltrs_.end(), nullptr), dim_fltrs_.end());
  UpdateDimProp();
}

// The grid's colours, fonts and filter switch pushed to every button, and each button's filtered state.
void TQuorinGrid::UpdateDimProp() {
  const bool active = Active();
  for (TDimFilterItem* button : dim_fltrs_) {
    if (!button) continue;
    button->SetColor(GetElementColor(ge_DimTitle));
    button->SetColorProp(1, GetElementColor(ge_DimFilter));
    button->SetColorProp(0, GetElementColor(ge_DimTitleInactive));
    button->SetColorProp(2, GetElementColor(ge_DimTitleDrag));
    button->SetFont(GetElementFont(ge_DimTitle));
    button->SetCanFilter(AllowFilter());
    bool filtered = false;
    // The slice dimension is asked for its filter only while the grid is active, and a failure
    // there counts as not filtered, so one bad dimension does not stop the refresh of the others.
    if (active && button->has_view_dim()) {
      try {
        filtered = button->slice_dim()->HasFilter();
      } catch (const vcl::Exception&) {
        filtered = false;
      }
    }
    button->SetFiltered(filtered);
    button->update_caption();
  }
  if (fact_btn_) {
    TViewFacts* facts = view()->Facts();
    fact_btn_->SetColor(GetElementColor(ge_DimTitle));
    fact_btn_->SetColorProp(1, GetElementColor(ge_DimFilter));
    fact_btn_->SetFont(GetElementFont(ge_DimTitle));
    fact_btn_->SetCanFilter(true);
    // The fact button looks filtered as soon as at least one fact is not visible.
    fact_btn_->SetFiltered(facts->_visible_count() != facts->Count());
  }
}

// Works in two passes: the first sets every button's bounds along its zone, the second runs only
// if a scroller is offset and packs the remaining buttons to the left. Does nothing without a
// window handle.
void TQuorinGrid::place_dim_buttons() {
  if (!HandleAllocated()) return;
  const FramesRect layout = frames();
  const auto& rects = layout.r;
  const int dim_title_height = GetDimTitleHeight();
  // Each point is the place for the next button in its zone. Row titles sit one title height above
  // the data area.
  vcl::TPoint out{rects[cf_OutsideBar].left, rects[cf_OutsideBar].top},
      rows{rects[cf_RowHeadings].left, rects[cf_DataArea].top - dim_title_height},
      cols{rects[cf_ColumnHeadings].left, rects[cf_ColumnHeadings].top};
  if (fact_btn_) {
    // With one fact or none there is nothing to choose, so the button is moved away and takes no
    // space in the outside bar.
    if (AllowFactFilter() && view()->Facts()->Count() > 1) {
      fact_btn_->SetDefaultWidth();
      fact_btn_->SetBounds(out.x, out.y, fact_btn_->Width(), fact_btn_->Height());
      fact_btn_->SetVisible(true);
      out.x += fact_btn_->Width() + 5;
    } else {
      fact_btn_->SetVisible(false);
      fact_btn_->SetLeft(-1000);
    }
  }
  TQuorinSlice* slice = view()->get_slice(false);
  if (!slice) return;
  // Buttons go by axis, then by position on the axis.
  sort_dim_items();
  std::vector<TDimFilterItem*> sorted;
  for (TDimFilterItem* button : dim_fltrs_)
    if (button) sorted.push_back(button);
  CubeDrawInfo info;
  GetDrawInfo(info);
  // Kept for the second pass. The outside start already lies behind the fact button, so scrolling
  // does not slide buttons over it.
  const vcl::TPoint out_start = out, cols_start = cols;
  int out_shown = 0, cols_shown = 0;
  for (TDimFilterItem* button : sorted) {
    const TDimAxis axis = button->axis();
    vcl::TPoint* next = axis == da_vertical ? &rows : axis == da_horizontal ? &cols : &out;
    int* shown = axis == da_horizontal ? &cols_shown : axis == da_vertical ? nullptr : &out_shown;
    bool visible = true;
    int width = button->get_def_width(true);
    if (axis == da_vertical) {
      button->layout_pos = button->slice_dim()->get_position();
      // A row title takes the width of its heading column so the two line up, and shows only if
      // its level is open: with level 2, positions 0 and 1 are visible.
      width = GetDimCellWidth(button->layout_pos);
      visible = button->layout_pos < info.rows.level;
    } else if (axis == da_horizontal) {
      button->layout_pos = button->slice_dim()->get_position();
    } else {
      button->layout_pos = -1;
      if (axis == da_outside) visible = AllowDimOutside() && button->hidden == 0;
    }
    button->SetBounds(next->x, next->y, width, button->Height());
    button->SetVisible(visible);
    if (visible) {
      next->x += width;
      if (shown) ++*shown;
    }
  }
  // Buttons that run past their zone get a scroller at its right end; its position hides that many buttons of the
  // zone and shifts the rest left.
  ++scroller_guard_;
  try {
    // A scroller needs both an overrun and more than one shown button, since scrolling a single
    // button would leave the zone empty. The other call passes zero limits and -1 coordinates for
    // the case where no scroller is wanted.
    if (out.x > rects[cf_OutsideBar].right && out_shown > 1)
      update_dim_scroller(da_outside, -1, 1, rects[cf_OutsideBar].right, rects[cf_OutsideBar].top);
    else
      update_dim_scroller(da_outside, 0, 0, -1, -1);
    if (cols.x > rects[cf_ColumnHeadings].right && cols_shown > 1)
      update_dim_scroller(da_horizontal, -1, 1, rects[cf_ColumnHeadings].right, rects[cf_ColumnHeadings].top);
    else
      update_dim_scroller(da_horizontal, 0, 0, -1, -1);
    const int out_off = dim_offset(da_outside), cols_off = dim_offset(da_horizontal);
    if (out_off != 0 || cols_off != 0) {
      out = out_start;
      cols = cols_start;
      for (TDimFilterItem* button : sorted) {
        if (!button->Visible() || !button->has_view_dim()) continue;
        const TDimAxis axis = button->view_dim()->Axis();
        if (axis != da_outside && axis != da_horizontal) continue;
        vcl::TPoint& next = axis == da_outside ? out : cols;
        // An offset of 2 hides positions 0 and 1 and puts position 2 at the start of the zone.
        if (button->slice_dim()->get_position() < (axis == da_outside ? out_off : cols_off)) {
          button->SetVisible(false);
          continue;
        }
        button->SetLeft(next.x);
        next.x += button->Width();
      }
    }
  } catch (...) {
    // The guard count must drop on the failing path too, or it would stay raised after the
    // exception.
    --scroller_guard_;
    throw;
  }
  --scroller_guard_;
}

// The message id serves as both caption resource and tag; DimMenuPopup finds items by that tag and
// DimMenuClick switches on it.
void TQuorinGrid::InitDimPopup(vcl::TPopupMenu* menu) {
  for (int id : {msg_menu_descending, msg_menu_totals, msg_menu_collapse, msg_menu_expand}) {
    auto* item = new vcl::TMenuItem(this);
    item->SetCaption(get_resource_text(uint32_t(id)));
    item->SetTag(id);
    item->OnClick = vcl::TNotifyEvent(this, &TQuorinGrid::DimMenuClick);
    menu->Items()->Add(item);
  }
  menu->OnPopup = vcl::TNotifyEvent(this, &TQuorinGrid::DimMenuPopup);
}

namespace {
// Null when the menu was not opened from a dimension button or the button has no dimension.
TViewDim* menu_dim(vcl::TPopupMenu* menu) {
  auto* button = menu ? dynamic_cast<TDimFilterItem*>(menu->PopupComponent()) : nullptr;
  return button && button->has_view_dim() ? button->view_dim() : nullptr;
}
}  // namespace

void TQuorinGrid::DimMenuPopup(vcl::TObject* sender) {
  auto* menu = dynamic_cast<vcl::TPopupMenu*>(sender);
  if (!menu) return;
  TViewDim* dim = menu_dim(menu);
  bool placed = true;
  if (dim) {
    try {
      placed = dim->Axis() != da_outside;
    } catch (const vcl::Exception&) {
      placed = true;  // a dimension without a slice dimension counts as placed
    }
  }
  // When live is false, the checks below stop before they use dim, which may be null. Items also
  // need a dimension placed on an axis, and collapse and expand need AllowExpand as well.
  const bool live = dim && Active();
  auto set = [&](int tag, bool enabled, bool checked) {
    if (vcl::TMenuItem* item = find_menu_item(menu->Items(), tag)) {
      item->SetEnabled(enabled);
      item->SetChecked(checked);
    }
  };
  set(msg_menu_descending, live && placed, live && dim->Descending());
  set(msg_menu_totals, live && placed, live && !dim->NoTotals());
  set(msg_menu_collapse, live && placed && AllowExpand(), false);
  set(msg_menu_expand, live && placed && AllowExpand(), false);
}

void TQuorinGrid::DimMenuClick(vcl::TObject* sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(sender);
  TViewDim* dim = menu_dim(dim_menu_);
  if (!item || !dim) return;
  switch (item->Tag()) {
    case msg_menu_descending: dim->set_descending(!dim->Descending()); break;  // nb_display to the collection
    case msg_menu_totals: dim->set_no_totals(!dim->NoTotals()); break;
    case msg_menu_collapse: dim->Squeeze(true); break;
    case msg_menu_expand: dim->Squeeze(false); break;
    default: break;
  }
}

void TQuorinGrid::DimTitleMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x,
                                    int y) {
  auto* item = dynamic_cast<TDimFilterItem*>(sender);
  // The shift state must be the left button alone, so a press with Ctrl or Shift, or the second
  // press of a double click, starts no drag.
  if (!item || button != vcl::mbLeft || !(shift == vcl::TShiftState{vcl::ssLeft})) return;
  const vcl::TPoint point = ScreenToClient(item->ClientToScreen({x, y}));
  // On a column edge the press belongs to column sizing, so no drag is started.
  if (CalcCubeState(point) == cs_column_edge || !AllowPivot()) return;
  const TRect client = ClientRect();
  if (point.x >= client.right - right_reserve() || point.y >= client.bottom - bottom_reserve()) return;
  // The drag begins only once the mouse has moved past a threshold of 2 pixels, which lets a plain
  // click remain a click.
  item->BeginDrag(false, 2);
}

// The grid owns the drag object: one left from an earlier drag is deleted here, the new one in
// EndPermutate or done_pivot.
void TQuorinGrid::StartPermutate(vcl::TObject* sender, vcl::TDragObject*& drag_object) {
  delete drag_object_;
  drag_object_ = nullptr;
  auto* control = dynamic_cast<vcl::TControl*>(sender);
  if (!control) return;
  drag_object_ = new TQuorinDragObject(control);
  drag_object = drag_object_;
}

void TQuorinGrid::EndPermutate(vcl::TObject*, vcl::TObject*, int, int) {
  TQuorinDragObject* old_object = drag_object_;
  // Cleared first, so update_draging finds no dragged button and takes the highlight off it.
  drag_object_ = nullptr;
  delete old_object;
  update_draging(move_pos_t{da_vertical, -1, 0, 0, true, true});
}

TDimFilterItem* TQuorinGrid::get_drag_dim() const {
  return drag_object_ ? dynamic_cast<TDimFilterItem*>(drag_object_->Control()) : nullptr;
}

namespace {
// The source may arrive as the drag object itself or as the control it carries; both count.
bool is_drag_source(TQuorinDragObject* d, vcl::TObject* source) {
  return d && source && (source == d || source == d->Control());
}
}  // namespace

// Turns a drop target and a point into an axis, a position and an offset, where offset 1 means
// behind the button at that position and position -1 means the end of the axis. Returns false when
// the point is no place to drop.
bool TQuorinGrid::get_move_position(vcl::TObject* target, vcl::TObject* source, int x, int y, move_pos_t& pos) {
  TDimFilterItem* drag = get_drag_dim();
  const bool ok = view()->get_slice(false) && is_drag_source(drag_object_, source) && drag && target;
  pos = move_pos_t{da_invisible, 0, 0, 0, ok, true};
  if (!ok) return false;
  if (target == drag) {
    pos.axis = drag->slice_dim()->get_axis();
    pos.pos = drag->slice_dim()->get_position();
    // The right half means behind: on a button 80 wide, x = 50 gives 1 and x = 40 gives 0.
    pos.offset = x > drag->Width() / 2 ? 1 : 0;
    return true;
  }
  // With no row dimension the data grid covers the row strip, so the point is converted to grid
  // coordinates and judged as if the grid had been hit.
  if (target == data_grid_ && view()->get_width(da_vertical) == 0) {
    const vcl::TPoint in_grid = ScreenToClient(data_grid_->ClientToScreen({x, y}));
    target = this, x = in_grid.x, y = in_grid.y;
  }
  if (auto* other = dynamic_cast<TDimFilterItem*>(target)) {
    if (!other->has_view_dim()) return false;
    pos.axis = other->slice_dim()->get_axis();
    pos.pos = other->slice_dim()->get_position();
    pos.offset = x > other->Width() / 2 ? 1 : 0;
    return true;
  }
  if (target != this) return false;
  // A local copy, so the zones can be widened for dropping without changing the real layout.
  FramesRect layout = frames();
  TRect* rects = layout.r;
  if (fact_btn_ && fact_btn_->Visible()) rects[cf_OutsideBar].left += fact_btn_->Width() + 5;
  rects[cf_OutsideBar].bottom -= 2;
  // Keeps a strip to drop on even when the column zone is empty: the title height with column
  // dimensions, a data row's height with only row dimensions, and 9 pixels with neither.
  const int heading_height = view()->get_width(da_horizontal) > 0 ? GetDimTitleHeight()
                             : view()->get_width(da_vertical) > 0 ? GetDataRowHeight()
                                                                  : 9;
  rects[cf_ColumnHeadings].right = rects[cf_DataArea].right;
  rects[cf_ColumnHeadings].bottom = rects[cf_ColumnHeadings].top + heading_height;
  rects[cf_DataArea] =
      TRect(rects[cf_DataArea].left - 5, rects[cf_ColumnHeadings].bottom, 9, rects[cf_DataArea].bottom);
  const vcl::TPoint point{x, y};
  for (int i = 0; i < cf_Count; ++i) {
    if (rects[i].IsEmpty() || !contains(rects[i], point)) continue;
    if (i == cf_OutsideBar)
      pos.axis = da_outside;
    else if (i == cf_ColumnHeadings)
      pos.axis = da_horizontal;
    else if (i == cf_DataArea && view()->get_width(da_vertical) == 0)
      pos.axis = da_vertical;
    else
      return false;
    // With this flag rows and columns are shown swapped, so the zone hit on screen is turned into
    // the slice's axis. Buttons as targets need no such step, as they report the slice's axis
    // directly.
    if (view()->get_design_flag(2)) pos.axis = opposite_dim_axis(pos.axis);
    pos.pos = -1;
    return true;
  }
  return false;
}

// Highlights the dragged button and, if the move takes a group along, every button whose dimension
// has the same group number. Group number 0 means no group.
void TQuorinGrid::update_draging(const move_pos_t& pos) {
  TDimFilterItem* drag = get_drag_dim();
  for (TDimFilterItem* button : dim_fltrs_) {
    if (!button) continue;
    bool highlighted = drag && button == drag;
    if (!highlighted && pos.group_no != 0 && pos.group_can_move && button->has_view_dim()) {
      try {
        highlighted = button->slice_dim()->GroupNo() == pos.group_no;
      } catch (const vcl::Exception&) {
        highlighted = false;
      }
    }
    button->dragging(highlighted);
  }
}

void TQuorinGrid::CanPermutate(vcl::TObject* sender, vcl::TObject* source, int x, int y, vcl::TDragState,
                               bool& accept) {
  TDimFilterItem* drag = get_drag_dim();
  move_pos_t pos;
  accept = view()->get_slice(false) && is_drag_source(drag_object_, source) && drag && sender != drag &&
           get_move_position(sender, source, x, y, pos);
  if (accept && pos.axis == da_outside && !AllowDimOutside()) accept = false;
  if (accept) {
    // pos goes in as the requested place and comes back with the verdict. A dimension in a group
    // is accepted only if the group can move too.
    drag->slice_dim()->CanMoveTo(pos.axis, pos.pos, pos.offset, pos);
    accept = pos.can_move && (pos.group_no == 0 || pos.group_can_move);
  }
  if (!accept) {
    // The flags are cleared on refusal so that update_draging does not highlight the rest of the
    // group.
    pos.can_move = false;
    if (pos.group_no) pos.group_can_move = false;
  }
  update_draging(pos);
}

void TQuorinGrid::MakePermutate(vcl::TObject* sender, vcl::TObject* source, int x, int y) {
  TDimFilterItem* drag = get_drag_dim();
  if (!drag) return;
  try {
    drag->EndDrag(false);
    bool accept = false;
    // The drop is judged again at its own point instead of relying on the last drag-over.
    CanPermutate(sender, source, x, y, vcl::dsDragMove, accept);
    move_pos_t pos;
    if (!accept || !get_move_position(sender, source, x, y, pos)) return;
    TSliceDim* slice_dim = drag->slice_dim();
    slice_dim->CanMoveTo(pos.axis, pos.pos, pos.offset, pos);
    const bool transposed = view()->get_design_flag(2);
    const TDimAxis shown = transposed ? opposite_dim_axis(pos.axis) : pos.axis;
    // A dimension coming from another axis and dropped behind the last open row level goes to the
    // end of the axis if that is allowed, so it lands behind the levels that are not open. With
    // level 2, a drop behind position 1 turns into position -1.
    if (pos.offset && shown == da_vertical && slice_dim->get_axis() != pos.axis) {
      CubeDrawInfo info;
      GetDrawInfo(info);
      if (pos.pos == info.rows.level - 1) {
        move_pos_t end;
        slice_dim->CanMoveTo(pos.axis, -1, pos.offset, end);
        if (end.can_move && (end.group_no == 0 || end.group_can_move)) pos.pos = -1;
      }
    }
    // The cast turns -1 into 0xFFFF, which Permutate reads as the end of the axis.
    Permutate(drag, pos.axis, static_cast<uint16_t>(pos.pos), pos.offset != 0);
  } catch (const OLAPException&) {
    throw;
  } catch (const std::exception& e) {
    throw OLAPSTDException(e);
  }
}

bool TQuorinGrid::Permutate(TDimFilterItem* button, TDimAxis axis, uint16_t position, bool after) {
  return Permutate(button->slice_dim(), axis, position, after);
}

bool TQuorinGrid::Permutate(TSliceDim* sd, TDimAxis axis, uint16_t position, bool after) {
  // Read before the move, because they are adjusted for it and set again at the end.
  const int col_levels = view()->DrillDownLevel(da_horizontal), row_levels = view()->DrillDownLevel(da_vertical);
  const TDimAxis source = sd->get_axis();
  // The end of the axis stays the end: adding one to it would wrap to the start.
  const bool to_end = position == 0xFFFF;
  int target = position;
  if (!to_end) {
    // Taking the dimension out shifts later ones down by one. With A, B, C on one axis, dropping A
    // behind C gives 2, then 1, then 2, so the order is B, C, A; dropping it before C gives 1, so
    // B, A, C.
    if (source == axis && target > sd->get_position()) --target;
    if (after) ++target;
  }
  // The handler can refuse before anything has changed. For a move to the end it sees 0xFFFF as
  // the target.
  if (OnMoveDimension) {
    bool allow = true;
    OnMoveDimension(this, sd, axis, target, allow);
    if (!allow) return false;
  }
  {
    // One batch covers the change of axis and of position. It is closed at the end of this block,
    // before the new position is read back.
    TOLAPFields::Updating batch(sd->slice_dims(), 0);
    sd->set_axis(axis);
    sd->MoveTo(sd->get_axis(), static_cast<uint16_t>(target));
  }
  // Replaces the end marker with the real index, which the level sum below needs.
  if (to_end) target = sd->get_position();
  if (view()->get_active()) {
    int levels[2] = {row_levels, col_levels};  // indexed by da_vertical, da_horizontal
    if (axis == da_vertical || axis == da_horizontal) {
      int& level = levels[axis];
      // The receiving axis opens far enough to show the moved dimension: from level 1, a drop at 3
      // gives 4 and a drop at 0 gives 2. The source axis then loses one, so a move within open
      // levels of one axis leaves its level unchanged.
      level = target > level ? target + 1 : level + 1;
    }
    if (source == da_vertical || source == da_horizontal) levels[source] -= 1;
    view()->set_drill_down(levels[da_horizontal], levels[da_vertical]);
  }
  return true;
}

// Only this grid's own dimension drags take the pivot path; other drags go to the base class, here
// and in DragDrop.
void TQuorinGrid::DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) {
  if (drag_object_ && is_drag_source(drag_object_, source) && get_drag_dim()) {
    CanPermutate(this, source, x, y, state, accept);
    return;
  }
  vcl::TCustomControl::DragOver(source, x, y, state, accept);
}

void TQuorinGrid::DragDrop(vcl::TObject* source, int x, int y) {
  if (drag_object_ && is_drag_source(drag_object_, source) && get_drag_dim()) {
    MakePermutate(this, source, x, y);
    return;
  }
  vcl::TCustomControl::DragDrop(source, x, y);
}

void TQuorinGrid::SqueezeAxis(TDimAxis axis, int position, int level, TSqueezeMode mode) {
  view()->squeeze_axis(axis, position, level, mode);
}

void TQuorinGrid::set_dim_filter(TDimFilterItem* button, const bitarray_t& bits) {
  if (!view()->view(false)) return;
  // The open levels are saved before the filter is applied and set again after it, so that
  // filtering does not change how far the view is drilled down.
  const int col_levels = view()->DrillDownLevel(da_horizontal), row_levels = view()->DrillDownLevel(da_vertical);
  view()->get_slice(true)->set_dim_filter(button->slice_dim(), bits);
  view()->set_drill_down(col_levels, row_levels);
}

}  // namespace Quorincube
