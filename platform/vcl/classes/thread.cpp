#include "vcl/classes/thread.h"

#include <chrono>
#include <deque>
#include <memory>

namespace vcl {
namespace {

const std::thread::id main_thread_id = std::this_thread::get_id();

struct Call {
  TThreadMethod method;
  const TThread* owner = nullptr;
  bool synchronous = false;
  bool done = false;  // synchronous calls: set under the queue's lock once the call has run
  std::exception_ptr error;
};

// One queue per process. It is never destroyed: threads still running at exit may post to it.
struct MainQueue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::condition_variable completed;
  std::deque<std::shared_ptr<Call>> calls;
  bool woken = false;
  std::function<void()> hook;
};

MainQueue& main_queue() {
  static MainQueue* queue = new MainQueue;
  return *queue;
}

void post(std::shared_ptr<Call> call) {
  MainQueue& q = main_queue();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.calls.push_back(std::move(call));
    hook = q.hook;
  }
  q.arrived.notify_all();
  if (hook) hook();
}

// Runs queued calls in order. With synchronous_only, queued (asynchronous) calls stay where they
// are: the thread destructor serves only the calls its thread is blocked on.
bool run_calls(std::unique_lock<std::mutex>& lock, bool synchronous_only) {
  MainQueue& q = main_queue();
  bool ran = false;
  for (auto it = q.calls.begin(); it != q.calls.end();) {
    if (synchronous_only && !(*it)->synchronous) {
      ++it;
      continue;
    }
    std::shared_ptr<Call> call = *it;
    q.calls.erase(it);
    lock.unlock();
    ran = true;
    if (call->synchronous) {
      try {
        call->method();
      } catch (...) {
        call->error = std::current_exception();
      }
      lock.lock();
      call->done = true;
      q.completed.notify_all();
    } else {
      call->method();  // an exception leaves with the lock released; the rest stays queued
      lock.lock();
    }
    it = q.calls.begin();
  }
  return ran;
}

bool serve(int timeout_ms, bool synchronous_only) {
  if (!IsMainThread()) return false;
  MainQueue& q = main_queue();
  std::unique_lock<std::mutex> lock(q.mutex);
  if (q.calls.empty() && timeout_ms > 0)
    q.arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !q.calls.empty() || q.woken; });
  q.woken = false;
  return run_calls(lock, synchronous_only);
}

constexpr int wait_slice_ms = 50;  // a safety net only: the end of a thread wakes the main thread

}  // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == main_thread_id;
}
std::thread::id MainThreadID() {
  return main_thread_id;
}

bool CheckSynchronize(int timeout_ms) {
  return serve(timeout_ms, false);
}

void WakeMainThread() {
  MainQueue& q = main_queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.woken = true;
  }
  q.arrived.notify_all();
}

std::function<void()> SetWakeMainThreadHook(std::function<void()> hook) {
  MainQueue& q = main_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  std::swap(q.hook, hook);
  return hook;
}

void TThread::Synchronize(TThread* thread, TThreadMethod method) {
  if (IsMainThread()) {
    method();
    return;
  }
  auto call = std::make_shared<Call>();
  call->method = std::move(method);
  call->owner = thread;
  call->synchronous = true;
  post(call);
  MainQueue& q = main_queue();
  {
    std::unique_lock<std::mutex> lock(q.mutex);
    q.completed.wait(lock, [&] { return call->done; });
  }
  if (call->error) std::rethrow_exception(call->error);
}

void TThread::Queue(TThread* thread, TThreadMethod method) {
  if (IsMainThread()) {
    method();
    return;
  }
  auto call = std::make_shared<Call>();
  call->method = std::move(method);
  call->owner = thread;
  post(std::move(call));
}

void TThread::RemoveQueuedEvents(TThread* thread) {
  if (!thread) return;
  MainQueue& q = main_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  std::erase_if(q.calls, [&](const std::shared_ptr<Call>& c) { return !c->synchronous && c->owner == thread; });
}

TThread::TThread(bool CreateSuspended) {
  if (!CreateSuspended)
    throw EThread("A thread cannot start in its base constructor: create it suspended and call Start");
}

TThread::~TThread() {
  bool started;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    started = started_;
    if (started_ && !finished_) Terminate();
  }
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // freeing itself at the end of its run
  } else if (started) {
    std::unique_lock<std::mutex> lock(state_mutex_);
    while (!finished_) {
      if (IsMainThread()) {
        lock.unlock();
        serve(wait_slice_ms, true);
        lock.lock();
      } else {
        finished_cv_.wait(lock);
      }
    }
    lock.unlock();
    Join();
  }
  RemoveQueuedEvents(this);
}

void TThread::Start() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (started_) return;
  started_ = true;
  // Run waits for this lock, so thread_ is assigned before the thread can free the object.
  thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  { std::lock_guard<std::mutex> lock(state_mutex_); }
  try {
    Execute();
  } catch (...) {
    fatal_exception_ = std::current_exception();
  }
  bool free_now;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    finished_ = true;
    free_now = free_on_terminate_;
    if (free_now) freeing_ = true;
  }
  finished_cv_.notify_all();
  WakeMainThread();
  if (free_now) delete this;
}

bool TThread::Started() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return started_;
}

bool TThread::Finished() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return finished_;
}

bool TThread::FreeOnTerminate() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return free_on_terminate_;
}

void TThread::SetFreeOnTerminate(bool value) {
  bool free_later = false;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    free_on_terminate_ = value;
    if (value && finished_ && !freeing_) free_later = freeing_ = true;
  }
  // The run has ended without freeing the object: the main loop frees it, so that the caller may
  // still finish what it was doing with it (for example Terminate).
  if (free_later) {
    auto call = std::make_shared<Call>();
    call->method = [this] { delete this; };
    post(std::move(call));
  }
}

std::thread::id TThread::ThreadID() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return thread_.get_id();
}

int TThread::WaitFor() {
  std::exception_ptr queued_error;
  std::unique_lock<std::mutex> lock(state_mutex_);
  if (!started_) return return_value_;
  while (!finished_) {
    if (IsMainThread()) {
      lock.unlock();
      try {
        serve(wait_slice_ms, false);
      } catch (...) {
        if (!queued_error) queued_error = std::current_exception();
      }
      lock.lock();
    } else {
      finished_cv_.wait(lock);
    }
  }
  lock.unlock();
  Join();
  if (queued_error) std::rethrow_exception(queued_error);
  return return_value_;
}

void TThread::Join() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace vcl
