/*
 * Keeps the dimensions of a slice in one list sorted by axis, so that a position is an index minus
 * the start of its axis. MoveTo works out the target index from axis sizes and starts, changes the
 * item's axis, shifts it with set_index and ends in moved, which drops the cached counts and sends
 * the notice. Code that changes an axis or an index must clear that cache before the next
 * question. While loading, axes are merely stored, and sort_by_axis restores the order.
 */
#include "components/slice/slice_dims.h"

#include <algorithm>
#include <vector>

#include "components/base/exceptions.h"
#include "components/slice/quorin_slice.h"
#include "vcl/controls/forms.h"
#include "vcl/rtl/format.h"
#include "components/base/notify.h"

namespace Quorincube {

namespace {

// A move across the visible/invisible border also changes what the slice's views can show.
uint32_t move_bits(TDimAxis from, TDimAxis to) {
  return ((from == da_invisible) != (to == da_invisible)) ? nb_visibility | nb_order : nb_order;
}

// Indexed by the axis value, so the words must stay in the order of TDimAxis.
const char* const kAxisWords[] = {"vertical", "horizontal", "outside", "invisible"};

}  // namespace

// ---- TSliceDim -----------------------------------------------------------------------------------------------

void TSliceDim::Published(vcl::TPropList& p) {
  p.Add<TSliceDim>("DimAxis", &TSliceDim::get_axis, &TSliceDim::set_axis).Default(da_outside);
  // Never streamed: the order of the items together with their axes already gives it.
  p.Add<TSliceDim>("Position", &TSliceDim::get_position, &TSliceDim::set_position).Stored(false);
  p.Add<TSliceDim>("Options", &TSliceDim::Options, &TSliceDim::set_options).Stored(&TSliceDim::store_options);
  p.Add<TSliceDim>("GroupNo", &TSliceDim::GroupNo, &TSliceDim::set_group_no).Default(0);
}

bool TSliceDim::in_fields() const {
  return dynamic_cast<TOLAPFields*>(Collection()) != nullptr;
}

TQuorinSlice* TSliceDim::slice() const {
  return slice_dims()->GetSafeOwner();
}

// Keeps the position number when changing axis, and MoveTo clamps it: position 2 on the vertical
// axis becomes position 1 on a horizontal axis holding one item. During loading the neighbours may
// not be in order yet, so no move is made.
void TSliceDim::set_axis(TDimAxis axis) {
  TOLAPFields* collection = fields();
  if (!collection || collection->loading_count() > 0 || collection->owner_loading()) {
    axis_ = axis;
    if (auto* dims = dynamic_cast<TSliceDims*>(collection)) dims->clear_cache();
    return;
  }
  MoveTo(axis, get_position());
}

uint16_t TSliceDim::get_position() const {
  auto* dims = dynamic_cast<TSliceDims*>(Collection());
  if (!dims) return 0xFFFF;
  return static_cast<uint16_t>(Index() - dims->axis_start(axis_));
}

// Within the same axis the item itself counts, so the last position is size - 1; a new axis
// accepts size, meaning behind its last item. Clamping is done in 16 bits, so 0xFFFF lands at the
// end.
bool TSliceDim::MoveTo(TDimAxis axis, uint16_t position) {
  auto* dims = dynamic_cast<TSliceDims*>(Collection());
  const TDimAxis old = axis_;
  int size = dims ? dims->axis_size(axis) : -1;
  if (axis == old && size != 0) --size;
  position = std::min(position, static_cast<uint16_t>(size));
  if (!dims) return false;
  if (axis == old && get_position() == position) return false;
  int target = dims->axis_start(axis) + position;
  // Leaving an earlier axis pulls the later ones down by one. With three vertical items and one
  // horizontal, the first vertical item sent to horizontal position 1 gets 3 + 1 - 1 = 3.
  if (old < axis) --target;
  axis_ = axis;
  set_index(std::min(target, dims->Count() - 1));
  moved(old);
  return true;
}

// Call it after the index move and for an item in a TSliceDims. The cache goes first because
// receivers of the notice may ask for positions.
void TSliceDim::moved(TDimAxis old_axis) {
  auto* dims = dynamic_cast<TSliceDims*>(Collection());
  dims->clear_cache();
  dims->update(this, move_bits(old_axis, axis_));
}

bool TSliceDim::CanMoveTo(TDimAxis axis, int position, bool after, move_pos_t& out) {
  return slice()->CanMoveDim(this, axis, position, after, out);
}

bool TSliceDim::CanMoveTo(TSliceDim* other, bool after, move_pos_t& out) {
  RequireObject(other);
  return CanMoveTo(other->get_axis(), other->get_position(), after, out);
}

bool TSliceDim::HasFilter() {
  auto* dim = dynamic_cast<TCubeDim*>(parent_item);
  if (!dim) return false;
  return slice()->HasFilter(dim);
}

void TSliceDim::FetchValues(const TFetchValuesCallback& callback, const TFilterStates& states) {
  slice()->FetchDimValues(cube_dim(), callback, states);
}

// Calls the class library's SetIndex by name, since the override below would pick a new axis or
// ignore the call at run time. Clearing the cache and sending the notice are left to the caller.
void TSliceDim::set_index(int index) {
  TOLAPFields* collection = fields();
  if (!collection) {
    vcl::TCollectionItem::SetIndex(index);
    return;
  }
  TOLAPFields::UpdatingBase guard(collection);
  vcl::TCollectionItem::SetIndex(index);
}

void TSliceDim::SetIndex(int index) {
  auto* dims = dynamic_cast<TSliceDims*>(Collection());
  if (!dims) return;
  if (dims->loading_count() > 0 || dims->owner_loading()) {
    vcl::TCollectionItem::SetIndex(index);
    dims->clear_cache();
    return;
  }
  vcl::TComponent* owner = dims->get_owner_comp();
  if (!owner || !owner->ComponentState().Contains(vcl::csDesigning)) return;
  if (index < 0 || index >= dims->Count() || index == Index()) return;
  const TDimAxis old = axis_;
  // Read before the move, while the target index still holds the other item. With A and B vertical
  // and C horizontal, moving A to index 2 makes it horizontal and the order stays valid.
  axis_ = dims->Items(index)->get_axis();
  set_index(index);
  moved(old);
}

std::string TSliceDim::GetDisplayName() const {
  return vcl::Format("%s - %s [%d]", {FieldName(), std::string(kAxisWords[axis_ & 3]), int(get_position())});
}

void TSliceDim::Assign(vcl::TPersistent* source) {
  TOLAPDisplayField::Assign(source);
  auto* src = dynamic_cast<TSliceDim*>(source);
  if (!src) return;
  if (src->get_axis() != axis_ || src->get_position() != get_position()) {
    auto* mine = dynamic_cast<TSliceDims*>(Collection());
    if (!mine || src->Collection() == Collection()) {
      MoveTo(src->get_axis(), src->get_position());
    } else {
      const TDimAxis old = axis_;
      // Size of the target axis with this item included: two other items there give 3, so a source
      // position of 4 is cut to 2.
      int axis_count = mine->axis_size(src->get_axis()) + (axis_ != src->get_axis() ? 1 : 0);
      int position = std::min<int>(src->get_position(), std::max(axis_count - 1, 0));
      axis_ = src->get_axis();
      mine->clear_cache();
      // The item's own index is still in the count of its old axis; the start is taken without it.
      int start = 0;
      for (int i = 0; i < mine->Count(); ++i) {
        TSliceDim* it = mine->Items(i);
        if (it != this && it->get_axis() < axis_) ++start;
      }
      set_index(std::min(start + position, mine->Count() - 1));
      moved(old);
    }
  }
  set_options(src->Options());
  group_no_ = src->GroupNo();
}

// ---- TSliceDims ----------------------------------------------------------------------------------------------

TSliceDims::TSliceDims(TQuorinSlice* slice)
    : TSliceDimsBase(slice, slice ? TFieldsChangeHandler(slice, &TQuorinSlice::dims_changed) : TFieldsChangeHandler()),
      slice_(slice) {
  clear_cache();
}

void TSliceDims::clear_cache() {
  std::fill(std::begin(cache_), std::end(cache_), -1);
}

int TSliceDims::axis_size(TDimAxis axis) {
  int32_t& size = cache_[2 * size_t(axis & 3)];
  if (size < 0) {
    size = 0;
    for (int i = 0; i < Count(); ++i) {
      const TDimAxis item_axis = Items(i)->get_axis();
      // Relies on the list being in axis order; an item out of place would be missed and the wrong
      // size kept in the cache.
      if (item_axis > axis) break;
      if (item_axis == axis) ++size;
    }
  }
  return size;
}

// An empty axis starts where its first item would go: with two vertical items, none horizontal and
// one outside, horizontal starts at 2. With nothing on or behind the axis the start is Count().
int TSliceDims::axis_start(TDimAxis axis) {
  int32_t& start = cache_[2 * (axis & 3) + 1];
  if (start < 0) {
    start = Count();
    for (int i = 0; i < Count(); ++i)
      if (Items(i)->get_axis() >= axis) {
        start = i;
        break;
      }
  }
  return start;
}

int TSliceDims::group_size(int group) const {
  if (group == 0) return 0;
  int in_group = 0;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->GroupNo() == group) ++in_group;
  return in_group;
}

bool TSliceDims::is_slice_active() const {
  return slice_ && slice_->get_active();
}

TSliceDim* TSliceDims::Add(const std::string& name, TDimAxis axis, uint16_t position) {
  Updating guard(this, 0);
  TSliceDim* item = TSliceDimsBase::Add(name);
  clear_cache();
  // A new item is outside; it goes in front of the invisible ones so the axis order holds before it moves.
  if (int start = axis_start(da_invisible); start < Count() - 1) item->set_index(start);
  // The move in front of the invisible items made the cached start wrong: with one vertical and
  // two invisible items it was read as 1 but is now 2.
  clear_cache();
  // set_axis may clamp the position, so the wanted one is applied by a second move within the
  // axis.
  item->set_axis(axis);
  item->MoveTo(item->get_axis(), position);
  return item;
}

TSliceDim* TSliceDims::Find(TDimAxis axis, int position, bool raise) {
  const int size = axis_size(axis);
  if (size > 0 && position >= 0) return Items(axis_start(axis) + std::min(position, size - 1));
  if (raise) throw EOLAPResError(msg_slice_no_field_at, {int(axis), position});
  return nullptr;
}

void TSliceDims::sort_by_axis() {
  std::vector<TSliceDim*> items;
  items.reserve(size_t(Count()));
  for (int i = 0; i < Count(); ++i) items.push_back(Items(i));
  std::stable_sort(items.begin(), items.end(),
                   [](const TSliceDim* a, const TSliceDim* b) { return a->get_axis() < b->get_axis(); });
  UpdatingBase guard(this);
  // Filled from the front: taking an item from a higher index shifts only places from i on, so
  // those already set stay put.
  for (int i = 0; i < static_cast<int>(items.size()); ++i)
    if (items[i]->Index() != i) items[i]->vcl::TCollectionItem::SetIndex(i);
  clear_cache();
}

void TSliceDims::update(TOLAPFieldItem* item, uint32_t bits) {
  if (bits & (nb_definition | nb_order)) clear_cache();
  TSliceDimsBase::update(item, bits);
}

void TSliceDims::do_update(uint32_t bits) {
  TSliceDimsBase::do_update(bits);
  // A slice on a form being designed: the designer must learn that the form changed, or the change is never saved.
  if (!slice_ || loading_count() > 0 || owner_loading()) return;
  if (!slice_->ComponentState().Contains(vcl::csDesigning)) return;
  for (vcl::TComponent* c = slice_->Owner(); c; c = c->Owner())
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(c)) {
      if (form->Designer()) form->Designer()->Modified();
      return;
    }
}

void TSliceDims::do_clear() {
  TSliceDimsBase::do_clear();
  clear_cache();
}

void TSliceDims::_get_possible_fieldnames(vcl::TStrings* list) {
  if (!slice_) return;
  if (TCubeDims* dims = slice_->cube_dims()) dims->_get_field_list(list, true);
}

// ---- TDimGroup(s) --------------------------------------------------------------------------------------------

void TDimGroup::Published(vcl::TPropList& p) {
  p.Add<TDimGroup>("GroupNo", &TDimGroup::GroupNo, &TDimGroup::set_group_no).Default(0);
  p.Add<TDimGroup>("Options", &TDimGroup::Options, &TDimGroup::set_options).Stored(&TDimGroup::store_options);
}

void TDimGroup::Assign(vcl::TPersistent* source) {
  if (auto* other = dynamic_cast<TDimGroup*>(source)) {
    options_ = other->options_;
    group_no_ = other->group_no_;
    return;
  }
  TWRefCollectionItem::Assign(source);
}

TDimGroup* TDimGroups::Find(uint16_t group, bool raise) const {
  if (group != 0)
    for (int i = 0; i < Count(); ++i)
      if (Items(i)->GroupNo() == group) return Items(i);
  if (raise) throw EOLAPResError(msg_field_not_found, {std::to_string(group)});
  return nullptr;
}

}  // namespace Quorincube
