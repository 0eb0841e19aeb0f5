#include "olap/query/permutation.h"

#include <algorithm>
#include <numeric>

#include "olap/facts/facts_registry.h"
#include "olap/query/key_sort.h"
#include "olap/store/errors.h"

namespace VXOLAP {

namespace {

bool same_key(const std::vector<const int32_t*>& cols, int32_t a, int32_t b) {
  for (const int32_t* c : cols)
    if (c[a] != c[b]) return false;
  return true;
}

// The first level (index into cols) on which records a and b differ; cols.size() when none.
int first_difference(const std::vector<const int32_t*>& cols, int32_t a, int32_t b) {
  for (size_t i = 0; i < cols.size(); ++i)
    if (cols[i][a] != cols[i][b]) return static_cast<int>(i);
  return static_cast<int>(cols.size());
}

std::vector<const int32_t*> columns_of(HyperCube& cube, const std::vector<int32_t>& dims) {
  std::vector<const int32_t*> cols;
  for (int32_t d : dims) cols.push_back(cube.dim_column(d));
  return cols;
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
  const int n = static_cast<int>(order_.size());
  deepest_grouped_level = std::min(grouped_levels, n) - 1;
  record_table_ = Dimension(cube_, -2, cube_->record_count(), true, true);
  levels_.assign(n + 3, Dimension());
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
  const int n = static_cast<int>(order_.size());
  const int ns = static_cast<int>(source->order_.size());
  cell_count = source->cell_count;
  deepest_grouped_level = std::min(grouped_levels, n) - 1;
  levels_.assign(n + 3, Dimension());
  check_dims(order_);
  timer.start();
  const int m = std::min(n, ns);
  int p = 0;
  while (p < m && order_[p] == source->order_[p]) ++p;
  std::copy(source->counts_.begin(), source->counts_.begin() + p, counts_.begin());
  if (order_ == source->order_) {
    levels_ = source->levels_;
    sort_time = timer.value();
    timer.stop();
  } else {
    for (int k = 0; k <= p; ++k) {
      levels_[k] = source->levels_[k];
      levels_[k].unshare(1);
    }
    // Ranks at the cell level depend on the cell's siblings, which the new order regroups.
    cell_table_.unshare(1);
    std::vector<int32_t> origin;
    if (!levels_[p].groups->record_addressed && full_key() != source->full_key())
      origin = rebuild_cells_derived(*source, p);
    levels_[p].unshare(2);
    count_groups(p);
    build_levels(p);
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
    return;
  }
  attach(source->factset());
}

Permutation::Permutation(const Group& g, const std::vector<int32_t>& order, int grouped_levels)
    : order_(order), counts_(order.size(), 0) {
  const Permutation& Q = *checked(g.permutation);
  cube_ = Q.cube_;
  grouping_ = Q.grouping_;
  record_table_ = Q.record_table_;
  check_dims(order_);
  const int n = static_cast<int>(order_.size());
  deepest_grouped_level = std::min(grouped_levels, n) - 1;
  const int32_t C = Q.cell_level();
  if (g.level > C)
    throw internal_error("A permutation can only be cut out of a group above the records");
  int32_t first = g.group, end = g.group + 1;
  if (g.level < C) {
    first = first_descendant(Q.level(g.level), g.group, C - g.level - 1);
    end = descendants_end(Q.level(g.level), g.group, C - g.level - 1);
  }
  cell_count = end - first;
  cell_table_ = Dimension(cube_, -1, cell_count, true, false);
  std::copy(Q.level(C)->view() + first, Q.level(C)->view() + end, cell_table_.view());
  sort_entries(cell_table_.view(), cell_table_.view() + cell_count, full_key());
  cell_table_.view()[cell_count] = GroupHeader{-(cell_count + 1), cell_count};
  levels_.assign(n + 3, Dimension());
  count_groups(0);
  build_levels(-1);
  attach(Q.factset());
}

Permutation::~Permutation() = default;

void Permutation::attach(FactSet* set) { set_factset(set); }

void Permutation::check_dims(const std::vector<int32_t>& order) const {
  cube_->check_permutation(grouping_);
  cube_->check_permutation(order);
  std::vector<int32_t> g = grouping_, o = order;
  std::sort(g.begin(), g.end());
  std::sort(o.begin(), o.end());
  if (!std::includes(g.begin(), g.end(), o.begin(), o.end()))
    throw olap_error<std::invalid_argument>(0x10005, "Some specified dimensions are not members of permutation grouping");
}

std::vector<int32_t> Permutation::full_key() const {
  std::vector<int32_t> rest;
  for (int32_t d : grouping_)
    if (std::find(order_.begin(), order_.end(), d) == order_.end()) rest.push_back(d);
  std::sort(rest.begin(), rest.end());
  std::vector<int32_t> key = order_;
  key.insert(key.end(), rest.begin(), rest.end());
  return key;
}

void Permutation::sort_entries(GroupHeader* first, GroupHeader* last, const std::vector<int32_t>& key,
                               std::vector<int32_t>* origin) const {
  if (sort_entries_by_key(*cube_, first, last, key, origin)) return;
  // A key too wide to pack: compare the key columns.
  const dimension_keys_t keys = dimension_keys(*cube_, key);
  std::vector<int32_t> from(last - first);
  std::iota(from.begin(), from.end(), 0);
  std::stable_sort(from.begin(), from.end(), [&](int32_t a, int32_t b) {
    return records_less(keys, first[a].anchor, first[b].anchor);
  });
  const std::vector<GroupHeader> copy(first, last);
  for (size_t i = 0; i < from.size(); ++i) first[i] = copy[from[i]];
  if (origin) *origin = std::move(from);
}

void Permutation::build_cells_from_records() {
  const int32_t N = cube_->record_count();
  GroupHeader* r = record_table_.view();
  const std::vector<const int32_t*> cols = columns_of(*cube_, grouping_);
  std::vector<int32_t> firsts;
  for (int32_t i = 0; i < N; ++i) {
    if (i == 0 || !same_key(cols, r[firsts.back()].anchor, r[i].anchor)) firsts.push_back(i);
    r[i].start = -1;
  }
  const int32_t cells = static_cast<int32_t>(firsts.size());
  for (int32_t c = 0; c < cells; ++c) {
    const int32_t end = c + 1 < cells ? firsts[c + 1] : N;
    r[firsts[c]].start = -(end - firsts[c] + 1);
  }
  make_cell_table(firsts);
}

void Permutation::make_cell_table(const std::vector<int32_t>& firsts) {
  const int32_t N = cube_->record_count();
  const GroupHeader* r = record_table_.view();
  const int32_t cells = static_cast<int32_t>(firsts.size());
  cell_count = cells;
  cell_table_ = Dimension(cube_, -1, cells, true, N == cells);
  GroupHeader* cv = cell_table_.view();
  for (int32_t c = 0; c < cells; ++c) cv[c] = GroupHeader{-(firsts[c] + 1), r[firsts[c]].anchor};
}

std::vector<int32_t> Permutation::rebuild_cells_derived(const Permutation& source, int p) {
  Dimension cells;
  cells.cube = cube_;
  cells.dimension = -1;
  cells.groups = std::make_shared<Dimension::GroupData>(*source.cell_table_.groups, true);
  cells.facts = std::make_shared<Dimension::FactData>(cells.groups->groups(), false, cube_->record_count());
  const std::vector<int32_t> key = full_key();
  const GroupHeader* parents = source.levels_[p].view();
  const int32_t groups = source.levels_[p].view_length() - 1;
  GroupHeader* cv = cells.view();
  std::vector<int32_t> origin(cells.groups->groups()), moved;
  std::iota(origin.begin(), origin.end(), 0);
  for (int32_t i = 0; i < groups; ++i) {
    const int32_t first = parents[i].anchor;
    sort_entries(cv + first, cv + parents[i + 1].anchor, key, &moved);
    for (size_t j = 0; j < moved.size(); ++j) origin[first + j] = first + moved[j];
    moved.clear();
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
    const int f = *it;
    const BasicFact* fact = dynamic_cast<const BasicFact*>(set->registry()->fact(f));
    const Dimension::FactData::slot_t* slot = cells.slot(f);
    if (!fact || !slot || !(slot->flags & Dimension::FactData::kCached) || cells.is_column(f)) continue;
    const double* from = sums(f, fact->source);
    if (!from) continue;
    double* to = cells.values(f);
    for (int32_t c = 0; c < visible; ++c) to[c] = from[origin ? origin[c] : c];
  }
}

// ---- levels ----------------------------------------------------------------------------------------------------

void Permutation::count_groups(int a) {
  const int n = static_cast<int>(order_.size());
  a = std::max(a, 0);
  const GroupHeader* cv = cell_table_.view();
  const int32_t V = visible_cells();
  if (a < n) {
    const std::vector<const int32_t*> cols = columns_of(*cube_, order_);
    for (int k = a; k < n; ++k) counts_[k] = V > 0 ? 1 : 0;
    for (int32_t c = 0; c + 1 < V; ++c) {
      const int i = first_difference(cols, cv[c].anchor, cv[c + 1].anchor);
      for (int k = std::max(i, a); k < n; ++k) ++counts_[k];
    }
  }
  const bool merged = n > 0 && counts_[n - 1] == V;
  levels_.resize(merged ? n + 2 : n + 3);
  levels_.back() = record_table_;
  levels_[levels_.size() - 2] = cell_table_;
}

void Permutation::build_levels(int a) {
  const int n = static_cast<int>(order_.size());
  sort_time = timer.value();
  const int32_t V = visible_cells();
  if (a < 0) {
    levels_[0] = Dimension(cube_, -1, 1, false, false);
    a = 0;
  }
  const int top = static_cast<int>(levels_.size()) - 4;
  for (int i = top; i >= a - 1; --i) {
    if (i >= a) levels_[i + 1] = Dimension(cube_, order_[i], counts_[i], false, false);
    GroupHeader* v = levels_[i + 1].view();
    v[0] = GroupHeader{1, 0};
    v[levels_[i + 1].view_length() - 1] = GroupHeader{levels_[i + 2].view_length(), V};
  }
  const int e = static_cast<int>(levels_.size()) - 3;
  if (e > 0 && a - 1 < e) {
    std::vector<const int32_t*> cols = columns_of(*cube_, order_);
    std::vector<int32_t> counters(e + 1, 0), pos(e, 0);
    const GroupHeader* cv = cell_table_.view();
    const int low = std::max(a - 1, 0);
    for (int32_t c = 0; c + 1 < V; ++c) {
      const int i = first_difference(cols, cv[c].anchor, cv[c + 1].anchor);
      ++counters[e];
      for (int k = e - 1; k >= std::max(i, low); --k) {
        levels_[k + 1].view()[++pos[k]] = GroupHeader{counters[k + 1] + 1, counters[e]};
        ++counters[k];
      }
    }
  }
  if (n > 0) levels_[n].dimension = order_[n - 1];
  timer.stop();
  dim_time = timer.value() - sort_time;
}

// ---- navigation -------------------------------------------------------------------------------------------------

int32_t Permutation::first_record(int32_t l, int32_t g) const {
  const Dimension& D = levels_[l + 1];
  const int32_t a = D.view()[g].anchor;
  if (D.groups->record_addressed) return a;
  return levels_[levels_.size() - 2].view()[a].anchor;
}

std::pair<int32_t, int32_t> Permutation::children(int32_t l, int32_t g) const {
  const GroupHeader* v = levels_[l + 1].view();
  if (v[g].start < 0) {
    const int32_t s = start_index(v[g]);
    return {s, s + start_index(levels_[l + 2].view()[s])};
  }
  return {start_index(v[g]), start_index(v[g + 1])};
}

int32_t Permutation::parent(int32_t l, int32_t g) const {
  if (l <= 0) return 0;
  const Dimension& P = levels_[l];
  const GroupHeader* v = P.view();
  const int32_t count = P.view_length() - 1;
  if (count > 0 && v[0].start > 0) {
    const GroupHeader* it = std::upper_bound(v, v + count, g, [](int32_t x, const GroupHeader& h) {
      return x < start_index(h);
    });
    return static_cast<int32_t>(it - v) - 1;
  }
  // The parent is a cell: cells are not in record-table order, so find the run that holds g first.
  const GroupHeader* records = levels_[l + 1].view();
  int32_t s = g;
  while (s > 0 && records[s].start == -1) --s;
  for (int32_t c = 0; c < count; ++c)
    if (start_index(v[c]) == s) return c;
  return -1;
}

int32_t Permutation::find_group(const std::vector<int32_t>& t) const {
  const int n = static_cast<int>(order_.size());
  const int len = static_cast<int>(t.size());
  if (len - 1 >= n) throw olap_error<std::invalid_argument>(0x10006, "The coordinates tuple is too long");
  if (len == 0) return 0;
  for (int k = 0; k < len; ++k)
    if (t[k] < 0 || t[k] >= cube_->member_count(order_[k])) return -1;
  const int32_t not_found = -(t[len - 1] + 1);
  int32_t g = 0;
  for (int k = 0; k < len; ++k) {
    const GroupHeader* pv = levels_[k].view();
    if (pv[0].start < 0) return not_found;
    int32_t lo = start_index(pv[g]), hi = start_index(pv[g + 1]);
    const int32_t* col = cube_->dim_column(order_[k]);
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (col[first_record(k, mid)] < t[k]) lo = mid + 1;
      else hi = mid;
    }
    if (lo == start_index(pv[g + 1]) || col[first_record(k, lo)] != t[k]) return not_found;
    g = lo;
  }
  return g;
}

DPoint Permutation::point(const std::vector<int32_t>& t, bool by_dim) {
  if (!by_dim) return DPoint(this, t, find_group(t));
  std::vector<int32_t> u;
  for (size_t k = 0; k < order_.size() && k < 128; ++k) {
    const int32_t d = order_[k];
    const int32_t v = static_cast<size_t>(d) < t.size() ? t[d] : -1;
    if (v == -1) break;
    u.push_back(v);
  }
  return DPoint(this, u, find_group(u));
}

// ---- fact slots ------------------------------------------------------------------------------------------------

namespace {

// Caches of a basic fact may be shared between permutations only when its value at a group does not depend on
// the order of the levels below: one order-independent aggregator along every dimension and at the cell level.
bool order_independent(const BasicFact& f, HyperCube& cube) {
  const int a = f.aggregator_of(-1);
  if (a != agg_sum && a != agg_min && a != agg_max) return false;
  for (uint32_t d = 0; d < cube.dim_count(); ++d)
    if (f.aggregator_of(static_cast<int>(d)) != a) return false;
  return true;
}

}  // namespace

void Permutation::set_up_fact(int f) {
  const FactDescriptor* F = factset()->registry()->fact(f);
  const BasicFact* basic = dynamic_cast<const BasicFact*>(F);
  const bool share = basic && order_independent(*basic, *cube_);
  for (size_t k = levels_.size(); k-- > 0;) {
    Dimension::FactData& fd = *levels_[k].facts;
    double* v = basic && fd.direct ? cube_->fact_column(F->source) : nullptr;
    fd.set_up_slot(f, v, v != nullptr || share, v != nullptr || (F->flags & FactDescriptor::kCached));
  }
}

void Permutation::facts_changed(bool added, FactSet::iterator first, FactSet::iterator last) {
  for (; first != last; ++first) {
    const int f = *first;
    if (added) {
      set_up_fact(f);
    } else {
      for (Dimension& D : levels_) D.facts->drop_slot(f);
    }
  }
}

Permutation::slot_ref Permutation::value_slot(int32_t level, int32_t group, int f) {
  const Dimension& D = levels_[level + 1];
  Dimension::FactData& fd = *D.facts;
  const Dimension::FactData::slot_t* slot = fd.slot(f);
  if (!slot || !(slot->flags & Dimension::FactData::kCached)) raise_fact_not_in_factset(f);
  double* values = fd.values(f);
  int32_t index = group;
  if (fd.direct) index = first_record(level, group);
  return slot_ref{values + index, fd.is_column(f)};
}

}  // namespace VXOLAP
