// Stopwatches over the process's CPU time and over real time.
//
// A timer accumulates seconds while it runs: value() = (running ? now - start : 0) * scale + accumulated.
// start() begins a run, stop() folds the run into the accumulated time, reset() forgets the accumulated time
// (a running timer keeps its current run). Timers carry no lock: use one timer from one thread.
#pragma once

#include <utility>

namespace nucla {

class PBaseTimer {
 public:
  virtual ~PBaseTimer() = default;

  double value() const { return (running_ ? current_ticks() - start_ : 0.0) * scale_ + accumulated_; }
  void start() {
    start_ = current_ticks();
    running_ = true;
  }
  void stop() {
    accumulated_ = value();
    running_ = false;
  }
  void reset() { accumulated_ = 0.0; }
  bool running() const { return running_; }
  double scale() const { return scale_; }

 protected:
  explicit PBaseTimer(double scale) : scale_(scale) {}
  // The clock in ticks of `scale` seconds.
  virtual double current_ticks() const = 0;

 private:
  double scale_;
  double start_ = 0.0;
  bool running_ = false;
  double accumulated_ = 0.0;
};

// CPU time (user + system) of the whole process, in nanosecond ticks.
class PCPUTimer : public PBaseTimer {
 public:
  PCPUTimer();

 protected:
  double current_ticks() const override;
};

// Elapsed real time on a monotonic clock, in nanosecond ticks.
class PRealTimer : public PBaseTimer {
 public:
  PRealTimer();

 protected:
  double current_ticks() const override;
};

// The process-wide pair (CPU timer, real timer), created stopped at zero on the first call and then started once.
// REQUIRES: the first call comes from the main thread.
std::pair<PCPUTimer, PRealTimer>& process_timers();

// Pauses the process-wide pair while it exists, so that the time spent (waiting for the user, say) is not
// counted; its destructor starts both timers again.
class TTimeGap {
 public:
  TTimeGap();
  ~TTimeGap();
  TTimeGap(const TTimeGap&) = delete;
  TTimeGap& operator=(const TTimeGap&) = delete;
};

}  // namespace nucla
