// Cubes rebuilt from cube files, and cubes saved through the writer's view of a HyperCube.
#include <gtest/gtest.h>

#include "micro_fixture.h"
#include "olap/store/errors.h"
#include "olap/store/micro_cube.h"

#include <limits>
#include <optional>

namespace micro_test {
namespace {

OwnedCube mixed_cube() {
  OwnedCube c(600);
  c.add_strings("City", {"Berlin", "", "Oslo"}, 1);
  c.add_fixed(
      "Day", tekvar::kScalarDate, 0, 500,
      [](uint32_t i, unsigned char* p) {
        int64_t v = (150000 + int64_t(i)) * tekvar::kTicksPerDay;
        std::memcpy(p, &v, 8);
      },
      2);
  c.add_fixed(
      "Code", tekvar::kScalarChar, 4, 7, [](uint32_t i, unsigned char* p) { p[0] = char('a' + i); }, 3);
  std::vector<double> amount;
  for (int r = 0; r < 600; ++r) amount.push_back(r * 1.25);
  c.add_fact("Amount", amount);
  c.add_fact("", {});
  return c;
}

TEST(MicroCubeTest, CubeFromAFileHoldsWhatWasSaved) {
  PrivateTmp tmp;
  OwnedCube source = mixed_cube();
  std::vector<unsigned char> bytes = source.save();
  MemoryRawInput in(bytes);
  nucla::PTDirectSmartPtr<MicroCube> cube = load_micro_cube(in, nullptr);
  EXPECT_TRUE(tmp.entries().empty());  // the storage is gone once the cube is built

  ASSERT_EQ(cube->record_count(), 600u);
  ASSERT_EQ(cube->dim_count(), 3u);
  EXPECT_EQ(cube->own_dim_count(), 3u);
  const tekvar::STypeRep& type = *cube->record_type();
  EXPECT_STREQ(type.field(0).name, "City");
  EXPECT_EQ(type.field(0).desc->scalar_id(), tekvar::kScalarStringPtr);
  EXPECT_EQ(type.field(1).desc->scalar_id(), tekvar::kScalarDate);
  EXPECT_EQ(type.field(2).desc->scalar_id(), tekvar::kScalarChar);
  EXPECT_EQ(type.field(2).length, 4);
  EXPECT_EQ(cube->fact_index("Amount"), 0);
  EXPECT_EQ(cube->fact_name(1), "");
  for (uint32_t d = 0; d < 3; ++d) {
    EXPECT_EQ(uint32_t(cube->member_count(d)), source.columns.dims[d].member_count);
    for (uint32_t r = 0; r < 600; ++r) ASSERT_EQ(cube->dim_column(d)[r], source.keys[d][r]) << d << " " << r;
  }
  const char* const cities[] = {"Berlin", "", "Oslo"};
  for (uint32_t r = 0; r < 600; ++r) {
    EXPECT_EQ(cube->fact_column(0)[r], r * 1.25);
    const char* city;
    std::memcpy(&city, cube->member_value(0, r), sizeof city);
    EXPECT_STREQ(city, cities[source.keys[0][r]]);
  }
  EXPECT_STREQ(static_cast<const char*>(cube->dim_data(2).value_address(3)), "d");

  // Saved again through the writer's view of the cube: the very same bytes.
  MemoryRawOutput again;
  MicroWriter(*cube, 0).save(again);
  EXPECT_EQ(again.bytes(), bytes);
}

TEST(MicroCubeTest, BadLastPlaneFailsTheCubeNotTheStorage) {
  PrivateTmp tmp;
  std::vector<unsigned char> bytes = mixed_cube().save();
  bytes.erase(bytes.end() - 12, bytes.end());  // into the deflate data: the trailer alone is not read
  MemoryRawInput in(bytes);
  nucla::PTDirectSmartPtr<MicroStorage> storage(new MicroStorage(in, nullptr));
  EXPECT_THROW(MicroCube cube(*storage), storage_error);
  storage = nullptr;
  EXPECT_TRUE(tmp.entries().empty());
}

// A pre-grouped cube's record counts travel as a fact header with the record-count flag and name: they are no
// fact of the cube read back, the facts after them keep their order, and only whole counts from 1 are taken.
TEST(MicroCubeTest, RecordCountsTravelInTheFile) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint32_t>> facts;  // name and header flags, in file order
    std::optional<double> bad_count;                      // put into record 3 of every counts column
    bool refused;
    int counts_at;  // the file fact read as the counts, -1: none
  };
  const std::string counts = kRecordCountFactName;
  const Case cases[] = {
      {"counts between two facts", {{"Amount", 0}, {counts, kRecordCountFactFlag}, {"Qty", 0}}, {}, false, 1},
      {"counts last", {{"Amount", 0}, {counts, kRecordCountFactFlag | 6}}, {}, false, 1},
      {"the flag under another name is a fact", {{"Amount", 0}, {"Other", kRecordCountFactFlag}}, {}, false, -1},
      {"the name without the flag is a fact", {{"Amount", 0}, {counts, 0}}, {}, false, -1},
      {"a count of 0", {{"Amount", 0}, {counts, kRecordCountFactFlag}}, 0, true, 1},
      {"a fraction", {{"Amount", 0}, {counts, kRecordCountFactFlag}}, 1.5, true, 1},
      {"a negative count", {{"Amount", 0}, {counts, kRecordCountFactFlag}}, -2, true, 1},
      {"not a number", {{"Amount", 0}, {counts, kRecordCountFactFlag}}, nan, true, 1},
      {"past 32 bits", {{"Amount", 0}, {counts, kRecordCountFactFlag}}, 5e9, true, 1},
      {"counts twice", {{counts, kRecordCountFactFlag}, {"Amount", 0}, {counts, kRecordCountFactFlag}}, {}, true, 0},
      {"counts and no fact", {{counts, kRecordCountFactFlag}}, {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedCube source(40);
    source.add_fixed(
        "Code", tekvar::kScalarInt32, 0, 9, [](uint32_t i, unsigned char* p) { std::memcpy(p, &i, 4); }, 1);
    for (const auto& [name, flags] : c.facts) {
      std::vector<double> values;
      for (int r = 0; r < 40; ++r) values.push_back(name == counts ? 1 + r % 3 : r * 0.5);
      if (name == counts && c.bad_count) values[3] = *c.bad_count;
      source.add_fact(name, values);
      source.columns.facts.back().flags = flags;
    }
    std::vector<unsigned char> bytes = source.save();
    MemoryRawInput in(bytes);
    if (c.refused) {
      EXPECT_THROW(load_micro_cube(in, nullptr), bad_header);
      continue;
    }
    nucla::PTDirectSmartPtr<MicroCube> cube = load_micro_cube(in, nullptr);
    const uint32_t own = uint32_t(c.facts.size()) - (c.counts_at >= 0 ? 1 : 0);
    ASSERT_EQ(cube->fact_count(), own);
    for (uint32_t f = 0, stored = 0; f < own; ++f, ++stored) {
      if (int(stored) == c.counts_at) ++stored;
      EXPECT_EQ(cube->fact_name(f), c.facts[stored].first);
      EXPECT_EQ(cube->fact_column(f)[5], source.facts[stored][5]);
    }
    if (c.counts_at < 0) {
      EXPECT_EQ(cube->record_counts(), nullptr);
      continue;
    }
    ASSERT_NE(cube->record_counts(), nullptr);
    for (int r = 0; r < 40; ++r) EXPECT_EQ(cube->record_counts()[r], 1 + r % 3);
    // Saved again, the counts go last: read back, the same cube.
    MemoryRawOutput again;
    MicroWriter(*cube, 0).save(again);
    MemoryRawInput in2(again.bytes());
    nucla::PTDirectSmartPtr<MicroCube> back = load_micro_cube(in2, nullptr);
    ASSERT_EQ(back->fact_count(), own);
    ASSERT_NE(back->record_counts(), nullptr);
    for (int r = 0; r < 40; ++r) EXPECT_EQ(back->record_counts()[r], cube->record_counts()[r]);
  }
}

// Beside the record counts each fact header tells how the fact was folded; a file of the counts alone (the bits
// clear) holds sums, the bits mean nothing without counts, and a grouping past the count aggregator is refused.
TEST(MicroCubeTest, FactGroupingsTravelBesideTheRecordCounts) {
  struct Case {
    const char* what;
    bool counts;
    std::vector<uint32_t> groupings;  // the bits of each fact, in file order
    bool refused;
    std::vector<GroupAggregatorID> read;
  };
  const Case cases[] = {
      {"every grouping",
       true,
       {0, 1, 2, 3, 4},
       false,
       {group_agg_sum, group_agg_min, group_agg_max, group_agg_avg, group_agg_count}},
      {"counts without groupings are sums", true, {0, 0}, false, {group_agg_sum, group_agg_sum}},
      {"groupings without counts mean nothing", false, {2, 3}, false, {group_agg_sum, group_agg_sum}},
      {"a grouping past count", true, {0, 5}, true, {}},
      {"every bit of the grouping", true, {7}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedCube source(12);
    source.add_fixed(
        "Code", tekvar::kScalarInt32, 0, 5, [](uint32_t i, unsigned char* p) { std::memcpy(p, &i, 4); }, 1);
    for (size_t f = 0; f < c.groupings.size(); ++f) {
      source.add_fact("F" + std::to_string(f), std::vector<double>(12, double(f)));
      source.columns.facts.back().flags = c.groupings[f] << kFactGroupingShift;
    }
    if (c.counts) {
      source.add_fact(kRecordCountFactName, std::vector<double>(12, 2.0));
      source.columns.facts.back().flags = kRecordCountFactFlag;
    }
    std::vector<unsigned char> bytes = source.save();
    MemoryRawInput in(bytes);
    if (c.refused) {
      EXPECT_THROW(load_micro_cube(in, nullptr), bad_header);
      continue;
    }
    nucla::PTDirectSmartPtr<MicroCube> cube = load_micro_cube(in, nullptr);
    ASSERT_EQ(cube->fact_count(), c.read.size());
    for (uint32_t f = 0; f < cube->fact_count(); ++f) EXPECT_EQ(cube->fact_grouping(f), c.read[f]) << f;
    // Saved again and read back: the same groupings (and no bits where there are no counts).
    MemoryRawOutput again;
    MicroWriter(*cube, 0).save(again);
    MemoryRawInput in2(again.bytes());
    nucla::PTDirectSmartPtr<MicroCube> back = load_micro_cube(in2, nullptr);
    for (uint32_t f = 0; f < back->fact_count(); ++f) EXPECT_EQ(back->fact_grouping(f), c.read[f]) << f;
  }
}

}  // namespace
}  // namespace micro_test
