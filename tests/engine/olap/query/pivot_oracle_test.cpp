// Random pivot tables against independent answers. Random small cubes are sliced with random orders, filters,
// flags, collapsed groups, transposition and orderings by a fact; every heading of both axes (its members, its
// group number and its place) and every cell value is compared with what SQLite computes from the same
// records (one GROUP BY per pair of prefix lengths). Values that SQL cannot express (last value, mixed
// aggregators) come from a small model written from the pivot rules: which permutation serves a cell, and how
// a group aggregates its children in member order.
//
// PIVOT_ORACLE_CASES=<n> runs more cases (the default keeps `make test` short).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "pivot_oracle_support.h"

namespace VXOLAP {
namespace {

using Tuple = std::vector<int32_t>;
using testing::CubeData;

enum Kind { kSum, kMin, kMax, kCount, kAvg, kLast, kMixed, kChildCount };
const char* const kKindNames[] = {"sum", "min", "max", "count", "avg", "last", "mixed", "children"};

struct FactCase {
  Kind kind = kSum;
  int column = 0;
  int8_t default_agg = agg_sum;
  std::vector<dim_aggregator_t> overrides;  // mixed only, ended by {-1, 0}
  int number = -1;                          // in the registry
  int agg(int dim) const {
    for (const auto& o : overrides) {
      if (o.dimension < 0) break;  // the end of the list
      if (o.dimension == dim) return o.aggregator;
    }
    return default_agg;
  }
};

std::string list(const std::vector<int32_t>& dims, const char* prefix = "d") {
  std::string s;
  for (size_t i = 0; i < dims.size(); ++i) s += (i ? ", " : "") + std::string(prefix) + std::to_string(dims[i]);
  return s;
}

// ---- the independent side ------------------------------------------------------------------------------------------

// SQL aggregates per (column prefix length, row prefix length): key = column prefix ++ row prefix.
struct PairTable {
  std::map<Tuple, std::vector<double>> rows;  // per fact column c: sum, min, max of cell sums; then records
};

class Oracle {
 public:
  Oracle(const CubeData& cube_data, testing::Sql& sql, std::vector<int32_t> grouping, int columns)
      : data_(cube_data), sql_(sql), grouping_(std::move(grouping)), columns_(columns) {}

  void set_filter(int32_t dim, const nucla::bitarray& bits) {
    filters_[dim] = bits;
    tables_.clear();
  }
  bool visible(int r) const {
    for (const auto& [d, bits] : filters_)
      if (bits.size() > 0 && bits.test(data_.keys[d][r])) return false;
    return true;
  }
  std::string where() const {
    std::string w;
    for (const auto& [d, bits] : filters_) {
      std::string in;
      for (int32_t m = 0; m < bits.size(); ++m)
        if (bits.test(m)) in += (in.empty() ? "" : ",") + std::to_string(m);
      if (!in.empty()) w += (w.empty() ? " WHERE " : " AND ") + ("d" + std::to_string(d)) + " NOT IN (" + in + ")";
    }
    return w;
  }

  // Rows keyed by the values of `dims` (in that order).
  const PairTable& table(const std::vector<int32_t>& dims) {
    auto it = tables_.find(dims);
    if (it != tables_.end()) return it->second;
    std::string cells = "SELECT " + list(grouping_) + ", COUNT(*) AS n";
    for (int c = 0; c < columns_; ++c) cells += ", SUM(f" + std::to_string(c) + ") AS s" + std::to_string(c);
    cells += " FROM r" + where() + " GROUP BY " + list(grouping_);
    std::string q = "SELECT ";
    for (int32_t d : dims) q += "d" + std::to_string(d) + ", ";
    for (int c = 0; c < columns_; ++c) {
      const std::string s = "s" + std::to_string(c);
      q += "SUM(" + s + "), MIN(" + s + "), MAX(" + s + "), ";
    }
    q += "SUM(n) FROM (" + cells + ")";
    if (!dims.empty()) q += " GROUP BY " + list(dims);
    PairTable t;
    for (const auto& row : sql_.rows(q)) {
      if (std::isnan(row.back())) continue;  // no record at all
      Tuple key(row.begin(), row.begin() + dims.size());
      t.rows[key] = std::vector<double>(row.begin() + dims.size(), row.end());
    }
    return tables_[dims] = std::move(t);
  }

  // Value of an order-independent fact from a table row.
  static double sql_value(const FactCase& f, const std::vector<double>& row) {
    const double n = row.back();
    const double* c = &row[3 * f.column];
    switch (f.kind) {
      case kSum: return c[0];
      case kMin: return c[1];
      case kMax: return c[2];
      case kCount: return n;
      case kAvg: return c[0] / n;
      default: return NAN;
    }
  }

  // The value of a basic fact at the group `prefix` (level prefix.size() - 1) of a permutation whose order
  // is R: every group aggregates its children in member order with the aggregator of the children's
  // dimension, the deepest order level aggregates its cells (in the order of the other grouping dimensions,
  // ascending by dimension number) with the default aggregator, and a cell sums its records.
  double model_value(const FactCase& f, const std::vector<int32_t>& R, const Tuple& prefix) const {
    std::vector<int32_t> rest;
    for (int32_t d : grouping_)
      if (std::find(R.begin(), R.end(), d) == R.end()) rest.push_back(d);
    std::sort(rest.begin(), rest.end());
    std::vector<int32_t> key = R;
    key.insert(key.end(), rest.begin(), rest.end());
    // Cells under the prefix, sorted by the key, with their sums.
    std::map<Tuple, double> cells;
    for (int r = 0; r < data_.records(); ++r) {
      if (!visible(r)) continue;
      bool under = true;
      for (size_t k = 0; k < prefix.size() && under; ++k) under = data_.keys[R[k]][r] == prefix[k];
      if (!under) continue;
      Tuple t;
      for (int32_t d : key) t.push_back(data_.keys[d][r]);
      cells[t] += data_.facts[f.column][r];
    }
    std::vector<std::pair<Tuple, double>> v(cells.begin(), cells.end());
    return aggregate_level(f, R, static_cast<int>(prefix.size()) - 1, v, 0, v.size());
  }

  // The number of children of group `prefix` in a permutation whose order is R: the members of the next
  // order dimension; below the deepest order level the cells, or the records when every deepest group is
  // one cell (the cell table then serves as the deepest level).
  double model_children(const std::vector<int32_t>& R, const Tuple& prefix) const {
    std::set<Tuple> next, order_tuples, cells, cells_under;
    int records_under = 0;
    for (int r = 0; r < data_.records(); ++r) {
      if (!visible(r)) continue;
      Tuple rt, gt;
      for (int32_t d : R) rt.push_back(data_.keys[d][r]);
      for (int32_t d : grouping_) gt.push_back(data_.keys[d][r]);
      order_tuples.insert(rt);
      cells.insert(gt);
      if (!std::equal(prefix.begin(), prefix.end(), rt.begin())) continue;
      ++records_under;
      cells_under.insert(gt);
      if (prefix.size() < R.size()) next.insert(Tuple(rt.begin(), rt.begin() + prefix.size() + 1));
    }
    if (prefix.size() < R.size()) return static_cast<double>(next.size());
    return order_tuples.size() == cells.size() ? records_under : static_cast<double>(cells_under.size());
  }

 private:
  static double combine(int agg, const std::vector<double>& xs) {
    double a = xs[0];
    for (size_t i = 1; i < xs.size(); ++i) {
      if (agg == agg_sum)
        a += xs[i];
      else if (agg == agg_min)
        a = std::min(a, xs[i]);
      else if (agg == agg_max)
        a = std::max(a, xs[i]);
      else
        a = xs[i];
    }
    return a;
  }
  double aggregate_level(const FactCase& f, const std::vector<int32_t>& R, int level,
                         const std::vector<std::pair<Tuple, double>>& cells, size_t first, size_t end) const {
    std::vector<double> xs;
    if (level == static_cast<int>(R.size()) - 1) {
      for (size_t i = first; i < end; ++i) xs.push_back(cells[i].second);
      return combine(f.agg(-1), xs);
    }
    const size_t k = static_cast<size_t>(level + 1);
    for (size_t i = first; i < end;) {
      size_t j = i;
      while (j < end && cells[j].first[k] == cells[i].first[k]) ++j;
      xs.push_back(aggregate_level(f, R, level + 1, cells, i, j));
      i = j;
    }
    return combine(f.agg(R[k]), xs);
  }

  const CubeData& data_;
  testing::Sql& sql_;
  std::vector<int32_t> grouping_;
  int columns_;
  std::map<int32_t, nucla::bitarray> filters_;
  std::map<std::vector<int32_t>, PairTable> tables_;
};

// ---- one random case ---------------------------------------------------------------------------------------------

struct SortState {
  bool on = false;
  int axis = 0;  // the axis that holds the point
  int fact = -1;
  FactCase what;  // the fact's description, kept when the fact leaves the list but stays in use
  Tuple point;
};

class PivotCase {
 public:
  explicit PivotCase(unsigned seed) : rng_(seed) {}

  void run() {
    make_cube();
    make_facts();
    SCOPED_TRACE(describe());
    slice_ = new Slice(world_->facts.get(), order_, H_, grouping_, main_axis_);
    for (int i = rng_() % 3; i > 0; --i) filter();
    view_ = new View(slice_.get(), depth(), depth());
    depths_ = {view_->row_depth(), view_->column_depth()};
    if (rng_() % 4 == 0) {
      view_flags_ = rng_() % 8;
      view_->set_flags(view_flags_, true);
    }
    for (int32_t d : grouping_) {
      if (rng_() % 3 == 0) {
        dim_flags_[d] = rng_() % 8;
        view_->set_dim_flags(d, dim_flags_[d], true);
      }
    }
    if (rng_() % 4 == 0) {
      view_->transpose();
      std::swap(depths_[0], depths_[1]);
      transposed_ = true;
    }
    if (rng_() % 3 == 0) sort();
    check("built");
    for (int i = rng_() % 4; i > 0; --i) {
      squeeze();
      check_headings("squeezed");
    }
    check("after squeezes");
    pivot();
    check("pivoted");
    change_facts();
    check("facts changed");
    if (rng_() % 2 == 0) {
      if (filter()) {  // a change that moves no record tells nobody and keeps the collapsed groups
        collapsed_[0].clear();
        collapsed_[1].clear();
        refresh_sort();
      }
      check("filtered");
    }
  }

 private:
  // -- set-up --

  void make_cube() {
    const int dims = 2 + rng_() % 5;
    std::vector<int32_t> counts;
    for (int d = 0; d < dims; ++d) counts.push_back(1 + rng_() % 4);
    const int records = 1 + rng_() % 30;
    columns_ = 1 + rng_() % 3;
    world_ = std::make_unique<testing::CubeWorld>(testing::random_cube_data(rng_, records, counts, columns_));
    sql_ = std::make_unique<testing::Sql>(world_->data);
    std::vector<int32_t> all(dims);
    for (int d = 0; d < dims; ++d) all[d] = d;
    std::shuffle(all.begin(), all.end(), rng_);
    const int in_order = 1 + rng_() % std::min(dims, 4);
    order_.assign(all.begin(), all.begin() + in_order);
    grouping_ = order_;
    for (int d = in_order; d < dims; ++d)
      if (rng_() % 2) grouping_.push_back(all[d]);
    std::shuffle(grouping_.begin(), grouping_.end(), rng_);
    H_ = rng_() % (order_.size() + 1);
    main_axis_ = rng_() % 2;
    oracle_ = std::make_unique<Oracle>(world_->data, *sql_, grouping_, columns_);
  }

  void make_facts() {
    for (int i = 1 + rng_() % 3; i > 0; --i) add_fact(false);
  }

  // After a filter outside the grouping, only facts that sum (cells no longer are grouping tuples).
  void add_fact(bool sums_only) {
    {
      FactCase f;
      const Kind sums[] = {kSum, kCount, kAvg};
      f.kind = sums_only ? sums[rng_() % 3] : static_cast<Kind>(rng_() % 8);
      f.column = static_cast<int>(rng_() % columns_);
      FactsRegistry& reg = *world_->registry;
      switch (f.kind) {
        case kSum: f.number = reg.add_basic_fact(f.column, agg_sum, nullptr)->number; break;
        case kMin:
          f.number = reg.add_basic_fact(f.column, agg_min, nullptr)->number;
          f.default_agg = agg_min;
          break;
        case kMax:
          f.number = reg.add_basic_fact(f.column, agg_max, nullptr)->number;
          f.default_agg = agg_max;
          break;
        case kLast:
          f.number = reg.add_basic_fact(f.column, agg_last, nullptr)->number;
          f.default_agg = agg_last;
          break;
        case kCount: f.number = reg.add_derived_fact(-1, fam_count, 0)->number; break;
        case kChildCount: f.number = reg.add_derived_fact(-1, fam_count, FactDescriptor::kHierarchical)->number; break;
        case kAvg: {
          const int base = reg.add_basic_fact(f.column, agg_sum, nullptr)->number;
          f.number = reg.add_derived_fact(base, fam_avg, 0)->number;
          break;
        }
        case kMixed: {
          f.default_agg = static_cast<int8_t>(1 + rng_() % 4);
          for (int32_t d : grouping_)
            if (rng_() % 3 == 0) f.overrides.push_back({d, static_cast<int8_t>(1 + rng_() % 4)});
          f.overrides.push_back({-1, 0});
          f.number = reg.add_basic_fact(f.column, f.default_agg, &f.overrides)->number;
          break;
        }
      }
      world_->facts->set_fact_active(f.number, true);
      // The registry answers an existing fact for an equal signature (a mixed fact whose every dimension
      // sums is the sum fact): keep the first description.
      for (const FactCase& g : facts_)
        if (g.number == f.number) f = g;
      facts_.push_back(f);
      uniform_only_ = uniform_only_ && f.kind != kLast && f.kind != kMixed && f.kind != kChildCount;
      sums_only_ = sums_only_ && (f.kind == kSum || f.kind == kCount || f.kind == kAvg);  // not the child count
    }
  }

  uint32_t depth() {
    const uint32_t r = rng_() % 6;
    return r >= 4 ? View::kUnlimited : r;
  }

 public:
  std::string describe() const {
    std::ostringstream os;
    os << "counts";
    for (int32_t c : world_->data.counts) os << ' ' << c;
    os << " records " << world_->data.records() << " order " << list(order_) << " H " << H_ << " grouping "
       << list(grouping_) << " axis " << int(main_axis_) << " facts";
    for (const FactCase& f : facts_) os << ' ' << kKindNames[f.kind] << '(' << f.column << ')';
    return os.str();
  }

 private:
  // -- changes, mirrored in the model --

  bool filter() {
    // A filter on a dimension outside the grouping makes finer cells, which changes minima and maxima of
    // cells; such filters are drawn only when every fact sums.
    const int dims = static_cast<int>(world_->data.counts.size());
    const int32_t d = sums_only_ ? static_cast<int32_t>(rng_() % dims) : grouping_[rng_() % grouping_.size()];
    outside_filtered_ = outside_filtered_ || std::find(grouping_.begin(), grouping_.end(), d) == grouping_.end();
    nucla::bitarray bits(world_->data.counts[d]);
    for (int32_t m = 0; m < bits.size(); ++m)
      if (rng_() % 3 == 0) bits.set(m);
    if (rng_() % 5 == 0) bits = nucla::bitarray();  // clears the filter
    oracle_->set_filter(d, bits);
    return slice_->set_dim_filter(d, bits);
  }

  void sort() {
    std::vector<int> plain;
    for (size_t i = 0; i < facts_.size(); ++i)
      if (facts_[i].kind != kLast && facts_[i].kind != kMixed && facts_[i].kind != kChildCount)
        plain.push_back(static_cast<int>(i));
    if (plain.empty() || !uniform_only_) return;
    const int a = rng_() % 2;
    ViewAxis& holder = view_->axis(a);
    const int n = holder.position_count();
    if (n == 0) return;
    const AxisPosition p = holder.position(rng_() % n);
    const Tuple X = DPoint(holder.permutation(), p.level, p.group).coordinates(false);
    const FactCase& what = facts_[plain[rng_() % plain.size()]];
    view_->sort_by_fact(a, what.number, X);
    sort_ = SortState{!side_dims(1 - a).empty(), a, what.number, what, X};
  }

  void squeeze() {
    const int t = rng_() % 2;
    ViewAxis& axis = view_->axis(t);
    const int n = axis.position_count();
    if (n == 0) return;
    const int index = rng_() % n;
    const int level = static_cast<int>(rng_() % (axis.depth() + 1)) - 1;
    const AxisPosition p = axis.position(index);
    axis.squeeze(index, level, true, false);
    if (level < 0 || level > p.level) return;
    Tuple g = DPoint(axis.permutation(), p.level, p.group).coordinates(false);
    g.resize(level + 1);
    auto& set = collapsed_[t];
    if (!set.erase(g)) set.insert(g);
  }

  void pivot() {
    const std::vector<int32_t> old_dims[2] = {side_dims(0), side_dims(1)};
    std::vector<int32_t> pool = grouping_;
    std::shuffle(pool.begin(), pool.end(), rng_);
    // Often keep the leading dimensions, so that collapsed groups and orderings may survive.
    if (rng_() % 2) {
      pool.erase(std::remove(pool.begin(), pool.end(), order_[0]), pool.end());
      pool.insert(pool.begin(), order_[0]);
    }
    order_.assign(pool.begin(), pool.begin() + 1 + rng_() % std::min<size_t>(pool.size(), 4));
    H_ = rng_() % (order_.size() + 1);
    slice_->set_permutation(order_, H_, Slice::kKeepAxis);
    for (int t = 0; t < 2; ++t) {
      const std::vector<int32_t> now = side_dims(t);
      size_t k = 0;
      while (k < now.size() && k < old_dims[t].size() && now[k] == old_dims[t][k]) ++k;
      std::set<Tuple> kept;
      for (const Tuple& g : collapsed_[t])
        if (g.size() <= k) kept.insert(g);
      collapsed_[t] = kept;
    }
    refresh_sort(old_dims);
  }

  // A fact comes into use, or one leaves (an ordering by a fact that is no longer in use is dropped). A fact
  // that leaves keeps the permutations as they are, so their orders then follow the history: facts leave only
  // while every fact left is order-independent, and orders are no longer compared.
  void change_facts() {
    const int gone = facts_[rng_() % facts_.size()].number;
    int others = 0;
    for (const FactCase& f : facts_) others += f.number != gone;
    if (others == 0 || !uniform_only_ || rng_() % 2) {
      add_fact(outside_filtered_);
    } else {
      world_->facts->set_fact_active(gone, false);
      facts_.erase(std::remove_if(facts_.begin(), facts_.end(), [&](const FactCase& f) { return f.number == gone; }),
                   facts_.end());
      orders_follow_history_ = true;
    }
    if (sort_.on && !world_->facts->in_use(sort_.fact)) sort_.on = false;
  }

  // Whether the ordering survives a slice change: the point's dimensions still lead its axis' permutation
  // and the point still names a group.
  void refresh_sort(const std::vector<int32_t>* old_dims = nullptr) {
    if (!sort_.on) return;
    std::vector<int32_t> full = side_order(sort_.axis);
    full.resize(side_count(sort_.axis));
    const size_t m = sort_.point.size();
    bool keep = full.size() >= m && !side_dims(1 - sort_.axis).empty();
    if (keep && old_dims) {
      keep =
          old_dims[sort_.axis].size() >= m && std::equal(full.begin(), full.begin() + m, old_dims[sort_.axis].begin());
    }
    if (keep) {
      std::vector<int32_t> dims(full.begin(), full.begin() + m);
      keep = m == 0 ? !oracle_->table({}).rows.empty() : oracle_->table(dims).rows.count(sort_.point) > 0;
    }
    sort_.on = keep;
  }

  // -- the model of the layout --

  bool shows_vertical(int t) const { return (t == 0) != transposed_; }
  // The permutation order serving axis t: its own dimensions first, then the other side's.
  std::vector<int32_t> side_order(int t) const {
    const int V = static_cast<int>(order_.size()) - static_cast<int>(H_);
    std::vector<int32_t> vert(order_.begin(), order_.begin() + V), horiz(order_.begin() + V, order_.end());
    std::vector<int32_t> o = shows_vertical(t) ? vert : horiz;
    const auto& other = shows_vertical(t) ? horiz : vert;
    o.insert(o.end(), other.begin(), other.end());
    return o;
  }
  size_t side_count(int t) const { return shows_vertical(t) ? order_.size() - H_ : H_; }
  std::vector<int32_t> side_dims(int t) const {
    const int V = static_cast<int>(order_.size()) - static_cast<int>(H_);
    const size_t side = shows_vertical(t) ? V : H_;
    const size_t d = std::min<size_t>(depths_[t], side);
    std::vector<int32_t> o = side_order(t);
    o.resize(d);
    return o;
  }

  uint32_t level_flags(int t, size_t level) const {
    const auto it = dim_flags_.find(side_dims(t)[level]);
    return (it == dim_flags_.end() ? 0 : it->second) | view_flags_;
  }

  std::vector<Tuple> prefixes(int t, size_t k) {
    std::vector<int32_t> dims = side_dims(t);
    dims.resize(k);
    std::vector<Tuple> out;
    for (const auto& [key, row] : oracle_->table(dims).rows) out.push_back(key);
    return out;
  }

  // The value the ordering compares for child `c` of the ordered axis t; NaN when no record lies there.
  double sort_value(int t, const Tuple& c) {
    const std::vector<int32_t> mine = side_dims(t), other = side_dims(1 - t);
    std::vector<int32_t> dims(mine.begin(), mine.begin() + c.size());
    std::vector<int32_t> odims = side_order(sort_.axis);
    odims.resize(sort_.point.size());
    dims.insert(dims.end(), odims.begin(), odims.end());
    Tuple key = c;
    key.insert(key.end(), sort_.point.begin(), sort_.point.end());
    const auto& rows = oracle_->table(dims).rows;
    const auto it = rows.find(key);
    return it == rows.end() ? NAN : Oracle::sql_value(sort_.what, it->second);
  }

  void layout(int t, const Tuple& g, size_t remaining, const std::map<Tuple, int>& seen, std::vector<Tuple>& out) {
    if (remaining > 0 && !collapsed_[t].count(g)) {
      const size_t level = g.size();
      const uint32_t F = level_flags(t, level);
      std::vector<Tuple> kids;
      for (const Tuple& p : prefixes(t, level + 1))
        if (std::equal(g.begin(), g.end(), p.begin())) kids.push_back(p);
      if (sort_.on && sort_.axis == 1 - t) {
        std::vector<std::pair<double, Tuple>> with, without;
        for (const Tuple& k : kids) {
          const double v = sort_value(t, k);
          (std::isnan(v) ? without : with).push_back({v, k});
        }
        // Equal values may come in any order: take the engine's where it shows them.
        auto rank = [&](const Tuple& k) {
          const auto it = seen.find(k);
          return it == seen.end() ? 1 << 30 : it->second;
        };
        std::stable_sort(with.begin(), with.end(), [&](const auto& a, const auto& b) {
          if (a.first != b.first) return a.first < b.first;
          // Descending reverses the list afterwards: ties must come out in the engine's order after it.
          return (F & ViewAxis::Descending) ? rank(a.second) > rank(b.second) : rank(a.second) < rank(b.second);
        });
        kids.clear();
        for (const auto& w : with) kids.push_back(w.second);
        for (const auto& w : without) kids.push_back(w.second);
      }
      if (F & ViewAxis::Descending) std::reverse(kids.begin(), kids.end());
      for (const Tuple& k : kids) layout(t, k, remaining - 1, seen, out);
      if (F & ViewAxis::NoTotals) return;
    }
    out.push_back(g);
  }

  std::vector<Tuple> model_headings(int t, const std::vector<Tuple>& engine) {
    std::map<Tuple, int> seen;
    for (int i = static_cast<int>(engine.size()) - 1; i >= 0; --i)
      for (size_t k = 1; k <= engine[i].size(); ++k) seen[Tuple(engine[i].begin(), engine[i].begin() + k)] = i;
    std::vector<Tuple> out;
    if (oracle_->table({}).rows.empty()) return out;
    const size_t d = side_dims(t).size();
    layout(t, {}, d, seen, out);
    if ((view_flags_ & ViewAxis::NoGrandTotals) && d >= 1 && !out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

  std::vector<Tuple> engine_headings(int t) {
    ViewAxis& a = view_->axis(t);
    std::vector<Tuple> out;
    for (int i = 0; i < a.position_count(); ++i) {
      const AxisPosition p = a.position(i);
      out.push_back(DPoint(a.permutation(), p.level, p.group).coordinates(false));
      // The group number is the rank of the prefix among the prefixes of its length.
      const std::vector<Tuple> same = prefixes(t, p.level + 1);
      const auto at = std::lower_bound(same.begin(), same.end(), out.back());
      EXPECT_TRUE(at != same.end() && *at == out.back());
      EXPECT_EQ(p.group, at - same.begin()) << "axis " << t << " index " << i;
    }
    return out;
  }

  void check_headings(const char* stage) {
    SCOPED_TRACE(stage);
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(view_->axis(t).dims(), side_dims(t)) << "axis " << t;
      const std::vector<Tuple> engine = engine_headings(t);
      EXPECT_EQ(engine, model_headings(t, engine)) << "axis " << t;
    }
  }

  // -- cells --

  // The order of the subtotal-matrix element that serves h horizontal and v vertical dimensions.
  std::vector<int32_t> element_order(int h, int v) {
    const int V = static_cast<int>(order_.size()) - static_cast<int>(H_), H = static_cast<int>(H_);
    bool non_basic = false;
    int depth = 0;  // how far below a cell the facts reach
    for (const FactCase& f : facts_) {
      non_basic = non_basic || f.kind == kCount || f.kind == kChildCount;
      if (f.kind == kCount || f.kind == kAvg) depth = 128;
      if (f.kind == kChildCount) depth = std::max(depth, 1);
    }
    int axis;
    if (!non_basic)
      axis = V <= H ? Slice::kHorizontal : Slice::kVertical;
    else if (main_axis_ == Slice::kVertical && V == 0)
      axis = Slice::kHorizontal;
    else if (main_axis_ == Slice::kHorizontal && H == 0)
      axis = Slice::kVertical;
    else
      axis = main_axis_;
    const std::vector<int32_t> vert(order_.begin(), order_.begin() + V), horiz(order_.begin() + V, order_.end());
    const std::vector<int32_t>& main = axis == Slice::kVertical ? vert : horiz;
    const std::vector<int32_t>& other = axis == Slice::kVertical ? horiz : vert;
    const int N = static_cast<int>(other.size()), k = axis == Slice::kVertical ? h : v;
    std::vector<int32_t> c(other.begin(), other.begin() + k);
    c.insert(c.end(), main.begin(), main.end());
    c.insert(c.end(), other.begin() + k, other.end());
    const int L = static_cast<int>(order_.size());
    const int n = (k == 0 || k == N) ? L : std::min(L - N + k + depth, L);
    c.resize(n);
    for (int32_t d : grouping_) {
      if (std::find(c.begin(), c.begin() + n, d) != c.begin() + n) continue;
      for (const FactCase& f : facts_)
        if (f.agg(d) == agg_last) {
          c.push_back(d);
          break;
        }
    }
    return c;
  }

  void check_cells() {
    ViewAxis& rows = view_->rows();
    ViewAxis& cols = view_->columns();
    const std::vector<Tuple> rh = engine_headings(0), ch = engine_headings(1);
    const std::vector<int32_t> rd = side_dims(0), cd = side_dims(1);
    for (int r = 0; r < rows.position_count(); ++r) {
      for (int c = 0; c < cols.position_count(); ++c) {
        const View::Cell cell = view_->cell(c, r);
        std::vector<int32_t> dims(cd.begin(), cd.begin() + ch[c].size());
        dims.insert(dims.end(), rd.begin(), rd.begin() + rh[r].size());
        Tuple key = ch[c];
        key.insert(key.end(), rh[r].begin(), rh[r].end());
        const auto& table = oracle_->table(dims).rows;
        const auto it = table.find(key);
        ASSERT_EQ(cell.point.group >= 0, it != table.end()) << "cell " << c << "," << r;
        if (it == table.end()) continue;
        const int h = static_cast<int>(transposed_ ? rh[r].size() : ch[c].size());
        const int v = static_cast<int>(transposed_ ? ch[c].size() : rh[r].size());
        const std::vector<int32_t> R = element_order(h, v);
        if (!orders_follow_history_) {
          EXPECT_EQ(cell.permutation->order(), R) << "cell " << c << "," << r << " h " << h << " v " << v;
        }
        // The cell's prefix in R's order.
        Tuple prefix;
        for (int k = 0; k < h + v; ++k) {
          const auto at = std::find(dims.begin(), dims.end(), R[k]);
          prefix.push_back(key[at - dims.begin()]);
        }
        for (const FactCase& f : facts_) {
          const double got = world_->value(f.number, cell.point);
          double want;
          if (f.kind == kLast || f.kind == kMixed) {
            want = oracle_->model_value(f, R, prefix);
          } else if (f.kind == kChildCount) {
            want = oracle_->model_children(R, prefix);
          } else {
            want = Oracle::sql_value(f, it->second);
          }
          EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want)))
              << kKindNames[f.kind] << " cell " << c << "," << r << " h " << h << " v " << v;
        }
      }
    }
  }

  void check(const char* stage) {
    check_headings(stage);
    SCOPED_TRACE(stage);
    check_cells();
  }

  std::mt19937 rng_;
  std::unique_ptr<testing::CubeWorld> world_;
  std::unique_ptr<testing::Sql> sql_;
  std::unique_ptr<Oracle> oracle_;
  int columns_ = 1;
  std::vector<int32_t> order_, grouping_;
  uint32_t H_ = 0;
  uint8_t main_axis_ = 0;
  std::vector<FactCase> facts_;
  bool uniform_only_ = true, sums_only_ = true, outside_filtered_ = false, orders_follow_history_ = false;
  SlicePtr slice_;
  ViewPtr view_;
  std::array<uint32_t, 2> depths_{};
  uint32_t view_flags_ = 0;
  std::map<int32_t, uint32_t> dim_flags_;
  bool transposed_ = false;
  std::set<Tuple> collapsed_[2];
  SortState sort_;
};

int case_count() {
  const char* env = std::getenv("PIVOT_ORACLE_CASES");
  return env ? std::max(1, std::atoi(env)) : 200;
}

TEST(PivotOracle, RandomPivotTablesAgainstSqlAndModel) {
  const int n = case_count();
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    PivotCase c(1000u + static_cast<unsigned>(i));
    try {
      c.run();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "case " << i << " (" << c.describe() << "): " << e.what();
    }
    if (::testing::Test::HasFailure()) break;  // one broken case tells enough
  }
}

}  // namespace
}  // namespace VXOLAP
