/*
 * Reads the CPU and monotonic clocks for the stopwatches, and keeps one shared pair that a
 * TTimeGap stops and restarts.
 */
#include "nucla/timers.h"

#include <ctime>

namespace nucla {

namespace {

double clock_ns(clockid_t id) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return 0.0;
  // 2 s and 5 ns give 2000000005 ticks, which the timers' 1e-9 scale turns back into seconds.
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

}  // namespace

PCPUTimer::PCPUTimer() : PBaseTimer(1e-9) {}
double PCPUTimer::current_ticks() const {
  return clock_ns(CLOCK_PROCESS_CPUTIME_ID);
}

PRealTimer::PRealTimer() : PBaseTimer(1e-9) {}
double PRealTimer::current_ticks() const {
  return clock_ns(CLOCK_MONOTONIC);
}

std::pair<PCPUTimer, PRealTimer>& process_timers() {
  // The pair is started inside the initializer, so later calls never restart it.
  static std::pair<PCPUTimer, PRealTimer> timers = [] {
    std::pair<PCPUTimer, PRealTimer> p;
    p.first.start();
    p.second.start();
    return p;
  }();
  return timers;
}

TTimeGap::TTimeGap() {
  auto& t = process_timers();
  t.first.stop();
  t.second.stop();
}

TTimeGap::~TTimeGap() {
  auto& t = process_timers();
  t.first.start();
  t.second.start();
}

}  // namespace nucla
