// The view component: settings, activation over the slice, every cell and heading against SQLite (with filters,
// collapsed levels, percentages and sorting), cell kinds, number texts, dimension flags and squeezing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "components/slice/dims_filter.h"
#include "components/view/quorin_view.h"
#include "olap/query/view.h"
#include "support/slice_fixture.h"
#include "vcl/classes/dialogs.h"

namespace slice_test {
namespace {

// A cube, slice and view ready to be activated: Region and Product on the rows, Year on the
// columns, Sales as view fact and, on request, a ranking of it. The slice is left inactive;
// activating the view brings it up as well. settings is destroyed before the base class and so
// before root, its owner. view is borrowed from settings and must not be deleted.
struct ViewWorld : SliceWorld {
  std::unique_ptr<TQuorinViewSettings> settings;
  TQuorinView* view;
  Recorder r;
  explicit ViewWorld(VXOLAP::testing::CubeData cube_data = small_cube_data(), bool rank = false)
      : SliceWorld(std::move(cube_data)) {
    // A view fact whose name the cube lacks stops the activation with error 94, so Rank goes into
    // the cube as well as into the view.
    if (rank) cube->facts->Add("Rank", "Sales", fam_RANKDOWN);
    layout();
    settings = std::make_unique<TQuorinViewSettings>(&root);
    view = settings->view();
    view->set_slice(slice);
    view->Facts()->Add("Sales");
    if (rank) view->Facts()->Add("Rank");
    view->chain().add(&r);
  }
  // Runs before the members are destroyed, so the recorder leaves the chain while it and the view
  // both still exist.
  ~ViewWorld() { view->chain().remove_item(&r); }
  TViewFact* fact(const char* name = "Sales") { return view->Facts()->Find(name, true); }
  TViewDim* vdim(const char* name) { return view->Dims()->Find(name, true); }
};

TEST(View, SettingsDefaultsAndLimits) {
  ViewWorld w;
  TQuorinView* v = w.view;
  EXPECT_EQ(v->HSize(), -1);
  EXPECT_EQ(v->VSize(), -1);
  EXPECT_EQ(v->get_drilldown_level(0), 1);
  EXPECT_EQ(v->get_drilldown_level(1), -1);
  EXPECT_TRUE(v->ActivateOnStart);
  EXPECT_EQ(v->get_out_string(0), "FPErr");
  EXPECT_EQ(v->get_out_string(1), "");
  EXPECT_EQ(v->get_out_string(2), "");
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(v->get_design_flag(i));
  EXPECT_EQ(v->slice_item().get_tag(), "TQuorinViewUnknown");
  EXPECT_EQ(v->DefaultFactFormat(), "###,###,###,###,###,##0.00");
  // Values out of range are not errors here: a negative size becomes -1, and so does a drill-down
  // level of 0.
  v->set_hsize(-5);
  EXPECT_EQ(v->HSize(), -1);
  v->set_drilldown_level(0, 0);
  EXPECT_EQ(v->get_drilldown_level(0), -1);
  // The axes are numbered 0 and 1. Setting a level for 2 changes nothing, and reading it gives -1.
  v->set_drilldown_level(2, 3);
  EXPECT_EQ(v->get_drilldown_level(2), -1);
  // Written with try and catch because the text of the error is checked as well; ADD_FAILURE
  // reports the case that nothing is thrown.
  try {
    v->get_dim(da_vertical, -1, false);
    ADD_FAILURE();
  } catch (const EOLAPParamOutOfRange& e) {
    EXPECT_EQ(e.Message(), "Value '-1' of parameter 'pos' in method get_dim is out of range.");
  }
  // Tags.
  v->set_comp_tag("TQuorinGrid");
  EXPECT_TRUE(v->slice_item()._is_tag(" TQuorinViewTQuorinGrid "));
  EXPECT_TRUE(v->slice_item()._is_tag("TQuorinView"));
  EXPECT_TRUE(v->slice_item()._is_tag("TQuorinViewTComponent"));
  EXPECT_FALSE(v->slice_item()._is_tag(""));
  EXPECT_FALSE(v->slice_item()._is_tag("TQuorinViewTQuorinChart"));
}

TEST(View, ActivationErrorsAndSizes) {
  ViewWorld w;
  // Two rules for the facts: at least one must be visible, else 93, and a visible one must exist
  // in the cube, else 94. The failed attempts leave the view inactive.
  w.view->Facts()->Items(0)->set_visible(false);
  expect_res_error([&] { w.view->set_active(true); }, 93);
  w.view->Facts()->Items(0)->set_visible(true);
  w.view->Facts()->Add("Nope");
  expect_res_error([&] { w.view->set_active(true); }, 94);
  EXPECT_FALSE(w.view->get_active());
  w.view->Facts()->Find("Nope", true)->Free();
  w.view->set_active(true);
  ASSERT_TRUE(w.view->get_active());
  // Activation registers the shown facts with the slice by engine number: Sales is 0 and gets its
  // bit, while Qty is 1, is not in the view, and stays clear.
  EXPECT_TRUE(w.slice->used_facts().test(0));
  EXPECT_FALSE(w.slice->used_facts().test(1));
  // The view dimensions follow the slice's.
  EXPECT_EQ(w.view->Dims()->Count(), 3);
  EXPECT_EQ(w.vdim("Year")->Axis(), da_horizontal);
  // The two sizes behave differently here: the one for the columns is refused with 97 and the view
  // stays active, while the one for the rows is stored and switches the view off. After the next
  // activation the rows are 1 level wide instead of the 2 that the slice offers.
  expect_res_error([&] { w.view->set_hsize(1); }, 97);
  EXPECT_TRUE(w.view->get_active());
  w.view->set_vsize(1);
  EXPECT_FALSE(w.view->get_active());
  EXPECT_EQ(w.view->VSize(), 1);
  w.view->set_active(true);
  EXPECT_EQ(w.view->get_width(da_vertical), 1);
  EXPECT_EQ(w.view->get_width(da_horizontal), 1);
}

TEST(View, DesignFlagsTranspositionAndTheDimensionList) {
  ViewWorld w;
  w.r.take();
  w.view->set_design_flag(2, true);  // Transposed, inactive: stored and announced
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x10}));
  // Year stands on the columns of the slice; with Transposed set the view reports it on the rows,
  // at position 0, even before activation.
  EXPECT_EQ(w.vdim("Year")->Axis(), da_vertical);
  EXPECT_EQ(w.view->Dims()->Find(da_vertical, 0, true), w.vdim("Year"));
  w.view->set_design_flag(3, true);  // Descending waits for activation, silently
  EXPECT_TRUE(w.r.take().empty());
  w.view->set_active(true);
  EXPECT_TRUE(w.view->view(true)->transposed());
  // Bit 0 of the engine's flags is the Descending set earlier, passed on by the activation.
  EXPECT_EQ(w.view->view(true)->flags() & 1, 1u);
  EXPECT_EQ(w.view->length(da_vertical), 5) << "the rows show the 4 years and their total";
  w.r.take();
  w.view->set_design_flag(0, true);  // SuppressRows: announced, read back, nothing in the engine
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x10}));
  EXPECT_TRUE(w.view->get_design_flag(0));
  EXPECT_EQ(w.view->view(true)->flags() & 1, 1u);
  expect_res_error([&] { w.view->Dims()->Find(da_invisible, 0, true); }, 98);
  // A new slice dimension brings its view dimension; a removed one takes it away.
  w.view->set_active(false);
  // An active slice refuses new dimensions with error 79, so it has to be off before Extra is
  // added.
  w.slice->set_active(false);
  w.cube->dims->Add("Extra", oft_Integer);
  // The update spans both calls, so the dimension has its caption by the time the change is
  // announced.
  w.slice->Dims()->BeginUpdate();
  w.slice->Dims()->Add("Extra", da_outside, 0xFFFF)->set_caption("More");
  w.slice->Dims()->EndUpdate();
  ASSERT_NE(w.view->Dims()->Find("Extra", false), nullptr);
  EXPECT_EQ(w.vdim("Extra")->Caption(), "More");
  w.slice->Dims()->Find("Extra", true)->Free();
  EXPECT_EQ(w.view->Dims()->Find("Extra", false), nullptr);
}

TEST(View, ActivationWaitsForTheCubeAndFollowsItsNotice) {
  ViewWorld w;
  w.cube->loading_file = true;
  // The request reaches the slice too, which waits for the cube. That is why the slice comes up in
  // finish_loading although this test does not activate it directly.
  w.view->set_active(true);
  EXPECT_FALSE(w.view->get_active());
  w.cube->finish_loading();
  ASSERT_TRUE(w.slice->get_active());
  // The restored view hears the same activation notice through the slice.
  w.slice->chain().send(nb_activate);
  EXPECT_TRUE(w.view->get_active());
}

// Every visible heading and cell against SQLite, over the records that pass the filters.
void check_against_sql(ViewWorld& w, const std::string& where, TPercentState percent = psNone) {
  TQuorinView* v = w.view;
  // SQLite gets the same raw records as table r: the keys are d0, d1, d2 for Region, Year,
  // Product, and the facts are f0 and f1.
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  const int rows = v->length(da_vertical), cols = v->length(da_horizontal);
  TViewDim* region = w.vdim("Region");
  TViewDim* product = w.vdim("Product");
  TViewDim* year = w.vdim("Year");
  for (int r = 0; r < rows; ++r) {
    TCellType rt;
    const vcl::Variant reg = v->DimValue(region, r, rt);
    TCellType pt;
    const vcl::Variant prod = v->DimValue(product, r, pt);
    std::string rcond;
    // An empty heading marks a total over that dimension and so adds no condition. The total row
    // of region 2 gives AND d0 = 2 alone, the grand total row nothing.
    if (!reg.IsEmpty()) rcond += " AND d0 = " + std::to_string(reg.AsInteger());
    if (!prod.IsEmpty()) rcond += " AND d2 = " + std::to_string(prod.AsInteger());
    if (rt == ct_Value) {
      EXPECT_EQ(v->DimStrValue(region, r, rt), std::to_string(reg.AsInteger()));
    }
    for (int c = 0; c < cols; ++c) {
      TCellType ct;
      const vcl::Variant yr = v->DimValue(year, c, ct);
      std::string ccond;
      if (!yr.IsEmpty()) ccond = " AND d1 = " + std::to_string(yr.AsInteger());
      const std::string base = "SELECT SUM(f0), COUNT(*) FROM r WHERE 1=1" + where;
      // COUNT tells a cell without records from one whose sum is 0. The first must come back as
      // the not-computed NaN, the second as a number.
      const auto got_row = sql.rows(base + rcond + ccond);
      TCellType type;
      const double got = v->FactValue(w.fact(), c, r, type, percent);
      EXPECT_NE(type, ct_None);
      if (got_row[0][1] == 0) {
        EXPECT_TRUE(is_not_computed_nan(got)) << r << "," << c;
        continue;
      }
      double want = got_row[0][0];
      if (percent != psNone) {
        // The reference drops one of the two conditions: a share of the column keeps the year and
        // sums over all rows, a share of the row keeps region and product. A cell of 5 in a column
        // that sums to 20 is 25 percent. The filters stay in, so hidden records do not count.
        const double ref = sql.value(base + (percent == psByColumn ? ccond : rcond));
        want = ref == 0 ? INFINITY : want / ref * 100.0;
      }
      // Both sides may add in a different order and differ in the last digits. The bound grows
      // with the value: 1e-9 near 0, about 1e-6 at 1000.
      EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << "cell " << c << "," << r;
    }
  }
}

TEST(View, PivotAgainstSqliteWithFiltersLevelsAndPercentages) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    ViewWorld w(small_cube_data(seed, 150));
    // -1 lifts the limit on the row levels; with the default of 1 the products would not appear on
    // the rows.
    w.view->set_drilldown_level(0, -1);
    w.view->set_active(true);
    check_against_sql(w, "");
    // Staged filters on two dimensions, applied at once.
    TDimsFilter* f = w.slice->GetDimensionsFilter();
    f->BeginUpdate();
    // The seeds hide regions 1 and 5, 2 and 6, or 3 and 7, along with year 0. The SQL text below
    // must name the same members.
    f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(seed)), true);
    f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(seed + 4)), true);
    f->FilterValue(w.dim("Year"), vcl::Variant(int32_t(0)), true);
    f->EndUpdate();
    const std::string where =
        " AND d0 NOT IN (" + std::to_string(seed) + "," + std::to_string(seed + 4) + ") AND d1 <> 0";
    check_against_sql(w, where);
    check_against_sql(w, where, psByColumn);
    check_against_sql(w, where, psByRow);
    // Products collapsed: the rows show Region totals.
    w.view->squeeze_dim(w.vdim("Product"), true, false);
    // Product is empty on the collapsed rows, so the helper builds their conditions from the
    // region alone and needs no special case.
    check_against_sql(w, where);
    // The grand total cell.
    TCellType type;
    w.view->FactValue(w.fact(), w.view->length(da_horizontal) - 1, w.view->length(da_vertical) - 1, type, psNone);
    EXPECT_EQ(type, ct_GrandTotal);
  }
}

// The SQL condition of one axis position: every view dimension shown on that axis that has a value there.
std::string position_condition(ViewWorld& w, TDimAxis axis, int pos) {
  std::string cond;
  for (int i = 0; i < w.view->Dims()->Count(); ++i) {
    TViewDim* d = w.view->Dims()->Items(i);
    // Goes by the view's axis and not the slice's, so the condition also fits a transposed view.
    // The column name comes from engine_pos: Year is 1 and becomes d1.
    if (d->Axis() != axis) continue;
    TCellType t;
    const vcl::Variant v = w.view->DimValue(d, pos, t);
    if (!v.IsEmpty())
      cond += " AND d" + std::to_string(d->cube_dim()->engine_pos) + " = " + std::to_string(v.AsInteger());
  }
  return cond;
}

TEST(View, RandomLayoutsAgainstSqlite) {
  // Two of the four targets take a dimension out of the table. Its members are then summed over,
  // and no condition for it appears in the query.
  const TDimAxis axes[] = {da_vertical, da_horizontal, da_outside, da_invisible};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    // Seeding with the loop counter makes a failing layout repeatable, and the messages name the
    // seed.
    std::mt19937 rng(seed);
    ViewWorld w(small_cube_data(seed + 100, 120));
    // A random layout with at least one dimension on the rows or columns.
    for (const char* name : {"Region", "Year", "Product"})
      w.slice->Dims()->Find(name, true)->MoveTo(axes[rng() % 4], static_cast<uint16_t>(rng() % 3));
    // All three may have been drawn off the axes. Activation would then fail with 78, so Year is
    // put on the rows.
    if (w.slice->Dims()->active_axis() == 0) w.slice->Dims()->Find("Year", true)->MoveTo(da_vertical, 0);
    w.view->set_drilldown_level(0, -1);
    w.view->set_design_flag(2, rng() % 2);
    w.view->set_active(true);
    ASSERT_TRUE(w.view->get_active()) << seed;
    // A random staged filter on Region.
    std::string where;
    // Region is filtered wherever it stands, even outside the table: the filter removes records,
    // so its conditions go into the cell query and the percentage reference alike.
    TDimsFilter* f = w.slice->GetDimensionsFilter();
    f->BeginUpdate();
    for (int m = 0; m < 10; ++m)
      if (rng() % 3 == 0) {
        f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(m)), true);
        where += " AND d0 <> " + std::to_string(m);
      }
    f->EndUpdate();
    // Collapse the first row level now and then.
    if (rng() % 2 && w.view->get_width(da_vertical) > 1) w.view->squeeze_axis(da_vertical, -1, 0, sm_CollapseLevel);
    VXOLAP::testing::Sql sql(w.cube->cube_data);
    // The percent state is drawn by number, which relies on the enum using the values 0 to 2.
    const TPercentState percent = static_cast<TPercentState>(rng() % 3);
    const int rows = w.view->length(da_vertical), cols = w.view->length(da_horizontal);
    for (int r = 0; r < rows; ++r) {
      const std::string rc = position_condition(w, da_vertical, r);
      for (int c = 0; c < cols; ++c) {
        const std::string cc = position_condition(w, da_horizontal, c);
        const auto want_row = sql.rows("SELECT SUM(f0), COUNT(*) FROM r WHERE 1=1" + where + rc + cc);
        TCellType t;
        const double got = w.view->FactValue(w.fact(), c, r, t, percent);
        if (want_row[0][1] == 0) {
          EXPECT_TRUE(is_not_computed_nan(got)) << "seed " << seed << " cell " << c << "," << r;
          continue;
        }
        double want = want_row[0][0];
        if (percent != psNone) {
          const double ref = sql.value("SELECT SUM(f0) FROM r WHERE 1=1" + where + (percent == psByColumn ? cc : rc));
          want = ref == 0 ? INFINITY : want / ref * 100.0;
        }
        EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << "seed " << seed << " cell " << c << "," << r;
      }
    }
  }
}

TEST(View, DrillDownLevelShowsOnlyTheFirstRowDimension) {
  ViewWorld w;
  w.view->set_active(true);
  // The default limit of 1 hides Product, so a row is a region. With -1 both row dimensions count
  // and the level becomes 2.
  EXPECT_EQ(w.view->DrillDownLevel(da_vertical), 1);
  EXPECT_EQ(w.view->length(da_vertical), 11) << "10 regions and the grand total";
  w.view->set_drilldown_level(0, -1);
  EXPECT_EQ(w.view->DrillDownLevel(da_vertical), 2);
  EXPECT_GT(w.view->length(da_vertical), 11);
}

TEST(View, CellKindsWithAndWithoutGrandTotals) {
  ViewWorld w;
  w.view->set_drilldown_level(0, -1);
  w.view->set_active(true);
  TCellType t;
  w.view->FactValue(w.fact(), 0, 0, t, psNone);
  EXPECT_EQ(t, ct_Value);
  w.view->FactValue(w.fact(), 0, 5, t, psNone);  // Region 0 has 5 products: position 5 is its total
  EXPECT_EQ(t, ct_Total);
  const int lr = w.view->length(da_vertical) - 1;
  w.view->FactValue(w.fact(), 0, lr, t, psNone);
  EXPECT_EQ(t, ct_GrandTotal);
  w.view->set_design_flag(5, true);  // NoGrandTotals
  // lr was the index of the last row, so a length equal to it means that exactly one row, the
  // grand total, is gone.
  EXPECT_EQ(w.view->length(da_vertical), lr);
  w.view->FactValue(w.fact(), 0, lr - 1, t, psNone);
  EXPECT_EQ(t, ct_Total) << "the last row is an ordinary total now";
}

TEST(View, NumberTextsScaleAndSubstitutes) {
  ViewWorld w;
  w.view->set_active(true);
  TViewFact* f = w.fact();
  // 1234567.125 and the 2.25 below are exact in binary, so both are true halves, and they round
  // away from zero to .13 and 2.3.
  EXPECT_EQ(w.view->FormatValue(f, 1234567.125, psNone), "1,234,567.13");
  EXPECT_EQ(w.view->FormatValue(f, -0.5, psNone), "-0.50");
  EXPECT_EQ(w.view->FormatValue(f, 12.5, psByColumn), "12.50%");
  EXPECT_EQ(w.view->FormatValue(f, not_computed_nan(), psNone), "");
  // Infinity takes out string 0; the not-computed NaN takes out string 2, which is empty until it
  // is set below.
  EXPECT_EQ(w.view->FormatValue(f, INFINITY, psNone), "FPErr");
  w.view->set_out_string(2, "n/a");
  EXPECT_EQ(w.view->FormatValue(f, not_computed_nan(), psNone), "n/a");
  f->set_format("0.0");
  EXPECT_EQ(w.view->FormatValue(f, 2.25, psNone), "2.3");
  // Scale multiplies values but not the not-computed NaN.
  TCellType t;
  // Read before the scale is set: the comparison shows that scaling takes effect on the next read,
  // without a new activation.
  const double plain = w.view->FactValue(f, 0, 0, t, psNone);
  f->set_scale(1000);
  EXPECT_DOUBLE_EQ(w.view->FactValue(f, 0, 0, t, psNone), plain * 1000);
}

TEST(View, WidestValueFromTheFactStatistics) {
  ViewWorld w;
  w.view->set_active(true);
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  VXOLAP::Slice* s = w.slice->slice(true);
  // No sum over part of the records can be larger than the sum of their absolute values, so this
  // bounds the width. It is built as the mean per cell times the number of cells, and made
  // negative because the minus sign takes room too.
  const double mean = sql.value("SELECT SUM(ABS(f0)) FROM r") / s->main_permutation()->cell_count;
  const double x = -double(s->main_permutation()->cell_count) * mean;
  EXPECT_EQ(w.view->WidestFactValue(w.fact()), w.view->FormatValue(w.fact(), x, psNone));
  EXPECT_EQ(w.view->WidestFactValue(w.fact()).front(), '-');
}

TEST(View, MinAndMaxIgnorePercentages) {
  ViewWorld w;
  // A share of a total makes no sense for a minimum, so the percent state is ignored in the value
  // and in the text: 12.5 gives 12.50 without a percent sign.
  w.cube->facts->Items(1)->set_aggr_id(fa_MIN);
  w.view->Facts()->Add("Qty");
  w.view->set_active(true);
  TViewFact* q = w.fact("Qty");
  TCellType t;
  EXPECT_EQ(w.view->FactValue(q, 0, 0, t, psByColumn), w.view->FactValue(q, 0, 0, t, psNone));
  EXPECT_EQ(w.view->FormatValue(q, 12.5, psByColumn), "12.50");
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  // With the default drill-down, row 0 and column 0 are region 0 and year 0. Qty is the second
  // fact, f1.
  EXPECT_DOUBLE_EQ(w.view->FactValue(q, 0, 0, t, psByRow), sql.value("SELECT MIN(f1) FROM r WHERE d0 = 0 AND d1 = 0"));
}

TEST(View, PercentOfAZeroTotalIsAnArithmeticFailure) {
  // Two records of one column that cancel out.
  VXOLAP::testing::CubeData s;
  s.counts = {2, 1, 1};
  // The outer lists are dimensions, the inner ones records: region 0 has 5 and region 1 has -5,
  // both in year 0. The column sums to 0, so the share of the first cell is 5 / 0, which is
  // infinite and shown as the error text.
  s.keys = {{0, 1}, {0, 0}, {0, 0}};
  s.facts = {{5.0, -5.0}, {1.0, 2.0}};
  ViewWorld w(s);
  w.view->set_drilldown_level(0, -1);
  w.view->set_active(true);
  TCellType t;
  const double v = w.view->FactValue(w.fact(), 0, 0, t, psByColumn);
  EXPECT_TRUE(std::isinf(v));
  EXPECT_EQ(w.view->FactStrValue(w.fact(), 0, 0, t, psByColumn), "FPErr");
}

TEST(View, RanksStartAtOneAndHaveNoGrandTotalOnTheMainAxis) {
  ViewWorld w(small_cube_data(5), true);
  // With Product off the table a row is one region, which is what the SQL groups by.
  w.slice->Dims()->Find("Product", true)->MoveTo(da_outside, 0);
  w.view->set_active(true);
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  // Regions ranked by their total, descending: rank 1 is the largest sum.
  const auto best = sql.rows("SELECT d0 FROM r GROUP BY d0 ORDER BY SUM(f0) DESC LIMIT 1");
  const int cols = w.view->length(da_horizontal);
  TCellType t;
  // The rows are unsorted, so position and region number agree and the SQL result serves as the
  // row index. The last column is the total over the years, matching the sum in the query.
  const double rank = w.view->FactValue(w.fact("Rank"), cols - 1, int(best[0][0]), t, psNone);
  EXPECT_EQ(rank, 1.0);
  const int lr = w.view->length(da_vertical) - 1;
  EXPECT_TRUE(is_not_computed_nan(w.view->FactValue(w.fact("Rank"), cols - 1, lr, t, psNone)));
}

TEST(View, DimFlagsAndSqueezeAnnounceWhatChanged) {
  ViewWorld w;
  w.view->set_drilldown_level(0, -1);
  w.view->set_active(true);
  w.r.take();
  w.view->DimFlags(nullptr, 2, true);
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x300}));
  // The flag is set already, so the repeated call changes nothing and stays silent.
  w.view->DimFlags(nullptr, 2, true);
  EXPECT_TRUE(w.r.take().empty());
  w.view->DimFlags(nullptr, 2, false);
  w.r.take();
  // Collapsing every row level leaves the regions as totals: the deepest shown level changed.
  w.view->squeeze_dim(w.vdim("Region"), true, true);
  // The 0x300 of a plain change with 0x80 added for the new deepest level.
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x380}));
  EXPECT_EQ(w.view->length(da_vertical), 11);
  w.view->squeeze_axis(da_vertical, -1, 0, sm_ExpandLevel);
  const int expanded = w.view->length(da_vertical);
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  // Fully expanded, the rows are the region and product pairs that occur, the 10 region totals and
  // the grand total, hence + 11.
  EXPECT_EQ(expanded, int(sql.value("SELECT COUNT(*) FROM (SELECT DISTINCT d0, d2 FROM r)")) + 11);
  // Toggling the level at a section of a deeper level collapses it; at a collapsed section of it, expands it.
  w.view->squeeze_axis(da_vertical, 0, 0, sm_ToggleLevel);
  EXPECT_EQ(w.view->length(da_vertical), 11);
  w.view->squeeze_axis(da_vertical, 0, 0, sm_ToggleLevel);
  EXPECT_EQ(w.view->length(da_vertical), expanded);
  // A dimension outside the view cannot be squeezed.
  w.slice->Dims()->Find("Year", true)->MoveTo(da_outside, 0);
  // Year has left the axes but its view dimension remains, so it is still found by name and the
  // refusal comes from squeeze_dim.
  expect_res_error([&] { w.view->squeeze_dim(w.vdim("Year"), true, false); }, 96);
}

TEST(View, SortingRowsByAColumnFollowsSqlOrder) {
  // Sums without ties, so the engine's unstable sort has one answer.
  std::mt19937 rng(11);
  VXOLAP::testing::CubeData s = VXOLAP::testing::random_cube_data(rng, 300, {10, 4, 5}, 2);
  // Adds between 0 and 0.096 depending on the record number, which pulls equal sums apart.
  for (size_t i = 0; i < s.facts[0].size(); ++i) s.facts[0][i] += 0.001 * double(i % 97);
  ViewWorld w(s);
  w.slice->Dims()->Find("Product", true)->MoveTo(da_outside, 0);
  w.view->set_active(true);
  w.r.take();
  const int total_col = w.view->length(da_horizontal) - 1;
  // The total column holds each region's sum over all years. The sort is ascending, like the query
  // below, which has no DESC.
  w.view->SortByFact(w.fact(), cr_Col, total_col);
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x200}));
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  const auto want = sql.rows("SELECT d0 FROM r GROUP BY d0 ORDER BY SUM(f0)");
  for (int i = 0; i < 10; ++i) {
    TCellType t;
    EXPECT_EQ(w.view->DimValue(w.vdim("Region"), i, t).AsInteger(), int(want[size_t(i)][0])) << i;
  }
  w.view->CancelFactSorting(cr_Col);
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x200}));
  TCellType t;
  // With the sort cancelled the regions are back in key order, so row 3 is region 3.
  EXPECT_EQ(w.view->DimValue(w.vdim("Region"), 3, t).AsInteger(), 3);
  // A position beyond the axis is the engine's error.
  EXPECT_THROW(w.view->SortByFact(w.fact(), cr_Col, 70000), EOLAPEngine);
}

TEST(View, SortingByARowBeyondSixteenBitPositions) {
  // 70,001 regions on the rows; the years of region 70,000 sum to 3, 1, 2 and those of region 4,464 (70,000 cut
  // to 16 bits) to 1, 2, 3, so the column order tells which row the sort read.
  constexpr int kRegions = 70001;
  VXOLAP::testing::CubeData s;
  s.counts = {kRegions, 3, 1};
  s.keys.resize(3);
  s.facts.resize(2);
  // Appends one record to all five arrays, which must keep equal lengths. Product is 0 and the
  // second fact 1 throughout.
  auto add = [&](int region, int year, double sales) {
    s.keys[0].push_back(region);
    s.keys[1].push_back(year);
    s.keys[2].push_back(0);
    s.facts[0].push_back(sales);
    s.facts[1].push_back(1);
  };
  // Gives each region a record, so none is missing from the rows and position equals region
  // number. The 0.5 counts towards year 0, which is why the next loop takes 0.5 off when y is 0.
  for (int r = 0; r < kRegions; ++r) add(r, 0, 0.5);
  for (int y = 0; y < 3; ++y) {
    // Region 70,000 gets 2.5 + 0.5 = 3 for year 0, then 1 and 2. Region 4,464 gets 0.5 + 0.5 = 1,
    // then 2 and 3.
    add(70000, y, (y == 0 ? 3 : y) - 0.5 * (y == 0));
    add(4464, y, y + 1 - 0.5 * (y == 0));
  }
  ViewWorld w(s);
  w.slice->Dims()->Find("Product", true)->MoveTo(da_outside, 0);
  w.view->set_active(true);
  ASSERT_GT(w.view->length(da_vertical), 70000);
  TCellType t;
  // The result below means something only if position 70,000 really is region 70,000, so the test
  // stops here otherwise.
  ASSERT_EQ(w.view->DimValue(w.vdim("Region"), 70000, t).AsInteger(), 70000);
  w.view->SortByFact(w.fact(), cr_Row, 70000);
  std::vector<int> years;
  for (int i = 0; i < 3; ++i) years.push_back(w.view->DimValue(w.vdim("Year"), i, t).AsInteger());
  // In ascending order of the sums 3, 1, 2 the years come as 1, 2, 0. A position cut to 16 bits,
  // 70,000 - 65,536 = 4,464, would give 0, 1, 2.
  EXPECT_EQ(years, (std::vector<int>{1, 2, 0}));
}

TEST(View, CreateFactsFromCube) {
  ViewWorld w;
  // 2 keeps what is there and adds what is missing: Sales stays first and Qty follows. The second
  // call finds nothing to add and returns false.
  EXPECT_TRUE(w.view->CreateFactsFromCube(2));
  ASSERT_EQ(w.view->Facts()->Count(), 2);
  EXPECT_EQ(w.view->Facts()->Items(1)->FieldName(), "Qty");
  EXPECT_FALSE(w.view->CreateFactsFromCube(2));
  // The cube has no Qty2. Flag 0 discards the old list, so the count ends at 2; keeping the
  // renamed fact would have given 3.
  w.view->Facts()->Items(0)->set_name("Qty2");
  EXPECT_TRUE(w.view->CreateFactsFromCube(0));
  EXPECT_EQ(w.view->Facts()->Items(0)->FieldName(), "Sales");
  EXPECT_EQ(w.view->Facts()->Count(), 2);
}

TEST(View, CreateFactsFromCubeAsksBeforeRecreating) {
  struct Case {
    vcl::TModalResult answer;
    // Yes recreates the list, so Sales comes first. No and Cancel both keep the renamed fact in
    // front and add the missing ones, so Sales and Qty are present after any of the three answers.
    const char* first;  // the first view fact afterwards
  } cases[] = {{vcl::mrYes, "Sales"}, {vcl::mrNo, "Qty2"}, {vcl::mrCancel, "Qty2"}};
  for (const Case& c : cases) {
    ViewWorld w;
    w.view->Facts()->Items(0)->set_name("Qty2");
    std::string asked;
    // The handler is shared state, so the old one is kept and put back right after the call. The
    // lambda refers to asked, which lives for one pass of the loop; left installed, it would hold
    // a dangling reference.
    vcl::TMessageBoxHandler old = vcl::SetMessageBoxHandler([&](const vcl::TMessageBoxRequest& r) {
      asked = r.Text;
      return c.answer;
    });
    EXPECT_TRUE(w.view->CreateFactsFromCube(1));
    vcl::SetMessageBoxHandler(old);
    EXPECT_EQ(asked, "Recreate facts in olapview?");
    EXPECT_EQ(w.view->Facts()->Items(0)->FieldName(), c.first) << c.answer;
    EXPECT_NE(w.view->Facts()->Find("Sales", false), nullptr);
    EXPECT_NE(w.view->Facts()->Find("Qty", false), nullptr);
  }
  // Without slice, or without facts in the cube.
  vcl::TComponent root(nullptr);
  // Declared after root, so it is destroyed before its owner. It has no slice, and so no cube to
  // read facts from, which gives 91.
  TQuorinViewSettings lonely(&root);
  expect_res_error([&] { lonely.view()->CreateFactsFromCube(0); }, 91);
  ViewWorld w;
  // Slice and cube are in place here, but an empty fact list is an error of its own, 32, rather
  // than a result of false.
  w.cube->facts->Clear();
  expect_res_error([&] { w.view->CreateFactsFromCube(0); }, 32);
}

}  // namespace
}  // namespace slice_test
