// Shared by the dataset tests: a private temporary folder, running an oracle, and a dataset's records
// as text lines in the dBase oracle's format (tests/oracles/dbf_table.py).
#pragma once

#include "vcl/db/dataset.h"
#include "vcl/rtl/date_time.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace db_test {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/vcl_db_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    path_ = made;
  }
  ~TempDir() { Remove(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }

 private:
  static void Remove(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string child = path + "/" + name;
        struct stat st {};
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Remove(child);
        else unlink(child.c_str());
      }
      closedir(d);
    }
    rmdir(path.c_str());
  }
  std::string path_;
};

inline std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Every record from the first, in the oracle's line format; each line ends with '\n'.
inline std::string dump_records(vcl::TDataSet& ds) {
  std::string out;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      const vcl::TField* f = ds.Fields()->Fields(i);
      if (i > 0) out += '\t';
      if (f->IsNull()) {
        out += "\\N";
      } else if (f->DataType() == vcl::ftDate) {
        int y, m, d;
        vcl::DecodeDate(f->AsDateTime(), y, m, d);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        out += buf;
      } else if (f->DataType() == vcl::ftString || f->DataType() == vcl::ftMemo) {
        out += f->AsString();
      } else {
        out += number_text(f->AsFloat());
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace db_test
