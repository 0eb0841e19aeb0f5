// The bytes of a memory stream as upper-case hex, the form the filer oracle reads and prints.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/classes/streams.h"

namespace vcl_test {

inline std::string Hex(vcl::TMemoryStream& m) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  for (int64_t i = 0; i < m.Size(); ++i) {
    h += digits[m.Memory()[i] >> 4];
    h += digits[m.Memory()[i] & 15];
  }
  return h;
}

}  // namespace vcl_test
