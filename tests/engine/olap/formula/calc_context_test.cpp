/*
 * Checks how calculator contexts number their named constants and functions, and how a compiler
 * resolves names through a local and a global context. A lookup yields a signed slot: negative for
 * a constant, positive for a function, zero for an unknown name, and that slot is what constant_at
 * and function_at take. Formulas are compiled against the context they are to be inserted into,
 * since insertion refuses one tied to another context. Rejected inserts are checked by error
 * number and then by reading the slots again.
 */
#include "olap/formula/calc_context.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "olap/formula/calc_compiler.h"
#include "olap/store/errors.h"

namespace VXOLAP {
namespace {

using nucla::PTDirectSmartPtr;

// Each call builds its own compiler, which needs init() before compile(). A failed compile shows
// up as a null result, so callers test the pointer first.
PTDirectSmartPtr<CompiledFormula> compile(const PTDirectSmartPtr<CalcContext>& local, const std::string& text) {
  CalcCompiler compiler(global_calc_context(), local);
  compiler.init();
  return compiler.compile(text);
}

// Runs `insert` and returns the context error number it raised (0 for none), checking the code and text.
template <class F>
int context_error_number(F insert, const std::string& text = "") {
  try {
    insert();
  } catch (const context_error& e) {
    // The code is shared by the context errors tested here; only the number tells them apart.
    EXPECT_EQ(e.code, 0x400004);
    if (!text.empty()) {
      EXPECT_EQ(std::string(e.what()), text);
    }
    return e.number;
  }
  return 0;
}

TEST(CalcContext, SerialsAndSlots) {
  PTDirectSmartPtr<CalcContext> a(new CalcContext(0)), b(new CalcContext(0));
  // Declarators are initialised left to right, so b is created right after a and takes the next
  // serial.
  EXPECT_EQ(b->serial(), a->serial() + 1);

  EXPECT_EQ(a->lookup("x"), 0);
  // Slot 0 stands for no object and reads as a marker NaN. The bits are compared because a NaN
  // never equals itself.
  EXPECT_EQ(std::bit_cast<uint64_t>(a->constant_at(0)), 0x7FF8F00000000000ull);
  EXPECT_EQ(a->function_at(0), nullptr);
  a->insert_constant("x", 1.5);
  a->insert_constant("y", -2);
  auto f = compile(a, "f(p) = p * #x");
  ASSERT_TRUE(f);
  a->insert_formula(f->name(), f);
  // Constants count down from -1 and functions count up from 1, each in insertion order, so f gets
  // 1 although two constants came first.
  EXPECT_EQ(a->lookup("x"), -1);
  EXPECT_EQ(a->lookup("y"), -2);
  EXPECT_EQ(a->lookup("f"), 1);
  // Slot and value coincide here: y is the second constant and also holds -2.
  EXPECT_EQ(a->constant_at(-2), -2);
  EXPECT_EQ(a->function_at(1), f.get());
  EXPECT_EQ(std::bit_cast<uint64_t>(a->constant_at(1)), 0x7FF8F00000000000ull);   // a function slot
  EXPECT_EQ(std::bit_cast<uint64_t>(a->constant_at(-3)), 0x7FF8F00000000000ull);  // past the list
  EXPECT_EQ(a->function_at(-1), nullptr);
  EXPECT_EQ(a->function_at(2), nullptr);
  EXPECT_EQ(a->lookup("X"), 0);  // names are case-sensitive
  EXPECT_EQ(a->subcontext("x"), nullptr);

  // A formula compiled against a belongs to a only.
  EXPECT_EQ(context_error_number([&] { b->insert_formula("f", f); },
                                 "Attempt to insert a compiled formula into a foreign context"),
            33);
  EXPECT_EQ(b->lookup("f"), 0);
}

TEST(CalcContext, InsertErrorsLeaveTheContextUnchanged) {
  PTDirectSmartPtr<CalcContext> c(new CalcContext(0));
  c->insert_constant("x", 1);
  EXPECT_EQ(context_error_number([&] { c->insert_constant("", 2); }, "Attempt to insert an object with empty name"),
            34);
  // A text without a `name(...) =` header compiles to a formula whose name is empty, hence error
  // 34 below.
  auto plain = compile(c, "a + 1");
  ASSERT_TRUE(plain);
  EXPECT_EQ(context_error_number([&] { c->insert_formula(plain->name(), plain); }), 34);
  auto fx = compile(c, "x(p) = p");
  ASSERT_TRUE(fx);
  // Constants and functions share one set of names, so a function cannot take the name of a
  // constant.
  EXPECT_EQ(context_error_number([&] { c->insert_formula("x", fx); }, "Illegal attempt to replace object x"), 35);
  EXPECT_EQ(context_error_number([&] { c->insert_constant("x", 3); }), 35);
  // Nothing was appended: the next constant still gets slot -2.
  c->insert_constant("z", 4);
  EXPECT_EQ(c->lookup("z"), -2);
  EXPECT_EQ(c->lookup("x"), -1);
  EXPECT_EQ(c->constant_at(-1), 1);
}

TEST(CalcContext, ReplaceFlags) {
  PTDirectSmartPtr<CalcContext> constants(new CalcContext(CalcContext::kReplaceConstants));
  constants->insert_constant("x", 1);
  constants->insert_constant("x", 2);
  EXPECT_EQ(constants->lookup("x"), -2);
  EXPECT_EQ(constants->constant_at(constants->lookup("x")), 2);
  EXPECT_EQ(constants->constant_at(-1), 1);  // the old entry stays, unreachable by name
  auto fx = compile(constants, "x(p) = p");
  // kReplaceConstants lets a constant replace a constant, but a function still may not.
  EXPECT_EQ(context_error_number([&] { constants->insert_formula("x", fx); }), 35);

  PTDirectSmartPtr<CalcContext> functions(new CalcContext(CalcContext::kReplaceFunctions));
  auto f1 = compile(functions, "f(p) = p + 1");
  auto f2 = compile(functions, "f(p) = p + 2");
  functions->insert_formula("f", f1);
  functions->insert_formula("f", f2);
  EXPECT_EQ(functions->function_at(functions->lookup("f")), f2.get());
  functions->insert_constant("k", 1);
  EXPECT_EQ(context_error_number([&] { functions->insert_constant("k", 2); }), 35);
}

TEST(CalcContext, GlobalContextIsOneAndEmpty) {
  auto& g = global_calc_context();
  ASSERT_TRUE(g);
  EXPECT_EQ(g.get(), global_calc_context().get());
  EXPECT_EQ(g->replace_flags(), 0);
  EXPECT_EQ(g->lookup("pi"), 0);
  // A compiler over the global context alone uses it as local too.
  CalcCompiler compiler(global_calc_context(), nullptr);
  compiler.init();
  EXPECT_EQ(compiler.local_context().get(), g.get());
  auto f = compiler.compile("#pi * 2");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->context_serial(), g->serial());
  // Without any context the compiler makes one of its own.
  CalcCompiler bare;
  bare.init();
  ASSERT_TRUE(bare.global_context());
  EXPECT_EQ(bare.global_context().get(), bare.local_context().get());
  EXPECT_NE(bare.global_context().get(), g.get());
}

TEST(CalcContext, LocalBeforeGlobalBeforeBuiltIn) {
  PTDirectSmartPtr<CalcContext> global(new CalcContext(0)), local(new CalcContext(0));
  global->insert_constant("pi", 3);
  global->insert_constant("g", 10);
  local->insert_constant("g", 20);
  CalcCompiler compiler(global, local);
  compiler.init();
  auto f = compiler.compile("#pi + #g");
  ASSERT_TRUE(f);
  // The local g = 20 hides the global 10 and the global pi = 3 hides the built-in one, and 3 + 20
  // is folded into a single push.
  EXPECT_EQ(f->disassemble(), "PUSHC 23\nRET\n");
  // The marker NaN stored as a constant counts as absent.
  local->insert_constant("m", std::bit_cast<double>(0x7FF8F00000000000ull));
  EXPECT_FALSE(compiler.compile("#m"));
  EXPECT_EQ(compiler.error().code, 17);
}

}  // namespace
}  // namespace VXOLAP
