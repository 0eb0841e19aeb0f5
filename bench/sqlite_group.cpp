/*
 * Loads generated rows into an in-memory SQLite table, then groups them by the six dimension
 * columns and steps through every group. The two phases are timed apart, each with the CPU clock
 * of the process. One helper checks the main SQLite calls and ends the process on an error, so a
 * returned result comes from a run that got through both phases.
 */
#include "sqlite_group.h"

#include <sqlite3.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>

#include "bench_data.h"

namespace bench {
namespace {

// CPU time of this (single-threaded) process: the machine may be shared, and the comparison is for one core.
double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double seconds_since(double t0) {
  return cpu_now() - t0;
}

// SQLITE_DONE and SQLITE_ROW are the normal answers of sqlite3_step, so they pass as success
// beside SQLITE_OK.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

}  // namespace

SqliteTimes sqlite_group_by(uint64_t records) {
  sqlite3* db = nullptr;
  check(sqlite3_open(":memory:", &db), db, "open");
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE t(customer INTEGER, product INTEGER, city TEXT, day INTEGER, channel INTEGER,"
                     " price REAL, amount REAL, quantity REAL, discount REAL);",
                     nullptr, nullptr, nullptr),
        db, "create");
  double t0 = cpu_now();
  // One transaction around all inserts keeps SQLite from running one per row.
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  for (uint64_t r = 0; r < records; ++r) {
    Row row = bench::row(r);
    sqlite3_bind_int(ins, 1, row.customer);
    sqlite3_bind_int(ins, 2, row.product);
    // SQLite does not copy a SQLITE_STATIC text, so the pointer must stay valid until the step
    // below has run.
    sqlite3_bind_text(ins, 3, row.city, -1, SQLITE_STATIC);
    sqlite3_bind_int64(ins, 4, row.day);
    sqlite3_bind_int(ins, 5, row.channel);
    sqlite3_bind_double(ins, 6, row.price);
    // Parameters count from 1 and the facts follow six dimensions: fact 0 goes to parameter 7.
    for (int f = 0; f < kFacts; ++f) sqlite3_bind_double(ins, 7 + f, row.facts[f]);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  SqliteTimes out{};
  out.load_seconds = seconds_since(t0);

  t0 = cpu_now();
  sqlite3_stmt* sel = nullptr;
  check(sqlite3_prepare_v2(db,
                           "SELECT customer, product, city, day, channel, price, SUM(amount), SUM(quantity),"
                           " SUM(discount) FROM t GROUP BY customer, product, city, day, channel, price",
                           -1, &sel, nullptr),
        db, "prepare select");
  double checksum = 0;
  int rc;
  while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
    ++out.groups;
    checksum += sqlite3_column_double(sel, 6);
  }
  // The loop ends on any code but SQLITE_ROW; this tells a finished result from a failed one.
  check(rc, db, "select");
  sqlite3_finalize(sel);
  out.group_by_seconds = seconds_since(t0);
  sqlite3_close(db);
  if (checksum < 0) std::puts("");  // keeps the result in use
  return out;
}

}  // namespace bench
