// Exceptions for failures of the operating system and the C runtime.
//
// On this platform the "last OS error" of the thread is errno, so a system_error made right after a failed call
// carries that call's error. Emulated checks set errno before raising, so every system_error has a real code.
// Note the name clash with std::system_error under `using namespace`: always spell nucla::system_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace nucla {

// Writes the system's text for `code` into `buffer`: at most n - 1 characters, always NUL-terminated when n > 0.
// A code the system has no text for gives the empty text. n == 0 writes nothing. Returns `buffer`.
char* format_error(int32_t code, char* buffer, std::size_t n);

// A failed system call: the thread's last error (errno) and the system's text for it.
class system_error : public std::runtime_error {
 public:
  // Takes errno as it stands now.
  system_error();
  explicit system_error(int32_t code);
  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
};

// A failed C runtime call: its error number and the C runtime's text for it.
class posix_error : public std::runtime_error {
 public:
  explicit posix_error(int error_number);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace nucla
