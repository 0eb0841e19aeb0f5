/*
 * Checks how a Barber splits dimensions into braids, runs whose members pack into one 32-bit
 * mixed-radix key. The first constructor takes member counts and makes the cut itself; the second
 * takes counts, order and braid lengths and must accept or refuse them. Both yield strides, a
 * lower and an upper product per dimension, which pack a member by multiplication and recover it
 * by modulo and division.
 */
#include "olap/store/barber.h"

#include <gtest/gtest.h>

#include <random>

#include "olap/store/errors.h"

namespace VXOLAP {
namespace {

TEST(Barber, CutsLargestFirstAndStartsABraidOnOverflow) {
  // Dimension numbers 0..3 carry 10, 1000, 70000 and 100000 members; 100000 * 70000 overflows 32 bits.
  Barber b({10, 1000, 70000, 100000});
  EXPECT_EQ(b.order(), (std::vector<int32_t>{3, 2, 1, 0}));
  EXPECT_EQ(b.bounds(), (std::vector<int32_t>{0, 1, 4}));
  // Strides multiply up within a braid and restart at the next one: 100000 | 70000, 70000 * 1000 =
  // 70000000, then * 10 = 700000000.
  EXPECT_EQ(b.place_strides(), (std::vector<uint32_t>{100000, 70000, 70000000, 700000000}));
  EXPECT_EQ(b.position(), (std::vector<int32_t>{3, 2, 1, 0}));
  EXPECT_EQ(b.braid_of(3), 0);
  EXPECT_EQ(b.braid_of(0), 1);
  EXPECT_EQ(b.strides(3), std::make_pair(1u, 100000u));
  EXPECT_EQ(b.strides(2), std::make_pair(1u, 70000u));
  EXPECT_EQ(b.strides(1), std::make_pair(70000u, 70000000u));
  EXPECT_EQ(b.strides(0), std::make_pair(70000000u, 700000000u));
}

TEST(Barber, HugeCountsEachFormABraidOfTheirOwn) {
  Barber b({0xFFFFFFFFu, 2, 0xFFFFFFFFu});
  EXPECT_EQ(b.braid_count(), 3);
  EXPECT_EQ(b.order(), (std::vector<int32_t>{0, 2, 1}));  // equal counts keep dimension order
  EXPECT_EQ(b.strides(0), std::make_pair(1u, 0xFFFFFFFFu));
  // Exactly 2^32 - 1 still fits: 65535 * 65537.
  Barber fits({65535, 65537});
  EXPECT_EQ(fits.braid_count(), 1);
  // 65536 * 65536 is 2^32, one past the largest product that fits, so a second braid starts.
  Barber over({65536, 65536});
  EXPECT_EQ(over.braid_count(), 2);
}

TEST(Barber, PackedKeysUnpackToTheirMembers) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    const int n = 1 + static_cast<int>(rng() % 8);
    std::vector<uint32_t> counts(n);
    // Counts start at 1 because a zero would make the modulo below undefined. Odd rounds reach
    // 70000, where two dimensions can already overflow a braid.
    for (auto& c : counts) c = 1 + rng() % (round % 2 ? 70000 : 300);
    Barber b(counts);
    std::vector<uint32_t> member(n);
    for (int d = 0; d < n; ++d) member[d] = rng() % counts[d];
    // Sums are 64 bits wide so that a key too large for 32 bits shows up in the check below
    // instead of wrapping.
    std::vector<uint64_t> key(b.braid_count(), 0);
    for (int d = 0; d < n; ++d) key[b.braid_of(d)] += uint64_t{member[d]} * b.strides(d).first;
    for (uint64_t k : key) ASSERT_LE(k, 0xFFFFFFFFull);
    for (int d = 0; d < n; ++d) {
      auto [lower, upper] = b.strides(d);
      // Modulo drops the later places, division the earlier ones. With strides (70000, 70000000),
      // key 490350123 leaves 350123, which gives member 5.
      EXPECT_EQ((static_cast<uint32_t>(key[b.braid_of(d)]) % upper) / lower, member[d]);
    }
    // The stored form rebuilds the same cut.
    std::vector<int32_t> lengths;
    for (int k = 0; k < b.braid_count(); ++k) lengths.push_back(b.braid_length(k));
    Barber again(counts, b.order(), lengths);
    EXPECT_EQ(again.place_strides(), b.place_strides());
    EXPECT_EQ(again.position(), b.position());
  }
}

TEST(Barber, StoredCutIsValidated) {
  struct Case {
    const char* what;
    std::vector<uint32_t> counts;
    std::vector<int32_t> order, lengths;
  };
  const Case bad[] = {
      {"order repeats a dimension", {3, 4, 5}, {0, 0, 2}, {3}},
      {"order names a missing dimension", {3, 4, 5}, {0, 1, 3}, {3}},
      {"order is negative", {3, 4, 5}, {0, -1, 2}, {3}},
      {"order too short", {3, 4, 5}, {0, 1}, {2}},
      {"zero braid length", {3, 4, 5}, {0, 1, 2}, {0, 3}},
      {"lengths too short", {3, 4, 5}, {0, 1, 2}, {1, 1}},
      {"lengths too long", {3, 4, 5}, {0, 1, 2}, {2, 2}},
      {"no braids", {3, 4, 5}, {0, 1, 2}, {}},
      {"zero count", {3, 0, 5}, {0, 1, 2}, {3}},
      {"braid overflows", {65536, 65536}, {0, 1}, {2}},
  };
  for (const auto& c : bad) {
    try {
      Barber b(c.counts, c.order, c.lengths);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const bad_header& e) {
      EXPECT_EQ(e.code, 0x80003) << c.what;
    }
  }
  // A valid but non-greedy cut is accepted as stored.
  Barber split({3, 4, 5}, {2, 1, 0}, {1, 1, 1});
  // All 60 combinations would fit one braid, where dimension 0 would have strides (20, 60). Alone
  // in its braid it starts again at 1.
  EXPECT_EQ(split.braid_count(), 3);
  EXPECT_EQ(split.strides(0), std::make_pair(1u, 3u));
}

}  // namespace
}  // namespace VXOLAP
