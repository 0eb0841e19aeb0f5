/*
 * Edits a slice's member filters as bit arrays, one bit per member of a cube dimension, where a
 * set bit filters the member out. An edit finds or creates the staged group for its dimension,
 * starting from the slice's current filter, changes the bits and calls apply(). While depth_ is
 * above zero apply() returns at once and the groups pile up; the EndUpdate that brings it to zero
 * sends them to the engine slice together. A successful apply() then clears the groups and the
 * value index. The queries read the slice's own filter, not the staged groups.
 */
#include "components/slice/dims_filter.h"

#include <cstdio>

#include "components/base/exceptions.h"
#include "components/base/notify.h"
#include "components/slice/quorin_slice.h"
#include "components/base/stopwatch.h"
#include "olap/query/slice.h"

namespace Quorincube {

const TFilterStates ALLFilterStates{fs_Visible, fs_FilteredOut, fs_Hidden};

namespace {

// A key that two values equal by variants_equal share when both are numbers (dates included) or both texts.
// Values of mixed kinds may still be equal (a text that reads as a number); the lookup falls back to a scan.
std::string lookup_key(const vcl::Variant& v) {
  switch (v.VarType()) {
    case vcl::varEmpty: return "e";
    case vcl::varNull: return "z";
    case vcl::varString: return "s" + v.AsString();
    case vcl::varBoolean: return "b" + std::to_string(v.AsBoolean());
    default: break;
  }
  // 17 significant digits tell different doubles apart, and equal numbers of different types meet
  // in one key: integer 5 and double 5.0 both give n5, while the text 5 gives s5.
  char buf[40];
  std::snprintf(buf, sizeof buf, "n%.17g", v.AsDouble());
  return buf;
}

}  // namespace

TDimsFilter::TDimsFilter(TQuorinSlice* slice) : slice_(slice) {
  RequireObject(slice);
  // Checked before set_filter, so a refused second filter leaves the first one registered.
  if (slice->filter()) throw vcl::Exception("Slice already has filter.");
  slice->set_filter(this);
}

TDimsFilter::~TDimsFilter() {
  if (slice_) slice_->filter_gone(this);
}

TQuorinSlice* TDimsFilter::safe_slice() const {
  RequireObject(slice_);
  return slice_;
}

void TDimsFilter::EndUpdate() {
  // From depth 2 the count falls to 1 and apply() returns without work; from 1 it falls to 0 and
  // the staged groups go out. An unmatched call at 0 is put back to 0 and applies nothing.
  if (--depth_ < 0) {
    depth_ = 0;
    return;
  }
  apply();
}

void TDimsFilter::Reset() {
  groups_.clear();
  index_.clear();
}

void TDimsFilter::check_dims(TSliceDim* slice_dim, TCubeDim* dim) const {
  RequireObject(dim);
  TQuorinSlice* owner_slice = safe_slice();
  // A null collection is refused on its own, since it would otherwise pass when cube_dims() is
  // null too.
  if (dim->Collection() == nullptr || dim->Collection() != owner_slice->cube_dims())
    throw vcl::Exception("CubeDim reference to invalid Cube.");
  if (slice_dim && slice_dim->Collection() != owner_slice->Dims())
    throw vcl::Exception("SliceDim reference to invalid Slice.");
}

TDimsFilter::filter_group_t& TDimsFilter::group(TSliceDim* slice_dim, TCubeDim* dim) {
  check_dims(slice_dim, dim);
  // A second edit of the same dimension in one update builds on the bits already staged, not on
  // the slice's filter.
  for (filter_group_t& staged : groups_)
    if (staged.dim == dim) return staged;
  TQuorinSlice* owner_slice = safe_slice();
  bitarray_t bits = owner_slice->get_dim_filter(dim);  // raises 76 while inactive
  // Size 0 stands for no filter; marking single members needs an array with a bit for each.
  if (bits.size() == 0) bits = bitarray_t(owner_slice->DimValuesCount(dim));
  groups_.push_back({slice_dim, dim, bits});
  return groups_.back();
}

int32_t TDimsFilter::member_index(TCubeDim* dim, const vcl::Variant& value) {
  auto it = index_.find(dim);
  if (it == index_.end()) {
    member_index_t idx;
    dim->FetchValues([&](TCubeDim*, const vcl::Variant& v, TFilterState, bool&) {
      // The position in fetch order becomes the member number, which is also the bit position in
      // the filter.
      idx.by_key[lookup_key(v)].push_back(static_cast<int32_t>(idx.values.size()));
      idx.values.push_back(v);
    });
    it = index_.emplace(dim, std::move(idx)).first;
  }
  const member_index_t& idx = it->second;
  int32_t found = -1;
  if (auto bucket = idx.by_key.find(lookup_key(value)); bucket != idx.by_key.end()) {
    for (int32_t candidate : bucket->second)
      if (variants_equal(idx.values[size_t(candidate)], value)) {
        found = candidate;
        break;
      }
  }
  // Values of another kind can still be equal to a member (a number given as text).
  for (int32_t i = 0; found < 0 && i < static_cast<int32_t>(idx.values.size()); ++i)
    if (variants_equal(idx.values[size_t(i)], value)) found = i;
  if (found < 0) throw EOLAPResError(msg_dimension_value_not_found, {value.AsString(), dim->FieldName()});
  return found;
}

TSliceDim* TDimsFilter::slice_dim_of(TCubeDim* dim) const {
  TSliceDims* dims = safe_slice()->Dims();
  for (int i = dims->Count() - 1; i >= 0; --i)
    if (dims->Items(i)->parent_item == dim) return dims->Items(i);
  return nullptr;
}

bool TDimsFilter::HasFilter(TCubeDim* dim) {
  check_dims(nullptr, dim);
  return slice_->HasFilter(dim);
}

bool TDimsFilter::IsValueFiltered(TCubeDim* dim, const vcl::Variant& value) {
  check_dims(nullptr, dim);
  const bitarray_t bits = slice_->get_dim_filter(dim);
  if (bits.size() == 0) return false;
  const int32_t member = member_index(dim, value);
  return member < bits.size() && bits.test(member);
}

void TDimsFilter::FilterValue(TSliceDim* slice_dim, TCubeDim* dim, const vcl::Variant& value, bool filtered) {
  check_dims(slice_dim, dim);
  safe_slice()->check_active_state(true, true);
  // Looked up before group(), so a value that isn't found throws with nothing staged for it.
  const int32_t member = member_index(dim, value);
  filter_group_t& staged = group(slice_dim, dim);
  if (member < staged.bits.size()) staged.bits.set(member, filtered);
  apply();
}

void TDimsFilter::FilterValue(TCubeDim* dim, const vcl::Variant& value, bool filtered) {
  FilterValue(slice_dim_of(dim), dim, value, filtered);
}

void TDimsFilter::Filter(TSliceDim* slice_dim, TCubeDim* dim, TFilterOperation op) {
  filter_group_t& staged = group(slice_dim, dim);
  switch (op) {
    // Works on the current bits: 0100 over four members becomes 1011, which leaves only the second
    // member unfiltered.
    case fo_Invert: staged.bits.flip(); break;
    case fo_ShowAll: staged.bits.fill(false); break;
    case fo_HideAll: staged.bits.fill(true); break;
  }
  apply();
}

void TDimsFilter::Filter(TCubeDim* dim, TFilterOperation op) {
  Filter(slice_dim_of(dim), dim, op);
}

void TDimsFilter::Filter(TCubeDim* dim, const bitarray_t& bits) {
  check_dims(nullptr, dim);
  const int member_count = safe_slice()->DimValuesCount(dim);
  // The engine would refuse other lengths at apply time and leave the group staged, blocking every later apply.
  if (bits.size() != 0 && bits.size() != member_count) throw EOLAPParamOutOfRange("bits", "Filter", bits.size());
  filter_group_t& staged = group(nullptr, dim);
  staged.bits = bits;
  apply();
}

void TDimsFilter::Filter(TSliceDim* slice_dim, TCubeDim* dim, const TFilterValueCallback&) {
  check_dims(slice_dim, dim);
  apply();
}

void TDimsFilter::Filter(TCubeDim* dim, const TFilterValueCallback& callback) {
  TSliceDim* slice_dim = slice_dim_of(dim);
  safe_cubedim(slice_dim);
  Filter(slice_dim, dim, callback);
}

TCubeDim* TDimsFilter::safe_cubedim(TSliceDim* slice_dim) {
  RequireObject(slice_dim);
  return slice_dim->cube_dim();
}

void TDimsFilter::apply() {
  if (depth_ > 0) return;
  TQuorinSlice* owner_slice = safe_slice();
  ActionWorking busy(owner_slice, wat_filtering, owner_slice->wait_handler());
  try {
    {
      notify_upd batch(owner_slice->chain(), nb_display | nb_column_axis | nb_row_axis | nb_batch);
      for (filter_group_t& staged : groups_) {
        TStopwatchGuard watch(swe_apply_filter, owner_slice);
        owner_slice->slice(true)->set_dim_filter(owner_slice->host()->get_dim_no(staged.dim->FieldName(), true),
                                                 staged.bits);
        watch.stop();
      }
      // Runs once per apply(), after the last group, while the groups are still staged and the
      // batch is open.
      if (owner_slice->OnFiltered) owner_slice->OnFiltered(owner_slice);
    }
  } catch (const vcl::Exception&) {
    // Passes on unchanged, ahead of the handler that wraps other standard exceptions. Either way
    // Reset() is skipped, so the groups stay staged and the next apply() that runs sends them
    // again.
    throw;
  } catch (const std::exception& e) {
    throw OLAPSTDException(e);
  }
  Reset();
}

}  // namespace Quorincube
