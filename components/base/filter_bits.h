#pragma once
// The filter bits of a dimension as the slice's filters and the grid's drop-downs hand them around.
#include <cstdint>

#include "nucla/bitarray.h"

namespace Quorincube {

// The filter bits of a dimension, one bit per member, set = filtered out.
class bitarray_t : public nucla::bitarray {
 public:
  using nucla::bitarray::bitarray;
  bitarray_t(const nucla::bitarray& other) : nucla::bitarray(other) {}
  // (bit count + 7) / 8; the bits are copied out (bit i = bit i % 8 of byte i / 8) when a buffer is given.
  int32_t get_bytes(void* buffer) const;
};

}  // namespace Quorincube
