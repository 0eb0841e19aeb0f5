/*
 * Loads a cube file from a stream and later answers reads of its keys and facts. Headers and
 * member blocks are decoded into memory, packed keys are inflated into a temporary key file, and
 * the facts' byte planes are copied still compressed, to be inflated on each read. Loading follows
 * the file's layout strictly, because each step must leave the stream exactly where the next block
 * starts. Once the constructor is done, unpack_keys and read_fact_range work from those files by
 * explicit offset and never touch the stream again.
 */
#include "olap/store/micro_reader.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "nucla/errors.h"
#include "nucla/format.h"
#include "olap/store/cores.h"
#include "olap/store/dataset_impl.h"
#include "olap/store/errors.h"
#include "tekvar/errors.h"
#include "tekvar/layout.h"

namespace VXOLAP {

static_assert(std::endian::native == std::endian::little, "fact planes are assembled in place as little-endian");

namespace {

constexpr std::size_t kStreamChunk = 64 * 1024;

class NullAttributeReader : public MicroAttrReader {
 public:
  // Skips the section by a relative seek (origin 1). A seek that fails on an open stream is turned
  // into failbit, so that the check_input after the call in open_storage raises instead of parsing
  // going on from the wrong place.
  nucla::raw_istream& read(nucla::raw_istream& stream, uint32_t length) override {
    if (length != 0 && stream.seek(length, 1) == -1 && !stream.is_closed())
      stream.clear(stream.rdstate() | nucla::raw_ios::failbit);
    return stream;
  }
};

uint32_t u32_at(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads one 8-byte block header: {compressed, second field}.
std::pair<uint32_t, uint32_t> read_block_header(nucla::raw_istream& stream) {
  unsigned char raw[kBlockHeaderSize];
  stream.read(raw, sizeof raw);
  check_input(stream, true);
  return {u32_at(raw), u32_at(raw + 4)};
}

// One pwrite may store fewer bytes than asked, so the loop moves on by what was written. An
// interrupted call is simply repeated; any other failure raises.
void pwrite_all(int fd, const unsigned char* p, std::size_t n, uint64_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) throw nucla::posix_error(errno);
    p += w;
    n -= static_cast<std::size_t>(w);
    at += static_cast<uint64_t>(w);
  }
}

// May return fewer than `n` bytes, and 0 at the end of the file: callers must loop or treat 0 as
// the end.
std::size_t pread_some(int fd, unsigned char* p, std::size_t n, uint64_t at) {
  for (;;) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) throw nucla::posix_error(errno);
  }
}

// Hands out the `compressed` bytes of a block from the stream, a chunk at a time.
class StreamChunks {
 public:
  StreamChunks(nucla::raw_istream& stream, uint64_t compressed)
      : stream_(stream), left_(compressed), buf_(kStreamChunk) {}
  // `*data` points into the one buffer, so a chunk is valid only until the next call. A stream
  // that ends inside the block raises here; a short chunk is never handed out.
  std::size_t operator()(const unsigned char** data) {
    if (left_ == 0) return 0;
    std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(left_, buf_.size()));
    stream_.read(buf_.data(), step);
    check_input(stream_, true);
    left_ -= step;
    *data = buf_.data();
    return step;
  }
  // Reads past what the inflater did not need, so that the stream stands at the block's end.
  void skip_rest() {
    const unsigned char* unused;
    while ((*this)(&unused) != 0) {
    }
  }

 private:
  nucla::raw_istream& stream_;
  uint64_t left_;
  std::vector<unsigned char> buf_;
};

// Hands out bytes [from, to) of a file.
class FileChunks {
 public:
  FileChunks(int fd, uint64_t from, uint64_t to) : fd_(fd), at_(from), end_(to), buf_(kStreamChunk) {}
  // The position is kept in at_ and not in the descriptor, so several readers can walk different
  // parts of one file at the same time, as the plane jobs of read_fact_range do.
  std::size_t operator()(const unsigned char** data) {
    if (at_ >= end_) return 0;
    std::size_t n =
        pread_some(fd_, buf_.data(), static_cast<std::size_t>(std::min<uint64_t>(end_ - at_, kStreamChunk)), at_);
    at_ += n;
    if (n == 0) at_ = end_;  // the stream ended inside the last plane when the file was copied
    *data = buf_.data();
    return n;
  }

 private:
  int fd_;
  uint64_t at_, end_;
  std::vector<unsigned char> buf_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

MicroStorageHeader::MicroStorageHeader(nucla::raw_istream& stream)
    : cube_header_([&]() -> nucla::raw_istream& {
        // The check sits in the initializer because cube_header_ reads from the stream as it is
        // constructed; in the constructor body it would come after the header.
        check_signature(stream, cube_signature, olap_code::not_a_cube);
        return stream;
      }()) {
  // The counts are checked before they size the header vectors and drive the loops below.
  if (dim_count() < 1 || dim_count() > 128)
    throw bad_header("Bad storage header: the number of dimensions is out of range");
  if (fact_count() < 1 || fact_count() > 64)
    throw bad_header("Bad storage header: the number of facts is out of range");
  if (records() == 0) throw bad_header("Storage header specifies zero number of records");
  if (braid_count() < 1 || braid_count() > dim_count())
    throw bad_header("Bad storage header: the number of braids is out of range");
  dimension_headers_.reserve(dim_count());
  for (int i = 0; i < dim_count(); ++i) {
    StoredHeader& h = dimension_headers_.emplace_back(stream);
    uint32_t values = h.get(StorageDimensionHeader::values);
    // Each record names one member per dimension, so a dimension cannot use more members than
    // there are records.
    if (values < 1 || values > records())
      throw bad_header(
          nucla::string_printf("The number of unique values in dimension %s is out of range", h.name().c_str()));
    largest_ = std::max(largest_, values);
  }
  fact_headers_.reserve(fact_count());
  for (int i = 0; i < fact_count(); ++i) {
    StoredHeader& h = fact_headers_.emplace_back(stream);
    uint8_t type = h.get(StorageDimensionHeader::type);
    if (type != uint8_t(StorageDataType::Double))
      throw bad_header(nucla::string_printf("Illegal fact datatype: %u", unsigned(type)));
    if (h.get(StorageDimensionHeader::values) != 0)
      throw bad_header("The 'unique values' field of a fact header must be 0");
    // A fact with only the flag or only the name stays an ordinary fact.
    if ((h.get(StorageDimensionHeader::flags) & kRecordCountFactFlag) && h.name() == kRecordCountFactName) {
      if (record_count_fact_ >= 0) throw bad_header("Bad storage header: the record counts are stored twice");
      record_count_fact_ = i;
    }
  }
  if (record_count_fact_ < 0) return;
  // With the record counts as the sole fact header, no real fact would be left.
  if (fact_count() == 1) throw bad_header("Bad storage header: the number of facts is out of range");
  for (int i = 0; i < fact_count(); ++i) {
    if (i == record_count_fact_) continue;
    if (fact_grouping(i) > kLastFactGrouping)
      throw bad_header("Bad storage header: the pre-grouping of fact " + fact_headers_[size_t(i)].name() +
                       " is unknown");
  }
}

MicroStorageInfo::MicroStorageInfo(nucla::raw_istream& stream) : MicroStorageHeader(stream) {
  // Must come first: read_member_block finds its target through stored_order_ and dims_, which
  // this fills.
  build_record_type();
  for (int i = 0; i < dim_count(); ++i) read_member_block(stream, i);
}

void MicroStorageInfo::build_record_type() {
  dims_.resize(dim_count());
  std::vector<bool> seen(dim_count(), false);
  for (const StoredHeader& h : dimension_headers()) {
    StoredValueType type =
        tekvar_type_of(h.get(StorageDimensionHeader::type), h.get(StorageDimensionHeader::array_dim));
    uint32_t index = h.get(StorageDimensionHeader::index);
    // There are exactly dim_count() headers, so refusing numbers out of range and repeated ones is
    // enough to prove that every slot of dims_ gets filled once.
    if (index >= uint32_t(dim_count()) || seen[index])
      throw bad_header("Illegal header: the dimension numbers are not a permutation of the dimensions");
    seen[index] = true;
    // Headers come in storage order, and `index` gives the dimension's own number. Headers with
    // indexes 2, 0, 1 make stored_order_ {2, 0, 1}, and the first of them fills dims_[2].
    stored_order_.push_back(static_cast<int32_t>(index));
    dims_[index].name = h.name();
    dims_[index].type = type;
  }
  tekvar::SLayout layout;
  // Fields are laid out by dimension number, not in storage order.
  for (const Dimension& d : dims_) layout.add(d.type.scalar_id, int32_t(d.type.array_length), d.name);
  // Two dimensions of one name are refused here by the type library (registration_error 0x10A).
  record_type_ = tekvar::SType(tekvar::qualified_name(), layout);
}

void MicroStorageInfo::read_member_block(nucla::raw_istream& stream, int place) {
  const StoredHeader& h = dimension_headers()[place];
  RawHeader<StorageDimensionValuesHeader> values_header(stream);
  const uint32_t uncompressed = values_header.get(StorageDimensionValuesHeader::uncompressed);
  const StorageDataType type = StorageDataType(h.get(StorageDimensionHeader::type));
  const uint32_t values = h.get(StorageDimensionHeader::values);
  Dimension& dim = dims_[stored_order_[place]];
  // Done before inflate_block takes any memory; the result is kept for the out-of-memory text
  // below.
  const uint64_t need = check_member_block_memory(h.name(), type, dim.type, values, uncompressed);
  try {
    std::vector<unsigned char> block =
        inflate_block(stream, values_header.get(StorageDimensionValuesHeader::compressed), uncompressed);
    dim.members = decode_members(type, dim.type, values, block);
  } catch (const std::bad_alloc&) {
    // Within the limits, yet more than this machine has to spare: said so, with the block and what it takes.
    raise_olap_error(olap_code::stream_read_failed,
                     nucla::string_printf("Not enough memory for the member block of dimension %s: it needs %llu bytes",
                                          h.name().c_str(), static_cast<unsigned long long>(need)));
  }
}

// ---------------------------------------------------------------------------------------------------------------

MicroStorage::MicroStorage(nucla::raw_istream& stream, MicroAttrReader* attr_reader) {
  key_file_ = std::make_unique<nucla::PTempFile>();
  NullAttributeReader dummy;
  open_storage(stream, attr_reader ? *attr_reader : dummy);
  braid_lengths_.assign(info_->braid_count(), 0);
  for (int f = 0; f < info_->fact_count(); ++f) facts_.push_back(std::make_unique<fact_data_t>());
  read_braids(stream);
  std::vector<uint32_t> counts(info_->dim_count());
  for (int d = 0; d < info_->dim_count(); ++d) counts[d] = info_->member_count(d);
  // The Barber needs the braid lengths, which are known only after read_braids has passed every
  // braid's block header.
  barber_ = std::make_unique<Barber>(counts, info_->stored_order(), braid_lengths_);
  for (int f = 0; f < info_->fact_count(); ++f) read_fact_planes(stream, static_cast<uint32_t>(f));
}

MicroStorage::~MicroStorage() = default;

void MicroStorage::open_storage(nucla::raw_istream& stream, MicroAttrReader& attrs) {
  check_signature(stream, storage_signature, olap_code::not_a_storage);
  const uint32_t length = RawHeader<StorageMetaHeader>(stream).get(StorageMetaHeader::attr_length);
  if (length != 0) {
    const int64_t before = stream.tell();
    attrs.read(stream, length);
    check_input(stream, true);
    const int64_t after = stream.tell();
    // The attribute reader is the caller's code, so the position is compared: it must have
    // consumed exactly `length` bytes, or the cube signature would be looked for in the wrong
    // place. A stream that cannot tell its position is refused too.
    if (before < 0 || after != before + int64_t(length)) raise_olap_error(olap_code::attribute_reader_position);
  }
  info_ = std::make_unique<MicroStorageInfo>(stream);
}

void MicroStorage::read_braids(nucla::raw_istream& stream) {
  // Widened first: 2^30 records already make 2^32 bytes, which would wrap to 0 in 32 bits.
  const uint64_t braid_bytes = uint64_t(info_->records()) * 4;
  const int fd = key_file_->fd();
  for (int k = 0; k < info_->braid_count(); ++k) {
    auto [compressed, dims] = read_block_header(stream);
    // Clamped because lengths are kept as int32_t, where a larger count would turn negative.
    braid_lengths_[k] = static_cast<int32_t>(std::min<uint32_t>(dims, 0x7FFFFFFF));
    // Refused before anything is inflated: no deflate stream expands that much.
    if (braid_bytes > max_inflated_size(compressed)) check_inflated_size(0, braid_bytes);
    // Braids lie end to end in the key file, each of the same size: with 1000 records braid 2
    // starts at byte 8000. unpack_keys relies on the same formula.
    const uint64_t base = uint64_t(k) * braid_bytes;
    uint64_t kept = 0;
    StreamChunks input(stream, compressed);
    // Passed by reference because std::function copies its target: a copy would count down its own
    // left_, and skip_rest would then read past the block.
    inflate_gz(std::ref(input), braid_bytes, [&](const unsigned char* data, std::size_t n) {
      // Cut so that a chunk reaching beyond the braid's end cannot spill into the next braid's
      // region.
      std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(n, braid_bytes - kept));
      pwrite_all(fd, data, take, base + kept);
      kept += take;
      return kept < braid_bytes;
    });
    // Inflating stops as soon as enough keys have come, which can leave the gzip trailer unread;
    // the next block header starts after it.
    input.skip_rest();
    check_inflated_size(kept, braid_bytes);
  }
}

void MicroStorage::read_fact_planes(nucla::raw_istream& stream, uint32_t fact) {
  fact_data_t& data = *facts_[fact];
  std::vector<unsigned char> buf(kStreamChunk);
  for (int p = 0; p < 8; ++p) {
    const uint32_t compressed = read_block_header(stream).first;
    // A plane holds one byte per record. A million records need at least 968 compressed bytes, as
    // 968 * 1032 + 1024 is exactly 1,000,000; 967 are refused.
    if (info_->records() > max_inflated_size(compressed))
      raise_olap_error(olap_code::unexpected_end,
                       nucla::string_printf("Error inflating fact #%u: unexpected end of file", fact));
    // Planes are stored back to back: if the first two take 100 and 80 bytes, the third starts 180
    // bytes after the first.
    data.offsets[p + 1] = data.offsets[p] + compressed;
    // Copied as it arrives; the stream may end inside the last plane, which then fails when it is inflated.
    uint64_t at = data.offsets[p];
    while (at < data.offsets[p + 1] && !stream.fail()) {
      std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(data.offsets[p + 1] - at, buf.size()));
      stream.read(buf.data(), step);
      // gcount and not `step`, since the last read may come up short.
      pwrite_all(data.file.fd(), buf.data(), stream.gcount(), at);
      at += stream.gcount();
    }
    check_input(stream, p < 7);
  }
}

// `columns` is indexed by dimension number, and each column needs room for one value per record.
// Keys are read once per braid, and every dimension of that braid is decoded from the same buffer.
void MicroStorage::unpack_keys(const std::vector<int32_t*>& columns) const {
  const uint32_t records = info_->records();
  const Barber& b = *barber_;
  std::vector<uint32_t> keys(kStreamChunk / 4);
  for (int k = 0; k < b.braid_count(); ++k) {
    const uint64_t base = uint64_t(k) * records * 4;
    for (uint32_t first = 0; first < records;) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(records - first, keys.size()));
      const std::size_t bytes = std::size_t(n) * 4;
      std::size_t got = 0;
      while (got < bytes) {
        std::size_t r = pread_some(key_file_->fd(), reinterpret_cast<unsigned char*>(keys.data()) + got, bytes - got,
                                   base + uint64_t(first) * 4 + got);
        // An end of file here means the key file is shorter than read_braids left it; without the
        // raise the loop would never finish.
        if (r == 0) throw nucla::posix_error(EIO);
        got += r;
      }
      for (int place = b.bounds()[k]; place < b.bounds()[k + 1]; ++place) {
        const int d = b.order()[place];
        const auto [lower, upper] = b.strides(d);
        int32_t* out = columns[d] + first;
        // A key is a mixed-radix number: the remainder by `upper` drops the higher dimensions, the
        // division by `lower` the lower ones. With strides {1, 5} and {5, 15}, key 13 gives 13 % 5
        // / 1 = 3 and 13 % 15 / 5 = 2.
        for (uint32_t r = 0; r < n; ++r) out[r] = static_cast<int32_t>(keys[r] % upper / lower);
      }
      first += n;
    }
  }
}

// Fills `out` with the values of records first to last - 1; `first` must not exceed `last`, as the
// difference is unsigned. Deflate has no random access, so each plane is inflated from its start
// and the cost grows with `last`, not with the length of the range.
void MicroStorage::read_fact_range(uint32_t fact, uint32_t first, uint32_t last, double* out) const {
  const fact_data_t& data = *facts_[fact];
  unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
  const uint64_t wanted = last - first;
  // The eight planes are eight deflate streams, each read from its own place in the fact's file into its own
  // byte of every value: they are inflated at once, on as many threads as the process may run on (a few
  // records inflate quicker than threads start). A failure raises what the first failing plane raised, as a
  // plane-by-plane read would.
  constexpr uint64_t kRecordsForThreads = uint64_t(1) << 16;
  const unsigned threads = wanted < kRecordsForThreads ? 1u : std::min(8u, usable_cores());
  run_jobs(8, threads, [&](uint32_t p) {
    uint64_t seen = 0, kept = 0;
    FileChunks input(data.file.fd(), data.offsets[p], data.offsets[p + 1]);
    inflate_gz(std::ref(input), info_->records(), [&](const unsigned char* chunk, std::size_t n) {
      // Drops output before `first`. With first = 100, 10 values wanted and chunks of 64, the
      // first chunk is skipped whole; the second skips 36, takes 10 and ends the inflating.
      const std::size_t skip = static_cast<std::size_t>(std::min<uint64_t>(n, first - std::min<uint64_t>(seen, first)));
      const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(n - skip, wanted - kept));
      // Plane p supplies byte p of each double, so the jobs write to disjoint bytes of `out` and
      // need no lock.
      unsigned char* to = bytes + 8 * kept + p;
      for (std::size_t j = 0; j < take; ++j) to[8 * j] = chunk[skip + j];
      seen += skip + take;
      kept += take;
      return kept < wanted;
    });
    // Reached when the plane's data ends before the range does, as with a last plane that was cut
    // short while loading.
    if (kept < wanted)
      raise_olap_error(olap_code::unexpected_end,
                       nucla::string_printf("Error inflating fact #%u: unexpected end of file", fact));
  });
}

}  // namespace VXOLAP
