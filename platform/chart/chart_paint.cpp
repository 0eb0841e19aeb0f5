// TCustomChart::Draw: background, titles, legend, walls, axes and grid, series, marks.
#include <algorithm>
#include <cmath>

#include "chart/chart.h"
#include "chart/series_kinds.h"
#include "vcl/rtl/float_text.h"

namespace vcl {

namespace {

// Paints a chart on a canvas from back to front, in one pass over a rectangle that shrinks as
// parts claim their room. The background comes first, then titles and legend cut their strips off
// the area, and what remains holds the axes and the plot. The extents of the active series give
// the axis ranges, which a TChartPainter carries together with the plot rectangle and the depth to
// each series' Paint; the painter's marks are drawn last. The canvas's font, pen and brush are
// shared by all stages, so a stage must set what it relies on before it draws.
struct LegendItem {
  TColor Color;
  std::string Text;
};

// Yields either one entry per point of a single series or one entry per series. Only active series
// that ask for a legend entry count, and the result is empty when there are none, in which case
// Draw leaves the legend out.
std::vector<LegendItem> LegendItems(TCustomChart* chart) {
  std::vector<TChartSeries*> shown;
  for (int i = 0; i < chart->SeriesCount(); ++i) {
    TChartSeries* s = chart->Series(i);
    if (s->Active() && s->ShowInLegend()) shown.push_back(s);
  }
  std::vector<LegendItem> items;
  TLegendStyle style = chart->Legend()->LegendStyle;
  // In the automatic style, points are listed only if exactly one series is shown and it wants
  // that. The values style lists points regardless, but of the first shown series alone: with
  // three series, the other two get no entries.
  bool per_point = style == lsValues ||
                   (style == lsAuto && shown.size() == 1 && shown[0]->LegendPerPoint());
  if (per_point && !shown.empty()) {
    TChartSeries* s = shown[0];
    // A pie supplies its slices rather than its raw points, so that the legend's colors and texts
    // are those of the slices. An unlabeled slice or point falls back to its formatted value.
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
      // The last value goes before the title: a value shown as 12 and the title North give "12
      // North". The series name steps in only when the text is still empty after this.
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
  // The bound includes text.size() so that the piece after the last newline counts even when it is
  // empty: "a\n" gives "a" and "", and an empty text gives one empty line. Once no newline is
  // left, start becomes size + 1 and the loop ends.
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
  // Every line gets the height of a sample with a tall letter and a descender, so the spacing does
  // not depend on the letters in the caption.
  int h = c->TextHeight("Wg");
  int total = h * static_cast<int>(lines.size());
  int y = at_top ? area.top : area.bottom - total;
  // A clear brush keeps TextOut from filling a box behind the letters, which would cut into a
  // gradient or a background picture.
  c->Brush()->SetStyle(bsClear);
  for (const auto& line : lines) {
    int w = c->TextWidth(line);
    int x = t->Alignment == ctaLeftJustify ? area.left
            : t->Alignment == ctaRightJustify ? area.right - w
                                              : (area.left + area.right - w) / 2;
    c->TextOut(x, y, line);
    y += h;
  }
  // The extra 4 pixels part the title from what follows: two lines of 13 pixels return 30. A
  // hidden or empty title returns 0, so the caller's area stays as it was.
  return total + 4;
}

// Labels of a position axis taken from the series' point labels, when the series on it have any.
std::vector<std::pair<double, std::string>> PointLabels(TCustomChart* chart, bool horizontal_axis) {
  std::vector<std::pair<double, std::string>> out;
  for (int i = 0; i < chart->SeriesCount(); ++i) {
    TChartSeries* s = chart->Series(i);
    if (!s->Active() || !s->UsesAxes()) continue;
    // The axis holds positions of the series whose charted value is on the other axis.
    if (s->YMandatory() != horizontal_axis) continue;
    TChartValueList* pos = horizontal_axis ? s->XValues() : s->YValues();
    bool any = false;
    for (int k = 0; k < s->Count(); ++k) any = any || !s->Labels(k).empty();
    // A series without a single label is passed over and the next one is tried. The first that has
    // any supplies all of its points, blank labels included, and the search stops there.
    if (!any) continue;
    for (int k = 0; k < s->Count(); ++k) out.push_back({(*pos)[k], s->Labels(k)});
    break;
  }
  return out;
}

}  // namespace

void TCustomChart::Draw(TCanvas* c, const TRect& rect) {
  ++paint_count_;
  // Background.
  if (gradient_->Visible) {
    int32_t a = ColorToRGB(gradient_->StartColor), b = ColorToRGB(gradient_->EndColor);
    bool vertical = gradient_->Direction == gdTopBottom || gradient_->Direction == gdBottomTop;
    // The bands are always painted from the top or the left, so the two opposite directions are
    // had by exchanging the end colors.
    if (gradient_->Direction == gdBottomTop || gradient_->Direction == gdRightLeft) std::swap(a, b);
    int n = vertical ? rect.Height() : rect.Width();
    for (int i = 0; i < n; i += 2) {
      // Linear mix over n - 1 steps: with n = 101, a channel going from 0 to 200 is 100 at i = 50
      // and reaches 200 at i = 100. The lower bound of 1 avoids a division by zero for a single
      // pixel. Bands are two pixels thick, and the last is cut at the edge.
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

  // Margins are percentages of the full rectangle: a left margin of 3 on a width of 400 moves the
  // edge in by 12 pixels.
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
      // All entries share the width of the widest: a square as wide as the text is high, a gap of
      // 4, the text and 8 pixels to the next. This keeps the columns aligned when the legend
      // wraps.
      int item_w = sym + 4 + maxw + 8;
      TRect box;
      std::vector<TPoint> at;
      // At the sides the entries form one column: three of text height 13 need 3 * 15 + 6 = 51
      // pixels. The area then loses the box's width and a gap of 8 on that side.
      if (legend_->Alignment == laLeft || legend_->Alignment == laRight) {
        int w = item_w + 4, h = static_cast<int>(items.size()) * (th + 2) + 6;
        int x = legend_->Alignment == laRight ? area.right - w : area.left;
        box = TRect(x, area.top, x + w, area.top + h);
        for (size_t i = 0; i < items.size(); ++i) at.push_back({x + 4, area.top + 4 + static_cast<int>(i) * (th + 2)});
        if (legend_->Alignment == laRight) area.right -= w + 8;
        else area.left += w + 8;
      } else {
        // An area 308 wide with entries of 100 takes 3 per row, so 7 entries need (7 + 2) / 3 = 3
        // rows. At least one entry per row is kept even if it is wider than the area, which also
        // keeps the divisor below from being 0.
        int per_row = std::max(1, (area.Width() - 8) / item_w);
        int rows = (static_cast<int>(items.size()) + per_row - 1) / per_row;
        int cols = std::min(per_row, static_cast<int>(items.size()));
        int w = cols * item_w + 8, h = rows * (th + 2) + 6;
        int x = (area.left + area.right - w) / 2;
        int y = legend_->Alignment == laBottom ? area.bottom - h : area.top;
        box = TRect(x, y, x + w, y + h);
        // Entries fill row by row: with 3 per row, entry 4 lands in column 1 of row 1, both
        // counted from 0.
        for (size_t i = 0; i < items.size(); ++i)
          at.push_back({x + 4 + static_cast<int>(i) % per_row * item_w, y + 4 + static_cast<int>(i) / per_row * (th + 2)});
        if (legend_->Alignment == laBottom) area.bottom -= h + 6;
        else area.top += h + 6;
      }
      // The shadow is painted before the box, which then covers all of it but the strip sticking
      // out at the right and bottom.
      if (legend_->ShadowSize > 0) {
        c->Brush()->SetColor(clGray);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(TRect(box.left + legend_->ShadowSize, box.top + legend_->ShadowSize, box.right + legend_->ShadowSize,
                          box.bottom + legend_->ShadowSize));
      }
      c->Brush()->SetColor(legend_->Color);
      c->Brush()->SetStyle(bsSolid);
      // Rectangle draws its outline with the pen in any case, so a hidden frame is had by giving
      // the pen the fill color.
      c->Pen()->SetColor(legend_->Frame()->Visible() ? legend_->Frame()->Color() : legend_->Color);
      c->Pen()->SetStyle(psSolid);
      c->Rectangle(box);
      for (size_t i = 0; i < items.size(); ++i) {
        c->Brush()->SetColor(items[i].Color);
        c->Pen()->SetColor(clBlack);
        c->Rectangle(at[i].x, at[i].y + 2, at[i].x + sym - 2, at[i].y + th - 2);
        c->Brush()->SetStyle(bsClear);
        c->TextOut(at[i].x + sym + 2, at[i].y, items[i].Text);
        // The text needed a clear brush; the color square of the next entry needs a solid one
        // again.
        c->Brush()->SetStyle(bsSolid);
      }
    }
  }

  TChartPainter pt;
  pt.Canvas = c;
  pt.Chart = this;
  bool axes = false;
  for (TChartSeries* s : series_) axes = axes || (s->Active() && s->UsesAxes());

  // Without axes the series get the whole remaining area, and no ranges are computed.
  if (!axes) {
    pt.Plot = area;
    pt.Depth = View3D ? std::min(area.Width(), area.Height()) * Chart3DPercent / 100 / 2 : 0;
  } else {
    // Ranges from every active series with axes; stacked kinds add their sums.
    bool any = false;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    for (TChartSeries* s : series_) {
      if (!s->Active() || !s->UsesAxes()) continue;
      double a, b, cmin, d;
      if (!s->CalcMinMax(a, b, cmin, d)) continue;
      // The first series with an extent replaces the starting values instead of widening them;
      // otherwise data from 50 to 80 would still drag 0 and 1 into the range. The 0 to 1 range
      // remains only if no series reports an extent.
      if (!any) xmin = a, xmax = b, ymin = cmin, ymax = d, any = true;
      xmin = std::min(xmin, a), xmax = std::max(xmax, b), ymin = std::min(ymin, cmin), ymax = std::max(ymax, d);
      auto* bar = dynamic_cast<TCustomBarSeries*>(s);
      auto* area_s = dynamic_cast<TAreaSeries*>(s);
      bool stacked = (bar && (bar->MultiBar == mbStacked || bar->MultiBar == mbStacked100)) ||
                     (area_s && area_s->MultiArea != maNone);
      bool hundred = (bar && bar->MultiBar == mbStacked100) || (area_s && area_s->MultiArea == maStacked100);
      if (stacked) {
        // The sums belong to the axis that carries the charted values: the vertical one when
        // YMandatory holds, the horizontal one otherwise.
        double& lo = s->YMandatory() ? ymin : xmin;
        double& hi = s->YMandatory() ? ymax : xmax;
        pt.Chart = this;
        for (int i = 0; i < s->Count(); ++i) {
          if (s->IsNull(i)) continue;
          double v = s->Value(i);
          // A stacked point ends at its base plus its own value: base 30 and value 20 stretch the
          // range to 50. The base is asked for by sign, so positive and negative values stack
          // apart. In the 100 percent kinds the end is set to 100 or -100 whatever the values. The
          // painter has no ranges or plot yet at this point.
          double top = pt.StackBase(s, i, v >= 0) + v;
          if (hundred) top = 100 * (v >= 0 ? 1 : -1);
          lo = std::min(lo, top), hi = std::max(hi, top);
        }
      }
    }
    TRect plot = area;
    SetCanvasFont(c, left_->LabelsFont());
    int th = c->TextHeight("0");
    // A provisional depth, half the given percentage of the shorter side: 300 x 200 at 15 percent
    // gives 30 / 2 = 15. It is computed again below once labels and titles have taken their room.
    int depth = View3D ? std::min(plot.Width(), plot.Height()) * Chart3DPercent / 100 / 2 : 0;
    auto range_of = [&](TChartAxis* axis, double lo, double hi, int pixels, int spacing) {
      // For a fixed axis CalcAxisRange serves to place the ticks; the limits are then put back to
      // exactly the ones set. Ticks falling outside them are skipped when drawing. The tick count
      // asked for is the pixels over the spacing, but at least 1.
      if (!axis->Automatic) {
        TAxisRange r = CalcAxisRange(axis->Minimum, axis->Maximum, std::max(1, pixels / spacing));
        r.Min = axis->Minimum, r.Max = axis->Maximum;
        return r;
      }
      return CalcAxisRange(lo, hi, std::max(1, pixels / spacing));
    };
    // First guess for the vertical ticks, to size the left labels.
    pt.Y = range_of(left_.get(), ymin, ymax, plot.Height() - depth - 2 * th, th * 2 + 4);
    auto left_labels = PointLabels(this, false);
    // The left labels must be measured before the plot's left edge can be fixed. Numbers use the
    // same mask here as when they are drawn, so the widths match.
    int label_w = 0;
    if (left_->Visible && left_->Labels && AxisVisible) {
      if (!left_labels.empty())
        for (const auto& l : left_labels) label_w = std::max(label_w, c->TextWidth(l.second));
      else
        for (double t : pt.Y.Ticks) label_w = std::max(label_w, c->TextWidth(FormatFloat("#,##0.###", t)));
    }
    int title_h = left_->Title()->Caption.empty() || !AxisVisible ? 0 : th + 4;
    int bottom_title_h = bottom_->Title()->Caption.empty() || !AxisVisible ? 0 : th + 4;
    int left_room = AxisVisible && left_->Visible ? label_w + left_->TickLength + 6 : 0;
    int bottom_room = AxisVisible && bottom_->Visible ? th + bottom_->TickLength + 4 + bottom_title_h : 0;
    plot.left += left_room;
    plot.top += title_h + th / 2;
    plot.bottom -= bottom_room;
    plot.right -= 8;
    depth = View3D ? std::min(plot.Width(), plot.Height()) * Chart3DPercent / 100 / 2 : 0;
    // The back wall lies right of and above the front of the plot by the depth, so that much is
    // set aside on both sides to keep it within the area.
    plot.right -= depth;
    plot.top += depth;
    // Too little room for a plot ends the painting here. Background, titles and legend are already
    // on the canvas, while series and marks are not drawn and the axes keep their former Range.
    if (plot.Width() < 4 || plot.Height() < 4) return;
    pt.Plot = plot;
    pt.Depth = depth;
    // The ranges are worked out anew because the plot is now smaller than in the first guess, and
    // fewer pixels may mean fewer ticks.
    pt.Y = range_of(left_.get(), ymin, ymax, plot.Height(), th * 2 + 4);
    pt.X = range_of(bottom_.get(), xmin, xmax, plot.Width(), 60);
    auto bottom_labels = PointLabels(this, true);
    if (!bottom_labels.empty()) {
      // A label axis keeps the data's extent (half a bar of margin), not rounded ticks.
      pt.X.Min = xmin, pt.X.Max = xmax;
    }
    // Point labels on the left axis have the same effect as on the bottom one: the data's extent
    // replaces the limits, even those of an axis that is not automatic.
    if (!left_labels.empty()) pt.Y.Min = ymin, pt.Y.Max = ymax;
    pt.XInverted = bottom_->Inverted;
    pt.YInverted = left_->Inverted;
    // The final ranges, after the adjustments for point labels, are stored in the axes, where they
    // can be read once the painting is over.
    left_->Range = pt.Y;
    bottom_->Range = pt.X;

    // Walls: the back wall behind the plot, and in 3D the left and bottom walls joining it to the front.
    int d = depth;
    TRect back(plot.left + d, plot.top - d, plot.right + d, plot.bottom - d);
    // clTeeColor in BackColor means that no color was chosen there, and the wall's own color
    // applies.
    TColor back_color = BackColor != clTeeColor ? BackColor : back_wall_->Color;
    if (!back_wall_->Transparent) {
      c->Brush()->SetColor(back_color);
      c->Brush()->SetStyle(bsSolid);
      c->Pen()->SetColor(back_wall_->Pen()->Visible() ? back_wall_->Pen()->Color() : back_color);
      c->Rectangle(d > 0 || View3DWalls ? back : plot);
    }
    if (d > 0 && View3DWalls) {
      // The corners use right - 1 and bottom - 1 because a polygon's points are pixels that belong
      // to it, while the right and bottom of a rectangle lie just past it.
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
    // Grid on the back wall (and across the side walls in 3D), then axes and labels.
    SetCanvasFont(c, left_->LabelsFont());
    c->Brush()->SetStyle(bsClear);
    if (AxisVisible && left_->Visible) {
      std::vector<std::pair<double, std::string>> ticks = left_labels;
      if (ticks.empty())
        for (double t : pt.Y.Ticks) ticks.push_back({t, FormatFloat("#,##0.###", t)});
      int last_y = INT32_MAX;
      for (const auto& [v, text] : ticks) {
        // The small tolerance keeps a tick on the limit itself that floating-point rounding has
        // put slightly outside.
        if (v < std::min(pt.Y.Min, pt.Y.Max) - 1e-9 || v > std::max(pt.Y.Min, pt.Y.Max) + 1e-9) continue;
        int y = pt.CalcY(v);
        if (left_->Grid()->Visible()) {
          c->Pen()->SetColor(left_->Grid()->Color());
          c->Pen()->SetStyle(left_->Grid()->Style());
          // In 3D the grid line runs slanting over the side wall first and then straight across
          // the back wall, meeting at (left + d, y - d).
          if (d > 0) c->MoveTo(plot.left, y), c->LineTo(plot.left + d, y - d);
          c->MoveTo(plot.left + d, y - d), c->LineTo(plot.right + d, y - d);
          c->Pen()->SetStyle(psSolid);
        }
        c->Pen()->SetColor(left_->Axis()->Color());
        c->MoveTo(plot.left - left_->TickLength, y), c->LineTo(plot.left, y);
        // A label needs at least one text height from the last one drawn: at heights 100, 106 and
        // 113 with th = 13, the middle one is left out. Its tick and grid line are drawn all the
        // same. The absolute distance makes this work in either direction.
        if (left_->Labels && std::abs(y - last_y) >= th) {
          c->TextOut(plot.left - left_->TickLength - 2 - c->TextWidth(text), y - th / 2, text);
          last_y = y;
        }
      }
      c->Pen()->SetColor(left_->Axis()->Color());
      c->MoveTo(plot.left, plot.top), c->LineTo(plot.left, plot.bottom);
      if (!left_->Title()->Caption.empty()) {
        SetCanvasFont(c, left_->Title()->Font());
        c->TextOut(std::max(area.left, plot.left - left_room), plot.top - d - title_h - th / 2, left_->Title()->Caption);
        // The bottom axis measures and draws its labels in this font too, and th was taken from
        // it, so the title's font must not stay selected.
        SetCanvasFont(c, left_->LabelsFont());
      }
    }
    if (AxisVisible && bottom_->Visible) {
      std::vector<std::pair<double, std::string>> ticks = bottom_labels;
      if (ticks.empty())
        for (double t : pt.X.Ticks) ticks.push_back({t, FormatFloat("#,##0.###", t)});
      int last_right = INT32_MIN;
      for (const auto& [v, text] : ticks) {
        if (v < std::min(pt.X.Min, pt.X.Max) - 1e-9 || v > std::max(pt.X.Min, pt.X.Max) + 1e-9) continue;
        int x = pt.CalcX(v);
        if (bottom_->Grid()->Visible() && bottom_labels.empty()) {
          c->Pen()->SetColor(bottom_->Grid()->Color());
          c->Pen()->SetStyle(bottom_->Grid()->Style());
          if (d > 0) c->MoveTo(x, plot.bottom - 1), c->LineTo(x + d, plot.bottom - 1 - d);
          c->MoveTo(x + d, plot.bottom - 1 - d), c->LineTo(x + d, plot.top - d);
          c->Pen()->SetStyle(psSolid);
        }
        c->Pen()->SetColor(bottom_->Axis()->Color());
        c->MoveTo(x, plot.bottom), c->LineTo(x, plot.bottom + bottom_->TickLength);
        // Labels that would overlap the one before are left out (before measuring them: a long axis has many).
        if (!bottom_->Labels || x <= last_right + 2) continue;
        int w = c->TextWidth(text);
        // With last_right = 100, a label 30 wide centered on 120 starts at 105 and is drawn,
        // moving last_right to 135. The next, centered on 150, would start at 135, not beyond 137,
        // and is dropped.
        if (x - w / 2 > last_right + 2) {
          c->TextOut(x - w / 2, plot.bottom + bottom_->TickLength + 2, text);
          last_right = x - w / 2 + w;
        }
      }
      c->Pen()->SetColor(bottom_->Axis()->Color());
      c->MoveTo(plot.left, plot.bottom - 1), c->LineTo(plot.right, plot.bottom - 1);
      if (!bottom_->Title()->Caption.empty()) {
        SetCanvasFont(c, bottom_->Title()->Font());
        int w = c->TextWidth(bottom_->Title()->Caption);
        c->TextOut((plot.left + plot.right - w) / 2, plot.bottom + bottom_->TickLength + th + 4, bottom_->Title()->Caption);
      }
    }
  }

  // Series, in list order, clipped to the plot with its depth unless ClipPoints is off.
  // Bars share the front row; other kinds with axes get a depth row each, the first series in front, and are
  // painted from the back row forwards so that nearer ones cover farther ones.
  std::vector<TChartSeries*> rows;
  for (TChartSeries* s : series_) {
    if (!s->Active() || s->Count() == 0) continue;
    if (!axes && s->UsesAxes()) continue;
    if (axes && !s->UsesAxes()) continue;  // a pie among axis series has no place of its own
    // Bars, and all series of a chart without axes, are painted at once with the full depth and no
    // shift. The others are collected first, since their number decides how the depth is divided.
    if (axes && !dynamic_cast<TCustomBarSeries*>(s)) rows.push_back(s);
    else s->Paint(pt);
  }
  int full_depth = pt.Depth;
  int n_rows = static_cast<int>(rows.size());
  for (int k = n_rows - 1; k >= 0; --k) {
    if (full_depth > 0 && n_rows > 1) {
      // A depth of 30 shared by 3 rows gives each 10: the last row is painted first, shifted by
      // (20, -20), and row 0 last, without a shift. A single row keeps the full depth.
      int d = full_depth * k / n_rows;
      pt.Shift = TPoint(d, -d);
      pt.Depth = full_depth / n_rows;
    }
    rows[static_cast<size_t>(k)]->Paint(pt);
  }
  pt.Shift = TPoint();
  pt.Depth = full_depth;

  // Marks above everything.
  for (const auto& m : pt.Marks) {
    TSeriesMarks* marks = m.Series->Marks();
    SetCanvasFont(c, marks->Font());
    TSize ext = c->TextExtent(m.Text);
    int len = marks->ArrowLength;
    // For a point at y = 100, an arrow of 10 and text 13 high, a mark above has its box from 75 to
    // 90 and one below from 110 to 125. The line joins the point to the nearer edge of the box.
    int y = m.Above ? m.At.y - len - ext.cy - 2 : m.At.y + len;
    TRect box(m.At.x - ext.cx / 2 - 2, y, m.At.x + ext.cx / 2 + 3, y + ext.cy + 2);
    c->Pen()->SetColor(clWhite);
    c->MoveTo(m.At.x, m.At.y), c->LineTo(m.At.x, m.Above ? box.bottom : box.top);
    c->Brush()->SetColor(marks->BackColor);
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetColor(marks->Frame()->Visible() ? marks->Frame()->Color() : marks->BackColor);
    c->Rectangle(box);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(box.left + 2, box.top + 1, m.Text);
  }

  // The marks leave the brush clear; it is set solid again so that later fills on this canvas
  // show.
  c->Brush()->SetStyle(bsSolid);
}

}  // namespace vcl
