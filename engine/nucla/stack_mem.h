// An append-only store of fixed-size elements in power-of-two chunks.
//
// Elements never move: the address append() returns stays valid until the store is destroyed. Each chunk
// holds the smallest power of two of elements not below max(byte hint / element size, 8). The chunk table
// grows by one entry per chunk and always ends with a null entry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nucla {

class StackMemMgr {
 public:
  // REQUIRES: element_size > 0 (a zero size raises std::invalid_argument).
  StackMemMgr(uint32_t element_size, uint32_t byte_hint);
  StackMemMgr(StackMemMgr&& other) noexcept;
  StackMemMgr& operator=(StackMemMgr&& other) noexcept;
  StackMemMgr(const StackMemMgr&) = delete;
  StackMemMgr& operator=(const StackMemMgr&) = delete;
  ~StackMemMgr();

  // The address of a new element (its bytes are not initialised). Raises std::bad_alloc, with the count
  // unchanged, when memory runs out.
  void* append() {
    if ((count_ & index_mask_) == 0) add_chunk();
    void* p = slot(count_);
    ++count_;
    return p;
  }
  // Appends elements until there are `n` (their bytes not initialised); nothing when there are that many.
  // Raises std::bad_alloc like append(), keeping the elements appended before.
  void grow_to(uint32_t n) {
    while (count_ < n) {
      if ((count_ & index_mask_) == 0) add_chunk();
      const uint64_t chunk_end = uint64_t(count_ | index_mask_) + 1;
      count_ = chunk_end < n ? uint32_t(chunk_end) : n;
    }
  }
  // REQUIRES: i < count().
  void* at(uint32_t i) const noexcept { return slot(i); }

  uint32_t count() const noexcept { return count_; }
  uint32_t element_size() const noexcept { return element_size_; }
  uint32_t per_chunk() const noexcept { return index_mask_ + 1; }
  uint32_t shift() const noexcept { return shift_; }

 private:
  void* slot(uint32_t i) const noexcept { return table_[i >> shift_] + std::size_t(i & index_mask_) * element_size_; }
  void add_chunk();
  void free_all() noexcept;

  uint32_t element_size_;
  uint32_t shift_;
  uint32_t index_mask_;
  uint32_t count_ = 0;
  unsigned char** table_ = nullptr;
};

}  // namespace nucla
