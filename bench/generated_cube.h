// An engine cube filled with generated member numbers and facts, for the benchmarks of the engine and of the
// components over it.
#pragma once

#include <cstdint>
#include <vector>

#include "olap/store/hypercube.h"

namespace bench {

// An engine cube whose member counts are set by hand, since its columns are filled directly.
class BenchCube : public VXOLAP::HyperCube {
 public:
  using HyperCube::HyperCube;
  void set_member_count(uint32_t d, int32_t n) { member_counts_[d] = n; }
};

// `records` records over dimensions of the given member counts, member numbers from one xorshift stream; fact 0
// in tenths below 100, fact 1 a count below 50.
inline VXOLAP::HyperCube* make_generated_cube(uint32_t records, const std::vector<int32_t>& members) {
  const auto dims = static_cast<uint32_t>(members.size());
  auto* cube = new BenchCube(records, dims, 2);
  for (uint32_t d = 0; d < dims; ++d) cube->set_member_count(d, members[d]);
  uint64_t x = 88172645463325252ull;
  for (uint32_t r = 0; r < records; ++r) {
    for (uint32_t d = 0; d < dims; ++d) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      cube->dim_column(d)[r] = static_cast<int32_t>(x % static_cast<uint64_t>(members[d]));
    }
    cube->fact_column(0)[r] = static_cast<double>(x % 1000) / 10.0;
    cube->fact_column(1)[r] = static_cast<double>((x >> 20) % 50);
  }
  return cube;
}

}  // namespace bench
