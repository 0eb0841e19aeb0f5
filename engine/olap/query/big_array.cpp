#include "olap/query/big_array.h"

#include <malloc.h>
#include <sys/mman.h>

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
// lives with it, while at a hundred thousand records their small pages' faults were a third of a pivot.
constexpr size_t kWholeHugeFrom = nucla::kWholeHugePagesFrom / 2;
// Such arrays are kept for reuse once let go: each is a mapping of its own, which the heap's free lists never
// serve again, so without this every rebuild would fault in fresh huge pages for them.
constexpr size_t kKeptFrom = kWholeHugeFrom;
// A plain vector reserved with reserve_big asks for the huge pages inside it from here on.
constexpr size_t kAdviseFrom = 4 * kHugePage;
// At most this much is kept at a time.
constexpr size_t kMaxKept = size_t{1} << 30;

// Arrays in whole huge pages of their own (from kWholeHugeFrom on), by address, with the bytes asked
// for: they go back with unmap_huge_pages, everything else with free. A slice build allocates a few dozen.
class mapped_arrays_t {
 public:
  void* map(size_t bytes) {
    void* const p = nucla::map_huge_pages(bytes);
    if (!p) return nullptr;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_.emplace(p, bytes);
    } catch (...) {
      nucla::unmap_huge_pages(p, bytes);
      return nullptr;
    }
    return p;
  }
  // The whole length mapped for p, 0 for memory of malloc.
  size_t length(void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = bytes_.find(p);
    return at == bytes_.end() ? 0 : nucla::huge_pages_length(at->second);
  }
  void unmap(void* p) noexcept {
    size_t bytes = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto at = bytes_.find(p);
      if (at == bytes_.end()) return;
      bytes = at->second;
      bytes_.erase(at);
    }
    nucla::unmap_huge_pages(p, bytes);
  }

 private:
  std::mutex mutex_;
  std::map<void*, size_t> bytes_;
};

// Never destroyed, like the kept arrays below.
mapped_arrays_t& mapped_arrays() {
  static mapped_arrays_t* const arrays = new mapped_arrays_t;
  return *arrays;
}

// Gives back memory of allocate_big for good.
void give_back_big(void* p) noexcept {
  if (mapped_arrays().length(p))
    mapped_arrays().unmap(p);
  else
    std::free(p);
}

// Released large arrays by their usable size. A request takes the smallest that fits.
class kept_arrays_t {
 public:
  void* take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A much larger room would leave most of itself idle while a later, larger request faults in fresh memory.
    const auto at = kept_.lower_bound(bytes);
    if (at != kept_.end() && at->first <= 2 * bytes + kHugePage) {
      void* p = at->second;
      held_ -= at->first;
      kept_.erase(at);
      return p;
    }
    // None fits: give back at least as much as is asked for, the largest first, before fresh memory is
    // faulted in.
    size_t freed = 0;
    while (freed < bytes && !kept_.empty()) {
      const auto last = std::prev(kept_.end());
      freed += last->first;
      held_ -= last->first;
      give_back_big(last->second);
      kept_.erase(last);
    }
    return nullptr;
  }
  bool keep(void* p, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ + bytes > kMaxKept) return false;
    kept_.emplace(bytes, p);
    held_ += bytes;
    return true;
  }
  size_t held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [bytes, p] : kept_) give_back_big(p);
    kept_.clear();
    held_ = 0;
  }

 private:
  std::mutex mutex_;
  std::multimap<size_t, void*> kept_;
  size_t held_ = 0;
};

std::atomic<int> g_big_array_users{0};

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
  if (bytes >= kKeptFrom) {
    if (void* p = kept_arrays().take(bytes)) return p;
  }
  if (bytes >= kWholeHugeFrom) {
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
  const size_t bytes = mapped ? mapped : malloc_usable_size(p);
  if (bytes >= kKeptFrom && g_big_array_users.load(std::memory_order_acquire) > 0 && kept_arrays().keep(p, bytes))
    return;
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
