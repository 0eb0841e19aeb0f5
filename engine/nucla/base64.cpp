#include "nucla/base64.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace nucla {

namespace {
// -1 for bytes outside the alphabet.
int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

unsigned char* base64_decode(const char* text, std::size_t length, std::size_t* decoded) {
  std::size_t room = (length / 4 + (length % 4 != 0)) * 3;
  // One spare byte, so that an empty result is still a buffer to free and not a null pointer.
  auto* out = static_cast<unsigned char*>(std::calloc(room + 1, 1));
  if (out == nullptr) throw std::bad_alloc();
  std::size_t n = 0;
  std::size_t data_chars = 0;
  uint32_t bits = 0;
  int pending = 0;
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      if (data_chars % 4 == 3) break;
      continue;
    }
    int v = sextet(c);
    if (v < 0) continue;
    ++data_chars;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out[n++] = static_cast<unsigned char>(bits >> pending);
      bits &= (1u << pending) - 1;
    }
  }
  if (decoded != nullptr) *decoded = n;
  return out;
}

}  // namespace nucla
