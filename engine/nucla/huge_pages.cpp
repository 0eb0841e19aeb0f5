/*
 * Maps zeroed, huge-page-aligned memory and wraps it in a buffer that falls back to the heap for
 * small sizes. The buffer remembers which source it used, because each needs its own way of
 * freeing.
 */
#include "nucla/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace nucla {

void* map_huge_pages(size_t bytes) noexcept {
  const size_t length = huge_pages_length(bytes);
  // Rounding up wraps round for sizes near the top of size_t, which leaves length below bytes.
  if (length < bytes) return nullptr;
  // One huge page more than needed, so that an aligned run lies inside; the rest goes back at once.
  void* const room = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(room);
  // With length 4 MiB and base 1 MiB past a boundary, begin is base + 1 MiB; 1 MiB is trimmed in
  // front and 1 MiB behind.
  const uintptr_t begin = (base + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (begin > base) munmap(room, begin - base);
  const uintptr_t tail = begin + length;
  if (base + length + kHugePageBytes > tail)
    munmap(reinterpret_cast<void*>(tail), base + length + kHugePageBytes - tail);
  void* const p = reinterpret_cast<void*>(begin);
  madvise(p, length, MADV_HUGEPAGE);
  return p;
}

void unmap_huge_pages(void* p, size_t bytes) noexcept {
  if (p) munmap(p, huge_pages_length(bytes));
}

huge_buffer::huge_buffer(size_t bytes) : size_(bytes) {
  if (bytes >= kWholeHugePagesFrom) {
    data_ = static_cast<unsigned char*>(map_huge_pages(bytes));
    mapped_ = true;
  } else {
    // At least one byte is requested, so null means failure even for size 0.
    data_ = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
  }
  if (!data_) throw std::bad_alloc();
}

huge_buffer::~huge_buffer() {
  if (mapped_)
    unmap_huge_pages(data_, size_);
  else
    std::free(data_);
}

void huge_buffer::swap(huge_buffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(mapped_, other.mapped_);
}

}  // namespace nucla
