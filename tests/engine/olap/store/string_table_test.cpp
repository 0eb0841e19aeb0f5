#include "olap/store/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VXOLAP;

namespace {

TEST(StringTable, InternsEachTextOnceAndLeadsBackToItsData) {
  StringTable t;
  std::string a1 = "alpha", a2 = "alpha";
  const char* p1 = t.intern(a1.c_str());
  const char* p2 = t.intern(a2.c_str());
  const char* q = t.intern("beta");
  EXPECT_EQ(p1, p2);
  EXPECT_NE(p1, a1.c_str());
  EXPECT_NE(p1, q);
  EXPECT_STREQ(q, "beta");
  EXPECT_EQ(t.size(), 2u);
  StringTable::Data* d = StringTable::Data::of(q);
  EXPECT_EQ(d->length, 4);
  EXPECT_EQ(d->chars(), q);
  d->member_number = 9;
  EXPECT_EQ(StringTable::Data::of(t.intern("beta"))->member_number, 9);
  EXPECT_STREQ(t.intern(nullptr), "");
  EXPECT_EQ(t.intern(nullptr), t.intern(""));
}

TEST(StringTable, ManyTextsSurviveGrowth) {
  StringTable t;
  std::vector<const char*> ptrs;
  for (int i = 0; i < 20000; ++i) ptrs.push_back(t.intern(std::to_string(i).c_str()));
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(t.intern(std::to_string(i).c_str()), ptrs[size_t(i)]);
    ASSERT_EQ(std::string(ptrs[size_t(i)]), std::to_string(i));
  }
  EXPECT_EQ(t.size(), 20000u);
}

// The index compares the first sixteen characters as two words read by length: texts of every length up to
// past that, differing only in their first or their last character, or only in length, stay apart, and a
// counted text ignores what follows its count.
TEST(StringTable, TextsOfEveryLengthDifferingInOneCharacterStayApart) {
  StringTable t;
  std::vector<std::string> texts;
  for (size_t len = 0; len <= 40; ++len) {
    std::string base(len, 'x');
    texts.push_back(base);
    if (len == 0) continue;
    std::string first = base, last = base;
    first[0] = 'y';
    last[len - 1] = 'y';
    texts.push_back(first);
    if (len > 1) texts.push_back(last);
  }
  std::vector<const char*> ptrs;
  for (const std::string& s : texts) ptrs.push_back(t.intern(s.c_str()));
  EXPECT_EQ(t.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // Counted from a longer buffer whose tail would change the text if it were read.
    const std::string padded = texts[i] + "zzzzzzzzzzzzzzzz";
    ASSERT_EQ(t.intern(padded.c_str(), texts[i].size()), ptrs[i]) << texts[i];
    ASSERT_EQ(std::string(ptrs[i]), texts[i]);
    ASSERT_EQ(StringTable::Data::of(ptrs[i])->length, int32_t(texts[i].size()));
  }
  EXPECT_EQ(t.size(), texts.size());
}

TEST(StringTable, DataOutlivesItsTableWhileHeld) {
  nucla::PTDirectSmartPtr<StringTable::Data> held;
  {
    StringTable t;
    held = StringTable::Data::of(t.intern("kept"));
  }
  EXPECT_STREQ(held->chars(), "kept");
}

}  // namespace
