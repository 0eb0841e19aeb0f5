// How many threads a parallel step of the engine may use.
#pragma once

namespace VXOLAP {

// The cores this process may run on (at least 1): more threads than that only take turns. A process pinned to
// a few cores (taskset, a container's CPU set) gets that many, not the machine's count.
unsigned usable_cores();

}  // namespace VXOLAP
