// Shared pieces of the slice, axis and view tests: a cube with its registry and fact set, and a client that
// records the notices a slice sends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_cube.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/slice.h"
#include "olap/query/view.h"
#include "olap/store/errors.h"

namespace VXOLAP::testing {

struct PivotWorld {
  CubeSpec spec;
  nucla::PTDirectSmartPtr<HyperCube> cube;
  nucla::PTDirectSmartPtr<FactsRegistry> registry;
  nucla::PTDirectSmartPtr<FactSet> facts;

  explicit PivotWorld(CubeSpec s) : spec(std::move(s)) {
    cube = make_cube(spec);
    registry = new FactsRegistry(cube.get());
    facts = new FactSet(registry.get());
  }
  // A basic fact over column `column`, active.
  int basic(int column, int8_t aggregator, const std::vector<dim_aggregator_t>* per_dim = nullptr) {
    const int f = registry->add_basic_fact(column, aggregator, per_dim)->number;
    facts->set_fact_active(f, true);
    return f;
  }
  int derived(int base, uint8_t code, int32_t flags = 0) {
    const int f = registry->add_derived_fact(base, code, flags)->number;
    facts->set_fact_active(f, true);
    return f;
  }
  double value(int f, const DPoint& p) const { return registry->fact(f)->value_at(p); }
};

// A cube from explicit records: keys[r][d] and one fact column.
inline CubeSpec spec_of(const std::vector<int32_t>& counts, const std::vector<std::vector<int32_t>>& keys,
                        const std::vector<double>& fact) {
  CubeSpec s;
  s.counts = counts;
  s.keys.assign(counts.size(), {});
  for (const auto& rec : keys)
    for (size_t d = 0; d < counts.size(); ++d) s.keys[d].push_back(rec[d]);
  s.facts.push_back(fact);
  return s;
}

class RecordingClient : public Slice::Client {
 public:
  void slice_changed(Slice*, SliceNotification code) override { codes.push_back(code); }
  std::vector<int> codes;
};

// Expects `f` to throw an engine error with this code.
template <class F>
void expect_code(F&& f, int32_t code, const char* text = nullptr) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected code " << std::hex << code;
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, code) << e.what();
    if (text) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

}  // namespace VXOLAP::testing
