/*
 * Shares one static version record; 0x01035300 holds 1, 3 and 83 (0x53).
 */
#include "olap/store/version.h"

namespace VXOLAP {

const nucla::version_info_t& engine_version() {
  static const nucla::version_info_t info = {"vxolap", 0x01035300, "1.3.83", "OLAP Cube Engine"};
  return info;
}

}  // namespace VXOLAP
