#include "olap/store/aggregators.h"

#include "olap/store/errors.h"

#include <string>

namespace VXOLAP {

// Sums strictly from the first value to the last, rounding after every step: callers compare results of
// different groupings, so the order is part of the result.
double aggregate_sum(aggregate_source_t& s, int32_t n) {
  if (n <= 0) return 0.0;
  double sum = 0.0;
  bool any = false;
  for (; n > 0; --n) {
    const double value = s.cur();
    ++s.position;
    if (is_null_fact(value)) continue;
    sum += value;
    any = true;
  }
  return any ? sum : null_fact_value();
}

namespace {
// The first value of n that is not null, the source left on it; n decreased by the values passed.
double first_present(aggregate_source_t& s, int32_t& n) {
  double first = s.cur();
  while (is_null_fact(first) && --n > 0) {
    ++s.position;
    first = s.cur();
  }
  return first;
}
}  // namespace

double aggregate_min(aggregate_source_t& s, int32_t n) {
  if (n <= 0) return 0.0;
  double best = first_present(s, n);
  while (--n > 0) {
    ++s.position;
    double value = s.cur();
    if (is_null_fact(value)) continue;
    if (!(value >= best)) best = value;  // false for any NaN: a NaN value wins, and any value replaces a NaN minimum
  }
  return best;
}

double aggregate_max(aggregate_source_t& s, int32_t n) {
  if (n <= 0) return 0.0;
  double best = first_present(s, n);
  while (--n > 0) {
    ++s.position;
    double value = s.cur();
    if (is_null_fact(value)) continue;
    if (value > best) best = value;
  }
  return best;
}

double aggregate_last(aggregate_source_t& s, int32_t n) {
  for (int32_t k = n; k-- > 0;) {
    const double value = s.at(k);
    if (!is_null_fact(value)) return value;
  }
  return n <= 0 ? 0.0 : null_fact_value();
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
