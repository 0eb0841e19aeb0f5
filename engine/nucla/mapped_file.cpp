/*
 * Opens a file for memory mapping and maps byte ranges of it as views. Opening checks the
 * descriptor, grows the file if a larger size is asked for, and keeps a duplicate descriptor. A
 * view then needs that open file object: its constructor checks the range against the recorded map
 * size, maps from a rounded-down offset, and the destructor unmaps.
 */
#include "nucla/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

#include "nucla/errors.h"

namespace nucla {

namespace {

[[noreturn]] void raise_system(int code) {
  errno = code;
  throw system_error(code);
}

// Sets the file's length to `size`, reserving the blocks so that a full disk fails here, not as a fault on the
// first write through a view.
void grow_file(int fd, uint64_t size) {
  // posix_fallocate returns its error code instead of setting errno. Where it is refused as
  // unsupported, ftruncate sets the length.
  int rc = posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (rc == EOPNOTSUPP || rc == EINVAL) rc = ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
  if (rc != 0) raise_system(rc);
}

}  // namespace

uint64_t mapping_granularity() {
  static const uint64_t granularity = [] {
    long page = sysconf(_SC_PAGESIZE);
    // A failed sysconf gives -1 and so also ends up at 65536.
    return page > 65536 ? static_cast<uint64_t>(page) : uint64_t{65536};
  }();
  return granularity;
}

void PMemoryMappedFile::open(int fd) {
  // A negative fd means the handle already stored in this object.
  int h = fd >= 0 ? fd : handle_;
  if (h < 0 || fcntl(h, F_GETFD) == -1) throw std::runtime_error("Attempt to open memory mapping on a bad file handle");
  if (max_size_ < 0) max_size_ = 0;
  struct stat st;
  if (fstat(h, &st) != 0) throw system_error();
  int flags = fcntl(h, F_GETFL);
  // A read-write mapping needs a descriptor open for reading and writing, as the system's mappings do.
  if (writable() && (flags & O_ACCMODE) != O_RDWR) raise_system(EACCES);
  uint64_t current = static_cast<uint64_t>(st.st_size);
  uint64_t want = max_size_ != 0 ? static_cast<uint64_t>(max_size_) : current;
  if (want == 0) raise_system(EINVAL);  // nothing to map
  if (want > current) {
    if (!writable()) raise_system(EINVAL);  // a read-only mapping cannot grow the file
    grow_file(h, want);
  }
  // Duplicated before close(), since h may be the very handle that close() gives up; a failure
  // here also leaves the earlier mapping open.
  int dup_fd = fcntl(h, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) throw system_error();
  close();
  handle_ = dup_fd;
  open_ = true;
  map_size_ = want;
}

void PMemoryMappedFile::close() {
  if (!open_) return;
  open_ = false;
  ::close(handle_);
  handle_ = -1;
}

PMemMapping::_mapping_t::_mapping_t(PMemoryMappedFile* file, uint64_t start, uint64_t end, uint8_t mode) : file_(file) {
  // mmap needs an aligned offset. For start 70000 and end 80000 at granularity 65536, offset_ is
  // 65536 and length_ 14464; data_ then lies 4464 bytes into the view and size() gives 10000.
  offset_ = start - start % mapping_granularity();
  length_ = 0;
  if (start < end) {
    length_ = end - offset_;
    if (length_ > static_cast<uint64_t>(INT32_MAX)) throw std::out_of_range("The mapping margins is out of range");
  }
  if (!file->is_open()) raise_system(EBADF);
  bool write = (mode & 3) != 0;
  if (write && !file->writable()) raise_system(EACCES);
  uint64_t size = file->map_size();
  if (offset_ >= size) raise_system(EINVAL);
  // A zero length_ (start not below end) maps through to the end of the file's map size.
  uint64_t real = length_ != 0 ? length_ : size - offset_;
  if (real > size - offset_ || start - offset_ > real) raise_system(EINVAL);  // past the mapping's end
  void* addr = mmap(nullptr, real, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, file->handle(),
                    static_cast<off_t>(offset_));
  if (addr == MAP_FAILED) throw system_error();
  address_ = static_cast<char*>(addr);
  mapped_ = real;
}

PMemMapping::_mapping_t::~_mapping_t() {
  // Uses mapped_ because length_ stays 0 for a view that runs to the end.
  if (address_ != nullptr) munmap(address_, mapped_);
}

PMemMapping::PMemMapping(PMemoryMappedFile* file, uint64_t start, uint64_t end, uint8_t mode)
    : mapping_(new _mapping_t(file, start, end, mode)) {
  data_ = mapping_->view_address() + (start - mapping_->view_offset());
}

std::size_t PMemMapping::size() const {
  if (!mapping_) return 0;
  return mapping_->mapped_length() - static_cast<std::size_t>(data_ - mapping_->view_address());
}

void PMemMapping::release() {
  data_ = nullptr;
  mapping_.release();
}

}  // namespace nucla
