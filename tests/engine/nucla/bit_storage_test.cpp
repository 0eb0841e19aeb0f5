#include "nucla/bit_storage.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using nucla::bit_storage;

TEST(BitStorage, TakesTheCursorSlotThenTheLowestFreeOne) {
  bit_storage s(40, 2);
  for (int64_t expect = 0; expect < 4; ++expect) EXPECT_EQ(s.allocate(), expect);
  EXPECT_TRUE(s.release(1));
  EXPECT_EQ(s.cursor(), 1u);
  EXPECT_EQ(s.allocate(), 1);  // the released slot comes back first
  EXPECT_EQ(s.allocate(), 4);  // cursor 2 is taken: lowest free slot of the first non-full word
  EXPECT_EQ(s.used_count(), 5u);
}

TEST(BitStorage, FillsUpWrapsAndRefuses) {
  bit_storage s(40, 2);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(s.allocate(), i);
  EXPECT_EQ(s.cursor(), 0u);  // wrapped
  EXPECT_EQ(s.allocate(), -1);
  EXPECT_TRUE(s.release(5));
  EXPECT_TRUE(s.release(39));
  EXPECT_EQ(s.allocate(), 39);  // under the cursor
  EXPECT_EQ(s.allocate(), 5);   // cursor wrapped to 0, which is taken
  EXPECT_EQ(s.allocate(), -1);
}

TEST(BitStorage, ReleaseIgnoresFreeAndOutOfRangeSlots) {
  bit_storage s(40, 2);
  s.allocate();
  EXPECT_FALSE(s.release(7));
  EXPECT_FALSE(s.release(40));
  EXPECT_FALSE(s.release(63));
  EXPECT_EQ(s.used_count(), 1u);
  EXPECT_EQ(s.cursor(), 1u);
}

TEST(BitStorage, TypespaceMapGivesEveryNumberOnceAndStaysInRange) {
  bit_storage s(4094, 1024);  // more words than bits need, as the type engine sizes it
  std::set<int64_t> seen;
  for (int i = 0; i < 4094; ++i) {
    int64_t b = s.allocate();
    ASSERT_GE(b, 0);
    ASSERT_LT(b, 4094);
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 4094u);
  EXPECT_EQ(s.allocate(), -1);
  // Free a scattered handful, then walk the cursor off them: every refill stays below the bit count.
  for (uint32_t b : {4093u, 4092u, 100u, 0u}) s.release(b);
  std::set<int64_t> again;
  for (int i = 0; i < 4; ++i) again.insert(s.allocate());
  EXPECT_EQ(again, (std::set<int64_t>{0, 100, 4092, 4093}));
  EXPECT_EQ(s.allocate(), -1);
}

}  // namespace
