// The formula compiler and calculator over arbitrary text: nothing may crash, hang or read out of bounds,
// and a compiled formula must run within the stack the compiler estimated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "olap/formula/calc_compiler.h"
#include "olap/formula/calculator.h"
#include "olap/store/errors.h"

namespace {

using namespace VXOLAP;

// A local context with a few constants and functions, as a cube would have.
CalcCompiler& compiler() {
  static CalcCompiler* c = [] {
    nucla::PTDirectSmartPtr<CalcContext> local(new CalcContext(0));
    local->insert_constant("rate", 7.5);
    local->insert_constant("odd name", -0.0);
    auto* made = new CalcCompiler(global_calc_context(), local);
    made->init();
    for (const char* text : {"sq(x) = x * x", "hyp(a, b) = sqrt(sq(a) + sq(b))", "none() = #rate",
                             "mix(a, b, c) = max(a, hyp(b, c), none()) mod round(a, b)"}) {
      auto f = made->compile(text);
      if (f) local->insert_formula(f->name(), f);
    }
    return made;
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CalcCompiler& c = compiler();
  c.lexer().reset();
  c.lexer().set_input(reinterpret_cast<const char*>(data), std::ptrdiff_t(size));
  nucla::PTDirectSmartPtr<CompiledFormula> f = c.compile();
  if (!f) {
    if (c.reported_error().code == 0) __builtin_trap();  // a failure must say why
    return 0;
  }
  Calculator calc(f);
  std::vector<double> values(size_t(f->parameter_count()));
  for (size_t i = 0; i < values.size(); ++i) values[i] = double(i) - 1.5;
  calc.evaluate(values);
  if (calc.engine().sp != -1) __builtin_trap();
  return 0;
}
