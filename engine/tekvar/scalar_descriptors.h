// The table of the process-wide scalar descriptors, indexed by scalar id (internal to the library).
#pragma once

#include <array>

#include "tekvar/scalar_types.h"

namespace tekvar {

// Entry 0 is the "null" descriptor; entries 1..17 the others. The descriptors are never destroyed.
const std::array<const SScalarDesc*, 18>& scalar_descriptors();

}  // namespace tekvar
