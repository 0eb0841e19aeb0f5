/*
 * Checks the texts that belong to error codes and the ways the exceptions carrying them can be
 * caught. One test runs a table of codes through tekvar_error_text: the bits above the low byte
 * pick a group, the low byte an entry in it. The other throws two derived exceptions and reads
 * code and text back through base classes, once with a text given by the thrower and once with the
 * text the table supplies.
 */
#include "tekvar/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tekvar::tekvar_error_text;

TEST(TekvarErrorText, WholeTable) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // An empty text and an unknown code are different answers: 0x309 is still inside its group and
  // gives "", while 0x30A lies past the group's end and gives "<unknown error>".
  const Case cases[] = {
      {0x000, "Common error"},
      {0x001, "Trying to clone null SFieldDesc representation"},
      {0x002, ""},
      {0x003, "Illegal type id"},
      {0x004, "Invalid namespace qualifier"},
      {0x005, "Namespace does not exist"},
      {0x006, ""},
      {0x100, "Error in type description"},
      {0x101, "Null type description"},
      {0x102, "Invalid type name"},
      {0x103, "Invalid typespace qualifier"},
      {0x104, "Invalid compare modifiers"},
      {0x105, "Invalid field description"},
      {0x106, "Incorrect field type"},
      {0x107, "Invalid field name"},
      {0x108, "Invalid array dimension"},
      {0x109, "Invalid default value"},
      {0x10A, "Duplicate field name"},
      {0x10B, ""},
      {0x10C, ""},
      {0x200, "Error in view description"},
      {0x201, "Field name/number expected"},
      {0x202, "Flags expected"},
      {0x203, "End of string expected"},
      {0x204, "Illegal flag"},
      {0x205, "Illegal field in view"},
      {0x206, "Cannot create view for null types"},
      {0x207, "Empty view definition"},
      {0x208, "Duplicate fields"},
      {0x209, ""},
      {0x20A, ""},
      {0x300, "Error in type registration"},
      {0x301, "Type is already registered"},
      {0x302, "Cannot unregister default typespace"},
      {0x303, "Typespace is not found"},
      {0x304, "Type is not found"},
      {0x305, "Too many fields in declaration"},
      {0x306, "Field type is not found"},
      {0x307, "Cannot create new typespace - too many typespaces"},
      {0x308, "Cannot create new type - the typespace is full"},
      {0x309, ""},
      {0x400, "Error in a field or structure assignment"},
      {0x401, "Using a null field in assign"},
      {0x402, "Comparing a non-null field & a null field"},
      {0x403, "Incompatible structures"},
      {0x404, "Incompatible field types"},
      {0x405, "Illegal map"},
      {0x406, "Unsupported operation"},
      {0x407, ""},
      {0x408, ""},
      // Past the end of a group, outside every group, and negative.
      {0x007, "<unknown error>"},
      {0x10D, "<unknown error>"},
      {0x20B, "<unknown error>"},
      {0x30A, "<unknown error>"},
      {0x409, "<unknown error>"},
      {0x500, "<unknown error>"},
      {0x1000, "<unknown error>"},
      {-1, "<unknown error>"},
      {-0x100, "<unknown error>"},
  };
  // The failure message prints the code in hex, as the table writes it, so 0x10A shows as 10a and
  // -1 as ffffffff.
  for (const auto& c : cases) EXPECT_STREQ(tekvar_error_text(c.code), c.text) << std::hex << c.code;
}

TEST(TekvarError, FamilyIsCaughtThroughItsBases) {
  try {
    // A text passed to the constructor takes the place of the table's entry for 0x301.
    throw tekvar::registration_error(0x301, "Type <a::T> is already registered");
  } catch (const tekvar::tekvar_error& e) {
    EXPECT_EQ(e.code(), 0x301);
    EXPECT_STREQ(e.what(), "Type <a::T> is already registered");
  }
  try {
    // Without a text of its own the exception falls back on the table's entry for 0x403.
    throw tekvar::incompatible_error(0x403);
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Incompatible structures");
    // std::logic_error has no code(), so the reference is cast back to the library's base; a
    // failed cast would throw std::bad_cast and fail the test.
    EXPECT_EQ(dynamic_cast<const tekvar::tekvar_error&>(e).code(), 0x403);
  }
}

}  // namespace
