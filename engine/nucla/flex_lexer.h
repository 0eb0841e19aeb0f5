// The abstract scanner that generated longest-match scanners implement (the formula scanner is one).
//
// Besides scan(), which returns the next token, the interface holds the generated scanner's input-buffer and
// stream operations; what a buffer is belongs to the scanner, so it is only ever handled through these.
#pragma once

#include <iosfwd>

struct yy_buffer_state;

namespace nucla {

class PFlexLexer {
 public:
  virtual ~PFlexLexer() = default;

  virtual void yy_switch_to_buffer(yy_buffer_state* buffer) = 0;
  // A buffer of `size` bytes reading from `input`.
  virtual yy_buffer_state* yy_create_buffer(std::istream* input, int size) = 0;
  virtual void yy_delete_buffer(yy_buffer_state* buffer) = 0;
  // Starts over on `input`, dropping what the current buffer holds.
  virtual void yyrestart(std::istream* input) = 0;
  // The scan: returns the next token, 0 at the end of the input.
  virtual int yylex() = 0;
  virtual void switch_streams(std::istream* input, std::ostream* output) = 0;

  int scan() { return yylex(); }

 protected:
  PFlexLexer() = default;
  PFlexLexer(const PFlexLexer&) = default;
  PFlexLexer& operator=(const PFlexLexer&) = default;
};

}  // namespace nucla
