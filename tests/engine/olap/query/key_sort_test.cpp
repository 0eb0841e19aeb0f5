#include "olap/query/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <tuple>

#include "support/cube_world.h"

namespace VXOLAP {
namespace {

using testing::CubeData;

// The key of record r as a tuple of member numbers, compared lexicographically.
std::vector<int32_t> key_of(const CubeData& s, const std::vector<int32_t>& key, int32_t r) {
  std::vector<int32_t> k;
  for (int32_t d : key) k.push_back(s.keys[d][r]);
  return k;
}

// Every key three times or so, spread over the records (a wide key space alone makes few repeats).
CubeData with_repeats(CubeData s) {
  const int distinct = s.records() / 3 + 1;
  for (auto& column : s.keys)
    for (int r = distinct; r < s.records(); ++r) column[r] = column[(r * 7) % distinct];
  return s;
}

// Member counts chosen so that the first cubes take the counting sort (a key space near the record count;
// the second with enough cells that records reach them by radix passes) and the third the radix sort (a key
// space of about 10^13, far above it, over several 11-bit digits).
struct KeySortCase {
  const char* name;
  std::vector<int32_t> counts;
  int records;
};

const KeySortCase kCases[] = {
    {"counting", {3, 5, 4}, 500},
    {"counting, cells placed by radix passes", {200, 100}, 40000},
    {"radix", {90000, 3, 70000, 5}, 3000},
    {"one record", {7, 2}, 1},
};

TEST(KeySort, EntriesComeInKeyOrderStablyWithTheirOrigins) {
  std::mt19937 rng(3);
  for (const KeySortCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const CubeData data = with_repeats(testing::random_cube_data(rng, c.records, c.counts, 1));
    nucla::PTDirectSmartPtr<HyperCube> cube = testing::make_cube(data);
    std::vector<int32_t> key(c.counts.size());
    std::iota(key.begin(), key.end(), 0);
    std::shuffle(key.begin(), key.end(), rng);
    // Entries in a shuffled record order, each remembering where it started in `start`.
    std::vector<GroupHeader> entries;
    for (int32_t r = 0; r < c.records; ++r) entries.push_back(GroupHeader{r, r});
    std::shuffle(entries.begin(), entries.end(), rng);
    std::vector<std::vector<int32_t>> keys;
    for (int32_t r = 0; r < c.records; ++r) keys.push_back(key_of(data, key, r));
    std::vector<GroupHeader> expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const GroupHeader& a, const GroupHeader& b) { return keys[a.anchor] < keys[b.anchor]; });
    const std::vector<GroupHeader> before = entries;
    std::vector<int32_t> origin;
    ASSERT_TRUE(sort_entries_by_key(*cube, entries.data(), entries.data() + entries.size(), key, &origin));
    ASSERT_EQ(origin.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(entries[i].anchor, expected[i].anchor) << i;
      ASSERT_EQ(before[origin[i]].anchor, entries[i].anchor) << i;
    }
  }
}

TEST(KeySort, KeysTooWideToPackAreLeftAlone) {
  std::mt19937 rng(4);
  const CubeData data = testing::random_cube_data(rng, 30, {2000000000, 3, 2000000000}, 1);
  nucla::PTDirectSmartPtr<HyperCube> cube = testing::make_cube(data);
  std::vector<GroupHeader> entries;
  for (int32_t r = 0; r < 30; ++r) entries.push_back(GroupHeader{r, 29 - r});
  const std::vector<GroupHeader> before = entries;
  EXPECT_FALSE(KeyPacker(*cube, {0, 1, 2}).packed());
  EXPECT_FALSE(sort_entries_by_key(*cube, entries.data(), entries.data() + 30, {0, 1, 2}, nullptr));
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].anchor, before[i].anchor);
  std::vector<GroupHeader> records(31, GroupHeader{7, 7});
  record_cells_t cells;
  EXPECT_FALSE(group_records(*cube, {2, 1, 0}, {0}, records.data(), cells));
  EXPECT_TRUE(std::all_of(records.begin(), records.end(), [](const GroupHeader& h) { return h.start == 7; }));
}

// The record table, the runs and the cell sums, each sum taken record by record in cube-record order (the
// order the cell level sums in, so that the result is exact, not merely close).
TEST(KeySort, GroupedRecordsFormRunsWithSumsInRecordOrder) {
  std::mt19937 rng(5);
  for (const KeySortCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CubeData data = with_repeats(testing::random_cube_data(rng, c.records, c.counts, 2));
    // Values whose sum depends on the order of the additions.
    for (double& v : data.facts[1]) v = std::ldexp(v, static_cast<int>(rng() % 80) - 40);
    nucla::PTDirectSmartPtr<HyperCube> cube = testing::make_cube(data);
    std::vector<int32_t> key(c.counts.size());
    std::iota(key.begin(), key.end(), 0);
    std::reverse(key.begin(), key.end());
    std::vector<GroupHeader> records(c.records + 1, GroupHeader{-99, -99});
    record_cells_t cells;
    ASSERT_TRUE(group_records(*cube, key, {1, 0}, records.data(), cells));
    EXPECT_EQ(records[c.records].start, -99);  // the closing entry is the caller's

    std::vector<std::vector<int32_t>> keys;
    for (int32_t r = 0; r < c.records; ++r) keys.push_back(key_of(data, key, r));
    std::vector<int32_t> expected(c.records);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) { return keys[a] < keys[b]; });
    std::vector<int32_t> firsts;
    for (int32_t i = 0; i < c.records; ++i)
      if (i == 0 || keys[expected[i]] != keys[expected[i - 1]]) firsts.push_back(i);
    ASSERT_EQ(cells.firsts, firsts);
    ASSERT_EQ(cells.sums.size(), 2u);
    for (size_t cell = 0; cell < firsts.size(); ++cell) {
      const int32_t end = cell + 1 < firsts.size() ? firsts[cell + 1] : c.records;
      EXPECT_EQ(records[firsts[cell]].start, -(end - firsts[cell] + 1));
      double sum0 = 0, sum1 = 0;
      for (int32_t i = firsts[cell]; i < end; ++i) {
        ASSERT_EQ(records[i].anchor, expected[i]);
        if (i > firsts[cell]) {
          ASSERT_EQ(records[i].start, -1);
        }
        sum0 += data.facts[0][expected[i]];
        sum1 += data.facts[1][expected[i]];
      }
      EXPECT_EQ(cells.sums[0][cell], sum1);  // the columns in the order asked for
      EXPECT_EQ(cells.sums[1][cell], sum0);
    }
  }
}

}  // namespace
}  // namespace VXOLAP
