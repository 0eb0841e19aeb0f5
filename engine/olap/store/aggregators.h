// The four fact aggregators (sum, minimum, maximum, last value) and their static table. Fact descriptors keep
// pointers to the table's entries, so the entries live for the whole program at fixed addresses.
#pragma once

#include <cstdint>

namespace VXOLAP {

// Aggregator numbers; the same numbers as the components' per-dimension aggregation choice (0 = none is not one).
enum AggregatorId : int8_t { agg_sum = 1, agg_min = 2, agg_max = 3, agg_last = 4 };

// Cursor over the values of one group, filled and owned by the caller for one call. Callers put their own
// context after it (derive from it); the aggregate functions only use these three members.
struct aggregate_source_t {
  int32_t position = 0;                                               // advanced by one per value consumed
  double (*value_at)(aggregate_source_t* self, int32_t k) = nullptr;  // k places after position, no move
  double (*current)(aggregate_source_t* self) = nullptr;              // the value at position

  double at(int32_t k) { return value_at(this, k); }
  double cur() { return current(this); }
};

using aggregate_function = double (*)(aggregate_source_t& source, int32_t n);

struct aggregator_type {
  int8_t id;
  aggregate_function function;
};

// REQUIRES: for n > 0 the source stands on the first of n values. A count of 0 or less gives 0.0 and reads nothing.
double aggregate_sum(aggregate_source_t& source, int32_t n);
double aggregate_min(aggregate_source_t& source, int32_t n);  // a NaN replaces the minimum, anything replaces NaN
double aggregate_max(aggregate_source_t& source, int32_t n);  // a NaN neither replaces nor is replaced
double aggregate_last(aggregate_source_t& source, int32_t n);

// The table entry of an id; an unknown id raises olap_error<std::invalid_argument> `illegal_aggregator_id`.
const aggregator_type& find_aggregator(int8_t id);

// The aggregate of n values, value(i) giving the i-th (read in order, each at most once), with the same
// result as the aggregator's function: the aggregator is chosen once for the run, so a hot loop pays no
// indirect call per value. A count of 0 or less gives 0.0 and reads nothing.
// REQUIRES: id names an aggregator (find_aggregator accepts it).
template <class ValueAt>
double fold_values(int8_t id, int32_t n, ValueAt&& value) {
  if (n <= 0) return 0.0;
  switch (id) {
    case agg_sum: {
      double sum = 0.0;
      for (int32_t i = 0; i < n; ++i) sum += value(i);
      return sum;
    }
    case agg_min: {
      double m = value(0);
      for (int32_t i = 1; i < n; ++i) {
        const double v = value(i);
        if (!(v >= m)) m = v;
      }
      return m;
    }
    case agg_max: {
      double m = value(0);
      for (int32_t i = 1; i < n; ++i) {
        const double v = value(i);
        if (v > m) m = v;
      }
      return m;
    }
    default:  // agg_last
      return value(n - 1);
  }
}

}  // namespace VXOLAP
