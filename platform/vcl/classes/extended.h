#pragma once
// The 10-byte x87 extended float of stored streams, converted explicitly (long double is not 80-bit everywhere).
// Layout, little-endian: 64-bit significand with an explicit integer bit, then 15-bit exponent (bias 16383)
// and the sign in the top bit.
#include <array>
#include <cstdint>

namespace vcl {

using TExtended80 = std::array<uint8_t, 10>;

// Exact: every double is an extended.
TExtended80 DoubleToExtended(double value);
// Rounds to nearest, ties to even; too large gives infinity, too small a subnormal or zero. NaN stays NaN and
// so do the invalid encodings (no integer bit on a non-zero exponent).
double ExtendedToDouble(const TExtended80& bytes);

// A Currency's count of ten-thousandths as the extended nearest to count / 10000 (ties to even), the value an
// x87 division gives. A double would lose digits above 2^53.
TExtended80 CurrencyToExtended(int64_t count);
// The extended times 10000, rounded to the nearest integer (ties to even). False for infinity, NaN and values
// outside the 64-bit range; `count` is then untouched. Exact both ways: every count comes back from its extended.
bool ExtendedToCurrency(const TExtended80& bytes, int64_t& count);

}  // namespace vcl
