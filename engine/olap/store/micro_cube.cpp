/*
 * Rebuilds a cube from a parsed storage: it sizes the base cube, hands each dimension its members,
 * unpacks the key columns in one call and then reads the facts one column at a time. A stored fact
 * that holds record counts is left out of the cube's own facts and becomes the record weights
 * instead.
 */
#include "olap/store/micro_cube.h"

#include <cmath>

namespace VXOLAP {

static_assert(MicroStorageHeader::kLastFactGrouping == group_agg_count);

namespace {

// A negative record_count_fact() means that no stored fact holds record counts, so nothing is
// subtracted.
uint32_t own_fact_count(const MicroStorageInfo& info) {
  return uint32_t(info.fact_count() - (info.record_count_fact() >= 0 ? 1 : 0));
}

}  // namespace

MicroCube::MicroCube(const MicroStorage& storage)
    : HyperCube(storage.info().records(), uint32_t(storage.info().dim_count()), own_fact_count(storage.info())) {
  const MicroStorageInfo& info = storage.info();
  record_type_ = info.record_type();
  dim_data_.resize(dim_count());
  std::vector<int32_t*> columns;
  for (uint32_t d = 0; d < dim_count(); ++d) {
    const MemberArray& m = info.members(int(d));
    // The member values stay in the storage's buffer, shared, not copied.
    dim_data_[d] = new ArrayDimData(this, int32_t(d), DataArray{m.element_size, m.count, m.area_size, m.buffer});
    member_counts_[d] = int32_t(m.count);
    columns.push_back(dim_column(d));
  }
  storage.unpack_keys(columns);
  const int counts = info.record_count_fact();
  for (uint32_t f = 0; f < fact_count(); ++f) {
    // Skips over the record-count fact: with three stored facts and counts == 1, cube facts 0 and
    // 1 read stored facts 0 and 2.
    const uint32_t stored = counts >= 0 && int(f) >= counts ? f + 1 : f;
    fact_names_[f] = info.fact_name(int(stored));
    storage.read_fact_range(stored, 0, record_count(), fact_column(f));
    if (counts >= 0) fact_groupings_.push_back(GroupAggregatorID(info.fact_grouping(int(stored))));
  }
  // The test below is written as a negation so that NaN, which fails every comparison, is refused
  // too.
  if (counts >= 0) {
    std::vector<double> weights(record_count());
    storage.read_fact_range(uint32_t(counts), 0, record_count(), weights.data());
    // Whole numbers from 1 up: anything else would make counts and averages nonsense.
    for (double n : weights)
      if (!(n >= 1 && n <= 4294967295.0 && n == std::floor(n)))
        throw bad_header("Bad storage: the record counts are out of range");
    record_counts_ = std::move(weights);
  }
}

nucla::PTDirectSmartPtr<MicroCube> load_micro_cube(nucla::raw_istream& stream, MicroAttrReader* attr_reader) {
  nucla::PTDirectSmartPtr<MicroStorage> storage(new MicroStorage(stream, attr_reader));
  return nucla::PTDirectSmartPtr<MicroCube>(new MicroCube(*storage));
}

}  // namespace VXOLAP
