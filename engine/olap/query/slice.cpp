// Invariants:
// - The main permutation orders the records by the slice's order (the rows' vertical dimensions lead); the
//   secondary one leads with the horizontal dimensions. With no dimension on one side they are one object.
// - `permutations_` is the cache the views and the filters work on. Outside a subtotal matrix it holds the
//   secondary permutation (when distinct) and then the main one; with a matrix it holds the chain the matrix
//   points into, from the permutation with none of the cross-axis dimensions leading to the one with all of
//   them. Its last entry is the base new permutations are derived from.
// - Every cached permutation carries the same dimension filters: a filter change is applied to all of them or,
//   failing, undone on all of them.
// - Permutations derived from one another share the levels of their common leading run, and may share the cell
//   and record tables; each makes a level private (Dimension::unshare) before changing it, so sharing never
//   shows.
// - `subtotals_` is empty or complete ((H + 1) x (V + 1) entries). It is dropped, and the cache reset to the
//   pair, when the order changes, when the requested main axis changes while facts other than plain ones are in
//   use, and when an added fact needs more than the chain holds.
// - A rebuild or a matrix build builds into locals and commits only when all of it succeeded.
// - `fact_stats_` entries are computed on first request and stay valid: cube fact columns never change.
#include "olap/query/slice.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

#include "olap/facts/fact_descriptor.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/aggregators.h"
#include "olap/store/errors.h"
#include "olap/store/limits.h"

namespace VXOLAP {

namespace {

int common_prefix(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  const size_t m = std::min(a.size(), b.size());
  size_t n = 0;
  while (n < m && a[n] == b[n]) ++n;
  return static_cast<int>(n);
}

// The horizontal dimensions first, then the vertical ones, both keeping their relative order.
std::vector<int32_t> secondary_order(const std::vector<int32_t>& order, uint32_t horizontal) {
  std::vector<int32_t> s(order.end() - horizontal, order.end());
  s.insert(s.end(), order.begin(), order.end() - horizontal);
  return s;
}

}  // namespace

Slice::Slice(FactSet* facts, const std::vector<int32_t>& order, uint32_t horizontal,
             const std::vector<int32_t>& grouping, uint8_t main_axis)
    : cube_(facts->registry()->cube()), grouping_dims_(grouping.empty() ? order : grouping) {
  set_factset(facts);
  fact_stats_.assign(cube_->fact_count(), FactStatistics{});
  // Attaching announced the facts in use through facts_changed; count them afresh all the same.
  non_basic_facts_ = 0;
  for (auto it = facts->begin(); it != facts->end(); ++it)
    if (!(facts->registry()->fact(*it)->flags & FactDescriptor::kPlain)) ++non_basic_facts_;
  set_permutation(order, horizontal, main_axis);
}

Slice::~Slice() {
  // The views outlive nothing here: they only lose their link.
  clients_.clear();
  permutations_.clear();
  subtotals_.clear();
  secondary_permutation_.reset();
  main_permutation_.reset();
}

// ---- orders and permutations -----------------------------------------------------------------------------------

Permutation* Slice::best_permutation(const std::vector<int32_t>& order) const {
  int best = -1;
  Permutation* result = nullptr;
  for (const PermutationPtr& p : permutations_) {
    const int n = common_prefix(p->order(), order);
    if (n > best) {
      best = n;
      result = p.get();
    }
  }
  return result;
}

Permutation* Slice::cheapest_source(const std::vector<int32_t>& order) const {
  int best = -1;
  double least_sort = 0;
  Permutation* result = nullptr;
  for (const PermutationPtr& p : permutations_) {
    const int n = common_prefix(p->order(), order);
    if (n < best) continue;
    const double sort = p->derived_sort_space(order);
    if (n > best || sort < least_sort) {
      best = n;
      least_sort = sort;
      result = p.get();
    }
  }
  return result;
}

std::pair<std::vector<int32_t>, int> Slice::required_order(const std::vector<int32_t>& order, int served_levels) {
  // With no fact in use the depth is -1; a permutation must still reach the levels it serves.
  const int depth = std::max(factset()->max_depth(), 0);
  const int grouped = std::min(served_levels + depth, static_cast<int>(order.size()));
  std::vector<int32_t> required(order.begin(), order.begin() + grouped);
  FactSet* facts = factset();
  FactsRegistry* registry = facts->registry();
  // A last-value aggregation needs its dimension in the order to know which record comes last.
  for (int32_t d : grouping_dims_) {
    if (std::find(required.begin(), required.begin() + grouped, d) != required.begin() + grouped) continue;
    for (auto it = facts->begin(); it != facts->end(); ++it) {
      if (registry->fact(*it)->aggregator_of(d) == agg_last) {
        required.push_back(d);
        break;
      }
    }
  }
  return {required, grouped};
}

PermutationPtr Slice::make_permutation(Permutation* base, const std::vector<int32_t>& order) {
  auto [required, grouped] = required_order(order, kAllLevels);
  if (!base) base = main_permutation_.get();
  PermutationPtr p = base ? PermutationPtr(new Permutation(base, required, grouped))
                          : PermutationPtr(new Permutation(factset(), required, grouping_dims_, grouped));
  p->owning_slice = this;
  return p;
}

void Slice::restart_timer() {
  timer_.stop();
  timer_.reset();
  timer_.start();
}

void Slice::rebuild(const std::vector<int32_t>& order_in, uint32_t horizontal, uint8_t main_axis) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): order_in may be the order that the rebuild replaces
  const std::vector<int32_t> order = order_in;  // may be our own order vector
  restart_timer();
  const uint32_t vertical = static_cast<uint32_t>(order.size()) - horizontal;
  const std::vector<int32_t> secondary = secondary_order(order, horizontal);
  Permutation* main_base = cheapest_source(order);
  Permutation* secondary_base = cheapest_source(secondary);

  // Everything is built into locals and committed only when all of it succeeded, so that the views never
  // see a half-rebuilt slice.
  PermutationPtr new_main = make_permutation(main_base, order);
  PermutationPtr new_secondary = new_main;
  if (horizontal != 0 && vertical != 0)
    new_secondary = make_permutation(secondary_base ? secondary_base : new_main.get(), secondary);

  if (main_axis != kKeepAxis) main_axis_ = main_axis;
  subtotals_.clear();
  horizontal_count_ = static_cast<int>(horizontal);
  main_permutation_ = new_main;
  secondary_permutation_ = new_secondary;
  order_ = order;
  reset_cache_to_pair();
  timer_.stop();
  rebuild_time_ = timer_.value();
  notify_clients(sn_rebuilt);
}

void Slice::reset_cache_to_pair() {
  permutations_.clear();
  if (secondary_permutation_.get() != main_permutation_.get()) permutations_.push_back(secondary_permutation_);
  permutations_.push_back(main_permutation_);
}

bool Slice::same_order(const std::vector<int32_t>& order, uint32_t horizontal) const {
  return main_permutation_ && order == order_ && static_cast<int>(horizontal) == horizontal_count_;
}

bool Slice::main_axis_settled() const {
  return !(main_permutation_ && main_axis_ != effective_main_axis_ && non_basic_facts_ != 0);
}

bool Slice::set_permutation(const std::vector<int32_t>& order, uint32_t horizontal, uint8_t main_axis) {
  if (order.empty()) raise_olap_error(olap_code::bad_permutation_order, "Empty permutation specified for a slice");
  if (horizontal > order.size()) raise_olap_error(olap_code::horizontal_count_out_of_range);
  const uint8_t old_axis = main_axis_;
  if (main_axis != kKeepAxis) main_axis_ = main_axis;
  if (same_order(order, horizontal)) {
    if (main_axis_settled()) return false;
    drop_subtotals();
    return true;
  }
  try {
    rebuild(order, horizontal, main_axis);
  } catch (...) {
    main_axis_ = old_axis;  // a failed change leaves the slice as it was
    throw;
  }
  return true;
}

// ---- subtotal matrix ---------------------------------------------------------------------------------------------

uint8_t Slice::decide_main_axis() const {
  const int vertical = vertical_count(), horizontal = horizontal_count_;
  // With plain facts only every value is order-independent: run the chain over the shorter axis.
  if (non_basic_facts_ == 0) return vertical <= horizontal ? kHorizontal : kVertical;
  if (main_axis_ == kVertical && vertical == 0) return kHorizontal;
  if (main_axis_ == kHorizontal && horizontal == 0) return kVertical;
  return main_axis_;
}

// The order of chain entry `leading`: the first `leading` cross-axis dimensions, then every main-axis one, then
// the other cross-axis ones, taken from the last cache entry (whose order starts with all cross-axis ones).
std::pair<std::vector<int32_t>, int> Slice::chain_order(int leading) {
  const int order_length = static_cast<int>(order_.size());
  const int across = effective_main_axis_ == kVertical ? horizontal_count_ : vertical_count();
  const std::vector<int32_t>& base_order = permutations_.back()->order();
  std::vector<int32_t> order(base_order.begin(), base_order.begin() + order_length);
  std::rotate(order.begin() + leading, order.begin() + across, order.end());
  return required_order(order, order_length - across + leading);
}

void Slice::build_subtotal_matrix() {
  restart_timer();
  const uint8_t axis = decide_main_axis();
  const int horizontal = horizontal_count_, vertical = vertical_count();
  // Chain entry k leads with k of the `across` dimensions of the other axis: it serves subtotal depth k there
  // and every depth of the main axis.
  const int across = axis == kVertical ? horizontal : vertical;
  PermutationPtr none_across = axis == kVertical ? main_permutation_ : secondary_permutation_;
  PermutationPtr all_across = axis == kVertical ? secondary_permutation_ : main_permutation_;

  // chain_order reads the axis and the last cache entry: give it what the finished build will hold, but
  // keep the old state to put back on failure.
  const uint8_t old_axis = effective_main_axis_;
  std::vector<PermutationPtr> old_cache = permutations_;
  std::vector<PermutationPtr> chain(across + 1);
  chain[across] = all_across;
  chain[0] = none_across;
  try {
    effective_main_axis_ = axis;
    permutations_.assign(1, all_across);
    for (int leading = across - 1; leading >= 1; --leading) {
      auto [required, grouped] = chain_order(leading);
      chain[leading] = new Permutation(all_across.get(), required, grouped);
      chain[leading]->owning_slice = this;
    }
  } catch (...) {
    effective_main_axis_ = old_axis;
    permutations_ = std::move(old_cache);
    throw;
  }
  std::vector<PermutationPtr> matrix(static_cast<size_t>(horizontal + 1) * (vertical + 1), all_across);
  for (int h = 0; h <= horizontal; ++h)
    for (int v = 0; v <= vertical; ++v)
      matrix[static_cast<size_t>(h) * (vertical + 1) + v] = chain[axis == kVertical ? h : v];
  permutations_ = std::move(chain);
  subtotals_ = std::move(matrix);
  timer_.stop();
  matrix_time_ = timer_.value();
}

Permutation* Slice::subtotal_permutation(int h, int v) {
  if (h < 0 || h > horizontal_count_ || v < 0 || v > vertical_count())
    throw internal_error("Subtotal depth outside the slice's dimensions");
  if (subtotals_.empty()) build_subtotal_matrix();
  return subtotals_[static_cast<size_t>(h) * (vertical_count() + 1) + v].get();
}

void Slice::drop_subtotals() {
  subtotals_.clear();
  reset_cache_to_pair();
  notify_clients(sn_values_changed);
}

void Slice::notify_clients(SliceNotification code) {
  ++counter_;
  for (nucla::PDList::Node* n = clients_.first(); n != clients_.end_node();) {
    nucla::PDList::Node* next = n->next();
    static_cast<Client::Node*>(n)->client->slice_changed(this, code);
    n = next;
  }
}

// ---- filters -----------------------------------------------------------------------------------------------------

bool Slice::set_dim_filter(int32_t dim, const nucla::bitarray& bits) {
  std::vector<PermutationPtr> cache = permutations_;  // the list must not change under us
  std::vector<nucla::bitarray> old;
  old.reserve(cache.size());
  for (const PermutationPtr& p : cache) old.push_back(p->dim_filter(dim));  // raises `dimension_out_of_range` first
  std::pair<int, int> report{0, 0};
  size_t done = 0;
  try {
    report = cache.back()->set_dim_filter(dim, bits);
    done = 1;
    for (size_t i = 0; i + 1 < cache.size(); ++i, ++done) cache[i]->set_dim_filter(dim, bits);
  } catch (...) {
    // Put back the filter on every permutation that took the new one: the last entry first, then the rest.
    for (size_t i = 0; i < done; ++i) {
      const size_t at = i == 0 ? cache.size() - 1 : i - 1;
      try {
        cache[at]->set_dim_filter(dim, old[at]);
      } catch (...) {
      }
    }
    throw;
  }
  if (report.first == 0 && report.second == 0) return false;
  notify_clients(sn_filter_changed);
  return true;
}

// ---- facts -------------------------------------------------------------------------------------------------------

void Slice::facts_changed(bool added, FactSet::iterator first, FactSet::iterator last) {
  FactsRegistry* registry = factset()->registry();
  for (auto it = first; it != last; ++it)
    if (!(registry->fact(*it)->flags & FactDescriptor::kPlain)) non_basic_facts_ += added ? 1 : -1;
  if (!main_permutation_) return;
  if (!added) {
    notify_clients(sn_values_changed);
    return;
  }
  // A new fact may need dimensions (last-value aggregation) that the cached base lacks.
  Permutation* base = permutations_.back().get();
  auto [required, grouped] = required_order(base->order(), base->deepest_grouped_level + 1);
  dim_set in_base;
  for (int32_t d : base->order()) in_base.set(static_cast<size_t>(d));
  for (int32_t d : required) {
    if (!in_base.test(static_cast<size_t>(d))) {
      rebuild(order_, static_cast<uint32_t>(horizontal_count_), kKeepAxis);
      return;
    }
  }
  for (int leading = static_cast<int>(permutations_.size()) - 2; leading >= 1; --leading) {
    auto [chain_required, chain_grouped] = chain_order(leading);
    Permutation* entry = permutations_[leading].get();
    const std::vector<int32_t>& entry_order = entry->order();
    dim_set in_entry;
    for (int32_t d : entry_order) in_entry.set(static_cast<size_t>(d));
    bool fits = true;
    for (int32_t d : chain_required) fits = fits && in_entry.test(static_cast<size_t>(d));
    // Holding the dimensions is not enough: the grouped levels must come in the chain's order, or a fact
    // that reads the next level would read another dimension than a freshly built entry has there.
    fits = fits && entry_order.size() >= static_cast<size_t>(chain_grouped) &&
           std::equal(chain_required.begin(), chain_required.begin() + chain_grouped, entry_order.begin());
    if (!fits) {
      drop_subtotals();
      return;
    }
    entry->deepest_grouped_level = std::min(static_cast<int>(entry_order.size()), chain_grouped) - 1;
  }
  set_permutation(std::vector<int32_t>(order_), static_cast<uint32_t>(horizontal_count_), kKeepAxis);
}

FactStatistics Slice::fact_statistics(int fact) {
  if (fact < 0 || static_cast<uint32_t>(fact) >= cube_->fact_count()) raise_fact_out_of_range(fact);
  FactStatistics& stats = fact_stats_[fact];
  if (!(stats.largest >= 0.0)) {
    const double* column = cube_->fact_column(fact);
    double largest = 0.0, sum = 0.0;
    for (int64_t r = 0; r < static_cast<int64_t>(cube_->record_count()); ++r) {
      if (is_null_fact(column[r])) continue;  // no value, no width
      const double a = std::fabs(column[r]);
      if (a > largest) largest = a;
      sum += a;
    }
    stats.largest = largest;
    stats.mean = sum / main_permutation_->cell_count;
  }
  return stats;
}

// ---- statistics text ---------------------------------------------------------------------------------------------

namespace {

template <class List>
void write_list(std::ostream& os, const List& list) {
  for (const auto& x : list) os << std::setw(5) << x << ' ';
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Slice& s) {
  const Permutation& m = *s.main_permutation();
  os << "VDims=" << s.vertical_count() << " HDims=" << s.horizontal_count() << std::endl;
  os << "Counts=<" << m.visible_cells() << ", " << m.cell_count << ">" << std::endl;
  os << "Times=<" << s.rebuild_time() << ", " << s.matrix_time() << ">" << std::endl;
  os << std::endl;
  os << "Main permutation: " << std::endl;
  std::vector<int32_t> values;
  for (uint32_t d = 0; d < s.cube()->dim_count(); ++d) values.push_back(s.cube()->member_count(d));
  os << "CubeSize:" << s.cube()->record_count() << " Values:";
  write_list(os, values);
  os << std::endl << "Permutation:";
  write_list(os, m.order());
  os << std::endl << "Groups per dimension:";
  write_list(os, m.group_counts());
  os << " Sort time:" << m.sort_time << " Dim time:" << m.dim_time << std::endl;
  return os;
}

}  // namespace VXOLAP
