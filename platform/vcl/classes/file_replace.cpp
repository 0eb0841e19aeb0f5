#include "vcl/classes/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vcl/classes/streams.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/format.h"

namespace vcl {

namespace {

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TFileReplacement::TFileReplacement(const std::string& target) : target_(target) {}

TFileReplacement::~TFileReplacement() {
  Abandon();
}

int TFileReplacement::Open() {
  if (fd_ >= 0) return 0;
  // A folder cannot be replaced by a file: said before anything is written, as creating the file would.
  struct stat file_stat;
  if (::stat(target_.c_str(), &file_stat) == 0 && S_ISDIR(file_stat.st_mode)) return EISDIR;
  std::string pattern = target_ + ".XXXXXX";
  // mkostemp creates with O_EXCL and mode 0600: nobody else's file is ever opened or followed.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = fd;
  temp_ = pattern;
  return 0;
}

int TFileReplacement::Commit() {
  if (fd_ < 0) return EBADF;
  struct stat file_stat;
  mode_t mode = ::stat(target_.c_str(), &file_stat) == 0 ? (file_stat.st_mode & 07777) : 0644;
  int err = 0;
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) err = errno;
  if (::close(fd_) != 0 && !err) err = errno;
  fd_ = -1;
  if (!err && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return err;
  }
  temp_.clear();
  // The rename lives in the folder: without syncing it, a crash could bring back the old file. The new file is
  // in place already, so a folder that cannot be synced (some file systems refuse) is not a failure.
  int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

void TFileReplacement::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void TFileReplacement::OpenOrRaise() {
  if (int err = Open()) throw EFCreateError(Format("Cannot create file %s. %s", {target_, std::strerror(err)}));
}

void TFileReplacement::CommitOrRaise() {
  if (int err = Commit()) throw EWriteError(Format("Cannot write file %s. %s", {target_, std::strerror(err)}));
}

void ReplaceFileWith(const std::string& target, const std::function<void(TStream*)>& write) {
  TFileReplacement file(target);
  file.OpenOrRaise();
  {
    TFileStream stream(file.TempPath(), fmOpenReadWrite);
    // A write the system refused (a full disk, the file-size limit) is what failed, whatever the writer made of
    // it on its way out (a short write, a wrong length): said with the file the user named and the system's text.
    const auto raise_if_refused = [&] {
      if (int err = stream.WriteErrno())
        throw EWriteError(Format("Cannot write file %s. %s", {target, std::strerror(err)}));
    };
    try {
      write(&stream);
    } catch (...) {
      raise_if_refused();
      throw;
    }
    raise_if_refused();
  }
  file.CommitOrRaise();
}

}  // namespace vcl
