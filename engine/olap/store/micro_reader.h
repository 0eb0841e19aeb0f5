// MicroStorage: reads a whole cube file from a raw input stream in one pass.
//
// MicroStorageInfo checks the signatures and every header and decodes each dimension's members into memory;
// MicroStorage then inflates the braids of packed keys into a temporary key file and copies each fact's eight
// compressed byte planes into a temporary file of that fact. A cube is built from the storage afterwards
// (unpack_keys, read_fact_range), so the storage can be dropped once the cube exists; dropping it deletes every
// temporary file. A constructor that raises leaves no temporary file behind.
//
// Nothing in the file is trusted: counts, indexes and lengths are checked in 64-bit arithmetic before use, and
// a bad file raises storage_error, bad_header or storage_zlib_error (posix_error when a temporary file cannot
// be made), never a crash or an allocation the file's own bytes do not justify.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nucla/raw_stream.h"
#include "nucla/refcount.h"
#include "nucla/temp_file.h"
#include "olap/store/barber.h"
#include "olap/store/micro_format.h"
#include "tekvar/type_rep.h"

namespace VXOLAP {

// The interface through which the cube component reads the attributes section.
class MicroAttrReader {
 public:
  virtual ~MicroAttrReader() = default;
  // Reads the section of `length` bytes (never 0) and leaves the stream at its end.
  virtual nucla::raw_istream& read(nucla::raw_istream& stream, uint32_t length) = 0;
};

// The headers of a storage as read, in file order.
class MicroStorageHeader {
 public:
  // Raises the acceptance errors of the signature, the cube header and the dimension and fact headers.
  explicit MicroStorageHeader(nucla::raw_istream& stream);

  uint32_t records() const { return cube_header_.get(StorageCubeHeader::recs); }
  int dim_count() const { return cube_header_.get(StorageCubeHeader::dims); }
  int fact_count() const { return cube_header_.get(StorageCubeHeader::facts); }
  int braid_count() const { return cube_header_.get(StorageCubeHeader::braids); }
  const RawHeader<StorageCubeHeader>& cube_header() const { return cube_header_; }
  const std::vector<StoredHeader>& dimension_headers() const { return dimension_headers_; }
  const std::vector<StoredHeader>& fact_headers() const { return fact_headers_; }
  uint32_t largest_member_count() const { return largest_; }
  // The fact header that holds the record counts (kRecordCountFactFlag and kRecordCountFactName), or -1.
  int record_count_fact() const { return record_count_fact_; }
  // How pre-grouping folded the fact of header i (a GroupAggregatorID, at most kLastFactGrouping in a header
  // that was taken); meaningful only when the file has record counts.
  static constexpr uint32_t kLastFactGrouping = 4;
  uint32_t fact_grouping(int i) const {
    return (fact_headers_[size_t(i)].get(StorageDimensionHeader::flags) & kFactGroupingMask) >> kFactGroupingShift;
  }

 private:
  RawHeader<StorageCubeHeader> cube_header_;
  std::vector<StoredHeader> dimension_headers_;
  std::vector<StoredHeader> fact_headers_;
  uint32_t largest_ = 0;
  int record_count_fact_ = -1;
};

// The headers and the cube's own dimensions: names, member types and members, at their cube numbers.
class MicroStorageInfo : public MicroStorageHeader {
 public:
  explicit MicroStorageInfo(nucla::raw_istream& stream);

  // Cube number of the i-th stored dimension.
  const std::vector<int32_t>& stored_order() const { return stored_order_; }
  // By cube dimension number d.
  const std::string& dimension_name(int d) const { return dims_[d].name; }
  const StoredValueType& dimension_type(int d) const { return dims_[d].type; }
  uint32_t member_count(int d) const { return dims_[d].members.count; }
  const MemberArray& members(int d) const { return dims_[d].members; }
  std::string fact_name(int f) const { return fact_headers()[f].name(); }
  // The dimension record type: an anonymous struct of one field per dimension, in cube order.
  const tekvar::SType& record_type() const { return record_type_; }

 private:
  struct Dimension {
    std::string name;
    StoredValueType type{};
    MemberArray members;
  };
  void build_record_type();
  void read_member_block(nucla::raw_istream& stream, int place);

  std::vector<int32_t> stored_order_;
  std::vector<Dimension> dims_;
  tekvar::SType record_type_;
};

class MicroStorage : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  // Reads the storage from `stream`, positioned at the file's first byte. `attr_reader` may be null: the
  // attributes section is then skipped by seeking. On success the stream stands after the last fact plane.
  MicroStorage(nucla::raw_istream& stream, MicroAttrReader* attr_reader);
  ~MicroStorage() override;

  const MicroStorageInfo& info() const { return *info_; }
  const std::vector<int32_t>& braid_lengths() const { return braid_lengths_; }
  const Barber& barber() const { return *barber_; }

  // Fills columns[d] (one per cube dimension, `records` entries each) with the member numbers of every record.
  // Raises posix_error when the key file cannot be read.
  void unpack_keys(const std::vector<int32_t*>& columns) const;

  // Fills out[0 .. last - first) with fact `fact` of records first .. last - 1. Raises storage_zlib_error for a
  // bad plane, storage_error `unexpected_end` "Error inflating fact #<fact>: unexpected end of file" when a plane
  // holds too few bytes and `inflated_size_mismatch` when it holds more than one byte a record.
  // REQUIRES: fact < fact count, first <= last <= records.
  void read_fact_range(uint32_t fact, uint32_t first, uint32_t last, double* out) const;

 private:
  struct fact_data_t {
    nucla::PTempFile file;
    uint64_t offsets[9] = {};
  };
  void open_storage(nucla::raw_istream& stream, MicroAttrReader& attrs);
  // Raises storage_error `stream_read_failed` naming the records and the memory when the cube's columns need more
  // than this process may use.
  void check_cube_memory() const;
  void read_braids(nucla::raw_istream& stream);
  void read_fact_planes(nucla::raw_istream& stream, uint32_t fact);

  std::unique_ptr<MicroStorageInfo> info_;
  std::unique_ptr<nucla::PTempFile> key_file_;
  std::vector<int32_t> braid_lengths_;
  std::vector<std::unique_ptr<fact_data_t>> facts_;
  std::unique_ptr<Barber> barber_;
};

}  // namespace VXOLAP
