#include "support/oracle.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace test_support {

std::string run_oracle(const std::string& command, const std::string& input) {
  TempDir dir("oracle");
  const std::string in_path = dir.file("stdin");
  std::ofstream(in_path, std::ios::binary) << input;
  // Never the test's own standard input: an oracle that reads it would wait for ever.
  const std::string line = command + " < '" + in_path + "'";
  FILE* p = popen(line.c_str(), "r");
  if (!p) throw std::runtime_error("cannot start the oracle: " + command);
  std::string out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (pclose(p) != 0) throw std::runtime_error("the oracle failed: " + command);
  return out;
}

}  // namespace test_support
