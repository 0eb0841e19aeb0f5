// Process-wide singletons created on first use.
//
// PTSingleton<T>::instance() makes the payload on its first call (through the Creator) and returns the same
// payload ever after. Initialisation is thread-safe. In static_mode the singleton object is destroyed at
// program exit, in reverse order of creation among statics: its destructor unlinks it and drops the payload
// (a counted payload is released, any other is deleted). In immortal_mode nothing is ever destroyed, for
// payloads that exit-time code may still reach.
#pragma once

#include <new>
#include <type_traits>

#include "nucla/holders.h"
#include "nucla/mutex.h"
#include "nucla/refcount.h"

namespace nucla {

// An object on a cleanup list. Its links start pointing to itself (a list of one).
class PCleanupObject {
 public:
  PCleanupObject() noexcept : next_(this), previous_(this) {}
  PCleanupObject(const PCleanupObject&) = delete;
  PCleanupObject& operator=(const PCleanupObject&) = delete;
  virtual ~PCleanupObject() { unlink(); }

  // Deletes the object through its virtual destructor.
  // REQUIRES: the object was allocated with new.
  virtual void cleanup() { delete this; }

  // Links this object after `where`; it leaves any list it was on first.
  void link_after(PCleanupObject* where) noexcept {
    unlink();
    next_ = where->next_;
    previous_ = where;
    where->next_->previous_ = this;
    where->next_ = this;
  }
  void unlink() noexcept {
    next_->previous_ = previous_;
    previous_->next_ = next_;
    next_ = previous_ = this;
  }
  bool linked() const noexcept { return next_ != this; }
  PCleanupObject* next() const noexcept { return next_; }
  PCleanupObject* previous() const noexcept { return previous_; }

 private:
  PCleanupObject* next_;
  PCleanupObject* previous_;
};

class PSingletonBase : public PCleanupObject {
 public:
  enum mode { static_mode, immortal_mode };
};

template <PSingletonBase::mode Mode, int Longevity, class Mutex>
class PTSingletonStrategy : public PSingletonBase {
 public:
  static constexpr PSingletonBase::mode singleton_mode = Mode;
};

template <class T>
struct PTDefaultCreator {
  static T* create() { return new T(); }
};

template <class T, class Strategy = PTSingletonStrategy<PSingletonBase::static_mode, 0, PVoidMutex>,
          class Create = PTDefaultCreator<T>>
class PTSingleton : public Strategy {
 public:
  using Creator = Create;

  static T& instance() {
    if constexpr (Strategy::singleton_mode == PSingletonBase::immortal_mode) {
      // Placement into static storage that is never destroyed.
      alignas(PTSingleton) static unsigned char storage[sizeof(PTSingleton)];
      static PTSingleton* const object = ::new (static_cast<void*>(storage)) PTSingleton();
      return *object->payload_.get();
    } else {
      static PTSingleton object;
      return *object.payload_.get();
    }
  }

 private:
  static constexpr bool counted = std::is_base_of_v<PTRefCountImp<PInterlockedCounter>, T>;
  using Holder = std::conditional_t<counted, PTDirectSmartPtr<T>, PTSafePtr<T>>;

  PTSingleton() : payload_(Creator::create()) {}
  ~PTSingleton() override = default;

  Holder payload_;
};

}  // namespace nucla
