// The chart builder and chart component over a small cube: series, titles, colours and every point against
// SQLite's aggregates; axis slots; the failures; the chart block round trip and hostile blocks; a picture.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <filesystem>

#include "chart/quorin_chart.h"
#include "chartlib/series_kinds.h"
#include "components/slice/slice_dims.h"
#include "support/fpc_oracle.h"
#include "support/oracle.h"
#include "vcl/classes/object_text.h"
#include "components/slice/dims_filter.h"
#include "support/slice_fixture.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/text_backend.h"

namespace chart_test {
namespace {

using namespace Quorincube;
using slice_test::expect_res_error;

struct ChartWorld : slice_test::SliceWorld {
  TQuorinChart* chart;
  TQuorinChartBuilder* b;
  // Region on the rows and Year on the columns, unless `layout` is false.
  explicit ChartWorld(VXOLAP::testing::CubeData data = slice_test::small_cube_data(), bool layout = true)
      : SliceWorld(std::move(data)) {
    vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
    if (layout) {
      slice->Dims()->Add("Region", da_vertical, 0xFFFF);
      slice->Dims()->Add("Year", da_horizontal, 0xFFFF);
    }
    chart = new TQuorinChart(&root);
    chart->SetName("Chart1");
    b = chart->builder();
    b->view()->set_slice(slice);
    b->view()->Facts()->Add("Sales");
    b->view()->Facts()->Add("Qty");
  }
  TQuorinView* view() { return b->view(); }
  // The SQL condition of a member at a view position along an axis (first view dimension of that axis).
  std::string cond(TDimAxis axis, int pos) {
    TViewDim* d = view()->Dims()->Find(axis, 0, true);
    TCellType t;
    return " AND d" + std::to_string(d->cube_dim()->engine_pos) + " = " +
           std::to_string(view()->DimValue(d, pos, t).AsInteger());
  }
  // The aggregate of fact column `f` (SUM) under a condition; NaN when no record matches.
  double want(const std::string& where, int f = 0) {
    VXOLAP::testing::Sql sql(cube->cube_data);
    const auto row = sql.rows("SELECT SUM(f" + std::to_string(f) + "), COUNT(*) FROM r WHERE 1=1" + where);
    return row[0][1] == 0 ? NAN : row[0][0];
  }
};

void expect_point(vcl::TChartSeries* s, int i, double want, const std::string& label, bool x_values = false) {
  EXPECT_EQ(s->Labels(i), label) << s->Title() << " point " << i;
  if (std::isnan(want)) {
    EXPECT_TRUE(s->IsNull(i)) << s->Title() << " point " << i;
    return;
  }
  EXPECT_FALSE(s->IsNull(i)) << s->Title() << " point " << i;
  const double got = x_values ? (*s->XValues())[i] : (*s->YValues())[i];
  EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << s->Title() << " point " << i;
}

TEST(ChartBuilder, DepthDimensionSeriesAgainstSqlite) {
  for (uint32_t seed : {3u, 9u}) {
    ChartWorld w(slice_test::small_cube_data(seed, 40));  // few records: some cells are empty
    w.chart->set_active(true);
    TQuorinView* v = w.view();
    ASSERT_TRUE(v->get_active());
    const int regions = v->length(da_vertical), years = v->length(da_horizontal);
    ASSERT_GT(regions, 1);
    ASSERT_EQ(w.chart->SeriesCount(), regions);
    EXPECT_EQ(w.chart->Series(0), w.b->SrcSeries());
    EXPECT_EQ(w.b->SrcSeries()->Owner(), w.b);  // the builder's own default bar series
    EXPECT_FALSE(w.b->SrcSeries()->ColorEachPoint());
    EXPECT_EQ(w.chart->LeftAxis()->Title()->Caption, "Sales");
    EXPECT_EQ(w.chart->BottomAxis()->Title()->Caption, "Year");
    TViewDim* region = v->Dims()->Find("Region", true);
    TViewDim* year = v->Dims()->Find("Year", true);
    bool saw_null = false;
    for (int s = 0; s < regions; ++s) {
      vcl::TChartSeries* series = w.chart->Series(s);
      EXPECT_EQ(series->ClassName(), "TBarSeries");
      EXPECT_EQ(series->Title(), region->GetStrValue(s));
      EXPECT_EQ(series->SeriesColor(), vcl::GetDefaultColor(s));
      EXPECT_TRUE(series->Active());
      ASSERT_EQ(series->Count(), years);
      for (int p = 0; p < years; ++p) {
        const double want = w.want(w.cond(da_vertical, s) + w.cond(da_horizontal, p));
        saw_null = saw_null || std::isnan(want);
        expect_point(series, p, want, year->GetStrValue(p));
      }
    }
    EXPECT_TRUE(saw_null) << "the fixture should have an empty cell";
    // A filter rebuilds through the view's chain: fewer regions, fresh values.
    TDimsFilter* f = w.slice->GetDimensionsFilter();
    f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(0)), true);
    ASSERT_EQ(w.chart->SeriesCount(), v->length(da_vertical));
    for (int s = 0; s < v->length(da_vertical); ++s)
      for (int p = 0; p < years; ++p)
        expect_point(w.chart->Series(s), p, w.want(w.cond(da_vertical, s) + w.cond(da_horizontal, p)),
                     year->GetStrValue(p));
  }
}

TEST(ChartBuilder, FactSeriesOneSeriesAndHorizontalBars) {
  ChartWorld w(slice_test::small_cube_data(5, 60));
  w.chart->set_axis(2, ca_fact);
  EXPECT_EQ(w.chart->get_axis(2), ca_fact);
  w.view()->Facts()->Find("Qty", true)->set_visible(false);
  w.chart->set_active(true);
  TQuorinView* v = w.view();
  EXPECT_EQ(v->VSize(), 0);  // no slot names the rows
  // One depth fact per view fact, invisible ones included; only the visible one is charted.
  ASSERT_EQ(w.b->DepthFacts()->Count(), 2);
  EXPECT_EQ(w.b->DepthFacts()->Items(0)->Series(), w.b->SrcSeries());
  EXPECT_EQ(w.b->DepthFacts()->Items(1)->Series(), nullptr);
  EXPECT_EQ(w.chart->SeriesCount(), 1);
  EXPECT_EQ(w.chart->LeftAxis()->Title()->Caption, "");
  // Qty visible again: the depth facts cannot change while active, so go through an inactive view.
  expect_res_error([&] { w.b->DepthFacts()->Add("Sales"); }, 132);
  EXPECT_EQ(w.b->DepthFacts()->Count(), 2);
  w.chart->set_active(false);
  w.view()->Facts()->Find("Qty", true)->set_visible(true);
  w.chart->set_active(true);
  ASSERT_EQ(w.chart->SeriesCount(), 2);
  const int years = v->length(da_horizontal);
  for (int fact = 0; fact < 2; ++fact) {
    vcl::TChartSeries* s = w.b->DepthFacts()->Items(fact)->Series();
    EXPECT_EQ(s->Title(), fact ? "Qty" : "Sales");
    EXPECT_EQ(s->SeriesColor(), vcl::GetDefaultColor(fact));
    ASSERT_EQ(s->Count(), years);
    for (int p = 0; p < years; ++p) {
      expect_point(s, p, w.want(w.cond(da_horizontal, p), fact), s->Labels(p));
    }
  }
  // No depth: the source series alone, titled with the fact, one colour per point.
  w.chart->set_axis(2, ca_none);
  ASSERT_EQ(w.chart->SeriesCount(), 1);
  vcl::TChartSeries* s = w.chart->Series(0);
  EXPECT_EQ(s->Title(), "Sales");
  EXPECT_TRUE(s->ColorEachPoint());
  EXPECT_EQ(w.b->SingleFact(), "Sales");
  // Facts on the horizontal axis: bars grow sideways, the values go to X.
  w.chart->set_axis(0, ca_fact);
  EXPECT_EQ(w.chart->get_axis(1), ca_horizontal);
  EXPECT_EQ(w.chart->LeftAxis()->Title()->Caption, "Year");
  EXPECT_EQ(w.chart->TopAxis()->Title()->Caption, "Sales");
  // The chart keeps X values in ascending order, so points are found by their label.
  TViewDim* year = v->Dims()->Find("Year", true);
  auto check_x = [&](int fact) {
    vcl::TChartSeries* series = w.chart->Series(0);
    ASSERT_EQ(series->Count(), years);
    for (int p = 0; p < years; ++p) {
      int at = -1;
      for (int i = 0; i < series->Count(); ++i)
        if (series->Labels(i) == year->GetStrValue(p)) at = i;
      ASSERT_GE(at, 0);
      expect_point(series, at, w.want(w.cond(da_horizontal, p), fact), year->GetStrValue(p), true);
    }
  };
  check_x(0);
  // Another single fact.
  w.chart->set_s_fact("Qty");
  check_x(1);
}

TEST(ChartBuilder, AxisSlots) {
  struct Case {
    int index;
    TChartAxisType v;
    TChartAxisType want[3];
  } cases[] = {
      {0, ca_vertical, {ca_vertical, ca_fact, ca_none}},
      {1, ca_horizontal, {ca_fact, ca_horizontal, ca_vertical}},
      {2, ca_horizontal, {ca_vertical, ca_fact, ca_horizontal}},
      {0, ca_fact, {ca_fact, ca_horizontal, ca_vertical}},
      {0, ca_none, {ca_horizontal, ca_fact, ca_vertical}},
      {1, ca_none, {ca_horizontal, ca_fact, ca_vertical}},
      {2, ca_none, {ca_horizontal, ca_fact, ca_none}},
      {2, ca_fact, {ca_horizontal, ca_fact, ca_fact}},
      {1, ca_vertical, {ca_fact, ca_vertical, ca_none}},
  };
  for (const Case& c : cases) {
    vcl::TComponent root(nullptr);
    auto* b = new TQuorinChartBuilder(&root);
    b->set_axis(c.index, c.v);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(b->get_axis(i), c.want[i]) << "set_axis(" << c.index << ", " << int(c.v) << ") slot " << i;
  }
  // Setting the fact slot 1 to a dimension axis it already holds keeps forcing the other slot to the facts.
  vcl::TComponent root(nullptr);
  auto* b = new TQuorinChartBuilder(&root);
  b->set_axis(0, ca_fact);  // (3, 2, 1)
  b->set_axis(1, ca_horizontal);
  EXPECT_EQ(b->get_axis(0), ca_fact);
}

TEST(ChartBuilder, OneRepaintPerRebuild) {
  ui::input_driver::Reset();
  {
    ChartWorld w;
    auto* form = new vcl::TForm(&w.root);
    form->SetBounds(0, 0, 500, 360);
    w.chart->SetBounds(0, 0, 480, 320);
    w.chart->SetParent(form);
    form->Show();
    w.chart->set_active(true);
    ui::input_driver::Pump();
    const int before = w.chart->PaintCount();
    w.chart->set_axis(2, ca_none);
    ui::input_driver::Pump();
    EXPECT_EQ(w.chart->PaintCount(), before + 1);
    w.chart->SetParent(nullptr);
  }
  ui::input_driver::Reset();
}

TEST(ChartBuilder, Failures) {
  {  // No visible fact: the empty name is reported, nothing is read through a missing fact.
    ChartWorld w;
    w.chart->set_axis(2, ca_none);
    w.chart->set_active(true);
    w.view()->set_active(false);
    w.b->set_s_fact("");
    w.view()->Facts()->Find("Sales", true)->set_visible(false);
    w.view()->Facts()->Find("Qty", true)->set_visible(false);
    try {
      w.b->single_fact();
      ADD_FAILURE();
    } catch (const OLAPException& e) {
      EXPECT_EQ(e.Message(), "Field '' not found.");
    }
  }
  {  // Unknown single fact: message 12 out of the rebuild; the update count is restored.
    ChartWorld w;
    w.chart->set_active(true);
    expect_res_error([&] { w.b->set_s_fact("Nope"); }, 12);
    EXPECT_EQ(w.b->update_count(), 0);
  }
  {  // A depth fact's series on another chart.
    ChartWorld w;
    w.chart->set_axis(2, ca_fact);
    auto* other = new vcl::TChart(&w.root);
    auto* s = new vcl::TLineSeries(&w.root);
    s->SetName("Elsewhere");
    s->SetParentChart(other);
    w.b->DepthFacts()->Add("Qty", s);
    w.b->set_src_series(nullptr);
    // Activate without a chart, then hand the chart over: the rebuild raises straight to the caller.
    w.b->set_chart(nullptr);
    w.chart->set_active(true);
    try {
      w.b->set_chart(w.chart);
      ADD_FAILURE();
    } catch (const OLAPException& e) {
      EXPECT_EQ(e.Message(), "Series 'Elsewhere' has a different parent chart");
    }
    EXPECT_EQ(w.b->update_count(), 0);
    // Removing that series clears it from every depth fact that names it.
    w.view()->set_active(false);
    w.b->DepthFacts()->Add("Sales", s);
    s->Free();
    EXPECT_FALSE(w.b->DepthFacts()->HasActiveSeries());
  }
  {  // The builder forgets a chart that is destroyed before it.
    vcl::TComponent root(nullptr);
    auto* b = new TQuorinChartBuilder(&root);
    auto* c = new vcl::TChart(&root);
    b->set_chart(c);
    c->Free();
    EXPECT_EQ(b->Chart(), nullptr);
  }
}

// ---- the chart block ----

std::vector<uint8_t> write_block(TQuorinChartBuilder* b) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    b->item()._write_component(&w);
    w.FlushBuffer();
  }
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  return std::vector<uint8_t>(p, p + m.Size());
}

void read_block(TQuorinChartBuilder* b, const std::vector<uint8_t>& bytes) {
  vcl::TMemoryStream m;
  m.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.SetPosition(0);
  vcl::TReader r(&m);
  b->item()._read_component(&r);
}

TEST(ChartBlock, RoundTripIntoAFreshChart) {
  ChartWorld w;
  EXPECT_TRUE(write_block(w.b).empty());  // inactive: nothing
  w.chart->set_axis(0, ca_vertical);      // (1, 3, 0)
  w.chart->set_s_fact("Qty");
  w.view()->set_design_flag(2, true);
  w.chart->set_active(true);
  w.b->SrcSeries()->Marks()->Visible = true;
  w.chart->Chart3DPercent = 30;
  w.chart->Title()->Caption = "Qty by region";
  const auto bytes = write_block(w.b);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_EQ(bytes[1], 0xD0);
  EXPECT_EQ(bytes[2], 0x07);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("quorin_chart_generated_series"), std::string::npos);

  auto* fresh = new TQuorinChart(&w.root);
  fresh->builder()->view()->set_slice(w.slice);
  fresh->builder()->set_axis(2, ca_fact);  // reading sets the slots back to their defaults first
  read_block(fresh->builder(), bytes);
  TQuorinChartBuilder* b = fresh->builder();
  EXPECT_EQ(b->get_axis(0), ca_vertical);
  EXPECT_EQ(b->get_axis(1), ca_fact);
  EXPECT_EQ(b->get_axis(2), ca_none);
  EXPECT_EQ(b->SingleFact(), "Qty");
  EXPECT_TRUE(b->view()->get_design_flag(2));
  ASSERT_EQ(b->view()->Facts()->Count(), 2);
  EXPECT_EQ(fresh->Chart3DPercent, 30);
  EXPECT_EQ(fresh->Title()->Caption, "Qty by region");
  ASSERT_NE(b->SrcSeries(), nullptr);
  EXPECT_EQ(b->SrcSeries()->ClassName(), "TBarSeries");
  EXPECT_TRUE(b->SrcSeries()->Marks()->Visible);
  EXPECT_EQ(b->SrcSeries()->Name(), "");
  EXPECT_FALSE(b->get_active());
  fresh->set_active(true);
  ASSERT_EQ(fresh->SeriesCount(), w.chart->SeriesCount());
  for (int s = 0; s < fresh->SeriesCount(); ++s)
    for (int p = 0; p < fresh->Series(s)->Count(); ++p)
      EXPECT_EQ(fresh->Series(s)->IsNull(p) ? -1.0 : fresh->Series(s)->Value(p),
                w.chart->Series(s)->IsNull(p) ? -1.0 : w.chart->Series(s)->Value(p));
  // Read again over itself: the marker name gives back a nameless series of the same class and look.
  read_block(b, write_block(b));
  ASSERT_NE(b->SrcSeries(), nullptr);
  EXPECT_EQ(b->SrcSeries()->ClassName(), "TBarSeries");
  EXPECT_EQ(b->SrcSeries()->Name(), "");
  EXPECT_TRUE(b->SrcSeries()->Marks()->Visible);
  EXPECT_EQ(b->get_axis(0), ca_vertical);
}

// A block with the view list, the builder list and the chart list empty, and a given source-series part.
std::vector<uint8_t> block_with_series(const std::function<void(vcl::TWriter&)>& series_part, int32_t version = 2000) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    w.WriteInteger(version);
    w.WriteListEnd();
    series_part(w);
    w.WriteListEnd();
    w.WriteListEnd();
    w.FlushBuffer();
  }
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  return std::vector<uint8_t>(p, p + m.Size());
}

std::vector<uint8_t> inner_series(const std::string& cls) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    w.WriteString(cls);
    w.WriteString("S1");
    w.WriteListEnd();
    w.WriteListEnd();
    w.FlushBuffer();
  }
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  return std::vector<uint8_t>(p, p + m.Size());
}

TEST(ChartBlock, HostileBlocks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool throws;
  };
  auto with_inner = [](const std::string& cls, int32_t claimed_delta = 0) {
    return block_with_series([=](vcl::TWriter& w) {
      const auto inner = inner_series(cls);
      w.WriteString("S1");
      w.WriteInteger(static_cast<int64_t>(inner.size()) + claimed_delta);
      w.Write(inner.data(), static_cast<int64_t>(inner.size()));
    });
  };
  std::vector<Case> cases = {
      {"unknown class", with_inner("TBogusSeries"), true},
      {"a registered class that is no series", with_inner("TQuorinChart"), true},
      {"length past the end", with_inner("TLineSeries", 1000), true},
      {"negative length", block_with_series([](vcl::TWriter& w) {
         w.WriteString("S1");
         w.WriteInteger(-5);
       }),
       true},
      {"truncated", {0x03, 0xD0, 0x07, 0x0E}, true},
      {"empty", {}, true},
  };
  for (const Case& c : cases) {
    ChartWorld w;
    w.chart->set_active(true);
    vcl::TChartSeries* src = w.b->SrcSeries();
    ASSERT_NE(src, nullptr);
    const int series_before = w.root.ComponentCount();
    bool threw = false;
    try {
      read_block(w.b, c.bytes);
    } catch (...) {
      threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.what;
    EXPECT_LE(w.root.ComponentCount(), series_before) << c.what << ": nothing half-made is left";
  }
  {  // The unknown class leaves the source series as it was.
    ChartWorld w;
    auto* mine = new vcl::TLineSeries(&w.root);
    mine->SetName("S1");
    w.b->set_src_series(mine);
    w.chart->set_active(true);
    EXPECT_THROW(read_block(w.b, with_inner("TBogusSeries")), vcl::EClassNotFound);
  }
  {  // Old versions: below 1100 nothing, below 2000 only the view is deactivated.
    ChartWorld w;
    w.chart->set_active(true);
    read_block(w.b, {0x02, 0x00});
    EXPECT_TRUE(w.view()->get_active());
    read_block(w.b, {0x03, 0xDC, 0x05});  // 1500
    EXPECT_FALSE(w.view()->get_active());
  }
  {  // A stored source series of another class replaces the current one, restored with its class.
    ChartWorld w;
    w.chart->set_active(true);
    read_block(w.b, with_inner("TPieSeries"));
    ASSERT_NE(w.b->SrcSeries(), nullptr);
    EXPECT_EQ(w.b->SrcSeries()->ClassName(), "TPieSeries");
    // A zero-length series stream restores no source series.
    read_block(w.b, block_with_series([](vcl::TWriter& wr) {
                 wr.WriteString("S1");
                 wr.WriteInteger(0);
               }));
    EXPECT_EQ(w.b->SrcSeries(), nullptr);
  }
}

// Random slice layouts, filters, fact visibility and axis slots: every series and point against SQLite. The view
// charts the first dimension of each axis, summed over the rest; a series per fact (or the single series) takes
// the first position of the other axis.
TEST(ChartBuilder, RandomLayoutsAgainstSqlite) {
  std::mt19937 rng(2026);
  const char* dims[] = {"Region", "Year", "Product"};
  int checked = 0;
  int kinds[3] = {0, 0, 0};  // layouts charted per fact, per member, as one series
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ChartWorld w(slice_test::small_cube_data(100 + round, 30 + static_cast<int>(rng() % 120)), false);
    std::vector<int> order{0, 1, 2};
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t k = 0; k < order.size(); ++k) {
      int where = static_cast<int>(rng() % 3);
      if (k == 0) where %= 2;  // one dimension at least
      if (where < 2) w.slice->Dims()->Add(dims[order[k]], where == 0 ? da_vertical : da_horizontal, 0xFFFF);
    }
    const bool sales = rng() % 4 != 0, qty = !sales || rng() % 2 == 0;
    w.view()->Facts()->Find("Sales", true)->set_visible(sales);
    w.view()->Facts()->Find("Qty", true)->set_visible(qty);
    for (int k = 0; k < 2; ++k) w.chart->set_axis(static_cast<int>(rng() % 3), static_cast<TChartAxisType>(rng() % 4));
    const std::string single = rng() % 2 ? "" : (qty && (!sales || rng() % 2) ? "Qty" : "Sales");
    std::string filters;
    try {
      w.chart->set_s_fact(single);
      w.chart->set_active(true);
      // Filters, also on dimensions that are on no axis.
      w.slice->GetDimensionsFilter()->BeginUpdate();
      for (int d = 0; d < 3; ++d) {
        TCubeDim* cd = w.dim(dims[d]);
        const int members = d == 0 ? 10 : d == 1 ? 4 : 5;
        for (int m = 0; m < members; ++m) {
          if (rng() % 4 != 0) continue;
          w.slice->GetDimensionsFilter()->FilterValue(cd, vcl::Variant(int32_t(m)), true);
          filters += " AND d" + std::to_string(cd->engine_pos) + " <> " + std::to_string(m);
        }
      }
      w.slice->GetDimensionsFilter()->EndUpdate();
    } catch (const OLAPException& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    TQuorinView* v = w.view();
    if (!v->get_active()) continue;
    const TChartAxisType h = w.b->get_axis(0), depth = w.b->get_axis(2);
    const TChartAxisType x_type = h == ca_fact ? w.b->get_axis(1) : h;
    if (x_type != ca_horizontal && x_type != ca_vertical) continue;
    const TDimAxis xa = x_type == ca_horizontal ? da_horizontal : da_vertical;
    const TDimAxis oa = xa == da_horizontal ? da_vertical : da_horizontal;
    TViewDim* x_dim = v->Dims()->Find(xa, 0, false);
    // An axis the slots leave out is summed up: its one position is the total.
    const bool other_dim = v->get_width(oa) > 0;
    if (!x_dim || v->get_width(xa) == 0) {
      for (int s = 0; s < w.chart->SeriesCount(); ++s) EXPECT_EQ(w.chart->Series(s)->Count(), 0);
      continue;
    }
    const int len = v->length(xa);
    SCOPED_TRACE(
        "axes " + std::to_string(h) + " " + std::to_string(w.b->get_axis(1)) + " " + std::to_string(depth) + " x " +
        x_dim->FieldName() + " other " + (other_dim ? v->Dims()->Find(oa, 0, true)->FieldName() : "-") + " lens " +
        std::to_string(v->length(da_horizontal)) + "x" + std::to_string(v->length(da_vertical)) + " filters" + filters);
    const int single_f = single == "Qty" || (single.empty() && !sales) ? 1 : 0;
    struct Want {
      std::string title;
      int fact;
      std::string where;  // the series' own condition
    };
    std::vector<Want> want;
    if (depth == ca_fact) {
      const std::string at0 = other_dim ? w.cond(oa, 0) : "";
      if (sales) want.push_back({"Sales", 0, at0});
      if (qty) want.push_back({"Qty", 1, at0});
      ++kinds[0];
    } else if (other_dim && (depth == ca_horizontal || depth == ca_vertical) &&
               (depth == ca_horizontal ? da_horizontal : da_vertical) == oa) {
      TViewDim* sd = v->Dims()->Find(oa, 0, true);
      for (int i = 0; i < v->length(oa); ++i) want.push_back({sd->GetStrValue(i), single_f, w.cond(oa, i)});
      ++kinds[1];
    } else {
      want.push_back({single_f ? "Qty" : "Sales", single_f, other_dim ? w.cond(oa, 0) : ""});
      ++kinds[2];
    }
    // The chart's active series, in order.
    std::vector<vcl::TChartSeries*> shown;
    for (int s = 0; s < w.chart->SeriesCount(); ++s)
      if (w.chart->Series(s)->Active()) shown.push_back(w.chart->Series(s));
    ASSERT_EQ(shown.size(), want.size());
    for (size_t s = 0; s < want.size(); ++s) {
      vcl::TChartSeries* series = shown[s];
      EXPECT_EQ(series->Title(), want[s].title);
      EXPECT_EQ(series->ColorEachPoint(), want.size() == 1 && depth != ca_fact);
      ASSERT_EQ(series->Count(), len);
      for (int p = 0; p < len; ++p) {
        const double value = w.want(filters + want[s].where + w.cond(xa, p), want[s].fact);
        if (h == ca_fact) {
          // Values on X are kept in ascending order: find the point by its label.
          int at = -1;
          for (int i = 0; i < series->Count(); ++i)
            if (series->Labels(i) == x_dim->GetStrValue(p)) at = i;
          ASSERT_GE(at, 0);
          expect_point(series, at, value, x_dim->GetStrValue(p), !std::isnan(value));
        } else {
          expect_point(series, p, value, x_dim->GetStrValue(p));
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100);
  for (int k : kinds) EXPECT_GT(k, 0);
}

// The source series' inner stream in the chart block, read by Free Pascal's filer: as a component body it
// converts to the class library's text form, with every value the series holds.
std::vector<uint8_t> inner_series_of(const std::vector<uint8_t>& block) {
  vcl::TMemoryStream m;
  m.Write(block.data(), static_cast<int64_t>(block.size()));
  m.SetPosition(0);
  vcl::TReader r(&m);
  r.ReadInteger();
  while (!r.EndOfList()) {
    r.ReadStr();
    r.SkipValue();
  }
  r.ReadListEnd();
  r.ReadString();
  const int64_t n = r.ReadInteger();
  std::vector<uint8_t> inner(static_cast<size_t>(n));
  r.Read(inner.data(), n);
  return inner;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) out += digits[b >> 4], out += digits[b & 15];
  return out;
}

std::vector<uint8_t> unhex(const std::string& text) {
  std::vector<uint8_t> out;
  auto nib = [](char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; };
  for (size_t i = 0; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); i += 2)
    out.push_back(static_cast<uint8_t>(nib(text[i]) * 16 + nib(text[i + 1])));
  return out;
}

// A binary component stream ("TPF0", class, name as short strings) around the body of an inner series stream.
std::vector<uint8_t> as_component_stream(const std::vector<uint8_t>& inner, std::string* cls) {
  vcl::TMemoryStream m;
  m.Write(inner.data(), static_cast<int64_t>(inner.size()));
  m.SetPosition(0);
  vcl::TReader r(&m);
  *cls = r.ReadString();
  r.ReadString();
  const int64_t body = r.Position();
  std::vector<uint8_t> out{'T', 'P', 'F', '0'};
  for (const std::string& s : {*cls, std::string("Series1")}) {
    out.push_back(static_cast<uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  out.insert(out.end(), inner.begin() + body, inner.end());
  return out;
}

// The number on the text form's line that starts with `key` (the reference writes floats in its own style).
double number_after(const std::string& text, const std::string& key) {
  size_t at = text.find("\n" + key);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + 1 + key.size(), nullptr);
}

TEST(ChartBlock, SeriesStreamReadByFreePascal) {
  const std::string exe = vcl_test::FpcOracle("filer_oracle");
  {
    ChartWorld w;
    w.chart->set_active(true);
    auto* bar = dynamic_cast<vcl::TBarSeries*>(w.b->SrcSeries());
    ASSERT_NE(bar, nullptr);
    bar->SetSeriesColor(vcl::clRed);
    bar->BarStyle = vcl::bsRectGradient;
    bar->BarWidthPercent = 55;
    bar->MultiBar = vcl::mbStacked;
    bar->YOrigin = 2.5;
    bar->Marks()->Visible = true;
    bar->Marks()->Style = vcl::smsPercent;
    bar->SetValueFormat("0.0 'k'");
    bar->SetVertAxis(vcl::aRightAxis);
    bar->SetActive(false);
    std::string cls;
    const auto stream = as_component_stream(inner_series_of(write_block(w.b)), &cls);
    EXPECT_EQ(cls, "TBarSeries");
    const std::string text = test_support::run_oracle("'" + exe + "' totext", hex(stream));
    for (const char* line :
         {"object Series1: TBarSeries", "  Active = False", "  Marks.Style = smsPercent", "  Marks.Visible = True",
          "  SeriesColor = clRed", "  ValueFormat = '0.0 ''k'''", "  VertAxis = aRightAxis",
          "  BarStyle = bsRectGradient", "  BarWidthPercent = 55", "  MultiBar = mbStacked"})
      EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(number_after(text, "  YOrigin = "), 2.5) << text;
    // Defaults are not stored.
    for (const char* name : {"  ColorEachPoint", "  HorizAxis", "  Dark3D =", "  UseYOrigin"})
      EXPECT_EQ(text.find(name), std::string::npos) << name << "\n" << text;
  }
  {  // The demo's pie: percent marks and the "Other" slice.
    ChartWorld w;
    auto* pie = new vcl::TPieSeries(&w.root);
    pie->SetName("Series1");
    w.b->set_src_series(pie);
    pie->Marks()->Style = vcl::smsPercent;
    pie->OtherSlice()->Style = vcl::poBelowPercent;
    pie->OtherSlice()->Value = 7.5;
    pie->OtherSlice()->Text = "Rest";
    w.chart->set_active(true);
    std::string cls;
    const auto stream = as_component_stream(inner_series_of(write_block(w.b)), &cls);
    EXPECT_EQ(cls, "TPieSeries");
    const std::string text = test_support::run_oracle("'" + exe + "' totext", hex(stream));
    for (const char* line :
         {"  Marks.Style = smsPercent", "  OtherSlice.Style = poBelowPercent", "  OtherSlice.Text = 'Rest'"})
      EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(number_after(text, "  OtherSlice.Value = "), 7.5) << text;
  }
}

// A series body written by Free Pascal's filer (from the text form) is read into the source series.
TEST(ChartBlock, SeriesStreamWrittenByFreePascal) {
  const std::string exe = vcl_test::FpcOracle("filer_oracle");
  const char* text =
      "object Series9: TLineSeries\n"
      "  Active = False\n  SeriesColor = 16711680\n  Title = 'caf'#233\n  ValueFormat = '#,##0.00'\n"
      "  Marks.Visible = True\n  Marks.ArrowLength = 12\n  HorizAxis = aTopAxis\n"
      "  Stairs = True\n  Pointer.Visible = True\n  Pointer.Style = psDiagCross\n"
      "  XValues.Order = loNone\nend\n";
  const auto bin = unhex(test_support::run_oracle("'" + exe + "' tobinary", text));
  ASSERT_GT(bin.size(), 4u);
  // "TPF0", class and name as short strings, then the body: made into the block's inner stream.
  size_t at = 4;
  std::string names[2];
  for (std::string& n : names) {
    n.assign(reinterpret_cast<const char*>(&bin[at + 1]), bin[at]);
    at += 1 + bin[at];
  }
  EXPECT_EQ(names[0], "TLineSeries");
  const std::vector<uint8_t> body(bin.begin() + static_cast<std::ptrdiff_t>(at), bin.end());
  auto block = block_with_series([&](vcl::TWriter& w) {
    vcl::TMemoryStream inner;
    {
      vcl::TWriter iw(&inner);
      iw.WriteString(names[0]);
      iw.WriteString(names[1]);
      iw.Write(body.data(), static_cast<int64_t>(body.size()));
      iw.FlushBuffer();
    }
    w.WriteString("Series9");
    w.WriteInteger(inner.Size());
    w.Write(inner.Memory(), inner.Size());
  });
  ChartWorld w;
  w.chart->set_active(true);
  read_block(w.b, block);
  auto* line = dynamic_cast<vcl::TLineSeries*>(w.b->SrcSeries());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->SeriesColor(), vcl::TColor(0xFF0000));
  EXPECT_EQ(line->Title(), "caf\xc3\xa9");
  EXPECT_EQ(line->ValueFormat(), "#,##0.00");
  EXPECT_TRUE(line->Marks()->Visible);
  EXPECT_EQ(line->Marks()->ArrowLength, 12);
  EXPECT_EQ(line->HorizAxis(), vcl::aTopAxis);
  EXPECT_TRUE(line->Stairs);
  EXPECT_TRUE(line->Pointer()->Visible);
  EXPECT_EQ(line->Pointer()->Style, vcl::psDiagCross);
}

// A chart in a form description: the component, its series as a child, the builder's settings and the chart's
// own properties, with references resolved after reading; activated on loading.
TEST(ChartComponent, LoadsFromAFormStream) {
  ChartWorld w(slice_test::small_cube_data(), false);
  w.root.SetName("Root");
  w.cube->SetName("Cube1");
  vcl::RegisterClasses({TQuorinChart::StaticClass(), TQuorinSlice::StaticClass()});
  register_series_classes();
  const char* text =
      "object Root: TComponent\n"
      "  object Slice1: TQuorinSlice\n"
      "    Cube = Cube1\n"
      "    Dims = <\n      item\n        FieldName = 'Region'\n        DimAxis = da_vertical\n      end\n"
      "      item\n        FieldName = 'Year'\n        DimAxis = da_horizontal\n      end>\n"
      "  end\n"
      "  object QuorinChart2: TQuorinChart\n"
      "    Left = 10\n    Top = 20\n    Width = 400\n    Height = 250\n"
      "    AllowPanning = pmNone\n    AllowZoom = False\n    AxisVisible = False\n"
      "    Legend.Alignment = laBottom\n"
      "    View3DOptions.Elevation = 315\n    View3DOptions.Orthogonal = False\n"
      "    View3DOptions.Perspective = 0\n    View3DOptions.Rotation = 360\n"
      "    ViewSettings.Slice = Slice1\n"
      "    ViewSettings.Facts = <\n      item\n        FieldName = 'Sales'\n      end\n      item\n"
      "        FieldName = 'Qty'\n      end>\n"
      "    ViewSettings.ActivateOnStart = True\n"
      "    SrcSeries = Series1\n    SingleFact = 'Qty'\n    DepthAxis = ca_none\n"
      "    object Series1: TPieSeries\n"
      "      Marks.Style = smsPercent\n      Marks.Visible = True\n"
      "      OtherSlice.Style = poBelowPercent\n      OtherSlice.Value = 10\n"
      "    end\n"
      "  end\n"
      "end\n";
  vcl::TStringStream in(text);
  vcl::TMemoryStream bin;
  vcl::ObjectTextToBinary(&in, &bin);
  bin.SetPosition(0);
  vcl::TReader reader(&bin);
  try {
    reader.ReadRootComponent(&w.root);
  } catch (const vcl::Exception& e) {
    FAIL() << e.Message();
  }
  auto* chart = dynamic_cast<TQuorinChart*>(w.root.FindComponent("QuorinChart2"));
  auto* pie = dynamic_cast<vcl::TPieSeries*>(w.root.FindComponent("Series1"));
  ASSERT_TRUE(chart && pie);
  EXPECT_EQ(pie->ParentChart(), chart);
  EXPECT_EQ(chart->builder()->SrcSeries(), pie);
  EXPECT_EQ(chart->Width(), 400);
  EXPECT_EQ(chart->AllowPanning, vcl::pmNone);
  EXPECT_FALSE(chart->AllowZoom);
  EXPECT_FALSE(chart->AxisVisible);
  EXPECT_EQ(chart->Legend()->Alignment, vcl::laBottom);
  EXPECT_EQ(chart->View3DOptions()->Elevation, 315);
  EXPECT_FALSE(chart->View3DOptions()->Orthogonal);
  EXPECT_EQ(chart->View3DOptions()->Rotation, 360);
  auto* slice = dynamic_cast<TQuorinSlice*>(w.root.FindComponent("Slice1"));
  ASSERT_NE(slice, nullptr);
  EXPECT_EQ(slice->Cube(), w.cube);
  EXPECT_EQ(chart->builder()->view()->Slice(), slice);
  EXPECT_EQ(chart->get_axis(2), ca_none);
  EXPECT_EQ(chart->get_s_fact(), "Qty");
  EXPECT_EQ(pie->Marks()->Style, vcl::smsPercent);
  EXPECT_EQ(pie->OtherSlice()->Value, 10);
  // Activated on loading: one pie of the "Qty" sums per year over every region (no slot names the rows), as
  // SQLite has them.
  TQuorinView* v = chart->builder()->view();
  EXPECT_TRUE(v->ActivateOnStart);
  ASSERT_TRUE(v->get_active());
  EXPECT_EQ(v->get_width(da_vertical), 0);
  ASSERT_EQ(chart->SeriesCount(), 1);
  const int years = v->length(da_horizontal);
  ASSERT_EQ(pie->Count(), years);
  TViewDim* year = v->Dims()->Find(da_horizontal, 0, true);
  for (int p = 0; p < years; ++p) {
    TCellType t;
    const std::string c = " AND d" + std::to_string(year->cube_dim()->engine_pos) + " = " +
                          std::to_string(v->DimValue(year, p, t).AsInteger());
    expect_point(pie, p, w.want(c, 1), year->GetStrValue(p));
  }
}

TEST(ChartComponent, RegistrationAndTags) {
  EXPECT_EQ(QChartClass(), TQuorinChart::StaticClass());
  register_series_classes();
  for (const char* name : {"TLineSeries", "TAreaSeries", "TPointSeries", "TBarSeries", "THorizBarSeries", "TPieSeries",
                           "TBubbleSeries", "TGanttSeries", "TChartShape", "TArrowSeries", "TFastLineSeries"})
    EXPECT_EQ(vcl::FindClass(name)->ClassName(), name);
  std::vector<std::string> registered;
  auto saved = vcl::RegisterComponentsProc;
  vcl::RegisterComponentsProc = [&](const std::string& page, const std::vector<vcl::TClass>& classes) {
    registered.push_back(page + ":" + classes.at(0)->ClassName());
  };
  Qchartbuilder::Register();
  vcl::RegisterComponentsProc = saved;
  EXPECT_EQ(registered, std::vector<std::string>{"Quorin Cube:TQuorinChart"});
  vcl::TComponent root(nullptr);
  auto* c = new TQuorinChart(&root);
  notify_chart_t& item = c->builder()->item();
  EXPECT_EQ(item.get_tag(), "TQuorinChart");
  EXPECT_TRUE(item._is_tag(" TQuorinChart "));
  EXPECT_TRUE(item._is_tag("TQuorinChartBuilder"));
  EXPECT_FALSE(item._is_tag(""));
  EXPECT_FALSE(item._is_tag("TQuorinGrid"));
  EXPECT_EQ(c->builder()->view()->slice_item().get_tag(), "TQuorinViewTQuorinChart");
}

TEST(ChartComponent, PictureOfAPivot) {
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  {
    ChartWorld w(slice_test::small_cube_data(11, 300));
    vcl::SetTextBackend(vcl::TextBackendKind::Pango);  // the world starts on the fixed backend
    w.chart->set_active(true);
    w.slice->GetDimensionsFilter()->BeginUpdate();
    for (int m = 4; m < 10; ++m)
      w.slice->GetDimensionsFilter()->FilterValue(w.dim("Region"), vcl::Variant(int32_t(m)), true);
    w.slice->GetDimensionsFilter()->EndUpdate();
    w.chart->Title()->Caption = "Sales by year and region";
    vcl::TBitmap bitmap;
    bitmap.SetSize(640, 420);
    vcl::TDrawList list;
    vcl::AttachDrawList(bitmap.Surface(), &list);
    w.chart->Draw(bitmap.Canvas(), vcl::TRect(0, 0, 640, 420));
    vcl::AttachDrawList(bitmap.Surface(), nullptr);
    // Every region's legend text was drawn.
    for (int s = 0; s < w.chart->SeriesCount(); ++s) {
      bool found = false;
      for (const auto& r : list.Records) found = found || r.Text == w.chart->Series(s)->Title();
      EXPECT_TRUE(found) << w.chart->Series(s)->Title();
    }
    const std::string dir = std::string(Q_BINARY_DIR) + "/test-artifacts/chart";
    std::filesystem::create_directories(dir);
    bitmap.SaveToPNG(dir + "/pivot_chart.png");
  }
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

}  // namespace
}  // namespace chart_test
