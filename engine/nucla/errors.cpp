#include "nucla/errors.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace nucla {

char* format_error(int32_t code, char* buffer, std::size_t n) {
  if (n == 0) return buffer;
  buffer[0] = '\0';
  // glibc invents "Unknown error N" for codes it has no text for; the system's answer there is no text at all.
  if (strerrorname_np(code) == nullptr) return buffer;
  char scratch[512];
  const char* text = strerror_r(code, scratch, sizeof scratch);  // GNU form: may return a static text
  std::size_t len = std::strlen(text);
  if (len > n - 1) len = n - 1;
  std::memcpy(buffer, text, len);
  buffer[len] = '\0';
  return buffer;
}

namespace {
std::string system_text(int32_t code) {
  char buffer[512];
  return format_error(code, buffer, sizeof buffer);
}

std::string posix_text(int error_number) {
  char scratch[512];
  return strerror_r(error_number, scratch, sizeof scratch);
}
}  // namespace

system_error::system_error() : system_error(errno) {}

system_error::system_error(int32_t code) : std::runtime_error(system_text(code)), code_(code) {}

posix_error::posix_error(int error_number) : std::runtime_error(posix_text(error_number)), code_(error_number) {}

}  // namespace nucla
