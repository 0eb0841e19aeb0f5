/*
 * Checks the numbers that facts yield at each level of a permutation: the root at level -1, the
 * groups and cells below it, and single records. Each test builds a small cube, adds the facts it
 * needs, lays a permutation over them and reads values at points. Random cubes are compared with
 * SQL or with ordering rules, and hand-made ones with worked results. Edge cases include empty
 * groups, single records, facts not in use and NaN input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/cube_world.h"
#include "nucla/bitarray.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/permutation.h"
#include "olap/store/errors.h"

namespace VXOLAP {
namespace {

using testing::CubeData;
using testing::Sql;
constexpr double kInf = std::numeric_limits<double>::infinity();

using World = testing::CubeWorld;

// Statistics over the records of every group, against SQL over the records the filter leaves.
TEST(FactValues, StatisticsOverRecordsMatchSql) {
  std::mt19937 rng(17);
  for (int round = 0; round < 4; ++round) {
    World w(testing::random_cube_data(rng, 70, {3, 4, 3}, 1));
    Sql sql(w.data);
    const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
    // The order of this table has to match the array of expected values below, since both are read
    // with the same index.
    struct Stat {
      uint8_t code;
      int fact;
    } stats[] = {{fam_min, 0},        {fam_max, 0},     {fam_avg, 0},     {fam_mean_abs_dev, 0}, {fam_sample_var, 0},
                 {fam_sample_std, 0}, {fam_pop_var, 0}, {fam_pop_std, 0}, {fam_rms, 0}};
    for (auto& s : stats) s.fact = w.add(w.registry->add_derived_fact(sum, s.code, 0));
    const int count = w.add(w.registry->add_derived_fact(-1, fam_count, 0));
    // Order (1, 0) over a grouping without dimension 2: cells hold several records.
    PermutationPtr p(new Permutation(w.facts.get(), {1, 0}, {0, 1}, 128));
    std::string where = " WHERE 1";
    if (round % 2) {
      // Rounds 1 and 3 filter out member 1 and member 0 of dimension 2, while the even rounds keep
      // all records.
      nucla::bitarray out(3);
      out.set(round % 3);
      p->set_dim_filter(2, out);  // a dimension outside the grouping
      where += " AND d2 <> " + std::to_string(round % 3);
    }
    for (int k = -1; k < 2; ++k) {
      // Level 0 groups by d1 because the permutation order is (1, 0). The ORDER BY on the same
      // columns makes SQL row g line up with group g.
      std::string cols = k < 0 ? "'all'" : k == 0 ? "d1" : "d1, d0";
      auto rows = sql.rows("SELECT COUNT(*), SUM(f0), SUM(f0*f0), MIN(f0), MAX(f0), " + cols + " FROM r" + where +
                           " GROUP BY " + cols + " ORDER BY " + cols);
      // The mean absolute deviation needs each group's mean before any deviation can be taken, so
      // the mean comes from a subquery under the same filter.
      auto mad = k < 0 ? sql.rows("SELECT AVG(ABS(f0 - (SELECT AVG(f0) FROM r" + where + "))) FROM r" + where)
                       : sql.rows("SELECT AVG(ABS(f0 - m)) FROM r JOIN (SELECT " + cols + ", AVG(f0) AS m FROM r" +
                                  where + " GROUP BY " + cols + ") USING (" + cols + ")" + where + " GROUP BY " + cols +
                                  " ORDER BY " + cols);
      const int32_t groups = k < 0 ? 1 : p->group_counts()[k];
      // Has to stop the test on a mismatch, as the rows are indexed by group number below.
      ASSERT_EQ(groups, static_cast<int32_t>(rows.size()));
      for (int32_t g = 0; g < groups; ++g) {
        DPoint pt(p.get(), k, g);
        const double n = rows[g][0], S = rows[g][1], SS = rows[g][2];
        // n times the sum of squared deviations. For the values 1 and 3, n = 2, S = 4 and SS = 10,
        // so D = 20 - 16 = 4, the sample variance is 4 / 2 = 2 and the population variance 4 / 4 =
        // 1. Rounding can push D slightly below zero, which would make the square roots NaN, hence
        // the clamp.
        const double D = std::max(0.0, n * SS - S * S);
        const double svar = n > 1 ? D / (n * (n - 1)) : kInf;
        const double expect[] = {
            rows[g][3],       rows[g][4], S / n, mad[g][0], svar, std::sqrt(svar), D / (n * n), std::sqrt(D / (n * n)),
            std::sqrt(SS / n)};
        for (size_t i = 0; i < std::size(stats); ++i) {
          const double got = w.value(stats[i].fact, pt);
          // Infinities are compared exactly, because the difference of two equal infinities is NaN
          // and would fail a tolerance check.
          if (std::isinf(expect[i]))
            EXPECT_EQ(got, expect[i]);
          else
            EXPECT_NEAR(got, expect[i], 1e-9 * (1 + std::fabs(expect[i])));
          // Stops at the first wrong value and says where it occurred, instead of repeating the
          // failure for every later group.
          if (::testing::Test::HasFailure())
            FAIL() << "code " << int(stats[i].code) << " level " << k << " group " << g;
        }
        EXPECT_EQ(w.value(count, pt), n);
      }
    }
  }
}

TEST(FactValues, HierarchicalStatisticsUseTheChildren) {
  // Member 0 of dimension 0 has three cells with 1 + 2 + 6 = 9. Member 1 has a single cell holding
  // both 10 and 20.
  World w(CubeData{{2, 3}, {{0, 0, 0, 1, 1}, {0, 1, 2, 0, 0}}, {{1, 2, 6, 10, 20}}});
  const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
  const int avg_h = w.add(w.registry->add_derived_fact(sum, fam_avg, 2));
  const int count_h = w.add(w.registry->add_derived_fact(-1, fam_count, 2));
  const int count = w.add(w.registry->add_derived_fact(-1, fam_count, 0));
  PermutationPtr p(new Permutation(w.facts.get(), {0, 1}, {0, 1}, 128));
  DPoint root(p.get(), -1, 0);
  EXPECT_EQ(w.value(avg_h, root), (9.0 + 30.0) / 2);  // over the level-0 groups, not the records
  EXPECT_EQ(w.value(count_h, root), 2);
  EXPECT_EQ(w.value(count, root), 5);
  // This group has one child cell, so the hierarchical count is 1 and the average is that cell's
  // sum of 30, although two records lie below it.
  DPoint g1 = p->point({1}, false);
  EXPECT_EQ(w.value(count_h, g1), 1);
  EXPECT_EQ(w.value(avg_h, g1), 30);
}

TEST(FactValues, MixedAggregatorsAndTheAverageShortcut) {
  // Sum along dimension 0, maximum along dimension 1: level 0 takes the maximum of its cells, the root sums.
  World w(CubeData{{2, 2}, {{0, 0, 0, 1, 1}, {0, 1, 1, 0, 1}}, {{1, 5, 2, 4, 3}}});
  const std::vector<dim_aggregator_t> per{{0, agg_sum}, {1, agg_max}, {-1, 0}};
  // Group 0 has the cells 1 and 5 + 2 = 7, group 1 the cells 4 and 3. Their maxima 7 and 4 add up
  // to 11 at the root.
  const int mixed = w.add(w.registry->add_basic_fact(0, agg_sum, &per));
  const int avg = w.add(w.registry->add_derived_fact(mixed, fam_avg, 0));
  const int mad = w.add(w.registry->add_derived_fact(mixed, fam_mean_abs_dev, 0));
  const std::vector<dim_aggregator_t> per2{{0, agg_max}, {1, agg_sum}, {-1, 0}};
  // The aggregators swapped: the groups sum to 8 and 7, and the root takes the larger.
  const int max0 = w.add(w.registry->add_basic_fact(0, agg_sum, &per2));
  PermutationPtr p(new Permutation(w.facts.get(), {0, 1}, {0, 1}, 128));
  DPoint root(p.get(), -1, 0);
  EXPECT_EQ(w.value(mixed, p->point({0}, false)), 7);  // max(1, 5 + 2)
  EXPECT_EQ(w.value(mixed, root), 7 + 4);
  EXPECT_EQ(w.value(max0, p->point({0}, false)), 8);  // level 0 sums its records
  EXPECT_EQ(w.value(max0, root), 8);                  // the root takes the maximum of 8 and 7
  // The average over the records is their mean (15 / 5), not the mixed value at the root over 5.
  EXPECT_EQ(w.value(avg, root), 3);
  // The deviations are taken from the record mean 3, for the values 1, 5, 2, 4 and 3, which gives
  // 6 / 5 = 1.2.
  EXPECT_EQ(w.value(mad, root), (2 + 2 + 1 + 1 + 0) / 5.0);
}

TEST(FactValues, RecordLevelStatistics) {
  World w(CubeData{{2}, {{0, 1, 1}}, {{4, 6, 8}}});
  const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
  const int avg = w.add(w.registry->add_derived_fact(sum, fam_avg, 0));
  const int svar = w.add(w.registry->add_derived_fact(sum, fam_sample_var, 0));
  const int pvar = w.add(w.registry->add_derived_fact(sum, fam_pop_var, 0));
  const int count = w.add(w.registry->add_derived_fact(-1, fam_count, 0));
  PermutationPtr p(new Permutation(w.facts.get(), {0}, {0}, 128));
  DPoint record(p.get(), p->records_level(), 1);
  // The average is compared with the value read here, so the check holds whichever record sits at
  // position 1.
  const double v = w.value(sum, record);
  EXPECT_EQ(w.value(avg, record), v);
  // One record leaves n - 1 = 0 in the divisor of the sample variance, which yields infinity. The
  // population variance divides by n and is 0.
  EXPECT_EQ(w.value(svar, record), kInf);
  EXPECT_EQ(w.value(pvar, record), 0);
  EXPECT_EQ(w.value(count, record), 1);
  // A cell of one record: the sample variance of one value is infinite as well.
  EXPECT_EQ(w.value(svar, p->point({0}, false)), kInf);
}

TEST(FactValues, EmptyGroupsGiveTheNotComputedValue) {
  World w(CubeData{{2}, {{0, 1, 1}}, {{4, 6, 8}}});
  const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
  const int mn = w.add(w.registry->add_derived_fact(sum, fam_min, 0));
  const int mx = w.add(w.registry->add_derived_fact(sum, fam_max, 0));
  const int plain = w.add(w.registry->add_derived_fact(sum, fam_value, 0));
  const int avg = w.add(w.registry->add_derived_fact(sum, fam_avg, 0));
  PermutationPtr p(new Permutation(w.facts.get(), {0}, {0}, 128));
  // A set bit excludes its member, so with both bits set the root remains but has no records.
  nucla::bitarray all(2, true);
  p->set_dim_filter(0, all);
  DPoint root(p.get(), -1, 0);
  for (int f : {mn, mx, plain}) EXPECT_TRUE(is_not_computed(w.value(f, root))) << f;
  // With nothing to count, the average is infinite and the sum is 0. Only the minimum, the maximum
  // and the plain value use the marker.
  EXPECT_EQ(w.value(avg, root), kInf);
  EXPECT_EQ(w.value(sum, root), 0);
}

TEST(FactValues, ReadingAFactNotInUseRaises) {
  World w(CubeData{{2}, {{0, 1}}, {{4, 6}}});
  const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
  // Registered directly without going through add, so the fact exists but the set does not have it
  // in use.
  const int other = w.registry->add_basic_fact(0, agg_max, nullptr)->number;  // never activated
  PermutationPtr p(new Permutation(w.facts.get(), {0}, {0}, 128));
  EXPECT_EQ(w.value(sum, DPoint(p.get(), -1, 0)), 10);
  try {
    w.value(other, DPoint(p.get(), -1, 0));
    ADD_FAILURE();
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, 0x40004);
  }
  // Switched off, a fact's slots are gone again.
  w.facts->set_fact_active(sum, false);
  // The permutation was built while the fact was on, yet it follows the change and refuses the
  // read.
  EXPECT_THROW(w.value(sum, DPoint(p.get(), 0, 1)), olap_error<std::out_of_range>);
}

TEST(FactValues, MarkerBitsInCubeDataAreData) {
  const double marker = not_computed_value();
  World w(CubeData{{3}, {{0, 1, 2}}, {{1, marker, 2}}});
  const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
  PermutationPtr p(new Permutation(w.facts.get(), {0}, {0}, 128));
  // The cells are single records, so the cell level reads the column itself.
  DPoint cell = p->point({1}, false);
  EXPECT_TRUE(is_not_computed(w.value(sum, cell)));
  EXPECT_EQ(w.value(sum, p->point({2}, false)), 2);
  // The root has to add all three values, and the marker among them turns the total into NaN
  // instead of 3.
  EXPECT_TRUE(std::isnan(w.value(sum, DPoint(p.get(), -1, 0))));
}

TEST(FactValues, RanksOrderSiblingsWithNonFiniteValuesLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The second dimension has a single member, so every cell is the only child of its parent.
  World w(CubeData{{3, 1}, {{0, 1, 2}, {0, 0, 0}}, {{5, nan, 3}}});
  const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
  const int up = w.add(w.registry->add_derived_fact(sum, fam_rank, 0));
  const int down = w.add(w.registry->add_derived_fact(sum, fam_rank, 4));
  PermutationPtr p(new Permutation(w.facts.get(), {0, 1}, {0, 1}, 128));
  std::vector<double> asc, desc;
  for (int32_t m = 0; m < 3; ++m) {
    asc.push_back(w.value(up, p->point({m}, false)));
    desc.push_back(w.value(down, p->point({m}, false)));
  }
  EXPECT_EQ(asc, (std::vector<double>{1, 2, 0}));
  // The descending rank is n - 1 minus the ascending one. The ascending order is 3, 5, NaN with
  // ranks 0, 1, 2, so in the descending order NaN comes first with rank 0.
  EXPECT_EQ(desc, (std::vector<double>{1, 0, 2}));
  EXPECT_EQ(w.value(up, p->point({1, 0}, false)), 0);  // no siblings
  EXPECT_EQ(w.value(up, DPoint(p.get(), -1, 0)), 0);
}

TEST(FactValues, RanksFollowTheValuesWithinEveryParent) {
  std::mt19937 rng(4);
  World w(testing::random_cube_data(rng, 90, {4, 5, 3}, 1));
  const int sum = w.add(w.registry->add_basic_fact(0, agg_sum, nullptr));
  const int up = w.add(w.registry->add_derived_fact(sum, fam_rank, 0));
  const int down = w.add(w.registry->add_derived_fact(sum, fam_rank, 4));
  PermutationPtr p(new Permutation(w.facts.get(), {0, 1}, {0, 1, 2}, 128));
  for (int32_t parent = 0; parent < p->group_counts()[0]; ++parent) {
    // The children form a half-open range, and ranks restart at 0 for each parent.
    auto [first, end] = p->children(0, parent);
    const int32_t n = end - first;
    std::vector<std::pair<double, double>> by_rank(n);
    std::vector<bool> seen(n, false);
    for (int32_t c = first; c < end; ++c) {
      DPoint pt(p.get(), 1, c);
      const int r = static_cast<int>(w.value(up, pt));
      // Together these conditions say that the ranks are exactly 0 to n - 1 with no repeats, even
      // among equal values. The assertion also guards the indexing by r that follows.
      ASSERT_TRUE(r >= 0 && r < n && !seen[r]);
      seen[r] = true;
      by_rank[r] = {w.value(sum, pt), 0};
      EXPECT_EQ(w.value(down, pt), n - 1 - r);
    }
    // Neighbours may be equal, since ties are broken without any promise about their order.
    for (int32_t r = 1; r < n; ++r) EXPECT_LE(by_rank[r - 1].first, by_rank[r].first);
  }
}

}  // namespace
}  // namespace VXOLAP
