/*
 * Checks the reading and writing of CSV text. CsvLineReader hands out lines without their line
 * ends and counts them, split_csv_field takes one field at a time from such a line, and
 * put_csv_text writes a field, quoting it where needed. Lines and output fields have size limits,
 * and the tests probe both sides of each.
 */
#include "olap/store/csv_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "olap/store/errors.h"

using namespace VXOLAP;

namespace {

// Calls split_csv_field until it stops at the terminating NUL; otherwise it has stopped at a
// separator, which is stepped over. After a trailing separator one more call sees an empty rest,
// so "1,2,3," gives four fields.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  // Unquoting only shortens a field, so the line's length plus a NUL is enough for any of them.
  std::vector<char> buf(line.size() + 1);
  const char* pos = line.c_str();
  for (;;) {
    pos = split_csv_field(pos, buf.data(), sep);
    fields.emplace_back(buf.data());
    if (!*pos) return fields;
    ++pos;
  }
}

TEST(CsvLine, SplitsQuotedAndPlainFields) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {R"(a,"b,c",d)", {"a", "b,c", "d"}}, {R"("say ""hi""")", {R"(say "hi")"}},
      {R"("ab"cd,e)", {"ab", "e"}},        // text after the closing quote is dropped
      {R"("open,ended)", {"open,ended"}},  // missing closing quote: the field runs to the line end
      {" a , b ", {" a ", " b "}},         // blanks are content
      {"1,2,3,", {"1", "2", "3", ""}},     {",", {"", ""}},
      {R"("""x""")", {R"("x")"}},          {"\r", {"\r"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line, ','), c.fields) << c.line;
}

// A text is quoted if it contains the separator or begins with a quote, and its inner quotes are
// then doubled.
TEST(CsvLine, QuotesOnlyTextsThatNeedIt) {
  struct Case {
    std::string text;
    bool quotable;
    std::string written;
  } cases[] = {
      {"a;b", true, "\"a;b\""}, {"\"x\"", true, "\"\"\"x\"\"\""},
      {"ab\"c", true, "ab\"c"},                         // a quote further in is left alone
      {"a b", true, "a b"},     {"1;5", false, "1;5"},  // numbers are never quoted
      {"", true, ""},
  };
  for (const Case& c : cases) {
    char buf[32];
    int32_t n = put_csv_text(buf, sizeof buf, c.text.data(), c.text.size(), ';', c.quotable);
    // This must be an ASSERT: a result of -1 would become a huge length in the string built below.
    ASSERT_EQ(n, int32_t(c.written.size())) << c.text;
    EXPECT_EQ(std::string(buf, size_t(n)), c.written);
    EXPECT_EQ(buf[n], 0);
  }
}

TEST(CsvLine, FieldMustLeaveRoomForTheNul) {
  char buf[8];
  EXPECT_EQ(put_csv_text(buf, 8, "1234567", 7, ';', true), 7);
  EXPECT_EQ(put_csv_text(buf, 8, "12345678", 8, ';', true), -1);
  // Five characters and two quotes make 7, which with the NUL fills the buffer exactly. One more
  // character gives -1.
  EXPECT_EQ(put_csv_text(buf, 8, "12;45", 5, ';', true), 7);  // quoted: 7 characters
  EXPECT_EQ(put_csv_text(buf, 8, "12;456", 6, ';', true), -1);
}

TEST(CsvLine, BlankLines) {
  EXPECT_TRUE(is_blank_csv_line(""));
  EXPECT_TRUE(is_blank_csv_line(" \t \n"));
  EXPECT_FALSE(is_blank_csv_line("\r"));  // a stray carriage return is content
  EXPECT_FALSE(is_blank_csv_line("  x"));
}

// A null pointer from next() marks the end of input, while an empty line comes back as an empty
// string.
std::vector<std::string> read_all(const std::string& input, uint32_t* last_line = nullptr) {
  std::istringstream in(input);
  CsvLineReader reader(in);
  std::vector<std::string> lines;
  while (const char* l = reader.next()) lines.emplace_back(l);
  if (last_line) *last_line = reader.line_number();
  return lines;
}

TEST(CsvLine, ReaderHandlesLineEndsAndTheLastLine) {
  uint32_t n = 0;
  EXPECT_EQ(read_all("a\r\nb\n\nc", &n), (std::vector<std::string>{"a", "b", "", "c"}));
  // The empty third line is counted too.
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(read_all("x\r\r\n"), (std::vector<std::string>{"x\r"}));  // only one CR is dropped
  // Input without a single character has no lines, but a lone newline ends one empty line.
  EXPECT_EQ(read_all(""), std::vector<std::string>{});
  EXPECT_EQ(read_all("\n"), std::vector<std::string>{""});
}

TEST(CsvLine, ReaderLimits) {
  // 8191 characters is the longest line accepted, with or without a line end after it.
  std::string max(8191, 'x');
  EXPECT_EQ(read_all(max + "\nend\n"), (std::vector<std::string>{max, "end"}));
  EXPECT_EQ(read_all(max), (std::vector<std::string>{max}));
  EXPECT_EQ(read_all(max + "\r\nend\r\n"), (std::vector<std::string>{max, "end"}));  // the CR belongs to the line end
  EXPECT_EQ(read_all(max + "\r"), (std::vector<std::string>{max}));
  // One character more must not end the input quietly: it names the line.
  std::istringstream in("ok\n" + std::string(8192, 'y') + "\nlost\n");
  CsvLineReader reader(in);
  EXPECT_STREQ(reader.next(), "ok");
  try {
    reader.next();
    FAIL() << "over-long line accepted";
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, 0x800009);
    // The line before was read normally, so the over-long one is number 2.
    EXPECT_STREQ(e.what(), "Bad CSV format or CSV fields don't match the record structure at line 2");
  }
}

}  // namespace
