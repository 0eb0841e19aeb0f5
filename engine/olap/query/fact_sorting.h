// Ordering the children of a group by a fact's value at each child: FactRanking turns the order into ranks (the
// rank fact caches them per level); FactSorting and RankSorting turn it into the display order of a view axis.
// In every order the finite values come first, ascending, and the non-finite ones after them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "olap/query/levels.h"

namespace VXOLAP {

class FactDescriptor;
class RankDescriptor;

class Ranking {
 public:
  struct item_t {
    double value;
    int32_t index;
  };

  // `items` has room for the largest number of children to be ordered; supplied by the user of the object.
  Ranking(int32_t fact, item_t* items) : fact(fact), items(items) {}
  virtual ~Ranking() = default;

  int32_t fact;
  item_t* items;
};

class FactRanking : public Ranking {
 public:
  FactRanking(const FactDescriptor* descriptor, item_t* items);

  // Writes the rank of every child of `parent` into ranks[child group number].
  void rank_children(const DPoint& parent, int32_t* ranks) const;
  // The same for the n groups from `first` on of level `level` of `p` (siblings of one parent).
  void rank_range(Permutation* p, int32_t level, int32_t first, int32_t n, int32_t* ranks) const;

  const FactDescriptor* descriptor;

 protected:
  // Fills items[0..n) with {value at child first + k, k} and orders them: finite ascending, then the rest.
  void order_items(Permutation* p, int32_t level, int32_t first, int32_t n) const;
};

// Display order of an axis by a plain fact. Owns its item buffer.
class FactSorting : public FactRanking {
 public:
  // `capacity`: the largest number of children expected; the buffer grows if more come.
  FactSorting(const FactDescriptor* descriptor, int32_t capacity);

  // Reorders out[0 .. end - first) by the fact's value at children [first, end) of `parent`; entries of out
  // past them stay as they are.
  virtual void order_children(const DPoint& parent, int32_t first, int32_t end, int32_t* out);

  // Orders the children of axis group G (and of all its descendants) by the values at point P and its
  // descendants. T[0] is the child-offset array of G's children's level (from G's first child on), T[1] the
  // next level's, ... ended by null.
  void walk(const DPoint& P, const Group& G, int32_t* const* T);

 protected:
  // Makes room for n items.
  void reserve(int32_t n);

 private:
  std::unique_ptr<item_t[]> buffer_;
  int32_t capacity_;
};

// Display order of an axis by a rank fact: the cached ranks decide, reversed for a descending rank.
class RankSorting : public FactSorting {
 public:
  RankSorting(const RankDescriptor* descriptor, int32_t capacity);
  void order_children(const DPoint& parent, int32_t first, int32_t end, int32_t* out) override;

 private:
  const RankDescriptor* rank_;
};

}  // namespace VXOLAP
