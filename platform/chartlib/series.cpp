/*
 * Keeps a chart series' points in parallel columns, moves them together, and publishes and copies
 * the series' settings. The Add methods all end in InsertPoint, which picks one index and writes
 * every column there; Delete, Clear, SortPoints and AssignValues likewise touch every column,
 * because index i must mean the same point in the value lists, labels, colours and null flags. A
 * change in a part such as the marks or a value list reaches the series through the part's
 * OnChange and goes on to the chart if there is one. Joining a chart, leaving it and outliving it
 * are handled by SetParentChart, the destructor and Notification.
 */
#include "chartlib/series.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "chartlib/chart.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/lists.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/format.h"

namespace vcl {

// ---- chart_base ----

void AssignPublished(TPersistent* dest, TPersistent* source) {
  // Walks the destination's properties and looks each one up by name in the source, so the two
  // objects may be of different classes. What the source lacks, or holds as another kind of
  // property, is passed over without an error.
  for (const TPropInfo* d : dest->ClassType()->Properties()) {
    // A component's name is its identity among its owner's components, not a setting to copy.
    if (d->Name == "Name" && dynamic_cast<TComponent*>(dest)) continue;
    const TPropInfo* s = GetPropInfo(source, d->Name);
    if (!s || s->PropType->Kind != d->PropType->Kind) continue;
    if (d->PropType->Kind == tkClass) {
      TObject* to = d->GetObj ? d->GetObj(dest) : nullptr;
      TObject* from = s->GetObj ? s->GetObj(source) : nullptr;
      auto* pto = dynamic_cast<TPersistent*>(to);
      auto* pfrom = dynamic_cast<TPersistent*>(from);
      // Owned parts are copied into; references to components are not a part of the copy.
      if (pto && pfrom && !dynamic_cast<TComponent*>(to) && !dynamic_cast<TComponent*>(from)) pto->Assign(pfrom);
    } else if (d->GetOrd && d->SetOrd && s->GetOrd) {
      // Values travel through the destination's setters, so a setter's side effects (a re-sort, a
      // repaint) happen here too. A property without a setter falls through all three branches and
      // keeps its value.
      d->SetOrd(dest, s->GetOrd(source));
    } else if (d->SetFloat && s->GetFloat) {
      d->SetFloat(dest, s->GetFloat(source));
    } else if (d->SetStr && s->GetStr) {
      d->SetStr(dest, s->GetStr(source));
    }
  }
}

// Copies by property when the source is of this object's class or a descendant of it; a null or
// unrelated source is left to the base class to deal with.
void TChartPersistent::Assign(TPersistent* source) {
  if (source && source->InheritsFrom(ClassType())) {
    AssignPublished(this, source);
    return;
  }
  TPersistent::Assign(source);
}

// A plain TPen has no Visible, so copying from one changes the pen settings and leaves this pen's
// visibility as it was.
void TChartPen::Assign(TPersistent* source) {
  TPen::Assign(source);
  if (auto* p = dynamic_cast<TChartPen*>(source)) SetVisible(p->Visible());
}

void TChartPen::Published(TPropList& p) {
  p.Add<TChartPen>("Visible", &TChartPen::Visible, &TChartPen::SetVisible).Default(1);
}

// The handler holds a bare pointer to the part and replaces the handler set before. The part must
// live at least as long as the object, which holds where the part owns it.
void LinkChange(TGraphicsObject* object, TChartPersistent* part) {
  object->OnChange = [part](TObject*) { part->Changed(); };
}

// ---- palette ----

TColor GetDefaultColor(int index) {
  static constexpr int32_t palette[16] = {
      0x0000FF,  // red
      0x008000,  // green
      0x00FFFF,  // yellow
      0xFF0000,  // blue
      0xFF00FF,  // fuchsia
      0x808000,  // teal
      0x0080FF,  // orange
      0x800000,  // navy
      0x000080,  // maroon
      0x00FF00,  // lime
      0x008080,  // olive
      0x800080,  // purple
      0xC0C0C0,  // silver
      0xFFFF00,  // aqua
      0x808080,  // gray
      0x000000,  // black
  };
  // In C++ the remainder takes the sign of the index, so a negative one needs the shift: 18 gives
  // 2 (yellow), while -1 gives -1 and then 15 (black).
  int i = index % 16;
  if (i < 0) i += 16;
  return palette[i];
}

// ---- value lists, marks, pointer ----

double TChartValueList::Total() const {
  // The start value must be 0.0: with an int 0 the sum would be cut to a whole number at each
  // step.
  return std::accumulate(Value.begin(), Value.end(), 0.0);
}
double TChartValueList::MinValue() const {
  // An empty list answers 0, since min_element would return the end iterator, which may not be
  // read.
  return Value.empty() ? 0 : *std::min_element(Value.begin(), Value.end());
}
double TChartValueList::MaxValue() const {
  return Value.empty() ? 0 : *std::max_element(Value.begin(), Value.end());
}

// The new order is stored before the sort because SortPoints reads it back. SortPoints picks its
// key itself, so when the charted value's list is ordered, changing the position's order leaves
// the points sorted by value.
void TChartValueList::SetOrder(TChartListOrder order) {
  if (order == order_) return;
  order_ = order;
  if (owner_) owner_->SortPoints();
  Changed();
}

void TChartValueList::Published(TPropList& p) {
  p.Add<TChartValueList>("DateTime", &TChartValueList::DateTime, ChartField(&TChartValueList::DateTime)).Default(0);
  p.Add<TChartValueList>("Multiplier", &TChartValueList::Multiplier, ChartField(&TChartValueList::Multiplier))
      .Stored([](TChartValueList* l) { return l->Multiplier != 1; });
  p.Add<TChartValueList>("Name", &TChartValueList::Name, nullptr);
  p.Add<TChartValueList>("Order", &TChartValueList::Order, &TChartValueList::SetOrder).Default(loNone);
}

TSeriesMarks::TSeriesMarks() : font_(std::make_unique<TFont>()), frame_(std::make_unique<TChartPen>()) {
  // Set before the handlers are linked, so this setup sends no change notice.
  font_->SetName("Arial");
  font_->SetColor(clBlack);
  LinkChange(font_.get(), this);
  LinkChange(frame_.get(), this);
}

void TSeriesMarks::Published(TPropList& p) {
  using M = TSeriesMarks;
  p.Add<M>("ArrowLength", &M::ArrowLength, ChartField(&M::ArrowLength)).Default(8);
  p.Add<M>("BackColor", &M::BackColor, ChartField(&M::BackColor)).Default(0x80FFFF);
  p.Add<M>("Clip", &M::Clip, ChartField(&M::Clip)).Default(0);
  // The object setters copy into the owned part instead of replacing it, so a pointer got from
  // Font() or Frame() stays good for the life of the marks.
  p.Add<M>(
      "Font", [](M* m) { return m->Font(); }, [](M* m, TFont* f) { m->Font()->Assign(f); });
  p.Add<M>(
      "Frame", [](M* m) { return m->Frame(); }, [](M* m, TChartPen* f) { m->Frame()->Assign(f); });
  p.Add<M>("Style", &M::Style, ChartField(&M::Style)).Default(smsLabel);
  p.Add<M>("Visible", &M::Visible, ChartField(&M::Visible)).Default(0);
}

TSeriesPointer::TSeriesPointer() : brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TChartPen>()) {
  LinkChange(brush_.get(), this);
  LinkChange(pen_.get(), this);
}

void TSeriesPointer::Published(TPropList& p) {
  using P = TSeriesPointer;
  p.Add<P>(
      "Brush", [](P* o) { return o->Brush(); }, [](P* o, TBrush* b) { o->Brush()->Assign(b); });
  p.Add<P>("Draw3D", &P::Draw3D, ChartField(&P::Draw3D)).Default(1);
  p.Add<P>("HorizSize", &P::HorizSize, ChartField(&P::HorizSize)).Default(4);
  p.Add<P>("InflateMargins", &P::InflateMargins, ChartField(&P::InflateMargins)).Default(1);
  p.Add<P>(
      "Pen", [](P* o) { return o->Pen(); }, [](P* o, TChartPen* b) { o->Pen()->Assign(b); });
  p.Add<P>("Style", &P::Style, ChartField(&P::Style)).Default(psRectangle);
  p.Add<P>("VertSize", &P::VertSize, ChartField(&P::VertSize)).Default(4);
  // Carries no default, unlike its neighbours: it starts false here, but some kinds, such as point
  // and bubble series, switch it on in their constructors.
  p.Add<P>("Visible", &P::Visible, ChartField(&P::Visible));
}

// ---- series ----

TChartSeries::TChartSeries(TComponent* owner) : TComponent(owner), marks_(std::make_unique<TSeriesMarks>()) {
  marks_->OnChange = [this] { Changed(); };
  // X and Y must be the first two lists, as InsertPoint writes them by name and fills the rest
  // from index 2. Both must also exist before SetOrder below, which runs SortPoints and so reads
  // the order of each.
  x_ = AddList("X");
  y_ = AddList("Y");
  x_->SetOrder(loAscending);
}

TChartSeries::~TChartSeries() {
  if (chart_) chart_->RemoveSeries(this);
}

// Lists added while there are points get a zero for each, so that all columns have one length. The
// returned pointer survives later additions, because the vector holds owning pointers and not the
// lists themselves.
TChartValueList* TChartSeries::AddList(const std::string& name) {
  auto list = std::make_unique<TChartValueList>(this, name);
  list->OnChange = [this] { Changed(); };
  for (size_t i = 0; i < labels_.size(); ++i) list->Value.push_back(0);
  lists_.push_back(std::move(list));
  return lists_.back().get();
}

void TChartSeries::Changed() {
  if (chart_) chart_->Changed();
}

TComponent* TChartSeries::GetParentComponent() const {
  return chart_;
}

// A parent that is no chart is ignored and the series stays where it is.
void TChartSeries::SetParentComponent(TComponent* value) {
  if (auto* chart = dynamic_cast<TCustomChart*>(value)) SetParentChart(chart);
}

// Joins the chart first: joining may give an uncoloured series a palette colour, and a stored
// colour read by the base call can then replace it.
void TChartSeries::ReadState(TReader* reader) {
  if (auto* chart = dynamic_cast<TCustomChart*>(reader->Parent())) SetParentChart(chart);
  TComponent::ReadState(reader);
}

void TChartSeries::SetParentChart(TCustomChart* chart) {
  if (chart == chart_) return;
  if (chart_) chart_->RemoveSeries(this);
  if (chart) {
    chart->series_.push_back(this);
    chart_ = chart;
    // Asks the chart to report its own end to Notification, which drops the pointer.
    chart->FreeNotification(this);
    // The series is already in the chart's list, so count - 1 is its own index: the third series
    // of a chart gets entry 2, yellow. The colour then counts as set and stays when the series
    // moves to another chart.
    if (color_ == clTeeColor) color_ = GetDefaultColor(chart->SeriesCount() - 1);
    chart->Changed();
  }
}

// Without this a freed chart would leave chart_ dangling, and the destructor would call
// RemoveSeries on it.
void TChartSeries::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == chart_) chart_ = nullptr;
}

// This setter and those below compare first, so that writing the same value again asks for no
// repaint.
void TChartSeries::SetActive(bool v) {
  if (v != active_) {
    active_ = v;
    Changed();
  }
}
void TChartSeries::SetColorEachPoint(bool v) {
  if (v != color_each_point_) {
    color_each_point_ = v;
    Changed();
  }
}
void TChartSeries::SetTitle(const std::string& v) {
  if (v != title_) {
    title_ = v;
    Changed();
  }
}
void TChartSeries::SetSeriesColor(TColor v) {
  if (v != color_) {
    color_ = v;
    Changed();
  }
}
void TChartSeries::SetShowInLegend(bool v) {
  if (v != show_in_legend_) {
    show_in_legend_ = v;
    Changed();
  }
}
void TChartSeries::SetVertAxis(TVertAxis v) {
  if (v != vert_axis_) {
    vert_axis_ = v;
    Changed();
  }
}
void TChartSeries::SetHorizAxis(THorizAxis v) {
  if (v != horiz_axis_) {
    horiz_axis_ = v;
    Changed();
  }
}
void TChartSeries::SetValueFormat(const std::string& v) {
  if (v != value_format_) {
    value_format_ = v;
    Changed();
  }
}
void TChartSeries::SetPercentFormat(const std::string& v) {
  if (v != percent_format_) {
    percent_format_ = v;
    Changed();
  }
}

// Falls back step by step: the point's own colour, the palette by index when the legend lists
// points, the series colour, and palette entry 0 for a series that has none yet. The index is not
// checked.
TColor TChartSeries::ValueColor(int i) const {
  TColor c = colors_[static_cast<size_t>(i)];
  if (c != clTeeColor) return c;
  if (LegendPerPoint()) return GetDefaultColor(i);
  return color_ == clTeeColor ? GetDefaultColor(0) : color_;
}

// Writes one point at the same index in every column and returns that index. Callers need the
// returned value to fill extra columns, since in an ordered series a new point is not necessarily
// the last.
int TChartSeries::InsertPoint(double x, double y, const std::string& label, TColor color, bool null) {
  // The first ordered list (the charted value's, else the position's) decides where the point goes.
  size_t at = labels_.size();
  TChartValueList* key = nullptr;
  double kv = 0;
  if (MandatoryValueList()->Order() != loNone)
    key = MandatoryValueList();
  else if (NotMandatoryValueList()->Order() != loNone)
    key = NotMandatoryValueList();
  if (key) {
    // The binary search relies on the key column being sorted already, which SortPoints and
    // earlier insertions see to. An upper bound puts a new point behind its equals: adding 2 to 1,
    // 2, 2, 3 gives index 3, so equal keys keep the order of adding.
    kv = key == x_ ? x : y;
    const auto& v = key->Value;
    if (key->Order() == loAscending)
      at = static_cast<size_t>(std::upper_bound(v.begin(), v.end(), kv) - v.begin());
    else
      at = static_cast<size_t>(std::upper_bound(v.begin(), v.end(), kv, std::greater<double>()) - v.begin());
  }
  if (at == labels_.size()) {
    // Appending, the usual case of a rebuild: no element moves.
    x_->Value.push_back(x);
    y_->Value.push_back(y);
    for (size_t l = 2; l < lists_.size(); ++l) lists_[l]->Value.push_back(0);
    labels_.push_back(label);
    colors_.push_back(color);
    nulls_.push_back(null ? 1 : 0);
    // Runs after every column has grown, so that an override can write to the lists at this index.
    FillExtra(static_cast<int>(at), x, y);
    Changed();
    return static_cast<int>(at);
  }
  // Every later point moves up by one, so indexes returned earlier for those points no longer
  // match.
  auto pos = static_cast<std::ptrdiff_t>(at);
  x_->Value.insert(x_->Value.begin() + pos, x);
  y_->Value.insert(y_->Value.begin() + pos, y);
  for (size_t l = 2; l < lists_.size(); ++l) lists_[l]->Value.insert(lists_[l]->Value.begin() + pos, 0);
  labels_.insert(labels_.begin() + pos, label);
  colors_.insert(colors_.begin() + pos, color);
  nulls_.insert(nulls_.begin() + pos, null ? 1 : 0);
  FillExtra(static_cast<int>(at), x, y);
  Changed();
  return static_cast<int>(at);
}

int TChartSeries::AddXY(double x, double y, const std::string& label, TColor color) {
  return InsertPoint(x, y, label, color, false);
}
// The point count serves as the position and goes through the same ordering: with X values 0, 1
// and 5, AddY uses X = 3 and the point lands at index 2.
int TChartSeries::AddX(double x, const std::string& label, TColor color) {
  return InsertPoint(x, Count(), label, color, false);
}
int TChartSeries::AddY(double y, const std::string& label, TColor color) {
  return InsertPoint(Count(), y, label, color, false);
}
int TChartSeries::Add(double value, const std::string& label, TColor color) {
  return YMandatory() ? AddY(value, label, color) : AddX(value, label, color);
}
// The stored 0 is a filler; the null flag makes ranges and totals skip it. The point still counts,
// so the next added value takes the following position.
int TChartSeries::AddNull(const std::string& label) {
  return YMandatory() ? InsertPoint(Count(), 0, label, clTeeColor, true)
                      : InsertPoint(0, Count(), label, clTeeColor, true);
}

void TChartSeries::Delete(int index) {
  // Checked before any column is touched, so a bad index leaves the points whole.
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  auto pos = static_cast<std::ptrdiff_t>(index);
  for (auto& l : lists_) l->Value.erase(l->Value.begin() + pos);
  labels_.erase(labels_.begin() + pos);
  colors_.erase(colors_.begin() + pos);
  nulls_.erase(nulls_.begin() + pos);
  Changed();
}

void TChartSeries::Clear() {
  if (labels_.empty()) return;
  for (auto& l : lists_) l->Value.clear();
  labels_.clear();
  colors_.clear();
  nulls_.clear();
  Changed();
}

// Sorts a list of indexes and then reorders every column by it. The key is chosen as in
// InsertPoint, and the two must agree or its binary search would run on an unsorted column.
// Ascending values 30, 10, 20 give the indexes 1, 2, 0, and each column takes its old elements in
// that sequence. The sort is stable, so equal keys keep their order.
void TChartSeries::SortPoints() {
  TChartValueList* key = nullptr;
  if (MandatoryValueList()->Order() != loNone)
    key = MandatoryValueList();
  else if (NotMandatoryValueList()->Order() != loNone)
    key = NotMandatoryValueList();
  if (!key || labels_.size() < 2) return;
  std::vector<size_t> idx(labels_.size());
  std::iota(idx.begin(), idx.end(), 0);
  const auto& v = key->Value;
  bool asc = key->Order() == loAscending;
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return asc ? v[a] < v[b] : v[a] > v[b]; });
  auto permute = [&](auto& col) {
    auto copy = col;
    for (size_t i = 0; i < idx.size(); ++i) col[i] = copy[idx[i]];
  };
  for (auto& l : lists_) permute(l->Value);
  permute(labels_);
  permute(colors_);
  permute(nulls_);
  Changed();
}

// Lists are matched by position, and those the source does not have are filled with zeros. A
// bubble series taking a line's points thus gets radius 0, which its Paint sizes by value.
void TChartSeries::AssignValues(TChartSeries* source) {
  Clear();
  size_t n = source->labels_.size();
  for (size_t l = 0; l < lists_.size(); ++l) {
    if (l < source->lists_.size())
      lists_[l]->Value = source->lists_[l]->Value;
    else
      lists_[l]->Value.assign(n, 0);
  }
  labels_ = source->labels_;
  colors_ = source->colors_;
  nulls_ = source->nulls_;
  Changed();
}

void TChartSeries::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TChartSeries*>(source);
  if (!s) {
    TComponent::Assign(source);
    return;
  }
  // Value lists keep their own settings across kinds (a horizontal bar orders its positions on Y, a vertical
  // one on X); only a series of the same kind takes them over.
  bool same_kind = s->ClassType() == ClassType();
  if (same_kind) {
    AssignPublished(this, s);
  } else {
    // Noted before the copy, which overwrites them, and put back afterwards.
    std::vector<TChartListOrder> orders;
    for (auto& l : lists_) orders.push_back(l->Order());
    AssignPublished(this, s);
    for (size_t l = 0; l < lists_.size(); ++l) lists_[l]->SetOrder(orders[l]);
  }
  // Points come last: the setters above may sort old points or even add some (a shape's corners),
  // and this replaces them all.
  AssignValues(s);
}

std::string TChartSeries::FormatValue(double v) const {
  return FormatFloat(value_format_, v);
}

// A share is the value's magnitude over the sum of magnitudes of the non-null points: for 30, -10
// and 60 the second has 10 of 100. A zero sum gives an empty share instead of a division by zero.
// Styles with a label fall back to the value or share when the label is empty.
std::string TChartSeries::MarkText(int i) const {
  double v = Value(i);
  double total = 0;
  for (int k = 0; k < Count(); ++k)
    if (!IsNull(k)) total += std::fabs(Value(k));
  std::string pct = total != 0 ? FormatFloat(percent_format_, std::fabs(v) * 100.0 / total) : "";
  const std::string& label = Labels(i);
  switch (marks_->Style) {
    case smsValue: return FormatValue(v);
    case smsPercent: return pct;
    case smsLabel: return label.empty() ? FormatValue(v) : label;
    case smsLabelPercent: return label.empty() ? pct : label + " " + pct;
    case smsLabelValue: return label.empty() ? FormatValue(v) : label + " " + FormatValue(v);
    case smsLegend: return label.empty() ? FormatValue(v) : label;
    case smsPercentTotal: return pct + " of " + FormatValue(total);
    case smsLabelPercentTotal: return (label.empty() ? "" : label + " ") + pct + " of " + FormatValue(total);
    case smsXValue: return FormatValue((*NotMandatoryValueList())[i]);
  }
  return FormatValue(v);
}

// Starts from the first non-null point rather than from zero, so a range far from zero is not
// stretched. When it returns false the four outputs are untouched, and overrides must test the
// result before reading them.
bool TChartSeries::CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const {
  bool any = false;
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) continue;
    double x = (*x_)[i], y = (*y_)[i];
    if (!any) {
      xmin = xmax = x;
      ymin = ymax = y;
      any = true;
    }
    xmin = std::min(xmin, x), xmax = std::max(xmax, x);
    ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
  return any;
}

void TChartSeries::Published(TPropList& p) {
  using S = TChartSeries;
  p.Add<S>("Active", &S::Active, &S::SetActive).Default(1);
  p.Add<S>("ColorEachPoint", &S::ColorEachPoint, &S::SetColorEachPoint).Default(0);
  p.Add<S>("HorizAxis", &S::HorizAxis, &S::SetHorizAxis).Default(aBottomAxis);
  p.Add<S>(
      "Marks", [](S* s) { return s->Marks(); }, [](S* s, TSeriesMarks* m) { s->Marks()->Assign(m); });
  p.Add<S>(
       "ParentChart", [](S* s) { return s->ParentChart(); }, [](S* s, TCustomChart* c) { s->SetParentChart(c); })
      .Stored(false);
  p.Add<S>("PercentFormat", &S::PercentFormat, &S::SetPercentFormat);
  p.Add<S>("SeriesColor", &S::SeriesColor, &S::SetSeriesColor);
  p.Add<S>("ShowInLegend", &S::ShowInLegend, &S::SetShowInLegend).Default(1);
  p.Add<S>("Title", &S::Title, &S::SetTitle);
  p.Add<S>("ValueFormat", &S::ValueFormat, &S::SetValueFormat);
  p.Add<S>("VertAxis", &S::VertAxis, &S::SetVertAxis).Default(aLeftAxis);
  p.Add<S>(
      "XValues", [](S* s) { return s->XValues(); }, [](S* s, TChartValueList* l) { s->XValues()->Assign(l); });
  p.Add<S>(
      "YValues", [](S* s) { return s->YValues(); }, [](S* s, TChartValueList* l) { s->YValues()->Assign(l); });
}

// Creates the copy from the object's actual class, so it is of the same kind. A failure on the way
// frees the half-made copy before the exception goes on.
TChartSeries* CloneChartSeries(TChartSeries* series) {
  auto* copy = As<TChartSeries>(series->ClassType()->Create(series->Owner()));
  try {
    // Copied before joining the chart, so that a source with a colour hands it over and no palette
    // colour is picked.
    copy->Assign(series);
    // Needed as a step of its own, because AssignPublished leaves out references to components,
    // the chart among them.
    copy->SetParentChart(series->ParentChart());
  } catch (...) {
    copy->Free();
    throw;
  }
  return copy;
}

}  // namespace vcl
