#pragma once
// TQuorinChart: a chart that owns one builder bound to itself and republishes the builder's properties; the
// chart package's entry points; reading a series back from its stored stream.
#include "chart/chart_builder.h"

namespace Quorincube {

class TQuorinChart : public vcl::TChart {
  VCL_CLASS(TQuorinChart, vcl::TChart)
  explicit TQuorinChart(vcl::TComponent* owner);
  ~TQuorinChart() override;

  TQuorinChartBuilder* builder() const { return builder_; }
  TQuorinViewSettings* get_view_settings() const { return builder_->ViewSettings(); }
  void set_v_settings(TQuorinViewSettings* s) { builder_->set_v_settings(s); }
  bool get_active() const { return builder_->get_active(); }
  void set_active(bool on) { builder_->active(on); }
  TDepthFacts* get_d_facts() const { return builder_->DepthFacts(); }
  void set_d_facts(TDepthFacts* f) { builder_->set_d_facts(f); }
  vcl::TChartSeries* get_src_series() const { return builder_->SrcSeries(); }
  void set_src_series(vcl::TChartSeries* s) { builder_->set_src_series(s); }
  TChartAxisType get_axis(int index) const { return builder_->get_axis(index); }
  void set_axis(int index, TChartAxisType v) { builder_->set_axis(index, v); }
  const std::string& get_s_fact() const { return builder_->SingleFact(); }
  void set_s_fact(const std::string& s) { builder_->set_s_fact(s); }

  void Loaded() override;
  static void Published(vcl::TPropList& p);

 private:
  TQuorinChartBuilder* builder_;
};

// Re-creates a stored series: class name, name (not applied), then its data. Only registered series classes
// are created.
vcl::TChartSeries* read_series(vcl::TReader* reader, vcl::TComponent* owner);
void register_series_classes();
vcl::TClass QChartClass();

namespace Qchartbuilder {
// Puts TQuorinChart on the "Quorin Cube" palette page (called by a design-time host).
void Register();
}  // namespace Qchartbuilder

}  // namespace Quorincube
