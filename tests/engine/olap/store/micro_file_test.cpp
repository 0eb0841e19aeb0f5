// Cube files written and read back: every storage type, stored order and braids, attributes, writer refusals,
// and the independent Python reader and writer in both directions.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "micro_fixture.h"
#include "olap/store/errors.h"

namespace micro_test {
namespace {

// T is given explicitly at the calls, so it fixes how many bytes are written, whatever type the
// expression has. The caller's slot must hold sizeof(T) bytes.
template <class T>
void put(unsigned char* out, T v) {
  // Copying bytes rather than assigning through a cast pointer needs no alignment, as members are
  // packed one after another in a plain byte buffer.
  std::memcpy(out, &v, sizeof v);
}

// 2000 records, one dimension of each storage type, member counts chosen so that the storage order differs
// from the cube order and the keys need several braids.
OwnedCube all_types_cube() {
  OwnedCube c(2000);
  // The values run from 40 to 239, so they stay within one byte and none of them is zero.
  c.add_fixed(
      "Letter", tekvar::kScalarChar, 0, 200, [](uint32_t i, unsigned char* p) { *p = uint8_t(i + 40); }, 1);
  // Width 5 leaves the last byte zero, as a fixed string needs room for its terminator. Member 7
  // has 7 % 5 = 2 characters, 'h' (7) and 'd' (7 / 2 = 3). Every fifth member is empty, so equal
  // members under different numbers have to survive the round trip too.
  c.add_fixed(
      "Tag", tekvar::kScalarChar, 5, 300,
      [](uint32_t i, unsigned char* p) {
        for (uint32_t k = 0; k < i % 5; ++k) p[k] = uint8_t('a' + (i / (k + 1)) % 26);  // 0 to 4 characters
      },
      2);
  std::vector<std::string> names;
  // Member 5 is the empty string, placed in the middle so that a lost or merged empty text would
  // shift the members after it.
  for (int i = 0; i < 1700; ++i) names.push_back(i == 5 ? "" : "name " + std::to_string(i * 13));
  c.add_strings("Customer name", names, 3);
  c.add_fixed(
      "Byte", tekvar::kScalarByte, 0, 256, [](uint32_t i, unsigned char* p) { *p = uint8_t(i); }, 4);
  c.add_fixed(
      "U16", tekvar::kScalarUInt16, 0, 1000, [](uint32_t i, unsigned char* p) { put<uint16_t>(p, i * 65); }, 5);
  // The largest product, 1499 * 2863311 = 4292103189, still fits 32 bits, so the members stay
  // distinct and reach nearly the top of the unsigned range.
  c.add_fixed(
      "U32", tekvar::kScalarUInt32, 0, 1500, [](uint32_t i, unsigned char* p) { put<uint32_t>(p, i * 2863311u); }, 6);
  c.add_fixed(
      "U64", tekvar::kScalarUInt64, 0, 1200, [](uint32_t i, unsigned char* p) { put<uint64_t>(p, ~uint64_t(i)); }, 7);
  c.add_fixed(
      "I8", tekvar::kScalarInt8, 0, 256, [](uint32_t i, unsigned char* p) { put<int8_t>(p, int8_t(i - 128)); }, 8);
  // The values run from -32000 to 899 * 70 - 32000 = 30930, covering both signs without leaving
  // the int16 range.
  c.add_fixed(
      "I16", tekvar::kScalarInt16, 0, 900,
      [](uint32_t i, unsigned char* p) { put<int16_t>(p, int16_t(i * 70 - 32000)); }, 9);
  c.add_fixed(
      "I32", tekvar::kScalarInt32, 0, 1699,
      [](uint32_t i, unsigned char* p) { put<int32_t>(p, int32_t(i) * -1000003); }, 10);
  c.add_fixed(
      "I64", tekvar::kScalarInt64, 0, 1100, [](uint32_t i, unsigned char* p) { put<int64_t>(p, int64_t(i) << 40); },
      11);
  c.add_fixed(
      "Float", tekvar::kScalarFloat, 0, 800, [](uint32_t i, unsigned char* p) { put<float>(p, i * 0.25f - 7); }, 12);
  c.add_fixed(
      "Double", tekvar::kScalarDouble, 0, 1600, [](uint32_t i, unsigned char* p) { put<double>(p, i / 3.0); }, 13);
  c.add_fixed(
      "Time", tekvar::kScalarTime, 0, 50,
      [](uint32_t i, unsigned char* p) { put<int64_t>(p, i * tekvar::kTicksPerSecond); }, 14);
  c.add_fixed(
      "Date", tekvar::kScalarDate, 0, 3,
      [](uint32_t i, unsigned char* p) { put<int64_t>(p, (150000 + i) * tekvar::kTicksPerDay); }, 15);
  // With one member there is only key 0, the smallest dimension a cube with records can have here.
  c.add_fixed(
      "Stamp", tekvar::kScalarTimestamp, 0, 1, [](uint32_t, unsigned char* p) { put<int64_t>(p, 123456789); }, 16);
  std::vector<double> qty, price;
  for (int r = 0; r < 2000; ++r) {
    qty.push_back(r * 0.5 - 3);
    // NaN and negative zero are here because the dumps compare bit patterns: a comparison by value
    // would reject an intact NaN and would accept 0.0 in place of -0.0.
    price.push_back(r % 4 == 0   ? std::numeric_limits<double>::quiet_NaN()
                    : r % 4 == 1 ? -0.0
                    : r % 4 == 2 ? 1.0
                                 : 1e308);
  }
  c.add_fact("Quantity", qty);
  c.add_fact("Price", price);
  // A fact with an empty name and no values: add_fact fills it with a zero for each record.
  c.add_fact("", {});
  return c;
}

// Writes and reads back an attributes section.
class BytesAttrWriter : public MicroAttrWriter {
 public:
  // A nonzero extra makes write() disagree with length(). With 1 the additional byte is the
  // string's own terminator, so the read stays in bounds; a larger value would run past it.
  BytesAttrWriter(std::string bytes, int extra = 0) : bytes_(std::move(bytes)), extra_(extra) {}
  uint32_t length() override { return static_cast<uint32_t>(bytes_.size()); }
  nucla::raw_ostream& write(nucla::raw_ostream& stream) override {
    ++writes;
    return stream.write(bytes_.data(), bytes_.size() + extra_);
  }
  int writes = 0;

 private:
  std::string bytes_;
  int extra_;
};

// Reads an attributes section into bytes and counts the calls. With a negative extra it stops
// short of the announced length, which the storage has to notice.
class BytesAttrReader : public MicroAttrReader {
 public:
  explicit BytesAttrReader(int extra = 0) : extra_(extra) {}
  nucla::raw_istream& read(nucla::raw_istream& stream, uint32_t length) override {
    ++reads;
    // The sum is unsigned: 10 with an extra of -1 gives 9, but a length of 0 with -1 would wrap to
    // 4294967295, so a short reader needs a section that is not empty.
    bytes.resize(length + extra_);
    stream.read(bytes.data(), bytes.size());
    return stream;
  }
  std::string bytes;
  int reads = 0;

 private:
  int extra_;
};

std::string to_hex(const std::string& s) {
  return hex(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(MicroFileTest, EveryStorageTypeComesBackAtItsCubeNumber) {
  PrivateTmp tmp;
  OwnedCube cube = all_types_cube();
  MicroWriter writer(cube.columns, 0);
  // These two checks guard the test data: with few braids, or dimensions stored in cube order, the
  // comparison below would pass without exercising the reordering.
  ASSERT_GT(writer.barber().braid_count(), 2);
  ASSERT_NE(writer.barber().order()[0], 0);  // stored out of cube order
  MemoryRawOutput out;
  writer.save(out);
  {
    MemoryRawInput in(out.bytes());
    MicroStorage storage(in, nullptr);
    // Both dumps number dimensions by their place in the cube, so a reader that left them in
    // stored order would produce a different text.
    EXPECT_EQ(dump_storage(storage), dump_source(cube.columns));
    // The input must end up exactly behind the last byte written, with nothing left over.
    EXPECT_EQ(in.position(), out.bytes().size());

    // A range of a fact, as a cube built in pieces reads it.
    std::vector<double> some(7);
    // The range is half open: records 1000 to 1006, seven values, the first being 1000 * 0.5 - 3 =
    // 497.
    storage.read_fact_range(0, 1000, 1007, some.data());
    for (int j = 0; j < 7; ++j) EXPECT_EQ(some[j], cube.facts[0][1000 + j]);
  }
  // Checked after the inner scope, because the storage has to be destroyed before its temporary
  // files can be expected to be gone.
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(MicroFileTest, PythonReaderDecodesWhatTheWriterWrote) {
  PrivateTmp tmp;
  OwnedCube cube = all_types_cube();
  BytesAttrWriter attrs("QCMD metadata");
  std::vector<unsigned char> bytes = cube.save(&attrs);
  const std::string path = tmp.dir() + "/all_types.cube";
  // The stream is a temporary that closes at the end of this statement, so the file is flushed
  // before the oracle opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string dumped =
      test_support::run_oracle("python3 " Q_SOURCE_DIR "/tests/oracles/micro_cube.py dump " + path + " --strict");
  ::unlink(path.c_str());
  EXPECT_EQ(dumped, dump_source(cube.columns, to_hex("QCMD metadata")));
}

TEST(MicroFileTest, ReaderTakesFilesInFormsTheWriterNeverUses) {
  // Header comments, oversized headers, a non-greedy braid cut, gzip members from another writer followed by
  // surplus bytes, a full-width fixed string.
  PrivateTmp tmp;
  const std::string path = tmp.dir() + "/unusual.cube";
  // The oracle writes the cube file and returns the dump of what it put there, which serves as the
  // expected text.
  std::string expected = test_support::run_oracle("python3 " Q_SOURCE_DIR "/tests/oracles/micro_cube.py write " + path);
  // The case of a full string below depends on this dimension having width 4, so a change in the
  // oracle's sample fails here with the whole dump shown.
  ASSERT_NE(expected.find("dim 2 Tag type 2 width 4"), std::string::npos) << expected;
  std::ifstream file(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ::unlink(path.c_str());
  {
    MemoryRawInput in(bytes);
    BytesAttrReader attrs;
    MicroStorage storage(in, &attrs);
    // A member that filled its width is held with its last character dropped, and the next member still
    // starts at the right byte.
    const std::string full = " 7778797a ", cut = " 777879 ";
    ASSERT_NE(expected.find(full), std::string::npos);
    // The four bytes fill the width of 4, leaving no room for a terminator, so three remain. The
    // spaces in both patterns restrict the match to one whole value, and the assertion before this
    // keeps replace() from getting npos, which would throw.
    expected.replace(expected.find(full), full.size(), cut);
    EXPECT_EQ(dump_storage(storage, to_hex(attrs.bytes)), expected);
    // The writer's own headers are 100 bytes, so this shows that a longer header is kept at its
    // stored size.
    EXPECT_EQ(storage.info().dimension_headers()[0].size(), 117u);
  }
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(MicroFileTest, BraidsOfLargeDimensionsAreCutAndUnpacked) {
  PrivateTmp tmp;
  OwnedCube cube(70000);
  auto int_members = [](uint32_t i, unsigned char* p) { put<int32_t>(p, int32_t(i)); };
  cube.add_fixed("Small", tekvar::kScalarInt32, 0, 10, int_members, 1);
  cube.add_fixed("First", tekvar::kScalarInt32, 0, 70000, int_members, 2);
  cube.add_fixed("Second", tekvar::kScalarInt32, 0, 70000, int_members, 3);
  cube.add_fact("F", {1.0});
  MicroWriter writer(cube.columns, 0);
  // The two dimensions of 70000 members come first and the one of 10 last.
  EXPECT_EQ(writer.barber().order(), (std::vector<int32_t>{1, 2, 0}));
  // Bounds index into the order: braid 0 is place 0 (First), braid 1 is places 1 and 2 (Second and
  // Small). 70000 * 70000 = 4900000000 is more than 32 bits hold, while 70000 * 10 = 700000 fits
  // easily.
  EXPECT_EQ(writer.barber().bounds(), (std::vector<int32_t>{0, 1, 3}));
  MemoryRawOutput out;
  writer.save(out);
  MemoryRawInput in(out.bytes());
  MicroStorage storage(in, nullptr);
  // The reader reports lengths where the writer reports bounds: 1 - 0 = 1 and 3 - 1 = 2.
  EXPECT_EQ(storage.braid_lengths(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(dump_storage(storage), dump_source(cube.columns));
}

TEST(MicroFileTest, OneMemberDimensionHasAllKeysZero) {
  OwnedCube cube(5);
  cube.add_fixed(
      "Only", tekvar::kScalarDate, 0, 1, [](uint32_t, unsigned char* p) { put<int64_t>(p, 9); }, 0);
  cube.add_fact("F", {1, 2, 3, 4, 5});
  std::vector<unsigned char> bytes = cube.save();
  MemoryRawInput in(bytes);
  MicroStorage storage(in, nullptr);
  // Filled with -1 so that keys the reader never wrote cannot pass for zeros.
  std::vector<int32_t> keys(5, -1);
  storage.unpack_keys({keys.data()});
  EXPECT_EQ(keys, std::vector<int32_t>(5, 0));
}

TEST(MicroFileTest, AttributeSection) {
  OwnedCube cube(3);
  cube.add_fixed(
      "D", tekvar::kScalarByte, 0, 2, [](uint32_t i, unsigned char* p) { *p = uint8_t(i); }, 0);
  cube.add_fact("F", {1, 2, 3});

  // An attribute writer with nothing to write is never asked to write, and the reader is never called.
  BytesAttrWriter empty("");
  std::vector<unsigned char> plain = cube.save(&empty);
  EXPECT_EQ(empty.writes, 0);
  // An empty section leaves no trace: the bytes equal those saved without an attribute writer.
  EXPECT_EQ(plain, cube.save(nullptr));
  {
    MemoryRawInput in(plain);
    BytesAttrReader reader;
    MicroStorage storage(in, &reader);
    EXPECT_EQ(reader.reads, 0);
  }

  BytesAttrWriter attrs("0123456789");
  std::vector<unsigned char> with = cube.save(&attrs);
  {  // Without a reader the section is skipped.
    MemoryRawInput in(with);
    MicroStorage storage(in, nullptr);
    EXPECT_EQ(dump_storage(storage), dump_source(cube.columns));
  }
  {  // A reader that stops one byte short.
    MemoryRawInput in(with);
    // Takes 9 of the 10 bytes. The storage has to compare what was consumed with the stored
    // length, or everything after the section would be read one byte off.
    BytesAttrReader reader(-1);
    try {
      MicroStorage storage(in, &reader);
      ADD_FAILURE() << "accepted";
    } catch (const storage_error& e) {
      EXPECT_EQ(e.code, 0x80008);
    }
  }
  {  // A reader that runs off the end of the stream.
    // Only the first 30 bytes are kept, so the input ends early. This has its own code, distinct
    // from that of a reader that stops short by itself.
    std::vector<unsigned char> head(with.begin(), with.begin() + 30);
    MemoryRawInput in(head);
    BytesAttrReader reader;
    try {
      MicroStorage storage(in, &reader);
      ADD_FAILURE() << "accepted";
    } catch (const storage_error& e) {
      EXPECT_EQ(e.code, 0x80006);
    }
  }
  {  // A writer that writes more than it announced.
    // Announces 10 bytes and writes 11.
    BytesAttrWriter liar("0123456789", 1);
    MemoryRawOutput out;
    try {
      MicroWriter(cube.columns, 0).save(out, &liar);
      ADD_FAILURE() << "accepted";
    } catch (const storage_error& e) {
      EXPECT_EQ(e.code, 0x80009);
      EXPECT_STREQ(e.what(), "The attribute writer has written illegal amount of data!");
    }
  }
}

TEST(MicroFileTest, NamesAndArrayLengthsAsStored) {
  const std::string long_name(70, 'n');
  OwnedCube cube(4);
  // A one-element int32 array has the bytes of one int32: stored as a single value so the reader accepts it.
  cube.add_fixed(
      long_name, tekvar::kScalarInt32, 1, 2, [](uint32_t i, unsigned char* p) { put<int32_t>(p, -int32_t(i)); }, 0);
  // A one-element char array is a fixed string of width 1: it holds no character.
  cube.add_fixed(
      "C1", tekvar::kScalarChar, 1, 1, [](uint32_t, unsigned char* p) { *p = 0; }, 0);
  // Cut to 63 characters this equals the first dimension's stored name. A dimension and a fact may
  // share a name; only two dimensions may not.
  cube.add_fact(long_name + "f", {1, 2, 3, 4});
  std::vector<unsigned char> bytes = cube.save();
  MemoryRawInput in(bytes);
  MicroStorage storage(in, nullptr);
  const MicroStorageInfo& info = storage.info();
  EXPECT_EQ(info.dimension_name(0), long_name.substr(0, 63));
  EXPECT_EQ(info.fact_name(0), long_name.substr(0, 63));
  // The array length 1 of the int32 dimension comes back as 0, while the char dimension below
  // keeps its 1, since there it is the string width.
  EXPECT_EQ(info.dimension_type(0), (StoredValueType{tekvar::kScalarInt32, 0}));
  EXPECT_EQ(info.dimension_type(1), (StoredValueType{tekvar::kScalarChar, 1}));
  for (const StoredHeader& h : info.dimension_headers()) EXPECT_EQ(h.size(), 100u);
  EXPECT_EQ(dump_storage(storage), dump_source(cube.columns));
}

// An output stream that fails once it has taken `limit` bytes.
class FailingOutput : public MemoryRawOutput {
 public:
  explicit FailingOutput(std::size_t limit) : limit_(limit) {}

 protected:
  // Takes as much as fits and reports the shorter count. With a limit of 30 and 28 bytes held, a
  // write of 10 takes 2. The comparison comes first because the unsigned subtraction would wrap
  // once the limit is passed.
  std::size_t write_data(const void* buffer, std::size_t n) override {
    std::size_t room = bytes().size() < limit_ ? limit_ - bytes().size() : 0;
    return MemoryRawOutput::write_data(buffer, std::min(n, room));
  }

 private:
  std::size_t limit_;
};

TEST(MicroFileTest, WriterRefusals) {
  struct Case {
    const char* what;
    int scalar;
    uint32_t array_length;
    uint32_t records;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"ldouble", tekvar::kScalarLDouble, 0, 2, 0x100001, "Illegal TEKVAR type: ldouble (c)"},
      {"money", tekvar::kScalarMoney, 0, 2, 0x100001, "Illegal TEKVAR type: money (d)"},
      {"null", tekvar::kScalarNull, 0, 2, 0x100001, "Illegal TEKVAR type: null (0)"},
      {"int32 array", tekvar::kScalarInt32, 2, 2, 0x100001, "Arrays of type int32 are not allowed"},
      {"no records", tekvar::kScalarInt32, 0, 0, 0x80005, "Attempt to save an empty hypercube"},
      // What the reader would refuse is refused before the first byte.
      {"wide text", tekvar::kScalarChar, 70000, 2, 0x80005,
       "The width of a FixedString dimension is out of range: 70000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedCube cube(c.records);
    // Both factors are raised to at least 1, so a type of size 0 or a plain scalar with array
    // length 0 still gets a member with some bytes.
    const uint32_t w = std::max<uint32_t>(tekvar::scalar_size(c.scalar), 1) * std::max<uint32_t>(c.array_length, 1);
    std::vector<unsigned char> member(w, 0);
    // Goes through add() directly, as these cases need no member values. The local buffer is only
    // viewed by the cube and has to outlive the save.
    cube.add("D", {c.scalar, c.array_length}, 1, MemberSpan{member.data(), w, 1}, 0);
    cube.add_fact("F", {});
    MemoryRawOutput out;
    try {
      // Construction and save share the try block, so a case may be refused in either step.
      MicroWriter(cube.columns, 0).save(out);
      ADD_FAILURE() << "accepted";
    } catch (const olap_exception& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_TRUE(out.bytes().empty());  // refused before the first byte
  }

  {  // Two names that are one once cut to 63 characters.
    OwnedCube cube(3);
    auto byte_members = [](uint32_t i, unsigned char* p) { *p = uint8_t(i); };
    // Each name has 64 characters and they differ only in the last, which the cut to 63 removes.
    cube.add_fixed(std::string(63, 'n') + "1", tekvar::kScalarByte, 0, 2, byte_members, 0);
    cube.add_fixed(std::string(63, 'n') + "2", tekvar::kScalarByte, 0, 2, byte_members, 0);
    cube.add_fact("F", {});
    MemoryRawOutput out;
    try {
      MicroWriter(cube.columns, 0).save(out);
      ADD_FAILURE() << "accepted";
    } catch (const storage_error& e) {
      EXPECT_EQ(e.code, 0x80005);
      EXPECT_STREQ(e.what(), "Two dimensions of the cube have the same name in a microcube storage");
    }
    EXPECT_TRUE(out.bytes().empty());
  }

  OwnedCube cube(3);
  cube.add_fixed(
      "D", tekvar::kScalarByte, 0, 2, [](uint32_t i, unsigned char* p) { *p = uint8_t(i); }, 0);
  cube.add_fact("F", {1, 2, 3});
  // The limits stop the output at different depths. The last one, taken from the size of a
  // complete save, refuses just the final byte, so even a failure at the very end must be
  // reported.
  for (std::size_t limit : {std::size_t(2), std::size_t(30), std::size_t(200), cube.save().size() - 1}) {
    FailingOutput out(limit);
    try {
      MicroWriter(cube.columns, 0).save(out);
      ADD_FAILURE() << "accepted at limit " << limit;
    } catch (const storage_error& e) {
      // A failed write carries the same code as the writer's own refusals of a cube, but here some
      // bytes have already gone out.
      EXPECT_EQ(e.code, 0x80005);
    }
  }
}

}  // namespace
}  // namespace micro_test
