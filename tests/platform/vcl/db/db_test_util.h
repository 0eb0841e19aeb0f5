// Shared by the dataset tests: a private temporary folder, running an oracle, and a dataset's records
// as text lines in the dBase oracle's format (tests/oracles/dbf_table.py).
#pragma once

#include "support/oracle.h"
#include "support/temp_dir.h"
#include "vcl/db/dataset.h"
#include "vcl/rtl/date_time.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace db_test {

// The shared private temporary folder, with the dataset tests' way of naming a file in it.
class TempDir : public test_support::TempDir {
 public:
  TempDir() : test_support::TempDir("vcl_db_test") {}
  std::string operator/(const std::string& name) const { return file(name); }
  std::vector<std::string> Entries() const { return entries(); }
};

inline std::string run_command(const std::string& command) {
  return test_support::run_oracle(command);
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
