/*
 * Exercises the in-memory dataset and, through it, the shared behaviour of datasets and fields:
 * moving the cursor, reading values as raw bytes or converted, editing, and defining fields. One
 * fixture supplies an open table of three records with the cursor on the first, the last record
 * being entirely null; the remaining tests define small tables of their own. Definitions come
 * before opening, since field objects are created from them when the dataset opens and go away
 * when it closes. Values change between Edit or Append and the closing Post.
 */
#include "vcl/db/memory_dataset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vcl;

// Region (string 8), Units (smallint), Price (float), Sold (date).
class SalesTable : public ::testing::Test {
 protected:
  // The dataset's name matters, because error messages begin with it. Appending leaves the cursor
  // on the new record, so First is needed to start the tests on "North".
  void SetUp() override {
    ds.SetName("Sales");
    ds.FieldDefs()->Add("Region", ftString, 8);
    ds.FieldDefs()->Add("Units", ftSmallint);
    ds.FieldDefs()->Add("Price", ftFloat);
    ds.FieldDefs()->Add("Sold", ftDate);
    ds.CreateDataSet();
    ds.AppendRecord({"North", int64_t{3}, 2.5, "2023-03-15"});
    ds.AppendRecord({"South", int64_t{-7}, 10.0, "2000-01-01"});
    ds.AppendRecord({});  // all null
    ds.First();
  }
  TMemoryDataSet ds;
};

TEST_F(SalesTable, NavigationFollowsTheClassLibrary) {
  // The steps form one walk, each starting where the last ended, so they cannot be reordered.
  // Arriving at record 3 does not set Eof; the attempt to move beyond it does. MoveBy answers the
  // distance really moved: -5 from record 3 gives -2 and sets Bof. A move by 0 leaves Eof as it
  // was.
  struct Step {
    const char* op;
    int result;  // MoveBy's answer; ignored for the others
    int recno;
    bool bof, eof;
  } steps[] = {
      {"first", 0, 1, true, false}, {"next", 1, 2, false, false},   {"next", 1, 3, false, false},
      {"next", 0, 3, false, true},  {"by-5", -2, 1, true, false},   {"by+1", 1, 2, false, false},
      {"by+9", 1, 3, false, true},  {"prior", -1, 2, false, false}, {"last", 0, 3, false, true},
      {"by0", 0, 3, false, true},   {"first", 0, 1, true, false},   {"prior", 0, 1, true, false},
  };
  for (const Step& s : steps) {
    std::string op = s.op;
    int result = 0;
    if (op == "first")
      ds.First();
    else if (op == "last")
      ds.Last();
    else if (op == "next")
      result = ds.MoveBy(1);
    else if (op == "prior")
      result = ds.MoveBy(-1);
    else
      result = ds.MoveBy(std::stoi(op.substr(2)));
    // The loop variable is a reference into the array, so the pointer difference is the step's
    // index.
    SCOPED_TRACE(op + " at step " + std::to_string(&s - steps));
    if (op.rfind("by", 0) == 0 || op == "next" || op == "prior") {
      EXPECT_EQ(result, s.result);
    }
    EXPECT_EQ(ds.RecNo(), s.recno);
    EXPECT_EQ(ds.Bof(), s.bof);
    EXPECT_EQ(ds.Eof(), s.eof);
  }

  std::vector<std::string> seen;
  // Field names are found without regard to case, and the null region of the third record reads as
  // an empty string.
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.FieldByName("region")->AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"North", "South", ""}));
}

TEST(MemoryDataSet, EmptyTableIsAtBothEnds) {
  TMemoryDataSet ds;
  ds.FieldDefs()->Add("A", ftInteger);
  // With no records the fields still exist: they read as null, and the record number is 0.
  ds.Open();
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.MoveBy(1), 0);
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_TRUE(ds.Fields()->Fields(0)->IsNull());
}

TEST_F(SalesTable, NativeDataLayouts) {
  uint8_t buf[16];
  // The fill pattern shows which bytes GetData wrote and which it left alone.
  std::memset(buf, 0xAA, sizeof buf);
  TField* region = ds.FieldByName("Region");
  // Eight declared characters plus the closing NUL.
  EXPECT_EQ(region->DataSize(), 9);
  ASSERT_TRUE(region->GetData(buf));
  EXPECT_EQ(std::memcmp(buf, "North\0\0\0\0", 9), 0) << "NUL-padded to the data size";
  EXPECT_EQ(buf[9], 0xAA) << "nothing written past the data size";

  int16_t units = 0;
  ASSERT_TRUE(ds.FieldByName("Units")->GetData(&units));
  EXPECT_EQ(units, 3);
  double price = 0;
  ASSERT_TRUE(ds.FieldByName("Price")->GetData(&price));
  EXPECT_EQ(price, 2.5);

  // A field can be set only in edit or insert mode, so the change needs Edit before it and Post
  // after it.
  ds.Edit();
  region->SetAsString("ab  ");
  ds.Post();
  std::memset(buf, 0xAA, sizeof buf);
  ASSERT_TRUE(region->GetData(buf));
  EXPECT_EQ(std::memcmp(buf, "ab  \0\0\0\0\0", 9), 0) << "trailing blanks are data";
  EXPECT_EQ(region->AsString(), "ab  ");

  ds.Last();  // the null record
  std::memset(buf, 0xAA, sizeof buf);
  for (int i = 0; i < ds.FieldCount(); ++i) {
    // GetData answers false for a null, which is how a caller tells it from a zero or an empty
    // text.
    EXPECT_FALSE(ds.Fields()->Fields(i)->GetData(buf)) << i;
    EXPECT_TRUE(ds.Fields()->Fields(i)->IsNull()) << i;
  }
  EXPECT_EQ(buf[0], 0xAA) << "a null value leaves the buffer alone";
}

TEST(MemoryDataSet, FieldClassesSizesAndTypeNames) {
  // A string's data size is its declared size plus one for the NUL, so 20 gives 21. Memo and wide
  // string fields report 0, the latter even with a declared size of 30.
  struct Case {
    TFieldType type;
    int size;
    const char* class_name;
    int data_size;
    const char* type_name;
  } cases[] = {
      {ftString, 20, "TStringField", 21, "ftString"},
      {ftSmallint, 0, "TSmallintField", 2, "ftSmallint"},
      {ftInteger, 0, "TIntegerField", 4, "ftInteger"},
      {ftWord, 0, "TWordField", 2, "ftWord"},
      {ftBoolean, 0, "TBooleanField", 2, "ftBoolean"},
      {ftFloat, 0, "TFloatField", 8, "ftFloat"},
      {ftCurrency, 0, "TCurrencyField", 8, "ftCurrency"},
      {ftBCD, 0, "TBCDField", 8, "ftBCD"},
      {ftDate, 0, "TDateField", 8, "ftDate"},
      {ftTime, 0, "TTimeField", 8, "ftTime"},
      {ftDateTime, 0, "TDateTimeField", 8, "ftDateTime"},
      {ftAutoInc, 0, "TAutoIncField", 4, "ftAutoInc"},
      {ftMemo, 0, "TMemoField", 0, "ftMemo"},
      {ftFmtMemo, 0, "TMemoField", 0, "ftFmtMemo"},
      {ftFixedChar, 4, "TStringField", 5, "ftFixedChar"},
      {ftWideString, 30, "TWideStringField", 0, "ftWideString"},
      {ftLargeint, 0, "TLargeintField", 8, "ftLargeint"},
  };
  TMemoryDataSet ds;
  // The type names serve as field names; they differ from one another, as definitions require.
  for (const Case& c : cases) ds.FieldDefs()->Add(FieldTypeName(c.type), c.type, c.size);
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const Case& c = cases[i];
    TField* f = ds.Fields()->Fields(i);
    EXPECT_EQ(f->ClassName(), c.class_name) << c.type_name;
    EXPECT_EQ(f->DataType(), c.type) << c.type_name;
    EXPECT_EQ(f->DataSize(), c.data_size) << c.type_name;
    EXPECT_STREQ(FieldTypeName(c.type), c.type_name);
    EXPECT_EQ(f->FieldNo(), i + 1);
    EXPECT_EQ(f->DataSet(), &ds);
  }
  // The ordinals callers store and print.
  EXPECT_EQ(ftString, 1);
  EXPECT_EQ(ftBoolean, 5);
  EXPECT_EQ(ftDateTime, 11);
  EXPECT_EQ(ftAutoInc, 14);
  EXPECT_EQ(ftMemo, 16);
  EXPECT_EQ(ftFixedChar, 23);
  EXPECT_EQ(ftWideString, 24);
  EXPECT_EQ(ftLargeint, 25);
  // A number outside the enumeration gives an empty string, not a null pointer, so the result can
  // be printed directly.
  EXPECT_STREQ(FieldTypeName(26), "");
  EXPECT_EQ(GetEnumName(TypeInfoFieldType(), ftBoolean), "ftBoolean");
  // Looking up a value by its name ignores case.
  EXPECT_EQ(GetEnumValue(TypeInfoFieldType(), "FTWIDESTRING"), 24);
  EXPECT_STREQ(FieldTypeName(-1), "");

  TMemoryDataSet blob;
  blob.FieldDefs()->Add("Picture", ftGraphic);
  // A graphic field can be defined, but opening refuses it and leaves the dataset closed and
  // without fields.
  EXPECT_THROW(blob.Open(), EDatabaseError);
  EXPECT_FALSE(blob.Active());
  EXPECT_EQ(blob.FieldCount(), 0);
}

TEST_F(SalesTable, FieldsExistOnlyWhileOpenAndNamesComeFromDefinitions) {
  EXPECT_EQ(ds.FieldCount(), 4);
  EXPECT_EQ(ds.FindField("PRICE"), ds.Fields()->Fields(2));
  // FindField answers null for an unknown name, where FieldByName throws.
  EXPECT_EQ(ds.FindField("Cost"), nullptr);
  try {
    ds.FieldByName("Cost");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Sales: Field 'Cost' not found");
  }
  std::vector<std::string> names{"Region", "Units", "Price", "Sold"};
  EXPECT_EQ(ds.GetFieldNames(), names);
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(ds.GetFieldNames(), names) << "from the definitions when there are no fields";
  TStringList list;
  list.Add("stale");
  // The list is cleared first, so "stale" is gone and four names remain.
  ds.GetFieldNames(&list);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(3), "Sold");
  EXPECT_THROW(ds.First(), EDatabaseError);

  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 3) << "records survive a close";
  EXPECT_EQ(ds.FieldByName("Region")->AsString(), "North");
  ds.Close();
  // A changed definition no longer fits the stored records, so the next Open drops them; reopening
  // with the same definitions kept them.
  ds.FieldDefs()->Add("Extra", ftInteger);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 0) << "new definitions start an empty table";
}

TEST_F(SalesTable, ConversionsAndTheirErrors) {
  TField* region = ds.FieldByName("Region");
  TField* units = ds.FieldByName("Units");
  TField* price = ds.FieldByName("Price");
  TField* sold = ds.FieldByName("Sold");
  EXPECT_EQ(units->AsString(), "3");
  EXPECT_EQ(units->AsFloat(), 3.0);
  EXPECT_EQ(price->AsString(), "2.5");
  // Dates count in days from 1899-12-30, which makes 2023-03-15 day 45000.
  EXPECT_EQ(sold->AsDateTime(), 45000.0);
  EXPECT_EQ(sold->AsString(), "2023-03-15");
  EXPECT_THROW(region->AsFloat(), EConvertError);  // "North"
  // A date has no integer form, which is a database error, whereas text that does not parse is a
  // conversion error.
  EXPECT_THROW(sold->AsInteger(), EDatabaseError);

  ds.Edit();
  region->SetAsString("Northwestern");  // cut to the declared size
  EXPECT_EQ(region->AsString(), "Northwes");
  // 40000 is above 32767, the largest smallint. The failed assignments leave the dataset in edit
  // mode, so the Clear and Post below still work.
  EXPECT_THROW(units->SetAsInteger(40000), ERangeError);
  EXPECT_THROW(units->SetAsString("12x"), EConvertError);
  EXPECT_THROW(price->SetAsString("1;5"), EConvertError);
  EXPECT_THROW(sold->SetAsString("2023-02-30"), EConvertError);
  units->Clear();
  ds.Post();
  EXPECT_TRUE(units->IsNull());
  EXPECT_EQ(units->AsInteger(), 0);
  EXPECT_EQ(region->AsString(), "Northwes");

  // A failing AppendRecord adds nothing.
  EXPECT_THROW(ds.AppendRecord({"East", "many"}), EConvertError);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_THROW(ds.AppendRecord({"A", int64_t{1}, 1.0, "2000-01-01", "extra"}), EDatabaseError);
  EXPECT_THROW(region->SetAsString("x"), EDatabaseError) << "not in edit or insert mode";
}

TEST(MemoryDataSet, DateTimeTextMatchesTheCalendar) {
  // Expected texts from Python's datetime: 1899-12-30 + days, the fraction taken as the time of day.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "1899-12-30 00:00:00"},       {2, "1900-01-01 00:00:00"},     {36526, "2000-01-01 00:00:00"},
      {45000.5, "2023-03-15 12:00:00"}, {-1.25, "1899-12-29 06:00:00"}, {2958465.999988426, "9999-12-31 23:59:59"},
  };
  TMemoryDataSet ds;
  ds.FieldDefs()->Add("At", ftDateTime);
  ds.Open();
  for (const Case& c : cases) {
    ds.AppendRecord({c.value});
    EXPECT_EQ(ds.Fields()->Fields(0)->AsString(), c.text) << c.value;
    // The text goes back in as a second record, to check the opposite direction. The tolerance of
    // 1e-8 days is just under a millisecond.
    ds.Append();
    ds.Fields()->Fields(0)->SetAsString(c.text);
    ds.Post();
    EXPECT_NEAR(ds.Fields()->Fields(0)->AsDateTime(), c.value, 1e-8) << c.text;
  }
}

TEST(MemoryDataSet, MemoTextsOfAnyLength) {
  TMemoryDataSet ds;
  ds.FieldDefs()->Add("Note", ftMemo);
  ds.FieldDefs()->Add("Title", ftWideString, 10);
  ds.Open();
  std::string long_text(300, 'm');
  ds.AppendRecord({long_text, "Ünïcode title longer than ten"});
  ds.AppendRecord({});
  ds.First();
  EXPECT_EQ(ds.FieldByName("Note")->AsString(), long_text);
  // A wide string is kept whole although its field declares 10, unlike the plain string field,
  // which is cut to its size.
  EXPECT_EQ(ds.FieldByName("Title")->AsString(), "Ünïcode title longer than ten");
  ds.Next();
  EXPECT_TRUE(ds.FieldByName("Note")->IsNull());
  EXPECT_EQ(ds.FieldByName("Note")->AsString(), "");
}

// A dataset whose character set differs from the application's: upper case on the way in.
class ShoutingDataSet : public TMemoryDataSet {
 public:
  // Returns the length without the NUL, so dst needs room for one byte more than that. The cast to
  // unsigned char is required, because toupper is undefined for negative values.
  int Translate(const char* src, char* dst, bool toOem) const override {
    int n = 0;
    for (; src[n]; ++n) dst[n] = toOem ? src[n] : static_cast<char>(std::toupper(static_cast<unsigned char>(src[n])));
    dst[n] = '\0';
    return n;
  }
};

TEST(MemoryDataSet, TranslateIsIdentityUnlessOverridden) {
  char probe[256];
  // Covers the byte values 1 to 255. Zero can stand only at the end, since it closes the text.
  for (int i = 1; i < 256; ++i) probe[i - 1] = static_cast<char>(i);
  probe[255] = '\0';
  char out[256];
  TMemoryDataSet plain;
  EXPECT_EQ(plain.Translate(probe, out, false), 255);
  // Comparing 256 bytes includes the closing NUL.
  EXPECT_EQ(std::memcmp(probe, out, 256), 0);

  ShoutingDataSet shouting;
  // The call goes through the base class to show that the override is reached by code that knows
  // just TDataSet.
  const TDataSet& base = shouting;
  base.Translate("abc", out, false);
  EXPECT_STREQ(out, "ABC");
}

TEST_F(SalesTable, ControlsAndDataSource) {
  EXPECT_FALSE(ds.ControlsDisabled());
  // The calls are counted: two disables need two enables.
  ds.DisableControls();
  ds.DisableControls();
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled()) << "disabled until enabled as often";
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());

  TDataSource source(nullptr);
  EXPECT_EQ(source.DataSet(), nullptr);
  source.SetDataSet(&ds);
  EXPECT_EQ(source.DataSet()->RecordCount(), 3);
  {
    // The inner dataset is destroyed at the end of this block while the source still refers to it;
    // the source must then answer null instead of a dangling pointer.
    TMemoryDataSet other;
    source.SetDataSet(&other);
  }
  EXPECT_EQ(source.DataSet(), nullptr) << "a destroyed dataset is forgotten";
}

TEST(MemoryDataSet, DefinitionErrors) {
  TMemoryDataSet ds;
  ds.FieldDefs()->Add("Name", ftString, 10);
  // Names that differ only in case are duplicates, a string needs a size above 0, and a name may
  // not be empty. Refused definitions leave the list as it was, with one entry.
  EXPECT_THROW(ds.FieldDefs()->Add("NAME", ftInteger), EDatabaseError);
  EXPECT_THROW(ds.FieldDefs()->Add("Code", ftString, 0), EDatabaseError);
  EXPECT_THROW(ds.FieldDefs()->Add("", ftInteger), EDatabaseError);
  EXPECT_EQ(ds.FieldDefs()->Count(), 1);
  EXPECT_EQ(ds.FieldDefs()->Find("name")->Size, 10);

  TMemoryDataSet none;
  // Without a definition there is nothing to open.
  EXPECT_THROW(none.Open(), EDatabaseError);
  EXPECT_FALSE(none.Active());
}

}  // namespace
