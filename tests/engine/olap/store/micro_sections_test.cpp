// The fact planes of a cube file are compressed several at once: the file must hold, in order, exactly the
// gzip members that compressing each plane alone gives (zlib level 9, as the format's writer fixes it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "micro_fixture.h"

namespace micro_test {
namespace {

std::vector<unsigned char> gzip_member(const std::vector<unsigned char>& in) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> out(deflateBound(&z, in.size()));
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(MicroFileSections, FactPlanesAreTheMembersOfEachPlaneInOrder) {
  // Five facts: 40 planes, more than one batch of parallel compression.
  constexpr uint32_t kRecords = 3000;
  OwnedCube cube(kRecords);
  cube.add_fixed(
      "Byte", tekvar::kScalarByte, 0, 256, [](uint32_t i, unsigned char* p) { *p = uint8_t(i); }, 4);
  for (int f = 0; f < 5; ++f) {
    std::vector<double> values(kRecords);
    for (uint32_t r = 0; r < kRecords; ++r) values[r] = f == 0 ? 1.5 : double((r * 2654435761u) >> (f * 5)) / (f + 3);
    cube.add_fact("fact " + std::to_string(f), values);
  }
  const std::vector<unsigned char> bytes = cube.save();
  std::vector<unsigned char> tail;
  for (const auto& values : cube.facts) {
    for (int p = 0; p < 8; ++p) {
      std::vector<unsigned char> plane(kRecords);
      for (uint32_t r = 0; r < kRecords; ++r) {
        uint64_t bits;
        std::memcpy(&bits, &values[r], 8);
        plane[r] = static_cast<unsigned char>(bits >> (8 * p));
      }
      const std::vector<unsigned char> member = gzip_member(plane);
      // The block header: the compressed length, then a zero field, little-endian.
      for (int b = 0; b < 4; ++b) tail.push_back(static_cast<unsigned char>(member.size() >> (8 * b)));
      tail.insert(tail.end(), 4, 0);
      tail.insert(tail.end(), member.begin(), member.end());
    }
  }
  ASSERT_GT(bytes.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size())));
  EXPECT_EQ(cube.save(), bytes);
}

}  // namespace
}  // namespace micro_test
