/*
 * Times an operation through a scoped guard that calls the installed observer at its start and
 * end. Readings come from the shared process timers, which are paused around each observer call.
 * An event_ of swe_none marks a guard that has nothing more to report.
 */
#include "components/base/stopwatch.h"

#include "nucla/timers.h"

namespace Quorincube {

namespace {

TStopwatchObserver& observer() {
  static TStopwatchObserver instance;
  return instance;
}

uint32_t& sequence_counter(TStopwatchEvent e) {
  static uint32_t counters[256] = {};
  return counters[e];
}

}  // namespace

TStopwatchObserver RegisterStopwatchObserver(TStopwatchObserver o) {
  TStopwatchObserver previous = observer();
  observer() = std::move(o);
  return previous;
}

TStopwatchGuard::TStopwatchGuard(TStopwatchEvent event, vcl::TObject* sender) : sender_(sender), event_(event) {
  // Each event kind has its own numbering, which advances even when no observer is installed.
  sequence_ = sequence_counter(event)++;
  if (report()) {
    auto& timers = nucla::process_timers();
    // The start report has already sent -1/-1; the fields now hold the starting readings. From
    // 10.0 to 12.5, stop() reports 2.5.
    cpu_ = timers.first.value();
    real_ = timers.second.value();
  } else {
    event_ = swe_none;
  }
}

TStopwatchGuard::~TStopwatchGuard() {
  if (event_ == swe_none) return;
  // Reaching this point with a live event means stop() was not called, as when an exception
  // unwinds the scope.
  cpu_ = -2.0;
  real_ = -2.0;
  report();
}

void TStopwatchGuard::stop(bool do_report) {
  if (event_ == swe_none) return;
  if (do_report) {
    auto& timers = nucla::process_timers();
    cpu_ = timers.first.value() - cpu_;
    real_ = timers.second.value() - real_;
    report();
  }
  event_ = swe_none;
}

bool TStopwatchGuard::report() {
  // Calling a copy lets the observer install another one while it runs.
  TStopwatchObserver current = observer();
  if (!current) return false;
  auto& timers = nucla::process_timers();
  const bool running = timers.first.running();
  timers.first.stop();
  timers.second.stop();
  bool ok = true;
  try {
    current(sender_, event_, sequence_, cpu_, real_);
  } catch (...) {
    ok = false;
  }
  if (running) {
    timers.first.start();
    timers.second.start();
  }
  return ok;
}

}  // namespace Quorincube
