// Working arrays of the slice building: record tables, sort buffers, packed keys, cell tables and cell sums,
// each as long as the records or the cells of a cube. A slice build over ten million records writes a few
// hundred megabytes of fresh arrays; in small pages every 4 KB of them costs a page fault, and the scattered
// reads and writes of a sort or a gather miss the TLB on nearly every access. Arrays from half a megabyte on
// are therefore given whole huge pages of their own (nucla/huge_pages.h), asked for before their first touch
// (the kernel may serve them only on such a request): from a hundred thousand records on most working arrays
// are that large, and their small pages' faults were most of a slice build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace VXOLAP {

// Asks for huge pages for the whole huge pages inside [data, data + bytes), when there are a few of them.
// A hint: nothing changes but the page size the kernel faults the range in with.
void advise_huge_pages(const void* data, size_t bytes);

// `bytes` of memory that holds anything (release it with release_big). A large array is the room of one
// released before when one fits: a fresh one costs a zeroed page for every page of it on first touch, which at
// ten million records is most of a slice build. Otherwise fresh memory, in whole huge pages of its own from
// half a megabyte on.
void* allocate_big(size_t bytes);
// Releases memory of allocate_big (or of malloc). Large arrays are kept for allocate_big within a bound, while a
// big_array_user_t lives: a fresh allocation that finds no fitting room first gives back at least as much of
// what is kept, so what is kept never raises the process's peak above that of the live arrays.
void release_big(void* p) noexcept;
// The bytes usable at p, of allocate_big: whole huge pages for an array of its own, else the allocator's room.
size_t big_array_room(void* p) noexcept;
// For tests of what a failed allocation leaves behind: from the count-th call of allocate_big on (0: the next
// one) every call raises std::bad_alloc, until it is called again; a negative count turns the failures off.
void fail_big_allocations_after(int64_t count) noexcept;
// Gives back everything kept (a program can call it when it leaves its slices alone for a while).
void release_kept_big_arrays() noexcept;
// The bytes kept now.
size_t kept_big_array_bytes() noexcept;

// Held by each slice while it lives: when the last holder goes, what is kept is given back, so that a program
// that has closed its slices holds no idle arrays.
class big_array_user_t {
 public:
  big_array_user_t() noexcept;
  ~big_array_user_t();
  big_array_user_t(const big_array_user_t&) = delete;
  big_array_user_t& operator=(const big_array_user_t&) = delete;
};

struct free_deleter {
  void operator()(void* p) const noexcept { release_big(p); }
};

template <class T>
using big_array = std::unique_ptr<T[], free_deleter>;

// n entries, not initialised: every caller writes an entry before it reads it.
template <class T>
big_array<T> make_big_array(size_t n) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  return big_array<T>(static_cast<T*>(allocate_big(n * sizeof(T))));
}

// A std::vector's allocator with the same request: a vector keeps its usual value initialisation.
template <class T>
struct big_allocator {
  using value_type = T;
  big_allocator() = default;
  template <class U>
  big_allocator(const big_allocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor): rebinding
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocate_big(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) noexcept { release_big(p); }
  template <class U>
  bool operator==(const big_allocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using big_vector = std::vector<T, big_allocator<T>>;

// Reserves room for n entries of a plain vector with huge pages asked for, before any entry is written.
template <class V>
void reserve_big(V& v, size_t n) {
  if (v.capacity() >= n) return;
  v.reserve(n);
  advise_huge_pages(v.data(), n * sizeof(typename V::value_type));
}

}  // namespace VXOLAP
