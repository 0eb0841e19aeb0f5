/*
 * Turns the groups of a permutation into a flat array of positions and keeps that array current.
 * Changes to depth, flags, collapsed bits or ordering only mark work as pending; position_count()
 * carries it out, and the methods that read positions by index go through it first. A count_ of -1
 * asks for a full layout, while a valid count with dirty_first_ at 0 or above asks for one range.
 * Flags and collapsed bits are stored at level + 1 so that the root, level -1, has entry 0,
 * whereas sort_orders_ is indexed by the level itself.
 */
#include "olap/query/view_axis.h"

#include <algorithm>
#include <memory>

#include "olap/facts/fact_descriptor.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/fact_sorting.h"
#include "olap/store/errors.h"

namespace VXOLAP {

namespace {

int clamp_depth(const Permutation* p, int depth) {
  return std::clamp(depth, 0, static_cast<int>(p->order().size()));
}

}  // namespace

ViewAxis::ViewAxis(Permutation* p, int depth) {
  // The root's bit must exist before rebuild(), which keeps entry 0 as it is when options is 0.
  collapsed_.emplace_back(1);
  rebuild(p, depth, 0);
}

void ViewAxis::rebuild(Permutation* p, int depth, int options) {
  const int n = clamp_depth(p, depth);
  invalidate();
  // The array gets its largest size here, so later layouts never grow it: group counts of 3 and 7
  // give 12 slots.
  capacity_ = 2;  // the root, plus room for the uncounted grand total
  for (int l = 0; l < n; ++l) capacity_ += p->group_counts()[l];
  positions_.assign(capacity_, AxisPosition{-1, 0});
  permutation_ = p;
  // Level flags start from zero on each rebuild and the caller sets them again, as
  // View::rebuild_axis does; the whole-axis flags_ stay.
  level_flags_.assign(n + 1, 0);
  std::vector<int32_t> dims(p->order().begin(), p->order().begin() + n);
  int keep = 0;
  if (!(options & 1)) {
    const size_t m = std::min(dims.size(), dims_.size());
    // Bits are stored by group number, so a level keeps them only if its group count is unchanged
    // too. The first mismatch ends the run: going from dimensions {4, 2, 7} to {4, 2, 5} with
    // equal counts keeps the root and two levels.
    while (static_cast<size_t>(keep) < m && dims[keep] == dims_[keep] &&
           collapsed_.size() > static_cast<size_t>(keep) + 1 && collapsed_[keep + 1].size() == p->group_counts()[keep])
      ++keep;
  }
  collapsed_.resize(keep + 1);
  if (options & 1) collapsed_[0] = nucla::bitarray(1);
  for (int c = keep; c < n; ++c) collapsed_.emplace_back(p->group_counts()[c]);
  dims_ = std::move(dims);
  // Must follow the assignment of dims_, whose size decides the number of order lists.
  reset_sorting();
}

void ViewAxis::invalidate() {
  count_ = -1;
  max_level_ = -1;
  dirty_first_ = 0;
  dirty_end_ = 0;
  ++counter_;
}

uint32_t ViewAxis::effective_flags(int level) const {
  const size_t slot = static_cast<size_t>(level) + 1;
  return (slot < level_flags_.size() ? level_flags_[slot] : 0) | flags_;
}

bool ViewAxis::is_collapsed(int level, int32_t group) const {
  const size_t slot = static_cast<size_t>(level) + 1;
  return slot < collapsed_.size() && group >= 0 && group < collapsed_[slot].size() && collapsed_[slot].test(group);
}

// ---- layout ------------------------------------------------------------------------------------------------------

int ViewAxis::layout_group(int next, int remaining, int32_t level, int32_t group) {
  // Children are written before their parent. With first = 10, end = 13, Descending and no fact
  // ordering, groups 12, 11 and 10 are visited in turn.
  if (remaining > 0 && !collapsed_[level + 1].test(group)) {
    const uint32_t F = effective_flags(level + 1);
    auto [first, end] = permutation_->children(level, group);
    const int32_t c = end - first;
    const std::vector<int32_t>& orders = sort_orders_[level + 1];
    for (int32_t i = 0; i < c; ++i) {
      const int32_t at = (F & Descending) ? c - 1 - i : i;
      int32_t offset = orders.empty() ? at : orders[first + at];
      // A negative entry was not filled by the ordering and falls back to the natural place.
      if (offset < 0) offset = at;
      next = layout_group(next, remaining - 1, level + 1, first + offset);
    }
    // The flag is read from the children's level and drops the parent's total only when the
    // children were laid out. A collapsed group, or one at the depth limit, still gets its
    // position.
    if (F & NoTotals) return next;
  }
  positions_[next] = AxisPosition{level, group};
  max_level_ = std::max(max_level_, static_cast<int>(level));
  return next + 1;
}

int ViewAxis::max_position_level(int first, int end) const {
  int m = -1;
  for (int i = first; i < end; ++i) m = std::max(m, static_cast<int>(positions_[i].level));
  return m;
}

int ViewAxis::position_count() {
  const int depth = this->depth();
  if (count_ < 0) {
    if (permutation_->visible_cells() == 0) {
      count_ = 0;
      max_level_ = depth - 1;
    } else {
      max_level_ = -1;
      count_ = layout_group(0, depth, -1, 0);
    }
  } else if (dirty_first_ >= 0) {
    const int f = dirty_first_, e = dirty_end_, a = count_;
    const int tail = a - e;
    int tail_at = e;
    if (e - f < 2) {
      // The group showed as one position, so its range can only grow: park the tail at the end first.
      tail_at = capacity_ - tail;
      // With f = 4, e = 5, a = 10 and a capacity of 20, the five tail entries wait at 15 to 19; if
      // the new layout ends at h = 8, they move to 8 to 12 and the count becomes 13.
      std::move_backward(positions_.begin() + e, positions_.begin() + a, positions_.begin() + capacity_);
    } else {
      // The old range may have held the deepest position, so the maximum is taken from the parts
      // outside it; layout_group() then raises it for the new range.
      max_level_ = std::max(max_position_level(e, a), max_position_level(0, f));
    }
    const int h = layout_group(f, depth - dirty_level_ - 1, dirty_level_, dirty_group_);
    // The two ranges may overlap, so a move towards the front copies forwards and a move towards
    // the end copies backwards.
    if (h <= tail_at)
      std::move(positions_.begin() + tail_at, positions_.begin() + tail_at + tail, positions_.begin() + h);
    else
      std::move_backward(positions_.begin() + tail_at, positions_.begin() + tail_at + tail,
                         positions_.begin() + h + tail);
    count_ = h + tail;
  }
  dirty_first_ = dirty_end_ = dirty_level_ = dirty_group_ = -1;
  // The grand total stays in the array but is not counted. Repeated calls do not shrink the count
  // further, because the position before it is not the root. At depth 0 the root is kept.
  if ((flags_ & NoGrandTotals) && count_ > 0 && positions_[count_ - 1].level < 0 && depth > 0) --count_;
  return count_;
}

AxisPosition ViewAxis::position(int index) {
  // The cast turns a negative index into a huge one, so one comparison covers both ends.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(position_count()))
    raise_olap_error(olap_code::axis_index_out_of_range);
  return positions_[index];
}

AxisSection ViewAxis::section(int index) {
  const AxisPosition at = position(index);
  AxisSection s;
  s.mark = (is_collapsed(at.level, at.group) ? -1 : 1) * (index + 1);
  s.permutation = permutation();
  s.level = at.level;
  s.group = at.group;
  return s;
}

// ---- collapse and expand -----------------------------------------------------------------------------------------

std::pair<int, int> ViewAxis::group_range(int level, int32_t group) {
  const std::vector<int32_t> coords = DPoint(permutation_.get(), level, group).coordinates(false);
  if (permutation_->point(coords, false).group < 0) return {-1, -1};
  const int count = position_count();
  const int depth = this->depth();
  // Per level (index level + 1) the group numbers under the group, as [lo, hi].
  std::vector<std::pair<int32_t, int32_t>> range(depth + 1, {-1, -1});
  range[level + 1] = {group, group};
  for (int k = level + 1; k < depth; ++k) {
    const int steps = k - level - 1;
    const Dimension* L = permutation_->level(level);
    range[k + 1] = {first_descendant(L, group, steps), descendants_end(L, group, steps) - 1};
  }
  auto inside = [&](const AxisPosition& p) {
    // Levels above the group keep {-1, -1}, which no group number fits, so ancestors and the grand
    // total count as outside.
    const auto& r = range[p.level + 1];
    return p.group >= r.first && p.group <= r.second;
  };
  // Positions on both sides of the subtree fail the test, so its start cannot be found by
  // bisection, only its end.
  int first = 0;
  while (first < count && !inside(positions_[first])) ++first;
  if (first == count) return {-1, -1};
  // The subtree is contiguous: the first position past it ends the range.
  int lo = first + 1, hi = count;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (inside(positions_[mid]))
      lo = mid + 1;
    else
      hi = mid;
  }
  return {first, lo};
}

bool ViewAxis::squeeze(int index, int level, bool toggle, bool collapse) {
  // Reading the position first completes any pending layout, so the single set of dirty fields
  // never has to describe two changes.
  const AxisPosition p = position(index);
  if (level < 0 || level > p.level) return false;
  const int32_t e = DPoint(permutation_.get(), p.level, p.group).group_at_level(level);
  nucla::bitarray& bits = collapsed_[level + 1];
  const bool old = bits.test(e);
  const bool now = toggle ? !old : collapse;
  if (now == old) return old;
  bits.set(e, now);
  // The array still shows the state before the bit changed, so this is the old range that
  // position_count() must replace.
  const auto [first, end] = group_range(level, e);
  dirty_first_ = first;
  dirty_end_ = end;
  dirty_level_ = level;
  dirty_group_ = e;
  ++counter_;
  return old;
}

void ViewAxis::squeeze_level(int level, bool collapse) {
  if (level < -1 || level >= depth()) return;
  nucla::bitarray& bits = collapsed_[level + 1];
  if (bits.count() == (collapse ? bits.size() : 0)) return;
  bits.fill(collapse);
  invalidate();
}

// ---- flags -------------------------------------------------------------------------------------------------------

uint32_t ViewAxis::set_flags(uint32_t bits, bool set) {
  const uint32_t old = flags_;
  flags_ = set ? (flags_ | bits) : (flags_ & ~bits);
  if (flags_ != old) invalidate();
  return old;
}

uint32_t ViewAxis::set_level_flags(int level, uint32_t bits, bool set) {
  const uint32_t old = effective_flags(level);
  if (level < 0 || level >= depth()) return old;
  uint32_t& f = level_flags_[level + 1];
  f = set ? (f | bits) : (f & ~bits);
  // A bit already set for the whole axis changes nothing visible, so no layout is requested, yet
  // the level keeps its own copy for when the axis flag is cleared.
  if (effective_flags(level) != old) invalidate();
  return old;
}

bool ViewAxis::set_dim_flags(int32_t dim, uint32_t bits, bool set) {
  const auto it = std::find(dims_.begin(), dims_.end(), dim);
  if (it == dims_.end()) return false;
  set_level_flags(static_cast<int>(it - dims_.begin()), bits, set);
  return true;
}

// ---- ordering by a fact ------------------------------------------------------------------------------------------

void ViewAxis::reset_sorting() {
  // This does not invalidate the layout; callers do. It also clears sort_point_, so a caller that
  // wants to reapply the ordering must copy the point first.
  sort_fact_ = -1;
  sort_point_.clear();
  sort_orders_.assign(dims_.size() + 1, std::vector<int32_t>());
}

void ViewAxis::identity_child_orders(int32_t level, int32_t group) {
  const int32_t child_level = level + 1;
  // The list past the last level stays empty, which ends the recursion.
  if (child_level >= static_cast<int32_t>(sort_orders_.size()) || sort_orders_[child_level].empty()) return;
  auto [first, end] = permutation_->children(level, group);
  std::vector<int32_t>& o = sort_orders_[child_level];
  for (int32_t i = 0; i < end - first; ++i) {
    o[first + i] = i;
    identity_child_orders(child_level, first + i);
  }
}

// Under axis group (level, group), the children that also exist under point x come first, in value order, and
// the walk goes down both in step; the others follow in natural order.
void ViewAxis::merge_child_orders(const DPoint& x, int32_t level, int32_t group) {
  const int32_t child_level = level + 1;
  if (child_level >= static_cast<int32_t>(sort_orders_.size()) || sort_orders_[child_level].empty()) return;
  Permutation* Q = x.permutation;
  auto [fx, ex] = Q->children(x.level, x.group);
  auto [fg, eg] = permutation_->children(level, group);
  const int32_t* column = permutation_->cube()->dim_column(dims_[child_level]);
  std::vector<int32_t>& o = sort_orders_[child_level];
  std::vector<int32_t> rest;
  int32_t front = 0, i = fx;
  for (int32_t j = fg; j < eg; ++j) {
    const int32_t vg = column[permutation_->first_record(child_level, j)];
    while (i < ex && column[Q->first_record(x.level + 1, i)] < vg) ++i;
    // If the axis children have values 2, 5, 7, 9 and the point has 5 and 9, the offsets become 1,
    // 3, 0, 2: matches first, then the rest.
    if (i < ex && column[Q->first_record(x.level + 1, i)] == vg) {
      o[fg + front++] = j - fg;
      merge_child_orders(DPoint(Q, x.level + 1, i), child_level, j);
      ++i;
    } else {
      rest.push_back(j - fg);
      identity_child_orders(child_level, j);
    }
  }
  for (int32_t r : rest) o[fg + front++] = r;
}

void ViewAxis::sort_by_fact(const DPoint& X, int fact) {
  reset_sorting();
  Permutation* Q = X.permutation;
  // Deeper levels keep empty lists and so their natural order: a point at level 0, deepest grouped
  // level 2 and axis depth 3 give n = 2.
  const int n = std::min(Q->deepest_grouped_level - X.level, depth());
  // The lists need their full size before the walks below, which skip empty levels.
  for (int l = 0; l < n; ++l) sort_orders_[l].assign(permutation_->group_counts()[l], -1);
  if (n > 0) {
    if (X.level < 0)
      identity_child_orders(-1, 0);
    else
      merge_child_orders(X, -1, 0);
    int32_t capacity = Q->visible_cells();
    for (int32_t c : Q->group_counts()) capacity = std::max(capacity, c);
    FactDescriptor* d = Q->fact_set()->registry()->fact(fact);
    std::unique_ptr<FactSorting> sorting =
        d->kind == fam_rank ? std::make_unique<RankSorting>(static_cast<RankDescriptor*>(d), capacity)
                            : std::make_unique<FactSorting>(d, capacity);
    std::vector<int32_t*> table;
    table.reserve(static_cast<size_t>(n) + 1);
    // These are raw pointers into the lists, which must not be resized until the walk ends.
    for (int l = 0; l < n; ++l) table.push_back(sort_orders_[l].data());
    table.push_back(nullptr);
    sorting->walk(X, Group{permutation_.get(), -1, 0}, table.data());
  }
  // Recorded even when n is 0, so View can recognise a repeated request and reapply the ordering
  // after a rebuild.
  sort_fact_ = fact;
  sort_point_ = X.coordinates(false);
  invalidate();
}

// ---- sections ----------------------------------------------------------------------------------------------------

void AxisSection::fetch_values() {
  values.assign(level + 1, -1);
  if (!permutation || level < 0) return;
  // Any record of the group would do, since they share the values of the dimensions down to its
  // level.
  const int32_t record = permutation->first_record(level, group);
  for (int32_t k = 0; k <= level; ++k) values[k] = permutation->cube()->dim_column(permutation->order()[k])[record];
}

}  // namespace VXOLAP
