// MicroWriter: writes one cube as a cube file (layout in micro_format.h) into a raw output stream.
//
// The writer reads the cube through MicroCubeColumns, a plain view of its own dimensions (name, member type,
// members, key column) and facts (name, value column), made from a HyperCube or given by the caller; the cube
// or the viewed columns must outlive the writer. Virtual dimensions are not written. Dimensions are stored
// in the Barber's order and keys are packed per braid. Everything is validated before the first byte is
// written, so a refused cube leaves the stream untouched; a file the writer finishes is one its reader accepts.
// Compressed blocks go through a temporary file (their length precedes them in the file), which is removed on
// every path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nucla/raw_stream.h"
#include "olap/store/barber.h"
#include "olap/store/hypercube.h"
#include "olap/store/micro_format.h"

namespace VXOLAP {

// The interface through which the cube component fills the attributes section.
class MicroAttrWriter {
 public:
  virtual ~MicroAttrWriter() = default;
  // The number of bytes write() will produce.
  virtual uint32_t length() = 0;
  // Writes exactly length() bytes.
  virtual nucla::raw_ostream& write(nucla::raw_ostream& stream) = 0;
};

struct MicroDimensionColumn {
  std::string name;
  StoredValueType type;
  uint32_t member_count;  // at least 1
  MemberSpan members;     // member_count values of the type
  const int32_t* keys;    // one member number per record, each below member_count
};

struct MicroFactColumn {
  std::string name;
  const double* values;  // one value per record
  uint32_t flags = 0;    // the header's flags: kRecordCountFactFlag for the record counts, else the grouping
};

struct MicroCubeColumns {
  uint32_t records = 0;
  std::vector<MicroDimensionColumn> dims;  // own dimensions only, in cube order
  std::vector<MicroFactColumn> facts;
};

class MicroWriter {
 public:
  // REQUIRES: every member count is at least 1 (as in every built cube).
  MicroWriter(const MicroCubeColumns& cube, uint32_t flags);
  // Over the own dimensions and the facts of `cube` (its member values are copied, its columns are not).
  MicroWriter(HyperCube& cube, uint32_t flags);
  virtual ~MicroWriter() = default;
  MicroWriter(const MicroWriter&) = delete;
  MicroWriter& operator=(const MicroWriter&) = delete;

  // The comment of a header: n = d + 1 for dimension d, ~f for fact f. The base's is empty.
  virtual std::string comment(int n) const;

  // Writes the whole file. `attr_writer` may be null (no attributes section). Raises internal_error `internal` for a
  // member type without a storage type, storage_error `stream_write_failed` for a cube the format cannot hold (no
  // records, no or too many dimensions or facts) and for a failed stream, `attribute_writer_size` when the attribute
  // writer wrote another number of bytes than it announced, storage_zlib_error / posix_error from compression and
  // temporary files.
  nucla::raw_ostream& save(nucla::raw_ostream& stream, MicroAttrWriter* attr_writer = nullptr);

  const Barber& barber() const { return barber_; }
  // The caller's flags word; no byte of the file depends on it.
  uint32_t flags() const { return flags_; }

 private:
  void validate() const;
  void write_meta(nucla::raw_ostream& stream, MicroAttrWriter& attrs);
  void write_headers(nucla::raw_ostream& stream);
  void write_members(nucla::raw_ostream& stream);
  void write_braids(nucla::raw_ostream& stream);
  void write_facts(nucla::raw_ostream& stream);

  struct Owned {
    MicroCubeColumns columns;
    std::vector<std::vector<unsigned char>> members;
  };
  static std::shared_ptr<Owned> view_of(HyperCube& cube);
  MicroWriter(std::shared_ptr<Owned> owned, uint32_t flags);

  std::shared_ptr<Owned> owned_;
  uint32_t flags_;
  const MicroCubeColumns& cube_;
  Barber barber_;
};

// For each pair (i, v) of 32-bit integers in [first, last), two at a time: replaces both by the pair table[i].
int32_t* remap_pairs(int32_t* first, int32_t* last, const int32_t* table);

}  // namespace VXOLAP
