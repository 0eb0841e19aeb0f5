/*
 * Checks that the wall-clock timer adds up time over several start and stop pairs, that the CPU
 * timer ignores sleep, and that a gap object pauses the process-wide timers while it lives. Slept
 * time is checked only from below, since a loaded machine can stretch a sleep.
 */
#include "nucla/timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void burn_cpu_ms(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // volatile keeps the additions from being optimized away.
  volatile double x = 0;
  while (std::chrono::steady_clock::now() < end) x = x + 1.0;
}

TEST(Timers, StoppedTimerKeepsItsAccumulatedTime) {
  nucla::PRealTimer t;
  EXPECT_EQ(t.value(), 0.0);
  t.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.stop();
  double v = t.value();
  // A 5 ms sleep must read as at least 0.004, so value() is in seconds with 1 ms of slack.
  EXPECT_GE(v, 0.004);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(t.value(), v);
  // A second run adds to the first.
  t.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.stop();
  EXPECT_GE(t.value(), v + 0.004);
  t.reset();
  EXPECT_EQ(t.value(), 0.0);
}

TEST(Timers, CpuTimerCountsWorkNotSleep) {
  nucla::PCPUTimer cpu;
  cpu.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  double slept = cpu.value();
  burn_cpu_ms(30);
  double worked = cpu.value() - slept;
  // Sleeping costs (almost) no CPU; busy work does, however loaded the machine is.
  EXPECT_LT(slept, 0.02);
  EXPECT_GT(worked, 0.0);
  EXPECT_GT(worked, slept);
}

TEST(Timers, TimeGapPausesTheProcessPair) {
  auto& pair = nucla::process_timers();
  EXPECT_TRUE(pair.first.running());
  EXPECT_TRUE(pair.second.running());
  double before;
  {
    // The pair runs again once the gap is destroyed at the closing brace.
    nucla::TTimeGap gap;
    EXPECT_FALSE(pair.second.running());
    before = pair.second.value();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pair.second.value(), before);
  }
  EXPECT_TRUE(pair.second.running());
  EXPECT_GE(pair.second.value(), before);
}

}  // namespace
