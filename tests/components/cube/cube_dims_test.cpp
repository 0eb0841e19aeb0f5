/*
 * Drives a test cube's dimensions through their setters and lookups, and compares notices, derived
 * types, mapped texts and value lists with fixed expectations. Calls on a dimension leave notices
 * in the cube; take() drains them, so a test must drain earlier ones before it checks the next
 * call. Where a test needs built data, it attaches an engine cube through cube->cube and detaches
 * it before that cube is destroyed. The last two tests work without the fixture: they compare
 * variants and turn raw engine member values into variants.
 */
#include <gtest/gtest.h>

#include "support/oracle.h"

#include <cstring>

#include "support/fpc_oracle.h"
#include "olap/store/hypercube.h"
#include "tekvar/type_rep.h"
#include "support/test_cube.h"
#include "vcl/classes/lists.h"
#include "vcl/db/memory_dataset.h"

using namespace cube_test;
using Bits = std::vector<std::pair<uint32_t, bool>>;

namespace {

// The cube must stay declared ahead of dims: members are initialised in declaration order, and
// dims is a borrowed pointer read out of the cube.
struct DimsFixture : ::testing::Test {
  vcl::TOwned<TTestCube> cube{new TTestCube(nullptr)};
  TCubeDims* dims = cube->dims;
  // Returns what was noted since the last call and clears it. The flag is true for a notice sent
  // before a change and false for one sent after it.
  Bits take() {
    Bits b = bits_of(cube->notices);
    cube->notices.clear();
    return b;
  }
};

}  // namespace

TEST_F(DimsFixture, ModifierAndTypeRules) {
  TCubeDim* d = dims->Add("DATE", oft_DateTime);
  EXPECT_EQ(d->get_f_type(), oft_DateTime);
  EXPECT_EQ(d->Modifier(), mt_none);
  take();
  d->set_src_name("SRC");
  EXPECT_EQ(take(), (Bits{{6, false}}));
  // A split modifier is announced before and after, while the source name above sent only the
  // after notice. The type follows the modifier: a year split turns oft_DateTime into
  // oft_Smallint.
  d->set_m_type(mt_y_split);
  EXPECT_EQ(take(), (Bits{{6, true}, {6, false}}));
  EXPECT_EQ(d->get_f_type(), oft_Smallint);
  d->set_f_type(oft_Integer);  // the modifier decides the type
  EXPECT_EQ(d->get_f_type(), oft_Smallint);
  EXPECT_TRUE(take().empty());
  d->set_m_type(mt_date_split);
  EXPECT_EQ(d->get_f_type(), oft_Date);
  d->set_m_type(mt_time_split);
  EXPECT_EQ(d->get_f_type(), oft_Time);
  d->set_m_type(mt_user);  // keeps the current type
  EXPECT_EQ(d->get_f_type(), oft_Time);
  d->set_f_type(oft_Float);
  EXPECT_EQ(d->get_f_type(), oft_Float);
  // Going back to mt_none drops the source name and the type together: SRC becomes empty and
  // oft_Float becomes oft_None.
  d->set_m_type(mt_none);
  EXPECT_EQ(d->SrcName(), "");
  EXPECT_EQ(d->get_f_type(), oft_None);
  take();
  d->set_m_type(mt_none);
  d->set_src_name("");
  EXPECT_TRUE(take().empty());
  d->set_mapping_type(dmt_user);
  d->set_format("%s!");
  d->set_caption("C");
  EXPECT_EQ(take(), (Bits{{0x10, false}, {0x10, false}, {0x10, false}}));
}

TEST_F(DimsFixture, FieldTypeTables) {
  using namespace vcl;
  // Several field types fold into one OLAP type, so the way back cannot restore the field type.
  // The loop checks the trip from the OLAP side instead: ftMemo gives oft_String, and the field
  // type chosen for that must give oft_String again.
  const std::vector<std::pair<int, TOLAPFieldType>> table = {
      {ftString, oft_String},     {ftMemo, oft_String},       {ftFmtMemo, oft_String},    {ftFixedChar, oft_String},
      {ftWideString, oft_String}, {ftSmallint, oft_Smallint}, {ftInteger, oft_Integer},   {ftAutoInc, oft_Integer},
      {ftWord, oft_Word},         {ftFloat, oft_Float},       {ftCurrency, oft_Currency}, {ftBCD, oft_Currency},
      {ftDate, oft_Date},         {ftTime, oft_Time},         {ftDateTime, oft_DateTime}, {ftUnknown, oft_None},
      {ftBoolean, oft_None},      {ftBlob, oft_None},         {ftLargeint, oft_None}};
  for (auto [ft, oft] : table) {
    EXPECT_EQ(TCubeDim::FieldType2OLAPType(ft, false), oft) << ft;
    if (oft != oft_None) {
      EXPECT_EQ(TCubeDim::FieldType2OLAPType(TCubeDim::OLAPType2FieldType(oft), false), oft);
    }
  }
  try {
    // With true as the second argument an unsupported type raises instead of returning oft_None.
    TCubeDim::FieldType2OLAPType(ftBoolean, true);
    FAIL();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.Message(), "Unsupported field type 'ftBoolean'(5).");
    EXPECT_EQ(e.code(), 0x1000000e);
  }
}

TEST_F(DimsFixture, DerivedAddsSendNoBeforeNoticesAndTakeTheirDefaults) {
  dims->Add("DATE", oft_DateTime);
  take();
  struct Case {
    TDimModifier m;
    std::string format;
    TDimValMapType mapping;
  };
  // Add is given no format or mapping, so both come from the modifier: a quarter split starts with
  // "Quarter %d" and no mapping, a month split with no format and the standard mapping.
  const std::vector<Case> cases = {
      {mt_q_split, "Quarter %d", dmt_none}, {mt_t_split, "%d ten-days", dmt_none}, {mt_w_split, "%d week", dmt_none},
      {mt_m_split, "", dmt_standard},       {mt_dw_split, "", dmt_standard},       {mt_time_split, "hh:nn", dmt_none},
      {mt_y_split, "", dmt_none},
  };
  for (const Case& c : cases) {
    // The lookups after the loop rely on this name: mt_q_split has the value 2, so its dimension
    // is called P2.
    std::string name = "P" + std::to_string(int(c.m));
    TCubeDim* d = dims->Add(name, oft_None, "DATE", c.m);
    EXPECT_EQ(d->Format(), c.format) << name;
    EXPECT_EQ(d->MappingType(), c.mapping) << name;
    EXPECT_EQ(d->SrcName(), "DATE");
    Bits b = take();
    ASSERT_EQ(b.size(), 1u) << name;
    EXPECT_FALSE(b[0].second);
    EXPECT_EQ(b[0].first & 6u, 6u);
  }
  EXPECT_EQ(cube->virtual_updates, 0);
  // This lookup is case-sensitive, and its last argument decides whether a miss returns null or
  // raises EOLAPResError.
  EXPECT_EQ(dims->Find("DATE", mt_q_split, false)->FieldName(), "P2");
  EXPECT_EQ(dims->Find("DATE", mt_none, false)->FieldName(), "DATE");  // SrcName empty: FieldName counts
  EXPECT_EQ(dims->Find("date", mt_q_split, false), nullptr);
  EXPECT_EQ(dims->Find("DATE", mt_sec_split, false), nullptr);
  EXPECT_THROW(dims->Find("DATE", mt_sec_split, true), EOLAPResError);
  EXPECT_EQ(dims->Find("P2", true)->GetDisplayName(), "P2 from 'DATE'");

  // With built data the new dimension goes straight into the engine cube; what the additions collected is dropped.
  VXOLAP::HyperCubeP built(new VXOLAP::HyperCube(1, 1, 1));
  // With an engine cube attached, Add raises virtual_updates from 0 to 1 and leaves no notice. The
  // pointer is reset at the end because built is destroyed with the test body, before the
  // fixture's cube.
  cube->cube = built.get();
  dims->Add("YEAR", oft_None, "DATE", mt_y_split);
  EXPECT_EQ(cube->virtual_updates, 1);
  EXPECT_TRUE(take().empty());
  cube->cube = nullptr;
}

TEST_F(DimsFixture, UserMappingCachesEveryAnswer) {
  TCubeDim* d = dims->Add("D", oft_String);
  d->set_mapping_type(dmt_user);
  EXPECT_EQ(d->GetMappedString("k"), "???");
  std::string text;
  ASSERT_TRUE(d->get_map(false)->lookup("k", text));
  EXPECT_EQ(text, "???");
  int asked = 0;
  cube->mapper = [&](const vcl::Variant& v, std::string& t) {
    ++asked;
    t = "<" + v.AsString() + ">";
  };
  // Entries are keyed by the value's text, so the integer 7 and the string "7" share one and the
  // mapper is asked once. The map then holds k and 7.
  EXPECT_EQ(d->GetMappedString(vcl::Variant(int32_t(7))), "<7>");
  EXPECT_EQ(d->GetMappedString("7"), "<7>");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(d->get_map(false)->size(), 2);
  // The mapping type change clears the entries.
  d->set_mapping_type(dmt_standard);
  EXPECT_TRUE(d->get_map(false)->is_empty());
  EXPECT_EQ(d->GetMappedString("k"), "k");
}

TEST_F(DimsFixture, MappingFromLinesAndKeys) {
  TDimHashTable t;
  vcl::TStringList lines;
  // Five lines make three entries. The first k wins; x has no equals sign and is skipped; e=
  // stores an empty text; =v=w splits at its first equals sign into an empty key and v=w.
  lines.Add("k=a");
  lines.Add("k=b");
  lines.Add("x");
  lines.Add("e=");
  lines.Add("=v=w");
  t.assign(&lines);
  EXPECT_EQ(t.size(), 3);
  std::string text;
  EXPECT_TRUE(t.lookup("k", text));
  EXPECT_EQ(text, "a");
  EXPECT_TRUE(t.lookup("", text));
  EXPECT_EQ(text, "v=w");
  EXPECT_FALSE(t.lookup("K", text));
  vcl::TStringList keys;
  // keys() replaces the list's content, so this entry must be gone afterwards. Sorting makes the
  // check independent of the table's own order; the empty key comes first as a blank line.
  keys.Add("stale");
  t.keys(&keys);
  keys.SetSorted(true);
  EXPECT_EQ(keys.Text(), "\ne\nk\n");
  try {
    t.keys(nullptr);
    FAIL();
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Object required, but NULL got.");
  }
  // Leaves is_empty and _add to the base class, which answers "not empty" and raises, so a mapping
  // that accepts new values must override _add.
  struct Fixed : TOLAPValueMapping {
    bool lookup(const std::string&, std::string&) const override { return false; }
    void clear() override {}
    void assign(const TOLAPValueMapping&) override {}
    void keys(vcl::TStrings*) const override {}
    void read(vcl::TReader*) override {}
    void write(vcl::TWriter*) const override {}
  } fixed;
  EXPECT_FALSE(fixed.is_empty());
  try {
    fixed._add("a", "b");
    FAIL();
  } catch (const vcl::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Mapping does not implement adding values.");
  }
  TCubeDim* d = dims->Add("D", oft_String);
  cube->notices.clear();
  // set_map copies the entries into a map of the dimension's own. Passing null removes that map,
  // and get_map(false) then returns null rather than creating one.
  d->set_map(&t);
  EXPECT_NE(d->get_map(false), &t);
  EXPECT_EQ(d->get_map(false)->size(), 3);
  EXPECT_EQ(take(), (Bits{{0x10, false}}));
  d->set_map(nullptr);
  EXPECT_EQ(d->get_map(false), nullptr);
}

TEST_F(DimsFixture, DisplayStrings) {
  TCubeDim* i = dims->Add("I", oft_Integer);
  TCubeDim* f = dims->Add("F", oft_Float);
  TCubeDim* c = dims->Add("C", oft_Currency);
  TCubeDim* s = dims->Add("S", oft_String);
  TCubeDim* dt = dims->Add("DT", oft_Date);
  struct Case {
    TCubeDim* dim;
    vcl::Variant value;
    std::string format;
    bool raw;
    std::string expected;
  };
  // The date is a day count from 1899-12-30, so 36526 is 2000-01-01. An empty format gives the
  // plain text.
  const std::vector<Case> cases = {
      {i, vcl::Variant(int32_t(42)), "No %d", false, "No 42"},
      {i, vcl::Variant(int32_t(42)), "", false, "42"},
      {i, vcl::Variant(int32_t(42)), "[%s]", true, "[42]"},  // raw: the text through the format
      {f, vcl::Variant(2.5), "%.2f", false, "2.50"},
      {c, vcl::Variant(2.5), "%m", false, "$2.50"},
      {s, vcl::Variant("abc"), "<%s>", false, "<abc>"},
      {dt, vcl::Variant::FromDate(36526.0), "yyyy-mm-dd", false, "2000-01-01"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.dim->get_display_string(k.value, k.format, k.raw), k.expected) << k.format;
  // A format that does not fit the value raises the conversion error; it never reads a wrong argument.
  EXPECT_THROW(s->get_display_string(vcl::Variant("abc"), "%d", false), vcl::EConvertError);
  // With a mapping the format applies to the mapped text.
  i->get_map(true)->_add("42", "forty-two");
  // The text 42 is looked up first and the result is formatted as a string, hence %s on an integer
  // dimension.
  EXPECT_EQ(i->get_display_string(vcl::Variant(int32_t(42)), "[%s]", false), "[forty-two]");
  EXPECT_EQ(i->get_display_string(vcl::Variant(int32_t(42)), "", false), "forty-two");
}

TEST_F(DimsFixture, AssignCopiesEverythingInOrder) {
  TCubeDim* a = dims->Add("A", oft_DateTime);
  TCubeDim* b = dims->Add("B", oft_None, "A", mt_m_split);
  b->set_caption("Month");
  b->set_mapping_type(dmt_user);
  // Entries go in after the mapping type, since changing the type clears the map.
  b->get_map(true)->_add("1", "Jan");
  vcl::TOwned<TTestCube> other(new TTestCube(nullptr));
  other->dims->Assign(dims);
  ASSERT_EQ(other->dims->Count(), 2);
  TCubeDim* c = other->dims->Items(1);
  EXPECT_EQ(c->FieldName(), "B");
  EXPECT_EQ(c->Caption(), "Month");
  EXPECT_EQ(c->SrcName(), "A");
  EXPECT_EQ(c->Modifier(), mt_m_split);
  EXPECT_EQ(c->get_f_type(), oft_Smallint);
  EXPECT_EQ(c->MappingType(), dmt_user);
  ASSERT_NE(c->get_map(false), nullptr);
  // The copy has a map of its own with equal entries; a shared one would let a change in one cube
  // alter the other.
  EXPECT_NE(c->get_map(false), b->get_map(false));
  EXPECT_EQ(c->GetMappedString("1"), "Jan");
  EXPECT_EQ(other->dims->Items(0)->get_f_type(), a->get_f_type());
}

TEST_F(DimsFixture, DesignLists) {
  vcl::TOwned<vcl::TMemoryDataSet> ds(new vcl::TMemoryDataSet(nullptr));
  ds->FieldDefs()->Add("NAME", vcl::ftString, 10);
  ds->FieldDefs()->Add("DATE", vcl::ftDate);
  cube->dataset = ds.get();
  vcl::TStringList list;
  dims->_get_possible_fieldnames(&list);
  dims->Add("DATE", oft_Date);
  TCubeDim* y = dims->Add("Y", oft_None, "DATE", mt_y_split);
  // Y, being derived, is offered the plain DATE as source, while DATE itself gets nothing. The
  // call replaces the list's content, so the second one drops DATE.
  dims->_get_possible_vals("SrcName", y, &list);
  EXPECT_EQ(list.Text(), "DATE\n");
  dims->_get_possible_vals("SrcName", dims->Items(0), &list);
  EXPECT_EQ(list.Count(), 0);
  list.Add("DATE");
  // Several dimensions may share a source, so SrcName removes nothing, whereas FieldName strips
  // names already in use.
  dims->_remove_exist_vals("SrcName", y, &list);
  EXPECT_EQ(list.Count(), 1);
  dims->_remove_exist_vals("FieldName", y, &list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(dims->_get_possible_vals("Caption", y, &list), OLAPException);
}

namespace {

// A cube whose only dimension holds the members given, as int32 pseudo members 0..n-1.
class MemberCube : public VXOLAP::HyperCube {
 public:
  explicit MemberCube(int32_t members) : HyperCube(2, 1, 1) { member_counts_[0] = members; }
};

}  // namespace

TEST_F(DimsFixture, FetchValuesWalksTheBuiltMembers) {
  TCubeDim* d = dims->Add("N", oft_Integer);
  std::vector<int32_t> seen;
  // Asks for a stop at the third member, so five members yield just 0, 1 and 2.
  auto collect = [&](TCubeDim* dim, const vcl::Variant& v, TFilterState st, bool& stop) {
    EXPECT_EQ(dim, d);
    EXPECT_EQ(st, fs_Visible);
    seen.push_back(v.AsInteger());
    stop = seen.size() == 3;
  };
  try {
    d->FetchValues(collect);
    FAIL();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform operation on inactive cude.");
  }
  VXOLAP::HyperCubeP built(new MemberCube(5));
  // Takes the place of a build: the engine cube is attached, the active flag raised and engine_pos
  // set by hand.
  cube->cube = built.get();
  cube->active = true;
  d->FetchValues(nullptr);
  d->engine_pos = 0;
  d->FetchValues(collect);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
  d->engine_pos = 3;  // no such engine dimension: the engine's error, raised again as the component's
  EXPECT_THROW(d->FetchValues(collect), OLAPSTDException);
  cube->cube = nullptr;
}

TEST(VariantsEqual, KindRules) {
  using vcl::Variant;
  struct Case {
    Variant a, b;
    bool equal;
  };
  // Empty and null equal only themselves, and zero is not empty. Numbers compare by value across
  // kinds: uint16 7 equals int32 7, and 2 to the 40th equals its double, which holds it exactly.
  const std::vector<Case> cases = {
      {Variant(), Variant(), true},
      {Variant(), Variant::Null(), false},
      {Variant::Null(), Variant::Null(), true},
      {Variant(int32_t(0)), Variant(), false},
      {Variant(uint16_t(7)), Variant(int32_t(7)), true},
      {Variant(int32_t(7)), Variant(uint32_t(7)), true},
      {Variant(int64_t(1) << 40), Variant(double(int64_t(1) << 40)), true},
      {Variant(int32_t(3)), Variant(3.0), true},
      {Variant("a"), Variant("a"), true},
      {Variant("a"), Variant("b"), false},
      {Variant(2.5), Variant(2.5), true},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(variants_equal(cases[i].a, cases[i].b), cases[i].equal) << i;
}

namespace {

// A cube whose dimensions hold real member values of the given scalar types.
class TypedCube : public VXOLAP::HyperCube {
 public:
  TypedCube() : HyperCube(1) {}
  template <class T>
  void add(int32_t scalar, int32_t length, const std::vector<T>& values) {
    // The dimension must be added before its count is set, since back() has to be the new entry.
    // One array is appended per call, so arrays_ keeps the dimension's index, which
    // create_dim_data relies on.
    add_dimension("d" + std::to_string(dim_count()), tekvar::SValueType(scalar, length));
    member_counts_.back() = int32_t(values.size());
    VXOLAP::DataArray a;
    a.element_size = sizeof(T);
    a.count = uint32_t(values.size());
    a.area_size = a.count * a.element_size;
    a.buffer = nucla::PBuffer(values.data(), a.area_size);
    arrays_.push_back(a);
  }

 protected:
  DimData* create_dim_data(uint32_t d) override { return new VXOLAP::ArrayDimData(this, int32_t(d), arrays_[d]); }

 private:
  std::vector<VXOLAP::DataArray> arrays_;
};

struct Name8 {
  char text[8];
};

}  // namespace

TEST(DimValueToVariant, ScalarKindsNullsAndDates) {
  VXOLAP::HyperCubeP cube(new TypedCube);
  auto* c = static_cast<TypedCube*>(cube.get());
  // 0x7fff counts as a missing value and comes out empty, while the larger 40000 is an ordinary
  // number. For doubles the smallest normal value, DBL_MIN, comes out empty.
  c->add<uint16_t>(tekvar::kScalarUInt16, 0, {7, 0x7fff, 40000});
  c->add<int32_t>(tekvar::kScalarInt32, 0, {-5});
  c->add<double>(tekvar::kScalarDouble, 0, {2.5, 2.2250738585072014e-308});
  Name8 full;
  std::memcpy(full.text, "12345678", 8);  // fills the field: no NUL inside
  c->add<Name8>(tekvar::kScalarChar, 8, {{"abc"}, full});
  // 1/256 microseconds from 1600-12-31 00:00; checked against Python's datetime below.
  const int64_t day = int64_t(86400) * 1000000 * 256;
  // The second value is 109208 days, 12 hours and 10000 microseconds. Tick zero lies 109206 days
  // before 1899-12-30, where variant dates start, which leaves 2.5 days plus a hundredth of a
  // second.
  c->add<int64_t>(tekvar::kScalarTimestamp, 0, {0, (109206 + 2) * day + day / 2 + 256 * 10000, 109571 * day});
  auto values = [&](uint32_t d) { return VXOLAP::DimensionValues(VXOLAP::HyperCube::DimDataP(&cube->dim_data(d))); };

  auto u16 = values(0);
  EXPECT_EQ(dim_value_to_variant(u16, 0).AsInteger(), 7);
  EXPECT_TRUE(dim_value_to_variant(u16, 1).IsEmpty());
  EXPECT_EQ(dim_value_to_variant(u16, 2).AsInteger(), 40000);
  EXPECT_EQ(dim_value_to_variant(values(1), 0).VarType(), vcl::varInteger);
  EXPECT_EQ(dim_value_to_variant(values(2), 0).AsDouble(), 2.5);
  EXPECT_TRUE(dim_value_to_variant(values(2), 1).IsEmpty());
  EXPECT_EQ(dim_value_to_variant(values(3), 0).AsString(), "abc");
  EXPECT_EQ(dim_value_to_variant(values(3), 1).AsString(), "12345678");
  auto ts = values(4);
  EXPECT_EQ(dim_value_to_variant(ts, 0).VarType(), vcl::varDate);
  EXPECT_EQ(dim_value_to_variant(ts, 0).AsDateTime(), -109206.0);
  // Python's datetime supplies the expected numbers, so the epoch arithmetic is not checked
  // against itself. It prints the whole-day offset first, then the fractional date; python3 must
  // be installed.
  const std::string py = test_support::run_oracle(
      "python3 -c \"import datetime as d; e=d.datetime(1899,12,30); "
      "print((d.datetime(1600,12,31)-e).days); print((d.datetime(1900,1,1,12,0,0,10000)-e)/d.timedelta(days=1))\"");
  EXPECT_EQ(py.substr(0, py.find('\n')), "-109206");
  // Noon and a hundredth of a second on 1900-01-01: day 2, fraction to the hundredth of a second.
  EXPECT_NEAR(dim_value_to_variant(ts, 1).AsDateTime(), std::stod(py.substr(py.find('\n') + 1)), 1e-9);
  // 109571 days less the offset of 109206 leaves exactly 365, so no tolerance is needed.
  EXPECT_EQ(dim_value_to_variant(ts, 2).AsDateTime(), 365.0);
}
