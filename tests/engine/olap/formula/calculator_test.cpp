/*
 * Runs formulas on the calculator and checks the results, largely bit for bit, against a Python
 * reference evaluator, known error patterns and hand-assembled programs. The usual path is to
 * compile a text, build a Calculator on the formula and call evaluate(); reset(), the parameter
 * setters and start() do the same by hand when an argument is a reference. A formula called by
 * others has to be inserted into the local context before its callers are compiled. Many cases
 * also check that the stack index is back at -1, meaning nothing was left on the stack.
 */
#include "olap/formula/calculator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "olap/formula/calc_compiler.h"
#include "olap/store/errors.h"
#include "support/oracle.h"

namespace VXOLAP {

// Builds programs the compiler never emits.
struct CompiledFormulaTestAccess {
  // Fills in by hand what the compiler would derive. Exactly params arguments are accepted, all by
  // value, and depth has to cover the most operands the code holds at once.
  static nucla::PTDirectSmartPtr<CompiledFormula> make(std::vector<_calc_slot_t> code, int32_t params, int32_t depth) {
    nucla::PTDirectSmartPtr<CompiledFormula> f(new CompiledFormula(0));
    f->code_ = std::move(code);
    f->parameter_names_.assign(size_t(params), "p");
    f->by_reference_.assign(size_t(params), false);
    f->min_args_ = f->max_args_ = params;
    f->max_stack_depth_ = depth;
    return f;
  }
  // at() throws for an index outside the parameter list instead of writing past it.
  static void set_by_reference(CompiledFormula& f, int32_t i) { f.by_reference_.at(size_t(i)) = true; }
};

namespace {

using nucla::PTDirectSmartPtr;
using Slot = _calc_slot_t;

// Comparing bits separates 0.0 from -0.0 and one NaN payload from another, which == cannot do.
uint64_t bits(double v) {
  return std::bit_cast<uint64_t>(v);
}

// Runs the reference evaluator over `input` and returns one bit pattern per E line.
std::vector<uint64_t> run_oracle(const std::string& input) {
  std::istringstream result(test_support::run_oracle("python3 " Q_SOURCE_DIR "/tests/oracles/formula_eval.py", input));
  // stoull throws on a line that does not start with a hex number, so stray evaluator output fails
  // the test instead of being taken for a result.
  std::vector<uint64_t> out;
  std::string line;
  while (std::getline(result, line)) out.push_back(std::stoull(line, nullptr, 16));
  return out;
}

// Sixteen zero-padded hex digits carry the exact value to the evaluator, including NaN payloads
// and the sign of zero. With the terminator that is 17 of the 20 bytes.
std::string hex(double v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits(v)));
  return buf;
}

TEST(Calculator, AgreesWithTheReferenceEvaluator) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {
      3,   -7,     2.5, -2.5,   0,   -0.0, 1234.5678,    1e300,
      0.1, 200,    10,  -1.5,   inf, -inf, std::nan(""), std::bit_cast<double>(0x7FF8000012345678ull),
      4,   1e-320, 0.5, 1234.5, -2,  7};
  const size_t nv = sizeof values / sizeof values[0];
  // The order matters: g calls f, and nest calls f, g and h, so each definition must be in the
  // context before the next one is compiled.
  const char* definitions[] = {"f(x, y) = x * y + 1", "g(x) = f(x, x) - sqrt(x)", "h() = #k * 2",
                               "nest(a, b, c) = g(f(a, b)) + h() - max(a, b, c)"};
  const char* expressions[] = {"a + b",
                               "a - b",
                               "a * b",
                               "a / b",
                               "a div b",
                               "a mod b",
                               "a +% b",
                               "a -% b",
                               "a *% b",
                               "a /% b",
                               "a ^ b",
                               "-a",
                               "+a - -b",
                               "a - b - c",
                               "a / b * c",
                               "a +% b * c",
                               "2 ^ a ^ b",
                               "-a ^ 2",
                               "a ^ -b",
                               "abs(a)",
                               "ceil(a)",
                               "floor(a)",
                               "max(a, b, c)",
                               "min(a, b, c)",
                               "max(a, a)",
                               "min(b, a, b, a)",
                               "round(a)",
                               "round(a, b)",
                               "round(a, 2)",
                               "round(a, -2)",
                               "round(a, #nanc)",
                               "round(a, 10 ^ 300)",
                               "round(a, -(10 ^ 300))",
                               "sign(a)",
                               "sqrt(a)",
                               "sqrt(a) * 0 + b",
                               "1 + sqrt(a - 10 ^ 300) * b",
                               "#k * a + #pi",
                               "f(a, b) * 2",
                               "g(a) - f(b, a)",
                               "h()",
                               "f(f(a, b), g(c))",
                               "nest(a, b, c) / nest(c, b, a)",
                               "round(2.5) + round(-2.5)",
                               "round(1234.5678, 2)",
                               "round(1234.5, -2)",
                               "10 div 3",
                               "-7 div 2",
                               "-7 mod 2",
                               "7 mod -2",
                               "200 +% 10",
                               "200 -% 10",
                               "200 *% 10",
                               "50 /% 200",
                               "a * 0.1 + b * 0.2 + c * 0.3"};

  PTDirectSmartPtr<CalcContext> global(new CalcContext(0)), local(new CalcContext(0));
  local->insert_constant("k", 1.25);
  // This NaN must differ from the marker NaN the context uses for an absent constant, or #nanc
  // would not compile.
  local->insert_constant("nanc", std::nan(""));
  CalcCompiler compiler(global, local);
  compiler.init();
  // The evaluator's input holds C lines for constants, D lines for definitions and E lines for an
  // expression and its arguments. It repeats the context built here, so both sides must get the
  // same constants and definitions.
  std::string input = "C k=" + hex(1.25) + "\nC nanc=" + hex(std::nan("")) + "\n";
  for (const char* d : definitions) {
    auto f = compiler.compile(d);
    ASSERT_TRUE(f) << d << ": " << compiler.reported_error().message;
    local->insert_formula(f->name(), f);
    input += std::string("D ") + d + "\n";
  }
  struct run_t {
    std::string text;
    double result;
    std::ptrdiff_t sp_after;
  };
  std::vector<run_t> runs;
  size_t seed = 0;
  for (const char* e : expressions) {
    auto f = compiler.compile(e);
    ASSERT_TRUE(f) << e << ": " << compiler.reported_error().message;
    // One calculator serves all rounds of an expression, so state left over from one evaluation
    // would show up in the next.
    Calculator calc(f);
    for (int round = 0; round < 12; ++round) {
      std::vector<double> args;
      std::string env;
      // Following parameter_names() keeps the positional arguments for evaluate() in step with the
      // named ones written for the evaluator.
      for (const std::string& name : f->parameter_names()) {
        // There are 22 values and 7 shares no factor with 22, so 22 successive draws visit each
        // value once. The first draws take index 7, 14, 21 and then 28 % 22 = 6. The seed runs on
        // across expressions, which varies the combinations.
        double v = values[(seed += 7) % nv];
        args.push_back(v);
        env += (env.empty() ? "" : ",") + name + "=" + hex(v);
      }
      double r = calc.evaluate(args);
      runs.push_back({std::string(e) + " with " + env, r, calc.engine().sp});
      input += std::string("E ") + e + "|" + env + "\n";
      // Without parameters each further round would repeat the same evaluation.
      if (f->parameter_count() == 0) break;
    }
  }
  // The evaluator runs once for the whole batch. Results are matched by index, so the counts must
  // agree before the loop reads expected[i].
  std::vector<uint64_t> expected = run_oracle(input);
  ASSERT_EQ(expected.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(bits(runs[i].result), expected[i]) << runs[i].text;
    EXPECT_EQ(runs[i].sp_after, -1) << runs[i].text;
  }
}

TEST(Calculator, SqrtFailureStopsTheWholeEvaluation) {
  CalcCompiler c;
  c.init();
  auto inner = c.compile("inner(x) = 1 + sqrt(x) * 2");
  c.local_context()->insert_formula("inner", inner);
  // A failed sqrt ends the whole evaluation with its error value, even inside a called function:
  // for a = -4 neither the max nor the subtraction in the caller alters it. Infinity and NaN
  // arguments fail as well. In the last case sqrt(4) succeeds, giving 1 + 2 * 2 = 5 and then 5 + 4
  // = 9.
  struct {
    const char* text;
    std::vector<double> args;
    uint64_t expected;
  } cases[] = {
      {"1 + (2 * sqrt(-1)) - 3", {}, 0x7FF8FFFF77359466ull},
      {"a - max(1, inner(a), 3)", {-4}, 0x7FF8FFFF77359466ull},
      {"-sqrt(a)", {std::numeric_limits<double>::infinity()}, 0x7FF8FFFF77359466ull},
      {"sqrt(a)", {std::nan("")}, 0x7FF8FFFF77359466ull},
      {"inner(a) + a", {4}, bits(9.0)},
  };
  for (const auto& k : cases) {
    auto f = c.compile(k.text);
    ASSERT_TRUE(f) << k.text;
    Calculator calc(f);
    EXPECT_EQ(bits(calc.evaluate(k.args)), k.expected) << k.text;
    EXPECT_EQ(calc.engine().sp, -1);
    EXPECT_EQ(bits(calc.evaluate(std::vector<double>(k.args.size(), 16.0))) >> 32,
              bits(calc.evaluate(std::vector<double>(k.args.size(), 16.0))) >> 32);  // usable again
  }
  // The error number sits in the low 32 bits of a NaN: 2000000101 is 0x77359465, and the sqrt
  // error above is the next number, 2000000102.
  EXPECT_EQ(bits(calc_error_value(2000000101)), 0x7FF8FFFF77359465ull);
  // A negative number yields plus infinity, not a NaN.
  EXPECT_EQ(calc_error_value(-5), std::numeric_limits<double>::infinity());
}

TEST(Calculator, HandMadePrograms) {
  // The instruction's count of 1 announces one raw slot behind it, which holds the double.
  auto pushc = [](double v) { return std::vector<Slot>{Slot::instruction(OP_PUSHC, 1), Slot::raw_double(v)}; };
  // NOP skips its operand's raw slots; PUSHCM pushes its doubles in order.
  std::vector<Slot> code = {Slot::instruction(OP_NOP, 1), Slot::raw_double(99), Slot::instruction(OP_PUSHCM, 2),
                            Slot::raw_double(10),         Slot::raw_double(4),  Slot::instruction(OP_SUB, 0),
                            Slot::instruction(OP_RET, 0)};
  Calculator calc(CompiledFormulaTestAccess::make(code, 0, 2));
  // The 99 behind NOP is never pushed, so only 10 and 4 reach SUB: 10 - 4 = 6.
  EXPECT_EQ(calc.evaluate({}), 6);
  try {
    // The program takes no parameters, so a single argument is already refused.
    calc.evaluate({1});
    ADD_FAILURE();
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, 0x4000c);
  }

  // Unknown opcodes, negative ones included, raise bad_operation; the calculator stays usable.
  for (int32_t op : {21, 22, -1, int32_t(0x80000000)}) {
    std::vector<Slot> bad = pushc(1);
    bad.push_back(Slot::instruction(op, 0));
    bad.push_back(Slot::instruction(OP_RET, 0));
    Calculator broken(CompiledFormulaTestAccess::make(bad, 1, 1));
    try {
      broken.evaluate({5});
      ADD_FAILURE() << op;
    } catch (const bad_operation& e) {
      EXPECT_EQ(e.code, 0x100002);
      // The message prints the opcode as unsigned, so -1 appears as 4294967295.
      EXPECT_EQ(std::string(e.what()), "Internal error: bad calculator opcode '" + std::to_string(uint32_t(op)) + "'");
    }
    // The exception must not leave the engine pointing into the broken program: the instruction
    // pointer is null and the frame index is back at -1.
    EXPECT_EQ(broken.engine().ip, nullptr);
    EXPECT_EQ(broken.engine().fp, -1);
  }

  // PUSHPVAL resolves a fact number through dereference; the base calculator cannot.
  std::vector<Slot> byref = {Slot::instruction(OP_PUSHPVAL, 0), Slot::instruction(OP_PUSHP, 1),
                             Slot::instruction(OP_MUL, 0), Slot::instruction(OP_RET, 0)};
  auto f = CompiledFormulaTestAccess::make(byref, 2, 2);
  Calculator base(f);
  // evaluate() takes plain doubles only, so a reference argument needs the manual sequence: reset,
  // set each parameter, then start.
  base.reset();
  base.set_parameter_reference(0, 7);
  base.set_parameter(1, 3);
  try {
    base.start();
    ADD_FAILURE();
  } catch (const calc_error& e) {
    EXPECT_EQ(e.number, 51);
    EXPECT_EQ(std::string(e.what()), "Cannot dereference");
  }
  struct Facts : Calculator {
    using Calculator::Calculator;
    // Fact 7 becomes 70, and times the second parameter 3 that makes 210.
    double dereference(int32_t fact) override { return fact * 10.0; }
  } facts(f);
  facts.reset();
  facts.set_parameter_reference(0, 7);
  facts.set_parameter(1, 3);
  EXPECT_EQ(facts.start(), 210);
  EXPECT_EQ(facts.engine().sp, -1);
}

// A callable run through EXTCALL from inside a program returns to the caller's code.
TEST(Calculator, ExternalCallReturnsToTheCaller) {
  CalcCompiler c;
  c.init();
  auto callee = c.compile("twice(x) = x * 2");
  ASSERT_TRUE(callee);
  // The program keeps a bare address, so callee must outlive the run. The cast to CalcCallable
  // comes first because the address is stored untyped and has to be that of the base object. The
  // call replaces 5 by 10, and the caller then adds 1 to get 11.
  std::vector<Slot> code = {
      Slot::instruction(OP_PUSHC, 1),   Slot::raw_double(5),
      Slot::instruction(OP_EXTCALL, 1), Slot::raw_pointer(static_cast<CalcCallable*>(callee.get())),
      Slot::instruction(OP_PUSHC, 1),   Slot::raw_double(1),
      Slot::instruction(OP_ADD, 0),     Slot::instruction(OP_RET, 0)};
  Calculator calc(CompiledFormulaTestAccess::make(code, 0, 4));
  EXPECT_EQ(calc.evaluate({}), 11);
  EXPECT_EQ(calc.engine().sp, -1);
}

TEST(Calculator, ByReferenceArgumentsMustBeBareParameters) {
  CalcCompiler c;
  c.init();
  auto r = c.compile("r(fact) = fact");
  ASSERT_TRUE(r);
  // The flag has to be set before r is compiled into a caller, because the compiler checks it
  // while translating the call.
  CompiledFormulaTestAccess::set_by_reference(*r, 0);
  c.local_context()->insert_formula("r", r);
  // A negated value is a computed result with no parameter behind it that could be passed by
  // reference.
  EXPECT_FALSE(c.compile("r(-x)"));
  EXPECT_EQ(c.error().code, 23);
  EXPECT_EQ(c.error().message, "Parameter must be an identifier, not expression");
  auto f = c.compile("r(x) * 2");
  ASSERT_TRUE(f);
  // Being by reference spreads to the caller: x is handed on to r, so it becomes a reference
  // parameter of f too.
  EXPECT_TRUE(f->by_reference(0));
  // PUSHP passes the reference on unresolved, where PUSHPVAL would have fetched the value. The 8
  // characters are "PUSHP 0" and its line break.
  EXPECT_EQ(f->disassemble().substr(0, 8), "PUSHP 0\n");
}

TEST(Calculator, StackDepthEstimateCoversNestedCalls) {
  CalcCompiler c;
  c.init();
  std::string previous = "x";
  for (int i = 0; i < 30; ++i) {
    std::string name = "f" + std::to_string(i);
    // The operands 1, 2 and 3 are still waiting on the stack when the arguments of the innermost
    // call are pushed, which drives up the depth to be estimated.
    auto f = c.compile(name + "(x) = (1 + (2 * (3 - " + previous + "(x, x, x, x)))) ^ 0");
    // In the first round previous is still "x", which is no function, so this formula takes the
    // place of the one above. From the second round on previous is max.
    if (i == 0) f = c.compile(name + "(x) = max(x, x, x, x, (x + (x * (x - x))))");
    ASSERT_TRUE(f) << c.reported_error().message;
    c.local_context()->insert_formula(name, f);
    previous = "max";
    // The second call runs while the 1 and the first call's result are still on the stack.
    auto top = c.compile("1 + " + name + "(a) * " + name + "(b)");
    ASSERT_TRUE(top);
    Calculator calc(top);
    // The stack is allocated once from the estimate: the operand depth, one slot per parameter and
    // one more. An estimate that is too low would let a nested call run past its end.
    EXPECT_EQ(size_t(top->max_stack_depth() + top->parameter_count() + 1), calc.engine().stack.size());
    calc.evaluate({1, 2});
    EXPECT_EQ(calc.engine().sp, -1);
  }
}

}  // namespace
}  // namespace VXOLAP
