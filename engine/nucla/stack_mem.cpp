/*
 * Sets the chunk geometry and owns the chunks' memory. The shift and mask let the header split an
 * index into a chunk number and a place within it. add_chunk() extends the table, and free_all()
 * walks it up to its null end.
 */
#include "nucla/stack_mem.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace nucla {

StackMemMgr::StackMemMgr(uint32_t element_size, uint32_t byte_hint) : element_size_(element_size) {
  if (element_size == 0) throw std::invalid_argument("StackMemMgr: element size must not be 0");
  uint32_t wanted = byte_hint / element_size;
  if (wanted < 8) wanted = 8;
  // Rounds up to a power of two: element size 24 and hint 1000 give 41, so the shift stops at 6
  // and the mask is 63.
  shift_ = 1;
  while ((uint64_t(1) << shift_) < wanted) ++shift_;
  index_mask_ = (uint32_t(1) << shift_) - 1;
}

StackMemMgr::StackMemMgr(StackMemMgr&& other) noexcept
    : element_size_(other.element_size_),
      shift_(other.shift_),
      index_mask_(other.index_mask_),
      count_(std::exchange(other.count_, 0)),
      table_(std::exchange(other.table_, nullptr)) {}

StackMemMgr& StackMemMgr::operator=(StackMemMgr&& other) noexcept {
  if (this != &other) {
    free_all();
    element_size_ = other.element_size_;
    shift_ = other.shift_;
    index_mask_ = other.index_mask_;
    count_ = std::exchange(other.count_, 0);
    table_ = std::exchange(other.table_, nullptr);
  }
  return *this;
}

StackMemMgr::~StackMemMgr() {
  free_all();
}

void StackMemMgr::free_all() noexcept {
  if (!table_) return;
  for (unsigned char** c = table_; *c; ++c) std::free(*c);
  std::free(table_);
  table_ = nullptr;
}

void StackMemMgr::add_chunk() {
  const std::size_t k = count_ >> shift_;
  auto** grown = static_cast<unsigned char**>(std::realloc(table_, (k + 2) * sizeof(unsigned char*)));
  if (!grown) throw std::bad_alloc();
  // Stored before the chunk is allocated, because realloc may have freed the old table. If malloc
  // then fails, count_ is unchanged and the next call retries the same k.
  table_ = grown;
  table_[k] = nullptr;  // the table ends in null even when the chunk cannot be had
  table_[k + 1] = nullptr;
  auto* chunk = static_cast<unsigned char*>(std::malloc((std::size_t(index_mask_) + 1) * element_size_));
  if (!chunk) throw std::bad_alloc();
  table_[k] = chunk;
}

}  // namespace nucla
