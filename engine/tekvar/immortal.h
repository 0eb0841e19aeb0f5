// Storage for a process-wide object whose destructor never runs (internal to the library).
#pragma once

#include <new>
#include <utility>

namespace tekvar {

// Type representations and handles may be released after every static destructor has run at exit; the
// objects they point at (descriptors, the void type, the null field) therefore must never be destroyed.
template <class T>
class immortal {
 public:
  template <class... Args>
  explicit immortal(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  immortal(const immortal&) = delete;
  immortal& operator=(const immortal&) = delete;
  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* get() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace tekvar
