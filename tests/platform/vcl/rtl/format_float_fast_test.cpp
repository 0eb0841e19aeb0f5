// FormatFloat's short way for plain patterns against the pattern interpreter, and FloatToDecimal's digits
// against the C library's exact conversion, over values chosen to sit on the rounding edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vcl/rtl/float_text.h"
#include "vcl/rtl/float_text_detail.h"

namespace vcl {
namespace {

// Doubles on the edges that matter: exact halves at two decimals (k/8), values with an exact expansion of
// about eighteen digits (a 53-bit mantissa over a small power of two), values next to those, whole numbers
// around the fixed-form limit, tiny and subnormal values, and a spread of magnitudes.
std::vector<double> edge_values() {
  std::mt19937_64 rng(7);
  std::vector<double> v = {0.0,
                           -0.0,
                           0.005,
                           -0.005,
                           0.015,
                           0.125,
                           -0.125,
                           0.5,
                           1.5,
                           2.5,
                           9.995,
                           99.995,
                           999999.995,
                           0.994999999999999995559,
                           1e15,
                           1e17,
                           9.9999999999999999e17,
                           1e18,
                           1e19,
                           123456789012345678.0,
                           5e-324,
                           2.2250738585072014e-308,
                           1e-300,
                           1.7976931348623157e308,
                           1e-5,
                           4.9999999999999996e-3};
  for (int k = -1000; k <= 1000; ++k) v.push_back(k / 8.0);
  for (int i = 0; i < 3000; ++i) {
    const double m = double((rng() >> 11) | (uint64_t(1) << 52));
    const double x = std::ldexp(m, -int(rng() % 34));
    v.push_back(x);
    v.push_back(std::nextafter(x, 0.0));
    v.push_back(-std::nextafter(x, 1e300));
  }
  for (int i = 0; i < 3000; ++i) {
    const double m = double(rng() >> 11);
    v.push_back((i % 2 ? -1 : 1) * std::ldexp(m, int(rng() % 160) - 140));
  }
  for (int i = 0; i < 2000; ++i) {
    // Cents and percentages as an export meets them, and their halves.
    const double cents = double(int64_t(rng() % 2000000000) - 1000000000);
    v.push_back(cents / 100);
    v.push_back((cents + 0.5) / 100);
  }
  return v;
}

// What the digits were made from before: printf's forty exact digits, then halves away from zero.
std::string printf_digits(double magnitude, int precision, int decimals, int& exponent) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.39e", magnitude);
  std::string d = std::string(1, buf[0]) + std::string(buf + 2, 39);
  exponent = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  auto round = [&](int n) {
    if (n >= int(d.size())) return;
    if (n < 0) return d.clear();
    const bool up = d[size_t(n)] >= '5';
    d.resize(size_t(n));
    if (!up) return;
    int i = n - 1;
    while (i >= 0 && d[size_t(i)] == '9') d[size_t(i--)] = '0';
    if (i >= 0) return void(++d[size_t(i)]);
    d = "1" + std::string(size_t(std::max(n, 1) - 1), '0');
    ++exponent;
  };
  round(precision);
  if (decimals < 9999) round(exponent + decimals);
  while (!d.empty() && d.back() == '0') d.pop_back();
  if (d.empty()) exponent = 0;
  return d;
}

TEST(FloatToDecimal, DigitsEqualTheExactConversionRoundedHalfAway) {
  std::vector<double> values = edge_values();
  // Ties at the fortieth digit: a small odd number over 2^57 .. 2^66 has about forty exact digits.
  for (int k = 57; k <= 66; ++k)
    for (int m = 1; m < 4000; m += 2) values.push_back(std::ldexp(m, -k));
  const struct {
    int precision, decimals;
  } roundings[] = {{17, 9999}, {15, 9999}, {1, 9999}, {17, 2}, {17, 0}, {17, 4}, {12, 3}};
  for (double x : values) {
    if (x == 0) continue;
    for (const auto& rd : roundings) {
      int exponent = 0;
      const std::string want = printf_digits(std::fabs(x), rd.precision, rd.decimals, exponent);
      const TFloatRec got = FloatToDecimal(x, rd.precision, rd.decimals);
      ASSERT_EQ(got.Digits, want) << x << " precision " << rd.precision << " decimals " << rd.decimals;
      ASSERT_EQ(got.Exponent, exponent) << x;
      ASSERT_EQ(got.Negative, x < 0 && !want.empty()) << x;
    }
  }
}

TEST(FormatFloat, PlainPatternsMatchThePatternInterpreter) {
  const char* const patterns[] = {"###,###,###,###,###,##0.00",
                                  "###,###,###,###,###,##0.00'%'",
                                  "0.00",
                                  "#.##",
                                  "0",
                                  "#",
                                  "#,##0",
                                  "00000.0",
                                  "'$ '#,##0.00\" USD\"",
                                  "0.0000000000",
                                  ",0.0#",
                                  "0.#,#",
                                  "#0#.0#0",
                                  "Total: 0.00 units",
                                  "0.00000000000000000000",
                                  ".00",
                                  "0.",
                                  "#,##0.00;(#,##0.00)",
                                  "0.00E+00",
                                  "'a;b'0.0",
                                  "0.0'"};
  TFormatSettings comma_decimal;
  comma_decimal.ThousandSeparator = '.';
  comma_decimal.DecimalSeparator = ',';
  TFormatSettings no_grouping;
  no_grouping.ThousandSeparator = '\0';
  const TFormatSettings* settings[] = {&FormatSettings, &comma_decimal, &no_grouping};
  std::vector<double> values = edge_values();
  values.push_back(std::numeric_limits<double>::quiet_NaN());
  values.push_back(std::numeric_limits<double>::infinity());
  values.push_back(-std::numeric_limits<double>::infinity());
  // The value outside, the pattern inside: the short way's per-thread pattern memory sees more patterns
  // than it keeps. The settings take turns.
  size_t turn = 0;
  for (double x : values)
    for (const char* p : patterns) {
      const TFormatSettings& fs = *settings[turn++ % 3];
      ASSERT_EQ(FormatFloat(p, x, fs), detail::FormatFloatGeneral(p, x, fs)) << p << " " << x;
    }
}

}  // namespace
}  // namespace vcl
