/*
 * Works on whole 32-bit words and treats only the last, partly used word specially. Operations
 * that could set bits past the count mask them off, which lets count, any and == read full words
 * without masking. Writers fetch their pointer through writable() once, before the loop, so shared
 * words are copied at most once per operation.
 */
#include "nucla/bitarray.h"

#include <bit>

namespace nucla {

namespace {
// Rounds up: 32 bits take one word, 33 take two; zero or a negative count takes none.
uint32_t words_for(int32_t n) {
  return n > 0 ? (uint32_t(n) + 31) / 32 : 0;
}
// The low n mod 32 bits of the last word; all ones when the last word is full.
uint32_t last_word_mask(int32_t n) {
  // For n = 40 the rest is 8 and the mask 0xFF. A rest of 0 needs its own case, as the formula
  // would give an empty mask and wipe a full word.
  const uint32_t rest = uint32_t(n) % 32;
  return rest ? (uint32_t(1) << rest) - 1 : ~uint32_t(0);
}
}  // namespace

// The buffer is sized in bytes, hence four per word.
bitarray::bitarray(int32_t n, bool fill) : n_(n > 0 ? n : 0), words_(words_for(n) * 4) {
  // Allocates at once, because test() reads through the word pointer and needs it non-null.
  words_.unshare();  // zero-filled words
  if (fill) this->fill(true);
}

void bitarray::fill(bool value) {
  const uint32_t count = word_count();
  if (count == 0) return;
  word_type* w = writable();
  for (uint32_t i = 0; i < count; ++i) w[i] = value ? ~word_type(0) : 0;
  if (value) w[count - 1] &= last_word_mask(n_);
}

int32_t bitarray::count(bool flag) const noexcept {
  int32_t set = 0;
  const word_type* w = words();
  for (uint32_t i = word_count(); i-- > 0;) set += std::popcount(w[i]);
  // Subtracting from n_ is right only because bits past the count are clear.
  return flag ? set : n_ - set;
}

bool bitarray::any() const noexcept {
  const word_type* w = words();
  for (uint32_t i = 0, count = word_count(); i < count; ++i)
    if (w[i]) return true;
  return false;
}

void bitarray::flip() {
  // For 40 bits, full is 1 and count 2, so word 1 is partial; for 64 both are 2 and the last step
  // is skipped.
  const uint32_t full = uint32_t(n_) / 32;
  const uint32_t count = word_count();
  if (count == 0) return;
  word_type* w = writable();
  for (uint32_t i = 0; i < full; ++i) w[i] = ~w[i];
  // The partial word: invert its low n mod 32 bits, keep the bits above the count clear.
  if (full < count) w[full] = ~w[full] ^ (~word_type(0) << (uint32_t(n_) % 32));
}

void bitarray::combine(const bitarray& other, op how) {
  const int32_t m = n_ < other.n_ ? n_ : other.n_;
  const uint32_t full = uint32_t(m) / 32;
  // The word count of the shorter array; it exceeds full exactly when m is not a multiple of 32.
  const uint32_t words = word_count() < other.word_count() ? word_count() : other.word_count();
  if (words == 0) return;
  // Keep the other's words alive and readable even when they are ours (a |= a).
  const PTBuffer<word_type> keep = other.words_;
  const word_type* b = keep.data();
  // Must follow the copy into keep: for a |= a that extra reference makes writable() copy, so b
  // still points at the old words.
  word_type* a = writable();
  for (uint32_t i = 0; i < full; ++i) {
    switch (how) {
      case op::or_: a[i] |= b[i]; break;
      case op::and_: a[i] &= b[i]; break;
      case op::and_not: a[i] &= ~b[i]; break;
    }
  }
  if (full < words) {
    // Sizes 40 and 100 give m = 40 and low = 0xFF: in word 1 only the low 8 bits combine. The
    // masks below make the other's higher bits neutral, 0 for or_ and and_not, 1 for and_.
    const word_type low = (word_type(1) << (uint32_t(m) % 32)) - 1;
    switch (how) {
      case op::or_: a[full] |= b[full] & low; break;
      case op::and_: a[full] &= b[full] | ~low; break;
      case op::and_not: a[full] &= ~(b[full] & low); break;
    }
  }
}

bitarray& bitarray::operator|=(const bitarray& other) {
  combine(other, op::or_);
  return *this;
}
bitarray& bitarray::operator&=(const bitarray& other) {
  combine(other, op::and_);
  return *this;
}
bitarray& bitarray::operator-=(const bitarray& other) {
  combine(other, op::and_not);
  return *this;
}

bool operator==(const bitarray& a, const bitarray& b) noexcept {
  if (a.n_ != b.n_) return false;
  const bitarray::word_type* x = a.words();
  const bitarray::word_type* y = b.words();
  for (uint32_t i = 0, count = a.word_count(); i < count; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

}  // namespace nucla
