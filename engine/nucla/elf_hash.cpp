/*
 * Folds characters one by one into a running value that stays below 2^28, starting from 0; both
 * functions share the step, so the same NUL-free bytes hash alike.
 */
#include "nucla/elf_hash.h"

namespace nucla {

namespace {
inline uint32_t elf_step(uint32_t h, char c) {
  h = h * 16 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  uint32_t g = h & 0xF0000000u;
  if (g != 0) {
    h ^= g >> 24;
    h &= 0x0FFFFFFFu;
  }
  return h;
}
}  // namespace

uint32_t elf_hash(const char* text) {
  uint32_t h = 0;
  for (; *text; ++text) h = elf_step(h, *text);
  return h;
}

uint32_t elf_hash_bytes(const void* data, std::size_t count) {
  const char* p = static_cast<const char*>(data);
  uint32_t h = 0;
  for (std::size_t i = 0; i < count; ++i) h = elf_step(h, p[i]);
  return h;
}

}  // namespace nucla
