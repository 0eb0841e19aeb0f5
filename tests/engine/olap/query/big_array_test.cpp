#include <gtest/gtest.h>

#include <cstring>

#include "olap/query/big_array.h"

namespace VXOLAP {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Each case starts and ends with nothing kept, whatever an earlier one in the same program left.
class BigArrays : public ::testing::Test {
 protected:
  void SetUp() override { release_kept_big_arrays(); }
  void TearDown() override { release_kept_big_arrays(); }
};

TEST_F(BigArrays, ARoomReleasedWhileASliceLivesServesTheNextRequestThatFits) {
  big_array_user_t user;
  void* first = allocate_big(40 * kMiB);
  std::memset(first, 0x5A, 40 * kMiB);
  release_big(first);
  EXPECT_GE(kept_big_array_bytes(), 40 * kMiB);

  // A little smaller still fits; the room leaves what is kept.
  void* again = allocate_big(32 * kMiB);
  EXPECT_EQ(again, first);
  EXPECT_EQ(kept_big_array_bytes(), 0u);
  release_big(again);

  // Far smaller: the large room would stand mostly idle, so fresh memory is taken and the room given back first.
  void* small = allocate_big(9 * kMiB);
  EXPECT_LT(big_array_room(small), 40 * kMiB);
  EXPECT_EQ(kept_big_array_bytes(), 0u);
  release_big(small);
  EXPECT_GE(kept_big_array_bytes(), 9 * kMiB);
}

TEST_F(BigArrays, NothingStaysKeptOnceTheLastSliceIsGone) {
  {
    big_array_user_t outer;
    {
      big_array_user_t inner;
      release_big(allocate_big(16 * kMiB));
    }
    // Another slice still lives: the room stays for it.
    EXPECT_GE(kept_big_array_bytes(), 16 * kMiB);
    release_big(allocate_big(64 * kMiB));
    EXPECT_GE(kept_big_array_bytes(), 64 * kMiB);
  }
  EXPECT_EQ(kept_big_array_bytes(), 0u);

  // Without a slice a released array goes straight back.
  release_big(allocate_big(16 * kMiB));
  EXPECT_EQ(kept_big_array_bytes(), 0u);
}

// From half a megabyte on an array has whole huge pages of its own: aligned to one, its room rounded up to them, and
// every byte asked for writable. Below that the plain allocator serves it.
TEST_F(BigArrays, ArraysFromHalfAMegabyteOnLieInWholeHugePagesOfTheirOwn) {
  constexpr size_t kHuge = 2 * kMiB;
  for (const size_t bytes : {kMiB / 2, kMiB + 1, 3 * kMiB - 100, 8 * kMiB + 4096}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(allocate_big(bytes));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHuge, 0u);
    EXPECT_EQ(big_array_room(p), (bytes + kHuge - 1) / kHuge * kHuge);
    std::memset(p, 0xA5, bytes);
    EXPECT_EQ(p[bytes - 1], 0xA5);
    release_big(p);
  }
  void* below = allocate_big(kMiB / 2 - 1);
  EXPECT_LT(big_array_room(below), kMiB);
  EXPECT_GE(big_array_room(below), kMiB / 2 - 1);
  release_big(below);
}

TEST_F(BigArrays, SmallArraysAndVectorsGoThroughThePlainAllocator) {
  big_array_user_t user;
  auto small = make_big_array<uint32_t>(1000);
  small[999] = 7;
  small.reset();
  EXPECT_EQ(kept_big_array_bytes(), 0u);

  {
    big_vector<uint64_t> v(3 * kMiB, 1);  // 24 MiB, value-initialised as a vector is
    EXPECT_EQ(v[3 * kMiB - 1], 1u);
  }
  EXPECT_GE(kept_big_array_bytes(), 24 * kMiB);
}

}  // namespace
}  // namespace VXOLAP
