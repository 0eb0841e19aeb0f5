#pragma once
// TQuorinView turns a slice component into a pivot table: its settings (axis size limits, drill-down levels,
// design flags, number formats, substitute texts), the view dimensions (one per slice dimension, by name) and
// the facts shown. While active it owns the engine View over the slice's engine Slice, mirrors its settings
// into it and serves the geometry, the cells as values and texts, collapsing and expanding, and fact sorting.
// A TQuorinViewSettings object creates the view with the grid or chart builder as its owner.
#include <cstdint>
#include <string>

#include "components/cube/cube_facts.h"
#include "components/base/enums.h"
#include "components/base/fields.h"
#include "components/base/notify.h"
#include "components/slice/quorin_slice.h"
#include "nucla/refcount.h"
#include "vcl/classes/persistent.h"
#include "vcl/rtl/variant.h"

namespace VXOLAP {
class View;
class ViewAxis;
}  // namespace VXOLAP

namespace Quorincube {

class TQuorinView;

enum TCellType : uint8_t { ct_Value, ct_Total, ct_GrandTotal, ct_None };
enum TSqueezeMode : uint8_t { sm_Toggle, sm_ToggleLevel, sm_CollapseLevel, sm_ExpandLevel };
enum TColRow : uint8_t { cr_Row, cr_Col };

struct TPoint {
  int x = 0;
  int y = 0;
};

// The engine's "not computed" value (a cell without records): a NaN with bits 0x7FF8F00000000000.
double not_computed_nan();
bool is_not_computed_nan(double v);

// The flag word of a view dimension (GetDimFlags, SetDimFlags, TQuorinView::DimFlags): bit for bit the engine
// axis's level flags.
enum : uint32_t {
  vdf_descending = 0x01,
  vdf_no_totals = 0x02,
  vdf_no_grand_totals = 0x04,  // the view's word only
};

class TViewDim : public TOLAPDisplayField {
  VCL_CLASS(TViewDim, TOLAPDisplayField)
  explicit TViewDim(vcl::TCollection* collection) : TOLAPDisplayField(collection) {}

  bool Descending() const { return descending_; }
  void set_descending(bool v);
  bool NoTotals() const { return no_totals_; }
  void set_no_totals(bool v);
  int32_t Width() const { return width_; }
  void set_width(int32_t v);
  bool format_valid() const { return format_valid_; }
  void set_format(const std::string& format) override;

  // The slice axis of its slice dimension, vertical and horizontal swapped while the view is transposed.
  TDimAxis Axis() const;
  void Squeeze(bool collapse);
  vcl::Variant GetValue(int pos, TCellType& type);
  std::string GetStrValue(int pos, TCellType& type);
  std::string GetStrValue(int pos);
  std::string GetDisplayString(const vcl::Variant& value);
  uint32_t GetDimFlags() const { return (no_totals_ ? vdf_no_totals : 0u) | (descending_ ? vdf_descending : 0u); }
  void SetDimFlags(uint32_t bits);

  TSliceDim* slice_dim() const { return GetSafeParentItem<TSliceDim>(); }
  TCubeDim* cube_dim() const { return slice_dim()->cube_dim(); }
  TQuorinView* view() const;

  void Assign(vcl::TPersistent* source) override;
  void SetIndex(int index) override;
  static void Published(vcl::TPropList& p);

 private:
  bool descending_ = false;
  bool no_totals_ = false;
  int32_t width_ = 0;
  bool format_valid_ = false;
};

class TViewFact : public TOLAPDisplayField {
  VCL_CLASS(TViewFact, TOLAPDisplayField)
  explicit TViewFact(vcl::TCollection* collection) : TOLAPDisplayField(collection) {}

  double Scale() const { return scale_; }
  void set_scale(double v);
  bool store_scale() const { return scale_ != 1.0; }
  bool Visible() const { return visible_; }
  void set_visible(bool v);
  int32_t Width() const { return width_; }
  void set_width(int32_t v);

  double GetValue(int col, int row, TCellType& type, TPercentState percent);
  std::string GetStrValue(int col, int row, TCellType& type, TPercentState percent);
  void SortByFact(TColRow dir, int pos);
  void SortByFact(TDimAxis axis, const TPoint& point);

  TCubeFact* cube_fact() const { return GetSafeParentItem<TCubeFact>(); }
  TQuorinView* view() const;

  void Assign(vcl::TPersistent* source) override;
  void SetIndex(int index) override;
  static void Published(vcl::TPropList& p);

 private:
  double scale_ = 1.0;
  bool visible_ = true;
  int32_t width_ = 0;
};

using TViewDimsBase = TOLAPFieldsBase<TViewDim, TQuorinView>;
class TViewDims : public TViewDimsBase {
  VCL_CLASS(TViewDims, TOLAPFields)
  TViewDims(vcl::TPersistent* view, TFieldsChangeHandler handler) : TViewDimsBase(view, std::move(handler)) {}
  using TViewDimsBase::Find;
  // The view dimension whose slice dimension is at that axis position (axes swapped while transposed); nil, or
  // message 98 with `raise`.
  TViewDim* Find(TDimAxis axis, int pos, bool raise) const;
};

using TViewFactsBase = TOLAPFieldsBase<TViewFact, TQuorinView>;
class TViewFacts : public TViewFactsBase {
  VCL_CLASS(TViewFacts, TOLAPFields)
  TViewFacts(vcl::TPersistent* view, TFieldsChangeHandler handler) : TViewFactsBase(view, std::move(handler)) {}
  int _visible_count();
  // The n-th visible fact (from 0); nil when there are fewer.
  TViewFact* get_visible(int n);
  void reset_visible_count() { visible_count_ = -1; }
  void do_update(uint32_t bits) override;
  void _get_possible_fieldnames(vcl::TStrings* list) override;

 private:
  int visible_count_ = -1;
};

// The view's item in its slice's chain, with the component tag of the grid or chart that shows the view.
class notify_view_t : public notify_item_t {
 public:
  explicit notify_view_t(TQuorinView* view);
  void changed(vcl::TComponent* provider, uint32_t bits) override;
  bool stored() override;
  notify_chain_t* children() override;
  std::string _get_tag() override;
  bool _is_tag(const std::string& tag) override;
  void _check_restored() override;
  // The view's own block is empty, but its settings change with what its slice, grid or chart read.
  void _save_state(vcl::TWriter* writer) override;
  void _restore_state(vcl::TReader* reader) override;
  std::string comp_tag = "Unknown";

 private:
  TQuorinView* view_;
};

class TQuorinView : public TWRefComponent {
  VCL_CLASS(TQuorinView, TWRefComponent)
  explicit TQuorinView(vcl::TComponent* owner);
  ~TQuorinView() override;

  // ---- activation and links ----
  bool get_active() const { return view_.get() != nullptr; }
  void set_active(bool on);
  bool check_active_state(bool active, bool raise) const;
  VXOLAP::View* view(bool required) const;
  TQuorinSlice* get_slice(bool required) const;
  slice_cube_t* get_cube(bool required) const;
  // The busy handler of the slice's cube; empty without slice or cube.
  TActionWaitEvent wait_handler() const;
  TQuorinSlice* Slice() const { return slice_; }
  void set_slice(TQuorinSlice* slice);
  TViewDims* Dims() const { return dims_; }
  TViewFacts* Facts() const { return facts_; }

  // ---- settings ----
  int32_t HSize() const { return hsize_; }
  int32_t VSize() const { return vsize_; }
  void set_hsize(int32_t v);
  void set_vsize(int32_t v);
  int32_t get_drilldown_level(int index) const;
  void set_drilldown_level(int index, int32_t value);
  void set_drill_down(int h, int v);
  bool ActivateOnStart = true;
  const std::string& DefaultFactFormat() const { return fact_fmt_; }
  void set_fact_fmt(const std::string& f);
  bool store_fact_fmt() const;
  const std::string& PercentFormat() const { return percent_fmt_; }
  void set_percent_fmt(const std::string& f);
  bool store_percent_fmt() const;
  std::string get_out_string(int index) const;
  void set_out_string(int index, const std::string& text);
  bool get_design_flag(int index) const;
  void set_design_flag(int index, bool value);
  void set_comp_tag(const std::string& tag) { item_.comp_tag = tag; }
  vcl::TNotifyEvent fact_filtered_handler;

  // ---- geometry ----
  int get_width(TDimAxis axis) const;
  int length(TDimAxis axis) const;
  int get_cur_maxlevel(TDimAxis axis) const;
  int DrillDownLevel(TDimAxis axis) const;
  TSliceDim* get_dim(TDimAxis axis, int pos, bool raise) const;
  std::string caption(TOLAPDisplayField* item) const;

  // ---- data ----
  double FactValue(TViewFact* fact, int col, int row, TCellType& type, TPercentState percent);
  std::string FactStrValue(TViewFact* fact, int col, int row, TCellType& type, TPercentState percent);
  std::string FormatValue(TViewFact* fact, double value, TPercentState percent);
  std::string WidestFactValue(TViewFact* fact);
  vcl::Variant DimValue(TViewDim* dim, int pos, TCellType& type);
  std::string DimStrValue(TViewDim* dim, int pos, TCellType& type);
  uint32_t DimFlags(TViewDim* dim) const;
  void DimFlags(TViewDim* dim, uint32_t bits);
  void DimFlags(TViewDim* dim, uint32_t bits, bool set);
  void squeeze_axis(TDimAxis axis, int pos, int level, TSqueezeMode mode);
  void squeeze_dim(TViewDim* dim, bool collapse, bool deeper);
  bool CreateFactsFromCube(uint32_t flags);
  void SortByFact(TViewFact* fact, TColRow dir, int pos);
  void SortByFact(TViewFact* fact, TDimAxis axis, const TPoint& point);
  void CancelFactSorting(TColRow dir) { SortByFact(nullptr, dir, 0xFFFF); }

  // ---- notices ----
  void comp_changed(vcl::TComponent* provider, uint32_t bits);
  void dims_changed(vcl::TObject* sender, uint32_t bits, bool before);
  void facts_changed(vcl::TObject* sender, uint32_t bits, bool before);
  void StateChanged(uint32_t bits);
  void notification(vcl::TComponent* component, vcl::TOperation operation) override;
  void loaded() override;
  void do_on_loaded();
  void update_facts_no();
  void update_dims_no();
  void update_dim_list();
  void update_maxlevel();
  void update_maxlevel(TDimAxis axis);
  void CheckFields();

  notify_chain_t& chain() { return chain_; }
  notify_view_t& slice_item() { return item_; }
  static void Published(vcl::TPropList& p);

 private:
  bool loading_any() const;
  void activate();
  VXOLAP::ViewAxis& engine_axis(TDimAxis axis) const;
  void relink_facts();
  void relink_dims();
  void update_view_flags();
  void update_dim_flags();
  double fact_value_at(int fact, int level_axis, int pos) const;

  nucla::PTDirectSmartPtr<VXOLAP::View> view_;
  // Set while this view brings its slice up: it names its facts then already, so that the slice groups its
  // records with their sums in the one pass instead of summing every cell again once the view is made.
  bool activating_ = false;
  TQuorinSlice* slice_ = nullptr;
  TViewDims* dims_;
  TViewFacts* facts_;
  int32_t hsize_ = -1;
  int32_t vsize_ = -1;
  int32_t hdrill_ = -1;
  int32_t vdrill_ = 1;
  notify_chain_t chain_;
  notify_view_t item_;
  std::string fact_fmt_;
  std::string percent_fmt_;
  std::string out_strings_[3];
  uint8_t design_flags_ = 0;
};

// The settings object a grid or chart publishes: it creates the view with that component as its owner.
class TQuorinViewSettings : public vcl::TPersistent {
  VCL_CLASS(TQuorinViewSettings, vcl::TPersistent)
  explicit TQuorinViewSettings(vcl::TComponent* owner);
  TQuorinView* view() const { return view_; }
  void Assign(vcl::TPersistent*) override {}
  vcl::TPersistent* GetOwner() const override { return view_->Owner(); }

 private:
  TQuorinView* view_;
};

}  // namespace Quorincube
