// A temporary file that its owner removes: created on construction, closed and deleted on destruction (also when
// an exception unwinds the owner).
//
// The file is "~olap<number>" in the directory named by TMP, else TMPDIR, else /tmp (a variable that does not
// name a directory is passed over). It is created exclusively with mode 0600: a name that exists already, whoever
// made it, is never opened or truncated; the next number is tried instead.
#pragma once

#include "nucla/holders.h"

namespace nucla {

class PTempFile {
 public:
  // Raises posix_error with the C runtime's error number when the file cannot be created.
  PTempFile();
  ~PTempFile() { remove(); }
  PTempFile(const PTempFile&) = delete;
  PTempFile& operator=(const PTempFile&) = delete;

  // The descriptor, open for reading and writing; -1 after remove().
  int fd() const { return fd_.get(); }
  // The file's path; null after remove().
  const char* path() const { return path_.get(); }

  // Closes the descriptor, deletes the file and frees the path; nothing the second time.
  void remove() noexcept;

 private:
  PTMallocPtr<char> path_;
  PTSafeHandle<int> fd_;
};

}  // namespace nucla
