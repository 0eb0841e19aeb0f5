/*
 * Builds an engine slice from a layout of dimensions over the cube's facts and keeps the two in
 * step. Activation checks the layout, wakes the cube, builds the engine slice and then replays the
 * filter records waiting in filter_data_. Cube notices arrive through cube_item_ in comp_changed
 * and layout edits in dims_changed; from there the slice is rebuilt in a new order, switched on or
 * off, or the notice goes on to the dependants through chain_. A non-null slice_ is the whole
 * active state, so it may be set only once the engine object is complete. Filters live in the
 * engine while active and as a record stream while inactive.
 */
#include "components/slice/quorin_slice.h"

#include <algorithm>

#include "components/base/exceptions.h"
#include "components/cube/cube_facts.h"
#include "components/slice/dims_filter.h"
#include "components/base/prop_stream.h"
#include "components/base/stopwatch.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/slice.h"
#include "olap/store/hypercube.h"
#include "vcl/classes/filer.h"
#include "components/base/notify.h"

namespace Quorincube {

namespace {

// Lets update_fact_set switch facts without knowing whose set it is: activate passes a new set
// before any engine slice exists, used_fact_changed the set of the live slice. It holds a
// reference, so the set lasts at least as long as the adapter.
class fs_update : public TQuorinSlice::update_factset_t {
 public:
  explicit fs_update(VXOLAP::FactSet* set) : set_(set) {}
  void set(int n, bool on) override { set_->set_fact_active(n, on); }

 private:
  nucla::PTDirectSmartPtr<VXOLAP::FactSet> set_;
};

// Bytes left in a reader's stream: a stored length beyond them is refused before anything is allocated.
int64_t bytes_left(vcl::TReader& r) {
  // The reader's position counts, not the stream's: a buffered reader may have pulled more from
  // the stream than it has handed out.
  return r.Stream()->Size() - r.Position();
}

}  // namespace

// ---- notify_slice_t ------------------------------------------------------------------------------------------

notify_slice_t::notify_slice_t(TQuorinSlice* slice) : notify_item_t(slice, true), slice_(slice) {}

void notify_slice_t::changed(vcl::TComponent* provider, uint32_t bits) {
  slice_->comp_changed(provider, bits);
}

// An inactive slice has no engine to take filters from, so it asks for no block; _write_component
// tests the same state again.
bool notify_slice_t::stored() {
  return slice_ && stored_flag && slice_->get_active();
}

notify_chain_t* notify_slice_t::children() {
  return &slice_->chain();
}

// Block layout: version 1001, the property list, the record count and, when that is not zero, the
// byte length and the records. _read_component must follow any change made here.
void notify_slice_t::_write_component(vcl::TWriter* writer) {
  if (!slice_->get_active()) return;
  writer->WriteInteger(1001);
  Quorinutils::names_t names{"Dims", "DimGroups"};
  Quorinutils::prop_writer_t(writer).write_properties(slice_, &names);
  // Filter records go through a filer of their own, so that their byte length can lead them.
  vcl::TMemoryStream records;
  const int written = write_filter_records(records);
  writer->WriteInteger(written);
  // No length follows a zero count; the reading side skips it on the same condition.
  if (written == 0) return;
  writer->WriteInteger(records.Size());
  writer->Write(records.Memory(), records.Size());
}

// Both collections are emptied first, so that the stored layout replaces the present one instead
// of adding to it.
void notify_slice_t::read_layout(vcl::TReader* reader) {
  TSliceDims* dims = slice_->Dims();
  TOLAPFields::Loading guard(dims);
  dims->Clear();
  slice_->DimGroups()->Clear();
  Quorinutils::prop_reader_t(reader).read_properties(slice_, {"Dims", "DimGroups"});
  // A stored order not grouped by axis would break the axis cache.
  dims->sort_by_axis();
}

// A record is the name, the bit count, the byte count and the packed bits, the order in which
// init_dim_filter reads them. A dimension of 10 members gives bit count 10 and 2 bytes. The result
// counts records written, not dimensions visited.
int notify_slice_t::write_filter_records(vcl::TMemoryStream& records) {
  int written = 0;
  vcl::TWriter records_writer(&records, 4096);
  TSliceDims* dims = slice_->Dims();
  for (int i = 0; i < dims->Count(); ++i) {
    TSliceDim* dim = dims->Items(i);
    bitarray_t bits = slice_->get_dim_filter(dim);
    // A set bit means a filtered-out member, so a filter without set bits hides nothing and is not
    // worth a record.
    if (bits.size() == 0 || !bits.any()) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(bits.get_bytes(nullptr)));
    bits.get_bytes(bytes.data());
    records_writer.WriteString(dim->FieldName());
    records_writer.WriteInteger(bits.size());
    records_writer.WriteInteger(static_cast<int64_t>(bytes.size()));
    records_writer.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    ++written;
  }
  // The writer holds up to 4096 bytes back; without the flush the callers would take Size() and
  // Memory() of a short stream.
  records_writer.FlushBuffer();
  return written;
}

// The slice's state is its layout and its filters: those it applies while active, or the records a cube file left
// for its next activation while inactive. Given back, they are such records, applied when it activates again.
void notify_slice_t::_save_state(vcl::TWriter* writer) {
  Quorinutils::names_t names{"Dims", "DimGroups"};
  Quorinutils::prop_writer_t(writer).write_properties(slice_, &names);
  vcl::TMemoryStream pending;
  bool any = false;
  if (slice_->get_active()) {
    vcl::TMemoryStream records;
    if (const int count = write_filter_records(records)) {
      vcl::TWriter pending_writer(&pending, 4096);
      // The count goes in front, so that both branches leave the same form in the stream: the one
      // filter_data_ has and init_dim_filter reads.
      pending_writer.WriteInteger(count);
      pending_writer.Write(records.Memory(), records.Size());
      pending_writer.FlushBuffer();
      any = true;
    }
  } else if (vcl::TMemoryStream* kept = slice_->filter_data(false)) {
    // Copied, not taken: saving the state must leave the slice its records for the next
    // activation.
    pending.Write(kept->Memory(), kept->Size());
    any = true;
  }
  writer->WriteBoolean(any);
  if (!any) return;
  writer->WriteInteger(pending.Size());
  writer->Write(pending.Memory(), pending.Size());
}

// Reads in the order _save_state wrote. Old records are dropped before the flag is looked at, so a
// state without filters leaves none behind.
void notify_slice_t::_restore_state(vcl::TReader* reader) {
  read_layout(reader);
  slice_->drop_filter_data();
  if (!reader->ReadBoolean()) return;
  const int32_t size = reader->ReadInteger();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
  reader->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  slice_->filter_data(true)->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Restores the layout and only parks the filters: they need an engine slice, which does not exist
// until activation.
void notify_slice_t::_read_component(vcl::TReader* reader) {
  const int32_t version = reader->ReadInteger();
  TSliceDims* dims = slice_->Dims();
  {
    // Outlasts the guard inside read_layout, so the dimensions still count as loading while the
    // filter part is read.
    TOLAPFields::Loading guard(dims);
    read_layout(reader);
    // Records still waiting belong to the layout just replaced. An emptied stream is enough, as
    // init_dim_filter treats size 0 as nothing to do.
    if (vcl::TMemoryStream* pending = slice_->filter_data(false)) pending->Clear();
    // Blocks up to version 1000 end after the layout; reading on would take whatever follows for a
    // record count.
    if (version > 1000) {
      const int32_t record_count = reader->ReadInteger();
      if (record_count != 0) {
        const int32_t size = reader->ReadInteger();
        if (record_count < 0 || size < 0 || size > bytes_left(*reader))
          throw OLAPException("Error reading meta data: the slice's filter part claims %d bytes", {size});
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        reader->Read(bytes.data(), size);
        vcl::TMemoryStream* pending = slice_->filter_data(true);
        vcl::TWriter pending_writer(pending, 4096);
        // The file keeps the count apart from the records, with the length between them; here it
        // is put back directly in front of them.
        pending_writer.WriteInteger(record_count);
        pending_writer.Write(bytes.data(), size);
        pending_writer.FlushBuffer();
      }
    }
  }
}

void notify_slice_t::_check_restored() {
  slice_->CheckFields();
}

// ---- TQuorinSlice: construction ------------------------------------------------------------------------------

void TQuorinSlice::Published(vcl::TPropList& p) {
  p.Add<TQuorinSlice>("Cube", &TQuorinSlice::Cube, &TQuorinSlice::set_cube);
  p.Add<TQuorinSlice>("MainAxis", &TQuorinSlice::MainAxis, &TQuorinSlice::set_main_axis).Default(ma_vertical);
  p.Add<TQuorinSlice>("MainAxisDim", &TQuorinSlice::MainAxisDim, &TQuorinSlice::set_main_axis_dim);
  p.Add<TQuorinSlice>("Dims", &TQuorinSlice::Dims, &TQuorinSlice::set_slice_dims);
  p.Add<TQuorinSlice>("DimGroups", &TQuorinSlice::DimGroups, &TQuorinSlice::set_dim_groups);
  // Not stored, since set_active does nothing while the slice loads; after a load the cube's
  // nb_activate brings the slice up.
  p.Add<TQuorinSlice>("Active", &TQuorinSlice::get_active, &TQuorinSlice::set_active).Stored(false);
  p.Add<TQuorinSlice>("OnRotated", &TQuorinSlice::OnRotated, &TQuorinSlice::OnRotated);
  p.Add<TQuorinSlice>("OnFiltered", &TQuorinSlice::OnFiltered, &TQuorinSlice::OnFiltered);
  p.Add<TQuorinSlice>("OnFilterDim", &TQuorinSlice::OnFilterDim, &TQuorinSlice::OnFilterDim);
}

TQuorinSlice::TQuorinSlice(vcl::TComponent* owner)
    : TWRefComponent(owner),
      dims_(new TSliceDims(this)),
      groups_(new TDimGroups(this)),
      chain_(this),
      cube_item_(this) {}

// Dependants hear nb_destroying while the slice is still whole. Then it goes inactive and leaves
// the cube's chain, which must not keep an item of a dead slice. dims_ and groups_ are freed last
// because deactivation still walks the dimensions.
TQuorinSlice::~TQuorinSlice() {
  try {
    chain_._notify(nb_destroying);
    set_active(false);
    set_cube(nullptr);
  } catch (...) {
    // A destructor must not throw; the engine objects are released below either way.
  }
  slice_.reset();
  if (filter_) {
    // Both links are cut before the delete, so neither object can reach the other while the filter
    // is being destroyed.
    TDimsFilter* owned_filter = filter_;
    filter_ = nullptr;
    owned_filter->slice(nullptr);
    delete owned_filter;
  }
  dims_->Free();
  groups_->Free();
}

// Slice and cube may finish loading in either order. While one of them still loads, notices are
// dropped, and do_on_loaded does the work once both are done.
bool TQuorinSlice::loading_any() const {
  return is_loading(this) || (cube_ && is_loading(cube_));
}

// ---- properties ----------------------------------------------------------------------------------------------

void TQuorinSlice::set_cube(vcl::TComponent* cube) {
  // The cast comes before any change, so a component of the wrong kind leaves the slice as it was.
  if (cube == cube_) return;
  slice_cube_t* host = nullptr;
  if (cube) {
    host = dynamic_cast<slice_cube_t*>(cube);
    if (!host) throw vcl::EInvalidCast("Invalid class typecast");
  }
  // Must run while host_ is still the old cube, since deactivation asks it for column numbers.
  set_active(false);
  if (host_) host_->cube_chain().remove_item(&cube_item_);
  cube_ = cube;
  host_ = host;
  if (host_) host_->cube_chain().add(&cube_item_);
  // With no new cube both the provider and cube_ are null and still match, so a removal is
  // announced to the dependants too.
  comp_changed(cube_, nb_all);
}

void TQuorinSlice::set_main_axis(TMainAxis axis) {
  if (axis == main_axis_) return;
  main_axis_ = axis;
  update_main_axis();
}

void TQuorinSlice::set_main_axis_dim(const std::string& name) {
  if (name == main_axis_dim_) return;
  main_axis_dim_ = name;
  update_main_axis();
}

// `active` is the state the caller needs, so the message names the opposite one: asking for true
// on an inactive slice raises the "inactive" message.
bool TQuorinSlice::check_active_state(bool active, bool raise) const {
  if (get_active() == active) return true;
  if (raise) throw EOLAPResError(active ? msg_slice_inactive : msg_slice_active);
  return false;
}

VXOLAP::Slice* TQuorinSlice::slice(bool raise) const {
  if (!slice_ && raise) throw EOLAPResError(msg_slice_inactive);
  return slice_.get();
}

slice_cube_t* TQuorinSlice::safe_cube() const {
  if (!host_) throw EOLAPResError(msg_slice_no_cube);
  return host_;
}

TCubeDims* TQuorinSlice::cube_dims() const {
  return host_ ? host_->cube_dims() : nullptr;
}

vcl::TMemoryStream* TQuorinSlice::filter_data(bool create) {
  if (!filter_data_ && create) filter_data_ = std::make_unique<vcl::TMemoryStream>();
  return filter_data_.get();
}

TDimsFilter* TQuorinSlice::GetDimensionsFilter() {
  if (!filter_) new TDimsFilter(this);  // registers itself
  return filter_;
}

// Refuses a layout the engine could not be built from, before the engine is touched; a restored
// layout goes through the same test. Dimensions outside the axes need a name known to the cube as
// well, because activate passes the column number of every dimension.
void TQuorinSlice::CheckFields() {
  slice_cube_t* host = safe_cube();
  if (dims_->Count() == 0) throw EOLAPResError(msg_slice_no_dimensions);
  TCubeDims* cube_dims = host->cube_dims();
  for (int i = 0; i < dims_->Count(); ++i) {
    const std::string& name = dims_->Items(i)->FieldName();
    if (name.empty()) throw EOLAPResError(msg_empty_field_name, {i, dims_->GetNamePath(), std::string()});
    if (!cube_dims || !cube_dims->Find(name, false)) throw EOLAPResError(msg_slice_dimension_not_in_cube, {name});
  }
  if (dims_->active_axis() == 0) throw EOLAPResError(msg_slice_all_outside);
}

// ---- activation ----------------------------------------------------------------------------------------------

void TQuorinSlice::set_active(bool on) {
  // A normal return does not prove that the slice is active: activate leaves quietly when the cube
  // is not ready yet.
  if (is_loading(this) || get_active() == on) return;
  // Staged groups start from the filters the engine applies now, and those do not outlive the
  // switch.
  if (filter_) filter_->Reset();
  ActionWorking busy(this, wat_open, wait_handler(), on);
  call_engine([&] {
    if (on)
      activate();
    else
      deactivate();
  });
}

// Gives the cube columns of the dimensions on the axes, in layout order, and how many of them at
// the end are horizontal. Vertical dimensions in columns 4 and 0 and a horizontal one in column 2
// give {4, 0, 2} and 1. This relies on the layout being sorted by axis and on host_ being set.
std::pair<std::vector<int32_t>, uint32_t> TQuorinSlice::build_order() {
  std::vector<int32_t> order;
  const int active_count = dims_->active_axis();
  for (int i = 0; i < active_count; ++i) {
    TSliceDim* dim = dims_->Items(i);
    if (dim->get_axis() >= da_outside) continue;
    order.push_back(host_->get_dim_no(dim->FieldName(), true));
  }
  return {order, static_cast<uint32_t>(dims_->axis_size(da_horizontal))};
}

void TQuorinSlice::activate() {
  CheckFields();
  slice_cube_t* host = safe_cube();
  host->activate_cube();
  if (!host->cube_active()) return;  // a cube file still loads; its nb_activate brings the slice up
  // Gathers the notices of the whole build, so that dependants hear of a finished slice and not of
  // the steps between.
  notify_upd batch(chain_);
  chain_.pending |= nb_facts_rebuilt;
  auto [order, h] = build_order();
  // Must come before the loop below, which copies engine_pos.
  update_field_no();
  std::vector<int32_t> grouping;
  grouping.reserve(size_t(dims_->Count()));
  // Unlike `order`, this covers all the layout's dimensions, those outside the axes included.
  for (int i = 0; i < dims_->Count(); ++i) grouping.push_back(dims_->Items(i)->engine_pos);
  VXOLAP::FactsRegistry* registry = host->create_facts();
  nucla::PTDirectSmartPtr<VXOLAP::FactSet> facts(new VXOLAP::FactSet(registry));
  fs_update fact_update(facts.get());
  // The facts are switched before the engine slice is built, so the build already sees the set the
  // dependants use.
  update_fact_set(fact_update);
  nucla::PTDirectSmartPtr<VXOLAP::Slice> engine;
  {
    TStopwatchGuard watch(swe_build_slice, this);
    engine = new VXOLAP::Slice(facts.get(), order, h, grouping,
                               main_axis_ == ma_horizontal ? VXOLAP::Slice::kHorizontal : VXOLAP::Slice::kVertical);
    watch.stop();
  }
  // Set only after the constructor has succeeded, so a failed build leaves the slice inactive.
  // update_main_axis needs it set, as it does nothing on an inactive slice.
  slice_ = engine;
  try {
    // The constructor got plain main_axis_; this call brings in the dimension named by
    // MainAxisDim.
    update_main_axis();
  } catch (...) {
    slice_.reset();
    update_field_no();
    throw;
  }
  // Last, because applying a filter demands an active slice.
  init_dim_filter();
}

void TQuorinSlice::deactivate() {
  // Keeps the engine object alive until the notice has gone out, while get_active() already
  // answers false to whoever reacts to it.
  nucla::PTDirectSmartPtr<VXOLAP::Slice> engine = slice_;
  slice_.reset();
  update_field_no();
  StateChanged(nb_all);
}

// Stores each dimension's column number in the cube. It depends on the cube being active, not the
// slice, so the numbers may stay valid after the slice is switched off; without an active cube
// they are -1.
void TQuorinSlice::update_field_no() {
  const bool active = host_ && host_->cube_active();
  for (int i = 0; i < dims_->Count(); ++i) {
    TSliceDim* dim = dims_->Items(i);
    dim->engine_pos = active ? host_->get_dim_no(dim->FieldName(), true) : -1;
  }
}

uint8_t TQuorinSlice::effective_main_axis() {
  // The axis of the dimension named by MainAxisDim wins over MainAxis: with ma_vertical set and
  // that dimension on da_horizontal the result is kHorizontal. A name not in the layout, or a
  // dimension whose axis value is even, leaves MainAxis in force.
  uint8_t axis = main_axis_;
  if (TSliceDim* main_dim = dims_->Find(main_axis_dim_, false))
    if (main_dim->get_axis() & 1) axis = main_dim->get_axis() == da_horizontal ? ma_horizontal : ma_vertical;
  return axis == ma_horizontal ? VXOLAP::Slice::kHorizontal : VXOLAP::Slice::kVertical;
}

void TQuorinSlice::update_main_axis() {
  if (!get_active()) return;
  notify_upd batch(chain_, nb_display | nb_batch);
  call_engine([&] {
    // Hands the engine its own order and horizontal count back, so nothing but the main axis can
    // change.
    slice_->set_permutation(slice_->order(), static_cast<uint32_t>(slice_->horizontal_count()), effective_main_axis());
  });
}

void TQuorinSlice::update_permutation() {
  bool changed = false;
  // Taken now because the switch-off below changes the answer, and the test at the end needs the
  // state at entry.
  const bool was_active = get_active();
  {
    notify_upd batch(chain_);
    if (was_active) {
      // No dimension is left on either axis, so no engine slice is possible. `changed` stays
      // false, and OnRotated is not raised for this case.
      if (dims_->active_axis() == 0) {
        set_active(false);
      } else {
        ActionWorking busy(this, wat_permutation, wait_handler());
        call_engine([&] {
          auto [order, h] = build_order();
          TStopwatchGuard watch(swe_build_permutation, this);
          changed = slice_->set_permutation(order, h, VXOLAP::Slice::kKeepAxis);
          watch.stop();
        });
      }
    }
  }
  // An inactive slice has no engine order to compare with, so a reorder always counts as a
  // rotation; an active one reports it only when the engine says its order changed. Both follow
  // the close of the inner batch.
  if (!was_active || changed) {
    chain_.send(nb_display);
    if (OnRotated) OnRotated(this);
  }
}

// Clears the marks, asks the dependants to set them again through use_fact, then carries the
// result to `u`. A dependant that does not answer loses its facts.
void TQuorinSlice::update_fact_set(update_factset_t& u) {
  used_facts_.reset();
  // Sent past any open batch: the views must mark their facts now, and a merged nb_used_facts would hide the rest.
  chain_._notify(nb_used_facts | nb_loaded);
  VXOLAP::FactsRegistry* registry = host_ ? host_->facts_registry() : nullptr;
  const int known = registry ? registry->count() : 0;
  // Used facts go on before unused ones go off: a change from fact 0 to fact 3 passes through {0,
  // 3} and not through an empty set. Numbers the registry does not have are skipped, so nothing is
  // set without a registry.
  for (int n = 63; n >= 0; --n)
    if (used_facts_[n] && n < known) u.set(n, true);
  for (int n = 63; n >= 0; --n)
    if (!used_facts_[n] && n < known) u.set(n, false);
}

void TQuorinSlice::used_fact_changed() {
  // Nothing is lost while inactive: activate collects the marks afresh.
  if (!get_active()) return;
  fs_update fact_update(slice_->fact_set());
  call_engine([&] { update_fact_set(fact_update); });
}

void TQuorinSlice::use_fact(TOLAPFieldItem* fact) {
  if (!fact) return;
  TCubeFact* cube_fact = fact->GetSafeParentItem<TCubeFact>();
  // The engine counts at most 64 facts; a higher number has no bit to mark.
  if (cube_fact->engine_pos >= 0 && cube_fact->engine_pos < 64)
    used_facts_.set(static_cast<size_t>(cube_fact->engine_pos));
}

// ---- filters -------------------------------------------------------------------------------------------------

int32_t TQuorinSlice::field_no(TCubeDim* dim) const {
  const int32_t dim_no = host_->get_dim_no(dim->FieldName(), true);
  // The engine's accessors take the number on trust: a dimension without a column of the built cube stops here.
  VXOLAP::HyperCube* cube = host_->data_cube();
  if (dim_no < 0 || !cube || static_cast<uint32_t>(dim_no) >= cube->dim_count())
    throw EOLAPResError(msg_field_not_found, {dim->FieldName()});
  return dim_no;
}

// A set bit is a filtered-out member, and size 0 means that the dimension has no filter. An
// inactive slice raises here, unlike in the overload for slice dimensions.
bitarray_t TQuorinSlice::get_dim_filter(TCubeDim* dim) {
  RequireObject(dim);
  check_active_state(true, true);
  return call_engine([&] { return bitarray_t(slice_->main_permutation()->dim_filter(field_no(dim))); });
}

bitarray_t TQuorinSlice::get_dim_filter(TSliceDim* dim) {
  RequireObject(dim);
  // An inactive slice gives an empty set, which the caller cannot tell from "no filter".
  if (!get_active()) return bitarray_t();
  return call_engine(
      [&] { return bitarray_t(slice_->main_permutation()->dim_filter(host_->get_dim_no(dim->FieldName(), true))); });
}

bitarray_t TQuorinSlice::get_dim_filter(const std::string& name) {
  return get_dim_filter(dims_->Find(name, true));
}

void TQuorinSlice::set_dim_filter(TCubeDim* dim, const bitarray_t& bits) {
  if (filter_ && filter_->Updating()) throw EOLAPResError(msg_filter_busy);
  RequireObject(dim);
  check_active_state(true, true);
  call_engine([&] {
    const bitarray_t current = get_dim_filter(dim);
    // An unchanged filter causes neither notice nor event. Sizes are compared as well, so
    // replacing an empty set with five clear bits still counts as a change.
    if (current.size() == bits.size() && current == bits) return;
    {
      // The inner block closes the batch before OnFiltered is raised.
      notify_upd batch(chain_, nb_column_axis | nb_row_axis | nb_batch);
      TStopwatchGuard watch(swe_apply_filter, this);
      slice_->set_dim_filter(field_no(dim), bits);
      watch.stop();
    }
    if (OnFiltered) OnFiltered(this);
  });
}

void TQuorinSlice::set_dim_filter(TSliceDim* dim, const bitarray_t& bits) {
  RequireObject(dim);
  set_dim_filter(dim->cube_dim(), bits);
}

bool TQuorinSlice::HasFilter(TCubeDim* dim) {
  check_active_state(true, true);
  RequireObject(dim);
  // Tests for the presence of a filter, not its effect: a set of clear bits hides no member and
  // still counts.
  return get_dim_filter(dim).size() != 0;
}

int TQuorinSlice::DimValuesCount(TCubeDim* dim) {
  RequireObject(dim);
  check_active_state(true, true);
  return call_engine([&] { return static_cast<int>(host_->data_cube()->member_count(uint32_t(field_no(dim)))); });
}

// Walks the members in index order and reports those in a state that was asked for; without a
// callback or a state it returns before any check of `dim` or activity.
void TQuorinSlice::FetchDimValues(TCubeDim* dim, const TFetchValuesCallback& callback, const TFilterStates& states) {
  if (!callback || states.Empty()) return;
  RequireObject(dim);
  check_active_state(true, true);
  call_engine([&] {
    const bitarray_t filtered = get_dim_filter(dim);
    const int32_t dim_no = field_no(dim);
    VXOLAP::HyperCube* cube = host_->data_cube();
    VXOLAP::DimensionValues values(VXOLAP::HyperCube::DimDataP(&cube->dim_data(static_cast<uint32_t>(dim_no))));
    const int32_t member_count = values.count();
    // Only "filtered out" asked of an unfiltered dimension reports nothing; members hidden by other
    // dimensions' filters exist whether or not this one has a filter of its own.
    if (filtered.size() == 0 && states == TFilterStates{fs_FilteredOut}) return;
    bitarray_t hidden;
    if (states.Contains(fs_Hidden)) hidden = slice_->main_permutation()->dim_values(dim_no, 4);
    const bool h_any = hidden.size() != 0 && hidden.any();
    // No member is hidden and only hidden ones were asked for, so the walk can be skipped.
    if (!h_any && states == TFilterStates{fs_Hidden}) return;
    bool stop = false;
    for (int32_t i = 0; i < member_count && !stop; ++i) {
      TFilterState state = fs_Visible;
      // The dimension's own filter wins over "hidden". With all states asked for, four members,
      // member 1 filtered and members 1 and 2 hidden, the states are visible, filtered out,
      // hidden, visible. The size tests allow for bit sets shorter than the member list.
      if (filtered.size() != 0 && i < filtered.size() && filtered.test(i))
        state = fs_FilteredOut;
      else if (h_any && i < hidden.size() && hidden.test(i))
        state = fs_Hidden;
      if (states.Contains(state)) callback(dim, dim_value_to_variant(values, i), state, stop);
    }
  });
}

void TQuorinSlice::apply_filter_record(const std::string& name, int32_t bits, const std::vector<uint8_t>& bytes) {
  // A stale record (a dimension the cube no longer has, or of another member count) is skipped: restoring
  // the rest of the layout matters more than one old filter.
  TCubeDims* cube_dims = this->cube_dims();
  TCubeDim* dim = cube_dims ? cube_dims->Find(name, false) : nullptr;
  // The byte count must be exactly what the bits need: 10 bits need (10 + 7) / 8 = 2 bytes. The
  // sum is done in 64 bits, so a bit count near the 32-bit limit cannot overflow.
  if (!dim || bits < 0 || static_cast<int64_t>(bytes.size()) != (int64_t(bits) + 7) / 8) return;
  // The order counts: DimValuesCount raises for a dimension without a column, so that case is
  // ruled out first.
  if (host_->get_dim_no(name, false) < 0 || DimValuesCount(dim) != bits) return;
  bitarray_t filter(bits);
  // Lowest bit first within each byte: member 10 is in byte 1 under mask 4.
  for (int32_t i = 0; i < bits; ++i)
    if (bytes[size_t(i) / 8] & (1u << (i % 8))) filter.set(i);
  set_dim_filter(dim, filter);
}

void TQuorinSlice::init_dim_filter() {
  // Moved out, so the records serve one activation whatever happens below.
  std::unique_ptr<vcl::TMemoryStream> data = std::move(filter_data_);
  if (!data || data->Size() == 0 || !host_) return;
  try {
    data->Seek(0, vcl::soBeginning);
    vcl::TReader reader(data.get(), 4096);
    const int32_t count = reader.ReadInteger();
    for (int32_t k = 0; k < count; ++k) {
      const std::string name = reader.ReadString();
      const int32_t bits = reader.ReadInteger();
      const int32_t bytes = reader.ReadInteger();
      if (bytes < 0 || bytes > bytes_left(reader)) break;  // the rest cannot be trusted
      std::vector<uint8_t> buf(static_cast<size_t>(bytes));
      // The record is read to its end before it is applied, so a refused filter leaves the reader
      // at the start of the next one.
      reader.Read(buf.data(), bytes);
      try {
        apply_filter_record(name, bits, buf);
      } catch (const vcl::Exception&) {
        // One filter the engine refuses does not stop the others.
      }
    }
  } catch (const vcl::Exception&) {
    // A truncated record list ends the restore; what was applied stays.
  } catch (const std::exception&) {
  }
}

// ---- movement rules ------------------------------------------------------------------------------------------

bool TQuorinSlice::CanMoveDim(TSliceDim* dim, TDimAxis axis, int position, bool after, move_pos_t& out) {
  // Fills `out` for a refused move as well. A non-zero group_no in it means that the whole group
  // must move along, and then the group needs leave too. Position -1 stands for the end of the
  // target axis.
  RequireObject(dim);
  if (position == -1) {
    position = dims_->axis_size(axis);
    after = false;
  }
  out = move_pos_t{axis, position, 0, static_cast<uint8_t>(after ? 1 : 0), true, true};
  const TDimAxis cur = dim->get_axis();
  // Moves to or from da_invisible are exempt from all the rules below.
  if (axis == da_invisible || cur == da_invisible) return true;
  // Here the option's number is the axis number, so the same value bans its axis; the group's
  // options are read that way further down.
  if (axis < 3 && dim->Options().Contains(static_cast<TDimOption>(axis))) out.can_move = false;
  TDimGroup* group = groups_->Find(dim->GroupNo(), false);
  if (group) {
    const TDimGroupOptions options = group->Options();
    if (axis != cur) {
      // A ban on splitting does not refuse the move; it turns it into a move of the whole group.
      const bool outside = axis == da_outside || cur == da_outside;
      if ((outside && options.Contains(dgo_ban_outside_split)) || (!outside && options.Contains(dgo_ban_axis_split)))
        out.group_no = dim->GroupNo();
    } else if (options.Contains(dgo_fixed_order)) {
      // Looks for members of the same group among the dimensions the move would jump over. From
      // index 1 to target 4 it checks 2 and 3; from index 3 back to target 1 it checks 1 and 2.
      const int index = dim->Index();
      const int target = dims_->axis_start(cur) + position + out.offset;
      const int low = std::min(index + 1, target), high = std::max(index, target);
      for (int i = low; i < high; ++i) {
        TSliceDim* other = dims_->Items(i);
        if (other != dim && other->GroupNo() == dim->GroupNo()) out.can_move = false;
      }
    }
    // Group number 0 is exempt from the axis bans of its group.
    if (out.can_move && group->GroupNo() != 0 && axis < 3 && options.Contains(static_cast<TDimGroupOption>(axis))) {
      out.can_move = false;
      if (out.group_no) out.group_can_move = false;
    }
  }
  const bool allowed = out.can_move && (out.group_no == 0 || out.group_can_move);
  if (allowed && axis == da_outside && axis != cur) {
    // At least one dimension must stay on the axes: taking out a group of 2 needs 3 there, a
    // single dimension needs 2.
    if (!(dims_->active_axis() > std::max(dims_->group_size(out.group_no), 1))) {
      out.can_move = false;
      if (out.group_no) out.group_can_move = false;
    }
  }
  return out.can_move && (out.group_no == 0 || out.group_can_move);
}

// ---- building the layout from the cube -----------------------------------------------------------------------

bool TQuorinSlice::CreateDimsFromCube(uint32_t flags) {
  slice_cube_t* host = host_;
  if (!host) throw EOLAPResError(msg_slice_no_cube);
  TCubeDims* cube_dims = host->cube_dims();
  if (!cube_dims || cube_dims->Count() == 0) throw EOLAPResError(msg_cube_no_dimensions);
  bool changed = false;
  dims_->BeginUpdate();
  try {
    update_dims(confirm_recreate_fields(dims_, flags, msg_recreate_slice_dims));
    // Read while the update is still open. nb_batch is masked out because it alone does not speak
    // of a change.
    changed = (dims_->pending_bits & ~uint32_t(nb_batch)) != 0;
  } catch (...) {
    // Closes the update on failure too, so that BeginUpdate stays matched.
    dims_->EndUpdate();
    throw;
  }
  dims_->EndUpdate();
  return changed;
}

void TQuorinSlice::update_dims(bool all) {
  TCubeDims* cube_dims = this->cube_dims();
  if (!cube_dims) return;
  // Fills an empty horizontal axis with the first dimension added; later ones go vertical unless
  // they have a modifier. On an empty layout A, B with a modifier and C land horizontal,
  // horizontal and vertical.
  bool horizontal = dims_->axis_size(da_horizontal) == 0;
  for (int i = 0; i < cube_dims->Count(); ++i) {
    TCubeDim* cube_dim = cube_dims->Items(i);
    // Without `all`, a dimension already in the layout keeps its axis and caption.
    if (!all && dims_->Find(cube_dim->FieldName(), false)) continue;
    if (cube_dim->Modifier() != mt_none) horizontal = true;
    TOLAPFields::Updating guard(dims_, 0);
    TSliceDim* dim = dims_->Add(cube_dim->FieldName(), horizontal ? da_horizontal : da_vertical, 0xFFFF);
    dim->set_caption(cube_dim->Caption());
    horizontal = false;
  }
}

// ---- notices -------------------------------------------------------------------------------------------------

void TQuorinSlice::comp_changed(vcl::TComponent* provider, uint32_t bits) {
  if (loading_any()) return;
  // A provider other than the cube is heard for exactly nb_activate and nothing else.
  if (provider != cube_ && bits != nb_activate) return;
  // The layout is tied to the cube's dimensions before the branches below, as activation relies on
  // them.
  if (bits & (nb_activate | nb_definition | nb_loaded)) dims_->assign_parent(cube_dims());
  // These tests compare the whole value, so merged bits, such as the nb_all sent by set_cube, fall
  // through to the last branch.
  if (bits == nb_activate) {
    set_active(true);
  } else if (bits == nb_destroying) {
    set_cube(nullptr);
  } else if (bits == nb_loaded) {
    do_on_loaded();
  } else {
    notify_upd batch(chain_, bits | nb_batch);
    // A cube that is no longer active or has lost its facts takes the slice down, inside the
    // batch, so that the dependants get it merged with the notice itself.
    if (!host_ || !host_->cube_active() || !host_->facts_registry()) set_active(false);
  }
}

void TQuorinSlice::dims_changed(vcl::TObject*, uint32_t bits, bool before) {
  // The call before a change acts as a veto: it raises while the slice is active.
  if (before) {
    check_active_state(false, true);
    return;
  }
  if (bits & nb_definition) {
    dims_->assign_parent(cube_dims());
    // Switching off sends nb_all by itself, so `bits` is passed on only when the slice was
    // inactive already.
    if (get_active())
      set_active(false);
    else
      StateChanged(bits);
  } else if (bits & nb_order) {
    notify_upd batch(chain_, nb_display | nb_batch);
    update_permutation();
  } else {
    StateChanged(bits);
  }
}

void TQuorinSlice::StateChanged(uint32_t bits) {
  // What is held back during loading is made up for by do_on_loaded.
  if (!is_loading(this)) chain_.send(bits);
}

void TQuorinSlice::notification(vcl::TComponent* component, vcl::TOperation operation) {
  if (operation == vcl::opRemove) {
    // Losing the cube takes the slice down in order; another component only has to leave the
    // chain, so that no notice goes to a freed object.
    if (component == cube_) {
      set_cube(nullptr);
    } else {
      chain_.remove(component);
    }
  }
  TWRefComponent::notification(component, operation);
}

void TQuorinSlice::loaded() {
  TWRefComponent::loaded();
  // Sorted first because do_on_loaded can lead to code that counts on dimensions grouped by axis.
  dims_->sort_by_axis();
  do_on_loaded();
}

void TQuorinSlice::do_on_loaded() {
  if (loading_any()) return;
  // The slice settles its own link to the cube before nb_loaded goes out, so dependants that react
  // to it find the new state.
  comp_changed(cube_, nb_all);
  chain_.send(nb_loaded);
}

}  // namespace Quorincube
