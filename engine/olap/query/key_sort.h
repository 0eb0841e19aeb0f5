// Ordering records and group-table entries by a key of dimensions without comparing them: the member numbers
// of the key dimensions pack into one integer (mixed radix, the first dimension most significant), and the
// entries are placed by a counting sort when the key space is small next to their number, by an LSD radix
// sort of (packed key, entry) pairs otherwise. Both are stable: entries with equal keys keep their order,
// which is what makes records of one cell come in cube-record order.
//
// A key packs while the product of its member counts stays below 2^62; callers keep a comparison sort for
// the keys that do not.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "olap/query/big_array.h"
#include "olap/query/levels.h"
#include "olap/store/hypercube.h"

namespace VXOLAP {

class KeyPacker {
 public:
  KeyPacker(HyperCube& cube, const std::vector<int32_t>& key);
  bool packed() const { return packed_; }
  // The number of distinct packed keys (the product of the member counts). REQUIRES: packed().
  uint64_t space() const { return space_; }
  uint64_t key(int32_t record) const {
    uint64_t k = 0;
    for (size_t j = 0; j < columns_.size(); ++j) k += static_cast<uint64_t>(columns_[j][record]) * strides_[j];
    return k;
  }
  const std::vector<const int32_t*>& columns() const { return columns_; }
  const std::vector<uint64_t>& strides() const { return strides_; }
  // Asks for the cache lines key(record) will read.
  void prefetch(int32_t record) const {
    for (const int32_t* column : columns_) __builtin_prefetch(column + record);
  }

 private:
  std::vector<const int32_t*> columns_;
  std::vector<uint64_t> strides_;
  uint64_t space_ = 1;
  bool packed_ = true;
};

// Sorts [first, last) by the key of each entry's anchor record, stably. When `origin` is given it receives,
// for every position of the result, the position the entry came from. Returns false, leaving the entries as
// they were, when the key does not pack.
bool sort_entries_by_key(HyperCube& cube, GroupHeader* first, GroupHeader* last, const std::vector<int32_t>& key,
                         std::vector<int32_t>* origin);
// The same, with two more inputs. `record_keys`, when given, holds the packed key of every cube record
// (pack_record_keys of the same key). `source`, when given, holds the entries to sort (as many as [first,
// last) has room for), which are then written to [first, last) in order without a copy of them made first.
bool sort_entries_into(HyperCube& cube, GroupHeader* first, GroupHeader* last, const std::vector<int32_t>& key,
                       big_vector<int32_t>* origin, const uint64_t* record_keys = nullptr,
                       const GroupHeader* source = nullptr);

// The packed key of every cube record, read column by column; null when the key does not pack. For callers
// that sort many entries in many calls: each entry then reads one key instead of one value per key column.
big_array<uint64_t> pack_record_keys(HyperCube& cube, const std::vector<int32_t>& key);

// Every record of a cube grouped by a key: the record table in key order and the cells (runs of equal keys),
// with the sums of some fact columns per cell, each taken in cube-record order as a cell level sums them.
struct record_cells_t {
  std::vector<int32_t> firsts;           // the record-table index of each cell's first record
  std::vector<big_vector<double>> sums;  // per requested fact column, one sum per cell
};

// Fills `records` (record_count + 1 entries, the last one left as it is) with {-1, record} in key order and
// then the run length at each cell's first entry ({-(n + 1), record}). Returns false, writing nothing, when
// the key does not pack.
bool group_records(HyperCube& cube, const std::vector<int32_t>& key, const std::vector<int32_t>& sum_columns,
                   GroupHeader* records, record_cells_t& out);

}  // namespace VXOLAP
