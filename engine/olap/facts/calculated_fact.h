// Calculated facts: a compiled formula evaluated at a cell with other facts' values at the same cell as its
// parameters. FormulaCalculator binds the calculator to the fact model and is the fact's Algorithm, whose
// identity (the formula object) is part of the fact's signature.
#pragma once

#include <cstdint>
#include <vector>

#include "nucla/refcount.h"
#include "olap/facts/algorithm.h"
#include "olap/facts/fact_descriptor.h"
#include "olap/formula/calculator.h"

namespace VXOLAP {

class FactsRegistry;

class FormulaCalculator : public CalculatorT<FactDescriptor>, public Algorithm {
 public:
  explicit FormulaCalculator(nucla::PTDirectSmartPtr<CompiledFormula> formula)
      : CalculatorT<FactDescriptor>(std::move(formula)) {}

  // The value of fact `fact` at the cell being evaluated; a fact outside the cell's fact set raises
  // `fact_out_of_range`.
  double dereference(int32_t fact) override;
  uint32_t hash() const override;
  bool equals(const Algorithm& other) const override;
  // Loads the parameters (last to first; by-value ones are evaluated now) and runs the formula.
  double evaluate(const range_t& range) override;

 private:
  const range_t* range_ = nullptr;
};

class CalculatedFact : public FactDescriptor {
 public:
  CalculatedFact(int32_t number, nucla::PTDirectSmartPtr<FormulaCalculator> calculator, std::vector<int32_t> parameters,
                 bool cached);

  // The parameter facts, without -1 (the fact itself).
  std::vector<int32_t> dependencies() const override;
  int depth() const override { return 0; }
  double value(const DPoint& p) const override;

  const std::vector<int32_t>& parameters() const { return parameters_; }

 private:
  nucla::PTDirectSmartPtr<FormulaCalculator> calculator_;
  std::vector<int32_t> parameters_;
};

// Registers (or finds) the fact computing `formula` over the parameter facts. Raises `formula_parameter_count` for a
// parameter count the formula does not take, `fact_out_of_range` for a parameter that is not a fact of the registry and
// calc_error 51 for -1 passed by value.
FactDescriptor* add_calculated_fact(FactsRegistry& registry, const nucla::PTDirectSmartPtr<CompiledFormula>& formula,
                                    const std::vector<int32_t>& parameters, bool cached);

}  // namespace VXOLAP
