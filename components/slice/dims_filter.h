#pragma once
// TDimsFilter stages member filters of any number of a slice's cube dimensions (one group per dimension, each
// starting from the filter the engine applies now) and applies them all in one pass with one notice and one
// OnFiltered. Between BeginUpdate and the matching EndUpdate nothing is applied, and the slice refuses single
// filter changes from other callers. Reads (HasFilter, IsValueFiltered) see only what is applied.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/cube/cube_dims.h"
#include "components/base/filter_bits.h"
#include "components/base/weak_ref.h"

namespace Quorincube {

class TQuorinSlice;
class TSliceDim;

enum TFilterOperation : uint8_t { fo_Invert, fo_ShowAll, fo_HideAll };

extern const TFilterStates ALLFilterStates;

// (slice, cube dimension, slice dimension, member value, in/out accept).
using TFilterValueCallback = std::function<void(TQuorinSlice* slice, TCubeDim* cube_dim, TSliceDim* slice_dim,
                                                const vcl::Variant& value, bool& accept)>;

class TDimsFilter : public TWRefObject {
  VCL_CLASS(TDimsFilter, TWRefObject)
  // Raises "Slice already has filter." when the slice has one.
  explicit TDimsFilter(TQuorinSlice* slice);
  ~TDimsFilter() override;

  TQuorinSlice* slice() const { return slice_; }
  void slice(TQuorinSlice* slice) { slice_ = slice; }

  void BeginUpdate() { ++depth_; }
  bool Updating() const { return depth_ != 0; }
  // At depth 0 the staged groups are applied; below 0 the depth is set back to 0 and nothing is applied.
  void EndUpdate();
  // Drops the staged groups and the lookup cache without applying.
  void Reset();

  bool HasFilter(TCubeDim* dim);
  bool IsValueFiltered(TCubeDim* dim, const vcl::Variant& value);
  void FilterValue(TSliceDim* slice_dim, TCubeDim* dim, const vcl::Variant& value, bool filtered);
  void FilterValue(TCubeDim* dim, const vcl::Variant& value, bool filtered);
  void Filter(TSliceDim* slice_dim, TCubeDim* dim, TFilterOperation op);
  void Filter(TCubeDim* dim, TFilterOperation op);
  // Replaces the dimension's staged bits; a bit count other than 0 or the member count is refused before
  // anything is staged.
  void Filter(TCubeDim* dim, const bitarray_t& bits);
  // Apply what is staged; the callback is not called (no per-member filtering is defined).
  void Filter(TSliceDim* slice_dim, TCubeDim* dim, const TFilterValueCallback& callback);
  void Filter(TCubeDim* dim, const TFilterValueCallback& callback);
  TCubeDim* safe_cubedim(TSliceDim* slice_dim);

  // Staged groups, for inspection: (cube dimension, staged bits) in creation order.
  int group_count() const { return static_cast<int>(groups_.size()); }

 private:
  struct filter_group_t {
    TSliceDim* slice_dim;
    TCubeDim* dim;
    bitarray_t bits;
  };
  TQuorinSlice* safe_slice() const;
  void check_dims(TSliceDim* slice_dim, TCubeDim* dim) const;
  filter_group_t& group(TSliceDim* slice_dim, TCubeDim* dim);
  int32_t member_index(TCubeDim* dim, const vcl::Variant& value);
  TSliceDim* slice_dim_of(TCubeDim* dim) const;
  void apply();

  TQuorinSlice* slice_;
  int depth_ = 0;
  std::vector<filter_group_t> groups_;
  // Member lookup: per dimension, the members' texts (kind-tagged) to the first index in member order; built
  // on first use and dropped with the groups.
  struct member_index_t {
    std::vector<vcl::Variant> values;
    std::unordered_map<std::string, std::vector<int32_t>> by_key;  // indices ascending
  };
  std::unordered_map<TCubeDim*, member_index_t> index_;
};

}  // namespace Quorincube
