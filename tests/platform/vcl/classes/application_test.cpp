#include "vcl/classes/application.h"

#include "vcl/classes/syncobjs.h"
#include "vcl/classes/thread.h"
#include "vcl/classes/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vcl;

class Worker : public TThread {
 public:
  explicit Worker(std::function<void(Worker&)> body) : TThread(true), body_(std::move(body)) { Start(); }
  ~Worker() override {
    // body_ must outlive the run. Wait without serving the queue: these workers never synchronise
    // when they are destroyed, and a cancelled hand-over must stay unrun.
    Terminate();
    while (!Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  using TThread::Queue;
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(Worker&)> body_;
};

TEST(Application, RunServesWorkersAndTimersUntilTerminated) {
  std::vector<std::string> log;  // main thread only
  TTimer timer(nullptr);
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    log.push_back("timer");
    timer.SetEnabled(false);
  });
  Worker w([&](Worker& self) {
    self.Synchronize([&] { log.push_back("sync"); });
    self.Queue([&] { log.push_back("queued"); });
    self.Synchronize([&] { Application->Terminate(); });
  });
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  auto sync = std::find(log.begin(), log.end(), "sync");
  auto queued = std::find(log.begin(), log.end(), "queued");
  ASSERT_NE(queued, log.end());
  EXPECT_LT(sync, queued) << "calls of one thread run in the order posted";
  // Run ended; the timer may not have been due yet. Restore the loop for the other tests.
  Application->RunUntil([&] { return std::find(log.begin(), log.end(), "timer") != log.end(); }, 3000);
  EXPECT_NE(std::find(log.begin(), log.end(), "timer"), log.end());
}

// The loading pattern: the worker decides under a lock the main thread also takes, and hands over with
// Queue after leaving it; the main thread can stop it at any moment without a wait cycle, and a
// cancelled hand-over never runs.
TEST(Application, StopUnderTheWorkersLockNeverDeadlocks) {
  for (int round = 0; round < 50; ++round) {
    TCriticalSection lock;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> decided{false};
    bool handed_over = false;
    auto* w = new Worker([&](Worker& self) {
      {
        std::lock_guard<TCriticalSection> hold(lock);
        decided = !cancelled;
      }
      if (decided) self.Queue([&] { handed_over = true; });
    });
    if (round % 2) Application->ProcessMessages();
    {
      std::lock_guard<TCriticalSection> hold(lock);  // Stop: the main thread takes the same lock
      cancelled = true;
    }
    TThread::RemoveQueuedEvents(w);
    bool at_stop = handed_over;
    delete w;  // also drops a hand-over posted between the stop and the end of the run
    Application->ProcessMessages();
    EXPECT_EQ(handed_over, at_stop) << "no hand-over runs after the stop";
    if (!decided) {
      EXPECT_FALSE(handed_over);
    }
  }
}

}  // namespace
