// Intrusive and indirect reference counting.
//
// A shared object derives from PTRefCountImp<PInterlockedCounter>: it is born with count 0, every counted
// pointer that holds it adds one, and the release that brings the count back to 0 deletes it through its
// virtual destructor (unless keep_alive() says otherwise or a subclass overrides release_instance()).
// PTDirectSmartPtr<T> holds such objects; PTIndirectSmartPtr<T> gives the same sharing to a T without a count
// of its own by putting the count in a separately allocated node.
//
// Counts change only through atomic operations, so one object may be held and dropped on several threads;
// one pointer object must not be assigned on two threads at once. Nothing here throws except the node
// allocation of PTIndirectSmartPtr.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace nucla {

// A signed 32-bit count changed only by locked instructions.
class PInterlockedCounter {
 public:
  PInterlockedCounter() noexcept = default;
  PInterlockedCounter(const PInterlockedCounter&) = delete;
  PInterlockedCounter& operator=(const PInterlockedCounter&) = delete;

  // Both return the new value.
  int32_t increment() noexcept { return value_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // acq_rel: the thread that deletes the object must see every write made by threads that released earlier.
  int32_t decrement() noexcept { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  int32_t get() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> value_{0};
};

// The primary base of every counted class.
class PRefBase {
 public:
  virtual ~PRefBase() = default;
  // Asked before the object is deleted by its last release; nothing in the system answers true.
  virtual bool keep_alive() const noexcept { return false; }
  virtual int32_t refcount() const noexcept { return 0; }
};

// The counter part of a counted object: the count plus hooks called when it reaches 0.
template <class Counter>
class PTActiveInstCounter {
 public:
  PTActiveInstCounter() noexcept = default;
  // A copy of a counted object is a new object: it starts unheld, and assignment leaves the count alone.
  PTActiveInstCounter(const PTActiveInstCounter&) noexcept {}
  PTActiveInstCounter& operator=(const PTActiveInstCounter&) noexcept { return *this; }
  virtual ~PTActiveInstCounter() = default;

  virtual uintptr_t on_increment_to_zero(uintptr_t arg) = 0;
  virtual uintptr_t on_decrement_to_zero(uintptr_t arg) = 0;

  void acquire() noexcept {
    if (count_.increment() == 0) on_increment_to_zero(0);
  }
  void release() noexcept {
    if (count_.decrement() == 0) on_decrement_to_zero(0);
  }
  const Counter& counter() const noexcept { return count_; }

 protected:
  Counter count_;
};

// The base of every shared object of the engine.
template <class Counter>
class PTRefCountImp : public PRefBase, public PTActiveInstCounter<Counter> {
 public:
  int32_t refcount() const noexcept override { return this->count_.get(); }

  // Called by the release that brings the count to 0. Overridable: a static object may refuse to die, and
  // an object may need a lock around its destruction.
  virtual uintptr_t release_instance(uintptr_t arg) noexcept {
    if (!keep_alive()) delete_instance();
    return arg;
  }
  virtual uintptr_t acquire_instance(uintptr_t arg) noexcept { return arg; }

  uintptr_t on_increment_to_zero(uintptr_t arg) override { return acquire_instance(arg); }
  uintptr_t on_decrement_to_zero(uintptr_t arg) override { return release_instance(arg); }

 protected:
  void delete_instance() noexcept { delete this; }
};

using PRefCounted = PTRefCountImp<PInterlockedCounter>;

// Reference policy for a T that carries its own count (T derives, possibly virtually, from Base).
template <class T, class Base = PTRefCountImp<PInterlockedCounter>>
struct PTDirectObjRef {
  using element_type = T;
  using stored_type = T*;
  static void acquire(stored_type p) noexcept {
    if (p) static_cast<Base*>(p)->acquire();
  }
  static void release(stored_type p) noexcept {
    if (p) static_cast<Base*>(p)->release();
  }
  static T* object(stored_type p) noexcept { return p; }
  static int32_t count(stored_type p) noexcept { return p ? static_cast<const Base*>(p)->refcount() : 0; }
};

// Reference policy for a T without a count: a separate node holds the count and owns the T.
template <class T, class Counter = PInterlockedCounter>
struct PTIndirectObjRef {
  class RefCount : public PTRefCountImp<Counter> {
   public:
    explicit RefCount(T* object) noexcept : object_(object) {}
    ~RefCount() override { delete object_; }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;
    T* object() const noexcept { return object_; }

   private:
    T* object_;
  };

  using element_type = T;
  using stored_type = RefCount*;
  static void acquire(stored_type p) noexcept {
    if (p) p->acquire();
  }
  static void release(stored_type p) noexcept {
    if (p) p->release();
  }
  static T* object(stored_type p) noexcept { return p ? p->object() : nullptr; }
  static int32_t count(stored_type p) noexcept { return p ? p->refcount() : 0; }
};

// The common part of the counted pointers: one word, the held object or node (null allowed).
template <class Ref>
class PTSPBase {
 public:
  using element_type = typename Ref::element_type;
  using stored_type = typename Ref::stored_type;

  PTSPBase() noexcept = default;
  explicit PTSPBase(stored_type p) noexcept : p_(p) { Ref::acquire(p_); }
  PTSPBase(const PTSPBase& other) noexcept : p_(other.p_) { Ref::acquire(p_); }
  PTSPBase(PTSPBase&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~PTSPBase() { release(); }

  PTSPBase& operator=(const PTSPBase& other) noexcept {
    assign(other.p_);
    return *this;
  }
  PTSPBase& operator=(PTSPBase&& other) noexcept {
    if (this != &other) {
      stored_type old = std::exchange(p_, std::exchange(other.p_, nullptr));
      Ref::release(old);
    }
    return *this;
  }

  // Drops the held object; the holder is already empty when the object's destructor runs.
  void release() noexcept { Ref::release(std::exchange(p_, nullptr)); }

  element_type* get() const noexcept { return Ref::object(p_); }
  element_type* operator->() const noexcept { return get(); }
  element_type& operator*() const noexcept { return *get(); }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // The number of counted pointers that share the held object (0 when empty).
  int32_t use_count() const noexcept { return Ref::count(p_); }
  void swap(PTSPBase& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const PTSPBase& a, const PTSPBase& b) noexcept { return a.p_ == b.p_; }

 protected:
  // Acquire the new one, store it, then release the old one: the old object's destructor may reach back into
  // this pointer, and must find the new value there.
  void assign(stored_type p) noexcept {
    if (p == p_) return;
    Ref::acquire(p);
    stored_type old = std::exchange(p_, p);
    Ref::release(old);
  }
  stored_type stored() const noexcept { return p_; }

 private:
  stored_type p_ = nullptr;
};

// Counted pointer to an object that carries its own count.
template <class T>
class PTDirectSmartPtr : public PTSPBase<PTDirectObjRef<T>> {
  using Base = PTSPBase<PTDirectObjRef<T>>;

 public:
  PTDirectSmartPtr() noexcept = default;
  PTDirectSmartPtr(std::nullptr_t) noexcept {}
  PTDirectSmartPtr(T* p) noexcept : Base(p) {}
  // Converts from a pointer to a derived class.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  PTDirectSmartPtr(const PTDirectSmartPtr<U>& other) noexcept : Base(static_cast<T*>(other.get())) {}

  PTDirectSmartPtr& operator=(T* p) noexcept {
    this->assign(p);
    return *this;
  }
  void reset(T* p = nullptr) noexcept { this->assign(p); }

  friend bool operator==(const PTDirectSmartPtr& a, const T* b) noexcept { return a.get() == b; }
};

// Counted pointer to an object without a count of its own; copies share one count node.
template <class T>
class PTIndirectSmartPtr : public PTSPBase<PTIndirectObjRef<T>> {
  using Ref = PTIndirectObjRef<T>;
  using Base = PTSPBase<Ref>;

 public:
  PTIndirectSmartPtr() noexcept = default;
  PTIndirectSmartPtr(std::nullptr_t) noexcept {}
  // Takes ownership of p; p is deleted when the count node cannot be allocated.
  explicit PTIndirectSmartPtr(T* p) : Base(make_node(p)) {}

  // A pointer to the object already held changes nothing; otherwise p gets a node of its own.
  void reset(T* p = nullptr) {
    if (p == this->get()) return;
    this->assign(make_node(p));
  }
  PTIndirectSmartPtr& operator=(T* p) {
    reset(p);
    return *this;
  }

 private:
  static typename Ref::RefCount* make_node(T* p) {
    if (!p) return nullptr;
    try {
      return new typename Ref::RefCount(p);
    } catch (...) {
      delete p;
      throw;
    }
  }
};

}  // namespace nucla
