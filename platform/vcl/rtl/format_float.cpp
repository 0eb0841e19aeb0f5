// FormatFloat: pattern-driven number text.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vcl/rtl/float_text.h"
#include "vcl/rtl/float_text_detail.h"

namespace vcl {
namespace {

// Splits on ';' outside quotes.
std::vector<std::string> sections(std::string_view p) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : p) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

struct Layout {
  int int_places = 0;   // '0' and '#' before the point
  int int_min = 0;      // places from the first '0' to the point
  int frac_places = 0;  // '0' and '#' after the point
  int frac_min = 0;     // places up to the last '0' after the point
  bool thousands = false;
  bool scientific = false;
  int exp_digits = 0;
};

Layout analyse(const std::string& s) {
  Layout l;
  bool after_point = false, first_zero_seen = false;
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (l.scientific) {
      if (c == '0')
        ++l.exp_digits;
      else if (c != '#')
        break;
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '0':
      case '#':
        if (after_point) {
          ++l.frac_places;
          if (c == '0') l.frac_min = l.frac_places;
        } else {
          ++l.int_places;
          if (c == '0' && !first_zero_seen) first_zero_seen = true;
          if (first_zero_seen) ++l.int_min;
        }
        break;
      case '.': after_point = true; break;
      case ',': l.thousands = true; break;  // after the point too: it groups the integer digits all the same
      case 'E':
      case 'e':
        if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
          l.scientific = true;
          ++i;
        }
        break;
      default: break;
    }
  }
  return l;
}

std::string render(const std::string& sec, const Layout& l, const TFloatRec& r, bool minus, const TFormatSettings& fs) {
  // Digits before and after the point; with an exponent the integer part takes exactly its places.
  int exp10 = 0;
  std::string ip, fp;
  const std::string& d = r.Digits;
  int int_len = l.scientific ? std::max(l.int_places, 1) : std::max(r.Exponent, 0);
  if (l.scientific && !d.empty()) exp10 = r.Exponent - int_len;
  int shift = l.scientific ? int_len : r.Exponent;
  for (int i = 0; i < int_len; ++i) ip += i < static_cast<int>(d.size()) ? d[i] : '0';
  for (int j = 0; j < l.frac_places; ++j) {
    int k = shift + j;
    fp += (k >= 0 && k < static_cast<int>(d.size())) ? d[k] : '0';
  }
  while (static_cast<int>(fp.size()) > l.frac_min && fp.back() == '0') fp.pop_back();
  // A zero integer part shows only where a '0' place asks for it.
  if (ip.find_first_not_of('0') == std::string::npos) ip.clear();
  if (static_cast<int>(ip.size()) < l.int_min) ip.insert(0, l.int_min - ip.size(), '0');

  std::string out = minus ? "-" : "";
  int places_left = l.int_places;  // integer places not yet reached
  size_t next_int = 0;             // next digit of ip to emit
  size_t next_frac = 0;
  bool after_point = false, in_exp = false, exp_written = false;
  auto emit_int_digit = [&](size_t count) {
    for (size_t k = 0; k < count && next_int < ip.size(); ++k) {
      out += ip[next_int++];
      size_t rest = ip.size() - next_int;
      if (l.thousands && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
    }
  };
  char quote = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (in_exp) {
      if (c == '0' || c == '#') continue;
      in_exp = false;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '0':
      case '#':
        if (after_point) {
          if (next_frac < fp.size()) out += fp[next_frac++];
        } else {
          // Digits beyond the places all come out at the first place.
          size_t remaining_digits = ip.size() - next_int;
          size_t take = places_left >= static_cast<int>(remaining_digits)
                            ? (places_left == static_cast<int>(remaining_digits) ? 1 : 0)
                            : remaining_digits - places_left + 1;
          emit_int_digit(take);
          --places_left;
        }
        break;
      case '.':
        if (!after_point) {
          emit_int_digit(ip.size());
          after_point = true;
          if (!fp.empty()) out += fs.DecimalSeparator;
        }
        break;
      case ',': break;
      case 'E':
      case 'e':
        if (l.scientific && !exp_written && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
          emit_int_digit(ip.size());
          out += c;
          bool plus = sec[i + 1] == '+';
          ++i;
          std::string digits = std::to_string(std::abs(exp10));
          if (static_cast<int>(digits.size()) < l.exp_digits) digits.insert(0, l.exp_digits - digits.size(), '0');
          out += (exp10 < 0 ? "-" : plus ? "+" : "") + digits;
          in_exp = exp_written = true;
          after_point = true;
        } else {
          out += c;
        }
        break;
      default: out += c; break;
    }
  }
  // A section without any digit place is all literal text.
  if (l.int_places + l.frac_places > 0) emit_int_digit(ip.size());
  return out;
}

// A pattern of one section made of literal text, one run of digit places ('0', '#', ',' and '.') and more
// literal text. The interpreter writes such a section as the sign, the text before, the grouped integer
// digits, the separator and fraction digits, and the text after; this is that text put together directly.
struct PlainPattern {
  bool usable = false;
  Layout layout;
  std::string before, after;  // the literal texts, quotes removed
};

constexpr int kMaxPlainPlaces = 40;

PlainPattern compile_plain(std::string_view p) {
  PlainPattern out;
  enum { kBefore, kPlaces, kAfter } where = kBefore;
  char quote = 0;
  for (char c : p) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        (where == kBefore ? out.before : out.after) += c;
      continue;
    }
    if (c == '0' || c == '#' || c == '.' || c == ',') {
      if (where == kAfter) return out;
      where = kPlaces;
      continue;
    }
    // Another section or an exponent is the interpreter's.
    if (c == ';' || c == 'E' || c == 'e') return out;
    if (where == kPlaces) where = kAfter;
    if (c == '\'' || c == '"')
      quote = c;
    else
      (where == kBefore ? out.before : out.after) += c;
  }
  if (where == kBefore) return out;
  out.layout = analyse(std::string(p));
  out.usable = out.layout.int_places + out.layout.frac_places > 0 && out.layout.frac_places <= kMaxPlainPlaces &&
               out.layout.int_min <= kMaxPlainPlaces;
  return out;
}

// The last pattern seen on this thread: an export formats every cell with the same one or two.
const PlainPattern& plain_pattern(std::string_view pattern) {
  struct Entry {
    std::string pattern;
    PlainPattern plain;
  };
  thread_local Entry entries[2];
  thread_local int next = 0;
  for (Entry& e : entries)
    if (e.pattern == pattern) return e.plain;
  Entry& e = entries[next];
  next ^= 1;
  e.pattern.assign(pattern);
  e.plain = compile_plain(pattern);
  return e.plain;
}

}  // namespace

namespace detail {

std::string FormatFloatGeneral(std::string_view pattern, double value, const TFormatSettings& fs) {
  if (std::isnan(value) || std::isinf(value) || pattern.empty()) return FloatToStr(value, fs);
  std::vector<std::string> secs = sections(pattern);
  size_t pick = 0;
  if (value < 0 && secs.size() > 1 && !secs[1].empty()) pick = 1;
  if (value == 0 && secs.size() > 2 && !secs[2].empty()) pick = 2;
  // An empty section falls back to the first, and an empty first section to the general format.
  if (secs[pick].empty()) return FloatToStr(value, fs);
  const std::string& sec = secs[pick];
  Layout l = analyse(sec);
  TFloatRec r;
  if (l.scientific) {
    r = FloatToDecimal(value, std::clamp(l.int_places + l.frac_places, 1, 17), 9999);
  } else {
    r = FloatToDecimal(value, 17, l.frac_places);
    if (r.Exponent > 18) return FloatToStr(value, fs);
  }
  // The minus sign belongs to the first section only, and to a value that is not zero once rounded.
  bool minus = pick == 0 && value < 0 && !r.Digits.empty();
  return render(sec, l, r, minus, fs);
}

}  // namespace detail

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs) {
  if (std::isnan(value) || std::isinf(value) || pattern.empty()) return FloatToStr(value, fs);
  const PlainPattern& plain = plain_pattern(pattern);
  if (!plain.usable) return detail::FormatFloatGeneral(pattern, value, fs);
  const Layout& l = plain.layout;
  detail::DecimalDigits r;
  if (value != 0) {
    detail::round_decimal(std::fabs(value), 17, l.frac_places, r);
    if (r.exponent > 18) return FloatToStr(value, fs);
  }
  const char* d = r.digits;
  // Integer digits (a zero integer part shows only as the places from the first '0'), then the fraction
  // without the trailing zeros that '#' places drop.
  char ip[kMaxPlainPlaces + 24];
  int ip_len = 0;
  const int int_len = std::max(r.exponent, 0);
  if (int_len > 0 && r.count > 0) {
    for (int i = 0; i < int_len; ++i) ip[i] = i < r.count ? d[i] : '0';
    ip_len = int_len;
  }
  if (ip_len < l.int_min) {
    std::memmove(ip + (l.int_min - ip_len), ip, size_t(ip_len));
    std::memset(ip, '0', size_t(l.int_min - ip_len));
    ip_len = l.int_min;
  }
  char fp[kMaxPlainPlaces];
  int fp_len = l.frac_places;
  for (int j = 0; j < fp_len; ++j) {
    const int k = r.exponent + j;
    fp[j] = (k >= 0 && k < r.count) ? d[k] : '0';
  }
  while (fp_len > l.frac_min && fp[fp_len - 1] == '0') --fp_len;

  const bool minus = value < 0 && r.count > 0;
  const int groups = l.thousands && ip_len > 0 ? (ip_len - 1) / 3 : 0;
  std::string out(size_t(minus) + plain.before.size() + size_t(ip_len + groups) + (fp_len ? size_t(fp_len + 1) : 0) +
                      plain.after.size(),
                  '\0');
  char* o = out.data();
  if (minus) *o++ = '-';
  o = std::copy(plain.before.begin(), plain.before.end(), o);
  for (int i = 0; i < ip_len; ++i) {
    *o++ = ip[i];
    const int rest = ip_len - i - 1;
    if (groups && rest > 0 && rest % 3 == 0) *o++ = fs.ThousandSeparator;
  }
  if (fp_len) {
    *o++ = fs.DecimalSeparator;
    o = std::copy(fp, fp + fp_len, o);
  }
  std::copy(plain.after.begin(), plain.after.end(), o);
  return out;
}

std::string FormatFloat(std::string_view pattern, double value) {
  return FormatFloat(pattern, value, FormatSettings);
}

}  // namespace vcl
