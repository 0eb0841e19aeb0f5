#pragma once
// The class library's Currency: a 64-bit count of ten-thousandths.
#include <cmath>
#include <cstdint>

namespace vcl {

struct Currency {
  int64_t Val = 0;  // value x 10000

  constexpr Currency() = default;
  static constexpr Currency FromRaw(int64_t raw) {
    Currency c;
    c.Val = raw;
    return c;
  }
  // Rounds to the nearest ten-thousandth, halves away from zero.
  // REQUIRES: |v| < 922337203685477.5807 (raise before calling with wider values).
  static Currency FromDouble(double v) { return FromRaw(static_cast<int64_t>(std::llround(v * 10000.0))); }
  double ToDouble() const { return static_cast<double>(Val) / 10000.0; }
  friend constexpr bool operator==(Currency a, Currency b) { return a.Val == b.Val; }
};

}  // namespace vcl
