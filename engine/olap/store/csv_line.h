// The delimited-text line format of cube exports and imports, at the level of characters: splitting a line
// into fields, quoting a text field, and reading lines with the fixed line limit. No type knowledge here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

namespace VXOLAP {

// One line, with its terminating NUL, must fit this buffer: exports write at most 8190 characters per line,
// imports read at most 8191.
constexpr size_t kCsvLineSize = 8192;

// Copies the field that starts at `pos` into `buffer` (NUL-terminated) and returns the position of the separator
// after it, or of the line's NUL. A field that opens with '"' runs to the next '"' not followed by another
// ('""' gives one quote; separators may occur inside; text after the closing quote up to the separator is
// dropped; a missing closing quote ends the field at the line end). Other fields are taken verbatim.
// REQUIRES: buffer holds at least strlen(pos) + 1 bytes.
const char* split_csv_field(const char* pos, char* buffer, char separator);

// True for a line of only blanks, tabs and newlines, or an empty one: such lines are skipped on import.
bool is_blank_csv_line(const char* text);

// Writes `text` (length n) into dest as a field: enclosed in quotes with inner quotes doubled when it begins
// with '"' or holds the separator (only when `quotable`), verbatim otherwise. Returns the characters written,
// or -1 when they do not leave room for a terminating NUL in `room` bytes (nothing usable is written then).
int32_t put_csv_text(char* dest, size_t room, const char* text, size_t n, char separator, bool quotable);

// Reads lines up to '\n' (a '\r' right before it is dropped) with the line limit. Counts every line it reads
// from 1. A line longer than the limit raises `bad_csv_line` naming its line number rather than ending the input
// quietly; so does a stream that goes bad.
class CsvLineReader {
 public:
  explicit CsvLineReader(std::istream& in) : in_(in) {}
  // The next line, or null at the end of the input. The text stays valid until the next call.
  const char* next();
  uint32_t line_number() const { return line_; }

 private:
  bool at_crlf();

  std::istream& in_;
  uint32_t line_ = 0;
  char buf_[kCsvLineSize];
};

[[noreturn]] void raise_bad_csv_line(uint32_t line);

}  // namespace VXOLAP
