/*
 * Converts between code-page bytes, code points and UTF-8, keeping no state between calls.
 * ValidSequence alone judges whether UTF-8 is well formed: NextUtf8 turns a failed byte into
 * U+FFFD, and CountCodePoints and Utf8Offset step with it, while SanitizeUtf8 rereads the byte as
 * Windows-1252. DecodeCodePage chooses a decoder by code page number and falls back to the 1252
 * table when iconv refuses the name.
 */
#include "vcl/richedit/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace vcl::rich {

namespace {

// Indexed by byte - 0x80, so byte 0x82 reads entry 2, 0x201A. An entry equal to its own byte, such
// as 0x0081, is one that the code page leaves undefined.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr uint32_t kReplacement = 0xFFFD;

// Length of a valid UTF-8 sequence at i, or 0. Overlong forms, surrogates and values above U+10FFFF are invalid.
size_t ValidSequence(std::string_view s, size_t i, uint32_t& cp) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative.
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  uint8_t c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else
    return 0;
  // Must come before the loop, which reads up to len - 1 bytes past i.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    // E2 82 AC goes 0x02, 0x82, 0x20AC: each step makes room for six more bits.
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string DecodeCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// One iconv conversion of the whole buffer; an undecodable byte becomes U+FFFD and the conversion resumes after it.
bool DecodeIconv(std::string_view bytes, int code_page, std::string& out) {
  std::string name = "CP" + std::to_string(code_page);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  // The false answer makes DecodeCodePage read the bytes as 1252 instead.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(bytes);
  char* src = in.data();
  size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    // iconv moves src, left, dst and room itself, so what it wrote before an error is still
    // appended below.
    size_t rc = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only means that the 256-byte buffer is full; the next pass goes on with an empty one.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      AppendUtf8(out, kReplacement);  // EILSEQ, or EINVAL for a sequence cut off at the end
      ++src;
      --left;
      // Returns the converter to its initial state, so the skipped byte does not affect what
      // follows.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
  // Surrogates and values past U+10FFFF are replaced first, so whatever is appended is valid
  // UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Needs i < text.size(), because the lead byte is read without a check.
uint32_t NextUtf8(std::string_view text, size_t& i) {
  uint32_t cp;
  size_t len = ValidSequence(text, i, cp);
  if (len == 0) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

size_t CountCodePoints(std::string_view utf8) {
  size_t n = 0;
  // A bad byte counts as one, as it does in Utf8Offset, so counts and offsets agree even on
  // damaged text.
  for (size_t i = 0; i < utf8.size(); ++n) NextUtf8(utf8, i);
  return n;
}

size_t Utf8Offset(std::string_view utf8, size_t n) {
  size_t i = 0;
  while (n > 0 && i < utf8.size()) {
    NextUtf8(utf8, i);
    --n;
  }
  return i;
}

uint32_t Cp1252ToUnicode(uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

// On false, byte is left untouched.
bool UnicodeToCp1252(uint32_t cp, uint8_t& byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    byte = static_cast<uint8_t>(cp);
    return true;
  }
  // Code points 0x80-0x9F come here too: 0x81 is found in the table, but 0x80 is not and fails.
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == cp) {
      byte = static_cast<uint8_t>(0x80 + k);
      return true;
    }
  return false;
}

int CodePageOfCharset(int charset, int ansi_code_page) {
  switch (charset) {
    case SYMBOL_CHARSET: return 0;
    case 77: return 10000;  // Mac Roman
    case 128: return 932;   // Shift JIS
    case 129: return 949;   // Hangul
    case 130: return 1361;  // Johab
    case 134: return 936;   // GB 2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Eastern European
    case 255: return 437;   // OEM
    default: return ansi_code_page;
  }
}

std::string DecodeCodePage(std::string_view bytes, int code_page) {
  // Symbol bytes keep their number: 0x80 becomes U+0080, not the euro sign that 1252 would give.
  if (code_page == 0) {
    std::string out;
    for (char c : bytes) AppendUtf8(out, static_cast<uint8_t>(c));
    return out;
  }
  if (code_page == 65001) return SanitizeUtf8(bytes);
  if (code_page != 1252) {
    std::string out;
    if (DecodeIconv(bytes, code_page, out)) return out;
  }
  return DecodeCp1252(bytes);
}

// A lone E9 at the end of the text fails as a cut-off three-byte lead and is written as U+00E9,
// bytes C3 A9. The result is valid UTF-8, so a second pass changes nothing.
std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    size_t len = ValidSequence(text, i, cp);
    if (len == 0) {
      AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(text[i])));
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace vcl::rich
