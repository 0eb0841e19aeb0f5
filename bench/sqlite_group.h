// The same grouping as the cube's pre-grouping, done by SQLite over an in-memory table of the benchmark rows.
#pragma once

#include <cstdint>

namespace bench {

struct SqliteTimes {
  double load_seconds;      // creating and filling the table (not compared)
  double group_by_seconds;  // SELECT ... GROUP BY all dimensions, every row stepped
  uint64_t groups;
};

SqliteTimes sqlite_group_by(uint64_t records);

}  // namespace bench
