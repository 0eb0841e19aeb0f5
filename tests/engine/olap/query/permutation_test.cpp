#include "olap/query/permutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "support/cube_world.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/errors.h"

namespace VXOLAP {
namespace {

using testing::CubeData;
using testing::Sql;

// A cube with a registry and a fact set whose first facts are basic facts over column 0: sum, min, max and
// last value, plus a record count, all active.
struct World : testing::CubeWorld {
  int sum, min, max, last, count;

  explicit World(CubeData d) : CubeWorld(std::move(d)) {
    sum = registry->add_basic_fact(0, agg_sum, nullptr)->number;
    min = registry->add_basic_fact(0, agg_min, nullptr)->number;
    max = registry->add_basic_fact(0, agg_max, nullptr)->number;
    last = registry->add_basic_fact(0, agg_last, nullptr)->number;
    count = registry->add_derived_fact(-1, fam_count, 0)->number;
    for (int f : {sum, min, max, last, count}) facts->set_fact_active(f, true);
  }
};

std::string dim_list(const std::vector<int32_t>& dims, size_t n) {
  std::string s;
  for (size_t k = 0; k < n; ++k) s += (k ? ",d" : "d") + std::to_string(dims[k]);
  return s;
}

// Every level of `p` against GROUP BY over the order's leading dimensions. Records of one cell (equal in
// every grouping dimension) are summed first; minimum and maximum then apply to the cells.
void expect_levels_match_sql(World& w, Permutation& p, Sql& sql) {
  const auto& order = p.order();
  const std::string cells = "(SELECT " + dim_list(p.grouping(), p.grouping().size()) +
                            ", SUM(f0) AS s, COUNT(*) AS n FROM r GROUP BY " +
                            dim_list(p.grouping(), p.grouping().size()) + ")";
  for (size_t k = 0; k < order.size(); ++k) {
    const std::string cols = dim_list(order, k + 1);
    auto rows = sql.rows("SELECT " + cols + ", SUM(n), SUM(s), MIN(s), MAX(s) FROM " + cells + " GROUP BY " + cols +
                         " ORDER BY " + cols);
    ASSERT_EQ(p.group_counts()[k], static_cast<int32_t>(rows.size())) << "level " << k;
    for (size_t g = 0; g < rows.size(); ++g) {
      DPoint pt(&p, static_cast<int32_t>(k), static_cast<int32_t>(g));
      std::vector<int32_t> c = pt.coordinates(false);
      for (size_t j = 0; j <= k; ++j) ASSERT_EQ(c[j], rows[g][j]) << "level " << k << " group " << g;
      EXPECT_EQ(w.value(w.count, pt), rows[g][k + 1]);
      EXPECT_NEAR(w.value(w.sum, pt), rows[g][k + 2], 1e-9);
      EXPECT_EQ(w.value(w.min, pt), rows[g][k + 3]);
      EXPECT_EQ(w.value(w.max, pt), rows[g][k + 4]);
      EXPECT_EQ(p.find_group(std::vector<int32_t>(c.begin(), c.end())), static_cast<int32_t>(g));
    }
  }
  DPoint root(&p, -1, 0);
  EXPECT_EQ(w.value(w.count, root), sql.value("SELECT COUNT(*) FROM r"));
  EXPECT_NEAR(w.value(w.sum, root), sql.value("SELECT SUM(f0) FROM r"), 1e-9);
}

// A level of more groups than a few lookups should pay for: the first lookups read each probed group's member
// through its records, later ones search the members array made once they have cost about as much. Both find
// what the sorted distinct keys say, absent members included.
TEST(Permutation, LookupsOnALevelOfManyGroupsFindTheSameGroupsBeforeAndAfterItsMembersArrayIsMade) {
  std::mt19937 rng(11);
  constexpr int32_t kMembers = 60000;
  CubeData d;
  d.counts = {kMembers, 3};
  d.keys.assign(2, {});
  // Every third member of dimension 0 has no records.
  for (int32_t r = 0; r < 90000; ++r) {
    int32_t m = static_cast<int32_t>(rng() % kMembers);
    if (m % 3 == 2) --m;
    d.keys[0].push_back(m);
    d.keys[1].push_back(static_cast<int32_t>(rng() % 3));
  }
  d.facts.push_back(std::vector<double>(90000, 1.0));
  World w(d);
  PermutationPtr p(new Permutation(w.facts.get(), {0, 1}, {0, 1}, 128));
  std::set<int32_t> firsts(d.keys[0].begin(), d.keys[0].end());
  std::set<std::pair<int32_t, int32_t>> pairs;
  for (int32_t r = 0; r < 90000; ++r) pairs.emplace(d.keys[0][r], d.keys[1][r]);
  ASSERT_GT(firsts.size(), 32768u);
  ASSERT_EQ(p->group_counts(),
            (std::vector<int32_t>{static_cast<int32_t>(firsts.size()), static_cast<int32_t>(pairs.size())}));

  // Every member of dimension 0, present or not, twice over: the first pass starts without the array.
  for (int pass = 0; pass < 2; ++pass) {
    int32_t expected = 0;
    for (int32_t m = 0; m < kMembers; ++m) {
      const bool present = firsts.count(m) != 0;
      const int32_t g = p->find_group({m});
      if (present) {
        ASSERT_EQ(g, expected) << "member " << m << " pass " << pass;
        ASSERT_EQ(p->group_member(0, g), m);
        ++expected;
      } else {
        ASSERT_EQ(g, -(m + 1)) << "member " << m << " pass " << pass;
      }
    }
  }
  // The second level, through the first: coordinates and lookups agree with the ordered pairs.
  int32_t g = 0;
  for (const auto& [a, b] : pairs) {
    ASSERT_EQ(p->find_group({a, b}), g);
    EXPECT_EQ(DPoint(p.get(), 1, g).coordinates(false), (std::vector<int32_t>{a, b}));
    ++g;
  }
  EXPECT_LT(p->find_group({2, 0}), 0);
}

// A full picture of a permutation: per level, per group: coordinates, number of children, the first records
// of its cells in order (as full grouping keys) and the basic fact values.
std::vector<std::vector<double>> picture(World& w, Permutation& p) {
  std::vector<std::vector<double>> out;
  const int32_t cells = p.cell_level();
  for (int32_t l = -1; l < static_cast<int32_t>(p.order().size()); ++l) {
    const int32_t groups = l < 0 ? 1 : p.group_counts()[l];
    for (int32_t g = 0; g < groups; ++g) {
      DPoint pt(&p, l, g);
      std::vector<double> row{double(l), double(g)};
      for (int32_t c : pt.coordinates(false)) row.push_back(c);
      auto [first, end] = p.children(l, g);
      row.push_back(end - first);
      for (int f : {w.sum, w.min, w.max, w.last, w.count}) row.push_back(w.value(f, pt));
      if (l + 1 == cells || l == cells) {
        // The cells of a deepest group, in their order, by the records' members in every dimension.
        int32_t cf = first, ce = end;
        if (l == cells) cf = g, ce = g + 1;
        for (int32_t c = cf; c < ce; ++c) {
          const int32_t r = p.first_record(cells, c);
          std::vector<int32_t> dims = p.grouping();
          std::sort(dims.begin(), dims.end());
          for (int32_t d : dims) row.push_back(w.cube->dim_column(d)[r]);
        }
      }
      out.push_back(row);
    }
  }
  return out;
}

std::vector<int32_t> random_order(std::mt19937& rng, const std::vector<int32_t>& from, size_t n) {
  std::vector<int32_t> o = from;
  std::shuffle(o.begin(), o.end(), rng);
  o.resize(n);
  return o;
}

TEST(Permutation, LevelsMatchGroupByOverRandomCubes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 12; ++round) {
    World w(testing::random_cube_data(rng, 1 + round * 7, {3, 4, 2, 5}, 1));
    Sql sql(w.data);
    const std::vector<int32_t> all{0, 1, 2, 3};
    const size_t n = 1 + round % 4;
    auto order = random_order(rng, all, n);
    std::vector<int32_t> grouping = order;
    if (round % 2) grouping = all;  // extra grouping dimensions below the order
    PermutationPtr p(new Permutation(w.facts.get(), order, grouping, 128));
    SCOPED_TRACE("round " + std::to_string(round));
    expect_levels_match_sql(w, *p, sql);
  }
}

TEST(Permutation, KeySpacesTooLargeToPackSortByColumns) {
  std::mt19937 rng(12);
  World w(testing::random_cube_data(rng, 40, {2000000000, 3, 2000000000}, 1));
  Sql sql(w.data);
  PermutationPtr p(new Permutation(w.facts.get(), {2, 1, 0}, {0, 1, 2}, 128));
  expect_levels_match_sql(w, *p, sql);
  const dimension_keys_t keys = dimension_keys(*w.cube, {1, 0});
  EXPECT_EQ(keys.size(), 2);
  EXPECT_EQ(keys.record_count, 40);
  for (int32_t a = 0; a < 40; ++a)
    for (int32_t b = 0; b < 40; ++b) {
      const auto ka = std::make_pair(w.data.keys[1][a], w.data.keys[0][a]);
      const auto kb = std::make_pair(w.data.keys[1][b], w.data.keys[0][b]);
      ASSERT_EQ(records_less(keys, a, b), ka < kb);
    }
}

TEST(Permutation, DerivedEqualsFromScratch) {
  std::mt19937 rng(5);
  const std::vector<int32_t> all{0, 1, 2, 3, 4};
  for (int round = 0; round < 40; ++round) {
    World w(testing::random_cube_data(rng, 20 + round * 3, {2, 3, 4, 2, 3}, 1));
    auto s = random_order(rng, all, 1 + rng() % 5);
    std::vector<int32_t> o;
    switch (round % 5) {
      case 0: o = random_order(rng, all, 1 + rng() % 5); break;  // unrelated
      case 1:
        o = s;
        std::rotate(o.begin() + (o.size() > 1), o.end() - 1, o.end());
        break;  // rotated middle
      case 2:
        o = s;
        if (o.size() > 2) std::swap(o[0], o[1]);
        break;  // permuted with a common tail
      case 3: o = std::vector<int32_t>(s.begin(), s.begin() + (s.size() + 1) / 2); break;  // prefix
      case 4:
        o = s;
        for (int32_t d : all)
          if (std::find(o.begin(), o.end(), d) == o.end()) {
            o.push_back(d);
            break;
          }
    }
    const std::vector<int32_t> grouping = round % 3 ? all : std::vector<int32_t>{};
    std::vector<int32_t> g = grouping.empty() ? s : grouping;
    for (int32_t d : o)
      if (std::find(g.begin(), g.end(), d) == g.end()) g.push_back(d);
    PermutationPtr source(new Permutation(w.facts.get(), s, g, 128));
    auto before = picture(w, *source);
    PermutationPtr derived(new Permutation(source.get(), o, 128));
    PermutationPtr scratch(new Permutation(w.facts.get(), o, g, 128));
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(derived->levels().size(), scratch->levels().size());
    EXPECT_EQ(picture(w, *derived), picture(w, *scratch));
    EXPECT_EQ(picture(w, *source), before);  // the source is never changed
  }
}

// Enough records for the radix passes, over key spaces that take each way of sorting: keys with their indices
// in one word, keys and indices apart, and level fields too wide for one word (compared column by column).
TEST(Permutation, ManyRecordsMatchGroupByWhicheverWayTheKeysSort) {
  const std::vector<std::vector<int32_t>> spaces{
      {50, 40, 30}, {1000000, 1000000, 10000}, {2000000000, 5, 2000000000, 7}};
  std::mt19937 rng(21);
  for (const std::vector<int32_t>& members : spaces) {
    World w(testing::random_cube_data(rng, 1500, members, 1));
    Sql sql(w.data);
    std::vector<int32_t> all(members.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<int32_t> reversed(all.rbegin(), all.rend());
    std::vector<int32_t> rotated = all;
    std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
    SCOPED_TRACE("members " + std::to_string(members[0]));
    PermutationPtr source(new Permutation(w.facts.get(), all, all, 128));
    expect_levels_match_sql(w, *source, sql);
    for (const std::vector<int32_t>& order : {reversed, rotated}) {
      PermutationPtr derived(new Permutation(source.get(), order, 128));
      expect_levels_match_sql(w, *derived, sql);
      EXPECT_EQ(picture(w, *derived), picture(w, *PermutationPtr(new Permutation(w.facts.get(), order, all, 128))));
    }
  }
}

// Key spaces far above the record count group by radix sort; cells of several records, and the cell sums
// that a derived permutation carries over from its source.
TEST(Permutation, WideKeySpacesMatchGroupByAndCarryCellSums) {
  std::mt19937 rng(21);
  CubeData data = testing::random_cube_data(rng, 400, {60000, 3, 50000, 2}, 1);
  for (auto& column : data.keys)
    for (int r = 90; r < 400; ++r) column[r] = column[(r * 11) % 90];
  World w(data);
  Sql sql(w.data);
  PermutationPtr source(new Permutation(w.facts.get(), {2, 0}, {0, 1, 2, 3}, 128));
  expect_levels_match_sql(w, *source, sql);
  for (const std::vector<int32_t>& o : {std::vector<int32_t>{3, 1}, std::vector<int32_t>{2, 3, 0}}) {
    PermutationPtr derived(new Permutation(source.get(), o, 128));
    PermutationPtr scratch(new Permutation(w.facts.get(), o, {0, 1, 2, 3}, 128));
    expect_levels_match_sql(w, *derived, sql);
    EXPECT_EQ(picture(w, *derived), picture(w, *scratch));
  }
}

// Facts taken into use after the cells were made (a view marks its facts once the slice stands): the cell
// sums are taken at once, in the from-scratch, derived and filtered permutations alike, and every value is the
// one a permutation built with the facts in use holds.
TEST(Permutation, FactsTakenIntoUseLaterHaveEveryCellSummed) {
  std::mt19937 rng(31);
  CubeData data = testing::random_cube_data(rng, 300, {6, 3, 40, 2}, 1);
  for (auto& column : data.keys)
    for (int r = 60; r < 300; ++r) column[r] = column[(r * 7) % 60];  // cells of several records
  World w(data);
  Sql sql(w.data);
  const std::vector<int> basic{w.sum, w.min, w.max, w.last};
  for (int f : {w.sum, w.min, w.max, w.last, w.count}) w.facts->set_fact_active(f, false);
  const std::vector<int32_t> all{0, 1, 2, 3};
  PermutationPtr scratch(new Permutation(w.facts.get(), {2, 0}, all, 128));
  PermutationPtr derived(new Permutation(scratch.get(), {3, 1}, 128));
  PermutationPtr filtered(new Permutation(w.facts.get(), {1}, all, 128));
  nucla::bitarray out(6);
  out.set(2);
  filtered->set_dim_filter(0, out);
  for (int f : {w.sum, w.min, w.max, w.last, w.count}) w.facts->set_fact_active(f, true);
  for (Permutation* p : {scratch.get(), derived.get(), filtered.get()}) {
    const Dimension::FactData& cells = *p->level(p->cell_level())->facts;
    for (int f : basic) {
      const double* v = cells.current_values(f);
      ASSERT_NE(v, nullptr) << "fact " << f;
      for (int32_t c = 0; c < p->visible_cells(); ++c) ASSERT_FALSE(is_not_computed(v[c])) << "cell " << c;
    }
  }
  expect_levels_match_sql(w, *scratch, sql);
  expect_levels_match_sql(w, *derived, sql);
  EXPECT_EQ(picture(w, *derived), picture(w, *PermutationPtr(new Permutation(w.facts.get(), {3, 1}, all, 128))));
  // The filtered cells come back summed as well.
  filtered->set_dim_filter(0, nucla::bitarray());
  const Dimension::FactData& cells = *filtered->level(filtered->cell_level())->facts;
  for (int32_t c = 0; c < filtered->visible_cells(); ++c) ASSERT_FALSE(is_not_computed(cells.current_values(w.sum)[c]));
  EXPECT_EQ(picture(w, *filtered), picture(w, *PermutationPtr(new Permutation(w.facts.get(), {1}, all, 128))));
}

TEST(Permutation, MergedLayoutWhenEveryDeepestGroupIsOneCell) {
  CubeData s{{2, 3}, {{0, 0, 1, 1, 0}, {0, 1, 2, 0, 0}}, {{1, 2, 3, 4, 5}}};
  World w(s);
  PermutationPtr merged(new Permutation(w.facts.get(), {0, 1}, {0, 1}, 128));
  EXPECT_EQ(merged->levels().size(), 4u);  // root, level 0, cells as level 1, records
  EXPECT_EQ(merged->level_dimension(1), 1);
  EXPECT_EQ(merged->group_counts(), (std::vector<int32_t>{2, 4}));
  PermutationPtr extra(new Permutation(w.facts.get(), {0}, {0, 1}, 128));
  EXPECT_EQ(extra->levels().size(), 4u);  // root, level 0, cells, records
  EXPECT_EQ(extra->level_dimension(1), -1);
  // Record 0 and 4 share every member: one cell of two records.
  DPoint cell(merged.get(), 1, merged->find_group({0, 0}));
  EXPECT_EQ(w.value(w.count, cell), 2);
  EXPECT_EQ(w.value(w.sum, cell), 6);
}

TEST(Permutation, SameOrderSharesEveryTableAndAnEmptyOrderHasOnlyARoot) {
  std::mt19937 rng(6);
  World w(testing::random_cube_data(rng, 30, {3, 3, 2}, 1));
  PermutationPtr p(new Permutation(w.facts.get(), {1, 0}, {0, 1, 2}, 128));
  PermutationPtr same(new Permutation(p.get(), {1, 0}, 128));
  ASSERT_EQ(same->levels().size(), p->levels().size());
  for (size_t k = 0; k < p->levels().size(); ++k) EXPECT_EQ(same->levels()[k].groups, p->levels()[k].groups);
  PermutationPtr none(new Permutation(w.facts.get(), {}, {0, 1, 2}, 128));
  EXPECT_EQ(none->levels().size(), 3u);  // root, cells, records
  DPoint root(none.get(), -1, 0);
  EXPECT_EQ(w.value(w.count, root), 30);
  EXPECT_DOUBLE_EQ(w.value(w.sum, root), w.value(w.sum, DPoint(p.get(), -1, 0)));
  EXPECT_EQ(none->find_group({}), 0);
}

TEST(Permutation, ConstructionErrors) {
  World w(CubeData{{2, 2, 2}, {{0, 1}, {1, 0}, {0, 0}}, {{1, 2}}});
  struct Case {
    std::vector<int32_t> order, grouping;
    int32_t code;
  } cases[] = {
      {{0, 1, 2, 0}, {0, 1, 2}, 0x40003},
      {{0, 3}, {0, 1, 2}, 0x20007},
      {{0, -1}, {0, 1, 2}, 0x20007},
      {{0, 0}, {0, 1, 2}, 0x20008},
      {{0, 1}, {0, 1, 1}, 0x20008},
      {{0, 2}, {0, 1}, 0x10005},
      // The grouping is checked before the order.
      {{0, 0}, {0, 5}, 0x20007},
  };
  for (const auto& c : cases) {
    try {
      PermutationPtr p(new Permutation(w.facts.get(), c.order, c.grouping, 128));
      ADD_FAILURE() << "accepted";
    } catch (const olap_exception& e) {
      EXPECT_EQ(e.code, c.code);
    }
  }
}

TEST(Permutation, FindGroupAndPoints) {
  World w(CubeData{{3, 2}, {{0, 0, 2, 2}, {0, 1, 1, 0}}, {{1, 2, 3, 4}}});
  PermutationPtr p(new Permutation(w.facts.get(), {0, 1}, {0, 1}, 128));
  EXPECT_EQ(p->find_group({}), 0);
  EXPECT_EQ(p->find_group({2}), 1);
  EXPECT_GE(p->find_group({2, 1}), 0);
  EXPECT_LT(p->find_group({1}), 0);     // member 1 has no records
  EXPECT_LT(p->find_group({0, 5}), 0);  // out of range: not found, not a group
  EXPECT_LT(p->find_group({-1}), 0);
  try {
    p->find_group({0, 0, 0});
    ADD_FAILURE();
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, 0x10006);
  }
  DPoint missing = p->point({1}, false);
  EXPECT_LT(missing.group, 0);
  EXPECT_EQ(missing.tuple(), (std::vector<int32_t>{1}));
  // By cube dimension, -1 for the second order dimension: a point on level 0.
  DPoint by_dim = p->point({2, -1}, true);
  EXPECT_EQ(by_dim.level, 0);
  EXPECT_EQ(by_dim.group, 1);
  EXPECT_EQ(w.value(w.sum, by_dim), 7);
  DPoint deep = p->point({2, 1}, true);
  EXPECT_EQ(deep.ancestor(0), 1);
  EXPECT_EQ(deep.ancestor(1), 0);
  try {
    deep.ancestor(2);
    ADD_FAILURE();
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, 0x40006);
  }
  EXPECT_EQ(deep.ancestor(-1), deep.group);
  EXPECT_EQ(deep.coordinates(true), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(DPoint(p.get(), -1, 0).coordinates(true), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(DPoint(p.get(), 0, 0).coordinates(true), (std::vector<int32_t>{0, -1}));
}

TEST(Permutation, CutOutOfOneGroupHoldsExactlyItsCells) {
  std::mt19937 rng(3);
  World w(testing::random_cube_data(rng, 60, {3, 4, 3}, 1));
  PermutationPtr q(new Permutation(w.facts.get(), {0, 1}, {0, 1, 2}, 128));
  const int32_t g = q->find_group({1});
  PermutationPtr cut(new Permutation(Group{q.get(), 0, g}, {2, 1}, 128));
  EXPECT_EQ(cut->sort_time, 0.0);
  EXPECT_EQ(cut->dim_time, 0.0);
  Sql sql(w.data);
  DPoint root(cut.get(), -1, 0);
  EXPECT_EQ(w.value(w.count, root), sql.value("SELECT COUNT(*) FROM r WHERE d0 = 1"));
  auto rows = sql.rows("SELECT d2, SUM(f0) FROM r WHERE d0 = 1 GROUP BY d2 ORDER BY d2");
  ASSERT_EQ(cut->group_counts()[0], static_cast<int32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    DPoint pt(cut.get(), 0, static_cast<int32_t>(i));
    EXPECT_EQ(pt.coordinates(false)[0], rows[i][0]);
    EXPECT_NEAR(w.value(w.sum, pt), rows[i][1], 1e-9);
  }
}

}  // namespace
}  // namespace VXOLAP
