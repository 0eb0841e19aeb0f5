/*
 * Checks that class-library exceptions form a hierarchy of their own, keep their concrete type and
 * data when copied and thrown again, and build their messages from formats and system error codes.
 */
#include "vcl/rtl/exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "vcl/rtl/format.h"

namespace vcl {
namespace {

TEST(Exceptions, StayApartFromStandardExceptions) {
  static_assert(!std::is_base_of_v<std::exception, Exception>);
  bool caught_as_vcl = false;
  try {
    try {
      throw EReadError("Property 'X' not found.");
    } catch (const std::exception&) {
      FAIL() << "a class-library exception must not be caught as std::exception";
    }
  } catch (const EFilerError& e) {
    caught_as_vcl = true;
    EXPECT_EQ(e.Message(), "Property 'X' not found.");
  }
  EXPECT_TRUE(caught_as_vcl);
}

TEST(Exceptions, CloneAndRethrowKeepTheDynamicType) {
  EOSError original("denied", 13);
  // Clone and rethrow go through the base type, where a plain copy or throw would slice off
  // ErrorCode.
  const Exception& base = original;
  std::unique_ptr<Exception> copy = base.clone();
  EXPECT_EQ(ExceptionClassName(*copy), "EOSError");
  try {
    copy->rethrow();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, 13);
    EXPECT_EQ(e.Message(), "denied");
    // The only passing way out; a rethrow that returns falls through to FAIL.
    return;
  }
  FAIL();
}

TEST(Exceptions, FormattedMessageAndOsError) {
  EXPECT_EQ(EConvertError("Cannot assign a %s to a %s", {"TFoo", "TBar"}).Message(), "Cannot assign a TFoo to a TBar");
  // A bad argument in the format raises the conversion error rather than building the message.
  EXPECT_THROW(Exception("%d", {"text"}), EConvertError);
  try {
    RaiseLastOSError(2);
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, 2);
    // Searching backwards from position 0 tests for a prefix, as the system's own text after it
    // varies.
    EXPECT_EQ(e.Message().rfind("System Error.  Code: 2.\n", 0), 0u);
  }
  EXPECT_THROW(Abort(), EAbort);
}

}  // namespace
}  // namespace vcl
