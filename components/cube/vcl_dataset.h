#pragma once
// VCLDataSet: the engine's record source over a class-library dataset. The record type has one field per
// requested dataset field; each record is converted into the engine's binary form by one transformer per field,
// chosen once at construction, so the per-record fetch is a plain loop of virtual calls that allocates nothing
// (memo texts excepted: the dataset hands them out only as whole strings).
//
// Empty values: with the no-nulls flag clear a field without data is stored as its scalar type's null value
// (uint16 0x7fff, uint32 0x7fffffff, double 0x0010000000000000, zero bytes otherwise); with it set, as zero bytes.
// Empty date and time values are not null: they convert as the value 0 (1899-12-30 00:00).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/base/enums.h"
#include "tekvar/record_source.h"
#include "vcl/db/dataset.h"

namespace VXOLAP {

using Quorincube::TOLAPFieldType;

// The scalar id a component field type is stored as (oft_None: the null type).
int olap_type_scalar(TOLAPFieldType type);
// Writes the null value of a scalar type over `size` bytes at `dst`.
void write_null_value(int scalar_id, void* dst, size_t size);

// The class library's time stamp day of 1600-12-31: day 0 of the engine's date and time values.
inline constexpr int64_t kTimeStampDayOf1600_12_31 = 584388;

// Engine date and time values from class-library date-times (days since 1899-12-30, the time as the fraction).
// Values whose tick count would not fit in 64 bits, and NaN or infinite ones, raise OLAPException.
int64_t datetime_to_timestamp(double value);
int64_t datetime_to_date(double value);
int64_t datetime_to_time(double value);

class FieldTransformer;

class VCLDataSet : public LMXDataSet {
 public:
  struct field_t {
    // The type from the field's data type (message 14 for an unsupported one).
    field_t(vcl::TField* field, std::string name, bool no_nulls);
    field_t(vcl::TField* field, std::string name, TOLAPFieldType type, bool no_nulls)
        : field(field), type(type), no_nulls(no_nulls), name(std::move(name)) {}
    vcl::TField* field;
    TOLAPFieldType type;  // oft_None: follows from the field's data type
    bool no_nulls;
    std::string name;
  };

  // Opens the dataset and builds the record type, the buffer and the transformers; the source stands before
  // its first record. Raises message 14 for a field type the engine cannot hold, and std::logic_error
  // "Illegal VCL Dataset field passed: ..." for one no transformer converts.
  VCLDataSet(vcl::TDataSet* dataset, const std::vector<field_t>& fields);
  // Closes the dataset when it was closed before construction.
  ~VCLDataSet() override;

  // Before the first record: bound(step). Otherwise moves by step records; -1 when the move ends at either end.
  int32_t navigate(int32_t step) override;
  // -1 last record, 1 first record, 0 before the first; -1 and 1 answer -1 for an empty dataset.
  int32_t bound(int32_t which) override;
  // Converts the current record into the buffer, from the last field to the first.
  void* record() override;
  int32_t count() override;

  vcl::TDataSet* dataset() const { return dataset_; }

 private:
  static constexpr uint32_t kBeforeFirst = 0x1000;

  VCLDataSet(vcl::TDataSet* dataset, const std::vector<field_t>& fields, bool was_active);

  vcl::TDataSet* dataset_;
  bool was_active_;
  std::unique_ptr<std::byte[]> buffer_;
  std::vector<std::unique_ptr<FieldTransformer>> transformers_;
};

}  // namespace VXOLAP
