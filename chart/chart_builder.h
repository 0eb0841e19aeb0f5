#pragma once
// TQuorinChartBuilder feeds a pivot view to a chart. It owns its own view (through TQChartSettings), listens to
// that view's chain, and on every change drops the series it generated and builds the chart's series again:
// one series per fact, one per member of a depth dimension, or the source series alone. Three axis slots decide
// which view axis feeds the points (X), which one the series, and where the facts go.
#include <cstdint>
#include <string>
#include <vector>

#include "chartlib/chart.h"
#include "components/base/enums.h"
#include "components/base/fields.h"
#include "components/base/notify.h"
#include "components/view/quorin_view.h"

namespace Quorincube {

class TQuorinChartBuilder;

// The builder's item in its view's chain; its data block is the chart's state in the cube metadata.
class notify_chart_t : public notify_item_t {
 public:
  explicit notify_chart_t(TQuorinChartBuilder* builder);
  void changed(vcl::TComponent* provider, uint32_t bits) override;
  void _read_component(vcl::TReader* reader) override;
  void _write_component(vcl::TWriter* writer) override;
  std::string _get_tag() override { return "TQuorinChart"; }
  bool _is_tag(const std::string& tag) override;
  void _check_restored() override;
  void _save_state(vcl::TWriter* writer) override;
  void _restore_state(vcl::TReader* reader) override;
  void _state_dropped(bool went_through) override;

 private:
  void write_block(vcl::TWriter* writer);
  void restore_state(vcl::TReader* reader);
  // The block; `restoring` gives back a kept state, `own_source` (when set) is then the source series itself, in
  // place of a copy of the stored one.
  void read_block(vcl::TReader* reader, bool restoring, vcl::TChartSeries* own_source);
  TQuorinChartBuilder* builder_;
};

// The view settings a chart publishes; the builder manages the view's sizes itself.
class TQChartSettings : public TQuorinViewSettings {
  VCL_CLASS(TQChartSettings, TQuorinViewSettings)
  explicit TQChartSettings(vcl::TComponent* owner);
  void Assign(vcl::TPersistent* source) override;
  static void Published(vcl::TPropList& p);
};

class TDepthFact : public TOLAPFieldItem {
  VCL_CLASS(TDepthFact, TOLAPFieldItem)
  explicit TDepthFact(vcl::TCollection* collection) : TOLAPFieldItem(collection) {}
  ~TDepthFact() override;
  vcl::TChartSeries* Series() const { return series_; }
  // The series as a component, taken while it was whole: removal notices arrive mid-destruction.
  vcl::TComponent* series_component() const { return series_comp_; }
  void SetSeries(vcl::TChartSeries* series);
  TViewFact* view_fact() const { return dynamic_cast<TViewFact*>(parent_item); }
  void Assign(vcl::TPersistent* source) override;
  static void Published(vcl::TPropList& p);

 private:
  vcl::TChartSeries* series_ = nullptr;
  vcl::TComponent* series_comp_ = nullptr;
};

using TDepthFactsBase = TOLAPFieldsBase<TDepthFact, TQuorinChartBuilder>;
class TDepthFacts : public TDepthFactsBase {
  VCL_CLASS(TDepthFacts, TOLAPFields)
  TDepthFacts(TQuorinChartBuilder* builder, TFieldsChangeHandler handler);
  using TDepthFactsBase::Add;
  using TDepthFactsBase::Find;
  TDepthFact* Find(const vcl::TChartSeries* series) const;
  TDepthFact* Add(const std::string& name, vcl::TChartSeries* series);
  bool HasActiveSeries() const;
  void ClearValues();
  void _get_possible_fieldnames(vcl::TStrings* list) override;
};

class TQuorinChartBuilder : public TWRefComponent {
  VCL_CLASS(TQuorinChartBuilder, TWRefComponent)
  explicit TQuorinChartBuilder(vcl::TComponent* owner);
  ~TQuorinChartBuilder() override;

  TQChartSettings* ViewSettings() const { return settings_; }
  TQuorinView* view() const { return settings_->view(); }
  void set_v_settings(TQuorinViewSettings* s) { settings_->Assign(s); }
  TChartAxisType get_axis(int index) const { return axes_[index]; }
  void set_axis(int index, TChartAxisType v);
  const std::string& SingleFact() const { return single_fact_name_; }
  void set_s_fact(const std::string& name);
  vcl::TCustomChart* Chart() const { return chart_; }
  void set_chart(vcl::TCustomChart* chart);
  vcl::TChartSeries* SrcSeries() const { return src_series_; }
  void set_src_series(vcl::TChartSeries* series);
  TDepthFacts* DepthFacts() const { return depth_facts_; }
  void set_d_facts(TDepthFacts* facts) { depth_facts_->Assign(facts); }

  void active(bool on);
  bool get_active() const { return view()->get_active(); }
  void rebuild_chart();
  void rebuild_chart_view();
  void EndUpdate(bool rebuild);
  bool check_active_state(bool active, bool raise) const;
  bool check_series_chart(bool raise) const;
  TViewDim* get_dim(TChartAxisType type, int pos, bool raise) const;
  TViewFact* single_fact();
  void comp_changed(vcl::TComponent* provider, uint32_t bits);
  void facts_changed(vcl::TObject* sender, uint32_t bits, bool before);
  void notification(vcl::TComponent* component, vcl::TOperation operation) override;
  void loaded() override;

  vcl::TChartSeries* create_default_series();
  vcl::TChartSeries* get_series_copy(vcl::TChartSeries* series);
  void drop_created_series();
  void delete_all_series();

  // While a cube file is read into the form, the load may yet be refused: the form's own series (those the builder
  // neither made nor owns) that reading a chart block frees are then only taken off the chart and forgotten, so that
  // a refusal can give back the very objects. keep_series puts one on the list for the time of the load and answers
  // its index there (-1 for nil or a series of the builder's making); kept_series answers the series of an index,
  // nil once it is gone. end_keeping ends the load: when it went through, the series taken off are freed, as
  // reading the block would have done; when it was refused, nothing is freed, and a series taken off that no
  // restored state put back returns to the chart.
  int32_t keep_series(vcl::TChartSeries* series);
  vcl::TChartSeries* kept_series(int32_t index) const;
  void end_keeping(bool went_through);
  // True when the gate lets a rebuild through: nothing up the chains is loading.
  bool gate_open() const;

  const std::vector<vcl::TChartSeries*>& generated_series() const { return created_; }
  notify_chart_t& item() { return item_; }
  int update_count() const { return update_count_; }
  static void Published(vcl::TPropList& p);

 private:
  void rebuild_gated() {
    if (gate_open()) rebuild_chart();
  }
  void watch(vcl::TChartSeries* series);
  // What the removal of a series makes the builder forget: its generated entry, the source series, depth facts.
  void forget_series(vcl::TComponent* series);
  void build_dim_series(TViewDim* dim, std::vector<vcl::TChartSeries*>& list);
  void build_facts_series();
  void init_facts_series(std::vector<TDepthFact*>& list);
  void init_axis_caption(TViewDim* x_dim);
  void fill_series(TViewDim* x_dim, const std::vector<vcl::TChartSeries*>& series, const std::vector<TViewFact*>& facts,
                   bool fact_mode);

  TQChartSettings* settings_;
  std::string single_fact_name_;
  vcl::TChartSeries* src_series_ = nullptr;
  TDepthFacts* depth_facts_;
  vcl::TCustomChart* chart_ = nullptr;
  notify_chart_t item_;
  std::vector<vcl::TChartSeries*> created_;
  std::vector<vcl::TComponent*> created_comp_;  // the same, as components (removal notices come mid-destruction)
  vcl::TComponent* src_comp_ = nullptr;
  struct kept_t {
    vcl::TChartSeries* series;
    vcl::TComponent* component;  // the same (removal notices come mid-destruction)
    bool taken_off;
  };
  std::vector<kept_t> kept_;
  vcl::TComponent* chart_comp_ = nullptr;
  int32_t update_count_ = 0;
  TChartAxisType axes_[3] = {ca_horizontal, ca_fact, ca_vertical};
};

}  // namespace Quorincube
