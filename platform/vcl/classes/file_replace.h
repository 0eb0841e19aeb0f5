// Replacing a file all at once: the new content goes to a temporary file beside the target, created exclusively
// and private to this user, and is renamed over the target only once complete and on disk. A reader sees the old
// file or the new one, never a half-written one, and a failure at any step leaves the old file as it was and no
// temporary file behind.
#pragma once

#include <functional>
#include <string>

namespace vcl {

class TStream;

class TFileReplacement {
 public:
  // Nothing happens on disk until Open.
  explicit TFileReplacement(const std::string& target);
  // Abandons the replacement unless it was committed.
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // Creates "<target>.XXXXXX" beside the target (O_EXCL, mode 0600). 0, or the errno of the failure (EISDIR
  // when the target is a folder).
  int Open();
  // The temporary file's path and its open descriptor (-1 before Open and after Commit or Abandon). Writers may
  // write through the descriptor or open the path again.
  const std::string& TempPath() const { return temp_; }
  int Handle() const { return fd_; }
  const std::string& Target() const { return target_; }

  // Gives the file the target's permissions (0644 for a new target), syncs it, renames it over the target and
  // syncs the folder. 0, or the errno of the failed step, with the temporary file removed and the target
  // untouched.
  int Commit();
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  // Open and Commit raising EFCreateError "Cannot create file %s. %s" and EWriteError "Cannot write file %s. %s".
  void OpenOrRaise();
  void CommitOrRaise();

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// Writes a whole file through `write`, given a stream over the replacement, and commits it: an exception from
// `write` or a failed commit leaves the old file as it was. A write the system refused raises EWriteError "Cannot
// write file %s. %s" with the target and the system's text (No space left on device, File too large), whatever
// `write` raised for it. The SaveToFile of streams, lists, pictures and rich text, and the cube files.
void ReplaceFileWith(const std::string& target, const std::function<void(TStream*)>& write);

}  // namespace vcl
