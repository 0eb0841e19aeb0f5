#pragma once
// Runs the Free Pascal oracle programs under tests/oracles/fpc: each is compiled once into the build tree.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vcl_test {

// Compiles tests/oracles/fpc/<name>.pas into the build tree and returns the executable's path. Test processes
// run in parallel, so the compile happens under a lock, in a private folder, and the program is moved into place
// whole; a program newer than its source is reused.
inline std::string FpcOracle(const std::string& name) {
  std::string dir = std::string(Q_BINARY_DIR) + "/oracles/fpc";
  std::string exe = dir + "/" + name;
  std::string src = std::string(Q_SOURCE_DIR) + "/tests/oracles/fpc/" + name + ".pas";
  std::string work = dir + "/build-" + name;
  std::string script = "mkdir -p '" + dir + "' && exec 9>'" + dir +
                       "/.lock' && flock 9 && "
                       "{ [ '" +
                       exe + "' -nt '" + src + "' ] || { rm -rf '" + work + "' && mkdir -p '" + work +
                       "' && fpc -v0 -FE'" + work + "' -FU'" + work + "' '" + src + "' >/dev/null 2>&1 && mv '" + work +
                       "/" + name + "' '" + exe + "'; }; }";
  std::string cmd = "bash -c \"" + script + "\"";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot compile the oracle " + src + " with fpc");
  return exe;
}

}  // namespace vcl_test
