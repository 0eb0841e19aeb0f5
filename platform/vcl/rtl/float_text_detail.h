#pragma once
// The pieces behind FloatToDecimal and FormatFloat that the tests compare against each other.
#include <string>
#include <string_view>

#include "vcl/rtl/format_settings.h"

namespace vcl::detail {

// value = 0.digits x 10^exponent, `count` digits without trailing zeros (none for a value that rounds to zero).
struct DecimalDigits {
  char digits[48];
  int count = 0;
  int exponent = 0;
};

// FloatToDecimal's digits of a finite magnitude > 0, without building a string.
void round_decimal(double magnitude, int precision, int decimals, DecimalDigits& out);

// FormatFloat through the pattern interpreter alone, which takes every pattern; FormatFloat itself takes a
// shorter way for the common single-section patterns (a run of digit places between literal texts).
std::string FormatFloatGeneral(std::string_view pattern, double value, const TFormatSettings& settings);

}  // namespace vcl::detail
