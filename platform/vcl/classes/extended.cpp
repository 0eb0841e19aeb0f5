#include "vcl/classes/extended.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vcl {

TExtended80 DoubleToExtended(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mant = 0;
  int e80 = 0;
  if (exp == 0x7FF) {  // infinity or NaN
    e80 = 0x7FFF;
    mant = (uint64_t{1} << 63) | (frac << 11);
  } else if (exp == 0) {
    if (frac != 0) {  // subnormal double: normal in extended
      int shift = 0;
      while (!(frac & (uint64_t{1} << 52))) {
        frac <<= 1;
        ++shift;
      }
      e80 = 1 - 1023 - shift + 16383;
      mant = frac << 11;
    }
  } else {
    e80 = exp - 1023 + 16383;
    mant = (uint64_t{1} << 63) | (frac << 11);
  }
  TExtended80 out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mant >> (8 * i));
  uint16_t se = sign | static_cast<uint16_t>(e80);
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
  return out;
}

double ExtendedToDouble(const TExtended80& b) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(b[i]) << (8 * i);
  uint16_t se = static_cast<uint16_t>(b[8] | (b[9] << 8));
  bool neg = se & 0x8000;
  int e80 = se & 0x7FFF;
  double r;
  if (e80 == 0x7FFF) {
    bool is_inf = (mant << 1) == 0;
    r = is_inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  } else if (mant == 0) {
    r = 0.0;
  } else if (e80 != 0 && !(mant >> 63)) {
    r = std::numeric_limits<double>::quiet_NaN();  // unnormal: invalid operand on the x87
  } else {
    // value = mant * 2^(e - 16383 - 63); ldexp of the rounded 53-bit significand does the final rounding of
    // subnormals, so round here only to 53 bits (ties to even).
    int e = (e80 == 0 ? 1 : e80) - 16383 - 63;
    int lead = 63 - __builtin_clzll(mant);
    int drop = lead - 52;
    if (drop > 0) {
      uint64_t kept = mant >> drop;
      uint64_t rest = mant & ((uint64_t{1} << drop) - 1);
      uint64_t half = uint64_t{1} << (drop - 1);
      if (rest > half || (rest == half && (kept & 1))) ++kept;
      mant = kept;
      e += drop;
    }
    // Subnormal results round twice here only in theory: ldexp rounds the 53-bit value once more.
    r = std::ldexp(static_cast<double>(mant), e);
  }
  return neg ? -r : r;
}

}  // namespace vcl
