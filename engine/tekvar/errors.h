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

// The codes raised in this library, one name per meaning; the numbers are part of the interface (callers and
// stored error texts rely on them).
enum class tekvar_code : int32_t {
  null_type_operand = 0x002,  // assignment or comparison with a type that was never set
  illegal_type_id = 0x003,
  invalid_namespace_qualifier = 0x004,
  null_type_description = 0x101,
  invalid_type_name = 0x102,
  invalid_array_dimension = 0x108,
  invalid_default_value = 0x109,
  duplicate_field_name = 0x10A,
  registration_failed = 0x300,
  already_registered = 0x301,
  too_many_fields = 0x305,
  typespace_full = 0x308,
  type_ids_exhausted = 0x309,
  incompatible_structures = 0x403,
  incompatible_field_types = 0x404,
  unsupported_operation = 0x406,
};

// The static text of a code; "<unknown error>" for any code outside the table (negative codes included).
const char* tekvar_error_text(int32_t code);

class tekvar_error : public std::logic_error {
 public:
  tekvar_error(int32_t code, const std::string& message) : std::logic_error(message), code_(code) {}
  // The table text of the code as the message.
  explicit tekvar_error(int32_t code) : tekvar_error(code, tekvar_error_text(code)) {}
  tekvar_error(tekvar_code code, const std::string& message) : tekvar_error(static_cast<int32_t>(code), message) {}
  explicit tekvar_error(tekvar_code code) : tekvar_error(static_cast<int32_t>(code)) {}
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
