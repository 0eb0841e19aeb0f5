// fold_values against the aggregators' own functions: the same bits for every aggregator over values that
// tell the orders of reading apart (rounding, NaNs, signed zeros), and nulls skipped: the result over values with
// nulls is the result over the others, or null when there are none.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "olap/store/aggregators.h"

namespace VXOLAP {
namespace {

struct ArraySource : aggregate_source_t {
  const double* v;
  explicit ArraySource(const double* values) : v(values) {
    value_at = [](aggregate_source_t* s, int32_t k) { return static_cast<ArraySource*>(s)->v[s->position + k]; };
    current = [](aggregate_source_t* s) { return static_cast<ArraySource*>(s)->v[s->position]; };
  }
};

TEST(FoldValues, SameBitsAsTheAggregatorFunctions) {
  std::mt19937 rng(9);
  const double specials[] = {std::nan(""), -0.0, 0.0, 1e16, -1e16, INFINITY, -INFINITY, null_fact_value()};
  for (int round = 0; round < 400; ++round) {
    std::vector<double> values(rng() % 9);
    for (double& v : values)
      v = rng() % 4 == 0 ? specials[rng() % 8]
                         : std::ldexp(static_cast<double>(rng() % 2001) - 1000.0, rng() % 60 - 30);
    for (int8_t id : {agg_sum, agg_min, agg_max, agg_last}) {
      ArraySource source(values.data());
      const double expected = find_aggregator(id).function(source, static_cast<int32_t>(values.size()));
      int reads = 0;
      const double got = fold_values(id, static_cast<int32_t>(values.size()), [&](int32_t i) {
        ++reads;
        return values.at(i);
      });
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << int(id) << " round " << round;
      ASSERT_LE(reads, static_cast<int>(values.size()));
      std::vector<double> present;
      for (double v : values)
        if (!is_null_fact(v)) present.push_back(v);
      ArraySource without_nulls(present.data());
      const double want = present.empty() && !values.empty()
                              ? null_fact_value()
                              : find_aggregator(id).function(without_nulls, static_cast<int32_t>(present.size()));
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << int(id) << " round " << round;
    }
  }
  for (int32_t n : {0, -3}) EXPECT_EQ(fold_values(agg_min, n, [](int32_t) -> double { throw 1; }), 0.0);
}

}  // namespace
}  // namespace VXOLAP
