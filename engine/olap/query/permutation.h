// Permutation: the records of a cube (of one FactSet) sorted by a dimension order and grouped level by level,
// with the fact caches of every group. Level k groups by order[k]; below the last level lie the cells (runs of
// records equal in every grouping dimension) and below them the records.
//
// The level vector holds the root at position 0, level k at k + 1, then the cell table and the record table.
// When the deepest level has one group per cell the cell table serves as that level (merged layout, n + 2
// positions). Readers take level L at position L + 1 and the records at the last position.
//
// Three ways to make one: from scratch (sorts every record), derived from another permutation (shares the
// levels of the common leading run of the orders) and cut out of one group of another permutation. Cells that
// agree on the order's dimensions stay in the order of the remaining grouping dimensions (ascending by
// dimension number), so no value depends on how a permutation was reached.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "nucla/bitarray.h"
#include "nucla/refcount.h"
#include "nucla/timers.h"
#include "olap/facts/fact_set.h"
#include "olap/query/levels.h"

namespace VXOLAP {

class Slice;

class Permutation : public nucla::PTRefCountImp<nucla::PInterlockedCounter>, public FactSet::Client {
 public:
  // From scratch: every record of the fact set's cube. Raises
  // `permutation_length_out_of_range`/`invalid_dimension_number`/`duplicate_dimension_number` for a bad grouping or
  // order (grouping checked first) and `bad_permutation_order` for an order dimension outside the grouping.
  Permutation(FactSet* facts, const std::vector<int32_t>& order, const std::vector<int32_t>& grouping,
              int grouped_levels);
  // Derived from `source`: same fact set, grouping, records and filters; reuses the levels of the common
  // leading run of the two orders. The source is never changed.
  Permutation(Permutation* source, const std::vector<int32_t>& order, int grouped_levels);
  // Cut out of group `g` of another permutation: only that group's cells, no filters, no timing.
  // REQUIRES: g lies above its permutation's cells.
  Permutation(const Group& g, const std::vector<int32_t>& order, int grouped_levels);
  ~Permutation() override;

  // The group at level t.size() - 1 whose value indices along the order are t; 0 for an empty tuple; negative
  // when there is none. Raises `tuple_too_long` for a tuple longer than the order.
  int32_t find_group(const std::vector<int32_t>& t) const;
  // by_dim: t holds one value index per cube dimension (-1 = not given); the point is made for the leading
  // order dimensions that are given.
  DPoint point(const std::vector<int32_t>& t, bool by_dim);

  void facts_changed(bool added, FactSet::iterator first, FactSet::iterator last) override;

  // The cache entry of fact f at (level, group). `column` is true when the entry is the cube's own fact
  // column, which always counts as computed. Raises `fact_out_of_range` when f has no slot (is not in use).
  struct slot_ref {
    double* entry;
    bool column;
  };
  slot_ref value_slot(int32_t level, int32_t group, int f);

  // Filters (one per cube dimension; a set bit excludes that member). Returns (cells removed, cells returned).
  // An empty or all-clear bitarray removes the filter. A filter on a dimension outside the grouping first
  // splits every cell by that dimension (which joins the grouping), so that it hides exactly the records that
  // carry an excluded member. Raises `dimension_out_of_range` for a bad dimension and `filter_length_mismatch` for a
  // filter whose length is not the dimension's member count.
  std::pair<int, int> set_dim_filter(int32_t d, const nucla::bitarray& bits);
  nucla::bitarray dim_filter(int32_t d);
  bool is_dim_filtered(int32_t d);
  bool any_filter() const;
  // The members of dimension d in the sets that mode m (low 3 bits) combines: kRemainedValues (members of the
  // visible records), kExcludedValues (members a filter excludes), kAbsentValues (members of no record here).
  // kAllValues - m is the complement of m; 0 is the empty set.
  enum ValueSets : int { kRemainedValues = 1, kExcludedValues = 2, kAbsentValues = 4, kAllValues = 7 };
  nucla::bitarray dim_values(int32_t d, int m);
  nucla::bitarray remained_values(int32_t d);

  // Structure.
  HyperCube* cube() const { return cube_; }
  const std::vector<int32_t>& order() const { return order_; }
  const std::vector<int32_t>& grouping() const { return grouping_; }
  const std::vector<int32_t>& group_counts() const { return counts_; }
  const std::vector<Dimension>& levels() const { return levels_; }
  const Dimension* level(int32_t l) const { return &levels_[l + 1]; }
  // Cube dimension of level l: -1 root (and the cell level), -2 records.
  int level_dimension(int32_t l) const { return levels_[l + 1].dimension; }
  int32_t records_level() const { return static_cast<int32_t>(levels_.size()) - 2; }
  int32_t cell_level() const { return records_level() - 1; }
  int32_t visible_cells() const { return cell_table_.view_length() - 1; }
  const Dimension& cell_table() const { return cell_table_; }
  const Dimension& record_table() const { return record_table_; }
  // The cube record of the first record of group g of level l.
  int32_t first_record(int32_t l, int32_t g) const;
  // The member of level l's dimension that group g of level l stands for. REQUIRES: 0 <= l < order length.
  int32_t group_member(int32_t l, int32_t g) const {
    const int32_t* members = members_for_lookup(l);
    return members ? members[g] : read_member(l, g);
  }
  // The records below group g of level l, as record-table indices, visible cells only.
  template <class F>
  void for_each_record(int32_t l, int32_t g, F&& f) const;
  // The children of group g of level l: [first, end) on level l + 1.
  std::pair<int32_t, int32_t> children(int32_t l, int32_t g) const;
  // The group of level l - 1 holding group g of level l. REQUIRES: l >= 0.
  int32_t parent(int32_t l, int32_t g) const;
  FactSet* fact_set() const { return factset(); }
  // The number of distinct keys a permutation derived from this one for `order` sorts its cells by, within
  // the groups of the orders' common leading run (1: the cells are in order already). For choosing a source.
  double derived_sort_space(const std::vector<int32_t>& order) const;

  nucla::PCPUTimer timer;
  double sort_time = 0;
  double dim_time = 0;
  Slice* owning_slice = nullptr;
  int32_t cell_count = 0;
  int32_t deepest_grouped_level = -1;

 private:
  // The order followed by the other grouping dimensions, ascending.
  std::vector<int32_t> full_key() const { return full_key_of(order_); }
  std::vector<int32_t> full_key_of(const std::vector<int32_t>& order) const;
  // The part of the full key of `order` that a permutation derived from this one sorts its cells by.
  std::vector<int32_t> derived_sort_key(const std::vector<int32_t>& order) const;
  void check_dims(const std::vector<int32_t>& order) const;
  // Stable; `origin`, when given, receives the position each entry came from. `source`, when given, holds the
  // entries, which are written to [first, last) in order.
  void sort_entries(GroupHeader* first, GroupHeader* last, const std::vector<int32_t>& key,
                    big_vector<int32_t>* origin = nullptr, const uint64_t* record_keys = nullptr,
                    const GroupHeader* source = nullptr) const;
  void build_cells_from_records();
  void make_cell_table(const std::vector<int32_t>& firsts);
  // Writes the cell level's entries of the cached basic facts in use from arrays of cell sums: `sums(fact,
  // column)` gives the array (null: leave the fact to be computed on demand), read at origin[c] for cell c
  // when origin is given (a negative origin leaves that cell to be computed).
  void seed_cell_values(const std::function<const double*(int, int32_t)>& sums, const int32_t* origin);
  // Returns, for every visible cell, the source cell it was.
  big_vector<int32_t> rebuild_cells_derived(const Permutation& source, int common);
  // Fills the cell level's entries of the cached basic facts in use (or of fact f alone) that hold no sum yet,
  // each summed over its cell's records: every total above then adds up cells instead of records.
  void sum_missing_cells();
  void sum_missing_cells(const std::vector<int>& facts);
  void count_groups(int first_level);
  void build_levels(int first_level);
  void set_up_fact(int f);
  void attach(FactSet* set);

  // Filters.
  // The cell-level entries of the cached basic facts by cell anchor (ascending), kept across a filter change:
  // cells keep their records while a filter moves them, so their sums stay valid.
  // The sums of the visible cells that a filter change keeps visible: (anchor, index into each value array) in
  // cell order, which the change keeps for them.
  struct kept_cell_sums_t {
    big_vector<std::pair<int32_t, int32_t>> anchors;
    std::vector<int> facts;
    std::vector<big_vector<double>> values;
  };
  // `leaving`: one flag per visible cell, set for the cells the change takes out (empty when it takes none).
  kept_cell_sums_t keep_cell_sums(const big_vector<uint8_t>& leaving) const;
  big_vector<uint8_t> leaving_cells(int32_t d, const nucla::bitarray& newly_excluded, int& count) const;
  void restore_cell_sums(const kept_cell_sums_t& kept);
  std::pair<int, int> apply_filter_change(int32_t d, const nucla::bitarray& X, const nucla::bitarray& A);
  int remove_cells(const big_vector<uint8_t>& leaving, int count);
  int readmit_cells(int32_t d, const nucla::bitarray& A);
  void merge_cells(int removed, int returned);
  void reset_levels();
  void reset_fact_caches();
  // Splits every cell by the members of dimension d, which joins the grouping.
  void split_cells_by(int32_t d);
  void check_dimension(int32_t d) const;
  bool excluded(int32_t record, const std::vector<std::pair<const nucla::bitarray*, const int32_t*>>& tests) const;

  HyperCube* cube_ = nullptr;
  std::vector<int32_t> order_;
  std::vector<int32_t> counts_;
  // Between count_groups and build_levels: for every visible cell after the first, the first order level on
  // which it differs from the cell before.
  big_vector<uint8_t> steps_;
  std::vector<int32_t> grouping_;
  Dimension record_table_;
  Dimension cell_table_;
  std::vector<Dimension> levels_;
  std::vector<nucla::bitarray> filters_;
  std::vector<int32_t> excluded_order_;  // the key the excluded cells are sorted by; empty when unsorted
  std::vector<nucla::bitarray> remained_;
  bool restructured_ = false;
  bool built_ = false;  // the constructor has attached the fact set: facts coming into use are summed at once
  // Per level, the member of every group, made once the lookups on the level have cost about as much as making
  // it (a small level at once): lookups then search a plain array instead of following each group to its first
  // record, while the few lookups of a view's visible cells on a level of millions of groups do not pay for
  // reading all of them.
  const int32_t* members_for_lookup(int32_t l) const {
    if (static_cast<size_t>(l) < level_members_.size() &&
        static_cast<int32_t>(level_members_[l].size()) == levels_[l + 1].view_length() - 1)
      return level_members_[l].data();
    return count_member_lookup(l);
  }
  const int32_t* count_member_lookup(int32_t l) const;
  int32_t read_member(int32_t l, int32_t g) const { return cube_->dim_column(order_[l])[first_record(l, g)]; }
  const std::vector<int32_t>& make_level_members(int32_t l) const;
  mutable std::vector<std::vector<int32_t>> level_members_;
  mutable std::vector<int64_t> member_lookups_;  // per level, lookups made without its members array
  std::vector<int32_t> point_tuple_;             // scratch of point()
};

using PermutationPtr = nucla::PTDirectSmartPtr<Permutation>;

template <class F>
void Permutation::for_each_record(int32_t l, int32_t g, F&& f) const {
  const int32_t R = records_level();
  if (l >= R) {
    f(g);
    return;
  }
  const int32_t C = cell_level();
  int32_t first = g, end = g + 1;
  if (l < C) {
    first = first_descendant(level(l), g, C - l - 1);
    end = descendants_end(level(l), g, C - l - 1);
  }
  const GroupHeader* cells = level(C)->view();
  const GroupHeader* records = level(R)->view();
  for (int32_t c = first; c < end; ++c) {
    const int32_t s = start_index(cells[c]);
    const int32_t n = start_index(records[s]);
    for (int32_t i = s; i < s + n; ++i) f(i);
  }
}

}  // namespace VXOLAP
