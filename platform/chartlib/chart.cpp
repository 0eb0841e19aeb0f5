/*
 * Keeps a chart's parts, published properties, series list and mouse zoom, and gives the painter
 * its scene-to-canvas helpers. Change notices climb from a font or pen to its part and then to the
 * chart, which repaints unless it is being destroyed. Paint copies what Draw laid out into the
 * shown_ fields; zooming and panning work from those, so they need a painted plot first. New
 * ranges go through ShowRanges, which stores them and asks for another paint. In the painter,
 * UseAxesOf picks the ranges that CalcX and CalcY read, and the shape helpers pass scene points
 * through View before they reach the canvas.
 */
#include "chartlib/chart.h"

#include <algorithm>
#include <cmath>

#include "chartlib/series_kinds.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/format.h"

namespace vcl {

// ---- ranges ----

TAxisRange CalcAxisRange(double min, double max, int max_ticks) {
  TAxisRange r;
  // NaN, infinite or reversed limits fall back to 0..1, so the logarithm below gets a finite span.
  if (!std::isfinite(min) || !std::isfinite(max) || min > max) min = 0, max = 1;
  if (min == max) {
    // A single value needs some width around it: 5 becomes 2.5..7.5, and 0, which has no size to
    // halve, becomes -1..1.
    double d = min == 0 ? 1 : std::fabs(min) / 2;
    min -= d, max += d;
  }
  // Zero or a negative count would make the division below meaningless.
  max_ticks = std::max(1, max_ticks);
  double raw = (max - min) / max_ticks;
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  // The factor 10 catches raw steps above 5 times the power: a raw step of 7 has power 1 and ends
  // at 10.
  for (double f : {1.0, 2.0, 5.0, 10.0}) {
    step = f * mag;
    // The tiny slack keeps a raw step that equals a candidate except for rounding from jumping to
    // the next larger one.
    if (step >= raw * (1 - 1e-9)) break;
  }
  // The 1e-9 absorbs division error: 0.3 / 0.1 comes out just under 3, and a plain floor would
  // start the axis one step too low. The ceiling below has the same guard the other way.
  double lo = std::floor(min / step + 1e-9) * step;
  double hi = std::ceil(max / step - 1e-9) * step;
  r.Min = lo, r.Max = hi, r.Increment = step;
  // The quotient is whole but for rounding error, so it is rounded; cutting it off could lose the
  // last tick.
  int n = static_cast<int>(std::lround((hi - lo) / step));
  for (int i = 0; i <= n; ++i) {
    // Multiplying from lo, instead of adding step again and again, keeps the error from building
    // up along the axis.
    double t = lo + i * step;
    // A tick meant to be zero can come out as a tiny remainder, which would make an ugly label.
    if (std::fabs(t) < step * 1e-9) t = 0;
    r.Ticks.push_back(t);
  }
  return r;
}

// Keeps (100 - percent) percent of each channel, cut to a whole number: 224 darkened by 15 gives
// 224 * 85 / 100 = 190. Expects percent within 0..100, as other values would leave the byte range.
TColor DarkerColor(TColor color, int percent) {
  // System colours such as clBtnFace hold an index and not channels, so they are resolved first.
  int32_t rgb = ColorToRGB(color);
  auto dim = [percent](int v) { return v * (100 - percent) / 100; };
  return RGB(static_cast<BYTE>(dim(GetRValue(rgb))), static_cast<BYTE>(dim(GetGValue(rgb))),
             static_cast<BYTE>(dim(GetBValue(rgb))));
}

// ---- parts ----

namespace {
std::unique_ptr<TFont> MakeFont(TChartPersistent* part, TColor color = clBlack, int size = 8) {
  auto f = std::make_unique<TFont>();
  f->SetName("Arial");
  f->SetColor(color);
  f->SetSize(size);
  // Linked last, so that the defaults set above are not reported to a part that is still being
  // constructed.
  LinkChange(f.get(), part);
  return f;
}
std::unique_ptr<TChartPen> MakePen(TChartPersistent* part, TColor color = clBlack, TPenStyle style = psSolid) {
  auto p = std::make_unique<TChartPen>();
  p->SetColor(color);
  p->SetStyle(style);
  LinkChange(p.get(), part);
  return p;
}
template <class C>
auto FontProp(TFont* (C::*get)() const) {
  return [get](C* c, TFont* f) { (c->*get)()->Assign(f); };
}
template <class C>
auto PenProp(TChartPen* (C::*get)() const) {
  return [get](C* c, TChartPen* f) { (c->*get)()->Assign(f); };
}
}  // namespace

TChartTitle::TChartTitle() : font_(MakeFont(this, clBlue)) {}

void TChartTitle::Published(TPropList& p) {
  using T = TChartTitle;
  // In VCL streaming a property equal to its default is not written. The value given to Default
  // must therefore match the member's starting value, here and in the other Published methods, or
  // a setting could be lost on saving and loading.
  p.Add<T>("Alignment", &T::Alignment, ChartField(&T::Alignment)).Default(ctaCenter);
  p.Add<T>("Caption", &T::Caption, ChartField(&T::Caption));
  p.Add<T>("Font", &T::Font, FontProp(&T::Font));
  p.Add<T>("Visible", &T::Visible, ChartField(&T::Visible)).Default(1);
}

TChartAxisTitle::TChartAxisTitle() : font_(MakeFont(this, clBlack)) {}

void TChartAxisTitle::Published(TPropList& p) {
  using T = TChartAxisTitle;
  p.Add<T>("Angle", &T::Angle, ChartField(&T::Angle)).Default(0);
  p.Add<T>("Caption", &T::Caption, ChartField(&T::Caption));
  p.Add<T>("Font", &T::Font, FontProp(&T::Font));
}

TChartAxis::TChartAxis()
    : title_(std::make_unique<TChartAxisTitle>()),
      labels_font_(MakeFont(this)),
      grid_(MakePen(this, clGray, psDot)),
      axis_(MakePen(this, clBlack)) {
  // The axis title is a part inside a part: its changes are passed to the axis, which passes them
  // to the chart.
  title_->OnChange = [this] { Changed(); };
}

void TChartAxis::Published(TPropList& p) {
  using A = TChartAxis;
  p.Add<A>("Automatic", &A::Automatic, ChartField(&A::Automatic)).Default(1);
  p.Add<A>("Axis", &A::Axis, PenProp(&A::Axis));
  p.Add<A>("Grid", &A::Grid, PenProp(&A::Grid));
  p.Add<A>("Increment", &A::Increment, ChartField(&A::Increment));
  p.Add<A>("Inverted", &A::Inverted, ChartField(&A::Inverted)).Default(0);
  p.Add<A>("Labels", &A::Labels, ChartField(&A::Labels)).Default(1);
  p.Add<A>("LabelsAngle", &A::LabelsAngle, ChartField(&A::LabelsAngle)).Default(0);
  p.Add<A>("LabelsFont", &A::LabelsFont, FontProp(&A::LabelsFont));
  p.Add<A>("Maximum", &A::Maximum, ChartField(&A::Maximum));
  p.Add<A>("Minimum", &A::Minimum, ChartField(&A::Minimum));
  p.Add<A>("TickLength", &A::TickLength, ChartField(&A::TickLength)).Default(4);
  p.Add<A>(
      "Title", [](A* a) { return a->Title(); }, [](A* a, TChartAxisTitle* t) { a->Title()->Assign(t); });
  p.Add<A>("Visible", &A::Visible, ChartField(&A::Visible)).Default(1);
}

TChartLegend::TChartLegend() : font_(MakeFont(this)), frame_(MakePen(this)) {}

void TChartLegend::Published(TPropList& p) {
  using L = TChartLegend;
  p.Add<L>("Alignment", &L::Alignment, ChartField(&L::Alignment)).Default(laRight);
  p.Add<L>("Color", &L::Color, ChartField(&L::Color)).Default(clWhite);
  p.Add<L>("Font", &L::Font, FontProp(&L::Font));
  p.Add<L>("Frame", &L::Frame, PenProp(&L::Frame));
  p.Add<L>("LegendStyle", &L::LegendStyle, ChartField(&L::LegendStyle)).Default(lsAuto);
  p.Add<L>("ShadowSize", &L::ShadowSize, ChartField(&L::ShadowSize)).Default(3);
  p.Add<L>("Visible", &L::Visible, ChartField(&L::Visible)).Default(1);
}

TChartWall::TChartWall(TColor color) : Color(color), pen_(MakePen(this)) {}

void TChartWall::Published(TPropList& p) {
  using W = TChartWall;
  // Has no Default because the starting colour is a constructor argument: the chart makes its back
  // wall white and the other two walls 0xE0E0E0.
  p.Add<W>("Color", &W::Color, ChartField(&W::Color));
  p.Add<W>("Dark3D", &W::Dark3D, ChartField(&W::Dark3D)).Default(1);
  p.Add<W>("Pen", &W::Pen, PenProp(&W::Pen));
  p.Add<W>("Size", &W::Size, ChartField(&W::Size)).Default(0);
  p.Add<W>("Transparent", &W::Transparent, ChartField(&W::Transparent)).Default(0);
}

void TChartGradient::Published(TPropList& p) {
  using G = TChartGradient;
  p.Add<G>("Direction", &G::Direction, ChartField(&G::Direction)).Default(gdTopBottom);
  p.Add<G>("EndColor", &G::EndColor, ChartField(&G::EndColor)).Default(clYellow);
  p.Add<G>("StartColor", &G::StartColor, ChartField(&G::StartColor)).Default(clWhite);
  p.Add<G>("Visible", &G::Visible, ChartField(&G::Visible)).Default(0);
}

void TView3DOptions::Published(TPropList& p) {
  using V = TView3DOptions;
  p.Add<V>("Elevation", &V::Elevation, ChartField(&V::Elevation)).Default(345);
  p.Add<V>("HorizOffset", &V::HorizOffset, ChartField(&V::HorizOffset)).Default(0);
  p.Add<V>("Orthogonal", &V::Orthogonal, ChartField(&V::Orthogonal)).Default(1);
  p.Add<V>("Perspective", &V::Perspective, ChartField(&V::Perspective)).Default(15);
  p.Add<V>("Rotation", &V::Rotation, ChartField(&V::Rotation)).Default(345);
  p.Add<V>("Tilt", &V::Tilt, ChartField(&V::Tilt)).Default(0);
  p.Add<V>("VertOffset", &V::VertOffset, ChartField(&V::VertOffset)).Default(0);
  p.Add<V>("Zoom", &V::Zoom, ChartField(&V::Zoom)).Default(100);
}

// Creates the bitmap on first use, so the result is never null. Asking for it is enough to give an
// empty picture a bitmap object.
TBitmap* TChartPicture::Bitmap() {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    bitmap_->OnChange = [this](TObject*) { Changed(); };
  }
  return bitmap_.get();
}

// Takes another chart picture or a plain bitmap and copies its contents; other sources go to the
// base class. An empty source picture drops the bitmap held here.
void TChartPicture::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TChartPicture*>(source)) {
    if (p->Empty())
      bitmap_.reset();
    else
      Bitmap()->Assign(p->bitmap_.get());
    // Dropping the bitmap raises no change event of its own, so the owner is told here.
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    Bitmap()->Assign(b);
    Changed();
    return;
  }
  TChartPersistent::Assign(source);
}

void TChartPicture::DefineProperties(TFiler* filer) {
  // As the class library's picture: the graphic's class name as a short string, then the graphic's own bytes.
  filer->DefineBinaryProperty(
      "Data",
      [this](TStream* s) {
        // The name is preceded by one length byte: 7, then the seven letters of TBitmap, then the
        // bitmap itself.
        uint8_t n = 0;
        s->ReadBuffer(&n, 1);
        std::string name(n, '\0');
        if (n) s->ReadBuffer(name.data(), n);
        if (name != "TBitmap") throw EReadError("Unknown picture format " + name);
        Bitmap()->LoadFromStream(s);
      },
      [this](TStream* s) {
        std::string name = "TBitmap";
        uint8_t n = static_cast<uint8_t>(name.size());
        s->WriteBuffer(&n, 1);
        s->WriteBuffer(name.data(), n);
        // Uses bitmap_ directly without creating it. This relies on the flag passed last to
        // DefineBinaryProperty, which says there is data only when the picture is not empty.
        bitmap_->SaveToStream(s);
      },
      !Empty());
}

// ---- the chart ----

template <class T>
std::unique_ptr<T> TCustomChart::Part(std::unique_ptr<T> part) {
  // Gives a part its route to the chart. The callback holds a bare this, which is fine while the
  // chart owns the part.
  part->OnChange = [this] { Changed(); };
  return part;
}

TCustomChart::TCustomChart(TComponent* owner)
    : TCustomControl(owner),
      left_(Part(std::make_unique<TChartAxis>())),
      right_(Part(std::make_unique<TChartAxis>())),
      top_(Part(std::make_unique<TChartAxis>())),
      bottom_(Part(std::make_unique<TChartAxis>())),
      depth_(Part(std::make_unique<TChartDepthAxis>())),
      title_(Part(std::make_unique<TChartTitle>())),
      foot_(Part(std::make_unique<TChartTitle>())),
      legend_(Part(std::make_unique<TChartLegend>())),
      back_wall_(Part(std::make_unique<TChartWall>(clWhite))),
      bottom_wall_(Part(std::make_unique<TChartWall>(0xE0E0E0))),
      left_wall_(Part(std::make_unique<TChartWall>(0xE0E0E0))),
      gradient_(Part(std::make_unique<TChartGradient>())),
      frame_(std::make_unique<TChartPen>()),
      view3d_options_(Part(std::make_unique<TView3DOptions>())),
      back_image_(Part(std::make_unique<TChartPicture>())) {
  // The frame is a pen, whose OnChange takes a sender argument, so it is linked by hand and not
  // through Part.
  frame_->OnChange = [this](TObject*) { Changed(); };
  // Title and foot share a class whose font starts out blue; only the foot is turned red.
  foot_->Font()->SetColor(clRed);
  title_->Caption = "TChart";
  SetBounds(0, 0, 400, 250);
  SetColor(clBtnFace);
}

TCustomChart::~TCustomChart() {
  // The series are not deleted here. Their back pointers are cleared so that a series outliving
  // the chart does not reach into it.
  for (TChartSeries* s : series_) s->chart_ = nullptr;
  series_.clear();
}

TChartSeries* TCustomChart::Series(int index) const {
  if (index < 0 || index >= SeriesCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return series_[static_cast<size_t>(index)];
}

// Reports only the series owned by root, so a form being streamed writes its own series and leaves
// out those created under another owner.
void TCustomChart::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TCustomControl::GetChildren(proc, root);
  for (TChartSeries* series : series_)
    if (series->Owner() == root) proc(series);
}

int TCustomChart::SeriesIndexOf(const TChartSeries* series) const {
  auto it = std::find(series_.begin(), series_.end(), series);
  return it == series_.end() ? -1 : static_cast<int>(it - series_.begin());
}

// Detaches the series without deleting it; the caller or its owner still has to free it. A series
// that is not in this chart is ignored and causes no repaint.
void TCustomChart::RemoveSeries(TChartSeries* series) {
  auto it = std::find(series_.begin(), series_.end(), series);
  if (it == series_.end()) return;
  series_.erase(it);
  series->chart_ = nullptr;
  Changed();
}

void TCustomChart::RemoveAllSeries() {
  while (!series_.empty()) RemoveSeries(series_.back());
}

// Unlike RemoveAllSeries this destroys the series. The loop relies on a freed series taking itself
// out of series_, since nothing here erases the entry.
void TCustomChart::FreeAllSeries() {
  while (!series_.empty()) series_.back()->Free();
}

void TCustomChart::Changed() {
  if (!ComponentState().Contains(csDestroying)) Invalidate();
}

void TCustomChart::Paint() {
  Draw(Canvas(), ClientRect());
  // An empty plot leaves nothing to measure against, so shown_ then turns off zooming and panning.
  shown_ = !drawn_plot_.IsEmpty();
  shown_plot_ = drawn_plot_;
  shown_view_ = drawn_view_;
  // This order is a fixed convention: 0 left, 1 right, 2 bottom, 3 top. Tests such as k < 2 mean a
  // vertical axis, and UseAxesOf picks by the same numbers.
  TChartAxis* axes[4] = {left_.get(), right_.get(), bottom_.get(), top_.get()};
  for (int k = 0; k < 4; ++k) shown_ranges_[k] = drawn_ranges_[k], shown_inverted_[k] = axes[k]->Inverted;
}

// ---- zoom ----

double TCustomChart::ValueAt(int k, int canvas_pixel) const {
  // The mouse is on the canvas; the plot was laid out before the view zoomed and moved it.
  const TPoint scene = shown_view_.Back(TPoint(canvas_pixel, canvas_pixel));
  // Both coordinates were given the same pixel; only the one that axis k runs along is read back.
  const int pixel = k < 2 ? scene.y : scene.x;
  const TAxisRange& r = shown_ranges_[k];
  // Right and bottom edges are exclusive, so the lowest value sits on bottom - 1 and the span is
  // one less than the size. With left 50, width 201 and range 0..100, pixel 150 gives 100 / 200 =
  // 0.5 and the value 50. Pixels outside the plot give values outside the range.
  double f = k < 2 ? static_cast<double>(shown_plot_.bottom - 1 - pixel) / std::max(1, shown_plot_.Height() - 1)
                   : static_cast<double>(pixel - shown_plot_.left) / std::max(1, shown_plot_.Width() - 1);
  if (shown_inverted_[k]) f = 1 - f;
  return r.Min + f * (r.Max - r.Min);
}

// Takes all four ranges or none: they are checked first, and one bad range leaves the present zoom
// untouched. The test written as !(hi > lo) also rejects NaN. The least span grows with the
// values: at lo = 1e6 it is 1e-6.
bool TCustomChart::ShowRanges(const double lo[4], const double hi[4]) {
  for (int k = 0; k < 4; ++k) {
    // A span too small to draw is no zoom at all.
    if (!(hi[k] > lo[k]) || !std::isfinite(hi[k] - lo[k]) || hi[k] - lo[k] < 1e-12 * std::max(1.0, std::fabs(lo[k])))
      return false;
  }
  for (int k = 0; k < 4; ++k) zoom_lo_[k] = lo[k], zoom_hi_[k] = hi[k];
  zoomed_ = true;
  Changed();
  return true;
}

// OnZoom fires only for an accepted range. Pan calls ShowRanges itself so that it can raise
// OnScroll instead.
void TCustomChart::SetZoom(const double lo[4], const double hi[4]) {
  if (ShowRanges(lo, hi) && OnZoom) OnZoom(this);
}

// The axes move by the pixels the mouse moved since the press, measured on the plot as it was laid out: what was
// under the pointer stays under it.
void TCustomChart::Pan(int x, int y) {
  // Mouse distances are canvas pixels; dividing by the view's scale turns them into pixels of the
  // plot as laid out.
  const double scale = shown_view_.Scale();
  const double dx = (x - pan_from_.x) / scale, dy = (y - pan_from_.y) / scale;
  double lo[4], hi[4];
  for (int k = 0; k < 4; ++k) {
    // Starts from the ranges saved at the press, not the current ones. Each mouse move recomputes
    // the whole shift, so repeated moves neither add up twice nor collect rounding error.
    lo[k] = pan_lo_[k], hi[k] = pan_hi_[k];
    const bool vertical = k < 2;
    // An axis in the direction that may not move keeps its starting range, but still counts among
    // the four passed to ShowRanges.
    if (vertical ? AllowPanning == pmHorizontal : AllowPanning == pmVertical) continue;
    const int pixels = std::max(1, (vertical ? shown_plot_.Height() : shown_plot_.Width()) - 1);
    // Dragging right brings lower values into view on a horizontal axis; dragging down, higher ones on a vertical.
    double shift = (vertical ? dy : -dx) * (pan_hi_[k] - pan_lo_[k]) / pixels;
    // Example for a vertical axis 0..100 over 200 pixels: dragging down 20 shifts by 20 * 100 /
    // 200 = 10, showing 10..110. An inverted axis runs the other way and shows -10..90.
    if (shown_inverted_[k]) shift = -shift;
    lo[k] += shift, hi[k] += shift;
  }
  if (ShowRanges(lo, hi) && OnScroll) OnScroll(this);
}

// Scales the shown ranges about their middles; above 100 zooms in and below zooms out. For 0..100,
// 200 percent gives 25..75 and 50 percent gives -50..150.
void TCustomChart::ZoomPercent(int percent) {
  if (percent <= 0 || !shown_) return;
  double lo[4], hi[4];
  for (int k = 0; k < 4; ++k) {
    const double a = shown_ranges_[k].Min, b = shown_ranges_[k].Max;
    const double mid = (a + b) / 2, half = (b - a) / 2 * 100.0 / percent;
    lo[k] = mid - half, hi[k] = mid + half;
  }
  SetZoom(lo, hi);
}

void TCustomChart::ZoomRect(const TRect& rect) {
  // Under three pixels either way counts as a click or a shaky hand, not a zoom.
  if (!shown_ || rect.Width() < 3 || rect.Height() < 3) return;
  double lo[4], hi[4];
  for (int k = 0; k < 4; ++k) {
    // Right and bottom are exclusive, so the last pixel inside the rectangle is one less.
    const double a = k < 2 ? ValueAt(k, rect.bottom - 1) : ValueAt(k, rect.left);
    const double b = k < 2 ? ValueAt(k, rect.top) : ValueAt(k, rect.right - 1);
    // On an inverted axis the two ends come back swapped, and ShowRanges needs the lower one
    // first.
    lo[k] = std::min(a, b), hi[k] = std::max(a, b);
  }
  SetZoom(lo, hi);
}

// Returns to the unzoomed ranges. Panning sets zoomed_ too, so this also undoes a pan; with
// neither in force it does nothing and raises no event.
void TCustomChart::UndoZoom() {
  if (!zoomed_) return;
  zoomed_ = false;
  Changed();
  if (OnUndoZoom) OnUndoZoom(this);
}

void TCustomChart::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button == mbRight && AllowPanning != pmNone && shown_) {
    panning_ = true;
    pan_from_ = TPoint(x, y);
    // Pan measures from this snapshot, because the shown ranges change with every repaint during
    // the drag.
    for (int k = 0; k < 4; ++k) pan_lo_[k] = shown_ranges_[k].Min, pan_hi_[k] = shown_ranges_[k].Max;
    // Capture keeps the moves and the release coming when the pointer leaves the chart; MouseUp
    // gives it back.
    SetMouseCapture(true);
    return;
  }
  if (button != mbLeft || !AllowZoom || !shown_) return;
  dragging_ = true;
  drag_from_ = drag_to_ = TPoint(x, y);
}

void TCustomChart::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (panning_) {
    Pan(x, y);
    return;
  }
  if (!dragging_) return;
  drag_to_ = TPoint(x, y);
  Changed();  // the dragged rectangle follows the mouse
}

void TCustomChart::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  // Only the right button ends a pan. The release position is applied before the flag is cleared,
  // so the last movement counts.
  if (panning_ && button == mbRight) {
    Pan(x, y);
    panning_ = false;
    SetMouseCapture(false);
    return;
  }
  if (!dragging_ || button != mbLeft) return;
  dragging_ = false;
  drag_to_ = TPoint(x, y);
  Changed();
  // Dragging down and right zooms; dragging left or up by more than 2 pixels undoes the zoom;
  // other drags do nothing. The + 1 includes the release pixel: from (10, 10) to (12, 12) the
  // rectangle is 3 by 3, the smallest that ZoomRect accepts.
  if (x > drag_from_.x && y > drag_from_.y)
    ZoomRect(TRect(drag_from_.x, drag_from_.y, x + 1, y + 1));
  else if (x < drag_from_.x - 2 || y < drag_from_.y - 2)
    UndoZoom();
}

void TCustomChart::Published(TPropList& p) {
  using C = TCustomChart;
  // One setter shape for the parts: the value is copied into the chart's own object, so its owner
  // and change link stay the same.
  auto obj = [](auto get) { return [get](C* c, auto* v) { (c->*get)()->Assign(v); }; };
  p.Add<C>("AllowPanning", &C::AllowPanning, ChartField(&C::AllowPanning)).Default(pmBoth);
  p.Add<C>("AllowZoom", &C::AllowZoom, ChartField(&C::AllowZoom)).Default(1);
  p.Add<C>("AnimatedZoom", &C::AnimatedZoom, ChartField(&C::AnimatedZoom)).Default(0);
  p.Add<C>("AnimatedZoomSteps", &C::AnimatedZoomSteps, ChartField(&C::AnimatedZoomSteps)).Default(8);
  p.Add<C>("BackImage", &C::BackImage, obj(&C::BackImage));
  p.Add<C>("BackImageInside", &C::BackImageInside, ChartField(&C::BackImageInside)).Default(0);
  p.Add<C>("BackImageMode", &C::BackImageMode, ChartField(&C::BackImageMode)).Default(pbmStretch);
  p.Add<C>("BackWall", &C::BackWall, obj(&C::BackWall));
  p.Add<C>("BottomWall", &C::BottomWall, obj(&C::BottomWall));
  p.Add<C>("Foot", &C::Foot, obj(&C::Foot));
  p.Add<C>("Gradient", &C::Gradient, obj(&C::Gradient));
  p.Add<C>("LeftWall", &C::LeftWall, obj(&C::LeftWall));
  p.Add<C>("MarginBottom", &C::MarginBottom, ChartField(&C::MarginBottom)).Default(4);
  p.Add<C>("MarginLeft", &C::MarginLeft, ChartField(&C::MarginLeft)).Default(3);
  p.Add<C>("MarginRight", &C::MarginRight, ChartField(&C::MarginRight)).Default(3);
  p.Add<C>("MarginTop", &C::MarginTop, ChartField(&C::MarginTop)).Default(4);
  p.Add<C>("PrintProportional", &C::PrintProportional, ChartField(&C::PrintProportional)).Default(1);
  p.Add<C>("Title", &C::Title, obj(&C::Title));
  p.Add<C>("AxisVisible", &C::AxisVisible, ChartField(&C::AxisVisible)).Default(1);
  p.Add<C>("BackColor", &C::BackColor, ChartField(&C::BackColor)).Default(clTeeColor);
  p.Add<C>("BottomAxis", &C::BottomAxis, obj(&C::BottomAxis));
  p.Add<C>("Chart3DPercent", &C::Chart3DPercent, ChartField(&C::Chart3DPercent)).Default(15);
  p.Add<C>("ClipPoints", &C::ClipPoints, ChartField(&C::ClipPoints)).Default(1);
  p.Add<C>("DepthAxis", &C::DepthAxis, [](C* c, TChartDepthAxis* v) { c->DepthAxis()->Assign(v); });
  p.Add<C>("Frame", &C::Frame, obj(&C::Frame));
  p.Add<C>("LeftAxis", &C::LeftAxis, obj(&C::LeftAxis));
  p.Add<C>("Legend", &C::Legend, obj(&C::Legend));
  p.Add<C>("MaxPointsPerPage", &C::MaxPointsPerPage, ChartField(&C::MaxPointsPerPage)).Default(0);
  p.Add<C>("Monochrome", &C::Monochrome, ChartField(&C::Monochrome)).Default(0);
  p.Add<C>("Page", &C::Page, ChartField(&C::Page)).Default(1);
  p.Add<C>("RightAxis", &C::RightAxis, obj(&C::RightAxis));
  p.Add<C>("ScaleLastPage", &C::ScaleLastPage, ChartField(&C::ScaleLastPage)).Default(1);
  p.Add<C>("TopAxis", &C::TopAxis, obj(&C::TopAxis));
  p.Add<C>("View3D", &C::View3D, ChartField(&C::View3D)).Default(1);
  p.Add<C>("View3DOptions", &C::View3DOptions, obj(&C::View3DOptions));
  p.Add<C>("View3DWalls", &C::View3DWalls, ChartField(&C::View3DWalls)).Default(1);
  // The events a form binds to its handlers by name: the control's clicks and mouse, and the chart's own.
  p.Add<C>("OnClick", &C::OnClick, &C::OnClick);
  p.Add<C>("OnDblClick", &C::OnDblClick, &C::OnDblClick);
  p.Add<C>("OnMouseDown", &C::OnMouseDown, &C::OnMouseDown);
  p.Add<C>("OnMouseMove", &C::OnMouseMove, &C::OnMouseMove);
  p.Add<C>("OnMouseUp", &C::OnMouseUp, &C::OnMouseUp);
  p.Add<C>("OnScroll", &C::OnScroll, &C::OnScroll);
  p.Add<C>("OnUndoZoom", &C::OnUndoZoom, &C::OnUndoZoom);
  p.Add<C>("OnZoom", &C::OnZoom, &C::OnZoom);
}

// ---- the painter's helpers ----

int TChartPainter::CalcX(double v) const {
  double span = X.Max - X.Min;
  // A range without width would divide by zero; its values go to the low end instead.
  double f = span != 0 ? (v - X.Min) / span : 0;
  if (XInverted) f = 1 - f;
  return Plot.left + Shift.x + static_cast<int>(std::lround(f * (Plot.Width() - 1)));
}

int TChartPainter::CalcY(double v) const {
  double span = Y.Max - Y.Min;
  double f = span != 0 ? (v - Y.Min) / span : 0;
  if (YInverted) f = 1 - f;
  // Pixel rows grow downward, so the offset is subtracted from the last row inside the plot.
  return Plot.bottom - 1 + Shift.y - static_cast<int>(std::lround(f * (Plot.Height() - 1)));
}

// Must run before CalcX or CalcY is used for a series, as both read the ranges set here. Anything
// but the right or top axis means left or bottom.
void TChartPainter::UseAxesOf(const TChartSeries* s) {
  int v = s->VertAxis() == aRightAxis ? 1 : 0, h = s->HorizAxis() == aTopAxis ? 3 : 2;
  Y = Ranges[v], YInverted = Inverted[v];
  X = Ranges[h], XInverted = Inverted[h];
}

namespace {
bool IsBarOf(const TChartSeries* s, bool horizontal) {
  auto* b = dynamic_cast<const TCustomBarSeries*>(s);
  // YMandatory is true for upright bars, so it has to differ from the horizontal flag.
  return b && s->Active() && (s->YMandatory() != horizontal);
}
// Stacking partners: active series of the same kind (bars of one direction, or areas).
bool SameStack(const TChartSeries* a, const TChartSeries* b) {
  if (!b->Active()) return false;
  if (dynamic_cast<const TCustomBarSeries*>(a)) return IsBarOf(b, !a->YMandatory());
  return dynamic_cast<const TAreaSeries*>(a) && dynamic_cast<const TAreaSeries*>(b);
}
}  // namespace

std::vector<TChartSeries*> TChartPainter::BarSeries(bool horizontal) const {
  std::vector<TChartSeries*> out;
  for (int i = 0; i < Chart->SeriesCount(); ++i)
    if (IsBarOf(Chart->Series(i), horizontal)) out.push_back(Chart->Series(i));
  return out;
}

// Sums the stacking partners that come before s in chart order, keeping the signs apart so that
// negative values pile up downward. Earlier values 3, -2 and 4 give 7 for positive and -2 for
// negative; zero counts as positive. Null points and series too short for index are skipped.
double TChartPainter::StackBase(const TChartSeries* s, int index, bool positive) const {
  double base = 0;
  for (int k = 0; k < Chart->SeriesCount(); ++k) {
    TChartSeries* o = Chart->Series(k);
    if (o == s) break;
    if (!SameStack(s, o) || index >= o->Count() || o->IsNull(index)) continue;
    double v = o->Value(index);
    if ((v >= 0) == positive) base += v;
  }
  return base;
}

// Adds sizes without sign over the whole stack, s included even when it is inactive: 3, -2 and 4
// give 9.
double TChartPainter::StackTotal(const TChartSeries* s, int index) const {
  double total = 0;
  for (int k = 0; k < Chart->SeriesCount(); ++k) {
    TChartSeries* o = Chart->Series(k);
    if ((o == s || SameStack(s, o)) && index < o->Count() && !o->IsNull(index)) total += std::fabs(o->Value(index));
  }
  return total;
}

// Leaves its own colours and solid styles on the canvas brush and pen, so a caller must set them
// again before drawing something else.
void TChartPainter::Poly(const std::vector<Point3>& points, TColor color, TColor pen) {
  Canvas->Brush()->SetColor(color);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Pen()->SetColor(pen);
  Canvas->Pen()->SetStyle(psSolid);
  std::vector<TPoint> out;
  out.reserve(points.size());
  for (const Point3& p : points) out.push_back(View.At(p.x, p.y, p.z));
  Canvas->Polygon(out);
}

// Takes the extremes of all four projected corners, so the result is well ordered even if the view
// swaps sides.
TRect TChartPainter::Bounds(const TRect& r, int z) const {
  TPoint corners[4] = {View.At(r.left, r.top, z), View.At(r.right, r.top, z), View.At(r.right, r.bottom, z),
                       View.At(r.left, r.bottom, z)};
  TRect out(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (const TPoint& p : corners)
    out = TRect(std::min<int>(out.left, p.x), std::min<int>(out.top, p.y), std::max<int>(out.right, p.x),
                std::max<int>(out.bottom, p.y));
  return out;
}

void TChartPainter::Rectangle(const TRect& r, int z) {
  if (View.Affine()) {
    Canvas->Rectangle(Bounds(r, z));
    return;
  }
  // A canvas rectangle leaves out its right and bottom edges while a polygon includes its corners,
  // hence the - 1 to cover the same pixels.
  Canvas->Polygon({View.At(r.left, r.top, z), View.At(r.right - 1, r.top, z), View.At(r.right - 1, r.bottom - 1, z),
                   View.At(r.left, r.bottom - 1, z)});
}

void TChartPainter::FillRect(const TRect& r) {
  if (View.Affine()) {
    Canvas->FillRect(Bounds(r, Z()));
    return;
  }
  // A plain fill has no outline but a polygon draws one, so the pen is cleared for the call and
  // then restored.
  TPenStyle style = Canvas->Pen()->Style();
  Canvas->Pen()->SetStyle(psClear);
  Rectangle(r, Z());
  Canvas->Pen()->SetStyle(style);
}

void TChartPainter::Ellipse(const TRect& r) {
  if (View.Affine()) {
    TRect b = Bounds(r, Z());
    Canvas->Ellipse(b.left, b.top, b.right, b.bottom);
    return;
  }
  // Seen at an angle a circle is an ellipse of its own: the outline's points, seen.
  std::vector<TPoint> outline;
  // Centre and radii follow the pixels inside the exclusive edges: 0..11 gives centre 5 and radius
  // 5, touching 0 and 10. The outline takes a point every 10 degrees.
  const double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
  const double rx = (r.right - r.left - 1) / 2.0, ry = (r.bottom - r.top - 1) / 2.0;
  for (int k = 0; k < 36; ++k) {
    double a = k * 3.14159265358979323846 / 18;
    outline.push_back(View.At(static_cast<int>(std::lround(cx + rx * std::cos(a))),
                              static_cast<int>(std::lround(cy + ry * std::sin(a))), Z()));
  }
  Canvas->Polygon(outline);
}

void TChartPainter::Polygon(const std::vector<TPoint>& points, int z) {
  std::vector<TPoint> out;
  out.reserve(points.size());
  for (const TPoint& p : points) out.push_back(View.At(p, z));
  Canvas->Polygon(out);
}

void TChartPainter::Polyline(const std::vector<TPoint>& points) {
  std::vector<TPoint> out;
  out.reserve(points.size());
  for (const TPoint& p : points) out.push_back(View.At(p, Z()));
  Canvas->Polyline(out);
}

void TChartPainter::Line(TPoint from, TPoint to, int z) {
  TPoint a = View.At(from, z), b = View.At(to, z);
  Canvas->MoveTo(a.x, a.y);
  Canvas->LineTo(b.x, b.y);
}

void TChartPainter::Box3D(const TRect& r, TColor color, int depth, bool dark3d) {
  const int z0 = Z(), z1 = Z() + depth;
  if (View.Affine()) {
    // The oblique box: the top and the right side going back up-right, then the front face.
    int d = depth;
    int r1 = r.right - 1, b1 = r.bottom - 1;
    // The front face is drawn last, so it covers the edges it shares with the top and the side.
    Poly({{r.left, r.top, z0}, {r.left + d, r.top - d, z1}, {r1 + d, r.top - d, z1}, {r1, r.top, z0}},
         dark3d ? DarkerColor(color, 15) : color);
    Poly({{r1, r.top, z0}, {r1 + d, r.top - d, z1}, {r1 + d, b1 - d, z1}, {r1, b1, z0}},
         dark3d ? DarkerColor(color, 35) : color);
    // Poly has changed the brush and pen, so the front face sets its colours afresh.
    Canvas->Brush()->SetColor(color);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Pen()->SetColor(clBlack);
    Rectangle(r, z0);
    return;
  }
  // Turned: the six faces, each drawn when it faces the viewer (its corners run clockwise on the canvas). The
  // corners are scene points: the oblique point of depth z at (x + z, y - z).
  const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  auto at = [&](int x, int y, int z) { return View.At(x + z, y - z, z); };
  struct Face {
    TPoint p[4];
    TColor color;
  };
  const TColor top = dark3d ? DarkerColor(color, 15) : color, side = dark3d ? DarkerColor(color, 35) : color;
  Face faces[6] = {
      {{at(l, t, z0), at(rr, t, z0), at(rr, b, z0), at(l, b, z0)}, color},   // front
      {{at(rr, t, z1), at(l, t, z1), at(l, b, z1), at(rr, b, z1)}, color},   // back
      {{at(l, t, z1), at(rr, t, z1), at(rr, t, z0), at(l, t, z0)}, top},     // top
      {{at(l, b, z0), at(rr, b, z0), at(rr, b, z1), at(l, b, z1)}, top},     // bottom
      {{at(rr, t, z0), at(rr, t, z1), at(rr, b, z1), at(rr, b, z0)}, side},  // right
      {{at(l, t, z1), at(l, t, z0), at(l, b, z0), at(l, b, z1)}, side},      // left
  };
  for (const Face& f : faces) {
    // Sums twice the signed area. With rows growing downward, clockwise corners give a positive
    // sum, so faces turned away or seen edge-on are skipped. The corner order in the table above
    // therefore matters: reversing one face would hide it when it should show.
    int64_t area = 0;
    for (int k = 0; k < 4; ++k) {
      const TPoint& a = f.p[k];
      const TPoint& c = f.p[(k + 1) % 4];
      // Widened to 64 bits so that products of large coordinates cannot overflow.
      area += int64_t{a.x} * c.y - int64_t{c.x} * a.y;
    }
    if (area <= 0) continue;
    Canvas->Brush()->SetColor(f.color);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Pen()->SetColor(clBlack);
    Canvas->Pen()->SetStyle(psSolid);
    // No depth sorting is needed, since the visible faces of one box meet at edges and do not
    // cover each other.
    Canvas->Polygon({f.p[0], f.p[1], f.p[2], f.p[3]});
  }
}

}  // namespace vcl
