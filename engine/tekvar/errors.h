// Failures of the record-type library: one exception family with a 32-bit code.
//
// Codes are grouped by their second byte: 0x000 common, 0x100 type description, 0x200 view description,
// 0x300 registration, 0x400 assignment and comparison. Most messages are the fixed text of the code;
// some raisers put a message of their own beside the code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tekvar {

// The static text of a code; "<unknown error>" for any code outside the table (negative codes included).
const char* tekvar_error_text(int32_t code);

class tekvar_error : public std::logic_error {
 public:
  tekvar_error(int32_t code, const std::string& message) : std::logic_error(message), code_(code) {}
  // The table text of the code as the message.
  explicit tekvar_error(int32_t code) : tekvar_error(code, tekvar_error_text(code)) {}
  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
};

// Errors of type registration and of building a type from a layout.
class registration_error : public tekvar_error {
 public:
  using tekvar_error::tekvar_error;
};

// Values or records that cannot be compared or assigned.
class incompatible_error : public tekvar_error {
 public:
  using tekvar_error::tekvar_error;
};

}  // namespace tekvar
