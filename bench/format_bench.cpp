// FormatFloat benchmark: the two patterns a grid export prints every cell with, over a spread of cell values
// (money amounts, shares in percent, whole numbers, a few large and tiny ones). Times are CPU seconds per
// million calls, the median of BENCH_REPEAT runs (default 3); FORMAT_BENCH_CALLS sets the call count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "vcl/rtl/float_text.h"

namespace {

double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::vector<double> cell_values(size_t n) {
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> money(-1e6, 1e7);
  std::uniform_real_distribution<double> share(0, 100);
  std::uniform_int_distribution<int> whole(0, 1000000);
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (i % 8) {
      case 0:
      case 1:
      case 2: v[i] = money(rng); break;
      case 3: v[i] = std::round(money(rng) * 100) / 100; break;
      case 4:
      case 5: v[i] = share(rng); break;
      case 6: v[i] = whole(rng); break;
      default: v[i] = std::ldexp(money(rng), static_cast<int>(rng() % 80) - 60); break;
    }
  }
  return v;
}

}  // namespace

int main() {
  const char* env = std::getenv("FORMAT_BENCH_CALLS");
  size_t calls = env ? std::max<long>(1, std::atol(env)) : 1000000;
  const char* rep_env = std::getenv("BENCH_REPEAT");
  int repeat = rep_env ? std::max(1, std::atoi(rep_env)) : 3;
  std::vector<double> values = cell_values(calls);
  struct Row {
    const char* name;
    const char* pattern;
  } rows[] = {{"money", "###,###,###,###,###,##0.00"},
              {"percent", "###,###,###,###,###,##0.00'%'"},
              {"plain", "0.####"},
              {"exponent", "0.000E+00"}};
  std::printf("%-10s %14s %12s\n", "pattern", "s / 1M calls", "bytes");
  for (const Row& row : rows) {
    std::vector<double> times;
    size_t bytes = 0;
    for (int r = 0; r < repeat; ++r) {
      bytes = 0;
      double t0 = cpu_now();
      for (double v : values) bytes += vcl::FormatFloat(row.pattern, v).size();
      times.push_back(cpu_now() - t0);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-10s %14.3f %12zu\n", row.name, times[times.size() / 2] * 1e6 / double(calls), bytes);
  }
  return 0;
}
