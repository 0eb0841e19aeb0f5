// Files mapped into memory: a mapping object over an open file and counted views of it.
//
// The semantics are those the cube file code was written against: a writable mapping longer than the file grows
// the file to the mapping's size (the reader sets a file's length that way); a mapping of an empty file, a
// read-only mapping longer than the file and a view past the mapping's end fail with system_error instead of
// faulting on first touch. Views start at multiples of an allocation granularity of 65536 bytes. Views and
// mapping objects are counted: a view keeps its mapping object alive, and either may be released on any thread.
// Writes through a view are visible to reads of the file's descriptor at once (shared mappings).
#pragma once

#include <cstddef>
#include <cstdint>

#include "nucla/refcount.h"

namespace nucla {

// The boundary views start on: 65536, or the page size when that is larger.
uint64_t mapping_granularity();

class PMemoryMappedFile : public PTRefCountImp<PInterlockedCounter> {
 public:
  // `fd`: the descriptor to map, or -1 when open() will be given one; the caller keeps owning it.
  // `max_size`: the mapping's size; 0 (or negative) maps the file as long as it is.
  // `mode`: the file's open flags; bit 0 or bit 1 set (O_WRONLY, O_RDWR) makes the mapping read-write.
  PMemoryMappedFile(int fd, int64_t max_size, uint8_t mode) : max_size_(max_size), mode_(mode), handle_(fd) {}
  ~PMemoryMappedFile() override { close(); }
  PMemoryMappedFile(const PMemoryMappedFile&) = delete;
  PMemoryMappedFile& operator=(const PMemoryMappedFile&) = delete;

  // Creates the mapping object over `fd`, or over the stored handle when fd is negative. Raises
  // std::runtime_error "Attempt to open memory mapping on a bad file handle" when there is no valid descriptor,
  // system_error when the mapping cannot be made (empty file, read-only and too short, disk full, ...).
  void open(int fd = -1);
  // Closes the mapping object's handle; views made before stay valid.
  void close();

  bool is_open() const { return open_; }
  bool writable() const { return (mode_ & 3) != 0; }
  int64_t max_size() const { return max_size_; }
  uint8_t mode() const { return mode_; }
  // The descriptor given before open(); the mapping object's own descriptor after.
  int handle() const { return handle_; }
  // The mapped size in bytes once open.
  uint64_t map_size() const { return map_size_; }

 private:
  int64_t max_size_;
  uint8_t mode_;
  int handle_;
  bool open_ = false;
  uint64_t map_size_ = 0;
};

// A view of a mapped file, addressed at the byte it was asked for. Copies share the view.
class PMemMapping {
 public:
  class _mapping_t : public PTRefCountImp<PInterlockedCounter> {
   public:
    // Maps [start, end) of `file`, or from start to the end of the mapping when start >= end; writable when
    // `mode` has bit 0 or bit 1. Raises std::out_of_range "The mapping margins is out of range" for a view
    // longer than 2^31 - 1 bytes and system_error when the view cannot be mapped.
    // REQUIRES: file != nullptr and held by a counted pointer (a failed view releases the share it took).
    _mapping_t(PMemoryMappedFile* file, uint64_t start, uint64_t end, uint8_t mode);
    ~_mapping_t() override;
    _mapping_t(const _mapping_t&) = delete;
    _mapping_t& operator=(const _mapping_t&) = delete;

    const PTDirectSmartPtr<PMemoryMappedFile>& file() const { return file_; }
    uint64_t view_offset() const { return offset_; }
    // The asked length from the view offset; 0 when the view runs to the end of the mapping.
    uint64_t view_length() const { return length_; }
    char* view_address() const { return address_; }
    // The bytes actually mapped.
    std::size_t mapped_length() const { return mapped_; }

   private:
    PTDirectSmartPtr<PMemoryMappedFile> file_;
    uint64_t offset_;
    uint64_t length_;
    char* address_ = nullptr;
    std::size_t mapped_ = 0;
  };

  PMemMapping() = default;
  // See _mapping_t for the arguments and failures.
  PMemMapping(PMemoryMappedFile* file, uint64_t start, uint64_t end, uint8_t mode);

  // The first requested byte; null for an empty mapping.
  char* data() const { return data_; }
  // Bytes from data() to the end of the view.
  std::size_t size() const;
  const PTDirectSmartPtr<_mapping_t>& mapping() const { return mapping_; }
  explicit operator bool() const { return data_ != nullptr; }
  // Drops this holder's share of the view.
  void release();

 private:
  PTDirectSmartPtr<_mapping_t> mapping_;
  char* data_ = nullptr;
};

}  // namespace nucla
