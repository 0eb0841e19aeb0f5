// Engine benchmark: the tasks T0-T4 over the sales table (sales_data.h), each beside the floor that bounds it:
// one sequential pass over the same columns summing both facts into a dense table indexed by the grouped
// members (for T0, one pass reading the delimited file). The ratio task / floor is the distance to the memory
// bandwidth limit, measured in the same run on the same machine.
//
//   T0  the delimited file to a built cube (import into a Dataset, then a DataCube)
//   T1  region x country by channel, with subtotals and totals, every cell read (both facts)
//   T2  product by year and quarter, every cell read
//   T3  T1 with filters on region and channel
//   T4  customers by channel, every cell read
//
// Each task starts from a fresh slice (no cached permutation). Times are CPU seconds of this single-threaded
// process, the median of BENCH_REPEAT runs (default 3). ENGINE_BENCH_RECORDS sets the record count
// (default 10 million); ENGINE_BENCH_TASKS limits the tasks ("T1,T4").
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/slice.h"
#include "olap/query/view.h"
#include "olap/store/csv.h"
#include "olap/store/dataset.h"
#include "sales_data.h"
#include "tekvar/layout.h"

namespace {

using namespace VXOLAP;

double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, std::strlen(key), key) == 0)
      return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) / 1024.0;
  return 0;
}

int repeats() {
  const char* env = std::getenv("BENCH_REPEAT");
  return env ? std::max(1, std::atoi(env)) : 3;
}

double median_of(const std::function<double()>& run) {
  std::vector<double> t;
  for (int i = 0, n = repeats(); i < n; ++i) t.push_back(run());
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// A cube whose columns the benchmark fills itself, as the cube file reader does.
class SalesCube : public HyperCube {
 public:
  explicit SalesCube(uint32_t records) : HyperCube(records, sales::kDims, sales::kFacts) {
    for (int d = 0; d < sales::kDims; ++d) member_counts_[d] = sales::kMembers[d];
    for (uint32_t r = 0; r < records; ++r) {
      const sales::Row x = sales::row(r);
      for (int d = 0; d < sales::kDims; ++d) dim_column(d)[r] = x.member[d];
      for (int f = 0; f < sales::kFacts; ++f) fact_column(f)[r] = x.fact[f];
    }
  }
};

struct Task {
  const char* name;
  std::vector<int32_t> order;  // rows first, then columns
  uint32_t horizontal;
  // Excluded members per dimension (T3).
  std::vector<std::pair<int32_t, std::vector<int32_t>>> filters;
};

double read_all(View& v, FactsRegistry& reg, const int* facts) {
  double sink = 0;
  const int rows = v.rows().position_count(), cols = v.columns().position_count();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const View::Cell cell = v.cell(c, r);
      if (cell.point.group < 0) continue;
      for (int f = 0; f < sales::kFacts; ++f) sink += reg.fact(facts[f])->value_at(cell.point);
    }
  return sink;
}

// Not inlined, so that a profiler can collect this function alone.
[[gnu::noinline]] double run_task(HyperCube* cube, const Task& task, double& sink) {
  nucla::PTDirectSmartPtr<FactsRegistry> reg = new FactsRegistry(cube);
  nucla::PTDirectSmartPtr<FactSet> set = new FactSet(reg.get());
  int facts[sales::kFacts];
  for (int f = 0; f < sales::kFacts; ++f) {
    facts[f] = reg->add_basic_fact(f, agg_sum, nullptr)->number;
    set->set_fact_active(facts[f], true);
  }
  const double t = cpu_now();
  SlicePtr slice = new Slice(set.get(), task.order, task.horizontal, {}, Slice::kVertical);
  for (const auto& [d, members] : task.filters) {
    nucla::bitarray bits(sales::kMembers[d]);
    for (int32_t m : members) bits.set(m);
    slice->set_dim_filter(d, bits);
  }
  ViewPtr view = new View(slice.get(), View::kUnlimited, View::kUnlimited);
  sink += read_all(*view, *reg, facts);
  return cpu_now() - t;
}

// One sequential pass over the grouped member columns and both fact columns, summing into a dense table.
double dense_floor(HyperCube* cube, const Task& task, double& sink) {
  const int32_t n = cube->record_count();
  std::vector<const int32_t*> cols;
  std::vector<int64_t> strides;
  int64_t space = 1;
  for (int32_t d : task.order) {
    cols.push_back(cube->dim_column(d));
    strides.push_back(space);
    space *= cube->member_count(d);
  }
  std::vector<std::vector<char>> excluded;
  std::vector<const int32_t*> filter_cols;
  for (const auto& [d, members] : task.filters) {
    excluded.emplace_back(cube->member_count(d), 0);
    for (int32_t m : members) excluded.back()[m] = 1;
    filter_cols.push_back(cube->dim_column(d));
  }
  const double* amount = cube->fact_column(0);
  const double* quantity = cube->fact_column(1);
  const double t = cpu_now();
  std::vector<double> table(static_cast<size_t>(space) * 2, 0.0);
  for (int32_t r = 0; r < n; ++r) {
    bool out = false;
    for (size_t i = 0; i < filter_cols.size(); ++i) out |= excluded[i][filter_cols[i][r]] != 0;
    if (out) continue;
    int64_t k = 0;
    for (size_t j = 0; j < cols.size(); ++j) k += cols[j][r] * strides[j];
    table[2 * k] += amount[r];
    table[2 * k + 1] += quantity[r];
  }
  const double elapsed = cpu_now() - t;
  sink += table[0] + table[table.size() - 1];
  return elapsed;
}

// ---- T0 -----------------------------------------------------------------------------------------------------

constexpr int kTextChars = 24;

tekvar::SType source_type() {
  tekvar::SLayout layout;
  for (int d = sales::region; d <= sales::product; ++d) layout.add(tekvar::kScalarChar, kTextChars, sales::kDimNames[d]);
  layout.add(tekvar::kScalarInt16, 0, sales::kDimNames[sales::category]);
  layout.add(tekvar::kScalarInt16, 0, sales::kDimNames[sales::year]);
  layout.add(tekvar::kScalarByte, 0, sales::kDimNames[sales::quarter]);
  layout.add(tekvar::kScalarInt32, 0, sales::kDimNames[sales::customer]);
  for (const char* f : sales::kFactNames) layout.add(tekvar::kScalarDouble, 0, f);
  return tekvar::SType(tekvar::qualified_name(), layout);
}

std::string temp_path() {
  const char* dir = std::getenv("TMP");
  if (!dir) dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/engine_bench_" + std::to_string(getpid()) + ".txt";
}

void write_file(const std::string& path, uint32_t records) {
  std::vector<std::vector<std::string>> texts(sales::kDims);
  for (int d = 0; d < sales::kDims; ++d)
    for (int32_t m = 0; m < sales::kMembers[d]; ++m) texts[d].push_back(sales::member_text(d, m));
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (uint32_t r = 0; r < records; ++r) {
    const sales::Row x = sales::row(r);
    for (int d = 0; d < sales::kDims; ++d) {
      std::fputs(texts[d][x.member[d]].c_str(), out);
      std::fputc(';', out);
    }
    std::fprintf(out, "%.2f;%.0f\n", x.fact[0], x.fact[1]);
  }
  std::fclose(out);
}

[[gnu::noinline]] double import_file(const std::string& path, uint32_t records) {
  const char* const facts[] = {sales::kFactNames[0], sales::kFactNames[1], ""};
  std::vector<const char*> dims(sales::kDimNames, sales::kDimNames + sales::kDims);
  dims.push_back("");
  const double t = cpu_now();
  DatasetP ds(new Dataset(source_type(), facts, nullptr, nullptr));
  {
    std::ifstream in(path);
    import_csv(*ds, in, ';');
  }
  HyperCubeP cube(new DataCube(*ds, facts, dims.data(), true));
  const double elapsed = cpu_now() - t;
  if (cube->record_count() != records)
    std::fprintf(stderr, "T0: the cube holds %d records, not %u\n", cube->record_count(), records);
  return elapsed;
}

double read_floor(const std::string& path, double& sink) {
  const double t = cpu_now();
  const int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(1 << 20);
  long lines = 0;
  for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
    for (const char* p = buffer.data(); (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + got - p)));
         ++p)
      ++lines;
  close(fd);
  sink += static_cast<double>(lines);
  return cpu_now() - t;
}

bool wanted(const char* task) {
  const char* env = std::getenv("ENGINE_BENCH_TASKS");
  return !env || std::strstr(env, task);
}

void print_row(const char* task, double seconds, double floor_s) {
  std::printf("%-4s | %9.3f | %9.4f | %7.1fx\n", task, seconds, floor_s, seconds / floor_s);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const char* env = std::getenv("ENGINE_BENCH_RECORDS");
  const uint32_t records = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 10000000u;
  double sink = 0;
  std::printf("Engine tasks over the sales table, %u records (CPU seconds of one core, median of %d runs)\n",
              records, repeats());
  std::printf("%-4s | %9s | %9s | %8s\n", "task", "seconds", "floor s", "ratio");
  std::fflush(stdout);

  // T0 runs in a process of its own, so that the peak memory below is the pivot tasks' own.
  if (wanted("T0")) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string path = temp_path();
      write_file(path, records);
      const double floor_s = median_of([&] { return read_floor(path, sink); });
      const double t = median_of([&] { return import_file(path, records); });
      std::remove(path.c_str());
      print_row("T0", t, floor_s);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("T0   | failed\n");
  }

  const double base_mb = status_mb("VmRSS");
  nucla::PTDirectSmartPtr<HyperCube> cube = new SalesCube(records);
  const double cube_mb = status_mb("VmRSS") - base_mb;
  const Task tasks[] = {
      {"T1", {sales::region, sales::country, sales::channel}, 1, {}},
      {"T2", {sales::product, sales::year, sales::quarter}, 2, {}},
      {"T3", {sales::region, sales::country, sales::channel}, 1, {{sales::region, {1}}, {sales::channel, {0, 3}}}},
      {"T4", {sales::customer, sales::channel}, 1, {}},
  };
  for (const Task& task : tasks) {
    if (!wanted(task.name)) continue;
    const double floor_s = median_of([&] { return dense_floor(cube.get(), task, sink); });
    const double t = median_of([&] { return run_task(cube.get(), task, sink); });
    print_row(task.name, t, floor_s);
  }
  const double peak_mb = status_mb("VmHWM") - base_mb;
  std::printf("memory: cube %.1f B/record, peak %.1f B/record\n", cube_mb * 1048576.0 / records,
              peak_mb * 1048576.0 / records);
  if (sink == 0.5) std::printf(" ");
  return 0;
}
