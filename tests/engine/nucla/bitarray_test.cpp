/*
 * Compares nucla::bitarray with plain std::vector<bool> models: random bits are loaded into both,
 * the same operation is worked out on each, and the results are matched bit by bit. Fixed cases
 * add word boundaries, arrays of no bits, and copies that share one block of words until one of
 * them is written. expect_tail_clear runs after flips, fills with ones and combines, because stray
 * bits above the size would upset the counts.
 */
#include "nucla/bitarray.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using nucla::bitarray;

bitarray from(const std::vector<bool>& bits) {
  bitarray a(int32_t(bits.size()));
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) a.set(int32_t(i));
  return a;
}

std::vector<bool> random_bits(int n, std::mt19937& rng) {
  std::vector<bool> v(n);
  for (int i = 0; i < n; ++i) v[i] = rng() & 1;
  return v;
}

// Every word above the bit count must stay clear: count(false) relies on it.
void expect_tail_clear(const bitarray& a) {
  // A size that is a multiple of 32 fills its last word and has no tail to check. For 33 bits rest
  // is 1, so word 1 shifted right by 1 must be 0.
  const uint32_t rest = uint32_t(a.size()) % 32;
  if (a.word_count() && rest) {
    EXPECT_EQ(a.words()[a.word_count() - 1] >> rest, 0u);
  }
}

TEST(BitArray, CountOfEmptyArrayIsZeroEitherWay) {
  bitarray empty;
  bitarray zero(0, true);
  for (const bitarray* a : {&empty, &zero}) {
    EXPECT_EQ(a->count(true), 0);
    EXPECT_EQ(a->count(false), 0);
    EXPECT_FALSE(a->any());
    EXPECT_EQ(a->word_count(), 0u);
  }
}

TEST(BitArray, FilledThirtyThreeBitsFlipToAllClear) {
  bitarray a(33, true);
  EXPECT_EQ(a.word_count(), 2u);
  // Bit 32 is the one bit of the second word in use, so a filled array holds 1 there and not all
  // ones.
  EXPECT_EQ(a.words()[1], 1u);
  EXPECT_EQ(a.count(true), 33);
  EXPECT_EQ(a.count(false), 0);
  a.flip();
  EXPECT_EQ(a.count(true), 0);
  EXPECT_EQ(a.count(false), 33);
  EXPECT_EQ(a.words()[1], 0u);
  EXPECT_FALSE(a.any());
  // With bit 32 set and bits 0 to 31 clear, the flip gives the reverse: 32 bits set and bit 32
  // clear.
  a.set(32);
  a.flip();
  EXPECT_EQ(a.count(true), 32);
  EXPECT_FALSE(a.test(32));
  expect_tail_clear(a);
}

TEST(BitArray, SetClearFillAndFlipAgreeWithAPlainBitVector) {
  std::mt19937 rng(7);
  for (int n : {1, 31, 32, 33, 64, 95, 200}) {
    std::vector<bool> ref = random_bits(n, rng);
    bitarray a = from(ref);
    a.flip();
    for (int i = 0; i < n; ++i) ASSERT_EQ(a.test(i), !ref[i]) << n << " bit " << i;
    int set = 0;
    for (bool b : ref) set += !b;
    EXPECT_EQ(a.count(true), set);
    EXPECT_EQ(a.count(false), n - set);
    expect_tail_clear(a);
    a.fill(true);
    EXPECT_EQ(a.count(true), n);
    expect_tail_clear(a);
    a.fill(false);
    EXPECT_FALSE(a.any());
  }
}

// A op= B over the shorter bit count; bits of A beyond it stay as they were.
TEST(BitArray, CombiningWorksOverTheShorterLength) {
  struct Case {
    int a_bits, b_bits;
  };
  // The shorter side is a in some pairs and b in others. The cut falls on a word boundary (64/32)
  // or inside a word (70/40 ends at bit 8 of word 1), and either operand may have no bits.
  const Case cases[] = {{70, 40}, {40, 70}, {64, 32}, {33, 33}, {96, 65}, {10, 0}, {0, 10}, {32, 64}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    for (int how = 0; how < 3; ++how) {
      std::vector<bool> ra = random_bits(c.a_bits, rng);
      std::vector<bool> rb = random_bits(c.b_bits, rng);
      bitarray a = from(ra);
      const bitarray b = from(rb);
      const bitarray b_before = b;
      if (how == 0) a |= b;
      if (how == 1) a &= b;
      if (how == 2) a -= b;
      const int m = std::min(c.a_bits, c.b_bits);
      for (int i = 0; i < c.a_bits; ++i) {
        bool want = ra[i];
        // Missing bits of b do not count as zeros: for 70/40, &= keeps bits 40 to 69 of a instead
        // of clearing them.
        if (i < m) want = how == 0 ? (ra[i] || rb[i]) : how == 1 ? (ra[i] && rb[i]) : (ra[i] && !rb[i]);
        ASSERT_EQ(a.test(i), want) << c.a_bits << "/" << c.b_bits << " op " << how << " bit " << i;
      }
      EXPECT_EQ(a.size(), c.a_bits);
      EXPECT_TRUE(b == b_before);
      expect_tail_clear(a);
    }
  }
}

TEST(BitArray, CopiesShareUntilWritten) {
  bitarray a(40);
  a.set(3);
  bitarray b = a;
  EXPECT_TRUE(a.shared());
  EXPECT_EQ(a.words(), b.words());
  b.set(5);
  b.reset(3);
  // The first write to b gave it its own words, which leaves a as sole owner of the old ones.
  EXPECT_FALSE(a.shared());
  EXPECT_TRUE(a.test(3));
  EXPECT_FALSE(a.test(5));
  EXPECT_EQ(a.count(), 1);
  bitarray c = a;
  c |= b;  // a combine writes too
  EXPECT_EQ(a.count(), 1);
  EXPECT_EQ(c.count(), 2);
  bitarray d = a;
  d.flip();
  EXPECT_EQ(a.count(), 1);
  // c holds bits 3 and 5 and a holds bit 3, so the difference is bit 5; c itself keeps both.
  const bitarray diff = c - a;
  EXPECT_EQ(diff.count(), 1);
  EXPECT_TRUE(diff.test(5));
  EXPECT_EQ(c.count(), 2);
}

TEST(BitArray, CombiningWithItselfOrAShareIsSafe) {
  bitarray a(50);
  a.set(1);
  a.set(49);
  a |= a;
  EXPECT_EQ(a.count(), 2);
  bitarray b = a;
  a -= b;  // a and b share the words
  EXPECT_FALSE(a.any());
  EXPECT_EQ(b.count(), 2);
}

}  // namespace
