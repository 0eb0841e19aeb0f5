/*
 * Connects an engine view of a cube with component properties, the slice that feeds it and the
 * listeners on its own chain. Notices from the slice enter comp_changed, which relinks dimensions
 * and facts, opens or closes the view and passes the bits on. Activation builds the engine view
 * and then pushes the stored settings into it; while it exists, flags and drill depth are read
 * back from the engine. Cell and heading reads go from a view position through the engine axes to
 * a value and then to text. Each item's engine_pos ties it to the engine's numbering and must be
 * current before such calls.
 */
#include "components/base/display_format.h"
#include "components/view/quorin_view.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "components/base/exceptions.h"
#include "components/base/prop_stream.h"
#include "olap/facts/fact_descriptor.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/view.h"
#include "olap/store/hypercube.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/strings.h"
#include "components/base/notify.h"

namespace Quorincube {

namespace {

constexpr uint64_t kNotComputed = 0x7FF8F00000000000ull;
constexpr const char* kDefaultFactFormat = "###,###,###,###,###,##0.00";
constexpr const char* kDefaultPercentFormat = "###,###,###,###,###,##0.00'%'";
// DimFlags and set_design_flag hand these bits to the engine unchanged, so the numeric values have
// to agree.
static_assert(uint32_t(vdf_descending) == VXOLAP::ViewAxis::Descending &&
              uint32_t(vdf_no_totals) == VXOLAP::ViewAxis::NoTotals &&
              uint32_t(vdf_no_grand_totals) == VXOLAP::ViewAxis::NoGrandTotals);
// Engine view flag of each design flag (0: none; flag 2 is the transposition).
constexpr uint32_t kFlagBits[6] = {0, 0, 0, vdf_descending, vdf_no_totals, vdf_no_grand_totals};

bool is_rank(const TCubeFact* f) {
  return f->Modifier() == fam_RANKUP || f->Modifier() == fam_RANKDOWN;
}
// Percentages apply to sums and last values alone; with another aggregation the request is
// ignored. FactValue and FormatValue both ask here, so the number and its format agree.
bool percent_applies(const TCubeFact* f, TPercentState p) {
  return p != psNone && (f->AggrID() == fa_SUM || f->AggrID() == fa_LAST);
}

}  // namespace

double not_computed_nan() {
  return std::bit_cast<double>(kNotComputed);
}
// Compares bits because a NaN is unequal even to itself, and because a NaN with another payload is
// an engine error, which FormatValue shows with a different text.
bool is_not_computed_nan(double v) {
  return std::bit_cast<uint64_t>(v) == kNotComputed;
}

// ---- TViewDim ------------------------------------------------------------------------------------------------

void TViewDim::Published(vcl::TPropList& p) {
  p.Add<TViewDim>("Format", &TViewDim::Format, &TViewDim::set_format);
  p.Add<TViewDim>("Descending", &TViewDim::Descending, &TViewDim::set_descending).Default(0);
  p.Add<TViewDim>("NoTotals", &TViewDim::NoTotals, &TViewDim::set_no_totals).Default(0);
  p.Add<TViewDim>("Width", &TViewDim::Width, &TViewDim::set_width).Default(0);
}

TQuorinView* TViewDim::view() const {
  return GetSafeOwner<TViewDims>()->GetSafeOwner();
}

// The nb_display notice reaches dims_changed, where update_dim_flags pushes the setting to an
// active engine view; nothing is sent to the engine here.
void TViewDim::set_descending(bool v) {
  if (v == descending_) return;
  descending_ = v;
  changed_bits(nb_display);
}

void TViewDim::set_no_totals(bool v) {
  if (v == no_totals_) return;
  no_totals_ = v;
  changed_bits(nb_display);
}

void TViewDim::set_width(int32_t v) {
  if (v == width_) return;
  width_ = v;
  changed_bits(nb_display);
}

void TViewDim::set_format(const std::string& format) {
  if (format == format_) return;
  // Checked once per change and before the base takes the text, so DimStrValue can use the stored
  // answer for each heading.
  format_valid_ = Quorinutils::is_valid_display_format(format);
  TOLAPDisplayField::set_format(format);
}

// The slice item gives the slice's axis, so a transposed view swaps it here: a vertical slice
// dimension is shown horizontally. Outside a view the slice's axis is returned as it is.
TDimAxis TViewDim::Axis() const {
  TDimAxis axis = slice_dim()->get_axis();
  auto* view_dims = dynamic_cast<TViewDims*>(Collection());
  auto* owner_view = view_dims ? dynamic_cast<TQuorinView*>(view_dims->GetOwner()) : nullptr;
  return owner_view && owner_view->get_design_flag(2) ? opposite_dim_axis(axis) : axis;
}

void TViewDim::Squeeze(bool collapse) {
  view()->squeeze_dim(this, collapse, false);
}
vcl::Variant TViewDim::GetValue(int pos, TCellType& type) {
  return view()->DimValue(this, pos, type);
}
std::string TViewDim::GetStrValue(int pos, TCellType& type) {
  return view()->DimStrValue(this, pos, type);
}
std::string TViewDim::GetStrValue(int pos) {
  TCellType type;
  return GetStrValue(pos, type);
}
std::string TViewDim::GetDisplayString(const vcl::Variant& value) {
  return cube_dim()->get_display_string(value, Format(), format_valid_);
}

// A missing bit clears its setting, so bits is the complete set rather than an addition. Both
// setters run in one update, and EndUpdate must also run when a setter throws, or the collection
// would stay in update mode.
void TViewDim::SetDimFlags(uint32_t bits) {
  TOLAPFields* collection = fields();
  if (collection) collection->BeginUpdate();
  try {
    set_no_totals(bits & vdf_no_totals);
    set_descending(bits & vdf_descending);
  } catch (...) {
    if (collection) collection->EndUpdate();
    throw;
  }
  if (collection) collection->EndUpdate();
}

void TViewDim::Assign(vcl::TPersistent* source) {
  // A slice dimension is copied in two passes, first the cube dimension under it and then the
  // slice item itself, so what both carry ends with the slice's value.
  if (auto* slice_source = dynamic_cast<TSliceDim*>(source))
    if (auto* cube_source = dynamic_cast<TCubeDim*>(slice_source->parent_item)) Assign(cube_source);
  TOLAPDisplayField::Assign(source);
  if (auto* other = dynamic_cast<TViewDim*>(source)) {
    set_descending(other->descending_);
    set_no_totals(other->no_totals_);
    set_width(other->width_);
  }
}

// Sends no nb_order of its own, unlike TViewFact: screen places come from the slice item's axis
// and position, which Find compares, so the order of this list has no say in the layout.
void TViewDim::SetIndex(int index) {
  TOLAPFields* collection = fields();
  if (!collection) {
    TOLAPDisplayField::SetIndex(index);
    return;
  }
  TOLAPFields::Updating batch(collection, 0);
  TOLAPFields::UpdatingBase mute(collection);
  TOLAPDisplayField::SetIndex(index);
}

// ---- TViewFact -----------------------------------------------------------------------------------------------

void TViewFact::Published(vcl::TPropList& p) {
  p.Add<TViewFact>("Format", &TViewFact::Format, &TViewFact::set_format);
  p.Add<TViewFact>("Scale", &TViewFact::Scale, &TViewFact::set_scale).Stored(&TViewFact::store_scale);
  p.Add<TViewFact>("Visible", &TViewFact::Visible, &TViewFact::set_visible).Default(1);
  p.Add<TViewFact>("Width", &TViewFact::Width, &TViewFact::set_width).Default(0);
}

TQuorinView* TViewFact::view() const {
  return GetSafeOwner<TViewFacts>()->GetSafeOwner();
}

void TViewFact::set_scale(double v) {
  if (v == scale_) return;
  scale_ = v;
  changed_bits(nb_display);
}

void TViewFact::set_visible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  // The visible count must not go stale inside a batch.
  if (auto* facts = dynamic_cast<TViewFacts*>(Collection())) facts->reset_visible_count();
  changed_bits(nb_visibility);
}

void TViewFact::set_width(int32_t v) {
  if (v == width_) return;
  width_ = v;
  changed_bits(nb_display);
}

double TViewFact::GetValue(int col, int row, TCellType& type, TPercentState percent) {
  return view()->FactValue(this, col, row, type, percent);
}
std::string TViewFact::GetStrValue(int col, int row, TCellType& type, TPercentState percent) {
  return view()->FactStrValue(this, col, row, type, percent);
}
void TViewFact::SortByFact(TColRow dir, int pos) {
  view()->SortByFact(this, dir, pos);
}
void TViewFact::SortByFact(TDimAxis axis, const TPoint& point) {
  view()->SortByFact(this, axis, point);
}

void TViewFact::Assign(vcl::TPersistent* source) {
  TOLAPDisplayField::Assign(source);
  if (auto* cube_source = dynamic_cast<TCubeFact*>(source)) {
    set_format(cube_source->Format());
    set_caption(cube_source->Caption());
  }
  if (auto* other = dynamic_cast<TViewFact*>(source)) {
    set_scale(other->scale_);
    set_visible(other->visible_);
    set_width(other->width_);
  }
}

void TViewFact::SetIndex(int index) {
  TOLAPFields* collection = fields();
  if (!collection) {
    TOLAPDisplayField::SetIndex(index);
    return;
  }
  TOLAPFields::Updating batch(collection, 0);
  {
    // The mute ends with the inner block, before the order is reported, while the outer batch is
    // still open; the change therefore goes out when that batch closes.
    TOLAPFields::UpdatingBase mute(collection);
    TOLAPDisplayField::SetIndex(index);
  }
  collection->update(this, nb_order);
}

// ---- collections ---------------------------------------------------------------------------------------------

TViewDim* TViewDims::Find(TDimAxis axis, int pos, bool raise) const {
  // Callers name the axis as seen in the view, while the slice items compared below know the
  // slice's axes, so a transposed view searches the opposite one.
  if (auto* owner_view = dynamic_cast<TQuorinView*>(GetOwner()))
    if (owner_view->get_design_flag(2)) axis = opposite_dim_axis(axis);
  for (int i = Count() - 1; i >= 0; --i) {
    auto* slice_dim = dynamic_cast<TSliceDim*>(Items(i)->parent_item);
    if (slice_dim && slice_dim->get_axis() == axis && slice_dim->get_position() == pos) return Items(i);
  }
  if (raise) throw EOLAPResError(msg_view_no_field_at, {int(axis), pos});
  return nullptr;
}

int TViewFacts::_visible_count() {
  if (visible_count_ < 0) {
    visible_count_ = 0;
    for (int i = 0; i < Count(); ++i)
      if (Items(i)->Visible()) ++visible_count_;
  }
  return visible_count_;
}

// n drops only on visible facts, because && skips the decrement for hidden ones. With the facts
// hidden, shown, shown, n = 1 returns the third. A negative n or one past the last visible fact
// gives null.
TViewFact* TViewFacts::get_visible(int n) {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Visible() && n-- == 0) return Items(i);
  return nullptr;
}

void TViewFacts::do_update(uint32_t bits) {
  // Reset before the base runs the change handler, which may ask for the visible count.
  visible_count_ = -1;
  TViewFactsBase::do_update(bits);
}

void TViewFacts::_get_possible_fieldnames(vcl::TStrings* list) {
  auto* owner_view = dynamic_cast<TQuorinView*>(GetOwner());
  slice_cube_t* cube = owner_view ? owner_view->get_cube(false) : nullptr;
  if (cube && cube->cube_facts()) cube->cube_facts()->_get_field_list(list, true);
}

// ---- notify_view_t -------------------------------------------------------------------------------------------

notify_view_t::notify_view_t(TQuorinView* view) : notify_item_t(view, true), view_(view) {}
void notify_view_t::changed(vcl::TComponent* provider, uint32_t bits) {
  view_->comp_changed(provider, bits);
}
bool notify_view_t::stored() {
  return stored_flag && view_->get_active();
}
notify_chain_t* notify_view_t::children() {
  return &view_->chain();
}
std::string notify_view_t::_get_tag() {
  return view_->ClassName() + comp_tag;
}
// Accepts three spellings after trimming: the full tag, the bare class name, or the class name
// followed directly by the owner's class name, such as TQuorinViewTForm1 for a view on a TForm1. A
// blank tag never matches.
bool notify_view_t::_is_tag(const std::string& tag) {
  const std::string trimmed = vcl::Trim(tag);
  if (trimmed.empty()) return false;
  const std::string own = view_->ClassName();
  std::string with_owner = own;
  if (view_->Owner()) with_owner += view_->Owner()->ClassName();
  return trimmed == _get_tag() || trimmed == own || trimmed == with_owner;
}

void notify_view_t::_check_restored() {
  view_->CheckFields();
}

void notify_view_t::_save_state(vcl::TWriter* writer) {
  // Every stored setting, as set up rather than at the active view's current depth (as a form writes it); the
  // slice is a reference, which reading a cube file never changes.
  const bool writing = view_->ComponentState().Contains(vcl::csWriting);
  // get_drilldown_level tests csWriting and then returns the stored level. The former state is put
  // back on both paths, because the flag may already be set when a form is being written.
  view_->SetStateFlag(vcl::csWriting, true);
  try {
    Quorinutils::prop_writer_t(writer).write_simple_props(view_, nullptr);
  } catch (...) {
    view_->SetStateFlag(vcl::csWriting, writing);
    throw;
  }
  view_->SetStateFlag(vcl::csWriting, writing);
}

void notify_view_t::_restore_state(vcl::TReader* reader) {
  // A setting left out because it held its default gets that default back: the simple ones by their declared
  // default, the two formats (stored by function) and the collections (an empty one is read without clearing) here.
  Quorinutils::prop_reader_t::reset_properties(view_, nullptr);
  view_->set_fact_fmt(kDefaultFactFormat);
  view_->set_percent_fmt(kDefaultPercentFormat);
  view_->Dims()->Clear();
  view_->Facts()->Clear();
  Quorinutils::prop_reader_t(reader).read_properties(view_);
}

// ---- TQuorinView: construction and settings ------------------------------------------------------------------

void TQuorinView::Published(vcl::TPropList& p) {
  p.Add<TQuorinView>("Slice", &TQuorinView::Slice, &TQuorinView::set_slice);
  p.Add<TQuorinView>("Dims", &TQuorinView::Dims, [](TQuorinView* v, TViewDims* d) { v->dims_->Assign(d); });
  p.Add<TQuorinView>("Facts", &TQuorinView::Facts, [](TQuorinView* v, TViewFacts* f) { v->facts_->Assign(f); });
  p.Add<TQuorinView>("HSize", &TQuorinView::HSize, &TQuorinView::set_hsize).Default(-1);
  p.Add<TQuorinView>("VSize", &TQuorinView::VSize, &TQuorinView::set_vsize).Default(-1);
  p.Add<TQuorinView>(
       "HDrillDownLevel", [](TQuorinView* v) { return v->get_drilldown_level(1); },
       [](TQuorinView* v, int32_t x) { v->set_drilldown_level(1, x); })
      .Default(-1);
  p.Add<TQuorinView>(
       "VDrillDownLevel", [](TQuorinView* v) { return v->get_drilldown_level(0); },
       [](TQuorinView* v, int32_t x) { v->set_drilldown_level(0, x); })
      .Default(1);
  p.Add<TQuorinView>("ActivateOnStart", &TQuorinView::ActivateOnStart, &TQuorinView::ActivateOnStart).Default(1);
  const char* flags[6] = {"SuppressRows", "SuppressCols", "Transposed", "Descending", "NoTotals", "NoGrandTotals"};
  // The names are indexed by flag number, not by the order of publishing; each lambda keeps its
  // own copy of the number.
  for (int flag : {2, 0, 1, 3, 4, 5})
    p.Add<TQuorinView>(
         flags[flag], [flag](TQuorinView* v) { return v->get_design_flag(flag); },
         [flag](TQuorinView* v, bool x) { v->set_design_flag(flag, x); })
        .Default(0);
  p.Add<TQuorinView>("DefaultFactFormat", &TQuorinView::DefaultFactFormat, &TQuorinView::set_fact_fmt)
      .Stored(&TQuorinView::store_fact_fmt);
  p.Add<TQuorinView>("PercentFormat", &TQuorinView::PercentFormat, &TQuorinView::set_percent_fmt)
      .Stored(&TQuorinView::store_percent_fmt);
  const char* texts[3] = {"FPErrString", "NULLValueString", "NonExistingValueString"};
  for (int i = 0; i < 3; ++i)
    p.Add<TQuorinView>(
        texts[i], [i](TQuorinView* v) { return v->get_out_string(i); },
        [i](TQuorinView* v, const std::string& x) { v->set_out_string(i, x); });
}

// The three texts are chosen by index: 0 for errors and infinities, 1 for null members, 2 for
// cells without a value.
TQuorinView::TQuorinView(vcl::TComponent* owner)
    : TWRefComponent(owner),
      dims_(new TViewDims(this, TFieldsChangeHandler(this, &TQuorinView::dims_changed))),
      facts_(new TViewFacts(this, TFieldsChangeHandler(this, &TQuorinView::facts_changed))),
      chain_(this),
      item_(this),
      fact_fmt_(kDefaultFactFormat),
      percent_fmt_(kDefaultPercentFormat),
      out_strings_{"FPErr", "", ""} {}

// Listeners hear of the end while the view is still whole. The two collections are freed last,
// because closing the view and dropping the slice still walk them to refresh links and engine
// positions.
TQuorinView::~TQuorinView() {
  try {
    chain_._notify(nb_destroying);
    set_active(false);
    set_slice(nullptr);
  } catch (...) {
    // A destructor must not throw; the engine view is released below either way.
  }
  view_.reset();
  dims_->Free();
  facts_->Free();
}

bool TQuorinView::loading_any() const {
  if (is_loading(this)) return true;
  if (!slice_) return false;
  return is_loading(slice_) || (slice_->Cube() && is_loading(slice_->Cube()));
}

bool TQuorinView::check_active_state(bool active, bool raise) const {
  if (get_active() == active) return true;
  if (raise) throw EOLAPResError(active ? msg_view_inactive : msg_view_active);
  return false;
}

VXOLAP::View* TQuorinView::view(bool required) const {
  if (!view_ && required) throw EOLAPResError(msg_view_inactive);
  return view_.get();
}

TQuorinSlice* TQuorinView::get_slice(bool required) const {
  if (!slice_ && required) throw EOLAPResError(msg_view_no_slice);
  return slice_;
}

TActionWaitEvent TQuorinView::wait_handler() const {
  slice_cube_t* cube = get_cube(false);
  return cube ? cube->cube_wait_event() : TActionWaitEvent();
}

slice_cube_t* TQuorinView::get_cube(bool required) const {
  TQuorinSlice* slice = get_slice(required);
  slice_cube_t* cube = slice ? slice->host() : nullptr;
  if (!cube && required) throw EOLAPResError(msg_slice_no_cube);
  return cube;
}

void TQuorinView::set_slice(TQuorinSlice* slice) {
  if (slice == slice_) return;
  // The engine view is built on the old slice, so it has to go before the link changes.
  // comp_changed also accepts a null slice, as the provider then equals slice_.
  set_active(false);
  if (slice_) slice_->chain().remove_item(&item_);
  slice_ = slice;
  if (slice_) slice_->chain().add(&item_);
  comp_changed(slice_, nb_all);
}

void TQuorinView::set_hsize(int32_t v) {
  // A negative value means no limit and becomes -1, so going from -1 to -5 is no change. The limit
  // goes into the engine view's constructor and takes effect at the next activation.
  if (v < 0) v = -1;
  if (v == hsize_) return;
  check_active_state(false, true);
  hsize_ = v;
  comp_changed(this, nb_definition);
}

void TQuorinView::set_vsize(int32_t v) {
  if (v < 0) v = -1;
  if (v == vsize_) return;
  set_active(false);
  vsize_ = v;
  comp_changed(this, nb_definition);
}

// An active view reports the depth it really shows, which single expand or collapse steps may have
// altered; saving needs the stored setting instead. DrillDownLevel calls back here only for an
// inactive view, so the two do not loop.
int32_t TQuorinView::get_drilldown_level(int index) const {
  if (get_active() && !ComponentState().Contains(vcl::csWriting) && (index == 0 || index == 1))
    return DrillDownLevel(static_cast<TDimAxis>(index));
  return index == 0 ? vdrill_ : index == 1 ? hdrill_ : -1;
}

void TQuorinView::set_drilldown_level(int index, int32_t value) {
  // Levels count from 1; 0 and below become -1, which update_maxlevel treats as fully expanded.
  if (value < 1) value = -1;
  if (index != 0 && index != 1) return;
  if (value == get_drilldown_level(index)) return;
  (index == 0 ? vdrill_ : hdrill_) = value;
  update_maxlevel();
}

void TQuorinView::set_drill_down(int h, int v) {
  notify_upd batch(chain_);
  set_drilldown_level(1, std::min(h, get_width(da_horizontal)));
  set_drilldown_level(0, std::min(v, get_width(da_vertical)));
}

void TQuorinView::set_fact_fmt(const std::string& f) {
  if (f == fact_fmt_) return;
  fact_fmt_ = f;
  comp_changed(this, nb_display);
}
bool TQuorinView::store_fact_fmt() const {
  return fact_fmt_ != kDefaultFactFormat;
}

void TQuorinView::set_percent_fmt(const std::string& f) {
  if (f == percent_fmt_) return;
  percent_fmt_ = f;
  comp_changed(this, nb_display);
}
bool TQuorinView::store_percent_fmt() const {
  return percent_fmt_ != kDefaultPercentFormat;
}

std::string TQuorinView::get_out_string(int index) const {
  return index >= 0 && index < 3 ? out_strings_[index] : std::string();
}

void TQuorinView::set_out_string(int index, const std::string& text) {
  if (index < 0 || index > 2 || out_strings_[index] == text) return;
  out_strings_[index] = text;
  chain_.send(nb_display);
}

// With an engine view, flags 2 to 5 are read from the engine and copied into design_flags_, so the
// last state read survives closing. Flags 0 and 1 have no engine bit and come straight from
// design_flags_.
bool TQuorinView::get_design_flag(int index) const {
  if (index < 0 || index > 5) return false;
  auto* self = const_cast<TQuorinView*>(this);
  if (view_ && index >= 2) {
    const bool flag_set =
        call_engine([&] { return index == 2 ? view_->transposed() : (view_->flags() & kFlagBits[index]) != 0; });
    self->design_flags_ =
        static_cast<uint8_t>(flag_set ? (design_flags_ | (1u << index)) : (design_flags_ & ~(1u << index)));
  }
  return (design_flags_ >> index) & 1;
}

void TQuorinView::set_design_flag(int index, bool value) {
  if (get_design_flag(index) == value) return;
  if (index < 0 || index > 5) return;
  // Flag 3, for example, is bit 1 << 3 = 8. The engine is brought into line below; a read of an
  // engine flag in between would overwrite this bit with the engine's old state.
  design_flags_ = static_cast<uint8_t>(value ? (design_flags_ | (1u << index)) : (design_flags_ & ~(1u << index)));
  notify_upd batch(chain_);
  call_engine([&] {
    if (view_) {
      if (index == 2) {
        if (view_->transposed() == value) return;
        view_->transpose();
      } else if (index >= 3) {
        view_->set_flags(kFlagBits[index], value);
      }
      chain_.pending |= nb_display;
    } else if (index == 2) {
      chain_.pending |= nb_display;
    }
  });
}

// ---- activation ----------------------------------------------------------------------------------------------

void TQuorinView::CheckFields() {
  // With a slice but no cube this raises. Without a slice the cube stays null, and the first named
  // fact is then reported as not in the cube.
  slice_cube_t* cube = get_cube(slice_ != nullptr);
  if (facts_->Count() == 0) throw EOLAPResError(msg_view_no_facts);
  if (facts_->_visible_count() == 0) throw EOLAPResError(msg_view_facts_invisible);
  TCubeFacts* cube_facts = cube ? cube->cube_facts() : nullptr;
  for (int i = 0; i < facts_->Count(); ++i) {
    const std::string& name = facts_->Items(i)->FieldName();
    if (name.empty()) throw EOLAPResError(msg_empty_field_name, {i, facts_->GetNamePath(), std::string()});
    if (!cube_facts || !cube_facts->Find(name, false)) throw EOLAPResError(msg_view_fact_not_in_cube, {name});
  }
}

void TQuorinView::set_active(bool on) {
  if (is_loading(this) || get_active() == on) return;
  if (!on) {
    // A second reference keeps the engine view alive until the end of this block, so listeners
    // told by StateChanged already find view_ empty while the old object still exists.
    nucla::PTDirectSmartPtr<VXOLAP::View> engine = view_;
    view_.reset();
    update_facts_no();
    StateChanged(nb_all);
    return;
  }
  ActionWorking busy(this, wat_open, wait_handler());
  call_engine([&] { activate(); });
}

void TQuorinView::activate() {
  TQuorinSlice* slice = get_slice(true);
  CheckFields();
  if (!slice->get_active()) {
    // Opening the slice can send notices back here before view_ exists; with this flag set,
    // comp_changed still answers the nb_used_facts request, so the slice learns which facts are in
    // use.
    activating_ = true;
    try {
      slice->set_active(true);
    } catch (...) {
      activating_ = false;
      throw;
    }
    activating_ = false;
  }
  if (!slice->get_active()) return;  // the cube still loads; its nb_activate brings the view up
  notify_upd batch(chain_, nb_facts_rebuilt | nb_batch);
  const uint32_t rows = vsize_ < 0 ? VXOLAP::View::kUnlimited : uint32_t(vsize_);
  const uint32_t cols = hsize_ < 0 ? VXOLAP::View::kUnlimited : uint32_t(hsize_);
  view_ = new VXOLAP::View(slice->slice(true), rows, cols);
  try {
    // Order matters: the flag calls need valid engine positions, and the transposition among the
    // view flags decides which axis a dimension is on, so it comes before the dimension flags. The
    // drill depth is last, as it finds dimensions by their final axis.
    update_facts_no();
    update_dims_no();
    slice->used_fact_changed();
    update_view_flags();
    update_dim_flags();
    update_maxlevel();
  } catch (...) {
    // A half configured view is dropped, so a failed activation leaves the view inactive.
    view_.reset();
    update_facts_no();
    throw;
  }
}

void TQuorinView::update_view_flags() {
  notify_upd batch(chain_);
  // Copied first, because set_design_flag reads the flag and get_design_flag then overwrites its
  // bit with the state of the new engine view. A stored transposition is thus cleared by the read,
  // set again and applied with transpose.
  const uint8_t wanted = design_flags_;
  for (int i = 0; i < 6; ++i) set_design_flag(i, (wanted >> i) & 1);
}

void TQuorinView::update_dim_flags() {
  notify_upd batch(chain_);
  for (int i = dims_->Count() - 1; i >= 0; --i) {
    TViewDim* dim = dims_->Items(i);
    // An unbound item has no slice axis to ask for and is passed over. DimFlags sends the engine
    // just the bits that differ.
    if (dynamic_cast<TSliceDim*>(dim->parent_item)) DimFlags(dim, dim->GetDimFlags());
  }
}

void TQuorinView::update_facts_no() {
  const bool active = slice_ && slice_->get_active();
  for (int i = 0; i < facts_->Count(); ++i) {
    TViewFact* fact = facts_->Items(i);
    // The number is taken from the bound parent item; -1 marks a fact that cannot be read, and
    // FactValue raises for it.
    fact->engine_pos = active && fact->parent_item ? fact->parent_item->engine_pos : -1;
  }
}

void TQuorinView::update_dims_no() {
  const bool active = slice_ && slice_->get_active();
  for (int i = 0; i < dims_->Count(); ++i) {
    TViewDim* dim = dims_->Items(i);
    dim->engine_pos = active && dim->parent_item ? dim->parent_item->engine_pos : -1;
  }
}

void TQuorinView::update_maxlevel() {
  if (!get_active()) return;
  notify_upd batch(chain_, nb_display | nb_batch);
  update_maxlevel(da_vertical);
  update_maxlevel(da_horizontal);
}

void TQuorinView::update_maxlevel(TDimAxis axis) {
  if (!get_active()) return;
  VXOLAP::ViewAxis& view_axis = engine_axis(axis);
  view_axis.position_count();
  const int current_level = view_axis.max_level();
  int wanted_level;
  if (ComponentState().Contains(vcl::csDesigning)) {
    wanted_level = current_level;
  } else {
    const int32_t level = axis == da_vertical ? vdrill_ : hdrill_;
    // The setting counts levels from 1, the engine from 0: 1 becomes 0, 3 becomes 2. -1 stays -1
    // and asks for full expansion.
    wanted_level = level > 0 ? level - 1 : -1;
  }
  if (wanted_level == current_level || current_level < 0) return;
  // Going deeper first opens everything from the outermost dimension, then the next step closes
  // from the wanted level on. With three dimensions, current level 0 and wanted level 1, levels 0
  // to 2 are expanded and 1 to 2 collapsed. Going less deep needs the second step alone.
  if (wanted_level > current_level || wanted_level < 0)
    if (TViewDim* dim = dims_->Find(axis, 0, false)) squeeze_dim(dim, false, true);
  if (wanted_level >= 0)
    if (TViewDim* dim = dims_->Find(axis, wanted_level, false)) squeeze_dim(dim, true, true);
}

// ---- geometry ------------------------------------------------------------------------------------------------

VXOLAP::ViewAxis& TQuorinView::engine_axis(TDimAxis axis) const {
  return axis == da_vertical ? view_->rows() : view_->columns();
}

int TQuorinView::get_width(TDimAxis axis) const {
  // The engine has already applied the limits and the transposition. Without it both are worked
  // out here: transposed, three horizontal slice dimensions with HSize 2 give a vertical width of
  // 2. No slice gives -1.
  if (view_ && (axis == da_vertical || axis == da_horizontal)) return engine_axis(axis).depth();
  if (!slice_) return -1;
  const bool transposed = get_design_flag(2);
  const TDimAxis slice_axis = transposed ? opposite_dim_axis(axis) : axis;
  const int dim_count = slice_->Dims()->axis_size(slice_axis);
  if (axis != da_vertical && axis != da_horizontal) return dim_count;
  // The limits belong to the slice's axes whichever view axis shows them.
  const int32_t limit = slice_axis == da_vertical ? vsize_ : hsize_;
  return limit >= 0 ? std::min(dim_count, limit) : dim_count;
}

int TQuorinView::length(TDimAxis axis) const {
  if (axis == da_outside) return -1;
  view(true);
  return call_engine([&] { return engine_axis(axis == da_vertical ? da_vertical : da_horizontal).position_count(); });
}

int TQuorinView::get_cur_maxlevel(TDimAxis axis) const {
  view(true);
  return call_engine([&] {
    VXOLAP::ViewAxis& view_axis = engine_axis(axis == da_horizontal ? da_horizontal : da_vertical);
    view_axis.position_count();
    return view_axis.max_level();
  });
}

int TQuorinView::DrillDownLevel(TDimAxis axis) const {
  // The engine's levels start at 0, so its level 0 means one level shown. An inactive view gives
  // the stored setting, where -1 means no restriction.
  if (get_active()) return get_cur_maxlevel(axis) + 1;
  return get_drilldown_level(axis);
}

TSliceDim* TQuorinView::get_dim(TDimAxis axis, int pos, bool raise) const {
  const TDimAxis slice_axis = get_design_flag(2) ? opposite_dim_axis(axis) : axis;
  // The size limits belong to the slice's axes, hence the swapped axis here too. A position past
  // the limit raises even when raise is false; one past the last dimension is clamped by the
  // slice's Find.
  int32_t limit = slice_axis == da_vertical ? vsize_ : slice_axis == da_horizontal ? hsize_ : -1;
  if (pos < 0 || (limit >= 0 && pos >= limit)) throw EOLAPParamOutOfRange("pos", "get_dim", pos);
  return get_slice(true)->Dims()->Find(slice_axis, pos, raise);
}

std::string TQuorinView::caption(TOLAPDisplayField* item) const {
  RequireObject(item);
  return item->Caption().empty() ? item->FieldName() : item->Caption();
}

// ---- data ----------------------------------------------------------------------------------------------------

double TQuorinView::fact_value_at(int fact, int axis, int pos) const {
  VXOLAP::ViewAxis& view_axis = axis == 0 ? view_->rows() : view_->columns();
  const VXOLAP::AxisPosition position = view_axis.position(pos);
  // Built from one axis alone, the point gives the total over the other axis; FactValue uses it as
  // the 100 percent reference.
  VXOLAP::DPoint point(view_axis.permutation(), position.level, position.group);
  return view_->slice()->fact_set()->registry()->fact(fact)->value_at(point);
}

double TQuorinView::FactValue(TViewFact* fact, int col, int row, TCellType& type, TPercentState percent) {
  RequireObject(fact);
  type = ct_None;
  view(true);
  return call_engine([&]() -> double {
    const VXOLAP::View::Cell cell = view_->cell(col, row);
    VXOLAP::ViewAxis& rows = view_->rows();
    VXOLAP::ViewAxis& cols = view_->columns();
    const VXOLAP::AxisPosition row_pos = rows.position(row), col_pos = cols.position(col);
    // A value needs the deepest level on both axes. With two row dimensions, row level 1 is a leaf
    // and row level 0 a total. An axis without dimensions has depth 0 and stands at its root level
    // -1, so it passes the test.
    const bool leaf = row_pos.level == rows.depth() - 1 && col_pos.level == cols.depth() - 1;
    type = leaf ? ct_Value : ct_Total;
    // A grand-total line: the root position of an axis that shows dimensions.
    if (cell.point.level == -1 || (row_pos.level == -1 && rows.depth() > 0) ||
        (col_pos.level == -1 && cols.depth() > 0))
      type = ct_GrandTotal;
    // A negative group marks a cell without data. The type is already set, so the caller can still
    // tell a total from a value.
    if (cell.point.group < 0) return not_computed_nan();
    const int fact_no = fact->engine_pos;
    VXOLAP::FactSet* fact_set = view_->slice()->fact_set();
    if (fact_no < 0 || fact_no >= 64 || !fact_set->in_use(fact_no)) VXOLAP::raise_fact_not_in_factset(fact_no);
    double value = fact_set->registry()->fact(fact_no)->value_at(cell.point);
    // Passed on untouched, so FormatValue can still recognise the mark or the infinity.
    if (is_not_computed_nan(value) || std::isinf(value)) return value;
    TCubeFact* cube_fact = fact->cube_fact();
    // Ranks are stored from 0 and shown from 1. On the grand total of the main axis there is
    // nothing to rank, so that cell counts as not computed.
    if (is_rank(cube_fact)) {
      const bool main_vertical = view_->slice()->main_axis() == VXOLAP::Slice::kVertical;
      const int main_level = main_vertical ? row_pos.level : col_pos.level;
      if (type == ct_GrandTotal && main_level == -1) return not_computed_nan();
      value += 1;
    }
    value *= fact->Scale();
    if (percent_applies(cube_fact, percent)) {
      // By column the reference is the total of that column, otherwise that of the row. A cell of
      // 25 in a column totalling 200 gives 12.5; the scale is applied to both and cancels out. A
      // zero reference becomes infinity, which is shown as the error text.
      double ref = percent == psByColumn ? fact_value_at(fact_no, 1, col) : fact_value_at(fact_no, 0, row);
      ref *= fact->Scale();
      value = ref == 0 ? INFINITY : value / ref * 100.0;
    }
    return value;
  });
}

std::string TQuorinView::FactStrValue(TViewFact* fact, int col, int row, TCellType& type, TPercentState percent) {
  return FormatValue(fact, FactValue(fact, col, row, type, percent), percent);
}

std::string TQuorinView::FormatValue(TViewFact* fact, double value, TPercentState percent) {
  // Tested before the general NaN test further down, which would show the error text for it. Both
  // early exits work without a fact.
  if (is_not_computed_nan(value)) return out_strings_[2];
  if (std::isinf(value)) return out_strings_[0];
  RequireObject(fact);
  TCubeFact* cube_fact = fact->cube_fact();
  std::string fmt = fact->Format().empty() ? fact_fmt_ : fact->Format();
  if (percent_applies(cube_fact, percent)) fmt = percent_fmt_;
  // A NaN that carries an engine error code has no digits to show.
  if (std::isnan(value)) return out_strings_[0];
  return vcl::FormatFloat(fmt, value);
}

std::string TQuorinView::WidestFactValue(TViewFact* fact) {
  RequireObject(fact);
  view(true);
  TCubeFact* cube_fact = dynamic_cast<TCubeFact*>(fact->parent_item);
  // Facts with a modifier or a formula, and unbound ones, get no estimate and an empty text.
  if (fact->engine_pos < 0 || !cube_fact || cube_fact->Modifier() != fam_NONE || !cube_fact->Formula().empty())
    return std::string();
  return call_engine([&] {
    VXOLAP::Slice* engine_slice = view_->slice();
    // The statistics are kept per fact column of the cube, which the registry numbering need not follow.
    VXOLAP::FactsRegistry* registry = get_cube(true)->facts_registry();
    if (!registry || cube_fact->engine_pos >= registry->count()) return std::string();
    const int32_t column = registry->fact(cube_fact->engine_pos)->source;
    if (column < 0) return std::string();
    const VXOLAP::FactStatistics stats = engine_slice->fact_statistics(column);
    // Cell count times mean approximates the grand total, a likely longest number, and the minus
    // leaves room for a sign: 1000 cells with mean 2.5 give -2500.
    const double widest = -static_cast<double>(engine_slice->main_permutation()->cell_count) * stats.mean;
    return FormatValue(fact, widest, psNone);
  });
}

vcl::Variant TQuorinView::DimValue(TViewDim* dim, int pos, TCellType& type) {
  RequireObject(dim);
  type = ct_Value;
  view(true);
  return call_engine([&]() -> vcl::Variant {
    const TDimAxis axis = dim->Axis();
    VXOLAP::ViewAxis& view_axis = engine_axis(axis);
    VXOLAP::AxisSection sec = view_axis.section(pos);
    const int dim_level = dim->slice_dim()->get_position();
    // A line above this dimension's level is a total for it. On a line at level 0, the dimension
    // at position 0 has a value, while the one at position 1 gets ct_Total and an empty variant;
    // level -1 is the grand total.
    if (sec.level < dim_level) type = sec.level < 0 ? ct_GrandTotal : ct_Total;
    if (sec.level < dim_level || sec.group < 0) return vcl::Variant();
    sec.fetch_values();
    if (dim_level >= static_cast<int>(sec.values.size())) return vcl::Variant();
    TCubeDim* cube_dim = dim->cube_dim();
    VXOLAP::HyperCube* cube = get_cube(true)->data_cube();
    VXOLAP::DimensionValues values(VXOLAP::HyperCube::DimDataP(&cube->dim_data(uint32_t(cube_dim->engine_pos))));
    return dim_value_to_variant(values, sec.values[size_t(dim_level)]);
  });
}

std::string TQuorinView::DimStrValue(TViewDim* dim, int pos, TCellType& type) {
  const vcl::Variant value = DimValue(dim, pos, type);
  if (type == ct_Value) {
    // A null member reaches here as an empty value.
    if (value.IsNull() || value.IsEmpty()) return out_strings_[1];
    if (auto* cube_dim = dynamic_cast<TCubeDim*>(dim->slice_dim()->parent_item))
      return cube_dim->get_display_string(value, dim->Format(), dim->format_valid());
  }
  return value.IsNull() ? std::string() : vcl::VarToStr(value);
}

// A null dimension stands for the whole view, here and in the setters. An inactive view reports 0,
// and so does a dimension on neither the vertical nor the horizontal axis.
uint32_t TQuorinView::DimFlags(TViewDim* dim) const {
  if (!view_) return 0;
  if (!dim) return view_->flags();
  const TDimAxis axis = dim->Axis();
  if (axis != da_vertical && axis != da_horizontal) return 0;
  return view_->dim_flags(dim->engine_pos);
}

void TQuorinView::DimFlags(TViewDim* dim, uint32_t bits, bool set) {
  view(true);
  notify_upd batch(chain_);
  if (dim) {
    const TDimAxis axis = dim->Axis();
    if (axis != da_vertical && axis != da_horizontal) return;
    // Compared with the state after the call, so listeners are told of the axis only if a flag
    // really changed.
    const uint32_t before = DimFlags(dim);
    call_engine([&] { view_->set_dim_flags(dim->engine_pos, bits, set); });
    if (DimFlags(dim) != before) chain_.pending |= axis == da_horizontal ? nb_column_axis : nb_row_axis;
  } else {
    const uint32_t before = DimFlags(nullptr);
    call_engine([&] { view_->set_flags(bits, set); });
    if (DimFlags(nullptr) != before) chain_.pending |= nb_column_axis | nb_row_axis;
  }
}

void TQuorinView::DimFlags(TViewDim* dim, uint32_t bits) {
  if (dim) {
    const TDimAxis axis = dim->Axis();
    if (axis != da_vertical && axis != da_horizontal) return;
  }
  notify_upd batch(chain_);
  // Replaces the whole set by sending the differences: with current 3 and wanted 6, bit 4 is set
  // and bit 1 is cleared.
  const uint32_t current = DimFlags(dim);
  if (bits & ~current) DimFlags(dim, bits & ~current, true);
  if (current & ~bits) DimFlags(dim, current & ~bits, false);
}

void TQuorinView::squeeze_axis(TDimAxis axis, int pos, int level, TSqueezeMode mode) {
  view(true);
  ActionWorking busy(this, wat_view_levels, wait_handler());
  notify_upd batch(chain_);
  const int levels_before = get_cur_maxlevel(axis);
  VXOLAP::ViewAxis& view_axis = engine_axis(axis == da_vertical ? da_vertical : da_horizontal);
  call_engine([&] {
    if (mode == sm_Toggle) {
      view_axis.squeeze(pos, level, true, false);
      return;
    }
    bool collapse = mode == sm_CollapseLevel;
    if (mode == sm_ToggleLevel) {
      const VXOLAP::AxisPosition position = view_axis.position(pos);
      // The line at pos decides for the level as a whole: if it stands collapsed at this very
      // level, the level is expanded, otherwise collapsed.
      collapse = !(view_axis.is_collapsed(position.level, position.group) && position.level == level);
    }
    view_axis.squeeze_level(level, collapse);
  });
  const uint32_t own = axis == da_vertical ? uint32_t(nb_row_axis) : uint32_t(nb_column_axis);
  // With the depth unchanged, one axis is reported; a new depth changes the heading area, so
  // nb_headings is sent instead.
  chain_.pending |= get_cur_maxlevel(axis) == levels_before ? own : uint32_t(nb_headings);
}

void TQuorinView::squeeze_dim(TViewDim* dim, bool collapse, bool deeper) {
  RequireObject(dim);
  view(true);
  const TDimAxis axis = dim->Axis();
  if (axis != da_vertical && axis != da_horizontal) throw EOLAPResError(msg_view_dimension_outside, {dim->FieldName()});
  notify_upd batch(chain_);
  const int first = dim->slice_dim()->get_position();
  // deeper extends the step to the innermost dimension: from position 1 of three, levels 1 and 2
  // are squeezed.
  const int last = deeper ? get_width(axis) - 1 : first;
  for (int level = first; level <= last; ++level)
    squeeze_axis(axis, -1, level, collapse ? sm_CollapseLevel : sm_ExpandLevel);
}

bool TQuorinView::CreateFactsFromCube(uint32_t flags) {
  slice_cube_t* cube = get_cube(true);
  TCubeFacts* cube_facts = cube->cube_facts();
  if (!cube_facts || cube_facts->Count() == 0) throw EOLAPResError(msg_cube_no_facts);
  bool changed = false;
  TOLAPFields::Updating guard(facts_, 0);
  const bool cleared = confirm_recreate_fields(facts_, flags, msg_recreate_view_facts);
  for (int i = 0; i < cube_facts->Count(); ++i) {
    TCubeFact* fact = cube_facts->Items(i);
    // When the existing facts were kept, those already present are skipped and the missing ones
    // are added; after clearing, each cube fact is added.
    if (!cleared && facts_->Find(fact->FieldName(), false)) continue;
    TOLAPFields::Updating one(facts_, 0);
    facts_->Add(fact->FieldName())->Assign(fact);
  }
  // Read while the outer guard is still open, since the bits are pending only until it closes;
  // nb_batch alone is no change.
  changed = (facts_->pending_bits & ~uint32_t(nb_batch)) != 0;
  return changed;
}

void TQuorinView::SortByFact(TViewFact* fact, TColRow dir, int pos) {
  if (dir != cr_Row && dir != cr_Col) return;
  view(true);
  // cr_Row orders the columns by one row: the point lies on the row axis.
  const int point_axis = dir == cr_Row ? 0 : 1;
  ActionWorking busy(this, wat_sorting, wait_handler());
  notify_upd batch(chain_);
  // The sum of the counters shows whether the sort altered anything, and it is taken in 64 bits to
  // keep the addition from overflowing.
  const int64_t counter_before = int64_t(view_->counter()) + view_->rows().counter() + view_->columns().counter();
  call_engine_coded([&] {
    if (!fact) {
      view_->sort_by_fact(point_axis, -1, {});
    } else {
      VXOLAP::ViewAxis& view_axis = view_->axis(point_axis);
      const VXOLAP::AxisPosition position = view_axis.position(pos);
      const VXOLAP::DPoint point(view_axis.permutation(), position.level, position.group);
      view_->sort_by_fact(point_axis, fact->engine_pos, point.coordinates(false));
    }
  });
  const int64_t counter_after = int64_t(view_->counter()) + view_->rows().counter() + view_->columns().counter();
  if (counter_after != counter_before) chain_.pending |= dir == cr_Row ? nb_column_axis : nb_row_axis;
}

void TQuorinView::SortByFact(TViewFact* fact, TDimAxis axis, const TPoint& point) {
  // Ordering rows needs a fixed column, hence point.x for the vertical axis; ordering columns
  // needs a fixed row. Other axes are ignored.
  if (axis == da_vertical)
    SortByFact(fact, cr_Col, point.x);
  else if (axis == da_horizontal)
    SortByFact(fact, cr_Row, point.y);
}

// ---- notices -------------------------------------------------------------------------------------------------

void TQuorinView::relink_facts() {
  slice_cube_t* cube = get_cube(false);
  facts_->assign_parent(cube ? cube->cube_facts() : nullptr);
}

void TQuorinView::relink_dims() {
  dims_->assign_parent(slice_ ? slice_->Dims() : nullptr);
}

void TQuorinView::comp_changed(vcl::TComponent* provider, uint32_t bits) {
  // Notices dropped here are made up for by do_on_loaded, which activates the view or sends nb_all
  // itself.
  if (loading_any()) return;
  // Other providers, such as the cube, count only with a pure nb_activate.
  if (provider != slice_ && provider != this && bits != nb_activate) return;
  if (bits & nb_used_facts) {
    // A request for the facts in use: visible, bound facts are registered with the slice. During
    // activation view_ is still empty, hence activating_.
    if (bits == (nb_used_facts | nb_loaded) && (get_active() || activating_))
      for (int i = 0; i < facts_->Count(); ++i) {
        TViewFact* fact = facts_->Items(i);
        if (fact->parent_item && fact->Visible()) slice_->use_fact(fact);
      }
    return;
  }
  if (bits & (nb_activate | nb_loaded | nb_aggregation)) relink_facts();
  // The view's own dimension list does not rule the slice's, so its change is treated as a matter
  // of display and does not start update_dim_list again.
  if ((bits & nb_dimensions) && provider == this) bits = (bits & ~uint32_t{nb_dimensions}) | nb_display;
  notify_upd batch(chain_, nb_batch);
  if (bits & (nb_activate | nb_dimensions | nb_loaded)) {
    if (slice_ && (bits & nb_dimensions)) {
      notify_upd inner(chain_);
      update_dim_list();
    }
    relink_dims();
    update_dims_no();
  }
  // These compare the complete mask; a notice that combines such a bit with others goes to the
  // last branch.
  if (bits == nb_activate) {
    set_active(true);
  } else if (bits == nb_destroying) {
    set_slice(nullptr);
  } else if (bits == nb_loaded) {
    do_on_loaded();
  } else {
    if ((bits & nb_display) && (hsize_ != -1 || vsize_ != -1)) bits |= nb_headings;
    if (bits & nb_order) bits |= nb_display;
    if (!slice_ || !slice_->get_active()) set_active(false);
    chain_.send(bits);
  }
}

void TQuorinView::dims_changed(vcl::TObject*, uint32_t bits, bool before) {
  if (before) return;
  notify_upd batch(chain_, (bits & ~uint32_t(nb_dimensions)) | nb_batch);
  if (bits & nb_dimensions) {
    update_dim_list();
    relink_dims();
    update_dims_no();
  }
  if ((bits & nb_display) && get_active()) update_dim_flags();
}

void TQuorinView::facts_changed(vcl::TObject*, uint32_t bits, bool before) {
  if (before) {
    check_active_state(false, true);
    return;
  }
  if (bits & nb_definition) {
    relink_facts();
    // Closing sends its own notice with nb_all, so the rest is skipped.
    if (get_active()) {
      set_active(false);
      return;
    }
  }
  StateChanged(bits);
  if (loading_any()) return;
  if ((bits & nb_visibility) && slice_) slice_->used_fact_changed();
  if ((bits & (nb_visibility | nb_order)) && fact_filtered_handler) fact_filtered_handler(this);
}

void TQuorinView::update_dim_list() {
  if (!slice_) return;
  TSliceDims* slice_dims = slice_->Dims();
  TOLAPFields::Updating guard(dims_, 1);
  for (int i = 0; i < slice_dims->Count(); ++i) {
    TSliceDim* slice_dim = slice_dims->Items(i);
    // Matched by field name: a dimension already listed keeps the settings made in this view.
    if (dims_->Find(slice_dim->FieldName(), false)) continue;
    TViewDim* dim = dims_->Add(slice_dim->FieldName());
    dim->Assign(slice_dim);
  }
  // Runs backwards, because freeing an item removes it from the collection and moves the later
  // ones down.
  for (int i = dims_->Count() - 1; i >= 0; --i)
    if (!slice_dims->Find(dims_->Items(i)->FieldName(), false)) dims_->Items(i)->Free();
  // Wipes the bits gathered by the additions and removals, so aligning the list is not reported as
  // a change that would call for aligning it again.
  dims_->pending_bits = nb_batch;
}

void TQuorinView::StateChanged(uint32_t bits) {
  if (!is_loading(this)) chain_.send(bits);
}

void TQuorinView::notification(vcl::TComponent* component, vcl::TOperation operation) {
  if (operation == vcl::opRemove) {
    if (component == slice_)
      set_slice(nullptr);
    else
      chain_.remove(component);
  }
  TWRefComponent::notification(component, operation);
}

void TQuorinView::loaded() {
  TWRefComponent::loaded();
  do_on_loaded();
}

void TQuorinView::do_on_loaded() {
  // If the slice or cube is still loading, its nb_loaded notice comes through comp_changed and
  // leads back here.
  if (loading_any()) return;
  if (ActivateOnStart && !ComponentState().Contains(vcl::csDesigning)) {
    slice_cube_t* cube = get_slice(true)->host();
    // A cube file loads in the background: the cube's nb_activate brings the slice and the view up.
    if (cube && cube->cube_source_type() == 1)
      cube->activate_cube();
    else
      set_active(true);
    return;
  }
  // Reached when the view is not to open by itself: it catches up on what was dropped during
  // loading, then tells its listeners.
  comp_changed(slice_, nb_all);
  chain_.send(nb_loaded);
}

// ---- TQuorinViewSettings -------------------------------------------------------------------------------------

TQuorinViewSettings::TQuorinViewSettings(vcl::TComponent* owner) : view_(new TQuorinView(owner)) {}

}  // namespace Quorincube
