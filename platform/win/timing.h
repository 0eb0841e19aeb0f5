// Tick and process-time counters.
//
// GetTickCount counts milliseconds on the monotonic clock in 64 bits, so it never wraps (a
// 32-bit count would wrap after 49.7 days). GetProcessTimes reports the process's kernel and user
// CPU time in 100-nanosecond ticks; creation and exit times are reported as zero.
#pragma once

#include "win/windows.h"

#include <cstdint>

uint64_t GetTickCount();
uint64_t GetTickCount64();

HANDLE GetCurrentProcess();
// REQUIRES: process is GetCurrentProcess(); other processes are not supported (FALSE).
BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);

namespace win {
// The 64-bit tick count held in a FILETIME.
inline uint64_t FileTimeTicks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
}  // namespace win
