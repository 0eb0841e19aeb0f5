/*
 * Checks how a text such as a::b::T is parsed into one encoded string, and how that string is
 * printed, joined and parsed again. In the encoding a byte 2 precedes each namespace and a byte 1
 * the final name, so no separators are needed. A leading :: is kept as a flag outside the string,
 * which is why rooted and unrooted names compare equal.
 */
#include "tekvar/qualified_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tekvar::identifier_length;
using tekvar::qualified_name;

TEST(QualifiedName, ParseTable) {
  struct Case {
    const char* text;
    uint32_t options;
    std::string encoded;  // "" for an invalid name
    uint32_t flags;
    uint32_t offset;
    std::string printed;
  };
  // Flag 1 means rooted, 2 that there are namespaces, 4 that there is a name. The offset is where
  // the name starts: in \2a\2b\1T the T is at index 5. Option 1 accepts a missing name, option 2
  // reads the last part as a namespace too, and option 8 refuses text left after the name.
  const Case cases[] = {
      {"::a::b::T", 0, "\2a\2b\1T", 7, 5, "::a::b::T"},
      {"a::b::T", 0, "\2a\2b\1T", 6, 5, "a::b::T"},
      {"Order", 0, "\1Order", 4, 1, "Order"},
      {"a::", 0, "", 0, 0, ""},
      {"a::", 1, "\2a\1", 2, 3, "a"},
      {"a::b c", 0, "\2a\1b", 6, 3, "a::b"},
      {"a::b c", 8, "", 0, 0, ""},
      {"ns::T x::y", 0, "\2ns\1T", 6, 4, "ns::T"},
      {"a::::b", 0, "", 0, 0, ""},
      {"a::::b", 1, "\2a\1", 2, 3, "a"},
      {"a::b", 2, "\2a\2b\1", 2, 5, "a::b"},
      {"9x", 0, "", 0, 0, ""},
      {"", 0, "", 0, 0, ""},
      {"::", 0, "", 0, 0, ""},
      {"_x9::y_", 8, "\2_x9\1y_", 6, 5, "_x9::y_"},
  };
  for (const auto& c : cases) {
    const qualified_name n(c.text, 0, c.options);
    SCOPED_TRACE(std::string(c.text) + " options " + std::to_string(c.options));
    EXPECT_EQ(n.text(), c.encoded);
    EXPECT_EQ(n.flags(), c.flags);
    EXPECT_EQ(n.name_offset(), c.offset);
    EXPECT_EQ(n.print(), c.printed);
    EXPECT_EQ(n.empty(), c.encoded.empty());
  }
}

TEST(QualifiedName, PrintRangesAndRootedEquality) {
  const qualified_name n("::a::b::T");
  // Ranges count parts from 0 and exclude the end, so 1 to 3 covers b and T. The leading ::
  // appears when the range starts at the first part, and bounds outside the name are clamped.
  EXPECT_EQ(n.print(1, 3), "b::T");
  EXPECT_EQ(n.print(0, 2), "::a::b");
  EXPECT_EQ(n.print(2, 2), "");
  EXPECT_EQ(n.print(-5, 99), "::a::b::T");
  EXPECT_EQ(n.parts(), std::string("\2\2\2"));
  EXPECT_EQ(n, qualified_name("a::b::T"));  // the encoded text is the key
  // The second argument is the position where parsing starts, so "xx::" is skipped.
  const qualified_name start("xx::Name", 4);
  EXPECT_EQ(start.print(), "Name");
}

TEST(QualifiedName, EncodedRoundTripAndJoin) {
  for (const char* text : {"::a::b::T", "Order", "ns::sub::Order"}) {
    const qualified_name n(text);
    qualified_name back;
    back.parse_encoded(n.text());
    EXPECT_EQ(back.text(), n.text());
    EXPECT_EQ(back.name_offset(), n.name_offset());
    EXPECT_EQ(back.print(), n.print().substr(n.rooted() ? 2 : 0));  // rootedness is not encoded
  }
  qualified_name bad;
  // A bad character inside an encoded part empties the whole name; the parser of plain text would
  // stop at the space and keep what came before.
  bad.parse_encoded(std::string("\2a b\1T"));
  EXPECT_TRUE(bad.empty());

  qualified_name ns("ns::T");
  // Joining replaces the final name and keeps the namespaces, so T disappears and U takes its
  // place; namespaces of the joined name are put in between.
  ns.join(qualified_name("U"));
  EXPECT_EQ(ns.print(), "ns::U");
  EXPECT_EQ(ns.text(), std::string("\2ns\1U"));
  EXPECT_EQ(ns.name_offset(), 4u);
  qualified_name deeper("ns::T");
  deeper.join(qualified_name("a::U"));
  EXPECT_EQ(deeper.print(), "ns::a::U");
  EXPECT_EQ(deeper.name_offset(), 6u);
  EXPECT_EQ(deeper.flags(), 6u);
}

TEST(QualifiedName, IdentifierLength) {
  EXPECT_EQ(identifier_length("abc def", 7), 3);
  EXPECT_EQ(identifier_length("_1x", 3), 3);
  // The second argument limits the scan, even in the middle of an identifier.
  EXPECT_EQ(identifier_length("abcdef", 2), 2);
  EXPECT_EQ(identifier_length("1abc", 4), 0);
  EXPECT_EQ(identifier_length("\xe9t\xe9", 3), 0);  // letters are ASCII letters
}

}  // namespace
