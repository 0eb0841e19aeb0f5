// Runs an independent program (a Python script, a Free Pascal program) whose output a test checks ours against.
#pragma once

#include <string>

namespace test_support {

// Runs `command` through the shell, with `input` as its whole standard input, and returns its standard output. Throws std::runtime_error when the command cannot start or does not exit with 0.
std::string run_oracle(const std::string& command, const std::string& input = "");

}  // namespace test_support
