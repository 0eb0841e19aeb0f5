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

}  // namespace vcl
