// TCriticalSection: a re-entrant lock, as the Windows critical section it stands for (the owning
// thread may enter again; it must leave as often as it entered). It is Lockable, so
// std::lock_guard<TCriticalSection> holds one for a scope.
#pragma once

#include <mutex>

#include "vcl/classes/object.h"

namespace vcl {

class TCriticalSection : public TObject {
  VCL_CLASS(TCriticalSection, TObject)
 public:
  TCriticalSection() = default;

  void Enter() { mutex_.lock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  // REQUIRES: the calling thread has entered.
  void Leave() { mutex_.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }

  // Lockable, so that std::lock_guard and std::unique_lock work on it.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace vcl
