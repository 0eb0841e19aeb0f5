/*
 * Puts permutations and facts of small random cubes through random operations and compares the
 * results with SQL over the same records. Each round builds one root permutation, and twelve steps
 * then derive, filter, cut out or switch facts. The accumulated filters are kept beside the
 * permutations, so the WHERE clause and every permutation in the list must describe the same
 * records after each step. The generator has a fixed seed, so a failing sequence repeats.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/cube_world.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/permutation.h"
namespace VXOLAP {
namespace {

// Random sequences of derivations, filters (shared by every permutation, as a slice applies them), cut-outs
// and fact switches: every permutation keeps the SQL total of the records its filters leave, every fact can be
// read at every group, and every group is found again by its coordinates.
TEST(Permutation, RandomSequencesOfOperationsStayConsistent) {
  std::mt19937 rng(99);
  for (int round = 0; round < 30; ++round) {
    auto cube_data = testing::random_cube_data(rng, 5 + rng() % 60, {2, 3, 4, 2}, 1);
    nucla::PTDirectSmartPtr<HyperCube> cube(testing::make_cube(cube_data));
    nucla::PTDirectSmartPtr<FactsRegistry> reg(new FactsRegistry(cube.get()));
    nucla::PTDirectSmartPtr<FactSet> set(new FactSet(reg.get()));
    int s = reg->add_basic_fact(0, agg_sum, nullptr)->number;
    int l = reg->add_basic_fact(0, agg_last, nullptr)->number;
    int a = reg->add_derived_fact(s, fam_avg, 0)->number;
    int r = reg->add_derived_fact(s, fam_rank, 0)->number;
    int c = reg->add_derived_fact(-1, fam_count, 2)->number;
    for (int f : {s, l, a, r, c}) set->set_fact_active(f, true);
    testing::Sql sql(cube_data);
    std::vector<PermutationPtr> perms;
    std::vector<int32_t> all{0, 1, 2, 3};
    std::vector<int32_t> g{0, 1, 2, 3};
    std::shuffle(g.begin(), g.end(), rng);
    g.resize(2 + rng() % 3);
    std::vector<int32_t> o = g;
    // The order is a leading part of the grouping: g = {2, 0, 3} gives {2}, {2, 0} or {2, 0, 3}.
    o.resize(1 + rng() % g.size());
    perms.emplace_back(new Permutation(set.get(), o, g, 128));
    std::vector<nucla::bitarray> filters(4);
    for (int step = 0; step < 12; ++step) {
      int op = rng() % 4;
      PermutationPtr base = perms[rng() % perms.size()];
      if (op == 0) {
        std::vector<int32_t> o2 = base->grouping();
        std::shuffle(o2.begin(), o2.end(), rng);
        o2.resize(1 + rng() % o2.size());
        // No filter is set here, so the new permutation must take the current ones from its base,
        // or its total would miss the SQL sum below.
        perms.emplace_back(new Permutation(base.get(), o2, 128));
      } else if (op == 1) {
        int32_t d = rng() % 4;
        // A set bit excludes a member, and b replaces the dimension's earlier filter. With two
        // members both bits are set one time in nine, which leaves no records at all.
        nucla::bitarray b(cube_data.counts[d]);
        for (int i = 0; i < cube_data.counts[d]; ++i)
          if (rng() % 3 == 0) b.set(i);
        filters[d] = b;
        for (auto& p : perms) p->set_dim_filter(d, b);
      } else if (op == 2 && base->group_counts().size() && base->group_counts()[0] > 0 && base->cell_level() > 0) {
        std::vector<int32_t> o2 = base->grouping();
        std::shuffle(o2.begin(), o2.end(), rng);
        o2.resize(1);
        // The cut-out covers a single group of level 0, so it stays out of perms, whose totals
        // must match the whole filtered cube.
        PermutationPtr cut(new Permutation(Group{base.get(), 0, int32_t(rng() % base->group_counts()[0])}, o2, 128));
        for (int f : {s, l, a, r, c}) reg->fact(f)->value_at(DPoint(cut.get(), -1, 0));
      } else if (op == 3) {
        int f = std::vector<int>{s, l, a, r, c}[rng() % 5];
        // Every fact is active between steps, so this call switches f off and the next one on
        // again, ready for the reads below.
        set->set_fact_active(f, !set->is_active(f));
        set->set_fact_active(f, true);
      }
      std::string where = " WHERE 1";
      for (int d = 0; d < 4; ++d)
        for (int i = 0; i < filters[d].size(); ++i)
          if (filters[d].test(i)) where += " AND d" + std::to_string(d) + "<>" + std::to_string(i);
      // TOTAL gives 0 where SUM would give NULL, so the comparison also holds when the filters
      // leave no record.
      double n = sql.value("SELECT COUNT(*) FROM r" + where), sum = sql.value("SELECT TOTAL(f0) FROM r" + where);
      for (auto& p : perms) {
        ASSERT_NEAR(reg->fact(s)->value_at(DPoint(p.get(), -1, 0)), sum, 1e-9);
        for (int32_t k = 0; k < (int32_t)p->order().size(); ++k)
          for (int32_t gi = 0; gi < p->group_counts()[k]; ++gi) {
            DPoint pt(p.get(), k, gi);
            for (int f : {s, l, a, r, c}) reg->fact(f)->value_at(pt);
            auto co = pt.coordinates(true);
            ASSERT_EQ(p->point(co, true).group, gi);
          }
        // The guard keeps the index of the last visible cell from becoming -1.
        if (p->visible_cells() > 0) {
          ASSERT_GE(reg->fact(c)->value_at(DPoint(p.get(), p->cell_level(), p->visible_cells() - 1)), 1);
        }
      }
      if (n == 0) continue;
      for (auto& p : perms) ASSERT_GT(p->visible_cells(), 0);
    }
  }
}

}  // namespace
}  // namespace VXOLAP
