/*
 * Evaluates compiled formulas at a cell with other facts as parameters, and registers such facts.
 * add_calculated_fact checks the parameter list once and reuses a fact with the same signature.
 * CalculatedFact::value later hands the cell and the list to the calculator, which loads the
 * parameters and runs the formula. range_ holds the current cell, so dereference needs a running
 * evaluate.
 */
#include "olap/facts/calculated_fact.h"

#include <cfenv>
#include <string>

#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/permutation.h"
#include "olap/store/errors.h"

namespace VXOLAP {

double FormulaCalculator::dereference(int32_t fact) {
  const DPoint& p = *range_->point;
  FactSet* set = p.permutation ? p.permutation->fact_set() : nullptr;
  if (fact < 0 || fact >= kMaxFacts || !set || !set->in_use(fact)) raise_fact_not_in_factset(fact);
  return set->registry()->fact(fact)->value_at(p);
}

// Folds the formula object's address to 32 bits, so calculators that equals() matches also hash
// alike.
uint32_t FormulaCalculator::hash() const {
  const auto id = reinterpret_cast<uintptr_t>(&formula());
  return static_cast<uint32_t>(id) ^ static_cast<uint32_t>(static_cast<uint64_t>(id) >> 32);
}

bool FormulaCalculator::equals(const Algorithm& other) const {
  const auto* o = dynamic_cast<const FormulaCalculator*>(&other);
  return o && typeid(*o) == typeid(*this) && &o->formula() == &formula();
}

double FormulaCalculator::evaluate(const range_t& range) {
  // Puts the previous range back on every exit, also when a parameter or the formula throws.
  struct restore {
    const range_t*& slot;
    const range_t* old;
    ~restore() { slot = old; }
  } guard{range_, range_};
  range_ = &range;
  reset();
  const int32_t n = static_cast<int32_t>(range.last - range.first);
  for (int32_t i = n - 1; i >= 0; --i) {
    // A by-reference parameter gets the fact number itself, which may be -1; no value is read for
    // it here.
    if (formula().by_reference(i))
      set_parameter_reference(i, range.first[i]);
    else
      set_parameter(i, dereference(range.first[i]));
  }
  return start();
}

CalculatedFact::CalculatedFact(int32_t number, nucla::PTDirectSmartPtr<FormulaCalculator> calculator,
                               std::vector<int32_t> parameters, bool cached)
    : FactDescriptor(number, -1, (cached ? kCached : 0) | kDerived, fam_value),
      calculator_(std::move(calculator)),
      parameters_(std::move(parameters)) {
  // The argument has been moved from, so the pointer comes from the member that keeps the
  // calculator alive.
  parameter = calculator_.get();
}

std::vector<int32_t> CalculatedFact::dependencies() const {
  std::vector<int32_t> deps;
  for (int32_t p : parameters_)
    if (p != -1) deps.push_back(p);
  return deps;
}

double CalculatedFact::value(const DPoint& p) const {
  const Algorithm::range_t range{&p, parameters_.data(), parameters_.data() + parameters_.size()};
  const double v = calculator_->evaluate(range);
  // Keeps floating-point exception flags raised by the formula from reaching later code.
  std::feclearexcept(FE_ALL_EXCEPT);
  return v;
}

FactDescriptor* add_calculated_fact(FactsRegistry& registry, const nucla::PTDirectSmartPtr<CompiledFormula>& formula,
                                    const std::vector<int32_t>& parameters, bool cached) {
  const int32_t n = static_cast<int32_t>(parameters.size());
  // A negative max_args() means no upper limit.
  if (n < formula->min_args() || (formula->max_args() >= 0 && n > formula->max_args()))
    raise_olap_error(olap_code::formula_parameter_count);
  for (int32_t i = n - 1; i >= 0; --i) {
    if (parameters[i] != -1)
      registry.validate(parameters[i]);
    else if (!formula->by_reference(i))
      throw calc_error(calc_failed, "Attempt to pass 'self' by value");
  }
  nucla::PTDirectSmartPtr<FormulaCalculator> calculator(new FormulaCalculator(formula));
  // Fact numbers are stored whole (four bytes each), so no two parameter lists share a signature.
  fact_info_t info{-1, 0x101, calculator.get(), 0, std::string()};
  for (int32_t p : parameters) {
    // Adding 1 maps -1 to 0: fact 4 is stored as bytes 05 00 00 00, -1 as four zeros.
    const uint32_t code = static_cast<uint32_t>(p + 1);
    for (int b = 0; b < 4; ++b) info.name.push_back(static_cast<char>((code >> (8 * b)) & 0xFF));
  }
  // The signature leaves out `cached`, so a fact found here keeps the setting it was created with.
  if (FactDescriptor* existing = registry.find(info)) return existing;
  FactPtr fact(new CalculatedFact(registry.count(), calculator, parameters, cached));
  return registry.register_fact(info, fact);
}

}  // namespace VXOLAP
