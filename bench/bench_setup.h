// What every benchmark needs besides its subject: the clocks, the repetition count and the median, the record
// counts asked for on the command line's environment, a run in a process of its own, and the ODBC set-up that
// makes SQLite's driver reachable from a private folder.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "support/temp_dir.h"

namespace bench {

// CPU seconds of this process (every thread), and wall seconds.
double cpu_now();
double wall_now();

// BENCH_REPEAT, or `fallback` when it is not set; at least 1.
int repeats(int fallback = 3);
// The median of the values (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// The comma-separated counts of environment variable `name`, or those of `fallback` when it is not set.
std::vector<int> counts_from_env(const char* name, const char* fallback);

// The peak resident memory of this process so far, and its current one, in MB.
double peak_mb();
double resident_mb();

// What a run in a process of its own reports: its result and its process's peak resident memory.
struct Isolated {
  double value = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Runs `run` in a forked child and answers what it returned. The child starts from this process's state as it
// is now, so repeated runs each see the same cold caches and allocator, never what an earlier run left behind.
template <class Fn>
Isolated in_fresh_process(Fn&& run);

// A private folder with an odbcinst.ini naming `driver` as "SQLite3 Bench", made the ODBC configuration of
// this process; removed with the object.
class SqliteOdbc {
 public:
  explicit SqliteOdbc(const char* driver);
  const std::string& dir() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  test_support::TempDir dir_;
};

// ---- implementation of the template ----

Isolated run_forked(double (*call)(void*), void* context);

template <class Fn>
Isolated in_fresh_process(Fn&& run) {
  using Callable = std::remove_reference_t<Fn>;
  return run_forked([](void* f) { return static_cast<double>((*static_cast<Callable*>(f))()); }, &run);
}

}  // namespace bench
