// Temporary places for tests, benchmarks and fuzz targets: always a private directory of our own, under the
// folder the engine's own temporary files go to, so that parallel runs never meet and nothing is left behind.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// $TMP, else $TMPDIR, else /tmp.
std::string temp_root();

// A fresh directory (mode 0700) under temp_root(), removed with everything in it when this object ends.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "quorin");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory (nothing is created).
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, "." and ".." left out.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

}  // namespace test_support
