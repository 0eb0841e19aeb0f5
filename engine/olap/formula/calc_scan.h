// The generated scanner's entry points, for the CalcLexer class only.
#pragma once

#include <cstddef>

struct yy_buffer_state;

namespace VXOLAP {
class CalcLexer;
namespace calc_scan {

void* create(CalcLexer* lexer);  // raises std::bad_alloc
void destroy(void* scanner);
yy_buffer_state* current_buffer(void* scanner);
// A new buffer over a copy of the text, made current (the previous one is kept, not deleted).
yy_buffer_state* scan_bytes(void* scanner, const char* text, std::size_t length);
void switch_to(void* scanner, yy_buffer_state* buffer);
void delete_buffer(void* scanner, yy_buffer_state* buffer);
int next(void* scanner);
void push(void* scanner, int condition);
void pop(void* scanner);
int condition(void* scanner);

}  // namespace calc_scan
}  // namespace VXOLAP
