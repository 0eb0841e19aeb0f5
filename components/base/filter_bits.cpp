#include "components/base/filter_bits.h"

namespace Quorincube {

int32_t bitarray_t::get_bytes(void* buffer) const {
  const int32_t n = (size() + 7) / 8;
  if (buffer && n > 0) {
    auto* out = static_cast<uint8_t*>(buffer);
    const word_type* w = words();
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  }
  return n;
}

}  // namespace Quorincube
