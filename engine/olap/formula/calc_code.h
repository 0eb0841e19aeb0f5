// The instruction set of the formula stack machine, shared by the compiler (which emits and folds) and the
// calculator (which runs).
//
// Code is a vector of 8-byte slots. An instruction slot holds {opcode, operand}; PUSHC, CALL, BUILTIN and
// EXTCALL carry one further raw slot (a double, or a reference to the callee). Folding and running share the
// operator functions below, so a folded constant is bit for bit what the calculator would compute.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace VXOLAP {

class CalcEngine;

enum CalcOpcode : int32_t {
  OP_NOP = 0,
  OP_PUSHP = 1,
  OP_PUSHPVAL = 2,
  OP_PUSHC = 3,
  OP_PUSHCM = 4,
  OP_NEG = 5,
  OP_ADD = 6,
  OP_SUB = 7,
  OP_MUL = 8,
  OP_DIV = 9,
  OP_DIVI = 10,
  OP_MOD = 11,
  OP_ADDP = 12,
  OP_SUBP = 13,
  OP_MULP = 14,
  OP_DIVP = 15,
  OP_POW = 16,
  OP_CALL = 17,
  OP_RET = 18,
  OP_BUILTIN = 19,
  OP_EXTCALL = 20,
  OP_UNKNOWN = 21,
};

// One 8-byte code slot: an instruction, or the raw value that belongs to the instruction before it.
struct _calc_slot_t {
  int32_t opcode = 0;
  int32_t operand = 0;

  static _calc_slot_t instruction(int32_t op, int32_t operand) { return {op, operand}; }
  static _calc_slot_t raw_double(double v) { return std::bit_cast<_calc_slot_t>(v); }
  static _calc_slot_t raw_pointer(const void* p) {
    uint64_t bits = reinterpret_cast<uintptr_t>(p);
    return std::bit_cast<_calc_slot_t>(bits);
  }
  double as_double() const { return std::bit_cast<double>(*this); }
  template <class T>
  T* as_pointer() const {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(std::bit_cast<uint64_t>(*this)));
  }
};
static_assert(sizeof(_calc_slot_t) == 8);
static_assert(sizeof(void*) <= 8, "a code slot holds a reference");

// A count that depends on the operand; the depth estimate counts it as 0.
inline constexpr int16_t kCalcOperandDependent = 0x7F00;

using calc_op_handler = void (*)(CalcEngine& engine);

// One entry of the opcode table.
struct _calc_opcode_t {
  calc_op_handler handler;
  const char* mnemonic;
  int32_t operand_slots;  // raw slots after the instruction; -1: the operand says how many
  int16_t pushes;
  int16_t pops;
};

// The entry for `opcode`; anything outside 0..20 (negative values included) is the UNKNOWN entry.
const _calc_opcode_t& calc_opcode(int32_t opcode);

// Length in slots of the instruction at `slot`.
inline int64_t calc_instruction_length(const _calc_slot_t& slot) {
  const _calc_opcode_t& entry = calc_opcode(slot.opcode);
  if (entry.operand_slots < 0) return slot.operand > 0 ? int64_t(slot.operand) + 1 : 1;
  return entry.operand_slots + 1;
}

// A built-in function (with a handler) or constant (without). The handler reads its arguments from the
// engine's frame pointer up to its stack pointer and returns the result; it may stop the program instead.
struct _calc_builtin_t {
  const char* name;
  double (*handler)(CalcEngine& engine);
  int16_t min_args;
  int16_t max_args;  // -1: no limit
  double value;
};

// The built-in whose name equals `name` ignoring ASCII case, or null. `with_handler` selects functions
// (true) or constants (false): `pi()` is no function and `#sqrt` no constant.
const _calc_builtin_t* find_builtin(const char* name, bool with_handler);

// The quiet NaN that means "not computed" in the fact caches and "no such constant" in the name contexts.
inline constexpr uint64_t kNotComputedBits = 0x7FF8F00000000000ull;
inline double not_computed_value() {
  return std::bit_cast<double>(kNotComputedBits);
}
inline bool is_not_computed(double v) {
  return std::bit_cast<uint64_t>(v) == kNotComputedBits;
}

// The value that stops an evaluation: a quiet NaN carrying `code` in its low 32 bits; +inf for a negative code.
inline double calc_error_value(int32_t code) {
  if (code < 0) return HUGE_VAL;
  return std::bit_cast<double>(0x7FF8FFFF00000000ull | uint32_t(code));
}

// sqrt's stop codes: the C library reported a range error, or any other failure.
inline constexpr int32_t kCalcSqrtRangeError = 2000000101;
inline constexpr int32_t kCalcSqrtDomainError = 2000000102;

// The arithmetic of the binary instructions; a is the left operand (the value below the top), b the right.
inline double calc_add(double a, double b) {
  return a + b;
}
inline double calc_sub(double a, double b) {
  return a - b;
}
inline double calc_mul(double a, double b) {
  return a * b;
}
inline double calc_div(double a, double b) {
  return a / b;
}
inline double calc_divi(double a, double b) {
  return std::floor(a / b);
}
inline double calc_mod(double a, double b) {
  return std::fmod(a, b);
}
inline double calc_addp(double a, double b) {
  return (b * 0.01 + 1) * a;
}
inline double calc_subp(double a, double b) {
  return (b * -0.01 + 1) * a;
}
inline double calc_mulp(double a, double b) {
  return b * 0.01 * a;
}
inline double calc_divp(double a, double b) {
  return a / b * 100;
}
inline double calc_pow(double a, double b) {
  return std::pow(a, b);
}
inline double calc_neg(double a) {
  return -a;
}

// The arithmetic of a binary opcode (OP_ADD..OP_POW).
// REQUIRES: OP_ADD <= op <= OP_POW.
double calc_binary(int32_t op, double a, double b);

}  // namespace VXOLAP
