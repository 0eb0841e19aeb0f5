// The stored form of dimensions, facts and the calculation context: byte-exact against Free Pascal's filer
// (the same binary property format) both ways, read back whole, and refused cleanly when cut or corrupted.
#include <gtest/gtest.h>

#include "support/oracle.h"

#include "support/fpc_oracle.h"
#include "support/test_cube.h"
#include "vcl/classes/streams.h"

using namespace cube_test;

namespace {

// Each byte becomes two digits, high half first, so 0x06 gives "06" and 0xFF gives "FF". The
// digits are upper case because the tests compare this text directly with what the oracle prints.
std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += d[p[i] >> 4];
    out += d[p[i] & 15];
  }
  return out;
}

// The shared sample for most tests here. The order of the Add calls matters: ReadsBackWhole looks
// items up by position, with dimensions 0 to 3 being DATE, YEAR_DATE, REGION and Q, and facts 0 to
// 3 being AMOUNT, LAST, RANK and DOUBLE. An insertion in the middle shifts those indexes.
void build(TTestCube* cube) {
  cube->SetName("Cube1");
  TCubeDims* dims = cube->dims;
  dims->Add("DATE", oft_DateTime)->set_caption("Date");
  dims->Add("YEAR_DATE", oft_None, "DATE", mt_y_split);
  TCubeDim* region = dims->Add("REGION", oft_String);
  region->set_mapping_type(dmt_user);
  // This one pair is checked three ways: as text in the oracle's output, through GetMappedString
  // after loading, and as the byte pattern of key and value that the hostile test corrupts.
  region->get_map(true)->_add("1", "one");
  TCubeDim* q = dims->Add("Q", oft_None, "DATE", mt_q_split);
  // Only the caption is set. The tests also expect the Format 'Quarter %d' on this dimension,
  // which therefore has to come from the library and not from this function.
  q->set_caption("Quarter");
  TCubeFacts* facts = cube->facts;
  TCubeFact* amount = facts->Add("AMOUNT", "AMOUNT", fa_SUM);
  amount->DimAggrs()->Add("YEAR_DATE")->set_aggr_id(fa_MAX);
  // No aggregator is given here, and ReadsBackWhole expects fa_SUM for this entry, so it covers
  // the default next to the explicit fa_MAX above.
  amount->DimAggrs()->Add("REGION");
  amount->set_pregroup_type(fpg_NONE);
  amount->set_format("%.2f");
  TCubeFact* last = facts->Add("LAST", "AMOUNT", fa_LAST);
  last->set_pregroup_type(fpg_AVG);
  last->set_caption("Last value");
  facts->Add("RANK", "AMOUNT", fam_RANKDOWN)->set_hierarchical(true);
  facts->AddFormula("DOUBLE", "AMOUNT*2");
  cube->context->Constants()->Add("rate")->set_value(1.5);
  cube->context->Functions()->Add("function f(x) = x*rate");
}

std::string write_cube(TTestCube* cube) {
  vcl::TMemoryStream m;
  {
    // The writer buffers its output, so the inner block ends its life, and with that flushes it,
    // before the stream's memory and size are read below.
    vcl::TWriter w(&m);
    w.WriteRootComponent(cube);
  }
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

// Loads into a cube the caller has already made. Exceptions from the reader pass straight through,
// which the hostile test relies on.
void read_cube(const std::string& bytes, TTestCube* cube) {
  vcl::TMemoryStream m;
  m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  // Writing left the position at the end of the stream. Without the rewind the reader would find
  // nothing to read.
  m.SetPosition(0);
  vcl::TReader r(&m);
  r.ReadRootComponent(cube);
}

// The oracle's path is obtained once for the whole suite and shared through a static member. Tests
// that don't need the external program use plain TEST and so don't depend on it.
class CubeStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { oracle_ = vcl_test::FpcOracle("filer_oracle"); }
  static std::string run(const std::string& mode, const std::string& input) {
    // The path is quoted so that a blank in it does not split the command. The mode is one of the
    // fixed words passed by the tests and needs no quoting.
    return test_support::run_oracle("'" + oracle_ + "' " + mode, input);
  }
  static std::string oracle_;
};
std::string CubeStream::oracle_;

}  // namespace

TEST(CubeFieldProperties, PublishedOrderIsPinned) {
  // Joins the property names with a blank after each one, the last included, which is why the
  // expected strings below end in a blank. A property that is added, removed or moved changes the
  // string.
  auto names = [](vcl::TClass c) {
    std::string out;
    for (const vcl::TPropInfo* p : c->Properties()) out += p->Name + " ";
    return out;
  };
  EXPECT_EQ(names(TCubeDim::StaticClass()), "FieldName Caption Format SrcName Modifier FieldType MappingType ");
  EXPECT_EQ(names(TDimAggr::StaticClass()), "FieldName AggrID ");
  EXPECT_EQ(names(TCubeFact::StaticClass()),
            "FieldName AggrID SrcName Caption DimAggrs Format Modifier PreGroupType Formula Hierarchical ");
  EXPECT_EQ(names(TCalcConstant::StaticClass()), "FieldName Name Value ");
  EXPECT_EQ(names(TCalcFunction::StaticClass()), "FieldName Text ");
  EXPECT_EQ(names(TCalcContext::StaticClass()), "Constants Functions ");
}

TEST_F(CubeStream, BytesMatchTheReferenceFilerBothWays) {
  vcl::TOwned<TTestCube> cube(new TTestCube(nullptr));
  build(cube.get());
  const std::string bytes = write_cube(cube.get());
  const std::string h = hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The oracle gets the hex as one line and answers with the form's text. That same text is fed
  // back at the end of the test to close the circle.
  const std::string text = run("totext", h + "\n");
  // What the reference makes of our bytes reads as the definitions we wrote.
  for (const char* piece :
       {"object Cube1: TTestCube", "FieldName = 'YEAR_DATE'", "SrcName = 'DATE'", "Modifier = mt_y_split",
        "FieldType = oft_Smallint", "MappingType = dmt_user", "DimValueMapping = (", "'one'", "Format = 'Quarter %d'",
        "AggrID = fa_MAX", "PreGroupType = fpg_AVG", "AggrID = fa_LAST", "Modifier = fam_RANKDOWN",
        "Hierarchical = True", "Formula = 'AMOUNT*2'", "CalculateContext = (", "'[GENERAL]'", "'rate=1.5'",
        "'function f(x) = x*rate'"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  // Defaults stay out: fa_SUM of a plain fact, fpg_NONE, a false Hierarchical, fam_NONE; and fpg_SUM, as no plain
  // fact here has it.
  for (const char* absent : {"AggrID = fa_SUM", "fpg_NONE", "fpg_SUM", "Hierarchical = False", "fam_NONE", "OutFormat"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  // And the reference turns that text back into exactly our bytes.
  EXPECT_EQ(run("tobinary", text), h + "\n");
}

// A plain fact per pre-grouping, then a modifier and a formula fact: the reference filer, given the fact's
// published shape (PreGroupType defaults to fpg_NONE and is stored only for a plain fact), writes the same bytes for
// the facts. The form reads back as written, fpg_NONE (left out) included, and writes the same bytes again.
TEST_F(CubeStream, FactsMatchTheReferenceFilerAndReadBack) {
  vcl::TOwned<TTestCube> cube(new TTestCube(nullptr));
  cube->SetName("Cube1");
  // Runs parallel to the names array below: the same index gives a fact's name and its
  // pre-grouping, here and in the check after reading back.
  const TFactPreGroupID foldings[] = {fpg_NONE, fpg_SUM, fpg_MIN, fpg_MAX, fpg_AVG, fpg_COUNT};
  const char* names[] = {"NONE", "SUM", "MIN", "MAX", "AVG", "COUNT"};
  for (size_t i = 0; i < std::size(foldings); ++i)
    cube->facts->Add(names[i], "AMOUNT", fa_SUM)->set_pregroup_type(foldings[i]);
  // fpg_MAX is set on purpose on a fact that is not plain, as on the formula fact below. It must
  // leave no trace in the bytes, or the comparison with the reference fails.
  cube->facts->Add("RANK", "SUM", fam_RANKDOWN)->set_pregroup_type(fpg_MAX);
  cube->facts->AddFormula("DOUBLE", "SUM*2")->set_pregroup_type(fpg_MAX);
  const std::string bytes = write_cube(cube.get());
  const std::string h = hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string reference = run("facts", "");
  // Drops the newline that ends the oracle's output, since the hex of our stream has none and the
  // search would otherwise never match.
  reference.pop_back();
  // Property names are stored with a length byte in front, so "Facts" appears as 05 4661637473.
  // Putting that before the reference makes sure the matching bytes are the value of this very
  // property.
  EXPECT_NE(h.find("05" + hex(reinterpret_cast<const uint8_t*>("Facts"), 5) + reference), std::string::npos)
      << "ours:      " << h << "\nreference: " << reference;

  vcl::TOwned<TTestCube> back(new TTestCube(nullptr));
  read_cube(bytes, back.get());
  // Six plain facts at 0 to 5, then RANK at 6 and DOUBLE at 7.
  ASSERT_EQ(back->facts->Count(), 8);
  for (size_t i = 0; i < std::size(foldings); ++i)
    EXPECT_EQ(back->facts->Items(int(i))->PreGroupType(), foldings[i]) << names[i];
  EXPECT_EQ(back->facts->Items(6)->Modifier(), fam_RANKDOWN);
  EXPECT_EQ(back->facts->Items(7)->Formula(), "SUM*2");
  // The root's name is part of the stored form, so both cubes must carry the same one before their
  // bytes can be compared.
  back->SetName("Cube1");
  EXPECT_EQ(write_cube(back.get()), bytes);
  // Made in code, a fact still pre-groups by SUM.
  EXPECT_EQ(back->facts->Add("NEW", "AMOUNT", fa_SUM)->PreGroupType(), fpg_SUM);
}

TEST_F(CubeStream, ReadsBackWhole) {
  vcl::TOwned<TTestCube> cube(new TTestCube(nullptr));
  build(cube.get());
  const std::string bytes = write_cube(cube.get());
  vcl::TOwned<TTestCube> back(new TTestCube(nullptr));
  read_cube(bytes, back.get());
  // Checked before anything else touches the loaded cube, so a notice found here can only stem
  // from loading.
  EXPECT_TRUE(back->notices.empty()) << "a loading cube hears nothing";
  ASSERT_EQ(back->dims->Count(), 4);
  TCubeDim* y = back->dims->Items(1);
  EXPECT_EQ(y->FieldName(), "YEAR_DATE");
  EXPECT_EQ(y->Modifier(), mt_y_split);
  EXPECT_EQ(y->get_f_type(), oft_Smallint);
  EXPECT_EQ(back->dims->Items(0)->get_f_type(), oft_DateTime);
  EXPECT_EQ(back->dims->Items(0)->Caption(), "Date");
  EXPECT_EQ(back->dims->Items(2)->GetMappedString("1"), "one");
  EXPECT_EQ(back->dims->Items(3)->Format(), "Quarter %d");
  ASSERT_EQ(back->facts->Count(), 4);
  TCubeFact* amount = back->facts->Items(0);
  EXPECT_EQ(amount->PreGroupType(), fpg_NONE);
  EXPECT_EQ(amount->Format(), "%.2f");
  ASSERT_EQ(amount->DimAggrs()->Count(), 2);
  EXPECT_EQ(amount->DimAggrs()->Items(0)->AggrID(), fa_MAX);
  EXPECT_EQ(amount->DimAggrs()->Items(1)->AggrID(), fa_SUM);
  // The nested collection must belong to the cube it was loaded into, not just hold the right
  // items.
  EXPECT_EQ(amount->DimAggrs()->GetOwner(), back.get());
  EXPECT_EQ(back->facts->Items(1)->AggrID(), fa_LAST);
  EXPECT_EQ(back->facts->Items(1)->PreGroupType(), fpg_AVG);
  EXPECT_EQ(back->facts->Items(2)->Modifier(), fam_RANKDOWN);
  EXPECT_TRUE(back->facts->Items(2)->Hierarchical());
  EXPECT_EQ(back->facts->Items(2)->AggrID(), fa_NONE);
  EXPECT_EQ(back->facts->Items(3)->Formula(), "AMOUNT*2");
  EXPECT_EQ(back->facts->Items(3)->AggrID(), fa_NONE);
  EXPECT_EQ(back->context->Constants()->Items(0)->Value(), 1.5);
  EXPECT_EQ(back->context->Functions()->Items(0)->Text(), "function f(x) = x*rate");
  back->SetName("Cube1");
  EXPECT_EQ(write_cube(back.get()), bytes);
}

// Feeds in a form that uses the property name OutFormat for a dimension and a fact. The values
// must arrive in Format, and saving again must write only the newer name.
TEST_F(CubeStream, OldFormsWithOutFormatLoadIntoFormat) {
  const std::string text =
      "object Cube1: TTestCube\n"
      "  Dims = <\n"
      "    item\n"
      "      FieldName = 'D'\n"
      "      OutFormat = '<%s>'\n"
      "    end>\n"
      "  Facts = <\n"
      "    item\n"
      "      FieldName = 'F'\n"
      "      OutFormat = '%.1f'\n"
      "    end>\n"
      "end\n";
  std::string h = run("tobinary", text);
  h.pop_back();
  std::string bytes;
  // Turns each pair of hex digits back into a byte, so "54" becomes 0x54. The bound i + 1 keeps
  // substr from taking half a pair.
  for (size_t i = 0; i + 1 < h.size(); i += 2) bytes += char(std::stoi(h.substr(i, 2), nullptr, 16));
  vcl::TOwned<TTestCube> cube(new TTestCube(nullptr));
  read_cube(bytes, cube.get());
  EXPECT_EQ(cube->dims->Items(0)->Format(), "<%s>");
  EXPECT_EQ(cube->facts->Items(0)->Format(), "%.1f");
  const std::string again = write_cube(cube.get());
  EXPECT_EQ(again.find("OutFormat"), std::string::npos);
  // "OutFormat" itself contains "Format", so this check means something only because the line
  // above has ruled the longer name out.
  EXPECT_NE(again.find("Format"), std::string::npos);
}

TEST(CubeStreamHostile, EveryCutAndBadLengthIsRefused) {
  vcl::TOwned<TTestCube> cube(new TTestCube(nullptr));
  build(cube.get());
  const std::string bytes = write_cube(cube.get());
  // Starts behind the four-byte signature of a binary form and stops one byte short of the full
  // length, so each cut really loses something. A new cube per round keeps a half-loaded one from
  // affecting the next.
  for (size_t cut = 4; cut < bytes.size(); ++cut) {
    vcl::TOwned<TTestCube> back(new TTestCube(nullptr));
    EXPECT_THROW(read_cube(bytes.substr(0, cut), back.get()), vcl::Exception) << cut;
  }
  // Every string length in turn claims far more than the stream holds.
  size_t patched = 0;
  for (size_t i = 4; i + 1 < bytes.size(); ++i) {
    // 0x06 marks a short string, followed by a one-byte length. The same value can also occur as a
    // length or as data, so a patched stream may still load; the loop only demands that nothing
    // but a vcl::Exception gets out.
    if (bytes[i] != '\x06') continue;
    // Marker and length, two bytes, give way to five: 0x0C for a long string and the little-endian
    // length 0x7FFFFFFF, or 2147483647. The original characters follow from i + 2.
    std::string bad = bytes.substr(0, i) + std::string("\x0c\xff\xff\xff\x7f", 5) + bytes.substr(i + 2);
    vcl::TOwned<TTestCube> back(new TTestCube(nullptr));
    try {
      read_cube(bad, back.get());
    } catch (const vcl::Exception&) {
    }
    ++patched;
  }
  // Guards against a loop that skipped everything and so proved nothing.
  EXPECT_GT(patched, 20u);
  // Targeted: a dimension name, a mapping key and the first context line each claim 2 GiB.
  for (const std::string& at : {std::string("\x06\x09YEAR_DATE"),
                                std::string("\x06\x01"
                                            "1\x06\x03one"),
                                std::string("\x06\x09[GENERAL]")}) {
    const size_t i = bytes.find(at);
    ASSERT_NE(i, std::string::npos);
    std::string bad = bytes.substr(0, i) + std::string("\x0c\xff\xff\xff\x7f", 5) + bytes.substr(i + 2);
    vcl::TOwned<TTestCube> back(new TTestCube(nullptr));
    // Here the marker is known to start a real string, so the test insists on a refusal, and on
    // EReadError rather than just some vcl::Exception.
    EXPECT_THROW(read_cube(bad, back.get()), vcl::EReadError) << i;
  }
}
