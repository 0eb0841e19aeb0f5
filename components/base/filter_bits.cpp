/*
 * Copies the bit words out as bytes, lowest byte first: 10 bits give 2 bytes, word 0 shifted by 0
 * and 8.
 */
#include "components/base/filter_bits.h"

namespace Quorincube {

int32_t bitarray_t::get_bytes(void* buffer) const {
  const int32_t byte_count = (size() + 7) / 8;
  if (buffer && byte_count > 0) {
    auto* out = static_cast<uint8_t*>(buffer);
    const word_type* bit_words = words();
    for (int32_t i = 0; i < byte_count; ++i) out[i] = static_cast<uint8_t>(bit_words[i / 4] >> (8 * (i % 4)));
  }
  return byte_count;
}

}  // namespace Quorincube
