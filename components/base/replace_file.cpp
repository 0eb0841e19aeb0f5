/*
 * Creates a uniquely named sibling of the target, lets the caller fill it through path(), and
 * swaps it in with a rename. A non-empty path_ means the temporary file is still owed a removal,
 * so commit() empties it and the destructor then does nothing.
 */
#include "components/base/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vcl/rtl/exceptions.h"

namespace Quorincube {

replace_file_t::replace_file_t(const std::string& target) : target_(target) {
  std::string pattern = target + ".XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw vcl::EFCreateError("Cannot create file " + target + ". " + std::strerror(errno));
  // mkstemp creates the file for its owner alone, so the mode is set here: the target's permission
  // bits, or 0644 when stat finds no target.
  struct stat st;
  ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  ::close(fd);
  path_ = pattern;
}

replace_file_t::~replace_file_t() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

void replace_file_t::commit() {
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced || ::rename(path_.c_str(), target_.c_str()) != 0)
    throw vcl::EWriteError("Cannot write file " + target_ + ". " + std::strerror(errno));
  path_.clear();
}

}  // namespace Quorincube
