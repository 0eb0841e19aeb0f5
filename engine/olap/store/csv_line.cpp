#include "olap/store/csv_line.h"

#include <cstring>
#include <string>

#include "olap/store/errors.h"

namespace VXOLAP {

const char* split_csv_field(const char* pos, char* buffer, char separator) {
  if (*pos == '"') {
    ++pos;
    while (*pos) {
      if (*pos == '"') {
        if (pos[1] != '"') {
          ++pos;  // closing quote
          break;
        }
        ++pos;  // a doubled quote stands for one
      }
      *buffer++ = *pos++;
    }
    *buffer = 0;
    while (*pos && *pos != separator) ++pos;  // text after the closing quote is dropped
    return pos;
  }
  while (*pos && *pos != separator) *buffer++ = *pos++;
  *buffer = 0;
  return pos;
}

bool is_blank_csv_line(const char* text) {
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n') return false;
  return true;
}

int32_t put_csv_text(char* dest, size_t room, const char* text, size_t n, char separator, bool quotable) {
  bool quote = quotable && n > 0 && (text[0] == '"' || std::memchr(text, separator, n) != nullptr);
  size_t need = n;
  if (quote) {
    need += 2;
    for (size_t i = 0; i < n; ++i) need += text[i] == '"';
  }
  if (need >= room) return -1;
  if (!quote) {
    std::memcpy(dest, text, n);
  } else {
    char* d = dest;
    *d++ = '"';
    for (size_t i = 0; i < n; ++i) {
      if (text[i] == '"') *d++ = '"';
      *d++ = text[i];
    }
    *d++ = '"';
  }
  dest[need] = 0;
  return int32_t(need);
}

// After a line that filled the buffer: consumes a CR LF that follows it, if one does.
bool CsvLineReader::at_crlf() {
  in_.clear();
  if (in_.peek() != '\r') return false;
  in_.get();
  if (in_.peek() == '\n') {
    in_.get();
    return true;
  }
  if (in_.eof()) {
    in_.clear(std::ios::eofbit);
    return true;
  }
  return false;
}

void raise_bad_csv_line(uint32_t line) {
  raise_olap_error(olap_code::bad_csv_line,
                   "Bad CSV format or CSV fields don't match the record structure at line " + std::to_string(line));
}

const char* CsvLineReader::next() {
  in_.getline(buf_, kCsvLineSize);
  if (in_.bad()) raise_bad_csv_line(line_ + 1);
  if (in_.fail()) {
    // The standard line read fails at the end of the input, and also when the line did not fit the buffer.
    if (in_.eof() && in_.gcount() == 0) return nullptr;
    if (!at_crlf()) raise_bad_csv_line(line_ + 1);
    ++line_;
    return buf_;  // a full line whose CR LF did not fit
  }
  ++line_;
  size_t n = std::strlen(buf_);
  if (n > 0 && buf_[n - 1] == '\r') buf_[n - 1] = 0;
  return buf_;
}

}  // namespace VXOLAP
