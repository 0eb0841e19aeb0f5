/*
 * Tests timers that fire from the application's message loop. A timer is armed only while it is
 * enabled, has an interval above zero and has a handler, and MillisecondsToNextTimer returns -1
 * when none is armed. Handlers run on the main thread, either through the Application's loop or
 * through a direct FireDueTimers call. They may disable or destroy timers or throw, without
 * upsetting the rest.
 */
#include "vcl/classes/timer.h"

#include "vcl/classes/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace vcl;
using namespace std::chrono_literals;

TEST(Timer, FiresFromTheLoopAfterItsInterval) {
  TTimer timer(nullptr);
  int fired = 0;
  TObject* sender = nullptr;
  timer.SetInterval(30);
  timer.SetOnTimer([&](TObject* s) {
    ++fired;
    sender = s;
  });
  Application->ProcessMessages();
  EXPECT_EQ(fired, 0) << "not before its interval";
  // Armed but not yet due: part of the 30 ms is still left.
  EXPECT_GT(MillisecondsToNextTimer(), 0);
  EXPECT_TRUE(Application->RunUntil([&] { return fired >= 2; }, 3000));
  EXPECT_EQ(sender, &timer);

  int before = fired;
  // Longer than the 30 ms interval, so the timer is certainly due when the other thread processes
  // messages.
  std::this_thread::sleep_for(40ms);
  std::thread([] { Application->ProcessMessages(); }).join();
  EXPECT_EQ(fired, before) << "timers never fire on another thread";
}

TEST(Timer, RunsOnlyWhenEnabledWithIntervalAndHandler) {
  TTimer timer(nullptr);
  EXPECT_EQ(MillisecondsToNextTimer(), -1) << "no handler";
  timer.SetOnTimer([](TObject*) {});
  // Setting the handler is enough here, so a new timer starts out enabled and with a usable
  // interval.
  EXPECT_GE(MillisecondsToNextTimer(), 0);
  timer.SetInterval(0);
  EXPECT_EQ(MillisecondsToNextTimer(), -1) << "interval 0";
  timer.SetInterval(20);
  timer.SetEnabled(false);
  EXPECT_EQ(MillisecondsToNextTimer(), -1) << "disabled";
}

TEST(Timer, DisablingInItsHandlerMakesAOneShotThatReArms) {
  TTimer timer(nullptr);
  int fired = 0;
  timer.SetInterval(10);
  timer.SetOnTimer([&](TObject*) {
    ++fired;
    timer.SetEnabled(false);
  });
  ASSERT_TRUE(Application->RunUntil([&] { return fired == 1; }, 3000));
  // Runs the loop for 60 ms, six times the interval, to show that no further call comes.
  Application->RunUntil([] { return false; }, 60);
  EXPECT_EQ(fired, 1);
  timer.SetEnabled(true);  // re-armed for one more interval
  ASSERT_TRUE(Application->RunUntil([&] { return fired == 2; }, 3000));
  // The handler switched the timer off again on its second call.
  EXPECT_FALSE(timer.Enabled());
}

TEST(Timer, AHandlerMayDestroyTimersDueInTheSamePass) {
  auto first = std::make_unique<TTimer>(nullptr);
  auto second = std::make_unique<TTimer>(nullptr);
  int second_fired = 0;
  first->SetInterval(1);
  second->SetInterval(1);
  first->SetOnTimer([&](TObject*) {  // armed first, so called first
    second.reset();
    first.reset();  // and itself
  });
  second->SetOnTimer([&](TObject*) { ++second_fired; });
  // Makes both timers due before the pass starts, so the second is already waiting when the first
  // handler destroys it.
  std::this_thread::sleep_for(10ms);
  // The result counts the handlers called. The second timer is gone by its turn and must be
  // skipped, not reached through a stale pointer.
  EXPECT_EQ(FireDueTimers(), 1);
  EXPECT_EQ(second_fired, 0);
  EXPECT_EQ(MillisecondsToNextTimer(), -1);
}

TEST(Timer, OwnerDestroysItsTimer) {
  int fired = 0;
  {
    TComponent owner(nullptr);
    // Never deleted here: owner frees it at the end of the block, and that must also take it out
    // of the schedule.
    auto* timer = new TTimer(&owner);
    timer->SetInterval(1);
    timer->SetOnTimer([&](TObject*) { ++fired; });
  }
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(FireDueTimers(), 0);
  EXPECT_EQ(fired, 0);
}

TEST(Timer, HandlerExceptionGoesToTheApplicationAndTheTimerKeepsRunning) {
  std::vector<std::string> errors;
  Application->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message()); };
  TTimer timer(nullptr);
  int fired = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    // Only the first call throws, so a second call proves that the timer survived, and exactly one
    // message is expected.
    if (++fired == 1) throw EConvertError("bad value");
  });
  EXPECT_TRUE(Application->RunUntil([&] { return fired >= 2; }, 3000));
  // Application is shared with the other tests and this handler refers to the local errors, so it
  // must not stay installed.
  Application->OnException = nullptr;
  EXPECT_EQ(errors, (std::vector<std::string>{"bad value"}));
}

}  // namespace
