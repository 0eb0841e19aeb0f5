// The four fact aggregators (sum, minimum, maximum, last value) and their static table. Fact descriptors keep
// pointers to the table's entries, so the entries live for the whole program at fixed addresses.
#pragma once

#include <bit>
#include <cstdint>

namespace VXOLAP {

// A fact value that stands for no value: a quiet NaN of its own, apart from the fact caches' "not computed" and the
// calculator's stop codes. Every aggregator skips it (sums, minima, maxima and last values are taken over the
// other values, averages divide by their number), and a cell whose values are all null is null.
inline constexpr uint64_t kNullFactBits = 0x7FF8E00000000000ull;
inline double null_fact_value() {
  return std::bit_cast<double>(kNullFactBits);
}
inline bool is_null_fact(double v) {
  return std::bit_cast<uint64_t>(v) == kNullFactBits;
}

// The values by which record sources mark an empty field of these types (the other types store zero bytes); a
// fact that reads one reads null.
inline constexpr uint16_t kNullUInt16 = 0x7fff;
inline constexpr uint32_t kNullUInt32 = 0x7fffffff;
inline constexpr uint64_t kNullDoubleBits = 0x0010000000000000ull;  // 2.2250738585072014e-308
inline bool is_null_double(double v) {
  return std::bit_cast<uint64_t>(v) == kNullDoubleBits;
}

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
// Null values (is_null_fact) are skipped; n values that are all null give null.
double aggregate_sum(aggregate_source_t& source, int32_t n);
double aggregate_min(aggregate_source_t& source, int32_t n);  // a NaN replaces the minimum, anything replaces NaN
double aggregate_max(aggregate_source_t& source, int32_t n);  // a NaN neither replaces nor is replaced
double aggregate_last(aggregate_source_t& source, int32_t n);

// The table entry of an id; an unknown id raises olap_error<std::invalid_argument> `illegal_aggregator_id`.
const aggregator_type& find_aggregator(int8_t id);

// The aggregate of n values, value(i) giving the i-th (each read at most once: in order, but for the last
// value, which is sought from the end), with the same result as the aggregator's function: the aggregator is
// chosen once for the run, so a hot loop pays no indirect call per value. A count of 0 or less gives 0.0 and
// reads nothing; nulls are skipped as there.
// REQUIRES: id names an aggregator (find_aggregator accepts it).
template <class ValueAt>
double fold_values(int8_t id, int32_t n, ValueAt&& value) {
  if (n <= 0) return 0.0;
  switch (id) {
    case agg_sum: {
      double sum = 0.0;
      bool any = false;
      for (int32_t i = 0; i < n; ++i) {
        const double v = value(i);
        if (is_null_fact(v)) continue;
        sum += v;
        any = true;
      }
      return any ? sum : null_fact_value();
    }
    case agg_min:
    case agg_max: {
      int32_t pos = 0;
      double best = null_fact_value();
      while (pos < n && is_null_fact(best)) best = value(pos++);
      for (; pos < n; ++pos) {
        const double item = value(pos);
        if (is_null_fact(item)) continue;
        if (id == agg_min ? !(item >= best) : item > best) best = item;
      }
      return best;
    }
    default:  // agg_last
      for (int32_t pos = n; pos-- > 0;) {
        const double item = value(pos);
        if (!is_null_fact(item)) return item;
      }
      return null_fact_value();
  }
}

}  // namespace VXOLAP
