// Threads and the main thread's call queue.
//
// The main thread is the one that first loads this library (normally the program's main thread).
// Other threads hand work to it through one queue: Synchronize posts a call and waits until the
// main thread has run it (an exception it raises is raised again in the waiting thread); Queue
// posts a call and returns at once, and RemoveQueuedEvents cancels the queued calls of one owner
// before they run. The main thread runs the queue in CheckSynchronize, which the application's
// loop calls. A call made on the main thread runs immediately.
//
// A thread that must not block on a lock the main thread may hold while it waits in Synchronize
// should decide under its lock and Queue after leaving it: Queue never waits, and an owner that is
// going away cancels what it queued.
//
// TThread runs Execute on its own thread. It is always created suspended and starts with Start (or
// Resume), normally at the end of the most-derived constructor: a base constructor cannot start it
// safely, since Execute is virtual and the derived object is not complete yet.
// WaitFor called on the main thread keeps serving the queue, so a thread that synchronises can
// always finish. The destructor tells a running thread to terminate and waits for it (serving its
// Synchronize calls meanwhile); a thread never started never runs Execute. A subclass whose Execute
// uses the subclass's own members must end the thread in its own destructor (Terminate, WaitFor),
// since they are gone by the time the base destructor runs. Queued calls of a
// destroyed thread are dropped. With
// FreeOnTerminate the thread frees itself when Execute ends; set after Execute has already ended,
// it frees the object from the main thread's queue instead of leaking it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "vcl/classes/object.h"

namespace vcl {

VCL_EXCEPTION_CLASS(EThread, Exception);

using TThreadMethod = std::function<void()>;

// True on the main thread.
bool IsMainThread();
std::thread::id MainThreadID();

// REQUIRES: called on the main thread. Runs every call queued so far; when the queue is empty,
// first waits up to timeout_ms for one to arrive. True when a call ran. A queued call's exception
// leaves CheckSynchronize (the remaining calls stay queued); a synchronised call's goes to its caller.
bool CheckSynchronize(int timeout_ms = 0);

// Wakes a main thread waiting in CheckSynchronize (or in a loop built on it) without posting.
void WakeMainThread();

// Called after every post to the queue, from the posting thread: a GUI loop sets it to wake itself.
// Returns the previous hook.
std::function<void()> SetWakeMainThreadHook(std::function<void()> hook);

class TThread : public TObject {
  VCL_CLASS(TThread, TObject)
 public:
  // REQUIRES: CreateSuspended is true (false raises EThread; see above).
  explicit TThread(bool CreateSuspended);
  virtual ~TThread();

  // Starts a thread created suspended; does nothing when it has started already.
  void Start();
  void Resume() { Start(); }

  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Started() const;
  bool Finished() const;

  bool FreeOnTerminate() const;
  void SetFreeOnTerminate(bool value);

  // REQUIRES: FreeOnTerminate is false and the caller is not this thread.
  // Waits for Execute to end and returns ReturnValue (at once for a thread never started). On the
  // main thread it runs the queue meanwhile; the first exception of a queued call is raised again
  // once the thread has ended.
  int WaitFor();

  int ReturnValue() const { return return_value_; }
  // The exception that ended Execute, if any.
  std::exception_ptr FatalException() const { return fatal_exception_; }
  std::thread::id ThreadID() const;

  // Run on the main thread and wait; thread may be null (the call is then owned by nobody).
  static void Synchronize(TThread* thread, TThreadMethod method);
  // Post to the main thread without waiting.
  static void Queue(TThread* thread, TThreadMethod method);
  // Drop the queued (not the synchronised) calls whose owner is thread.
  static void RemoveQueuedEvents(TThread* thread);

 protected:
  virtual void Execute() = 0;
  void Synchronize(TThreadMethod method) { Synchronize(this, std::move(method)); }
  void Queue(TThreadMethod method) { Queue(this, std::move(method)); }
  void SetReturnValue(int value) { return_value_ = value; }

 private:
  void Run();
  void Join();

  mutable std::mutex state_mutex_;
  std::condition_variable finished_cv_;
  std::thread thread_;
  bool started_ = false;
  bool finished_ = false;
  bool free_on_terminate_ = false;
  bool freeing_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<int> return_value_{0};
  std::exception_ptr fatal_exception_;
};

}  // namespace vcl
