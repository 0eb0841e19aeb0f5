/*
 * Checks a query component that answers from two kinds of source: a folder of dBase files, and a
 * database reached through an ODBC driver. Text helpers that split connection strings, parse the
 * select statement and check table names are tested first without opening a query. The later tests
 * go through fixtures that build their data on disk, set a connection string and a statement, open
 * the query and walk its fields. A global environment registers the ODBC driver before the first
 * test runs, and the ODBC tests depend on it. Failures are compared by fragments of their
 * messages.
 */
#include "vcl/db/ado_query.h"

#include "db_test_util.h"
#include "vcl/db/dbase.h"
#include "vcl/db/query_source.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace vcl;
using db_test::TempDir;

// SQLite's ODBC driver registered in a private odbcinst.ini (no global configuration needed), with a
// data source "quorin_test" over a small database of its own.
class OdbcEnvironment : public ::testing::Environment {
 public:
  // Both ini files and the small database must exist before a test connects, because the driver
  // manager finds them through ODBCSYSINI. The driver path is a macro that has to expand to a
  // string literal, since it is joined to its neighbours at compile time.
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    db_test::write_file(*dir_ / "odbcinst.ini", "[SQLite3 Test]\nDriver=" Q_SQLITE_ODBC_DRIVER "\n");
    db_test::write_file(*dir_ / "odbc.ini",
                        "[quorin_test]\nDriver=SQLite3 Test\nDatabase=" + (*dir_ / "dsn.db") + "\n");
    sqlite3* db = nullptr;
    sqlite3_open((*dir_ / "dsn.db").c_str(), &db);
    // The three rows are what DataSourceAndProviderFormsReachTheDriver later reads back as "1 2 3
    // ".
    sqlite3_exec(db, "create table t(a integer); insert into t values (1),(2),(3);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The last argument overwrites a value inherited from the caller's shell, which would
    // otherwise lead the driver manager to another configuration.
    setenv("ODBCSYSINI", dir_->path().c_str(), 1);
  }
  // Runs after the last test, so the ini files stay in place as long as a query may connect.
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<TempDir> dir_;
};
// Registered during static initialization, before the tests start. googletest takes ownership of
// the object and deletes it, so nothing here may.
const auto* const odbc_environment = ::testing::AddGlobalTestEnvironment(new OdbcEnvironment);

// Opens the query and returns the message of the database error. On the way it checks that a
// failed Open leaves the query inactive and without field definitions. An Open that succeeds gives
// "(no error)", which contains none of the expected fragments, so the caller's comparison fails.
// Exceptions of other types pass through to the test.
std::string error_of(TADOQuery& q) {
  try {
    q.Open();
  } catch (const EDatabaseError& e) {
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.FieldDefs()->Count(), 0);
    return e.Message();
  }
  return "(no error)";
}

TEST(ConnectionString, SplitsPartsAsProvidersAndDriversWriteThem) {
  // The third case shows most of the rules: a doubled quote inside quotes stands for one, so
  // 'it''s' gives it's; the empty part between two semicolons is dropped; blanks around key and
  // value are trimmed. In {a;b}}c} the semicolon belongs to the value and }} stands for one brace,
  // giving a;b}c.
  struct Case {
    const char* text;
    const char* parts;  // key=value| per part
  } cases[] = {
      {"Provider=MSDASQL.1;Persist Security Info=False; Extended "
       "Properties=\"DBQ=/d;DefaultDir=/d;FILEDSN=/d\\x.dsn;\"",
       "Provider=MSDASQL.1|Persist Security Info=False|Extended Properties=DBQ=/d;DefaultDir=/d;FILEDSN=/d\\x.dsn;|"},
      {"Driver={SQLite3 ODBC};Database=/tmp/a b.db", "Driver=SQLite3 ODBC|Database=/tmp/a b.db|"},
      {"A='it''s';B=\"say \"\"hi\"\"\";;C = x ;", "A=it's|B=say \"hi\"|C=x|"},
      {"PWD={a;b}}c} ; DSN=x", "PWD=a;b}c|DSN=x|"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string got;
    // The parts are joined in the order found, so a wrong order fails as well as a wrong value.
    for (const ConnectionPart& p : ParseConnectionString(c.text)) got += p.Key + "=" + p.Value + "|";
    EXPECT_EQ(got, c.parts) << c.text;
  }
  // Parts are counted from 1: in "DSN=x;A" the part without an equals sign is the second.
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {{"DSN=x;A", "part 2 has no '='"},
             {"=x", "part 1 has no name"},
             {"A=\"x", "'A' has no closing \""},
             {"A={x", "has no closing }"},
             {"A=\"x\" y;B=1", "text after the quoted value of 'A'"}};
  for (const Bad& b : bad) {
    try {
      ParseConnectionString(b.text);
      // Reached when the parser accepts the text; the loop still goes on to the remaining cases.
      ADD_FAILURE() << b.text;
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(b.error), std::string::npos) << e.Message();
    }
  }
}

TEST(DbfTableName, OnlyAPlainFileOfTheFolderIsNamed) {
  // Keywords match in either case, white space may include line breaks, and one closing semicolon
  // is allowed. The table may stand in brackets, double quotes or backquotes, which are stripped.
  // A column list, a where clause or a second statement makes the parser answer false.
  struct Select {
    const char* sql;
    const char* table;  // null: not the one statement a dBase folder answers
  } selects[] = {
      {"select * from Sales.dbf", "Sales.dbf"},
      {"SELECT  *\n FROM\t[My Sales.dbf] ;\n", "My Sales.dbf"},
      {"select * from \"a.dbf\"", "a.dbf"},
      {"select * from `Budget`;", "Budget"},
      {"select name from x.dbf", nullptr},
      {"select * from x.dbf where 1", nullptr},
      {"select * from x.dbf; drop table y", nullptr},
      {"select * from", nullptr},
      {"select * from [x.dbf", nullptr},
      {"selectx * from x.dbf", nullptr},
  };
  for (const Select& s : selects) {
    std::string table;
    bool ok = ParseSelectAll(s.sql, table);
    EXPECT_EQ(ok, s.table != nullptr) << s.sql;
    // The null check matters when a statement is wrongly accepted: the mismatch is already
    // recorded above, and comparing a string with a null pointer would crash the run.
    if (ok && s.table) {
      EXPECT_EQ(table, s.table);
    }
  }
  // A name without an extension gets .dbf added; one that has it, in whatever case, is returned
  // unchanged.
  EXPECT_EQ(ValidateDbfTableName("Sales"), "Sales.dbf");
  EXPECT_EQ(ValidateDbfTableName("Sales.DBF"), "Sales.DBF");
  EXPECT_EQ(ValidateDbfTableName("My Sales.dbf"), "My Sales.dbf");
  // A slash, a backslash or a line break counts as a path. Two dots in a row are refused even
  // inside a name, as in x..dbf, and "../x.dbf" is reported as a path first.
  struct Bad {
    const char* name;
    const char* error;
  } bad[] = {{"../x.dbf", "not a path"},       {"..\\x.dbf", "not a path"},     {"/etc/x.dbf", "not a path"},
             {"a\nb.dbf", "not a path"},       {"..", "must not contain '..'"}, {"x..dbf", "must not contain '..'"},
             {"notes.txt", "not name a .dbf"}, {"", "is not a file name"}};
  for (const Bad& b : bad) {
    try {
      ValidateDbfTableName(b.name);
      ADD_FAILURE() << b.name;
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(b.error), std::string::npos) << e.Message();
    }
  }
}

TEST(ADOQuery, ConnectionStringAndSQLAreStreamedWithForms) {
  TADOQuery q;
  q.SetName("ADOQuery");
  q.SetConnectionString("Provider=MSDASQL.1;Extended Properties=\"DBQ=/data;\"");
  q.SQL()->SetText("select *\nfrom Sales.dbf\n");
  TMemoryStream m;
  TWriter w(&m);
  w.WriteRootComponent(&q);
  // The writer buffers its output, so it must be flushed before the stream is read back.
  w.FlushBuffer();
  // Writing leaves the position at the end; without the rewind the reader would find nothing.
  m.SetPosition(0);
  TADOQuery back;
  TReader r(&m);
  r.ReadRootComponent(&back);
  EXPECT_EQ(back.ConnectionString(), q.ConnectionString());
  EXPECT_EQ(back.SQL()->Text(), "select *\nfrom Sales.dbf\n");
}

class DbfFolder : public ::testing::Test {
 protected:
  // Lays out one good table and two traps: secret.dbf is a valid table but lies one level above
  // the folder, and d.dbf has a table's name but is a directory.
  void SetUp() override {
    mkdir(folder.c_str(), 0755);
    DbfWriter w(folder + "/t.dbf", {{"NAME", 'C', 5}, {"QTY", 'N', 4}});
    w.AddRecord({"ßßßßß", int64_t{12}});
    // The monostate writes an empty QTY, which the query must report as null.
    w.AddRecord({"a", std::monostate{}});
    w.Commit();
    DbfWriter secret(root / "secret.dbf", {{"S", 'C', 3}});
    secret.AddRecord({"top"});
    secret.Commit();
    mkdir((folder + "/d.dbf").c_str(), 0755);
    // The folder is given in the three ways such strings carry it. The quotes keep the inner
    // semicolons within the one Extended Properties part.
    q.SetConnectionString("Provider=MSDASQL.1;Persist Security Info=False; Extended Properties=\"DBQ=" + folder +
                          ";DefaultDir=" + folder + ";FILEDSN=" + folder + "\\QuorinCubeDbfData.dsn;\"");
  }
  // The order of these members matters: folder is computed from root, and q is destroyed before
  // the directory it reads from.
  TempDir root;
  std::string folder = root / "data";
  TADOQuery q;
};

TEST_F(DbfFolder, TablesAreReadWithFieldsWideEnoughForTheirText) {
  q.SQL()->SetText("select * from t.dbf");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  TField* name = q.FieldByName("NAME");
  EXPECT_EQ(name->Size(), 10);  // five characters of two bytes each in UTF-8
  EXPECT_EQ(name->AsString(), "ßßßßß");
  EXPECT_EQ(q.FieldByName("QTY")->AsInteger(), 12);
  q.Next();
  EXPECT_TRUE(q.FieldByName("QTY")->IsNull());
  // The field object was fetched on the first record; it reads from whichever record is current,
  // so it now gives the second one's text.
  EXPECT_EQ(name->AsString(), "a");
  // The records are the table's, not the program's.
  q.Append();
  // Append is accepted and the refusal comes at Post, which leaves the new record pending until
  // Cancel drops it.
  EXPECT_THROW(q.Post(), EDatabaseError);
  q.Cancel();
}

TEST_F(DbfFolder, RefusesWhatIsNotATableOfTheFolder) {
  // The absolute path is built first, because / binds tighter than +. The statements run one after
  // another on the same query, which works because a failed Open leaves it closed.
  struct Case {
    std::string sql;
    std::string error;
  } cases[] = {
      {"select * from ../secret.dbf", "must be a file of the folder, not a path"},
      {"select * from \"../secret.dbf\"", "not a path"},
      {"select * from [..\\secret.dbf]", "not a path"},
      {"select * from " + root / "secret.dbf", "not a path"},
      {"select * from ..", "must not contain '..'"},
      {"select NAME from t.dbf", "answers only \"select * from <table>.dbf\""},
      {"select * from t.dbf where QTY > 1", "answers only"},
      {"select * from missing.dbf", "dBase table 'missing.dbf' not found in folder '" + folder + "'"},
      {"select * from d.dbf", "'d.dbf' is not a regular file"},
      {"", "No SQL statement"},
  };
  for (const Case& c : cases) {
    q.SQL()->SetText(c.sql);
    std::string error = error_of(q);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.sql << ": " << error;
  }
  // A named component puts its name before the message; rfind with position 0 tests that the
  // message begins with it. The missing extension is completed before the lookup, hence
  // 'missing.dbf'.
  q.SetName("ADOQuery");
  q.SQL()->SetText("select * from missing");
  EXPECT_EQ(error_of(q).rfind("ADOQuery: dBase table 'missing.dbf' not found", 0), 0u);
  q.SetConnectionString("Provider=SQLOLEDB.1;Data Source=x");
  EXPECT_NE(error_of(q).find("Provider 'SQLOLEDB.1' is not available"), std::string::npos);
}

// Bytes this process has read through read(2) and pread(2) so far.
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  // The file holds pairs such as "rchar: 1234", so the colon is part of the key. Reading it adds
  // to the same counter, so a difference of two calls is slightly above what the query itself
  // read.
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// The table file's header is read first and then only what it declares: a file grown far past its five records
// (sparse: no disk is used) reads them and nothing more, where the whole file was once read before the header.
TEST_F(DbfFolder, OnlyWhatTheHeaderDeclaresIsRead) {
  {
    DbfWriter w(folder + "/big.dbf", {{"N", 'N', 3}});
    for (int i = 1; i <= 5; ++i) w.AddRecord({int64_t{i * 11}});
    w.Commit();
  }
  // A 32-byte header, 32 bytes for the one column, a terminator, five records of 4 bytes (deletion
  // flag plus three digits) and the end mark: 86 bytes.
  const uint64_t table = 32 + 32 + 1 + 5 * 4 + 1;
  // Grows the file to 256 MiB; the added part is a hole that reads as zeros.
  ASSERT_EQ(truncate((folder + "/big.dbf").c_str(), off_t{256} << 20), 0);
  q.SQL()->SetText("select * from big.dbf");
  const uint64_t before = BytesRead();
  q.Open();
  const uint64_t read = BytesRead() - before;
  ASSERT_EQ(q.RecordCount(), 5);
  for (int i = 1; i <= 5; ++i, q.Next()) EXPECT_EQ(q.FieldByName("N")->AsInteger(), i * 11);
  EXPECT_GE(read, table - 1) << "the header and the records, without the end mark";
  // One MiB leaves room for buffered reads yet is far below the 256 MiB a full read would take.
  EXPECT_LT(read, uint64_t{1} << 20) << "read past what the header declares";
  q.Close();
  // A header that claims more records than the file holds is refused from the header, not after reading the file.
  {
    std::fstream f(folder + "/big.dbf", std::ios::in | std::ios::out | std::ios::binary);
    // The record count is a little-endian 32-bit number at offset 4, so the bytes 0, 0, 0, 0x10
    // make 0x10000000, or 268435456. Opening for both reading and writing keeps the rest of the
    // file.
    f.seekp(4);
    const char count[4] = {0, 0, 0, 0x10};  // 2^28 records of 4 bytes: 1 GiB
    f.write(count, 4);
  }
  const uint64_t again = BytesRead();
  // The second error_of runs just when the expectation fails, so a passing test measures a single
  // Open.
  EXPECT_NE(error_of(q).find("is truncated: it announces 268435456 records of 4 bytes, but holds only"),
            std::string::npos)
      << error_of(q);
  EXPECT_LT(BytesRead() - again, uint64_t{1} << 20);
}

// A table of every column type SQLite's driver describes, filled through SQLite's own interface.
class SqliteOdbc : public ::testing::Test {
 protected:
  // Fills 300 rows whose values follow from the row number, with different columns null in
  // different rows. The moduli differ, so nulls fall in changing combinations.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Exec(
        "create table sales(id integer, region varchar(8), qty smallint, amount double, price numeric(10,2),"
        " big bigint, note text, sold date, at time, stamp timestamp, flag boolean, data blob)");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into sales values (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    const char* regions[] = {"North", "Middle East", "Zürich-Süd", "", "South"};
    // One transaction around the inserts spares a separate commit to disk for each row.
    Exec("begin");
    for (int i = 0; i < 300; ++i) {
      sqlite3_reset(ins);
      // Resetting a statement keeps its bindings, so without this a skipped bind would repeat the
      // previous row's value.
      sqlite3_clear_bindings(ins);  // unbound parameters are NULL
      char text[64];
      sqlite3_bind_int(ins, 1, i);
      // Null and empty text both occur and must stay apart: row 3 stores NULL, row 8 an empty
      // string.
      if (i % 11 != 3) sqlite3_bind_text(ins, 2, regions[i % 5], -1, SQLITE_TRANSIENT);
      if (i % 7 != 1) sqlite3_bind_int(ins, 3, (i * 37) % 20000 - 10000);
      if (i % 6 != 2) sqlite3_bind_double(ins, 4, i * 1.1 / 3 - 40);
      sqlite3_bind_double(ins, 5, (i * 13 % 1000) / 100.0);
      // Except in row 150 the value lies outside 32 bits, and it is negative in the rows before
      // that.
      sqlite3_bind_int64(ins, 6, (int64_t{1} << 40) * (i - 150) + i);
      std::snprintf(text, sizeof text, "note %d %s", i, std::string(i % 4 * 50, 'n').c_str());
      // SQLITE_TRANSIENT makes SQLite copy the text at once; the same buffer is overwritten for
      // the next column before the statement runs.
      if (i % 9 != 4) sqlite3_bind_text(ins, 7, text, -1, SQLITE_TRANSIENT);
      // Years between 1600 and 2100 put dates on both sides of 1899-12-30, where the sign of a
      // date value changes.
      int y = 1600 + (i * 7) % 501, m = 1 + i % 12, d = 1 + (i * 5) % 28 + (m == 2 && i % 3 == 0 ? 1 : 0);
      if (m == 2 && d == 29 && !IsLeapYear(y)) d = 28;
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
      if (i % 8 != 5) sqlite3_bind_text(ins, 8, text, -1, SQLITE_TRANSIENT);
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", i % 24, i * 7 % 60, i * 13 % 60);
      sqlite3_bind_text(ins, 9, text, -1, SQLITE_TRANSIENT);
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", 1700 + i, m, d, i % 24, i % 60,
                    (i * 3) % 60, i * 7 % 1000);
      if (i % 10 != 6) sqlite3_bind_text(ins, 10, text, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 11, i % 2);
      // Zero bytes at both ends reveal code that treats the value as a C string.
      const unsigned char blob[] = {0, static_cast<unsigned char>(i), 0xff, 0};
      sqlite3_bind_blob(ins, 12, blob, sizeof blob, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
    }
    Exec("commit");
    // An open statement would make the later sqlite3_close fail.
    sqlite3_finalize(ins);
    // 2147483648 is one more than a 32-bit integer holds. SQLite stores it, and the word
    // 'garbage', whatever type the column declares.
    Exec(
        "create table wide(i integer); insert into wide values (1), (2147483648);"
        "create table baddate(d date); insert into baddate values ('2024-01-01'), ('garbage');");
  }
  void TearDown() override { sqlite3_close(db); }
  // A failed ASSERT returns from this helper alone; the caller carries on with the failure
  // recorded.
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Connects by driver name and file, without a data source. The query has a connection of its
  // own, separate from db.
  void Open(const std::string& sql) {
    q.SetConnectionString("Driver=SQLite3 Test;Database=" + path);
    q.SQL()->SetText(sql);
    q.Open();
  }

  TempDir dir;
  std::string path = dir / "sales.db";
  sqlite3* db = nullptr;
  TADOQuery q;
};

TEST_F(SqliteOdbc, FieldTypesFollowTheDriversDescription) {
  Open("select * from sales");
  struct {
    const char* name;
    TFieldType type;
  } want[] = {{"id", ftInteger},  {"region", ftString},  {"qty", ftSmallint}, {"amount", ftFloat},
              {"price", ftFloat}, {"big", ftLargeint},   {"note", ftMemo},    {"sold", ftDate},
              {"at", ftTime},     {"stamp", ftDateTime}, {"flag", ftBoolean}, {"data", ftBlob}};
  ASSERT_EQ(q.FieldCount(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(q.Fields()->Fields(i)->FieldName(), want[i].name);
    EXPECT_EQ(q.Fields()->Fields(i)->DataType(), want[i].type) << want[i].name;
  }
  // Declared varchar(8), but SQLite keeps longer texts: the field grows to the longest, never cuts.
  EXPECT_EQ(q.FieldByName("region")->Size(), 12);
  EXPECT_EQ(q.RecordCount(), 300);
}

// Every value against SQLite's own answer for it: numbers as SQLite prints them (the driver hands
// doubles over in that text form), dates and times as SQLite's julian days.
TEST_F(SqliteOdbc, ValuesAndNullsMatchSQLite) {
  // Both sides sort by id, so the query and the statement below advance in step.
  Open("select * from sales order by id");
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "select id, region, qty, cast(amount as text), cast(price as text), big, note,"
                               " julianday(sold) - 2415018.5, julianday('2000-01-01 ' || at) - julianday('2000-01-01'),"
                               " julianday(stamp) - 2415018.5, flag, data from sales order by id",
                               -1, &st, nullptr),
            SQLITE_OK);
  int row = 0;
  q.First();
  while (sqlite3_step(st) == SQLITE_ROW) {
    ASSERT_FALSE(q.Eof());
    for (int c = 0; c < 12; ++c) {
      const TField* f = q.Fields()->Fields(c);
      SCOPED_TRACE("row " + std::to_string(row) + " field " + f->FieldName());
      // The type is read before the value, because SQLite leaves it undefined once a column call
      // has converted the value.
      bool null = sqlite3_column_type(st, c) == SQLITE_NULL;
      ASSERT_EQ(f->IsNull(), null);
      if (null) continue;
      switch (c) {
        case 0:
        case 2:
        case 5: EXPECT_EQ(f->AsInteger(), sqlite3_column_int64(st, c)); break;
        case 3:
        case 4:
          EXPECT_EQ(f->AsFloat(), std::strtod(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), nullptr));
          break;
        case 1:
        case 6:
        case 11:
          // The length comes from SQLite, so zero bytes inside the blob are compared too.
          EXPECT_EQ(f->AsString(), std::string(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                               static_cast<size_t>(sqlite3_column_bytes(st, c))));
          break;
        case 10: EXPECT_EQ(f->AsBoolean(), sqlite3_column_int(st, c) != 0); break;
        default: {
          // The class library counts a time before 1899-12-30 forward from that day's midnight.
          double linear = sqlite3_column_double(st, c);
          // Columns 7 to 9 arrive here. For 1899-12-28 06:00 the linear count is -1.75; the floor
          // is -2 and the time of day 0.25, so the expected value is -2.25.
          double expected = linear >= 0 ? linear : std::floor(linear) - (linear - std::floor(linear));
          EXPECT_NEAR(f->AsDateTime(), expected, 1e-9);  // julianday keeps about 0.1 ms
        }
      }
    }
    q.Next();
    ++row;
  }
  sqlite3_finalize(st);
  EXPECT_EQ(row, 300);
  // Together with the Eof check inside the loop this shows that the query has neither fewer nor
  // more records than SQLite.
  EXPECT_TRUE(q.Eof());
  q.First();
  EXPECT_EQ(q.FieldByName("stamp")->AsDateTime(),
            EncodeDate(1700, 1, 1) + EncodeTime(0, 0, 0, 0));  // row 0: 1700-01-01 00:00:00.000
  q.MoveBy(5);
  // Row 5 holds 1705-06-26 05:05:15.035. Its day number is negative, so the time is subtracted
  // from it, not added.
  EXPECT_EQ(q.FieldByName("stamp")->AsDateTime(), EncodeDate(1705, 6, 26) - EncodeTime(5, 5, 15, 35));
}

TEST_F(SqliteOdbc, ErrorsCarryTheDriversDiagnosticsButNoSecret) {
  // An empty connection stands for the fixture's own database. The create statement runs without
  // error but yields no columns, which is reported as an error of its own.
  struct Case {
    std::string connection;
    const char* sql;
    const char* error;
  } cases[] = {
      {"", "selec * from sales", "Query failed: [HY000] [SQLite]near \"selec\": syntax error"},
      {"", "select * from missing", "no such table: missing"},
      {"", "create temp table z(a)", "The query answers no records"},
      {"", "select * from wide", "Value 2147483648 of field 'i' in record 2 does not fit its type (ftInteger)"},
      {"Driver=No Such Driver;Database=x;PWD=secret123", "select 1", "Cannot connect through ODBC: [01000]"},
      {"DSN=nowhere;PWD=secret123", "select 1", "Cannot connect through ODBC: [IM002]"},
      {"Provider=MSDASQL.1;Extended Properties=\"DSN=nowhere;PWD=secret123\"", "select 1", "[IM002]"},
  };
  for (const Case& c : cases) {
    q.Close();
    q.SetConnectionString(c.connection.empty() ? "Driver=SQLite3 Test;Database=" + path : c.connection);
    q.SQL()->SetText(c.sql);
    std::string error = error_of(q);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.sql << ": " << error;
    // The password must not appear in the message, whether it stood at the top level or inside
    // Extended Properties.
    EXPECT_EQ(error.find("secret123"), std::string::npos) << error;
  }
}

// The driver hands over a date it cannot read as NULL, as SQLite's own date() answers it.
TEST_F(SqliteOdbc, UnreadableDatesAreNullAsInSQLite) {
  Open("select d, date(d) is null from baddate");
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.Fields()->Fields(0)->AsDateTime(), EncodeDate(2024, 1, 1));
  // The second column is SQLite's own verdict on the same text, 0 for readable and 1 for not, and
  // the first field must agree with it.
  EXPECT_EQ(q.Fields()->Fields(1)->AsInteger(), 0);
  q.Next();
  EXPECT_TRUE(q.Fields()->Fields(0)->IsNull());
  EXPECT_EQ(q.Fields()->Fields(1)->AsInteger(), 1);
}

TEST_F(SqliteOdbc, DataSourceAndProviderFormsReachTheDriver) {
  // The data source may be named directly, inside Extended Properties, or beside the provider.
  // These queries read the environment's table t, not the fixture's database.
  const char* connections[] = {
      "DSN=quorin_test",
      "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DSN=quorin_test;\"",
      "Provider=MSDASQL;DSN=quorin_test;Persist Security Info=False",
  };
  for (const char* c : connections) {
    TADOQuery dsn;
    dsn.SetConnectionString(c);
    dsn.SQL()->SetText("select a from t order by a");
    ASSERT_NO_THROW(dsn.Open()) << c;
    std::string values;
    for (dsn.First(); !dsn.Eof(); dsn.Next()) values += dsn.FieldByName("a")->AsString() + " ";
    EXPECT_EQ(values, "1 2 3 ") << c;
  }
}

TEST_F(SqliteOdbc, ReopeningRunsTheCurrentStatement) {
  // Ids start at 0, so four rows match.
  Open("select id, region from sales where id < 4");
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_EQ(q.FieldCount(), 2);
  q.Close();
  EXPECT_EQ(q.FieldCount(), 0);
  EXPECT_EQ(q.RecordCount(), 0);
  // Without rows the columns are still described: the alias gives the field name and the declared
  // smallint gives the type.
  Open("select qty as units from sales where 0");
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_TRUE(q.Eof());
  ASSERT_EQ(q.FieldCount(), 1);
  EXPECT_EQ(q.Fields()->Fields(0)->FieldName(), "units");
  EXPECT_EQ(q.Fields()->Fields(0)->DataType(), ftSmallint);
}

}  // namespace
