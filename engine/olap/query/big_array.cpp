#include "olap/query/big_array.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "nucla/huge_pages.h"

namespace VXOLAP {

namespace {

constexpr size_t kHugePage = nucla::kHugePageBytes;
// Working arrays from here on have whole huge pages of their own: half the megabyte from which cube columns
// do (nucla::kWholeHugePagesFrom), because most of them live only while a slice is built and the record table
// lives with it, while at a hundred thousand records their small pages' faults were a third of a pivot. They
// are kept for reuse once let go: each is a mapping of its own, which the heap's free lists never serve again,
// so without this every rebuild would fault in fresh huge pages for them.
constexpr size_t kWholeHugeFrom = nucla::kWholeHugePagesFrom / 2;
// A plain vector reserved with reserve_big asks for the huge pages inside it from here on.
constexpr size_t kAdviseFrom = 4 * kHugePage;
// At most this much is kept at a time.
constexpr size_t kMaxKept = size_t{1} << 30;

// Arrays in whole huge pages of their own (from kWholeHugeFrom on), by address, with the length mapped for each:
// they go back with munmap, everything else with free. A slice build allocates a few dozen.
class mapped_arrays_t {
 public:
  void* map(size_t bytes) {
    void* const p = nucla::map_huge_pages(bytes);
    if (!p) return nullptr;
    if (!add(p, nucla::huge_pages_length(bytes))) {
      nucla::unmap_huge_pages(p, bytes);
      return nullptr;
    }
    return p;
  }
  // Registers [p, p + length), a whole number of huge pages mapped by us. False when there is no room to.
  bool add(void* p, size_t length) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      length_[p] = length;
      return true;
    } catch (...) {
      return false;
    }
  }
  // The whole length mapped for p, 0 for memory of malloc.
  size_t length(void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = length_.find(p);
    return at == length_.end() ? 0 : at->second;
  }
  // Cuts the array at p in two: [p, p + head) stays at p, the rest becomes an array of its own, whose address
  // is returned (null, and nothing changed, when there is no room to note it). REQUIRES: head is a whole
  // number of huge pages below p's length.
  void* split(void* p, size_t head) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = length_.find(p);
    if (at == length_.end() || at->second <= head) return nullptr;
    void* const tail = static_cast<unsigned char*>(p) + head;
    try {
      length_.emplace(tail, at->second - head);
    } catch (...) {
      return nullptr;
    }
    at->second = head;
    return tail;
  }
  // Forgets p without unmapping it (its pages have moved elsewhere).
  void forget(void* p) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    length_.erase(p);
  }
  void unmap(void* p) noexcept {
    size_t length = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto at = length_.find(p);
      if (at == length_.end()) return;
      length = at->second;
      length_.erase(at);
    }
    munmap(p, length);
  }

 private:
  std::mutex mutex_;
  std::map<void*, size_t> length_;
};

// Never destroyed, like the kept arrays below.
mapped_arrays_t& mapped_arrays() {
  static mapped_arrays_t* const arrays = new mapped_arrays_t;
  return *arrays;
}

// Released arrays of whole huge pages, by length. Their pages were faulted in and zeroed once already: a request
// is served from them before any fresh memory, cut from a larger one or gathered from several, so that a rebuild
// that builds its new arrays beside the old ones (to leave them intact should it fail) finds the arrays of the
// rebuild before it instead of faulting in and zeroing fresh pages. Fresh memory is mapped only for what the
// kept rooms cannot give, so what is kept never raises the process's peak above that of the live arrays.
class kept_arrays_t {
 public:
  // An array of `bytes` (rounded up to whole huge pages) made of kept rooms, in part or whole; null when
  // nothing is kept or no room can be spared.
  void* take(size_t bytes) {
    const size_t need = nucla::huge_pages_length(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.empty()) return nullptr;
    // The smallest room that holds it, cut to length: its tail stays kept.
    const auto at = kept_.lower_bound(need);
    if (at != kept_.end()) {
      void* const p = at->second;
      const size_t room = at->first;
      void* const tail = room > need ? mapped_arrays().split(p, need) : nullptr;
      if (room > need && !tail) return nullptr;
      kept_.erase(at);
      held_ -= room;
      if (tail) put(room - need, tail);
      return p;
    }
    // No room holds it alone: fresh address space (untouched, so nothing is faulted in yet) into which the
    // pages of the kept rooms are moved, the largest first; only what they cannot fill is faulted in fresh.
    void* const p = nucla::map_huge_pages(need);
    if (!p) return nullptr;
    if (!mapped_arrays().add(p, need)) {
      nucla::unmap_huge_pages(p, need);
      return nullptr;
    }
    size_t filled = 0;
    while (filled < need && !kept_.empty()) {
      const auto last = std::prev(kept_.end());
      void* const room_at = last->second;
      const size_t room = last->first;
      kept_.erase(last);
      held_ -= room;
      const size_t part = std::min(room, need - filled);
      // A room with more than is wanted is cut first: its tail is an array of its own that stays kept.
      void* const tail = part < room ? mapped_arrays().split(room_at, part) : nullptr;
      if (part < room && !tail) {
        put(room, room_at);
        break;
      }
      if (mremap(room_at, part, part, MREMAP_MAYMOVE | MREMAP_FIXED, static_cast<unsigned char*>(p) + filled) ==
          MAP_FAILED) {
        put(part, room_at);
        if (tail) put(room - part, tail);
        break;
      }
      mapped_arrays().forget(room_at);
      if (tail) put(room - part, tail);
      filled += part;
    }
    return p;
  }
  // REQUIRES: p is an array of whole huge pages of `length` bytes.
  bool keep(void* p, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ + length > kMaxKept) return false;
    kept_.emplace(length, p);
    held_ += length;
    return true;
  }
  size_t held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [length, p] : kept_) mapped_arrays().unmap(p);
    kept_.clear();
    held_ = 0;
  }

 private:
  // Keeps a room of ours again (under the lock); one that cannot be noted goes back to the system.
  void put(size_t length, void* p) noexcept {
    try {
      kept_.emplace(length, p);
      held_ += length;
    } catch (...) {
      mapped_arrays().unmap(p);
    }
  }

  std::mutex mutex_;
  std::multimap<size_t, void*> kept_;
  size_t held_ = 0;
};

std::atomic<int> g_big_array_users{0};
// Calls of allocate_big left before they fail; negative: none fails.
std::atomic<int64_t> g_allocations_before_failure{-1};

// Never destroyed: arrays released by the destructors of other static objects still find it.
kept_arrays_t& kept_arrays() {
  static kept_arrays_t* const arrays = new kept_arrays_t;
  return *arrays;
}

}  // namespace

void advise_huge_pages(const void* data, size_t bytes) {
  if (!data || bytes < kAdviseFrom) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* allocate_big(size_t bytes) {
  if (g_allocations_before_failure.load(std::memory_order_relaxed) >= 0 &&
      g_allocations_before_failure.fetch_sub(1, std::memory_order_relaxed) <= 0) {
    g_allocations_before_failure.store(0, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (bytes >= kWholeHugeFrom) {
    if (void* p = kept_arrays().take(bytes)) return p;
    if (void* p = mapped_arrays().map(bytes)) return p;
    throw std::bad_alloc();
  }
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void release_big(void* p) noexcept {
  if (!p) return;
  const size_t mapped = mapped_arrays().length(p);
  if (mapped && g_big_array_users.load(std::memory_order_acquire) > 0 && kept_arrays().keep(p, mapped)) return;
  if (mapped)
    mapped_arrays().unmap(p);
  else
    std::free(p);
}

size_t big_array_room(void* p) noexcept {
  if (!p) return 0;
  const size_t mapped = mapped_arrays().length(p);
  return mapped ? mapped : malloc_usable_size(p);
}

void fail_big_allocations_after(int64_t count) noexcept {
  g_allocations_before_failure.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

void release_kept_big_arrays() noexcept {
  kept_arrays().clear();
}

size_t kept_big_array_bytes() noexcept {
  return kept_arrays().held();
}

big_array_user_t::big_array_user_t() noexcept {
  g_big_array_users.fetch_add(1, std::memory_order_relaxed);
}

big_array_user_t::~big_array_user_t() {
  if (g_big_array_users.fetch_sub(1, std::memory_order_acq_rel) == 1) release_kept_big_arrays();
}

}  // namespace VXOLAP
