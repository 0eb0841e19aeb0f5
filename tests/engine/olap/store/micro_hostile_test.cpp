// Files the reader must refuse: each header check with its code and text, every truncation point, flipped
// bytes and extreme header values. A refusal is always a storage error and never leaves a temporary file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <functional>

#include "micro_fixture.h"
#include "olap/store/errors.h"
#include "tekvar/errors.h"

namespace micro_test {
namespace {

uint32_t u32_at(const std::vector<unsigned char>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void set_u32(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// 4 records; cube dimension 0 "A" (int32, 3 members) is stored after dimension 1 "B" (strings, 4 members).
struct SmallFile {
  std::vector<unsigned char> bytes;
  std::size_t dim_header[2], fact_header[2], values_header[2], braid_header, plane_header[2][8];
  std::vector<double> values[2];  // of facts F and G

  // `records` past 4: the facts' values are arbitrary bit patterns, every byte plane of them different.
  explicit SmallFile(uint32_t records = 4) {
    OwnedCube cube(records);
    cube.add_fixed(
        "A", tekvar::kScalarInt32, 0, 3, [](uint32_t i, unsigned char* p) { std::memcpy(p, &i, 4); }, 1);
    cube.add_strings("B", {"w", "x", "y", "z"}, 2);
    values[0] = {1, 2, 3, 4};
    values[1] = {5, 6, 7, 8};
    if (records > 4) {
      uint64_t state = 88172645463325252ull;
      for (auto& fact : values) {
        fact.resize(records);
        for (double& v : fact) {
          state ^= state << 13, state ^= state >> 7, state ^= state << 17;
          // Fewer distinct values in the high bytes, as real figures have: the planes compress differently.
          const uint64_t bits = (state & 0x00FFFFFFFFFFFFFFull) | (uint64_t(state % 5) << 60);
          std::memcpy(&v, &bits, 8);
        }
      }
    }
    cube.add_fact("F", values[0]);
    cube.add_fact("G", values[1]);
    bytes = cube.save();
    std::size_t at = 60;
    for (auto& h : dim_header) h = std::exchange(at, at + 100);
    for (auto& h : fact_header) h = std::exchange(at, at + 100);
    for (auto& h : values_header) h = std::exchange(at, at + 32 + u32_at(bytes, at + 8));
    braid_header = std::exchange(at, at + 8 + u32_at(bytes, at));
    for (auto& fact : plane_header)
      for (auto& h : fact) h = std::exchange(at, at + 8 + u32_at(bytes, at));
    EXPECT_EQ(at, bytes.size());
  }
};

// Reads a whole cube from the bytes, keys and facts included.
void load(const std::vector<unsigned char>& bytes) {
  MemoryRawInput in(bytes);
  MicroStorage storage(in, nullptr);
  const MicroStorageInfo& info = storage.info();
  std::vector<std::vector<int32_t>> keys(info.dim_count(), std::vector<int32_t>(info.records()));
  std::vector<int32_t*> columns;
  for (auto& k : keys) columns.push_back(k.data());
  storage.unpack_keys(columns);
  for (int d = 0; d < info.dim_count(); ++d)
    for (int32_t k : keys[d]) ASSERT_LT(uint32_t(k), info.member_count(d));
  std::vector<double> values(info.records());
  for (int f = 0; f < info.fact_count(); ++f) storage.read_fact_range(uint32_t(f), 0, info.records(), values.data());
}

// Runs load(); answers "ok" or the refusal's code. Anything but a storage error fails the test.
std::string outcome(const std::vector<unsigned char>& bytes, const PrivateTmp& tmp) {
  std::string result = "ok";
  try {
    load(bytes);
  } catch (const storage_error& e) {
    result = std::to_string(e.code) + " " + e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a storage error: " << e.what();
    result = "other";
  }
  EXPECT_TRUE(tmp.entries().empty()) << "temporary file left behind";
  return result;
}

TEST(MicroHostileTest, HeaderChecksInFileOrder) {
  PrivateTmp tmp;
  const SmallFile f;
  ASSERT_EQ(outcome(f.bytes, tmp), "ok");
  const std::size_t a = f.dim_header[1], b = f.dim_header[0], fact = f.fact_header[0];
  struct Case {
    std::size_t offset;
    int width;
    uint32_t value;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, 'X', 0x80001, "The stream isn't a microcube storage!"},
      {4, 4, 15, 0x80003, "Illegal header: VXOLAP::StorageMetaHeader"},
      {4, 4, 0xFFFFFFFF, 0x80003, "Illegal header: VXOLAP::StorageMetaHeader"},
      // Skipping attributes past the end: this stream refuses the seek.
      {8, 4, 0xFFFFFFFF, 0x80004, "Error reading source stream"},
      {20, 1, 'X', 0x80002, "The storage doesn't contain a valid microcube!"},
      {24, 4, 35, 0x80003, "Illegal header: VXOLAP::StorageCubeHeader"},
      {40, 1, 0, 0x80003, "Bad storage header: the number of dimensions is out of range"},
      {40, 1, 129, 0x80003, "Bad storage header: the number of dimensions is out of range"},
      {41, 1, 0, 0x80003, "Bad storage header: the number of facts is out of range"},
      {41, 1, 65, 0x80003, "Bad storage header: the number of facts is out of range"},
      {36, 4, 0, 0x80003, "Storage header specifies zero number of records"},
      {42, 1, 0, 0x80003, "Bad storage header: the number of braids is out of range"},
      {42, 1, 3, 0x80003, "Bad storage header: the number of braids is out of range"},
      {b, 4, 99, 0x80003, "Illegal header: VXOLAP::StorageDimensionHeader"},
      {b, 4, 0xFFFFFFFF, 0x80003, "Illegal header: VXOLAP::StorageDimensionHeader"},
      {b + 80, 4, 0, 0x80003, "The number of unique values in dimension B is out of range"},
      {b + 80, 4, 5, 0x80003, "The number of unique values in dimension B is out of range"},
      {fact + 72, 1, 11, 0x80003, "Illegal fact datatype: 11"},
      {fact + 80, 4, 1, 0x80003, "The 'unique values' field of a fact header must be 0"},
      {a + 76, 4, 1, 0x80003, "The non-zero array dimension is not supported for any storage types except FixedString"},
      {a + 72, 1, 4, 0x80003, "Illegal microcube storage data type: 4"},
      {a + 72, 1, 15, 0x80003, "Illegal microcube storage data type: f"},
      {a + 72, 1, 20, 0x80003, "Illegal microcube storage data type: 14"},
      {a + 72, 1, 2, 0x80003, "The width of a FixedString dimension is out of range: 0"},
      {a + 84, 4, 1, 0x80003, "Illegal header: the dimension numbers are not a permutation of the dimensions"},
      {a + 84, 4, 2, 0x80003, "Illegal header: the dimension numbers are not a permutation of the dimensions"},
      {f.values_header[0], 4, 31, 0x80003, "Illegal header: VXOLAP::StorageDimensionValuesHeader"},
      {f.values_header[0] + 8, 4, 0xFFFFFFFF, 0x80006, "Unexpected end of source stream"},
      // More than deflate can expand: the sizes cannot agree.
      {f.values_header[0] + 12, 4, 0x100000, 0x80007,
       "Error inflating data: the specified and the real uncompressed sizes differ"},
      // More than a dimension can take: the block, and the member array that copies it.
      {f.values_header[0] + 12, 4, 0xFFFFFFFF, 0x80003,
       "The member block of dimension B needs 8589934622 bytes of memory, more than a dimension can take"},
      {f.braid_header + 4, 4, 0, 0x80003,
       "Illegal header: the braid lengths do not add up to the number of dimensions"},
      {f.braid_header + 4, 4, 0xFFFFFFFF, 0x80003,
       "Illegal header: the braid lengths do not add up to the number of dimensions"},
      {f.braid_header + 8, 1, 0x78, -3, "data error"},  // a zlib header where gzip belongs
      {f.plane_header[1][3] + 8, 1, 0, -3, "data error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " value " << c.value);
    std::vector<unsigned char> bytes = f.bytes;
    if (c.width == 1)
      bytes[c.offset] = static_cast<unsigned char>(c.value);
    else
      set_u32(bytes, c.offset, c.value);
    EXPECT_EQ(outcome(bytes, tmp), std::to_string(c.code) + " " + c.text);
  }
  // Two dimensions named A: the type library refuses the record type, as it refuses any duplicated field name.
  std::vector<unsigned char> same_names = f.bytes;
  same_names[b + 8] = 'A';
  try {
    load(same_names);
    ADD_FAILURE() << "two dimensions of one name were read";
  } catch (const tekvar::registration_error& e) {
    EXPECT_EQ(e.code(), 0x10A);
    EXPECT_STREQ(e.what(), "Duplicated field name <A> in the <> type description");
  }
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(MicroHostileTest, MemberBlockLengths) {
  PrivateTmp tmp;
  const SmallFile f;
  const std::size_t h = f.values_header[0];
  const uint32_t declared = u32_at(f.bytes, h + 12);
  std::vector<unsigned char> bytes = f.bytes;
  set_u32(bytes, h + 12, declared + 1);
  EXPECT_EQ(outcome(bytes, tmp),
            std::to_string(0x80007) + " Error inflating data: the specified and the real uncompressed sizes differ");
  set_u32(bytes, h + 12, declared - 1);
  EXPECT_EQ(outcome(bytes, tmp), "-5 buffer error");
  set_u32(bytes, h + 12, 0);  // longer than declared all the same
  EXPECT_EQ(outcome(bytes, tmp), "-5 buffer error");
}

// Replaces the block (8-byte header and data) at `at` by a header declaring `data` and that data.
std::vector<unsigned char> with_block(const std::vector<unsigned char>& file, std::size_t at,
                                      const std::vector<unsigned char>& data) {
  std::vector<unsigned char> out(file.begin(), file.begin() + at + 8);
  set_u32(out, at, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), file.begin() + at + 8 + u32_at(file, at), file.end());
  return out;
}

std::vector<unsigned char> gzip(const unsigned char* data, std::size_t n) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> out(deflateBound(&z, n) + 32);
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<unsigned char> gunzip(const unsigned char* data, std::size_t n) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, MAX_WBITS + 16), Z_OK);
  std::vector<unsigned char> out(1 << 16);
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(MicroHostileTest, BlocksOfSeveralGzipMembersReadAsOneStream) {
  PrivateTmp tmp;
  const SmallFile f;
  // The braid and plane 6 of fact G, each cut in two members at byte 5 (inside a key) and 1.
  std::vector<unsigned char> bytes = f.bytes;
  for (std::size_t at : {f.plane_header[1][6], f.braid_header}) {
    const std::size_t cut = at == f.braid_header ? 5 : 1;
    std::vector<unsigned char> raw = gunzip(bytes.data() + at + 8, u32_at(bytes, at));
    std::vector<unsigned char> two = gzip(raw.data(), cut);
    std::vector<unsigned char> rest = gzip(raw.data() + cut, raw.size() - cut);
    two.insert(two.end(), rest.begin(), rest.end());
    bytes = with_block(bytes, at, two);
  }
  ASSERT_EQ(outcome(bytes, tmp), "ok");
  {
    MemoryRawInput in(bytes), original(f.bytes);
    MicroStorage storage(in, nullptr), expected(original, nullptr);
    std::vector<double> values(4);
    storage.read_fact_range(1, 0, 4, values.data());
    EXPECT_EQ(values, (std::vector<double>{5, 6, 7, 8}));
    std::vector<std::vector<int32_t>> keys(2, std::vector<int32_t>(4)), want = keys;
    storage.unpack_keys({keys[0].data(), keys[1].data()});
    expected.unpack_keys({want[0].data(), want[1].data()});
    EXPECT_EQ(keys, want);
  }
  // Bytes after the last member that do not start another are left alone, as zlib's gzip reader leaves them.
  const std::size_t p0 = f.plane_header[0][0];
  std::vector<unsigned char> plane = gunzip(f.bytes.data() + p0 + 8, u32_at(f.bytes, p0));
  std::vector<unsigned char> tail = gzip(plane.data(), plane.size());
  tail.push_back(0x00);
  tail.push_back(0x42);
  EXPECT_EQ(outcome(with_block(f.bytes, p0, tail), tmp), "ok");
}

// From 65,536 records a fact's eight planes are inflated on several threads: the values come back bit for bit, a
// range of them too, and of two broken planes the one a plane-by-plane read meets first decides the refusal.
TEST(MicroHostileTest, PlanesInflatedAtOnceGiveTheValuesAndTheRefusalOfAReadInTurn) {
  PrivateTmp tmp;
  constexpr uint32_t kRecords = 70000;
  const SmallFile f(kRecords);
  {
    MemoryRawInput in(f.bytes);
    MicroStorage storage(in, nullptr);
    for (uint32_t fact = 0; fact < 2; ++fact) {
      SCOPED_TRACE(fact);
      std::vector<double> whole(kRecords), part(kRecords - 2000);
      storage.read_fact_range(fact, 0, kRecords, whole.data());
      storage.read_fact_range(fact, 1000, kRecords - 1000, part.data());
      EXPECT_EQ(std::memcmp(whole.data(), f.values[fact].data(), kRecords * 8), 0);
      EXPECT_EQ(std::memcmp(part.data(), f.values[fact].data() + 1000, part.size() * 8), 0);
    }
  }
  // Plane 2 of fact G cut short, plane 6 not a gzip stream: fact G's error is plane 2's, in whichever order the
  // threads meet them.
  const std::vector<unsigned char> not_gzip(4096, 0x5A);
  const std::size_t p2 = f.plane_header[1][2], p6 = f.plane_header[1][6];
  std::vector<unsigned char> cut(f.bytes.begin() + p2 + 8, f.bytes.begin() + p2 + 8 + u32_at(f.bytes, p2) / 2);
  const std::string plane2 = outcome(with_block(f.bytes, p2, cut), tmp);
  const std::string plane6 = outcome(with_block(f.bytes, p6, not_gzip), tmp);
  ASSERT_NE(plane2, "ok");
  ASSERT_NE(plane6, "ok");
  ASSERT_NE(plane2, plane6);
  for (int run = 0; run < 3; ++run)
    EXPECT_EQ(outcome(with_block(with_block(f.bytes, p6, not_gzip), p2, cut), tmp), plane2);
}

TEST(MicroHostileTest, EmptyAndCutBlocksGiveTheReadersCodes) {
  PrivateTmp tmp;
  const SmallFile f;
  const std::string short_braid =
      std::to_string(0x80007) + " Error inflating data: the specified and the real uncompressed sizes differ";
  EXPECT_EQ(outcome(with_block(f.bytes, f.braid_header, {}), tmp), short_braid);
  EXPECT_EQ(outcome(with_block(f.bytes, f.plane_header[0][3], {}), tmp),
            std::to_string(0x80006) + " Error inflating fact #0: unexpected end of file");
  // A member cut short is "unexpected end of file" of the gzip reader: a buffer error.
  std::vector<unsigned char> cut(f.bytes.begin() + f.braid_header + 8,
                                 f.bytes.begin() + f.braid_header + 8 + u32_at(f.bytes, f.braid_header) - 3);
  EXPECT_EQ(outcome(with_block(f.bytes, f.braid_header, cut), tmp), "-5 buffer error");
}

// The braid and a plane with more after their need: in the member itself, in further members. A writer never puts
// more there. The damaged check (CRC) far behind the excess shows where the reader stops: one that inflated on to
// the member's end would report that damage, not the length.
TEST(MicroHostileTest, GzipBlocksThatInflatePastTheirNeedAreRefused) {
  PrivateTmp tmp;
  const SmallFile f;
  const std::string too_long =
      std::to_string(0x80007) + " Error inflating data: the specified and the real uncompressed sizes differ";
  auto damaged = [](std::vector<unsigned char> member) {
    member[member.size() - 8] ^= 1;  // the CRC-32 of the trailer
    return member;
  };
  auto joined = [](std::initializer_list<std::vector<unsigned char>> members) {
    std::vector<unsigned char> out;
    for (const auto& m : members) out.insert(out.end(), m.begin(), m.end());
    return out;
  };
  for (std::size_t at : {f.braid_header, f.plane_header[1][3]}) {
    SCOPED_TRACE(at == f.braid_header ? "the braid" : "plane 3 of fact G");
    const std::vector<unsigned char> need = gunzip(f.bytes.data() + at + 8, u32_at(f.bytes, at));
    std::vector<unsigned char> more = need;
    more.resize(need.size() + (16 << 20), 0);
    const std::vector<unsigned char> zeros(1 << 20, 0), one_more(1, 7), none;
    std::vector<unsigned char> many = gzip(need.data(), need.size());
    for (int i = 0; i < 16; ++i)
      many = joined({many, i == 15 ? damaged(gzip(zeros.data(), zeros.size())) : gzip(zeros.data(), zeros.size())});
    struct Case {
      const char* what;
      std::vector<unsigned char> block;
      std::string result;
    };
    const Case cases[] = {
        {"16 MiB more in the member", damaged(gzip(more.data(), more.size())), too_long},
        {"16 further members of 1 MiB", many, too_long},
        {"one byte more in a further member",
         joined({gzip(need.data(), need.size()), gzip(one_more.data(), one_more.size())}), too_long},
        {"an empty further member", joined({gzip(need.data(), need.size()), gzip(none.data(), 0)}), "ok"},
        {"what is read is still checked", damaged(gzip(need.data(), need.size())), "-3 data error"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(with_block(f.bytes, at, c.block), tmp), c.result) << c.what;
  }
}

// A zlib stream of `segments` x 4 MiB of zeros, made without compressing them all: each segment after a full flush
// compresses alike, so the stream is the first segment (with the zlib header), copies of the next, an empty final
// block and the Adler-32 of all the zeros.
std::vector<unsigned char> zlib_zeros(uint32_t segments) {
  const std::vector<unsigned char> zeros(4 << 20, 0);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<std::vector<unsigned char>> out(3);
  for (auto& o : out) {
    o.resize(deflateBound(&z, zeros.size()) + 64);
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = o.data();
    z.avail_out = static_cast<uInt>(o.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    o.resize(o.size() - z.avail_out);
  }
  deflateEnd(&z);
  EXPECT_EQ(out[1], out[2]) << "a segment after a full flush compresses alike";
  std::vector<unsigned char> stream = out[0];
  for (uint32_t i = 1; i < segments; ++i) stream.insert(stream.end(), out[1].begin(), out[1].end());
  const uint64_t n = uint64_t(segments) * zeros.size();
  const uint32_t adler = uint32_t(n % 65521) << 16 | 1;
  for (unsigned char c :
       {0x03, 0x00, int(adler >> 24), int(adler >> 16 & 0xFF), int(adler >> 8 & 0xFF), int(adler & 0xFF)})
    stream.push_back(static_cast<unsigned char>(c));
  return stream;
}

// A member block that really inflates to 3 GiB, from 3.1 MB of file, once ended in "std::bad_alloc". It is refused
// by its declaration, before a byte of it is read, in the reader's words: the dimension and the memory it needs.
TEST(MicroHostileTest, AMemberBlockBeyondMemoryIsRefusedNamingItsDimensionAndTheMemory) {
  PrivateTmp tmp;
  const SmallFile f;
  {  // The construction inflates to what it claims.
    const std::vector<unsigned char> small = zlib_zeros(3);
    std::vector<unsigned char> back(12u << 20);
    uLongf length = back.size() + 1;
    back.push_back(1);
    ASSERT_EQ(uncompress(back.data(), &length, small.data(), small.size()), Z_OK);
    EXPECT_EQ(length, 12u << 20);
  }
  const std::vector<unsigned char> block = zlib_zeros(768);  // 3 GiB
  const std::size_t h = f.values_header[0];                  // dimension B, texts
  std::vector<unsigned char> bytes(f.bytes.begin(), f.bytes.begin() + h + 32);
  set_u32(bytes, h + 8, static_cast<uint32_t>(block.size()));
  set_u32(bytes, h + 12, 3u << 30);
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), f.bytes.begin() + h + 32 + u32_at(f.bytes, h + 8), f.bytes.end());
  EXPECT_LT(bytes.size(), 3300000u);
  // The inflated block and the member array that copies it behind its table of 4 pointers.
  const uint64_t need = (uint64_t{3} << 30) * 2 + 32;
  EXPECT_EQ(outcome(bytes, tmp), std::to_string(0x80003) + " The member block of dimension B needs " +
                                     std::to_string(need) + " bytes of memory, more than a dimension can take");
  // Fixed-width members the same: dimension A (int32) declaring 2 GiB.
  std::vector<unsigned char> fixed = f.bytes;
  set_u32(fixed, f.values_header[1] + 12, 0x80000000u);
  EXPECT_EQ(outcome(fixed, tmp), std::to_string(0x80003) + " The member block of dimension A needs " +
                                     std::to_string(0x80000000u + 12) +
                                     " bytes of memory, more than a dimension can take");
}

// Peak resident memory of the process so far, in megabytes.
long peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

TEST(MicroHostileTest, DeclaredSizesDoNotSizeAllocations) {
  PrivateTmp tmp;
  const SmallFile f;
  const std::size_t b = f.dim_header[0], h = f.values_header[0];
  const long before = peak_mb();
  {  // 1.8 billion one-character members declared over a block of 8 bytes.
    std::vector<unsigned char> bytes = f.bytes;
    set_u32(bytes, 36, 0x70000000);  // records
    bytes[b + 72] = 2;               // FixedString
    set_u32(bytes, b + 76, 1);       // of width 1
    set_u32(bytes, b + 80, 0x70000000);
    EXPECT_EQ(outcome(bytes, tmp), std::to_string(0x80003) + " A member block is shorter than its members need");
  }
  {  // A member block of 1 MB of noise declaring the most deflate could give: about 1 GB.
    std::vector<unsigned char> noise(1 << 20);
    uint32_t x = 1;
    for (unsigned char& c : noise) c = static_cast<unsigned char>((x = x * 1664525u + 1013904223u) >> 24);
    uLongf length = compressBound(noise.size());
    std::vector<unsigned char> packed(length);
    ASSERT_EQ(compress2(packed.data(), &length, noise.data(), noise.size(), 9), Z_OK);
    packed.resize(length);
    std::vector<unsigned char> bytes(f.bytes.begin(), f.bytes.begin() + h + 32);
    set_u32(bytes, h + 8, static_cast<uint32_t>(packed.size()));
    set_u32(bytes, h + 12, static_cast<uint32_t>(packed.size() * 1032));
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    bytes.insert(bytes.end(), f.bytes.begin() + h + 32 + u32_at(f.bytes, h + 8), f.bytes.end());
    EXPECT_EQ(outcome(bytes, tmp),
              std::to_string(0x80007) + " Error inflating data: the specified and the real uncompressed sizes differ");
  }
  EXPECT_LT(peak_mb() - before, 256) << "a declared size was allocated before the data justified it";
}

TEST(MicroHostileTest, TruncationAtEveryOffset) {
  PrivateTmp tmp;
  const SmallFile f;
  const std::size_t last_plane_data = f.plane_header[1][7] + 8;
  for (std::size_t cut = 0; cut < f.bytes.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    std::vector<unsigned char> bytes(f.bytes.begin(), f.bytes.begin() + cut);
    if (cut >= last_plane_data) {
      // The storage takes a stream that ends inside the last plane; the plane fails when it is inflated.
      MemoryRawInput in(bytes);
      MicroStorage storage(in, nullptr);
      std::vector<double> values(4);
      EXPECT_NO_THROW(storage.read_fact_range(0, 0, 4, values.data()));
      EXPECT_THROW(storage.read_fact_range(1, 0, 4, values.data()), storage_error);
    }
    std::string result = outcome(bytes, tmp);
    EXPECT_NE(result, "ok");
    if (cut > last_plane_data + 1) {
      EXPECT_EQ(result, "-5 buffer error");  // the gzip reader's end of file
    }
    if (cut > f.plane_header[0][7] + 8 && cut < f.plane_header[1][0]) {  // inside the last plane of fact 0
      EXPECT_EQ(result, std::to_string(0x80006) + " Unexpected end of source stream");
    }
  }
}

TEST(MicroHostileTest, FlippedBytesAndExtremeFieldValues) {
  PrivateTmp tmp;
  const SmallFile f;
  for (std::size_t at = 0; at < f.bytes.size(); ++at) {
    std::vector<unsigned char> bytes = f.bytes;
    bytes[at] ^= 0xFF;
    SCOPED_TRACE(testing::Message() << "flip at " << at);
    outcome(bytes, tmp);
  }
  // Every 32-bit field of every header.
  std::vector<std::size_t> fields = {4, 8, 12, 24, 28, 32, 36, 40};
  for (std::size_t h : {f.dim_header[0], f.dim_header[1], f.fact_header[0], f.fact_header[1]})
    for (std::size_t off = 0; off < 100; off += 4) fields.push_back(h + off);
  for (std::size_t h : f.values_header)
    for (std::size_t off = 0; off < 32; off += 4) fields.push_back(h + off);
  fields.push_back(f.braid_header);
  fields.push_back(f.braid_header + 4);
  for (const auto& fact : f.plane_header)
    for (std::size_t h : fact) fields.push_back(h);
  for (std::size_t at : fields) {
    for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "field at " << at << " = " << v);
      std::vector<unsigned char> bytes = f.bytes;
      set_u32(bytes, at, v);
      outcome(bytes, tmp);
    }
  }
}

}  // namespace
}  // namespace micro_test
