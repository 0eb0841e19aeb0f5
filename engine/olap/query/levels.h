// The pieces a Permutation is made of: group tables, per-level fact caches, navigation between levels, cell
// addresses (DPoint) and the key columns over which records are compared.
//
// A group table is an array of GroupHeader, one per group plus a closing entry. `start` is sign-coded:
// s > 0: the children are groups s - 1.. of the next level; s < 0: the children are records from record-table
// entry -s - 1 on. Level tables hold in `anchor` the number of the group's first cell; the cell table and the
// record table hold a cube record number there ("record-addressed").
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "nucla/refcount.h"
#include "olap/query/big_array.h"
#include "olap/formula/calc_code.h"
#include "olap/store/hypercube.h"

namespace VXOLAP {

class Permutation;

struct GroupHeader {
  int32_t start;
  int32_t anchor;
};

// The index a start value points at (a child group or a record-table entry).
inline int32_t start_index(const GroupHeader& h) {
  return std::abs(h.start) - 1;
}

// A fact cache entry that has not been computed yet holds not_computed_value(); is_not_computed() tests the
// bits (from the formula code, which marks a missing constant the same way).

class Dimension {
 public:
  // A group table: `storage` as allocated, the first `view_length` entries in use (a filtered cell table keeps
  // its excluded cells after the view).
  struct GroupData {
    big_vector<GroupHeader> storage;
    int32_t view_length = 0;
    bool record_addressed = false;

    // n groups: n + 1 entries; n = -1: no storage.
    explicit GroupData(int32_t n);
    // Copies the whole storage and the view length; the flag survives only when keep_flag is set.
    GroupData(const GroupData& source, bool keep_flag);

    GroupHeader* view() { return storage.data(); }
    const GroupHeader* view() const { return storage.data(); }
    int32_t groups() const { return view_length - 1; }
  };

  // The fact caches of one level. Entries live either in a vector shared with copies of this object (the
  // order-independent caches of levels that permutations share) or in a private one; `slots` holds, per fact
  // number, the arrays of the entry in use and that entry's flags (bits 0-2).
  class FactData {
   public:
    static constexpr uint32_t kSetUp = 1, kCached = 2, kShared = 4, kOwnsValues = 8, kOwnsRanks = 16;

    struct factcache_t {
      double* values = nullptr;
      int32_t* ranks = nullptr;
      uint32_t flags = 0;
      big_array<double> owned_values;
      big_array<int32_t> owned_ranks;
      void reset();
    };
    struct slot_t {
      double* values = nullptr;
      int32_t* ranks = nullptr;
      uint32_t flags = 0;
    };

    // `direct`: every group is one record, so value arrays are indexed by record number (record_count + 1).
    FactData(int32_t group_count, bool direct, int32_t record_count);
    // Shares the source's shared entries; no private entries and no slots.
    FactData(const FactData& source);
    FactData& operator=(const FactData&) = delete;

    // Prepares slot f: v = the cube column serving as the values (or null), s = use the shared vector,
    // c = values are cached per group. An entry set up before with the same wishes keeps what it holds.
    int set_up_slot(int f, double* v, bool shared, bool cached);
    void drop_slot(int f);
    // Forgets every entry of this object. Shared entries are only released, never destroyed under another
    // holder: this object starts a fresh shared vector.
    void clear();
    // The value / rank array of fact f, allocated on first use (values: the not-computed value; ranks: -1,
    // or 0 for a level of one group). REQUIRES: slot f is set up.
    double* values(int f);
    int32_t* ranks(int f);
    // The value array of fact f as it stands (null when none was allocated); never allocates.
    // REQUIRES: slot f is set up.
    const double* current_values(int f) const;
    // Slot f, or null when it is not set up.
    const slot_t* slot(int f) const;
    // True when slot f reads a cube fact column, whose values are data and never "not computed".
    bool is_column(int f) const;

    int32_t group_count;
    bool direct;
    int32_t record_count;

   private:
    factcache_t& entry(int f);

    std::shared_ptr<std::vector<factcache_t>> shared_;
    std::vector<factcache_t> own_;
    std::vector<slot_t> slots_;
  };

  Dimension() = default;
  // r: the table is record-addressed (set to the identity {-(i + 1), i}, closing entry included); d: direct.
  Dimension(HyperCube* cube, int dimension, int32_t n, bool record_addressed, bool direct);

  // What unshare() makes private. The caches are always made private before any change in place; the table only
  // with kUnshareTable, and its copy keeps the record-addressed flag only with kKeepRecordAddressed.
  enum UnshareFlags : int {
    kUnshareCaches = 1,
    kUnshareTable = 2,
    kKeepRecordAddressed = 4,
    kUnshareAll = kUnshareCaches | kUnshareTable | kKeepRecordAddressed,
  };
  // Makes the level private before it is changed in place (UnshareFlags).
  void unshare(int flags);

  GroupHeader* view() const { return groups->view(); }
  int32_t view_length() const { return groups->view_length; }
  bool empty() const { return !groups; }

  HyperCube* cube = nullptr;
  int dimension = -1;
  std::shared_ptr<GroupData> groups;
  std::shared_ptr<FactData> facts;
};

// The first group k + 1 levels below group g of level L (k = 0: the first child); a record-table index when
// the last step leaves a cell. L points into a permutation's level vector.
int32_t first_descendant(const Dimension* L, int32_t g, int k);
// One past the last group k + 1 levels below g. REQUIRES: the levels between L and the target are level tables
// or the target is the records of one cell (k = 0 from the cell table).
int32_t descendants_end(const Dimension* L, int32_t g, int k);

// One group of a permutation: level -1 is the root (group 0).
struct Group {
  Permutation* permutation = nullptr;
  int32_t level = -1;
  int32_t group = 0;
};

// The address of a cell. A point whose group was not found (group < 0) keeps the tuple it was looked up with.
class DPoint : public Group {
 public:
  DPoint();
  DPoint(Permutation* p, int32_t level, int32_t group);
  // Level = t.size() - 1.
  DPoint(Permutation* p, const std::vector<int32_t>& t, int32_t group);

  // The level n + 1 levels up; raises `root_has_no_parent` above the root.
  int32_t ancestor_level(int n) const;
  // The number of this point's ancestor on level t (0 for t < 0).
  int32_t group_at_level(int32_t t) const;
  // The group n + 1 levels up (own group for n < 0).
  int32_t ancestor(int n) const;
  // Writes value indices (level k's dimension at out[k], or at out[order[k]] when by_dim) of the point and its
  // ancestors, -1 elsewhere; writes only inside `out`.
  std::vector<int32_t>& get_coordinates(std::vector<int32_t>& out, bool by_dim) const;
  std::vector<int32_t> coordinates(bool by_dim) const;

  const std::vector<int32_t>& tuple() const { return coords_ ? *coords_ : no_tuple(); }

 private:
  static const std::vector<int32_t>& no_tuple();

  std::shared_ptr<const std::vector<int32_t>> coords_;  // null when the group was found
};

// Key columns: the member-number columns of some dimensions of a cube, in list order.
struct dimension_keys_t {
  int32_t record_count = 0;
  std::vector<nucla::PTDirectSmartPtr<HyperCube::DimData>> data;
  std::vector<const int32_t*> columns;
  int size() const { return static_cast<int>(columns.size()); }
};

// REQUIRES: every number is a valid dimension of the cube.
dimension_keys_t dimension_keys(HyperCube& cube, const std::vector<int32_t>& dims);
// Lexicographic over the key columns: the first dimension whose member numbers differ decides.
bool records_less(const dimension_keys_t& keys, int32_t a, int32_t b);

}  // namespace VXOLAP
