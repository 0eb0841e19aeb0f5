#include "olap/query/slice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "pivot_oracle_support.h"

namespace VXOLAP {
namespace {

using test_support::expect_error;
using testing::CubeWorld;
using testing::RecordingClient;

// Five dimensions of 2..4 members, 60 records, two fact columns.
CubeWorld world(unsigned seed = 7) {
  std::mt19937 rng(seed);
  return CubeWorld(testing::random_cube_data(rng, 60, {3, 2, 4, 3, 2}, 2));
}

SlicePtr make_slice(CubeWorld& w, std::vector<int32_t> order, uint32_t h, std::vector<int32_t> grouping = {},
                    uint8_t axis = Slice::kVertical) {
  return SlicePtr(new Slice(w.facts.get(), order, h, grouping, axis));
}

TEST(Slice, RejectsBadOrdersAndLeavesTheSliceAsItWas) {
  CubeWorld w = world();
  w.basic(0, agg_sum);
  expect_error<olap_exception>([&] { make_slice(w, {}, 0); }, 0x10005, "Empty permutation specified for a slice");
  expect_error<olap_exception>(
      [&] {
        make_slice(w, {0, 1}, 3);
      },
      0x40009, "The number of horizontal dimensions is out of range");

  SlicePtr s = make_slice(w, {0, 1, 2}, 1, {0, 1, 2, 3});
  RecordingClient client;
  s->add_client(&client);
  Permutation* main = s->main_permutation();
  const auto cache = s->permutations();
  const int32_t counter = s->counter();
  // A bad dimension fails while the new permutations are built: nothing of the old state may be lost.
  expect_error<olap_exception>([&] { s->set_permutation({0, 9}, 1, Slice::kKeepAxis); }, 0x20007);
  expect_error<olap_exception>(
      [&] {
        s->set_permutation({0, 4}, 1, Slice::kKeepAxis);
      },
      0x10005);  // 4 is not in the grouping
  expect_error<olap_exception>([&] { s->set_permutation({0, 0}, 1, Slice::kHorizontal); }, 0x20008);
  EXPECT_EQ(s->main_axis(), Slice::kVertical);
  EXPECT_EQ(s->main_permutation(), main);
  EXPECT_EQ(s->permutations(), cache);
  EXPECT_EQ(s->order(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(s->counter(), counter);
  EXPECT_TRUE(client.codes.empty());
  EXPECT_THROW(s->subtotal_permutation(2, 0), internal_error);
  EXPECT_THROW(s->subtotal_permutation(0, 3), internal_error);
}

TEST(Slice, SplitsTheOrderIntoMainAndSecondaryPermutations) {
  CubeWorld w = world();
  w.basic(0, agg_sum);
  SlicePtr s = make_slice(w, {2, 0, 3}, 2);
  EXPECT_EQ(s->vertical_count(), 1);
  EXPECT_EQ(s->main_permutation()->order(), (std::vector<int32_t>{2, 0, 3}));
  EXPECT_EQ(s->secondary_permutation()->order(), (std::vector<int32_t>{0, 3, 2}));
  ASSERT_EQ(s->permutations().size(), 2u);
  EXPECT_EQ(s->permutations()[0].get(), s->secondary_permutation());
  EXPECT_EQ(s->permutations()[1].get(), s->main_permutation());
  EXPECT_EQ(s->main_permutation()->owning_slice, s.get());
  EXPECT_EQ(s->secondary_permutation()->owning_slice, s.get());

  // One side empty: one permutation serves both axes.
  for (uint32_t h : {0u, 3u}) {
    s->set_permutation({2, 0, 3}, h, Slice::kKeepAxis);
    EXPECT_EQ(s->main_permutation(), s->secondary_permutation());
    EXPECT_EQ(s->permutations().size(), 1u);
  }
}

TEST(Slice, SameOrderChangesNothingUnlessTheMainAxisIsUnsettled) {
  CubeWorld w = world();
  w.basic(0, agg_sum);
  SlicePtr s = make_slice(w, {0, 1}, 1);
  RecordingClient client;
  s->add_client(&client);
  EXPECT_FALSE(s->set_permutation({0, 1}, 1, Slice::kHorizontal));
  EXPECT_TRUE(client.codes.empty());
  EXPECT_TRUE(s->set_permutation({1, 0}, 1, Slice::kKeepAxis));
  EXPECT_EQ(client.codes, (std::vector<int>{sn_rebuilt}));

  // A non-basic fact with the vertical axis asked for but no vertical dimension: the matrix runs
  // horizontally, so the axis never settles and every same-order call drops the matrix.
  w.derived(-1, fam_count);
  s->set_permutation({0, 1}, 2, Slice::kVertical);
  client.codes.clear();
  s->subtotal_permutation(0, 0);
  EXPECT_EQ(s->effective_main_axis(), Slice::kHorizontal);
  EXPECT_TRUE(s->set_permutation({0, 1}, 2, Slice::kKeepAxis));
  EXPECT_EQ(client.codes, (std::vector<int>{sn_values_changed}));
  EXPECT_FALSE(s->matrix_built());
}

// The chain runs over the non-main axis; element (h, v) must start with the first h horizontal and the first v
// vertical dimensions, whatever the axis.
TEST(Slice, SubtotalMatrixElementsLeadWithTheirDepths) {
  struct Case {
    std::vector<int32_t> order;
    uint32_t h;
    bool non_basic;
    uint8_t requested;
    uint8_t axis;
    size_t chain;
  } cases[] = {
      {{0, 1, 2, 3, 4}, 3, false, Slice::kVertical, Slice::kHorizontal, 3},  // V = 2 <= H = 3
      {{0, 1, 2, 3, 4}, 2, false, Slice::kHorizontal, Slice::kVertical, 3},  // V = 3 > H = 2
      {{3, 1, 0, 2}, 2, false, Slice::kVertical, Slice::kHorizontal, 3},     // V = H
      {{3, 1, 0, 2}, 2, true, Slice::kVertical, Slice::kVertical, 3},        // requested axis holds
      {{3, 1, 0}, 1, true, Slice::kHorizontal, Slice::kHorizontal, 3},
      {{3, 1, 0}, 0, true, Slice::kHorizontal, Slice::kVertical, 1},  // H = 0
  };
  for (const Case& c : cases) {
    CubeWorld w = world();
    w.basic(0, agg_sum);
    if (c.non_basic) w.derived(-1, fam_count);
    SlicePtr s = make_slice(w, c.order, c.h, {}, c.requested);
    const int H = static_cast<int>(c.h), V = static_cast<int>(c.order.size()) - H;
    for (int h = 0; h <= H; ++h) {
      for (int v = 0; v <= V; ++v) {
        Permutation* p = s->subtotal_permutation(h, v);
        std::set<int32_t> want(c.order.end() - H, c.order.end() - H + h);
        want.insert(c.order.begin(), c.order.begin() + v);
        ASSERT_GE(p->order().size(), static_cast<size_t>(h + v));
        EXPECT_EQ(std::set<int32_t>(p->order().begin(), p->order().begin() + h + v), want) << h << "," << v;
        EXPECT_EQ(p->owning_slice, s.get());
      }
    }
    EXPECT_EQ(s->effective_main_axis(), c.axis);
    EXPECT_EQ(s->permutations().size(), c.chain);
    EXPECT_EQ(s->subtotal_permutation(0, 0),
              c.axis == Slice::kVertical ? s->main_permutation() : s->secondary_permutation());
  }
}

TEST(Slice, ChainEntriesReachTheirLevelsWithNoFactInUse) {
  CubeWorld w = world();
  SlicePtr s = make_slice(w, {0, 1, 2, 3}, 2);
  Permutation* p = s->subtotal_permutation(1, 2);
  ASSERT_GE(p->order().size(), 3u);
  // Level h + v - 1 of the element must be a level of it (with depth -1 it would lose the last one).
  const std::vector<int32_t> t = {0, 0, 0};
  std::vector<int32_t> by_dim(5, -1);
  for (size_t k = 0; k < 3; ++k) by_dim[p->order()[k]] = w.data.keys[p->order()[k]][0];
  EXPECT_GE(p->point(by_dim, true).group, 0);
  EXPECT_EQ(p->point(by_dim, true).level, 2);
}

TEST(Slice, NewOrdersDeriveFromTheCacheAndKeepFilters) {
  CubeWorld w = world();
  w.basic(0, agg_sum);
  SlicePtr s = make_slice(w, {0, 1, 2}, 1, {0, 1, 2, 3, 4});
  nucla::bitarray f(w.data.counts[1]);
  f.set(0);
  RecordingClient client;
  s->add_client(&client);
  EXPECT_TRUE(s->set_dim_filter(1, f));
  EXPECT_EQ(client.codes, (std::vector<int>{sn_filter_changed}));
  for (const PermutationPtr& p : s->permutations()) EXPECT_TRUE(p->is_dim_filtered(1));
  // Excluding it again moves nothing: nobody is told.
  EXPECT_FALSE(s->set_dim_filter(1, f));
  EXPECT_EQ(client.codes.size(), 1u);

  // The best entry is the one with the longest common leading run; the first wins ties, any beats none.
  EXPECT_EQ(s->best_permutation({2, 0}), s->permutations()[0].get());  // secondary [2, 0, 1]
  EXPECT_EQ(s->best_permutation({0, 2}), s->permutations()[1].get());  // main [0, 1, 2]
  EXPECT_EQ(s->best_permutation({3}), s->permutations()[0].get());
  // A new order sharing nothing with the cache still keeps the filter.
  s->set_permutation({3, 4}, 1, Slice::kKeepAxis);
  EXPECT_TRUE(s->main_permutation()->is_dim_filtered(1));
  EXPECT_TRUE(s->secondary_permutation()->is_dim_filtered(1));
  s->subtotal_permutation(1, 1);
  for (const PermutationPtr& p : s->permutations()) EXPECT_TRUE(p->is_dim_filtered(1));
  // Bad filters change nothing anywhere.
  expect_error<olap_exception>([&] { s->set_dim_filter(1, nucla::bitarray(5)); }, 0x10007);
  expect_error<olap_exception>([&] { s->set_dim_filter(5, f); }, 0x40005);
  for (const PermutationPtr& p : s->permutations()) EXPECT_TRUE(p->dim_filter(1) == f);
}

TEST(Slice, FactChangesRebuildDropOrDeepen) {
  CubeWorld w = world();
  w.basic(0, agg_sum);
  SlicePtr s = make_slice(w, {0, 1}, 1, {0, 1, 2, 3});
  RecordingClient client;
  s->add_client(&client);
  s->subtotal_permutation(1, 1);
  Permutation* main = s->main_permutation();

  // A fact that takes the last value along dimension 3 (grouped, not ordered) needs 3 in every permutation.
  const std::vector<dim_aggregator_t> last3 = {{3, agg_last}, {-1, 0}};
  const int last = w.basic(1, agg_sum, &last3);
  EXPECT_EQ(client.codes, (std::vector<int>{sn_rebuilt}));
  EXPECT_NE(s->main_permutation(), main);
  EXPECT_EQ(s->main_permutation()->order(), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(s->secondary_permutation()->order(), (std::vector<int32_t>{1, 0, 3}));

  // Dropping facts keeps the permutations and tells code 2.
  main = s->main_permutation();
  w.facts->set_fact_active(last, false);
  EXPECT_EQ(client.codes.back(), sn_values_changed);
  EXPECT_EQ(s->main_permutation(), main);

  // A non-basic fact counts; adding it deepens the inner chain entries or drops the matrix.
  EXPECT_EQ(s->non_basic_facts(), 0);
  const int count = w.derived(-1, fam_count);
  EXPECT_EQ(s->non_basic_facts(), 1);
  w.facts->set_fact_active(count, false);
  EXPECT_EQ(s->non_basic_facts(), 0);
}

TEST(Slice, DimensionSetsHoldAll128Dimensions) {
  testing::CubeData cube_data;
  cube_data.counts.assign(128, 2);
  cube_data.keys.assign(128, {0, 1});
  cube_data.facts = {{1, 2}};
  CubeWorld w(cube_data);
  w.basic(0, agg_sum);
  SlicePtr s = make_slice(w, {127, 0}, 1, {127, 0, 126});
  RecordingClient client;
  s->add_client(&client);
  const std::vector<dim_aggregator_t> last126 = {{126, agg_last}, {-1, 0}};
  w.basic(0, agg_sum, &last126);
  EXPECT_EQ(client.codes, (std::vector<int>{sn_rebuilt}));
  EXPECT_EQ(s->main_permutation()->order(), (std::vector<int32_t>{127, 0, 126}));
}

TEST(Slice, InnerChainEntriesGroupAsDeepAsTheFactsNeed) {
  CubeWorld w = world();
  w.basic(0, agg_sum);
  // Vertical main (V = 3 > H = 2) with basic facts: inner entries keep only their grouped levels.
  SlicePtr s = make_slice(w, {0, 1, 2, 3, 4}, 2);
  s->subtotal_permutation(1, 1);
  ASSERT_EQ(s->effective_main_axis(), Slice::kVertical);
  ASSERT_EQ(s->permutations().size(), 3u);
  EXPECT_EQ(s->permutations()[1]->order(), (std::vector<int32_t>{3, 0, 1, 2}));
  // A modifier over records needs every level: the inner entry is too shallow, so the matrix goes.
  RecordingClient client;
  s->add_client(&client);
  w.derived(0, fam_avg);
  EXPECT_FALSE(s->matrix_built());
  EXPECT_EQ(client.codes.front(), sn_values_changed);
  s->subtotal_permutation(1, 1);
  EXPECT_EQ(s->permutations()[1]->order(), (std::vector<int32_t>{3, 0, 1, 2, 4}));
}

TEST(Slice, DeeperFactsNeedTheChainsLevelOrderNotJustItsDimensions) {
  CubeWorld w = world();
  const int last = w.basic(0, agg_last);
  w.derived(last, fam_rank);  // not plain: the requested (vertical) axis holds
  SlicePtr s = make_slice(w, {0, 1, 2, 3}, 3, {0, 1, 3, 2});
  s->subtotal_permutation(1, 1);
  ASSERT_EQ(s->effective_main_axis(), Slice::kVertical);
  // Entry 1 groups [1, 0], then the last-value dimensions in grouping order.
  EXPECT_EQ(s->permutations()[1]->order(), (std::vector<int32_t>{1, 0, 3, 2}));
  // Counting children reaches one level further: that level must be dimension 2, as in a fresh entry.
  w.derived(-1, fam_count, FactDescriptor::kHierarchical);
  EXPECT_EQ(s->subtotal_permutation(1, 1)->order(), (std::vector<int32_t>{1, 0, 2, 3}));
}

TEST(Slice, FactStatisticsAgainstSql) {
  CubeWorld w = world(11);
  w.basic(0, agg_sum);
  SlicePtr s = make_slice(w, {0, 1}, 1);  // grouping {0, 1}: fewer cells than records
  testing::Sql sql(w.data);
  for (int f = 0; f < 2; ++f) {
    const FactStatistics st = s->fact_statistics(f);
    EXPECT_DOUBLE_EQ(st.largest, sql.value("SELECT MAX(ABS(f" + std::to_string(f) + ")) FROM r"));
    const double cells = sql.value("SELECT COUNT(*) FROM (SELECT DISTINCT d0, d1 FROM r)");
    EXPECT_DOUBLE_EQ(st.mean, sql.value("SELECT SUM(ABS(f" + std::to_string(f) + ")) FROM r") / cells);
  }
  expect_error<olap_exception>([&] { s->fact_statistics(2); }, 0x40004,
                               "The number of fact '2' is out of range for the cube");
}

// Every group of every level of the slice's main and secondary permutations: its members and its facts' values.
std::vector<double> slice_picture(CubeWorld& w, Slice& s, const std::vector<int>& facts) {
  std::vector<double> out;
  for (Permutation* p : {s.main_permutation(), s.secondary_permutation()}) {
    for (int32_t l = -1; l <= p->cell_level(); ++l) {
      const int32_t groups = l < 0 ? 1 : p->level(l)->view_length() - 1;
      out.push_back(groups);
      for (int32_t g = 0; g < groups; ++g) {
        const DPoint point(p, l, g);
        for (int32_t member : point.coordinates(false)) out.push_back(member);
        for (int f : facts) out.push_back(w.value(f, point));
      }
    }
  }
  return out;
}

// The same permutations as they are stored: every group table entry by entry, the cached cell sums and the values
// at each group above the cells.
struct stored_t {
  std::vector<std::vector<int32_t>> tables;
  std::vector<double> values;
  bool operator==(const stored_t&) const = default;
};

// Fills `out`, reusing its room: a test that takes many pictures then touches no fresh memory for them.
void stored_picture(CubeWorld& w, Slice& s, const std::vector<int>& facts, stored_t& out) {
  size_t tables = 0;
  out.values.clear();
  for (Permutation* p : {s.main_permutation(), s.secondary_permutation()}) {
    for (const Dimension& table : p->levels()) {
      if (out.tables.size() <= tables) out.tables.emplace_back();
      std::vector<int32_t>& entries = out.tables[tables++];
      entries.resize(2 * static_cast<size_t>(table.view_length()));
      std::memcpy(entries.data(), table.view(), entries.size() * sizeof(int32_t));
    }
    const Dimension::FactData& cells = *p->level(p->cell_level())->facts;
    for (int f : facts) {
      const double* sums = cells.current_values(f);
      if (sums) out.values.insert(out.values.end(), sums, sums + p->visible_cells());
    }
    for (int32_t l = -1; l < p->cell_level(); ++l)
      for (int32_t g = 0; g < (l < 0 ? 1 : p->level(l)->view_length() - 1); ++g)
        for (int f : facts) out.values.push_back(w.value(f, DPoint(p, l, g)));
  }
  out.tables.resize(tables);
}

// A rebuild takes the arrays that the one before it let go; one that fails on any of its allocations leaves the
// slice as it was (the same permutations, each group and value as before), and the next attempt builds what a
// slice made afresh for that order holds.
TEST(Slice, ARebuildThatFailsAtAnyAllocationLeavesTheSliceAsItWas) {
  std::mt19937 rng(5);
  // Large enough for the arrays of whole huge pages that are kept for reuse.
  CubeWorld w(testing::random_cube_data(rng, 70000, {60, 40, 30, 10}, 2));
  const std::vector<int> facts{w.basic(0, agg_sum), w.basic(1, agg_max)};
  const std::vector<int32_t> first{0, 1, 2, 3}, second{2, 3, 0, 1}, third{3, 1, 0, 2};
  std::vector<double> expected_third;
  {
    SlicePtr fresh = make_slice(w, third, 2);
    expected_third = slice_picture(w, *fresh, facts);
  }
  SlicePtr s = make_slice(w, first, 2);
  // Computed values in every cache the next rebuild could reuse.
  stored_t before, now;
  stored_picture(w, *s, facts, before);
  s->set_permutation(second, 1, Slice::kKeepAxis);
  ASSERT_GT(kept_big_array_bytes(), 0u);
  stored_picture(w, *s, facts, before);
  RecordingClient client;
  s->add_client(&client);
  int failures = 0;
  for (int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE(allowed);
    Permutation* main = s->main_permutation();
    const auto cache = s->permutations();
    fail_big_allocations_after(allowed);
    bool rebuilt = false;
    try {
      rebuilt = s->set_permutation(third, 2, Slice::kKeepAxis);
    } catch (const std::bad_alloc&) {
    }
    fail_big_allocations_after(-1);
    if (rebuilt) break;
    ++failures;
    ASSERT_EQ(s->main_permutation(), main);
    ASSERT_EQ(s->permutations(), cache);
    ASSERT_EQ(s->order(), second);
    ASSERT_EQ(s->horizontal_count(), 1);
    ASSERT_TRUE(client.codes.empty());
    stored_picture(w, *s, facts, now);
    ASSERT_TRUE(now == before);
  }
  EXPECT_GT(failures, 4);
  EXPECT_EQ(s->order(), third);
  EXPECT_EQ(slice_picture(w, *s, facts), expected_third);
}

TEST(Slice, StatisticsText) {
  CubeWorld w = world();
  w.basic(0, agg_sum);
  SlicePtr s = make_slice(w, {2, 0}, 1);
  std::ostringstream os;
  os << *s;
  // Times vary: check that they are numbers and compare the rest literally.
  std::vector<std::string> lines;
  std::istringstream in(os.str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 8u) << os.str();
  double t1 = -1, t2 = -1, t3 = -1, t4 = -1;
  char end = 0;
  EXPECT_EQ(std::sscanf(lines[2].c_str(), "Times=<%lf, %lf%c", &t1, &t2, &end), 3);
  EXPECT_EQ(end, '>');
  const std::string groups = "Groups per dimension:    4    12  Sort time:";
  ASSERT_EQ(lines[7].compare(0, groups.size(), groups), 0) << lines[7];
  EXPECT_EQ(std::sscanf(lines[7].c_str() + groups.size(), "%lf Dim time:%lf", &t3, &t4), 2);
  EXPECT_TRUE(t1 >= 0 && t2 >= 0 && t3 >= 0 && t4 >= 0);
  lines[2] = lines[7] = "";
  EXPECT_EQ(lines, (std::vector<std::string>{"VDims=1 HDims=1", "Counts=<12, 12>", "", "",
                                             "Main permutation: ", "CubeSize:60 Values:    3     2     4     3     2 ",
                                             "Permutation:    2     0 ", ""}));
}

}  // namespace
}  // namespace VXOLAP
