// Single-owner holders and the value saver.
//
// Each holder owns what it holds and frees it on reset and destruction; it is one pointer or handle wide.
// The holder always forgets the old value before freeing it, so code reached from the destructor being run
// never finds the dying object through the holder. Resetting a holder to the value it already holds keeps it.
// Holders move but do not copy; release() gives ownership up without freeing.
#pragma once

#include <cstdlib>
#include <utility>

#include <unistd.h>
#include <zlib.h>

namespace nucla {

// Freeing policies of PTSafePtr.
struct ScalarPtr {
  template <class T>
  static void free(T* p) noexcept {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): refuses an incomplete type, whose delete would skip its destructor
    static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
    delete p;
  }
};
struct VectorPtr {
  template <class T>
  static void free(T* p) noexcept {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): refuses an incomplete type, whose delete would skip its destructor
    static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
    delete[] p;
  }
};
struct MallocPtr {
  template <class T>
  static void free(T* p) noexcept {
    std::free(const_cast<void*>(static_cast<const void*>(p)));
  }
};

// Owns one object (ScalarPtr: new/delete) or one array (VectorPtr: new[]/delete[]).
template <class T, class Free = ScalarPtr>
class PTSafePtr {
 public:
  PTSafePtr() noexcept = default;
  explicit PTSafePtr(T* p) noexcept : p_(p) {}
  PTSafePtr(PTSafePtr&& other) noexcept : p_(other.release()) {}
  PTSafePtr& operator=(PTSafePtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  PTSafePtr(const PTSafePtr&) = delete;
  PTSafePtr& operator=(const PTSafePtr&) = delete;
  ~PTSafePtr() { reset(); }

  void reset(T* p = nullptr) noexcept {
    if (p == p_) return;
    T* old = std::exchange(p_, p);
    if (old) Free::free(old);
  }
  PTSafePtr& operator=(T* p) noexcept {
    reset(p);
    return *this;
  }
  [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  T& operator[](std::size_t i) const noexcept { return p_[i]; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// An array from new[], freed with delete[].
template <class T>
class PTVSafePtr : public PTSafePtr<T, VectorPtr> {
 public:
  using PTSafePtr<T, VectorPtr>::PTSafePtr;
  using PTSafePtr<T, VectorPtr>::operator=;
};

// An array of T from new[]; every element's destructor runs when it is freed.
template <class T>
class PTSimpleVector : public PTSafePtr<T, VectorPtr> {
 public:
  using PTSafePtr<T, VectorPtr>::PTSafePtr;
  using PTSafePtr<T, VectorPtr>::operator=;
  // n value-initialised elements.
  static PTSimpleVector allocate(std::size_t n) { return PTSimpleVector(new T[n]()); }
};

// A block from the C heap, freed with free().
template <class T>
class PTMallocPtr : public PTSafePtr<T, MallocPtr> {
 public:
  using PTSafePtr<T, MallocPtr>::PTSafePtr;
  using PTSafePtr<T, MallocPtr>::operator=;
};

// The gzip stream handle of the cube file writer and reader.
using GZFileHandle = gzFile;

// What "no handle" is for a handle type and how to close one.
template <class H>
struct PTHandleTraits;

template <>
struct PTHandleTraits<int> {
  static int none() noexcept { return -1; }
  static bool valid(int h) noexcept { return h >= 0; }
  // No retry on EINTR: on Linux the descriptor is gone either way.
  static int close(int h) noexcept { return ::close(h); }
};

template <>
struct PTHandleTraits<GZFileHandle> {
  static GZFileHandle none() noexcept { return nullptr; }
  static bool valid(GZFileHandle h) noexcept { return h != nullptr; }
  // gzclose flushes a writing stream; its result tells whether the data reached the file.
  static int close(GZFileHandle h) noexcept { return gzclose(h); }
};

// Owns an operating-system or library handle: a C runtime descriptor (negative = none) or a gzip stream.
template <class H, class Traits = PTHandleTraits<H>>
class PTSafeHandle {
 public:
  PTSafeHandle() noexcept = default;
  explicit PTSafeHandle(H h) noexcept : h_(h) {}
  PTSafeHandle(PTSafeHandle&& other) noexcept : h_(other.release()) {}
  PTSafeHandle& operator=(PTSafeHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  PTSafeHandle(const PTSafeHandle&) = delete;
  PTSafeHandle& operator=(const PTSafeHandle&) = delete;
  ~PTSafeHandle() { close(); }

  void reset(H h = Traits::none()) noexcept {
    if (h == h_) return;
    H old = std::exchange(h_, h);
    if (Traits::valid(old)) Traits::close(old);
  }
  // Closes the held handle now and answers the close result (0 when nothing was held).
  int close() noexcept {
    H old = std::exchange(h_, Traits::none());
    return Traits::valid(old) ? Traits::close(old) : 0;
  }
  [[nodiscard]] H release() noexcept { return std::exchange(h_, Traits::none()); }

  H get() const noexcept { return h_; }
  bool valid() const noexcept { return Traits::valid(h_); }

 private:
  H h_ = Traits::none();
};

// Saves a variable on construction and writes the saved value back on destruction (also when an exception
// leaves the scope), unless the restore flag was cleared. Used as a re-entry and recursion guard.
template <class T>
class vsaver {
 public:
  explicit vsaver(T& var) : saved_(var), var_(&var) {}
  vsaver(T& var, T new_value) : saved_(var), var_(&var) { var = std::move(new_value); }
  vsaver(const vsaver&) = delete;
  vsaver& operator=(const vsaver&) = delete;
  ~vsaver() {
    if (restore_) *var_ = std::move(saved_);
  }

  const T& saved() const noexcept { return saved_; }
  void set_restore(bool restore) noexcept { restore_ = restore; }
  bool restore() const noexcept { return restore_; }

 private:
  T saved_;
  T* var_;
  bool restore_ = true;
};

}  // namespace nucla
