#include "nucla/stack_mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using nucla::StackMemMgr;

TEST(StackMemMgr, ChunkSizeIsTheNextPowerOfTwoOfTheHint) {
  const struct {
    uint32_t element, hint, per_chunk;
  } cases[] = {
      {12, 16384, 2048}, {4096, 16384, 8}, {4, 16384, 4096}, {8, 16384, 2048}, {1, 0, 8}, {3, 100, 64},
  };
  for (auto c : cases) EXPECT_EQ(StackMemMgr(c.element, c.hint).per_chunk(), c.per_chunk) << c.element;
}

TEST(StackMemMgr, ElementsNeverMoveAcrossChunks) {
  StackMemMgr s(12, 16384);
  std::vector<void*> where;
  for (uint32_t i = 0; i < 5000; ++i) {
    void* p = s.append();
    std::memcpy(p, &i, sizeof i);
    where.push_back(p);
  }
  EXPECT_EQ(s.count(), 5000u);
  // Within a chunk of 2048 the elements are packed.
  EXPECT_EQ(static_cast<char*>(s.at(2046)) + 12, s.at(2047));
  for (uint32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(s.at(i), where[i]);
    uint32_t v;
    std::memcpy(&v, s.at(i), sizeof v);
    ASSERT_EQ(v, i);
  }
}

// Growing to a count in one step gives the elements that appending one by one gives, across chunk ends, and
// keeps the elements there were.
TEST(StackMemMgr, GrowToMatchesAppends) {
  StackMemMgr grown(12, 16384), appended(12, 16384);
  void* first = grown.append();
  std::memset(first, 7, 12);
  for (uint32_t n : {1u, 2047u, 2048u, 2049u, 2049u, 7000u}) {
    grown.grow_to(n);
    while (appended.count() < n) appended.append();
    ASSERT_EQ(grown.count(), n);
    for (uint32_t i : {0u, n / 2, n - 1}) {
      ASSERT_EQ(static_cast<char*>(grown.at(i)) - static_cast<char*>(grown.at(i & ~2047u)),
                static_cast<char*>(appended.at(i)) - static_cast<char*>(appended.at(i & ~2047u)));
      std::memset(grown.at(i), 1, 12);  // every element is writable memory
    }
  }
  EXPECT_EQ(grown.at(0), first);
  grown.grow_to(10);  // fewer than there are: nothing happens
  EXPECT_EQ(grown.count(), 7000u);
}

TEST(StackMemMgr, MovedStoreKeepsItsElements) {
  StackMemMgr a(4, 64);
  for (int i = 0; i < 40; ++i) *static_cast<int*>(a.append()) = i;
  StackMemMgr b(std::move(a));
  EXPECT_EQ(a.count(), 0u);
  EXPECT_EQ(*static_cast<int*>(b.at(39)), 39);
  StackMemMgr never_used(8, 64);  // nothing appended: nothing to free
}

TEST(StackMemMgr, ZeroElementSizeIsRefused) {
  EXPECT_THROW(StackMemMgr(0, 16384), std::invalid_argument);
}

}  // namespace
