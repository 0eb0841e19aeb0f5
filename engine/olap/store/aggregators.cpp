#include "olap/store/aggregators.h"

#include "olap/store/errors.h"

#include <string>

namespace VXOLAP {

// Sums strictly from the first value to the last, rounding after every step: callers compare results of
// different groupings, so the order is part of the result.
double aggregate_sum(aggregate_source_t& s, int32_t n) {
  double sum = 0.0;
  for (; n > 0; --n) {
    sum += s.cur();
    ++s.position;
  }
  return sum;
}

double aggregate_min(aggregate_source_t& s, int32_t n) {
  if (n <= 0) return 0.0;
  double m = s.cur();
  while (--n > 0) {
    ++s.position;
    double v = s.cur();
    if (!(v >= m)) m = v;  // false for any NaN: a NaN value wins, and any value replaces a NaN minimum
  }
  return m;
}

double aggregate_max(aggregate_source_t& s, int32_t n) {
  if (n <= 0) return 0.0;
  double m = s.cur();
  while (--n > 0) {
    ++s.position;
    double v = s.cur();
    if (v > m) m = v;
  }
  return m;
}

double aggregate_last(aggregate_source_t& s, int32_t n) {
  if (n <= 0) return 0.0;
  return s.at(n - 1);
}

namespace {
// Stored in this order (sum, last, minimum, maximum); lookups walk it in order.
const aggregator_type kAggregators[4] = {
    {agg_sum, &aggregate_sum},
    {agg_last, &aggregate_last},
    {agg_min, &aggregate_min},
    {agg_max, &aggregate_max},
};
}  // namespace

const aggregator_type& find_aggregator(int8_t id) {
  for (const aggregator_type& a : kAggregators)
    if (a.id == id) return a;
  raise_olap_error(olap_code::illegal_aggregator_id, "Illegal aggregator id '" + std::to_string(int(id)) + "'");
}

}  // namespace VXOLAP
