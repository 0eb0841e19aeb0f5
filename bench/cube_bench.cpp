// Cube store benchmark: one table of timings and memory per table size. Each size runs in a process of its
// own, so that its peak memory is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "olap/store/csv.h"
#include "olap/store/dataset.h"
#include "sqlite_group.h"
#include "support/temp_dir.h"
#include "tekvar/layout.h"

namespace {

// CPU time of this (single-threaded) process: the machine may be shared, and the targets are for one core.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
  }
};
double seconds_since(Clock::time_point t0) {
  return Clock::now() - t0;
}

// Kilobytes of a /proc/self/status line ("VmHWM", "VmRSS").
double status_mb(const char* key) {
  // The kernel gives these values in kB, so dividing by 1024 yields megabytes. strtod skips the
  // blanks before the number and stops at the unit; a key without a matching line gives 0.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, std::strlen(key), key) == 0)
      return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) / 1024.0;
  return 0;
}

// The field order is a contract with RowWriter, which addresses fields by index: dimensions at 0
// to 5, facts from 6 on.
tekvar::SType source_type() {
  tekvar::SLayout layout;
  layout.add(tekvar::kScalarInt32, 0, bench::kDimNames[0]);
  layout.add(tekvar::kScalarInt16, 0, bench::kDimNames[1]);
  layout.add(tekvar::kScalarChar, bench::kCityChars, bench::kDimNames[2]);
  layout.add(tekvar::kScalarDate, 0, bench::kDimNames[3]);
  layout.add(tekvar::kScalarByte, 0, bench::kDimNames[4]);
  layout.add(tekvar::kScalarDouble, 0, bench::kDimNames[5]);
  for (const char* f : bench::kFactNames) layout.add(tekvar::kScalarDouble, 0, f);
  return tekvar::SType(tekvar::qualified_name(), layout);
}

// Writes row r into a record of source_type().
class RowWriter {
 public:
  explicit RowWriter(const tekvar::SType& t) : type_(t), buf_(t.size()) {
    for (int i = 0; i < t->field_count(); ++i) off_.push_back(t->field(i).offset);
  }
  // One buffer serves all rows, so each call overwrites the row before.
  tekvar::CStructPtr row(uint64_t r) {
    bench::Row x = bench::row(r);
    put(0, x.customer);
    put(1, x.product);
    // Clears what a longer city of the previous row left. The copy below has no bound of its own,
    // so a city must fit in kCityChars bytes.
    std::memset(buf_.data() + off_[2], 0, bench::kCityChars);
    std::memcpy(buf_.data() + off_[2], x.city, std::strlen(x.city));
    put(3, x.day);
    put(4, x.channel);
    put(5, x.price);
    for (int f = 0; f < bench::kFacts; ++f) put(6 + f, x.facts[f]);
    return tekvar::CStructPtr(type_, buf_.data());
  }

 private:
  // Writes as many bytes as the value's own type has, so the members of bench::Row must match the
  // widths declared in source_type.
  template <class T>
  void put(int i, T v) {
    std::memcpy(buf_.data() + off_[size_t(i)], &v, sizeof v);
  }
  tekvar::SType type_;
  std::vector<unsigned char> buf_;
  std::vector<int32_t> off_;
};

const char* const kFacts[] = {bench::kFactNames[0], bench::kFactNames[1], bench::kFactNames[2], ""};
const char* const kDims[] = {bench::kDimNames[0],
                             bench::kDimNames[1],
                             bench::kDimNames[2],
                             bench::kDimNames[3],
                             bench::kDimNames[4],
                             bench::kDimNames[5],
                             ""};

// The measured time includes generating the rows, but not tearing down the dataset, as seconds is
// set before the locals go.
VXOLAP::HyperCubeP build(uint64_t records, bool grouped, double& seconds) {
  tekvar::SType src = source_type();
  RowWriter w(src);
  // One aggregator per fact. With them, records that agree in all dimensions merge, so the cube's
  // record count is the number of groups.
  const VXOLAP::GroupAggregatorID sums[] = {VXOLAP::group_agg_sum, VXOLAP::group_agg_sum, VXOLAP::group_agg_sum};
  auto t0 = Clock::now();
  VXOLAP::DatasetP ds(new VXOLAP::Dataset(src, kFacts, grouped ? sums : nullptr, nullptr));
  for (uint64_t r = 0; r < records; ++r) ds->insert(w.row(r));
  VXOLAP::HyperCubeP cube(new VXOLAP::DataCube(*ds, kFacts, kDims, true));
  seconds = seconds_since(t0);
  return cube;
}

double column_mb(VXOLAP::HyperCube& cube) {
  // With 6 dimensions and 3 facts this is 48 bytes a record, about 45.8 MB for 1,000,000 records,
  // before the members.
  double bytes = double(cube.record_count()) * (4.0 * cube.dim_count() + 8.0 * cube.fact_count());
  for (uint32_t d = 0; d < cube.dim_count(); ++d) {
    auto* a = dynamic_cast<VXOLAP::ArrayDimData*>(&cube.dim_data(d));
    if (a) bytes += a->values().buffer.size();
  }
  return bytes / (1024.0 * 1024.0);
}

void run_one(uint64_t records) {
  const double base_mb = status_mb("VmRSS:");
  double plain_s = 0, grouped_s = 0;
  VXOLAP::HyperCubeP cube = build(records, false, plain_s);
  const double cols_mb = column_mb(*cube);
  // VmHWM does not fall when memory is freed, so it must be read before the grouped build starts.
  const double peak_mb = status_mb("VmHWM:") - base_mb;  // of the first build alone
  VXOLAP::HyperCubeP grouped = build(records, true, grouped_s);
  const uint32_t groups = grouped->record_count();
  grouped.release();

  test_support::TempDir dir("cube_bench");
  const std::string path = dir.file("export.txt");
  auto t0 = Clock::now();
  {
    // Leaving the block closes the file, so the last buffered bytes are written within the
    // measured time and the import finds them.
    std::ofstream out(path);
    VXOLAP::export_csv(*cube, out, ';');
  }
  const double export_s = seconds_since(t0);
  cube.release();
  t0 = Clock::now();
  {
    VXOLAP::DatasetP back(new VXOLAP::Dataset(source_type(), kFacts, nullptr, nullptr));
    std::ifstream in(path);
    VXOLAP::import_csv(*back, in, ';');
    if (uint64_t(back->count()) != records) std::fprintf(stderr, "import read %d records\n", back->count());
  }
  const double import_s = seconds_since(t0);
  std::remove(path.c_str());

  bench::SqliteTimes sq = bench::sqlite_group_by(records);
  // Both sides group by the same 6 dimensions, so the counts must agree; a difference is only
  // reported, and the row still prints.
  if (sq.groups != groups)
    std::fprintf(stderr, "groups differ: cube %u, SQLite %llu\n", groups, (unsigned long long)sq.groups);
  std::printf("%10llu | %8.3f | %8.3f | %9u | %8.3f | %8.3f | %8.1f | %8.1f | %5.2f | %8.3f | %6.1fx\n",
              (unsigned long long)records, plain_s, grouped_s, groups, export_s, import_s, peak_mb, cols_mb,
              peak_mb / cols_mb, sq.group_by_seconds, sq.group_by_seconds / grouped_s);
  std::fflush(stdout);
}

std::vector<uint64_t> sizes() {
  std::vector<uint64_t> out;
  const char* env = std::getenv("BENCH_SIZES");
  std::string list = env ? env : "100000,1000000,10000000";
  // For "1000,5000" the first comma is at 4, giving 1000 and pos 5; no further comma is found, so
  // the end, 9, closes the entry 5000 and pos 10 stops the loop. An empty entry between commas
  // gives 0.
  for (size_t pos = 0; pos < list.size();) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(std::strtoull(list.substr(pos, comma - pos).c_str(), nullptr, 10));
    pos = comma + 1;
  }
  return out;
}

}  // namespace

// With --records it measures one size and prints its row; otherwise it prints the header and
// starts itself once per size.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--records") == 0) {
    run_one(std::strtoull(argv[2], nullptr, 10));
    return 0;
  }
  std::printf(
      "Times are CPU seconds of one core. Cube build: insert every record into a Dataset, then a DataCube of 6 "
      "dimensions and 3 facts.\n"
      "Peak: resident memory above the start, over the build without grouping; columns: the cube's key, fact and "
      "member\n"
      "arrays. SQLite: GROUP BY the 6 dimensions with 3 SUMs over an in-memory table (loading excluded).\n\n");
  std::printf("%10s | %8s | %8s | %9s | %8s | %8s | %8s | %8s | %5s | %8s | %7s\n", "records", "build s", "grouped",
              "groups", "export s", "import s", "peak MB", "cols MB", "ratio", "SQLite s", "SQLite/");
  // If stdout is a file or pipe, an unflushed header would land after the rows the children write.
  std::fflush(stdout);
  for (uint64_t n : sizes()) {
    const std::string arg = std::to_string(n);
    pid_t pid = fork();
    if (pid == 0) {
      // A new program image starts with a fresh peak memory count.
      execl("/proc/self/exe", argv[0], "--records", arg.c_str(), (char*)nullptr);
      // Reached only if execl fails; the nonzero code makes the parent print the failed row.
      _exit(127);
    }
    int status = 0;
    // Waiting here keeps the sizes from running side by side and competing for memory.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%10llu | failed\n", (unsigned long long)n);
  }
  return 0;
}
