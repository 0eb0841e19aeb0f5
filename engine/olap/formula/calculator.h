// The stack machine that runs a CompiledFormula.
//
// A Calculator is made for one formula and reused for every evaluation: its stack is allocated once, sized by
// the compiler's depth estimate (max depth + parameters + 1 slots), and never grows. Calls of other compiled
// formulas push a frame record on the same stack, so nested user functions run in one loop. A parameter passed
// by reference holds a fact number that `dereference` turns into a value; the base version cannot. A built-in
// that fails (sqrt of a negative number) stops the whole evaluation with `calc_error_value(code)` as result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nucla/refcount.h"
#include "olap/formula/calc_code.h"
#include "olap/formula/compiled_formula.h"

namespace VXOLAP {

class Calculator;

// One stack slot: a double; or a fact number (by-reference parameter); or a frame record {return
// instruction, saved frame}. Kept as separate fields: a frame record of two 64-bit pointers does not fit the
// 8 bytes of a value, and the layout is internal.
struct _calc_val_t {
  double value = 0;
  int32_t fact = 0;
  const _calc_slot_t* ret_ip = nullptr;
  std::ptrdiff_t saved_fp = -1;
};

// The machine state. Positions are indices into the stack: sp = -1 is the empty stack, fp = -1 no frame.
class CalcEngine {
 public:
  explicit CalcEngine(Calculator& owner) : owner(&owner) {}

  Calculator* owner;
  std::vector<_calc_val_t> stack;
  std::ptrdiff_t sp = -1;
  std::ptrdiff_t fp = -1;
  const _calc_slot_t* ip = nullptr;  // null: stopped

  // REQUIRES: room on the stack (the compiler's estimate guarantees it for compiled code).
  void push(const _calc_val_t& v) {
    check_room();
    stack[size_t(++sp)] = v;
  }
  void push(double v) { push(_calc_val_t{v, 0, nullptr, -1}); }
  double pop() { return stack[size_t(sp--)].value; }
  double& top() { return stack[size_t(sp)].value; }
  // The arguments of a running built-in: fp..sp.
  int32_t arg_count() const { return int32_t(sp - fp + 1); }
  double arg(int32_t i) const { return stack[size_t(fp + i)].value; }

  // Ends the evaluation with `calc_error_value(code)` as its result.
  void stop(int32_t code);
  bool stopped() const { return stopped_; }
  void clear_stop() { stopped_ = false; }

 private:
  void check_room() const;
  bool stopped_ = false;
};

class Calculator {
 public:
  // Holds the formula for the calculator's life. REQUIRES: formula is not null.
  explicit Calculator(nucla::PTDirectSmartPtr<CompiledFormula> formula);
  virtual ~Calculator() = default;
  Calculator(const Calculator&) = delete;
  Calculator& operator=(const Calculator&) = delete;

  // The value of a by-reference parameter; the base version raises calc_error 51 "Cannot dereference".
  virtual double dereference(int32_t fact);

  // Top-level evaluation over `values` (one per parameter, in order); raises `formula_parameter_count` "The number of
  // formula parameters is out of range" when the count differs from the formula's parameter count.
  double evaluate(const std::vector<double>& values);

  // The lower-level protocol of a top-level evaluation: reset, fill parameter slots, then start().
  void reset() { engine_.sp = -1; }
  void set_parameter(int32_t i, double value);
  void set_parameter_reference(int32_t i, int32_t fact);
  // Sets the stack pointer to the last parameter and runs the formula.
  double start();

  // Starts `formula` with its arguments the top values of `engine`'s stack, pushing a frame record for the
  // current position. An exception leaving it nulls the instruction and frame pointers first.
  static double start(CalcEngine& engine, const CompiledFormula& formula);
  // Dispatches instructions until the instruction pointer is null, then pops the result.
  static double run(CalcEngine& engine);

  const CompiledFormula& formula() const { return *formula_; }
  const nucla::PTDirectSmartPtr<CompiledFormula>& formula_ptr() const { return formula_; }
  CalcEngine& engine() { return engine_; }

 private:
  nucla::PTDirectSmartPtr<CompiledFormula> formula_;
  CalcEngine engine_;
};

// The calculator typed for formulas over the fact type T; adds nothing but its type.
template <class T>
class CalculatorT : public Calculator {
 public:
  using Calculator::Calculator;
};

}  // namespace VXOLAP
