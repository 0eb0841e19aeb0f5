// The chart library: ranges, painting through the draw list, legend, published properties through the filer.
#include <gtest/gtest.h>

#include "support/oracle.h"

#include <cmath>
#include <map>
#include <set>

#include "support/fpc_oracle.h"
#include "chartlib/chart.h"
#include "chartlib/series_kinds.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/text_backend.h"
#include "vcl/rtl/float_text.h"

namespace {

using namespace vcl;

std::string Artifact(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(Q_BINARY_DIR) + "/test-artifacts/chart/" + info->test_suite_name() + "/" + name + ".png";
}

// A chart drawn into a bitmap whose drawing calls are recorded.
struct Drawn {
  explicit Drawn(TChart* chart, int w = 480, int h = 320) {
    bitmap.SetSize(w, h);
    AttachDrawList(bitmap.Surface(), &list);
    chart->Draw(bitmap.Canvas(), TRect(0, 0, w, h));
    AttachDrawList(bitmap.Surface(), nullptr);
  }
  std::vector<const DrawRecord*> Filled(DrawOp op, TColor color) const {
    std::vector<const DrawRecord*> out;
    for (const auto& r : list.Records)
      if (r.Op == op && r.Color == static_cast<COLORREF>(ColorToRGB(color))) out.push_back(&r);
    return out;
  }
  TBitmap bitmap;
  TDrawList list;
};

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextBackend(TextBackendKind::Fixed);
    chart = new TChart(nullptr);
    chart->SetName("Chart1");
  }
  void TearDown() override { chart->Free(); }
  template <class S>
  S* Add(const std::vector<double>& values, const std::string& title = "") {
    auto* s = new S(chart);
    s->SetTitle(title);
    s->SetParentChart(chart);
    for (size_t i = 0; i < values.size(); ++i) s->AddY(values[i], "P" + std::to_string(i));
    return s;
  }
  void Flat() {
    chart->View3D = false;
    chart->Legend()->Visible = false;
  }
  TChart* chart = nullptr;
};

TEST(ChartAxis, AutomaticRangeTable) {
  struct Case {
    double min, max;
    int max_ticks;
    double lo, hi, step;
  } cases[] = {
      {0, 100, 5, 0, 100, 20},   {0, 97, 5, 0, 100, 20}, {3, 47, 10, 0, 50, 5}, {-12, 38, 5, -20, 40, 10},
      {0.1, 0.95, 4, 0, 1, 0.5}, {5, 5, 5, 2, 8, 1},     {0, 0, 5, -1, 1, 0.5}, {1e6, 3.2e6, 4, 1e6, 4e6, 1e6},
      {NAN, 4, 5, 0, 1, 0.2},    {-7, -3, 4, -7, -3, 1},
  };
  for (const auto& c : cases) {
    TAxisRange r = CalcAxisRange(c.min, c.max, c.max_ticks);
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    EXPECT_DOUBLE_EQ(r.Increment, c.step);
    EXPECT_DOUBLE_EQ(r.Min, c.lo);
    EXPECT_DOUBLE_EQ(r.Max, c.hi);
    // Ticks run from end to end in whole steps, no more intervals than asked for.
    ASSERT_FALSE(r.Ticks.empty());
    EXPECT_DOUBLE_EQ(r.Ticks.front(), c.lo);
    EXPECT_NEAR(r.Ticks.back(), c.hi, 1e-9);
    EXPECT_LE(static_cast<int>(r.Ticks.size()) - 1, std::max(c.max_ticks, 1) + 2);
  }
}

TEST_F(ChartTest, BarsAreProportionalAndSideBySide) {
  Flat();
  auto* a = Add<TBarSeries>({10, 20, 40}, "A");
  auto* b = Add<TBarSeries>({30, 5, 20}, "B");
  Drawn d(chart);
  auto ra = d.Filled(DrawOp::Rectangle, a->SeriesColor());
  auto rb = d.Filled(DrawOp::Rectangle, b->SeriesColor());
  ASSERT_EQ(ra.size(), 3u) << d.list.Dump();
  ASSERT_EQ(rb.size(), 3u);
  EXPECT_EQ(chart->LeftAxis()->Range.Min, 0);  // bars stand on zero
  // Heights in proportion to the values (one pixel of rounding), bases on one line.
  double unit = (ra[2]->Rect.Height() - 1) / 40.0;
  const std::vector<double> va{10, 20, 40}, vb{30, 5, 20};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(ra[i]->Rect.Height() - 1, va[i] * unit, 1.0);
    EXPECT_NEAR(rb[i]->Rect.Height() - 1, vb[i] * unit, 1.0);
    EXPECT_EQ(ra[i]->Rect.bottom, ra[0]->Rect.bottom);
    // B stands right beside A, with the same width, and groups go left to right.
    EXPECT_NEAR(rb[i]->Rect.left, ra[i]->Rect.right, 1);
    EXPECT_NEAR(rb[i]->Rect.Width(), ra[i]->Rect.Width(), 1);
    if (i > 0) {
      EXPECT_GT(ra[i]->Rect.left, rb[i - 1]->Rect.right);
    }
  }
  // Point labels name the bottom axis.
  for (const char* label : {"P0", "P1", "P2"}) EXPECT_EQ(d.list.WithText(label).size(), 1u) << label;
  d.bitmap.SaveToPNG(Artifact("bars"));
}

TEST_F(ChartTest, TheDefaultLookIsObliqueThreeD) {
  chart->Legend()->Visible = false;
  auto* a = Add<TBarSeries>({10, 20, 40}, "A");
  Drawn d(chart);
  // Each bar: its front face, then a top and a right side going back up-right by the same depth.
  auto fronts = d.Filled(DrawOp::Rectangle, a->SeriesColor());
  auto tops = d.Filled(DrawOp::Polygon, DarkerColor(a->SeriesColor(), 15));
  auto sides = d.Filled(DrawOp::Polygon, DarkerColor(a->SeriesColor(), 35));
  ASSERT_EQ(fronts.size(), 3u);
  ASSERT_EQ(tops.size(), 3u);
  ASSERT_EQ(sides.size(), 3u);
  int depth = tops[0]->Points[1].x - tops[0]->Points[0].x;
  EXPECT_GT(depth, 0);
  EXPECT_EQ(tops[0]->Points[0].y - tops[0]->Points[1].y, depth);
  EXPECT_EQ(tops[2]->Points[0], TPoint(fronts[2]->Rect.left, fronts[2]->Rect.top));
  // Flat drawing leaves the sides out.
  chart->View3D = false;
  Drawn flat(chart);
  EXPECT_TRUE(flat.Filled(DrawOp::Polygon, DarkerColor(a->SeriesColor(), 15)).empty());
}

// The bounding box of a set of drawn records.
TRect BoxOf(const std::vector<const DrawRecord*>& records) {
  TRect box = records.front()->Rect;
  for (const auto* r : records)
    box = TRect(std::min(box.left, r->Rect.left), std::min(box.top, r->Rect.top), std::max(box.right, r->Rect.right),
                std::max(box.bottom, r->Rect.bottom));
  return box;
}

TEST_F(ChartTest, ViewOptionsZoomAndMoveTheOrthogonalPlot) {
  chart->Legend()->Visible = false;
  auto* a = Add<TBarSeries>({10, 20, 40}, "A");
  Drawn plain(chart);
  const TRect bars = BoxOf(plain.Filled(DrawOp::Rectangle, a->SeriesColor()));
  const TRect title = plain.list.WithText("TChart").front()->Rect;
  // Half the size about the middle of the chart (240, 160), then 30 right and 20 up; titles stay where they are.
  chart->View3DOptions()->Zoom = 50;
  chart->View3DOptions()->HorizOffset = 30;
  chart->View3DOptions()->VertOffset = -20;
  Drawn moved(chart);
  const TRect seen = BoxOf(moved.Filled(DrawOp::Rectangle, a->SeriesColor()));
  auto map = [](int v, int centre, int offset) {
    return centre + static_cast<int>(std::lround((v - centre) * 0.5)) + offset;
  };
  EXPECT_EQ(seen.left, map(bars.left, 240, 30));
  EXPECT_EQ(seen.right, map(bars.right, 240, 30));
  EXPECT_EQ(seen.top, map(bars.top, 160, -20));
  EXPECT_EQ(seen.bottom, map(bars.bottom, 160, -20));
  EXPECT_EQ(moved.list.WithText("TChart").front()->Rect, title);
  // Without View3D the options do nothing.
  chart->View3D = false;
  Drawn flat(chart);
  chart->View3DOptions()->Zoom = 100;
  chart->View3DOptions()->HorizOffset = chart->View3DOptions()->VertOffset = 0;
  Drawn flat_plain(chart);
  EXPECT_EQ(flat.list.Dump(), flat_plain.list.Dump());
}

TEST_F(ChartTest, ATurnedViewShowsTheSidesItFaces) {
  SetTextBackend(TextBackendKind::Pango);
  chart->Legend()->Visible = false;
  chart->Chart3DPercent = 40;
  auto* a = Add<TBarSeries>({10, 20, 40}, "A");
  TView3DOptions* o = chart->View3DOptions();
  o->Orthogonal = false;
  struct Case {
    int rotation, elevation;
    bool left_side_seen;  // else the right side
  } cases[] = {{345, 345, false}, {20, 345, true}};
  for (const Case& k : cases) {
    o->Rotation = k.rotation;
    o->Elevation = k.elevation;
    Drawn d(chart);
    // A turned box has no rectangle left: every face is a polygon, the front one in the bar's colour.
    EXPECT_TRUE(d.Filled(DrawOp::Rectangle, a->SeriesColor()).empty());
    auto fronts = d.Filled(DrawOp::Polygon, a->SeriesColor());
    auto sides = d.Filled(DrawOp::Polygon, DarkerColor(a->SeriesColor(), 35));
    auto tops = d.Filled(DrawOp::Polygon, DarkerColor(a->SeriesColor(), 15));
    ASSERT_EQ(fronts.size(), 3u) << k.rotation;
    ASSERT_EQ(sides.size(), 3u) << k.rotation;
    EXPECT_EQ(tops.size(), 3u) << k.rotation;  // seen from above
    // The side seen lies beyond the front face on its own side.
    const TRect front = BoxOf({fronts[2]}), side = BoxOf({sides[2]});
    if (k.left_side_seen)
      EXPECT_LE(side.left, front.left) << k.rotation;
    else
      EXPECT_GE(side.right, front.right) << k.rotation;
    d.bitmap.SaveToPNG(Artifact("rotation" + std::to_string(k.rotation)));
  }
  // Perspective makes the far edge of the floor shorter than its near edge.
  o->Rotation = 0;
  o->Elevation = 330;
  o->Perspective = 100;
  Drawn p(chart);
  auto walls = p.Filled(DrawOp::Polygon, chart->BottomWall()->Color);  // the left wall, then the floor
  ASSERT_EQ(walls.size(), 2u);
  const auto& q = walls[1]->Points;  // near left, far left, far right, near right
  EXPECT_LT(q[2].x - q[1].x, q[3].x - q[0].x);
  p.bitmap.SaveToPNG(Artifact("perspective"));
  SetTextBackend(TextBackendKind::Fixed);
}

TEST_F(ChartTest, APieKeepsItsOwnLookUnderATurnedView) {
  Add<TPieSeries>({10, 20, 40}, "A");
  Drawn plain(chart);
  chart->View3DOptions()->Orthogonal = false;
  chart->View3DOptions()->Elevation = 315;
  chart->View3DOptions()->Rotation = 360;
  Drawn turned(chart);
  EXPECT_EQ(turned.list.Dump(), plain.list.Dump());
}

TEST_F(ChartTest, StackedBarsSumAndHundredPercentFillsTheAxis) {
  Flat();
  auto* a = Add<TBarSeries>({10, 20, 5}, "A");
  auto* b = Add<TBarSeries>({30, 5, 15}, "B");
  a->MultiBar = mbStacked;
  b->MultiBar = mbStacked;
  {
    Drawn d(chart);
    auto ra = d.Filled(DrawOp::Rectangle, a->SeriesColor());
    auto rb = d.Filled(DrawOp::Rectangle, b->SeriesColor());
    ASSERT_EQ(ra.size(), 3u);
    ASSERT_EQ(rb.size(), 3u);
    EXPECT_EQ(chart->LeftAxis()->Range.Max, 40);  // the highest sum, 10 + 30
    double unit = (ra[0]->Rect.Height() - 1) / 10.0;
    const double sums[] = {40, 25, 20};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rb[i]->Rect.bottom - 1, ra[i]->Rect.top) << i;  // B sits on A
      EXPECT_EQ(rb[i]->Rect.left, ra[i]->Rect.left);
      EXPECT_NEAR(ra[i]->Rect.bottom - 1 - rb[i]->Rect.top, sums[i] * unit, 1.5) << i;
    }
  }
  a->MultiBar = mbStacked100;
  b->MultiBar = mbStacked100;
  Drawn d(chart);
  auto ra = d.Filled(DrawOp::Rectangle, a->SeriesColor());
  auto rb = d.Filled(DrawOp::Rectangle, b->SeriesColor());
  EXPECT_EQ(chart->LeftAxis()->Range.Max, 100);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rb[i]->Rect.top, rb[0]->Rect.top);                 // every stack reaches 100 %
  EXPECT_NEAR((ra[0]->Rect.Height() - 1) * 4.0, ra[0]->Rect.bottom - rb[0]->Rect.top, 3);  // 10 of 40
}

TEST_F(ChartTest, ThinBarsOnOnePixelColumnAreDrawnOnce) {
  Flat();
  auto* a = new TBarSeries(chart);
  a->SetParentChart(chart);
  for (int i = 0; i < 4000; ++i) a->AddY(i % 50 == 0 ? 90 : 10, "p");
  Drawn d(chart, 400, 300);
  auto fills = d.Filled(DrawOp::FillRect, a->SeriesColor());
  ASSERT_FALSE(fills.empty());
  EXPECT_LT(fills.size(), 400u);
  EXPECT_TRUE(d.Filled(DrawOp::Rectangle, a->SeriesColor()).empty());
  // The tall bars still show: some column reaches the top of the range.
  int top = INT32_MAX;
  for (const auto* r : fills) top = std::min(top, static_cast<int>(r->Rect.top));
  int base = fills[0]->Rect.bottom;
  int tallest = 0;
  for (const auto* r : fills) tallest = std::max(tallest, static_cast<int>(r->Rect.Height()));
  EXPECT_GT(tallest, (base - top) * 8 / 10);
}

TEST_F(ChartTest, HorizontalBarsGrowToTheRight) {
  Flat();
  auto* h = new THorizBarSeries(chart);
  h->SetParentChart(chart);
  h->AddX(10, "x");
  h->AddX(30, "y");
  Drawn d(chart);
  auto r = d.Filled(DrawOp::Rectangle, h->SeriesColor());
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]->Rect.left, r[1]->Rect.left);
  EXPECT_NEAR((r[1]->Rect.Width() - 1), 3.0 * (r[0]->Rect.Width() - 1), 2);
  EXPECT_LT(r[1]->Rect.top, r[0]->Rect.top);  // the second position is higher up
  EXPECT_EQ(d.list.WithText("x").size(), 1u);
}

// A pyramid points to its value's end and the value's mark stands there, whichever way the value axis runs: two bars
// of opposite sign start from the zero line and point away from it, each mark beyond its point.
TEST_F(ChartTest, PyramidsAndMarksAreAtTheValuesEndAlsoOnAnInvertedAxis) {
  for (bool horiz : {false, true}) {
    for (bool inverted : {false, true}) {
      SCOPED_TRACE(std::string(horiz ? "horizontal" : "vertical") + (inverted ? ", inverted" : ""));
      TearDown();
      SetUp();
      Flat();
      TCustomBarSeries* s = horiz ? static_cast<TCustomBarSeries*>(new THorizBarSeries(chart)) : new TBarSeries(chart);
      s->SetParentChart(chart);
      s->BarStyle = bsPyramid;
      s->Marks()->Visible = true;
      s->Marks()->Style = smsValue;
      for (double v : {37.0, -23.0}) horiz ? s->AddX(v, "") : s->AddY(v, "");
      (horiz ? chart->BottomAxis() : chart->LeftAxis())->Inverted = inverted;
      Drawn d(chart);
      auto along = [&](TPoint p) { return horiz ? p.x : p.y; };  // the value axis's coordinate
      std::vector<int> bases, apexes;
      for (const auto& r : d.list.Records) {
        if (r.Op != DrawOp::Polygon || r.Points.size() != 3) continue;
        int a = along(r.Points[0]), b = along(r.Points[1]), c = along(r.Points[2]);
        ASSERT_EQ(a, c);  // the two corners at the base, the point between them
        bases.push_back(a);
        apexes.push_back(b);
      }
      ASSERT_EQ(bases.size(), 2u);
      EXPECT_NEAR(bases[0], bases[1], 1);  // a bar's far edge is one pixel past its last row or column
      EXPECT_NE(apexes[0] > bases[0], apexes[1] > bases[1]);
      for (size_t k = 0; k < 2; ++k) {
        auto mark = d.list.WithText(k == 0 ? "37" : "-23");
        ASSERT_EQ(mark.size(), 1u);
        TPoint centre((mark[0]->Rect.left + mark[0]->Rect.right) / 2, (mark[0]->Rect.top + mark[0]->Rect.bottom) / 2);
        EXPECT_EQ(along(centre) > bases[k], apexes[k] > bases[k]) << "mark " << k;
      }
    }
  }
}

// The sweep of a pie slice drawn as centre + arc points.
double Sweep(const DrawRecord& r) {
  const auto& p = r.Points;
  double total = 0;
  for (size_t k = 2; k < p.size(); ++k) {
    double a0 = std::atan2(-(p[k - 1].y - p[0].y), p[k - 1].x - p[0].x);
    double a1 = std::atan2(-(p[k].y - p[0].y), p[k].x - p[0].x);
    double da = a1 - a0;
    while (da < -M_PI) da += 2 * M_PI;
    while (da > M_PI) da -= 2 * M_PI;
    total += da;
  }
  return total * 180 / M_PI;
}

TEST_F(ChartTest, AWideLowPieKeepsItsHeight) {
  // A chart much wider than high, with marks: the pie stays a pie, not a line.
  chart->View3D = false;
  auto* pie = Add<TPieSeries>({40, 30, 20, 10});
  pie->Marks()->Visible = true;
  Drawn d(chart, 480, 160);
  int top = 1 << 30, bottom = -(1 << 30);
  for (const auto& r : d.list.Records)
    if (r.Op == DrawOp::Polygon)
      for (const TPoint& p : r.Points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  ASSERT_LT(top, bottom) << d.list.Dump();
  EXPECT_GE(bottom - top, 40) << d.list.Dump();
  d.bitmap.SaveToPNG(Artifact("wide_pie"));
}

// Where marks may not go: over the legend, over the pie they name, out of the plot.
struct MarkPlaces {
  std::vector<TRect> marks, legend_texts, shapes;
  std::vector<std::vector<TPoint>> polygons;
  TRect legend_box;
  MarkPlaces(const TDrawList& list, const std::vector<std::string>& mark_texts,
             const std::vector<std::string>& legend_entries) {
    auto is = [](const std::vector<std::string>& v, const std::string& t) {
      return std::find(v.begin(), v.end(), t) != v.end();
    };
    for (const auto& r : list.Records) {
      if (r.Op == DrawOp::Text && is(mark_texts, r.Text)) marks.push_back(r.Rect);
      if (r.Op == DrawOp::Text && is(legend_entries, r.Text)) legend_texts.push_back(r.Rect);
      if (r.Op == DrawOp::Polygon) polygons.push_back(r.Points);
    }
    for (const auto& r : list.Records)
      if (r.Op == DrawOp::Rectangle && !legend_texts.empty() && r.Rect.Contains(legend_texts[0].TopLeft()) &&
          r.Rect.Contains(TPoint(legend_texts[0].right - 1, legend_texts[0].bottom - 1)))
        legend_box = r.Rect;
  }
  static bool inside(const std::vector<TPoint>& poly, TPoint p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
      if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
          p.x < (poly[j].x - poly[i].x) * double(p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
        in = !in;
    return in;
  }
  // A mark's text over a polygon: a vertex of the polygon in the text, or a point of the text in the polygon.
  bool over_polygon(const TRect& m) const {
    for (const auto& poly : polygons) {
      for (const TPoint& p : poly)
        if (p.x > m.left && p.x < m.right - 1 && p.y > m.top && p.y < m.bottom - 1) return true;
      for (TPoint p : {m.TopLeft(), TPoint(m.right - 1, m.top), TPoint(m.left, m.bottom - 1),
                       TPoint(m.right - 1, m.bottom - 1), TPoint((m.left + m.right) / 2, (m.top + m.bottom) / 2)})
        if (inside(poly, p)) return true;
    }
    return false;
  }
  static bool meet(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
};

// However wide, low or tall the chart, flat or in 3D: the pie stays round within half again (circled: round), and
// its percent marks stand off the pie, off the legend below it, off each other and inside the chart. A low strip of
// a chart (a window's bottom third) puts the marks beside the pie, which keeps a size to read rather than shrinking
// to a dot.
TEST_F(ChartTest, APieKeepsItsProportionsAndItsMarksStayOffItAndTheLegend) {
  auto* pie = Add<TPieSeries>({34, 22, 18, 12, 8, 6});
  pie->Marks()->Visible = true;
  pie->Marks()->Style = smsPercent;
  chart->Legend()->Alignment = laBottom;
  std::vector<std::string> marks, entries;
  for (int i = 0; i < pie->Count(); ++i) marks.push_back(pie->MarkText(i)), entries.push_back(pie->Labels(i));
  struct Case {
    int w, h;
    bool view3d, circled;
  };
  const Case cases[] = {{1400, 300, true, false}, {1400, 300, false, false}, {300, 700, false, false},
                        {480, 320, true, false},  {900, 260, true, true},    {200, 160, false, false},
                        {320, 150, true, false},  {320, 150, false, true},   {400, 130, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.view3d ? " 3D" : "") +
                 (c.circled ? " circled" : ""));
    chart->View3D = c.view3d;
    pie->Circled = c.circled;
    Drawn d(chart, c.w, c.h);
    // The top faces: the polygons in the slices' own colours (the thickness is drawn darker).
    TRect face(1 << 30, 1 << 30, -(1 << 30), -(1 << 30));
    for (const auto& s : pie->Slices())
      for (const DrawRecord* r : d.Filled(DrawOp::Polygon, s.Color))
        for (const TPoint& p : r->Points)
          face = TRect(std::min(face.left, p.x), std::min(face.top, p.y), std::max(face.right, p.x),
                       std::max(face.bottom, p.y));
    ASSERT_LT(face.left, face.right) << d.list.Dump();
    const double ratio = double(face.Width()) / face.Height();
    EXPECT_LE(ratio, c.circled ? 1.05 : 1.55) << face.Width() << " x " << face.Height();
    EXPECT_GE(ratio, c.circled ? 0.95 : 1 / 1.55) << face.Width() << " x " << face.Height();
    MarkPlaces places(d.list, marks, entries);
    ASSERT_EQ(places.marks.size(), marks.size()) << d.list.Dump();
    ASSERT_FALSE(places.legend_box.IsEmpty());
    EXPECT_GE(std::min(face.Width(), face.Height()), 30) << "a pie to read, not a dot";
    for (size_t i = 0; i < places.marks.size(); ++i)
      for (size_t j = i + 1; j < places.marks.size(); ++j)
        EXPECT_FALSE(MarkPlaces::meet(places.marks[i], places.marks[j])) << marks[i] << " and " << marks[j];
    for (const TRect& m : places.marks) {
      EXPECT_FALSE(places.over_polygon(m)) << m.left << "," << m.top;
      EXPECT_FALSE(MarkPlaces::meet(m, places.legend_box)) << m.left << "," << m.top;
      EXPECT_TRUE(m.left >= 0 && m.top >= 0 && m.right <= c.w && m.bottom <= c.h) << m.left << "," << m.top;
    }
    d.bitmap.SaveToPNG(Artifact("pie_" + std::to_string(c.w) + "x" + std::to_string(c.h) + (c.view3d ? "_3d" : "")));
  }
}

// A bar's mark near the top of the plot, or beside the legend, stays in the plot: never over the legend or the
// title.
TEST_F(ChartTest, ValueMarksStayInsideThePlot) {
  // Long marks on the first and the last bar, wider than the room beside the plot.
  auto* bar = Add<TBarSeries>({12345678901, 3e9, 9.5e9, 1.18e10, 4e9, 12345678901});
  bar->Marks()->Visible = true;
  bar->Marks()->Style = smsValue;
  chart->Title()->Caption = "Sales by month";
  std::vector<std::string> marks, entries;
  for (int i = 0; i < bar->Count(); ++i) marks.push_back(bar->MarkText(i)), entries.push_back(bar->Labels(i));
  for (TLegendAlignment align : {laRight, laLeft, laTop, laBottom})
    for (bool view3d : {false, true}) {
      SCOPED_TRACE(std::to_string(int(align)) + (view3d ? " 3D" : ""));
      chart->Legend()->Alignment = align;
      chart->Legend()->LegendStyle = lsValues;
      chart->View3D = view3d;
      Drawn d(chart, 360, 220);
      MarkPlaces places(d.list, marks, entries);
      ASSERT_EQ(places.marks.size(), marks.size()) << d.list.Dump();
      ASSERT_FALSE(places.legend_box.IsEmpty()) << d.list.Dump();
      const auto title = d.list.WithText("Sales by month");
      ASSERT_EQ(title.size(), 1u);
      for (const TRect& m : places.marks) {
        EXPECT_FALSE(MarkPlaces::meet(m, places.legend_box)) << m.left << "," << m.top;
        EXPECT_FALSE(MarkPlaces::meet(m, title[0]->Rect)) << m.left << "," << m.top;
      }
      d.bitmap.SaveToPNG(Artifact("bar_marks_" + std::to_string(int(align)) + (view3d ? "_3d" : "")));
    }
}

// Many lines close together, their marks showing the category labels: the marks do not pile on each other. A mark
// that would meet another series' mark is left out, so each category still shows its label and what shows is
// readable; one series' marks all show.
TEST_F(ChartTest, LineMarksOfManySeriesDoNotPile) {
  for (bool view3d : {false, true}) {
    SCOPED_TRACE(view3d ? "3D" : "flat");
    while (chart->SeriesCount() > 0) delete chart->Series(0);
    chart->View3D = view3d;
    chart->Legend()->Visible = false;
    chart->BottomAxis()->Labels = false;  // the texts drawn are the marks'
    for (int k = 0; k < 12; ++k) {
      auto* line = Add<TLineSeries>({10.0 + k * 0.2, 12.0 + k * 0.1, 11.0 - k * 0.1, 30.0 + k});
      line->Marks()->Visible = true;
      line->Marks()->Style = smsLabel;
    }
    Drawn d(chart, 360, 200);
    std::vector<TRect> marks;
    std::set<std::string> labels;
    for (const auto& r : d.list.Records)
      if (r.Op == DrawOp::Text && r.Text.size() == 2 && r.Text[0] == 'P')
        marks.push_back(r.Rect), labels.insert(r.Text);
    EXPECT_EQ(labels, (std::set<std::string>{"P0", "P1", "P2", "P3"})) << "every category keeps a label";
    for (size_t i = 0; i < marks.size(); ++i)
      for (size_t j = i + 1; j < marks.size(); ++j)
        EXPECT_FALSE(MarkPlaces::meet(marks[i], marks[j])) << i << " and " << j;
    d.bitmap.SaveToPNG(Artifact(std::string("line_marks") + (view3d ? "_3d" : "")));
  }
  // One series alone shows every mark.
  while (chart->SeriesCount() > 0) delete chart->Series(0);
  auto* line = Add<TLineSeries>({10, 12, 11, 30});
  line->Marks()->Visible = true;
  Drawn d(chart, 360, 200);
  for (const char* label : {"P0", "P1", "P2", "P3"}) EXPECT_EQ(d.list.WithText(label).size(), 1u) << label;
}

TEST_F(ChartTest, PieAnglesSumToAFullTurnWithTheOtherSlice) {
  chart->View3D = false;
  auto* pie = new TPieSeries(chart);
  pie->SetParentChart(chart);
  pie->Circled = true;  // angles on screen are then the slices' own
  const std::vector<std::pair<std::string, double>> data{{"North", 40}, {"South", 30}, {"East", 20},
                                                         {"West", 5},   {"Up", 3},     {"Down", 2}};
  for (const auto& [label, v] : data) pie->AddY(v, label);
  pie->OtherSlice()->Style = poBelowPercent;
  pie->OtherSlice()->Value = 6;
  pie->Marks()->Visible = true;
  pie->Marks()->Style = smsPercent;
  Drawn d(chart);
  auto slices = pie->Slices();
  ASSERT_EQ(slices.size(), 4u);
  EXPECT_EQ(slices[3].Index, -1);
  EXPECT_EQ(slices[3].Label, "Other");
  EXPECT_DOUBLE_EQ(slices[3].Value, 10);
  const double expected[] = {144, 108, 72, 36};
  double sum = 0;
  for (size_t k = 0; k < slices.size(); ++k) {
    auto polys = d.Filled(DrawOp::Polygon, slices[k].Color);
    ASSERT_EQ(polys.size(), 1u) << k << d.list.Dump();
    double sweep = Sweep(*polys[0]);
    EXPECT_NEAR(sweep, expected[k], 2.0) << k;
    sum += sweep;
  }
  EXPECT_NEAR(sum, 360, 2.0);
  // Percent marks, the "Other" slice's included; the legend lists slices, not the small points.
  for (const char* t : {"40 %", "30 %", "20 %", "10 %"}) EXPECT_EQ(d.list.WithText(t).size(), 1u) << t;
  for (const char* t : {"North", "Other"}) EXPECT_EQ(d.list.WithText(t).size(), 1u) << t;
  EXPECT_TRUE(d.list.WithText("West").empty());
  d.bitmap.SaveToPNG(Artifact("pie"));

  // Descending order and an exploded biggest slice keep the full turn.
  pie->PieValues()->SetOrder(loAscending);
  EXPECT_EQ(pie->Labels(0), "Down");
  pie->ExplodeBiggest = 20;
  Drawn e(chart);
  double total = 0;
  for (const auto& s : pie->Slices()) total += Sweep(*e.Filled(DrawOp::Polygon, s.Color).at(0));
  EXPECT_NEAR(total, 360, 2.0);
}

TEST_F(ChartTest, NullPointsAreSkippedAndKeepTheirLabels) {
  Flat();
  auto* bar = new TBarSeries(chart);
  bar->SetParentChart(chart);
  bar->AddY(10, "a");
  bar->AddNull("b");
  bar->AddY(30, "c");
  auto* line = new TLineSeries(chart);
  line->SetParentChart(chart);
  line->SetSeriesColor(clBlue);
  line->AddY(5, "a");
  line->AddNull("b");
  line->AddY(15, "c");
  line->AddY(25, "d");
  ASSERT_EQ(bar->Count(), 3);
  EXPECT_TRUE(bar->IsNull(1));
  EXPECT_EQ(bar->Labels(1), "b");
  Drawn d(chart);
  EXPECT_EQ(d.Filled(DrawOp::Rectangle, bar->SeriesColor()).size(), 2u);
  EXPECT_EQ(d.list.WithText("b").size(), 1u);
  // The line breaks at the null: one segment from c to d only.
  int blue_lines = 0;
  for (const auto& r : d.list.Records)
    if (r.Op == DrawOp::Line && r.Color == static_cast<COLORREF>(ColorToRGB(clBlue))) ++blue_lines;
  EXPECT_EQ(blue_lines, 1) << d.list.Dump();
}

TEST_F(ChartTest, LegendListsSeriesOrPoints) {
  auto* a = Add<TBarSeries>({1, 2, 3}, "Sales");
  auto* b = Add<TBarSeries>({3, 2, 1}, "Costs");
  {
    Drawn d(chart);
    EXPECT_EQ(d.list.WithText("Sales").size(), 1u);
    EXPECT_EQ(d.list.WithText("Costs").size(), 1u);
    // Each entry's swatch is in its series colour.
    EXPECT_FALSE(d.Filled(DrawOp::Rectangle, b->SeriesColor()).empty());
  }
  b->SetActive(false);
  a->SetColorEachPoint(true);
  {
    Drawn d(chart);
    EXPECT_TRUE(d.list.WithText("Sales").empty());
    EXPECT_TRUE(d.list.WithText("Costs").empty());
    // Point labels twice: on the axis and in the legend, each in its palette colour.
    EXPECT_EQ(d.list.WithText("P1").size(), 2u);
    EXPECT_EQ(a->ValueColor(1), GetDefaultColor(1));
  }
  chart->Legend()->LegendStyle = lsSeries;
  {
    Drawn d(chart);
    EXPECT_EQ(d.list.WithText("Sales").size(), 1u);
  }
  chart->Legend()->Visible = false;
  Drawn d(chart);
  EXPECT_TRUE(d.list.WithText("Sales").empty());
}

// A hundred series in a short chart: the legend shows the first entries that fit, wholly inside the chart, on either
// side and below.
TEST_F(ChartTest, LegendShowsOnlyTheEntriesThatFit) {
  for (int i = 0; i < 100; ++i) Add<TBarSeries>({1.0 + i}, "S" + std::to_string(i));
  for (TLegendAlignment align : {laRight, laLeft, laBottom}) {
    chart->Legend()->Alignment = align;
    Drawn d(chart, 480, 200);
    EXPECT_EQ(d.list.WithText("S0").size(), 1u) << int(align);
    EXPECT_TRUE(d.list.WithText("S99").empty()) << int(align);
    int shown = 0;
    for (const auto& r : d.list.Records)
      if (r.Op == DrawOp::Text && r.Text.size() > 1 && r.Text[0] == 'S' && std::isdigit(r.Text[1])) {
        ++shown;
        EXPECT_LE(r.Rect.bottom, 200) << r.Describe();
      }
    EXPECT_GT(shown, 3) << int(align);
    // The entries shown are the first ones, without a gap.
    EXPECT_EQ(d.list.WithText("S" + std::to_string(shown - 1)).size(), 1u) << int(align);
  }
}

TEST_F(ChartTest, SeriesFollowTheirChartAndCloneKeepsEverything) {
  auto* a = Add<TLineSeries>({1, 2, 3}, "A");
  a->Stairs = true;
  a->Marks()->Style = smsValue;
  EXPECT_EQ(a->SeriesColor(), GetDefaultColor(0));
  auto* copy = CloneChartSeries(a);
  EXPECT_EQ(copy->ClassType(), TLineSeries::StaticClass());
  EXPECT_EQ(copy->Owner(), chart);
  EXPECT_EQ(copy->ParentChart(), chart);
  EXPECT_EQ(chart->SeriesCount(), 2);
  EXPECT_TRUE(static_cast<TLineSeries*>(copy)->Stairs);
  EXPECT_EQ(copy->Marks()->Style, smsValue);
  EXPECT_EQ(copy->Title(), "A");
  EXPECT_EQ(copy->SeriesColor(), a->SeriesColor());
  ASSERT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->Labels(2), "P2");
  // Across kinds the settings that fit are copied, the kind's own ordering stays.
  THorizBarSeries horiz(nullptr);
  auto* bar = Add<TBarSeries>({30, 10, 20}, "B");
  bar->Marks()->Visible = true;
  horiz.Assign(bar);
  EXPECT_TRUE(horiz.Marks()->Visible);
  EXPECT_EQ(horiz.XValues()->Order(), loNone);
  EXPECT_EQ(horiz.Labels(0), "P0");
  bar->Free();
  // A freed series leaves its chart; moving one takes it off the first chart.
  copy->Free();
  EXPECT_EQ(chart->SeriesCount(), 1);
  TChart other(nullptr);
  a->SetParentChart(&other);
  EXPECT_EQ(chart->SeriesCount(), 0);
  EXPECT_EQ(other.Series(0), a);
  EXPECT_THROW(other.Series(1), EListError);
  // The palette repeats after 16 colours and has no two equal neighbours.
  EXPECT_EQ(GetDefaultColor(16), GetDefaultColor(0));
  EXPECT_EQ(GetDefaultColor(-1), GetDefaultColor(15));
  for (int i = 0; i < 16; ++i) EXPECT_NE(GetDefaultColor(i), GetDefaultColor(i + 1));
}

TEST_F(ChartTest, ChartFreedBeforeItsSeriesLeavesThemChartless) {
  TComponent form(nullptr);
  auto* c = new TChart(&form);
  auto* s = new TBarSeries(&form);
  s->SetParentChart(c);
  c->Free();
  EXPECT_EQ(s->ParentChart(), nullptr);
  s->AddY(1);  // no chart to tell
}

TEST_F(ChartTest, TheThirtySixChartPropertiesArePublished) {
  const char* names[] = {"AllowPanning",
                         "AllowZoom",
                         "AnimatedZoom",
                         "AnimatedZoomSteps",
                         "BackImage",
                         "BackImageInside",
                         "BackImageMode",
                         "BackWall",
                         "BottomWall",
                         "Foot",
                         "Gradient",
                         "LeftWall",
                         "MarginBottom",
                         "MarginLeft",
                         "MarginRight",
                         "MarginTop",
                         "PrintProportional",
                         "Title",
                         "AxisVisible",
                         "BackColor",
                         "BottomAxis",
                         "Chart3DPercent",
                         "ClipPoints",
                         "DepthAxis",
                         "Frame",
                         "LeftAxis",
                         "Legend",
                         "MaxPointsPerPage",
                         "Monochrome",
                         "Page",
                         "RightAxis",
                         "ScaleLastPage",
                         "TopAxis",
                         "View3D",
                         "View3DOptions",
                         "View3DWalls"};
  for (const char* n : names) {
    const TPropInfo* p = GetPropInfo(chart, n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_TRUE(p->HasSetter()) << n;
    // Simple properties start at their declared default, so a fresh chart stores none of them.
    if (p->PropType->IsOrdinal() && p->Default != NoDefault) {
      EXPECT_EQ(GetOrdProp(chart, p), p->Default) << n;
    }
  }
  // The 11 series classes, registered in order, are found by name.
  RegisterSeriesClasses();
  for (const char* n : {"TLineSeries", "TAreaSeries", "TPointSeries", "TBarSeries", "THorizBarSeries", "TPieSeries",
                        "TBubbleSeries", "TGanttSeries", "TChartShape", "TArrowSeries", "TFastLineSeries"})
    EXPECT_TRUE(FindClass(n)->InheritsFrom(TChartSeries::StaticClass())) << n;
}

std::string Hex(TMemoryStream& m) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  auto* p = static_cast<const uint8_t*>(m.Memory());
  for (int64_t i = 0; i < m.Size(); ++i) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}

TEST_F(ChartTest, PublishedPropertiesStreamThroughTheFiler) {
  RegisterSeriesClasses();
  RegisterClass(TChart::StaticClass());
  chart->View3D = false;
  chart->Chart3DPercent = 25;
  chart->BottomAxis()->Title()->Caption = "Months";
  chart->Legend()->Alignment = laBottom;
  chart->Title()->Font()->SetColor(clRed);
  auto* bar = new TBarSeries(chart);
  bar->SetName("Series1");
  bar->SetParentChart(chart);
  bar->MultiBar = mbStacked;
  bar->Marks()->Style = smsValue;
  bar->SetTitle("Sales");
  auto* pie = new TPieSeries(chart);
  pie->SetName("Series2");
  pie->SetParentChart(chart);
  pie->OtherSlice()->Style = poBelowValue;
  pie->OtherSlice()->Value = 2.5;
  pie->PieValues()->SetOrder(loDescending);
  TMemoryStream m;
  TWriter w(&m);
  w.WriteRootComponent(chart);
  w.FlushBuffer();
  std::string text = test_support::run_oracle(vcl_test::FpcOracle("filer_oracle") + " totext", Hex(m) + "\n");
  for (const char* line : {"object Chart1: TChart", "BottomAxis.Title.Caption = 'Months'", "Chart3DPercent = 25",
                           "Legend.Alignment = laBottom", "Title.Font.Color = clRed", "View3D = False",
                           "object Series1: TBarSeries", "Marks.Style = smsValue", "MultiBar = mbStacked",
                           "Title = 'Sales'", "object Series2: TPieSeries", "OtherSlice.Style = poBelowValue",
                           "OtherSlice.Value =  2.50000000000000000000E+0000", "YValues.Order = loDescending"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Defaults stay out of the stream.
  for (const char* absent : {"AllowZoom", "View3DWalls", "BarWidthPercent", "ParentChart", "Multiplier", "PieValues"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

  m.SetPosition(0);
  TReader r(&m);
  TOwned<TComponent> back(r.ReadRootComponent(nullptr));
  auto* c2 = dynamic_cast<TChart*>(back.get());
  ASSERT_NE(c2, nullptr);
  EXPECT_FALSE(c2->View3D);
  EXPECT_EQ(c2->Chart3DPercent, 25);
  EXPECT_EQ(c2->BottomAxis()->Title()->Caption, "Months");
  EXPECT_EQ(c2->Title()->Font()->Color(), clRed);
  auto* b2 = dynamic_cast<TBarSeries*>(c2->FindComponent("Series1"));
  auto* p2 = dynamic_cast<TPieSeries*>(c2->FindComponent("Series2"));
  ASSERT_TRUE(b2 && p2);
  EXPECT_EQ(b2->MultiBar, mbStacked);
  EXPECT_EQ(b2->Title(), "Sales");
  EXPECT_EQ(p2->OtherSlice()->Value, 2.5);
  EXPECT_EQ(p2->PieValues()->Order(), loDescending);
}

TEST_F(ChartTest, ManyChangesRepaintOnce) {
  ui::input_driver::Reset();
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 500, 360);
  auto* c = new TChart(form);
  c->SetBounds(0, 0, 480, 320);
  c->SetParent(form);
  auto* s = new TBarSeries(form);
  s->SetParentChart(c);
  form->Show();
  ui::input_driver::Pump();
  int before = c->PaintCount();
  EXPECT_GE(before, 1);
  for (int i = 0; i < 500; ++i) s->AddY(i % 17, "p");
  s->SetTitle("rebuilt");
  c->LeftAxis()->Title()->Caption = "Value";
  ui::input_driver::Pump();
  EXPECT_EQ(c->PaintCount(), before + 1);
  form->Free();
  ui::input_driver::Reset();
}

// In 3D the value axis stands at the back wall: every label, its tick and its grid line share one height, and the
// grid lines lie on the back wall, not across the side wall.
TEST_F(ChartTest, ThreeDGridLinesMeetTheirLabels) {
  chart->Legend()->Visible = false;
  Add<TBarSeries>({10, 20, 40}, "A");
  Drawn d(chart);
  TColor grid = chart->LeftAxis()->Grid()->Color();
  auto lines = d.Filled(DrawOp::Line, grid);
  ASSERT_FALSE(chart->LeftAxis()->Range.Ticks.empty());
  int matched = 0;
  for (double t : chart->LeftAxis()->Range.Ticks) {
    auto label = d.list.WithText(FormatFloat("#,##0.###", t));
    ASSERT_EQ(label.size(), 1u) << t << "\n" << d.list.Dump();
    int mid = (label[0]->Rect.top + label[0]->Rect.bottom) / 2;
    for (const auto* l : lines) {
      ASSERT_EQ(l->Points.size(), 2u);
      if (l->Points[0].y != l->Points[1].y) continue;  // the bottom axis's verticals
      if (std::abs(l->Points[0].y - mid) > 1) continue;
      ++matched;
      // On the back wall: from its left edge, right of the label and of the side wall.
      EXPECT_GT(l->Points[0].x, label[0]->Rect.right + chart->LeftAxis()->TickLength);
    }
  }
  EXPECT_EQ(matched, static_cast<int>(chart->LeftAxis()->Range.Ticks.size()));
  // No grid line slants across the side wall any more.
  for (const auto* l : lines) EXPECT_TRUE(l->Points[0].y == l->Points[1].y || l->Points[0].x == l->Points[1].x);
  // The tallest bar's back top edge is on the grid line of its value (40 is a tick).
  auto tops = d.Filled(DrawOp::Polygon, DarkerColor(chart->Series(0)->SeriesColor(), 15));
  ASSERT_EQ(tops.size(), 3u);
  auto label40 = d.list.WithText("40");
  ASSERT_EQ(label40.size(), 1u);
  EXPECT_NEAR(tops[2]->Points[1].y, (label40[0]->Rect.top + label40[0]->Rect.bottom) / 2, 1);
}

// The same for a value axis at the bottom (horizontal bars): each label under its grid line on the back wall;
// the month labels on the left stay beside the fronts of their bars.
TEST_F(ChartTest, ThreeDGridLinesMeetTheirLabelsOnTheBottomAxis) {
  chart->Legend()->Visible = false;
  auto* h = Add<THorizBarSeries>({10, 20, 40}, "A");
  Drawn d(chart);
  auto lines = d.Filled(DrawOp::Line, chart->BottomAxis()->Grid()->Color());
  ASSERT_FALSE(chart->BottomAxis()->Range.Ticks.empty());
  for (double t : chart->BottomAxis()->Range.Ticks) {
    auto label = d.list.WithText(FormatFloat("#,##0.###", t));
    ASSERT_EQ(label.size(), 1u) << t;
    int mid = (label[0]->Rect.left + label[0]->Rect.right) / 2;
    int found = 0;
    for (const auto* l : lines) found += l->Points[0].x == l->Points[1].x && std::abs(l->Points[0].x - mid) <= 1;
    EXPECT_EQ(found, 1) << t << "\n" << d.list.Dump();
  }
  auto fronts = d.Filled(DrawOp::Rectangle, h->SeriesColor());
  ASSERT_EQ(fronts.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    auto label = d.list.WithText("P" + std::to_string(i));
    ASSERT_EQ(label.size(), 1u);
    EXPECT_NEAR((label[0]->Rect.top + label[0]->Rect.bottom) / 2, (fronts[i]->Rect.top + fronts[i]->Rect.bottom) / 2,
                1);
  }
}

// Turned labels and titles are drawn, turned, in the room made for them.
TEST_F(ChartTest, TurnedAxisLabelsAndTitles) {
  Flat();
  Add<TBarSeries>({10, 20, 40}, "A");
  chart->BottomAxis()->LabelsAngle = 90;
  chart->LeftAxis()->Title()->Caption = "Amount";
  chart->LeftAxis()->Title()->Angle = 90;
  chart->BottomAxis()->Title()->Caption = "Month";
  Drawn d(chart);
  auto p0 = d.list.WithText("P0");
  ASSERT_EQ(p0.size(), 1u);
  const DrawRecord& r = *p0[0];
  EXPECT_EQ(r.Escapement, 900);
  // Upright: as tall as the text is wide; hanging below the axis with its end at the tick.
  int w = d.bitmap.Canvas()->TextWidth("P0"), h = d.bitmap.Canvas()->TextHeight("P0");
  EXPECT_EQ(r.Rect.Height(), w);
  EXPECT_EQ(r.Rect.Width(), h);
  auto title = d.list.WithText("Month");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_GE(title[0]->Rect.top, r.Rect.bottom);  // the axis title goes below the turned labels
  auto amount = d.list.WithText("Amount");
  ASSERT_EQ(amount.size(), 1u);
  EXPECT_EQ(amount[0]->Escapement, 900);
  auto zero = d.list.WithText("0");
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_LE(amount[0]->Rect.right, zero[0]->Rect.left);  // beside the labels, not over them
  // The turned text really is painted: the fixed backend's glyph boxes fill part of the turned cell.
  int inked = 0;
  for (int y = r.Rect.top; y < r.Rect.bottom; ++y)
    for (int x = r.Rect.left; x < r.Rect.right; ++x)
      inked += static_cast<COLORREF>(d.bitmap.Canvas()->Pixels(x, y).value) == r.Color;
  EXPECT_GT(inked, w);
  // Any angle: a 45 degree label's box holds the turned cell.
  chart->BottomAxis()->LabelsAngle = 45;
  Drawn d45(chart);
  auto p45 = d45.list.WithText("P0");
  ASSERT_EQ(p45.size(), 1u);
  EXPECT_EQ(p45[0]->Escapement, 450);
  EXPECT_NEAR(p45[0]->Rect.Width(), (w + h) * std::sqrt(0.5), 2);
  d.bitmap.SaveToPNG(Artifact("turned"));
}

// Series on the right and top axes get axes of their own, with their own ranges; unused axes stay hidden.
TEST_F(ChartTest, RightAndTopAxesFollowTheirSeries) {
  Flat();
  auto* left = new TLineSeries(chart);
  left->SetParentChart(chart);
  for (int i = 0; i < 5; ++i) left->AddXY(i, 10 * i);
  {
    Drawn d(chart);
    EXPECT_TRUE(d.list.WithText("1,000").empty());
  }
  auto* right = new TLineSeries(chart);
  right->SetParentChart(chart);
  right->SetVertAxis(aRightAxis);
  right->SetHorizAxis(aTopAxis);
  for (int i = 0; i < 5; ++i) right->AddXY(100 + 10 * i, 250 * i);
  Drawn d(chart);
  EXPECT_EQ(chart->LeftAxis()->Range.Max, 40);
  EXPECT_EQ(chart->RightAxis()->Range.Max, 1000);
  EXPECT_EQ(chart->BottomAxis()->Range.Max, 4);
  EXPECT_EQ(chart->TopAxis()->Range.Min, 100);
  // Right labels right of every left one; top labels above every bottom one.
  auto r1000 = d.list.WithText("1,000");
  auto l40 = d.list.WithText("40");
  auto t140 = d.list.WithText("140");
  auto b4 = d.list.WithText("4");
  ASSERT_EQ(r1000.size(), 1u);
  ASSERT_EQ(l40.size(), 1u);
  ASSERT_EQ(t140.size(), 1u);
  ASSERT_EQ(b4.size(), 1u);
  EXPECT_GT(r1000[0]->Rect.left, l40[0]->Rect.right + 200);
  EXPECT_EQ((r1000[0]->Rect.top + r1000[0]->Rect.bottom) / 2, (l40[0]->Rect.top + l40[0]->Rect.bottom) / 2);
  EXPECT_LT(t140[0]->Rect.bottom, b4[0]->Rect.top - 150);
  EXPECT_EQ((t140[0]->Rect.left + t140[0]->Rect.right) / 2, (b4[0]->Rect.left + b4[0]->Rect.right) / 2);
  // The right series is drawn against its own scale: its last point at the top right corner of the plot.
  auto segs = d.Filled(DrawOp::Line, right->SeriesColor());
  ASSERT_FALSE(segs.empty());
  TPoint last = segs.back()->Points.back();
  EXPECT_NEAR(last.y, (l40[0]->Rect.top + l40[0]->Rect.bottom) / 2, 1);
  EXPECT_NEAR(last.x, (b4[0]->Rect.left + b4[0]->Rect.right) / 2, 1);
  d.bitmap.SaveToPNG(Artifact("four_axes"));
}

// Zoom with the mouse as the demo's user does: a drag down and right zooms to the rectangle, a drag back up
// and left undoes it; ZoomPercent zooms about the middle; AllowZoom off leaves drags alone.
TEST_F(ChartTest, MouseZoomAndUndo) {
  ui::input_driver::Reset();
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 520, 360);
  auto* c = new TChart(form);
  c->SetBounds(0, 0, 480, 320);
  c->SetParent(form);
  c->View3D = false;
  c->Legend()->Visible = false;
  auto* s = new TLineSeries(form);
  s->SetParentChart(c);
  for (int i = 0; i <= 100; ++i) s->AddXY(i, i % 10 * 10);
  int zooms = 0, undos = 0;
  c->OnZoom = [&](TObject*) { ++zooms; };
  c->OnUndoZoom = [&](TObject*) { ++undos; };
  form->Show();
  ui::input_driver::Pump();
  const TAxisRange x0 = c->BottomAxis()->Range, y0 = c->LeftAxis()->Range;
  EXPECT_EQ(x0.Min, 0);
  EXPECT_EQ(x0.Max, 100);
  // The pixels of values 20 and 40 on X by the unzoomed paint.
  TDrawList list;
  ui::input_driver::Record(form, &list);
  c->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(form, nullptr);
  // The bottom axis labels give the plot's pixels: "0" at the left end, "100" at the right.
  auto l0 = list.WithText("0"), l100 = list.WithText("100");
  ASSERT_FALSE(l0.empty());
  ASSERT_FALSE(l100.empty());
  const DrawRecord* zero_x = nullptr;
  for (const auto* r : l0)
    if (!zero_x || r->Rect.top > zero_x->Rect.top) zero_x = r;  // the bottom one
  const int left = (zero_x->Rect.left + zero_x->Rect.right) / 2;
  const int right = (l100.back()->Rect.left + l100.back()->Rect.right) / 2;
  const double px_per_x = (right - left) / 100.0;
  const int x20 = left + static_cast<int>(std::lround(20 * px_per_x)),
            x40 = left + static_cast<int>(std::lround(40 * px_per_x));
  ui::input_driver::Drag(c, TPoint(x20, 60), c, TPoint(x40, 200));
  ui::input_driver::Pump();
  EXPECT_TRUE(c->Zoomed());
  EXPECT_EQ(zooms, 1);
  EXPECT_NEAR(c->BottomAxis()->Range.Min, 20, 0.5);
  EXPECT_NEAR(c->BottomAxis()->Range.Max, 40, 0.5);
  EXPECT_LT(c->LeftAxis()->Range.Max, y0.Max);
  EXPECT_GT(c->LeftAxis()->Range.Min, y0.Min);
  // What is drawn follows: ticks of the zoomed span, the line cut at the plot.
  list.Clear();
  ui::input_driver::Record(form, &list);
  c->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(form, nullptr);
  EXPECT_TRUE(list.WithText("100").empty());
  EXPECT_FALSE(list.WithText("30").empty());
  auto lines = list.Records;
  int clipped = 0;
  for (const auto& r : lines)
    if (r.Op == DrawOp::Line && r.Color == static_cast<COLORREF>(ColorToRGB(s->SeriesColor()))) {
      ++clipped;
      EXPECT_LE(r.ClipBox.Width(), 480 - 40);  // inside the plot, not the whole chart
    }
  EXPECT_GT(clipped, 0);
  ui::input_driver::SavePNG(c, Artifact("zoomed"));
  // Dragging back up and left undoes the zoom.
  ui::input_driver::Drag(c, TPoint(300, 200), c, TPoint(200, 100));
  ui::input_driver::Pump();
  EXPECT_FALSE(c->Zoomed());
  EXPECT_EQ(undos, 1);
  EXPECT_EQ(c->BottomAxis()->Range.Min, x0.Min);
  EXPECT_EQ(c->BottomAxis()->Range.Max, x0.Max);
  EXPECT_EQ(c->LeftAxis()->Range.Max, y0.Max);
  // The demo's buttons: 110 percent shows 1/1.1 of each span about its middle, undo restores.
  c->ZoomPercent(110);
  ui::input_driver::Pump();
  EXPECT_NEAR(c->BottomAxis()->Range.Max - c->BottomAxis()->Range.Min, 100 / 1.1, 1e-9);
  EXPECT_NEAR(c->BottomAxis()->Range.Min + c->BottomAxis()->Range.Max, 100, 1e-9);
  c->ZoomPercent(90);
  ui::input_driver::Pump();
  EXPECT_NEAR(c->BottomAxis()->Range.Max - c->BottomAxis()->Range.Min, 100 / 1.1 / 0.9, 1e-9);
  c->UndoZoom();
  ui::input_driver::Pump();
  EXPECT_EQ(c->BottomAxis()->Range.Max, 100);
  // Zoom off: a drag is only a drag; a tiny drag zooms nothing either.
  c->AllowZoom = false;
  ui::input_driver::Drag(c, TPoint(x20, 60), c, TPoint(x40, 200));
  ui::input_driver::Pump();
  EXPECT_FALSE(c->Zoomed());
  c->AllowZoom = true;
  ui::input_driver::Drag(c, TPoint(x20, 60), c, TPoint(x20 + 1, 61));
  ui::input_driver::Pump();
  EXPECT_FALSE(c->Zoomed());
  form->Free();
  ui::input_driver::Reset();
}

// One picture per series kind, for a person to look at (pango text, 3D look).
TEST_F(ChartTest, EveryKindPaints) {
  SetTextBackend(TextBackendKind::Pango);
  RegisterSeriesClasses();
  const char* kinds[] = {"TLineSeries",     "TAreaSeries",  "TPointSeries",   "TBarSeries",
                         "THorizBarSeries", "TPieSeries",   "TBubbleSeries",  "TGanttSeries",
                         "TChartShape",     "TArrowSeries", "TFastLineSeries"};
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  for (const char* kind : kinds) {
    TChart c(nullptr);
    c.Title()->Caption = std::string(kind) + " chart";
    c.LeftAxis()->Title()->Caption = "Amount";
    c.BottomAxis()->Title()->Caption = "Month";
    for (int k = 0; k < 2; ++k) {
      auto* s = As<TChartSeries>(FindClass(kind)->Create(&c));
      s->SetParentChart(&c);
      s->SetTitle(k == 0 ? "North" : "South");
      if (auto* shape = dynamic_cast<TChartShape*>(s)) {
        shape->SetCorner(0, 1 + k), shape->SetCorner(1, 10 + 5 * k), shape->SetCorner(2, 3 + k),
            shape->SetCorner(3, 30 + 5 * k);
        continue;
      }
      for (int i = 0; i < 6; ++i) s->Add(10 + 7 * ((i * 5 + k * 3) % 6) + k * 4, months[i]);
      if (k == 0) s->Marks()->Visible = true, s->Marks()->Style = smsValue;
      if (auto* line = dynamic_cast<TLineSeries*>(s)) line->Pointer()->Visible = true, line->Stairs = k == 1;
      if (dynamic_cast<TPieSeries*>(s) && k == 1) s->SetActive(false);
    }
    Drawn d(&c, 560, 360);
    EXPECT_GT(d.list.Count(), 20u) << kind;
    d.bitmap.SaveToPNG(Artifact(kind));
  }
  SetTextBackend(TextBackendKind::Fixed);
}

TEST_F(ChartTest, RightDragPansTheAxesItMayPan) {
  ui::input_driver::Reset();
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 520, 360);
  auto* c = new TChart(form);
  c->SetBounds(0, 0, 480, 320);
  c->SetParent(form);
  c->View3D = false;
  c->Legend()->Visible = false;
  auto* s = new TLineSeries(form);
  s->SetParentChart(c);
  for (int i = 0; i <= 100; ++i) s->AddXY(i, i % 10 * 10);
  int scrolls = 0;
  c->OnScroll = [&](TObject*) { ++scrolls; };
  form->Show();
  ui::input_driver::Pump();
  const TAxisRange x0 = c->BottomAxis()->Range, y0 = c->LeftAxis()->Range;
  // The plot's width in pixels from the drawn bottom labels "0" and "100".
  TDrawList list;
  ui::input_driver::Record(form, &list);
  c->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(form, nullptr);
  const DrawRecord* zero = nullptr;
  for (const auto* r : list.WithText("0"))
    if (!zero || r->Rect.top > zero->Rect.top) zero = r;
  ASSERT_TRUE(zero);
  const double px_per_x = ((list.WithText("100").back()->Rect.left + list.WithText("100").back()->Rect.right) / 2 -
                           (zero->Rect.left + zero->Rect.right) / 2) /
                          100.0;
  // Dragging 50 pixels to the right shows values further left by as many pixels' worth; 40 down, higher values.
  struct Case {
    TPanningMode mode;
    bool x_moves, y_moves;
  } cases[] = {{pmBoth, true, true}, {pmHorizontal, true, false}, {pmVertical, false, true}, {pmNone, false, false}};
  for (const Case& k : cases) {
    c->AllowPanning = k.mode;
    c->UndoZoom();
    ui::input_driver::Pump();
    ui::input_driver::Drag(c, TPoint(200, 150), c, TPoint(250, 190), 4, {});  // left drag: not a pan
    c->UndoZoom();
    ui::input_driver::Pump();
    ui::input_driver::MouseDown(c, TPoint(200, 150), mbRight);
    ui::input_driver::MoveTo(c, TPoint(230, 170));
    ui::input_driver::MouseUp(c, TPoint(250, 190), mbRight);
    ui::input_driver::Pump();
    const TAxisRange x = c->BottomAxis()->Range, y = c->LeftAxis()->Range;
    if (k.x_moves) {
      EXPECT_NEAR(x.Min, x0.Min - 50 / px_per_x, 1.0) << k.mode;
      EXPECT_NEAR(x.Max - x.Min, x0.Max - x0.Min, 1e-9) << k.mode;
    } else {
      EXPECT_DOUBLE_EQ(x.Min, x0.Min) << k.mode;
    }
    if (k.y_moves)
      EXPECT_GT(y.Min, y0.Min) << k.mode;
    else
      EXPECT_DOUBLE_EQ(y.Min, y0.Min) << k.mode;
    EXPECT_DOUBLE_EQ(y.Max - y.Min, y0.Max - y0.Min) << k.mode;
  }
  EXPECT_EQ(scrolls, 3 * 3);  // each drag that pans: the move, the pointer brought to the release point, the release
  c->UndoZoom();
  ui::input_driver::Pump();
  EXPECT_DOUBLE_EQ(c->BottomAxis()->Range.Min, x0.Min);
  form->Free();
}

}  // namespace
