#pragma once
// TQuorinSlice lays a cube component's dimensions out on a vertical (row) and a horizontal (column) axis, the
// others outside or invisible. While active it owns the engine FactSet (the facts some view uses) and the
// engine Slice built over it in the layout's dimension order; it keeps per-dimension member filters in the
// engine, enforces the movement rules of dimension options and groups, and tells its dependants (the views)
// of every change through its own notify chain.
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "components/cube/cube_dims.h"
#include "components/base/notify.h"
#include "components/base/slice_cube.h"
#include "components/slice/slice_dims.h"
#include "components/base/filter_bits.h"
#include "nucla/refcount.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/timer.h"

namespace VXOLAP {
class FactSet;
class Slice;
}  // namespace VXOLAP

namespace Quorincube {

class TDimsFilter;
class TQuorinSlice;

enum TMainAxis : uint8_t { ma_vertical, ma_horizontal };
VCL_ENUM(TMainAxis, "ma_vertical", "ma_horizontal")

// (slice, cube dimension, slice dimension, member value, in/out accept): the per-member filter callback.
using TFilterDimEvent = vcl::TClosure<void(TQuorinSlice* slice, TCubeDim* cube_dim, TSliceDim* slice_dim,
                                           const vcl::Variant& value, bool& accept)>;
VCL_EVENT(TFilterDimEvent)

// The slice's item in its cube's chain: it forwards the cube's notices, and writes and reads the slice's
// block of the cube file's metadata (layout, groups and applied filters).
class notify_slice_t : public notify_item_t {
 public:
  explicit notify_slice_t(TQuorinSlice* slice);
  void changed(vcl::TComponent* provider, uint32_t bits) override;
  bool stored() override;
  notify_chain_t* children() override;
  void _read_component(vcl::TReader* reader) override;
  void _write_component(vcl::TWriter* writer) override;
  void _check_restored() override;
  void _save_state(vcl::TWriter* writer) override;
  void _restore_state(vcl::TReader* reader) override;

 private:
  // Dims and DimGroups from a property list, in the collections' loading guard.
  void read_layout(vcl::TReader* reader);
  // The active slice's filter records (one per filtered dimension, as a cube file stores them); their count.
  int write_filter_records(vcl::TMemoryStream& records);
  TQuorinSlice* slice_;
};

class TQuorinSlice : public TWRefComponent, public dim_names_source_t {
  VCL_CLASS(TQuorinSlice, TWRefComponent)
  explicit TQuorinSlice(vcl::TComponent* owner);
  ~TQuorinSlice() override;

  // Switches one engine fact on or off in a fact set.
  class update_factset_t {
   public:
    virtual ~update_factset_t() = default;
    virtual void set(int n, bool on) = 0;
  };

  // ---- published ----
  vcl::TComponent* Cube() const { return cube_; }
  // Any component that implements slice_cube_t; another one raises EInvalidCast.
  void set_cube(vcl::TComponent* cube);
  TMainAxis MainAxis() const { return main_axis_; }
  void set_main_axis(TMainAxis axis);
  const std::string& MainAxisDim() const { return main_axis_dim_; }
  void set_main_axis_dim(const std::string& name);
  TSliceDims* Dims() const { return dims_; }
  void set_slice_dims(TSliceDims* dims) { dims_->Assign(dims); }
  TDimGroups* DimGroups() const { return groups_; }
  void set_dim_groups(TDimGroups* groups) { groups_->Assign(groups); }
  bool get_active() const { return slice_.get() != nullptr; }
  void set_active(bool on);
  vcl::TNotifyEvent OnRotated;
  vcl::TNotifyEvent OnFiltered;
  TFilterDimEvent OnFilterDim;  // published and stored only

  // ---- operations ----
  bool check_active_state(bool active, bool raise) const;
  // The engine slice; nil when inactive, or message 76 with `raise`.
  VXOLAP::Slice* slice(bool raise) const;
  slice_cube_t* host() const { return host_; }
  // The cube's busy handler; empty without a cube.
  TActionWaitEvent wait_handler() const { return host_ ? host_->cube_wait_event() : TActionWaitEvent(); }
  // The cube's interface, or message 71.
  slice_cube_t* safe_cube() const;
  TCubeDims* cube_dims() const;
  vcl::TMemoryStream* filter_data(bool create);
  void drop_filter_data() { filter_data_.reset(); }
  TDimsFilter* GetDimensionsFilter();
  void CheckFields();
  bool CreateDimsFromCube(uint32_t flags);
  bool CanMoveDim(TSliceDim* dim, TDimAxis axis, int position, bool after, move_pos_t& out);

  void update_dims(bool all);
  void update_field_no();
  void update_main_axis();
  void update_permutation();
  void init_dim_filter();
  void update_fact_set(update_factset_t& u);
  void used_fact_changed();
  // Marks the engine fact of a view fact (its parent cube fact) as used.
  void use_fact(TOLAPFieldItem* fact);
  // Engine fact numbers some dependant uses (bits 0..63).
  const std::bitset<64>& used_facts() const { return used_facts_; }

  bitarray_t get_dim_filter(TCubeDim* dim);
  bitarray_t get_dim_filter(TSliceDim* dim);
  bitarray_t get_dim_filter(const std::string& name);
  void set_dim_filter(TCubeDim* dim, const bitarray_t& bits);
  void set_dim_filter(TSliceDim* dim, const bitarray_t& bits);
  bool HasFilter(TCubeDim* dim);
  int DimValuesCount(TCubeDim* dim);
  void FetchDimValues(TCubeDim* dim, const TFetchValuesCallback& callback, const TFilterStates& states);

  // The non-empty names of its dimensions (for per-dimension aggregations).
  void get_dim_names(vcl::TStrings* list) override { dims_->_get_field_list(list, true); }

  // ---- notices ----
  void comp_changed(vcl::TComponent* provider, uint32_t bits);
  void dims_changed(vcl::TObject* sender, uint32_t bits, bool before);
  void StateChanged(uint32_t bits);
  void notification(vcl::TComponent* component, vcl::TOperation operation) override;
  void loaded() override;
  void do_on_loaded();

  notify_chain_t& chain() { return chain_; }
  notify_slice_t& cube_item() { return cube_item_; }
  // The filter object forgets its slice when it goes first; the slice forgets it.
  void filter_gone(TDimsFilter* filter) {
    if (filter_ == filter) filter_ = nullptr;
  }
  void set_filter(TDimsFilter* filter) { filter_ = filter; }
  TDimsFilter* filter() const { return filter_; }

  static void Published(vcl::TPropList& p);

 private:
  bool loading_any() const;
  void activate();
  void deactivate();
  // (order of the vertical then horizontal dimensions, horizontal count).
  std::pair<std::vector<int32_t>, uint32_t> build_order();
  uint8_t effective_main_axis();
  int32_t field_no(TCubeDim* dim) const;
  void apply_filter_record(const std::string& name, int32_t bits, const std::vector<uint8_t>& bytes);

  vcl::TComponent* cube_ = nullptr;
  slice_cube_t* host_ = nullptr;
  TMainAxis main_axis_ = ma_vertical;
  std::string main_axis_dim_;
  nucla::PTDirectSmartPtr<VXOLAP::Slice> slice_;
  TSliceDims* dims_;
  TDimGroups* groups_;
  notify_chain_t chain_;
  notify_slice_t cube_item_;
  std::unique_ptr<vcl::TMemoryStream> filter_data_;
  std::bitset<64> used_facts_;
  TDimsFilter* filter_ = nullptr;
};

}  // namespace Quorincube
