// HyperCube: the columnar fact table at the centre of the engine. A cube has a fixed number of records; each
// record carries one member number per dimension (the dimension's key column, 32-bit) and one double per
// fact (the fact's value column). A dimension's members, its distinct values, are stored once in its member
// data (`DimData`). Cubes are counted and shared read-only once built; virtual dimensions, computed from an
// own dimension by a `Generator`, may still be added.
//
// Subclasses (DataCube, the cube file's MicroCube) fill the protected fields after the base constructor:
// record type (one field per dimension), own dimension count, member counts, member data, and the columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nucla/arrays.h"
#include "nucla/buffer.h"
#include "nucla/holders.h"
#include "nucla/refcount.h"
#include "olap/store/limits.h"
#include "tekvar/type_rep.h"

namespace VXOLAP {

// The pre-grouping of one fact, one byte per fact: how the values of the source records folded into one record
// make its value.
enum GroupAggregatorID : uint8_t {
  group_agg_sum = 0,
  group_agg_min = 1,  // a comparison with NaN is false: a NaN is never taken nor replaced
  group_agg_max = 2,  // takes the new value unless the group's is >= it: a NaN on either side takes the new value
  group_agg_avg = 3,
  group_agg_count = 4,
};

// Computes the value of a virtual dimension from a source member's value (the cube component's date and time
// splitters implement it). Holds no resources; the cube owns and deletes the generators it is given.
class Generator {
 public:
  virtual ~Generator() = default;
  // Writes into `out` (element storage of the result type) the value generated for the source value at `in`.
  virtual void generate(void* out, const void* in) const = 0;
  // The value type generated from a source of `source` type. A null descriptor (id 0) refuses the source; an
  // implementation may instead raise olap_error<std::domain_error> `unsupported_field_type` with its own text.
  virtual tekvar::SValueType result_type(const tekvar::SValueType& source) const = 0;
  // A new equal generator, owned by the caller.
  virtual Generator* copy() const = 0;
};

// The member values of one dimension: `count` elements of `element_size` bytes at the start of a shared
// buffer, which may hold more after the element area (the characters of text members).
struct DataArray {
  uint32_t element_size = 0;
  uint32_t count = 0;
  uint32_t area_size = 0;  // count * element_size
  nucla::PBuffer buffer;

  const void* at(uint32_t i) const { return buffer.data() + size_t(i) * element_size; }
};

class HyperCube : public nucla::PRefCounted {
 public:
  // The member values of one dimension. Counted; its back pointer to the cube is not, so member data must not
  // be used after its cube is gone.
  class DimData : public nucla::PRefCounted {
   public:
    DimData(HyperCube* cube, int32_t dimension) : cube_(cube), dimension_(dimension) {}
    // The address of member `member`'s value. REQUIRES: 0 <= member < count().
    virtual const void* value_address(int32_t member) = 0;
    virtual int32_t count() const = 0;
    // Member data of the same kind for the same dimension of `cube`, sharing the values.
    virtual DimData* clone_for(HyperCube* cube) const = 0;

    HyperCube* cube() const { return cube_; }
    int32_t dimension() const { return dimension_; }

   protected:
    HyperCube* cube_;
    int32_t dimension_;
  };
  using DimDataP = nucla::PTDirectSmartPtr<DimData>;

  struct virtual_dim_t {
    nucla::PTSafePtr<Generator> generator;
    int32_t source;
  };

  // `records` rows, `dims` own int32 dimensions without names, facts named Fact_00.., member counts unset (-1). Raises
  // `dimension_count_out_of_range` (dims 0 or above 128), `fact_count_out_of_range` (facts 0 or above 64),
  // `empty_hypercube` (no records), in that order.
  HyperCube(uint32_t records, uint32_t dims, uint32_t facts);
  // `records` rows, no dimensions, no facts. Raises `empty_hypercube` for no records.
  explicit HyperCube(uint32_t records);
  ~HyperCube() override;

  uint32_t record_count() const { return keys_.rows(); }
  uint32_t dim_count() const { return keys_.columns(); }
  uint32_t own_dim_count() const { return own_dims_; }
  uint32_t fact_count() const { return values_.columns(); }
  // REQUIRES (all accessors): d < dim_count(), f < fact_count().
  int32_t member_count(uint32_t d) const { return member_counts_[d]; }
  int32_t* dim_column(uint32_t d) const { return keys_.column_data(d); }
  double* fact_column(uint32_t f) const { return values_.column_data(f); }
  const std::string& fact_name(uint32_t f) const { return fact_names_[f]; }
  const tekvar::SType& record_type() const { return record_type_; }
  const nucla::flex_matrix<int>& keys() const { return keys_; }
  const nucla::flex_matrix<double>& values() const { return values_; }
  const std::vector<virtual_dim_t>& virtual_dims() const { return virtual_dims_; }
  // How many source records each record stands for, when pre-grouping folded equal records into one; null when
  // every record is one source record. Counts weigh the records by it, and so do the averages of a fact whose
  // folded value is a sum or an average of those records (fact_grouping), so that they do not depend on the
  // pre-grouping.
  const double* record_counts() const { return record_counts_.empty() ? nullptr : record_counts_.data(); }
  // How pre-grouping folded fact f into the records that record_counts() describes: a value is the sum of that
  // many source records' values, their average, or a value of its own (their minimum, maximum or count).
  // group_agg_sum when nothing was folded. REQUIRES: f < fact_count().
  GroupAggregatorID fact_grouping(uint32_t f) const {
    return f < fact_groupings_.size() ? fact_groupings_[f] : group_agg_sum;
  }

  // The first fact of that name (exact), or -1.
  int32_t fact_index(const std::string& name) const;
  // The member data of d, created on first request. Raises `dimension_out_of_range` for d >= dim_count().
  DimData& dim_data(uint32_t d);
  // The value of record r in dimension d. REQUIRES: the member data of d exists.
  const void* member_value(uint32_t d, uint32_t r) const;
  // Fills `record` with the members of record r for dims[0..n): field i gets dimension dims[i], converted to
  // the field's type. Returns `record`.
  const tekvar::StructPtr& get_row_values(const tekvar::StructPtr& record, uint32_t r, const int32_t* dims,
                                          uint32_t n) const;

  // The next `dims` dimensions and `facts` facts added share one block of memory for their columns each (fewer
  // page faults in filling them); what is not added keeps its room unused.
  void reserve_columns(uint32_t dims, uint32_t facts) {
    keys_.reserve_columns(dims);
    values_.reserve_columns(facts);
  }
  // Appends a dimension (key column uninitialised, member count 0, no member data) and answers its number.
  // The own dimension count is the caller's to keep right. Raises `dimension_count_out_of_range` at 128 dimensions.
  int32_t add_dimension(const std::string& name, const tekvar::SValueType& value_type);
  // Appends a fact column of record_count() uninitialised doubles and answers it. A null name is "".
  // Raises `duplicate_fact_name` for a repeated non-empty name, `dimension_count_out_of_range` at 64 facts.
  double* add_fact(const char* name);
  // Appends a dimension computed from own dimension `source` by `generator` and answers its number. Takes ownership of
  // the generator only on success; a failure leaves the cube as it was. Raises `virtual_on_virtual` (source not an own
  // dimension), `unsupported_field_type` (the generator refuses the source), `dimension_count_out_of_range`.
  int32_t create_virtual_dimension(const std::string& name, int32_t source, Generator* generator);
  // Checks a list of dimension numbers to group by: not longer than dim_count() (`permutation_length_out_of_range`),
  // every number in range (`invalid_dimension_number`), none twice (`duplicate_dimension_number`). Changes nothing.
  void check_permutation(const int32_t* dims, uint32_t n) const;
  void check_permutation(const std::vector<int32_t>& dims) const {
    check_permutation(dims.data(), uint32_t(dims.size()));
  }

 protected:
  // Called by dim_data for a dimension without member data; the base makes a PseudoDimData.
  virtual DimData* create_dim_data(uint32_t d);
  void check_not_empty() const;

  nucla::flex_matrix<int> keys_;
  nucla::flex_matrix<double> values_;
  std::vector<int32_t> member_counts_;
  std::vector<std::string> fact_names_;
  uint32_t own_dims_ = 0;
  tekvar::SType record_type_;
  std::vector<DimDataP> dim_data_;
  std::vector<virtual_dim_t> virtual_dims_;
  std::vector<double> record_counts_;              // empty, or one whole number >= 1 per record
  std::vector<GroupAggregatorID> fact_groupings_;  // empty, or one per fact while record_counts_ is kept

 private:
  tekvar::SType type_with_dimension(const std::string& name, const tekvar::SValueType& value_type) const;
};

using HyperCubeP = nucla::PTDirectSmartPtr<HyperCube>;

// Member values held in a DataArray.
class ArrayDimData : public HyperCube::DimData {
 public:
  ArrayDimData(HyperCube* cube, int32_t dimension, DataArray values)
      : DimData(cube, dimension), values_(std::move(values)) {}
  const void* value_address(int32_t member) override { return values_.at(uint32_t(member)); }
  int32_t count() const override { return int32_t(values_.count); }
  DimData* clone_for(HyperCube* cube) const override { return new ArrayDimData(cube, dimension_, values_); }
  const DataArray& values() const { return values_; }

 private:
  DataArray values_;
};

// Members that are the numbers 0..n-1 themselves (int32), n being the cube's member count of the dimension.
class PseudoDimData : public HyperCube::DimData {
 public:
  using DimData::DimData;
  const void* value_address(int32_t member) override;
  // An unset member count (-1) counts as no members.
  int32_t count() const override;
  DimData* clone_for(HyperCube* cube) const override { return new PseudoDimData(cube, dimension_); }

 private:
  std::vector<int32_t> numbers_;
};

// Typed read access to the members of one dimension: member i is a record of `value_type()` (one field of
// the dimension's value type) at value(i).
class DimensionValues {
 public:
  explicit DimensionValues(const HyperCube::DimDataP& data);
  const tekvar::SType& value_type() const { return type_; }
  int32_t count() const { return data_->cube()->member_count(uint32_t(data_->dimension())); }
  const void* value(int32_t i) const { return data_->value_address(i); }
  const HyperCube::DimDataP& data() const { return data_; }

 private:
  tekvar::SType type_;
  HyperCube::DimDataP data_;
};

// A new anonymous struct type whose field i copies field fields[i] of `type` (scalar, array length, flags,
// name), built with the layout flags `flags`. REQUIRES: every number is a field of `type`.
tekvar::SType select_record_type(const tekvar::SType& type, const int32_t* fields, uint32_t n, uint32_t flags);

}  // namespace VXOLAP
