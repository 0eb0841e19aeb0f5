// The static version record of a library, as the statistics window lists it.
#pragma once

#include <cstdint>

namespace nucla {

struct version_info_t {
  const char* name;
  uint32_t version;  // major << 24 | minor << 16 | build << 8
  const char* version_text;
  const char* description;
};

// The utility library's own record.
const version_info_t& utility_library_version();

}  // namespace nucla
