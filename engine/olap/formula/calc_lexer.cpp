/*
 * Drives the generated scanner and keeps the buffer, position and error state around it. reset()
 * builds a new scanner with empty input, set_input() gives it a text, and each yylex() call then
 * returns one token, which report_error() can copy into the error record. A `)` that was put back
 * is handed out by yylex() itself, without running the scanner.
 */
#include "olap/formula/calc_lexer.h"

#include <cstring>
#include <istream>
#include <iterator>
#include <string>

#include "olap/formula/calc_scan.h"

namespace VXOLAP {

namespace {
std::string read_all(std::istream* input) {
  if (!input) return std::string();
  return std::string(std::istreambuf_iterator<char>(*input), std::istreambuf_iterator<char>());
}
}  // namespace

_OLAPCalcLexer::_OLAPCalcLexer() = default;

_OLAPCalcLexer::~_OLAPCalcLexer() {
  if (scanner_) calc_scan::destroy(scanner_);
}

void _OLAPCalcLexer::restart_scanner(CalcLexer* owner) {
  if (scanner_) calc_scan::destroy(scanner_);
  // Cleared before create(), which may throw; the destructor would otherwise destroy the old
  // scanner a second time.
  scanner_ = nullptr;
  scanner_ = calc_scan::create(owner);
  // The old buffer belonged to the destroyed scanner. Left set, it would be deleted by
  // scan_bytes() through the new one.
  own_buffer_ = nullptr;
  scan_bytes("", 0);
}

void _OLAPCalcLexer::scan_bytes(const char* text, std::size_t length) {
  yy_buffer_state* old = own_buffer_;
  own_buffer_ = calc_scan::scan_bytes(scanner_, text, length);
  // Deleted only once the new buffer is current, so the scanner is not left on a freed one.
  if (old) calc_scan::delete_buffer(scanner_, old);
}

void _OLAPCalcLexer::yy_switch_to_buffer(yy_buffer_state* buffer) {
  calc_scan::switch_to(scanner_, buffer);
}

yy_buffer_state* _OLAPCalcLexer::yy_create_buffer(std::istream* input, int) {
  std::string text = read_all(input);
  yy_buffer_state* current = calc_scan::current_buffer(scanner_);
  yy_buffer_state* made = calc_scan::scan_bytes(scanner_, text.data(), text.size());
  // Making a buffer must not change what is being scanned, so the previous one is made current
  // again.
  if (current) calc_scan::switch_to(scanner_, current);
  return made;
}

void _OLAPCalcLexer::yy_delete_buffer(yy_buffer_state* buffer) {
  // Forgotten here so that the next scan_bytes() does not delete it again.
  if (buffer == own_buffer_) own_buffer_ = nullptr;
  calc_scan::delete_buffer(scanner_, buffer);
}

void _OLAPCalcLexer::yyrestart(std::istream* input) {
  std::string text = read_all(input);
  scan_bytes(text.data(), text.size());
}

void _OLAPCalcLexer::switch_streams(std::istream* input, std::ostream*) {
  if (input) yyrestart(input);
}

CalcLexer::CalcLexer() {
  reset();
}

void CalcLexer::reset() {
  restart_scanner(this);
  number_ = 0;
  name_[0] = 0;
  column_ = position_ = line_ = 0;
  error_.clear();
  text_ = "";
  text_length_ = 0;
  pending_close_ = false;
  close_column_ = close_line_ = 0;
  resume_position_ = -1;
  resume_line_ = 0;
}

void CalcLexer::set_input(const char* text, std::ptrdiff_t length) {
  if (!text) text = "";
  std::size_t n = length < 0 ? std::strlen(text) : std::size_t(length);
  scan_bytes(text, n);
}

int CalcLexer::yylex() {
  if (pending_close_) {
    // The scanner counted the `)` when it first matched it: report it where it stands, then resume the count.
    pending_close_ = false;
    // If the `)` stood at column 5 and the scan has reached position 8, this call reports column 5
    // and position 6, and the next call restores 8 before it scans on.
    resume_position_ = position_;
    resume_line_ = line_;
    column_ = close_column_;
    position_ = close_column_ + 1;
    line_ = close_line_;
    text_ = ")";
    text_length_ = 1;
    return ')';
  }
  if (resume_position_ >= 0) {
    position_ = resume_position_;
    line_ = resume_line_;
    resume_position_ = -1;
  }
  return calc_scan::next(scanner_);
}

void CalcLexer::push_state(int condition) {
  calc_scan::push(scanner_, condition);
}
void CalcLexer::pop_state() {
  calc_scan::pop(scanner_);
}
int CalcLexer::start_condition() const {
  return calc_scan::condition(scanner_);
}

void CalcLexer::report_error(int32_t code, const char* message) {
  error_.code = code;
  error_.line = line_;
  error_.column = column_;
  error_.position = position_;
  error_.message = code != 0 && message ? message : "";
  // Copied, because text_ is valid only during a scan.
  error_.token.assign(text_, text_length_);
}

}  // namespace VXOLAP
