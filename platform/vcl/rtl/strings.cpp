/*
 * Trims, folds, compares, parses, replaces and re-encodes text with functions that keep no state
 * between calls. Results come back as new strings, so a view passed in only has to live for the
 * call. Integer text goes through one parser, parse_int64; TryStrToInt narrows its result to 32
 * bits, and the StrTo functions turn a failure into an exception or a fallback value.
 * Case-insensitive comparison and replacement both rest on upper, which maps byte to byte and so
 * keeps lengths and offsets.
 */
#include "vcl/rtl/strings.h"

#include <climits>

#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/format.h"

namespace vcl {
namespace {

// Bytes outside a..z, including those of UTF-8 sequences, pass unchanged, so folding cannot damage
// a multi-byte character.
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
// The cast matters: where char is signed, UTF-8 bytes from 0x80 up are negative and would
// otherwise count as blank.
bool blank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

int sign(int v) {
  return (v > 0) - (v < 0);
}

// Parses the whole trimmed text; false on anything left over or on overflow of int64.
bool parse_int64(std::string_view text, int64_t& out) {
  std::string s = Trim(text);
  size_t i = 0;
  bool neg = false;
  // One sign at most, and it must touch the number: "- 5" fails on the inner blank.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects empty text and a bare sign or prefix such as "-", "$" or "0x".
  if (i >= s.size()) return false;
  unsigned __int128 acc = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    acc = acc * base + d;
    // Stopping just above 2^64 keeps the 128-bit accumulator from overflowing however many digits
    // follow; the exact range checks come after the loop.
    if (acc > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  // Hexadecimal may spell a negative number in two's complement, as the class library allows.
  if (base == 16 && !neg && acc <= UINT64_MAX) {
    // $FFFFFFFFFFFFFFFF becomes -1 here. With a minus sign the digits are a plain magnitude
    // instead, so "-$FF" is -255.
    out = static_cast<int64_t>(static_cast<uint64_t>(acc));
    return true;
  }
  if (neg) {
    // The magnitude may be one more than INT64_MAX, which admits the lowest int64. The negation is
    // done in 128 bits because that value has no positive int64 counterpart.
    if (acc > static_cast<unsigned __int128>(INT64_MAX) + 1) return false;
    out = static_cast<int64_t>(-static_cast<__int128>(acc));
  } else {
    if (acc > INT64_MAX) return false;
    out = static_cast<int64_t>(acc);
  }
  return true;
}

[[noreturn]] void invalid_integer(std::string_view s) {
  throw EConvertError("'%s' is not a valid integer value", {std::string(s)});
}

}  // namespace

std::string Trim(std::string_view s) {
  // The second loop stops at b, so text made only of blanks yields an empty string.
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && blank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && blank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower(c);
  return r;
}

int CompareStr(std::string_view a, std::string_view b) {
  // Bytes compare as unsigned, and a string that is a prefix of the other sorts first. sign
  // reduces the result to -1, 0 or 1.
  return sign(a.compare(b));
}

// Folding to upper case fixes the order of the characters between 'Z' and 'a': "a" sorts before
// "_" here (0x41 against 0x5F), but after it in CompareStr (0x61 against 0x5F).
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(upper(a[i]));
    auto y = static_cast<unsigned char>(upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding keeps lengths, so texts of different size cannot match and the scan is skipped.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}

std::string IntToHex(int64_t value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  auto u = static_cast<uint64_t>(value);
  std::string r;
  // Tests after the first digit, so zero gives "0" and not an empty string. Going through uint64_t
  // makes the shift bring in zeros, so the loop also ends for negative values.
  do {
    r.insert(r.begin(), hex[u & 15]);
    u >>= 4;
  } while (u != 0);
  // digits is a minimum and cuts nothing off: 255 with 4 gives "00FF", with 1 "FF".
  if (digits > 0 && r.size() < static_cast<size_t>(digits)) r.insert(0, digits - r.size(), '0');
  return r;
}

bool TryStrToInt64(std::string_view s, int64_t& out) {
  return parse_int64(s, out);
}

bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v;
  if (!parse_int64(s, v)) return false;
  std::string t = Trim(s);
  // Searching the whole text is enough: parsing has succeeded, so '$' or 'x' can only be the
  // prefix.
  bool hex = t.find('$') != std::string::npos || t.find('x') != std::string::npos || t.find('X') != std::string::npos;
  // A hexadecimal literal of up to 32 bits may set the sign bit ($FFFFFFFF = -1).
  if (hex && v >= 0 && v <= UINT32_MAX) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  // out is written only on success, so a caller's value survives a failure.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) invalid_integer(s);
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) invalid_integer(s);
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t fallback) {
  int32_t v;
  return TryStrToInt(s, v) ? v : fallback;
}

std::string QuotedStr(std::string_view s) {
  std::string r = "'";
  // For example, it's becomes 'it''s'.
  for (char c : s) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

bool IsValidIdent(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s.substr(1))
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

std::string StringReplace(std::string_view s, std::string_view old_pattern, std::string_view new_pattern,
                          unsigned flags) {
  // An empty pattern would match at every position without moving forward, so the loop below would
  // not end.
  if (old_pattern.empty()) return std::string(s);
  // The search runs on folded copies while the output is cut from s itself, which keeps the case
  // of the text around a match. Offsets agree because folding keeps the length.
  std::string hay = (flags & rfIgnoreCase) ? UpperCase(s) : std::string(s);
  std::string pat = (flags & rfIgnoreCase) ? UpperCase(old_pattern) : std::string(old_pattern);
  std::string r;
  size_t from = 0;
  while (true) {
    size_t at = hay.find(pat, from);
    if (at == std::string::npos) break;
    r.append(s.substr(from, at - from));
    r.append(new_pattern);
    // Continues after the match in the source, so inserted text is not searched again: replacing
    // all "aa" with "b" in "aaa" gives "ba".
    from = at + pat.size();
    if (!(flags & rfReplaceAll)) break;
  }
  r.append(s.substr(from));
  return r;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string r;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    // The lead byte's high bits give the sequence length; 0 marks a continuation byte or a byte
    // that cannot start a sequence.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 1) {
      cp = c;
    } else if (len > 1 && i + len <= s.size()) {
      // Keeps the payload bits of the lead: 5, 4 or 3 of them for lengths 2, 3 and 4.
      cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          cp = 0xFFFD;
          // Resumes at the byte that broke the sequence, so an ordinary character there is still
          // decoded.
          len = k;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else {
      // A stray byte, or a sequence cut short: one replacement for the lead and its continuation bytes.
      len = 1;
      while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80 && c >= 0xC0) ++len;
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
      cp -= 0x10000;
      r += static_cast<char16_t>(0xD800 + (cp >> 10));
      r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      r += static_cast<char16_t>(cp);
    }
  }
  return r;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Reverses the split: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // increment consumes the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so it is written as the three bytes of
      // U+FFFD.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      r += static_cast<char>(cp);
    } else if (cp < 0x800) {
      r += static_cast<char>(0xC0 | (cp >> 6));
      r += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      r += static_cast<char>(0xE0 | (cp >> 12));
      r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | (cp >> 18));
      r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return r;
}

}  // namespace vcl
