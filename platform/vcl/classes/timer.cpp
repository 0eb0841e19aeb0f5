#include "vcl/classes/timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vcl {
namespace {

struct Armed {
  TTimer* timer;
  uint64_t arming;
};

// The running timers. Entries are checked against the timer's current arming number before a call,
// so a timer destroyed or restarted by another handler during a pass is never called stale.
// Never destroyed: a timer may outlive static destruction (owned by a component that is never freed).
std::vector<Armed>& running() {
  static auto* list = new std::vector<Armed>;
  return *list;
}

uint64_t next_arming = 0;

uint64_t now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void forget(TTimer* timer) {
  auto& list = running();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Armed& a) { return a.timer == timer; }), list.end());
}

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  forget(this);
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t value) {
  if (value == interval_) return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  forget(this);
  arming_ = 0;
  if (!enabled_ || interval_ == 0 || !on_timer_) return;
  arming_ = ++next_arming;
  due_ms_ = now_ms() + interval_;
  running().push_back({this, arming_});
}

void TTimer::Timer() {
  TNotifyEvent handler = on_timer_;  // the handler may destroy this timer
  if (handler) handler(this);
}

int FireDueTimers() {
  uint64_t now = now_ms();
  std::vector<Armed> due;
  for (const Armed& a : running())
    if (a.timer->arming_ == a.arming && a.timer->due_ms_ <= now) due.push_back(a);
  int fired = 0;
  for (const Armed& a : due) {
    auto& list = running();
    bool alive = std::any_of(list.begin(), list.end(),
                             [&](const Armed& r) { return r.timer == a.timer && r.arming == a.arming; });
    if (!alive) continue;
    a.timer->due_ms_ = now + a.timer->interval_;
    ++fired;
    a.timer->Timer();
  }
  return fired;
}

int64_t MillisecondsToNextTimer() {
  const auto& list = running();
  if (list.empty()) return -1;
  uint64_t now = now_ms();
  uint64_t next = UINT64_MAX;
  for (const Armed& a : list) next = std::min(next, a.timer->due_ms_);
  return next <= now ? 0 : static_cast<int64_t>(next - now);
}

}  // namespace vcl
