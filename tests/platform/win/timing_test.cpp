/*
 * Checks the tick counter against real sleeps and the process times against idle and busy periods.
 * CPU time is read as kernel plus user time in 100-ns ticks, and the tests compare differences
 * between two readings.
 */
#include "win/timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

uint64_t cpu_ticks() {
  FILETIME c, e, k, u;
  // EXPECT instead of ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_EQ(GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u), 1);
  return win::FileTimeTicks(k) + win::FileTimeTicks(u);
}

TEST(Timing, TickCountFollowsTheMonotonicClockInMilliseconds) {
  uint64_t before = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint64_t after = GetTickCount();
  EXPECT_GE(after - before, 29u);
  EXPECT_LT(after - before, 5000u);
  EXPECT_LE(GetTickCount(), GetTickCount64());
}

TEST(Timing, ProcessTimesCountCpuNotSleep) {
  uint64_t start = cpu_ticks();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t slept = cpu_ticks() - start;
  EXPECT_LT(slept, 400000u) << "50 ms of sleep used 40 ms of CPU or more";  // 100-ns ticks

  // Busy work shows up as CPU time; a loaded machine only makes this take longer.
  volatile double sink = 0;
  uint64_t busy_start = cpu_ticks();
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // 200000 ticks are 20 ms of CPU time; the 3 second limit ends the loop even if the counter never
  // moves.
  while (cpu_ticks() - busy_start < 200000 && std::chrono::steady_clock::now() < give_up)
    for (int i = 0; i < 100000; ++i) sink = sink + 1.0;
  EXPECT_GE(cpu_ticks() - busy_start, 200000u);
}

TEST(Timing, ProcessTimesRefuseOtherProcesses) {
  FILETIME k, u;
  EXPECT_EQ(GetProcessTimes(reinterpret_cast<HANDLE>(1234), nullptr, nullptr, &k, &u), 0);
}

}  // namespace
