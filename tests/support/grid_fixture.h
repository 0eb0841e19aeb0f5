// What the pivot grid's tests share: the small cube with every combination of its members, and where the
// pictures of a test go.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cube_world.h"

namespace slice_test {

// Region (3) x Product (2) x Year (2) x Quarter (2), one record each: Sales = 1..24, Qty = 1..5; with `cost`, a
// third fact Cost = 2 x Sales + 0.5.
inline VXOLAP::testing::CubeData every_combination_data(bool cost = false) {
  VXOLAP::testing::CubeData s;
  s.counts = {3, 2, 2, 2};
  s.keys.resize(4);
  s.facts.resize(cost ? 3 : 2);
  int i = 0;
  for (int r = 0; r < 3; ++r)
    for (int p = 0; p < 2; ++p)
      for (int y = 0; y < 2; ++y)
        for (int q = 0; q < 2; ++q, ++i) {
          s.keys[0].push_back(r), s.keys[1].push_back(p), s.keys[2].push_back(y), s.keys[3].push_back(q);
          s.facts[0].push_back(i + 1);
          s.facts[1].push_back(i % 5 + 1);
          if (cost) s.facts[2].push_back((i + 1) * 2 + 0.5);
        }
  return s;
}

// The PNG file of a picture of the running test: test-artifacts/<file>/<suite>/<name>.png under the build tree,
// <file> the test's source file without "_test.cpp" (grid_pivot_test.cpp: grid_pivot).
inline std::string grid_artifact(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string folder = std::filesystem::path(info->file()).stem().string();
  if (folder.ends_with("_test")) folder.resize(folder.size() - 5);
  const std::string dir = std::string(Q_BINARY_DIR) + "/test-artifacts/" + folder + "/" + info->test_suite_name();
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

}  // namespace slice_test
