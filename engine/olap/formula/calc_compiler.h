// The formula compiler: text -> CompiledFormula.
//
// A text is a plain formula (an expression whose names become its parameters, numbered by first appearance)
// or a user function `name(p1, ..., pn) = expression` (a lambda: its parameters are declared in the header and
// any other name in the body is an error). Names resolve against the local context, then the global one, then
// the built-ins (functions case-insensitively); functions bind to their objects at compile time. Constant
// sub-expressions fold with the calculator's own arithmetic. The first error ends the compilation: compile()
// returns null and the compiler's record (or, for a lexical error, the scanner's) says why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nucla/refcount.h"
#include "olap/formula/calc_context.h"
#include "olap/formula/calc_lexer.h"
#include "olap/formula/compiled_formula.h"

namespace VXOLAP {

class CalcCompiler {
 public:
  // Either context may be null; init() completes the set-up.
  CalcCompiler(nucla::PTDirectSmartPtr<CalcContext> global_context = nullptr,
               nucla::PTDirectSmartPtr<CalcContext> local_context = nullptr);
  ~CalcCompiler();
  CalcCompiler(const CalcCompiler&) = delete;
  CalcCompiler& operator=(const CalcCompiler&) = delete;

  // Without a global context, one new context (replace flags 0) serves as global and local; without a local
  // context the global one serves as local too. Creates the scanner.
  void init();

  // Compiles the text already given to the scanner (lexer().reset(); lexer().set_input(...)).
  // Returns null on failure; see reported_error().
  nucla::PTDirectSmartPtr<CompiledFormula> compile();

  // reset + set_input + compile over `text`.
  nucla::PTDirectSmartPtr<CompiledFormula> compile(const std::string& text);

  // REQUIRES: init() has run.
  CalcLexer& lexer() { return *lexer_; }
  // The compiler's own record: code, message and token (line, column and position stay 0).
  const calccomp_error_t& error() const { return error_; }
  // The record to report after a failure: the scanner's when it holds an error, otherwise the compiler's.
  const calccomp_error_t& reported_error() const;

  const nucla::PTDirectSmartPtr<CalcContext>& global_context() const { return global_; }
  const nucla::PTDirectSmartPtr<CalcContext>& local_context() const { return local_; }

  struct _data_t;  // the per-compilation data (internal)

 private:
  friend struct _data_t;

  nucla::PTDirectSmartPtr<CalcContext> global_;
  nucla::PTDirectSmartPtr<CalcContext> local_;
  std::unique_ptr<CalcLexer> lexer_;
  calccomp_error_t error_;
  bool header_flag_ = true;  // until the first call's `(` of a text
};

// The compiler typed for formulas over the fact type T; adds nothing but its type.
template <class T>
class CalcTCompiler : public CalcCompiler {
 public:
  using CalcCompiler::CalcCompiler;
};

class FactDescriptor;

// The compiler of the cube's formulas and functions.
class FormulaCompiler : public CalcTCompiler<FactDescriptor> {
 public:
  using CalcTCompiler<FactDescriptor>::CalcTCompiler;
};

}  // namespace VXOLAP
