// TCustomChart::Draw: background, titles, legend, walls, axes and grid, series, marks.
#include <algorithm>
#include <cmath>
#include <optional>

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
  bool per_point = style == lsValues ||
                   (style == lsAuto && shown.size() == 1 && shown[0]->LegendPerPoint());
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
      if (style == lsLastValues && s->Count() > 0) text = s->FormatValue(s->Value(s->Count() - 1)) + " " + text;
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

void SetCanvasFont(TCanvas* c, TFont* f) { c->Font()->Assign(f); }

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
    int x = t->Alignment == ctaLeftJustify ? area.left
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
  return TSize(static_cast<LONG>(std::ceil(e.cx * ca + e.cy * sa - 1e-9)), static_cast<LONG>(std::ceil(e.cx * sa + e.cy * ca - 1e-9)));
}

// Draws a label turned by `angle` degrees next to an axis at `at`; `toward` points from the label to the axis.
// The end of the text nearest the axis touches `at` (its middle, when the text runs along the axis).
void TurnedTextOut(TCanvas* c, TPoint at, const std::string& text, int angle, TPoint toward) {
  TSize e = c->TextExtent(text);
  double a = angle * M_PI / 180;
  double ux = std::cos(a), uy = -std::sin(a), vx = std::sin(a), vy = std::cos(a);
  double along = ux * toward.x + uy * toward.y;
  double fx = 0.5, fy = 0.5;
  if (std::abs(along) >= 0.2) fx = along > 0 ? 1 : 0;
  else fy = vx * toward.x + vy * toward.y > 0 ? 1 : 0;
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

void TCustomChart::Draw(TCanvas* c, const TRect& rect) {
  ++paint_count_;
  // A chart of many points is mostly thin bar columns and lines: written together, a band of rows at a time.
  TGdiBatch batch;
  // Background.
  if (gradient_->Visible) {
    int32_t a = ColorToRGB(gradient_->StartColor), b = ColorToRGB(gradient_->EndColor);
    bool vertical = gradient_->Direction == gdTopBottom || gradient_->Direction == gdBottomTop;
    if (gradient_->Direction == gdBottomTop || gradient_->Direction == gdRightLeft) std::swap(a, b);
    int n = vertical ? rect.Height() : rect.Width();
    for (int i = 0; i < n; i += 2) {
      auto mix = [&](int ca, int cb) { return static_cast<BYTE>(ca + (cb - ca) * i / std::max(1, n - 1)); };
      c->Brush()->SetColor(RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
                               mix(GetBValue(a), GetBValue(b))));
      c->Brush()->SetStyle(bsSolid);
      c->FillRect(vertical ? TRect(rect.left, rect.top + i, rect.right, std::min(rect.bottom, rect.top + i + 2))
                           : TRect(rect.left + i, rect.top, std::min(rect.right, rect.left + i + 2), rect.bottom));
    }
  } else {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(rect);
  }
  if (!back_image_->Empty() && !BackImageInside) c->StretchDraw(rect, back_image_->Bitmap());

  TRect area(rect.left + rect.Width() * MarginLeft / 100, rect.top + rect.Height() * MarginTop / 100,
             rect.right - rect.Width() * MarginRight / 100, rect.bottom - rect.Height() * MarginBottom / 100);
  area.top += DrawTitle(c, title_.get(), area, true);
  area.bottom -= DrawTitle(c, foot_.get(), area, false);

  // Legend.
  if (legend_->Visible) {
    std::vector<LegendItem> items = LegendItems(this);
    if (!items.empty()) {
      SetCanvasFont(c, legend_->Font());
      int th = c->TextHeight("Wg");
      int sym = th;
      int maxw = 0;
      for (const auto& it : items) maxw = std::max(maxw, c->TextWidth(it.Text));
      int item_w = sym + 4 + maxw + 8;
      TRect box;
      std::vector<TPoint> at;
      // Entries that do not fit beside or above the plot are left out (the first ones are shown), so the
      // legend never runs out of the chart.
      if (legend_->Alignment == laLeft || legend_->Alignment == laRight) {
        size_t fit = static_cast<size_t>(std::max(1, (area.Height() - 6) / (th + 2)));
        if (items.size() > fit) items.resize(fit);
        int w = item_w + 4, h = static_cast<int>(items.size()) * (th + 2) + 6;
        int x = legend_->Alignment == laRight ? area.right - w : area.left;
        box = TRect(x, area.top, x + w, area.top + h);
        for (size_t i = 0; i < items.size(); ++i) at.push_back({x + 4, area.top + 4 + static_cast<int>(i) * (th + 2)});
        if (legend_->Alignment == laRight) area.right -= w + 8;
        else area.left += w + 8;
      } else {
        int per_row = std::max(1, (area.Width() - 8) / item_w);
        size_t fit = static_cast<size_t>(per_row * std::max(1, (area.Height() / 2 - 6) / (th + 2)));
        if (items.size() > fit) items.resize(fit);
        int rows = (static_cast<int>(items.size()) + per_row - 1) / per_row;
        int cols = std::min(per_row, static_cast<int>(items.size()));
        int w = cols * item_w + 8, h = rows * (th + 2) + 6;
        int x = (area.left + area.right - w) / 2;
        int y = legend_->Alignment == laBottom ? area.bottom - h : area.top;
        box = TRect(x, y, x + w, y + h);
        for (size_t i = 0; i < items.size(); ++i)
          at.push_back({x + 4 + static_cast<int>(i) % per_row * item_w, y + 4 + static_cast<int>(i) / per_row * (th + 2)});
        if (legend_->Alignment == laBottom) area.bottom -= h + 6;
        else area.top += h + 6;
      }
      if (legend_->ShadowSize > 0) {
        c->Brush()->SetColor(clGray);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(TRect(box.left + legend_->ShadowSize, box.top + legend_->ShadowSize, box.right + legend_->ShadowSize,
                          box.bottom + legend_->ShadowSize));
      }
      c->Brush()->SetColor(legend_->Color);
      c->Brush()->SetStyle(bsSolid);
      c->Pen()->SetColor(legend_->Frame()->Visible() ? legend_->Frame()->Color() : legend_->Color);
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
  }

  TChartPainter pt;
  pt.Canvas = c;
  pt.Chart = this;
  bool axes = false;
  for (TChartSeries* s : series_) axes = axes || (s->Active() && s->UsesAxes());

  drawn_plot_ = TRect();
  if (!axes) {
    pt.Plot = area;
    pt.Depth = View3D ? std::min(area.Width(), area.Height()) * Chart3DPercent / 100 / 2 : 0;
  } else {
    // Which axes carry series: an axis nobody uses is left out, but the left and bottom ones stand in for a chart
    // whose series all use the other side.
    bool on[4] = {false, false, false, false};  // left, right, bottom, top
    for (TChartSeries* s : series_) {
      if (!s->Active() || !s->UsesAxes()) continue;
      on[0] = on[0] || s->VertAxis() != aRightAxis;
      on[1] = on[1] || s->VertAxis() != aLeftAxis;
      on[2] = on[2] || s->HorizAxis() != aTopAxis;
      on[3] = on[3] || s->HorizAxis() != aBottomAxis;
    }
    // Ranges per axis from the series on it; stacked kinds add their sums.
    struct Extent {
      bool any = false;
      double lo = 0, hi = 1;
      void Add(double a, double b) {
        if (!any) lo = a, hi = b, any = true;
        lo = std::min(lo, a), hi = std::max(hi, b);
      }
    } ext[4];
    for (TChartSeries* s : series_) {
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
        pt.Chart = this;
        for (int i = 0; i < s->Count(); ++i) {
          if (s->IsNull(i)) continue;
          double v = s->Value(i);
          double top = pt.StackBase(s, i, v >= 0) + v;
          if (hundred) top = 100 * (v >= 0 ? 1 : -1);
          lo = std::min(lo, top), hi = std::max(hi, top);
        }
      }
      if (s->VertAxis() != aRightAxis) ext[0].Add(cmin, d);
      if (s->VertAxis() != aLeftAxis) ext[1].Add(cmin, d);
      if (s->HorizAxis() != aTopAxis) ext[2].Add(a, b);
      if (s->HorizAxis() != aBottomAxis) ext[3].Add(a, b);
    }
    TChartAxis* axis_of[4] = {left_.get(), right_.get(), bottom_.get(), top_.get()};
    if (!on[0] && !on[1]) on[0] = true;
    if (!on[2] && !on[3]) on[2] = true;
    for (int k = 0; k < 4; ++k) {
      if (!ext[k].any) ext[k] = ext[k ^ 1];  // an axis with no series of its own mirrors its partner
      on[k] = on[k] && AxisVisible && axis_of[k]->Visible;
    }

    TRect plot = area;
    SetCanvasFont(c, left_->LabelsFont());
    int th = c->TextHeight("0");
    int depth = View3D ? std::min(plot.Width(), plot.Height()) * Chart3DPercent / 100 / 2 : 0;
    auto range_of = [&](TChartAxis* axis, const Extent& e, int pixels, int spacing) {
      if (!axis->Automatic) {
        TAxisRange r = CalcAxisRange(axis->Minimum, axis->Maximum, std::max(1, pixels / spacing));
        r.Min = axis->Minimum, r.Max = axis->Maximum;
        return r;
      }
      return CalcAxisRange(e.lo, e.hi, std::max(1, pixels / spacing));
    };
    // Ticks with their texts: the series' point labels when the series on the axis have any, else the values.
    std::vector<std::pair<double, std::string>> point_labels[4];
    for (int k = 0; k < 4; ++k) point_labels[k] = PointLabels(this, k >= 2, k);
    auto ticks_of = [&](int k, const TAxisRange& r) {
      std::vector<std::pair<double, std::string>> ticks = point_labels[k];
      if (ticks.empty())
        for (double t : r.Ticks) ticks.push_back({t, FormatFloat("#,##0.###", t)});
      return ticks;
    };
    // Room for the labels: the widest (vertical axes) or tallest (horizontal axes) turned label box.
    auto label_room = [&](int k, const TAxisRange& r) {
      TChartAxis* axis = axis_of[k];
      if (!on[k] || !axis->Labels) return 0;
      SetCanvasFont(c, axis->LabelsFont());
      std::vector<std::pair<double, std::string>> ticks = ticks_of(k, r);
      int room = 0;
      if (k >= 2 && axis->LabelsAngle % 180 == 0) {
        // Level labels under or over the plot: one line of text, whatever their widths.
        room = ticks.empty() ? 0 : c->TextHeight("0");
      } else {
        // A long axis shows about one label per line of text; measuring that many, spread over the axis, sizes the
        // room without measuring thousands of labels that are left out anyway.
        int shown = std::max(1, (k < 2 ? area.Height() : area.Width()) / std::max(1, c->TextHeight("0")));
        size_t step = std::max<size_t>(1, ticks.size() / static_cast<size_t>(shown));
        for (size_t i = 0; i < ticks.size(); i += step) {
          TSize sz = TurnedSize(c, ticks[i].second, axis->LabelsAngle);
          room = std::max(room, k < 2 ? sz.cx : sz.cy);
        }
      }
      SetCanvasFont(c, left_->LabelsFont());
      return room;
    };
    // An axis title across the axis (angle 0 on a vertical axis: above it, as a heading).
    auto title_room = [&](int k) {
      TChartAxisTitle* t = axis_of[k]->Title();
      if (!on[k] || t->Caption.empty()) return 0;
      if (k < 2 && t->Angle % 360 == 0) return 0;
      SetCanvasFont(c, t->Font());
      TSize sz = TurnedSize(c, t->Caption, t->Angle);
      SetCanvasFont(c, left_->LabelsFont());
      return (k < 2 ? sz.cx : sz.cy) + 4;
    };
    // First guess for the vertical ticks, to size the labels beside them.
    pt.Y = range_of(left_.get(), ext[0], plot.Height() - depth - 2 * th, th * 2 + 4);
    TAxisRange right_guess = range_of(right_.get(), ext[1], plot.Height() - depth - 2 * th, th * 2 + 4);
    int heading_h = 0;
    for (int k = 0; k < 2; ++k)
      if (on[k] && !axis_of[k]->Title()->Caption.empty() && axis_of[k]->Title()->Angle % 360 == 0) heading_h = th + 4;
    int room[4] = {0, 0, 0, 0};
    room[0] = on[0] ? label_room(0, pt.Y) + left_->TickLength + 6 + title_room(0) : 0;
    room[1] = on[1] ? label_room(1, right_guess) + right_->TickLength + 6 + title_room(1) : 0;
    // The bottom axis keeps a line of room for its labels even when they are left out.
    TAxisRange x_guess[2] = {range_of(bottom_.get(), ext[2], plot.Width(), 60), range_of(top_.get(), ext[3], plot.Width(), 60)};
    int label_h[2] = {std::max(th, label_room(2, x_guess[0])), std::max(th, label_room(3, x_guess[1]))};
    room[2] = on[2] ? label_h[0] + bottom_->TickLength + 4 + title_room(2) : 0;
    room[3] = on[3] ? label_h[1] + top_->TickLength + 4 + title_room(3) : 0;
    plot.left += room[0];
    plot.top += heading_h + th / 2 + room[3];
    plot.bottom -= room[2];
    plot.right -= on[1] ? room[1] : 8;
    depth = View3D ? std::min(plot.Width(), plot.Height()) * Chart3DPercent / 100 / 2 : 0;
    plot.right -= depth;
    plot.top += depth;
    if (plot.Width() < 4 || plot.Height() < 4) return;
    pt.Plot = plot;
    pt.Depth = depth;
    TAxisRange range[4];
    range[0] = range_of(left_.get(), ext[0], plot.Height(), th * 2 + 4);
    range[1] = range_of(right_.get(), ext[1], plot.Height(), th * 2 + 4);
    range[2] = range_of(bottom_.get(), ext[2], plot.Width(), 60);
    range[3] = range_of(top_.get(), ext[3], plot.Width(), 60);
    // A label axis keeps the data's extent (half a bar of margin), not rounded ticks.
    for (int k = 0; k < 4; ++k)
      if (!point_labels[k].empty() && axis_of[k]->Automatic) range[k].Min = ext[k].lo, range[k].Max = ext[k].hi;
    // Zoomed: exactly the zoomed part, with ticks of its own.
    if (zoomed_)
      for (int k = 0; k < 4; ++k) {
        range[k] = CalcAxisRange(zoom_lo_[k], zoom_hi_[k],
                                 std::max(1, k < 2 ? plot.Height() / (th * 2 + 4) : plot.Width() / 60));
        range[k].Min = zoom_lo_[k], range[k].Max = zoom_hi_[k];
      }
    for (int k = 0; k < 4; ++k) axis_of[k]->Range = drawn_ranges_[k] = range[k];
    drawn_plot_ = plot;
    pt.X = range[2];
    pt.Y = range[0];
    pt.XInverted = bottom_->Inverted;
    pt.YInverted = left_->Inverted;

    // Walls: the back wall behind the plot, and in 3D the left and bottom walls joining it to the front.
    int d = depth;
    TRect back(plot.left + d, plot.top - d, plot.right + d, plot.bottom - d);
    TColor back_color = BackColor != clTeeColor ? BackColor : back_wall_->Color;
    if (!back_wall_->Transparent) {
      c->Brush()->SetColor(back_color);
      c->Brush()->SetStyle(bsSolid);
      c->Pen()->SetColor(back_wall_->Pen()->Visible() ? back_wall_->Pen()->Color() : back_color);
      c->Rectangle(d > 0 || View3DWalls ? back : plot);
    }
    if (d > 0 && View3DWalls) {
      pt.Poly({{plot.left, plot.top}, {plot.left + d, plot.top - d}, {plot.left + d, plot.bottom - 1 - d},
               {plot.left, plot.bottom - 1}},
              left_wall_->Color, left_wall_->Pen()->Color());
      pt.Poly({{plot.left, plot.bottom - 1}, {plot.left + d, plot.bottom - 1 - d}, {plot.right - 1 + d, plot.bottom - 1 - d},
               {plot.right - 1, plot.bottom - 1}},
              bottom_wall_->Color, bottom_wall_->Pen()->Color());
    }
    if (BackImageInside && !back_image_->Empty()) c->StretchDraw(back, back_image_->Bitmap());

    // The frame around the back wall, behind the series.
    if (frame_->Visible()) {
      c->Pen()->SetColor(frame_->Color());
      c->Pen()->SetStyle(frame_->Style());
      c->Brush()->SetStyle(bsClear);
      c->Rectangle(back);
      c->Pen()->SetStyle(psSolid);
    }

    // Axes, grid lines on the back wall, ticks and labels. In 3D a value axis stands at the back wall, where its
    // grid lines are: each label sits in line with its grid line and its tick reaches across the side wall or
    // the floor to it.
    c->Brush()->SetStyle(bsClear);
    for (int k = 0; k < 4; ++k) {
      if (!on[k]) continue;
      TChartAxis* axis = axis_of[k];
      const TAxisRange& r = range[k];
      TPainterScale scale{plot, r, axis->Inverted};
      std::vector<std::pair<double, std::string>> ticks = ticks_of(k, r);
      bool labels_only = !point_labels[k].empty();  // a label axis draws no grid between its categories
      // A value axis stands at the back wall with its grid lines; a label axis stays at the front, under (or
      // beside) the fronts of the bars it names. The right and top axes are edges of the back wall.
      const int back = labels_only && k != 1 && k != 3 ? 0 : d;
      int tick = axis->TickLength;
      SetCanvasFont(c, axis->LabelsFont());
      int last = k < 2 ? INT32_MAX : INT32_MIN;  // the previous label's far edge, to leave out overlapping ones
      for (const auto& [v, text] : ticks) {
        if (v < std::min(r.Min, r.Max) - 1e-9 || v > std::max(r.Min, r.Max) + 1e-9) continue;
        TPoint label_at;
        if (k < 2) {
          int y = scale.Y(v) - back;
          int x_axis = k == 0 ? plot.left + back : plot.right - 1 + d;
          int x_out = k == 0 ? plot.left - tick : plot.right - 1 + d + tick;
          if (axis->Grid()->Visible() && !labels_only) {
            c->Pen()->SetColor(axis->Grid()->Color());
            c->Pen()->SetStyle(axis->Grid()->Style());
            c->MoveTo(plot.left + d, y), c->LineTo(plot.right + d, y);
            c->Pen()->SetStyle(psSolid);
          }
          c->Pen()->SetColor(axis->Axis()->Color());
          c->MoveTo(x_out, y), c->LineTo(x_axis, y);
          label_at = TPoint(k == 0 ? x_out - 2 : x_out + 2, y);
          if (!axis->Labels) continue;
          TSize sz = TurnedSize(c, text, axis->LabelsAngle);
          if (std::abs(y - last) < sz.cy && last != INT32_MAX) continue;
          TurnedTextOut(c, label_at, text, axis->LabelsAngle, k == 0 ? TPoint(1, 0) : TPoint(-1, 0));
          last = y;
        } else {
          int x = scale.X(v) + back;
          int y_axis = k == 2 ? plot.bottom - back + (back ? -1 : 0) : plot.top - d;
          int y_out = k == 2 ? plot.bottom + tick : plot.top - d - tick;
          if (axis->Grid()->Visible() && !labels_only) {
            c->Pen()->SetColor(axis->Grid()->Color());
            c->Pen()->SetStyle(axis->Grid()->Style());
            c->MoveTo(x, plot.bottom - 1 - d), c->LineTo(x, plot.top - d);
            c->Pen()->SetStyle(psSolid);
          }
          c->Pen()->SetColor(axis->Axis()->Color());
          c->MoveTo(x, y_axis), c->LineTo(x, y_out);
          // Labels that would overlap the one before are left out (before measuring them: a long axis has many).
          if (!axis->Labels || x <= last + 2) continue;
          TSize sz = TurnedSize(c, text, axis->LabelsAngle);
          if (x - sz.cx / 2 > last + 2) {
            TurnedTextOut(c, TPoint(x, k == 2 ? y_out + 2 : y_out - 2), text, axis->LabelsAngle,
                          k == 2 ? TPoint(0, -1) : TPoint(0, 1));
            last = x - sz.cx / 2 + sz.cx;
          }
        }
      }
      c->Pen()->SetColor(axis->Axis()->Color());
      if (k == 0) c->MoveTo(plot.left + back, plot.top - back), c->LineTo(plot.left + back, plot.bottom - back);
      if (k == 1) c->MoveTo(plot.right - 1 + d, plot.top - d), c->LineTo(plot.right - 1 + d, plot.bottom - d);
      if (k == 2) c->MoveTo(plot.left + back, plot.bottom - 1 - back), c->LineTo(plot.right + back, plot.bottom - 1 - back);
      if (k == 3) c->MoveTo(plot.left + d, plot.top - d), c->LineTo(plot.right + d, plot.top - d);

      TChartAxisTitle* title = axis->Title();
      if (title->Caption.empty()) continue;
      SetCanvasFont(c, title->Font());
      int angle = title->Angle;
      if (k < 2 && angle % 360 == 0) {
        // A heading above the axis.
        int w = c->TextWidth(title->Caption);
        int y = plot.top - d - heading_h - th / 2 - room[3];
        int x = k == 0 ? std::max(area.left, plot.left - room[0]) : std::min(area.right - w, plot.right + d);
        c->TextOut(x, y, title->Caption);
      } else if (k < 2) {
        int mid = (plot.top + plot.bottom) / 2 - d;
        TPoint at(k == 0 ? plot.left - room[0] + title_room(0) - 4 : plot.right + d + room[1] - title_room(1) + 4, mid);
        TurnedTextOut(c, at, title->Caption, angle, k == 0 ? TPoint(1, 0) : TPoint(-1, 0));
      } else {
        int mid = (plot.left + plot.right) / 2 + (k == 3 ? d : 0);
        TPoint at(mid, k == 2 ? plot.bottom + axis->TickLength + label_h[0] + 4
                              : plot.top - d - axis->TickLength - label_h[1] - 4);
        TurnedTextOut(c, at, title->Caption, angle, k == 2 ? TPoint(0, -1) : TPoint(0, 1));
      }
    }
    SetCanvasFont(c, left_->LabelsFont());
    // Series on the right or top axes paint against those scales.
    for (int k = 0; k < 4; ++k) pt.Ranges[k] = range[k], pt.Inverted[k] = axis_of[k]->Inverted;
  }

  // Series, in list order, clipped to the plot with its depth unless ClipPoints is off.
  // Bars share the front row; other kinds with axes get a depth row each, the first series in front, and are
  // painted from the back row forwards so that nearer ones cover farther ones.
  // Zoomed, what falls outside the plot (with its depth) is cut off.
  std::optional<ClipScope> clip;
  if (axes && zoomed_ && ClipPoints)
    clip.emplace(c, TRect(pt.Plot.left, pt.Plot.top - pt.Depth, pt.Plot.right + pt.Depth, pt.Plot.bottom), true);
  std::vector<TChartSeries*> rows;
  for (TChartSeries* s : series_) {
    if (!s->Active() || s->Count() == 0) continue;
    if (!axes && s->UsesAxes()) continue;
    if (axes && !s->UsesAxes()) continue;  // a pie among axis series has no place of its own
    if (axes && !dynamic_cast<TCustomBarSeries*>(s)) {
      rows.push_back(s);
    } else {
      if (axes) pt.UseAxesOf(s);
      s->Paint(pt);
    }
  }
  int full_depth = pt.Depth;
  int n_rows = static_cast<int>(rows.size());
  for (int k = n_rows - 1; k >= 0; --k) {
    if (full_depth > 0 && n_rows > 1) {
      int d = full_depth * k / n_rows;
      pt.Shift = TPoint(d, -d);
      pt.Depth = full_depth / n_rows;
    }
    pt.UseAxesOf(rows[static_cast<size_t>(k)]);
    rows[static_cast<size_t>(k)]->Paint(pt);
  }
  pt.Shift = TPoint();
  pt.Depth = full_depth;

  clip.reset();

  // Marks above everything, kept inside the plot (with its depth): moved in from an edge, and cut where the plot is
  // smaller than a mark, never over the legend, the titles or the axis labels.
  const TRect inside =
      axes ? TRect(pt.Plot.left, pt.Plot.top - pt.Depth, pt.Plot.right + pt.Depth, pt.Plot.bottom) : pt.Plot;
  std::optional<ClipScope> mark_clip;
  if (!pt.Marks.empty()) mark_clip.emplace(c, inside, true);
  for (const auto& m : pt.Marks) {
    TSeriesMarks* marks = m.Series->Marks();
    SetCanvasFont(c, marks->Font());
    TSize ext = c->TextExtent(m.Text);
    int len = marks->ArrowLength;
    int y = m.Above ? m.At.y - len - ext.cy - 2 : m.At.y + len;
    TRect box(m.At.x - ext.cx / 2 - 2, y, m.At.x + ext.cx / 2 + 3, y + ext.cy + 2);
    if (m.Side != 0) {
      const int left = m.Side > 0 ? m.At.x + 2 : m.At.x - 2 - (ext.cx + 5);
      box = TRect(left, y, left + ext.cx + 5, y + ext.cy + 2);
    }
    box = OffsetRect(box, std::max(inside.left - box.left, std::min(0, inside.right - box.right)),
                     std::max(inside.top - box.top, std::min(0, inside.bottom - box.bottom)));
    c->Pen()->SetColor(clWhite);
    c->MoveTo(m.At.x, m.At.y);
    c->LineTo(std::clamp(m.At.x, box.left, box.right - 1), m.Above ? box.bottom : box.top);
    c->Brush()->SetColor(marks->BackColor);
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetColor(marks->Frame()->Visible() ? marks->Frame()->Color() : marks->BackColor);
    c->Rectangle(box);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(box.left + 2, box.top + 1, m.Text);
  }
  mark_clip.reset();

  // The rectangle being dragged to zoom.
  if (dragging_ && drag_to_.x > drag_from_.x && drag_to_.y > drag_from_.y) {
    c->Pen()->SetColor(clBlack);
    c->Pen()->SetStyle(psDot);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(drag_from_.x, drag_from_.y, drag_to_.x + 1, drag_to_.y + 1);
    c->Pen()->SetStyle(psSolid);
  }

  c->Brush()->SetStyle(bsSolid);
}

}  // namespace vcl
