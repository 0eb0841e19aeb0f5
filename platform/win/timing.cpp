/*
 * Reads the monotonic clock and the process's CPU usage afresh on each call and converts them to
 * millisecond counts or split FILETIME ticks.
 */
#include "win/timing.h"

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr uint64_t ticks_per_microsecond = 10;  // FILETIME ticks are 100 ns

FILETIME to_filetime(uint64_t ticks) {
  // The low half is masked and the high half shifted down: 0x100000002 ticks become low 2, high 1.
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

uint64_t timeval_ticks(const timeval& tv) {
  // Seconds are widened before multiplying; 1 s and 500000 us give 15000000 ticks.
  return (static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec)) * ticks_per_microsecond;
}

// The pseudo handle of the current process, which callers pass to GetProcessTimes: never a real object.
HANDLE const current_process = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

}  // namespace

uint64_t GetTickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Division drops the partial millisecond: 2 s and 1999999 ns give 2001.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t GetTickCount() {
  return GetTickCount64();
}

HANDLE GetCurrentProcess() {
  return current_process;
}

BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user) {
  // Both failure returns come before any output is written.
  if (process != current_process) return 0;
  rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // Each output pointer may be null and is then skipped.
  if (creation) *creation = to_filetime(0);
  if (exit) *exit = to_filetime(0);
  if (kernel) *kernel = to_filetime(timeval_ticks(usage.ru_stime));
  if (user) *user = to_filetime(timeval_ticks(usage.ru_utime));
  return 1;
}
