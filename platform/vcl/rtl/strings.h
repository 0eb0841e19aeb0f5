#pragma once
// String helpers of the class library over UTF-8 std::string. Case folding is ASCII-only and comparison is by
// bytes, so results never depend on the process locale ("Ansi" variants behave as their plain counterparts).
#include <cstdint>
#include <string>
#include <string_view>

namespace vcl {

// Trim strips every character up to 0x20 (NUL and all control characters included) from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
inline std::string AnsiUpperCase(std::string_view s) {
  return UpperCase(s);
}
inline std::string AnsiLowerCase(std::string_view s) {
  return LowerCase(s);
}

// Three-way comparisons: < 0, 0 or > 0. "Text" ignores ASCII case; "Str" compares bytes.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
inline bool SameStr(std::string_view a, std::string_view b) {
  return a == b;
}
bool SameText(std::string_view a, std::string_view b);
inline int AnsiCompareStr(std::string_view a, std::string_view b) {
  return CompareStr(a, b);
}
inline int AnsiCompareText(std::string_view a, std::string_view b) {
  return CompareText(a, b);
}
inline bool AnsiSameText(std::string_view a, std::string_view b) {
  return SameText(a, b);
}
inline bool AnsiSameStr(std::string_view a, std::string_view b) {
  return a == b;
}

std::string IntToStr(int64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits`; negative values print their two's complement.
std::string IntToHex(int64_t value, int digits);

// Decimal with optional sign, or hexadecimal with '$' or "0x"; surrounding blanks allowed. Raises EConvertError
// "'%s' is not a valid integer value" for bad text or a value out of range.
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t fallback);
bool TryStrToInt(std::string_view s, int32_t& out);
bool TryStrToInt64(std::string_view s, int64_t& out);

// 'text' with embedded quotes doubled.
std::string QuotedStr(std::string_view s);
// Pascal identifier: a letter or underscore, then letters, digits or underscores.
bool IsValidIdent(std::string_view s);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view s, std::string_view old_pattern, std::string_view new_pattern,
                          unsigned flags);

// UTF-8 <-> UTF-16 for the places where the class library had wide strings. Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace vcl
