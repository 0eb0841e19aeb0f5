/*
 * Checks facts whose value comes from a compiled formula over other facts. Basic facts are
 * registered first, then a formula is bound to their numbers, and the result is switched on in a
 * fact set and read through a permutation, with SQL over the same records as the reference.
 * Further tests cover when a registration reuses an existing fact, which bindings are refused, and
 * how infinities are classified.
 */
#include "olap/facts/calculated_fact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/cube_world.h"
#include "support/expect_error.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/formula/calc_compiler.h"
#include "olap/query/permutation.h"
#include "olap/store/errors.h"

namespace VXOLAP {
namespace {

using test_support::error_code_of;

using testing::Sql;

// Compiles formulas against the shared global context and a local one of its own. local is
// declared before compiler because members initialize in declaration order and the compiler is
// built from it.
struct Formulas {
  nucla::PTDirectSmartPtr<CalcContext> local{new CalcContext()};
  FormulaCompiler compiler{global_calc_context(), local};
  Formulas() { compiler.init(); }
  nucla::PTDirectSmartPtr<CompiledFormula> compile(const std::string& text) {
    auto f = compiler.compile(text);
    // A text that does not compile marks the test as failed with the compiler's message, and the
    // null result still goes back to the caller.
    if (!f) ADD_FAILURE() << text << ": " << compiler.reported_error().message;
    return f;
  }
};

TEST(CalculatedFact, FormulaRunsOnTheSubtotalsOfItsParameters) {
  std::mt19937 rng(9);
  auto cube_data = testing::random_cube_data(rng, 60, {3, 4}, 2);
  for (auto& v : cube_data.facts[1]) v = std::fabs(v) + 1;  // a divisor without zeros
  Sql sql(cube_data);
  nucla::PTDirectSmartPtr<HyperCube> cube(testing::make_cube(cube_data));
  nucla::PTDirectSmartPtr<FactsRegistry> reg(new FactsRegistry(cube.get()));
  const int a = reg->add_basic_fact(0, agg_sum, nullptr)->number;
  const int b = reg->add_basic_fact(1, agg_sum, nullptr)->number;
  Formulas f;
  f.local->insert_constant("k", 10);
  // half has to be in the local context before the next compilation, because function names are
  // resolved while compiling.
  f.local->insert_formula("half", f.compile("half(x) = x / 2"));
  auto ratio = f.compile("half(a) / b * #k");
  // The numbers bind to the formula's parameters by position, and these are numbered by first
  // appearance: a is 0 and b is 1.
  const int calc = add_calculated_fact(*reg, ratio, {a, b}, false)->number;
  nucla::PTDirectSmartPtr<FactSet> set(new FactSet(reg.get()));
  set->set_fact_active(calc, true);
  EXPECT_EQ(set->counter(a), -1);  // its parameters came into use
  EXPECT_EQ(set->counter(b), -1);
  PermutationPtr p(new Permutation(set.get(), {0, 1}, {0, 1}, 128));
  FactDescriptor* fact = reg->fact(calc);
  auto rows = sql.rows("SELECT d0, SUM(f0), SUM(f1) FROM r GROUP BY d0 ORDER BY d0");
  // The formula is applied to the group sums, not summed over records. For records (2, 1) and (4,
  // 2) a group gives 6 / 2 / 3 * 10 = 10, while adding up the per-record results would give 20.
  for (size_t g = 0; g < rows.size(); ++g)
    EXPECT_NEAR(fact->value_at(DPoint(p.get(), 0, static_cast<int32_t>(g))), rows[g][1] / 2 / rows[g][2] * 10, 1e-9);
  const double root = fact->value_at(DPoint(p.get(), -1, 0));
  EXPECT_NEAR(root, sql.value("SELECT SUM(f0) / 2 / SUM(f1) * 10 FROM r"), 1e-9);
  // Without its parameters in use the formula cannot read them.
  set->set_fact_active(calc, false);
  // Only a is in use now, so reading the formula fails on b, which is fact number 1.
  set->set_fact_active(a, true);
  try {
    fact->value_at(DPoint(p.get(), -1, 0));
    ADD_FAILURE();
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, 0x40004);
    EXPECT_STREQ(e.what(), "There is no fact number '1' in the factset");
  }
}

TEST(CalculatedFact, RegistrationRules) {
  nucla::PTDirectSmartPtr<HyperCube> cube(testing::make_cube(testing::CubeData{{2}, {{0, 1}}, {{1, 2}, {3, 4}}}));
  nucla::PTDirectSmartPtr<FactsRegistry> reg(new FactsRegistry(cube.get()));
  const int a = reg->add_basic_fact(0, agg_sum, nullptr)->number;
  const int b = reg->add_basic_fact(1, agg_sum, nullptr)->number;
  Formulas f;
  auto sum = f.compile("x + y");
  const int first = add_calculated_fact(*reg, sum, {a, b}, false)->number;
  // A registration is recognized by the formula object together with the ordered parameter list.
  // Swapped parameters, or the same text compiled again, make a new fact.
  EXPECT_EQ(add_calculated_fact(*reg, sum, {a, b}, false)->number, first);
  EXPECT_NE(add_calculated_fact(*reg, sum, {b, a}, false)->number, first);
  EXPECT_NE(add_calculated_fact(*reg, f.compile("x + y"), {a, b}, false)->number, first);  // another formula
  FactDescriptor* fact = reg->fact(first);
  EXPECT_EQ(fact->flags, FactDescriptor::kDerived);
  EXPECT_EQ(fact->source, -1);
  EXPECT_EQ(fact->dependencies(), (std::vector<int32_t>{a, b}));
  EXPECT_EQ(fact->depth(), 0);
  const int before = reg->count();
  // The number of facts has to equal the formula's two parameters, and each has to exist in the
  // registry. A parameter of -1 is refused with a different exception type.
  EXPECT_EQ(error_code_of<olap_exception>([&] { add_calculated_fact(*reg, sum, {a}, false); }), 0x4000c);
  EXPECT_EQ(error_code_of<olap_exception>([&] { add_calculated_fact(*reg, sum, {a, b, a}, false); }), 0x4000c);
  EXPECT_EQ(error_code_of<olap_exception>([&] { add_calculated_fact(*reg, sum, {a, 77}, false); }), 0x40004);
  try {
    add_calculated_fact(*reg, sum, {a, -1}, false);
    ADD_FAILURE();
  } catch (const calc_error& e) {
    EXPECT_EQ(e.number, 51);
    EXPECT_STREQ(e.what(), "Attempt to pass 'self' by value");
  }
  EXPECT_EQ(reg->count(), before);
}

TEST(CalculatedFact, InfinitySign) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(infinity_sign(-inf), -1);
  EXPECT_EQ(infinity_sign(inf), 1);
  EXPECT_EQ(infinity_sign(0.0), 0);
  EXPECT_EQ(infinity_sign(std::nan("")), 0);
  // A large finite value still counts as no infinity.
  EXPECT_EQ(infinity_sign(1e308), 0);
}

}  // namespace
}  // namespace VXOLAP
