/*
 * Serializes a cube column by column into a forward-only stream, with save() running the stages in
 * the order the sections stand in the file. Headers, member blocks and braids all follow the place
 * order of the one Barber built at construction, and the constructors leave the columns where they
 * are. Braid keys and fact planes are described as sections with a callback that produces bytes
 * from an offset, and write_gz_sections compresses those in parallel but emits them in list order.
 * Worker threads run the callbacks, so these may only read the columns, which must not change
 * during a save.
 */
#include "olap/store/micro_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <thread>

#include "nucla/temp_file.h"
#include "olap/store/cores.h"
#include "olap/store/errors.h"
#include "olap/store/limits.h"

namespace VXOLAP {

namespace {

// Stands in for a null attribute writer. Its length of 0 makes write_meta() return before write()
// is called.
class NullAttributeWriter : public MicroAttrWriter {
 public:
  uint32_t length() override { return 0; }
  nucla::raw_ostream& write(nucla::raw_ostream& stream) override { return stream; }
};

// Counts are listed in cube order, so the numbers in the Barber's order() index straight into
// cube.dims.
std::vector<uint32_t> member_counts(const MicroCubeColumns& cube) {
  std::vector<uint32_t> counts;
  for (const auto& d : cube.dims) counts.push_back(d.member_count);
  return counts;
}

// Refusals share one error code; only the text tells them apart.
[[noreturn]] void refuse_cube(const char* why) {
  raise_olap_error(olap_code::stream_write_failed, why);
}

// Block headers hold 32-bit lengths, so a longer block is refused here instead of having its
// length cut by the cast.
uint32_t fit_u32(uint64_t n) {
  if (n > kMaxStoredBlockLength) refuse_cube("A block of the cube is too long for a microcube storage");
  return static_cast<uint32_t>(n);
}

// One compressed block of the file: its 8-byte header holds the compressed length and `second_field`.
struct gz_section_t {
  // The braid length for packed keys, 0 for a fact plane.
  uint32_t second_field;
  // Uncompressed bytes that `produce` can deliver, not the compressed length that goes into the
  // header.
  uint64_t length;
  ProduceBytes produce;
};

// Compresses the sections into temporary files of their own, several at once (in batches, so that a cube of
// many facts does not hold hundreds of files open), then writes each header and its compressed bytes in
// list order. Each section is one gzip member made from its own bytes alone, so the file is the same
// whatever the number of threads. The first failure, in list order, is raised.
void write_gz_sections(nucla::raw_ostream& stream, const std::vector<gz_section_t>& sections) {
  // Bounds the temporary files open at once. Ten facts make 80 planes, handled in batches of 32,
  // 32 and 16.
  constexpr std::size_t kBatch = 32;
  const std::size_t cores = usable_cores();
  for (std::size_t first = 0; first < sections.size() && stream.good(); first += kBatch) {
    const std::size_t n = std::min(kBatch, sections.size() - first);
    std::vector<std::unique_ptr<nucla::PTempFile>> files;
    // Files are made before any thread starts, so a failure here leaves with no thread to join.
    for (std::size_t i = 0; i < n; ++i) files.push_back(std::make_unique<nucla::PTempFile>());
    // Both vectors have their full size up front: each worker writes only the elements of the
    // indexes it drew, so no lock is needed.
    std::vector<uint64_t> compressed(n, 0);
    std::vector<std::exception_ptr> failures(n);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      // fetch_add gives each index to exactly one thread; a thread that draws n or more is
      // finished.
      for (std::size_t i; (i = next.fetch_add(1)) < n;) {
        const gz_section_t& section = sections[first + i];
        try {
          compressed[i] = write_gz_block(files[i]->fd(), section.length, section.produce);
        } catch (...) {
          // An exception leaving a thread function would terminate the process, so it is kept for
          // the calling thread to rethrow.
          failures[i] = std::current_exception();
        }
      }
    };
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread works too: 8 sections on 4 cores start 3
    // threads.
    for (std::size_t t = 1; t < std::min(n, cores); ++t) threads.emplace_back(work);
    work();
    // Joining makes the workers' results visible here; `compressed` and `failures` must not be
    // read earlier.
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < n && stream.good(); ++i) {
      if (failures[i]) std::rethrow_exception(failures[i]);
      unsigned char header[kBlockHeaderSize];
      const uint32_t fields[2] = {fit_u32(compressed[i]), sections[first + i].second_field};
      // Shifts fix the byte order as little-endian on any host: a length of 0x1234 is stored as 34
      // 12 00 00.
      for (int b = 0; b < 8; ++b) header[b] = static_cast<unsigned char>(fields[b / 4] >> (8 * (b % 4)));
      stream.write(header, sizeof header);
      check_output(stream);
      copy_file_to_stream(files[i]->fd(), compressed[i], stream);
    }
  }
}

}  // namespace

MicroWriter::MicroWriter(const MicroCubeColumns& cube, uint32_t flags)
    : flags_(flags), cube_(cube), barber_(member_counts(cube)) {}

MicroWriter::MicroWriter(HyperCube& cube, uint32_t flags) : MicroWriter(view_of(cube), flags) {}

// Relies on owned_ being declared before cube_ and barber_: members are initialized in declaration
// order, and cube_ refers into the object owned_ keeps alive.
MicroWriter::MicroWriter(std::shared_ptr<Owned> owned, uint32_t flags)
    : owned_(std::move(owned)), flags_(flags), cube_(owned_->columns), barber_(member_counts(cube_)) {}

// Only member values are copied; key and fact columns stay pointers into the cube. For text
// members the copied value is itself a pointer, so the characters still belong to the cube.
std::shared_ptr<MicroWriter::Owned> MicroWriter::view_of(HyperCube& cube) {
  auto owned = std::make_shared<Owned>();
  MicroCubeColumns& v = owned->columns;
  v.records = cube.record_count();
  owned->members.reserve(cube.own_dim_count());
  for (uint32_t d = 0; d < cube.own_dim_count(); ++d) {
    const tekvar::SFieldRep& field = cube.record_type()->field(int(d));
    const StoredValueType type{field.desc->scalar_id(), uint32_t(std::max(field.length, 0))};
    // An unset count stays 0, which save() refuses.
    const uint32_t count = uint32_t(std::max(cube.member_count(d), 0));
    const uint32_t w = member_size(type);
    std::vector<unsigned char>& bytes = owned->members.emplace_back(std::size_t(count) * w);
    if (count > 0 && w > 0) {
      // Member data need not be one array (the numbers of a plain dimension are made on demand).
      HyperCube::DimData& data = cube.dim_data(d);
      for (uint32_t i = 0; i < count; ++i)
        std::memcpy(bytes.data() + std::size_t(i) * w, data.value_address(int32_t(i)), w);
    }
    v.dims.push_back({field.name, type, count, MemberSpan{bytes.data(), w, count}, cube.dim_column(d)});
  }
  const double* counts = cube.record_counts();
  for (uint32_t f = 0; f < cube.fact_count(); ++f) {
    // Without record counts the grouping is left at 0, since it has a meaning only beside them.
    const uint32_t grouping = counts ? uint32_t(cube.fact_grouping(f)) << kFactGroupingShift : 0;
    v.facts.push_back({cube.fact_name(f), cube.fact_column(f), grouping});
  }
  // The counts travel as one more fact, placed last, so a cube of 3 facts is stored with 4 and the
  // limit on facts applies to the 4.
  if (counts) v.facts.push_back({kRecordCountFactName, counts, kRecordCountFactFlag});
  return owned;
}

std::string MicroWriter::comment(int) const {
  return std::string();
}

void MicroWriter::validate() const {
  if (cube_.records == 0) refuse_cube("Attempt to save an empty hypercube");
  if (cube_.dims.empty() || cube_.dims.size() > kMaxDimensions)
    refuse_cube("The number of dimensions is out of range for a microcube storage");
  if (cube_.facts.empty() || cube_.facts.size() > kMaxFacts)
    refuse_cube("The number of facts is out of range for a microcube storage");
  std::set<std::string> names;
  for (const auto& d : cube_.dims) {
    // Names are stored cut to 63 characters; two that become one would make a file no reader takes.
    const std::string stored = d.name.substr(0, StorageDimensionHeader::kNameWidth - 1);
    // Unnamed dimensions are exempt, so several may be stored with an empty name.
    if (!stored.empty() && !names.insert(stored).second)
      refuse_cube("Two dimensions of the cube have the same name in a microcube storage");
    const StorageDataType type = storage_type_of(d.type.scalar_id, d.type.array_length);
    // A dimension may not have more members than there are records: 5 members over 3 records are
    // refused.
    if (d.member_count == 0 || d.member_count > cube_.records)
      refuse_cube("The number of members of a dimension is out of range for a microcube storage");
    // Whatever the reader would refuse is refused here, before the first byte.
    uint64_t block = 0;  // only a StringPtr array holds its block; the other arrays are sized by their count
    if (type == StorageDataType::StringPtr) {
      for (uint32_t i = 0; i < d.members.count; ++i) {
        const char* text;
        std::memcpy(&text, d.members.base + std::size_t(i) * d.members.element_size, sizeof text);
        // Each text takes its characters plus a terminator, and a null pointer counts as an empty
        // text: "ab", null and "c" need 3 + 1 + 2 = 6 bytes.
        block += (text ? std::strlen(text) : 0) + 1;
      }
    }
    try {
      check_stored_dimension(type, stored_array_dim(d.type.scalar_id, d.type.array_length), d.member_count, block);
    } catch (const bad_header& e) {
      // Turns the header check's error into the writer's own code and keeps its message.
      refuse_cube(e.what());
    }
  }
}

// Once the stream goes bad the remaining stages are skipped, and the closing check_output()
// reports the failure.
nucla::raw_ostream& MicroWriter::save(nucla::raw_ostream& stream, MicroAttrWriter* attr_writer) {
  validate();
  NullAttributeWriter dummy;
  write_meta(stream, attr_writer ? *attr_writer : dummy);
  if (stream.good()) write_headers(stream);
  if (stream.good()) write_members(stream);
  if (stream.good()) write_braids(stream);
  if (stream.good()) write_facts(stream);
  return check_output(stream);
}

void MicroWriter::write_meta(nucla::raw_ostream& stream, MicroAttrWriter& attrs) {
  stream.write(storage_signature, 4);
  RawHeader<StorageMetaHeader> meta;
  const uint32_t length = attrs.length();
  meta.set(StorageMetaHeader::attr_length, length);
  meta.write(stream);
  check_output(stream);
  // With no attributes the stream is never asked for its position, so one that cannot tell it
  // still works.
  if (length == 0) return;
  const int64_t before = stream.tell();
  attrs.write(stream);
  const int64_t after = stream.tell();
  // The announced length is already in the file, so a different count would shift all that
  // follows. Announcing 100 bytes and moving from 20 to 119 raises, as does a stream with no
  // position to tell.
  if (before < 0 || after != before + int64_t(length)) raise_olap_error(olap_code::attribute_writer_size);
}

void MicroWriter::write_headers(nucla::raw_ostream& stream) {
  stream.write(cube_signature, 4);
  RawHeader<StorageCubeHeader> header;
  header.set(StorageCubeHeader::ver, kStorageVersion);
  header.set(StorageCubeHeader::recs, cube_.records);
  // The narrowing of this count and the next relies on the limits checked in validate().
  header.set(StorageCubeHeader::dims, static_cast<uint8_t>(cube_.dims.size()));
  header.set(StorageCubeHeader::facts, static_cast<uint8_t>(cube_.facts.size()));
  header.set(StorageCubeHeader::braids, static_cast<uint8_t>(barber_.braid_count()));
  header.write(stream);
  check_output(stream);
  for (int d : barber_.order()) {
    const MicroDimensionColumn& dim = cube_.dims[d];
    CommentedHeader h(dim.name, comment(d + 1));
    h.set(StorageDimensionHeader::type,
          static_cast<uint8_t>(storage_type_of(dim.type.scalar_id, dim.type.array_length)));
    h.set(StorageDimensionHeader::array_dim, stored_array_dim(dim.type.scalar_id, dim.type.array_length));
    h.set(StorageDimensionHeader::values, dim.member_count);
    // Headers stand in the Barber's order, so this field is what leads from a place back to the
    // cube's dimension number.
    h.set(StorageDimensionHeader::index, static_cast<uint32_t>(d));
    h.write(stream);
    check_output(stream);
  }
  for (std::size_t f = 0; f < cube_.facts.size(); ++f) {
    // ~f is negative (fact 0 gives -1, fact 2 gives -3), so it cannot meet a dimension's number,
    // which starts at 1.
    CommentedHeader h(cube_.facts[f].name, comment(~static_cast<int>(f)));
    h.set(StorageDimensionHeader::flags, cube_.facts[f].flags);
    h.set(StorageDimensionHeader::type, static_cast<uint8_t>(StorageDataType::Double));
    h.write(stream);
    check_output(stream);
  }
}

// Member blocks carry only their two lengths and no dimension number, so they must follow the same
// order as the headers.
void MicroWriter::write_members(nucla::raw_ostream& stream) {
  for (int d : barber_.order()) {
    const MicroDimensionColumn& dim = cube_.dims[d];
    StorageDataType type = storage_type_of(dim.type.scalar_id, dim.type.array_length);
    std::vector<unsigned char> block = serialize_members(type, dim.members);
    std::vector<unsigned char> packed = compress_block(block);
    RawHeader<StorageDimensionValuesHeader> header;
    header.set(StorageDimensionValuesHeader::compressed, fit_u32(packed.size()));
    header.set(StorageDimensionValuesHeader::uncompressed, fit_u32(block.size()));
    header.write(stream);
    check_output(stream);
    stream.write(packed.data(), packed.size());
  }
}

void MicroWriter::write_braids(nucla::raw_ostream& stream) {
  const auto& order = barber_.order();
  const auto& bounds = barber_.bounds();
  const auto& strides = barber_.place_strides();
  std::vector<gz_section_t> sections;
  for (int k = 0; k < barber_.braid_count(); ++k) {
    std::vector<const int32_t*> columns;
    std::vector<uint32_t> lower;
    for (int i = bounds[k]; i < bounds[k + 1]; ++i) {
      columns.push_back(cube_.dims[order[i]].keys);
      // The braid's first place has weight 1, each later one the stride of the place before it.
      // With a stride of 10, member numbers 3 and 7 pack into 3 * 1 + 7 * 10 = 73.
      lower.push_back(i == bounds[k] ? 1u : strides[i - 1]);
    }
    // Captures by value, because the callback runs after this iteration's vectors are gone.
    auto pack = [columns, lower](uint64_t offset, unsigned char* out, std::size_t n) {
      // Slices start at whole keys: the slice length is a multiple of 4.
      const std::size_t first = static_cast<std::size_t>(offset / 4);
      for (std::size_t r = 0; r < n / 4; ++r) {
        uint32_t key = 0;
        for (std::size_t j = 0; j < columns.size(); ++j) key += static_cast<uint32_t>(columns[j][first + r]) * lower[j];
        std::memcpy(out + 4 * r, &key, 4);
      }
    };
    sections.push_back({static_cast<uint32_t>(barber_.braid_length(k)), uint64_t(cube_.records) * 4, pack});
  }
  write_gz_sections(stream, sections);
}

// Splits each fact into eight planes, lowest byte first, with one byte per record, so a plane's
// offset is also the record number. The value 1.0 has the bits 0x3FF0000000000000: planes 0 to 5
// get 0, plane 6 gets 0xF0 and plane 7 gets 0x3F.
void MicroWriter::write_facts(nucla::raw_ostream& stream) {
  std::vector<gz_section_t> sections;
  for (const MicroFactColumn& fact : cube_.facts) {
    for (int p = 0; p < 8; ++p) {
      const double* values = fact.values;
      auto plane = [values, p](uint64_t offset, unsigned char* out, std::size_t n) {
        for (std::size_t j = 0; j < n; ++j) {
          uint64_t bits;
          std::memcpy(&bits, &values[offset + j], 8);
          out[j] = static_cast<unsigned char>(bits >> (8 * p));
        }
      };
      sections.push_back({0, cube_.records, plane});
    }
  }
  write_gz_sections(stream, sections);
}

// `table` is flat, with pair i at 2 * i and 2 * i + 1: given 5, 6, 7, 8, the pair (1, 9) becomes
// (7, 8), and the old second value is never read. An odd integer at the end stays as it is.
// Indexes are not checked, so each must lie within the table.
int32_t* remap_pairs(int32_t* first, int32_t* last, const int32_t* table) {
  for (; first + 1 < last; first += 2) {
    // Saved first, because the next line overwrites first[0] while the second lookup still needs
    // the old index.
    const int32_t i = first[0];
    first[0] = table[2 * static_cast<ptrdiff_t>(i)];
    first[1] = table[2 * static_cast<ptrdiff_t>(i) + 1];
  }
  return last;
}

}  // namespace VXOLAP
