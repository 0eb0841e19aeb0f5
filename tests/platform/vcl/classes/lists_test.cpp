/*
 * Exercises the pointer list and string list classes: order and searching, conversion to and from
 * text, attached objects, change events and files. The tests are independent; each builds its own
 * lists and compares them with expected contents, and some of the steps rely on the state left by
 * the steps before them.
 */
#include "vcl/classes/lists.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "vcl/classes/streams.h"

namespace vcl {
namespace {

// Packing a, nil, b, nil gives a, b, and the move makes it b, a. Remove then returns index 1,
// where a stood, and -1 once it is gone. One item is left, so index 1 is out of range.
TEST(List, HoldsNilAndPacks) {
  TList l;
  int a = 1, b = 2;
  l.Add(&a);
  l.Add(nullptr);
  l.Add(&b);
  l.Add(nullptr);
  EXPECT_EQ(l.IndexOf(&b), 2);
  EXPECT_EQ(l.IndexOf(nullptr), 1);
  l.Pack();
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[1], &b);
  l.Move(1, 0);
  EXPECT_EQ(l.First(), &b);
  EXPECT_EQ(l.Remove(&a), 1);
  EXPECT_EQ(l.Remove(&a), -1);
  EXPECT_THROW(l.Get(1), EListError);
  EXPECT_THROW(l.Insert(3, nullptr), EListError);
}

TEST(StringList, SortedCaseInsensitiveWithDuplicatesIgnored) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupIgnore);
  for (const char* s : {"Year", "month", "DAY", "year", "Month", "apple"}) l.Add(s);
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l.CommaText(), "apple,DAY,month,Year");
  EXPECT_EQ(l.IndexOf("MONTH"), 2);
  EXPECT_EQ(l.IndexOf("none"), -1);
  // A sorted list chooses positions itself, so inserting at a given index is refused.
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add("DAY"), EStringListError);
  l.SetDuplicates(dupAccept);
  l.Add("day");
  EXPECT_EQ(l.Count(), 5);
  int at;
  // When nothing is found, at still receives the place where the string would go: b belongs right
  // after apple.
  EXPECT_TRUE(l.Find("b", at) == false && at == 1);
}

TEST(StringList, CaseSensitiveAndUnsortedLookup) {
  TStringList l;
  l.Add("Abc");
  l.Add("abc");
  EXPECT_EQ(l.IndexOf("ABC"), 0);  // case-insensitive by default
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("abc"), 1);
  EXPECT_EQ(l.IndexOf("ABC"), -1);
}

TEST(StringList, TextSplitsOnEveryLineBreakAndJoinsWithLf) {
  TStringList l;
  // A carriage return with its line feed counts as one break, while two line feeds in a row leave
  // an empty item.
  l.SetText("a\r\nb\rc\n\nd");
  EXPECT_EQ(l.Count(), 5);
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l.Text(), "a\nb\nc\n\nd\n");
  l.SetText("x\n");
  EXPECT_EQ(l.Count(), 1);
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, CommaTextQuotesWhatNeedsItAndParsesBack) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
  };
  // One empty string needs quotes, since empty text means no items at all.
  const Case cases[] = {
      {{"a", "b c", "d,e", "say \"hi\""}, "a,\"b c\",\"d,e\",\"say \"\"hi\"\"\""},
      {{""}, "\"\""},
      {{"a", ""}, "a,"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    TStringList l;
    for (const auto& s : c.items) l.Add(s);
    EXPECT_EQ(l.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    ASSERT_EQ(back.Count(), static_cast<int>(c.items.size())) << c.text;
    for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(back[static_cast<int>(i)], c.items[i]);
  }
  TStringList spaced;
  spaced.SetCommaText("  one two , three ");  // blanks separate items too
  EXPECT_EQ(spaced.CommaText(), "one,two,three");
}

TEST(StringList, ObjectsValuesAndOwnership) {
  TStringList l;
  l.OwnsObjects = true;
  auto* o = new TStringList;
  l.AddObject("k=v", o);
  l.Add("n=1");
  EXPECT_EQ(l.Objects(0), o);
  EXPECT_EQ(l.Values("N"), "1");
  EXPECT_EQ(l.Names(0), "k");
  // Setting an empty value removes the whole item.
  l.SetValue("n", "");
  EXPECT_EQ(l.Count(), 1);
  l.SetValue("z", "9");
  EXPECT_EQ(l[1], "z=9");
  l.Delete(0);  // frees o; the sanitizer catches a leak or a double free
  EXPECT_EQ(l.IndexOfObject(o), -1);
}

TEST(StringList, ChangeEventsWaitForTheOutermostUpdate) {
  TStringList l;
  int changes = 0;
  l.OnChange = [&](TObject*) { ++changes; };
  l.Add("a");
  EXPECT_EQ(changes, 1);
  l.BeginUpdate();
  l.Add("b");
  l.Add("c");
  // Both adds are held back, then reported as one change.
  EXPECT_EQ(changes, 1);
  l.EndUpdate();
  EXPECT_EQ(changes, 2);
  TStringList copy;
  copy.Assign(&l);
  EXPECT_TRUE(copy.Equals(&l));
}

TEST(StringList, FileRoundTrip) {
  test_support::TempDir dir("vcl_strings");
  const std::string path = dir.file("list.txt");
  std::ofstream{path};
  TStringList l;
  l.Add("pi=3.14");
  l.Add("e");
  l.SaveToFile(path);
  TStringList back;
  back.LoadFromFile(path);
  // With the file gone, loading must fail to open it.
  unlink(path.c_str());
  EXPECT_TRUE(back.Equals(&l));
  EXPECT_THROW(back.LoadFromFile(path), EFOpenError);
}

}  // namespace
}  // namespace vcl
