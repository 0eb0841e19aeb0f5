// Cubes rebuilt from cube files, and cubes saved through the writer's view of a HyperCube.
#include <gtest/gtest.h>

#include "micro_fixture.h"
#include "olap/store/errors.h"
#include "olap/store/micro_cube.h"

namespace micro_test {
namespace {

OwnedCube mixed_cube() {
  OwnedCube c(600);
  c.add_strings("City", {"Berlin", "", "Oslo"}, 1);
  c.add_fixed("Day", tekvar::kScalarDate, 0, 500, [](uint32_t i, unsigned char* p) {
    int64_t v = (150000 + int64_t(i)) * tekvar::kTicksPerDay;
    std::memcpy(p, &v, 8);
  }, 2);
  c.add_fixed("Code", tekvar::kScalarChar, 4, 7, [](uint32_t i, unsigned char* p) { p[0] = char('a' + i); }, 3);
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
  bytes.erase(bytes.end() - 3, bytes.end());
  MemoryRawInput in(bytes);
  nucla::PTDirectSmartPtr<MicroStorage> storage(new MicroStorage(in, nullptr));
  EXPECT_THROW(MicroCube cube(*storage), storage_error);
  storage = nullptr;
  EXPECT_TRUE(tmp.entries().empty());
}

}  // namespace
}  // namespace micro_test
