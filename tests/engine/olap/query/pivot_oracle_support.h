// Shared pieces of the slice, axis and view tests: cubes from explicit records and a client that records the
// notices a slice sends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "olap/query/slice.h"
#include "olap/query/view.h"
#include "olap/store/errors.h"
#include "support/cube_world.h"
#include "support/expect_error.h"

namespace VXOLAP::testing {

// A cube from explicit records: keys[r][d] and one fact column.
inline CubeData cube_data_of(const std::vector<int32_t>& counts, const std::vector<std::vector<int32_t>>& keys,
                             const std::vector<double>& fact) {
  CubeData s;
  s.counts = counts;
  s.keys.assign(counts.size(), {});
  for (const auto& rec : keys)
    for (size_t d = 0; d < counts.size(); ++d) s.keys[d].push_back(rec[d]);
  s.facts.push_back(fact);
  return s;
}

class RecordingClient : public Slice::Client {
 public:
  void slice_changed(Slice*, SliceNotification code) override { codes.push_back(code); }
  std::vector<int> codes;
};

}  // namespace VXOLAP::testing
