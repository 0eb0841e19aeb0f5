#pragma once
// A file written beside its target and renamed over it once complete, so that a failed write leaves the target
// as it was (or absent) and never a partial file; the temporary file is removed on every other path.
#include <string>

namespace Quorincube {

class replace_file_t {
 public:
  // Creates the temporary file exclusively, with the target's permissions when the target exists. Raises
  // EFCreateError "Cannot create file <target>. <reason>".
  explicit replace_file_t(const std::string& target);
  ~replace_file_t();
  replace_file_t(const replace_file_t&) = delete;
  replace_file_t& operator=(const replace_file_t&) = delete;

  const std::string& path() const { return path_; }
  // Syncs the written file and puts it in the target's place. Raises EWriteError "Cannot write file <target>. ...".
  void commit();

 private:
  std::string target_;
  std::string path_;
};

}  // namespace Quorincube
