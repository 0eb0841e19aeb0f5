/*
 * Orders a cube's dimensions, cuts that order into braids and derives the strides that pack
 * members into keys. One constructor cuts greedily from the counts, the other checks a stored cut
 * before adopting it. Both fill order_ and bounds_ first and then call finish, which derives
 * position_ and strides_ from them for the lookups.
 */
#include "olap/store/barber.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "olap/store/errors.h"

namespace VXOLAP {

namespace {

constexpr uint64_t kKeyLimit = 0xFFFFFFFFull;

[[noreturn]] void refuse(const std::string& what) {
  throw bad_header("Illegal header: " + what);
}

}  // namespace

Barber::Barber(const std::vector<uint32_t>& counts) {
  const int n = static_cast<int>(counts.size());
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0);
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return counts[a] > counts[b]; });
  bounds_.push_back(0);
  uint64_t product = 1;
  for (int i = 0; i < n; ++i) {
    // Both factors fit 32 bits, so the 64-bit product cannot wrap before it is compared.
    uint64_t next = product * counts[order_[i]];
    // The first dimension of a braid always joins it, even when its count alone is the whole key space.
    if (i > bounds_.back() && next > kKeyLimit) {
      // Counts {10, 100000, 70000} are placed as 100000, 70000, 10: 100000 * 70000 passes the
      // limit, so place 1 opens a braid; 70000 * 10 fits, giving bounds {0, 1, 3}.
      bounds_.push_back(i);
      next = counts[order_[i]];
    }
    product = next;
  }
  bounds_.push_back(n);
  // With no dimensions the closing bound would repeat the 0 and count as one empty braid.
  if (n == 0) bounds_.pop_back();
  finish(counts);
}

Barber::Barber(const std::vector<uint32_t>& counts, const std::vector<int32_t>& order,
               const std::vector<int32_t>& braid_lengths) {
  const size_t n = counts.size();
  if (order.size() != n) refuse("the braid order does not list every dimension");
  std::vector<bool> seen(n, false);
  for (int32_t d : order) {
    if (d < 0 || static_cast<size_t>(d) >= n || seen[d])
      refuse("the braid order is not a permutation of the dimensions");
    seen[d] = true;
  }
  // A zero count would hide an oversized product and leave a zero stride to divide by.
  for (uint32_t c : counts)
    if (c == 0) refuse("a dimension has no values");
  if (braid_lengths.empty() && n > 0) refuse("no braids");
  bounds_.push_back(0);
  for (int32_t len : braid_lengths) {
    if (len < 1 || static_cast<uint64_t>(bounds_.back()) + static_cast<uint64_t>(len) > n)
      refuse("the braid lengths do not add up to the number of dimensions");
    uint64_t product = 1;
    for (int i = bounds_.back(); i < bounds_.back() + len; ++i) {
      product *= counts[order[i]];
      if (product > kKeyLimit) refuse("a braid's key space exceeds 32 bits");
    }
    bounds_.push_back(bounds_.back() + len);
  }
  if (static_cast<size_t>(bounds_.back()) != n) refuse("the braid lengths do not add up to the number of dimensions");
  order_ = order;
  finish(counts);
}

void Barber::finish(const std::vector<uint32_t>& counts) {
  const int n = static_cast<int>(order_.size());
  position_.assign(n, 0);
  strides_.assign(n, 0);
  for (int i = 0; i < n; ++i) position_[order_[i]] = i;
  for (int b = 0; b + 1 < static_cast<int>(bounds_.size()); ++b) {
    uint32_t product = 1;
    for (int i = bounds_[b]; i < bounds_[b + 1]; ++i) {
      // Cannot wrap: both constructors keep each braid's product within 32 bits.
      product *= counts[order_[i]];
      strides_[i] = product;
    }
  }
}

int Barber::braid_of(int d) const {
  const int place = position_[d];
  // The last bound that is not above the place.
  return static_cast<int>(std::upper_bound(bounds_.begin(), bounds_.end(), place) - bounds_.begin()) - 1;
}

std::pair<uint32_t, uint32_t> Barber::strides(int d) const {
  const int place = position_[d];
  const int b = braid_of(d);
  // A braid's first place has lower stride 1, whatever the braid before it reached. For counts
  // {10, 100000, 70000}, dimension 0 sits at place 2 and gets {70000, 700000}.
  const uint32_t lower = place == bounds_[b] ? 1u : strides_[place - 1];
  return {lower, strides_[place]};
}

}  // namespace VXOLAP
