// TTimer: calls OnTimer every Interval milliseconds from the application's main loop.
//
// A timer runs while it is Enabled, has an Interval above 0 and an OnTimer handler. Any change of
// these restarts the count, so disabling and enabling again re-arms it for one full interval (a
// handler that disables its own timer gets a one-shot timer). Timers fire only from the main thread's
// loop (TApplication::ProcessMessages and the loops built on it), one call per timer per pass; a
// late timer fires once, not once per missed interval.
// REQUIRES: timers are created, changed and destroyed on the main thread.
#pragma once

#include <cstdint>

#include "vcl/classes/closure.h"
#include "vcl/classes/component.h"

namespace vcl {

using TNotifyEvent = TClosure<void(TObject* Sender)>;
VCL_EVENT(TNotifyEvent)

class TTimer : public TComponent {
  VCL_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t value);
  const TNotifyEvent& OnTimer() const { return on_timer_; }
  void SetOnTimer(TNotifyEvent handler);

 protected:
  virtual void Timer();

 private:
  friend int FireDueTimers();
  friend int64_t MillisecondsToNextTimer();
  void UpdateTimer();

  bool enabled_ = true;
  uint32_t interval_ = 1000;
  TNotifyEvent on_timer_;
  uint64_t arming_ = 0;  // 0 while not running; a new number on every (re)start
  uint64_t due_ms_ = 0;
};

// The main loop's side of the timers. FireDueTimers calls every timer that is due now, once each, and
// answers how many it called; an exception of a handler leaves it (that timer is already re-armed).
int FireDueTimers();
// Milliseconds until the next timer is due: 0 when one is due, -1 when no timer runs.
int64_t MillisecondsToNextTimer();

}  // namespace vcl
