// Numbers the distinct values of a column: members are the distinct values in ascending order, and every
// record gets the number of its value's member. Equal values are found by hash first, so only the distinct
// values are sorted: O(n) over the records plus O(u log u) over the u members.
//
// A policy gives hash(a), equal(a, b) and less(a, b) over element addresses; `less` must be a strict weak
// ordering whose equivalence is `equal`, and `hash` must agree with `equal`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "olap/store/comparators.h"
#include "olap/store/group_table.h"

namespace VXOLAP {

// Typed values of T, with the same semantics as ScalarDataComparator<T>, without a virtual call.
template <class T>
struct typed_policy {
  using tr = scalar_traits<T>;
  uint32_t hash(const void* a) const { return tr::hash(tr::load(a)); }
  bool equal(const void* a, const void* b) const { return tr::equal(tr::load(a), tr::load(b)); }
  bool less(const void* a, const void* b) const { return tr::less(tr::load(a), tr::load(b)); }
};

// Any comparator (char and byte arrays).
struct comparator_policy {
  const DataComparator& c;
  uint32_t hash(const void* a) const { return c.hash(a); }
  bool equal(const void* a, const void* b) const { return c.equal(a, b); }
  bool less(const void* a, const void* b) const { return c.less(a, b); }
};

// Fills keys[0..n) and returns the address of one representative element per member, in member order.
// `at(i)` is the address of record i's element.
template <class Policy, class At>
std::vector<const void*> number_members(uint32_t n, At&& at, const Policy& p, int32_t* keys) {
  // 1. Provisional numbers in order of first appearance.
  std::vector<const void*> reps;
  GroupTable seen;
  for (uint32_t r = 0; r < n; ++r) {
    const void* v = at(r);
    uint32_t next = uint32_t(reps.size());
    uint32_t id = seen.find_or_insert(next, p.hash(v), [&](uint32_t id, uint32_t) { return p.equal(reps[id], v); });
    if (id == next) reps.push_back(v);
    keys[r] = int32_t(id);
  }
  // 2. Sort the distinct values and renumber.
  std::vector<uint32_t> order(reps.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return p.less(reps[a], reps[b]); });
  std::vector<int32_t> rank(reps.size());
  std::vector<const void*> sorted(reps.size());
  for (uint32_t m = 0; m < order.size(); ++m) {
    rank[order[m]] = int32_t(m);
    sorted[m] = reps[order[m]];
  }
  for (uint32_t r = 0; r < n; ++r) keys[r] = rank[uint32_t(keys[r])];
  return sorted;
}

}  // namespace VXOLAP
