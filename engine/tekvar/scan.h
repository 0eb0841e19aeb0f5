// Locale-independent scanners with the conventions of the C library's scanf: C-locale white space is
// skipped first and counts toward the consumed characters but not toward the width; the width limits the
// characters of the value itself (sign included). Texts are NUL-terminated.
#pragma once

#include <cstdint>

namespace tekvar::scan {

// Width meaning "no limit".
inline constexpr int kNoWidth = 0;

struct integer_result {
  uint64_t value;  // wrapped modulo 2^64 and negated for a leading '-', as "%u" and "%d" store it
  int consumed;    // 0 when no digit matched
};

// An optional sign and decimal digits ("%u", "%d", "%hu", ...).
integer_result scan_integer(const char* text, int width);

template <class T>
struct float_result {
  T value;
  int consumed;  // 0 when nothing matched (or the value overflows T)
};

// Decimal floating text: sign, digits, an optional point and digits, an optional exponent. Only decimal
// forms are accepted ("inf", "nan" and hex floats are not); the longest valid prefix is taken, so "1e"
// reads 1 and leaves the "e". A value too large for T does not match; one too small reads as zero.
template <class T>
float_result<T> scan_float(const char* text, int width);

bool is_c_space(char c);

}  // namespace tekvar::scan
