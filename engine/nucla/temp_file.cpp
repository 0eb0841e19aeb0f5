/*
 * Creates a uniquely named file in a temporary directory and removes it on request. The
 * constructor takes the first of TMP and TMPDIR that names a directory, else /tmp, and tries
 * successive numbers until an exclusive create succeeds. remove() closes the descriptor and
 * unlinks the stored path.
 */
#include "nucla/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nucla/errors.h"

namespace nucla {

namespace {

// A process-wide sequence, spread by the process id so that processes sharing a directory rarely collide; a
// collision only costs a retry.
uint32_t next_number() {
  // Shifting by 12 puts neighbouring process ids 4096 numbers apart: 5 starts at 20480, 6 at
  // 24576.
  static std::atomic<uint32_t> counter{static_cast<uint32_t>(getpid()) << 12};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

bool is_directory(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string temp_directory() {
  for (const char* var : {"TMP", "TMPDIR"}) {
    const char* dir = std::getenv(var);
    if (is_directory(dir)) return dir;
  }
  return "/tmp";
}

char* copy_to_c_heap(const std::string& text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p == nullptr) throw posix_error(ENOMEM);
  std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

constexpr int kMaxAttempts = 100000;

}  // namespace

PTempFile::PTempFile() {
  std::string dir = temp_directory();
  if (dir.back() != '/') dir += '/';
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::string path = dir + "~olap" + std::to_string(next_number());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_.reset(fd);
      // A constructor that throws gets no destructor call, so the new file must be unlinked here
      // or it would stay on disk.
      try {
        path_.reset(copy_to_c_heap(path));
      } catch (...) {
        fd_.close();
        ::unlink(path.c_str());
        throw;
      }
      return;
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno != EEXIST) throw posix_error(errno);
  }
  throw posix_error(EEXIST);
}

void PTempFile::remove() noexcept {
  fd_.close();
  if (path_.get() != nullptr) ::unlink(path_.get());
  path_.reset();
}

}  // namespace nucla
