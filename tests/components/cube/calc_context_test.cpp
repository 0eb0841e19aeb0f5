/*
 * Tests how the constants and functions of a cube's calculation context are saved and loaded as a
 * string list, a filer stream and a file. The text form starts with a general section that carries
 * the version, followed by one name=value line per constant and one line per function. Loading
 * checks that section before it touches the collections, so a text refused there changes nothing,
 * while an error in a later line keeps what was read before it. Round trips load into a second
 * cube, so nothing can be left over from the first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/test_cube.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/streams.h"
#include "vcl/rtl/format_settings.h"

using namespace cube_test;

namespace {

using Lines = std::vector<std::string>;
Lines lines_of(std::initializer_list<const char*> lines) {
  return Lines(lines.begin(), lines.end());
}

void load(TCalcContext* ctx, const Lines& lines) {
  vcl::TStringList l;
  for (const std::string& s : lines) l.Add(s);
  ctx->load(&l);
}

// The context belongs to the cube and ctx only borrows it. The cube must stay declared first,
// because members are initialised in order of declaration and ctx is read from it.
struct ContextFixture : ::testing::Test {
  vcl::TOwned<TTestCube> cube{new TTestCube(nullptr)};
  TCalcContext* ctx = cube->context;
  void fill() {
    ctx->Constants()->Add("rate")->set_value(1.5);
    ctx->Constants()->Add("two")->set_value(2);
    // A constant may share its name with the version line of the general section; the section
    // decides which of the two is meant.
    ctx->Constants()->Add("version")->set_value(3);
    ctx->Functions()->Add("function f(x) = x * rate");
  }
  // Lists the constants in collection order with the six decimals of std::to_string, so 1.5 under
  // the name rate reads "rate=1.500000;".
  std::string constants() const {
    std::string out;
    for (int i = 0; i < ctx->Constants()->Count(); ++i)
      out += ctx->Constants()->Items(i)->FieldName() + "=" + std::to_string(ctx->Constants()->Items(i)->Value()) + ";";
    return out;
  }
};

}  // namespace

TEST_F(ContextFixture, TextFormAndRoundTrip) {
  fill();
  vcl::TStringList text;
  ctx->save(&text);
  EXPECT_EQ(text.Text(),
            "[GENERAL]\nversion=1.0\n[CONSTANTS]\nrate=1.5\ntwo=2\nversion=3\n[FUNCTIONS]\nfunction f(x) = x * rate\n");
  vcl::TOwned<TTestCube> other(new TTestCube(nullptr));
  other->context->load(&text);
  ASSERT_EQ(other->context->Constants()->Count(), 3);
  EXPECT_EQ(other->context->Constants()->Items(0)->Value(), 1.5);
  EXPECT_EQ(other->context->Constants()->Items(2)->FieldName(), "version");
  ASSERT_EQ(other->context->Functions()->Count(), 1);
  EXPECT_EQ(other->context->Functions()->Items(0)->Text(), "function f(x) = x * rate");

  vcl::TStringList only_general;
  vcl::TOwned<TTestCube> empty(new TTestCube(nullptr));
  empty->context->save(&only_general);
  // Empty collections leave out their section headers, but the version is still written.
  EXPECT_EQ(only_general.Text(), "[GENERAL]\nversion=1.0\n");
}

TEST_F(ContextFixture, LoadTable) {
  struct Case {
    const char* what;
    Lines lines;
    std::string error;     // empty: loads
    std::string expected;  // constants after the load
    int functions;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"lower-case header", lines_of({"[general]", "version=1.0", "[constants]", "a=1"}), "", "a=1.000000;", 0});
  // The indented line counts as content of the general section, so a=1 never becomes a constant.
  // The general header itself may have blanks around it, as the case with trimmed lines shows.
  cases.push_back(
      {"blank before a header is no header", lines_of({"[GENERAL]", "version=1.0", " [constants]", "a=1"}), "", "", 0});
  cases.push_back({"missing general", lines_of({"version=1.0"}),
                   "Error loading context data: section '[GENERAL]' not found.", "", 0});
  cases.push_back({"missing version", lines_of({"[GENERAL]", "context_name=x"}),
                   "Error loading context data: unknown version.", "", 0});
  cases.push_back({"wrong version", lines_of({"[GENERAL]", "version=2.0"}),
                   "Error loading context data: incorrect version 2.0.", "", 0});
  cases.push_back({"version only counts inside general", lines_of({"[GENERAL]", "[CONSTANTS]", "version=1.0"}),
                   "Error loading context data: unknown version.", "", 0});
  cases.push_back({"comma decimals are read", lines_of({"[GENERAL]", "version=1.0", "[CONSTANTS]", "c=2,5", "z=0"}), "",
                   "c=2.500000;z=0.000000;", 0});
  // Blank lines count in this section, so f1 and the empty line make two functions. An unknown
  // header ends the section and its lines are dropped.
  cases.push_back({"an empty function line is a function",
                   lines_of({"[GENERAL]", "version=1.0", "[FUNCTIONS]", "f1", "", "[OTHER]", "ignored"}), "", "", 2});
  cases.push_back(
      {"trimmed lines", lines_of({"  [GENERAL]  ", " version=1.0 ", "[CONSTANTS]", "  k=4  "}), "", "k=4.000000;", 0});
  for (Case& c : cases) {
    ctx->Constants()->Clear();
    ctx->Functions()->Clear();
    // A successful load must remove this entry, as no expected text names it; after a refused one
    // it must be the single constant left.
    ctx->Constants()->Add("keep");
    try {
      load(ctx, c.lines);
      EXPECT_TRUE(c.error.empty()) << c.what;
      EXPECT_EQ(constants(), c.expected) << c.what;
      EXPECT_EQ(ctx->Functions()->Count(), c.functions) << c.what;
    } catch (const OLAPException& e) {
      EXPECT_EQ(e.Message(), c.error) << c.what;
      EXPECT_EQ(ctx->Constants()->Count(), 1) << c.what << ": a refused text changes nothing";
    }
  }
  vcl::TStringList empty;
  // An empty list is no error and clears nothing: the constant k from the last case is still
  // there.
  ctx->load(&empty);
  EXPECT_EQ(ctx->Constants()->Count(), 1);
}

TEST_F(ContextFixture, BadNumbersAndDuplicateFunctions) {
  // The blank line is no valid constant and raises, so b is never reached. The version was already
  // accepted by then, which is why a has replaced the former contents.
  auto bad = lines_of({"[GENERAL]", "version=1.0", "[CONSTANTS]", "a=1", "", "b=2"});
  EXPECT_THROW(load(ctx, bad), vcl::EConvertError);
  EXPECT_EQ(constants(), "a=1.000000;");  // the constants before the bad line stay
  auto notnum = lines_of({"[GENERAL]", "version=1.0", "[CONSTANTS]", "a=x"});
  EXPECT_THROW(load(ctx, notnum), vcl::EConvertError);
  auto dup = lines_of({"[GENERAL]", "version=1.0", "[FUNCTIONS]", "f", "f"});
  EXPECT_THROW(load(ctx, dup), EOLAPResError);
}

TEST_F(ContextFixture, FilerStreamAndFileForms) {
  fill();
  vcl::TMemoryStream m;
  ctx->save(&m);
  const std::string bytes(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
  // The bytes are a list start, then each line as a string with tag 06 and its length: 1 + (2 + 9)
  // + (2 + 11) = 25.
  EXPECT_EQ(bytes.substr(0, 25), std::string("\x01\x06\x09[GENERAL]\x06\x0bversion=1.0", 25));
  EXPECT_EQ(bytes.back(), '\0');
  m.SetPosition(0);
  vcl::TOwned<TTestCube> other(new TTestCube(nullptr));
  other->context->load(&m);
  EXPECT_EQ(other->context->Constants()->Count(), 3);
  // The load also consumes the closing zero byte, so data stored behind the context could be read
  // on directly.
  EXPECT_EQ(m.Position(), m.Size());

  test_support::TempDir dir("calc_context");
  const std::string path = dir.file("context.txt");
  ctx->save(path);
  vcl::TOwned<TTestCube> third(new TTestCube(nullptr));
  third->context->load(path);
  EXPECT_EQ(third->context->Functions()->Items(0)->Text(), "function f(x) = x * rate");
  EXPECT_EQ(third->context->Constants()->Items(1)->Value(), 2.0);

  // A disk that fills up while the context is saved keeps the file that was there.
  for (int i = 0; i < 200; ++i)
    ctx->Functions()->Add("function g" + std::to_string(i) + "(x) = x * rate + " + std::to_string(i));
  {
    // The 200 added functions need several thousand bytes, so the limit is hit in the middle of
    // the save. It applies only within this scope.
    test_support::FileSizeLimit limit(200);
    EXPECT_THROW(ctx->save(path), vcl::Exception);
  }
  vcl::TOwned<TTestCube> fourth(new TTestCube(nullptr));
  fourth->context->load(path);
  EXPECT_EQ(fourth->context->Functions()->Count(), 1) << "the old file, whole";
  // The failed save must not leave a partial file beside the old one.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"context.txt"});
}

TEST_F(ContextFixture, NoticesAndAssign) {
  ctx->Constants()->Add("a");
  ASSERT_FALSE(cube->notices.empty());
  EXPECT_EQ(cube->notices.back().sender, ctx->Constants());
  // Adding the constant has already sent notices; they are cleared so that the next check counts
  // only the change of value.
  cube->notices.clear();
  ctx->Constants()->Items(0)->set_value(4);
  ASSERT_EQ(cube->notices.size(), 1u);
  EXPECT_EQ(cube->notices[0].bits, 6u);
  vcl::TOwned<TTestCube> other(new TTestCube(nullptr));
  other->context->Assign(ctx);
  EXPECT_EQ(other->context->Constants()->Items(0)->Value(), 4.0);
  other->context->Assign(cube.get());  // other sources are ignored
  EXPECT_EQ(other->context->Constants()->Count(), 1);
  EXPECT_EQ(ctx->GetOwner(), cube.get());
  EXPECT_EQ(ctx->Constants()->get_owner_comp(), cube.get());
}

TEST_F(ContextFixture, ConstantsAreWrittenWithADotWhateverTheLocale) {
  ctx->Constants()->Add("rate")->set_value(1.5);
  const char saved = vcl::FormatSettings.DecimalSeparator;
  const char saved_thousands = vcl::FormatSettings.ThousandSeparator;
  vcl::FormatSettings.DecimalSeparator = ',';
  // With the dot as thousand separator, code that followed these settings would write 1,5 or
  // misread the dot in 1.5.
  vcl::FormatSettings.ThousandSeparator = '.';
  vcl::TStringList text;
  ctx->save(&text);
  vcl::TOwned<TTestCube> other(new TTestCube(nullptr));
  other->context->load(&text);
  // The settings are global, so they are restored before the checks and other tests don't run with
  // the swapped separators.
  vcl::FormatSettings.DecimalSeparator = saved;
  vcl::FormatSettings.ThousandSeparator = saved_thousands;
  // Index 3 is the first constant, behind the general header, the version line and the constants
  // header.
  EXPECT_EQ(text[3], "rate=1.5");
  EXPECT_EQ(other->context->Constants()->Items(0)->Value(), 1.5);
}
