/*
 * Turns the cells of an OLAP view into the points of chart series. rebuild_chart does the work: it
 * fits the view to the axes in use, drops the series copied last time, prepares one series per
 * depth position or per fact, and fills them position by position. Notices from the view and from
 * the depth facts lead to it, and an update counter keeps it from running inside itself. Series
 * and charts can be freed by others, so the builder asks for free notifications and clears its
 * pointers when one arrives.
 */
#include "chart/chart_builder.h"

#include <algorithm>
#include <cmath>

#include "chartlib/series_kinds.h"
#include "components/base/exceptions.h"
#include "components/cube/quorin_cube.h"

namespace Quorincube {

// ---- TQChartSettings ----

TQChartSettings::TQChartSettings(vcl::TComponent* owner) : TQuorinViewSettings(owner) {
  // Both sizes start at 1, the value TQuorinChartBuilder::active gives an axis in use.
  view()->set_hsize(1);
  view()->set_vsize(1);
  view()->ActivateOnStart = false;
  view()->set_comp_tag("TQuorinChart");
}

// Copies slice, facts, start setting and the three design flags from other view settings. Whether
// the source view is active is not carried over. Any other source goes to the base class.
void TQChartSettings::Assign(vcl::TPersistent* source) {
  auto* view_settings = dynamic_cast<TQuorinViewSettings*>(source);
  if (!view_settings) return TQuorinViewSettings::Assign(source);
  TQuorinView* from = view_settings->view();
  TQuorinView* target = view();
  target->set_slice(from->Slice());
  target->Facts()->Assign(from->Facts());
  target->ActivateOnStart = from->ActivateOnStart;
  for (int flag : {0, 1, 2}) target->set_design_flag(flag, from->get_design_flag(flag));
}

// The getters and setters go straight to the view; the settings keep no second copy that could
// differ from it.
void TQChartSettings::Published(vcl::TPropList& p) {
  p.Add<TQChartSettings>(
      "Slice", [](TQChartSettings* s) { return s->view()->Slice(); },
      [](TQChartSettings* s, TQuorinSlice* v) { s->view()->set_slice(v); });
  p.Add<TQChartSettings>(
      "Facts", [](TQChartSettings* s) { return s->view()->Facts(); },
      [](TQChartSettings* s, TViewFacts* f) { s->view()->Facts()->Assign(f); });
  p.Add<TQChartSettings>(
       "ActivateOnStart", [](TQChartSettings* s) { return s->view()->ActivateOnStart; },
       [](TQChartSettings* s, bool v) { s->view()->ActivateOnStart = v; })
      .Default(0);
  const char* flags[3] = {"Transposed", "SuppressRows", "SuppressCols"};
  // The flag numbers follow the view's numbering, not the order of the names: Transposed is flag
  // 2, SuppressRows 0 and SuppressCols 1.
  const int bits[3] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    // A fresh constant for each pass, captured by value, because the lambdas outlive the loop.
    const int bit = bits[i];
    p.Add<TQChartSettings>(
         flags[i], [bit](TQChartSettings* s) { return s->view()->get_design_flag(bit); },
         [bit](TQChartSettings* s, bool v) { s->view()->set_design_flag(bit, v); })
        .Default(0);
  }
}

// ---- TDepthFact / TDepthFacts ----

TDepthFact::~TDepthFact() = default;

// Keeps the series twice, once as a plain component pointer, so that forget_series can compare
// addresses without using an object that is being destroyed. The change is reported last, when
// both pointers already agree.
void TDepthFact::SetSeries(vcl::TChartSeries* series) {
  if (series == series_) return;
  series_ = series;
  series_comp_ = series;
  if (series) {
    // The builder is reached through the collection's owner. With no collection or another owner,
    // no free notification is requested.
    if (auto* facts = dynamic_cast<TDepthFacts*>(Collection()))
      if (auto* builder = dynamic_cast<TQuorinChartBuilder*>(facts->GetOwner())) series->FreeNotification(builder);
  }
  changed_bits(nb_definition);
}

// The copy points at the same series as its source; the series itself is not cloned.
void TDepthFact::Assign(vcl::TPersistent* source) {
  TOLAPFieldItem::Assign(source);
  if (auto* other = dynamic_cast<TDepthFact*>(source)) SetSeries(other->Series());
}

void TDepthFact::Published(vcl::TPropList& p) {
  p.Add<TDepthFact>("Series", &TDepthFact::Series, &TDepthFact::SetSeries);
}

TDepthFacts::TDepthFacts(TQuorinChartBuilder* builder, TFieldsChangeHandler handler)
    : TDepthFactsBase(builder, std::move(handler)) {}

// Searches from the end, so the last fact wins when several name the same series. A null argument
// finds the last fact without a series.
TDepthFact* TDepthFacts::Find(const vcl::TChartSeries* series) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->Series() == series) return Items(i);
  return nullptr;
}

TDepthFact* TDepthFacts::Add(const std::string& name, vcl::TChartSeries* series) {
  // Adding the item and giving it a series would be two changes; the batch joins them.
  Updating batch(this, 0);
  TDepthFact* item = TDepthFactsBase::Add(name);
  item->SetSeries(series);
  return item;
}

// Active here means assigned. The series' own active switch is not looked at.
bool TDepthFacts::HasActiveSeries() const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Series()) return true;
  return false;
}

// Removes the points but leaves each series assigned to its fact.
void TDepthFacts::ClearValues() {
  for (int i = 0; i < Count(); ++i)
    if (vcl::TChartSeries* series = Items(i)->Series()) series->Clear();
}

// Offers the names of the view's facts. With an owner that is not a builder the list stays as it
// was.
void TDepthFacts::_get_possible_fieldnames(vcl::TStrings* list) {
  if (auto* builder = dynamic_cast<TQuorinChartBuilder*>(GetOwner()))
    builder->view()->Facts()->_get_field_list(list, true);
}

// ---- TQuorinChartBuilder ----

TQuorinChartBuilder::TQuorinChartBuilder(vcl::TComponent* owner)
    : TWRefComponent(owner),
      settings_(new TQChartSettings(this)),
      depth_facts_(new TDepthFacts(this, TFieldsChangeHandler(this, &TQuorinChartBuilder::facts_changed))),
      item_(this) {
  // The chain item connects the builder to the view; the test keeps it from being entered twice.
  if (!view()->chain().contains(&item_)) view()->chain().add(&item_);
  view()->set_hsize(1);
  view()->set_vsize(1);
  view()->ActivateOnStart = false;
}

TQuorinChartBuilder::~TQuorinChartBuilder() {
  // Leaving the chain comes first, so changes in the view no longer reach a builder that is being
  // taken apart.
  view()->chain().remove_item(&item_);
  if (chart_) chart_->RemoveFreeNotification(this);
  // The pointer is fetched before the settings are deleted, because the view is reached through
  // them.
  TQuorinView* chart_view = view();
  delete settings_;
  chart_view->Free();
  depth_facts_->Free();
}

void TQuorinChartBuilder::watch(vcl::TChartSeries* series) {
  if (series) series->FreeNotification(this);
}

// Closed while the builder, its view, the slice or the cube is still loading. A slice or cube that
// is not set does not close it.
bool TQuorinChartBuilder::gate_open() const {
  if (is_loading(this)) return false;
  TQuorinView* chart_view = view();
  if (is_loading(chart_view)) return false;
  if (TQuorinSlice* slice = chart_view->Slice()) {
    if (is_loading(slice)) return false;
    if (vcl::TComponent* cube = slice->Cube())
      if (is_loading(cube)) return false;
  }
  return true;
}

// Keeps the three axes consistent: index 0 is horizontal, 1 vertical and 2 depth, and other
// indexes are ignored. Setting one axis may change another. From horizontal, fact, vertical,
// setting axis 0 to ca_vertical gives vertical, fact, none: the dimension moves out of the depth
// axis.
void TQuorinChartBuilder::set_axis(int index, TChartAxisType v) {
  TChartAxisType* axes = axes_;
  if (index == 0 || index == 1) {
    const int self = index, other = 1 - index;
    // One of the two screen axes must show a dimension and the other the fact, so neither can be
    // switched off.
    if (v == ca_none) return;
    if (v == ca_vertical || v == ca_horizontal) {
      // A dimension on one screen axis leaves the fact for the other one.
      axes[other] = ca_fact;
      if (v == axes[2]) axes[2] = ca_none;
    } else {  // ca_fact
      // The fact changes places with what this axis showed: from horizontal, fact, vertical,
      // setting axis 0 to ca_fact gives fact, horizontal, vertical.
      if (axes[other] == ca_fact)
        axes[other] = axes[self];
      else if (axes[2] == ca_fact)
        axes[2] = ca_none;
    }
    if (axes[self] == v) return;
    axes[self] = v;
    rebuild_gated();
  } else if (index == 2) {
    // A dimension cannot be on a screen axis and on depth at once, so the two trade places: from
    // horizontal, fact, vertical, setting depth to ca_horizontal gives vertical, fact, horizontal.
    if (v == ca_vertical || v == ca_horizontal) {
      if (v == axes[0])
        axes[0] = axes[1] == ca_fact ? axes[2] : ca_fact;
      else if (v == axes[1])
        axes[1] = axes[0] == ca_fact ? axes[2] : ca_fact;
    }
    if (axes[2] == v) return;
    axes[2] = v;
    rebuild_gated();
  }
}

// An empty name is allowed: single_fact then settles on the first visible fact.
void TQuorinChartBuilder::set_s_fact(const std::string& name) {
  if (name == single_fact_name_) return;
  single_fact_name_ = name;
  rebuild_gated();
}

void TQuorinChartBuilder::set_src_series(vcl::TChartSeries* series) {
  if (series == src_series_) return;
  vcl::TChartSeries* old = src_series_;
  // The new series is stored before the old one is freed, so the removal notice for the old one no
  // longer matches and leaves the new pointer alone.
  src_series_ = series;
  src_comp_ = series;
  // Only a series the builder owns, such as the default one, is freed. A series of the form stays
  // with its owner.
  if (old && old->Owner() == this) old->Free();
  watch(series);
  rebuild_gated();
}

void TQuorinChartBuilder::set_chart(vcl::TCustomChart* chart) {
  if (chart == chart_) return;
  if (chart_ && chart_->Owner() != this) chart_->RemoveFreeNotification(this);
  chart_ = chart;
  chart_comp_ = chart;
  // A chart that is the builder's owner destroys the builder along with itself, so no notice is
  // requested from it.
  if (chart && chart != Owner()) chart->FreeNotification(this);
  rebuild_gated();
}

// Fits the view to the axes before switching it on or off. A dimension axis gets size 1 if one of
// the three chart axes shows it, otherwise 0: vertical, fact, none gives a horizontal size of 0
// and a vertical size of 1.
void TQuorinChartBuilder::active(bool on) {
  TQuorinView* chart_view = view();
  auto uses = [&](TChartAxisType t) { return axes_[0] == t || axes_[1] == t || axes_[2] == t; };
  const int hsize = uses(ca_horizontal) ? 1 : 0;
  if (hsize != chart_view->HSize()) {
    // The view is switched off before its size changes; the call near the end sets the state the
    // caller asked for.
    chart_view->set_active(false);
    chart_view->set_hsize(hsize);
  }
  const int vsize = uses(ca_vertical) ? 1 : 0;
  if (vsize != chart_view->VSize()) {
    chart_view->set_active(false);
    chart_view->set_vsize(vsize);
  }
  chart_view->set_active(on);
  if (on) chart_view->DimFlags(nullptr, 2, true);
}

// Runs an active view through active(true) again so that its sizes follow the chart axes. An
// inactive view stays inactive.
void TQuorinChartBuilder::rebuild_chart_view() {
  if (view()->get_active()) active(true);
}

// Only the call that brings the count to zero rebuilds: from 2, the first call does nothing more
// and the second rebuilds. A surplus call is held at zero, so it cannot unbalance a later pair.
void TQuorinChartBuilder::EndUpdate(bool rebuild) {
  if (--update_count_ < 0) update_count_ = 0;
  if (update_count_ == 0 && rebuild) rebuild_chart();
}

// The message tells the state found, not the one wanted: wanting an active view and finding it
// inactive throws msg_chart_inactive.
bool TQuorinChartBuilder::check_active_state(bool want, bool raise) const {
  const bool ok = view()->get_active() == want;
  if (!ok && raise) throw EOLAPResError(want ? msg_chart_inactive : msg_chart_active);
  return ok;
}

bool TQuorinChartBuilder::check_series_chart(bool raise) const {
  if (!chart_) return true;
  if (src_series_ && src_series_->ParentChart() != chart_) return true;
  for (int i = 0; i < depth_facts_->Count(); ++i) {
    vcl::TChartSeries* series = depth_facts_->Items(i)->Series();
    // The first depth series that sits on another chart decides the result: an exception with its
    // name, or false when raise is off.
    if (series && series->ParentChart() != chart_) {
      if (raise) throw OLAPException("Series '%s' has a different parent chart", {series->Name()});
      return false;
    }
  }
  return true;
}

// Every type but ca_horizontal looks on the vertical axis, so callers must pass an axis that holds
// a dimension, not the fact.
TViewDim* TQuorinChartBuilder::get_dim(TChartAxisType type, int pos, bool raise) const {
  return view()->Dims()->Find(type == ca_horizontal ? da_horizontal : da_vertical, pos, raise);
}

TViewFact* TQuorinChartBuilder::single_fact() {
  if (single_fact_name_.empty()) {
    // The chosen name is stored directly and not through set_s_fact, which would ask for a rebuild
    // while one may be running. Later calls then stay with this fact.
    TViewFact* first = view()->Facts()->get_visible(0);
    // Nothing visible: the lookup below reports the empty name instead of reading through a missing fact.
    if (first) single_fact_name_ = first->FieldName();
  }
  return view()->Facts()->Find(single_fact_name_, true);
}

void TQuorinChartBuilder::comp_changed(vcl::TComponent* provider, uint32_t bits) {
  // A view that reports its own destruction must not be read again, so this notice does not start
  // a rebuild.
  if (provider == view() && bits == nb_destroying) return;
  rebuild_chart();
}

// Called before and after a change. The first call throws while the view is active, which stops
// the change; the second redraws the chart.
void TQuorinChartBuilder::facts_changed(vcl::TObject*, uint32_t, bool before) {
  if (before)
    check_active_state(false, true);
  else
    rebuild_chart();
}

void TQuorinChartBuilder::forget_series(vcl::TComponent* series) {
  // Slots are emptied, not erased, so both lists keep matching indexes; drop_created_series skips
  // the empty ones.
  for (size_t i = 0; i < created_comp_.size(); ++i)
    if (created_comp_[i] == series) created_[i] = nullptr, created_comp_[i] = nullptr;
  if (series == src_comp_) src_series_ = nullptr, src_comp_ = nullptr;
  // Every depth fact that names the series forgets it, not only the last one; the collection hears of it
  // once, when none of them still points at the series.
  TOLAPFields::Updating batch(depth_facts_, 0);
  for (int i = 0; i < depth_facts_->Count(); ++i) {
    TDepthFact* depth_fact = depth_facts_->Items(i);
    if (depth_fact->series_component() == series) depth_fact->SetSeries(nullptr);
  }
}

void TQuorinChartBuilder::notification(vcl::TComponent* component, vcl::TOperation operation) {
  if (operation == vcl::opRemove) {
    // Entries are blanked in place because keep_series has handed out their indexes. kept_series
    // then returns null for a series that was freed.
    for (kept_t& kept : kept_)
      if (kept.component == component) kept = {nullptr, nullptr, false};
    // Compared through the component pointer, which needs no access to the chart while it is being
    // destroyed.
    if (component == chart_comp_) chart_ = nullptr, chart_comp_ = nullptr;
    forget_series(component);
  }
  TWRefComponent::notification(component, operation);
}

void TQuorinChartBuilder::loaded() {
  // The base call comes first: in the VCL it ends the loading state, and gate_open is false until
  // then.
  TWRefComponent::loaded();
  rebuild_gated();
}

vcl::TChartSeries* TQuorinChartBuilder::create_default_series() {
  // The builder is the owner, which later lets set_src_series free this series and makes
  // keep_series pass over it.
  auto* series = new vcl::TBarSeries(this);
  series->Marks()->Style = vcl::smsValue;
  series->SetParentChart(chart_);
  return series;
}

// The copy is entered in both lists at the same index and watched, so it can be dropped at the
// next rebuild or forgotten if someone else frees it.
vcl::TChartSeries* TQuorinChartBuilder::get_series_copy(vcl::TChartSeries* series) {
  vcl::TChartSeries* copy = vcl::CloneChartSeries(series);
  created_.push_back(copy);
  created_comp_.push_back(copy);
  watch(copy);
  // Switched off before it joins the chart; rebuild_chart switches it on once it has its points.
  copy->SetActive(false);
  copy->SetParentChart(chart_);
  return copy;
}

void TQuorinChartBuilder::drop_created_series() {
  std::vector<vcl::TChartSeries*> list;
  // The list is moved to a local first. Each Free sends a notice back to forget_series, which
  // searches created_ and must not change the list being walked. The same notice clears the depth
  // facts that used the copy.
  list.swap(created_);
  created_comp_.clear();
  for (vcl::TChartSeries* series : list)
    if (series) series->Free();
}

void TQuorinChartBuilder::delete_all_series() {
  drop_created_series();
  if (!chart_) return;
  const int count = chart_->SeriesCount();
  // Each pass removes the series at index 0, so the index never moves. The count taken beforehand
  // bounds the loop, and the chart is tested again because freeing a series can have side effects.
  for (int i = 0; i < count && chart_ && chart_->SeriesCount() > 0; ++i) {
    vcl::TChartSeries* series = chart_->Series(0);
    auto kept = std::find_if(kept_.begin(), kept_.end(), [series](const kept_t& k) { return k.series == series; });
    if (kept == kept_.end()) {
      series->Free();
      continue;
    }
    // The form's own series while a load may yet be refused: off the chart, forgotten as if freed.
    forget_series(kept->component);
    series->SetParentChart(nullptr);
    kept->taken_off = true;
  }
}

// Returns the index under which kept_series finds the series again, the same one if it is already
// kept. Null, a series the builder owns and a copy made by it give -1, because they are not the
// form's.
int32_t TQuorinChartBuilder::keep_series(vcl::TChartSeries* series) {
  if (!series || series->Owner() == this) return -1;
  if (std::find(created_.begin(), created_.end(), series) != created_.end()) return -1;
  for (size_t i = 0; i < kept_.size(); ++i)
    if (kept_[i].series == series) return static_cast<int32_t>(i);
  watch(series);
  kept_.push_back({series, series, false});
  return static_cast<int32_t>(kept_.size() - 1);
}

// Accepts the -1 of keep_series and any other index out of range, and answers null for them.
vcl::TChartSeries* TQuorinChartBuilder::kept_series(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= kept_.size()) return nullptr;
  return kept_[static_cast<size_t>(index)].series;
}

void TQuorinChartBuilder::end_keeping(bool went_through) {
  std::vector<kept_t> kept;
  // Emptying kept_ first means that notices sent by the frees below find nothing in it, so the
  // list being walked stays unchanged.
  kept.swap(kept_);
  for (const kept_t& entry : kept) {
    vcl::TChartSeries* series = entry.series;
    // Taken off by the file's block and not taken up again since: what reading the block frees.
    if (!series || !entry.taken_off || series->ParentChart() || series == src_series_ || depth_facts_->Find(series))
      continue;
    // A load that went through frees the series it replaced; a refused one puts them back on the
    // chart.
    if (went_through)
      series->Free();
    else
      series->SetParentChart(chart_);
  }
}

// Makes one series for each position of the depth dimension. The source series serves the first
// and copies serve the rest: three positions give the source, two copies and default colours 0, 1
// and 2.
void TQuorinChartBuilder::build_dim_series(TViewDim* dim, std::vector<vcl::TChartSeries*>& list) {
  const int count = view()->length(dim->Axis());
  for (int i = 0; i < count; ++i) {
    vcl::TChartSeries* series = i == 0 ? src_series_ : get_series_copy(src_series_);
    list.push_back(series);
    series->SetSeriesColor(vcl::GetDefaultColor(i));
    series->Clear();
    series->SetTitle(dim->GetStrValue(i));
  }
}

void TQuorinChartBuilder::build_facts_series() {
  TOLAPFields::Updating batch(depth_facts_, 1);
  TViewFacts* view_facts = view()->Facts();
  if (depth_facts_->Count() > 0) {
    depth_facts_->assign_parent(view_facts);
    for (int i = 0; i < depth_facts_->Count(); ++i) {
      TDepthFact* depth_fact = depth_facts_->Items(i);
      TViewFact* fact = depth_fact->view_fact();
      // Copies from the last rebuild are gone and their facts were cleared with them, so visible
      // facts without a series get a new copy here. Series set by the user stay. A name with no
      // fact in the view is skipped.
      if (!depth_fact->Series() && fact && fact->Visible()) depth_fact->SetSeries(get_series_copy(src_series_));
    }
  } else {
    // Invisible facts get no series of their own until they are shown.
    for (int i = 0; i < view_facts->Count(); ++i) {
      vcl::TChartSeries* series = nullptr;
      // The first fact takes the source series even when hidden, so the source stays tied to the
      // first entry.
      if (i == 0)
        series = src_series_;
      else if (view_facts->Items(i)->Visible())
        series = get_series_copy(src_series_);
      depth_facts_->Add(view_facts->Items(i)->FieldName(), series);
    }
    depth_facts_->assign_parent(view_facts);
  }
}

void TQuorinChartBuilder::init_facts_series(std::vector<TDepthFact*>& list) {
  build_facts_series();
  for (int i = 0; i < depth_facts_->Count(); ++i) {
    TDepthFact* depth_fact = depth_facts_->Items(i);
    TViewFact* fact = depth_fact->view_fact();
    vcl::TChartSeries* series = depth_fact->Series();
    if (!fact || !series) continue;
    series->SetActive(false);
    series->SetColorEachPoint(false);
    series->Clear();
    // A hidden fact has its series emptied and switched off above but is left out of the list, so
    // it is neither filled nor shown.
    if (!fact->Visible()) continue;
    // The colour goes by position among all depth facts. With the second of three hidden, the
    // others get colours 0 and 2, so a fact keeps its colour when another is hidden.
    series->SetSeriesColor(vcl::GetDefaultColor(i));
    series->SetTitle(fact->Caption().empty() ? fact->FieldName() : fact->Caption());
    list.push_back(depth_fact);
  }
}

void TQuorinChartBuilder::init_axis_caption(TViewDim* x_dim) {
  std::string fact_text;
  // With facts on the depth axis there is no single fact to name, so the fact side gets an empty
  // title.
  if (axes_[2] != ca_fact) {
    TViewFact* fact = single_fact();
    fact_text = fact->Caption().empty() ? fact->FieldName() : fact->Caption();
  }
  std::string dim_text;
  if (x_dim) dim_text = x_dim->Caption().empty() ? x_dim->FieldName() : x_dim->Caption();
  // The left and right axes belong to the vertical chart axis, top and bottom to the horizontal
  // one; the opposite sides get equal texts.
  const bool fact_left = axes_[1] == ca_fact;
  chart_->LeftAxis()->Title()->Caption = fact_left ? fact_text : dim_text;
  chart_->TopAxis()->Title()->Caption = fact_left ? dim_text : fact_text;
  chart_->RightAxis()->Title()->Caption = chart_->LeftAxis()->Title()->Caption;
  chart_->BottomAxis()->Title()->Caption = chart_->TopAxis()->Title()->Caption;
}

// Adds one point to every series for each position of x_dim. In fact mode the series differ by
// fact, otherwise by position on the other view axis.
void TQuorinChartBuilder::fill_series(TViewDim* x_dim, const std::vector<vcl::TChartSeries*>& series,
                                      const std::vector<TViewFact*>& facts, bool fact_mode) {
  const TDimAxis axis = x_dim->Axis();
  TViewFact* single = fact_mode ? nullptr : single_fact();
  const int count = static_cast<int>(series.size());
  const int len = view()->length(axis);
  for (int p = 0; p < len; ++p) {
    const std::string label = x_dim->GetStrValue(p);
    for (int s = 0; s < count; ++s) {
      // Series s stands for position s on the other view axis, or for a fact, which is read at
      // position 0. With x_dim horizontal, p = 2 and s = 1, the cell is column 2, row 1; in fact
      // mode it is column 2, row 0 of fact 1.
      const int other = fact_mode ? 0 : s;
      const int col = axis == da_horizontal ? p : other;
      const int row = axis == da_vertical ? p : other;
      TViewFact* fact = fact_mode ? facts[static_cast<size_t>(s)] : single;
      TCellType type;
      const double value = fact->GetValue(col, row, type, psNone);
      vcl::TChartSeries* target = series[static_cast<size_t>(s)];
      // A cell without a number still adds a null point, so point p means the same label in every
      // series. Numbers go in as X when the horizontal chart axis shows the fact, otherwise as Y.
      if (std::isnan(value))
        target->AddNull(label);
      else if (axes_[0] == ca_fact)
        target->AddX(value, label, vcl::clTeeColor);
      else
        target->AddY(value, label, vcl::clTeeColor);
    }
  }
}

void TQuorinChartBuilder::rebuild_chart() {
  // Nothing to draw without a chart or facts, and nothing to do during an update or a load.
  if (update_count_ > 0 || is_loading(this) || !chart_ || view()->Facts()->Count() == 0) return;
  TActionWaitEvent wait;
  if (TQuorinSlice* slice = view()->Slice())
    if (auto* cube = dynamic_cast<TQuorinCube*>(slice->Cube())) wait = cube->wait_event();
  ActionWorking busy(this, wat_chart_rebuild, wait, false);
  // Raised for the whole rebuild, because the steps below change series and depth facts, and their
  // notices would call this method again. Ender lowers it on every way out, exceptions included,
  // without starting another rebuild.
  ++update_count_;
  struct Ender {
    TQuorinChartBuilder* b;
    // NOLINTNEXTLINE(bugprone-exception-escape): EndUpdate(false) only counts down, it cannot throw
    ~Ender() { b->EndUpdate(false); }
  } ender{this};

  TQuorinView* chart_view = view();
  int hwidth = chart_view->get_width(da_horizontal), vwidth = chart_view->get_width(da_vertical);
  if (chart_view->get_active() && (hwidth || vwidth)) busy.start();
  rebuild_chart_view();
  // Read again because rebuild_chart_view may have changed the view's sizes.
  hwidth = chart_view->get_width(da_horizontal);
  vwidth = chart_view->get_width(da_vertical);
  if (chart_view->get_active() && (hwidth || vwidth)) busy.start();
  // The old copies and points go before the test below, so a view that is inactive or empty leaves
  // an empty chart and not outdated values.
  drop_created_series();
  if (src_series_) src_series_->Clear();
  depth_facts_->ClearValues();
  if (!chart_view->get_active() || (hwidth == 0 && vwidth == 0)) return;
  busy.start();
  check_series_chart(true);

  const bool fact_mode = axes_[2] == ca_fact;
  // The points run along the dimension on whichever screen axis does not show the fact.
  const TChartAxisType x_type = axes_[0] == ca_fact ? axes_[1] : axes_[0];
  TViewDim* x_dim = get_dim(x_type, 0, false);
  if (!x_dim) return;
  if (!src_series_) {
    src_series_ = create_default_series();
    src_comp_ = src_series_;
    watch(src_series_);
    src_series_->Clear();
  }
  src_series_->SetParentChart(chart_);
  // Series are switched off while their points change and switched on again at the end.
  src_series_->SetActive(false);
  for (int i = 0; i < depth_facts_->Count(); ++i)
    if (vcl::TChartSeries* series = depth_facts_->Items(i)->Series()) series->SetActive(false);
  src_series_->SetColorEachPoint(false);

  std::vector<vcl::TChartSeries*> list;
  std::vector<TViewFact*> facts;
  if (fact_mode) {
    std::vector<TDepthFact*> depth;
    init_facts_series(depth);
    for (TDepthFact* depth_fact : depth) {
      list.push_back(depth_fact->Series());
      facts.push_back(depth_fact->view_fact());
    }
  } else if (hwidth && vwidth && (axes_[2] == ca_horizontal || axes_[2] == ca_vertical)) {
    // A depth dimension needs positions on both view axes; if either is empty, the branch below
    // draws a single series.
    build_dim_series(get_dim(axes_[2], 0, true), list);
  } else {
    // One fact and no depth: the source series alone carries the values and takes the fact's
    // caption as title.
    list.push_back(src_series_);
    TViewFact* fact = single_fact();
    src_series_->SetTitle(fact->Caption().empty() ? fact->FieldName() : fact->Caption());
  }
  // A single series gets a colour per point; several keep one colour each so they can be told
  // apart.
  if (!list.empty() && !fact_mode) list.front()->SetColorEachPoint(list.size() == 1);
  init_axis_caption(x_dim);
  fill_series(x_dim, list, facts, fact_mode);
  // Switched on only after all are filled, from the last to the first.
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->SetActive(true);
}

void TQuorinChartBuilder::Published(vcl::TPropList& p) {
  p.Add<TQuorinChartBuilder>(
      "ViewSettings", [](TQuorinChartBuilder* b) { return static_cast<TQuorinViewSettings*>(b->ViewSettings()); },
      &TQuorinChartBuilder::set_v_settings);
  const char* names[3] = {"HorizontalAxis", "VerticalAxis", "DepthAxis"};
  // A dimension across, the fact as height and the second dimension in depth. In VCL streaming a
  // value equal to its default is not stored, so these must match the values axes_ starts with.
  const int defaults[3] = {ca_horizontal, ca_fact, ca_vertical};
  for (int i = 0; i < 3; ++i)
    p.Add<TQuorinChartBuilder>(
         names[i], [i](TQuorinChartBuilder* b) { return b->get_axis(i); },
         [i](TQuorinChartBuilder* b, TChartAxisType v) { b->set_axis(i, v); })
        .Default(defaults[i]);
  p.Add<TQuorinChartBuilder>("SingleFact", &TQuorinChartBuilder::SingleFact, &TQuorinChartBuilder::set_s_fact);
  p.Add<TQuorinChartBuilder>("Chart", &TQuorinChartBuilder::Chart, &TQuorinChartBuilder::set_chart);
  p.Add<TQuorinChartBuilder>("SrcSeries", &TQuorinChartBuilder::SrcSeries, &TQuorinChartBuilder::set_src_series);
  p.Add<TQuorinChartBuilder>("DepthFacts", &TQuorinChartBuilder::DepthFacts, &TQuorinChartBuilder::set_d_facts);
}

}  // namespace Quorincube
