// A name space of the formula language: user functions, named constants and (unused) sub-contexts.
//
// Each context takes a serial number from a process-wide counter at construction; a compiled formula
// remembers the serial of the local context it was compiled against and may only be inserted there. Slot
// numbers: positive = function list index (the first function is 1), negative = minus the constant list index
// (the first constant is -1), 0 = absent. Slots are never reused; a replaced name leaves its old entry in the
// list, unreachable. Names are compared byte for byte. The replace flags allow replacing an existing name:
// bit 0 for functions, bit 1 for constants; without the bit, any existing name is an error (context_error 35).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "nucla/refcount.h"
#include "olap/formula/compiled_formula.h"

namespace VXOLAP {

class CalcContext : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  static constexpr int32_t kReplaceFunctions = 1;
  static constexpr int32_t kReplaceConstants = 2;

  explicit CalcContext(int32_t replace_flags = 0);
  ~CalcContext() override;
  CalcContext(const CalcContext&) = delete;
  CalcContext& operator=(const CalcContext&) = delete;

  int32_t serial() const { return serial_; }
  int32_t replace_flags() const { return replace_flags_; }

  // Raise context_error 34 (empty name) or 35 (name taken and not replaceable); the context is then unchanged.
  void insert_constant(const std::string& name, double value);
  // Also raises context_error 33 when `formula` was compiled against another context.
  void insert_formula(const std::string& name, const nucla::PTDirectSmartPtr<CompiledFormula>& formula);

  // The slot number of `name`, 0 when absent.
  int32_t lookup(const std::string& name) const;
  // The function at a slot; null for slots below 1 or past the list.
  CalcAction* function_at(int32_t slot) const;
  // The constant at a negative slot; for any other slot the "no such constant" NaN (bits 0x7FF8F00000000000).
  double constant_at(int32_t slot) const;
  // The sub-context of that name, or null. Nothing inserts sub-contexts, so this finds nothing.
  CalcContext* subcontext(const std::string& name) const;

 private:
  template <class T>
  struct entry_t {
    const std::string* name;  // the key held by the name table; null for entry 0
    T value;
  };

  const std::string* register_name(const std::string& name, int kind_bit, int32_t slot);

  int32_t serial_;
  int32_t replace_flags_;
  std::unordered_map<std::string, int32_t> subcontext_names_;
  std::unordered_map<std::string, int32_t> object_names_;
  std::vector<entry_t<nucla::PTDirectSmartPtr<CalcContext>>> subcontexts_;
  std::vector<entry_t<nucla::PTDirectSmartPtr<CalcAction>>> functions_;
  std::vector<entry_t<double>> constants_;
};

// The context typed for formulas over the fact type T; adds nothing but its type.
template <class T>
class CalcTContext : public CalcContext {
 public:
  using CalcContext::CalcContext;
};

class FactDescriptor;

// The process-wide global context of every cube's compiler: created (replace flags 0) at first use, released
// at exit. Nothing inserts into it.
const nucla::PTDirectSmartPtr<CalcTContext<FactDescriptor>>& global_calc_context();

}  // namespace VXOLAP
