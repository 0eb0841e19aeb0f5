// The road from source records to a cube. A Dataset is a record source that accepts records of its source
// type and stores them column by column, pre-grouping them when aggregation ids are given (records with equal
// dimension fields fold into one; their facts are summed, minimised, maximised, averaged or counted). A
// DataCube is then built from the stored records: one fact column per fact field, one dimension per dimension
// field, whose members are the field's distinct values in ascending order.
#pragma once

#include <cstdint>
#include <memory>

#include "olap/store/dataset_impl.h"
#include "olap/store/hypercube.h"
#include "tekvar/record_source.h"

namespace VXOLAP {

// A record source that can be filled and counted, and emptied column by column; it cannot be navigated.
class Dataset : public LMXDataSet {
 public:
  // `facts`: fact field names ending with an empty name (or null); `ids`: one aggregation id per fact in the order of
  // `facts` (or null: every record is stored as it comes); `fields`: the fields to keep, facts included, ending with an
  // empty name (or null: every field of the source type). Raises `duplicate_fact_name`, `duplicate_field_name`,
  // `invalid_field_name`, `no_dimensions`, `invalid_field_name`, `unsupported_field_type` (name lists and field types),
  // `dimension_count_out_of_range` (more than 64 facts), `invalid_dataset_aggregator` (an id above 4),
  // `unsupported_field_type` (a dimension type without a comparator).
  Dataset(const tekvar::SType& source_type, const char* const* facts, const GroupAggregatorID* ids,
          const char* const* fields);
  ~Dataset() override;

  int32_t navigate(int32_t step) override;
  int32_t bound(int32_t which) override;
  void* record() override;
  // Adds one record; its type must have the source type's structure (`incompatible_record` otherwise). Answers 0.
  int32_t insert(const tekvar::StructRef& record) override;
  // The stored records (with grouping: the groups).
  int32_t count() override;
  uint32_t stored_count() const { return store_->record_count(); }

  // A batch that converts records of the source type away from the dataset (on any thread); the records of
  // batches are added as insert() would add them one by one, in their order, and the batches emptied.
  std::unique_ptr<DatasetBatch> make_batch() const { return std::make_unique<DatasetBatch>(*store_); }
  void insert_batches(DatasetBatch* const* batches, uint32_t count,
                      const DatasetImpl::ColumnRunner& each_column = nullptr) {
    store_->add_batches(batches, count, each_column);
  }
  // A hint before the first record that about `n` records are coming (DatasetImpl::expect_records).
  void expect_records(uint64_t n) noexcept { store_->expect_records(n); }
  // Ends loading: the grouping's last pass runs, later inserts raise, and fetches of different columns may
  // run at once.
  void end_loading() { store_->finish(); }
  // Inserts at most `count` records of `source`, read from its start. Answers 0.
  int32_t load(LMXDataSet& source, uint32_t count);
  DataArray fetch_dimension(uint32_t field, int32_t* keys, bool release);
  void fetch_fact(uint32_t field, double* values, bool release);
  // Drops every stored record; the dataset can be loaded again.
  void clear();

  const tekvar::SType& source_type() const { return source_type_; }
  uint32_t fact_count() const { return fact_count_; }
  const DatasetImpl& store() const { return *store_; }

 private:
  tekvar::SType source_type_;
  uint32_t fact_count_;
  std::unique_ptr<DatasetImpl> store_;
};

using DatasetP = nucla::PTDirectSmartPtr<Dataset>;

// The dataset record type: the dimension fields in list order (char arrays of 5 or more become text
// pointers), then the facts sorted by name as doubles.
tekvar::SType build_dataset_type(const tekvar::SType& source_type, const char* const* fields, const char* const* facts);

// A cube over the stored records of a dataset. `facts` and `dims` list dataset field names ending with an empty name;
// `dims` null takes the first (field count - fact count) fields. With `release` every column of the dataset is freed as
// it is taken and the dataset is emptied at the end. Raises `empty_hypercube` (empty dataset), `invalid_field_name` (a
// name that is not a field), `duplicate_field_name` (a field named twice), `field_both_fact_and_dimension` (a field
// used as fact and dimension), `dimension_count_out_of_range` (65 facts or 129 dimensions). The columns of a large
// dataset are taken on several threads at once; the cube is the same whatever their number.
class DataCube : public HyperCube {
 public:
  DataCube(Dataset& dataset, const char* const* facts, const char* const* dims, bool release);
};

}  // namespace VXOLAP
