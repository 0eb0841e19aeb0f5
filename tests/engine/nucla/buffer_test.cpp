/*
 * Checks PBuffer, a byte buffer whose copies share storage until unshare() asks for a writable
 * pointer, and PTBuffer, its typed counterpart.
 */
#include "nucla/buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using nucla::PBuffer;
using nucla::PTBuffer;

TEST(PBuffer, SizedBufferAllocatesZeroedBytesOnFirstWrite) {
  PBuffer b(16);
  EXPECT_EQ(b.size(), 16u);
  // The size is recorded at once, but data() stays null until the first unshare().
  EXPECT_EQ(b.data(), nullptr);
  unsigned char* w = b.unshare();
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(w[i], 0);
  EXPECT_EQ(b.unshare(), w);  // sole owner: no second copy
  PBuffer empty;
  EXPECT_EQ(empty.unshare(), nullptr);
}

TEST(PBuffer, CopyOnWriteLeavesTheOriginalAlone) {
  PBuffer a("cube", 4);
  PBuffer b = a;
  EXPECT_TRUE(a.shared());
  EXPECT_EQ(a.data(), b.data());
  unsigned char* w = b.unshare();
  EXPECT_NE(w, a.data());
  w[0] = 'C';
  EXPECT_EQ(std::memcmp(a.data(), "cube", 4), 0);
  EXPECT_EQ(std::memcmp(b.data(), "Cube", 4), 0);
  EXPECT_FALSE(a.shared());
  EXPECT_FALSE(b.shared());
}

TEST(PBuffer, ResizeKeepsLeadingBytesAndZeroesNewOnes) {
  PBuffer a("abcdef", 6);
  PBuffer shared = a;
  a.resize(3);
  EXPECT_EQ(std::memcmp(a.data(), "abc", 3), 0);
  // Growing from 3 to 5 must give zeros, not the old 'd' and 'e', while the sharer keeps its six
  // bytes throughout.
  a.resize(5);
  EXPECT_EQ(std::memcmp(a.data(), "abc\0\0", 5), 0);
  EXPECT_EQ(std::memcmp(shared.data(), "abcdef", 6), 0);
  a.resize(0);
  EXPECT_EQ(a.data(), nullptr);
}

TEST(PTBuffer, TypedViewCountsWholeElements) {
  // 28 bytes hold three doubles; the 4 bytes left over are not counted.
  PTBuffer<double> d(3 * sizeof(double) + 4);
  EXPECT_EQ(d.count(), 3u);
  d.unshare()[2] = 2.5;
  PTBuffer<double> e = d;
  EXPECT_EQ(e[2], 2.5);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(e.data()) % alignof(double), 0u);
}

}  // namespace
