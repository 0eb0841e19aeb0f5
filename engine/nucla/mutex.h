// Locks and scope guards.
//
// PThreadMutex is a recursive lock: the owning thread may acquire it again, and must release it as often.
// PVoidMutex has the same interface and locks nothing; single-threaded tables and singletons take it.
// A guard acquires the mutex it is given and releases it when it goes out of scope (nothing when given none).
#pragma once

#include <mutex>

namespace nucla {

class PThreadMutex {
 public:
  PThreadMutex() = default;
  PThreadMutex(const PThreadMutex&) = delete;
  PThreadMutex& operator=(const PThreadMutex&) = delete;

  void acquire() { mutex_.lock(); }
  bool try_acquire() { return mutex_.try_lock(); }
  // REQUIRES: held by the calling thread.
  void release() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class PVoidMutex {
 public:
  void acquire() noexcept {}
  bool try_acquire() noexcept { return true; }
  void release() noexcept {}
};

// Holds a pointer to the mutex it locked (null when none).
template <class M>
class PTSafeGuard {
 public:
  explicit PTSafeGuard(M* mutex) : mutex_(mutex) {
    if (mutex_) mutex_->acquire();
  }
  explicit PTSafeGuard(M& mutex) : PTSafeGuard(&mutex) {}
  PTSafeGuard(const PTSafeGuard&) = delete;
  PTSafeGuard& operator=(const PTSafeGuard&) = delete;
  ~PTSafeGuard() { unlock(); }

  // Releases early; the destructor then does nothing.
  void unlock() {
    if (M* m = mutex_) {
      mutex_ = nullptr;
      m->release();
    }
  }
  M* mutex() const noexcept { return mutex_; }

 private:
  M* mutex_;
};

template <class M>
class PTGuard : public PTSafeGuard<M> {
 public:
  using PTSafeGuard<M>::PTSafeGuard;
};

template <class M>
class PTRGuard : public PTSafeGuard<M> {
 public:
  using PTSafeGuard<M>::PTSafeGuard;
};

}  // namespace nucla
