#include "win/timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

uint64_t cpu_ticks() {
  FILETIME c, e, k, u;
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

  volatile double sink = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  while (std::chrono::steady_clock::now() < until) sink = sink + 1.0;
  EXPECT_GT(cpu_ticks() - start, 200000u) << "60 ms of busy work must count at least 20 ms";
}

TEST(Timing, ProcessTimesRefuseOtherProcesses) {
  FILETIME k, u;
  EXPECT_EQ(GetProcessTimes(reinterpret_cast<HANDLE>(1234), nullptr, nullptr, &k, &u), 0);
}

}  // namespace
