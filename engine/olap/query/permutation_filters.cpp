// The dimension filters of a permutation: which cells are visible, and how a change of filter moves cells
// between the visible and the excluded part of the cell table.
//
// Invariants:
// - The cell table holds every cell of the permutation. Entries 0 .. view_length - 2 are the visible cells in
//   full-key order, entry view_length - 1 closes them (record-table index of one past the last run), and the
//   entries after it are the excluded cells. Levels and fact caches are built over the visible cells alone.
// - A filtered dimension is always a grouping dimension (a filter on another one first splits the cells by
//   it), so every record of a cell carries the same member of it: a cell is excluded exactly when one of its
//   members is set in that dimension's filter.
// - `excluded_order_` is not empty only while the excluded cells are sorted by that key; merging them back in
//   order then needs no sort.
// - The cell table may be shared with permutations derived from this one. It is made private
//   (Dimension::kUnshareAll) before cells are rearranged in place, or replaced by a new table; the record table
//   is copied before runs are split. Another permutation never sees this one's filters.
// - `remained_[d]`, when not empty, is the set of members of d in the visible records. A readmission or a
//   restructure drops every entry; a removal keeps only the changed dimension's entry, less the removed
//   members, since removing cells by their member of d takes exactly those members out of d.
#include <algorithm>
#include <iterator>

#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/permutation.h"
#include "olap/store/errors.h"

namespace VXOLAP {

void Permutation::check_dimension(int32_t d) const {
  if (d < 0 || static_cast<uint32_t>(d) >= cube_->dim_count()) raise_dimension_out_of_range(d);
}

nucla::bitarray Permutation::dim_filter(int32_t d) {
  check_dimension(d);
  if (filters_.size() <= static_cast<size_t>(d)) filters_.resize(d + 1);
  return filters_[d];
}

bool Permutation::is_dim_filtered(int32_t d) {
  check_dimension(d);
  return static_cast<size_t>(d) < filters_.size() && filters_[d].size() != 0;
}

bool Permutation::any_filter() const {
  return std::any_of(filters_.begin(), filters_.end(), [](const nucla::bitarray& b) { return b.size() != 0; });
}

std::pair<int, int> Permutation::set_dim_filter(int32_t d, const nucla::bitarray& bits) {
  const nucla::bitarray old = dim_filter(d);
  if (bits.size() != 0 && bits.size() != cube_->member_count(d)) raise_olap_error(olap_code::filter_length_mismatch);
  if (bits.any() && std::find(grouping_.begin(), grouping_.end(), d) == grouping_.end()) split_cells_by(d);
  const nucla::bitarray newly_excluded = old.size() ? bits - old : bits;
  const nucla::bitarray newly_allowed = bits.size() ? old - bits : old;
  // The members whose excluded cells stay out: all but the newly allowed ones. Empty when none is.
  nucla::bitarray staying_out;
  if (newly_allowed.any()) {
    staying_out = newly_allowed;
    staying_out.flip();
  }
  filters_[d] = bits.any() ? bits : nucla::bitarray();
  return apply_filter_change(d, newly_excluded, staying_out);
}

// A filter change moves the cells it excludes out of the visible run and merges the cells it readmits in, so the
// cells that stay visible keep their relative order: their sums are found again by walking both orders at once
// (a readmitted cell never matches the next kept anchor; anchors are unique to their cell).
Permutation::kept_cell_sums_t Permutation::keep_cell_sums(const big_vector<uint8_t>& leaving) const {
  kept_cell_sums_t kept;
  FactSet* set = factset();
  if (!set) return kept;
  const Dimension::FactData& caches = *cell_table_.facts;
  const int32_t visible = visible_cells();
  for (FactSet::iterator it = set->begin(); it != set->end(); ++it) {
    const Dimension::FactData::slot_t* slot = caches.slot(*it);
    if (!dynamic_cast<const BasicFact*>(set->registry()->fact(*it)) || !slot ||
        !(slot->flags & Dimension::FactData::kCached) || caches.is_column(*it) || !caches.current_values(*it))
      continue;
    kept.facts.push_back(*it);
    kept.values.emplace_back(caches.current_values(*it), caches.current_values(*it) + visible);
  }
  if (kept.facts.empty()) return kept;
  const GroupHeader* cells = cell_table_.view();
  kept.anchors.reserve(static_cast<size_t>(visible));
  for (int32_t cell = 0; cell < visible; ++cell)
    if (leaving.empty() || !leaving[cell]) kept.anchors.emplace_back(cells[cell].anchor, cell);
  return kept;
}

// The member test reads each cell's scattered anchor record once, for the sums kept and the cells moved out.
big_vector<uint8_t> Permutation::leaving_cells(int32_t d, const nucla::bitarray& newly_excluded, int& count) const {
  count = 0;
  big_vector<uint8_t> leaving;
  if (!newly_excluded.any()) return leaving;
  const int32_t* column = cube_->dim_column(d);
  const GroupHeader* cells = cell_table_.view();
  const int32_t visible = visible_cells();
  leaving.resize(static_cast<size_t>(visible));
  for (int32_t cell = 0; cell < visible; ++cell) {
    const bool out = newly_excluded.test(column[cells[cell].anchor]);
    leaving[cell] = out;
    count += out;
  }
  return leaving;
}

void Permutation::restore_cell_sums(const kept_cell_sums_t& kept) {
  if (kept.facts.empty()) return;
  const int32_t visible = visible_cells();
  big_vector<int32_t> origin(visible, -1);
  const GroupHeader* cells = cell_table_.view();
  size_t next = 0;
  for (int32_t cell = 0; cell < visible && next < kept.anchors.size(); ++cell)
    if (cells[cell].anchor == kept.anchors[next].first) origin[cell] = kept.anchors[next++].second;
  seed_cell_values(
      [&](int f, int32_t) -> const double* {
        const auto at = std::find(kept.facts.begin(), kept.facts.end(), f);
        return at == kept.facts.end() ? nullptr : kept.values[at - kept.facts.begin()].data();
      },
      origin.data());
}

std::pair<int, int> Permutation::apply_filter_change(int32_t d, const nucla::bitarray& newly_excluded,
                                                     const nucla::bitarray& staying_out) {
  int removed = 0, returned = 0;
  // Cells split by a new grouping dimension hold fewer records: nothing carries over then.
  int leaving_count = 0;
  const big_vector<uint8_t> leaving = leaving_cells(d, newly_excluded, leaving_count);
  const kept_cell_sums_t kept = restructured_ ? kept_cell_sums_t() : keep_cell_sums(leaving);
  if (leaving_count) removed = remove_cells(leaving, leaving_count);
  if (staying_out.size()) returned = readmit_cells(d, staying_out);
  if (removed || returned || restructured_) {
    merge_cells(removed, returned);
    reset_levels();
    count_groups(0);
    build_levels(-1);
    reset_fact_caches();
    if (!restructured_) restore_cell_sums(kept);
    restructured_ = false;
    sum_missing_cells();
  }
  if (returned) {
    remained_.clear();
  } else if (removed) {
    nucla::bitarray still_remaining;
    if (static_cast<size_t>(d) < remained_.size() && remained_[d].size()) {
      still_remaining = remained_[d];
      still_remaining -= newly_excluded;
    }
    remained_.clear();
    if (still_remaining.size()) {
      remained_.resize(d + 1);
      remained_[d] = still_remaining;
    }
  }
  return {removed, returned};
}

bool Permutation::excluded(int32_t record,
                           const std::vector<std::pair<const nucla::bitarray*, const int32_t*>>& tests) const {
  for (const auto& [bits, column] : tests)
    if (bits->test(column[record])) return true;
  return false;
}

// Moves the `count` visible cells flagged in `leaving` behind the kept ones, both runs in their order.
int Permutation::remove_cells(const big_vector<uint8_t>& leaving, int count) {
  // Never rearrange a table another permutation still reads.
  cell_table_.unshare(Dimension::kUnshareAll);
  GroupHeader* cells = cell_table_.view();
  const int32_t visible = visible_cells();
  big_vector<GroupHeader> out;
  out.reserve(static_cast<size_t>(count));
  int32_t kept = 0;
  for (int32_t cell = 0; cell < visible; ++cell) {
    if (leaving[cell])
      out.push_back(cells[cell]);
    else
      cells[kept++] = cells[cell];
  }
  std::copy(out.begin(), out.end(), cells + kept);
  return count;
}

// Moves the excluded cells that no filter holds out any more to the end of the table, both runs in their order.
int Permutation::readmit_cells(int32_t d, const nucla::bitarray& staying_out) {
  std::vector<std::pair<const nucla::bitarray*, const int32_t*>> tests{{&staying_out, cube_->dim_column(d)}};
  for (size_t e = 0; e < filters_.size(); ++e)
    if (static_cast<int32_t>(e) != d && filters_[e].size()) tests.emplace_back(&filters_[e], cube_->dim_column(e));
  const auto still_out = [&](const GroupHeader& cell) { return excluded(cell.anchor, tests); };
  GroupHeader* first = cell_table_.view() + cell_table_.view_length();
  GroupHeader* last = cell_table_.groups->storage.data() + cell_table_.groups->storage.size();
  const int count =
      static_cast<int>(std::count_if(first, last, [&](const GroupHeader& cell) { return !still_out(cell); }));
  if (count == 0) return 0;
  cell_table_.unshare(Dimension::kUnshareAll);
  first = cell_table_.view() + cell_table_.view_length();
  last = cell_table_.groups->storage.data() + cell_table_.groups->storage.size();
  std::stable_partition(first, last, still_out);
  return count;
}

// The table after remove_cells and readmit_cells reads: kept visible cells, `removed` cells, the closing entry,
// the cells that stay excluded, `returned` cells. Rebuilds it as: kept and returned cells merged in full-key
// order, the closing entry, then every excluded cell (in order too when that costs no sort).
void Permutation::merge_cells(int removed, int returned) {
  const big_vector<GroupHeader>& storage = cell_table_.groups->storage;
  const int32_t view_length = cell_table_.view_length();
  const int32_t excluded_before = static_cast<int32_t>(storage.size()) - view_length;
  const std::vector<int32_t> key = full_key();
  const bool excluded_sorted = !excluded_order_.empty() && excluded_order_ == key;
  const dimension_keys_t keys = dimension_keys(*cube_, key);
  const auto less = [&](const GroupHeader& x, const GroupHeader& y) { return records_less(keys, x.anchor, y.anchor); };

  auto kept_first = storage.begin(), kept_last = storage.begin() + (view_length - 1 - removed);
  auto removed_first = kept_last, removed_last = storage.begin() + (view_length - 1);
  auto older_first = storage.begin() + view_length;
  auto older_last = storage.begin() + (view_length + excluded_before - returned);
  std::vector<GroupHeader> returned_cells(older_last, storage.end());
  // Sorted excluded cells stay sorted through a stable partition.
  if (returned > 0 && !excluded_sorted) std::sort(returned_cells.begin(), returned_cells.end(), less);

  big_vector<GroupHeader> table;
  table.reserve(storage.size());
  std::merge(kept_first, kept_last, returned_cells.begin(), returned_cells.end(), std::back_inserter(table), less);
  const int32_t cells = static_cast<int32_t>(table.size());
  table.push_back(GroupHeader{-(cells + 1), cells});
  if (excluded_sorted) {
    std::merge(older_first, older_last, removed_first, removed_last, std::back_inserter(table), less);
  } else {
    table.insert(table.end(), removed_first, removed_last);
    table.insert(table.end(), older_first, older_last);
  }
  const int32_t excluded_after = static_cast<int32_t>(table.size()) - cells - 1;

  auto groups = std::make_shared<Dimension::GroupData>(-1);
  groups->storage = std::move(table);
  groups->view_length = cells + 1;
  groups->record_addressed = true;
  cell_table_.groups = groups;
  cell_table_.unshare(Dimension::kUnshareCaches);
  // Removed cells come from the visible ones, which are in key order: alone, they are sorted too.
  if (excluded_sorted || (excluded_after > 0 && excluded_after == removed))
    excluded_order_ = key;
  else
    excluded_order_.clear();
}

void Permutation::reset_levels() {
  std::fill(counts_.begin(), counts_.end(), 0);
  levels_.assign(order_.size() + 3, Dimension());
}

void Permutation::reset_fact_caches() {
  for (Dimension* table : {&cell_table_, &record_table_}) {
    table->facts->clear();
    table->facts->group_count = table->view_length() - 1;
  }
  for (Dimension& level : levels_) {
    level.facts->clear();
    level.facts->group_count = level.view_length() - 1;
  }
  if (!factset()) return;
  for (FactSet::iterator it = factset()->begin(); it != factset()->end(); ++it) set_up_fact(*it);
}

void Permutation::split_cells_by(int32_t d) {
  const int32_t* column = cube_->dim_column(d);
  // A private record table: the runs are reordered and cut, and other permutations keep theirs.
  Dimension records;
  records.cube = cube_;
  records.dimension = -2;
  records.groups = std::make_shared<Dimension::GroupData>(*record_table_.groups, true);
  // Each record-table run starts with an entry whose start is -(run length + 1); the others hold -1.
  GroupHeader* entries = records.view();
  const big_vector<GroupHeader>& old_cells = cell_table_.groups->storage;
  const int32_t closing = cell_table_.view_length() - 1;
  std::vector<GroupHeader> visible, hidden;
  bool one_record_each = true;
  for (int32_t cell = 0; cell < static_cast<int32_t>(old_cells.size()); ++cell) {
    if (cell == closing) continue;
    const int32_t first = start_index(old_cells[cell]);
    const int32_t end = first + start_index(entries[first]);
    std::stable_sort(entries + first, entries + end,
                     [&](const GroupHeader& x, const GroupHeader& y) { return column[x.anchor] < column[y.anchor]; });
    std::vector<GroupHeader>& out = cell < closing ? visible : hidden;
    int32_t run = first;
    for (int32_t i = first; i <= end; ++i) {
      if (i < end && column[entries[i].anchor] == column[entries[run].anchor]) {
        entries[i].start = -1;
        continue;
      }
      entries[run].start = -(i - run + 1);
      out.push_back(GroupHeader{-(run + 1), entries[run].anchor});
      one_record_each = one_record_each && i - run == 1;
      run = i;
    }
  }
  records.facts = std::make_shared<Dimension::FactData>(records.view_length() - 1, true, cube_->record_count());
  record_table_ = records;
  grouping_.push_back(d);
  const std::vector<int32_t> key = full_key();
  sort_entries(visible.data(), visible.data() + visible.size(), key);
  sort_entries(hidden.data(), hidden.data() + hidden.size(), key);
  const int32_t cells = static_cast<int32_t>(visible.size());
  auto groups = std::make_shared<Dimension::GroupData>(-1);
  groups->storage.assign(visible.begin(), visible.end());
  groups->storage.push_back(GroupHeader{-(cells + 1), cells});
  groups->storage.insert(groups->storage.end(), hidden.begin(), hidden.end());
  groups->view_length = cells + 1;
  groups->record_addressed = true;
  cell_table_.groups = groups;
  cell_table_.facts = std::make_shared<Dimension::FactData>(cells, one_record_each, cube_->record_count());
  cell_count = cells + static_cast<int32_t>(hidden.size());
  excluded_order_ = hidden.empty() ? std::vector<int32_t>() : key;
  restructured_ = true;
}

nucla::bitarray Permutation::remained_values(int32_t d) {
  const int32_t count = cube_->member_count(d);
  if (!any_filter()) return nucla::bitarray(count, true);
  nucla::bitarray bits(count);
  const int32_t* column = cube_->dim_column(d);
  const int32_t visible = visible_cells();
  const GroupHeader* cells = cell_table_.view();
  if (std::find(grouping_.begin(), grouping_.end(), d) != grouping_.end()) {
    for (int32_t cell = 0; cell < visible; ++cell) bits.set(column[cells[cell].anchor]);
  } else {
    // Records of one cell may differ in a dimension outside the grouping.
    const GroupHeader* records = record_table_.view();
    for (int32_t cell = 0; cell < visible; ++cell) {
      const int32_t first = start_index(cells[cell]);
      for (int32_t i = first; i < first + start_index(records[first]); ++i) bits.set(column[records[i].anchor]);
    }
  }
  return bits;
}

nucla::bitarray Permutation::dim_values(int32_t d, int m) {
  check_dimension(d);
  const int sets = m & kAllValues;
  const int32_t count = cube_->member_count(d);
  // The three sets partition the members: a combination of two is the complement of the third.
  if (sets > kAbsentValues || sets == (kRemainedValues | kExcludedValues)) {
    nucla::bitarray complement = dim_values(d, kAllValues - sets);
    complement.flip();
    return complement;
  }
  switch (sets) {
    case 0: return nucla::bitarray(count);
    case kExcludedValues: return is_dim_filtered(d) ? filters_[d] : nucla::bitarray(count);
    default: {  // kRemainedValues or kAbsentValues
      if (remained_.size() <= static_cast<size_t>(d)) remained_.resize(d + 1);
      if (remained_[d].size() == 0) remained_[d] = remained_values(d);
      nucla::bitarray members = remained_[d];
      if (sets == kAbsentValues) {
        if (is_dim_filtered(d)) members |= filters_[d];
        members.flip();
      }
      return members;
    }
  }
}

}  // namespace VXOLAP
