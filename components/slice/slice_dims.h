#pragma once
// The layout collections of a slice: TSliceDims holds one TSliceDim per cube dimension the slice uses, always
// ordered by axis (vertical, horizontal, outside, invisible) and by position within an axis, so that a
// dimension's position is its index minus the start of its axis. TDimGroups binds dimensions into groups with
// movement rules. move_pos_t is the answer of a move check (the grid's drag and drop asks it).
#include <cstdint>
#include <string>

#include "components/cube/cube_dims.h"
#include "components/base/enums.h"
#include "components/base/fields.h"

namespace Quorincube {

class TQuorinSlice;
class TSliceDims;

// Where a dimension (or its whole group) may go.
struct move_pos_t {
  TDimAxis axis = da_vertical;
  int32_t pos = 0;        // the target axis' size when -1 was asked
  uint16_t group_no = 0;  // group that must move as a whole; 0 = the dimension alone
  uint8_t offset = 0;     // 1 = behind the position
  bool can_move = false;
  bool group_can_move = false;
};

class TSliceDim : public TOLAPDisplayField {
  VCL_CLASS(TSliceDim, TOLAPDisplayField)
  explicit TSliceDim(vcl::TCollection* collection) : TOLAPDisplayField(collection) {}

  TDimAxis get_axis() const { return axis_; }
  // While the collection or its component loads, only the value is stored; otherwise a move to the end of the
  // new axis at the current position.
  void set_axis(TDimAxis axis);
  // Index minus the start of the axis; 0xFFFF outside a field collection.
  uint16_t get_position() const;
  void set_position(uint16_t position) { MoveTo(axis_, position); }
  TDimOptions Options() const { return options_; }
  void set_options(TDimOptions options) { options_ = options; }
  bool store_options() const { return !options_.Empty(); }
  uint16_t GroupNo() const { return group_no_; }
  void set_group_no(uint16_t group) { group_no_ = group; }

  // Moves the item keeping the axis order; position 0xFFFF means the end of the axis. False when nothing moves.
  bool MoveTo(TDimAxis axis, uint16_t position);
  bool CanMoveTo(TDimAxis axis, int position, bool after, move_pos_t& out);
  bool CanMoveTo(TSliceDim* other, bool after, move_pos_t& out);
  bool HasFilter();
  void FetchValues(const TFetchValuesCallback& callback, const TFilterStates& states);
  // The index move of the collection with the class library's change hook muted.
  void set_index(int index);
  // Design time only (and plain while loading): takes the axis of the item at `index`.
  void SetIndex(int index) override;

  // "<name> - <axis word> [<position>]".
  std::string GetDisplayName() const override;
  void Assign(vcl::TPersistent* source) override;

  TSliceDims* slice_dims() const { return GetSafeOwner<TSliceDims>(); }
  TQuorinSlice* slice() const;
  // The cube dimension this item stands for; raises EInvalidOperation when unbound.
  TCubeDim* cube_dim() const { return GetSafeParentItem<TCubeDim>(); }

  static void Published(vcl::TPropList& p);

 private:
  bool in_fields() const;
  void moved(TDimAxis old_axis);

  TDimAxis axis_ = da_outside;
  TDimOptions options_;
  uint16_t group_no_ = 0;
};

using TSliceDimsBase = TOLAPFieldsBase<TSliceDim, TQuorinSlice>;

class TSliceDims : public TSliceDimsBase {
  VCL_CLASS(TSliceDims, TOLAPFields)
  explicit TSliceDims(TQuorinSlice* slice);

  int axis_size(TDimAxis axis);
  int axis_start(TDimAxis axis);
  // Dimensions on the vertical and horizontal axes.
  int active_axis() { return axis_size(da_vertical) + axis_size(da_horizontal); }
  // Items of that group; 0 for group 0.
  int group_size(int group) const;
  bool is_slice_active() const;

  using TSliceDimsBase::Add;
  TSliceDim* Add(const std::string& name, TDimAxis axis, uint16_t position);
  using TSliceDimsBase::Find;
  // The item at the position (clamped to the axis' last); nil for an empty axis or a negative position, or
  // message 77 when `raise` is set.
  TSliceDim* Find(TDimAxis axis, int position, bool raise);

  void clear_cache();
  // Restores the axis order after loading (a stored order may not be grouped by axis); stable within an axis.
  void sort_by_axis();

  void update(TOLAPFieldItem* item, uint32_t bits) override;
  void do_update(uint32_t bits) override;
  void do_clear() override;
  void _get_possible_fieldnames(vcl::TStrings* list) override;

  TQuorinSlice* slice() const { return slice_; }

 private:
  friend class TSliceDim;
  TQuorinSlice* slice_;
  int32_t cache_[8];  // size and start per axis; -1 = recount
};

class TDimGroup : public TWRefCollectionItem {
  VCL_CLASS(TDimGroup, TWRefCollectionItem)
  explicit TDimGroup(vcl::TCollection* collection) : TWRefCollectionItem(collection) {}

  uint16_t GroupNo() const { return group_no_; }
  void set_group_no(uint16_t group) { group_no_ = group; }
  TDimGroupOptions Options() const { return options_; }
  void set_options(TDimGroupOptions options) { options_ = options; }
  bool store_options() const { return !options_.Empty(); }

  void Assign(vcl::TPersistent* source) override;
  static void Published(vcl::TPropList& p);

 private:
  uint16_t group_no_ = 0;
  TDimGroupOptions options_;
};

class TDimGroups : public TWRefOwnedCollection {
  VCL_CLASS(TDimGroups, TWRefOwnedCollection)
  explicit TDimGroups(vcl::TPersistent* owner) : TWRefOwnedCollection(owner, TDimGroup::StaticClass()) {}

  TDimGroup* Items(int index) const { return static_cast<TDimGroup*>(GetItem(index)); }
  TDimGroup* Add() { return static_cast<TDimGroup*>(TWRefOwnedCollection::Add()); }
  // The first group of that number; group 0 never matches. Nil, or message 12 with the number, when none.
  TDimGroup* Find(uint16_t group, bool raise) const;
};

}  // namespace Quorincube
