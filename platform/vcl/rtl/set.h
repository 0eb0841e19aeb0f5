#pragma once
// TSet: the class library's small set over an enumeration of at most 32 elements, held as a bit mask
// (bit n = element with ordinal n), which is also its stored and published form.
#include <cstdint>
#include <initializer_list>

namespace vcl {

template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> elements) {
    for (E e : elements) bits_ |= bit(e);
  }
  static constexpr TSet FromInt(uint32_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr uint32_t ToInt() const { return bits_; }

  constexpr bool Contains(E e) const { return (bits_ & bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& operator<<(E e) {
    bits_ |= bit(e);
    return *this;
  }
  constexpr TSet& operator>>(E e) {
    bits_ &= ~bit(e);
    return *this;
  }
  constexpr TSet operator+(TSet o) const { return FromInt(bits_ | o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromInt(bits_ & o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromInt(bits_ & ~o.bits_); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

 private:
  // REQUIRES: 0 <= ordinal of e < 32.
  static constexpr uint32_t bit(E e) { return uint32_t{1} << static_cast<unsigned>(e); }
  uint32_t bits_ = 0;
};

}  // namespace vcl
