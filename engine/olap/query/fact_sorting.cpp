/*
 * Turns a fact's values at sibling groups into ranks or a display order. Both start from one
 * scratch array of value and index pairs, sorted in place, so an object handles one family at a
 * time. The walk goes down the point and the axis together and orders each family through the
 * virtual order_children, where the rank variant places children by rank instead of sorting.
 */
#include "olap/query/fact_sorting.h"

#include <algorithm>
#include <cmath>

#include "olap/facts/fact_descriptor.h"
#include "olap/query/permutation.h"

namespace VXOLAP {

FactRanking::FactRanking(const FactDescriptor* descriptor, item_t* items)
    : Ranking(descriptor->number, items), descriptor(descriptor) {}

void FactRanking::order_items(Permutation* p, int32_t level, int32_t first, int32_t n) const {
  for (int32_t k = 0; k < n; ++k) items[k] = item_t{descriptor->value_at(DPoint(p, level, first + k)), k};
  // NaN would break the strict ordering std::sort needs, so non-finite values are moved behind
  // first and stay unsorted; equal values have no fixed order either.
  item_t* finite_end = std::partition(items, items + n, [](const item_t& i) { return std::isfinite(i.value); });
  std::sort(items, finite_end, [](const item_t& a, const item_t& b) { return a.value < b.value; });
}

void FactRanking::rank_range(Permutation* p, int32_t level, int32_t first, int32_t n, int32_t* ranks) const {
  order_items(p, level, first, n);
  // Inverts the order: values 5, NaN, 2 sort to indices 2, 0, 1, giving ranks 1, 2, 0.
  for (int32_t k = 0; k < n; ++k) ranks[first + items[k].index] = k;
}

void FactRanking::rank_children(const DPoint& parent, int32_t* ranks) const {
  auto [first, end] = parent.permutation->children(parent.level, parent.group);
  rank_range(parent.permutation, parent.level + 1, first, end - first, ranks);
}

FactSorting::FactSorting(const FactDescriptor* descriptor, int32_t capacity)
    : FactRanking(descriptor, nullptr), capacity_(std::max(capacity, 1)) {
  // Left unwritten: every item is written before it is read, and the capacity (the most children a level may
  // have, millions of cells) is usually far more than the largest family sorted, whose pages alone are touched.
  buffer_ = std::make_unique_for_overwrite<item_t[]>(capacity_);
  items = buffer_.get();
}

// Growing drops the old items, so call it before filling them.
void FactSorting::reserve(int32_t n) {
  if (n <= capacity_) return;
  buffer_ = std::make_unique_for_overwrite<item_t[]>(n);
  capacity_ = n;
  items = buffer_.get();
}

void FactSorting::order_children(const DPoint& parent, int32_t first, int32_t end, int32_t* out) {
  const int32_t n = end - first;
  reserve(n);
  order_items(parent.permutation, parent.level + 1, first, n);
  // items[k].index is the child's position; map it through the offsets the caller prepared.
  std::vector<int32_t> offsets(out, out + n);
  // Reads from the copy because out is overwritten: offsets 7, 8, 9 with order 2, 0, 1 become 9,
  // 7, 8.
  for (int32_t k = 0; k < n; ++k) out[k] = offsets[items[k].index];
}

void FactSorting::walk(const DPoint& P, const Group& G, int32_t* const* T) {
  Permutation* p = P.permutation;
  auto [fP, endP] = p->children(P.level, P.group);
  const int32_t nP = endP - fP;
  const int32_t fG = G.permutation->children(G.level, G.group).first;
  int32_t* O = T[0] + fG;
  if (T[1]) {
    // Descendants go first: O[k] still belongs to child k only until order_children permutes O.
    for (int32_t k = 0; k < nP; ++k)
      walk(DPoint(p, P.level + 1, fP + k), Group{G.permutation, G.level + 1, fG + O[k]}, T + 1);
  }
  order_children(P, fP, endP, O);
}

RankSorting::RankSorting(const RankDescriptor* descriptor, int32_t capacity)
    : FactSorting(descriptor, capacity), rank_(descriptor) {}

void RankSorting::order_children(const DPoint& parent, int32_t first, int32_t end, int32_t* out) {
  const int32_t n = end - first;
  reserve(n);
  for (int32_t k = 0; k < n; ++k) {
    const int r = rank_->rank_at(DPoint(parent.permutation, parent.level + 1, first + k), false);
    // Needs ranks to be distinct and within 0..n-1, as each is a slot.
    items[r].index = out[k];
  }
  const bool reversed = (rank_->flags & FactDescriptor::kDescending) != 0;
  for (int32_t j = 0; j < n; ++j) out[reversed ? n - 1 - j : j] = items[j].index;
}

}  // namespace VXOLAP
