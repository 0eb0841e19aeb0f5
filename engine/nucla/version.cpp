/*
 * Returns one constant record whose 0x13 byte is build 19.
 */
#include "nucla/version.h"

namespace nucla {

const version_info_t& utility_library_version() {
  static constexpr version_info_t info{"nucla", 0x03051300, "3.5.19", "Nuclabase Library"};
  return info;
}

}  // namespace nucla
