// A copy-on-write array of bits.
//
// Bit i is bit (i mod 32) of word i / 32, least significant first. Copies share the words; the first write
// to a shared array copies them. The bits of the last word past the bit count are always 0.
// Combining two arrays (|=, &=, -=) works over the shorter bit count and leaves the longer one's bits beyond
// it alone. No operation checks bit indices: callers keep them below size().
#pragma once

#include <cstdint>

#include "nucla/buffer.h"

namespace nucla {

class bitarray {
 public:
  using word_type = uint32_t;

  bitarray() noexcept = default;
  // n bits, all clear, or all set with `fill`.
  explicit bitarray(int32_t n, bool fill = false);

  int32_t size() const noexcept { return n_; }
  uint32_t word_count() const noexcept { return words_.count(); }
  // The words for reading (null when there are none).
  const word_type* words() const noexcept { return words_.data(); }

  bool test(int32_t i) const noexcept { return (words_[uint32_t(i) / 32] >> (uint32_t(i) % 32)) & 1u; }
  bool operator[](int32_t i) const noexcept { return test(i); }
  void set(int32_t i, bool value = true) {
    word_type& w = writable()[uint32_t(i) / 32];
    const word_type bit = word_type(1) << (uint32_t(i) % 32);
    w = value ? (w | bit) : (w & ~bit);
  }
  void reset(int32_t i) { set(i, false); }
  // Sets or clears every one of the n bits.
  void fill(bool value);

  // The number of set bits (flag true) or clear bits (flag false).
  int32_t count(bool flag = true) const noexcept;
  bool any() const noexcept;
  void flip();

  bitarray& operator|=(const bitarray& other);
  bitarray& operator&=(const bitarray& other);
  // Clears every bit that is set in `other`.
  bitarray& operator-=(const bitarray& other);
  friend bitarray operator-(const bitarray& a, const bitarray& b) {
    bitarray d = a;
    d -= b;
    return d;
  }

  // Same bit count and same bits.
  friend bool operator==(const bitarray& a, const bitarray& b) noexcept;
  // True when this array's words are also held by another array.
  bool shared() const noexcept { return words_.shared(); }

 private:
  enum class op { or_, and_, and_not };
  void combine(const bitarray& other, op how);
  word_type* writable() { return words_.unshare(); }

  int32_t n_ = 0;
  PTBuffer<word_type> words_;
};

}  // namespace nucla
