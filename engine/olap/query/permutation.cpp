// Invariants
//
// Cells before and after the view. The cell table's storage holds the visible cells first, in full-key order
// (the order, then the other grouping dimensions ascending), then the closing entry {-(visible + 1),
// visible}, then the cells a filter hides. view_length() covers the visible cells and the closing entry
// only; the level tables, the counts and every fact cache describe the visible cells alone. The hidden cells
// are sorted by excluded_order_ when it is not empty (a derived permutation inherits it with the cells, so it
// may be another permutation's full key), in no particular order when it is. cell_count counts both kinds.
//
// Records. The record table holds the records of each cell as one run, in cube-record order; a run's first
// entry holds its length ({-(n + 1), record}), the others -1. The runs follow the full key of the
// permutation that made the table; a permutation's own order lives in its cell table, since derived ones
// share the record table. A cell's anchor is the record of its run's first entry, so a cell can be read
// through its anchor alone.
//
// Shared and unshared. Tables and caches are held by shared pointers and shared as long as nobody changes
// them in place:
// - the record table is shared by every permutation derived or cut out of one built from scratch, until a
//   filter on a dimension outside the grouping splits the cells, which copies it first;
// - the cell table is shared with the source while the full key and the filters agree; a different full key
//   copies it (rebuild_cells_derived), a filter change copies it before moving cells (unshare with 7);
// - a derived permutation shares the source's tables of the common leading run of the orders; the deepest of
//   them gets a private copy, because its entries point into the levels rebuilt below it;
// - fact caches: each level's FactData is private once unshared, but the entries of facts whose value does
//   not depend on the order below (order_independent) stay in a vector shared by every holder of that level.
//   A cached entry holds the not-computed value until it is computed; the cell level's entries of the cached
//   basic facts are written when the cells are made (the sums of the grouping pass, or the source's sums of
//   the same cells, the rest summed from the records) or when the fact comes into use, and kept across a
//   filter change that moves whole cells, each sum taken over the cell's records in cube-record order as
//   BasicFact sums them. So a total never reads records one by one.
//
// Level members. level_members_[l] is made from level l's table once lookups on it have cost about as much
// (members_for_lookup) and forgotten with the lookup counts whenever the levels are rebuilt (count_groups), so
// it never outlives the table it was read from.
//
// Cached member sets. remained_[d] (the members of dimension d that visible records still carry) is valid
// from the moment dim_values() computes it until the next filter change: a change that only removes cells
// keeps the set of the filtered dimension less the members just excluded and forgets the others; a change
// that returns cells forgets them all. An empty bitarray means "not computed".

#include "olap/query/permutation.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <numeric>

#include "olap/facts/facts_registry.h"
#include "olap/query/key_sort.h"
#include "olap/store/errors.h"

namespace VXOLAP {

namespace {

bool same_key(const std::vector<const int32_t*>& columns, int32_t a, int32_t b) {
  for (const int32_t* column : columns)
    if (column[a] != column[b]) return false;
  return true;
}

std::vector<const int32_t*> columns_of(HyperCube& cube, const std::vector<int32_t>& dims) {
  std::vector<const int32_t*> columns;
  for (int32_t dim : dims) columns.push_back(cube.dim_column(dim));
  return columns;
}

// For every visible cell after the first, the first level (index into columns) on which its anchor record
// differs from the one before; columns.size() when none. The anchors lie anywhere in the columns: each value is
// read once, fetched some cells ahead so that the reads overlap, and kept for the comparison with the next cell.
big_vector<uint8_t> cell_steps(HyperCube& cube, const std::vector<int32_t>& order, const GroupHeader* cells,
                               int32_t visible) {
  big_vector<uint8_t> steps(static_cast<size_t>(std::max(visible - 1, 0)));
  const std::vector<const int32_t*> columns = columns_of(cube, order);
  const int depth = static_cast<int>(columns.size());
  if (visible <= 1) return steps;
  // Many cells: the member numbers of every record pack into one word first, each level in a bit field of
  // its own (the first level highest), reading the columns in order. Each cell then reads one scattered word,
  // and the highest bit in which two words differ names the level.
  const int32_t records = static_cast<int32_t>(cube.record_count());
  std::vector<int> shift(depth), width(depth);
  int bits = 0;
  for (int level = depth; level-- > 0;) {
    shift[level] = bits;
    const uint32_t members = static_cast<uint32_t>(std::max<int32_t>(cube.member_count(order[level]), 1));
    width[level] = members <= 1 ? 0 : 32 - std::countl_zero(members - 1);
    bits += width[level];
  }
  bool packed = depth > 1 && bits <= 64 && visible >= records / 4;
  big_array<uint64_t> word;
  if (packed) {
    word = make_big_array<uint64_t>(static_cast<size_t>(records));
    std::fill_n(word.get(), records, uint64_t{0});
    // A member number outside its field would spill into the next one: such a column is compared directly.
    for (int level = 0; level < depth && packed; ++level) {
      if (width[level] == 0) continue;
      const int32_t* column = columns[level];
      const int at = shift[level];
      uint32_t seen = 0;
      for (int32_t r = 0; r < records; ++r) {
        const uint32_t member = static_cast<uint32_t>(column[r]);
        seen |= member;
        word[r] |= static_cast<uint64_t>(member) << at;
      }
      packed = (seen >> width[level]) == 0;
    }
    for (int level = 0; level < depth && packed; ++level) {
      if (width[level] != 0) continue;
      const int32_t* column = columns[level];
      packed = std::all_of(column, column + records, [](int32_t member) { return member == 0; });
    }
  }
  if (packed) {
    // level_of_bit[b]: the level whose field holds bit b.
    uint8_t level_of_bit[64] = {};
    for (int level = 0; level < depth; ++level)
      for (int b = shift[level]; b < (level == 0 ? bits : shift[level - 1]); ++b)
        level_of_bit[b] = static_cast<uint8_t>(level);
    constexpr int32_t kAhead = 16;
    uint64_t previous = word[cells[0].anchor];
    for (int32_t cell = 1; cell < visible; ++cell) {
      if (cell + kAhead < visible) __builtin_prefetch(word.get() + cells[cell + kAhead].anchor);
      const uint64_t current = word[cells[cell].anchor];
      const uint64_t differ = current ^ previous;
      steps[cell - 1] = differ ? level_of_bit[63 - std::countl_zero(differ)] : static_cast<uint8_t>(depth);
      previous = current;
    }
    return steps;
  }
  std::vector<int32_t> previous(depth), current(depth);
  for (int level = 0; level < depth; ++level) previous[level] = columns[level][cells[0].anchor];
  constexpr int32_t kAhead = 16;
  for (int32_t cell = 1; cell < visible; ++cell) {
    if (cell + kAhead < visible) {
      const int32_t ahead = cells[cell + kAhead].anchor;
      for (int level = 0; level < depth; ++level) __builtin_prefetch(columns[level] + ahead);
    }
    const int32_t anchor = cells[cell].anchor;
    int differs = depth;
    for (int level = 0; level < depth; ++level) {
      current[level] = columns[level][anchor];
      if (differs == depth && current[level] != previous[level]) differs = level;
    }
    steps[cell - 1] = static_cast<uint8_t>(differs);
    previous.swap(current);
  }
  return steps;
}

// The leading part of `key` that an ordering by `sorted_by` leaves to sort: `key` less its longest tail whose
// dimensions come in the same order in `sorted_by`. Entries in `sorted_by` order, stably sorted by that part
// alone, are in `key` order: two entries equal on it compare on the tail, as they did on `sorted_by`.
std::vector<int32_t> unsorted_lead(const std::vector<int32_t>& key, const std::vector<int32_t>& sorted_by) {
  size_t lead = key.size();
  size_t bound = sorted_by.size();
  while (lead > 0) {
    const size_t at =
        static_cast<size_t>(std::find(sorted_by.begin(), sorted_by.end(), key[lead - 1]) - sorted_by.begin());
    if (at >= bound) break;
    bound = at;
    --lead;
  }
  return std::vector<int32_t>(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(lead));
}

template <class T>
T* checked(T* p) {
  if (!p) throw internal_error("A permutation needs a fact set or a source");
  return p;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------------------------

Permutation::Permutation(FactSet* facts, const std::vector<int32_t>& order, const std::vector<int32_t>& grouping,
                         int grouped_levels)
    : cube_(checked(facts)->registry()->cube()), order_(order), counts_(order.size(), 0), grouping_(grouping) {
  const int depth = static_cast<int>(order_.size());
  deepest_grouped_level = std::min(grouped_levels, depth) - 1;
  record_table_ = Dimension(cube_, -2, cube_->record_count(), true, true);
  levels_.assign(depth + 3, Dimension());
  timer.start();
  cube_->check_permutation(grouping_);
  check_dims(order_);
  grouping_ = full_key();
  // The cell sums of the cached basic facts come out of the grouping pass, in record order like every
  // cell sum; the other facts are computed on demand.
  std::vector<int32_t> sum_columns;
  for (FactSet::iterator it = facts->begin(); it != facts->end(); ++it) {
    const FactDescriptor* fact = facts->registry()->fact(*it);
    if (dynamic_cast<const BasicFact*>(fact) && (fact->flags & FactDescriptor::kCached) &&
        std::find(sum_columns.begin(), sum_columns.end(), fact->source) == sum_columns.end())
      sum_columns.push_back(fact->source);
  }
  GroupHeader* records = record_table_.view();
  record_cells_t cells;
  const bool grouped = group_records(*cube_, grouping_, sum_columns, records, cells);
  if (grouped) {
    make_cell_table(cells.firsts);
  } else {
    sort_entries(records, records + cube_->record_count(), grouping_);
    build_cells_from_records();
  }
  count_groups(0);
  build_levels(-1);
  attach(facts);
  if (grouped) {
    seed_cell_values(
        [&](int, int32_t column) -> const double* {
          const auto at = std::find(sum_columns.begin(), sum_columns.end(), column);
          return at == sum_columns.end() ? nullptr : cells.sums[at - sum_columns.begin()].data();
        },
        nullptr);
  }
  sum_missing_cells();
}

Permutation::Permutation(Permutation* source, const std::vector<int32_t>& order, int grouped_levels)
    : cube_(checked(source)->cube_),
      order_(order),
      counts_(order.size(), 0),
      grouping_(source->grouping_),
      record_table_(source->record_table_),
      cell_table_(source->cell_table_),
      filters_(source->filters_),
      excluded_order_(source->excluded_order_),
      remained_(source->remained_) {
  const int depth = static_cast<int>(order_.size());
  const int source_depth = static_cast<int>(source->order_.size());
  cell_count = source->cell_count;
  deepest_grouped_level = std::min(grouped_levels, depth) - 1;
  levels_.assign(depth + 3, Dimension());
  check_dims(order_);
  timer.start();
  // The common leading run of the two orders: its levels are the source's.
  const int common_limit = std::min(depth, source_depth);
  int common = 0;
  while (common < common_limit && order_[common] == source->order_[common]) ++common;
  std::copy(source->counts_.begin(), source->counts_.begin() + common, counts_.begin());
  if (order_ == source->order_) {
    levels_ = source->levels_;
    sort_time = timer.value();
    timer.stop();
  } else {
    for (int level = 0; level <= common; ++level) {
      levels_[level] = source->levels_[level];
      levels_[level].unshare(Dimension::kUnshareCaches);
    }
    // Ranks at the cell level depend on the cell's siblings, which the new order regroups.
    cell_table_.unshare(Dimension::kUnshareCaches);
    big_vector<int32_t> origin;
    if (!levels_[common].groups->record_addressed && full_key() != source->full_key())
      origin = rebuild_cells_derived(*source, common);
    levels_[common].unshare(Dimension::kUnshareTable);
    count_groups(common);
    build_levels(common);
    attach(source->factset());
    // The reordered cells hold the same records: their sums carry over from the source.
    if (!origin.empty()) {
      const Dimension::FactData& from = *source->cell_table_.facts;
      seed_cell_values(
          [&](int f, int32_t) -> const double* {
            const Dimension::FactData::slot_t* slot = from.slot(f);
            return slot && (slot->flags & Dimension::FactData::kCached) && !from.is_column(f) ? from.current_values(f)
                                                                                              : nullptr;
          },
          origin.data());
    }
    sum_missing_cells();
    return;
  }
  attach(source->factset());
  sum_missing_cells();
}

Permutation::Permutation(const Group& g, const std::vector<int32_t>& order, int grouped_levels)
    : order_(order), counts_(order.size(), 0) {
  const Permutation& whole = *checked(g.permutation);
  cube_ = whole.cube_;
  grouping_ = whole.grouping_;
  record_table_ = whole.record_table_;
  check_dims(order_);
  const int depth = static_cast<int>(order_.size());
  deepest_grouped_level = std::min(grouped_levels, depth) - 1;
  const int32_t cells_level = whole.cell_level();
  if (g.level > cells_level) throw internal_error("A permutation can only be cut out of a group above the records");
  int32_t first = g.group, end = g.group + 1;
  if (g.level < cells_level) {
    first = first_descendant(whole.level(g.level), g.group, cells_level - g.level - 1);
    end = descendants_end(whole.level(g.level), g.group, cells_level - g.level - 1);
  }
  cell_count = end - first;
  cell_table_ = Dimension(cube_, -1, cell_count, true, false);
  std::copy(whole.level(cells_level)->view() + first, whole.level(cells_level)->view() + end, cell_table_.view());
  // The cells come in the whole permutation's full-key order, which settles the tail of this one's.
  sort_entries(cell_table_.view(), cell_table_.view() + cell_count, unsorted_lead(full_key(), whole.full_key()));
  cell_table_.view()[cell_count] = GroupHeader{-(cell_count + 1), cell_count};
  levels_.assign(depth + 3, Dimension());
  count_groups(0);
  build_levels(-1);
  attach(whole.factset());
  sum_missing_cells();
}

Permutation::~Permutation() = default;

void Permutation::attach(FactSet* set) {
  set_factset(set);
  built_ = true;
}

void Permutation::check_dims(const std::vector<int32_t>& order) const {
  cube_->check_permutation(grouping_);
  cube_->check_permutation(order);
  std::vector<int32_t> grouped = grouping_, ordered = order;
  std::sort(grouped.begin(), grouped.end());
  std::sort(ordered.begin(), ordered.end());
  if (!std::includes(grouped.begin(), grouped.end(), ordered.begin(), ordered.end()))
    raise_olap_error(olap_code::bad_permutation_order);
}

std::vector<int32_t> Permutation::full_key_of(const std::vector<int32_t>& order) const {
  std::vector<int32_t> rest;
  for (int32_t dim : grouping_)
    if (std::find(order.begin(), order.end(), dim) == order.end()) rest.push_back(dim);
  std::sort(rest.begin(), rest.end());
  std::vector<int32_t> key = order;
  key.insert(key.end(), rest.begin(), rest.end());
  return key;
}

// The cells are in this permutation's full-key order, and those of one group of the orders' common leading
// run stay together: only the part of the new key that this order does not settle needs sorting, less the
// common run, which is the same throughout each group (moving one dimension to the front sorts by that
// dimension alone).
std::vector<int32_t> Permutation::derived_sort_key(const std::vector<int32_t>& order) const {
  size_t common = 0;
  while (common < order.size() && common < order_.size() && order[common] == order_[common]) ++common;
  std::vector<int32_t> key = unsorted_lead(full_key_of(order), full_key());
  key.erase(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(std::min(common, key.size())));
  return key;
}

double Permutation::derived_sort_space(const std::vector<int32_t>& order) const {
  // The order is not checked yet (a bad one is refused when the permutation is made): a dimension the cube
  // does not have counts as one key.
  double space = 1;
  for (const int32_t dim : derived_sort_key(order))
    if (dim >= 0 && static_cast<uint32_t>(dim) < cube_->dim_count())
      space *= std::max<int32_t>(cube_->member_count(dim), 1);
  return space;
}

void Permutation::sort_entries(GroupHeader* first, GroupHeader* last, const std::vector<int32_t>& key,
                               big_vector<int32_t>* origin, const uint64_t* record_keys,
                               const GroupHeader* source) const {
  if (sort_entries_into(*cube_, first, last, key, origin, record_keys, source)) return;
  if (source) std::copy(source, source + (last - first), first);
  // A key too wide to pack: compare the key columns.
  const dimension_keys_t keys = dimension_keys(*cube_, key);
  big_vector<int32_t> from(last - first);
  std::iota(from.begin(), from.end(), 0);
  std::stable_sort(from.begin(), from.end(),
                   [&](int32_t a, int32_t b) { return records_less(keys, first[a].anchor, first[b].anchor); });
  const std::vector<GroupHeader> copy(first, last);
  for (size_t position = 0; position < from.size(); ++position) first[position] = copy[from[position]];
  if (origin) *origin = std::move(from);
}

void Permutation::build_cells_from_records() {
  const int32_t record_total = cube_->record_count();
  GroupHeader* records = record_table_.view();
  const std::vector<const int32_t*> columns = columns_of(*cube_, grouping_);
  std::vector<int32_t> firsts;
  for (int32_t entry = 0; entry < record_total; ++entry) {
    if (entry == 0 || !same_key(columns, records[firsts.back()].anchor, records[entry].anchor)) firsts.push_back(entry);
    records[entry].start = -1;
  }
  const int32_t cells = static_cast<int32_t>(firsts.size());
  for (int32_t cell = 0; cell < cells; ++cell) {
    const int32_t end = cell + 1 < cells ? firsts[cell + 1] : record_total;
    records[firsts[cell]].start = -(end - firsts[cell] + 1);
  }
  make_cell_table(firsts);
}

void Permutation::make_cell_table(const std::vector<int32_t>& firsts) {
  const GroupHeader* records = record_table_.view();
  const int32_t cells = static_cast<int32_t>(firsts.size());
  cell_count = cells;
  cell_table_ = Dimension(cube_, -1, cells, true, static_cast<int32_t>(cube_->record_count()) == cells);
  GroupHeader* table = cell_table_.view();
  for (int32_t cell = 0; cell < cells; ++cell)
    table[cell] = GroupHeader{-(firsts[cell] + 1), records[firsts[cell]].anchor};
}

big_vector<int32_t> Permutation::rebuild_cells_derived(const Permutation& source, int common) {
  Dimension cells;
  cells.cube = cube_;
  cells.dimension = -1;
  // The visible cells are sorted from the source's table straight into the new one; the closing entry and the
  // hidden cells after it are copied as they are.
  const Dimension::GroupData& source_cells = *source.cell_table_.groups;
  const int32_t stored = static_cast<int32_t>(source_cells.storage.size());
  const int32_t visible_end = std::min(source_cells.view_length - 1, stored);
  cells.groups = std::make_shared<Dimension::GroupData>(-1);
  cells.groups->storage.resize(source_cells.storage.size());
  cells.groups->view_length = std::min(source_cells.view_length, stored);
  cells.groups->record_addressed = source_cells.record_addressed;
  std::copy(source_cells.storage.begin() + visible_end, source_cells.storage.end(),
            cells.groups->storage.begin() + visible_end);
  cells.facts = std::make_shared<Dimension::FactData>(cells.groups->groups(), false, cube_->record_count());
  // The cells of one group of the last common level stay together: only their order within it changes.
  const std::vector<int32_t> key = source.derived_sort_key(order_);
  const GroupHeader* parents = source.levels_[common].view();
  const int32_t parent_count = source.levels_[common].view_length() - 1;
  GroupHeader* table = cells.view();
  const GroupHeader* from = source_cells.view();
  big_vector<int32_t> origin(static_cast<size_t>(cells.groups->groups())), moved;
  std::iota(origin.begin(), origin.end(), 0);
  // Many cells in many groups: the keys of all records are packed once for all the groups.
  big_array<uint64_t> record_keys;
  if (parent_count > 1 && key.size() > 1 && cells.groups->groups() >= static_cast<int32_t>(cube_->record_count() / 4))
    record_keys = pack_record_keys(*cube_, key);
  for (int32_t parent = 0; parent < parent_count; ++parent) {
    const int32_t first = parents[parent].anchor;
    const int32_t end = parents[parent + 1].anchor;
    sort_entries(table + first, table + end, key, &moved, record_keys.get(), from + first);
    for (int32_t offset = 0; offset < end - first; ++offset) origin[first + offset] = first + moved[offset];
  }
  cell_table_ = cells;
  return origin;
}

void Permutation::seed_cell_values(const std::function<const double*(int, int32_t)>& sums, const int32_t* origin) {
  FactSet* set = factset();
  if (!set) return;
  Dimension::FactData& cells = *cell_table_.facts;
  const int32_t visible = visible_cells();
  for (FactSet::iterator it = set->begin(); it != set->end(); ++it) {
    const int number = *it;
    const BasicFact* fact = dynamic_cast<const BasicFact*>(set->registry()->fact(number));
    const Dimension::FactData::slot_t* slot = cells.slot(number);
    if (!fact || !slot || !(slot->flags & Dimension::FactData::kCached) || cells.is_column(number)) continue;
    const double* from = sums(number, fact->source);
    if (!from) continue;
    double* to = cells.values(number);
    for (int32_t cell = 0; cell < visible; ++cell) {
      const int32_t source_cell = origin ? origin[cell] : cell;
      if (source_cell >= 0) to[cell] = from[source_cell];
    }
  }
}

void Permutation::sum_missing_cells() {
  FactSet* set = factset();
  if (!set) return;
  std::vector<int> facts;
  for (FactSet::iterator it = set->begin(); it != set->end(); ++it) facts.push_back(*it);
  sum_missing_cells(facts);
}

void Permutation::sum_missing_cells(const std::vector<int>& facts) {
  const int32_t C = cell_level(), R = records_level();
  Dimension::FactData& caches = *level(C)->facts;
  const int32_t visible = visible_cells();
  if (caches.direct || visible <= 0) return;
  struct sum_t {
    int8_t id;
    const double* column;
    double* values;
  };
  std::vector<sum_t> sums;
  for (const int f : facts) {
    const BasicFact* fact = dynamic_cast<const BasicFact*>(factset()->registry()->fact(f));
    const Dimension::FactData::slot_t* slot = caches.slot(f);
    if (!fact || !slot || !(slot->flags & Dimension::FactData::kCached) || caches.is_column(f)) continue;
    // Sums carried over from another permutation leave nothing to do: one look along the array is far
    // cheaper than the walk over the scattered records.
    double* values = caches.values(f);
    if (std::none_of(values, values + visible, [](double v) { return is_not_computed(v); })) continue;
    // The same fold over the same records as BasicFact::value at the cell level, so a sum taken here equals
    // the one a reader would have taken.
    sums.push_back(sum_t{fact->aggregator_entry(level_dimension(R)).id, cube_->fact_column(fact->source), values});
  }
  if (sums.empty()) return;
  const GroupHeader* cells = level(C)->view();
  const GroupHeader* records = level(R)->view();
  // The records of the cells lie anywhere in the columns: ask for the values of a cell some way ahead while
  // this one is summed, so that the memory fetches overlap instead of queueing one behind the other. All the
  // facts are summed in the one walk over the cells and their records.
  constexpr int32_t kAhead = 24;
  for (int32_t cell = 0; cell < visible; ++cell) {
    if (cell + kAhead < visible) {
      const int32_t ahead = records[start_index(cells[cell + kAhead])].anchor;
      for (const sum_t& sum : sums) __builtin_prefetch(sum.column + ahead);
    }
    const GroupHeader* run = records + start_index(cells[cell]);
    for (const sum_t& sum : sums) {
      if (!is_not_computed(sum.values[cell])) continue;
      const double* column = sum.column;
      sum.values[cell] = fold_values(sum.id, start_index(*run), [&](int32_t i) { return column[run[i].anchor]; });
    }
  }
}

// ---- levels ----------------------------------------------------------------------------------------------------

void Permutation::count_groups(int first_level) {
  const int depth = static_cast<int>(order_.size());
  first_level = std::max(first_level, 0);
  const GroupHeader* cells = cell_table_.view();
  const int32_t visible = visible_cells();
  steps_.clear();
  if (first_level < depth) {
    steps_ = cell_steps(*cube_, order_, cells, visible);
    for (int level = first_level; level < depth; ++level) counts_[level] = visible > 0 ? 1 : 0;
    // Each cell that differs from the one before on level l starts a new group on l and every level below.
    std::vector<int32_t> starts(depth + 1, 0);
    for (const uint8_t differs : steps_) ++starts[differs];
    int32_t below = 0;
    for (int level = 0; level < depth; ++level) {
      below += starts[level];
      if (level >= first_level) counts_[level] += below;
    }
  }
  level_members_.clear();
  member_lookups_.clear();
  const bool merged = depth > 0 && counts_[depth - 1] == visible;
  levels_.resize(merged ? depth + 2 : depth + 3);
  levels_.back() = record_table_;
  levels_[levels_.size() - 2] = cell_table_;
}

void Permutation::build_levels(int first_level) {
  const int depth = static_cast<int>(order_.size());
  sort_time = timer.value();
  const int32_t visible = visible_cells();
  if (first_level < 0) {
    levels_[0] = Dimension(cube_, -1, 1, false, false);
    first_level = 0;
  }
  // Fresh tables from first_level down, and the first and closing entries of each (the one above included,
  // whose closing entry points past the new table below it).
  const int top = static_cast<int>(levels_.size()) - 4;
  for (int level = top; level >= first_level - 1; --level) {
    if (level >= first_level) levels_[level + 1] = Dimension(cube_, order_[level], counts_[level], false, false);
    GroupHeader* table = levels_[level + 1].view();
    table[0] = GroupHeader{1, 0};
    table[levels_[level + 1].view_length() - 1] = GroupHeader{levels_[level + 2].view_length(), visible};
  }
  // One walk over the cells fills the inner entries: the level tables below level `tables` are the cells.
  const int tables = static_cast<int>(levels_.size()) - 3;
  if (tables > 0 && first_level - 1 < tables) {
    if (steps_.size() != static_cast<size_t>(std::max(visible - 1, 0)))
      steps_ = cell_steps(*cube_, order_, cell_table_.view(), visible);
    // groups_seen[l]: groups of level l begun so far, less one; groups_seen[tables] counts cells.
    std::vector<int32_t> groups_seen(tables + 1, 0), filled(tables, 0);
    std::vector<GroupHeader*> views(tables);
    for (int level = 0; level < tables; ++level) views[level] = levels_[level + 1].view();
    const int lowest = std::max(first_level - 1, 0);
    for (int32_t cell = 0; cell + 1 < visible; ++cell) {
      const int differs = steps_[cell];
      ++groups_seen[tables];
      for (int level = tables - 1; level >= std::max(differs, lowest); --level) {
        views[level][++filled[level]] = GroupHeader{groups_seen[level + 1] + 1, groups_seen[tables]};
        ++groups_seen[level];
      }
    }
  }
  big_vector<uint8_t>().swap(steps_);
  if (depth > 0) levels_[depth].dimension = order_[depth - 1];
  timer.stop();
  dim_time = timer.value() - sort_time;
}

// ---- navigation -------------------------------------------------------------------------------------------------

int32_t Permutation::first_record(int32_t l, int32_t g) const {
  const Dimension& table = levels_[l + 1];
  const int32_t anchor = table.view()[g].anchor;
  if (table.groups->record_addressed) return anchor;
  return levels_[levels_.size() - 2].view()[anchor].anchor;
}

std::pair<int32_t, int32_t> Permutation::children(int32_t l, int32_t g) const {
  const GroupHeader* table = levels_[l + 1].view();
  if (table[g].start < 0) {
    const int32_t first = start_index(table[g]);
    return {first, first + start_index(levels_[l + 2].view()[first])};
  }
  return {start_index(table[g]), start_index(table[g + 1])};
}

int32_t Permutation::parent(int32_t l, int32_t g) const {
  if (l <= 0) return 0;
  const Dimension& parents = levels_[l];
  const GroupHeader* table = parents.view();
  const int32_t count = parents.view_length() - 1;
  if (count > 0 && table[0].start > 0) {
    const GroupHeader* it =
        std::upper_bound(table, table + count, g, [](int32_t x, const GroupHeader& h) { return x < start_index(h); });
    return static_cast<int32_t>(it - table) - 1;
  }
  // The parent is a cell: cells are not in record-table order, so find the run that holds g first.
  const GroupHeader* records = levels_[l + 1].view();
  int32_t run = g;
  while (run > 0 && records[run].start == -1) --run;
  for (int32_t cell = 0; cell < count; ++cell)
    if (start_index(table[cell]) == run) return cell;
  return -1;
}

int32_t Permutation::find_group(const std::vector<int32_t>& t) const {
  const int depth = static_cast<int>(order_.size());
  const int length = static_cast<int>(t.size());
  if (length - 1 >= depth) raise_olap_error(olap_code::tuple_too_long);
  if (length == 0) return 0;
  for (int level = 0; level < length; ++level)
    if (t[level] < 0 || t[level] >= cube_->member_count(order_[level])) return -1;
  const int32_t not_found = -(t[length - 1] + 1);
  int32_t group = 0;
  // Down the levels: a binary search among the children of the group found one level up, whose members
  // ascend.
  for (int level = 0; level < length; ++level) {
    const GroupHeader* parents = levels_[level].view();
    if (parents[0].start < 0) return not_found;
    const int32_t first = start_index(parents[group]), end = start_index(parents[group + 1]);
    if (const int32_t* members = members_for_lookup(level)) {
      const int32_t* at = std::lower_bound(members + first, members + end, t[level]);
      if (at == members + end || *at != t[level]) return not_found;
      group = static_cast<int32_t>(at - members);
      continue;
    }
    int32_t low = first, high = end;
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      if (read_member(level, middle) < t[level])
        low = middle + 1;
      else
        high = middle;
    }
    if (low == end || read_member(level, low) != t[level]) return not_found;
    group = low;
  }
  return group;
}

const int32_t* Permutation::count_member_lookup(int32_t l) const {
  // Up to this many groups the array costs less than a few lookups through the records.
  constexpr int32_t kSmallLevel = 1 << 15;
  const int32_t groups = levels_[l + 1].view_length() - 1;
  if (member_lookups_.size() <= static_cast<size_t>(l)) member_lookups_.resize(l + 1, 0);
  // Each lookup through the records reads a few dozen scattered words at most: once the lookups have read
  // about as many as the array would, it is made.
  if (groups <= kSmallLevel || ++member_lookups_[l] * 32 >= groups) return make_level_members(l).data();
  return nullptr;
}

const std::vector<int32_t>& Permutation::make_level_members(int32_t l) const {
  if (level_members_.size() <= static_cast<size_t>(l)) level_members_.resize(l + 1);
  std::vector<int32_t>& members = level_members_[l];
  const int32_t groups = levels_[l + 1].view_length() - 1;
  if (static_cast<int32_t>(members.size()) != groups) {
    const int32_t* column = cube_->dim_column(order_[l]);
    members.resize(groups);
    // Each member sits behind two scattered reads (the group's first cell, its record): fetch both some
    // groups ahead, the cell first, so that a level of many groups does not wait on each read in turn.
    const Dimension& table = levels_[l + 1];
    const GroupHeader* groups_view = table.view();
    const GroupHeader* cells = levels_[levels_.size() - 2].view();
    const bool direct = table.groups->record_addressed;
    constexpr int32_t kCellAhead = 32, kRecordAhead = 16;
    for (int32_t group = 0; group < groups; ++group) {
      if (!direct && group + kCellAhead < groups) __builtin_prefetch(cells + groups_view[group + kCellAhead].anchor);
      if (group + kRecordAhead < groups) __builtin_prefetch(column + first_record(l, group + kRecordAhead));
      members[group] = column[first_record(l, group)];
    }
  }
  return members;
}

DPoint Permutation::point(const std::vector<int32_t>& t, bool by_dim) {
  if (!by_dim) return DPoint(this, t, find_group(t));
  std::vector<int32_t>& tuple = point_tuple_;
  tuple.clear();
  for (size_t level = 0; level < order_.size() && level < static_cast<size_t>(kMaxDimensions); ++level) {
    const int32_t dim = order_[level];
    const int32_t member = static_cast<size_t>(dim) < t.size() ? t[dim] : -1;
    if (member == -1) break;
    tuple.push_back(member);
  }
  return DPoint(this, tuple, find_group(tuple));
}

// ---- fact slots ------------------------------------------------------------------------------------------------

namespace {

// Caches of a basic fact may be shared between permutations only when its value at a group does not depend on
// the order of the levels below: one order-independent aggregator along every dimension and at the cell level.
bool order_independent(const BasicFact& f, HyperCube& cube) {
  const int aggregator = f.aggregator_of(-1);
  if (aggregator != agg_sum && aggregator != agg_min && aggregator != agg_max) return false;
  for (uint32_t dim = 0; dim < cube.dim_count(); ++dim)
    if (f.aggregator_of(static_cast<int>(dim)) != aggregator) return false;
  return true;
}

}  // namespace

void Permutation::set_up_fact(int f) {
  const FactDescriptor* fact = factset()->registry()->fact(f);
  const BasicFact* basic = dynamic_cast<const BasicFact*>(fact);
  const bool share = basic && order_independent(*basic, *cube_);
  for (size_t level = levels_.size(); level-- > 0;) {
    Dimension::FactData& caches = *levels_[level].facts;
    double* column = basic && caches.direct ? cube_->fact_column(fact->source) : nullptr;
    caches.set_up_slot(f, column, column != nullptr || share,
                       column != nullptr || (fact->flags & FactDescriptor::kCached));
  }
}

void Permutation::facts_changed(bool added, FactSet::iterator first, FactSet::iterator last) {
  std::vector<int> taken;
  for (; first != last; ++first) {
    const int f = *first;
    if (added) {
      set_up_fact(f);
      taken.push_back(f);
    } else {
      for (Dimension& table : levels_) table.facts->drop_slot(f);
    }
  }
  // Facts taken into use after the cells were made: their cell sums are taken now, in one pass, rather than
  // record by record the first time each total is read.
  if (built_ && !taken.empty()) sum_missing_cells(taken);
}

Permutation::slot_ref Permutation::value_slot(int32_t level, int32_t group, int f) {
  Dimension::FactData& caches = *levels_[level + 1].facts;
  const Dimension::FactData::slot_t* slot = caches.slot(f);
  if (!slot || !(slot->flags & Dimension::FactData::kCached)) raise_fact_not_in_factset(f);
  double* values = caches.values(f);
  int32_t index = group;
  if (caches.direct) index = first_record(level, group);
  return slot_ref{values + index, caches.is_column(f)};
}

}  // namespace VXOLAP
