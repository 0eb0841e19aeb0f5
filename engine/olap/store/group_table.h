// An open-addressing set of record indexes for grouping: each slot keeps a record's hash beside its index, so
// a probe reads the stored records only when the hashes agree. Records are identified by index; the caller
// says how to compare two of them. Nothing is allocated per record except when the table doubles.
#pragma once

#include <cstdint>
#include <vector>

namespace VXOLAP {

class GroupTable {
 public:
  GroupTable() : slots_(16) {}

  // Returns the index of a stored record equal to `r` (by `same(stored, r)`, asked only for equal hashes), or
  // inserts `r` and returns it.
  template <class Same>
  uint32_t find_or_insert(uint32_t r, uint32_t hash, Same&& same) {
    size_t mask = slots_.size() - 1;
    for (size_t i = spread(hash) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.index_plus_one == 0) {
        s = {hash, r + 1};
        if (++size_ * 3 > slots_.size() * 2) grow();
        return r;
      }
      if (s.hash == hash && same(s.index_plus_one - 1, r)) return s.index_plus_one - 1;
    }
  }
  // The index of a stored record for which `same(stored)` holds among those with this hash, or kNone.
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  template <class Same>
  uint32_t find(uint32_t hash, Same&& same) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = spread(hash) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.index_plus_one == 0) return kNone;
      if (s.hash == hash && same(s.index_plus_one - 1)) return s.index_plus_one - 1;
    }
  }
  // REQUIRES: no equal record is stored.
  void insert(uint32_t r, uint32_t hash) {
    find_or_insert(r, hash, [](uint32_t, uint32_t) { return false; });
  }
  uint32_t size() const { return size_; }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t index_plus_one;  // 0 = empty
  };
  // Record hashes of small integers are poorly spread in the low bits; mix before masking.
  static size_t spread(uint32_t h) { return size_t(h * 0x9E3779B1u) ^ (h >> 16); }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index_plus_one == 0) continue;
      size_t i = spread(s.hash) & mask;
      while (slots_[i].index_plus_one != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  uint32_t size_ = 0;
};

}  // namespace VXOLAP
