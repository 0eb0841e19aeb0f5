// The pieces of the cube file layout: type codes, member blocks, header images and gzip members.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "micro_fixture.h"
#include "nucla/temp_file.h"
#include "olap/store/errors.h"

namespace micro_test {
namespace {

// Checks the parts of the stored cube format one at a time, mostly against exact bytes, codes and
// sizes. Type codes are mapped in both directions, member blocks are packed and decoded again, and
// blocks that are too short must throw bad_header. A whole cube is then saved with commented
// headers and read back, which ties the header sizes to the reader's path through the file. The
// last test writes a gzip member to a temporary file and inflates it whole, up to a limit and
// damaged. The tests share no state, only the helper that turns a string into bytes.
TEST(MicroFormatTest, StorageTypeCodesBothWays) {
  struct Case {
    int scalar;
    uint32_t array_length;
    int code;
  };
  // The codes other files carry: they must never change.
  const Case cases[] = {
      {tekvar::kScalarChar, 0, 1},       {tekvar::kScalarChar, 7, 2},   {tekvar::kScalarStringPtr, 0, 3},
      {tekvar::kScalarByte, 0, 5},       {tekvar::kScalarUInt16, 0, 6}, {tekvar::kScalarUInt32, 0, 7},
      {tekvar::kScalarUInt64, 0, 8},     {tekvar::kScalarInt8, 0, 9},   {tekvar::kScalarInt16, 0, 10},
      {tekvar::kScalarInt32, 0, 11},     {tekvar::kScalarInt64, 0, 12}, {tekvar::kScalarFloat, 0, 13},
      {tekvar::kScalarDouble, 0, 14},    {tekvar::kScalarTime, 0, 17},  {tekvar::kScalarDate, 0, 18},
      {tekvar::kScalarTimestamp, 0, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(int(storage_type_of(c.scalar, c.array_length)), c.code);
    EXPECT_EQ(tekvar_type_of(uint8_t(c.code), c.array_length), (StoredValueType{c.scalar, c.array_length}));
  }
  // An array length counts only for characters: a double of length 1 keeps its scalar code and
  // stores dimension 0, while a char of length 1 stores 1.
  EXPECT_EQ(storage_type_of(tekvar::kScalarDouble, 1), StorageDataType::Double);
  EXPECT_EQ(stored_array_dim(tekvar::kScalarDouble, 1), 0u);
  EXPECT_EQ(stored_array_dim(tekvar::kScalarChar, 1), 1u);
  EXPECT_THROW(tekvar_type_of(2, kMaxFixedStringWidth + 1), bad_header);
}

// Takes a std::string because it carries its length, so zero bytes inside a block survive; callers
// pass that length explicitly.
std::vector<unsigned char> bytes_of(const std::string& s) {
  return std::vector<unsigned char>(s.begin(), s.end());
}

TEST(MicroFormatTest, FixedStringMembers) {
  // Width 5: "ab" takes 3 bytes, a full 5 characters take 5 with no zero byte, an empty text 1 zero byte.
  const char members[] =
      "ab\0\0\0"
      "abcde"
      "\0\0\0\0\0";
  // The members lie 5 bytes apart, 3 of them; the literal's own final zero is not part of the
  // input.
  std::vector<unsigned char> block = serialize_members(
      StorageDataType::FixedString, MemberSpan{reinterpret_cast<const unsigned char*>(members), 5, 3});
  // 3 + 5 + 1 = 9 bytes: the padding after each text is dropped.
  EXPECT_EQ(block, bytes_of(std::string("ab\0abcde\0", 9)));

  // Read back, a member holds at most 4 characters, and the member after a full one is read from its place.
  MemberArray a = decode_members(StorageDataType::FixedString, {tekvar::kScalarChar, 5}, 3, block);
  ASSERT_EQ(a.count, 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.element(0)), "ab");
  EXPECT_STREQ(reinterpret_cast<const char*>(a.element(1)), "abcd");
  EXPECT_STREQ(reinterpret_cast<const char*>(a.element(2)), "");
}

TEST(MicroFormatTest, MemberBlocksShorterThanTheirMembersAreRefused) {
  struct Case {
    StorageDataType type;
    StoredValueType value_type;
    uint32_t values;
    std::string block;
  };
  // Each block falls just short: two int32 values need 8 bytes and get 7, and in the first
  // fixed-string case "cd" has neither a zero byte nor the full 4 characters to end it.
  const Case cases[] = {
      {StorageDataType::Int32, {tekvar::kScalarInt32, 0}, 2, std::string(7, 'x')},
      {StorageDataType::StringPtr, {tekvar::kScalarStringPtr, 0}, 2, std::string("a\0b", 3)},    // no final zero
      {StorageDataType::StringPtr, {tekvar::kScalarStringPtr, 0}, 3, std::string("a\0b\0", 4)},  // too few
      {StorageDataType::FixedString, {tekvar::kScalarChar, 4}, 2, std::string("ab\0cd", 5)},     // ends in a text
      {StorageDataType::FixedString, {tekvar::kScalarChar, 4}, 3, std::string("ab\0cd\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_THROW(decode_members(c.type, c.value_type, c.values, bytes_of(c.block)), bad_header);
  }
  // The counterpart that must pass: the last zero byte alone is a complete, empty second text.
  MemberArray texts =
      decode_members(StorageDataType::StringPtr, {tekvar::kScalarStringPtr, 0}, 2, bytes_of(std::string("a\0\0", 3)));
  const char* second;
  // An element of a StringPtr array is a pointer to the text, not the text itself, so the pointer
  // is copied out first.
  std::memcpy(&second, texts.element(1), sizeof second);
  EXPECT_STREQ(second, "");
}

TEST(MicroFormatTest, HeaderSizeFollowsTheComment) {
  // The comment starts at byte 96 and ends in a zero byte, so up to 3 characters fit in the basic
  // 100 bytes.
  for (std::size_t len : {0, 1, 3}) EXPECT_EQ(CommentedHeader("n", std::string(len, 'c')).size(), 100u);
  CommentedHeader h("name", "a twenty char commnt");
  // 96 + 20 characters + 1 zero byte = 117.
  ASSERT_EQ(h.size(), 117u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()) + 96, 20), "a twenty char commnt");
  EXPECT_EQ(h.data()[116], 0);
  EXPECT_EQ(h.name(), "name");
}

// A writer whose headers carry comments; the reader skips them.
class CommentingWriter : public MicroWriter {
 public:
  using MicroWriter::MicroWriter;
  std::string comment(int n) const override { return "comment for " + std::to_string(n); }
};

TEST(MicroFormatTest, CommentedHeadersReadBack) {
  OwnedCube cube(3);
  cube.add_fixed(
      "D", tekvar::kScalarByte, 0, 2, [](uint32_t i, unsigned char* p) { *p = uint8_t(i); }, 0);
  cube.add_fact("F", {1, 2, 3});
  MemoryRawOutput out;
  CommentingWriter(cube.columns, 0).save(out);
  MemoryRawInput in(out.bytes());
  MicroStorage storage(in, nullptr);
  // 13 characters, of which the basic 100 bytes already hold 3, give 110. A reader that assumed
  // 100 would look for the next header 10 bytes too early.
  EXPECT_EQ(storage.info().dimension_headers()[0].size(), 100u + 13 - 3);  // "comment for 1"
  EXPECT_EQ(storage.info().fact_headers()[0].size(), 100u + 14 - 3);       // "comment for -1"
  EXPECT_EQ(dump_storage(storage), dump_source(cube.columns));
}

TEST(MicroFormatTest, GzipMembers) {
  PrivateTmp tmp;
  nucla::PTempFile file;
  std::string data(100000, 'a');
  // Breaks up the run of equal bytes, so the data is not one trivial repeat.
  for (std::size_t i = 0; i < data.size(); i += 7) data[i] = char(i);
  const uint64_t n = write_gz_block(file.fd(), data.data(), data.size());
  std::vector<unsigned char> blob(n);
  // Reads from offset 0 whatever position the write left the descriptor at.
  ASSERT_EQ(pread(file.fd(), blob.data(), n, 0), ssize_t(n));
  // No name, no time: the same data always gives the same file.
  EXPECT_EQ(hex(blob.data(), 9), "1f8b08000000000002");

  auto inflate_all = [](const std::vector<unsigned char>& gz, uint64_t limit = UINT64_MAX) {
    std::string out;
    bool given = false;
    inflate_gz(
        [&](const unsigned char** p) -> std::size_t {
          // The first call hands over the whole input; later calls return 0, the end of the input.
          if (std::exchange(given, true)) return 0;
          *p = gz.data();
          return gz.size();
        },
        limit,
        [&](const unsigned char* p, std::size_t k) {
          out.append(reinterpret_cast<const char*>(p), k);
          return true;
        });
    return out;
  };
  EXPECT_EQ(inflate_all(blob), data);
  EXPECT_EQ(inflate_all(blob, data.size()), data);
  // Read as far as the limit and no further.
  EXPECT_EQ(inflate_all(blob, data.size() - 1), data.substr(0, data.size() - 1));
  std::vector<unsigned char> bad_crc = blob;
  // The trailer is 8 bytes, the CRC-32 and then the length, so n - 8 is the first byte of the CRC.
  bad_crc[n - 8] ^= 1;
  EXPECT_THROW(inflate_all(bad_crc), storage_zlib_error);
  std::vector<unsigned char> cut(blob.begin(), blob.end() - 4);  // no length in the trailer
  EXPECT_THROW(inflate_all(cut), storage_zlib_error);
  EXPECT_THROW(inflate_all(bytes_of("plain bytes are not a gzip member")), storage_zlib_error);
}

}  // namespace
}  // namespace micro_test
