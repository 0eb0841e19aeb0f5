/*
 * Checks member filters on a permutation against SQL run over the same records. A set bit in a
 * dimension's bitarray excludes that member, and each call replaces that dimension's whole filter
 * while the filters of other dimensions stay in force. The tests keep the expected filters beside
 * the permutation, turn them into a WHERE clause and compare the groups and fact values level by
 * level. Others check the returned cell counts, the cell order after filters are lifted, refused
 * arguments and the member sets reported per mode.
 */
#include <gtest/gtest.h>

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

// The average is derived from the sum's fact number, so the sum must be registered first.
struct FilterWorld : testing::CubeWorld {
  int sum, count, avg;

  explicit FilterWorld(CubeData d) : CubeWorld(std::move(d)) {
    sum = registry->add_basic_fact(0, agg_sum, nullptr)->number;
    count = registry->add_derived_fact(-1, fam_count, 0)->number;
    avg = registry->add_derived_fact(sum, fam_avg, 0)->number;
    for (int f : {sum, count, avg}) facts->set_fact_active(f, true);
  }
};

// With an empty list this still has n bits, all clear, unlike a default bitarray of size 0; the
// tests use both forms to lift a filter.
nucla::bitarray bits_of(int32_t n, std::initializer_list<int32_t> set) {
  nucla::bitarray b(n);
  for (int32_t i : set) b.set(i);
  return b;
}

// Starts from "WHERE 1" so that each excluded member can simply append an AND. Excluding members 0
// and 2 of dimension 1 gives " WHERE 1 AND d1 <> 0 AND d1 <> 2"; a filter of size 0 adds nothing.
std::string where_of(const std::vector<nucla::bitarray>& filters) {
  std::string w = " WHERE 1";
  for (size_t d = 0; d < filters.size(); ++d) {
    for (int32_t i = 0; i < filters[d].size(); ++i)
      if (filters[d].test(i)) w += " AND d" + std::to_string(d) + " <> " + std::to_string(i);
  }
  return w;
}

// Levels, counts, sums and averages of `p` against the same GROUP BY over the records the filters leave.
void expect_matches(FilterWorld& w, Permutation& p, Sql& sql, const std::vector<nucla::bitarray>& filters) {
  const std::string where = where_of(filters);
  const auto& o = p.order();
  for (size_t k = 0; k < o.size(); ++k) {
    std::string cols;
    for (size_t j = 0; j <= k; ++j) cols += (j ? ",d" : "d") + std::to_string(o[j]);
    // ORDER BY over the same leading dimensions makes row g line up with group g of level k.
    auto rows =
        sql.rows("SELECT " + cols + ", COUNT(*), SUM(f0) FROM r" + where + " GROUP BY " + cols + " ORDER BY " + cols);
    // Must stop the test on a mismatch, because the group number indexes the rows below.
    ASSERT_EQ(p.group_counts()[k], static_cast<int32_t>(rows.size())) << "level " << k;
    for (size_t g = 0; g < rows.size(); ++g) {
      DPoint pt(&p, static_cast<int32_t>(k), static_cast<int32_t>(g));
      auto c = pt.coordinates(false);
      for (size_t j = 0; j <= k; ++j) ASSERT_EQ(c[j], rows[g][j]);
      EXPECT_EQ(w.value(w.count, pt), rows[g][k + 1]);
      EXPECT_NEAR(w.value(w.sum, pt), rows[g][k + 2], 1e-9);
      EXPECT_NEAR(w.value(w.avg, pt), rows[g][k + 2] / rows[g][k + 1], 1e-9);
    }
  }
  // Level -1 is the root, the single group above all levels.
  DPoint root(&p, -1, 0);
  EXPECT_EQ(w.value(w.count, root), sql.value("SELECT COUNT(*) FROM r" + where));
}

TEST(Filters, SequencesMatchSqlIncludingDimensionsOutsideTheGrouping) {
  std::mt19937 rng(21);
  FilterWorld w(testing::random_cube_data(rng, 80, {3, 4, 3, 2}, 1));
  Sql sql(w.data);
  // Grouping {0, 1, 2}: dimension 3 is not grouped, so its filter must still hide exactly its records.
  PermutationPtr p(new Permutation(w.facts.get(), {1, 0}, {0, 1, 2}, 128));
  // Mirrors what the permutation should hold; size 0 means never filtered.
  std::vector<nucla::bitarray> filters(4);
  struct Step {
    int32_t d;
    std::vector<int32_t> excluded;
  } steps[] = {
      {1, {2}}, {1, {2, 0}}, {2, {1}}, {3, {0}}, {1, {}}, {0, {0, 1}}, {3, {}}, {2, {}}, {0, {}},
  };
  // After the sixth step dimensions 0, 2 and 3 are filtered together; the last three steps lift
  // them one by one.
  for (const auto& s : steps) {
    nucla::bitarray b(w.data.counts[s.d]);
    for (int32_t i : s.excluded) b.set(i);
    p->set_dim_filter(s.d, b);
    filters[s.d] = b;
    SCOPED_TRACE("filter on " + std::to_string(s.d) + " " + where_of(filters));
    expect_matches(w, *p, sql, filters);
    // A full-size bitarray with no bit set counts as no filter.
    EXPECT_EQ(p->is_dim_filtered(s.d), !s.excluded.empty());
    // A permutation derived from the filtered one carries the filters over.
    PermutationPtr derived(new Permutation(p.get(), {2, 1}, 128));
    // Its order is {2, 1}, so the filters on dimensions 0 and 3 concern dimensions that are no
    // level here.
    expect_matches(w, *derived, sql, filters);
  }
  EXPECT_FALSE(p->any_filter());
}

TEST(Filters, OutThenBackInRestoresTheCellsInOrder) {
  std::mt19937 rng(8);
  FilterWorld w(testing::random_cube_data(rng, 50, {4, 3, 3}, 1));
  PermutationPtr p(new Permutation(w.facts.get(), {0, 2}, {0, 1, 2}, 128));
  // Anchors of the visible cells in table order, so comparing two results also catches cells that
  // returned in a different place.
  auto cells = [&] {
    std::vector<int32_t> anchors;
    for (int32_t c = 0; c < p->visible_cells(); ++c) anchors.push_back(p->cell_table().view()[c].anchor);
    return anchors;
  };
  const auto before = cells();
  // The returned pair is the number of cells that left and the number that came back.
  EXPECT_EQ(p->set_dim_filter(0, bits_of(4, {1})).second, 0);
  const auto second = p->set_dim_filter(0, bits_of(4, {1, 3}));
  EXPECT_GT(second.first, 0);  // only the cells of member 3 leave now
  EXPECT_EQ(second.second, 0);
  p->set_dim_filter(1, bits_of(3, {0}));
  // Dimension 1 is still filtered, so cells with its member 0 stay hidden until that filter is
  // lifted too.
  const auto back = p->set_dim_filter(0, nucla::bitarray());
  EXPECT_EQ(back.first, 0);
  EXPECT_GT(back.second, 0);
  p->set_dim_filter(1, bits_of(3, {}));  // all clear: no filter
  EXPECT_FALSE(p->any_filter());
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(p->visible_cells(), p->cell_count);
}

TEST(Filters, NoOpsErrorsAndValueSets) {
  FilterWorld w(CubeData{{3, 2}, {{0, 0, 1, 1}, {0, 1, 0, 1}}, {{1, 2, 3, 4}}});
  PermutationPtr p(new Permutation(w.facts.get(), {0}, {0, 1}, 128));
  // Member 2 of dimension 0 has no records: nothing moves, but the filter is stored.
  EXPECT_EQ(p->set_dim_filter(0, bits_of(3, {2})), std::make_pair(0, 0));
  EXPECT_TRUE(p->is_dim_filtered(0));
  EXPECT_EQ(p->dim_filter(1).size(), 0);
  // Two bits do not fit a dimension of three members, and dimensions 2 and -1 lie outside 0..1;
  // the latter are refused even with an empty bitarray, which would lift a filter on a valid
  // dimension.
  for (auto [d, bits, code] : {std::tuple{0, nucla::bitarray(2), 0x10007}, std::tuple{2, nucla::bitarray(), 0x40005},
                               std::tuple{-1, nucla::bitarray(), 0x40005}}) {
    try {
      p->set_dim_filter(d, bits);
      ADD_FAILURE() << "accepted " << d;
    } catch (const olap_exception& e) {
      EXPECT_EQ(e.code, code);
    }
  }
  EXPECT_TRUE(p->dim_filter(0) == bits_of(3, {2}));  // unchanged by the refused filter
  p->set_dim_filter(1, bits_of(2, {1}));
  // remained {0, 1}, excluded {2}
  const nucla::bitarray expected[8] = {bits_of(3, {}), bits_of(3, {0, 1}), bits_of(3, {2}), bits_of(3, {0, 1, 2}),
                                       bits_of(3, {}), bits_of(3, {0, 1}), bits_of(3, {2}), bits_of(3, {0, 1, 2})};
  // Bit 0 of the mode adds the remaining members and bit 1 the excluded ones; bit 2 changes
  // nothing here. Members 0 and 1 both remain because each has a record with member 0 of dimension
  // 1.
  for (int m = 0; m < 8; ++m) {
    EXPECT_TRUE(p->dim_values(0, m) == expected[m]) << "mode " << m;
    // Modes m and 7 - m are complements here: mode 1 gives {0, 1}, mode 6 gives {2}.
    nucla::bitarray c = p->dim_values(0, 7 - m);
    c.flip();
    EXPECT_TRUE(p->dim_values(0, m) == c) << "mode " << m;
  }
  EXPECT_TRUE(p->dim_values(1, 1) == bits_of(2, {0}));
  // Everything excluded: no cells, an empty root.
  p->set_dim_filter(1, bits_of(2, {0, 1}));
  EXPECT_EQ(p->visible_cells(), 0);
  EXPECT_EQ(p->group_counts()[0], 0);
  // The root exists even without cells, and both its count and its sum read as 0.
  EXPECT_EQ(w.value(w.count, DPoint(p.get(), -1, 0)), 0);
  EXPECT_EQ(w.value(w.sum, DPoint(p.get(), -1, 0)), 0);
}

}  // namespace
}  // namespace VXOLAP
