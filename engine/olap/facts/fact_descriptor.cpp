#include "olap/facts/fact_descriptor.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "nucla/format.h"
#include "olap/query/fact_sorting.h"
#include "olap/query/permutation.h"
#include "olap/store/errors.h"
#include "olap/store/hypercube.h"

namespace VXOLAP {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The values of fact f at the children of p.
void child_values(const FactDescriptor& f, const DPoint& p, std::vector<double>& out) {
  Permutation* P = p.permutation;
  auto [first, end] = P->children(p.level, p.group);
  out.reserve(end - first);
  for (int32_t c = first; c < end; ++c) out.push_back(f.value_at(DPoint(P, p.level + 1, c)));
}

// The values of fact f at the visible records below p; with `groups`, also the records' groups on the records
// level.
void record_values(const FactDescriptor& f, const DPoint& p, std::vector<double>& out,
                   std::vector<int32_t>* groups = nullptr) {
  Permutation* P = p.permutation;
  const int32_t R = P->records_level();
  P->for_each_record(p.level, p.group, [&](int32_t i) {
    out.push_back(f.value_at(DPoint(P, R, i)));
    if (groups) groups->push_back(i);
  });
}

int32_t record_count_below(const DPoint& p) {
  int32_t n = 0;
  p.permutation->for_each_record(p.level, p.group, [&](int32_t) { ++n; });
  return n;
}

// The source records that the records below p (or its children on the records level) stand for, when the cube
// was pre-grouped; null weights: none was.
double source_records_below(const DPoint& p, const double* weights) {
  Permutation* P = p.permutation;
  const int32_t R = P->records_level();
  double n = 0;
  P->for_each_record(p.level, p.group, [&](int32_t i) { n += weights[P->first_record(R, i)]; });
  return n;
}

double source_records_of_children(const DPoint& p, const double* weights) {
  Permutation* P = p.permutation;
  const int32_t R = P->records_level();
  auto [first, end] = P->children(p.level, p.group);
  double n = 0;
  for (int32_t c = first; c < end; ++c) n += weights[P->first_record(R, c)];
  return n;
}

struct sums_t {
  double sum = 0, squares = 0;
};

sums_t sums_of(const std::vector<double>& v) {
  sums_t s;
  for (double x : v) {
    s.sum += x;
    s.squares += x * x;
  }
  return s;
}

double spread(const std::vector<double>& v) {
  const sums_t s = sums_of(v);
  const double n = static_cast<double>(v.size());
  const double d = n * s.squares - s.sum * s.sum;
  return d < 0 ? 0.0 : d;
}

// The statistic of one modifier code over the values v, S being their sum where the code takes one.
double statistic(uint8_t code, const std::vector<double>& v, double S) {
  const size_t n = v.size();
  const double dn = static_cast<double>(n);
  switch (code) {
    case fam_value: return n ? v[0] : not_computed_value();
    case fam_min: {
      if (!n) return not_computed_value();
      double m = v[0];
      for (size_t i = 1; i < n; ++i)
        if (m >= v[i]) m = v[i];
      return m;
    }
    case fam_max: {
      if (!n) return not_computed_value();
      double m = v[0];
      for (size_t i = 1; i < n; ++i)
        if (v[i] >= m) m = v[i];
      return m;
    }
    case fam_avg: return n ? S / dn : kInf;
    case fam_mean_abs_dev: {
      if (!n) return 0.0;
      const double m = S / dn;
      double total = 0;
      for (double x : v) total += std::fabs(x - m);
      return total / dn;
    }
    case fam_sample_var: return n <= 1 ? kInf : spread(v) / (dn * (dn - 1));
    case fam_sample_std: {
      const double var = n <= 1 ? kInf : spread(v) / (dn * (dn - 1));
      return std::isinf(var) ? var : std::sqrt(var);
    }
    case fam_pop_var: return n ? spread(v) / (dn * dn) : 0.0;
    case fam_pop_std: return n ? std::sqrt(spread(v) / (dn * dn)) : 0.0;
    case fam_rms: return n ? std::sqrt(sums_of(v).squares / dn) : kInf;
  }
  return not_computed_value();
}

// Removes the null values (and the records they were read at, when given); answers whether there were any.
bool drop_nulls(std::vector<double>& values, std::vector<int32_t>* records) {
  size_t kept = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (is_null_fact(values[i])) continue;
    values[kept] = values[i];
    if (records && !records->empty()) (*records)[kept] = (*records)[i];
    ++kept;
  }
  if (kept == values.size()) return false;
  values.resize(kept);
  if (records && !records->empty()) records->resize(kept);
  return true;
}

bool takes_sum(uint8_t code) {
  return code >= fam_avg && code <= fam_pop_std;
}

bool known_modifier(uint8_t code) {
  return code == fam_value || (code >= fam_min && code <= fam_rms);
}

}  // namespace

int infinity_sign(double v) {
  if (!std::isinf(v)) return 0;
  return v < 0 ? -1 : 1;
}

double FactDescriptor::value_at(const DPoint& p) const {
  if (!(flags & kCached)) return value(p);
  const Permutation::slot_ref s = p.permutation->value_slot(p.level, p.group, number);
  // A cube column holds data: whatever its bits, it is never "not computed".
  if (s.column || !is_not_computed(*s.entry)) return *s.entry;
  const double v = value(p);
  *s.entry = v;
  return v;
}

// ---- BasicFact -------------------------------------------------------------------------------------------------

BasicFact::BasicFact(int32_t number, HyperCube* cube, int32_t column, int8_t aggregator_id,
                     const std::vector<dim_aggregator_t>* per_dim, bool cached)
    : FactDescriptor(number, column, (cached ? kCached : 0) | kPlain, fam_value) {
  (void)cube;
  const aggregator_type* def = &find_aggregator(aggregator_id);
  aggregator = static_cast<uint8_t>(aggregator_id);
  std::fill(std::begin(table_), std::end(table_), def);
  if (per_dim) {
    for (const dim_aggregator_t& e : *per_dim) {
      if (e.dimension < 0) break;
      if (e.dimension >= kMaxDimensions)
        raise_olap_error(olap_code::dimension_out_of_range,
                         "Invalid dimension number in the aggregator-per-dimension specification");
      table_[e.dimension - kLowestTableDimension] = &find_aggregator(e.aggregator);
    }
  }
  table_[-2 - kLowestTableDimension] = &find_aggregator(agg_sum);
}

int BasicFact::aggregator_of(int dim) const {
  if (dim < kLowestTableDimension || dim >= kMaxDimensions)
    raise_olap_error(olap_code::dimension_out_of_range,
                     nucla::string_printf("The number of dimension '%d' is out of range", dim));
  return table_[dim - kLowestTableDimension]->id;
}

double BasicFact::value(const DPoint& p) const {
  Permutation* P = p.permutation;
  const int32_t R = P->records_level();
  const double* column = P->cube()->fact_column(source);
  if (p.level >= R) return column[P->first_record(p.level, p.group)];
  // Named copies rather than a structured binding: lambdas below capture them, which not every compiler takes.
  const auto range = P->children(p.level, p.group);
  const int32_t first = range.first, end = range.second;
  const int32_t below = p.level + 1;
  const int8_t id = aggregator_entry(P->level_dimension(below)).id;
  if (below == R) {
    const GroupHeader* records = P->level(R)->view() + first;
    return fold_values(id, end - first, [&](int32_t i) { return column[records[i].anchor]; });
  }
  // The children's cache entries, read in place; value_at() below them would look the same slot up again
  // for every child.
  Dimension::FactData& children = *P->level(below)->facts;
  const Dimension::FactData::slot_t* slot = children.slot(number);
  if ((flags & kCached) && slot && (slot->flags & Dimension::FactData::kCached) && !children.direct) {
    double* cache = children.values(number) + first;
    return fold_values(id, end - first, [&](int32_t i) {
      if (is_not_computed(cache[i])) cache[i] = value(DPoint(P, below, first + i));
      return cache[i];
    });
  }
  return fold_values(id, end - first, [&](int32_t i) { return value_at(DPoint(P, below, first + i)); });
}

// ---- ModifiedFact ----------------------------------------------------------------------------------------------

ModifiedFact::ModifiedFact(int32_t number, const FactPtr& base, uint8_t code, int32_t flags)
    : FactDescriptor(number, base->number, 0, code), base_(base) {
  if (!known_modifier(code))
    raise_olap_error(olap_code::illegal_fact_modifier, nucla::string_printf("Illegal fact modifier '%d'", code));
  this->flags = (flags & (kCached | kHierarchical)) | kDerived | ((flags & kHierarchical) ? 0 : kPlain);
  if (const BasicFact* b = dynamic_cast<const BasicFact*>(base.get())) {
    base_column_ = b->source;
    for (int d = kLowestTableDimension; d < kMaxDimensions; ++d)
      if (b->aggregator_entry(d).id == agg_sum) sums_.set(d - kLowestTableDimension);
  }
}

double ModifiedFact::value(const DPoint& p) const {
  Permutation* P = p.permutation;
  const int32_t L = p.level, R = P->records_level();
  std::vector<double> values;
  // The groups on the records level that the values were read at, when they are records and an average may
  // weigh them; empty otherwise.
  std::vector<int32_t> records;
  const bool weighs = kind == fam_avg && weighs_records(*P->cube());
  double S = 0;
  bool sums_down = true;  // the base's value at the cell is the sum of the values the statistic reads
  if (L >= R) {
    values.push_back(base_->value_at(p));
    if (weighs) records.push_back(p.group);
    S = values[0];
  } else {
    int32_t deepest;
    if ((flags & kHierarchical) || L == R - 1) {
      child_values(*base_, p, values);
      deepest = L + 1;
      if (weighs && L == R - 1) {
        auto [first, end] = P->children(L, p.group);
        for (int32_t c = first; c < end; ++c) records.push_back(c);
      }
    } else {
      record_values(*base_, p, values, weighs ? &records : nullptr);
      deepest = R;
    }
    if (takes_sum(kind)) {
      for (int32_t l = L + 1; l <= deepest && sums_down; ++l)
        sums_down = sums_.test(P->level_dimension(l) - kLowestTableDimension);
      if (sums_down) {
        S = base_->value_at(p);
      } else {
        for (double x : values) S += x;
      }
    }
  }
  // Null values are no values: the statistic is taken over the others, and is null when there are none.
  if (drop_nulls(values, weighs ? &records : nullptr)) {
    if (values.empty()) return null_fact_value();
    if (takes_sum(kind) && !sums_down) {
      S = 0;
      for (double value : values) S += value;
    }
  }
  const double result = records.empty() ? statistic(kind, values, S) : source_average(p, values, records, S);
  std::feclearexcept(FE_ALL_EXCEPT);
  return result;
}

double ModifiedFact::source_average(const DPoint& p, const std::vector<double>& record_values,
                                    const std::vector<int32_t>& records, double S) const {
  Permutation* P = p.permutation;
  const int32_t R = P->records_level();
  const HyperCube& cube = *P->cube();
  const double* weights = cube.record_counts();
  double n = 0;
  for (int32_t g : records) n += weights[P->first_record(R, g)];
  // A sum of source records: their sum over their number.
  if (cube.fact_grouping(uint32_t(base_column_)) == group_agg_sum) return S / n;
  // An average of source records: weighed by them, the mean is theirs.
  double total = 0;
  for (size_t i = 0; i < records.size(); ++i) total += record_values[i] * weights[P->first_record(R, records[i])];
  return total / n;
}

bool ModifiedFact::weighs_records(const HyperCube& cube) const {
  // A minimum, maximum or count folded into a record is one value of the record's own, whatever number of
  // source records it stands for; so is the value of anything but a cube column.
  if (base_column_ < 0 || !cube.record_counts()) return false;
  const GroupAggregatorID grouping = cube.fact_grouping(uint32_t(base_column_));
  return grouping == group_agg_sum || grouping == group_agg_avg;
}

// ---- RankDescriptor --------------------------------------------------------------------------------------------

RankDescriptor::RankDescriptor(int32_t number, const FactPtr& base, int32_t flags)
    : FactDescriptor(number, base->number, flags & kDescending, fam_rank), base_(base) {}

int RankDescriptor::rank_at(const DPoint& p, bool descending) const {
  if (p.level < 0) return 0;
  Permutation* P = p.permutation;
  Dimension::FactData& fd = *P->level(p.level)->facts;
  if (!fd.slot(number)) raise_fact_not_in_factset(number);
  int32_t* ranks = fd.ranks(number);
  int32_t n = -1;
  if (ranks[p.group] < 0) {
    const int32_t parent = p.ancestor(0);
    auto [first, end] = P->children(p.level - 1, parent);
    n = end - first;
    if (n == 1) {
      ranks[p.group] = 0;
    } else {
      std::vector<Ranking::item_t> items(n);
      FactRanking(base_.get(), items.data()).rank_range(P, p.level, first, n, ranks);
    }
  }
  const int r = ranks[p.group];
  if (!descending) return r;
  if (n < 0) {
    auto [first, end] = P->children(p.level - 1, p.ancestor(0));
    n = end - first;
  }
  return n - 1 - r;
}

double RankDescriptor::value(const DPoint& p) const {
  return rank_at(p, (flags & kDescending) != 0);
}

// ---- CountFact -------------------------------------------------------------------------------------------------

double CountFact::value(const DPoint& p) const {
  Permutation* P = p.permutation;
  const int32_t R = P->records_level();
  // A pre-grouped cube counts the source records its records stand for.
  if (const double* weights = P->cube()->record_counts()) {
    if (p.level >= R) return weights[P->first_record(R, p.group)];
    if (!(flags & kHierarchical)) return source_records_below(p, weights);
    if (p.level == R - 1) return source_records_of_children(p, weights);
  }
  if (p.level >= R) return 1.0;
  if (flags & kHierarchical) {
    auto [first, end] = P->children(p.level, p.group);
    return end - first;
  }
  return record_count_below(p);
}

}  // namespace VXOLAP
