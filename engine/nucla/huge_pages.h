// Memory of whole huge pages of its own, for the large arrays of the engine (cube columns, the working arrays of
// a slice build, the import's text buffers). A fresh small page costs a page fault on its first touch, and on
// a virtual machine that fault (with the host's own first touch behind it) costs as much as zeroing several
// huge pages: an array of a megabyte is faulted in far quicker as one huge page than as 256 small ones, and
// its scattered reads miss the TLB far less. The length is rounded up to whole huge pages, so arrays below
// kWholeHugePagesFrom keep the allocator's small pages, where the rounding would waste more than it saves.
#pragma once

#include <cstddef>
#include <utility>

namespace nucla {

constexpr size_t kHugePageBytes = size_t(2) << 20;
// Arrays from this size on are given whole huge pages: at most half of what they hold is rounding.
constexpr size_t kWholeHugePagesFrom = size_t(1) << 20;

// The length map_huge_pages maps for `bytes`: whole huge pages.
constexpr size_t huge_pages_length(size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// Fresh zeroed memory of huge_pages_length(bytes), aligned to a huge page, with huge pages asked for (the
// kernel may still serve small ones). Null when the system has no room. REQUIRES: bytes > 0.
void* map_huge_pages(size_t bytes) noexcept;
// Gives back memory of map_huge_pages(bytes).
void unmap_huge_pages(void* p, size_t bytes) noexcept;

// Zeroed bytes that go back to the system whole when let go: from kWholeHugePagesFrom on in whole huge pages of
// their own, below it from the heap.
class huge_buffer {
 public:
  huge_buffer() noexcept = default;
  // Raises std::bad_alloc when there is no room.
  explicit huge_buffer(size_t bytes);
  huge_buffer(huge_buffer&& other) noexcept { swap(other); }
  huge_buffer& operator=(huge_buffer&& other) noexcept {
    huge_buffer gone(std::move(other));
    swap(gone);
    return *this;
  }
  huge_buffer(const huge_buffer&) = delete;
  huge_buffer& operator=(const huge_buffer&) = delete;
  ~huge_buffer();

  unsigned char* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  void swap(huge_buffer& other) noexcept;

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace nucla
