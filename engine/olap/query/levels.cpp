/*
 * Holds the storage behind a permutation's levels: group tables, per-level value and rank caches,
 * and the index arithmetic that walks from a group to its descendants. A level holds its table and
 * its caches through shared pointers, so several levels can use one copy until unshare splits them
 * before a change in place. A cache slot is set up first, and its arrays are then allocated on
 * first request. Navigation relies on the closing entry of each table, which gives the last group
 * an end.
 */
#include "olap/query/levels.h"

#include <algorithm>

namespace VXOLAP {

Dimension::GroupData::GroupData(int32_t n) {
  // With n = -1 the view length stays 0, so groups() gives -1 back; n = 0 still allocates the
  // closing entry.
  if (n < 0) return;
  storage.resize(static_cast<size_t>(n) + 1);
  view_length = n + 1;
}

Dimension::GroupData::GroupData(const GroupData& source, bool keep_flag)
    : storage(source.storage),
      view_length(std::min<int32_t>(source.view_length, static_cast<int32_t>(source.storage.size()))),
      record_addressed(keep_flag && source.record_addressed) {}

void Dimension::FactData::factcache_t::reset() {
  owned_values.reset();
  owned_ranks.reset();
  values = nullptr;
  ranks = nullptr;
  flags = 0;
}

Dimension::FactData::FactData(int32_t group_count, bool direct, int32_t record_count)
    : group_count(group_count),
      direct(direct),
      record_count(record_count),
      shared_(std::make_shared<std::vector<factcache_t>>()) {}

Dimension::FactData::FactData(const FactData& source)
    : group_count(source.group_count),
      direct(source.direct),
      record_count(source.record_count),
      shared_(source.shared_) {}

int Dimension::FactData::set_up_slot(int f, double* v, bool shared, bool cached) {
  std::vector<factcache_t>& E = shared ? *shared_ : own_;
  if (slots_.size() < static_cast<size_t>(f) + 1) slots_.resize(f + 1);
  if (E.size() < static_cast<size_t>(f) + 1) E.resize(f + 1);
  const uint32_t wanted = kOwnsRanks | (shared ? kShared : 0) | (cached ? kCached : 0) | (v ? 0 : kOwnsValues);
  factcache_t& e = E[f];
  // 0x1E covers every flag except kSetUp. Since wanted always contains kOwnsRanks, a zero here
  // means a fresh or reset entry; any other difference discards the arrays held under the old
  // flags.
  if ((e.flags & 0x1E) == 0 || (e.flags & 0x1E) != wanted) {
    e.reset();
    e.flags = wanted | kSetUp;
    e.values = v;
  }
  slots_[f] = slot_t{e.values, e.ranks, e.flags & 7};
  return static_cast<int>(slots_.size());
}

Dimension::FactData::factcache_t& Dimension::FactData::entry(int f) {
  return (slots_[f].flags & kShared) ? (*shared_)[f] : own_[f];
}

void Dimension::FactData::drop_slot(int f) {
  if (f < 0 || static_cast<size_t>(f) >= slots_.size() || !(slots_[f].flags & kSetUp)) return;
  // The entry is reset before the slot is blanked, because entry() reads the slot's flags to
  // choose between the shared and the private vector.
  entry(f).reset();
  slots_[f] = slot_t{};
}

void Dimension::FactData::clear() {
  shared_ = std::make_shared<std::vector<factcache_t>>();
  own_.clear();
  slots_.clear();
}

double* Dimension::FactData::values(int f) {
  factcache_t& e = entry(f);
  if (!e.values) {
    const size_t n = static_cast<size_t>(direct ? record_count : group_count) + 1;
    e.owned_values = make_big_array<double>(n);
    std::fill_n(e.owned_values.get(), n, not_computed_value());
    e.values = e.owned_values.get();
  }
  // Refreshed even when nothing was allocated here: another holder of the shared vector may have
  // filled the entry after this slot was set up.
  slots_[f].values = e.values;
  return e.values;
}

int32_t* Dimension::FactData::ranks(int f) {
  factcache_t& e = entry(f);
  if (!e.ranks) {
    // At least one element, even for a group count of 0 or -1.
    const size_t n = static_cast<size_t>(std::max<int32_t>(group_count, 1));
    e.owned_ranks = make_big_array<int32_t>(n);
    std::fill_n(e.owned_ranks.get(), n, group_count == 1 ? 0 : -1);
    e.ranks = e.owned_ranks.get();
  }
  slots_[f].ranks = e.ranks;
  return e.ranks;
}

const double* Dimension::FactData::current_values(int f) const {
  // Reads the entry and not the slot, whose copied pointer can lag behind an allocation made
  // through another holder.
  const factcache_t& e = (slots_[f].flags & kShared) ? (*shared_)[f] : own_[f];
  return e.values;
}

const Dimension::FactData::slot_t* Dimension::FactData::slot(int f) const {
  if (f < 0 || static_cast<size_t>(f) >= slots_.size() || !(slots_[f].flags & kSetUp)) return nullptr;
  return &slots_[f];
}

bool Dimension::FactData::is_column(int f) const {
  const slot_t* s = slot(f);
  if (!s) return false;
  const factcache_t& e = (s->flags & kShared) ? (*shared_)[f] : own_[f];
  return e.values != nullptr && !(e.flags & kOwnsValues);
}

Dimension::Dimension(HyperCube* cube, int dimension, int32_t n, bool record_addressed, bool direct)
    : cube(cube),
      dimension(dimension),
      groups(std::make_shared<GroupData>(n)),
      facts(std::make_shared<FactData>(n, record_addressed && direct, cube ? cube->record_count() : 0)) {
  if (!record_addressed) return;
  groups->record_addressed = true;
  for (int32_t i = 0; i <= n; ++i) groups->storage[i] = GroupHeader{-(i + 1), i};
}

void Dimension::unshare(int flags) {
  // The copy starts without slots, so set_up_slot must run again before values() or ranks() is
  // called on it.
  if (facts && facts.use_count() > 1) facts = std::make_shared<FactData>(*facts);
  if ((flags & kUnshareTable) && groups && groups.use_count() > 1)
    groups = std::make_shared<GroupData>(*groups, (flags & kKeepRecordAddressed) != 0);
}

int32_t first_descendant(const Dimension* L, int32_t g, int k) {
  int32_t r = start_index(L[0].view()[g]);
  for (int i = 1; i <= k; ++i) r = start_index(L[i].view()[r]);
  return r;
}

int32_t descendants_end(const Dimension* L, int32_t g, int k) {
  const int32_t first = first_descendant(L, g, k);
  for (int i = 0; i < k; ++i) {
    const GroupHeader* v = L[i].view();
    // A group without children (only the root of a permutation without cells) has no descendants.
    if (v[g + 1].start == v[g].start) return first;
    // Steps to the last child of g: the next group's first child minus one. With v[g + 1].start =
    // 6 the next group begins at 5, so g becomes 4.
    g = start_index(v[g + 1]) - 1;
  }
  const GroupHeader* v = L[k].view();
  // A negative start means the children are records, and the cell's first record entry encodes the
  // run length. For start -5, s = 4; if entry 4 has start -4, the run is 3 long and the end is 7.
  if (v[g].start < 0) {
    const int32_t s = start_index(v[g]);
    return s + start_index(L[k + 1].view()[s]);
  }
  return start_index(v[g + 1]);
}

dimension_keys_t dimension_keys(HyperCube& cube, const std::vector<int32_t>& dims) {
  dimension_keys_t keys;
  keys.record_count = cube.record_count();
  keys.data.reserve(dims.size());
  keys.columns.reserve(dims.size());
  for (int32_t d : dims) {
    keys.data.emplace_back(&cube.dim_data(d));
    keys.columns.push_back(cube.dim_column(d));
  }
  return keys;
}

bool records_less(const dimension_keys_t& keys, int32_t a, int32_t b) {
  for (const int32_t* col : keys.columns) {
    if (col[a] != col[b]) return col[a] < col[b];
  }
  // Equal keys give false both ways, the strict ordering a comparison sort requires.
  return false;
}

}  // namespace VXOLAP
