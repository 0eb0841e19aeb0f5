#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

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

  // A little smaller still fits: the room is cut to it, its rest stays kept.
  void* again = allocate_big(32 * kMiB);
  EXPECT_EQ(again, first);
  EXPECT_EQ(big_array_room(again), 32 * kMiB);
  EXPECT_EQ(kept_big_array_bytes(), 8 * kMiB);
  release_big(again);

  // Far smaller: it is cut from the front of the smallest room that holds it, whose rest stays kept.
  void* small = allocate_big(9 * kMiB);
  EXPECT_EQ(small, first);
  EXPECT_EQ(big_array_room(small), 10 * kMiB);
  EXPECT_EQ(kept_big_array_bytes(), 30 * kMiB);
  void* rest = allocate_big(30 * kMiB);
  EXPECT_EQ(kept_big_array_bytes(), 0u);
  std::memset(rest, 0x11, 30 * kMiB);
  std::memset(small, 0x22, 9 * kMiB);
  EXPECT_EQ(static_cast<unsigned char*>(rest)[0], 0x11);
  release_big(small);
  release_big(rest);
  EXPECT_EQ(kept_big_array_bytes(), 40 * kMiB);
}

// A request no kept room holds alone is made of the pages of several, moved into one array; only what they
// cannot give is fresh memory.
TEST_F(BigArrays, ARequestLargerThanEveryRoomGathersThePagesOfSeveral) {
  big_array_user_t user;
  std::vector<void*> rooms;
  for (int i = 0; i < 3; ++i) {
    rooms.push_back(allocate_big(6 * kMiB));
    std::memset(rooms.back(), 0x30 + i, 6 * kMiB);
  }
  for (void* room : rooms) release_big(room);
  ASSERT_EQ(kept_big_array_bytes(), 18 * kMiB);

  // 16 MiB of the 18 kept: two rooms whole and a cut of the third, whose tail stays kept.
  auto* p = static_cast<unsigned char*>(allocate_big(16 * kMiB));
  EXPECT_EQ(big_array_room(p), 16 * kMiB);
  EXPECT_EQ(kept_big_array_bytes(), 2 * kMiB);
  std::memset(p, 0x7E, 16 * kMiB);
  EXPECT_EQ(p[16 * kMiB - 1], 0x7E);

  // More than is kept: the last 2 MiB kept and fresh pages after them.
  auto* q = static_cast<unsigned char*>(allocate_big(20 * kMiB - 5));
  EXPECT_EQ(kept_big_array_bytes(), 0u);
  EXPECT_EQ(big_array_room(q), 20 * kMiB);
  std::memset(q, 0x5C, 20 * kMiB - 5);
  EXPECT_EQ(q[0], 0x5C);
  EXPECT_EQ(p[0], 0x7E);

  // Released, each goes back whole, and the next request of the same size takes it as it is.
  release_big(p);
  release_big(q);
  EXPECT_EQ(kept_big_array_bytes(), 36 * kMiB);
  EXPECT_EQ(allocate_big(20 * kMiB), q);
  release_big(q);
}

TEST_F(BigArrays, AnAllocationMadeToFailRaisesAndTheOnesBeforeItSucceed) {
  fail_big_allocations_after(2);
  void* a = allocate_big(64);
  void* b = allocate_big(kMiB);
  EXPECT_THROW(allocate_big(64), std::bad_alloc);
  EXPECT_THROW(allocate_big(kMiB), std::bad_alloc);
  fail_big_allocations_after(-1);
  void* c = allocate_big(64);
  EXPECT_NE(c, nullptr);
  for (void* p : {a, b, c}) release_big(p);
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
