#pragma once
// Byte encodings that rich text meets: UTF-8 in memory, the RTF file's code pages on the wire.
#include <cstdint>
#include <string>
#include <string_view>

namespace vcl::rich {

// Font charsets with a meaning of their own; any other number names a code page through CodePageOfCharset.
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int SYMBOL_CHARSET = 2;

void AppendUtf8(std::string& out, uint32_t code_point);

// Reads one code point at `i` and advances past it. An invalid sequence yields U+FFFD and advances one byte, so
// that text from outside never stops a reader.
uint32_t NextUtf8(std::string_view text, size_t& i);

size_t CountCodePoints(std::string_view utf8);

// Byte offset of the `n`th code point (the end when there are fewer).
size_t Utf8Offset(std::string_view utf8, size_t n);

// Windows-1252 both ways. The five bytes that code page leaves undefined map to the C1 controls of the same value,
// as Windows does, so that every byte survives a round trip.
uint32_t Cp1252ToUnicode(uint8_t byte);
bool UnicodeToCp1252(uint32_t code_point, uint8_t& byte);

// The code page that a font charset implies; `ansi_code_page` stands for ANSI and DEFAULT charsets and for
// charsets we do not know. SYMBOL_CHARSET answers 0: its bytes are code points U+0000-U+00FF.
int CodePageOfCharset(int charset, int ansi_code_page);

// Decodes bytes of a code page into UTF-8: 1252 and symbol (0) here, every other one through iconv. Bytes that the
// code page cannot decode become U+FFFD; a code page iconv does not know is read as 1252.
std::string DecodeCodePage(std::string_view bytes, int code_page);

// Text that should be UTF-8 but may not be: valid sequences are kept, every other byte is read as Windows-1252
// (older headers were written in that code page).
std::string SanitizeUtf8(std::string_view text);

}  // namespace vcl::rich
