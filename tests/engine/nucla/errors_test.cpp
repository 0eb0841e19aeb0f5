/*
 * Checks format_error, which writes the system's text for an error number into a caller's buffer,
 * and the exceptions system_error and posix_error, which carry a number with its text.
 */
#include "nucla/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(FormatError, WritesTruncatedTerminatedSystemText) {
  char buf[64];
  // The '#' fill shows which bytes get written; with size 0 none may be.
  std::memset(buf, '#', sizeof buf);
  nucla::format_error(ENOENT, buf, 0);
  EXPECT_EQ(buf[0], '#');

  EXPECT_EQ(nucla::format_error(ENOENT, buf, 5), buf);
  // Size 5 leaves room for four characters and the terminator.
  EXPECT_STREQ(buf, "No s");
  EXPECT_EQ(buf[5], '#');

  nucla::format_error(ENOENT, buf, sizeof buf);
  EXPECT_STREQ(buf, std::strerror(ENOENT));

  nucla::format_error(ENOENT, buf, 1);
  EXPECT_STREQ(buf, "");
}

TEST(FormatError, UnknownCodeGivesEmptyText) {
  char buf[64] = "stale";
  EXPECT_STREQ(nucla::format_error(99999, buf, sizeof buf), "");
  EXPECT_STREQ(nucla::format_error(-3, buf, sizeof buf), "");
}

TEST(SystemError, CarriesTheLastErrorAndItsText) {
  // The constructor takes its code from errno, so nothing that could change errno may come
  // between.
  errno = EACCES;
  nucla::system_error e;
  EXPECT_EQ(e.code(), EACCES);
  EXPECT_STREQ(e.what(), std::strerror(EACCES));
  try {
    errno = EINVAL;
    throw nucla::system_error();
  } catch (const std::runtime_error& caught) {
    EXPECT_STREQ(caught.what(), "Invalid argument");
  }
}

TEST(PosixError, CarriesTheNumberAndTheRuntimeText) {
  nucla::posix_error e(EEXIST);
  EXPECT_EQ(e.code(), EEXIST);
  EXPECT_STREQ(e.what(), "File exists");
  const std::runtime_error& base = e;
  EXPECT_STREQ(base.what(), "File exists");
}

}  // namespace
