/*
 * Makes a uniquely named directory under the temporary root and deletes it with its contents when
 * the object dies.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace test_support {

std::string temp_root() {
  // TMP wins over TMPDIR; an unset or empty variable is passed over.
  for (const char* var : {"TMP", "TMPDIR"}) {
    const char* value = std::getenv(var);
    if (value && *value) return value;
  }
  return "/tmp";
}

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = temp_root() + "/" + prefix + "-XXXXXX";
  // mkdtemp overwrites the X's in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is reported there and not thrown from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

}  // namespace test_support
