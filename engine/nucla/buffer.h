// A shared copy-on-write byte buffer.
//
// Copying a PBuffer shares its bytes (one counted block: the count and the bytes in one allocation).
// Every writer calls unshare() first, which gives this buffer its own bytes when they are shared or were
// never allocated; reads never copy. A buffer may have a size and no bytes yet: data() is then null and
// the first unshare() allocates them zero-filled. PTBuffer<T> is the same buffer seen as an array of T.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "nucla/refcount.h"

namespace nucla {

class PBuffer {
 public:
  // The counted header; the bytes follow it in the same allocation.
  class buf : public PTRefCountImp<PInterlockedCounter> {
   public:
    // Zero-filled bytes.
    static buf* create(uint32_t size) {
      void* mem = ::operator new(header_size + std::size_t(size));
      buf* b = ::new (mem) buf;
      std::memset(b->bytes(), 0, size);
      return b;
    }
    unsigned char* bytes() noexcept { return reinterpret_cast<unsigned char*>(this) + header_size; }

    // Unsized: the allocation is larger than the class, so the sized form would name the wrong size.
    static void operator delete(void* p) noexcept { ::operator delete(p); }

   private:
    buf() = default;
    static constexpr std::size_t header_size =
        (sizeof(PTRefCountImp<PInterlockedCounter>) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
        alignof(std::max_align_t);
  };

  PBuffer() noexcept = default;
  // `size` bytes, not allocated until the first write.
  explicit PBuffer(uint32_t size) noexcept : size_(size) {}
  // `size` bytes copied from `data`.
  PBuffer(const void* data, uint32_t size) : size_(size) {
    if (size) {
      buf_ = buf::create(size);
      std::memcpy(buf_->bytes(), data, size);
    }
  }

  uint32_t size() const noexcept { return size_; }
  // The bytes for reading; null when none were allocated yet.
  const unsigned char* data() const noexcept { return buf_ ? buf_->bytes() : nullptr; }
  // True when another buffer holds the same bytes.
  bool shared() const noexcept { return buf_.use_count() > 1; }

  // Makes the bytes this buffer's own and returns them for writing.
  unsigned char* unshare() {
    if (size_ && (!buf_ || buf_.use_count() != 1)) {
      PTDirectSmartPtr<buf> fresh(buf::create(size_));
      if (buf_) std::memcpy(fresh->bytes(), buf_->bytes(), size_);
      buf_ = fresh;
    }
    return buf_ ? buf_->bytes() : nullptr;
  }

  // Changes the size, keeping the leading bytes; new bytes are zero.
  void resize(uint32_t size) {
    if (size == size_) return;
    PTDirectSmartPtr<buf> fresh;
    if (size) {
      fresh = buf::create(size);
      if (buf_) std::memcpy(fresh->bytes(), buf_->bytes(), size < size_ ? size : size_);
    }
    buf_ = fresh;
    size_ = size;
  }

 private:
  uint32_t size_ = 0;
  PTDirectSmartPtr<buf> buf_;
};

// The buffer as an array of T; the size stays in bytes.
template <class T, class Buffer = PBuffer>
class PTBuffer : public Buffer {
 public:
  using Buffer::Buffer;
  PTBuffer() noexcept = default;

  // Number of whole T in the buffer.
  uint32_t count() const noexcept { return this->size() / sizeof(T); }
  const T* data() const noexcept { return reinterpret_cast<const T*>(Buffer::data()); }
  T* unshare() { return reinterpret_cast<T*>(Buffer::unshare()); }
  // REQUIRES: the bytes are allocated and i < count().
  const T& operator[](uint32_t i) const noexcept { return data()[i]; }
};

}  // namespace nucla
