// An open-addressing set of record indexes for grouping: each slot keeps a record's hash beside its index, so
// a probe reads the stored records only when the hashes agree. Records are identified by index; the caller
// says how to compare two of them. Nothing is allocated per record except when the table doubles.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace VXOLAP {

class GroupTable {
 public:
  GroupTable() : slots_(allocate(16)), capacity_(16) {}

  // Returns the index of a stored record equal to `r` (by `same(stored, r)`, asked only for equal hashes), or
  // inserts `r` and returns it.
  template <class Same>
  uint32_t find_or_insert(uint32_t r, uint32_t hash, Same&& same) {
    const size_t mask = capacity_ - 1;
    for (size_t i = spread(hash) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.index_plus_one == 0) {
        s = {hash, r + 1};
        if (static_cast<size_t>(++size_) * 3 > capacity_ * 2) grow();
        return r;
      }
      if (s.hash == hash && same(s.index_plus_one - 1, r)) return s.index_plus_one - 1;
    }
  }
  // The index of a stored record for which `same(stored)` holds among those with this hash, or kNone.
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  template <class Same>
  uint32_t find(uint32_t hash, Same&& same) const {
    const size_t mask = capacity_ - 1;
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
  struct Free {
    void operator()(Slot* p) const { std::free(p); }
  };
  using Slots = std::unique_ptr<Slot[], Free>;

  // Record hashes of small integers are poorly spread in the low bits; mix before masking.
  static size_t spread(uint32_t h) { return size_t(h * 0x9E3779B1u) ^ (h >> 16); }

  // Zeroed slots. Probes land anywhere in the table, so a large one asks for huge pages (before the first
  // touch), which spares a TLB miss per probe.
  static Slots allocate(size_t n) {
    constexpr size_t kHuge = size_t(2) << 20;
    const size_t bytes = n * sizeof(Slot);
    void* p = bytes >= 4 * kHuge ? std::aligned_alloc(kHuge, bytes) : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    if (bytes >= 4 * kHuge) madvise(p, bytes, MADV_HUGEPAGE);
    std::memset(p, 0, bytes);
    return Slots(static_cast<Slot*>(p));
  }

  void grow() {
    const size_t n = capacity_ * 2;
    Slots fresh = allocate(n);
    const size_t mask = n - 1;
    for (size_t k = 0; k < capacity_; ++k) {
      const Slot& s = slots_[k];
      if (s.index_plus_one == 0) continue;
      size_t i = spread(s.hash) & mask;
      while (fresh[i].index_plus_one != 0) i = (i + 1) & mask;
      fresh[i] = s;
    }
    slots_ = std::move(fresh);
    capacity_ = n;
  }

  Slots slots_;
  size_t capacity_;
  uint32_t size_ = 0;
};

}  // namespace VXOLAP
