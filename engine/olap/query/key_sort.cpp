#include "olap/query/key_sort.h"
#include "olap/store/aggregators.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace VXOLAP {

KeyPacker::KeyPacker(HyperCube& cube, const std::vector<int32_t>& key) {
  strides_.resize(key.size());
  columns_.resize(key.size());
  for (size_t j = key.size(); j-- > 0;) {
    columns_[j] = cube.dim_column(key[j]);
    strides_[j] = space_;
    const uint64_t card = static_cast<uint64_t>(std::max<int32_t>(cube.member_count(key[j]), 1));
    if (space_ > (uint64_t{1} << 62) / card) {
      packed_ = false;
      return;
    }
    space_ *= card;
  }
}

namespace {

// A counting array of one slot per packed key costs about as much as the entries themselves up to here.
bool counting_fits(uint64_t space, size_t n) {
  return space <= 2 * static_cast<uint64_t>(n) + 65536;
}

struct keyed_t {
  uint64_t key;
  int32_t payload;
};

// Stable LSD radix sort of the items on their keys, all below `space`; 11-bit digits, and a digit that every
// key shares is skipped.
// The buffers are left uninitialised: every entry is written before it is read, and clearing hundreds of
// megabytes first would cost as much as a pass.
using keyed_buffer = big_array<keyed_t>;

void radix_sort(keyed_buffer& items, size_t n, uint64_t space) {
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits;
  const int key_bits = space <= 1 ? 0 : 64 - std::countl_zero(space - 1);
  const int passes = (key_bits + kBits - 1) / kBits;
  if (passes == 0 || n < 2) return;
  std::vector<std::vector<size_t>> counts(passes, std::vector<size_t>(kBuckets, 0));
  for (size_t i = 0; i < n; ++i)
    for (int p = 0; p < passes; ++p) ++counts[p][(items[i].key >> (p * kBits)) & (kBuckets - 1)];
  keyed_buffer other;
  for (int p = 0; p < passes; ++p) {
    std::vector<size_t>& c = counts[p];
    if (std::find(c.begin(), c.end(), n) != c.end()) continue;
    if (!other) other = make_big_array<keyed_t>(n);
    size_t sum = 0;
    for (size_t& x : c) {
      const size_t here = x;
      x = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) other[c[(items[i].key >> (p * kBits)) & (kBuckets - 1)]++] = items[i];
    items.swap(other);
  }
}

// Stable LSD radix sort of words on the `key_bits` bits above the lowest `shift` ones, 11-bit digits, a digit
// that every word shares skipped.
void radix_sort_words(big_array<uint64_t>& words, size_t n, int shift, int key_bits) {
  constexpr int kBits = 11;
  constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
  const int passes = (key_bits + kBits - 1) / kBits;
  if (passes == 0 || n < 2) return;
  std::vector<std::vector<size_t>> counts(passes, std::vector<size_t>(kMask + 1, 0));
  for (size_t i = 0; i < n; ++i)
    for (int p = 0; p < passes; ++p) ++counts[p][(words[i] >> (shift + p * kBits)) & kMask];
  big_array<uint64_t> other;
  for (int p = 0; p < passes; ++p) {
    std::vector<size_t>& c = counts[p];
    if (std::find(c.begin(), c.end(), n) != c.end()) continue;
    if (!other) other = make_big_array<uint64_t>(n);
    size_t sum = 0;
    for (size_t& x : c) {
      const size_t here = x;
      x = sum;
      sum += here;
    }
    const int at = shift + p * kBits;
    for (size_t i = 0; i < n; ++i) other[c[(words[i] >> at) & kMask]++] = words[i];
    words.swap(other);
  }
}

// Sorts the keys key_of(0..n-1), all below `space`, stably and calls emit(position, key, index) in key order.
// When a key and its index fit one word together the sort moves words of 8 bytes instead of (key, index) pairs
// of 16: half the memory traffic of every pass. `keys`, when given, holds the n keys (key_of(i) reads
// (*keys)[i]): the words are then made in it, in place, and it is used up.
template <class KeyOf, class Emit>
void sort_keys(size_t n, uint64_t space, KeyOf&& key_of, Emit&& emit, big_array<uint64_t>* keys = nullptr) {
  const int key_bits = space <= 1 ? 0 : 64 - std::countl_zero(space - 1);
  const int index_bits = n <= 1 ? 0 : 64 - std::countl_zero(static_cast<uint64_t>(n - 1));
  if (key_bits + index_bits <= 64) {
    big_array<uint64_t> words;
    if (keys) {
      words = std::move(*keys);
      for (size_t i = 0; i < n; ++i) words[i] = words[i] << index_bits | i;
    } else {
      words = make_big_array<uint64_t>(n);
      for (size_t i = 0; i < n; ++i) words[i] = key_of(i) << index_bits | i;
    }
    // The words are unique (their indices differ), so any sort of them keeps equal keys in index order; a
    // few entries are sorted quicker by comparison than through the radix passes' counting tables.
    if (n <= 256)
      std::sort(words.get(), words.get() + n);
    else
      radix_sort_words(words, n, index_bits, key_bits);
    const uint64_t mask = index_bits == 0 ? 0 : ~uint64_t{0} >> (64 - index_bits);
    for (size_t i = 0; i < n; ++i)
      emit(i, index_bits == 64 ? 0 : words[i] >> index_bits, static_cast<int32_t>(words[i] & mask));
    return;
  }
  keyed_buffer items = make_big_array<keyed_t>(n);
  for (size_t i = 0; i < n; ++i) items[i] = keyed_t{key_of(i), static_cast<int32_t>(i)};
  radix_sort(items, n, space);
  for (size_t i = 0; i < n; ++i) emit(i, items[i].key, items[i].payload);
}

// One stable pass of an LSD radix sort of (cell, record) entries on the 11-bit digit of the cell number (held
// in `start`) at `shift`.
void radix_pass(const GroupHeader* from, GroupHeader* to, size_t n, int shift) {
  constexpr uint32_t kMask = (1u << 11) - 1;
  std::vector<size_t> count(kMask + 1, 0);
  for (size_t i = 0; i < n; ++i) ++count[(static_cast<uint32_t>(from[i].start) >> shift) & kMask];
  size_t sum = 0;
  for (size_t& x : count) {
    const size_t here = x;
    x = sum;
    sum += here;
  }
  for (size_t i = 0; i < n; ++i) to[count[(static_cast<uint32_t>(from[i].start) >> shift) & kMask]++] = from[i];
}

// Above this many cells, placing records straight into their cells' runs scatters the writes over too many
// places at once; two or three radix passes over (cell, record) pairs keep the writes in few streams.
constexpr size_t kScatterCells = size_t{1} << 13;

// The packed keys of every cube record, one column at a time (sequential reads only); the first column
// writes, the others add.
template <class T>
void record_keys(const std::vector<const int32_t*>& columns, const std::vector<uint64_t>& strides, T* keys, int32_t n) {
  if (columns.empty()) {
    std::fill_n(keys, n, T{0});
    return;
  }
  const int32_t* first = columns[0];
  const T first_stride = static_cast<T>(strides[0]);
  for (int32_t r = 0; r < n; ++r) keys[r] = static_cast<T>(first[r]) * first_stride;
  for (size_t j = 1; j < columns.size(); ++j) {
    const int32_t* col = columns[j];
    const T stride = static_cast<T>(strides[j]);
    for (int32_t r = 0; r < n; ++r) keys[r] += static_cast<T>(col[r]) * stride;
  }
}

// Adds the values of every record to its cell's sums, in record order. cell_of[r] is the cell of record r.
template <int kColumns>
void sum_by_cell(const uint32_t* cell_of, int32_t n, const std::vector<const double*>& values,
                 std::vector<big_vector<double>>& sums) {
  const double* v[kColumns];
  double* s[kColumns];
  for (int j = 0; j < kColumns; ++j) v[j] = values[j], s[j] = sums[j].data();
  for (int32_t r = 0; r < n; ++r) {
    const uint32_t c = cell_of[r];
    for (int j = 0; j < kColumns; ++j) s[j][c] += v[j][r];
  }
}

// The plain sums above let a null fact (a NaN) through; a cell whose sum came out a NaN is summed again as a cell
// level folds it, nulls skipped, over its records (in record order). Cells without a NaN are left as they are.
void resum_nan_cells(const HyperCube& cube, const std::vector<int32_t>& sum_columns, const GroupHeader* records,
                     record_cells_t& out, int32_t n) {
  const size_t cells = out.firsts.size();
  for (size_t j = 0; j < sum_columns.size(); ++j) {
    const double* values = cube.fact_column(sum_columns[j]);
    big_vector<double>& sum = out.sums[j];
    for (size_t c = 0; c < cells; ++c) {
      if (!std::isnan(sum[c])) continue;
      const int32_t first = out.firsts[c], end = c + 1 < cells ? out.firsts[c + 1] : n;
      sum[c] = fold_values(agg_sum, end - first, [&](int32_t i) { return values[records[first + i].anchor]; });
    }
  }
}

void mark_runs(GroupHeader* records, const std::vector<int32_t>& firsts, int32_t n) {
  const size_t cells = firsts.size();
  for (size_t c = 0; c < cells; ++c) {
    const int32_t end = c + 1 < cells ? firsts[c + 1] : n;
    records[firsts[c]].start = -(end - firsts[c] + 1);
  }
}

}  // namespace

big_array<uint64_t> pack_record_keys(HyperCube& cube, const std::vector<int32_t>& key) {
  KeyPacker packer(cube, key);
  if (!packer.packed()) return nullptr;
  const int32_t records = static_cast<int32_t>(cube.record_count());
  big_array<uint64_t> keys = make_big_array<uint64_t>(static_cast<size_t>(records) + 1);
  record_keys(packer.columns(), packer.strides(), keys.get(), records);
  return keys;
}

bool sort_entries_into(HyperCube& cube, GroupHeader* first, GroupHeader* last, const std::vector<int32_t>& key,
                       big_vector<int32_t>* origin, const uint64_t* record_keys_given, const GroupHeader* source) {
  KeyPacker packer(cube, key);
  if (!packer.packed()) return false;
  const size_t n = static_cast<size_t>(last - first);
  big_vector<GroupHeader> own_copy;
  if (!source) {
    own_copy.assign(first, last);
    source = own_copy.data();
  }
  const GroupHeader* const copy = source;
  big_vector<int32_t> own_from;
  big_vector<int32_t>& from = origin ? *origin : own_from;
  from.resize(n);
  // The anchors lie anywhere in the key columns. For many entries the keys of all records are packed first,
  // reading the columns in order, so that each entry reads one scattered key instead of one value per key
  // column; either way the reads for an entry some way ahead are asked for while this one is packed.
  constexpr size_t kAhead = 16;
  const size_t records = cube.record_count();
  big_array<uint64_t> own_keys;
  const uint64_t* record_key = record_keys_given;
  if (!record_key && packer.columns().size() > 1 && n >= records / 4 && records > kAhead) {
    own_keys = make_big_array<uint64_t>(records);
    record_keys(packer.columns(), packer.strides(), own_keys.get(), static_cast<int32_t>(records));
    record_key = own_keys.get();
  }
  const auto key_of = [&](size_t i) -> uint64_t {
    if (record_key) {
      if (i + kAhead < n) __builtin_prefetch(record_key + copy[i + kAhead].anchor);
      return record_key[copy[i].anchor];
    }
    if (i + kAhead < n) packer.prefetch(copy[i + kAhead].anchor);
    return packer.key(copy[i].anchor);
  };
  if (counting_fits(packer.space(), n)) {
    big_array<uint32_t> keys = make_big_array<uint32_t>(n);
    big_vector<int32_t> next(packer.space() + 1, 0);
    for (size_t i = 0; i < n; ++i) ++next[(keys[i] = static_cast<uint32_t>(key_of(i))) + 1];
    for (size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
    for (size_t i = 0; i < n; ++i) from[next[keys[i]]++] = static_cast<int32_t>(i);
  } else {
    sort_keys(n, packer.space(), key_of, [&](size_t i, uint64_t, int32_t index) { from[i] = index; });
  }
  for (size_t i = 0; i < n; ++i) first[i] = copy[from[i]];
  return true;
}

bool sort_entries_by_key(HyperCube& cube, GroupHeader* first, GroupHeader* last, const std::vector<int32_t>& key,
                         std::vector<int32_t>* origin) {
  big_vector<int32_t> from;
  if (!sort_entries_into(cube, first, last, key, origin ? &from : nullptr)) return false;
  if (origin) origin->assign(from.begin(), from.end());
  return true;
}

bool group_records(HyperCube& cube, const std::vector<int32_t>& key, const std::vector<int32_t>& sum_columns,
                   GroupHeader* records, record_cells_t& out) {
  KeyPacker packer(cube, key);
  if (!packer.packed()) return false;
  const int32_t n = cube.record_count();
  std::vector<const int32_t*> columns;
  std::vector<uint64_t> strides;
  for (size_t j = 0; j < key.size(); ++j) columns.push_back(cube.dim_column(key[j]));
  {
    uint64_t s = 1;
    strides.resize(key.size());
    for (size_t j = key.size(); j-- > 0;) {
      strides[j] = s;
      s *= static_cast<uint64_t>(std::max<int32_t>(cube.member_count(key[j]), 1));
    }
  }
  out.firsts.clear();
  out.sums.assign(sum_columns.size(), {});

  if (counting_fits(packer.space(), static_cast<size_t>(n))) {
    // Pass 1 counts the records of every key; the keys become cell numbers; pass 2 places the records and
    // the fact columns are then summed in one more sequential pass each.
    big_array<uint32_t> cell = make_big_array<uint32_t>(static_cast<size_t>(n));
    record_keys(columns, strides, cell.get(), n);
    big_vector<int32_t> count(packer.space(), 0);
    for (int32_t r = 0; r < n; ++r) ++count[cell[r]];
    big_vector<int32_t> cell_of_key(packer.space(), -1);
    reserve_big(out.firsts, static_cast<size_t>(n));
    int32_t position = 0;
    for (size_t k = 0; k < count.size(); ++k) {
      if (!count[k]) continue;
      cell_of_key[k] = static_cast<int32_t>(out.firsts.size());
      out.firsts.push_back(position);
      position += count[k];
    }
    big_vector<int32_t>().swap(count);
    const size_t cells = out.firsts.size();
    // The columns two at a time: one pass over the cell numbers serves both. REQUIRES: cell[] holds cell
    // numbers.
    const auto sum_cells = [&] {
      for (size_t j = 0; j < sum_columns.size(); j += 2) {
        const size_t take = std::min<size_t>(2, sum_columns.size() - j);
        std::vector<const double*> values;
        std::vector<big_vector<double>> sums(take, big_vector<double>(cells, 0.0));
        for (size_t i = 0; i < take; ++i) values.push_back(cube.fact_column(sum_columns[j + i]));
        if (take == 2)
          sum_by_cell<2>(cell.get(), n, values, sums);
        else
          sum_by_cell<1>(cell.get(), n, values, sums);
        for (size_t i = 0; i < take; ++i) out.sums[j + i] = std::move(sums[i]);
      }
    };
    if (cells <= kScatterCells) {
      big_vector<int32_t> next(out.firsts.begin(), out.firsts.end());
      for (int32_t r = 0; r < n; ++r) {
        const int32_t c = cell_of_key[cell[r]];
        cell[r] = static_cast<uint32_t>(c);
        records[next[c]++] = GroupHeader{-1, r};
      }
      big_vector<int32_t>().swap(cell_of_key);
      sum_cells();
    } else {
      for (int32_t r = 0; r < n; ++r) cell[r] = static_cast<uint32_t>(cell_of_key[cell[r]]);
      big_vector<int32_t>().swap(cell_of_key);
      sum_cells();
      // The passes over {cell, record} entries go back and forth between a scratch table and the record
      // table itself, starting where an even or odd number of passes ends in the record table: no third
      // buffer, and the cell numbers are let go before the scratch table is made when they can be.
      const int width = 64 - std::countl_zero(static_cast<uint64_t>(cells - 1));
      const int passes = (width + 10) / 11;
      big_vector<GroupHeader> scratch;
      GroupHeader* from = records;
      if (passes % 2) {
        scratch.resize(static_cast<size_t>(n));
        from = scratch.data();
      }
      for (int32_t r = 0; r < n; ++r) from[r] = GroupHeader{static_cast<int32_t>(cell[r]), r};
      cell.reset();
      if (scratch.empty()) scratch.resize(static_cast<size_t>(n));
      GroupHeader* to = from == records ? scratch.data() : records;
      for (int pass = 0; pass < passes; ++pass) {
        radix_pass(from, to, static_cast<size_t>(n), 11 * pass);
        std::swap(from, to);
      }
      for (int32_t i = 0; i < n; ++i) records[i].start = -1;
    }
  } else {
    {
      big_array<uint64_t> keys = make_big_array<uint64_t>(static_cast<size_t>(n));
      record_keys(columns, strides, keys.get(), n);
      reserve_big(out.firsts, static_cast<size_t>(n));
      uint64_t previous = 0;
      sort_keys(
          static_cast<size_t>(n), packer.space(), [&](size_t r) { return keys[r]; },
          [&](size_t i, uint64_t k, int32_t record) {
            if (i == 0 || k != previous) out.firsts.push_back(static_cast<int32_t>(i));
            previous = k;
            records[i] = GroupHeader{-1, record};
          },
          &keys);
    }
    const size_t cells = out.firsts.size();
    for (size_t j = 0; j < sum_columns.size(); ++j) {
      big_vector<double>& sum = out.sums[j];
      sum.assign(cells, 0.0);
      const double* values = cube.fact_column(sum_columns[j]);
      for (size_t c = 0; c < cells; ++c) {
        const int32_t end = c + 1 < cells ? out.firsts[c + 1] : n;
        double s = 0.0;
        for (int32_t i = out.firsts[c]; i < end; ++i) s += values[records[i].anchor];
        sum[c] = s;
      }
    }
  }
  resum_nan_cells(cube, sum_columns, records, out, n);
  mark_runs(records, out.firsts, n);
  return true;
}

}  // namespace VXOLAP
