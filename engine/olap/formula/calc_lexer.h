// The formula scanner.
//
// CalcLexer turns one formula text into tokens for the grammar: a longest-match scanner with seven start
// conditions and a start-condition stack (which grows with the text, so deep nesting of comments or braces
// cannot overrun it). Lexical errors fill the scanner's own error record and come back as SCANERROR.
// The compiler switches the scanner into PARAM_NAME once per text, after the first `name(`, which lets it
// read a function header `f(a, b) = ...` as PARAMETER a, LAST_PARAMETER b.
//
// Positions count from 0: `column` is where the last token started, `position` just after it. A character
// that a rule gives back is counted only by the rule that finally consumes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nucla/flex_lexer.h"

namespace VXOLAP {

// The compile error record shared by the scanner and the compiler; code 0 = no error.
struct calccomp_error_t {
  int32_t code = 0;
  int32_t line = 0;
  int32_t column = 0;
  int32_t position = 0;
  std::string message;
  std::string token;

  void clear() { *this = calccomp_error_t(); }
};

// Token codes; they are also the parser's codes. Single-character operators are their own character code.
namespace calc_token {
enum : int {
  END = 0,
  SCANERROR = 257,
  FNDECL = 258,  // never produced
  IDENTIFIER = 259,
  NAMED_CONSTANT = 260,
  PARAMETER = 261,
  LAST_PARAMETER = 262,
  NUMBER = 263,
  DIV = 264,
  MOD = 265,
  MULPERCENT = 266,
  DIVPERCENT = 267,
  ADDPERCENT = 268,
  SUBPERCENT = 269,
};
}  // namespace calc_token

// The generated scanner behind the utility library's scanner interface. It scans only in-memory text: the
// stream operations of the interface read their stream whole and scan that.
class CalcLexer;

// NOLINTNEXTLINE(bugprone-reserved-identifier): the design's name of the generated scanner's base (README, Names)
class _OLAPCalcLexer : public nucla::PFlexLexer {
 public:
  _OLAPCalcLexer();
  ~_OLAPCalcLexer() override;
  _OLAPCalcLexer(const _OLAPCalcLexer&) = delete;
  _OLAPCalcLexer& operator=(const _OLAPCalcLexer&) = delete;

  // The scanner interface's buffer and stream operations.
  void yy_switch_to_buffer(yy_buffer_state* buffer) override;
  yy_buffer_state* yy_create_buffer(std::istream* input, int size) override;
  void yy_delete_buffer(yy_buffer_state* buffer) override;
  void yyrestart(std::istream* input) override;
  void switch_streams(std::istream* input, std::ostream* output) override;

 protected:
  // Starts a fresh scanner (empty input, INITIAL, empty start-condition stack) whose rules act on `owner`.
  void restart_scanner(CalcLexer* owner);
  // Scans a copy of [text, text + length).
  void scan_bytes(const char* text, std::size_t length);
  void* scanner_ = nullptr;  // the generated scanner's state

 private:
  yy_buffer_state* own_buffer_ = nullptr;  // the buffer of the text given by scan_bytes
};

class CalcLexer : public _OLAPCalcLexer {
 public:
  enum StartCondition : int {
    INITIAL = 0,
    PARAM_NAME = 1,
    PARAM_NEXT = 2,
    PARAM_CLOSE = 3,
    COMMENT = 4,
    QUOTED = 5,
    CONST_NAME = 6,
  };
  static constexpr std::size_t kMaxName = 64;  // bytes

  CalcLexer();

  // Empties the name, positions, token value and error record; INITIAL with an empty stack and empty input.
  void reset();
  // Scans a copy of `text`; a negative length means up to its terminating zero; null counts as empty.
  // REQUIRES: reset() before each new text.
  void set_input(const char* text, std::ptrdiff_t length);

  // The next token code; its value is left in number() or name().
  int yylex() override;

  void push_state(int condition);
  void pop_state();
  int start_condition() const;

  // Fills the error record from the current token: code, line, column, position, message, token text.
  void report_error(int32_t code, const char* message);

  const calccomp_error_t& error() const { return error_; }
  double number() const { return number_; }
  const char* name() const { return name_; }
  int32_t line() const { return line_; }
  int32_t column() const { return column_; }
  int32_t position() const { return position_; }

  // The scanner's rules reach these through the scanner's extra data; not for other callers.
  struct Rules;

 private:
  friend struct Rules;
  friend class _OLAPCalcLexer;

  double number_ = 0;
  char name_[kMaxName + 1] = {};
  int32_t column_ = 0;
  int32_t position_ = 0;
  int32_t line_ = 0;
  calccomp_error_t error_;
  const char* text_ = "";  // the current matched text (valid during a scan)
  std::size_t text_length_ = 0;
  bool pending_close_ = false;  // a `)` put back in front of the input
  // Where that `)` stood, so that it is reported there and counted only once; and where the scan stood when it
  // was handed out (-1: nothing to resume).
  int32_t close_column_ = 0, close_line_ = 0;
  int32_t resume_position_ = -1, resume_line_ = 0;
};

}  // namespace VXOLAP
