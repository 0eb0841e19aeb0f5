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

TExtended80 CurrencyToExtended(int64_t count) {
  TExtended80 out{};
  if (count == 0) return out;
  const bool neg = count < 0;
  const unsigned __int128 a = neg ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  // Scale up until the quotient has 64 significant bits, then round the remainder to nearest, ties to even.
  int shift = 0;
  while (((a << shift) / 10000) >> 63 == 0) ++shift;
  unsigned __int128 scaled = a << shift;
  auto q = static_cast<uint64_t>(scaled / 10000);
  auto r = static_cast<uint64_t>(scaled % 10000);
  if (2 * r > 10000 || (2 * r == 10000 && (q & 1))) {
    if (++q == 0) {  // carried out of 64 bits
      q = uint64_t{1} << 63;
      --shift;
    }
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(q >> (8 * i));
  uint16_t se = static_cast<uint16_t>((neg ? 0x8000 : 0) | (16383 + 63 - shift));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
  return out;
}

bool ExtendedToCurrency(const TExtended80& b, int64_t& count) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(b[i]) << (8 * i);
  uint16_t se = static_cast<uint16_t>(b[8] | (b[9] << 8));
  const bool neg = se & 0x8000;
  const int e80 = se & 0x7FFF;
  if (e80 == 0x7FFF) return false;
  if (mant == 0) {
    count = 0;
    return true;
  }
  // value * 10000 = mant * 10000 * 2^k, exact in 128 bits before the shift.
  const int k = (e80 == 0 ? 1 : e80) - 16383 - 63;
  const unsigned __int128 p = static_cast<unsigned __int128>(mant) * 10000;
  const unsigned __int128 limit =
      neg ? (static_cast<unsigned __int128>(1) << 63) : (static_cast<unsigned __int128>(1) << 63) - 1;
  unsigned __int128 q;
  if (k >= 0) {
    if (k > 63) return false;
    q = p << k;
    if ((q >> k) != p) return false;
  } else if (-k >= 100) {
    q = 0;
  } else {
    const int n = -k;
    q = p >> n;
    const unsigned __int128 rest = p & ((static_cast<unsigned __int128>(1) << n) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (n - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
  }
  if (q > limit) return false;
  count = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(q)) : static_cast<int64_t>(q);
  return true;
}

}  // namespace vcl
