// Fact descriptors: how the value of one fact is obtained at any cell of a permutation.
//
// value_at() is the one entry point: a fact with flag bit 0 keeps its values in the cell level's cache and
// computes a cell only while its entry holds the not-computed value; every other fact computes on each call.
// Kinds: BasicFact aggregates a cube fact column up the levels; ModifiedFact computes a statistic of a base
// fact over the records (or, hierarchical, the children) below a cell; RankFact ranks a cell's base value
// among its siblings; CountFact counts records or children; CalculatedFact runs a formula.
#pragma once

#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "nucla/refcount.h"
#include "olap/store/aggregators.h"
#include "olap/store/limits.h"

namespace VXOLAP {

class DPoint;
class HyperCube;
class Algorithm;

// Kind codes of derived facts (3 is not used).
enum FactModifierId : uint8_t {
  fam_value = 0,
  fam_rank = 1,
  fam_count = 2,
  fam_min = 4,
  fam_max = 5,
  fam_avg = 6,
  fam_mean_abs_dev = 7,
  fam_sample_var = 8,
  fam_sample_std = 9,
  fam_pop_var = 10,
  fam_pop_std = 11,
  fam_rms = 12,
};

class FactDescriptor : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  enum : int32_t { kCached = 1, kHierarchical = 2, kDescending = 4, kDerived = 0x100, kPlain = 0x200 };

  // The value at a cell; every caller uses this instead of value().
  double value_at(const DPoint& p) const;

  // The fact numbers this fact's value reads.
  virtual std::vector<int32_t> dependencies() const { return {source}; }
  // How far below a cell the value reaches (0 = the cell's own level, kAllLevels = down to the records).
  virtual int depth() const { return 0; }
  // The aggregator used along cube dimension `dim` (-1: the cell level, -2: the records level).
  virtual int aggregator_of(int /*dim*/) const { return aggregator; }
  // Computes the value at a cell.
  virtual double value(const DPoint& p) const = 0;

  int32_t flags = 0;
  int32_t number = 0;
  int32_t source = -1;
  Algorithm* parameter = nullptr;  // the calculator of a calculated fact, owned by it
  uint8_t aggregator = 0;
  uint8_t kind = 0;

 protected:
  FactDescriptor(int32_t number, int32_t source, int32_t flags, uint8_t kind)
      : flags(flags), number(number), source(source), kind(kind) {}
};

using FactPtr = nucla::PTDirectSmartPtr<FactDescriptor>;

// Aggregator tables are indexed by dimension - kLowestTableDimension: the negative level dimensions (-1 the root
// and cells, -2 the records, -3 below them) come before the cube's own dimensions.
inline constexpr int kLowestTableDimension = -3;
inline constexpr int kAggregatorTableSize = kMaxDimensions - kLowestTableDimension;

// One {dimension, aggregator id} override; a list ends at the first negative dimension.
struct dim_aggregator_t {
  int32_t dimension;
  int8_t aggregator;
};

class BasicFact : public FactDescriptor {
 public:
  // Raises `illegal_aggregator_id` for an unknown aggregator id and `dimension_out_of_range` for a listed dimension
  // not below kMaxDimensions.
  BasicFact(int32_t number, HyperCube* cube, int32_t column, int8_t aggregator_id,
            const std::vector<dim_aggregator_t>* per_dim, bool cached);

  std::vector<int32_t> dependencies() const override { return {}; }
  // Raises `dimension_out_of_range` for a dimension outside kLowestTableDimension .. kMaxDimensions - 1.
  int aggregator_of(int dim) const override;
  double value(const DPoint& p) const override;

  const aggregator_type& aggregator_entry(int dim) const { return *table_[dim - kLowestTableDimension]; }

 private:
  const aggregator_type* table_[kAggregatorTableSize];
};

class ModifiedFact : public FactDescriptor {
 public:
  // Raises `illegal_fact_modifier` for a code without a statistic.
  ModifiedFact(int32_t number, const FactPtr& base, uint8_t code, int32_t flags);

  int depth() const override { return (flags & kHierarchical) ? 1 : kAllLevels; }
  double value(const DPoint& p) const override;

 private:
  // Whether an average over the base reads the records as the source records folded into them: the cube was
  // pre-grouped and the base is a cube column whose folded values are sums or averages of them.
  bool weighs_records(const HyperCube& cube) const;
  // The average of the source records behind the records the values were read from: the same as without the
  // pre-grouping. `record_values` are the values read, `records` their groups on the records level; S their sum
  // as the statistic took it. REQUIRES: weighs_records(), records not empty.
  double source_average(const DPoint& p, const std::vector<double>& record_values, const std::vector<int32_t>& records,
                        double S) const;

  FactPtr base_;
  // The base's cube column when the base is a BasicFact, else -1: only a column's values say what the source
  // records folded into a record add up to.
  int32_t base_column_ = -1;
  // Bit d - kLowestTableDimension: the base is a BasicFact that sums along dimension d.
  std::bitset<kAggregatorTableSize> sums_;
};

class RankDescriptor : public FactDescriptor {
 public:
  // The rank of the cell's base value among its siblings (0 = smallest; non-finite values last).
  int rank_at(const DPoint& p, bool descending) const;
  double value(const DPoint& p) const override;
  const FactPtr& base() const { return base_; }

 protected:
  RankDescriptor(int32_t number, const FactPtr& base, int32_t flags);

 private:
  FactPtr base_;
};

class RankFact : public RankDescriptor {
 public:
  RankFact(int32_t number, const FactPtr& base, int32_t flags) : RankDescriptor(number, base, flags) {}
};

class InfoFact : public FactDescriptor {
 public:
  std::vector<int32_t> dependencies() const override { return {}; }
  int depth() const override { return (flags & kHierarchical) ? 1 : kAllLevels; }

 protected:
  InfoFact(int32_t number, int32_t flags, uint8_t kind) : FactDescriptor(number, -1, flags, kind) {}
};

// The number of records below a cell, or of its children when hierarchical.
class CountFact : public InfoFact {
 public:
  CountFact(int32_t number, int32_t flags) : InfoFact(number, (flags & kHierarchical) | kDerived, fam_count) {}
  double value(const DPoint& p) const override;
};

// -1 for negative infinity, +1 for positive infinity, else 0.
int infinity_sign(double v);

}  // namespace VXOLAP
