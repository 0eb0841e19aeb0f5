/*
 * Turns a point, a group at one level of a permutation, into its ancestors and its member
 * coordinates. A found point stores just its group number, so its coordinates are read by climbing
 * parent links; a point not found (negative group) keeps the tuple it was looked up with.
 */
#include <memory>

#include "olap/query/permutation.h"
#include "olap/store/errors.h"

namespace VXOLAP {

const std::vector<int32_t>& DPoint::no_tuple() {
  static const std::vector<int32_t> empty;
  return empty;
}

// A point whose group was found holds no tuple: no counted pointer to copy for each of the millions of points
// a walk over a level makes.
DPoint::DPoint() = default;

DPoint::DPoint(Permutation* p, int32_t level, int32_t group) : Group{p, level, group} {}

// The level is the tuple's length less one, so an empty tuple gives level -1, the root.
DPoint::DPoint(Permutation* p, const std::vector<int32_t>& t, int32_t group)
    : Group{p, static_cast<int32_t>(t.size()) - 1, group},
      coords_(group < 0 ? std::make_shared<const std::vector<int32_t>>(t) : nullptr) {}

// Here n = 0 means the parent: from level 2, n = 0 gives 1, n = 2 gives -1 (the root), and n = 3
// raises.
int32_t DPoint::ancestor_level(int n) const {
  if (level - n < 0) raise_olap_error(olap_code::root_has_no_parent);
  return level - n - 1;
}

int32_t DPoint::group_at_level(int32_t t) const {
  if (t < 0) return 0;
  int32_t x = group;
  // Group numbers are per level, so each step maps x from level i to i - 1; with t at or above
  // `level`, the group returns unchanged.
  for (int32_t i = level; i > t; --i) x = permutation->parent(i, x);
  return x;
}

int32_t DPoint::ancestor(int n) const {
  if (n < 0) return group;
  return group_at_level(ancestor_level(n));
}

// With order {2, 0}, members 7 and 4 and three dimensions, `out` becomes {7, 4} by level or {4,
// -1, 7} by dimension. Entries of `out` beyond m keep their old values.
std::vector<int32_t>& DPoint::get_coordinates(std::vector<int32_t>& out, bool by_dim) const {
  const size_t m = by_dim && permutation ? permutation->cube()->dim_count() : static_cast<size_t>(level + 1);
  std::fill_n(out.begin(), std::min(m, out.size()), -1);
  if (level < 0 || !permutation) return out;
  const std::vector<int32_t>& order = permutation->order();
  if (group < 0) {
    // Not found: the tuple that was looked for is all we know.
    const std::vector<int32_t>& t = tuple();
    for (size_t k = 0; k < t.size() && k < order.size(); ++k) {
      const size_t at = by_dim ? static_cast<size_t>(order[k]) : k;
      if (at < out.size()) out[at] = t[k];
    }
    return out;
  }
  int32_t x = group;
  for (int32_t k = level; k >= 0; --k) {
    if (static_cast<size_t>(k) < order.size()) {
      const size_t at = by_dim ? static_cast<size_t>(order[k]) : static_cast<size_t>(k);
      if (at < out.size()) out[at] = permutation->group_member(k, x);
    }
    if (k > 0) x = permutation->parent(k, x);
  }
  return out;
}

std::vector<int32_t> DPoint::coordinates(bool by_dim) const {
  const size_t m = by_dim && permutation ? permutation->cube()->dim_count() : static_cast<size_t>(level + 1);
  std::vector<int32_t> out(m, -1);
  get_coordinates(out, by_dim);
  return out;
}

}  // namespace VXOLAP
