/*
 * Maps each name of a context to one signed slot, so the sign of a lookup result tells whether to
 * go on to function_at() or constant_at(). An insertion makes list room first, then registers the
 * name with the index the new entry is about to get, and appends the entry last. Functions and
 * constants share one name table, so a name stands for one object at a time.
 */
#include "olap/formula/calc_context.h"

#include <atomic>

#include "olap/store/errors.h"

namespace VXOLAP {

namespace {
// Serials are never reused; contexts are built on the main thread, the atomic only keeps this honest.
std::atomic<int32_t> g_next_serial{1};
}  // namespace

CalcContext::CalcContext(int32_t replace_flags) : serial_(g_next_serial.fetch_add(1)), replace_flags_(replace_flags) {
  // Entry 0 of each list is a placeholder, so real entries start at 1 and slot 0 can mean
  // "absent". constants_[0] also supplies the NaN that constant_at() returns for a bad slot.
  subcontexts_.push_back({nullptr, nullptr});
  functions_.push_back({nullptr, nullptr});
  constants_.push_back({nullptr, not_computed_value()});
}

CalcContext::~CalcContext() = default;

const std::string* CalcContext::register_name(const std::string& name, int kind_bit, int32_t slot) {
  if (name.empty()) throw context_error(calc_empty_name, "Attempt to insert an object with empty name");
  auto found = object_names_.find(name);
  if (found != object_names_.end()) {
    // The bit belongs to the new object's kind, not the old one's: with kReplaceConstants set, a
    // constant may take over a function's name.
    if (!(replace_flags_ & kind_bit))
      throw context_error(calc_replace_refused, "Illegal attempt to replace object " + name);
    found->second = slot;
    // Lists may keep this key pointer because unordered_map does not move its elements when it
    // rehashes.
    return &found->first;
  }
  return &object_names_.emplace(name, slot).first->first;
}

void CalcContext::insert_constant(const std::string& name, double value) {
  constants_.reserve(constants_.size() + 1);  // nothing can fail after the name is registered
  // With two constants stored the size is 3, placeholder included, so the new one gets slot -3 and
  // lands at index 3.
  const std::string* key = register_name(name, kReplaceConstants, -int32_t(constants_.size()));
  constants_.push_back({key, value});
}

void CalcContext::insert_formula(const std::string& name, const nucla::PTDirectSmartPtr<CompiledFormula>& formula) {
  // This test precedes register_name(), so a refused formula leaves no name behind.
  if (formula && formula->context_serial() != serial_)
    throw context_error(calc_foreign_formula, "Attempt to insert a compiled formula into a foreign context");
  functions_.reserve(functions_.size() + 1);
  const std::string* key = register_name(name, kReplaceFunctions, int32_t(functions_.size()));
  functions_.push_back({key, nucla::PTDirectSmartPtr<CalcAction>(formula.get())});
}

int32_t CalcContext::lookup(const std::string& name) const {
  auto found = object_names_.find(name);
  return found == object_names_.end() ? 0 : found->second;
}

CalcAction* CalcContext::function_at(int32_t slot) const {
  if (slot < 1 || size_t(slot) >= functions_.size()) return nullptr;
  return functions_[size_t(slot)].value.get();
}

double CalcContext::constant_at(int32_t slot) const {
  if (slot >= 0 || size_t(-int64_t(slot)) >= constants_.size()) return constants_[0].value;
  // Widened before negating, since the lowest int32_t has no positive counterpart in 32 bits.
  return constants_[size_t(-int64_t(slot))].value;
}

CalcContext* CalcContext::subcontext(const std::string& name) const {
  auto found = subcontext_names_.find(name);
  return found == subcontext_names_.end() ? nullptr : subcontexts_[size_t(found->second)].value.get();
}

const nucla::PTDirectSmartPtr<CalcTContext<FactDescriptor>>& global_calc_context() {
  // A function-local static: created at first use, released by the exit-time destructors.
  static const nucla::PTDirectSmartPtr<CalcTContext<FactDescriptor>> context(new CalcTContext<FactDescriptor>(0));
  return context;
}

}  // namespace VXOLAP
