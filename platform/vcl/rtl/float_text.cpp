/*
 * Turns doubles and currency amounts into decimal text and parses such text back. A double is
 * first reduced to a record of sign, digit string and decimal exponent, rounded to significant
 * digits and then, if asked, to decimals; the layout helpers write the text from that record. NaN
 * and infinities leave as fixed words before any layout. For the fixed, number and currency forms
 * a currency amount fills the same record from its integer count, so no binary fraction gets in.
 * Parsing goes the other way, building a normalised copy of the input for strtod.
 */
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/float_text_detail.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/format.h"

namespace vcl {
namespace {

// Rounds digit string `d` (value 0.d x 10^exp) half away from zero to `n` digits; n <= 0 keeps at most a carry.
void round_digits(std::string& d, int& exp, int n) {
  if (n >= static_cast<int>(d.size())) return;
  // Callers pass exponent plus decimals as n. Below zero, the value is under a tenth of the last
  // kept place, so it cannot round up and becomes zero.
  if (n < 0) {
    d.clear();
    return;
  }
  // At n = 0 the first digit alone decides: "50" with exponent -2 (0.0050) at two decimals becomes
  // "1" with exponent -1, which is 0.01.
  bool up = d[n] >= '5';
  d.resize(n);
  if (!up) return;
  int i = n - 1;
  while (i >= 0 && d[i] == '9') d[i--] = '0';
  if (i >= 0) {
    ++d[i];
  } else {
    // The carry ran through nines only: "999" with exponent 1 cut to two digits goes through "00"
    // and "100" to "10" with exponent 2, so 9.99 becomes 10.
    d.insert(d.begin(), '1');
    d.resize(std::max(n, 1));
    ++exp;
  }
}

void strip_zeros(TFloatRec& r) {
  while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
  // A value that rounded away to nothing loses its sign too, so no "-0.00" is printed.
  if (r.Digits.empty()) {
    r.Exponent = 0;
    r.Negative = false;
  }
}

std::string group_thousands(const std::string& digits, char sep) {
  if (sep == '\0') return digits;
  std::string r;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come, so groups align at the right: "1234567" gets a separator
    // before the '2' and the '5'.
    if (i > 0 && (digits.size() - i) % 3 == 0) r += sep;
    r += digits[i];
  }
  return r;
}

std::string special(const TFloatRec& r) {
  if (r.Nan) return "NAN";
  return r.Negative ? "-INF" : "INF";
}

// Integer and fraction digit strings of a rounded record, the fraction padded with zeros to `decimals`.
void split_fixed(const TFloatRec& r, int decimals, std::string& int_part, std::string& frac) {
  const std::string& d = r.Digits;
  int e = r.Exponent;
  int_part.clear();
  frac.clear();
  // Places past the stored digits are zeros, since the record drops trailing ones: "12" with
  // exponent 4 gives "1200".
  for (int i = 0; i < e; ++i) int_part += i < static_cast<int>(d.size()) ? d[i] : '0';
  if (int_part.empty()) int_part.push_back('0');
  for (int i = 0; i < decimals; ++i) {
    // k is negative for the zeros between the point and the first digit: "5" with exponent -1 at
    // two decimals gives '0' at k = -1, then '5', so 0.05.
    int k = e + i;
    frac += (k >= 0 && k < static_cast<int>(d.size())) ? d[k] : '0';
  }
}

std::string exponent_text(int exp, int min_digits, bool plus) {
  std::string digits = std::to_string(std::abs(exp));
  if (static_cast<int>(digits.size()) < min_digits) digits.insert(0, min_digits - digits.size(), '0');
  return std::string(exp < 0 ? "-" : (plus ? "+" : "")) + digits;
}

std::string general(double value, int precision, const TFormatSettings& fs) {
  // 9999 decimals tells round_decimal to skip the second rounding.
  TFloatRec r = FloatToDecimal(value, precision, 9999);
  if (r.Nan || r.Infinite) return special(r);
  if (r.Digits.empty()) return "0";
  std::string s = r.Negative ? "-" : "";
  const std::string& d = r.Digits;
  int p = std::clamp(precision, 1, 17);
  // With 15 digits, 1E14 (exponent 15) is still written out and 1E15 is not; at the small end
  // 0.00001 (exponent -4) is written out and 0.000001 becomes "1E-6".
  if (r.Exponent > p || r.Exponent < -4) {
    s += d[0];
    if (d.size() > 1) s += fs.DecimalSeparator + d.substr(1);
    return s + "E" + exponent_text(r.Exponent - 1, 0, false);
  }
  std::string ip, fr;
  split_fixed(r, std::max(0, static_cast<int>(d.size()) - r.Exponent), ip, fr);
  s += ip;
  if (!fr.empty()) s += fs.DecimalSeparator + fr;
  return s;
}

std::string exponent_form(double value, int precision, int digits, const TFormatSettings& fs) {
  int p = std::clamp(precision, 1, 17);
  TFloatRec r = FloatToDecimal(value, p, 9999);
  if (r.Nan || r.Infinite) return special(r);
  std::string d = r.Digits;
  // Puts back the zeros the record dropped, and gives zero a first digit to print.
  d.resize(p, '0');
  std::string s = r.Negative ? "-" : "";
  s += d[0];
  if (p > 1) s += fs.DecimalSeparator + d.substr(1);
  // Zero has exponent 0 in the record, which would otherwise come out as E-1.
  int exp = r.Digits.empty() ? 0 : r.Exponent - 1;
  return s + "E" + exponent_text(exp, std::clamp(digits, 0, 4), true);
}

std::string currency_form(const std::string& amount, bool negative, const TFormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1: return amount + c;
      case 2: return c + " " + amount;
      case 3: return amount + " " + c;
      default: return c + amount;
    }
  }
  const std::string& a = amount;
  // The amount carries no sign of its own; each pattern places the minus or the brackets. The
  // default covers 0 and every value outside 1 to 15.
  switch (fs.NegCurrFormat) {
    case 1: return "-" + c + a;
    case 2: return c + "-" + a;
    case 3: return c + a + "-";
    case 4: return "(" + a + c + ")";
    case 5: return "-" + a + c;
    case 6: return a + "-" + c;
    case 7: return a + c + "-";
    case 8: return "-" + a + " " + c;
    case 9: return "-" + c + " " + a;
    case 10: return a + " " + c + "-";
    case 11: return c + " " + a + "-";
    case 12: return c + " -" + a;
    case 13: return a + "- " + c;
    case 14: return "(" + c + " " + a + ")";
    case 15: return "(" + a + " " + c + ")";
    default: return "(" + c + a + ")";
  }
}

// The fixed, number and currency forms of a record rounded to `decimals` places.
std::string fixed_text(const TFloatRec& r, TFloatFormat format, int decimals, const TFormatSettings& fs) {
  std::string ip, fr;
  split_fixed(r, decimals, ip, fr);
  if (format != ffFixed) ip = group_thousands(ip, fs.ThousandSeparator);
  std::string amount = fr.empty() ? ip : ip + fs.DecimalSeparator + fr;
  if (format == ffCurrency) return currency_form(amount, r.Negative, fs);
  return r.Negative ? "-" + amount : amount;
}

}  // namespace

namespace detail {

namespace {

// round_digits on a digit buffer.
void round_buffer(DecimalDigits& r, int n) {
  if (n >= r.count) return;
  if (n < 0) {
    r.count = 0;
    return;
  }
  const bool up = r.digits[n] >= '5';
  r.count = n;
  if (!up) return;
  int i = n - 1;
  while (i >= 0 && r.digits[i] == '9') r.digits[i--] = '0';
  if (i >= 0) {
    ++r.digits[i];
  } else {
    // All nines: "1" followed by the zeros already in place.
    r.digits[0] = '1';
    r.count = std::max(n, 1);
    ++r.exponent;
  }
}

}  // namespace

void round_decimal(double magnitude, int precision, int decimals, DecimalDigits& r) {
  // Forty digits of the exact binary value are enough to round halves correctly at 18 digits. The conversion
  // is exact with ties to even, as printf's "%.39e", without its multi-precision arithmetic and locale.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 39);
  r.digits[0] = buf[0];
  std::memcpy(r.digits + 1, buf + 2, 39);
  r.count = 40;
  // The fixed precision of 39 keeps the layout constant: digit, point, 39 digits, 'e', so the
  // exponent's sign is at index 42.
  const char* p = buf + 42;  // past "d." and 39 digits and the 'e'
  const bool negative = *p == '-';
  int e = 0;
  for (++p; p < res.ptr; ++p) e = e * 10 + (*p - '0');
  // to_chars puts one digit before the point and the record none, hence the extra 1: 123 is
  // 1.23e+02, so the exponent is 3.
  r.exponent = (negative ? -e : e) + 1;
  // The order matters. 1.005 is stored as 1.00499999999999989...; at 15 digits it first becomes
  // 1.00500000000000 and then 1.01 at two decimals, while at 17 digits it ends as 1.00.
  round_buffer(r, std::clamp(precision, 1, 17));
  if (decimals < 9999) round_buffer(r, r.exponent + decimals);
  while (r.count > 0 && r.digits[r.count - 1] == '0') --r.count;
  if (r.count == 0) r.exponent = 0;
}

}  // namespace detail

TFloatRec FloatToDecimal(double value, int precision, int decimals) {
  TFloatRec r;
  if (std::isnan(value)) {
    r.Nan = true;
    return r;
  }
  r.Negative = std::signbit(value);
  if (std::isinf(value)) {
    r.Infinite = true;
    return r;
  }
  if (value == 0) {
    // Negative zero prints as plain zero.
    r.Negative = false;
    return r;
  }
  detail::DecimalDigits d;
  detail::round_decimal(std::fabs(value), precision, decimals, d);
  r.Digits.assign(d.digits, size_t(d.count));
  r.Exponent = d.exponent;
  if (d.count == 0) r.Negative = false;
  return r;
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  switch (format) {
    case ffGeneral: return general(value, precision, fs);
    case ffExponent: return exponent_form(value, precision, digits, fs);
    default: break;
  }
  int decimals = std::clamp(digits, 0, 18);
  // When the rounded value has more integer digits than the precision, the general form takes
  // over, and grouping and currency symbol go with it: 1234567 at precision 3 gives "1.23E6".
  TFloatRec r = FloatToDecimal(value, precision, decimals);
  if (r.Nan || r.Infinite) return special(r);
  // More integer digits than the precision holds cannot be shown in fixed form without inventing zeros.
  if (r.Exponent > std::clamp(precision, 1, 17)) return general(value, precision, fs);
  return fixed_text(r, format, decimals, fs);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings);
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
  // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3.
  return general(value, 15, fs);
}
std::string FloatToStr(double value) {
  return FloatToStr(value, FormatSettings);
}

std::string CurrToStr(Currency value, const TFormatSettings& fs) {
  // A currency holds at most four decimals and 19 digits, so print it exactly rather than through a double.
  int64_t v = value.Val;
  bool neg = v < 0;
  // Negating as unsigned keeps the lowest int64_t value defined, where -v would overflow.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string ip = std::to_string(u / 10000);
  std::string fr = std::to_string(u % 10000);
  // The remainder has lost its leading zeros: a raw 500 gives "500", padded to "0500" and trimmed
  // to "05", so 0.05.
  fr.insert(0, 4 - fr.size(), '0');
  while (!fr.empty() && fr.back() == '0') fr.pop_back();
  std::string s = neg ? "-" + ip : ip;
  return fr.empty() ? s : s + fs.DecimalSeparator + fr;
}
std::string CurrToStr(Currency value) {
  return CurrToStr(value, FormatSettings);
}

std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
  if (format == ffGeneral || format == ffExponent) return FloatToStrF(value.ToDouble(), format, 18, digits, fs);
  // The count of ten-thousandths is the exact decimal expansion: round it, never a double.
  int64_t v = value.Val;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  TFloatRec r;
  r.Negative = v < 0;
  r.Digits = std::to_string(u);
  // The last four digits are decimals: raw 12345 has exponent 1 (1.2345), and raw 5 has exponent
  // -3 (0.0005).
  r.Exponent = static_cast<int>(r.Digits.size()) - 4;
  int decimals = std::clamp(digits, 0, 18);
  round_digits(r.Digits, r.Exponent, r.Exponent + decimals);
  strip_zeros(r);
  return fixed_text(r, format, decimals, fs);
}

// ---- StrToFloat ----------------------------------------------------------------------------------------------

bool TryStrToFloat(std::string_view text, double& out, const TFormatSettings& fs) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  std::string s;
  bool digits = false, point = false;
  size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) s += text[i++];
  for (; i < e; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      s += c;
      // The settings' separator and '.' share one flag, so a second point of either kind ends the
      // number and the text is refused. Thousands separators are not skipped.
      digits = true;
    } else if (!point && (c == fs.DecimalSeparator || c == '.')) {
      s += '.';
      point = true;
    } else {
      break;
    }
  }
  // Refuses a lone sign or point, while "5." and ".5" pass.
  if (!digits) return false;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    s += 'e';
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) s += text[i++];
    bool exp_digits = false;
    for (; i < e && text[i] >= '0' && text[i] <= '9'; ++i) {
      s += text[i];
      exp_digits = true;
    }
    if (!exp_digits) return false;
  }
  if (i != e) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Overflow such as "1e999" is refused. The output is written only on success, so callers keep
  // their value on failure.
  if (end != s.c_str() + s.size() || std::isinf(v)) return false;
  out = v;
  return true;
}

bool TryStrToFloat(std::string_view s, double& out) {
  return TryStrToFloat(s, out, FormatSettings);
}

double StrToFloat(std::string_view s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) throw EConvertError("'%s' is not a valid floating point value", {std::string(s)});
  return v;
}
double StrToFloat(std::string_view s) {
  return StrToFloat(s, FormatSettings);
}

double StrToFloatDef(std::string_view s, double fallback) {
  double v;
  return TryStrToFloat(s, v) ? v : fallback;
}

}  // namespace vcl
