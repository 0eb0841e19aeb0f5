#include "olap/query/big_array.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace VXOLAP {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Arrays from here on are kept for reuse: below it the allocator's own free lists serve as well.
constexpr size_t kKeptFrom = 4 * kHugePage;
// At most this much is kept at a time.
constexpr size_t kMaxKept = size_t{1} << 30;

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
      std::free(last->second);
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
    for (const auto& [bytes, p] : kept_) std::free(p);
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
  if (!data || bytes < kKeptFrom) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* allocate_big(size_t bytes) {
  if (bytes >= kKeptFrom) {
    if (void* p = kept_arrays().take(bytes)) return p;
  }
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (!p) throw std::bad_alloc();
  advise_huge_pages(p, bytes);
  return p;
}

void release_big(void* p) noexcept {
  if (!p) return;
  const size_t bytes = malloc_usable_size(p);
  if (bytes >= kKeptFrom && g_big_array_users.load(std::memory_order_acquire) > 0 && kept_arrays().keep(p, bytes))
    return;
  std::free(p);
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
