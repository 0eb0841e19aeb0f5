#include "olap/store/micro_cube.h"

namespace VXOLAP {

MicroCube::MicroCube(const MicroStorage& storage)
    : HyperCube(storage.info().records(), uint32_t(storage.info().dim_count()), uint32_t(storage.info().fact_count())) {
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
  for (uint32_t f = 0; f < fact_count(); ++f) {
    fact_names_[f] = info.fact_name(int(f));
    storage.read_fact_range(f, 0, record_count(), fact_column(f));
  }
}

nucla::PTDirectSmartPtr<MicroCube> load_micro_cube(nucla::raw_istream& stream, MicroAttrReader* attr_reader) {
  nucla::PTDirectSmartPtr<MicroStorage> storage(new MicroStorage(stream, attr_reader));
  return nucla::PTDirectSmartPtr<MicroCube>(new MicroCube(*storage));
}

}  // namespace VXOLAP
