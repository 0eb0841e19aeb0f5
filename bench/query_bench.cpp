// Query dataset benchmark: a SQLite table of 1 million records (text, short text, date, integer, two
// doubles) read three ways: the driver's own fetch (SQLFetch and SQLGetData of every column, the least
// any ODBC reader does), TADOQuery's Open followed by reading every field through GetData as the cube
// does, and the same records from a dBase table in a folder. Times are CPU seconds of this process,
// driver included. Set BENCH_SIZES (comma-separated record counts) to choose the sizes.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "vcl/db/ado_query.h"
#include "vcl/db/dbase.h"
#include "vcl/rtl/date_time.h"

namespace {

using bench::cpu_now;

// make_tables picks one with x % 6, so the list must keep six entries.
const char* kRegions[] = {"North", "South", "East", "West", "Middle East", "Zürich"};

// Writes each record to both files from the same variables, so the readers of the SQLite table and
// of the dBase table meet equal data.
void make_tables(const std::string& db_path, const std::string& dbf_path, int records) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  // The begin at the end opens one transaction that spans all the inserts up to the commit below.
  // Without it SQLite would run a transaction for each insert.
  sqlite3_exec(db,
               "create table sales(region varchar(12), product varchar(8), sold date, qty integer, amount double,"
               " price double); begin;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into sales values (?,?,?,?,?,?)", -1, &ins, nullptr);
  vcl::DbfWriter dbf(dbf_path, {{"REGION", 'C', 12},
                                {"PRODUCT", 'C', 8},
                                {"SOLD", 'D', 8},
                                {"QTY", 'N', 6},
                                {"AMOUNT", 'N', 12, 2},
                                {"PRICE", 'N', 10, 2}});
  // A fixed start value gives the same records on every run. It must not be zero, because the
  // shifts and xors below would then yield zero for ever.
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < records; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const char* region = kRegions[x % 6];
    // Product codes run from P0 to P499, at most four characters, so they fit the eight of both
    // tables. The character at index 1, which the checksums add, is the first digit.
    std::string product = "P" + std::to_string(x % 500);
    // Adds 0 to 3649 days, so dates run from 2015-01-01 to 2024-12-28.
    vcl::TDateTime day = vcl::EncodeDate(2015, 1, 1) + static_cast<double>(x % 3650);
    int y, m, d;
    vcl::DecodeDate(day, y, m, d);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
    auto qty = static_cast<int64_t>(x % 1000);
    // Whole hundredths divided by 100: a remainder of 1234567 gives the amount 12345.67. Two
    // decimals are also what the dBase columns declare.
    double amount = static_cast<double>(x % 10000000) / 100, price = static_cast<double>(x % 100000) / 100;
    // SQLite refuses new bindings on a statement that has been stepped and not reset. On the first
    // pass the reset changes nothing.
    sqlite3_reset(ins);
    // The region text lives as long as the program, so SQLite may keep the pointer. Product and
    // date are locals of this pass and are bound with SQLITE_TRANSIENT, which makes SQLite copy
    // them.
    sqlite3_bind_text(ins, 1, region, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, product.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, date, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 4, qty);
    sqlite3_bind_double(ins, 5, amount);
    sqlite3_bind_double(ins, 6, price);
    sqlite3_step(ins);
    dbf.AddRecord({region, product, date, qty, amount, price});
  }
  // The statement must be finalized before sqlite3_close, which refuses to close a connection that
  // still has statements.
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  dbf.Commit();
}

// The driver's own cost: every column of every record fetched into locals.
double driver_fetch(const std::string& connection, long& checksum) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // ODBC wants the version declared before a connection handle is allocated from the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  // Connecting, running the statement and disconnecting count as driver time; allocating the
  // environment and connection handles does not.
  double start = cpu_now();
  SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())), SQL_NTS, nullptr, 0,
                   nullptr, SQL_DRIVER_NOPROMPT);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("select * from sales")), SQL_NTS);
  char text[64];
  SQL_DATE_STRUCT date;
  SQLBIGINT qty;
  double amount, price;
  SQLLEN ind;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    // Columns are fetched in ascending order, since ODBC drivers need not support going back to an
    // earlier column of the record.
    SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
    checksum += text[0];
    SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &ind);
    checksum += text[1];
    SQLGetData(stmt, 3, SQL_C_TYPE_DATE, &date, sizeof date, &ind);
    checksum += date.day;
    SQLGetData(stmt, 4, SQL_C_SBIGINT, &qty, sizeof qty, &ind);
    SQLGetData(stmt, 5, SQL_C_DOUBLE, &amount, sizeof amount, &ind);
    SQLGetData(stmt, 6, SQL_C_DOUBLE, &price, sizeof price, &ind);
    checksum += qty + static_cast<long>(amount + price);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  double seconds = cpu_now() - start;
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return seconds;
}

// Open, then every field of every record through GetData into one reused buffer.
double dataset_read(const std::string& connection, const std::string& sql, long& checksum) {
  double start = cpu_now();
  vcl::TADOQuery q;
  q.SetConnectionString(connection);
  q.SQL()->SetText(sql);
  q.Open();
  // The field pointers are collected once after Open, so the loop below times GetData and not the
  // lookup of fields.
  std::vector<vcl::TField*> fields;
  for (int i = 0; i < q.FieldCount(); ++i) fields.push_back(q.Fields()->Fields(i));
  char buffer[256];
  // A field for which GetData returns false adds nothing, so bytes left from the previous field
  // are not counted again.
  for (q.First(); !q.Eof(); q.Next())
    for (vcl::TField* f : fields)
      if (f->GetData(buffer)) checksum += buffer[1];
  // The time is taken before q is destroyed, so the query's teardown is not part of it.
  return cpu_now() - start;
}

}  // namespace

int main() {
  const std::vector<int> sizes = bench::counts_from_env("BENCH_SIZES", "1000000");
  const bench::SqliteOdbc odbc(Q_SQLITE_ODBC_DRIVER);
  const std::string& dir = odbc.dir();

  std::printf("\n%-44s %12s %12s %12s\n", "query dataset (CPU s)", "records", "seconds", "vs driver");
  for (int records : sizes) {
    std::string db = dir + "/sales.db", dbf = dir + "/sales.dbf";
    make_tables(db, dbf, records);
    // Inside the loop this string hides the SqliteOdbc object of the same name, whose directory is
    // already held in dir.
    std::string odbc = "Driver=SQLite3 Bench;Database=" + db;
    long sum = 0;
    double driver = driver_fetch(odbc, sum);
    double query = dataset_read(odbc, "select * from sales", sum);
    // Here the connection names the folder and the SQL names the dBase file in it as the table.
    double folder =
        dataset_read("Provider=MSDASQL.1;Extended Properties=\"DBQ=" + dir + ";\"", "select * from sales.dbf", sum);
    std::printf("%-44s %12d %12.3f %12s\n", "ODBC/SQLite: driver's own fetch", records, driver, "1.00");
    // The ratio is against the driver's time for the same record count: 3 seconds against 2 prints
    // 1.50.
    std::printf("%-44s %12d %12.3f %12.2f\n", "ODBC/SQLite: TADOQuery Open + read all", records, query, query / driver);
    std::printf("%-44s %12d %12.3f %12.2f\n", "dBase folder: TADOQuery Open + read all", records, folder,
                folder / driver);
    std::fprintf(stderr, "(checksum %ld)\n", sum);
    // The files go after each size, so the next create table does not meet a sales table that
    // already exists.
    unlink(db.c_str());
    unlink(dbf.c_str());
  }
  return 0;
}
