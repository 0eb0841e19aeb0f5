// Raw streams over memory: a cube file held in a byte buffer (a download, a test fixture) is read through
// MemoryRawInput, and a file being written is collected in MemoryRawOutput. Both can tell and change their
// position, as the attributes section of a cube file needs.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "nucla/raw_stream.h"

namespace VXOLAP {

// Reads `size` bytes at `data`; the caller keeps them alive.
class MemoryRawInput : public nucla::raw_istream {
 public:
  MemoryRawInput(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  explicit MemoryRawInput(const std::vector<unsigned char>& bytes) : MemoryRawInput(bytes.data(), bytes.size()) {}

  int64_t seek(int64_t offset, int whence) override {
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(at_) : int64_t(size_);
    int64_t to = base + offset;
    if (to < 0 || to > int64_t(size_)) return -1;
    at_ = static_cast<std::size_t>(to);
    return to;
  }
  std::size_t position() const { return at_; }

 protected:
  std::size_t read_data(void* buffer, std::size_t n) override {
    std::size_t step = std::min(n, size_ - at_);
    if (step) std::memcpy(buffer, data_ + at_, step);
    at_ += step;
    return step;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Appends to a byte vector; seeks only to tell the position (offset 0 from the current one).
class MemoryRawOutput : public nucla::raw_ostream {
 public:
  int64_t seek(int64_t offset, int whence) override {
    if (offset != 0 || whence != 1) return -1;
    return int64_t(bytes_.size());
  }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  std::vector<unsigned char>& bytes() { return bytes_; }

 protected:
  std::size_t write_data(const void* buffer, std::size_t n) override {
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    bytes_.insert(bytes_.end(), p, p + n);
    return n;
  }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace VXOLAP
