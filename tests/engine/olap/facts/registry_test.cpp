/*
 * Checks the bookkeeping around facts: the registry that creates and numbers them, and the fact
 * set that tracks which are in use. Creating a fact with an equivalent specification returns the
 * existing number. Switching a fact on also brings its dependencies into use, and attached clients
 * hear of the facts that enter or leave use. Small helper classes supply facts with freely chosen
 * dependencies and a client that logs its notifications.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/cube_world.h"
#include "support/expect_error.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/errors.h"

namespace VXOLAP {
namespace {

using test_support::error_code_of;

using testing::CubeData;

// Two dimensions with 2 and 3 members, two fact columns and three records, at the coordinates (0,
// 0), (1, 1) and (1, 2).
nucla::PTDirectSmartPtr<HyperCube> small_cube() {
  return testing::make_cube(CubeData{{2, 3}, {{0, 1, 1}, {0, 1, 2}}, {{1, 2, 3}, {4, 5, 6}}});
}

// The name is written as adjacent literals because a hex escape takes in every hex digit after it:
// joined up, \x01 followed by B would become the single character 0x1B.
TEST(FactInfo, HashFollowsTheWordSequenceHash) {
  // Expected values computed once with Python (ELF hash over the name bytes, multiplier 1000003 on 32 bits).
  EXPECT_EQ((fact_info_t{2, 1, nullptr, 0,
                         std::string("\x01"
                                     "B\x02"
                                     "A")}
                 .hash()),
            0xba2ba952u);
  EXPECT_EQ((fact_info_t{-1, 2, nullptr, 2, std::string()}.hash()), 0xe7c1eec1u);
}

TEST(FactsRegistry, SignaturesMakeCreationIdempotent) {
  nucla::PTDirectSmartPtr<FactsRegistry> r(new FactsRegistry(small_cube().get()));
  // An entry with dimension -1 ends the list, so whatever follows it has no effect.
  const std::vector<dim_aggregator_t> max_on_1{{1, agg_max}, {-1, 0}};
  const std::vector<dim_aggregator_t> sum_on_1{{1, agg_sum}, {-1, 0}, {0, agg_max}};  // stops at -1
  const std::vector<dim_aggregator_t> beyond{{5, agg_max}, {-1, 0}};                  // no such dimension
  const int s = r->add_basic_fact(0, agg_sum, nullptr)->number;
  // Giving dimension 1 the aggregator that is already the default changes nothing, so the
  // signature equals that of a fact without a list. The same holds for an entry on dimension 5,
  // which this cube lacks.
  EXPECT_EQ(r->add_basic_fact(0, agg_sum, &sum_on_1)->number, s);
  EXPECT_EQ(r->add_basic_fact(0, agg_sum, &beyond)->number, s);
  const int m = r->add_basic_fact(0, agg_sum, &max_on_1)->number;
  EXPECT_NE(m, s);
  EXPECT_NE(r->add_basic_fact(1, agg_sum, nullptr)->number, s);
  const int avg = r->add_derived_fact(s, fam_avg, 0)->number;
  EXPECT_EQ(r->add_derived_fact(s, fam_avg, 0)->number, avg);
  EXPECT_EQ(r->add_derived_fact(s, fam_avg, 8)->number, avg);  // only the option bits count
  // Option 2 makes the statistic hierarchical, which changes both the flags and the depth: 1 here,
  // against 128 for the plain average.
  const int avg_h = r->add_derived_fact(s, fam_avg, 2)->number;
  EXPECT_NE(avg_h, avg);
  EXPECT_EQ(r->fact(avg_h)->flags, FactDescriptor::kHierarchical | FactDescriptor::kDerived);
  EXPECT_EQ(r->fact(avg)->flags, FactDescriptor::kDerived | FactDescriptor::kPlain);
  EXPECT_EQ(r->fact(avg)->depth(), 128);
  EXPECT_EQ(r->fact(avg_h)->depth(), 1);
  const int count = r->add_derived_fact(-1, fam_count, 0)->number;
  EXPECT_EQ(r->add_derived_fact(7, fam_count, 0)->number, count);  // a count reads no base
  // Ranks: the ascending rank of a rank is itself; the descending rank of an ascending rank of x is the
  // descending rank of x.
  const int up = r->add_derived_fact(s, fam_rank, 0)->number;
  const int down = r->add_derived_fact(s, fam_rank, 4)->number;
  EXPECT_NE(up, down);
  EXPECT_EQ(r->add_derived_fact(up, fam_rank, 0)->number, up);
  EXPECT_EQ(r->add_derived_fact(up, fam_rank, 4)->number, down);
  // Reversing a descending rank gives the ascending one, so chains of ranks always collapse to one
  // of the two facts on s.
  EXPECT_EQ(r->add_derived_fact(down, fam_rank, 4)->number, up);
  EXPECT_EQ(r->add_derived_fact(s, fam_rank, 4)->number, down);
  const int before = r->count();
  EXPECT_EQ(error_code_of<olap_exception>([&] { r->add_derived_fact(99, fam_avg, 0); }), 0x40004);
  EXPECT_EQ(error_code_of<olap_exception>([&] { r->add_derived_fact(-1, fam_rank, 0); }), 0x40004);
  EXPECT_EQ(error_code_of<olap_exception>([&] { r->add_derived_fact(s, 3, 0); }), 0x10002);
  EXPECT_EQ(error_code_of<olap_exception>([&] { r->add_derived_fact(s, 13, 0); }), 0x10002);
  EXPECT_EQ(error_code_of<olap_exception>([&] { r->add_basic_fact(0, 0, nullptr); }), 0x10001);
  // Dimension 5 was ignored above, but 128 is refused outright.
  const std::vector<dim_aggregator_t> too_far{{128, agg_max}, {-1, 0}};
  std::string text;
  EXPECT_EQ(error_code_of<olap_exception>([&] { r->add_basic_fact(0, agg_last, &too_far); }, &text), 0x40005);
  EXPECT_EQ(text, "Invalid dimension number in the aggregator-per-dimension specification");
  EXPECT_EQ(r->count(), before);  // a failed creation leaves the registry unchanged
}

TEST(FactsRegistry, AggregatorsPerDimension) {
  nucla::PTDirectSmartPtr<FactsRegistry> r(new FactsRegistry(small_cube().get()));
  const std::vector<dim_aggregator_t> per{{0, agg_max}, {1, agg_last}, {-1, 0}};
  FactDescriptor* f = r->add_basic_fact(0, agg_min, &per);
  EXPECT_EQ(f->aggregator_of(0), agg_max);
  EXPECT_EQ(f->aggregator_of(1), agg_last);
  // Dimension 2 has no entry in the list and falls back to the default given at creation.
  EXPECT_EQ(f->aggregator_of(2), agg_min);
  EXPECT_EQ(f->aggregator_of(-1), agg_min);  // the cell level uses the default
  EXPECT_EQ(f->aggregator_of(-2), agg_sum);  // records always sum
  EXPECT_EQ(error_code_of<olap_exception>([&] { f->aggregator_of(-4); }), 0x40005);
  EXPECT_EQ(error_code_of<olap_exception>([&] { f->aggregator_of(128); }), 0x40005);
}

// A fact with arbitrary dependencies, to build dependency graphs without formulas.
class Dependent : public FactDescriptor {
 public:
  // Passes -1 as the source, since such a fact reads no cube column of its own. Its value is a
  // constant 0, because these tests look only at dependencies and depths.
  Dependent(int32_t number, std::vector<int32_t> deps, int depth)
      : FactDescriptor(number, -1, kDerived, 0), deps_(std::move(deps)), depth_(depth) {}
  std::vector<int32_t> dependencies() const override { return deps_; }
  int depth() const override { return depth_; }
  double value(const DPoint&) const override { return 0; }

 private:
  std::vector<int32_t> deps_;
  int depth_;
};

// Registers a Dependent and returns its number. The count is read before registering because the
// new fact takes the next free number, and the name built from it gives each of these facts its
// own info.
int add_dependent(FactsRegistry& r, std::vector<int32_t> deps, int depth = 0) {
  const int n = r.count();
  fact_info_t info{-1, 0x101, nullptr, 0, "dep" + std::to_string(n)};
  r.register_fact(info, FactPtr(new Dependent(n, std::move(deps), depth)));
  return n;
}

// Logs each notification as a flag and a copy of the fact numbers, so that tests can compare them
// after the call has returned. The hook runs after logging, which means a call is on record even
// when its hook throws.
struct Recorder : FactSet::Client {
  std::vector<std::pair<bool, std::vector<int>>> calls;
  std::function<void()> hook;
  void facts_changed(bool added, FactSet::iterator first, FactSet::iterator last) override {
    std::vector<int> f;
    for (; first != last; ++first) f.push_back(*first);
    calls.emplace_back(added, f);
    if (hook) hook();
  }
};

TEST(FactSet, CountsUsesAndTellsClientsOnce) {
  nucla::PTDirectSmartPtr<FactsRegistry> r(new FactsRegistry(small_cube().get()));
  const int a = r->add_basic_fact(0, agg_sum, nullptr)->number;  // 0
  const int b = r->add_basic_fact(1, agg_sum, nullptr)->number;  // 1
  const int c = r->add_basic_fact(0, agg_max, nullptr)->number;  // 2
  const int calc = add_dependent(*r, {b, c});                    // 3: reads 1 and 2
  nucla::PTDirectSmartPtr<FactSet> set(new FactSet(r.get()));
  Recorder client;
  client.set_factset(set.get());
  // Attaching produces one call at once, even when no fact is in use and the list is empty.
  EXPECT_TRUE(client.calls.size() == 1 && client.calls[0].second.empty());
  EXPECT_TRUE(set->set_fact_active(calc, true));
  EXPECT_EQ(set->counter(calc), 1);
  // A negative counter means the fact is in use only as a dependency, and its size is the number
  // of facts that need it. A positive counter includes the explicit activation. So b is -1 here, 2
  // once it is also switched on itself, and 1 after calc is switched off.
  EXPECT_EQ(set->counter(b), -1);
  EXPECT_EQ(set->counter(c), -1);
  EXPECT_FALSE(set->is_active(b));
  EXPECT_TRUE(set->in_use(b));
  ASSERT_EQ(client.calls.size(), 2u);
  // The dependencies and the fact itself arrive in a single call, in ascending order of number.
  EXPECT_EQ(client.calls[1], std::make_pair(true, std::vector<int>{b, c, calc}));
  // Explicitly activating a fact already in use as a dependency: counter 2, nobody told.
  EXPECT_TRUE(set->set_fact_active(b, true));
  EXPECT_EQ(set->counter(b), 2);
  EXPECT_EQ(client.calls.size(), 2u);
  // The result is false when the explicit state does not change: b is already on, and a was never
  // on.
  EXPECT_FALSE(set->set_fact_active(b, true));
  EXPECT_FALSE(set->set_fact_active(a, false));
  // A late client learns every fact in use at once.
  Recorder late;
  late.set_factset(set.get());
  EXPECT_EQ(late.calls[0], std::make_pair(true, std::vector<int>{b, c, calc}));
  EXPECT_TRUE(set->set_fact_active(calc, false));
  EXPECT_EQ(set->counter(b), 1);
  EXPECT_EQ(set->counter(c), 0);
  // Only facts that really left use are listed. b stays out because its own activation still holds
  // it.
  EXPECT_EQ(client.calls.back(), std::make_pair(false, std::vector<int>{c, calc}));
  EXPECT_EQ(late.calls.size(), 2u);
  EXPECT_EQ(set->in_use_count(), 1);
  EXPECT_EQ(error_code_of<olap_exception>([&] { set->set_fact_active(64, true); }), 0x40004);
  EXPECT_EQ(error_code_of<olap_exception>([&] { set->set_fact_active(-1, true); }), 0x40004);
  EXPECT_EQ(error_code_of<olap_exception>([&] { set->set_fact_active(9, true); }), 0x40004);  // not in the registry
  EXPECT_THROW(FactSet(nullptr), std::runtime_error);
}

TEST(FactSet, DeepDependencyGraphsCountTransitionsNotPaths) {
  nucla::PTDirectSmartPtr<FactsRegistry> r(new FactsRegistry(small_cube().get()));
  int prev2 = r->add_basic_fact(0, agg_sum, nullptr)->number;
  int prev1 = r->add_basic_fact(1, agg_sum, nullptr)->number;
  // Each fact reads the two before it: 2^40 dependency paths lead to the first two facts.
  for (int i = 0; i < 40; ++i) {
    // The two basic facts have numbers 0 and 1, so the chain runs from 2 to 41 and ends with prev1
    // at 41.
    const int f = add_dependent(*r, {prev1, prev2});
    prev2 = prev1;
    prev1 = f;
  }
  nucla::PTDirectSmartPtr<FactSet> set(new FactSet(r.get()));
  // Walking every path would take far longer than a second. The limit holds only if a fact passes
  // the change on to its dependencies when it enters use, not each time another reader is counted.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(set->set_fact_active(prev1, true));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(set->in_use_count(), 42);
  // Stops before 41, the one fact switched on explicitly, whose counter is positive.
  for (int f = 0; f < 41; ++f) EXPECT_LT(set->counter(f), 0) << f;  // dependencies only, all of them in use
  EXPECT_TRUE(set->set_fact_active(prev1, false));
  EXPECT_EQ(set->in_use_count(), 0);
  for (int f = 0; f < 42; ++f) EXPECT_EQ(set->counter(f), 0) << f;
}

TEST(FactSet, MaxDepth) {
  nucla::PTDirectSmartPtr<FactsRegistry> r(new FactsRegistry(small_cube().get()));
  const int s = r->add_basic_fact(0, agg_sum, nullptr)->number;
  const int avg = r->add_derived_fact(s, fam_avg, 0)->number;
  const int avg_h = r->add_derived_fact(s, fam_avg, 2)->number;
  // The same dependency is listed twice on purpose: each mention adds its depth of 1.
  const int both = add_dependent(*r, {avg_h, avg_h}, 3);
  nucla::PTDirectSmartPtr<FactSet> set(new FactSet(r.get()));
  // An empty set reports -1, which keeps it distinct from a set holding only basic facts of depth
  // 0.
  EXPECT_EQ(set->max_depth(), -1);
  set->set_fact_active(s, true);
  EXPECT_EQ(set->max_depth(), 0);
  set->set_fact_active(both, true);
  EXPECT_EQ(set->max_depth(), 5);  // 3 + 1 + 1: the dependencies' depths add up
  set->set_fact_active(avg, true);
  // The result is the depth of avg alone, with nothing added from the 5 of the other active fact.
  EXPECT_EQ(set->max_depth(), 128);
}

TEST(FactSet, ClientsMayChangeTheListWhileTold) {
  nucla::PTDirectSmartPtr<FactsRegistry> r(new FactsRegistry(small_cube().get()));
  const int s = r->add_basic_fact(0, agg_sum, nullptr)->number;
  nucla::PTDirectSmartPtr<FactSet> set(new FactSet(r.get()));
  // Held by pointer so that a hook can destroy a client in the middle of a notification round.
  auto first = std::make_unique<Recorder>();
  auto second = std::make_unique<Recorder>();
  Recorder third, added;
  first->set_factset(set.get());
  second->set_factset(set.get());
  third.set_factset(set.get());
  // The first client destroys the second and attaches a new one, as a slice rebuilding its permutations does.
  first->hook = [&] {
    second.reset();
    added.set_factset(set.get());
  };
  EXPECT_TRUE(set->set_fact_active(s, true));
  EXPECT_EQ(first->calls.size(), 2u);
  // One call from attaching and one from the activation: removing the client ahead of it in the
  // list must not make the round skip this one.
  EXPECT_EQ(third.calls.size(), 2u);
  EXPECT_EQ(added.calls.size(), 1u);  // learned the fact when it attached, and is not told twice
  // Switching facts from inside a notification is refused.
  first->hook = [&] { set->set_fact_active(s, true); };
  // The inner call from the hook raises, and the exception passes out through the outer call.
  EXPECT_THROW(set->set_fact_active(s, false), internal_error);
  first->hook = nullptr;
  // True means the fact was off, so the switch-off that raised had already taken effect and the
  // set is still usable.
  EXPECT_TRUE(set->set_fact_active(s, true));
}

}  // namespace
}  // namespace VXOLAP
