/*
 * Checks the path from formula text to code and result. A text is compiled against a local and a
 * global context, which supply constants and functions, and yields either a formula or an error
 * record. The tests inspect the disassembly, evaluate through the calculator, and read errors by
 * code, message and token. They also cover constant folding, binding of called functions, nesting
 * limits, and very long or malformed input.
 */
#include "olap/formula/calc_compiler.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <string>

#include "olap/formula/calculator.h"
#include "olap/store/errors.h"

namespace VXOLAP {
namespace {

using nucla::PTDirectSmartPtr;

// A local context over its own global one, as the cube builds them.
struct Compiler {
  PTDirectSmartPtr<CalcContext> global{new CalcContext(0)};
  PTDirectSmartPtr<CalcContext> local{new CalcContext(0)};
  // Declared after the two contexts because it is built from them and members initialize in
  // declaration order.
  CalcCompiler compiler{global, local};
  Compiler() { compiler.init(); }

  PTDirectSmartPtr<CompiledFormula> compile(const std::string& text) { return compiler.compile(text); }
  // Compiles a function and inserts it under its declared name.
  void define(const std::string& text) {
    // The name from the header is inserted only after compiling succeeds, so a function cannot
    // find itself by name while its own body is compiled.
    auto f = compile(text);
    ASSERT_TRUE(f) << text << ": " << compiler.reported_error().message;
    local->insert_formula(f->name(), f);
  }
  // Returns either the disassembly or the error as one string, so that a table can list successes
  // and failures side by side.
  std::string code(const std::string& text) {
    auto f = compile(text);
    return f ? f->disassemble()
             : "error " + std::to_string(compiler.reported_error().code) + ": " + compiler.reported_error().message;
  }
};

TEST(CalcCompiler, ReferenceCompilations) {
  Compiler c;
  c.local->insert_constant("c", 4);

  auto f = c.compile("a * 2 + b");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->disassemble(), "PUSHP 0\nPUSHC 2\nMUL\nPUSHP 1\nADD\nRET\n");
  // Six instructions take seven words, because PUSHC carries its constant in a word of its own.
  EXPECT_EQ(f->code().size(), 7u);
  // a and 2 are on the stack together, MUL leaves one value, and b brings it back to two.
  EXPECT_EQ(f->max_stack_depth(), 2);
  EXPECT_EQ(f->parameter_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f->min_args(), 2);
  EXPECT_EQ(f->max_args(), 2);
  EXPECT_FALSE(f->is_lambda());
  EXPECT_EQ(f->name(), "");
  EXPECT_EQ(f->context_serial(), c.local->serial());
  EXPECT_EQ(Calculator(f).evaluate({3, 1}), 7);

  f = c.compile("f(x, y) = x + y");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->disassemble(), "PUSHP 0\nPUSHP 1\nADD\nRET\n");
  EXPECT_EQ(f->name(), "f");
  EXPECT_EQ(f->flags(), CompiledFormula::kLambda);
  EXPECT_EQ(f->parameter_names(), (std::vector<std::string>{"x", "y"}));

  // The constant c is 4 and is known while compiling, so 2 * 3 + 4 is folded into a single push.
  EXPECT_EQ(c.code("2 * 3 + #c"), "PUSHC 10\nRET\n");
  f = c.compile("max(a,1)");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->disassemble(), "PUSHP 0\nPUSHC 1\nBUILTIN 2 max\nRET\n");
  // The call to a built-in needs one slot more than its two arguments.
  EXPECT_EQ(f->max_stack_depth(), 3);

  f = c.compile("f() = 3");
  ASSERT_TRUE(f);
  // The header alone makes a formula a lambda, even with an empty parameter list and a constant
  // body.
  EXPECT_TRUE(f->is_lambda());
  EXPECT_EQ(f->parameter_count(), 0);
  EXPECT_EQ(f->disassemble(), "PUSHC 3\nRET\n");
}

TEST(CalcCompiler, NamesAndHeaders) {
  Compiler c;
  // Without a header, parameters are numbered by first appearance; with one, by their place in the
  // header, so c in g({a b}, c) is 1. Unary minus binds tighter than the power, so -2^2 is 4, and
  // powers group from the left: 2^3^2 is 8^2 = 64. In the percent chain 5 *% 2 gives 0.1 and 0.1
  // /% 4 gives 2.5.
  struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"a + a * b", "PUSHP 0\nPUSHP 0\nPUSHP 1\nMUL\nADD\nRET\n"},  // a name used twice is one parameter
      {"f(a, b + 1)", "error 17: Function is not found"},
      {"MAX(b, a) + Max(a, 2)", "PUSHP 0\nPUSHP 1\nBUILTIN 2 max\nPUSHP 1\nPUSHC 2\nBUILTIN 2 max\nADD\nRET\n"},
      {"f(f) = f * 2", "PUSHP 0\nPUSHC 2\nMUL\nRET\n"},
      {"g({a b}, c) = c - {a b}", "PUSHP 1\nPUSHP 0\nSUB\nRET\n"},
      {"f(div) = div", "error 9: parse error, unexpected DIV"},  // a header parameter, but a keyword in the body
      {"-2^2", "PUSHC 4\nRET\n"},
      {"2^3^2", "PUSHC 64\nRET\n"},
      {"2^-1", "PUSHC 0.5\nRET\n"},
      {"-x^2", "PUSHP 0\nNEG\nPUSHC 2\nPOW\nRET\n"},
      {"1 - 2 - 3", "PUSHC -4\nRET\n"},
      {"a - b * c ^ d", "PUSHP 0\nPUSHP 1\nPUSHP 2\nPUSHP 3\nPOW\nMUL\nSUB\nRET\n"},
      {"x +% 10 -% 5 *% 2 /% 4", "PUSHP 0\nPUSHC 10\nADDP\nPUSHC 2.5\nSUBP\nRET\n"},
      {"x div 2 mod 3", "PUSHP 0\nPUSHC 2\nDIVI\nPUSHC 3\nMOD\nRET\n"},
      {"--+-(1)", "PUSHC -1\nRET\n"},
      {"#PI", "PUSHC 3.1415926\nRET\n"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.code(k.text), k.code) << k.text;
}

TEST(CalcCompiler, CompileErrors) {
  Compiler c;
  // A NaN divisor known at compile time is reported as a division by zero, and this constant
  // supplies one.
  c.local->insert_constant("nanconst", std::nan(""));
  c.define("f(x) = x * 2");
  // The token is filled only for names that were not found. Arguments are handled before the
  // function around them, so nofunc(#nope) names the constant, and in x / 0 + #nope the division
  // on the left is reported first. A path of nine namespaces keeps eight in the token, which is
  // why i is missing before j.
  struct {
    const char* text;
    int code;
    const char* message;
    const char* token;
  } cases[] = {
      {"#nope", 17, "Constant is not found", "nope"},
      {"a.b(1)", 17, "Namespace is not found", "a.b"},
      {"a.b.#c", 17, "Namespace is not found", "a.b.c"},
      {"a.b.c.d.e.f.g.h.i.j(1)", 17, "Namespace is not found", "a.b.c.d.e.f.g.h.j"},
      {"n(k) = n(k - 1)", 17, "Function is not found", "n"},
      {"pi()", 17, "Function is not found", "pi"},
      {"#sqrt", 17, "Constant is not found", "sqrt"},
      {"nofunc(#nope)", 17, "Constant is not found", "nope"},
      {"x / 0", 20, "Division by zero", ""},
      {"x / (1 - 1)", 20, "Division by zero", ""},
      {"x mod 0", 20, "Division by zero", ""},
      {"x div 0", 20, "Division by zero", ""},
      {"x /% 0", 20, "Division by zero", ""},
      {"x / #nanconst", 20, "Division by zero", ""},
      {"1 / 0", 20, "Division by zero", ""},
      {"x / 0 + #nope", 20, "Division by zero", ""},
      {"max(1)", 21, "Too few parameters in call", ""},
      {"f()", 21, "Too few parameters in call", ""},
      {"sqrt(2, 3)", 22, "Too many parameters in call", ""},
      {"f(1, 2)", 22, "Too many parameters in call", ""},
      {"round(1, 2, 3)", 22, "Too many parameters in call", ""},
      {"g(x, x) = x", 24, "Duplicate parameter name", ""},
      {"g(x, y, x) = x", 24, "Duplicate parameter name", ""},
      {"g(x) = x + z", 25, "Unknown identifier", ""},
      {"g() = z", 25, "Unknown identifier", ""},
  };
  for (const auto& k : cases) {
    EXPECT_FALSE(c.compile(k.text)) << k.text;
    const calccomp_error_t& e = c.compiler.reported_error();
    EXPECT_EQ(e.code, k.code) << k.text;
    EXPECT_EQ(e.message, k.message) << k.text;
    EXPECT_EQ(e.token, k.token) << k.text;
    // These errors are not tied to a place in the text, so line, column and position stay 0.
    EXPECT_EQ(e.line + e.column + e.position, 0) << k.text;
  }
  // max has no upper limit; a user function shadows nothing it does not define.
  EXPECT_TRUE(c.compile("max(1, 2, 3, 4, 5, 6, 7, 8, 9, a)"));
  EXPECT_TRUE(c.compile("g(x) = f(x) * 2"));
}

TEST(CalcCompiler, ParseErrors) {
  Compiler c;
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"1 +", "parse error, unexpected $"},
      {"a.", "parse error, unexpected $, expecting IDENTIFIER or NAMED_CONSTANT"},
      // The default reductions of a classic LALR(1) parser detect these only where the end is expected.
      {"a.b", "parse error, unexpected $, expecting '.'"},
      {"1e5", "parse error, unexpected IDENTIFIER, expecting $"},
      {"4/*2*/2", "parse error, unexpected NUMBER, expecting $"},
      {"", "parse error, unexpected $"},
      {"2a", "parse error, unexpected IDENTIFIER, expecting $"},
      {"(1", "parse error, unexpected $"},
      {"1)", "parse error, unexpected ')', expecting $"},
      {"x = 1", "parse error, unexpected '=', expecting $"},
      {"1 + abs(2) = 3", "parse error, unexpected '=', expecting $"},
      {"(1 + 2", "parse error, unexpected $"},
      {"max(1, 2", "parse error, unexpected $, expecting ')' or ','"},
      {"f(a", "parse error, unexpected $"},
      {"1 + f(a, b) = 3", "parse error, unexpected LAST_PARAMETER"},
      {"f(a)=", "parse error, unexpected $"},
  };
  for (const auto& k : cases) {
    EXPECT_FALSE(c.compile(k.text)) << k.text;
    // With no lexical error behind it, the parser's error is also the one reported.
    EXPECT_EQ(c.compiler.error().code, 9) << k.text;
    EXPECT_EQ(c.compiler.error().message, k.message) << k.text;
    EXPECT_EQ(c.compiler.reported_error().code, 9) << k.text;
  }
}

TEST(CalcCompiler, LexicalErrorIsTheOneReported) {
  Compiler c;
  // The dot inside the braces is what the scanner rejects. It stands on the second line, which is
  // reported as 1 because lines count from zero.
  EXPECT_FALSE(c.compile("1 +\n {a.b}"));
  // error() gives the parser's view, a mere consequence, while reported_error() prefers the
  // scanner's cause.
  EXPECT_EQ(c.compiler.error().code, 9);
  EXPECT_EQ(c.compiler.error().message, "parse error, unexpected SCANERROR");
  const calccomp_error_t& e = c.compiler.reported_error();
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.token, ".");
  EXPECT_EQ(e.line, 1);
  // The next text starts clean.
  EXPECT_TRUE(c.compile("1"));
  // Compiling again clears the earlier error, and a code of 0 means there is none.
  EXPECT_EQ(c.compiler.reported_error().code, 0);
}

TEST(CalcCompiler, FunctionsBindAtCompileTime) {
  // Declared outside the block so that it survives the compiler and both contexts.
  PTDirectSmartPtr<CompiledFormula> f;
  {
    Compiler c;
    c.define("sq(x) = x * x");
    c.define("hyp(a, b) = sqrt(sq(a) + sq(b))");
    c.define("max(a, b) = a - b");  // shadows the built-in
    auto twice = c.compile("sq(p) + sq(q) + sq(p)");
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->dependencies().size(), 1u);  // one entry per distinct callee
    // The dependency is the very object held by the context, not a copy.
    EXPECT_EQ(twice->dependencies()[0].get(), c.local->function_at(c.local->lookup("sq")));
    f = c.compile("hyp(p, q) + max(p, q)");
    ASSERT_TRUE(f);
    // Only direct callees are listed: hyp and the user's max. sq is reached through hyp.
    EXPECT_EQ(f->dependencies().size(), 2u);
    // The user's max subtracts, so the result is 5 - 1 = 4. The built-in would have given 5 + 4 =
    // 9.
    EXPECT_EQ(Calculator(f).evaluate({3, 4}), 5 + (3 - 4));
  }
  // The functions outlive their context and compiler through the formulas that call them.
  EXPECT_EQ(Calculator(f).evaluate({6, 8}), 10 - 2);
}

// Folding uses the calculator's own arithmetic: a constant expression and the same expression over
// parameters give the same bits.
TEST(CalcCompiler, FoldedAndComputedValuesAreBitIdentical) {
  Compiler c;
  c.local->insert_constant("rate", 7.5);
  const double values[] = {200, 10, 0.1, 3, -7, 2, 1e308, 1e-310, -0.0, 0.3, 1.0 / 3};
  const char* ops[] = {"+", "-", "*", "/", "div", "mod", "+%", "-%", "*%", "/%", "^"};
  for (const char* op : ops) {
    for (double a : values) {
      for (double b : values) {
        char sa[40], sb[40];
        // 17 significant digits are enough to restore a double exactly, so the literal and the
        // parameter start from the same value.
        std::snprintf(sa, sizeof sa, "%.17g", std::fabs(a));
        std::snprintf(sb, sizeof sb, "%.17g", std::fabs(b));
        // The sign is written separately as a unary minus. signbit is needed for -0.0, which does
        // not compare as less than zero.
        std::string la = std::string(a < 0 || std::signbit(a) ? "-" : "") + sa;
        std::string lb = std::string(b < 0 || std::signbit(b) ? "-" : "") + sb;
        if (std::string(sa).find('e') != std::string::npos || std::string(sb).find('e') != std::string::npos)
          continue;  // literals have no exponent
        auto folded = c.compile("(" + la + ") " + op + " (" + lb + ")");
        // The only accepted reason for a refusal is a zero divisor, and -0.0 passes this check as
        // well because it compares equal to 0.
        if (!folded) {
          EXPECT_EQ(c.compiler.error().code, 20);
          EXPECT_EQ(b, 0);
          continue;
        }
        auto computed = c.compile("x " + std::string(op) + " y");
        ASSERT_TRUE(computed);
        // Three words are one PUSHC with its constant and a RET, which shows that the whole
        // expression was folded.
        ASSERT_EQ(folded->code().size(), 3u) << la << op << lb;
        double fv = Calculator(folded).evaluate({});
        double cv = Calculator(computed).evaluate({std::stod(la), std::stod(lb)});
        // Comparing bits tells 0.0 from -0.0 and accepts two identical NaN results, which == would
        // reject.
        EXPECT_EQ(std::bit_cast<uint64_t>(fv), std::bit_cast<uint64_t>(cv)) << la << " " << op << " " << lb;
      }
    }
  }
  // The percent product divides by 100: 7.5 * 2 / 100 = 0.15.
  EXPECT_EQ(c.code("#rate *% 2"), "PUSHC 0.15\nRET\n");
}

TEST(CalcCompiler, NestingLimit) {
  Compiler c;
  // Repeats open and close around the core. An empty close suits prefix operators such as the
  // minus.
  auto nested = [](int depth, const std::string& open, const std::string& core, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += core;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  EXPECT_TRUE(c.compile(nested(50, "(", "x", ")")));
  EXPECT_TRUE(c.compile(nested(50, "-", "x", "")));
  // The limit lies somewhere between 50 and 300 levels. The text with a million parentheses has to
  // end in the same ordinary error.
  for (const std::string& deep : {nested(300, "(", "x", ")"), nested(300, "-", "x", ""), nested(300, "x^(", "x", ")"),
                                  nested(1000000, "(", "1", ")")}) {
    EXPECT_FALSE(c.compile(deep));
    EXPECT_EQ(c.compiler.error().code, 9);
    EXPECT_EQ(c.compiler.error().message, "parser stack overflow");
  }
  // Left-recursive sums and long argument lists do not deepen the stack.
  std::string sum = "a";
  for (int i = 0; i < 20000; ++i) sum += "+a";
  auto f = c.compile(sum + "+(1+2)");
  ASSERT_TRUE(f);
  // 20001 pushes and 20000 additions already make 40001 words. Only the constant 3, its addition
  // and RET follow.
  EXPECT_GT(f->code().size(), 40000u);
  // With a = 1 the sum is 20001 + 3.
  EXPECT_EQ(Calculator(f).evaluate({1}), 20004);
  std::string args = "max(a";
  for (int i = 0; i < 20000; ++i) args += "," + std::to_string(i);
  f = c.compile(args + ")");
  ASSERT_TRUE(f);
  EXPECT_EQ(Calculator(f).evaluate({1e6}), 1e6);
  // The constants run from 0 to 19999, so the last one wins over -1, while 1e6 beats them all.
  EXPECT_EQ(Calculator(f).evaluate({-1}), 19999);
}

TEST(CalcCompiler, HostileTextsFailCleanly) {
  Compiler c;
  c.define("h(u, v) = u * v + #pi");
  const std::string valid = "h({a b}, 2) + max(a, -b /* c */, round(c +% 3, 1)) div 2 ^ #pi";
  // Cuts the text at every position, from empty to complete, so breaks fall inside names,
  // comments, calls and operators. Each prefix must either compile and evaluate with as many
  // arguments as it has parameters, or leave a nonzero error code.
  for (size_t n = 0; n <= valid.size(); ++n) {
    std::string prefix = valid.substr(0, n);
    auto f = c.compile(prefix);
    if (f)
      Calculator(f).evaluate(std::vector<double>(size_t(f->parameter_count()), 1.5));
    else
      EXPECT_NE(c.compiler.reported_error().code, 0) << prefix;
  }
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.compile(std::string(1000000, '9') + "+"));
  // The trailing plus would be a parse error by itself, but the over-long number is what gets
  // reported.
  EXPECT_EQ(c.compiler.reported_error().code, 18);
  std::string many_names;
  // Every name is new, so finding parameters by a linear search would take about five billion
  // comparisons. The time limit below covers this compilation and the long number.
  for (int i = 0; i < 100000; ++i) many_names += "n" + std::to_string(i) + "+";
  auto f = c.compile(many_names + "1");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->parameter_count(), 100000);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 30.0);
  // The explicit length of 6 keeps the zero byte and what follows it. Without it the string would
  // end after the plus and give an ordinary parse error with code 9.
  EXPECT_FALSE(c.compile(std::string("1 +\0 2", 6)));
  EXPECT_EQ(c.compiler.reported_error().code, 2);
}

}  // namespace
}  // namespace VXOLAP
