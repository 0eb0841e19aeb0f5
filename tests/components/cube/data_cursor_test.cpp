// The data cursor: definition checks, reading datasets and delimited text, pre-grouping and the read limit.
#include "components/cube/data_cursor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "olap/store/dataset.h"
#include "support/temp_dir.h"
#include "support/test_cube.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/rtl/date_time.h"

namespace {

using namespace Quorincube;
using cube_test::TTestCube;

// One source record. The fields stand in the order of the dataset's first five columns, and the
// SQLite test inserts the same values apart from the date.
struct Row {
  int store;
  const char* region;
  const char* date;
  int qty;
  double amount;
};
// Eight rows over three stores. The pairs (1, north), (2, south) and (3, east) occur twice, so
// grouping by store and region leaves five records. Several tests below depend on these counts, so
// a changed row means checking them again.
const Row kRows[] = {{1, "north", "2001-01-01", 3, 10.5}, {2, "south", "2001-02-10", 1, 7.25},
                     {1, "north", "2001-01-01", 4, 1.25}, {3, "east", "2002-12-31", 2, 100.0},
                     {2, "south", "2001-02-11", 5, -3.5}, {1, "west", "2003-06-30", 7, 0.125},
                     {3, "east", "2002-12-31", 1, 50.0},  {2, "north", "2001-01-01", 2, 2.0}};

// Holds a cube, a notification chain and an in-memory dataset filled with kRows. Each test defines
// its dimensions and facts first and then makes a cursor over them. The chain is built from the
// cube's address, so the cube is declared before it and outlives it.
class DataCursor : public ::testing::Test {
 protected:
  DataCursor() : cube(nullptr), chain(&cube) {
    cube.SetName("Cube1");
    ds.FieldDefs()->Add("STORE", vcl::ftInteger);
    ds.FieldDefs()->Add("REGION", vcl::ftString, 10);
    ds.FieldDefs()->Add("SALEDATE", vcl::ftDate);
    ds.FieldDefs()->Add("QTY", vcl::ftInteger);
    ds.FieldDefs()->Add("AMOUNT", vcl::ftFloat);
    // The rows supply five values for six columns, so FLAG gets none. It is there for the case
    // that tries a boolean field as a dimension.
    ds.FieldDefs()->Add("FLAG", vcl::ftBoolean);
    ds.CreateDataSet();
    for (const Row& r : kRows)
      ds.AppendRecord({int64_t{r.store}, std::string(r.region), std::string(r.date), int64_t{r.qty}, r.amount});
  }
  // The read limit is global, not part of a cursor. Resetting it here keeps a test that lowers it,
  // even one that stops halfway, from cutting short the loads of later tests.
  ~DataCursor() override { set_cube_data_capacity(0xFFFFFFFF); }

  // STORE and REGION as dimensions, AMOUNT summed and QTY maximised.
  void standard_fields() {
    // STORE is left without a type on purpose: loading a dataset then has to learn it, while a
    // text import treats the column as characters.
    cube.dims->Add("STORE", oft_None);
    cube.dims->Add("REGION", oft_String);
    cube.facts->Add("AMOUNT", "AMOUNT", fa_SUM);
    cube.facts->Add("QTY", "QTY", fa_SUM)->set_pregroup_type(fpg_MAX);
  }
  // Call this after the definitions are complete, since the cursor already knows its field list
  // when it is constructed. Pre-grouping is on unless a test turns it off to count raw rows.
  std::unique_ptr<data_cursor_t> cursor(bool pregrouping = true) {
    return std::make_unique<data_cursor_t>(cube.dims, cube.facts, &chain, "Cube1", pregrouping);
  }

  TTestCube cube;
  notify_chain_t chain;
  vcl::TMemoryDataSet ds;
};

TEST_F(DataCursor, DefinitionFaultsRaiseTheirMessageBeforeAnyRead) {
  // The label goes into failure messages, define fills an empty cube with one faulty definition,
  // and id and text are the error it must raise.
  struct Case {
    const char* what;
    std::function<void(TTestCube&)> define;
    uint32_t id;
    const char* text;
  };
  auto fact = [](TTestCube& c) { c.facts->Add("AMOUNT", "AMOUNT", fa_SUM); };
  const Case cases[] = {
      {"no facts", [](TTestCube& c) { c.dims->Add("STORE", oft_None); }, 32, "There are no facts defined in the cube."},
      {"no dims", fact, 33, "There are no dimensions defined in the cude."},
      {"no names",
       [](TTestCube& c) {
         // Calls the base class's Add by its qualified name to get an item with an empty name into
         // the collection. With both collections filled but all names empty, the expected error is
         // 31, not the ones for missing facts or dimensions.
         c.dims->TCubeDimsBase::Add("");
         c.facts->TCubeFactsBase::Add("");
       },
       31, "There are no fields defined in the cube."},
      {"empty dim name",
       [&](TTestCube& c) {
         c.dims->Add("STORE", oft_None);
         // The message counts from zero: STORE is item 0, so the nameless one is reported as item
         // 1.
         c.dims->TCubeDimsBase::Add("");
         fact(c);
       },
       17, "Item 1 has empty FieldName in collection 'Cube1->Dims'."},
      {"same source twice",
       [&](TTestCube& c) {
         c.dims->Add("STORE", oft_None);
         // The two names differ, but both read STORE. The source field decides whether a base
         // dimension is a duplicate, and the message names that source rather than S2.
         c.dims->Add("S2", oft_None)->set_src_name("STORE");
         fact(c);
       },
       51, "Base dimension 'STORE' already exists."},
      {"missing field",
       [&](TTestCube& c) {
         c.dims->Add("CITY", oft_String);
         fact(c);
       },
       35, "Field 'CITY' defined in a cube is not found in a dataset."},
      {"boolean dim",
       [&](TTestCube& c) {
         c.dims->Add("FLAG", oft_None);
         fact(c);
       },
       39, "Field 'FLAG' is of unsupported type {5}."},
      {"year of a string",
       [&](TTestCube& c) {
         c.dims->Add("REGION", oft_String);
         // The base dimension REGION is valid by itself. The fault is asking for the year of a
         // text field, and the message names the source field.
         c.dims->Add("YEAR_REGION", oft_None, "REGION", mt_y_split);
         fact(c);
       },
       13, "Type of field 'REGION' is incorrect."},
      {"fact without source",
       [](TTestCube& c) {
         c.dims->Add("STORE", oft_None);
         c.facts->Add("AMOUNT", "", fa_SUM);
       },
       46, "No source field/fact is defined for the fact 'AMOUNT'."},
      {"text fact",
       [](TTestCube& c) {
         c.dims->Add("STORE", oft_None);
         c.facts->Add("R", "REGION", fa_SUM);
       },
       13, "Type of field 'REGION' is incorrect."},
      {"no aggregator",
       [](TTestCube& c) {
         c.dims->Add("STORE", oft_None);
         c.facts->Add("AMOUNT", "AMOUNT", fa_NONE);
       },
       47, "Fact 'AMOUNT' has incorrect aggregator."},
      {"dim and fact",
       [](TTestCube& c) {
         c.dims->Add("QTY", oft_None);
         // The fact is called Q, yet the clash is found through its source QTY, which is already a
         // dimension.
         c.facts->Add("Q", "QTY", fa_SUM);
       },
       52, "Field 'QTY' can not be at once dimension and fact"},
  };
  for (const Case& c : cases) {
    cube.dims->Clear();
    cube.facts->Clear();
    c.define(cube);
    auto cur = cursor();
    // Closed before the load, so the checks below can tell whether the cursor puts the dataset
    // back into the state in which it found it.
    ds.Close();
    try {
      cur->LoadDataSet(&ds, nullptr);
      ADD_FAILURE() << c.what;
    } catch (const EOLAPResError& e) {
      // The code combines the message number with a fixed high bit, so number 32 is reported as
      // 0x10000020.
      EXPECT_EQ(e.code(), static_cast<int32_t>(c.id | 0x10000000)) << c.what;
      EXPECT_EQ(e.Message(), c.text) << c.what;
    }
    EXPECT_EQ(cur->RecordCount(), 0u) << c.what;
    EXPECT_FALSE(ds.Active()) << c.what;  // the dataset was closed and is closed again
    EXPECT_FALSE(ds.ControlsDisabled()) << c.what;
    // Opened again so that the next case, and the null check after the loop, begin like the first
    // one.
    ds.Open();
  }
  auto cur = cursor();
  try {
    // A missing dataset is reported with a message of its own instead of being dereferenced.
    cur->LoadDataSet(nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.Message(), "No DataSet is defined for the cube.");
  }
}

TEST_F(DataCursor, FieldListAndTypes) {
  // Adds four dimensions and two facts in all. YEAR_SALEDATE is derived from SALEDATE and needs no
  // column of its own, which leaves five source fields.
  standard_fields();
  cube.dims->Add("SALEDATE", oft_Date);
  cube.dims->Add("YEAR_SALEDATE", oft_None, "SALEDATE", mt_y_split);
  auto cur = cursor();
  ASSERT_EQ(cur->FieldCount(), 5);  // sorted without case, SALEDATE once
  const char* names[] = {"AMOUNT", "QTY", "REGION", "SALEDATE", "STORE"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cur->FieldName(i), names[i]);
  EXPECT_EQ(cur->FieldType(0), oft_Currency);
  EXPECT_EQ(cur->FieldType(2), oft_String);
  // Before the load, the undeclared type is reported as it was defined.
  EXPECT_EQ(cur->FieldType(4), oft_None);
  cur->LoadDataSet(&ds, nullptr);
  EXPECT_EQ(cur->FieldType(4), oft_Integer);                           // learned from the dataset
  EXPECT_EQ(cube.dims->Find("STORE", false)->get_f_type(), oft_None);  // the cube's own definition is untouched
}

// Group sums of the cube built from the cursor against SQLite's GROUP BY over the same rows.
TEST_F(DataCursor, PreGroupingMatchesSqlite) {
  // AMOUNT is summed and QTY maximised while pre-grouping. Both can be combined again from partial
  // results, so the totals per store must agree whether or not rows were folded first.
  standard_fields();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_exec(db, "create table t(store int, region text, qty int, amount real)", nullptr, nullptr, nullptr);
  for (const Row& r : kRows) {
    // Seventeen significant digits are enough to bring any double back unchanged, so SQLite works
    // on exactly the same amounts as the dataset.
    const std::string sql = "insert into t values(" + std::to_string(r.store) + ",'" + r.region + "'," +
                            std::to_string(r.qty) + "," + vcl::Format("%.17g", {r.amount}) + ")";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  for (bool pregrouping : {true, false}) {
    auto cur = cursor(pregrouping);
    cur->LoadDataSet(&ds, nullptr);
    sqlite3_stmt* st = nullptr;
    // Folded, the cursor should hold one record per distinct pair of store and region, here 5;
    // unfolded, one per row, here 8.
    sqlite3_prepare_v2(
        db, pregrouping ? "select count(*) from (select distinct store, region from t)" : "select count(*) from t", -1,
        &st, nullptr);
    sqlite3_step(st);
    EXPECT_EQ(cur->RecordCount(), static_cast<uint32_t>(sqlite3_column_int(st, 0)));
    // Statements are finalized before the variable is used again, and before sqlite3_close, which
    // refuses to close a connection with open statements.
    sqlite3_finalize(st);

    // Both name lists end with an empty string, which marks their end for DataCube.
    const char* facts[] = {"AMOUNT", "QTY", ""};
    const char* dims[] = {"STORE", "REGION", ""};
    nucla::PTDirectSmartPtr<VXOLAP::DataCube> dc(new VXOLAP::DataCube(*cur->GetDataset(), facts, dims, false));
    std::map<int, std::pair<double, double>> got;  // store -> (sum of amount, max of qty)
    VXOLAP::HyperCube::DimData& stores = dc->dim_data(0);
    const int a = dc->fact_index("AMOUNT"), q = dc->fact_index("QTY");
    for (uint32_t r = 0; r < dc->record_count(); ++r) {
      int32_t store;
      // A dimension column holds an index into the list of distinct values, not the value itself.
      // The address of that value is looked up and its bytes are copied into an int32_t, which
      // makes no assumption about alignment.
      std::memcpy(&store, stores.value_address(dc->dim_column(0)[r]), sizeof store);
      // A new store starts at sum 0 and a maximum below any quantity in the rows. For store 1 with
      // pre-grouping, the north record brings 11.75 and 4, the west one 0.125 and 7, which gives
      // 11.875 and 7.
      auto& g = got.try_emplace(store, 0.0, -1e300).first->second;
      g.first += dc->fact_column(a)[r];
      // Pre-grouped records carry the maximum, ungrouped ones the value itself: the maximum over them agrees.
      g.second = std::max(g.second, dc->fact_column(q)[r]);
    }
    sqlite3_prepare_v2(db, "select store, sum(amount), max(qty) from t group by store", -1, &st, nullptr);
    size_t groups = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++groups;
      // If the cube lacked a store, this lookup would add a zero entry for it and the comparisons
      // below would fail.
      const auto& g = got[sqlite3_column_int(st, 0)];
      EXPECT_DOUBLE_EQ(g.first, sqlite3_column_double(st, 1));
      EXPECT_EQ(g.second, sqlite3_column_double(st, 2));
    }
    sqlite3_finalize(st);
    // The loop only visits stores that SQLite knows. Comparing the counts also catches a store
    // that exists in the cube alone.
    EXPECT_EQ(groups, got.size());
  }
  sqlite3_close(db);
}

TEST_F(DataCursor, ReadLimitAndAppendingLoads) {
  standard_fields();
  // Without pre-grouping each row read becomes one record, so RecordCount shows directly where
  // reading stopped.
  auto cur = cursor(false);
  // Set after the cursor was made and still effective: the limit is consulted while loading.
  set_cube_data_capacity(5);
  cur->LoadDataSet(&ds, nullptr);
  EXPECT_EQ(cur->RecordCount(), 5u);
  // The limit covers the cursor's total, not each load by itself; otherwise this call would add
  // five more.
  cur->LoadDataSet(&ds, nullptr);  // the limit is reached: nothing more
  EXPECT_EQ(cur->RecordCount(), 5u);
  set_cube_data_capacity(0xFFFFFFFF);
  cur->LoadDataSet(&ds, nullptr);  // a second load appends
  // The five records kept from the first load plus all eight rows give 13.
  EXPECT_EQ(cur->RecordCount(), 5u + std::size(kRows));
}

TEST_F(DataCursor, FieldMapReadsAnotherField) {
  // No column of the dataset is called SHOP, so this dimension can only be read through the map,
  // whose lines have the form cube field=dataset field. AMOUNT has no line and is read under its
  // own name.
  cube.dims->Add("SHOP", oft_None);
  cube.facts->Add("AMOUNT", "AMOUNT", fa_SUM);
  vcl::TStringList map;
  map.Add("shop=QTY");  // names match exactly: this line is not for SHOP
  auto cur = cursor();
  // The failed load leaves the cursor usable: the same one loads below, once the map has a
  // matching line.
  EXPECT_THROW(cur->LoadDataSet(&ds, &map), EOLAPResError);
  map.Add("SHOP=STORE");
  cur->LoadDataSet(&ds, &map);
  EXPECT_EQ(cur->RecordCount(), 3u);  // three stores
  // The column keeps the cube's name, not that of the dataset field. It also comes before AMOUNT,
  // so the record layout does not follow the sorted list that FieldName gives.
  EXPECT_EQ(cur->GetDataset()->source_type()->field(0).name, std::string("SHOP"));
}

TEST_F(DataCursor, PreGroupingTakesEachSourceOnceWithItsFirstAggregator) {
  cube.dims->Add("STORE", oft_None);
  // Two facts share one source with different pre-groupings. There is just one column for that
  // source, so the fact defined first decides how it is folded.
  cube.facts->Add("AMOUNT", "AMOUNT", fa_SUM)->set_pregroup_type(fpg_MAX);
  cube.facts->Add("AMOUNT2", "AMOUNT", fa_SUM)->set_pregroup_type(fpg_MIN);
  auto cur = cursor();
  cur->LoadDataSet(&ds, nullptr);
  const char* facts[] = {"AMOUNT", ""};
  const char* dims[] = {"STORE", ""};
  nucla::PTDirectSmartPtr<VXOLAP::DataCube> dc(new VXOLAP::DataCube(*cur->GetDataset(), facts, dims, false));
  ASSERT_EQ(dc->record_count(), 3u);
  // Maxima by store are 10.5, 7.25 and 100. Had fpg_MIN of the second fact been used, the records
  // would hold 0.125, -3.5 and 50 instead, so the two outcomes cannot be confused.
  std::map<int, double> max_amount;
  for (const Row& r : kRows)
    max_amount.try_emplace(r.store, -1e300).first->second = std::max(max_amount[r.store], r.amount);
  for (uint32_t r = 0; r < 3; ++r) {
    int32_t store;
    std::memcpy(&store, dc->dim_data(0).value_address(dc->dim_column(0)[r]), sizeof store);
    EXPECT_EQ(dc->fact_column(0)[r], max_amount[store]);
  }
}

TEST_F(DataCursor, ItemRefusesDefinitionChangesWhileTheCursorLives) {
  standard_fields();
  {
    // The inner block limits the cursor's life, because the test needs the chain both with the
    // cursor on it and after the cursor has left it.
    auto cur = cursor();
    EXPECT_EQ(chain.count(), 1);
    try {
      // A change of definitions would no longer fit the fields the cursor has taken over, so its
      // item on the chain answers this notice with an exception that reaches the sender.
      chain.send(nb_definition);
      ADD_FAILURE();
    } catch (const OLAPException& e) {
      EXPECT_EQ(e.Message(), "You can not modify dims or facts when TQuorinCursor created");
    }
    chain.send(nb_display);                          // other changes pass
    EXPECT_THROW(cur->GetDataset(), EOLAPResError);  // message 40: nothing read yet
  }
  // The cursor's destruction must take its item off the chain. The same notice that was refused
  // above then goes through, and an exception from it would fail the test.
  EXPECT_EQ(chain.count(), 0);
  chain.send(nb_definition);
}

// ---- delimited text ----

TEST(DelimitedNames, SplittingTable) {
  // One header line and the names expected from it, in order.
  struct Case {
    const char* line;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"A;B;C", {"A", "B", "C"}},
      {"A;;B", {"A"}},                      // an empty field ends the header
      {"\"a\"\"b\"junk;C", {"a\"b", "C"}},  // doubled quote; text after the closing quote ignored
      {"\"x;y\";Z;", {"x;y", "Z"}},
      {"A;B;A", {"A", "B"}},  // repeated names left out
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_delimited_names(c.line), c.names) << c.line;
  std::string many;
  // Builds N0 to N199 joined by semicolons. At most 192 names are taken, so the last one is N191
  // and the remaining eight are dropped without an error.
  for (int i = 0; i < 200; ++i) many += (i ? ";N" : "N") + std::to_string(i);
  const auto names = split_delimited_names(many);
  ASSERT_EQ(names.size(), 192u);
  EXPECT_EQ(names.back(), "N191");
  // Quoting and splitting must undo each other, even for names that hold a quote or the separator
  // itself.
  for (const std::string& n : {std::string("plain"), std::string("\"q\"uote"), std::string("semi;colon")})
    EXPECT_EQ(split_delimited_names(quote_delimited_name(n)), std::vector<std::string>{n});
}

// Adds a temporary directory to the cursor fixture. In the ImportFile calls below, a last argument
// of 1 says that the first line is a header, and 0 that data starts at once.
class ImportFile : public DataCursor {
 protected:
  std::string write(const std::string& text) {
    const std::string path = dir.file("import.csv");
    // Binary mode keeps the CR, the LF and the zero bytes exactly as the test spells them. The
    // stream is a temporary, so the file is flushed and closed before its path is returned. Each
    // call overwrites the previous file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  test_support::TempDir dir{"cursor_import"};
};

TEST_F(ImportFile, HeaderAndData) {
  standard_fields();
  auto cur = cursor();
  // The header gives the column order; CR LF line ends are accepted.
  cur->ImportFile(write("AMOUNT;REGION;QTY;STORE\r\n1.5;north;2;1\r\n2.5;south;3;2\r\n").c_str(), 1);
  ASSERT_EQ(cur->RecordCount(), 2u);
  const tekvar::STypeRep& t = *cur->GetDataset()->source_type();
  // AMOUNT stands first in the header and so comes first in the record layout, ahead of the
  // dimensions.
  EXPECT_STREQ(t.field(0).name, "AMOUNT");
  EXPECT_EQ(t.field(1).desc->id(), tekvar::kScalarChar);
  EXPECT_EQ(t.field(3).desc->id(), tekvar::kScalarChar);  // a dimension without type reads as text
  // Without a header the columns are the dimensions' sources, then the plain facts'.
  auto plain = cursor();
  plain->ImportFile(write("1;north;1.5;2\n").c_str(), 0);
  EXPECT_EQ(plain->RecordCount(), 1u);
  // The columns are taken as STORE, REGION, AMOUNT, QTY, which puts AMOUNT at index 2.
  EXPECT_STREQ(plain->GetDataset()->source_type()->field(2).name, "AMOUNT");
}

TEST_F(ImportFile, HeaderFaults) {
  standard_fields();
  cube.facts->AddFormula("F", "AMOUNT*2");
  // The id is the expected message number. Zero stands for a good header followed by a bad data
  // line, which raises a different exception class.
  struct Case {
    const char* text;
    uint32_t id;
  };
  const Case cases[] = {{"STORE;REGION;AMOUNT;QTY;F\n", 48},  // a derived fact in the header
                        {"STORE;REGION;AMOUNT\n", 48},        // QTY missing
                        {"STORE;REGION;AMOUNT;QTY;CITY\n", 12},
                        {"STORE;REGION;AMOUNT;QTY\n1;x;y;z;w\n", 0}};
  for (const Case& c : cases) {
    auto cur = cursor();
    try {
      cur->ImportFile(write(c.text).c_str(), 1);
      ADD_FAILURE() << c.text;
    } catch (const EOLAPResError& e) {
      EXPECT_EQ(e.code(), static_cast<int32_t>(c.id | 0x10000000)) << c.text;
    } catch (const OLAPSTDException& e) {
      // Only the case with id 0 may end up here. A header fault reported through this class would
      // fail the check.
      EXPECT_EQ(c.id, 0u) << c.text;  // a bad data line: the engine's CSV error
      EXPECT_NE(e.Message().find("line"), std::string::npos) << e.Message();
    }
  }
  auto cur = cursor();
  EXPECT_THROW(cur->ImportFile(dir.file("no-such-file.csv").c_str(), 1), vcl::Exception);
}

// The header line holds at most 8192 characters besides its line end; the padding after an empty field is no name.
TEST_F(ImportFile, HeaderLineLimit) {
  standard_fields();
  // The doubled semicolon makes an empty field, where the header's names end, so padding of any
  // length can follow without turning into an unknown name.
  const std::string names = "STORE;REGION;AMOUNT;QTY;;";
  // The first value counts the header's characters without its line end, and read tells whether
  // the import should succeed.
  struct Case {
    size_t chars;
    const char* end;
    bool read;
  };
  const Case cases[] = {{8192, "\n", true},  {8192, "\r\n", true},  {8192, "", true},
                        {8193, "\n", false}, {8193, "\r\n", false}, {8193, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chars << " characters, end " << testing::PrintToString(std::string(c.end)));
    // The names take 25 characters, so the 8192 case adds 8167 of padding and the 8193 case one
    // more. The CR of a CR LF end does not count towards the limit.
    std::string text = names + std::string(c.chars - names.size(), 'x') + c.end;
    // Without a line end, a data row would merely lengthen the header, so it is left out and a
    // successful import then yields no records.
    if (*c.end) text += "1;north;1.5;2\n";
    auto cur = cursor();
    try {
      cur->ImportFile(write(text).c_str(), 1);
      EXPECT_TRUE(c.read);
      EXPECT_EQ(cur->RecordCount(), *c.end ? 1u : 0u);
    } catch (const EOLAPResError& e) {
      EXPECT_FALSE(c.read) << e.Message();
      EXPECT_EQ(e.code(), static_cast<int32_t>(48 | 0x10000000)) << e.Message();
    }
  }
}

// The header line is refused once it passes its limit, not after it was read whole: a writer feeding a 4 MiB line
// without an end through a pipe gets no further than the pipe's buffer beyond the limit before the import closes it.
TEST_F(ImportFile, ALongHeaderLineIsNotReadWhole) {
  standard_fields();
  const std::string path = dir.file("endless.csv");
  // A named pipe lets the test see how much the import takes in, which an ordinary file would not
  // show.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string line = "STORE;REGION;AMOUNT;QTY;;" + std::string(4 << 20, 'x');
  // Written by the feeding thread and read by the test, hence atomic.
  std::atomic<size_t> written{0};
  std::thread writer([&] {
    sigset_t pipe_signal;  // a closed reader answers EPIPE to this thread instead of ending the program
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 5000; ++tries) {  // the reader opens it first thing; 5 s at most
      // Opening a pipe for writing without blocking fails as long as nobody reads it, so the
      // thread tries again every millisecond. A blocking open would hang for good if the import
      // never opened the file.
      fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) usleep(1000);
    }
    if (fd < 0) return;
    // Back to blocking writes, so that a full pipe makes the thread wait instead of returning an
    // error that would end the loop too early.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (size_t at = 0; at < line.size();) {
      const ssize_t n = ::write(fd, line.data() + at, std::min<size_t>(line.size() - at, 4096));
      // Once the import closes its end, the write fails with EPIPE and the count stays at what was
      // accepted until then.
      if (n <= 0) break;
      at += static_cast<size_t>(n);
      written = at;
    }
    close(fd);
  });
  auto cur = cursor();
  try {
    cur->ImportFile(path.c_str(), 1);
    // A non-fatal failure on purpose: leaving the test here would destroy a thread that was never
    // joined, which ends the whole program.
    ADD_FAILURE() << "a header of " << line.size() << " characters was taken";
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.code(), static_cast<int32_t>(48 | 0x10000000)) << e.Message();
  }
  // The thread uses line, path and written by reference, and the count is final only once it has
  // ended.
  writer.join();
  EXPECT_GT(written.load(), 8192u);
  // More than the limit must have been sent before the line could be refused. The upper bound of 1
  // MiB leaves room for the pipe's buffer and the reader's own, yet lies far below the 4 MiB of
  // the full line.
  EXPECT_LT(written.load(), size_t{1} << 20) << "the import read the line on past its limit";
}

// A byte-order mark begins many UTF-8 files: it is skipped before the header and, without one, before the first
// field of the first line (where it would spoil the number). Only at the start of the file.
TEST_F(ImportFile, ALeadingByteOrderMarkIsSkipped) {
  // An integer type is needed here: a mark left in front of the first field would make the number
  // unreadable, while a text column would simply take it in.
  cube.dims->Add("STORE", oft_Integer);
  cube.dims->Add("REGION", oft_String);
  cube.facts->Add("AMOUNT", "AMOUNT", fa_SUM);
  const std::string bom = "\xEF\xBB\xBF";
  // A records value of 99 means that the file must be refused. No case has that many rows, so an
  // import that wrongly succeeds fails the count comparison.
  struct Case {
    std::string text;
    int flags;
    uint32_t records;
  };
  const Case cases[] = {{bom + "STORE;REGION;AMOUNT\r\n1;north;1.5\r\n2;south;2.5\r\n", 1, 2},
                        {bom + "REGION;STORE;AMOUNT\n", 1, 0},
                        {bom + "1;north;1.5\n2;south;2.5\n", 0, 2},
                        {bom + "\"1\";north;1.5\n", 0, 1},
                        {"\xEF\xBBSTORE;REGION;AMOUNT\n", 1, 99},  // not a mark: the name is refused
                        {"1;north;1.5\n" + bom + "2;south;2.5\n", 0, 99}};
  for (const Case& c : cases) {
    // Prints the text with its unprintable bytes escaped, so a failure shows which case it belongs
    // to.
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto cur = cursor();
    try {
      cur->ImportFile(write(c.text).c_str(), c.flags);
      EXPECT_EQ(cur->RecordCount(), c.records);
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(c.records, 99u) << e.Message();
    }
  }
  auto cur = cursor();
  // Checks beyond the record count that the first column kept its name and its integer type when
  // the mark stood directly before the number.
  cur->ImportFile(write(bom + "1;north;1.5\n").c_str(), 0);
  const tekvar::STypeRep& t = *cur->GetDataset()->source_type();
  EXPECT_STREQ(t.field(0).name, "STORE");
  EXPECT_EQ(t.field(0).desc->id(), tekvar::kScalarInt32);
}

// A UTF-16 or UTF-32 file (what many editors write as "Unicode") once gave "Field '' not found.": its zero bytes
// cut every name short. It is refused naming the file and its encoding, as the file is seen and with or without a
// header; a UTF-8 file still reads.
TEST_F(ImportFile, WideTextIsRefusedNamingTheFileAndItsEncoding) {
  cube.dims->Add("STORE", oft_Integer);
  cube.dims->Add("REGION", oft_String);
  cube.facts->Add("AMOUNT", "AMOUNT", fa_SUM);
  const std::string text = "STORE;REGION;AMOUNT\n1;north;1.5\n";
  // Widens each ASCII character to two bytes, so 'S' becomes 00 53 in big-endian order and 53 00
  // in little-endian. The braces build the string from single characters, which keeps the zero
  // byte.
  const auto utf16 = [&](bool big_endian) {
    std::string out;
    for (char c : text) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  const auto utf32le = [&] {
    std::string out;
    for (char c : text) out += std::string{c, '\0', '\0', '\0'};
    return out;
  };
  // The encoding is the exact wording expected in the message.
  struct Case {
    std::string bytes;
    const char* encoding;
  };
  // The UTF-32 mark FF FE 00 00 begins with the UTF-16 one, so the longer mark has to be
  // recognised first. Its literal is given a length because it contains zero bytes. The last case
  // has no mark, and the message then names both encodings.
  const Case cases[] = {{"\xFF\xFE" + utf16(false), "UTF-16"},
                        {"\xFE\xFF" + utf16(true), "UTF-16"},
                        {std::string("\xFF\xFE\0\0", 4) + utf32le(), "UTF-32"},
                        {utf16(false), "UTF-16 or UTF-32"}};
  for (const Case& c : cases) {
    // The refusal must not depend on whether a header is expected.
    for (int flags : {1, 0}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 8)) + " flags " + std::to_string(flags));
      const std::string path = write(c.bytes);
      try {
        cursor()->ImportFile(path.c_str(), flags);
        ADD_FAILURE() << "imported";
      } catch (const vcl::Exception& e) {
        // Compares the whole message, so the path, the encoding and the hint about UTF-8 are all
        // pinned.
        EXPECT_EQ(e.Message(), "Cannot import file " + path + ": it is " + c.encoding +
                                   " text, and delimited text is read as UTF-8");
      }
    }
  }
  // The same text as plain bytes gives its one record, which shows that the encoding alone caused
  // the refusals above.
  auto cur = cursor();
  cur->ImportFile(write(text).c_str(), 1);
  EXPECT_EQ(cur->RecordCount(), 1u);
}

}  // namespace
