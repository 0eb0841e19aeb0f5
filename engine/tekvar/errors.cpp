/*
 * Turns a 32-bit error code into fixed text. The code is split in two: all but its low byte picks
 * a group table, and the low byte is the index in it. Each table's length bounds its own lookup,
 * so a code past the end gets the unknown text instead of a read outside the array. The strings
 * have static storage, so callers may keep the pointer.
 */
#include "tekvar/errors.h"

#include <array>
#include <span>

namespace tekvar {

namespace {

// The position is the code's low byte: "Illegal type id" at index 3 answers 0x003. Adding or
// removing an entry in the middle would shift the texts of the codes after it.
constexpr std::array<const char*, 7> kCommon = {"Common error",
                                                "Trying to clone null SFieldDesc representation",
                                                "",
                                                "Illegal type id",
                                                "Invalid namespace qualifier",
                                                "Namespace does not exist",
                                                ""};

// The named codes end at 0x10A, index 10, while the table runs to 0x10C; 0x10D is the first
// description code answered as unknown.
constexpr std::array<const char*, 13> kDescription = {"Error in type description",
                                                      "Null type description",
                                                      "Invalid type name",
                                                      "Invalid typespace qualifier",
                                                      "Invalid compare modifiers",
                                                      "Invalid field description",
                                                      "Incorrect field type",
                                                      "Invalid field name",
                                                      "Invalid array dimension",
                                                      "Invalid default value",
                                                      "Duplicate field name",
                                                      "",
                                                      ""};

// tekvar_code names none of these, so a view error is looked up by its plain number: 0x208 gives
// "Duplicate fields".
constexpr std::array<const char*, 11> kView = {"Error in view description",
                                               "Field name/number expected",
                                               "Flags expected",
                                               "End of string expected",
                                               "Illegal flag",
                                               "Illegal field in view",
                                               "Cannot create view for null types",
                                               "Empty view definition",
                                               "Duplicate fields",
                                               "",
                                               ""};

// Ten entries are needed for 0x309, the highest named registration code, to stay inside the table.
constexpr std::array<const char*, 10> kRegistration = {"Error in type registration",
                                                       "Type is already registered",
                                                       "Cannot unregister default typespace",
                                                       "Typespace is not found",
                                                       "Type is not found",
                                                       "Too many fields in declaration",
                                                       "Field type is not found",
                                                       "Cannot create new typespace - too many typespaces",
                                                       "Cannot create new type - the typespace is full",
                                                       ""};

constexpr std::array<const char*, 9> kAssignment = {"Error in a field or structure assignment",
                                                    "Using a null field in assign",
                                                    "Comparing a non-null field & a null field",
                                                    "Incompatible structures",
                                                    "Incompatible field types",
                                                    "Illegal map",
                                                    "Unsupported operation",
                                                    "",
                                                    ""};

// A span carries the length along, since the tables differ in size. An unlisted group yields an
// empty span, whose size of 0 fails the index test for every low byte.
std::span<const char* const> group_of(uint32_t group) {
  switch (group) {
    case 0x000: return kCommon;
    case 0x100: return kDescription;
    case 0x200: return kView;
    case 0x300: return kRegistration;
    case 0x400: return kAssignment;
    default: return {};
  }
}

}  // namespace

const char* tekvar_error_text(int32_t code) {
  const uint32_t bits = static_cast<uint32_t>(code);
  // The mask keeps all the upper 24 bits, so 0x10101 is not taken for 0x101. A code of -1 becomes
  // 0xFFFFFFFF, whose group 0xFFFFFF00 has no table.
  const auto group = group_of(bits & 0xFFFFFF00u);
  const uint32_t index = bits & 0xFFu;
  return index < group.size() ? group[index] : "<unknown error>";
}

}  // namespace tekvar
