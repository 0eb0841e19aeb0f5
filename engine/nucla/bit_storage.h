// A fixed map of numbered slots, each free or taken (the type engine's typespace cluster numbers).
//
// allocate() takes the slot under the cursor when it is free; otherwise the lowest free slot of the first
// word that is not full. Either way the cursor then moves one past the slot taken, wrapping at the bit
// count, so freshly released slots are reused first and allocation after a run of takes is O(1).
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

namespace nucla {

class bit_storage {
 public:
  // REQUIRES: word_count * 32 >= bit_count.
  bit_storage(uint32_t bit_count, uint32_t word_count)
      : bits_(bit_count), word_count_(word_count), words_(new uint32_t[word_count]()) {}
  bit_storage(const bit_storage&) = delete;
  bit_storage& operator=(const bit_storage&) = delete;

  // The index of the slot taken, or -1 when every slot is taken.
  int64_t allocate() noexcept {
    if (used_ >= bits_) return -1;
    uint32_t bit = cursor_;
    if (test(bit)) bit = lowest_free();
    words_[bit / 32] |= uint32_t(1) << (bit % 32);
    cursor_ = (bit + 1) % bits_;
    ++used_;
    return bit;
  }

  // Frees a taken slot below the bit count and makes it the next one tried; anything else is ignored.
  bool release(uint32_t bit) noexcept {
    if (bit >= bits_ || !test(bit)) return false;
    words_[bit / 32] &= ~(uint32_t(1) << (bit % 32));
    cursor_ = bit;
    --used_;
    return true;
  }

  bool test(uint32_t bit) const noexcept { return (words_[bit / 32] >> (bit % 32)) & 1u; }
  uint32_t bit_count() const noexcept { return bits_; }
  uint32_t word_count() const noexcept { return word_count_; }
  uint32_t cursor() const noexcept { return cursor_; }
  uint32_t used_count() const noexcept { return used_; }

 private:
  // Bits past the bit count are never set and the used count is below the bit count, so the first word that
  // is not full has its lowest clear bit below the bit count.
  uint32_t lowest_free() const noexcept {
    uint32_t w = 0;
    while (words_[w] == ~uint32_t(0)) ++w;
    return 32 * w + uint32_t(std::countr_one(words_[w]));
  }

  uint32_t bits_;
  uint32_t word_count_;
  uint32_t cursor_ = 0;
  uint32_t used_ = 0;
  std::unique_ptr<uint32_t[]> words_;
};

}  // namespace nucla
