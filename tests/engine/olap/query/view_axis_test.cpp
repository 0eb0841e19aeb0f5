#include "olap/query/view_axis.h"

#include <gtest/gtest.h>

#include <random>

#include "pivot_oracle_support.h"

namespace VXOLAP {
namespace {

using test_support::expect_error;
using testing::CubeWorld;

std::vector<AxisPosition> positions(ViewAxis& a) {
  std::vector<AxisPosition> out;
  for (int i = 0; i < a.position_count(); ++i) out.push_back(a.position(i));
  return out;
}

// Three levels over dimensions of 2, 3 and 2 members, every combination present.
struct Fixture {
  CubeWorld w;
  PermutationPtr p;
  Fixture() : w(full_data()) {
    w.basic(0, agg_sum);
    p = new Permutation(w.facts.get(), {0, 1, 2}, {0, 1, 2}, 3);
  }
  static testing::CubeData full_data() {
    std::vector<std::vector<int32_t>> keys;
    std::vector<double> values;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 2; ++c) {
          keys.push_back({a, b, c});
          values.push_back(a * 6 + b * 2 + c);
        }
    return testing::cube_data_of({2, 3, 2}, keys, values);
  }
};

TEST(ViewAxis, LayoutEdgeCases) {
  Fixture f;
  struct Case {
    int depth;
    uint32_t axis_flags;
    std::vector<uint32_t> level_flags;  // by axis level
    int collapse_level;                 // squeeze_level, or -2 for none
    std::vector<AxisPosition> want;
  } cases[] = {
      // Depth 0: the grand total alone, whatever NoGrandTotals says.
      {0, ViewAxis::NoGrandTotals, {}, -2, {{-1, 0}}},
      {1, 0, {}, -2, {{0, 0}, {0, 1}, {-1, 0}}},
      {1, ViewAxis::NoGrandTotals, {}, -2, {{0, 0}, {0, 1}}},
      // NoTotals on level 0 removes the grand total; on level 1 the totals of level 0.
      {2, 0, {ViewAxis::NoTotals, 0}, -2, {{1, 0}, {1, 1}, {1, 2}, {0, 0}, {1, 3}, {1, 4}, {1, 5}, {0, 1}}},
      {2, 0, {0, ViewAxis::NoTotals}, -2, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {-1, 0}}},
      // Descending on level 1 reverses the children under every parent.
      {2, 0, {0, ViewAxis::Descending}, -2, {{1, 2}, {1, 1}, {1, 0}, {0, 0}, {1, 5}, {1, 4}, {1, 3}, {0, 1}, {-1, 0}}},
      // A collapsed group shows its total even when its children's level has NoTotals.
      {2, 0, {0, ViewAxis::NoTotals}, 0, {{0, 0}, {0, 1}, {-1, 0}}},
      {2, 0, {}, -1, {{-1, 0}}},
      {2, ViewAxis::NoGrandTotals, {}, -1, {}},
  };
  for (const Case& c : cases) {
    ViewAxis a(f.p.get(), c.depth);
    a.set_flags(c.axis_flags, true);
    for (size_t l = 0; l < c.level_flags.size(); ++l) a.set_level_flags(static_cast<int>(l), c.level_flags[l], true);
    if (c.collapse_level > -2) a.squeeze_level(c.collapse_level, true);
    EXPECT_EQ(positions(a), c.want) << "depth " << c.depth;
  }
}

TEST(ViewAxis, BadIndexesAndLevels) {
  Fixture f;
  ViewAxis a(f.p.get(), 2);
  const int n = a.position_count();
  EXPECT_EQ(n, 9);
  expect_error<olap_exception>([&] { a.position(n); }, 0x4000a, "Axis index is out of range");
  expect_error<olap_exception>([&] { a.position(-1); }, 0x4000a);
  const int32_t counter = a.counter();
  EXPECT_FALSE(a.squeeze(0, -1, true, false));
  EXPECT_FALSE(a.squeeze(0, 2, true, false));      // the position is on level 1
  EXPECT_FALSE(a.squeeze(n - 1, 0, true, false));  // the grand total has no level-0 ancestor
  EXPECT_EQ(a.counter(), counter);
  EXPECT_EQ(a.position_count(), n);
  // Collapsing twice reports the earlier state and changes nothing the second time.
  EXPECT_FALSE(a.squeeze(0, 0, false, true));
  EXPECT_TRUE(a.squeeze(0, 0, false, true));
}

TEST(ViewAxis, NoPositionsWithoutRecords) {
  Fixture f;
  nucla::bitarray all(2, true);
  f.p->set_dim_filter(0, all);
  ViewAxis a(f.p.get(), 2);
  EXPECT_EQ(a.position_count(), 0);
  EXPECT_EQ(a.max_level(), 1);
}

TEST(ViewAxis, RebuildKeepsCollapsedLeadingLevels) {
  Fixture f;
  ViewAxis a(f.p.get(), 3);
  a.squeeze(0, 0, false, true);                       // group 0 of level 0
  a.squeeze(a.position_count() - 2, 1, false, true);  // the last level-1 group
  PermutationPtr q = new Permutation(f.p.get(), {0, 2, 1}, 3);
  a.rebuild(q.get(), 3, 0);
  EXPECT_TRUE(a.is_collapsed(0, 0));
  EXPECT_FALSE(a.is_collapsed(1, 3));  // level 1 changed its dimension
  a.rebuild(q.get(), 3, 1);
  EXPECT_FALSE(a.is_collapsed(0, 0));
}

// After any sequence of collapses and expands, the partial relayout must equal a full layout.
TEST(ViewAxis, PartialRelayoutEqualsFullLayout) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    CubeWorld w(testing::random_cube_data(rng, 30, {3, 4, 2, 3}, 1));
    w.basic(0, agg_sum);
    PermutationPtr p = new Permutation(w.facts.get(), {0, 1, 2, 3}, {0, 1, 2, 3}, 4);
    const int depth = 1 + static_cast<int>(rng() % 4);
    ViewAxis a(p.get(), depth);
    a.set_flags(rng() % 8, true);
    for (int l = 0; l < depth; ++l) a.set_level_flags(l, rng() % 4, true);
    for (int step = 0; step < 12; ++step) {
      const int n = a.position_count();
      if (n == 0) break;
      const int index = static_cast<int>(rng() % n);
      const int level = static_cast<int>(rng() % (depth + 1)) - 1;
      a.squeeze(index, level, true, false);
      const std::vector<AxisPosition> partial = positions(a);
      const int max_level = a.max_level();
      a.invalidate();
      EXPECT_EQ(positions(a), partial) << "round " << round << " step " << step;
      EXPECT_EQ(a.max_level(), max_level) << "round " << round << " step " << step;
    }
  }
}

TEST(ViewAxis, SectionsReadTheGroupsMembers) {
  Fixture f;
  AxisSection s;
  s.permutation = f.p.get();
  s.level = 1;
  s.group = 4;  // (1, 1)
  s.fetch_values();
  EXPECT_EQ(s.values, (std::vector<int32_t>{1, 1}));
  s.level = -1;
  s.group = 0;
  s.fetch_values();
  EXPECT_TRUE(s.values.empty());
}

}  // namespace
}  // namespace VXOLAP
