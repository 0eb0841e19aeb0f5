// The cube file ("micro-cube storage"): byte layout shared by MicroWriter and MicroStorage.
//
// A file is: "YM\r\n", a meta header, the caller's attributes section, "MY\r\n", a cube header, one header per
// stored dimension (storage order: member count, largest first) and per fact, one zlib-compressed member block
// per dimension, one gzip member per braid of packed 32-bit keys, and eight gzip members (byte planes of the
// little-endian doubles) per fact. Every integer is little-endian.
//
// Files come from anywhere, so everything here that reads treats the bytes as hostile: lengths are checked in
// 64-bit arithmetic before anything is allocated, and every failure is a storage_error (or bad_header,
// storage_zlib_error) with a fixed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nucla/buffer.h"
#include "nucla/raw_stream.h"
#include "olap/store/errors.h"

namespace VXOLAP {

inline constexpr unsigned char storage_signature[4] = {0x59, 0x4D, 0x0D, 0x0A};  // "YM\r\n"
inline constexpr unsigned char cube_signature[4] = {0x4D, 0x59, 0x0D, 0x0A};     // "MY\r\n"
inline constexpr uint32_t kStorageVersion = 1000;

enum class StorageDataType : uint8_t {
  Char = 1,
  FixedString = 2,
  StringPtr = 3,
  UInt8 = 5,
  UInt16 = 6,
  UInt32 = 7,
  UInt64 = 8,
  Int8 = 9,
  Int16 = 10,
  Int32 = 11,
  Int64 = 12,
  Float = 13,
  Double = 14,
  Time = 17,
  Date = 18,
  Timestamp = 19,
};

// A field of a header at a fixed offset.
template <class T>
struct HeaderField {
  uint32_t offset;
};

struct StorageMetaHeader {
  static constexpr uint32_t kMinSize = 16;
  static constexpr const char* kName = "VXOLAP::StorageMetaHeader";
  static constexpr HeaderField<uint32_t> size{0}, attr_length{4};
};

struct StorageCubeHeader {
  static constexpr uint32_t kMinSize = 36;
  static constexpr const char* kName = "VXOLAP::StorageCubeHeader";
  static constexpr HeaderField<uint32_t> size{0}, flags{4}, ver{8}, recs{12};
  static constexpr HeaderField<uint8_t> dims{16}, facts{17}, braids{18};
};

// A fact header with this flag and this name holds no fact but the number of source records each record stands
// for, written for a pre-grouped cube (HyperCube::record_counts). Both are needed: a file without such a header
// is one whose every record is one source record, as every file was before; another reader takes the header
// for one more fact, which nothing asks for.
inline constexpr uint32_t kRecordCountFactFlag = 1;
inline constexpr const char* kRecordCountFactName = "#RecordCount";
// Beside the record counts, each fact header tells how pre-grouping folded the fact (HyperCube::fact_grouping):
// its GroupAggregatorID in these flag bits. 0 is a sum, as the files written before the foldings were kept
// meant; an id above the count aggregator refuses the file. Without record counts the bits mean nothing.
inline constexpr uint32_t kFactGroupingShift = 1;
inline constexpr uint32_t kFactGroupingMask = 7u << kFactGroupingShift;

// Dimension headers and fact headers share this form.
struct StorageDimensionHeader {
  static constexpr uint32_t kMinSize = 100;
  static constexpr const char* kName = "VXOLAP::StorageDimensionHeader";
  static constexpr uint32_t kNameOffset = 8, kNameWidth = 64, kCommentOffset = 96;
  static constexpr HeaderField<uint32_t> size{0}, flags{4}, array_dim{76}, values{80}, index{84};
  static constexpr HeaderField<uint8_t> type{72};
};

struct StorageDimensionValuesHeader {
  static constexpr uint32_t kMinSize = 32;
  static constexpr const char* kName = "VXOLAP::StorageDimensionValuesHeader";
  static constexpr HeaderField<uint32_t> size{0}, flags{4}, compressed{8}, uncompressed{12};
};

// The two 8-byte block headers have no size field.
inline constexpr uint32_t kBlockHeaderSize = 8;

// The image of one header: its `size` as the file gives it and the bytes of the fields this system knows
// (at least the minimum size; a comment is kept when the writer puts one in).
// NOLINTNEXTLINE(bugprone-reserved-identifier): the design's name of the file header (README, Names)
class _RawHeader {
 public:
  // For writing: max(size, minimum) zero bytes, with that length stored in the size field.
  _RawHeader(uint32_t size, uint32_t minimum);
  // For reading: reads the size field and the whole header. Bytes past `minimum` are read and dropped, so a header's
  // declared size never decides an allocation. Raises bad_header "Illegal header: <name>" when the size is below the
  // minimum or the stream ends inside the header; `unexpected_end`/`stream_read_failed` when the size field itself
  // cannot be read.
  _RawHeader(nucla::raw_istream& stream, uint32_t minimum, const char* name);

  uint32_t size() const { return size_; }
  const unsigned char* data() const { return bytes_.data(); }
  unsigned char* data() { return bytes_.data(); }
  // Bytes held: the known fields, plus the comment of a header built for writing.
  std::size_t held() const { return bytes_.size(); }

  template <class T>
  T get(HeaderField<T> f) const {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(bytes_[f.offset + i]) << (8 * i));
    return v;
  }
  template <class T>
  void set(HeaderField<T> f, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes_[f.offset + i] = static_cast<unsigned char>(v >> (8 * i));
  }

  // Writes the whole header (`size` bytes).
  void write(nucla::raw_ostream& stream) const;

 private:
  uint32_t size_;
  std::vector<unsigned char> bytes_;
};

template <class H>
class RawHeader : public _RawHeader {
 public:
  RawHeader() : _RawHeader(0, H::kMinSize) {}
  explicit RawHeader(uint32_t size) : _RawHeader(size, H::kMinSize) {}
  explicit RawHeader(nucla::raw_istream& stream) : _RawHeader(stream, H::kMinSize, H::kName) {}
};

// A dimension or fact header with its name (the characters before the first zero byte, at most 64).
class StoredHeader : public RawHeader<StorageDimensionHeader> {
 public:
  using RawHeader<StorageDimensionHeader>::RawHeader;
  std::string name() const;
};

// The writer's image of a dimension or fact header: 100 + max(0, L - 3) bytes for a comment of L characters,
// the comment and its zero byte at offset 96, the name cut to 63 characters.
class CommentedHeader : public StoredHeader {
 public:
  CommentedHeader(const std::string& name, const std::string& comment);
};

// The value type a stored dimension's members have: a scalar id and an array length (0 = one value).
struct StoredValueType {
  int scalar_id;
  uint32_t array_length;
  bool operator==(const StoredValueType&) const = default;
};

// Storage data type of a member type. Raises internal_error `internal` "Arrays of type <name> are not allowed"
// for an array of 2 or more of a scalar other than char, "Illegal TEKVAR type: <name> (<id hex>)" for a scalar
// that has no storage data type.
StorageDataType storage_type_of(int scalar_id, uint32_t array_length);
// The array length a dimension header records: a one-element array of a non-char scalar has the same bytes
// as the single value, and is recorded as 0 so that the reader accepts the file.
uint32_t stored_array_dim(int scalar_id, uint32_t array_length);
// The member type of a stored dimension. Raises bad_header for a non-zero array_dim on any type but
// FixedString, for a type code outside the table, and for a FixedString of width 0 or wider than
// kMaxFixedStringWidth.
StoredValueType tekvar_type_of(uint8_t type, uint32_t array_dim);
inline constexpr uint32_t kMaxFixedStringWidth = 65535;

// Bytes of one member value of a type (scalar size times max(array length, 1)).
uint32_t member_size(const StoredValueType& type);

// The reader's limits on one stored dimension, in one place so that the writer refuses, before it writes a
// byte, every dimension the reader would refuse: the type and width (tekvar_type_of) and the size of the
// in-memory member array built from `values` members and a member block of `block_size` bytes. Raises
// bad_header as the reader does.
void check_stored_dimension(StorageDataType type, uint32_t array_dim, uint32_t values, uint64_t block_size);
// What the reader keeps of a member block declared as `uncompressed` bytes, and the memory it needs: what `values`
// members can use (fixed widths: values * width; FixedString: values * its width; texts: the whole block), never
// more than declared, and the member array made of that. When that array passes what a dimension can take (no
// writer makes such a block: see check_stored_dimension), nothing is kept and `refused`: the block is inflated only
// to check its size as declared, and then refused naming the dimension and the memory
// (refuse_member_block_memory).
struct MemberBlockPlan {
  uint64_t keep = 0;
  uint64_t need = 0;  // the kept block and the member array, held at once
  bool refused = false;
};
MemberBlockPlan plan_member_block(StorageDataType type, const StoredValueType& value_type, uint32_t values,
                                  uint32_t uncompressed);
// Raises bad_header "The member block of dimension %s needs %llu bytes of memory, more than a dimension can take".
[[noreturn]] void refuse_member_block_memory(const std::string& dimension, uint64_t need);

// Stream checks: check_input raises storage_error `unexpected_end` "Unexpected end of source stream" (when
// end_is_error) or `stream_read_failed` "Error reading source stream" after a failed read; check_output raises
// `stream_write_failed`.
nucla::raw_istream& check_input(nucla::raw_istream& stream, bool end_is_error);
nucla::raw_ostream& check_output(nucla::raw_ostream& stream);
// Reads 4 bytes; raises storage_error `code` (`not_a_storage` or `not_a_cube`) with its text when they differ.
void check_signature(nucla::raw_istream& stream, const unsigned char (&signature)[4], olap_code code);
// Raises storage_error `inflated_size_mismatch` when an inflated length differs from the declared one.
void check_inflated_size(uint64_t real, uint64_t declared);

// Members as the writer reads them: `count` elements of `element_size` bytes at `base`; for StringPtr each
// element is a `const char*` (null counts as the empty text).
struct MemberSpan {
  const unsigned char* base;
  uint32_t element_size;
  uint32_t count;
};

// The uncompressed member block of a dimension of the given storage type.
std::vector<unsigned char> serialize_members(StorageDataType type, const MemberSpan& members);

// Members held in memory: `count` elements of `element_size` bytes at the start of `buffer`; `area_size` =
// count * element_size. A StringPtr array holds its pointer table (length rounded up to 16) followed by the
// texts the pointers point at, inside the same buffer.
struct MemberArray {
  uint32_t element_size = 0;
  uint32_t count = 0;
  uint32_t area_size = 0;
  nucla::PBuffer buffer;
  const unsigned char* element(uint32_t i) const { return buffer.data() + std::size_t(i) * element_size; }
};

// Decodes a member block of `values` members. Raises bad_header when the block is shorter than its members
// need (fixed widths: values * width bytes; texts: fewer texts than values, or a last text without its zero
// byte) or when the array would not fit in memory.
MemberArray decode_members(StorageDataType type, const StoredValueType& value_type, uint32_t values,
                           const std::vector<unsigned char>& block);

// A member block compressed as a zlib stream (compress2, level 9). Raises storage_zlib_error on a zlib failure
// and storage_error `stream_write_failed` when a length does not fit its 32-bit header field.
std::vector<unsigned char> compress_block(const std::vector<unsigned char>& block);

// Reads `compressed` bytes of a zlib stream that must inflate to exactly `uncompressed` bytes and answers the first
// `keep` of them (at most what the members can use): the rest is inflated only to check the size, into a scratch
// buffer, so memory follows what is kept, not what is declared. The compressed bytes are read as they arrive.
// Raises storage_error `unexpected_end`/`stream_read_failed` on the stream, storage_zlib_error on bad data (-5 when
// it inflates to more than `uncompressed`), `inflated_size_mismatch` when to less.
std::vector<unsigned char> inflate_block(nucla::raw_istream& stream, uint32_t compressed, uint32_t uncompressed,
                                         uint64_t keep = UINT64_MAX);

// Compresses `length` bytes as one gzip member (level 9, no name, time 0) appended to the file of `fd`.
// Returns the compressed length. Raises storage_zlib_error on a zlib failure, posix_error when the file
// cannot be written.
uint64_t write_gz_block(int fd, const void* data, uint64_t length);
// The same for `length` bytes made on the fly, a slice at a time: produce(offset, out, n) fills out[0..n) with
// bytes offset .. offset + n - 1, so no array of the whole length is ever needed.
using ProduceBytes = std::function<void(uint64_t offset, unsigned char* out, std::size_t n)>;
uint64_t write_gz_block(int fd, uint64_t length, const ProduceBytes& produce);
// Copies `length` bytes of the file of `fd`, from its start, to the stream; stops early when the stream fails.
void copy_file_to_stream(int fd, uint64_t length, nucla::raw_ostream& stream);

// Receives inflated bytes in order; answers false to stop (further output is then only checked, not kept).
using InflateSink = std::function<bool(const unsigned char* data, std::size_t n)>;

// Inflates the gzip data whose `compressed` bytes come from `next_input` (which hands out successive chunks and
// answers 0 at their end) and passes the output to `sink` until the sink stops taking it. The block's reader needs
// `limit` bytes: once that many have come, nothing further is read (neither the rest of the member, its CRC and
// length, nor further members), so a few bytes of file never cost more work than the cube holds. A block that
// ends before then is read to its end, members after the first read on as zlib's gzip reader does. Only gzip data
// is accepted. Returns the number of bytes inflated (at most `limit`), or raises storage_zlib_error (-3 "data
// error" for bad data, -5 "buffer error" for a member cut short).
using InputChunks = std::function<std::size_t(const unsigned char** data)>;
uint64_t inflate_gz(const InputChunks& next_input, uint64_t limit, const InflateSink& sink);

// Deflate cannot compress more than 1032:1; a block that declares more than that is a lie, refused before its
// destination is allocated.
inline uint64_t max_inflated_size(uint64_t compressed) {
  return compressed * 1032 + 1024;
}

}  // namespace VXOLAP
