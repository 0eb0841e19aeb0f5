// TCustomChart::Draw: background, titles, legend, axis layout, walls, axes and grid, series, marks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "chartlib/chart.h"
#include "chartlib/series_kinds.h"
#include "vcl/rtl/float_text.h"

namespace vcl {

namespace {

struct LegendItem {
  TColor Color;
  std::string Text;
};

std::vector<LegendItem> LegendItems(TCustomChart* chart) {
  std::vector<TChartSeries*> shown;
  for (int i = 0; i < chart->SeriesCount(); ++i) {
    TChartSeries* s = chart->Series(i);
    if (s->Active() && s->ShowInLegend()) shown.push_back(s);
  }
  std::vector<LegendItem> items;
  TLegendStyle style = chart->Legend()->LegendStyle;
  bool per_point = style == lsValues || (style == lsAuto && shown.size() == 1 && shown[0]->LegendPerPoint());
  if (per_point && !shown.empty()) {
    TChartSeries* s = shown[0];
    if (auto* pie = dynamic_cast<TPieSeries*>(s)) {
      for (const auto& sl : pie->Slices())
        items.push_back({sl.Color, sl.Label.empty() ? s->FormatValue(sl.Value) : sl.Label});
    } else {
      for (int i = 0; i < s->Count(); ++i)
        items.push_back({s->ValueColor(i), s->Labels(i).empty() ? s->FormatValue(s->Value(i)) : s->Labels(i)});
    }
  } else {
    for (TChartSeries* s : shown) {
      std::string text = s->Title();
      if (style == lsLastValues && s->Count() > 0)
        text = s->FormatValue(s->Value(s->Count() - 1)).append(" ").append(text);
      if (text.empty()) text = s->Name();
      items.push_back({s->SeriesColor(), text});
    }
  }
  return items;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

void SetCanvasFont(TCanvas* c, TFont* f) {
  c->Font()->Assign(f);
}

// Draws a title or foot inside `area` at its top (or bottom) and returns the height taken.
int DrawTitle(TCanvas* c, TChartTitle* t, const TRect& area, bool at_top) {
  if (!t->Visible || t->Caption.empty()) return 0;
  SetCanvasFont(c, t->Font());
  std::vector<std::string> lines = Lines(t->Caption);
  int h = c->TextHeight("Wg");
  int total = h * static_cast<int>(lines.size());
  int y = at_top ? area.top : area.bottom - total;
  c->Brush()->SetStyle(bsClear);
  for (const auto& line : lines) {
    int w = c->TextWidth(line);
    int x = t->Alignment == ctaLeftJustify    ? area.left
            : t->Alignment == ctaRightJustify ? area.right - w
                                              : (area.left + area.right - w) / 2;
    c->TextOut(x, y, line);
    y += h;
  }
  return total + 4;
}

// Labels of a position axis taken from the series' point labels, when the series on it have any.
// `axis`: 0 left, 1 right, 2 bottom, 3 top.
bool OnAxis(const TChartSeries* s, int axis) {
  switch (axis) {
    case 0: return s->VertAxis() != aRightAxis;
    case 1: return s->VertAxis() != aLeftAxis;
    case 2: return s->HorizAxis() != aTopAxis;
    default: return s->HorizAxis() != aBottomAxis;
  }
}

std::vector<std::pair<double, std::string>> PointLabels(TCustomChart* chart, bool horizontal_axis, int axis) {
  std::vector<std::pair<double, std::string>> out;
  for (int i = 0; i < chart->SeriesCount(); ++i) {
    TChartSeries* s = chart->Series(i);
    if (!s->Active() || !s->UsesAxes() || !OnAxis(s, axis)) continue;
    // The axis holds positions of the series whose charted value is on the other axis.
    if (s->YMandatory() != horizontal_axis) continue;
    TChartValueList* pos = horizontal_axis ? s->XValues() : s->YValues();
    bool any = false;
    for (int k = 0; k < s->Count(); ++k) any = any || !s->Labels(k).empty();
    if (!any) continue;
    for (int k = 0; k < s->Count(); ++k) out.push_back({(*pos)[k], s->Labels(k)});
    break;
  }
  return out;
}

// The box a text takes when turned by `angle` degrees.
TSize TurnedSize(TCanvas* c, const std::string& text, int angle) {
  TSize e = c->TextExtent(text);
  if (angle % 360 == 0) return e;
  double a = angle * M_PI / 180;
  double ca = std::abs(std::cos(a)), sa = std::abs(std::sin(a));
  return TSize(static_cast<LONG>(std::ceil(e.cx * ca + e.cy * sa - 1e-9)),
               static_cast<LONG>(std::ceil(e.cx * sa + e.cy * ca - 1e-9)));
}

// Draws a label turned by `angle` degrees next to an axis at `at`; `toward` points from the label to the axis.
// The end of the text nearest the axis touches `at` (its middle, when the text runs along the axis).
void TurnedTextOut(TCanvas* c, TPoint at, const std::string& text, int angle, TPoint toward) {
  TSize e = c->TextExtent(text);
  double a = angle * M_PI / 180;
  double ux = std::cos(a), uy = -std::sin(a), vx = std::sin(a), vy = std::cos(a);
  double along = ux * toward.x + uy * toward.y;
  double fx = 0.5, fy = 0.5;
  if (std::abs(along) >= 0.2)
    fx = along > 0 ? 1 : 0;
  else
    fy = vx * toward.x + vy * toward.y > 0 ? 1 : 0;
  double i = fx * e.cx, j = fy * e.cy;
  if (angle % 360 == 0) {
    c->TextOut(at.x - static_cast<int>(std::floor(i)), at.y - static_cast<int>(std::floor(j)), text);
    return;
  }
  int x = at.x - static_cast<int>(std::lround(i * ux + j * vx));
  int y = at.y - static_cast<int>(std::lround(i * uy + j * vy));
  c->Font()->SetOrientation(angle * 10);
  c->TextOut(x, y, text);
  c->Font()->SetOrientation(0);
}

// Positions on one axis: the painter's arithmetic without a depth row.
struct TPainterScale {
  TRect Plot;
  TAxisRange R;
  bool Inverted;
  int X(double v) const {
    TChartPainter p;
    p.Plot = Plot, p.X = R, p.XInverted = Inverted;
    return p.CalcX(v);
  }
  int Y(double v) const {
    TChartPainter p;
    p.Plot = Plot, p.Y = R, p.YInverted = Inverted;
    return p.CalcY(v);
  }
};

// Confines drawing on a canvas to a rectangle (logical coordinates) while it lives, then puts the clip back.
class ClipScope {
 public:
  ClipScope(TCanvas* c, const TRect& r, bool on) : dc_(on ? c->Handle() : nullptr) {
    if (!dc_) return;
    saved_ = GetDCClipRegion(dc_);
    IntersectClipRect(dc_, r.left, r.top, r.right, r.bottom);
  }
  ~ClipScope() {
    if (!dc_) return;
    HRGN rgn = nullptr;
    if (saved_) {
      rgn = CreateRectRgn(0, 0, 0, 0);
      for (int i = 0; i < cairo_region_num_rectangles(saved_); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(saved_, i, &r);
        HRGN piece = CreateRectRgn(r.x, r.y, r.x + r.width, r.y + r.height);
        CombineRgn(rgn, rgn, piece, RGN_OR);
        DeleteObject(piece);
      }
      cairo_region_destroy(saved_);
    }
    SelectClipRgn(dc_, rgn);
    if (rgn) DeleteObject(rgn);
  }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  HDC dc_;
  cairo_region_t* saved_ = nullptr;
};

}  // namespace

// One Draw of a chart, section by section in the order they are painted; what one section lays out (the area left
// for the plot, the axes' ranges and the room for their labels) the later ones read.
class TChartDrawing {
 public:
  TChartDrawing(TCustomChart& chart, TCanvas* canvas, const TRect& rect)
      : ch_(chart),
        c_(canvas),
        rect_(rect),
        axis_of_{chart.left_.get(), chart.right_.get(), chart.bottom_.get(), chart.top_.get()} {
    pt_.Canvas = canvas;
    pt_.Chart = &chart;
  }

  void Background();
  void Titles();
  void Legend();
  // Lays out the plot, the axes and their ranges; false when the plot has no room (nothing more is drawn).
  bool LayOut();
  // The canvas rectangle that the plot with its depth covers.
  TRect PlotBounds() const;
  void Walls();
  void Axes();
  void Series();
  void Marks();
  void ZoomRectangle();
  const TChart3D& View() const { return pt_.View; }

 private:
  // Ticks with their texts: the series' point labels when the series on the axis have any, else the values.
  std::vector<std::pair<double, std::string>> TicksOf(int k, const TAxisRange& r) const;
  TAxisRange RangeOf(int k, double lo, double hi, int pixels, int spacing) const;
  int LabelRoom(int k, const TAxisRange& r);
  int TitleRoom(int k);
  void Axis(int k);
  void AxisTitle(int k);

  TCustomChart& ch_;
  TCanvas* c_;
  TRect rect_;
  TRect area_;  // what titles and legend leave for the plot with its axes
  TChartPainter pt_;
  bool axes_ = false;       // some series is charted against axes
  TChartAxis* axis_of_[4];  // left, right, bottom, top
  // The axis layout (LayOut):
  struct Extent {
    bool any = false;
    double lo = 0, hi = 1;
    void Add(double a, double b) {
      if (!any) lo = a, hi = b, any = true;
      lo = std::min(lo, a), hi = std::max(hi, b);
    }
  } ext_[4];
  bool on_[4] = {false, false, false, false};
  std::vector<std::pair<double, std::string>> point_labels_[4];
  TAxisRange range_[4];
  int room_[4] = {0, 0, 0, 0};
  int label_h_[2] = {0, 0};
  int heading_h_ = 0;
  int th_ = 0;  // the height of a label line
  TRect plot_;
  int depth_ = 0;
};

void TChartDrawing::Background() {
  TChartGradient* gradient = ch_.gradient_.get();
  if (gradient->Visible) {
    int32_t a = ColorToRGB(gradient->StartColor), b = ColorToRGB(gradient->EndColor);
    bool vertical = gradient->Direction == gdTopBottom || gradient->Direction == gdBottomTop;
    if (gradient->Direction == gdBottomTop || gradient->Direction == gdRightLeft) std::swap(a, b);
    int n = vertical ? rect_.Height() : rect_.Width();
    for (int i = 0; i < n; i += 2) {
      auto mix = [&](int ca, int cb) { return static_cast<BYTE>(ca + (cb - ca) * i / std::max(1, n - 1)); };
      c_->Brush()->SetColor(
          RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b))));
      c_->Brush()->SetStyle(bsSolid);
      c_->FillRect(vertical
                       ? TRect(rect_.left, rect_.top + i, rect_.right, std::min(rect_.bottom, rect_.top + i + 2))
                       : TRect(rect_.left + i, rect_.top, std::min(rect_.right, rect_.left + i + 2), rect_.bottom));
    }
  } else {
    c_->Brush()->SetColor(ch_.Color());
    c_->Brush()->SetStyle(bsSolid);
    c_->FillRect(rect_);
  }
  if (!ch_.back_image_->Empty() && !ch_.BackImageInside) c_->StretchDraw(rect_, ch_.back_image_->Bitmap());
}

void TChartDrawing::Titles() {
  const TRect& rect = rect_;
  area_ =
      TRect(rect.left + rect.Width() * ch_.MarginLeft / 100, rect.top + rect.Height() * ch_.MarginTop / 100,
            rect.right - rect.Width() * ch_.MarginRight / 100, rect.bottom - rect.Height() * ch_.MarginBottom / 100);
  area_.top += DrawTitle(c_, ch_.title_.get(), area_, true);
  area_.bottom -= DrawTitle(c_, ch_.foot_.get(), area_, false);
}

void TChartDrawing::Legend() {
  TChartLegend* legend = ch_.legend_.get();
  if (!legend->Visible) return;
  std::vector<LegendItem> items = LegendItems(&ch_);
  if (items.empty()) return;
  TRect& area = area_;
  TCanvas* c = c_;
  SetCanvasFont(c, legend->Font());
  int th = c->TextHeight("Wg");
  int sym = th;
  int maxw = 0;
  for (const auto& it : items) maxw = std::max(maxw, c->TextWidth(it.Text));
  int item_w = sym + 4 + maxw + 8;
  TRect box;
  std::vector<TPoint> at;
  // Entries that do not fit beside or above the plot are left out (the first ones are shown), so the legend never
  // runs out of the chart.
  if (legend->Alignment == laLeft || legend->Alignment == laRight) {
    size_t fit = static_cast<size_t>(std::max(1, (area.Height() - 6) / (th + 2)));
    if (items.size() > fit) items.resize(fit);
    int w = item_w + 4, h = static_cast<int>(items.size()) * (th + 2) + 6;
    int x = legend->Alignment == laRight ? area.right - w : area.left;
    box = TRect(x, area.top, x + w, area.top + h);
    for (size_t i = 0; i < items.size(); ++i) at.push_back({x + 4, area.top + 4 + static_cast<int>(i) * (th + 2)});
    if (legend->Alignment == laRight)
      area.right -= w + 8;
    else
      area.left += w + 8;
  } else {
    int per_row = std::max(1, (area.Width() - 8) / item_w);
    size_t fit = static_cast<size_t>(per_row * std::max(1, (area.Height() / 2 - 6) / (th + 2)));
    if (items.size() > fit) items.resize(fit);
    int rows = (static_cast<int>(items.size()) + per_row - 1) / per_row;
    int cols = std::min(per_row, static_cast<int>(items.size()));
    int w = cols * item_w + 8, h = rows * (th + 2) + 6;
    int x = (area.left + area.right - w) / 2;
    int y = legend->Alignment == laBottom ? area.bottom - h : area.top;
    box = TRect(x, y, x + w, y + h);
    for (size_t i = 0; i < items.size(); ++i)
      at.push_back({x + 4 + static_cast<int>(i) % per_row * item_w, y + 4 + static_cast<int>(i) / per_row * (th + 2)});
    if (legend->Alignment == laBottom)
      area.bottom -= h + 6;
    else
      area.top += h + 6;
  }
  if (legend->ShadowSize > 0) {
    c->Brush()->SetColor(clGray);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(box.left + legend->ShadowSize, box.top + legend->ShadowSize, box.right + legend->ShadowSize,
                      box.bottom + legend->ShadowSize));
  }
  c->Brush()->SetColor(legend->Color);
  c->Brush()->SetStyle(bsSolid);
  c->Pen()->SetColor(legend->Frame()->Visible() ? legend->Frame()->Color() : legend->Color);
  c->Pen()->SetStyle(psSolid);
  c->Rectangle(box);
  for (size_t i = 0; i < items.size(); ++i) {
    c->Brush()->SetColor(items[i].Color);
    c->Pen()->SetColor(clBlack);
    c->Rectangle(at[i].x, at[i].y + 2, at[i].x + sym - 2, at[i].y + th - 2);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(at[i].x + sym + 2, at[i].y, items[i].Text);
    c->Brush()->SetStyle(bsSolid);
  }
}

TAxisRange TChartDrawing::RangeOf(int k, double lo, double hi, int pixels, int spacing) const {
  TChartAxis* axis = axis_of_[k];
  if (!axis->Automatic) {
    TAxisRange r = CalcAxisRange(axis->Minimum, axis->Maximum, std::max(1, pixels / spacing));
    r.Min = axis->Minimum, r.Max = axis->Maximum;
    return r;
  }
  return CalcAxisRange(lo, hi, std::max(1, pixels / spacing));
}

std::vector<std::pair<double, std::string>> TChartDrawing::TicksOf(int k, const TAxisRange& r) const {
  std::vector<std::pair<double, std::string>> ticks = point_labels_[k];
  if (ticks.empty())
    for (double t : r.Ticks) ticks.push_back({t, FormatFloat("#,##0.###", t)});
  return ticks;
}

// Room for the labels: the widest (vertical axes) or tallest (horizontal axes) turned label box.
int TChartDrawing::LabelRoom(int k, const TAxisRange& r) {
  TChartAxis* axis = axis_of_[k];
  if (!on_[k] || !axis->Labels) return 0;
  SetCanvasFont(c_, axis->LabelsFont());
  std::vector<std::pair<double, std::string>> ticks = TicksOf(k, r);
  int room = 0;
  if (k >= 2 && axis->LabelsAngle % 180 == 0) {
    // Level labels under or over the plot: one line of text, whatever their widths.
    room = ticks.empty() ? 0 : c_->TextHeight("0");
  } else {
    // A long axis shows about one label per line of text; measuring that many, spread over the axis, sizes the
    // room without measuring thousands of labels that are left out anyway.
    int shown = std::max(1, (k < 2 ? area_.Height() : area_.Width()) / std::max(1, c_->TextHeight("0")));
    size_t step = std::max<size_t>(1, ticks.size() / static_cast<size_t>(shown));
    for (size_t i = 0; i < ticks.size(); i += step) {
      TSize sz = TurnedSize(c_, ticks[i].second, axis->LabelsAngle);
      room = std::max(room, k < 2 ? sz.cx : sz.cy);
    }
  }
  SetCanvasFont(c_, ch_.left_->LabelsFont());
  return room;
}

// An axis title across the axis (angle 0 on a vertical axis: above it, as a heading).
int TChartDrawing::TitleRoom(int k) {
  TChartAxisTitle* t = axis_of_[k]->Title();
  if (!on_[k] || t->Caption.empty()) return 0;
  if (k < 2 && t->Angle % 360 == 0) return 0;
  SetCanvasFont(c_, t->Font());
  TSize sz = TurnedSize(c_, t->Caption, t->Angle);
  SetCanvasFont(c_, ch_.left_->LabelsFont());
  return (k < 2 ? sz.cx : sz.cy) + 4;
}

bool TChartDrawing::LayOut() {
  for (TChartSeries* s : ch_.series_) axes_ = axes_ || (s->Active() && s->UsesAxes());
  ch_.drawn_plot_ = TRect();
  if (!axes_) {
    pt_.Plot = area_;
    pt_.Depth = ch_.View3D ? std::min(area_.Width(), area_.Height()) * ch_.Chart3DPercent / 100 / 2 : 0;
    pt_.View.Setup(ch_.View3DOptions(), ch_.View3D, rect_, pt_.Plot, pt_.Depth, false);
    return true;
  }
  // Which axes carry series: an axis nobody uses is left out, but the left and bottom ones stand in for a chart
  // whose series all use the other side.
  for (TChartSeries* s : ch_.series_) {
    if (!s->Active() || !s->UsesAxes()) continue;
    on_[0] = on_[0] || s->VertAxis() != aRightAxis;
    on_[1] = on_[1] || s->VertAxis() != aLeftAxis;
    on_[2] = on_[2] || s->HorizAxis() != aTopAxis;
    on_[3] = on_[3] || s->HorizAxis() != aBottomAxis;
  }
  // Ranges per axis from the series on it; stacked kinds add their sums.
  for (TChartSeries* s : ch_.series_) {
    if (!s->Active() || !s->UsesAxes()) continue;
    double a, b, cmin, d;
    if (!s->CalcMinMax(a, b, cmin, d)) continue;
    auto* bar = dynamic_cast<TCustomBarSeries*>(s);
    auto* area_s = dynamic_cast<TAreaSeries*>(s);
    bool stacked = (bar && (bar->MultiBar == mbStacked || bar->MultiBar == mbStacked100)) ||
                   (area_s && area_s->MultiArea != maNone);
    bool hundred = (bar && bar->MultiBar == mbStacked100) || (area_s && area_s->MultiArea == maStacked100);
    if (stacked) {
      double& lo = s->YMandatory() ? cmin : a;
      double& hi = s->YMandatory() ? d : b;
      for (int i = 0; i < s->Count(); ++i) {
        if (s->IsNull(i)) continue;
        double v = s->Value(i);
        double top = pt_.StackBase(s, i, v >= 0) + v;
        if (hundred) top = 100 * (v >= 0 ? 1 : -1);
        lo = std::min(lo, top), hi = std::max(hi, top);
      }
    }
    if (s->VertAxis() != aRightAxis) ext_[0].Add(cmin, d);
    if (s->VertAxis() != aLeftAxis) ext_[1].Add(cmin, d);
    if (s->HorizAxis() != aTopAxis) ext_[2].Add(a, b);
    if (s->HorizAxis() != aBottomAxis) ext_[3].Add(a, b);
  }
  if (!on_[0] && !on_[1]) on_[0] = true;
  if (!on_[2] && !on_[3]) on_[2] = true;
  for (int k = 0; k < 4; ++k) {
    if (!ext_[k].any) ext_[k] = ext_[k ^ 1];  // an axis with no series of its own mirrors its partner
    on_[k] = on_[k] && ch_.AxisVisible && axis_of_[k]->Visible;
  }

  TRect plot = area_;
  SetCanvasFont(c_, ch_.left_->LabelsFont());
  const int th = th_ = c_->TextHeight("0");
  int depth = ch_.View3D ? std::min(plot.Width(), plot.Height()) * ch_.Chart3DPercent / 100 / 2 : 0;
  for (int k = 0; k < 4; ++k) point_labels_[k] = PointLabels(&ch_, k >= 2, k);
  // First guess for the vertical ticks, to size the labels beside them.
  pt_.Y = RangeOf(0, ext_[0].lo, ext_[0].hi, plot.Height() - depth - 2 * th, th * 2 + 4);
  TAxisRange right_guess = RangeOf(1, ext_[1].lo, ext_[1].hi, plot.Height() - depth - 2 * th, th * 2 + 4);
  for (int k = 0; k < 2; ++k)
    if (on_[k] && !axis_of_[k]->Title()->Caption.empty() && axis_of_[k]->Title()->Angle % 360 == 0) heading_h_ = th + 4;
  room_[0] = on_[0] ? LabelRoom(0, pt_.Y) + ch_.left_->TickLength + 6 + TitleRoom(0) : 0;
  room_[1] = on_[1] ? LabelRoom(1, right_guess) + ch_.right_->TickLength + 6 + TitleRoom(1) : 0;
  // The bottom axis keeps a line of room for its labels even when they are left out.
  TAxisRange x_guess[2] = {RangeOf(2, ext_[2].lo, ext_[2].hi, plot.Width(), 60),
                           RangeOf(3, ext_[3].lo, ext_[3].hi, plot.Width(), 60)};
  label_h_[0] = std::max(th, LabelRoom(2, x_guess[0]));
  label_h_[1] = std::max(th, LabelRoom(3, x_guess[1]));
  room_[2] = on_[2] ? label_h_[0] + ch_.bottom_->TickLength + 4 + TitleRoom(2) : 0;
  room_[3] = on_[3] ? label_h_[1] + ch_.top_->TickLength + 4 + TitleRoom(3) : 0;
  plot.left += room_[0];
  plot.top += heading_h_ + th / 2 + room_[3];
  plot.bottom -= room_[2];
  plot.right -= on_[1] ? room_[1] : 8;
  depth = ch_.View3D ? std::min(plot.Width(), plot.Height()) * ch_.Chart3DPercent / 100 / 2 : 0;
  plot.right -= depth;
  plot.top += depth;
  if (plot.Width() < 4 || plot.Height() < 4) return false;
  plot_ = pt_.Plot = plot;
  depth_ = pt_.Depth = depth;
  pt_.View.Setup(ch_.View3DOptions(), ch_.View3D, rect_, plot, depth);
  range_[0] = RangeOf(0, ext_[0].lo, ext_[0].hi, plot.Height(), th * 2 + 4);
  range_[1] = RangeOf(1, ext_[1].lo, ext_[1].hi, plot.Height(), th * 2 + 4);
  range_[2] = RangeOf(2, ext_[2].lo, ext_[2].hi, plot.Width(), 60);
  range_[3] = RangeOf(3, ext_[3].lo, ext_[3].hi, plot.Width(), 60);
  // A label axis keeps the data's extent (half a bar of margin), not rounded ticks.
  for (int k = 0; k < 4; ++k)
    if (!point_labels_[k].empty() && axis_of_[k]->Automatic) range_[k].Min = ext_[k].lo, range_[k].Max = ext_[k].hi;
  // Zoomed (or panned): exactly the part shown, with ticks of its own.
  if (ch_.zoomed_)
    for (int k = 0; k < 4; ++k) {
      range_[k] = CalcAxisRange(ch_.zoom_lo_[k], ch_.zoom_hi_[k],
                                std::max(1, k < 2 ? plot.Height() / (th * 2 + 4) : plot.Width() / 60));
      range_[k].Min = ch_.zoom_lo_[k], range_[k].Max = ch_.zoom_hi_[k];
    }
  for (int k = 0; k < 4; ++k) axis_of_[k]->Range = ch_.drawn_ranges_[k] = range_[k];
  ch_.drawn_plot_ = plot;
  pt_.X = range_[2];
  pt_.Y = range_[0];
  pt_.XInverted = ch_.bottom_->Inverted;
  pt_.YInverted = ch_.left_->Inverted;
  return true;
}

// The back wall behind the plot, and in 3D the left and bottom walls joining it to the front; the frame around
// the back wall.
void TChartDrawing::Walls() {
  if (!axes_) return;
  const TRect& plot = plot_;
  const int d = depth_;
  TRect back(plot.left + d, plot.top - d, plot.right + d, plot.bottom - d);
  TColor back_color = ch_.BackColor != clTeeColor ? ch_.BackColor : ch_.back_wall_->Color;
  if (!ch_.back_wall_->Transparent) {
    c_->Brush()->SetColor(back_color);
    c_->Brush()->SetStyle(bsSolid);
    c_->Pen()->SetColor(ch_.back_wall_->Pen()->Visible() ? ch_.back_wall_->Pen()->Color() : back_color);
    if (d > 0 || ch_.View3DWalls)
      pt_.Rectangle(back, d);
    else
      pt_.Rectangle(plot, 0);
  }
  if (d > 0 && ch_.View3DWalls) {
    pt_.Poly({{plot.left, plot.top, 0},
              {plot.left + d, plot.top - d, d},
              {plot.left + d, plot.bottom - 1 - d, d},
              {plot.left, plot.bottom - 1, 0}},
             ch_.left_wall_->Color, ch_.left_wall_->Pen()->Color());
    pt_.Poly({{plot.left, plot.bottom - 1, 0},
              {plot.left + d, plot.bottom - 1 - d, d},
              {plot.right - 1 + d, plot.bottom - 1 - d, d},
              {plot.right - 1, plot.bottom - 1, 0}},
             ch_.bottom_wall_->Color, ch_.bottom_wall_->Pen()->Color());
  }
  if (ch_.BackImageInside && !ch_.back_image_->Empty()) c_->StretchDraw(pt_.Bounds(back, d), ch_.back_image_->Bitmap());
  if (ch_.frame_->Visible()) {
    c_->Pen()->SetColor(ch_.frame_->Color());
    c_->Pen()->SetStyle(ch_.frame_->Style());
    c_->Brush()->SetStyle(bsClear);
    pt_.Rectangle(back, d);
    c_->Pen()->SetStyle(psSolid);
  }
}

// Axes, grid lines on the back wall, ticks and labels. In 3D a value axis stands at the back wall, where its grid
// lines are: each label sits in line with its grid line and its tick reaches across the side wall or the floor to
// it.
void TChartDrawing::Axes() {
  if (!axes_) return;
  c_->Brush()->SetStyle(bsClear);
  for (int k = 0; k < 4; ++k)
    if (on_[k]) Axis(k);
  SetCanvasFont(c_, ch_.left_->LabelsFont());
  // Series on the right or top axes paint against those scales.
  for (int k = 0; k < 4; ++k) pt_.Ranges[k] = range_[k], pt_.Inverted[k] = axis_of_[k]->Inverted;
}

void TChartDrawing::Axis(int k) {
  TCanvas* c = c_;
  const TRect& plot = plot_;
  const int d = depth_;
  TChartAxis* axis = axis_of_[k];
  const TAxisRange& r = range_[k];
  TPainterScale scale{plot, r, axis->Inverted};
  std::vector<std::pair<double, std::string>> ticks = TicksOf(k, r);
  bool labels_only = !point_labels_[k].empty();  // a label axis draws no grid between its categories
  // A value axis stands at the back wall with its grid lines; a label axis stays at the front, under (or beside)
  // the fronts of the bars it names. The right and top axes are edges of the back wall.
  const int back = labels_only && k != 1 && k != 3 ? 0 : d;
  int tick = axis->TickLength;
  SetCanvasFont(c, axis->LabelsFont());
  int last = k < 2 ? INT32_MAX : INT32_MIN;  // the previous label's far edge, to leave out overlapping ones
  for (const auto& [v, text] : ticks) {
    if (v < std::min(r.Min, r.Max) - 1e-9 || v > std::max(r.Min, r.Max) + 1e-9) continue;
    if (k < 2) {
      int y = scale.Y(v) - back;
      int x_axis = k == 0 ? plot.left + back : plot.right - 1 + d;
      int x_out = k == 0 ? plot.left - tick : plot.right - 1 + d + tick;
      if (axis->Grid()->Visible() && !labels_only) {
        c->Pen()->SetColor(axis->Grid()->Color());
        c->Pen()->SetStyle(axis->Grid()->Style());
        pt_.Line({plot.left + d, y}, {plot.right + d, y}, d);
        c->Pen()->SetStyle(psSolid);
      }
      c->Pen()->SetColor(axis->Axis()->Color());
      pt_.Line({x_out, y}, {x_axis, y}, k == 0 ? back : d);
      TPoint label_at(k == 0 ? x_out - 2 : x_out + 2, y);
      if (!axis->Labels) continue;
      TSize sz = TurnedSize(c, text, axis->LabelsAngle);
      if (std::abs(y - last) < sz.cy && last != INT32_MAX) continue;
      TurnedTextOut(c, pt_.At(label_at, k == 0 ? back : d), text, axis->LabelsAngle,
                    k == 0 ? TPoint(1, 0) : TPoint(-1, 0));
      last = y;
    } else {
      int x = scale.X(v) + back;
      int y_axis = k == 2 ? plot.bottom - back + (back ? -1 : 0) : plot.top - d;
      int y_out = k == 2 ? plot.bottom + tick : plot.top - d - tick;
      if (axis->Grid()->Visible() && !labels_only) {
        c->Pen()->SetColor(axis->Grid()->Color());
        c->Pen()->SetStyle(axis->Grid()->Style());
        pt_.Line({x, plot.bottom - 1 - d}, {x, plot.top - d}, d);
        c->Pen()->SetStyle(psSolid);
      }
      c->Pen()->SetColor(axis->Axis()->Color());
      pt_.Line({x, y_axis}, {x, y_out}, k == 2 ? back : d);
      // Labels that would overlap the one before are left out (before measuring them: a long axis has many).
      if (!axis->Labels || x <= last + 2) continue;
      TSize sz = TurnedSize(c, text, axis->LabelsAngle);
      if (x - sz.cx / 2 > last + 2) {
        TurnedTextOut(c, pt_.At(TPoint(x, k == 2 ? y_out + 2 : y_out - 2), k == 2 ? back : d), text, axis->LabelsAngle,
                      k == 2 ? TPoint(0, -1) : TPoint(0, 1));
        last = x - sz.cx / 2 + sz.cx;
      }
    }
  }
  c->Pen()->SetColor(axis->Axis()->Color());
  if (k == 0) pt_.Line({plot.left + back, plot.top - back}, {plot.left + back, plot.bottom - back}, back);
  if (k == 1) pt_.Line({plot.right - 1 + d, plot.top - d}, {plot.right - 1 + d, plot.bottom - d}, d);
  if (k == 2) pt_.Line({plot.left + back, plot.bottom - 1 - back}, {plot.right + back, plot.bottom - 1 - back}, back);
  if (k == 3) pt_.Line({plot.left + d, plot.top - d}, {plot.right + d, plot.top - d}, d);
  AxisTitle(k);
}

void TChartDrawing::AxisTitle(int k) {
  TChartAxis* axis = axis_of_[k];
  TChartAxisTitle* title = axis->Title();
  if (title->Caption.empty()) return;
  const TRect& plot = plot_;
  const int d = depth_, th = th_;
  SetCanvasFont(c_, title->Font());
  int angle = title->Angle;
  if (k < 2 && angle % 360 == 0) {
    // A heading above the axis.
    int w = c_->TextWidth(title->Caption);
    int y = plot.top - d - heading_h_ - th / 2 - room_[3];
    int x = k == 0 ? std::max(area_.left, plot.left - room_[0]) : std::min(area_.right - w, plot.right + d);
    TPoint at = pt_.At(TPoint(x, y), d);
    c_->TextOut(at.x, at.y, title->Caption);
  } else if (k < 2) {
    int mid = (plot.top + plot.bottom) / 2 - d;
    TPoint at(k == 0 ? plot.left - room_[0] + TitleRoom(0) - 4 : plot.right + d + room_[1] - TitleRoom(1) + 4, mid);
    TurnedTextOut(c_, pt_.At(at, d), title->Caption, angle, k == 0 ? TPoint(1, 0) : TPoint(-1, 0));
  } else {
    int mid = (plot.left + plot.right) / 2 + (k == 3 ? d : 0);
    TPoint at(mid, k == 2 ? plot.bottom + axis->TickLength + label_h_[0] + 4
                          : plot.top - d - axis->TickLength - label_h_[1] - 4);
    TurnedTextOut(c_, pt_.At(at, k == 3 ? d : 0), title->Caption, angle, k == 2 ? TPoint(0, -1) : TPoint(0, 1));
  }
}

// The canvas rectangle that the plot with its depth covers.
TRect TChartDrawing::PlotBounds() const {
  const TRect& p = pt_.Plot;
  const int d = pt_.Depth;
  if (pt_.View.Affine()) return pt_.Bounds(TRect(p.left, p.top - d, p.right + d, p.bottom), 0);
  // Turned, the front and the back of the plot box each cover a part of the canvas of their own.
  TRect front = pt_.Bounds(p, 0), rear = pt_.Bounds(TRect(p.left + d, p.top - d, p.right + d, p.bottom - d), d);
  return TRect(std::min(front.left, rear.left), std::min(front.top, rear.top), std::max(front.right, rear.right),
               std::max(front.bottom, rear.bottom));
}

// Series, in list order, clipped to the plot with its depth unless ClipPoints is off. Bars share the front row;
// other kinds with axes get a depth row each, the first series in front, and are painted from the back row
// forwards so that nearer ones cover farther ones. Zoomed, what falls outside the plot (with its depth) is cut off.
void TChartDrawing::Series() {
  std::optional<ClipScope> clip;
  if (axes_ && ch_.zoomed_ && ch_.ClipPoints) {
    clip.emplace(c_, PlotBounds(), true);
  }
  std::vector<TChartSeries*> rows;
  for (TChartSeries* s : ch_.series_) {
    if (!s->Active() || s->Count() == 0) continue;
    if (!axes_ && s->UsesAxes()) continue;
    if (axes_ && !s->UsesAxes()) continue;  // a pie among axis series has no place of its own
    if (axes_ && !dynamic_cast<TCustomBarSeries*>(s)) {
      rows.push_back(s);
    } else {
      if (axes_) pt_.UseAxesOf(s);
      s->Paint(pt_);
    }
  }
  int full_depth = pt_.Depth;
  int n_rows = static_cast<int>(rows.size());
  for (int k = n_rows - 1; k >= 0; --k) {
    if (full_depth > 0 && n_rows > 1) {
      int d = full_depth * k / n_rows;
      pt_.Shift = TPoint(d, -d);
      pt_.Depth = full_depth / n_rows;
    }
    pt_.UseAxesOf(rows[static_cast<size_t>(k)]);
    rows[static_cast<size_t>(k)]->Paint(pt_);
  }
  pt_.Shift = TPoint();
  pt_.Depth = full_depth;
}

// Marks above everything, kept inside the plot (with its depth): moved in from an edge, and cut where the plot is
// smaller than a mark, never over the legend, the titles or the axis labels. A point's mark that would cover one
// drawn before it is left out (see `covered`); a pie's marks are all drawn, those level with their rim points moved
// apart along their side.
void TChartDrawing::Marks() {
  TCanvas* c = c_;
  const TRect inside = axes_ ? PlotBounds() : pt_.Plot;
  std::optional<ClipScope> mark_clip;
  if (!pt_.Marks.empty()) mark_clip.emplace(c, inside, true);
  struct Placed {
    const TChartPainter::Mark* mark;
    TPoint at;
    TRect box;
  };
  std::vector<Placed> placed;
  auto keep_inside = [&](TRect box) {
    return OffsetRect(box, std::max(inside.left - box.left, std::min(0, inside.right - box.right)),
                      std::max(inside.top - box.top, std::min(0, inside.bottom - box.bottom)));
  };
  // A mark that would meet another series' mark (many lines close together pile their marks into one stack), or
  // have half of its box under one of its own series, hides or is hidden: it is left out.
  auto covered = [&](const TChartPainter::Mark& m, const TRect& box) {
    const int64_t area = int64_t(box.Width()) * box.Height();
    return std::any_of(placed.begin(), placed.end(), [&](const Placed& p) {
      const int64_t w = std::min(box.right, p.box.right) - std::max(box.left, p.box.left);
      const int64_t h = std::min(box.bottom, p.box.bottom) - std::max(box.top, p.box.top);
      return w > 0 && h > 0 && (p.mark->Series != m.Series || 2 * w * h > area);
    });
  };
  for (const auto& m : pt_.Marks) {
    TSeriesMarks* marks = m.Series->Marks();
    SetCanvasFont(c, marks->Font());
    TSize ext = c->TextExtent(m.Text);
    int len = marks->ArrowLength;
    const TPoint at = pt_.At(m.At, m.Z);
    if (m.Level) {
      const int edge = pt_.At(TPoint(m.LevelX, m.At.y), m.Z).x;
      const int left = m.Side > 0 ? edge : edge - (ext.cx + 5);
      const int top = at.y - (ext.cy + 2) / 2;
      placed.push_back({&m, at, TRect(left, top, left + ext.cx + 5, top + ext.cy + 2)});
      continue;
    }
    int y = m.Above ? at.y - len - ext.cy - 2 : at.y + len;
    TRect box(at.x - ext.cx / 2 - 2, y, at.x + ext.cx / 2 + 3, y + ext.cy + 2);
    if (m.Side != 0) {
      const int left = m.Side > 0 ? at.x + 2 : at.x - 2 - (ext.cx + 5);
      box = TRect(left, y, left + ext.cx + 5, y + ext.cy + 2);
    }
    box = keep_inside(box);
    if (m.Side == 0 && covered(m, box)) continue;
    placed.push_back({&m, at, box});
  }
  // The level marks of each side, top to bottom: each below the one above it, then the column moved up as far as
  // the plot's bottom needs.
  for (int side : {-1, 1}) {
    std::vector<Placed*> column;
    for (Placed& p : placed)
      if (p.mark->Level && p.mark->Side == side) column.push_back(&p);
    std::stable_sort(column.begin(), column.end(), [](const Placed* a, const Placed* b) { return a->at.y < b->at.y; });
    int next = inside.top;
    for (Placed* p : column) {
      p->box = OffsetRect(p->box, 0, std::max(0, next - p->box.top));
      next = p->box.bottom + 1;
    }
    int limit = inside.bottom;
    for (auto it = column.rbegin(); it != column.rend(); ++it) {
      (*it)->box = OffsetRect((*it)->box, 0, std::min(0, limit - (*it)->box.bottom));
      limit = (*it)->box.top - 1;
    }
    for (Placed* p : column) p->box = keep_inside(p->box);
  }
  for (const Placed& p : placed) {
    const TChartPainter::Mark& m = *p.mark;
    TSeriesMarks* marks = m.Series->Marks();
    SetCanvasFont(c, marks->Font());
    c->Pen()->SetColor(clWhite);
    c->MoveTo(p.at.x, p.at.y);
    if (m.Level)
      c->LineTo(m.Side > 0 ? p.box.left : p.box.right - 1, (p.box.top + p.box.bottom) / 2);
    else
      c->LineTo(std::clamp(p.at.x, p.box.left, p.box.right - 1), m.Above ? p.box.bottom : p.box.top);
    c->Brush()->SetColor(marks->BackColor);
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetColor(marks->Frame()->Visible() ? marks->Frame()->Color() : marks->BackColor);
    c->Rectangle(p.box);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(p.box.left + 2, p.box.top + 1, m.Text);
  }
}

// The rectangle being dragged to zoom.
void TChartDrawing::ZoomRectangle() {
  if (ch_.dragging_ && ch_.drag_to_.x > ch_.drag_from_.x && ch_.drag_to_.y > ch_.drag_from_.y) {
    c_->Pen()->SetColor(clBlack);
    c_->Pen()->SetStyle(psDot);
    c_->Brush()->SetStyle(bsClear);
    c_->Rectangle(ch_.drag_from_.x, ch_.drag_from_.y, ch_.drag_to_.x + 1, ch_.drag_to_.y + 1);
    c_->Pen()->SetStyle(psSolid);
  }
  c_->Brush()->SetStyle(bsSolid);
}

void TCustomChart::Draw(TCanvas* c, const TRect& rect) {
  ++paint_count_;
  // A chart of many points is mostly thin bar columns and lines: written together, a band of rows at a time.
  TGdiBatch batch;
  TChartDrawing drawing(*this, c, rect);
  drawing.Background();
  drawing.Titles();
  drawing.Legend();
  if (!drawing.LayOut()) return;
  drawn_view_ = drawing.View();
  drawing.Walls();
  drawing.Axes();
  drawing.Series();
  drawing.Marks();
  drawing.ZoomRectangle();
}

}  // namespace vcl
