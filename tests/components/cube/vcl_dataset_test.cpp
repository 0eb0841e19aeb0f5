// The dataset record source: layout, conversions, empty values and navigation.
#include "components/cube/vcl_dataset.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "components/base/exceptions.h"
#include "support/oracle.h"
#include "olap/store/dataset.h"
#include "tekvar/scalar_types.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/rtl/date_time.h"

namespace {

using namespace vcl;
using VXOLAP::VCLDataSet;
using namespace Quorincube;

// A dataset whose character set differs from the application's: translation upper-cases.
class TUpperDataSet : public TMemoryDataSet {
 public:
  // Gives back the length without the terminator and ignores the direction flag, so both
  // directions upper-case. dst needs room for one byte more than src has.
  int Translate(const char* src, char* dst, bool) const override {
    int n = 0;
    for (; src[n]; ++n) dst[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(src[n])));
    dst[n] = '\0';
    return n;
  }
};

// Copies the bytes out instead of casting the pointer, because a record is a raw block and a
// field's offset need not suit T's alignment. T must have the width of the field's slot: nothing
// here checks it, and a wider T would read into the next field.
template <class T>
T at(const void* record, const VCLDataSet& s, int field) {
  T v;
  std::memcpy(&v, static_cast<const char*>(record) + s.record_type()->field(field).offset, sizeof v);
  return v;
}
// Reads up to the first zero byte, so it suits only character fields, whose slot holds a
// terminated string.
std::string text_at(const void* record, const VCLDataSet& s, int field) {
  return static_cast<const char*>(record) + s.record_type()->field(field).offset;
}

class VCLDataSetTest : public ::testing::Test {
 protected:
  // The tests address these fields by position, 0 for S up to 5 for M, so a new field belongs at
  // the end. CreateDataSet comes last because it builds the dataset from the definitions added
  // before it.
  template <class DS>
  void define(DS& ds) {
    ds.FieldDefs()->Add("S", ftString, 10);
    ds.FieldDefs()->Add("W", ftWord);
    ds.FieldDefs()->Add("SI", ftSmallint);
    ds.FieldDefs()->Add("F", ftFloat);
    ds.FieldDefs()->Add("D", ftDate);
    ds.FieldDefs()->Add("M", ftMemo);
    ds.CreateDataSet();
  }
  // Keeps the dataset's own field order, so index i in the record type is field i of the dataset.
  // Call it after CreateDataSet, when the fields exist.
  std::vector<VCLDataSet::field_t> fields(TDataSet& ds, bool no_nulls) {
    std::vector<VCLDataSet::field_t> out;
    for (int i = 0; i < ds.FieldCount(); ++i)
      out.emplace_back(ds.Fields()->Fields(i), ds.Fields()->Fields(i)->FieldName(), no_nulls);
    return out;
  }
};

TEST_F(VCLDataSetTest, LayoutFollowsTheEngineTypeTable) {
  TMemoryDataSet ds;
  define(ds);
  nucla::PTDirectSmartPtr<VCLDataSet> s(new VCLDataSet(&ds, fields(ds, false)));
  const tekvar::STypeRep& t = *s->record_type();
  ASSERT_EQ(t.field_count(), 6);
  const int ids[] = {tekvar::kScalarChar,   tekvar::kScalarUInt16, tekvar::kScalarInt16,
                     tekvar::kScalarDouble, tekvar::kScalarDate,   tekvar::kScalarChar};
  // A string of 10 takes 11 bytes, one for the terminator. A memo has no declared size and gets a
  // fixed 255, which is 254 characters and the terminator. The other types report 0, as their
  // width follows from the type.
  const int lengths[] = {11, 0, 0, 0, 0, 255};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.field(i).desc->id(), ids[i]) << i;
    EXPECT_EQ(t.field(i).length, lengths[i]) << i;
  }
  EXPECT_FALSE(t.keeps_nulls());
}

TEST_F(VCLDataSetTest, ValuesAndEmptyValues) {
  TMemoryDataSet ds;
  define(ds);
  // The cut comes before the trim: the first 254 characters are the 3 blanks and 251 x, and
  // dropping the blanks leaves the 251 x expected below. Trimming first would leave 254 x.
  const std::string memo = "   " + std::string(260, 'x') + "tail";
  ds.AppendRecord({std::string("ab  "), int64_t{65535}, int64_t{-7}, 2.5, std::string("2001-01-01"), memo});
  // A record with no values at all leaves each field empty, so the second step of the loop shows
  // what every type makes of an empty value.
  ds.AppendRecord({});
  // Each pass builds its own source over the same dataset, and the new source starts at the first
  // record although the pass before left off at the second.
  for (bool no_nulls : {false, true}) {
    nucla::PTDirectSmartPtr<VCLDataSet> s(new VCLDataSet(&ds, fields(ds, no_nulls)));
    ASSERT_EQ(s->navigate(1), 0);
    void* r = s->record();
    EXPECT_EQ(text_at(r, *s, 0), "ab  ");  // no translation: trailing blanks stay
    EXPECT_EQ(at<uint16_t>(r, *s, 1), 65535);
    EXPECT_EQ(at<int16_t>(r, *s, 2), -7);
    EXPECT_EQ(at<double>(r, *s, 3), 2.5);
    // 2001-01-01 is day 146097 + 1 of the engine calendar (1601-01-01 = day 1).
    EXPECT_EQ(at<int64_t>(r, *s, 4), (146097 + 1) * tekvar::kTicksPerDay);
    EXPECT_EQ(text_at(r, *s, 5), std::string(251, 'x'));  // 254 characters taken, then trimmed
    ASSERT_EQ(s->navigate(1), 0);
    r = s->record();
    EXPECT_EQ(text_at(r, *s, 0), "");
    // Only the word and the double depend on no_nulls: without it they carry a marker value, with
    // it a plain zero. An empty smallint is 0 both ways, so a reader of the record can't tell it
    // from a stored 0.
    EXPECT_EQ(at<uint16_t>(r, *s, 1), no_nulls ? 0 : 0x7fff);
    EXPECT_EQ(at<int16_t>(r, *s, 2), 0);
    EXPECT_EQ(at<double>(r, *s, 3), no_nulls ? 0.0 : DBL_MIN);
    // An empty date is 1899-12-30, not null.
    EXPECT_EQ(at<int64_t>(r, *s, 4), VXOLAP::datetime_to_date(0));
    EXPECT_EQ(text_at(r, *s, 5), "");
  }
}

// A date, time or date-time value past the engine's calendar is refused naming its value, its field and its record,
// as the other conversion errors do.
TEST(VCLDataSetDates, AnOutOfRangeValueNamesItsFieldAndRecord) {
  // Both fields go through the same steps, one per pass, with the other fields left valid, so the
  // message has to pick out the one that failed.
  for (const char* field : {"D", "DT"}) {  // a time field keeps only the time of day
    SCOPED_TRACE(field);
    TMemoryDataSet ds;
    ds.FieldDefs()->Add("D", ftDate);
    ds.FieldDefs()->Add("T", ftTime);
    ds.FieldDefs()->Add("DT", ftDateTime);
    ds.CreateDataSet();
    ds.AppendRecord({1.0, 0.5, 1.5});
    ds.AppendRecord({1.0, 0.5, 1.5});
    // The cursor is still on the record appended last, so the edit spoils record 2 and leaves
    // record 1 convertible.
    ds.Edit();
    // Date-times count days from 1899-12-30, so this one lies some 1856 years earlier, long before
    // the engine's calendar begins around 1601.
    ds.FieldByName(field)->SetAsFloat(-677814);
    ds.Post();
    std::vector<VCLDataSet::field_t> fields;
    for (int i = 0; i < ds.FieldCount(); ++i)
      fields.emplace_back(ds.Fields()->Fields(i), ds.Fields()->Fields(i)->FieldName(), false);
    nucla::PTDirectSmartPtr<VCLDataSet> s(new VCLDataSet(&ds, fields));
    ASSERT_EQ(s->navigate(1), 0);
    // Stands outside the try block on purpose: the first record must convert, and an error here
    // fails the test instead of being taken for the expected one.
    s->record();
    ASSERT_EQ(s->navigate(1), 0);
    try {
      // The conversion happens here and not in navigate, which has just returned 0 for the same
      // record.
      s->record();
      ADD_FAILURE() << "no error";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), "Date-time value -677814 of field '" + std::string(field) +
                                 "' in record 2 is outside the range of engine dates.");
    }
  }
}

TEST_F(VCLDataSetTest, TranslatingDatasetTrimsAndTranslatesStrings) {
  TUpperDataSet ds;
  define(ds);
  // The translated value loses its trailing blanks, whereas ValuesAndEmptyValues keeps them for
  // the same text.
  ds.AppendRecord({std::string("ab  ")});
  ds.AppendRecord({std::string("   ")});
  nucla::PTDirectSmartPtr<VCLDataSet> s(new VCLDataSet(&ds, fields(ds, false)));
  s->navigate(1);
  EXPECT_EQ(text_at(s->record(), *s, 0), "AB");
  s->navigate(1);
  EXPECT_EQ(text_at(s->record(), *s, 0), " ");  // a value of blanks keeps its first one
  // Without Transliterate the raw form is kept.
  ds.Fields()->Fields(0)->SetTransliterate(false);
  // The source is built after the flag changes, so this says nothing about a source that already
  // exists. It starts at the first record even though the other source has moved on to the second.
  nucla::PTDirectSmartPtr<VCLDataSet> raw(new VCLDataSet(&ds, fields(ds, false)));
  raw->navigate(1);
  EXPECT_EQ(text_at(raw->record(), *raw, 0), "ab  ");
}

TEST_F(VCLDataSetTest, NavigationAndBounds) {
  TMemoryDataSet ds;
  ds.FieldDefs()->Add("I", ftInteger);
  ds.CreateDataSet();
  // Each call makes a fresh source over whatever records the dataset has by then, which lets the
  // test look at it empty first and filled later.
  auto source = [&] {
    return nucla::PTDirectSmartPtr<VCLDataSet>(
        new VCLDataSet(&ds, {VCLDataSet::field_t(ds.FieldByName("I"), "I", false)}));
  };
  {
    auto s = source();
    // With no records, moving to either end fails with -1 just as a step does.
    EXPECT_EQ(s->bound(1), -1);
    EXPECT_EQ(s->bound(-1), -1);
    EXPECT_EQ(s->navigate(1), -1);
    EXPECT_EQ(s->count(), 0);
  }
  for (int64_t v : {1, 2, 3}) ds.AppendRecord({v});
  auto s = source();
  auto value = [&] { return at<int32_t>(s->record(), *s, 0); };
  EXPECT_EQ(s->count(), 3);
  ASSERT_EQ(s->navigate(1), 0);  // right after construction: the first record
  EXPECT_EQ(value(), 1);
  EXPECT_EQ(s->navigate(1), 0);
  EXPECT_EQ(s->navigate(1), 0);
  EXPECT_EQ(value(), 3);
  EXPECT_EQ(s->navigate(1), -1);  // past the last record
  // bound(0) goes back to before the first record, so a step must follow to reach value 1.
  // bound(-1) below stands on the last record itself, and its value is read without a step.
  EXPECT_EQ(s->bound(0), 0);
  EXPECT_EQ(s->navigate(1), 0);
  EXPECT_EQ(value(), 1);
  EXPECT_EQ(s->bound(-1), 0);
  EXPECT_EQ(value(), 3);
  EXPECT_EQ(s->bound(7), 0);  // other values do nothing
  EXPECT_EQ(value(), 3);
  // The engine reads the source through its own protocol.
  VXOLAP::Dataset d(s->record_type(), nullptr, nullptr, nullptr);
  // The source stands on its last record at this point, yet the load must still deliver all three.
  d.load(*s, 0xFFFFFFFF);
  EXPECT_EQ(d.count(), 3);
}

TEST_F(VCLDataSetTest, UnsupportedFieldsAreRefused) {
  TMemoryDataSet ds;
  ds.FieldDefs()->Add("B", ftBoolean);
  ds.FieldDefs()->Add("S", ftString, 4);
  ds.CreateDataSet();
  try {
    // Without an explicit type the field description derives one from the field, so the refusal
    // comes from its constructor, before any data source exists.
    VCLDataSet::field_t f(ds.FieldByName("B"), "B", false);
    FAIL() << "no error";
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.code(), 0x1000000E);
    EXPECT_EQ(e.Message(), "Unsupported field type 'ftBoolean'(5).");
  }
  // A field whose native form does not fit the slot its type asks for.
  for (auto [name, type] : {std::pair{"B", oft_Word}, std::pair{"S", oft_Integer}}) {
    try {
      nucla::PTDirectSmartPtr<VCLDataSet> s(
          new VCLDataSet(&ds, {VCLDataSet::field_t(ds.FieldByName(name), name, type, false)}));
      FAIL() << name;
    } catch (const std::logic_error& e) {
      // The rfind call with position 0 tests for a prefix. The text after it varies with the
      // field, so only the class name is looked for there.
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("Illegal VCL Dataset field passed: \n FieldType=", 0), 0u) << text;
      EXPECT_NE(text.find(std::string("FieldClassTyle='") + ds.FieldByName(name)->ClassName() + "'"), std::string::npos)
          << text;
    }
  }
}

// Tick counts of date-times against Python's datetime arithmetic.
TEST(DateConversion, MatchesPythonDatetime) {
  struct Case {
    int y, mo, d, h, mi, s, ms;
  };
  // The edges of the conversion: the day that counts as zero, its successor, both sides of
  // 1899-12-30 where the sign of the value changes, leap days, and the last year the counter
  // reaches.
  const std::vector<Case> cases = {
      {1600, 12, 31, 0, 0, 0, 0},  {1601, 1, 1, 0, 0, 0, 0},       {1899, 12, 30, 0, 0, 0, 0},
      {1899, 12, 29, 18, 0, 0, 0}, {1900, 2, 28, 23, 59, 59, 999}, {2000, 2, 29, 12, 30, 15, 250},
      {2024, 3, 1, 6, 7, 8, 9},    {2100, 12, 31, 23, 59, 59, 0},  {2742, 1, 1, 0, 0, 0, 0}};
  std::ostringstream script;
  // E is day zero of the engine calendar. For each case the script prints the full tick count, the
  // part made of whole days and the time of day, at 256000 ticks a millisecond.
  script << "import datetime as t\nE=t.datetime(1600,12,31)\n";
  for (const Case& c : cases)
    script << "x=t.datetime(" << c.y << "," << c.mo << "," << c.d << "," << c.h << "," << c.mi << "," << c.s << ","
           << c.ms * 1000 << ")-E\nms=(x.days*86400+x.seconds)*1000+x.microseconds//1000\n"
           << "print(ms*256000, (x.days*86400000)*256000, (x.seconds*1000+x.microseconds//1000)*256000)\n";
  // The script goes in on standard input: a shared file name would race with other test runs on the machine.
  std::istringstream out(test_support::run_oracle("python3 -", script.str()));
  for (const Case& c : cases) {
    long long ts, date, time;
    // The three numbers are read in the order the script prints them. An assertion stops the test
    // if the output runs short, since the cases after it would compare against nothing.
    ASSERT_TRUE(out >> ts >> date >> time);
    // A date-time below zero keeps its time of day as a distance away from zero, so the time is
    // subtracted: 1899-12-29 18:00 is -1 - 0.75 = -1.75. Adding it would give -0.25, which means
    // 06:00 on 1899-12-30.
    const double v = c.y < 1899 || (c.y == 1899 && c.d < 30)
                         ? EncodeDate(c.y, c.mo, c.d) - EncodeTime(c.h, c.mi, c.s, c.ms)
                         : EncodeDate(c.y, c.mo, c.d) + EncodeTime(c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(VXOLAP::datetime_to_timestamp(v), ts) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(VXOLAP::datetime_to_date(v), date) << c.y;
    EXPECT_EQ(VXOLAP::datetime_to_time(v), time) << c.y;
  }
  // The tick counter ends in 2742: later dates raise instead of wrapping.
  EXPECT_THROW(VXOLAP::datetime_to_timestamp(EncodeDate(9999, 12, 31)), OLAPException);
  // A day is 86400000 * 256000 = 22118400000000 ticks, so a signed 64-bit count holds 416999 whole
  // days from 1600-12-31 and runs out during 2742. The first day of 2742 still converts above, and
  // the first day of 2743 must not.
  EXPECT_THROW(VXOLAP::datetime_to_date(EncodeDate(2743, 1, 1)), OLAPException);
}

}  // namespace
