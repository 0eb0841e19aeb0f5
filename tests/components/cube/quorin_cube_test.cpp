// The cube component: activation from a dataset, the date parts and facts it builds, saving and loading cube
// files with their metadata, delimited text, and fields created from a dataset.
#include "components/cube/quorin_cube.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "components/cube/metadata.h"
#include "components/base/raw_vcl_stream.h"
#include "sqlite_odbc.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "olap/facts/fact_descriptor.h"
#include "vcl/classes/dialogs.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/rtl/date_time.h"

namespace {

using namespace Quorincube;
namespace fs = std::filesystem;

struct SalesRow {
  int store;
  const char* region;
  const char* date;
  double amount;
};
const SalesRow kSalesRows[] = {{1, "north", "2001-01-01", 10.5}, {2, "south", "2001-02-10", 7.25},
                               {1, "north", "2001-01-01", 1.25}, {3, "east", "2002-12-31", 100.0},
                               {2, "south", "2002-02-11", -3.5}, {1, "west", "2003-06-30", 0.125},
                               {3, "east", "2002-12-31", 50.0},  {2, "north", "2001-03-01", 2.0}};

class CubeTest : public ::testing::Test {
 protected:
  CubeTest() {
    ds = new vcl::TMemoryDataSet(&form);
    ds->FieldDefs()->Add("STORE", vcl::ftInteger);
    ds->FieldDefs()->Add("REGION", vcl::ftString, 10);
    ds->FieldDefs()->Add("SALEDATE", vcl::ftDate);
    ds->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
    ds->FieldDefs()->Add("FLAG", vcl::ftBoolean);  // a type no cube field takes
    ds->CreateDataSet();
    for (const SalesRow& r : kSalesRows)
      ds->AppendRecord({int64_t{r.store}, std::string(r.region), std::string(r.date), r.amount});
    source = new vcl::TDataSource(&form);
    source->SetDataSet(ds);
    cube = new TQuorinCube(&form);
    cube->SetName("Cube1");
  }
  ~CubeTest() override { set_cube_data_capacity(0xFFFFFFFF); }

  void define() {
    cube->Dims()->Add("STORE", oft_None);
    cube->Dims()->Add("REGION", oft_String);
    cube->Dims()->Add("SALEDATE", oft_Date);
    cube->Dims()->Add("YEAR_SALEDATE", oft_None, "SALEDATE", mt_y_split);
    cube->Dims()->Add("MONTH_SALEDATE", oft_None, "SALEDATE", mt_m_split);
    cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
    cube->Facts()->AddFormula("DOUBLE", "AMOUNT * #K");
    cube->CalcContext()->Constants()->Add("K");
    cube->CalcContext()->Constants()->Items(0)->set_value(2);
    cube->set_data_source(source);
  }

  // Sums of AMOUNT by the members of one dimension, read from the engine cube.
  std::map<std::string, double> sums_by(const std::string& dim) {
    VXOLAP::HyperCube* c = cube->datacube();
    const int32_t d = cube->get_dim_no(dim, true);
    const int32_t f = c->fact_index("AMOUNT");
    VXOLAP::HyperCube::DimData& data = c->dim_data(static_cast<uint32_t>(d));
    const tekvar::SFieldRep& field = c->record_type()->field(d);
    std::map<std::string, double> out;
    for (uint32_t r = 0; r < c->record_count(); ++r) {
      const void* value = data.value_address(c->dim_column(static_cast<uint32_t>(d))[r]);
      out[field.desc->to_string(value, field.count())] += c->fact_column(static_cast<uint32_t>(f))[r];
    }
    return out;
  }

  vcl::TComponent form{nullptr};
  vcl::TMemoryDataSet* ds;
  vcl::TDataSource* source;
  TQuorinCube* cube;
  test_support::TempDir temp{"cube_test"};
  fs::path dir{temp.path()};
};

std::map<std::string, double> sqlite_sums(const std::string& key_expr) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table t(store int, region text, saledate text, amount real)", nullptr, nullptr, nullptr);
  for (const SalesRow& r : kSalesRows) {
    const std::string sql = "insert into t values(" + std::to_string(r.store) + ",'" + r.region + "','" + r.date +
                            "'," + vcl::Format("%.17g", {r.amount}) + ")";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("select " + key_expr + ", sum(amount) from t group by 1").c_str(), -1, &st, nullptr);
  std::map<std::string, double> out;
  while (sqlite3_step(st) == SQLITE_ROW)
    out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_double(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST_F(CubeTest, ActivationFromADatasetMatchesSqlite) {
  define();
  for (bool pregrouping : {true, false}) {
    cube->set_pregrouping(pregrouping);
    cube->set_active(true);
    ASSERT_TRUE(cube->Active());
    EXPECT_EQ(cube->datacube()->record_count(), pregrouping ? 6u : std::size(kSalesRows));
    EXPECT_EQ(sums_by("STORE"), sqlite_sums("store"));
    EXPECT_EQ(sums_by("REGION"), sqlite_sums("region"));
    EXPECT_EQ(sums_by("YEAR_SALEDATE"), sqlite_sums("cast(strftime('%Y', saledate) as int)"));
    EXPECT_EQ(sums_by("MONTH_SALEDATE"), sqlite_sums("cast(strftime('%m', saledate) as int)"));
    // The month dimension maps its members to month names.
    EXPECT_EQ(cube->Dims()->Find("MONTH_SALEDATE", true)->GetMappedString(vcl::Variant(2)), "February");
    // Facts are registered when first needed: the formula fact after the plain one.
    EXPECT_EQ(cube->get_fact_no("DOUBLE", true), -1);
    cube->create_facts();
    EXPECT_EQ(cube->get_fact_no("AMOUNT", true), 0);
    EXPECT_EQ(cube->get_fact_no("DOUBLE", true), 1);
    cube->set_active(false);
    EXPECT_FALSE(cube->Active());
    EXPECT_EQ(cube->Dims()->Find("STORE", true)->engine_pos, -1);
  }
}

// The same records in a SQLite database, read through TADOQuery and SQLite's ODBC driver.
TEST_F(CubeTest, ActivationThroughOdbcMatchesSqlite) {
  const std::string db_path = (dir / "sales.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "create table T(STORE integer, REGION varchar(10), SALEDATE date, AMOUNT double)", nullptr, nullptr,
               nullptr);
  for (const SalesRow& r : kSalesRows) {
    const std::string sql = "insert into T values(" + std::to_string(r.store) + ",'" + r.region + "','" + r.date +
                            "'," + vcl::Format("%.17g", {r.amount}) + ")";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  auto* query = cube_test::sqlite_odbc_query(&form, dir, db_path, "select STORE, REGION, SALEDATE, AMOUNT from T");
  source->SetDataSet(query);
  define();
  for (bool pregrouping : {true, false}) {
    cube->set_pregrouping(pregrouping);
    cube->set_active(true);
    ASSERT_TRUE(cube->Active());
    EXPECT_FALSE(query->Active());  // the cube opened it and closed it again
    EXPECT_EQ(sums_by("REGION"), sqlite_sums("region"));
    EXPECT_EQ(sums_by("YEAR_SALEDATE"), sqlite_sums("cast(strftime('%Y', saledate) as int)"));
    cube->create_facts();
    cube->set_active(false);
  }
}

// A long text column reaches the cube as a memo: its first 254 bytes, cut on a character boundary (never inside a
// UTF-8 character), then trimmed. 64-bit integers and booleans are refused.
TEST_F(CubeTest, LongTextsThroughOdbcAreCutOnACharacterBoundary) {
  struct Case {
    std::string text, member;
  };
  const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  const Case cases[] = {
      {std::string(253, 'L') + e_acute, std::string(253, 'L')},                     // 255 bytes: the cut splits é
      {std::string(252, 'E') + euro, std::string(252, 'E')},                        // ... the third byte of €
      {std::string(253, 'F') + euro, std::string(253, 'F')},                        // ... its second byte
      {std::string(251, 'S') + smile, std::string(251, 'S')},                       // ... the last byte of a 4-byte one
      {std::string(252, 'K') + e_acute + "tail", std::string(252, 'K') + e_acute},  // ends on a boundary: kept
      {std::string(250, 'T') + e_acute + e_acute + "x", std::string(250, 'T') + e_acute + e_acute},
      {"  " + std::string(251, 'B') + e_acute, std::string(251, 'B')},  // cut, then trimmed
      {e_acute + std::string(252, 'W') + " " + e_acute, e_acute + std::string(252, 'W')},
      {"short " + euro, "short " + euro}};
  const std::string db_path = (dir / "texts.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "create table T(NOTE text, AMOUNT double, FLAG boolean, N bigint)", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into T values(?, ?, 1, 5)", -1, &insert, nullptr);
  std::map<std::string, double> want;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, cases[i].text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 2, double(i + 1));
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    want[cases[i].member] += double(i + 1);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  auto* query = cube_test::sqlite_odbc_query(&form, dir, db_path, "select NOTE, AMOUNT from T");
  source->SetDataSet(query);
  cube->Dims()->Add("NOTE", oft_None);
  cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
  cube->set_data_source(source);
  cube->set_active(true);
  EXPECT_EQ(sums_by("NOTE"), want);
  query->Open();
  EXPECT_EQ(query->FieldByName("NOTE")->DataType(), vcl::ftMemo) << "the driver's description of a text column";
  query->Close();
  cube->set_active(false);

  // Types no cube takes, by the message a user sees: a 64-bit integer (what count(*) is on most servers) and a
  // boolean.
  struct Refused {
    const char* sql;
    const char* field;
  };
  for (const Refused& r :
       {Refused{"select NOTE, N as AMOUNT from T", "AMOUNT"}, Refused{"select FLAG as NOTE, AMOUNT from T", "NOTE"}}) {
    query->SQL()->SetText(r.sql);
    try {
      cube->set_active(true);
      ADD_FAILURE() << r.sql;
    } catch (const EOLAPResError& e) {
      EXPECT_NE(e.Message().find(std::string("Field '") + r.field + "' is of unsupported type"), std::string::npos)
          << e.Message();
    }
    EXPECT_FALSE(cube->Active());
  }
}

// A date that SQLite's driver hands over but the engine's calendar cannot hold (before the year 459) refuses the
// activation naming its value, field and record; the cube stays inactive.
TEST_F(CubeTest, AnOutOfRangeDateThroughOdbcNamesItsFieldAndRecord) {
  const std::string db_path = (dir / "dates.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db,
               "create table T(D date, AMOUNT double);"
               "insert into T values('2001-01-01', 1), ('0100-01-01', 2);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  auto* query = cube_test::sqlite_odbc_query(&form, dir, db_path, "select D, AMOUNT from T");
  source->SetDataSet(query);
  cube->Dims()->Add("D", oft_None);
  cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
  cube->set_data_source(source);
  try {
    cube->set_active(true);
    ADD_FAILURE() << "no error";
  } catch (const vcl::Exception& e) {
    EXPECT_NE(e.Message().find("of field 'D' in record 2 is outside the range of engine dates."), std::string::npos)
        << e.Message();
  }
  EXPECT_FALSE(cube->Active());
}

TEST_F(CubeTest, ActivationFailuresLeaveTheCubeInactive) {
  std::vector<std::string> events;
  struct Sink : vcl::TObject {
    std::vector<std::string>* log;
    void before(vcl::TObject*) { log->push_back("BeforeOpen"); }
    void after(vcl::TObject*) { log->push_back("AfterOpen"); }
  } sink;
  sink.log = &events;
  cube->BeforeOpen = vcl::TNotifyEvent(&sink, &Sink::before);
  cube->AfterOpen = vcl::TNotifyEvent(&sink, &Sink::after);
  try {
    cube->set_active(true);
    ADD_FAILURE();
  } catch (const OLAPException& e) {
    EXPECT_EQ(e.Message(), "without dataset not supported yet");
  }
  EXPECT_EQ(events, std::vector<std::string>{"BeforeOpen"});
  EXPECT_FALSE(cube->Active());
  // A splitter over a source the engine refuses: the built cube is taken away again.
  cube->Dims()->Add("REGION", oft_String);
  cube->Dims()->Add("STORE", oft_None);
  cube->Dims()->Add("HOUR_STORE", oft_None, "STORE", mt_hour_split);
  cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
  cube->set_data_source(source);
  EXPECT_THROW(cube->set_active(true), OLAPSTDException);
  EXPECT_FALSE(cube->Active());
  EXPECT_EQ(cube->Dims()->Find("STORE", true)->engine_pos, -1);
}

TEST_F(CubeTest, DefinitionChangesOfAnActiveCube) {
  define();
  cube->set_active(true);
  struct Listener : notify_item_t {
    std::vector<uint32_t> bits;
    void changed(vcl::TComponent*, uint32_t b) override { bits.push_back(b); }
  } listener;
  cube->chain.add(&listener);
  // A new plain dimension needs an inactive cube.
  try {
    cube->Dims()->Add("X", oft_String);
    ADD_FAILURE();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform operation on active cude.");
  }
  EXPECT_TRUE(cube->Active());
  // A derived fact only drops the facts registry, announced as 0x40.
  cube->create_facts();
  ASSERT_NE(cube->facts_registry(), nullptr);
  listener.bits.clear();
  cube->Facts()->Add("CNT", "", fam_COUNT);
  EXPECT_EQ(cube->facts_registry(), nullptr);
  ASSERT_FALSE(listener.bits.empty());
  EXPECT_TRUE(listener.bits.back() & nb_facts_rebuilt);
  EXPECT_FALSE(listener.bits.back() & nb_fact_definition);
  EXPECT_TRUE(cube->Active());
  cube->create_facts();
  EXPECT_GE(cube->get_fact_no("CNT", true), 0);
  // A change of the formula context drops it as well.
  listener.bits.clear();
  cube->CalcContext()->Constants()->Items(0)->set_value(3);
  EXPECT_EQ(cube->facts_registry(), nullptr);
  EXPECT_EQ(listener.bits, std::vector<uint32_t>{nb_facts_rebuilt});
  cube->chain.remove_item(&listener);
  // Without a data source, or with a dataset without fields, no fields can be created.
  cube->set_active(false);
  source->SetDataSet(nullptr);
  try {
    cube->CreateFieldsFromDS(0);
    ADD_FAILURE();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.code(), 0x10000025);
  }
}

TEST_F(CubeTest, SourcesExcludeEachOther) {
  cube->set_data_source(source);
  cube->set_data_path("");
  EXPECT_EQ(cube->DataSource(), source);
  cube->set_data_path("x.cube");
  EXPECT_EQ(cube->DataSource(), nullptr);
  EXPECT_EQ(cube->SourceType(), 1);
  cube->set_data_source(source);
  EXPECT_EQ(cube->DataPath(), "");
  EXPECT_EQ(cube->SourceType(), 2);
  delete source;  // the cube hears of it
  EXPECT_EQ(cube->DataSource(), nullptr);
  EXPECT_EQ(cube->SourceType(), 0);
  EXPECT_EQ(cube->Version(), "QuorinCube Pro VCL 1.3.0.19");
  cube->set_version("x");
  EXPECT_EQ(cube->Version(), "QuorinCube Pro VCL 1.3.0.19");
}

TEST_F(CubeTest, FormulaFactsRegistration) {
  cube->Dims()->Add("STORE", oft_None);
  cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
  cube->set_data_source(source);
  cube->set_active(true);
  struct Case {
    const char* what;
    std::function<void()> define;
    int32_t code;
    const char* text;
  };
  auto reset = [&] {
    cube->set_active(false);
    while (cube->Facts()->Count() > 1) cube->Facts()->_delete(cube->Facts()->Items(1));
  };
  // A formula before the AVG fact it uses is registered in the second pass.
  reset();
  cube->Facts()->AddFormula("F", "AVG_A + 1");
  cube->Facts()->Add("AVG_A", "AMOUNT", fam_AVG);
  cube->set_active(true);
  cube->create_facts();
  EXPECT_GT(cube->get_fact_no("F", true), cube->get_fact_no("AVG_A", true));
  const Case cases[] = {
      {"circular",
       [&] {
         cube->Facts()->AddFormula("F1", "F2 + 1");
         cube->Facts()->AddFormula("F2", "F1 + 1");
       },
       0x1000002C, "Circular reference in fact 'F2'."},
      {"unknown", [&] { cube->Facts()->AddFormula("F1", "NOPE + 1"); }, 0x1000002B,
       "Unknown parameter 'NOPE' in formula in fact F1."},
  };
  for (const Case& c : cases) {
    reset();
    c.define();
    cube->set_active(true);
    try {
      cube->create_facts();
      ADD_FAILURE() << c.what;
    } catch (const OLAPException& e) {
      EXPECT_EQ(e.code(), c.code) << c.what;
      EXPECT_EQ(e.Message(), c.text) << c.what;
    }
    EXPECT_TRUE(cube->Active());
    EXPECT_EQ(cube->facts_registry(), nullptr);
  }
  reset();
  cube->Facts()->AddFormula("F1", "AMOUNT +* 1");
  cube->set_active(true);
  try {
    cube->create_facts();
    ADD_FAILURE();
  } catch (const EOLAPCompileF& e) {
    EXPECT_EQ(e.Message().rfind("Error 0x", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("compiling formula 'AMOUNT +* 1'"), std::string::npos) << e.Message();
  }
}

// ---- cube files ----

std::string bytes_of(vcl::TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

TEST_F(CubeTest, MetadataBlockStartsWithItsFixedHeader) {
  define();
  cube->set_active(true);
  CMetaWriter writer(cube);
  const uint32_t n = writer.length();
  vcl::TMemoryStream m;
  {
    Quorinutils::raw_vclostream out(&m);
    writer.write(out);
  }
  ASSERT_EQ(m.Size(), n);
  const std::string head(
      "QCMD\x03\xE9\x03\x06\x04info\x02\x01\x08\x06\x0B"
      "cube object",
      29);
  EXPECT_EQ(bytes_of(m).substr(0, head.size()), head);
  // Then the length of the cube's record and the record: tag, block named after the cube, item version 2001.
  const std::string record = bytes_of(m).substr(head.size());
  const std::string tag(
      "\x06\x0BTQuorinCube\x06\x05"
      "Cube1",
      20);
  EXPECT_NE(record.find(tag), std::string::npos);
  EXPECT_NE(record.find(std::string("\x03\xD1\x07\x04"
                                    "Dims\x0E",
                                    9)),
            std::string::npos);
  EXPECT_NE(record.find(std::string("\x06\x0B"
                                    "CalcContext",
                                    13)),
            std::string::npos);
  EXPECT_EQ(record.back(), '\0');  // child count 0: no slices
}

TEST_F(CubeTest, SaveThenLoadRestoresEveryDefinition) {
  define();
  cube->Facts()->Items(0)->set_pregroup_type(fpg_MAX);
  cube->set_active(true);
  const auto before = sums_by("YEAR_SALEDATE");
  const std::string file = (dir / "sales.cube").string();
  cube->SaveCube(file);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::directory_iterator(dir)->path(), fs::path(file));  // nothing else left beside it

  TQuorinCube* loaded = new TQuorinCube(&form);
  loaded->set_data_path("kept.cube");
  {
    vcl::TFileStream in(file, vcl::fmOpenRead);
    loaded->read_cube(&in, file);
  }
  ASSERT_TRUE(loaded->Active());
  ASSERT_EQ(loaded->Dims()->Count(), 5);
  EXPECT_EQ(loaded->Dims()->Items(3)->Modifier(), mt_y_split);
  EXPECT_EQ(loaded->Dims()->Items(3)->SrcName(), "SALEDATE");
  EXPECT_EQ(loaded->Dims()->Items(4)->MappingType(), dmt_standard);
  ASSERT_EQ(loaded->Facts()->Count(), 2);
  EXPECT_EQ(loaded->Facts()->Items(0)->PreGroupType(), fpg_MAX);
  EXPECT_EQ(loaded->Facts()->Items(1)->Formula(), "AMOUNT * #K");
  ASSERT_EQ(loaded->CalcContext()->Constants()->Count(), 1);
  EXPECT_EQ(loaded->CalcContext()->Constants()->Items(0)->Value(), 2);
  EXPECT_FALSE(loaded->PreGrouping());
  EXPECT_EQ(loaded->DataPath(), "kept.cube");
  std::swap(cube, loaded);
  EXPECT_EQ(sums_by("YEAR_SALEDATE"), before);
  cube->create_facts();
  std::swap(cube, loaded);
  delete loaded;
}

// Activation builds from a cursor of its own and lets the cube take its records; an application's cursor stays as
// it was. Both give the same cube, to the byte of the saved file, folded records and their counts included.
TEST_F(CubeTest, ActivationAndAnApplicationCursorBuildTheSameCube) {
  define();  // pre-grouping on: two pairs of rows fold into records of count 2
  cube->set_active(true);
  ASSERT_EQ(cube->datacube()->record_count(), std::size(kSalesRows) - 2);
  vcl::TMemoryStream activated;
  cube->SaveCube(&activated);
  cube->set_active(false);

  std::unique_ptr<TQuorinCursor> cursor(cube->GetCursor());
  cursor->LoadDataSet(ds, nullptr);
  const uint32_t records = cursor->RecordCount();
  for (int round = 0; round < 2; ++round) {  // the same cursor builds the cube again
    cube->OpenCursor(cursor.get());
    ASSERT_TRUE(cube->Active());
    EXPECT_EQ(cursor->RecordCount(), records);
    vcl::TMemoryStream opened;
    cube->SaveCube(&opened);
    EXPECT_EQ(bytes_of(opened), bytes_of(activated)) << "round " << round;
  }
}

TEST_F(CubeTest, CorruptMetadataIsRefusedCleanly) {
  define();
  cube->set_active(true);
  CMetaWriter writer(cube);
  writer.length();
  vcl::TMemoryStream good;
  {
    Quorinutils::raw_vclostream out(&good);
    writer.write(out);
  }
  const std::string block = bytes_of(good);
  auto attempt = [&](const std::string& bytes) -> bool {
    TQuorinCube target(nullptr);
    vcl::TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    Quorinutils::raw_vclistream in(&m);
    CMetaReader reader(&target);
    try {
      reader.read(in, static_cast<uint32_t>(bytes.size()));
      return true;
    } catch (const OLAPException&) {
      EXPECT_FALSE(target.Active());
      return false;
    }
  };
  EXPECT_TRUE(attempt(block));
  EXPECT_FALSE(attempt("QCMX" + block.substr(4)));
  std::string wrong = block;
  wrong.replace(wrong.find("info"), 4, "infx");
  EXPECT_FALSE(attempt(wrong));
  // Every truncation fails cleanly (a cut inside the calculation context's list end still reads).
  int refused = 0;
  for (size_t cut = 0; cut < block.size(); ++cut) refused += attempt(block.substr(0, cut)) ? 0 : 1;
  EXPECT_GE(refused, static_cast<int>(block.size()) - 2);
  // Huge and negative lengths of the "cube object" block.
  const size_t at = block.find("cube object") + 11;
  for (const std::string& len : {std::string("\x04\xFF\xFF\xFF\x7F", 5), std::string("\x04\xFF\xFF\xFF\xFF", 5)}) {
    std::string bad = block.substr(0, at) + len +
                      block.substr(at + (block[at] == '\x02'   ? 2
                                         : block[at] == '\x03' ? 3
                                                               : 5));
    EXPECT_FALSE(attempt(bad));
  }
  // Records nested deeper than any program builds: the reader stops at 64 levels.
  auto nested = [](int levels) {
    std::string record("\x06\x0BTQuorinCube\x06\x00\x02\x00\x02\x01", 19);
    for (int i = 0; i < levels; ++i) record += std::string("\x06\x01X\x06\x00\x02\x00\x02\x01", 9);
    record += std::string("\x06\x01X\x06\x00\x02\x00\x02\x00", 9);
    std::string out(
        "QCMD\x03\xE9\x03\x06\x04info\x02\x01\x08\x06\x0B"
        "cube object\x04",
        30);
    const uint32_t n = static_cast<uint32_t>(record.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    return out + record;
  };
  EXPECT_TRUE(attempt(nested(10)));
  EXPECT_FALSE(attempt(nested(100)));
}

// Blocks of older writers: format version 1000 (no names before the data blocks) and the legacy names patched.
TEST_F(CubeTest, LegacyBlocksAreRead) {
  define();
  cube->Dims()->Items(0)->set_caption("was dht_standart");
  cube->set_active(true);
  vcl::TMemoryStream saved;
  cube->SaveCube(&saved);
  auto load = [&](const std::string& bytes) {
    vcl::TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    auto* loaded = new TQuorinCube(&form);
    loaded->read_cube(&m, "legacy.cube");
    return loaded;
  };
  const std::string file = bytes_of(saved);
  TQuorinCube* patched = load(file);
  EXPECT_EQ(patched->Dims()->Items(0)->Caption(), "was dht_standard");
  EXPECT_TRUE(patched->Active());
  delete patched;

  // The same block as version 1000 wrote it: the name "Cube1" goes, and with it 7 bytes of every length around it.
  std::string old = file;
  const size_t magic = old.find("QCMD");
  ASSERT_NE(magic, std::string::npos);
  old[magic + 5] = '\xE8';  // 1001 -> 1000
  const std::string name(
      "\x06\x05"
      "Cube1",
      7);
  const size_t at = old.find("TQuorinCube" + name);
  ASSERT_NE(at, std::string::npos);
  old.erase(at + 11, 7);
  // Shorter by 7: the "cube object" block and the attribute section that holds the block.
  const size_t obj = old.find("cube object") + 11;
  ASSERT_EQ(old[obj], '\x03');  // a 2-byte length
  uint16_t n;
  std::memcpy(&n, &old[obj + 1], 2);
  n = static_cast<uint16_t>(n - 7);
  std::memcpy(&old[obj + 1], &n, 2);
  // The engine's header keeps the attribute length at offset 4 of the 16 bytes after "YM\r\n".
  uint32_t attr;
  std::memcpy(&attr, &old[4 + 4], 4);
  attr -= 7;
  std::memcpy(&old[4 + 4], &attr, 4);
  TQuorinCube* older = load(old);
  EXPECT_TRUE(older->Active());
  EXPECT_EQ(older->Dims()->Count(), 5);
  delete older;
}

TEST_F(CubeTest, StoredBlockSetsOnlyWhatTheCubeWrites) {
  // A cube data block that names Active and DataSource besides Dims: those two are skipped.
  vcl::TMemoryStream data;
  {
    vcl::TWriter w(&data);
    w.WriteInteger(2001);
    w.WriteStr("Dims");
    w.WriteValue(vcl::vaCollection);
    w.WriteListBegin();
    w.WriteStr("FieldName");
    w.WriteString("STORE");
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteStr("Facts");
    w.WriteValue(vcl::vaCollection);
    w.WriteListBegin();
    w.WriteStr("FieldName");
    w.WriteString("AMOUNT");
    w.WriteStr("SrcName");
    w.WriteString("AMOUNT");
    w.WriteListEnd();
    w.WriteListEnd();
    // Names the cube never writes: the cube would activate from its data source and lose it.
    w.WriteStr("Active");
    w.WriteBoolean(true);
    w.WriteStr("DataSource");
    w.WriteIdent("nil");
    w.WriteListEnd();
    w.WriteString("CalcContext");
    w.WriteListBegin();
    w.WriteString("[GENERAL]");
    w.WriteString("version=1.0");
    w.WriteListEnd();
  }
  cube->set_data_source(source);
  data.SetPosition(0);
  vcl::TReader r(&data);
  notify_cube_t item(cube, &cube->chain, cube);
  item._read_component(&r);
  ASSERT_EQ(cube->Dims()->Count(), 1);
  EXPECT_EQ(cube->Dims()->Items(0)->FieldName(), "STORE");
  ASSERT_EQ(cube->Facts()->Count(), 1);
  EXPECT_FALSE(cube->Active());
  EXPECT_EQ(cube->DataSource(), source);
  EXPECT_FALSE(cube->PreGrouping());
  cube->set_active(true);  // what was read is a working definition
  EXPECT_TRUE(cube->Active());
}

TEST_F(CubeTest, SaveRequiresAnActiveCubeAndKeepsTheOldFileOnFailure) {
  const std::string file = (dir / "keep.cube").string();
  std::ofstream(file) << "old";
  try {
    cube->SaveCube(file);
    ADD_FAILURE();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.code(), 0x10000022);
  }
  EXPECT_THROW(cube->ExportData(file, 1), EOLAPResError);
  define();
  cube->set_active(true);
  EXPECT_THROW(cube->SaveCube((dir / "no-such-dir" / "x.cube").string()), vcl::Exception);
  std::ifstream in(file);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
}

// The disk filling up mid-save: the old file stays whole and no half-written file is left beside it.
TEST_F(CubeTest, AFailingWriteKeepsTheOldFileAndLeavesNothingBeside) {
  const std::string file = (dir / "full.cube").string();
  std::ofstream(file) << "old";
  define();
  cube->set_active(true);
  {
    test_support::FileSizeLimit limit(64);
    EXPECT_THROW(cube->SaveCube(file), vcl::Exception);
    EXPECT_THROW(cube->ExportData(file, 1), vcl::Exception);
  }
  std::ifstream in(file);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().rfind("full.cube.", 0), std::string::npos) << entry.path();
  cube->SaveCube(file);
  EXPECT_GT(fs::file_size(file), 64u);
}

TEST_F(CubeTest, ExportThenImportRoundTrip) {
  cube->Dims()->Add("STORE", oft_None);
  cube->Dims()->Add("REGION", oft_String);
  cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
  cube->set_data_source(source);
  cube->set_active(true);
  const auto before = sums_by("REGION");
  const std::string file = (dir / "sales.csv").string();
  cube->ExportData(file, 1);
  std::ifstream in(file);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "STORE;REGION;AMOUNT");
  TQuorinCube* other = new TQuorinCube(&form);
  other->Dims()->Add("STORE", oft_Integer);
  other->Dims()->Add("REGION", oft_String);
  other->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
  other->ImportData(file, 1);
  ASSERT_TRUE(other->Active());
  std::swap(cube, other);
  EXPECT_EQ(sums_by("REGION"), before);
  std::swap(cube, other);
}

TEST_F(CubeTest, CreateFieldsFromDataset) {
  cube->set_data_source(source);
  ds->Close();
  EXPECT_TRUE(cube->CreateFieldsFromDS(0x10));
  // FLAG is left out: a boolean dimension would make every activation fail.
  std::vector<std::string> dims;
  for (int i = 0; i < cube->Dims()->Count(); ++i) dims.push_back(cube->Dims()->Items(i)->FieldName());
  EXPECT_EQ(dims, (std::vector<std::string>{"REGION", "SALEDATE", "YEAR_SALEDATE", "QUARTER_SALEDATE", "MONTH_SALEDATE",
                                            "TENDAYS_SALEDATE", "WEEKOFYEAR_SALEDATE", "DAYOFWEEK_SALEDATE",
                                            "DAYOFMONTH_SALEDATE"}));
  ASSERT_EQ(cube->Facts()->Count(), 2);  // numeric fields become facts
  EXPECT_EQ(cube->Facts()->Items(0)->FieldName(), "STORE");
  EXPECT_EQ(cube->Facts()->Items(1)->AggrID(), fa_SUM);
  EXPECT_EQ(cube->Dims()->Find("QUARTER_SALEDATE", true)->Format(), "Quarter %d");
  EXPECT_EQ(cube->Dims()->Find("YEAR_SALEDATE", true)->SrcName(), "SALEDATE");
  // With flag 2 an existing item of a field's name stays and only the other fields are added.
  cube->Dims()->Clear();
  cube->Facts()->Clear();
  cube->Dims()->Add("AMOUNT", oft_Float);
  EXPECT_TRUE(cube->CreateFieldsFromDS(2));
  EXPECT_EQ(cube->Dims()->Count(), 3);
  EXPECT_EQ(cube->Facts()->Count(), 1);
  EXPECT_FALSE(cube->CreateFieldsFromDS(2));  // nothing new
  // Asking: Cancel changes nothing.
  auto previous = vcl::SetMessageBoxHandler([](const vcl::TMessageBoxRequest&) { return vcl::mrCancel; });
  EXPECT_FALSE(cube->CreateFieldsFromDS(1));
  EXPECT_EQ(cube->Dims()->Count(), 3);
  vcl::SetMessageBoxHandler(previous);
  EXPECT_TRUE(cube->CreateFieldsFromDS(0));  // clears and recreates without asking
  EXPECT_EQ(cube->Dims()->Count(), 2);
  EXPECT_EQ(cube->Facts()->Count(), 2);
}

TEST_F(CubeTest, TwoBusyCubesKeepTheHourglass) {
  TQuorinCube other(nullptr);
  vcl::Screen->SetCursor(vcl::crIBeam);
  cube->action_wait(cube, wat_open, true);
  other.action_wait(&other, wat_open, true);
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
  cube->action_wait(cube, wat_open, false);
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
  other.action_wait(&other, wat_open, false);
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crIBeam);
  vcl::Screen->SetCursor(vcl::crDefault);
}

}  // namespace
