// The cube engine's version record, listed by the statistics window beside the other libraries' records.
#pragma once

#include "nucla/version.h"

namespace VXOLAP {

const nucla::version_info_t& engine_version();

}  // namespace VXOLAP
