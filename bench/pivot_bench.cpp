// Pivot table benchmark: for 1 and 10 million records, a typical pivot (two dimensions on the rows, one on the
// columns, two facts) over a built cube: the time to have the slice and view ready to read, to read every
// visible cell, to pivot (move a dimension between the axes), to change a filter, to collapse and expand a
// level, and the peak memory. Each size runs in a process of its own, so that its peak memory is its own.
// Times are CPU seconds of this single-threaded process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "generated_cube.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/slice.h"
#include "olap/query/view.h"

namespace {

double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Megabytes of a /proc/self/status line ("VmHWM", "VmRSS").
double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, std::strlen(key), key) == 0)
      return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) / 1024.0;
  return 0;
}

// region, month, product, channel, customer
const std::vector<int32_t> kMembers = {200, 12, 40, 30, 1000};

struct Result {
  double ready, read_cold, read_warm_ns, pivot, filter, collapse, expand, peak_mb, bytes_per_record;
  int rows, columns;
};

double read_all(VXOLAP::View& v, VXOLAP::FactsRegistry& reg, const int* facts, int nfacts, long& cells) {
  double sink = 0;
  cells = 0;
  const int rows = v.rows().position_count(), cols = v.columns().position_count();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const VXOLAP::View::Cell cell = v.cell(c, r);
      ++cells;
      if (cell.point.group < 0) continue;
      for (int f = 0; f < nfacts; ++f) sink += reg.fact(facts[f])->value_at(cell.point);
    }
  }
  return sink;
}

Result run(uint32_t records) {
  using namespace VXOLAP;
  nucla::PTDirectSmartPtr<HyperCube> cube = bench::make_generated_cube(records, kMembers);
  const double base_mb = status_mb("VmRSS");
  nucla::PTDirectSmartPtr<FactsRegistry> reg = new FactsRegistry(cube.get());
  nucla::PTDirectSmartPtr<FactSet> facts = new FactSet(reg.get());
  const int f[2] = {reg->add_basic_fact(0, agg_sum, nullptr)->number, reg->add_basic_fact(1, agg_max, nullptr)->number};
  for (int x : f) facts->set_fact_active(x, true);
  Result res{};
  volatile double sink = 0;
  long cells = 0;

  // Rows: region, month; columns: product; grouping also by channel.
  double t = cpu_now();
  SlicePtr slice = new Slice(facts.get(), {0, 1, 2}, 1, {0, 1, 2, 3}, Slice::kVertical);
  ViewPtr view = new View(slice.get(), View::kUnlimited, View::kUnlimited);
  res.rows = view->rows().position_count();
  res.columns = view->columns().position_count();
  res.ready = cpu_now() - t;

  t = cpu_now();
  sink = sink + read_all(*view, *reg, f, 2, cells);
  res.read_cold = cpu_now() - t;
  t = cpu_now();
  sink = sink + read_all(*view, *reg, f, 2, cells);
  res.read_warm_ns = (cpu_now() - t) / double(cells) * 1e9;

  // Month moves to the columns.
  t = cpu_now();
  slice->set_permutation({0, 1, 2}, 2, 255);
  view->rows().position_count();
  view->columns().position_count();
  res.pivot = cpu_now() - t;

  nucla::bitarray filter(kMembers[2]);
  for (int32_t m = 0; m < kMembers[2]; m += 2) filter.set(m);
  t = cpu_now();
  slice->set_dim_filter(2, filter);
  view->rows().position_count();
  view->columns().position_count();
  res.filter = cpu_now() - t;

  t = cpu_now();
  view->rows().squeeze_level(0, true);
  view->rows().position_count();
  res.collapse = cpu_now() - t;
  t = cpu_now();
  view->rows().squeeze_level(0, false);
  view->rows().position_count();
  res.expand = cpu_now() - t;

  res.peak_mb = status_mb("VmHWM");
  res.bytes_per_record = (res.peak_mb - base_mb) * 1024.0 * 1024.0 / records;
  (void)sink;
  return res;
}

}  // namespace

int main() {
  const uint32_t sizes[] = {1000000, 10000000};
  std::printf("Pivot (rows: 2 dims, columns: 1 dim, 2 facts; CPU seconds unless marked)\n");
  std::printf("%10s %9s %9s %10s %9s %9s %9s %9s %9s %8s %12s\n", "records", "positions", "ready", "read-cold",
              "ns/cell", "pivot", "filter", "collapse", "expand", "peak-MB", "B/rec-slice");
  std::fflush(stdout);
  for (uint32_t n : sizes) {
    int fd[2];
    if (pipe(fd) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      const Result r = run(n);
      if (write(fd[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
      _exit(0);
    }
    close(fd[1]);
    Result r{};
    const bool ok = read(fd[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok) {
      std::printf("%10u failed\n", n);
      continue;
    }
    std::printf("%10u %4dx%-4d %9.3f %10.3f %9.0f %9.3f %9.3f %9.4f %9.4f %8.0f %12.1f\n", n, r.rows, r.columns,
                r.ready, r.read_cold, r.read_warm_ns, r.pivot, r.filter, r.collapse, r.expand, r.peak_mb,
                r.bytes_per_record);
    std::fflush(stdout);
  }
  return 0;
}
