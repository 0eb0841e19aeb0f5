/*
 * Encodes and decodes the pieces of a cube file: headers, type codes, blocks of dimension members,
 * and zlib or gzip data. On the way out, members are serialized to a flat block and then
 * compressed; on the way in, a plan says how much of a block is worth keeping, the block is
 * inflated up to that amount, and the kept bytes are decoded into a member array. Sizes read from
 * a file are checked against limits or against the bytes that arrive before they size large
 * allocations. Failures leave as exceptions, except where a loop stops on a failed stream and
 * leaves the check to its caller.
 */
#include "olap/store/micro_format.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "nucla/errors.h"
#include "nucla/format.h"
#include "olap/store/errors.h"
#include "olap/store/limits.h"
#include "tekvar/scalar_types.h"

namespace VXOLAP {

namespace {

// Unit of the buffered loops below, and the smallest step by which the growing buffers of
// inflate_block are enlarged, unless less is needed.
constexpr std::size_t kChunk = std::size_t{64} * 1024;
// In-memory member arrays stay below this; their sizes are 32-bit fields of the cube's member data.
constexpr uint64_t kMaxMemberArrayBytes = 0x7FFFFFFFull;

// Shared by the comment and block length checks; a length that does not fit its stored field is
// reported as a failed write.
[[noreturn]] void raise_too_long() {
  raise_olap_error(olap_code::stream_write_failed);
}

// Reads and drops n bytes: declared header tails and the unread rest of a block.
void skip_input(nucla::raw_istream& stream, uint64_t n) {
  // Stops early when the stream fails and reports nothing itself, so the caller has to look at the
  // stream afterwards.
  unsigned char scratch[4096];
  while (n > 0 && !stream.fail()) {
    std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(n, sizeof scratch));
    stream.read(scratch, step);
    n -= stream.gcount();
  }
}

// Owns the z_stream for both directions. Zeroing it selects zlib's default allocator and leaves no
// input pending, which the loops below rely on when they test avail_in before the first chunk.
class ZStream {
 public:
  ZStream() { std::memset(&z_, 0, sizeof z_); }
  z_stream* operator->() { return &z_; }
  z_stream* get() { return &z_; }

 protected:
  z_stream z_;
};

// A failed init throws from the constructor, so the destructor does not run and inflateEnd only
// ever sees an initialized stream. The window bits choose the wrapper: MAX_WBITS reads zlib data,
// MAX_WBITS + 16 reads gzip.
class Inflater : public ZStream {
 public:
  explicit Inflater(int window_bits) {
    int rc = inflateInit2(&z_, window_bits);
    if (rc != Z_OK) throw storage_zlib_error(rc);
  }
  ~Inflater() { inflateEnd(&z_); }
};

// Compresses at level 9 with the same window bits convention as Inflater, and likewise calls
// deflateEnd only after a successful init.
class Deflater : public ZStream {
 public:
  explicit Deflater(int window_bits) {
    int rc = deflateInit2(&z_, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw storage_zlib_error(rc);
  }
  ~Deflater() { deflateEnd(&z_); }
};

// One write may take only part of the data, so this continues from where it stopped until all n
// bytes are out. An interrupted call is repeated; any other error is thrown.
void write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw nucla::posix_error(errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Header images

_RawHeader::_RawHeader(uint32_t size, uint32_t minimum) : size_(std::max(size, minimum)), bytes_(size_, 0) {
  set(HeaderField<uint32_t>{0}, size_);
}

// Reads the size field first, then the rest of the header. Here `minimum` must be at least 4,
// because the four size bytes are already taken and are subtracted from it.
_RawHeader::_RawHeader(nucla::raw_istream& stream, uint32_t minimum, const char* name) : size_(0) {
  unsigned char raw[4];
  stream.read(raw, 4);
  if (stream.fail() || stream.bad()) check_input(stream, true);
  // The size is assembled byte by byte as little-endian, whatever the host's order: bytes 64 00 00
  // 00 in hexadecimal give 100.
  size_ = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
  auto refuse = [&] { throw bad_header(nucla::string_printf("Illegal header: %s", name)); };
  if (size_ < minimum) refuse();
  // Only the first `minimum` bytes are stored, while size_ keeps the declared value. A header that
  // declares a huge size therefore costs no memory; its tail is read and dropped.
  bytes_.assign(minimum, 0);
  std::memcpy(bytes_.data(), raw, 4);
  stream.read(bytes_.data() + 4, minimum - 4);
  skip_input(stream, uint64_t(size_) - minimum);
  // This one check covers both the read of the fixed part and the skipped tail.
  if (stream.fail() || stream.bad()) refuse();
}

void _RawHeader::write(nucla::raw_ostream& stream) const {
  stream.write(bytes_.data(), bytes_.size());
  // Only a header read from a file holds fewer bytes than its size, and those are never written back.
  for (std::size_t i = bytes_.size(); i < size_ && stream.good(); ++i) stream.write("", 1);
}

// The search for the terminator is bounded by the field's width, so a name that fills the field
// without a zero byte is still read correctly.
std::string StoredHeader::name() const {
  const char* p = reinterpret_cast<const char*>(data()) + StorageDimensionHeader::kNameOffset;
  return std::string(p, strnlen(p, StorageDimensionHeader::kNameWidth));
}

CommentedHeader::CommentedHeader(const std::string& name, const std::string& comment)
    : StoredHeader([&] {
        // The size is needed before the base class is built, hence the lambda. The comment ends at
        // its first zero byte; up to 3 characters fit in the 100-byte header, and each further one
        // adds a byte, so 10 characters give 107.
        std::size_t len = strnlen(comment.c_str(), comment.size());
        if (len > kMaxStoredCommentLength) raise_too_long();
        return static_cast<uint32_t>(100 + (len > 3 ? len - 3 : 0));
      }()) {
  std::size_t len = strnlen(comment.c_str(), comment.size());
  std::memcpy(data() + StorageDimensionHeader::kCommentOffset, comment.data(), len);
  // An overlong name is cut to leave the last byte of its field untouched by the copy.
  std::size_t n = std::min<std::size_t>(name.size(), StorageDimensionHeader::kNameWidth - 1);
  std::memcpy(data() + StorageDimensionHeader::kNameOffset, name.data(), n);
}

// ---------------------------------------------------------------------------------------------------------------
// Types

StorageDataType storage_type_of(int scalar_id, uint32_t array_length) {
  using T = StorageDataType;
  // A length of 1 passes for other types and is treated as a single value; stored_array_dim then
  // writes 0 for it.
  if (array_length >= 2 && scalar_id != tekvar::kScalarChar)
    throw internal_error(std::string("Arrays of type ") + tekvar::scalar_name(scalar_id) + " are not allowed");
  switch (scalar_id) {
    // Only length 0 means a plain character: a character array of length 1 is already a
    // FixedString of width 1.
    case tekvar::kScalarChar: return array_length == 0 ? T::Char : T::FixedString;
    case tekvar::kScalarByte: return T::UInt8;
    case tekvar::kScalarInt8: return T::Int8;
    case tekvar::kScalarUInt16: return T::UInt16;
    case tekvar::kScalarInt16: return T::Int16;
    case tekvar::kScalarUInt32: return T::UInt32;
    case tekvar::kScalarInt32: return T::Int32;
    case tekvar::kScalarUInt64: return T::UInt64;
    case tekvar::kScalarInt64: return T::Int64;
    case tekvar::kScalarFloat: return T::Float;
    case tekvar::kScalarDouble: return T::Double;
    case tekvar::kScalarTimestamp: return T::Timestamp;
    case tekvar::kScalarDate: return T::Date;
    case tekvar::kScalarTime: return T::Time;
    case tekvar::kScalarStringPtr: return T::StringPtr;
    default:
      throw internal_error(
          nucla::string_printf("Illegal TEKVAR type: %s (%x)", tekvar::scalar_name(scalar_id), unsigned(scalar_id)));
  }
}

// Only character types carry a width into the file. This matches tekvar_type_of, which refuses a
// non-zero width on anything but FixedString.
uint32_t stored_array_dim(int scalar_id, uint32_t array_length) {
  return scalar_id == tekvar::kScalarChar ? array_length : 0;
}

// The inverse of storage_type_of for a type byte taken from a file. The switch has no default, so
// a byte that matches no enumerator falls through to the exception at the end.
StoredValueType tekvar_type_of(uint8_t type, uint32_t array_dim) {
  using T = StorageDataType;
  if (array_dim != 0 && type != uint8_t(T::FixedString))
    throw bad_header("The non-zero array dimension is not supported for any storage types except FixedString");
  switch (T(type)) {
    case T::Char: return {tekvar::kScalarChar, 0};
    case T::FixedString:
      if (array_dim == 0 || array_dim > kMaxFixedStringWidth)
        throw bad_header(nucla::string_printf("The width of a FixedString dimension is out of range: %u", array_dim));
      return {tekvar::kScalarChar, array_dim};
    case T::StringPtr: return {tekvar::kScalarStringPtr, 0};
    case T::UInt8: return {tekvar::kScalarByte, 0};
    case T::UInt16: return {tekvar::kScalarUInt16, 0};
    case T::UInt32: return {tekvar::kScalarUInt32, 0};
    case T::UInt64: return {tekvar::kScalarUInt64, 0};
    case T::Int8: return {tekvar::kScalarInt8, 0};
    case T::Int16: return {tekvar::kScalarInt16, 0};
    case T::Int32: return {tekvar::kScalarInt32, 0};
    case T::Int64: return {tekvar::kScalarInt64, 0};
    case T::Float: return {tekvar::kScalarFloat, 0};
    case T::Double: return {tekvar::kScalarDouble, 0};
    case T::Time: return {tekvar::kScalarTime, 0};
    case T::Date: return {tekvar::kScalarDate, 0};
    case T::Timestamp: return {tekvar::kScalarTimestamp, 0};
  }
  throw bad_header(nucla::string_printf("Illegal microcube storage data type: %x", unsigned(type)));
}

// Length 0 means a single value and counts as one element, so only real arrays multiply the
// scalar's size.
uint32_t member_size(const StoredValueType& type) {
  return tekvar::scalar_size(type.scalar_id) * std::max<uint32_t>(type.array_length, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Stream checks

nucla::raw_istream& check_input(nucla::raw_istream& stream, bool end_is_error) {
  // Reaching the end is tolerated only when end_is_error is false, and the stream then comes back
  // still failed, so the caller must test it. A failure other than the end raises in either case.
  if (!stream.bad() && !stream.fail()) return stream;
  if (stream.eof()) {
    if (end_is_error) raise_olap_error(olap_code::unexpected_end);
    return stream;
  }
  raise_olap_error(olap_code::stream_read_failed);
}

nucla::raw_ostream& check_output(nucla::raw_ostream& stream) {
  if (stream.bad() || stream.fail()) raise_olap_error(olap_code::stream_write_failed);
  return stream;
}

// Too few bytes raise unexpected_end; the caller's code is used only when four bytes arrived and
// differ.
void check_signature(nucla::raw_istream& stream, const unsigned char (&signature)[4], olap_code code) {
  unsigned char got[4];
  stream.read(got, 4);
  check_input(stream, true);
  if (std::memcmp(got, signature, 4) != 0) raise_olap_error(code);
}

void check_inflated_size(uint64_t real, uint64_t declared) {
  if (real != declared) raise_olap_error(olap_code::inflated_size_mismatch);
}

// ---------------------------------------------------------------------------------------------------------------
// Member blocks

std::vector<unsigned char> serialize_members(StorageDataType type, const MemberSpan& members) {
  std::vector<unsigned char> out;
  const uint32_t n = members.element_size;
  // Texts are written one after another, each with its terminator, and a null pointer is stored as
  // an empty text. After a round trip the two can no longer be told apart.
  if (type == StorageDataType::StringPtr) {
    for (uint32_t i = 0; i < members.count; ++i) {
      const char* text;
      // Copying the pointer out avoids requiring that `base` be aligned for pointers.
      std::memcpy(&text, members.base + std::size_t(i) * n, sizeof text);
      if (text == nullptr) text = "";
      out.insert(out.end(), text, text + std::strlen(text) + 1);
    }
  } else if (type == StorageDataType::FixedString) {
    // Members take varying room here: with width 4, "ab" takes 3 bytes and "abcd" takes 4. The
    // decoder must therefore walk the block from its start and know the width.
    for (uint32_t i = 0; i < members.count; ++i) {
      const unsigned char* p = members.base + std::size_t(i) * n;
      const void* nul = std::memchr(p, 0, n);
      // A member that fills its whole width is stored without a zero byte.
      std::size_t len = nul ? static_cast<const unsigned char*>(nul) - p + 1 : n;
      out.insert(out.end(), p, p + len);
    }
  } else {
    // All other types are copied as they lie in memory, so their stored byte order is the host's.
    out.assign(members.base, members.base + std::size_t(members.count) * n);
  }
  return out;
}

namespace {

[[noreturn]] void refuse_block() {
  throw bad_header("A member block is shorter than its members need");
}

[[noreturn]] void refuse_array() {
  throw bad_header("The member array of a dimension is too big");
}

// Bytes past the pointer table of a StringPtr array: the table's rounding to 16 and a copy of the block.
uint64_t string_ptr_extra(uint32_t values, uint64_t block_size) {
  // With 8-byte pointers, 3 values take 24 bytes, rounded up to 32; the result is the 8 padding
  // bytes plus block_size.
  uint64_t table = uint64_t(values) * sizeof(const char*);
  if (values > 0) table = (table + 15) / 16 * 16;
  return table - uint64_t(values) * sizeof(const char*) + block_size;
}

// Sizes are computed in 64 bits and checked before they are narrowed and before the buffer is
// allocated. area_size counts just the elements, not the `extra` bytes behind them.
MemberArray make_array(uint32_t element_size, uint32_t count, uint64_t extra) {
  uint64_t area = uint64_t(element_size) * count;
  uint64_t total = area + extra;
  if (total > kMaxMemberArrayBytes) refuse_array();
  MemberArray a;
  a.element_size = element_size;
  a.count = count;
  a.area_size = static_cast<uint32_t>(area);
  a.buffer = nucla::PBuffer(static_cast<uint32_t>(total));
  a.buffer.unshare();
  return a;
}

}  // namespace

// Reverses serialize_members. `values` sets the number of elements and the block must supply all
// of them; bytes left over after the last member are ignored. For StringPtr the elements are
// addresses inside the result's own buffer, so that buffer must live as long as the pointers are
// used, and a byte copy of it would still point into the old one.
MemberArray decode_members(StorageDataType type, const StoredValueType& value_type, uint32_t values,
                           const std::vector<unsigned char>& block) {
  const unsigned char* p = block.data();
  const std::size_t size = block.size();
  // Every text takes at least one byte: a block too short for its count is refused before the array exists.
  if ((type == StorageDataType::FixedString || type == StorageDataType::StringPtr) && size < values) refuse_block();
  if (type == StorageDataType::FixedString) {
    const uint32_t n = value_type.array_length;
    MemberArray a = make_array(n, values, 0);
    unsigned char* out = a.buffer.unshare();
    std::size_t at = 0;
    for (uint32_t i = 0; i < values; ++i) {
      if (at >= size) refuse_block();
      // A member may use at most n bytes of the block. Finding no zero byte is valid only if all n
      // were there, which means a text of full width.
      std::size_t room = std::min<std::size_t>(n, size - at);
      const void* nul = std::memchr(p + at, 0, room);
      std::size_t len = nul ? static_cast<const unsigned char*>(nul) - (p + at) : room;
      if (!nul && room < n) refuse_block();  // the block ends inside a text
      // Every member keeps a zero byte: a text that filled its width loses its last character.
      std::memcpy(out + std::size_t(i) * n, p + at, std::min<std::size_t>(len, n - 1));
      // With n = 4 and the block "ab", zero, "abcd", the first member moves `at` from 0 to 3. The
      // second has no terminator, moves it to 7, and is copied as "abc".
      at += nul ? len + 1 : len;
    }
    return a;
  }
  if (type == StorageDataType::StringPtr) {
    MemberArray a = make_array(sizeof(const char*), values, string_ptr_extra(values, size));
    unsigned char* out = a.buffer.unshare();
    // The copied block sits at the very end of the buffer, behind the pointer table and its
    // padding: with 3 values and 8-byte pointers the texts start at byte 32.
    unsigned char* texts = out + a.buffer.size() - size;
    std::memcpy(texts, p, size);
    std::size_t at = 0;
    for (uint32_t i = 0; i < values; ++i) {
      if (at >= size) refuse_block();
      const void* nul = std::memchr(texts + at, 0, size - at);
      // The elements are handed out as C strings, so even the last text must end in a zero byte
      // within the block.
      if (!nul) refuse_block();
      const char* text = reinterpret_cast<const char*>(texts + at);
      std::memcpy(out + std::size_t(i) * sizeof text, &text, sizeof text);
      at = static_cast<const unsigned char*>(nul) - texts + 1;
    }
    return a;
  }
  const uint32_t w = member_size(value_type);
  // The product is taken in 64 bits, so a large count cannot wrap around and pass the test.
  if (uint64_t(w) * values > size) refuse_block();
  MemberArray a = make_array(w, values, 0);
  if (a.area_size) std::memcpy(a.buffer.unshare(), p, a.area_size);
  return a;
}

namespace {

// The bytes of the member array decode_members makes of `values` members and a block of `block_size` bytes.
uint64_t member_array_bytes(StorageDataType type, const StoredValueType& value_type, uint32_t values,
                            uint64_t block_size) {
  // This must stay in step with the make_array calls in decode_members, because the checks below
  // use it to judge an array before it is built.
  const uint64_t extra = type == StorageDataType::StringPtr ? string_ptr_extra(values, block_size) : 0;
  const uint32_t element = type == StorageDataType::StringPtr ? uint32_t(sizeof(const char*)) : member_size(value_type);
  return uint64_t(element) * values + extra;
}

}  // namespace

// Works from header values alone, before a block is read. Converting the type also refuses unknown
// type codes and bad widths.
void check_stored_dimension(StorageDataType type, uint32_t array_dim, uint32_t values, uint64_t block_size) {
  if (member_array_bytes(type, tekvar_type_of(uint8_t(type), array_dim), values, block_size) > kMaxMemberArrayBytes)
    refuse_array();
}

void refuse_member_block_memory(const std::string& dimension, uint64_t need) {
  throw bad_header(nucla::string_printf(
      "The member block of dimension %s needs %llu bytes of memory, more than a dimension can take", dimension.c_str(),
      static_cast<unsigned long long>(need)));
}

// Works out how many inflated bytes decode_members can use, and the memory for those bytes and the
// finished array together, since both exist during decoding. For 10 Int32 members and a declared
// 100 bytes, keep is 40 and need is 80.
MemberBlockPlan plan_member_block(StorageDataType type, const StoredValueType& value_type, uint32_t values,
                                  uint32_t uncompressed) {
  MemberBlockPlan plan;
  plan.keep = uncompressed;
  // FixedString members take at most their full width each and fixed-size types exactly their
  // size, so anything beyond is not worth keeping. The lengths of StringPtr texts are unknown
  // beforehand, so that block is kept whole.
  if (type == StorageDataType::FixedString)
    plan.keep = std::min<uint64_t>(plan.keep, uint64_t(values) * value_type.array_length);
  else if (type != StorageDataType::StringPtr)
    plan.keep = std::min<uint64_t>(plan.keep, uint64_t(values) * member_size(value_type));
  const uint64_t array = member_array_bytes(type, value_type, values, plan.keep);
  plan.need = array + plan.keep;
  // On refusal keep drops to 0 while need retains the computed amount, so it can still be
  // reported.
  if (array > kMaxMemberArrayBytes || plan.keep > kMaxMemberArrayBytes) {
    plan.keep = 0;
    plan.refused = true;
  }
  return plan;
}

// ---------------------------------------------------------------------------------------------------------------
// Compression

std::vector<unsigned char> compress_block(const std::vector<unsigned char>& block) {
  // Both lengths are stored in 32 bits, so the block is checked before compression and the result
  // after it; data that does not compress can come out longer than it went in.
  if (block.size() > kMaxStoredBlockLength) raise_too_long();
  // compressBound gives the worst case, so compress2 has enough room. It then replaces `length`
  // with the real size, to which the buffer is cut.
  uLongf length = compressBound(block.size());
  std::vector<unsigned char> out(length);
  int rc = compress2(out.data(), &length, block.data(), block.size(), 9);
  if (rc != Z_OK) throw storage_zlib_error(rc);
  if (length > kMaxStoredBlockLength) raise_too_long();
  out.resize(length);
  return out;
}

// Returns at most `keep` bytes, but inflates the whole block so that its real length can be
// compared with the declared one. On success exactly `compressed` bytes have been taken from the
// stream.
std::vector<unsigned char> inflate_block(nucla::raw_istream& stream, uint32_t compressed, uint32_t uncompressed,
                                         uint64_t keep) {
  // Grow the input with the bytes that really arrive: a declared length never sizes an allocation.
  std::vector<unsigned char> input;
  while (input.size() < compressed) {
    // Each step is at most the size already read, so the buffer roughly doubles: a block of 200
    // KiB is read in steps of 64, 64 and 72 KiB.
    std::size_t step = std::min<std::size_t>(compressed - input.size(), std::max(input.size(), kChunk));
    std::size_t at = input.size();
    input.resize(at + step);
    stream.read(input.data() + at, step);
    input.resize(at + stream.gcount());
    check_input(stream, true);
  }
  // No deflate stream expands that much: the sizes cannot agree.
  if (uncompressed > max_inflated_size(compressed)) check_inflated_size(0, uncompressed);
  // The destination grows with the output that really comes, up to what is kept; the rest of the declared size
  // goes through a scratch buffer, counted and dropped.
  keep = std::min<uint64_t>(keep, uncompressed);
  std::vector<unsigned char> dest, scratch;
  Inflater z(MAX_WBITS);
  z->next_in = input.data();
  z->avail_in = static_cast<uInt>(input.size());
  uint64_t total = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Each round picks one of three destinations: the kept result, the scratch buffer, or a single
    // probe byte once the declared size has been reached.
    const std::size_t at = dest.size();
    unsigned char extra;
    const bool keeping = at < keep;
    if (keeping) {
      dest.resize(at + static_cast<std::size_t>(std::min<uint64_t>(keep - at, std::max(at, kChunk))));
      z->next_out = dest.data() + at;
      z->avail_out = static_cast<uInt>(dest.size() - at);
    } else if (total < uncompressed) {
      scratch.resize(kChunk);
      z->next_out = scratch.data();
      z->avail_out = static_cast<uInt>(std::min<uint64_t>(uncompressed - total, scratch.size()));
    } else {
      // The declared size is reached: one more byte tells "longer than declared" from "input cut short".
      z->next_out = &extra;
      z->avail_out = 1;
    }
    const uInt room = z->avail_out;
    // Must be taken before `total` grows: it says whether this round was the probe, in which any
    // output byte means the data is longer than declared.
    const bool full = total >= uncompressed;
    rc = inflate(z.get(), Z_NO_FLUSH);
    if (full && z->avail_out == 0) throw storage_zlib_error(Z_BUF_ERROR);
    total += room - z->avail_out;
    // Trims the part inflate left unfilled, so dest.size() is again the position where the next
    // round writes.
    if (keeping) dest.resize(dest.size() - z->avail_out);
    if (rc == Z_NEED_DICT || rc == Z_BUF_ERROR) rc = Z_DATA_ERROR;  // no progress: the input is cut short
    if (rc != Z_OK && rc != Z_STREAM_END) throw storage_zlib_error(rc);
  }
  // Excess output was refused in the loop, so this catches a stream that ended before its declared
  // size.
  check_inflated_size(total, uncompressed);
  return dest;
}

// Serves data already in memory by copying the requested range from it.
uint64_t write_gz_block(int fd, const void* data, uint64_t length) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  return write_gz_block(
      fd, length, [bytes](uint64_t offset, unsigned char* out, std::size_t n) { std::memcpy(out, bytes + offset, n); });
}

// Calls `produce` with consecutive offsets from 0, at most one chunk at a time, and expects it to
// fill all the bytes asked for. Returns the number of compressed bytes written. With length 0 it
// is never called, yet a complete gzip member of an empty input is still written.
uint64_t write_gz_block(int fd, uint64_t length, const ProduceBytes& produce) {
  Deflater z(MAX_WBITS + 16);  // a gzip member: the header zlib writes has no name and time 0
  std::vector<unsigned char> in(kChunk), out(kChunk);
  uint64_t done = 0, written = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // `in` is refilled only after deflate has used all of it, because next_in points into that
    // buffer.
    if (z->avail_in == 0 && done < length) {
      std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(length - done, in.size()));
      produce(done, in.data(), step);
      done += step;
      z->next_in = in.data();
      z->avail_in = static_cast<uInt>(step);
    }
    z->next_out = out.data();
    z->avail_out = static_cast<uInt>(out.size());
    // Z_FINISH is passed as soon as the last chunk is handed over, and again each round until the
    // trailer is out; the output buffer is emptied in between.
    rc = deflate(z.get(), done == length ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) throw storage_zlib_error(rc);
    std::size_t n = out.size() - z->avail_out;
    write_all(fd, out.data(), n);
    written += n;
  }
  return written;
}

// Copies from the start of the file whatever the descriptor's position is, and pread leaves that
// position unchanged. If the output stream fails, the loop just ends, so the caller must check the
// stream.
void copy_file_to_stream(int fd, uint64_t length, nucla::raw_ostream& stream) {
  std::vector<unsigned char> buf(kChunk);
  uint64_t at = 0;
  while (at < length && stream.good()) {
    std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(length - at, buf.size()));
    ssize_t r = ::pread(fd, buf.data(), step, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw nucla::posix_error(errno);
    // The file ended before `length` bytes, which is reported as an I/O error, since pread sets no
    // errno for it.
    if (r == 0) throw nucla::posix_error(EIO);
    stream.write(buf.data(), static_cast<std::size_t>(r));
    at += static_cast<uint64_t>(r);
  }
}

namespace {

// Makes sure at least two input bytes are at hand when the input has them, so that the magic of a further gzip
// member can be seen across a chunk boundary. False at the end of the input.
bool peek_two(Inflater& z, const InputChunks& next_input, std::vector<unsigned char>& joined) {
  while (z->avail_in < 2) {
    // Kept aside first: the source may hand out its next chunk in the same buffer.
    std::vector<unsigned char> both(z->next_in, z->next_in + z->avail_in);
    const unsigned char* chunk = nullptr;
    std::size_t n = next_input(&chunk);
    if (n == 0) {
      // The leftover byte, if any, was moved out of the source's chunk, so next_in has to point at
      // the copy. The result is true even for a single byte, which is why inflate_gz tests
      // avail_in again.
      joined.swap(both);
      z->next_in = joined.data();
      return z->avail_in > 0;
    }
    both.insert(both.end(), chunk, chunk + n);
    joined.swap(both);
    z->next_in = joined.data();
    z->avail_in = static_cast<uInt>(joined.size());
  }
  return true;
}

}  // namespace

// Inflates one or more gzip members in sequence and returns the number of bytes produced, at most
// `limit`. Once `sink` returns false it is not called again, but inflating and counting go on to
// the limit or the end.
uint64_t inflate_gz(const InputChunks& next_input, uint64_t limit, const InflateSink& sink) {
  Inflater z(MAX_WBITS + 16);  // gzip only: bytes that are not gzip are an error, not taken verbatim
  std::vector<unsigned char> out(kChunk), joined;
  bool taking = true;
  uint64_t total = 0;
  // As zlib's gzip reader does: no bytes at all read as nothing, and a member followed by another reads on
  // through it; bytes after the last member that do not start one are ignored.
  if (!peek_two(z, next_input, joined)) return 0;
  for (;;) {
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      if (z->avail_in == 0) {
        const unsigned char* chunk = nullptr;
        std::size_t n = next_input(&chunk);
        if (n == 0) throw storage_zlib_error(Z_BUF_ERROR);  // the member is cut short: "unexpected end of file"
        // The cast is needed because zlib declares next_in without const by default; inflate only
        // reads from it.
        z->next_in = const_cast<unsigned char*>(chunk);
        z->avail_in = static_cast<uInt>(n);
      }
      z->next_out = out.data();
      z->avail_out = static_cast<uInt>(out.size());
      rc = inflate(z.get(), Z_NO_FLUSH);
      // Z_BUF_ERROR is not an error here: it means no progress was possible, and the next round
      // brings fresh output space and, if needed, more input.
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
        throw storage_zlib_error(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
      std::size_t got = out.size() - z->avail_out;
      // Further bytes are not read: inflating on would cost the work of whatever the file holds after the need
      // (gigabytes of zeros from a few megabytes) for bytes nobody reads.
      if (got > limit - total) got = static_cast<std::size_t>(limit - total);
      total += got;
      if (taking && got > 0) taking = sink(out.data(), got);
      if (total >= limit) return total;
    }
    // Reading goes on only if the next two bytes are the gzip magic 1F 8B.
    if (!peek_two(z, next_input, joined) || z->avail_in < 2 || z->next_in[0] != 0x1F || z->next_in[1] != 0x8B)
      return total;
    // The reset prepares for a new member but leaves next_in and avail_in alone, so the bytes just
    // peeked at are read as the start of its header.
    int reset = inflateReset(z.get());
    if (reset != Z_OK) throw storage_zlib_error(reset);
  }
}

}  // namespace VXOLAP
