// Barber: the cut of a cube's dimension list into braids, groups of dimensions whose member counts multiply to
// at most 2^32 - 1, so that a record's member numbers in one braid pack into one unsigned 32-bit key.
//
// Places are positions in `order()`; braid b covers places bounds()[b] .. bounds()[b + 1] - 1. A member m of
// dimension d packs into its braid's key as m * lower(d) and unpacks as (key % upper(d)) / lower(d).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace VXOLAP {

class Barber {
 public:
  // Cuts the dimensions of a cube with the given member counts (indexed by dimension number). Dimensions are
  // placed by count, largest first; equal counts keep dimension-number order, so a cube always gets one layout.
  // REQUIRES: every count is at least 1.
  explicit Barber(const std::vector<uint32_t>& counts);

  // Rebuilds the cut stored in a cube file. Stored data is untrusted: raises bad_header unless
  // `order` is a permutation of the dimensions, every braid length is at least 1, the lengths add up to the
  // dimension count, every count is at least 1 and each braid's product of counts fits 32 bits.
  Barber(const std::vector<uint32_t>& counts, const std::vector<int32_t>& order,
         const std::vector<int32_t>& braid_lengths);

  int dim_count() const { return static_cast<int>(order_.size()); }
  int braid_count() const { return static_cast<int>(bounds_.size()) - 1; }
  const std::vector<int32_t>& order() const { return order_; }
  const std::vector<int32_t>& position() const { return position_; }
  const std::vector<int32_t>& bounds() const { return bounds_; }
  // Per place: the product of the counts from the first place of its braid up to and including it.
  const std::vector<uint32_t>& place_strides() const { return strides_; }
  // Number of dimensions in braid b.
  int braid_length(int b) const { return bounds_[b + 1] - bounds_[b]; }

  // The braid that holds dimension d. REQUIRES: 0 <= d < dim_count().
  int braid_of(int d) const;
  // (lower, upper) of dimension d. REQUIRES: 0 <= d < dim_count().
  std::pair<uint32_t, uint32_t> strides(int d) const;

 private:
  void finish(const std::vector<uint32_t>& counts);

  std::vector<int32_t> order_;
  std::vector<int32_t> position_;
  std::vector<int32_t> bounds_;
  std::vector<uint32_t> strides_;
};

}  // namespace VXOLAP
