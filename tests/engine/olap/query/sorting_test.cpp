/*
 * Checks that sorting by a fact puts sibling groups in the right display order, both over a whole
 * tree of levels and for the children of one point. Display tables hold offsets within a parent's
 * children rather than group numbers, so a test adds the parent's first child to get back to a
 * group. The walk reorders identity tables in place through raw pointers, and the values are then
 * read in displayed order.
 */
#include "olap/query/fact_sorting.h"

#include <gtest/gtest.h>

#include <random>

#include "support/cube_world.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/permutation.h"

namespace VXOLAP {
namespace {

// T points into the buffers of tables, so a copy of this struct would still point at the tables of
// its source.
struct Sorted {
  std::vector<std::vector<int32_t>> tables;  // per level: offset of each group within its parent's children
  std::vector<int32_t*> T;
};

// Identity display order for levels 0 .. depth-1 of p.
Sorted identity(Permutation& p, int depth) {
  Sorted s;
  for (int l = 0; l < depth; ++l) {
    std::vector<int32_t> t(p.group_counts()[l]);
    const int32_t parents = l == 0 ? 1 : p.group_counts()[l - 1];
    for (int32_t g = 0; g < parents; ++g) {
      auto [first, end] = p.children(l - 1, g);
      // Offsets restart at each parent: children 0 to 2 and 3 to 4 give {0, 1, 2, 0, 1}.
      for (int32_t c = first; c < end; ++c) t[c] = c - first;
    }
    s.tables.push_back(t);
  }
  // The pointers come from the stored tables, since t was copied into them and is gone after each
  // pass.
  for (auto& t : s.tables) s.T.push_back(t.data());
  s.T.push_back(nullptr);
  return s;
}

TEST(FactSorting, WalkOrdersEveryLevelByTheFact) {
  std::mt19937 rng(2);
  auto cube_data = testing::random_cube_data(rng, 80, {4, 5}, 1);
  nucla::PTDirectSmartPtr<HyperCube> cube(testing::make_cube(cube_data));
  nucla::PTDirectSmartPtr<FactsRegistry> reg(new FactsRegistry(cube.get()));
  nucla::PTDirectSmartPtr<FactSet> set(new FactSet(reg.get()));
  FactDescriptor* sum = reg->add_basic_fact(0, agg_sum, nullptr);
  FactDescriptor* down = reg->add_derived_fact(sum->number, fam_rank, 4);
  set->set_fact_active(sum->number, true);
  set->set_fact_active(down->number, true);
  PermutationPtr p(new Permutation(set.get(), {0, 1}, {0, 1}, 128));
  for (bool by_rank : {false, true}) {
    // Each sorting starts from fresh identity tables, so the second result owes nothing to the
    // first.
    Sorted s = identity(*p, 2);
    std::unique_ptr<FactSorting> sorting;
    if (by_rank)
      sorting = std::make_unique<RankSorting>(static_cast<RankDescriptor*>(down), 16);
    else
      sorting = std::make_unique<FactSorting>(sum, 16);
    DPoint root(p.get(), -1, 0);
    sorting->walk(root, Group{p.get(), -1, 0}, s.T.data());
    for (int l = 0; l < 2; ++l) {
      const int32_t parents = l == 0 ? 1 : p->group_counts()[0];
      for (int32_t g = 0; g < parents; ++g) {
        auto [first, end] = p->children(l - 1, g);
        // Position k shows group first + offset: with first = 3 and a stored offset of 1, group 4
        // is read. Equal neighbours pass in both directions.
        std::vector<double> shown;
        for (int32_t k = 0; k < end - first; ++k)
          shown.push_back(sum->value_at(DPoint(p.get(), l, first + s.tables[l][first + k])));
        for (size_t k = 1; k < shown.size(); ++k) {
          if (by_rank)
            EXPECT_GE(shown[k - 1], shown[k]);  // a descending rank shows the largest first
          else
            EXPECT_LE(shown[k - 1], shown[k]);
        }
      }
    }
  }
}

TEST(FactSorting, OrderChildrenTouchesOnlyTheChildren) {
  auto cube_data = testing::CubeData{{3}, {{0, 1, 2}}, {{3, 1, 2}}};
  nucla::PTDirectSmartPtr<HyperCube> cube(testing::make_cube(cube_data));
  nucla::PTDirectSmartPtr<FactsRegistry> reg(new FactsRegistry(cube.get()));
  nucla::PTDirectSmartPtr<FactSet> set(new FactSet(reg.get()));
  FactDescriptor* sum = reg->add_basic_fact(0, agg_sum, nullptr);
  set->set_fact_active(sum->number, true);
  PermutationPtr p(new Permutation(set.get(), {0}, {0}, 128));
  FactSorting sorting(sum, 1);  // grows to the three children
  // The entries are moved as they stand, not renumbered: the sums 3, 1, 2 belong to 10, 11, 12, so
  // ascending order gives 11, 12, 10. The last two entries lie beyond the three children and must
  // survive.
  int32_t out[5] = {10, 11, 12, 99, 98};
  sorting.order_children(DPoint(p.get(), -1, 0), 0, 3, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 5), (std::vector<int32_t>{11, 12, 10, 99, 98}));
  // Ranks are indexed by child and start at zero: the sums 3, 1, 2 give 2, 0, 1. A remaining -1
  // would reveal a child that was never ranked.
  int32_t ranks[3] = {-1, -1, -1};
  Ranking::item_t items[3];
  FactRanking(sum, items).rank_children(DPoint(p.get(), -1, 0), ranks);
  EXPECT_EQ(std::vector<int32_t>(ranks, ranks + 3), (std::vector<int32_t>{2, 0, 1}));
}

}  // namespace
}  // namespace VXOLAP
