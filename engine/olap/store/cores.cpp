/*
 * Counts the CPUs in the calling thread's affinity mask, or else asks the standard library.
 */
#include "olap/store/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace VXOLAP {

unsigned usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  // hardware_concurrency may return 0.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace VXOLAP
