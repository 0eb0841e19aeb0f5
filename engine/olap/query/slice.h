// Slice: a dimension order over the facts of one FactSet, split into V vertical (leading) and H horizontal
// (trailing) dimensions. It keeps the main permutation (the order as given) for the rows, the secondary one
// (horizontal dimensions first) for the columns, and builds on demand the subtotal matrix: one permutation
// per (column depth h, row depth v) whose first h + v dimensions are the first h horizontal and the first v
// vertical ones, so that every subtotal cell is one group of one permutation.
//
// Permutations are expensive, so a new order is derived from the cached permutation that shares the longest
// leading run with it (which also carries the dimension filters over). A rebuild or a matrix build either
// completes or leaves the slice exactly as it was.
//
// Clients (the engine views) are told of every change: 0 rebuilt, 1 filter changed, 2 values changed.
#pragma once

#include <bitset>
#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "nucla/bitarray.h"
#include "nucla/dlist.h"
#include "nucla/refcount.h"
#include "nucla/timers.h"
#include "olap/facts/fact_set.h"
#include "olap/query/big_array.h"
#include "olap/query/permutation.h"

namespace VXOLAP {

class HyperCube;

// The counted base that Slice and View share.
class Rectangular : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {};

enum SliceNotification : int {
  sn_rebuilt = 0,         // order or permutations changed: every position and cell is invalid
  sn_filter_changed = 1,  // records left or returned: group numbers changed
  sn_values_changed = 2,  // the subtotal matrix was dropped, or facts were removed
};

// {largest absolute value, sum of absolute values / cell count}; largest < 0 means not computed.
struct FactStatistics {
  double largest = -1.0;
  double mean = -1.0;
};

class Slice : public Rectangular, public FactSet::Client {
 public:
  enum : uint8_t { kVertical = 0, kHorizontal = 1, kKeepAxis = 255 };

  // The listener interface of a slice. Destroying a client unlinks it.
  class Client {
   public:
    Client() : node(this) {}
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    virtual void slice_changed(Slice* slice, SliceNotification code) = 0;
    virtual ~Client() = default;

    // The link in the slice's client list; destroying it unlinks.
    struct Node : nucla::PDList::Node {
      explicit Node(Client* c) : client(c) {}
      Client* client;
    } node;
  };

  // `grouping` empty: the order is the grouping. Raises what set_permutation raises, and the permutation errors
  // (`permutation_length_out_of_range`, `invalid_dimension_number`, `duplicate_dimension_number`,
  // `bad_permutation_order`) for bad dimension lists.
  Slice(FactSet* facts, const std::vector<int32_t>& order, uint32_t horizontal, const std::vector<int32_t>& grouping,
        uint8_t main_axis);
  ~Slice() override;
  Slice(const Slice&) = delete;
  Slice& operator=(const Slice&) = delete;

  // Sets the order, H and (unless kKeepAxis) the requested main axis. False when nothing changed and nobody was told.
  // Raises `bad_permutation_order` for an empty order and `horizontal_count_out_of_range` for H > order length.
  bool set_permutation(const std::vector<int32_t>& order, uint32_t horizontal, uint8_t main_axis);
  // Filters cube dimension `dim` in every cached permutation (set bit = member excluded; empty = no filter).
  // All or nothing: a failure leaves every permutation with its old filter. False when no record moved.
  bool set_dim_filter(int32_t dim, const nucla::bitarray& bits);
  // The subtotal matrix element for column depth h (0..H) and row depth v (0..V), building the matrix first
  // when it is empty. Raises internal_error for depths outside the matrix.
  Permutation* subtotal_permutation(int h, int v);
  // Statistics of cube fact column `fact` over all records; raises `fact_out_of_range` for a bad number.
  FactStatistics fact_statistics(int fact);
  // The cached permutation sharing the longest leading run with `order` (the first wins ties); null only
  // when the cache is empty.
  Permutation* best_permutation(const std::vector<int32_t>& order) const;
  // The source a rebuild derives a permutation for `order` from: the longest leading run as above, and among
  // equals the one whose cell order leaves the fewest keys to sort by (the first of those).
  Permutation* cheapest_source(const std::vector<int32_t>& order) const;

  void facts_changed(bool added, FactSet::iterator first, FactSet::iterator last) override;

  // Links a client at the front of the list (the newest is told first).
  void add_client(Client* c) { clients_.push_front(&c->node); }

  HyperCube* cube() const { return cube_; }
  FactSet* fact_set() const { return factset(); }
  const std::vector<int32_t>& order() const { return order_; }
  const std::vector<int32_t>& grouping_dims() const { return grouping_dims_; }
  int horizontal_count() const { return horizontal_count_; }
  int vertical_count() const { return static_cast<int>(order_.size()) - horizontal_count_; }
  uint8_t main_axis() const { return main_axis_; }
  uint8_t effective_main_axis() const { return effective_main_axis_; }
  Permutation* main_permutation() const { return main_permutation_.get(); }
  Permutation* secondary_permutation() const { return secondary_permutation_.get(); }
  const std::vector<PermutationPtr>& permutations() const { return permutations_; }
  bool matrix_built() const { return !subtotals_.empty(); }
  int32_t counter() const { return counter_; }
  int non_basic_facts() const { return non_basic_facts_; }
  double rebuild_time() const { return rebuild_time_; }
  double matrix_time() const { return matrix_time_; }

 private:
  using dim_set = std::bitset<kMaxDimensions>;

  // The order and grouped-level count of a permutation that serves `order` down to `served_levels` levels for the
  // facts in use: the first (grouped) dimensions, then every other grouping dimension that an in-use fact
  // aggregates by last value, in grouping-list order.
  std::pair<std::vector<int32_t>, int> required_order(const std::vector<int32_t>& order, int served_levels);
  PermutationPtr make_permutation(Permutation* base, const std::vector<int32_t>& order);
  void rebuild(const std::vector<int32_t>& order, uint32_t horizontal, uint8_t main_axis);
  std::pair<std::vector<int32_t>, int> chain_order(int leading);
  void build_subtotal_matrix();
  void drop_subtotals();
  void notify_clients(SliceNotification code);
  bool same_order(const std::vector<int32_t>& order, uint32_t horizontal) const;
  bool main_axis_settled() const;
  uint8_t decide_main_axis() const;
  void reset_cache_to_pair();
  void restart_timer();

  // First, so that it goes last: the permutations hand their arrays back before it.
  big_array_user_t big_array_user_;
  nucla::PCPUTimer timer_;
  double rebuild_time_ = 0.0;
  double matrix_time_ = 0.0;
  HyperCube* cube_ = nullptr;
  std::vector<int32_t> grouping_dims_;
  std::vector<int32_t> order_;
  int horizontal_count_ = 0;
  uint8_t main_axis_ = kVertical;
  uint8_t effective_main_axis_ = kVertical;
  PermutationPtr main_permutation_;
  PermutationPtr secondary_permutation_;
  std::vector<PermutationPtr> subtotals_;  // (H + 1) x (V + 1), row-major by h; empty = not built
  std::vector<PermutationPtr> permutations_;
  nucla::PDList clients_;
  int32_t counter_ = 0;
  int non_basic_facts_ = 0;
  std::vector<FactStatistics> fact_stats_;
};

using SlicePtr = nucla::PTDirectSmartPtr<Slice>;

// The statistics text: split, counts, times and the main permutation's structure.
std::ostream& operator<<(std::ostream& os, const Slice& s);

}  // namespace VXOLAP
