// ViewAxis: one axis of a pivot table, the ordered list of visible positions (headings) that a permutation
// yields down to a chosen depth. Every position is one group: details first, then the total that sums them;
// the root group (the grand total) comes last.
//
// The axis keeps display flags per level and for the whole axis (Descending 1, NoTotals 2, NoGrandTotals 4),
// one collapsed bit per group, and an optional ordering of the groups by a fact's values at a point of the
// other axis. Layout is lazy; after one group is collapsed or expanded only that group's range is laid out
// again. The view owns its axes and rebuilds them when its slice changes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "nucla/bitarray.h"
#include "olap/query/permutation.h"

namespace VXOLAP {

// One visible position: level -1 is the grand total. Level and group are kept whole (no packing), so an axis
// addresses every group a permutation can hold.
struct AxisPosition {
  int32_t level;
  int32_t group;
  bool operator==(const AxisPosition& o) const { return level == o.level && group == o.group; }
};

// A reader's cursor over one axis position: the member numbers of the axis dimensions down to the level.
struct AxisSection {
  int mark = 0;
  Permutation* permutation = nullptr;
  int32_t level = -1;
  int32_t group = 0;
  std::vector<int32_t> values;

  // Fills `values` with the member numbers of the first level + 1 order dimensions of the group's first record.
  void fetch_values();
};

class ViewAxis {
 public:
  enum : uint32_t { Descending = 1, NoTotals = 2, NoGrandTotals = 4 };

  // Lays nothing out yet; depth is clamped to the permutation's order.
  ViewAxis(Permutation* p, int depth);
  ViewAxis(const ViewAxis&) = delete;
  ViewAxis& operator=(const ViewAxis&) = delete;

  // Takes a new permutation and depth. Collapsed bits survive for the leading levels whose dimensions did not
  // change, unless options bit 0 asks to forget them all. Any fact ordering is dropped.
  void rebuild(Permutation* p, int depth, int options);

  // The number of visible positions, laying out what is pending first.
  int position_count();
  // Raises `axis_index_out_of_range` "Axis index is out of range" unless 0 <= index < position_count().
  AxisPosition position(int index);
  // A cursor on position `index` (raising as position() does); its mark is the position's number from 1,
  // negative when the position's group is collapsed.
  AxisSection section(int index);

  // Collapses (or expands, or toggles) the ancestor at `level` of the group shown at `index`. Returns the
  // previous state; false without any change for a level below 0 or deeper than the shown position.
  bool squeeze(int index, int level, bool toggle, bool collapse);
  // Collapses or expands every group of `level` (-1: the root). Nothing for a level not on the axis.
  void squeeze_level(int level, bool collapse);
  // Whether group `group` of `level` is collapsed.
  bool is_collapsed(int level, int32_t group) const;

  // Return the previous axis flags / effective level flags / whether the dimension is on the axis.
  uint32_t set_flags(uint32_t bits, bool set);
  uint32_t set_level_flags(int level, uint32_t bits, bool set);
  bool set_dim_flags(int32_t dim, uint32_t bits, bool set);
  uint32_t effective_flags(int level) const;

  // Orders the axis by fact `fact` at point X of the other axis. X lies in a permutation whose order starts
  // with the other axis' dimensions down to X's level, followed by this axis' dimensions.
  void sort_by_fact(const DPoint& X, int fact);
  void reset_sorting();
  void invalidate();

  // The whole range of positions that group (level, group) occupies; (-1, -1) when it is not visible.
  std::pair<int, int> group_range(int level, int32_t group);

  Permutation* permutation() const { return permutation_.get(); }
  const std::vector<int32_t>& dims() const { return dims_; }
  int depth() const { return static_cast<int>(dims_.size()); }
  int max_level() const { return max_level_; }
  // Valid only while no layout is pending; position_count() lays out.
  int count() const { return count_; }
  int32_t counter() const { return counter_; }
  uint32_t flags() const { return flags_; }
  int sort_fact() const { return sort_fact_; }
  const std::vector<int32_t>& sort_point() const { return sort_point_; }

 private:
  int layout_group(int next, int remaining, int32_t level, int32_t group);
  int max_position_level(int first, int end) const;
  void identity_child_orders(int32_t level, int32_t group);
  void merge_child_orders(const DPoint& x, int32_t level, int32_t group);

  PermutationPtr permutation_;
  std::vector<int32_t> dims_;
  int capacity_ = 0;
  int max_level_ = -1;
  int count_ = -1;
  int dirty_first_ = -1;
  int dirty_end_ = -1;
  int dirty_level_ = -1;
  int32_t dirty_group_ = -1;
  std::vector<AxisPosition> positions_;
  uint32_t flags_ = 0;
  int32_t counter_ = 0;
  std::vector<uint32_t> level_flags_;       // by level + 1; entry 0 (the root) is never set
  std::vector<nucla::bitarray> collapsed_;  // by level + 1; entry 0 has the root's one bit
  int sort_fact_ = -1;
  std::vector<int32_t> sort_point_;
  std::vector<std::vector<int32_t>> sort_orders_;  // by level: child offsets in display order; empty = natural
};

}  // namespace VXOLAP
