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
  if (bits.size() != 0 && bits.size() != cube_->member_count(d))
    throw olap_error<std::invalid_argument>(
        0x10007, "Filter length is not equal to the number of unique values in the dimension");
  if (bits.any() && std::find(grouping_.begin(), grouping_.end(), d) == grouping_.end()) split_cells_by(d);
  const nucla::bitarray X = old.size() ? bits - old : bits;
  const nucla::bitarray Y = bits.size() ? old - bits : old;
  nucla::bitarray A;
  if (Y.any()) {
    A = Y;
    A.flip();
  }
  filters_[d] = bits.any() ? bits : nucla::bitarray();
  return apply_filter_change(d, X, A);
}

Permutation::kept_cell_sums_t Permutation::keep_cell_sums() const {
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
  for (int32_t cell = 0; cell < visible; ++cell) kept.anchors.emplace_back(cells[cell].anchor, cell);
  std::sort(kept.anchors.begin(), kept.anchors.end());
  return kept;
}

void Permutation::restore_cell_sums(const kept_cell_sums_t& kept) {
  if (kept.facts.empty()) return;
  const int32_t visible = visible_cells();
  std::vector<int32_t> origin(visible, -1);
  const GroupHeader* cells = cell_table_.view();
  for (int32_t cell = 0; cell < visible; ++cell) {
    const auto at = std::lower_bound(kept.anchors.begin(), kept.anchors.end(), std::make_pair(cells[cell].anchor, 0));
    if (at != kept.anchors.end() && at->first == cells[cell].anchor) origin[cell] = at->second;
  }
  seed_cell_values(
      [&](int f, int32_t) -> const double* {
        const auto at = std::find(kept.facts.begin(), kept.facts.end(), f);
        return at == kept.facts.end() ? nullptr : kept.values[at - kept.facts.begin()].data();
      },
      origin.data());
}

std::pair<int, int> Permutation::apply_filter_change(int32_t d, const nucla::bitarray& X, const nucla::bitarray& A) {
  int removed = 0, returned = 0;
  // Cells split by a new grouping dimension hold fewer records: nothing carries over then.
  const kept_cell_sums_t kept = restructured_ ? kept_cell_sums_t() : keep_cell_sums();
  if (X.any()) removed = remove_cells(d, X);
  if (A.size()) returned = readmit_cells(d, A);
  if (removed || returned || restructured_) {
    merge_cells(removed, returned);
    reset_levels();
    count_groups(0);
    build_levels(-1);
    reset_fact_caches();
    if (!restructured_) restore_cell_sums(kept);
    restructured_ = false;
  }
  if (returned) {
    remained_.clear();
  } else if (removed) {
    nucla::bitarray keep;
    if (static_cast<size_t>(d) < remained_.size() && remained_[d].size()) {
      keep = remained_[d];
      keep -= X;
    }
    remained_.clear();
    if (keep.size()) {
      remained_.resize(d + 1);
      remained_[d] = keep;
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

int Permutation::remove_cells(int32_t d, const nucla::bitarray& X) {
  const int32_t* column = cube_->dim_column(d);
  const auto hit = [&](const GroupHeader& c) { return X.test(column[c.anchor]); };
  const int32_t V = visible_cells();
  const int count = static_cast<int>(std::count_if(cell_table_.view(), cell_table_.view() + V, hit));
  if (count == 0) return 0;
  // Never rearrange a table another permutation still reads.
  cell_table_.unshare(7);
  std::stable_partition(cell_table_.view(), cell_table_.view() + V, [&](const GroupHeader& c) { return !hit(c); });
  return count;
}

int Permutation::readmit_cells(int32_t d, const nucla::bitarray& A) {
  std::vector<std::pair<const nucla::bitarray*, const int32_t*>> tests{{&A, cube_->dim_column(d)}};
  for (size_t e = 0; e < filters_.size(); ++e)
    if (static_cast<int32_t>(e) != d && filters_[e].size()) tests.emplace_back(&filters_[e], cube_->dim_column(e));
  const auto still_out = [&](const GroupHeader& c) { return excluded(c.anchor, tests); };
  GroupHeader* first = cell_table_.view() + cell_table_.view_length();
  GroupHeader* last = cell_table_.groups->storage.data() + cell_table_.groups->storage.size();
  const int count = static_cast<int>(std::count_if(first, last, [&](const GroupHeader& c) { return !still_out(c); }));
  if (count == 0) return 0;
  cell_table_.unshare(7);
  first = cell_table_.view() + cell_table_.view_length();
  last = cell_table_.groups->storage.data() + cell_table_.groups->storage.size();
  std::stable_partition(first, last, still_out);
  return count;
}

void Permutation::merge_cells(int a, int b) {
  const std::vector<GroupHeader>& storage = cell_table_.groups->storage;
  const int32_t v = cell_table_.view_length();
  const int32_t E = static_cast<int32_t>(storage.size()) - v;
  const std::vector<int32_t> key = full_key();
  const bool s = !excluded_order_.empty() && excluded_order_ == key;
  const dimension_keys_t keys = dimension_keys(*cube_, key);
  const auto less = [&](const GroupHeader& x, const GroupHeader& y) { return records_less(keys, x.anchor, y.anchor); };

  auto kept_first = storage.begin(), kept_last = storage.begin() + (v - 1 - a);
  auto removed_first = kept_last, removed_last = storage.begin() + (v - 1);
  auto older_first = storage.begin() + v, older_last = storage.begin() + (v + E - b);
  std::vector<GroupHeader> returned(older_last, storage.end());
  if (b > 0 && !s) std::sort(returned.begin(), returned.end(), less);

  std::vector<GroupHeader> table;
  table.reserve(storage.size());
  std::merge(kept_first, kept_last, returned.begin(), returned.end(), std::back_inserter(table), less);
  const int32_t cells = static_cast<int32_t>(table.size());
  table.push_back(GroupHeader{-(cells + 1), cells});
  if (s) {
    std::merge(older_first, older_last, removed_first, removed_last, std::back_inserter(table), less);
  } else {
    table.insert(table.end(), removed_first, removed_last);
    table.insert(table.end(), older_first, older_last);
  }
  const int32_t l = static_cast<int32_t>(table.size()) - cells - 1;

  auto groups = std::make_shared<Dimension::GroupData>(-1);
  groups->storage = std::move(table);
  groups->view_length = cells + 1;
  groups->record_addressed = true;
  cell_table_.groups = groups;
  cell_table_.unshare(1);
  if (s || (l > 0 && l == a)) excluded_order_ = key;
  else excluded_order_.clear();
}

void Permutation::reset_levels() {
  std::fill(counts_.begin(), counts_.end(), 0);
  levels_.assign(order_.size() + 3, Dimension());
}

void Permutation::reset_fact_caches() {
  for (Dimension* D : {&cell_table_, &record_table_}) {
    D->facts->clear();
    D->facts->group_count = D->view_length() - 1;
  }
  for (Dimension& D : levels_) {
    D.facts->clear();
    D.facts->group_count = D.view_length() - 1;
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
  GroupHeader* r = records.view();
  const std::vector<GroupHeader>& old_cells = cell_table_.groups->storage;
  const int32_t v = cell_table_.view_length();
  std::vector<GroupHeader> visible, hidden;
  bool one_record_each = true;
  for (int32_t c = 0; c < static_cast<int32_t>(old_cells.size()); ++c) {
    if (c == v - 1) continue;  // the closing entry
    const int32_t s = start_index(old_cells[c]);
    const int32_t n = start_index(r[s]);
    std::stable_sort(r + s, r + s + n, [&](const GroupHeader& x, const GroupHeader& y) {
      return column[x.anchor] < column[y.anchor];
    });
    std::vector<GroupHeader>& out = c < v - 1 ? visible : hidden;
    int32_t run = s;
    for (int32_t i = s; i <= s + n; ++i) {
      if (i < s + n && column[r[i].anchor] == column[r[run].anchor]) {
        r[i].start = -1;
        continue;
      }
      r[run].start = -(i - run + 1);
      out.push_back(GroupHeader{-(run + 1), r[run].anchor});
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
  groups->storage = visible;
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
  const int32_t V = visible_cells();
  const GroupHeader* cells = cell_table_.view();
  if (std::find(grouping_.begin(), grouping_.end(), d) != grouping_.end()) {
    for (int32_t c = 0; c < V; ++c) bits.set(column[cells[c].anchor]);
  } else {
    // Records of one cell may differ in a dimension outside the grouping.
    const GroupHeader* records = record_table_.view();
    for (int32_t c = 0; c < V; ++c) {
      const int32_t s = start_index(cells[c]);
      for (int32_t i = s; i < s + start_index(records[s]); ++i) bits.set(column[records[i].anchor]);
    }
  }
  return bits;
}

nucla::bitarray Permutation::dim_values(int32_t d, int m) {
  check_dimension(d);
  m &= 7;
  const int32_t count = cube_->member_count(d);
  if (m > 4 || m == 3) {
    nucla::bitarray b = dim_values(d, 7 - m);
    b.flip();
    return b;
  }
  switch (m) {
    case 0:
      return nucla::bitarray(count);
    case 2:
      return is_dim_filtered(d) ? filters_[d] : nucla::bitarray(count);
    default: {  // 1 and 4
      if (remained_.size() <= static_cast<size_t>(d)) remained_.resize(d + 1);
      if (remained_[d].size() == 0) remained_[d] = remained_values(d);
      nucla::bitarray b = remained_[d];
      if (m == 4) {
        if (is_dim_filtered(d)) b |= filters_[d];
        b.flip();
      }
      return b;
    }
  }
}

}  // namespace VXOLAP
