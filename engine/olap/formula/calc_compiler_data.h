// The compiler's per-compilation data and the parse items, shared by the compiler and its generated parser.
// Internal to the formula compiler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "olap/formula/calc_code.h"
#include "olap/formula/calc_compiler.h"

namespace VXOLAP {

// A compiled sub-expression: the parser's semantic value. Offsets are 32-bit: a long formula has more than
// 32767 slots.
struct _calc_expression_t {
  enum : uint8_t { CONSTANT = 0, COMPUTED = 1, PARAMETER_REF = 2 };
  uint8_t kind;
  int32_t start;            // first code slot
  int32_t length;           // code slots
  double value;             // CONSTANT: the value
  const std::string* name;  // PARAMETER_REF: the interned name
};

// A possibly qualified name: up to 8 qualifier components (later ones are ignored) and the final name.
struct _calc_qualname_t {
  static constexpr size_t kMaxComponents = 8;
  std::vector<const std::string*> components;
  const std::string* final_name = nullptr;
  // Components and final name joined by '.'.
  std::string joined() const;
};

struct _calc_fncall_t {
  const std::string* name = nullptr;      // unqualified call
  _calc_qualname_t* qualified = nullptr;  // qualified call
  std::vector<_calc_expression_t> args;
};

struct CalcCompiler::_data_t {
  explicit _data_t(CalcCompiler& compiler);

  CalcCompiler& compiler;
  CalcLexer& lexer;
  std::unordered_map<std::string, int32_t> names;  // interned names -> 1-based parameter number, 0 = none
  struct parameter_t {
    const std::string* name;
    bool by_reference;
  };
  std::vector<parameter_t> parameters;
  std::vector<nucla::PTDirectSmartPtr<CalcAction>> dependencies;
  std::vector<std::unique_ptr<_calc_qualname_t>> qualnames;  // the item list: freed with the data
  std::vector<std::unique_ptr<_calc_fncall_t>> calls;
  nucla::PTDirectSmartPtr<CompiledFormula> formula;

  // Token fetch for the parser: interns names as they are scanned (the scanner's buffer is reused).
  int next_token(double* number, const std::string** name);

  const std::string* intern(const char* name);
  int32_t code_length() const { return int32_t(formula->code_.size()); }
  void emit(int32_t opcode, int32_t operand) { formula->code_.push_back(_calc_slot_t::instruction(opcode, operand)); }
  void emit_raw(_calc_slot_t slot) { formula->code_.push_back(slot); }
  void cut_code(int32_t start) { formula->code_.resize(size_t(start)); }

  // Semantic actions; the bool ones return false after recording an error.
  void emit_ret() { emit(OP_RET, 0); }
  bool binary(int32_t opcode, const _calc_expression_t& a, const _calc_expression_t& b, _calc_expression_t* out);
  void negate(const _calc_expression_t& a, _calc_expression_t* out);
  _calc_expression_t push_constant(double value);
  bool parameter_reference(const std::string* name, _calc_expression_t* out);
  bool constant(const std::string* name, _calc_qualname_t* qualified, double* value);
  _calc_qualname_t* new_qualname(const std::string* first);
  _calc_fncall_t* new_call(const std::string* name, _calc_qualname_t* qualified);
  void function_unq_opened();
  void header_name(_calc_fncall_t* call, const std::string* name);
  bool declare_lambda(_calc_fncall_t* call);
  bool emit_call(_calc_fncall_t* call, _calc_expression_t* out);

  void fail(int32_t code, const char* message, const std::string& token = std::string());
  void syntax_error(const std::string& message) { fail(9, message.c_str()); }

 private:
  int32_t declare_parameter(const std::string* name, bool by_reference);
  CalcContext* context_path(const _calc_qualname_t& q);
};

}  // namespace VXOLAP
