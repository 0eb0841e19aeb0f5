/*
 * Draws each kind of series and works out the range it needs on the axes. The CalcMinMax overrides
 * start from the base range and widen it for what the kind adds, such as a bar's origin, a
 * bubble's radius or an arrow's end; Paint turns values into pixels through the painter's CalcX
 * and CalcY. Marks are not drawn by Paint but queued in the painter's Marks. Kinds with columns
 * beyond X and Y create them in their constructors and write them at the index that AddXY returns.
 * The canvas is shared, so painting code sets the pen and brush before it draws.
 */
#include "chartlib/series_kinds.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>
#include <utility>

#include "chartlib/chart.h"
#include "vcl/rtl/float_text.h"

namespace vcl {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Without a pen the result is a solid line of width 1 in the fallback colour. A hidden pen becomes
// psClear, which drops the outline but leaves the fill of the shape.
void SetPenFrom(TCanvas* c, TChartPen* pen, TColor fallback) {
  c->Pen()->SetColor(pen && pen->Visible() ? pen->Color() : fallback);
  c->Pen()->SetWidth(pen ? pen->Width() : 1);
  c->Pen()->SetStyle(pen && !pen->Visible() ? psClear : (pen ? pen->Style() : psSolid));
}

// The sizes are half extents around the point: HorizSize 4 spans at.x - 4 to at.x + 5, a rectangle
// 9 wide with the point in its middle.
void DrawPointer(TChartPainter& pt, TSeriesPointer* p, TPoint at, TColor color) {
  TCanvas* c = pt.Canvas;
  int h = p->HorizSize, v = p->VertSize;
  c->Brush()->SetColor(color);
  c->Brush()->SetStyle(bsSolid);
  SetPenFrom(c, p->Pen(), clBlack);
  switch (p->Style) {
    case psRectangle:
      if (pt.Depth > 0 && p->Draw3D)
        pt.Box3D(TRect(at.x - h, at.y - v, at.x + h + 1, at.y + v + 1), color, 3);
      else
        pt.Rectangle(TRect(at.x - h, at.y - v, at.x + h + 1, at.y + v + 1));
      break;
    case psCircle: pt.Ellipse(TRect(at.x - h, at.y - v, at.x + h + 1, at.y + v + 1)); break;
    case psTriangle: pt.Polygon({{at.x - h, at.y + v}, {at.x, at.y - v}, {at.x + h, at.y + v}}); break;
    case psDownTriangle: pt.Polygon({{at.x - h, at.y - v}, {at.x, at.y + v}, {at.x + h, at.y - v}}); break;
    case psCross:
      // A cross has no inside to fill, so the pen has to carry the point's colour; the same goes
      // for the two styles below.
      c->Pen()->SetColor(color);
      pt.Line({at.x - h, at.y}, {at.x + h + 1, at.y});
      pt.Line({at.x, at.y - v}, {at.x, at.y + v + 1});
      break;
    case psDiagCross:
      c->Pen()->SetColor(color);
      pt.Line({at.x - h, at.y - v}, {at.x + h + 1, at.y + v + 1});
      pt.Line({at.x + h, at.y - v}, {at.x - h - 1, at.y + v + 1});
      break;
    case psStar:
      c->Pen()->SetColor(color);
      pt.Line({at.x - h, at.y}, {at.x + h + 1, at.y});
      pt.Line({at.x, at.y - v}, {at.x, at.y + v + 1});
      pt.Line({at.x - h, at.y - v}, {at.x + h + 1, at.y + v + 1});
      pt.Line({at.x + h, at.y - v}, {at.x - h - 1, at.y + v + 1});
      break;
  }
}

// Stores the finished text and place for later drawing, together with the series' current depth
// position. Hidden marks cost no text formatting.
void AddMark(TChartPainter& pt, TChartSeries* s, int i, TPoint at, bool above = true) {
  if (s->Marks()->Visible) pt.Marks.push_back({s, at, s->MarkText(i), above, pt.Z()});
}

}  // namespace

// ---- lines, areas, points ----

TCustomSeries::TCustomSeries(TComponent* owner)
    : TChartSeries(owner), pointer_(std::make_unique<TSeriesPointer>()), line_pen_(std::make_unique<TChartPen>()) {
  pointer_->OnChange = [this] { Changed(); };
  line_pen_->OnChange = [this](TObject*) { Changed(); };
}

// Works in two passes. The first gathers screen points into unbroken runs and draws them as areas
// or lines; the second draws the pointers, so that the series' own lines and areas do not cover
// them.
void TCustomSeries::Paint(TChartPainter& pt) {
  TCanvas* c = pt.Canvas;
  bool stacked = false, stacked100 = false;
  if (auto* a = dynamic_cast<TAreaSeries*>(this)) {
    stacked = a->MultiArea != maNone;
    stacked100 = a->MultiArea == maStacked100;
  }
  // Screen points of the non-null values (a null point breaks the line).
  std::vector<std::vector<TPoint>> runs(1);
  // Runs beside runs, entry for entry: the lower edge point belonging to each upper one.
  std::vector<std::vector<TPoint>> bases(1);
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) {
      // A new run starts only if the current one has points, so leading or repeated nulls add no
      // empty runs. A null at the end does leave one, which the drawing loop skips.
      if (!runs.back().empty()) runs.emplace_back(), bases.emplace_back();
      continue;
    }
    double x = (*XValues())[i], y = (*YValues())[i], base = 0;
    if (stacked) {
      // The stack below lifts both edges. With a base of 30, a value of 20 and a total of 200, the
      // upper edge is 50 and the lower 30; as shares of 100 they become 25 and 15. A zero total
      // puts both at 0.
      base = pt.StackBase(this, i, true);
      y += base;
      if (stacked100) {
        double total = pt.StackTotal(this, i);
        y = total != 0 ? y * 100 / total : 0;
        base = total != 0 ? base * 100 / total : 0;
      }
    }
    TPoint p(pt.CalcX(x), pt.CalcY(y));
    // Adds the corner of the step: going from (10, 50) to (20, 30) passes (20, 50), so the line
    // runs level first and then drops. The lower edge gets a matching point to keep both lists
    // equally long.
    if (Stairs && !runs.back().empty()) {
      runs.back().push_back({p.x, runs.back().back().y});
      bases.back().push_back({p.x, bases.back().back().y});
    }
    runs.back().push_back(p);
    bases.back().push_back({p.x, pt.CalcY(base)});
  }
  TColor color = SeriesColor();
  for (size_t r = 0; r < runs.size(); ++r) {
    const auto& run = runs[r];
    if (run.empty()) continue;
    if (DrawsArea()) {
      // The upper edge forwards and the lower edge backwards make one closed outline.
      std::vector<TPoint> poly = run;
      for (auto it = bases[r].rbegin(); it != bases[r].rend(); ++it) poly.push_back(*it);
      if (pt.Depth > 0) {
        // The area's top as a band going back, then its front face.
        const int z = pt.Z(), d = pt.Depth;
        // One slanted quad for each segment: its back edge is the front edge moved right and up by
        // the depth in pixels.
        for (size_t k = 1; k < run.size(); ++k)
          pt.Poly({{run[k - 1].x, run[k - 1].y, z},
                   {run[k].x, run[k].y, z},
                   {run[k].x + d, run[k].y - d, z + d},
                   {run[k - 1].x + d, run[k - 1].y - d, z + d}},
                  DarkerColor(color, 20));
      }
      c->Brush()->SetColor(color);
      // The cast is unchecked, so a kind for which DrawsArea is true must derive from TAreaSeries.
      c->Brush()->SetStyle(static_cast<TAreaSeries*>(this)->AreaBrush);
      SetPenFrom(c, LinePen(), clBlack);
      pt.Polygon(poly);
    } else if (DrawsLine() && run.size() > 1) {
      if (pt.Depth > 0) {
        // The line becomes a ribbon of half the chart's depth, but at least 2: depth 10 gives 5,
        // depth 1 gives 2.
        const int z = pt.Z(), d = std::max(2, pt.Depth / 2);
        for (size_t k = 1; k < run.size(); ++k)
          pt.Poly({{run[k - 1].x, run[k - 1].y, z},
                   {run[k].x, run[k].y, z},
                   {run[k].x + d, run[k].y - d, z + d},
                   {run[k - 1].x + d, run[k - 1].y - d, z + d}},
                  color, DarkerColor(color, 40));
      } else {
        c->Pen()->SetColor(color);
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetWidth(std::max(1, LinePen()->Width()));
        pt.Polyline(run);
        // Put back so that the line's width does not carry over to what is drawn next.
        c->Pen()->SetWidth(1);
      }
    }
  }
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) continue;
    double x = (*XValues())[i], y = (*YValues())[i];
    TPoint p(pt.CalcX(x), pt.CalcY(y));
    if (Pointer()->Visible) DrawPointer(pt, Pointer(), p, ValueColor(i));
    AddMark(pt, this, i, p);
  }
}

void TCustomSeries::Published(TPropList& p) {
  using S = TCustomSeries;
  // Stairs, Dark3D and their like are plain members, and it is the property's setter that calls
  // Changed. Code that writes the member directly has to call Changed itself to get a repaint.
  p.Add<S>("Dark3D", &S::Dark3D, [](S* s, bool v) { s->Dark3D = v, s->Changed(); }).Default(1);
  p.Add<S>("LineBrush", &S::LineBrush, [](S* s, TBrushStyle v) { s->LineBrush = v, s->Changed(); }).Default(bsSolid);
  p.Add<S>(
      "LinePen", [](S* s) { return s->LinePen(); }, [](S* s, TChartPen* v) { s->LinePen()->Assign(v); });
  p.Add<S>(
      "Pointer", [](S* s) { return s->Pointer(); }, [](S* s, TSeriesPointer* v) { s->Pointer()->Assign(v); });
  p.Add<S>("Stairs", &S::Stairs, [](S* s, bool v) { s->Stairs = v, s->Changed(); }).Default(0);
}

bool TAreaSeries::CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const {
  if (!TChartSeries::CalcMinMax(xmin, xmax, ymin, ymax)) return false;
  ymin = std::min(ymin, 0.0);  // areas fill down to zero
  return true;
}

void TAreaSeries::Published(TPropList& p) {
  using S = TAreaSeries;
  p.Add<S>("AreaBrush", &S::AreaBrush, [](S* s, TBrushStyle v) { s->AreaBrush = v, s->Changed(); }).Default(bsSolid);
  p.Add<S>("MultiArea", &S::MultiArea, [](S* s, TMultiArea v) { s->MultiArea = v, s->Changed(); }).Default(maNone);
}

TPointSeries::TPointSeries(TComponent* owner) : TCustomSeries(owner) {
  Pointer()->Visible = true;
}

TFastLineSeries::TFastLineSeries(TComponent* owner) : TChartSeries(owner), line_pen_(std::make_unique<TChartPen>()) {
  line_pen_->OnChange = [this](TObject*) { Changed(); };
}

void TFastLineSeries::Paint(TChartPainter& pt) {
  // One pen, no 3D, nulls break the line.
  TCanvas* c = pt.Canvas;
  c->Pen()->SetColor(SeriesColor());
  c->Pen()->SetWidth(LinePen()->Width());
  c->Pen()->SetStyle(LinePen()->Style());
  std::vector<TPoint> run;
  // Draws the points gathered so far and starts afresh; a single point makes no line and is
  // dropped.
  auto flush = [&] {
    if (run.size() > 1) pt.Polyline(run);
    run.clear();
  };
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) {
      flush();
      continue;
    }
    run.push_back({pt.CalcX((*XValues())[i]), pt.CalcY((*YValues())[i])});
  }
  // The last run has no null behind it to trigger the drawing.
  flush();
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
}

void TFastLineSeries::Published(TPropList& p) {
  using S = TFastLineSeries;
  p.Add<S>(
      "LinePen", [](S* s) { return s->LinePen(); }, [](S* s, TChartPen* v) { s->LinePen()->Assign(v); });
}

// ---- bars ----

TCustomBarSeries::TCustomBarSeries(TComponent* owner)
    : TChartSeries(owner), bar_brush_(std::make_unique<TBrush>()), bar_pen_(std::make_unique<TChartPen>()) {
  bar_brush_->OnChange = [this](TObject*) { Changed(); };
  bar_pen_->OnChange = [this](TObject*) { Changed(); };
}

THorizBarSeries::THorizBarSeries(TComponent* owner) : TCustomBarSeries(owner) {
  // In a horizontal bar X is the charted value, and an ordered value list wins over the position
  // as sort key. Left ascending, X would arrange the bars by length instead of by their place on
  // Y.
  XValues()->SetOrder(loNone);
  YValues()->SetOrder(loAscending);
}

// The references name the value and position axes, so one piece of code serves both directions.
// Bars at positions 1 to 3 with values 5 to 9 and origin 0 get the values 0 to 9 and, with side
// margins, the positions 0.5 to 3.5.
bool TCustomBarSeries::CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const {
  if (!TChartSeries::CalcMinMax(xmin, xmax, ymin, ymax)) return false;
  double& vmin = YMandatory() ? ymin : xmin;
  double& vmax = YMandatory() ? ymax : xmax;
  double& pmin = YMandatory() ? xmin : ymin;
  double& pmax = YMandatory() ? xmax : ymax;
  if (UseYOrigin) vmin = std::min(vmin, YOrigin), vmax = std::max(vmax, YOrigin);
  // Room for half a bar on each side of the first and last positions.
  if (SideMargins) pmin -= 0.5, pmax += 0.5;
  return true;
}

void TCustomBarSeries::Paint(TChartPainter& pt) {
  bool horiz = !YMandatory();
  std::vector<TChartSeries*> group = pt.BarSeries(horiz);
  int slot = 0, slots = 1;
  // Series standing side by side share the room of one bar, and this one takes the slot of its
  // place in the group. In the other modes a bar has the full width to itself.
  if (MultiBar == mbSide) {
    slots = static_cast<int>(group.size());
    slot = static_cast<int>(std::find(group.begin(), group.end(), this) - group.begin());
  }
  // The pixel width of one position unit on the position axis.
  double unit = horiz ? std::fabs(pt.CalcY(1) - pt.CalcY(0)) : std::fabs(pt.CalcX(1) - pt.CalcX(0));
  // With 100 pixels per unit, BarWidthPercent 70 and two series, the whole is 70 and each bar 35:
  // the first runs from centre - 35 to the centre, the second from there to centre + 35.
  double whole = unit * BarWidthPercent / 100.0;
  double each = whole / slots;
  int depth = pt.Depth;
  // Bars thinner than a few pixels that fall on the same columns are drawn once, as their union: with more
  // points than pixels the picture is the same and the paint stays fast.
  TRect pending;
  TColor pending_color = clNone;
  auto flush = [&] {
    if (pending.IsEmpty()) return;
    pt.Canvas->Brush()->SetColor(pending_color);
    pt.Canvas->Brush()->SetStyle(bsSolid);
    pt.FillRect(pending);
    pending = TRect();
  };
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) continue;
    double pos = (*NotMandatoryValueList())[i];
    double v = Value(i);
    double base = UseYOrigin ? YOrigin : 0;
    if (MultiBar == mbStacked || MultiBar == mbStacked100) {
      // The sign is passed before the base is added to v, since afterwards v is the bar's end and
      // no longer its own value. A value of 20 on a base of 30 spans 30 to 50, or 15 to 25 as
      // shares of a total of 200.
      base = pt.StackBase(this, i, v >= 0);
      v += base;
      if (MultiBar == mbStacked100) {
        double total = pt.StackTotal(this, i);
        v = total != 0 ? v * 100 / total : 0;
        base = total != 0 ? base * 100 / total : 0;
      }
    }
    double centre = horiz ? pt.CalcY(pos) : pt.CalcX(pos);
    double from = centre - whole / 2 + each * slot + whole * OffsetPercent / 100.0;
    // Both edges are rounded from exact positions, the far one from the sum at which the next slot
    // begins, so rounding errors do not pile up across the group. A bar is at least one pixel
    // thick, however many points there are.
    int a = static_cast<int>(std::lround(from)), b = std::max(a + 1, static_cast<int>(std::lround(from + each)));
    TRect r;
    // Where the value's end lies on the screen, right of the base (horizontal) or above it (vertical): a pyramid
    // points there and the mark stands there, also when the value axis is inverted.
    bool end_forward;
    if (horiz) {
      int x0 = pt.CalcX(base), x1 = pt.CalcX(v);
      // Base and end may come in either order on the screen, and the extra pixel keeps a bar of
      // zero length visible as a thin line.
      r = TRect(std::min(x0, x1), a, std::max(x0, x1) + 1, b);
      end_forward = x1 >= x0;
    } else {
      int y0 = pt.CalcY(base), y1 = pt.CalcY(v);
      r = TRect(a, std::min(y0, y1), b, std::max(y0, y1) + 1);
      // Screen y grows downwards, so the end lies above the base when its y is the smaller one.
      end_forward = y1 <= y0;
    }
    TColor color = ValueColor(i);
    TCanvas* c = pt.Canvas;
    if ((horiz ? r.Height() : r.Width()) <= 2 && BarStyle == bsRectangle) {
      // Joined with the waiting bars only if the colour and the pixel columns (rows for horizontal
      // bars) are the same; otherwise those are painted first and this bar starts a new union.
      bool same = !pending.IsEmpty() && color == pending_color &&
                  (horiz ? pending.top == r.top && pending.bottom == r.bottom
                         : pending.left == r.left && pending.right == r.right);
      if (!same) flush();
      pending = pending.IsEmpty() ? r
                                  : TRect(std::min(pending.left, r.left), std::min(pending.top, r.top),
                                          std::max(pending.right, r.right), std::max(pending.bottom, r.bottom));
      pending_color = color;
      AddMark(pt, this, i, {(r.left + r.right) / 2, r.top}, true);
      continue;
    }
    // The waiting thin bars come earlier in the series and must be painted before this one to keep
    // the drawing order.
    flush();
    c->Brush()->SetColor(color);
    c->Brush()->SetStyle(BarBrush()->Style() == bsClear ? bsClear : BarBrush()->Style());
    SetPenFrom(c, BarPen(), clBlack);
    if (BarStyle == bsPyramid || BarStyle == bsInvPyramid || BarStyle == bsArrow) {
      // The apex points to the value's end, and for an inverted pyramid to the base. A negative
      // vertical bar on a normal axis has end_forward false, so a pyramid points down and an
      // inverted one up.
      bool apex_forward = (BarStyle != bsInvPyramid) == end_forward;
      std::vector<TPoint> poly;
      if (horiz)
        poly = apex_forward
                   ? std::vector<TPoint>{{r.left, r.top}, {r.right, (r.top + r.bottom) / 2}, {r.left, r.bottom}}
                   : std::vector<TPoint>{{r.right, r.top}, {r.left, (r.top + r.bottom) / 2}, {r.right, r.bottom}};
      else
        poly = apex_forward
                   ? std::vector<TPoint>{{r.left, r.bottom}, {(r.left + r.right) / 2, r.top}, {r.right, r.bottom}}
                   : std::vector<TPoint>{{r.left, r.top}, {(r.left + r.right) / 2, r.bottom}, {r.right, r.top}};
      pt.Polygon(poly);
    } else if (BarStyle == bsEllipse || BarStyle == bsCilinder) {
      pt.Ellipse(r);
    } else if (depth > 0) {
      pt.Box3D(r, color, depth, Dark3D);
    } else {
      pt.Rectangle(r);
    }
    // On the forward side the mark's point moves out by the depth, past the back of the box; a
    // vertical bar also shifts it right by half the depth, to the middle of the slanted top.
    TPoint tip = horiz ? TPoint(end_forward ? r.right + depth : r.left, (r.top + r.bottom) / 2)
                       : TPoint((r.left + r.right) / 2 + depth / 2, end_forward ? r.top - depth : r.bottom);
    AddMark(pt, this, i, tip, end_forward);
  }
  // Paints the thin bars still waiting after the last point; without it they would be missing.
  flush();
}

void TCustomBarSeries::Published(TPropList& p) {
  using S = TCustomBarSeries;
  p.Add<S>(
      "BarBrush", [](S* s) { return s->BarBrush(); }, [](S* s, TBrush* v) { s->BarBrush()->Assign(v); });
  p.Add<S>(
      "BarPen", [](S* s) { return s->BarPen(); }, [](S* s, TChartPen* v) { s->BarPen()->Assign(v); });
  p.Add<S>("BarStyle", &S::BarStyle, [](S* s, TBarStyle v) { s->BarStyle = v, s->Changed(); }).Default(bsRectangle);
  p.Add<S>("BarWidthPercent", &S::BarWidthPercent, [](S* s, int v) {
     s->BarWidthPercent = v, s->Changed();
   }).Default(70);
  p.Add<S>("Dark3D", &S::Dark3D, [](S* s, bool v) { s->Dark3D = v, s->Changed(); }).Default(1);
  p.Add<S>("MultiBar", &S::MultiBar, [](S* s, TMultiBar v) { s->MultiBar = v, s->Changed(); }).Default(mbSide);
  p.Add<S>("OffsetPercent", &S::OffsetPercent, [](S* s, int v) { s->OffsetPercent = v, s->Changed(); }).Default(0);
  p.Add<S>("SideMargins", &S::SideMargins, [](S* s, bool v) { s->SideMargins = v, s->Changed(); }).Default(1);
  p.Add<S>("UseYOrigin", &S::UseYOrigin, [](S* s, bool v) { s->UseYOrigin = v, s->Changed(); }).Default(1);
  p.Add<S>("YOrigin", &S::YOrigin, [](S* s, double v) { s->YOrigin = v, s->Changed(); });
}

// ---- pie ----

TPieSeries::TPieSeries(TComponent* owner) : TChartSeries(owner), other_(std::make_unique<TPieOtherSlice>()) {
  other_->OnChange = [this] { Changed(); };
  // Slices keep the order in which the points were added, whatever X values they came with.
  XValues()->SetOrder(loNone);
  SetColorEachPoint(true);
}

void TPieOtherSlice::Published(TPropList& p) {
  using O = TPieOtherSlice;
  p.Add<O>("Color", &O::Color, ChartField(&O::Color));
  p.Add<O>("Style", &O::Style, ChartField(&O::Style)).Default(poNone);
  p.Add<O>("Text", &O::Text, ChartField(&O::Text));
  p.Add<O>("Value", &O::Value, ChartField(&O::Value));
}

// Turns points into slices: nulls are dropped, magnitudes are used, and small points are gathered
// into one slice at the end. With values 50, 45, 3 and 2 and a limit of 5 percent, the slices are
// 50, 45 and 5. A point exactly at the limit stays on its own.
std::vector<TPieSeries::Slice> TPieSeries::Slices() const {
  std::vector<Slice> out;
  double total = 0;
  for (int i = 0; i < Count(); ++i)
    if (!IsNull(i)) total += std::fabs(Value(i));
  double other = 0;
  bool has_other = false;
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) continue;
    double v = std::fabs(Value(i));
    bool small = (other_->Style == poBelowPercent && total > 0 && v * 100 / total < other_->Value) ||
                 (other_->Style == poBelowValue && v < other_->Value);
    if (small) {
      other += v;
      has_other = true;
      continue;
    }
    out.push_back({i, v, ValueColor(i), Labels(i)});
  }
  // Index -1 tells the mark code that no single point stands behind this slice. Unless a colour is
  // set it takes the palette entry after those of the points: with 4 points that is entry 4,
  // fuchsia.
  if (has_other)
    out.push_back({-1, other, other_->Color == clTeeColor ? GetDefaultColor(Count()) : other_->Color, other_->Text});
  return out;
}

namespace {

// The marks' texts of a pie's slices (none when its marks are hidden), with the width of the widest and the height
// of the highest in the marks' font.
struct PieMarkTexts {
  std::vector<std::string> texts;
  int width = 0, height = 0;
};

// Needs a total above zero, as shares are divided by it; Paint returns before this call otherwise.
PieMarkTexts pie_mark_texts(const TPieSeries& pie, const std::vector<TPieSeries::Slice>& slices, double total,
                            TCanvas* c) {
  PieMarkTexts out;
  out.texts.resize(slices.size());
  if (!pie.Marks()->Visible) return out;
  // Must come before the measuring, because TextExtent measures in the canvas' current font.
  c->Font()->Assign(pie.Marks()->Font());
  for (size_t k = 0; k < slices.size(); ++k) {
    if (slices[k].Index >= 0) {
      out.texts[k] = pie.MarkText(slices[k].Index);
    } else {
      // The "Other" slice speaks for several points: its own text with its value or share.
      TSeriesMarksStyle style = pie.Marks()->Style;
      std::string pct = FormatFloat(pie.PercentFormat(), slices[k].Value * 100 / total);
      // Styles other than percent, value and label all come out as text plus share for this slice,
      // since it has no point whose position or own label could be shown.
      out.texts[k] = style == smsPercent ? pct
                     : style == smsValue ? pie.FormatValue(slices[k].Value)
                                         : slices[k].Label + (style == smsLabel ? "" : " " + pct);
    }
    const TSize ext = c->TextExtent(out.texts[k]);
    out.width = std::max(out.width, ext.cx);
    out.height = std::max(out.height, ext.cy);
  }
  return out;
}

}  // namespace

// Goes from the outside in: measure the marks, choose radii that leave room for them, set the
// exploded slice apart, then draw the sides, the top faces and the marks. That sequence matters,
// since the radii are shared by every point computed after them.
void TPieSeries::Paint(TChartPainter& pt) {
  std::vector<Slice> slices = Slices();
  double total = 0;
  for (const auto& s : slices) total += s.Value;
  // With no slices, or with only zeros, there is nothing to divide the circle by.
  if (total <= 0) return;
  TRect area = pt.Plot;
  int thick = pt.Depth;
  TCanvas* c = pt.Canvas;
  // The marks' texts, measured first: each stands outside the pie, beside and above (or below) the rim point of
  // its slice, so the pie leaves room for the widest and the highest of them with its arrow.
  const PieMarkTexts marks = pie_mark_texts(*this, slices, total, c);
  const std::vector<std::string>& texts = marks.texts;
  const int text_w = marks.width, text_h = marks.height;
  const int arrow = Marks()->ArrowLength;
  // The radii the pie gets when it leaves this much room on each side. A pie keeps its proportions: round when
  // circled, otherwise at most half as wide again as high (or high as wide), however wide and low the chart; the
  // pie shrinks to fit instead of flattening.
  auto radii = [&](int pad_x, int pad_y) {
    int x = std::max(4, (area.Width() - 2 * pad_x) / 2);
    // The thickness hangs below the pie and is taken off the height. For an area of 400 by 200
    // with thickness 10 and padding 4, x is 196 and y is 91; the proportion limit then cuts x to
    // 136. Neither radius starts below 4, however small the area.
    int y = std::max(4, (area.Height() - 2 * pad_y - thick) / 2);
    if (Circled) x = y = std::min(x, y);
    x = std::min(x, y * 3 / 2);
    y = std::min(y, x * 3 / 2);
    return std::pair<int, int>(x, y);
  };
  // The marks stand in the quarter outward of their rim points, above or below the pie and beside it; a chart too
  // low for that (a wide strip) puts them level with their rim points beside the pie, which then keeps its size.
  int rx = 0, ry = 0;
  std::tie(rx, ry) = radii(4, 4);
  bool level = false;
  if (Marks()->Visible && !slices.empty()) {
    const auto quarter = radii(text_w + 9, text_h + 2 + arrow + 2);
    const auto beside = radii(text_w + 5 + arrow + 4, (text_h + 2) / 2 + 1);
    // Marks go beside the pie only if that makes it more than a third larger. With texts 60 by 14,
    // an arrow of 8 and no thickness, an area of 600 by 80 gives smaller radii of 14 and 31, so
    // level wins; at 600 by 400 they are 174 and 191, and the marks stay in the quarters.
    level = std::min(beside.first, beside.second) > std::min(quarter.first, quarter.second) * 4 / 3;
    std::tie(rx, ry) = level ? beside : quarter;
  }
  int biggest = -1;
  if (ExplodeBiggest > 0) {
    // Starting at -1 lets the first slice win even with value 0, and the strict comparison keeps
    // the first of equal slices. The gathered slice takes part like any other.
    double best = -1;
    for (size_t k = 0; k < slices.size(); ++k)
      if (slices[k].Value > best) best = slices[k].Value, biggest = static_cast<int>(k);
  }
  // Both radii shrink by the distance the slice moves, so that it stays in the room reserved
  // above. Radii 100 and 80 with ExplodeBiggest 25 give a shift of 20 and leave 80 and 60.
  int explode = biggest >= 0 ? std::min(rx, ry) * ExplodeBiggest / 100 : 0;
  rx -= explode, ry -= explode;
  // Raised by half the thickness, so that the pie and its side together are centred.
  TPoint centre((area.left + area.right) / 2, (area.top + area.bottom - thick) / 2);
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetStyle(psSolid);
  // Angles run counter-clockwise from three o'clock, as on paper; screen y grows downwards.
  auto point_at = [&](TPoint o, double deg, int dy = 0) {
    double a = deg * kPi / 180;
    return TPoint(o.x + static_cast<int>(std::lround(rx * std::cos(a))),
                  o.y - static_cast<int>(std::lround(ry * std::sin(a))) + dy);
  };
  struct Geo {
    TPoint o;
    double a0, a1;
  };
  std::vector<Geo> geo;
  double angle = RotationAngle;
  for (size_t k = 0; k < slices.size(); ++k) {
    // Values 50, 30 and 20 sweep 180, 108 and 72 degrees, each slice starting where the one before
    // ended.
    double sweep = slices[k].Value * 360 / total;
    TPoint o = centre;
    if (static_cast<int>(k) == biggest) {
      // The slice moves along the middle of its angle: one from 0 to 180 degrees goes straight up.
      // Its own centre is kept in geo, so the side, the face and the mark all follow it.
      double mid = (angle + sweep / 2) * kPi / 180;
      o.x += static_cast<int>(std::lround(explode * std::cos(mid)));
      o.y -= static_cast<int>(std::lround(explode * std::sin(mid)));
    }
    geo.push_back({o, angle, angle + sweep});
    angle += sweep;
  }
  // Builds the centre plus an arc in steps of at most 3 degrees, and at least 2 steps: 108 degrees
  // take 36 steps. The parameter dy lowers the whole outline.
  auto wedge = [&](const Geo& g, int dy) {
    std::vector<TPoint> poly{{g.o.x, g.o.y + dy}};
    int steps = std::max(2, static_cast<int>(std::ceil((g.a1 - g.a0) / 3)));
    for (int s = 0; s <= steps; ++s) poly.push_back(point_at(g.o, g.a0 + (g.a1 - g.a0) * s / steps, dy));
    return poly;
  };
  // Thickness: the lower copy of each slice, darker, then the top face above it.
  if (thick > 0)
    for (int dy = thick; dy > 0; dy -= std::max(1, thick / 12))
      for (size_t k = 0; k < slices.size(); ++k) {
        std::vector<TChartPainter::Point3> lower;
        for (const TPoint& p : wedge(geo[k], dy)) lower.push_back({p.x, p.y, 0});
        pt.Poly(lower, DarkerColor(slices[k].Color, 35), DarkerColor(slices[k].Color, 35));
      }
  for (size_t k = 0; k < slices.size(); ++k) {
    c->Brush()->SetColor(slices[k].Color);
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetColor(clBlack);
    pt.Polygon(wedge(geo[k], 0), 0);
  }
  if (Marks()->Visible) {
    for (size_t k = 0; k < slices.size(); ++k) {
      double mid = (geo[k].a0 + geo[k].a1) / 2;
      // Marks of the lower half are attached below the pie's side, hence the thickness added to
      // their point further on.
      const bool upper = std::sin(mid * kPi / 180) >= 0;
      // A box in the quarter outward of its rim point is off the pie (the pie is convex); below the pie it
      // starts under the thickness.
      const int side = std::cos(mid * kPi / 180) >= 0 ? 1 : -1;
      if (level) {
        // Level with the rim point, clear of the pie's widest extent (its exploded slice included).
        TPoint at = point_at(geo[k].o, mid, upper ? 0 : thick);
        // All marks on one side share this edge and so line up: with the centre at 300, rx 46, no
        // explosion and an arrow of 8, those on the right stand at 354 and those on the left at
        // 246.
        const int edge = centre.x + side * (rx + explode + arrow);
        pt.Marks.push_back({this, at, texts[k], upper, 0, side, true, edge});
        continue;
      }
      TPoint at = point_at(geo[k].o, mid, upper ? 0 : thick);
      pt.Marks.push_back({this, at, texts[k], upper, 0, side});
    }
  }
}

void TPieSeries::Published(TPropList& p) {
  using S = TPieSeries;
  p.Add<S>("Circled", &S::Circled, [](S* s, bool v) { s->Circled = v, s->Changed(); }).Default(0);
  p.Add<S>("Dark3D", &S::Dark3D, [](S* s, bool v) { s->Dark3D = v, s->Changed(); }).Default(1);
  p.Add<S>("ExplodeBiggest", &S::ExplodeBiggest, [](S* s, int v) { s->ExplodeBiggest = v, s->Changed(); }).Default(0);
  p.Add<S>(
      "OtherSlice", [](S* s) { return s->OtherSlice(); }, [](S* s, TPieOtherSlice* v) { s->OtherSlice()->Assign(v); });
  // The pie's values are its Y values, stored under that name.
  p.Add<S>(
       "PieValues", [](S* s) { return s->PieValues(); }, [](S* s, TChartValueList* v) { s->PieValues()->Assign(v); })
      .Stored(false);
  p.Add<S>("RotationAngle", &S::RotationAngle, [](S* s, int v) { s->RotationAngle = v, s->Changed(); }).Default(0);
}

// ---- bubble, Gantt, arrow, shape ----

TBubbleSeries::TBubbleSeries(TComponent* owner) : TCustomSeries(owner), radius_(AddList("Radius")) {
  Pointer()->Visible = true;
  Pointer()->Style = psCircle;
}

// The radius goes to the index that AddXY returns and not to the end, because X is ordered and the
// bubble may land between others.
int TBubbleSeries::AddBubble(double x, double y, double radius, const std::string& label, TColor color) {
  int i = AddXY(x, y, label, color);
  radius_->Value[static_cast<size_t>(i)] = radius;
  return i;
}

bool TBubbleSeries::CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const {
  if (!TChartSeries::CalcMinMax(xmin, xmax, ymin, ymax)) return false;
  for (int i = 0; i < Count(); ++i) {
    double r = (*radius_)[i];
    // Radii are in units of the Y axis, as Paint measures them with CalcY: a bubble at 10 with
    // radius 3 needs 7 to 13. X has no such measure and gets a flat half unit on each side.
    ymin = std::min(ymin, (*YValues())[i] - r), ymax = std::max(ymax, (*YValues())[i] + r);
  }
  xmin -= 0.5, xmax += 0.5;
  return true;
}

void TBubbleSeries::Paint(TChartPainter& pt) {
  double vmax = 0;
  for (int i = 0; i < Count(); ++i)
    if (!IsNull(i)) vmax = std::max(vmax, std::fabs(Value(i)));
  // The largest value is drawn with this radius and the others in proportion. A plot of 600 by 240
  // gives 20 pixels, so a value half as large gets 10; none falls below 2.
  int limit = std::max(3, std::min(pt.Plot.Width(), pt.Plot.Height()) / 12);
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) continue;
    TPoint p(pt.CalcX((*XValues())[i]), pt.CalcY((*YValues())[i]));
    // A bubble without a radius of its own is sized by its value.
    double rv = (*radius_)[i];
    int r = rv > 0 ? std::abs(pt.CalcY(0) - pt.CalcY(rv))
                   : (vmax > 0 ? std::max(2, static_cast<int>(limit * std::fabs(Value(i)) / vmax)) : 2);
    pt.Canvas->Brush()->SetColor(ValueColor(i));
    pt.Canvas->Brush()->SetStyle(bsSolid);
    pt.Canvas->Pen()->SetColor(clBlack);
    pt.Ellipse(TRect(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1));
    AddMark(pt, this, i, {p.x, p.y - r});
  }
}

TGanttSeries::TGanttSeries(TComponent* owner) : TCustomSeries(owner), end_(AddList("End")) {
  // Bars stay in the order they were added instead of being sorted by their start.
  XValues()->SetOrder(loNone);
}

void TGanttSeries::FillExtra(int index, double x, double y) {
  (void)y;
  end_->Value[static_cast<size_t>(index)] = x + 0.8;  // a point without its own end lasts most of one unit
}

// By the time AddXY returns, FillExtra has set a stand-by end of start + 0.8 (3.8 for a start of
// 3), which the given end replaces.
int TGanttSeries::AddGantt(double start, double end, double y, const std::string& label, TColor color) {
  int i = AddXY(start, y, label, color);
  end_->Value[static_cast<size_t>(i)] = end;
  return i;
}

bool TGanttSeries::CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const {
  if (!TChartSeries::CalcMinMax(xmin, xmax, ymin, ymax)) return false;
  // An end may lie before its start, so it can widen the range on either side.
  for (int i = 0; i < Count(); ++i) xmax = std::max(xmax, (*end_)[i]), xmin = std::min(xmin, (*end_)[i]);
  ymin -= 0.5, ymax += 0.5;
  return true;
}

void TGanttSeries::Paint(TChartPainter& pt) {
  // Half the bar's height, a quarter of the distance between two rows: rows 40 pixels apart give
  // 10 and thus bars 21 pixels high.
  int h = std::max(2, std::abs(pt.CalcY(0) - pt.CalcY(1)) / 4);
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) continue;
    int y = pt.CalcY((*YValues())[i]);
    int x0 = pt.CalcX((*XValues())[i]), x1 = pt.CalcX((*end_)[i]);
    TRect r(std::min(x0, x1), y - h, std::max(x0, x1) + 1, y + h + 1);
    pt.Canvas->Brush()->SetColor(ValueColor(i));
    pt.Canvas->Brush()->SetStyle(bsSolid);
    pt.Canvas->Pen()->SetColor(clBlack);
    if (pt.Depth > 0)
      pt.Box3D(r, ValueColor(i), std::min(pt.Depth, h));
    else
      pt.Rectangle(r);
    AddMark(pt, this, i, {(r.left + r.right) / 2, r.top});
  }
}

TArrowSeries::TArrowSeries(TComponent* owner)
    : TCustomSeries(owner), end_x_(AddList("EndX")), end_y_(AddList("EndY")) {}

// A new arrow ends where it starts. Paint takes this as the sign of a point added as a plain
// value, and AddArrow writes the real end over it.
void TArrowSeries::FillExtra(int index, double x, double y) {
  end_x_->Value[static_cast<size_t>(index)] = x;
  end_y_->Value[static_cast<size_t>(index)] = y;
}

int TArrowSeries::AddArrow(double x0, double y0, double x1, double y1, const std::string& label, TColor color) {
  int i = AddXY(x0, y0, label, color);
  end_x_->Value[static_cast<size_t>(i)] = x1;
  end_y_->Value[static_cast<size_t>(i)] = y1;
  return i;
}

bool TArrowSeries::CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const {
  if (!TChartSeries::CalcMinMax(xmin, xmax, ymin, ymax)) return false;
  for (int i = 0; i < Count(); ++i) {
    xmin = std::min(xmin, (*end_x_)[i]), xmax = std::max(xmax, (*end_x_)[i]);
    // Zero belongs to the range because an arrow without a start of its own rises from there.
    ymin = std::min({ymin, (*end_y_)[i], 0.0}), ymax = std::max(ymax, (*end_y_)[i]);
  }
  xmin -= 0.5, xmax += 0.5;
  return true;
}

void TArrowSeries::Paint(TChartPainter& pt) {
  TCanvas* c = pt.Canvas;
  for (int i = 0; i < Count(); ++i) {
    if (IsNull(i)) continue;
    TPoint a(pt.CalcX((*XValues())[i]), pt.CalcY((*YValues())[i]));
    TPoint b(pt.CalcX((*end_x_)[i]), pt.CalcY((*end_y_)[i]));
    // A point added as a plain value has no start of its own: it rises from zero.
    if (a == b) a.y = pt.CalcY(0);
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // An arrow with no length has no direction, and the division below would fail; it is left out
    // together with its mark.
    if (len < 1) continue;
    double ux = dx / len, uy = dy / len;
    TColor color = ValueColor(i);
    c->Pen()->SetColor(color);
    c->Pen()->SetWidth(2);
    // The shaft stops where the head begins, so that the 2 pixel line does not blunt the tip.
    pt.Line(a, TPoint(static_cast<int>(b.x - ux * ArrowHeight), static_cast<int>(b.y - uy * ArrowHeight)));
    c->Pen()->SetWidth(1);
    c->Brush()->SetColor(color);
    c->Brush()->SetStyle(bsSolid);
    // The head's base lies ArrowHeight behind the tip, with its corners half of ArrowWidth to
    // either side, at right angles to the shaft. An arrow from (0, 50) to (100, 50) with both
    // sizes 8 has its corners at (92, 54) and (92, 46).
    double bx = b.x - ux * ArrowHeight, by = b.y - uy * ArrowHeight, w = ArrowWidth / 2.0;
    pt.Polygon({b,
                {static_cast<int>(bx - uy * w), static_cast<int>(by + ux * w)},
                {static_cast<int>(bx + uy * w), static_cast<int>(by - ux * w)}});
    AddMark(pt, this, i, b);
  }
}

void TArrowSeries::Published(TPropList& p) {
  using S = TArrowSeries;
  p.Add<S>("ArrowHeight", &S::ArrowHeight, [](S* s, int v) { s->ArrowHeight = v, s->Changed(); }).Default(8);
  p.Add<S>("ArrowWidth", &S::ArrowWidth, [](S* s, int v) { s->ArrowWidth = v, s->Changed(); }).Default(8);
}

TChartShape::TChartShape(TComponent* owner)
    : TChartSeries(owner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TChartPen>()) {
  brush_->OnChange = [this](TObject*) { Changed(); };
  pen_->OnChange = [this](TObject*) { Changed(); };
  // Points 0 and 1 are the two corners and must keep their places; an ascending X would put a
  // second corner left of the first in front of it.
  XValues()->SetOrder(loNone);
}

// Corner numbers run X0, Y0, X1, Y1: half the number is the point, and an odd number means Y. A
// corner not yet set reads as 0.
double TChartShape::GetCorner(int which) const {
  int point = which / 2;
  if (point >= Count()) return 0;
  return which % 2 == 0 ? (*XValues())[point] : (*YValues())[point];
}

// Fills up to two points first, so the four coordinates can be set in any order. The value is
// written straight into its list, past any sorting, and Changed is therefore called by hand.
void TChartShape::SetCorner(int which, double v) {
  while (Count() < 2) AddXY(0, 0);
  int point = which / 2;
  (which % 2 == 0 ? XValues() : YValues())->Value[static_cast<size_t>(point)] = v;
  Changed();
}

void TChartShape::Paint(TChartPainter& pt) {
  // Until both corners exist there is no rectangle to draw.
  if (Count() < 2) return;
  TRect r(pt.CalcX(GetCorner(0)), pt.CalcY(GetCorner(1)), pt.CalcX(GetCorner(2)), pt.CalcY(GetCorner(3)));
  // The corners may be given in either order and an axis may run backwards, so the rectangle is
  // put in order before its edges are used.
  r = TRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right) + 1,
            std::max(r.top, r.bottom) + 1);
  TCanvas* c = pt.Canvas;
  c->Brush()->SetColor(SeriesColor());
  c->Brush()->SetStyle(Brush()->Style());
  SetPenFrom(c, Pen(), clBlack);
  int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  switch (Style) {
    case chasRectangle: pt.Rectangle(r); break;
    case chasCircle: pt.Ellipse(r); break;
    case chasVertLine: pt.Line({mx, r.top}, {mx, r.bottom}); break;
    case chasHorizLine: pt.Line({r.left, my}, {r.right, my}); break;
    case chasTriangle: pt.Polygon({{r.left, r.bottom - 1}, {mx, r.top}, {r.right - 1, r.bottom - 1}}); break;
    case chasInvertTriangle: pt.Polygon({{r.left, r.top}, {mx, r.bottom - 1}, {r.right - 1, r.top}}); break;
    // Runs from bottom left to top right whichever corner was given first, since the rectangle has
    // been put in order by now.
    case chasLine: pt.Line({r.left, r.bottom - 1}, {r.right - 1, r.top}); break;
    case chasDiamond: pt.Polygon({{mx, r.top}, {r.right - 1, my}, {mx, r.bottom - 1}, {r.left, my}}); break;
  }
}

void TChartShape::Published(TPropList& p) {
  using S = TChartShape;
  p.Add<S>(
      "Brush", [](S* s) { return s->Brush(); }, [](S* s, TBrush* v) { s->Brush()->Assign(v); });
  p.Add<S>(
      "Pen", [](S* s) { return s->Pen(); }, [](S* s, TChartPen* v) { s->Pen()->Assign(v); });
  p.Add<S>("Style", &S::Style, [](S* s, TChartShapeStyle v) { s->Style = v, s->Changed(); }).Default(chasRectangle);
  p.Add<S>(
      "X0", [](S* s) { return s->GetCorner(0); }, [](S* s, double v) { s->SetCorner(0, v); });
  // The properties are listed by name, so the corner numbers do not follow the lines: X1 is 2 and
  // Y0 is 1.
  p.Add<S>(
      "X1", [](S* s) { return s->GetCorner(2); }, [](S* s, double v) { s->SetCorner(2, v); });
  p.Add<S>(
      "Y0", [](S* s) { return s->GetCorner(1); }, [](S* s, double v) { s->SetCorner(1, v); });
  p.Add<S>(
      "Y1", [](S* s) { return s->GetCorner(3); }, [](S* s, double v) { s->SetCorner(3, v); });
}

// Can be called repeatedly and from several threads; the list is registered once. A new series
// kind has to be added here, or a form stream cannot find its class by name.
void RegisterSeriesClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterClasses({TLineSeries::StaticClass(), TAreaSeries::StaticClass(), TPointSeries::StaticClass(),
                     TBarSeries::StaticClass(), THorizBarSeries::StaticClass(), TPieSeries::StaticClass(),
                     TBubbleSeries::StaticClass(), TGanttSeries::StaticClass(), TChartShape::StaticClass(),
                     TArrowSeries::StaticClass(), TFastLineSeries::StaticClass()});
  });
}

}  // namespace vcl
