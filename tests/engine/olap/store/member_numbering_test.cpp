/*
 * Checks number_members, which gives each distinct value a number in ascending order, writes one
 * key per record and returns one representative address per member. The tests compare members and
 * keys for integers, doubles and fixed-size texts.
 */
#include "olap/store/member_numbering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace VXOLAP;

namespace {

template <class T>
std::vector<T> number(const std::vector<T>& values, std::vector<int32_t>& keys) {
  // The keys are sized before the call because number_members writes through a bare pointer; -1
  // would expose a record left without a key.
  keys.assign(values.size(), -1);
  auto reps = number_members(
      uint32_t(values.size()), [&](uint32_t i) { return static_cast<const void*>(&values[i]); }, typed_policy<T>{},
      keys.data());
  std::vector<T> members;
  // The representatives point into the values passed in, so they are copied out while those are
  // alive.
  for (const void* p : reps) members.push_back(*static_cast<const T*>(p));
  return members;
}

TEST(MemberNumbering, AgreesWithAnOrderedSetOnRandomData) {
  std::mt19937 rng(7);
  std::vector<int32_t> values(5000);
  for (auto& v : values) v = int32_t(rng() % 700) - 350;
  std::vector<int32_t> keys;
  auto members = number(values, keys);
  std::set<int32_t> distinct(values.begin(), values.end());
  EXPECT_EQ(members, std::vector<int32_t>(distinct.begin(), distinct.end()));
  for (size_t r = 0; r < values.size(); ++r) EXPECT_EQ(members[size_t(keys[r])], values[r]);
}

TEST(MemberNumbering, DoublesWithSignedZerosAndNaNs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both zeros become member 1 and both NaNs member 3, after all numbers.
  std::vector<double> values = {1.5, -0.0, nan, 0.0, -2, -nan, 1.5};
  std::vector<int32_t> keys;
  auto members = number(values, keys);
  ASSERT_EQ(members.size(), 4u);  // -2, 0, 1.5, NaN
  EXPECT_EQ(members[0], -2);
  EXPECT_EQ(members[1], 0.0);
  EXPECT_EQ(members[2], 1.5);
  EXPECT_TRUE(std::isnan(members[3]));
  EXPECT_EQ(keys, (std::vector<int32_t>{2, 1, 3, 1, 0, 3, 2}));
}

TEST(MemberNumbering, CharArraysThroughAComparator) {
  // Three 4-byte texts; bytes after the NUL differ but take no part.
  const char data[] = {'b', 0, 'x', 'x', 'a', 0, 0, 0, 'B', 0, 0, 0, 'b', 0, 'y', 'y'};
  StrDataComparator c(4);
  std::vector<int32_t> keys(4);
  auto reps = number_members(
      4, [&](uint32_t i) { return static_cast<const void*>(data + 4 * i); }, comparator_policy{c}, keys.data());
  ASSERT_EQ(reps.size(), 3u);
  EXPECT_STREQ(static_cast<const char*>(reps[0]), "B");
  EXPECT_STREQ(static_cast<const char*>(reps[1]), "a");
  EXPECT_STREQ(static_cast<const char*>(reps[2]), "b");
  EXPECT_EQ(keys, (std::vector<int32_t>{2, 1, 0, 2}));
}

TEST(MemberNumbering, ManyCollidingHashes) {
  // int64 values that differ only in the high word share their low-word contribution; all must stay apart.
  std::vector<int64_t> values;
  for (int64_t hi = 0; hi < 3000; ++hi) values.push_back((hi << 32) | 5);
  // This repeats the first value (hi = 0), so 3001 records give 3000 members and the last key is
  // 0.
  values.push_back(5);
  std::vector<int32_t> keys;
  auto members = number(values, keys);
  ASSERT_EQ(members.size(), 3000u);
  EXPECT_EQ(keys.back(), 0);
  EXPECT_EQ(keys[2999], 2999);
}

}  // namespace
