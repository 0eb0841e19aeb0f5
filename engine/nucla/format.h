// The library's own printf-style formatting engine and its two front ends.
//
// This is not the C library's printf: every message of the engine and the CSV export's numbers go through it, and
// its notation is part of what those produce. The differences that callers see:
//   - "%g"/"%G" drop the leading zero (".5"), keep a point before the exponent ("1.e+5", "1.E-5"), do not pad the
//     exponent ("e+5") and choose the exponent style by the value's magnitude against its significant digits, not
//     by the precision; floating digits are rounded half-up on the generated digits ("%.0f" of 2.5 gives "3").
//   - "%s" of a null pointer is "(null)" whatever the precision; "%p" prints only as "%pp" (hex, no prefix).
//   - An unknown conversion "%k" prints "%k"; a "%" at the very end (after flags or a width, too) ends the output.
//   - "h" does not narrow; "l" reads a long and keeps its low 32 bits; "ll", "L" and "I64" read 64-bit integers
//     ("L" reads a long double for the floating conversions).
//   - The "0" flag pads with zeros even with an integer precision ("%08.3d" of 7 gives "00000007").
//   - A negative "*" precision counts as 0, not as "no precision".
// Non-finite values print "inf"/"nan" ("INF"/"NAN" for E and G).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace nucla {

// Where the engine writes: [curpos, endpos) is the writable room. When curpos reaches endpos the engine calls the
// flush callback, which may move both positions to a larger buffer and answers 0 to go on, non-zero to stop.
struct format_sink {
  char* curpos;
  char* endpos;
};
using format_flush_fn = int (*)(format_sink* sink);

// Formats `format` with `args` into `sink`. Returns the number of characters produced, or -1 when the flush
// callback asked to stop. Fails in no other way.
int format_converter(format_flush_fn flush, format_sink* sink, const char* format, va_list args);

// The growable sink behind string_printf: it starts empty, so the very first character already flushes, and each
// flush doubles the string (0, 2, 4, ...). Exposed for callers that format several pieces into one text.
template <int Tag>
struct _formatted_str : format_sink {
  std::string text;
  _formatted_str() : format_sink{nullptr, nullptr} {}
  // Raises std::length_error when the text would pass the string's max_size.
  static int flush(format_sink* sink);
};

// The formatted text, embedded NULs from "%c" included. Raises std::length_error past the string limit.
std::string string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string string_vprintf(const char* format, va_list args);

// Writes at most n - 1 characters and a NUL (when n > 0). Returns the number of characters written, or n when the
// output did not fit (unlike snprintf, which returns the would-be length). n == 0 touches nothing and returns 0.
int format_to_buffer(char* buffer, std::size_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));
int format_to_vbuffer(char* buffer, std::size_t n, const char* format, va_list args);

}  // namespace nucla
