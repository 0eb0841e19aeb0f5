/*
 * Tests worker threads and the queue through which they run code on the main thread. Synchronize
 * posts a call and waits for it, while Queue posts and goes on. The calls run when the main thread
 * serves the queue, through CheckSynchronize, WaitFor or a thread's destructor. Tests that must
 * keep a call pending therefore sleep instead of pumping. Exceptions take different routes
 * depending on whether they leave Execute, a synchronized call or a queued one.
 */
#include "vcl/classes/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vcl;

using namespace std::chrono_literals;

// A thread whose Execute is a lambda; it can report its own destruction.
class LambdaThread : public TThread {
 public:
  using Body = std::function<void(LambdaThread&)>;
  // The base is created suspended in all cases, so the thread cannot reach Execute before body_ is
  // set. The caller's choice is applied in the constructor body.
  LambdaThread(bool suspended, Body body, std::atomic<bool>* destroyed = nullptr)
      : TThread(true), body_(std::move(body)), destroyed_(destroyed) {
    if (!suspended) Start();
  }
  // Serving the queue while waiting matters: a worker blocked in Synchronize would otherwise never
  // finish. A thread that was never started skips the wait.
  ~LambdaThread() override {
    // Wait here, while the body can still be called, rather than in the base destructor.
    if (Started() && !Finished()) {
      Terminate();
      while (!Finished()) CheckSynchronize(10);
    }
    if (destroyed_) *destroyed_ = true;
  }
  using TThread::Queue;
  using TThread::SetReturnValue;
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  Body body_;
  std::atomic<bool>* destroyed_;
};

// Serves the queue until pred holds or the time is up.
bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 3000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    CheckSynchronize(10);
  }
  return true;
}

TEST(Thread, SynchronizeRunsOnTheMainThreadInOrderAndWaits) {
  std::vector<int> order;  // touched only on the main thread
  std::vector<size_t> seen_by_worker;
  LambdaThread t(false, [&](LambdaThread& self) {
    for (int i = 1; i <= 3; ++i) {
      self.Synchronize([&, i] {
        EXPECT_TRUE(IsMainThread());
        order.push_back(i);
      });
      // Reading order from the worker is no race, since the main thread changes it only inside a
      // call this worker is waiting for.
      seen_by_worker.push_back(order.size());  // the call has run when Synchronize returns
    }
    self.SetReturnValue(42);
  });
  EXPECT_EQ(t.WaitFor(), 42);  // on the main thread: serves the calls, so no deadlock
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(seen_by_worker, (std::vector<size_t>{1, 2, 3}));
}

TEST(Thread, SynchronizedExceptionIsRaisedInTheCallingThread) {
  std::string caught;
  LambdaThread t(false, [&](LambdaThread& self) {
    try {
      // The exception is thrown on the main thread, carried back and raised again here. As it is
      // caught inside the body, it does not become the fatal exception.
      self.Synchronize([] { throw EConvertError("from the main thread"); });
    } catch (const EConvertError& e) {  // the class library's exception keeps its class
      caught = e.Message();
    }
  });
  t.WaitFor();
  EXPECT_EQ(caught, "from the main thread");
  EXPECT_FALSE(t.FatalException());
}

TEST(Thread, ExecuteExceptionBecomesTheFatalException) {
  LambdaThread t(false, [](LambdaThread&) { throw std::logic_error("broken"); });
  // WaitFor returns normally even though the body threw. The exception is only stored, and the
  // caller has to ask for it.
  t.WaitFor();
  ASSERT_TRUE(t.FatalException());
  EXPECT_THROW(std::rethrow_exception(t.FatalException()), std::logic_error);
}

TEST(Thread, SuspendedThreadRunsOnlyOnceStarted) {
  std::atomic<int> runs{0};
  {
    // Goes out of scope without a start, which must neither run the body nor hang.
    LambdaThread never(true, [&](LambdaThread&) { ++runs; });
    EXPECT_FALSE(never.Started());
    EXPECT_EQ(never.WaitFor(), 0);  // not started: nothing to wait for
  }
  EXPECT_EQ(runs, 0) << "a thread destroyed before it started never runs";

  LambdaThread t(true, [&](LambdaThread&) { ++runs; });
  // Gives a thread that wrongly started some time to show itself in runs.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs, 0);
  t.Resume();
  t.Start();  // a second start does nothing
  t.WaitFor();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(t.Finished());
}

// Kept outside the class because the worker may still count while the derived part of Looper is
// already gone.
std::atomic<int> looper_ticks{0};

// Uses nothing of its own, so that the base destructor may be the one that ends it.
struct Looper : TThread {
  // The base is given true and Start comes from this constructor's body, when the virtual Execute
  // already leads to Looper.
  Looper() : TThread(true) { Start(); }
  void Execute() override {
    while (!Terminated()) Synchronize([] { ++looper_ticks; });
  }
};

TEST(Thread, DestructorTerminatesAndJoinsWhileServingSynchronize) {
  auto* t = new Looper;
  // Waits for real traffic, so that the deletion meets a thread in the middle of its loop.
  ASSERT_TRUE(pump_until([&] { return looper_ticks > 5; }));
  delete t;  // the worker is blocked in Synchronize half the time: the destructor must serve it
  int after = looper_ticks;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(looper_ticks, after) << "nothing runs after the destructor returned";
}

TEST(Thread, QueueDoesNotWaitAndCanBeCancelled) {
  std::vector<std::string> ran;
  std::atomic<bool> queued{false};
  LambdaThread t(false, [&](LambdaThread& self) {
    self.Queue([&] { ran.push_back("first"); });
    self.Queue([&] { ran.push_back("second"); });
    queued = true;
  });
  while (!queued) std::this_thread::sleep_for(1ms);  // no pumping: Queue must not block the worker
  t.WaitFor();
  CheckSynchronize();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));

  ran.clear();
  LambdaThread u(false, [&](LambdaThread& self) { self.Queue([&] { ran.push_back("late"); }); });
  while (!u.Finished()) std::this_thread::sleep_for(1ms);
  // The thread was awaited by sleeping, because WaitFor would have run the call before it could be
  // removed. Removal goes by the thread that posted the call.
  TThread::RemoveQueuedEvents(&u);
  CheckSynchronize();
  EXPECT_TRUE(ran.empty()) << "a cancelled call must not run";
}

TEST(Thread, QueuedExceptionLeavesCheckSynchronizeAndKeepsTheRest) {
  std::vector<int> ran;
  LambdaThread t(false, [&](LambdaThread& self) {
    self.Queue([] { throw std::runtime_error("queued"); });
    self.Queue([&] { ran.push_back(2); });
  });
  while (!t.Finished()) std::this_thread::sleep_for(1ms);
  // The exception ends this pass before the second call. That call stays queued, and the next pass
  // runs it and returns true.
  EXPECT_THROW(CheckSynchronize(), std::runtime_error);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST(Thread, WaitForRaisesAQueuedExceptionAfterTheThreadEnded) {
  LambdaThread t(false, [&](LambdaThread& self) {
    self.Queue([] { throw std::runtime_error("queued"); });
    // Keeps the thread alive beyond the queued call, so WaitFor meets the exception early and must
    // still hold it back until the thread has ended.
    std::this_thread::sleep_for(20ms);
  });
  EXPECT_THROW(t.WaitFor(), std::runtime_error);
  EXPECT_TRUE(t.Finished());
}

TEST(Thread, FreeOnTerminateFreesTheObject) {
  std::atomic<bool> destroyed{false};
  std::atomic<bool> go{false};
  // Created suspended so that the flag is set before the body can run. After go becomes true the
  // object may vanish at any moment, and the test watches only the outside flag.
  auto* t = new LambdaThread(
      true,
      [&](LambdaThread&) {
        while (!go) std::this_thread::sleep_for(1ms);
      },
      &destroyed);
  t->SetFreeOnTerminate(true);
  t->Start();
  go = true;
  ASSERT_TRUE(pump_until([&] { return destroyed.load(); }));
}

TEST(Thread, FreeOnTerminateSetAfterTheRunFreesFromTheMainLoop) {
  std::atomic<bool> destroyed{false};
  auto* t = new LambdaThread(
      false, [](LambdaThread&) {}, &destroyed);
  while (!t->Finished()) std::this_thread::sleep_for(1ms);
  // The run is already over, so setting the flag has to arrange the release itself. It is left to
  // the main loop, which is why destroyed is still false below.
  t->SetFreeOnTerminate(true);
  t->Terminate();  // still safe: the object lives until the main loop runs
  EXPECT_FALSE(destroyed);
  ASSERT_TRUE(pump_until([&] { return destroyed.load(); }));
}

TEST(Thread, WaitForFromAnotherThread) {
  std::atomic<bool> go{false};
  LambdaThread t(false, [&](LambdaThread& self) {
    while (!go) std::this_thread::sleep_for(1ms);
    self.SetReturnValue(7);
  });
  int result = 0;
  // The main thread sits in join and serves no queue, so the body must not use Synchronize here.
  // The join also makes result readable afterwards.
  std::thread waiter([&] { result = t.WaitFor(); });
  go = true;
  waiter.join();
  EXPECT_EQ(result, 7);
}

TEST(Thread, CannotStartFromTheBaseConstructor) {
  struct Eager : TThread {
    Eager() : TThread(false) {}
    void Execute() override {}
  };
  // With false the base would start the thread before the derived object exists, so the
  // constructor refuses.
  EXPECT_THROW(Eager(), EThread);
}

TEST(Thread, CallsFromTheMainThreadRunAtOnce) {
  int n = 0;
  // No thread object is needed from the main thread. Queue also runs its call directly, so nothing
  // is left pending for CheckSynchronize.
  TThread::Synchronize(nullptr, [&] { ++n; });
  TThread::Queue(nullptr, [&] { ++n; });
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(CheckSynchronize());
}

TEST(Thread, WakeHookRunsOnEveryPost) {
  std::atomic<int> wakes{0};
  // The counter is atomic because posts come from the worker. The earlier hook is put back at the
  // end, as this one refers to a local variable.
  auto previous = SetWakeMainThreadHook([&] { ++wakes; });
  LambdaThread t(false, [](LambdaThread& self) {
    self.Queue([] {});
    self.Synchronize([] {});
  });
  t.WaitFor();
  // One post from Queue and one from Synchronize make two.
  EXPECT_EQ(wakes, 2);
  SetWakeMainThreadHook(previous);
}

}  // namespace
