#include "tekvar/scan.h"

#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace tekvar::scan {

bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int skip_space(const char* text) {
  int i = 0;
  while (is_c_space(text[i])) ++i;
  return i;
}

// Characters the value may still take from position `used` on.
bool room(int width, int used) {
  return width <= kNoWidth || used < width;
}

}  // namespace

integer_result scan_integer(const char* text, int width) {
  const int blanks = skip_space(text);
  const char* p = text + blanks;
  int used = 0;
  bool negative = false;
  if (room(width, used) && (p[used] == '+' || p[used] == '-')) {
    negative = p[used] == '-';
    ++used;
  }
  const int first_digit = used;
  uint64_t value = 0;
  while (room(width, used) && is_digit(p[used])) {
    value = value * 10 + static_cast<uint64_t>(p[used] - '0');
    ++used;
  }
  if (used == first_digit) return {0, 0};
  return {negative ? 0 - value : value, blanks + used};
}

template <class T>
float_result<T> scan_float(const char* text, int width) {
  const int blanks = skip_space(text);
  const char* p = text + blanks;
  int used = 0;
  bool negative = false;
  if (room(width, used) && (p[used] == '+' || p[used] == '-')) {
    negative = p[used] == '-';
    ++used;
  }
  const int mantissa_start = used;
  int digits = 0;
  int integer_significant = 0;  // significant digits before the point
  int fraction_zeros = 0;       // zeros after the point before the first significant digit
  bool seen_significant = false;
  bool seen_point = false;
  while (room(width, used)) {
    const char c = p[used];
    if (is_digit(c)) {
      ++digits;
      if (c != '0') seen_significant = true;
      if (!seen_point && seen_significant) ++integer_significant;
      if (seen_point && !seen_significant) ++fraction_zeros;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
    ++used;
  }
  if (digits == 0) return {T{}, 0};
  int mantissa_end = used;
  int exponent = 0;
  if (room(width, used) && (p[used] == 'e' || p[used] == 'E')) {
    int e = used + 1;
    bool exp_negative = false;
    if (room(width, e) && (p[e] == '+' || p[e] == '-')) {
      exp_negative = p[e] == '-';
      ++e;
    }
    if (room(width, e) && is_digit(p[e])) {
      int64_t magnitude = 0;
      while (room(width, e) && is_digit(p[e])) {
        if (magnitude < 100000000) magnitude = magnitude * 10 + (p[e] - '0');
        ++e;
      }
      exponent = static_cast<int>(exp_negative ? -magnitude : magnitude);
      used = e;
      mantissa_end = e;
    }
  }
  // from_chars takes no '+'; the number text runs from the first mantissa character.
  const char* first = p + mantissa_start;
  const char* last = p + mantissa_end;
  if constexpr (std::is_same_v<T, double>) {
    // Most imported numbers are short decimals without an exponent: at most 15 digits make an integer that a
    // double holds exactly, and 10^k up to 10^22 is exact too, so one division rounds once, exactly as
    // from_chars would. Anything else goes to from_chars.
    if (digits <= 15 && last - first == digits + (seen_point ? 1 : 0)) {  // no exponent among the characters
      static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      uint64_t mantissa = 0;
      int fraction = 0;
      bool after_point = false;
      for (const char* c = first; c != last; ++c) {
        if (*c == '.') {
          after_point = true;
          continue;
        }
        mantissa = mantissa * 10 + uint64_t(*c - '0');
        fraction += after_point;
      }
      const double value = double(mantissa) / kPowers[fraction];
      return {negative ? -value : value, blanks + used};
    }
  }
  T value{};
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Decimal exponent of the first significant digit decides between overflow and underflow.
    const int magnitude = integer_significant > 0 ? exponent + integer_significant : exponent - fraction_zeros;
    if (!seen_significant || magnitude <= 0) {
      value = T{};
    } else {
      return {T{}, 0};
    }
  } else if (ec != std::errc() || ptr != last) {
    return {T{}, 0};
  }
  return {negative ? -value : value, blanks + used};
}

template float_result<float> scan_float<float>(const char*, int);
template float_result<double> scan_float<double>(const char*, int);
template float_result<long double> scan_float<long double>(const char*, int);

}  // namespace tekvar::scan
