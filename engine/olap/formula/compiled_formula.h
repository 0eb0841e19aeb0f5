// What a formula can call, and the compiled program itself.
//
// CalcAction is the counted base of everything a formula can call. CalcCallable adds the argument counts and
// the by-reference bitset (bit i set: argument i is a fact number resolved when used, not a value) and the
// operation the calculator invokes. CompiledFormula is the compiler's output: code, parameters, the functions
// it calls (kept alive here, so a formula outlives the context it was compiled in) and its stack need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nucla/refcount.h"
#include "olap/formula/calc_code.h"

namespace VXOLAP {

class CalcEngine;

class CalcAction : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  ~CalcAction() override = default;
};

class CalcCallable : public CalcAction {
 public:
  int32_t min_args() const { return min_args_; }
  int32_t max_args() const { return max_args_; }  // -1: no limit
  // True when argument i is passed by reference.
  bool by_reference(int32_t i) const { return i >= 0 && size_t(i) < by_reference_.size() && by_reference_[size_t(i)]; }
  int32_t parameter_bits() const { return int32_t(by_reference_.size()); }

  // Runs the callable on `engine`, whose frame pointer addresses the first argument and whose stack pointer
  // the last. Returns the result; the callable may instead stop the program (CalcEngine::stop).
  virtual double call(CalcEngine& engine) = 0;

 protected:
  int32_t min_args_ = 0;
  int32_t max_args_ = 0;
  std::vector<bool> by_reference_;
};

class CompiledFormula : public CalcCallable {
 public:
  static constexpr int32_t kLambda = 1;  // flags bit 0: declared as `name(p1, ...) = expression`

  explicit CompiledFormula(int32_t context_serial) : context_serial_(context_serial) {}

  // Starts the formula on `engine` with its arguments the top values of the stack (first argument lowest)
  // and runs it to its RET. The caller's running position is saved and restored, so this may also be
  // reached from inside a running program.
  double call(CalcEngine& engine) override;

  int32_t context_serial() const { return context_serial_; }
  const std::string& name() const { return name_; }
  int32_t flags() const { return flags_; }
  bool is_lambda() const { return flags_ & kLambda; }
  int32_t parameter_count() const { return int32_t(parameter_names_.size()); }
  const std::vector<std::string>& parameter_names() const { return parameter_names_; }
  const std::vector<nucla::PTDirectSmartPtr<CalcAction>>& dependencies() const { return dependencies_; }
  const std::vector<_calc_slot_t>& code() const { return code_; }
  // Stack slots the code needs above its parameters.
  int32_t max_stack_depth() const { return max_stack_depth_; }

  // Readable listing of the code ("PUSHP 0", "PUSHC 2", ...), one instruction per line; for diagnostics.
  std::string disassemble() const;

 private:
  friend class CalcCompiler;
  friend struct CompiledFormulaTestAccess;  // hand-made programs in tests

  int32_t context_serial_;
  std::string name_;
  int32_t flags_ = 0;
  std::vector<_calc_slot_t> code_;
  std::vector<nucla::PTDirectSmartPtr<CalcAction>> dependencies_;
  std::vector<std::string> parameter_names_;
  int32_t max_stack_depth_ = 0;
};

}  // namespace VXOLAP
