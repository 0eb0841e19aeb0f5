// Engine benchmark: the tasks T0-T4 over the sales table (sales_data.h), each beside the floor that bounds it:
// one sequential pass over the same columns summing both facts into a dense table indexed by the grouped
// members (for T0, one pass reading the delimited file). The ratio task / floor is the distance to the memory
// bandwidth limit, measured in the same run on the same machine.
//
//   T0  the delimited file to a built cube, as a user's file comes: a header line, texts, numbers and a text
//       date column (the header read off, the rest imported into a Dataset on one thread, then a DataCube,
//       which takes the dataset's columns on up to four threads: CPU seconds of them all)
//   T0p the same import with a thread per core (ENGINE_BENCH_THREADS sets another count), in wall seconds; the
//       import starts only as many threads as the file's length can feed (none more for a short one)
//   T0c T0p in CPU seconds of all its threads, beside T0's: what the threads cost (aim: within 10% of T0 at
//       100,000 records, where one thread does the work)
//   T1  region x country by channel, with subtotals and totals, every cell read (both facts)
//   T2  product by year and quarter, every cell read
//   T3  T1 with filters on region and channel
//   T4  customers by channel, every cell read
//
// Every run of every task happens in a process of its own, forked from the state before any task ran, so that
// no run finds a permutation, a lookup array or warm allocator pages an earlier run left: each is a first run.
// Times are CPU seconds of that process (T0p: wall seconds), the median of BENCH_REPEAT runs (default 3).
// ENGINE_BENCH_RECORDS sets the record counts, comma-separated (default 100,000, 1 million and 10 million,
// each in a process of its own); ENGINE_BENCH_TASKS limits the tasks
// ("T1,T4"); ENGINE_BENCH_PHASES=1 prints T0's two phases (the import, the cube) of every run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_setup.h"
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

using bench::cpu_now;

// The median of BENCH_REPEAT runs of `run`, each in a fresh process; `peak` takes the largest peak memory.
template <class Fn>
double median_of_fresh(Fn run, double* peak = nullptr) {
  std::vector<double> t;
  for (int i = 0, n = bench::repeats(); i < n; ++i) {
    const bench::Isolated r = bench::in_fresh_process(run);
    if (!r.ok) return -1;
    t.push_back(r.value);
    if (peak) *peak = std::max(*peak, r.peak_mb);
  }
  return bench::median(t);
}

// The median of BENCH_REPEAT runs of a floor, in this process: a floor is a bound, warm caches only lower it.
template <class Fn>
double median_of(Fn run) {
  std::vector<double> t;
  for (int i = 0, n = bench::repeats(); i < n; ++i) t.push_back(run());
  return bench::median(t);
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

// A forked child shares the cube's pages with its parent but starts with none of them in its own page tables
// (on a virtual machine each such first read of a small page costs about as much as faulting it in fresh): one
// read per page makes them, as a process that built or loaded its cube has them, without bringing the columns
// into the caches.
void map_cube_pages(HyperCube* cube, double& sink) {
  constexpr size_t kPage = 4096;
  const size_t records = cube->record_count();
  int64_t sum = 0;
  for (uint32_t d = 0; d < cube->dim_count(); ++d)
    for (size_t r = 0; r < records; r += kPage / sizeof(int32_t)) sum += cube->dim_column(d)[r];
  double values = 0;
  for (uint32_t f = 0; f < cube->fact_count(); ++f)
    for (size_t r = 0; r < records; r += kPage / sizeof(double)) values += cube->fact_column(f)[r];
  sink += static_cast<double>(sum) + values;
}

// Not inlined, so that a profiler can collect this function alone.
[[gnu::noinline]] double run_task(HyperCube* cube, const Task& task, double& sink) {
  map_cube_pages(cube, sink);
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
constexpr const char* kDateName = "date";

tekvar::SType source_type() {
  tekvar::SLayout layout;
  for (int d = sales::region; d <= sales::product; ++d)
    layout.add(tekvar::kScalarChar, kTextChars, sales::kDimNames[d]);
  layout.add(tekvar::kScalarInt16, 0, sales::kDimNames[sales::category]);
  layout.add(tekvar::kScalarInt16, 0, sales::kDimNames[sales::year]);
  layout.add(tekvar::kScalarByte, 0, sales::kDimNames[sales::quarter]);
  layout.add(tekvar::kScalarInt32, 0, sales::kDimNames[sales::customer]);
  layout.add(tekvar::kScalarDate, 0, kDateName);
  for (const char* f : sales::kFactNames) layout.add(tekvar::kScalarDouble, 0, f);
  return tekvar::SType(tekvar::qualified_name(), layout);
}

// The file to a built cube on `threads` threads (0: one per core); CPU seconds, or wall seconds with `wall`.
[[gnu::noinline]] double import_file(const std::string& path, uint32_t records, unsigned threads, bool wall) {
  const char* const facts[] = {sales::kFactNames[0], sales::kFactNames[1], ""};
  std::vector<const char*> dims(sales::kDimNames, sales::kDimNames + sales::kDims);
  dims.push_back(kDateName);
  dims.push_back("");
  const double t = wall ? bench::wall_now() : cpu_now();
  DatasetP ds(new Dataset(source_type(), facts, nullptr, nullptr));
  {
    std::ifstream in(path, std::ios::binary);
    std::string header;
    std::getline(in, header);
    import_csv(*ds, in, ';', CsvImportOptions{threads});
  }
  const double mid = wall ? bench::wall_now() : cpu_now();
  HyperCubeP cube(new DataCube(*ds, facts, dims.data(), true));
  if (std::getenv("ENGINE_BENCH_PHASES"))
    std::fprintf(stderr, "  %s: import %.3f s, cube %.3f s\n",
                 threads == 1 ? "T0"
                 : wall       ? "T0p"
                              : "T0c",
                 mid - t, (wall ? bench::wall_now() : cpu_now()) - mid);
  const double elapsed = (wall ? bench::wall_now() : cpu_now()) - t;
  if (uint32_t(cube->record_count()) != records)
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

// Every task at one record count, with its header; prints as it goes.
void run_size(uint32_t records) {
  double sink = 0;
  std::printf(
      "\nEngine tasks over the sales table, %u records (CPU seconds of one core, median of %d runs, each in a "
      "fresh process)\n",
      records, bench::repeats());
  std::printf("%-4s | %9s | %9s | %8s\n", "task", "seconds", "floor s", "ratio");
  std::fflush(stdout);

  double import_peak_mb = 0;
  const double base_mb = bench::resident_mb();
  if (wanted("T0")) {
    const test_support::TempDir dir("engine_bench");
    const std::string path = dir.file("sales.txt");
    sales::write_delimited(path, records, kDateName);
    const double floor_s = median_of([&] { return read_floor(path, sink); });
    print_row("T0", median_of_fresh([&] { return import_file(path, records, 1, false); }, &import_peak_mb), floor_s);
    const char* threads = std::getenv("ENGINE_BENCH_THREADS");
    const unsigned n = threads ? unsigned(std::atoi(threads)) : 0;
    print_row("T0p", median_of_fresh([&] { return import_file(path, records, n, true); }), floor_s);
    print_row("T0c", median_of_fresh([&] { return import_file(path, records, n, false); }), floor_s);
  }

  nucla::PTDirectSmartPtr<HyperCube> cube = new SalesCube(records);
  const double cube_mb = bench::resident_mb() - base_mb;
  const Task tasks[] = {
      {"T1", {sales::region, sales::country, sales::channel}, 1, {}},
      {"T2", {sales::product, sales::year, sales::quarter}, 2, {}},
      {"T3", {sales::region, sales::country, sales::channel}, 1, {{sales::region, {1}}, {sales::channel, {0, 3}}}},
      {"T4", {sales::customer, sales::channel}, 1, {}},
  };
  double task_peak_mb = 0;
  for (const Task& task : tasks) {
    if (!wanted(task.name)) continue;
    const double floor_s = median_of([&] { return dense_floor(cube.get(), task, sink); });
    const double t = median_of_fresh([&] { return run_task(cube.get(), task, sink); }, &task_peak_mb);
    print_row(task.name, t, floor_s);
  }
  if (task_peak_mb > 0)
    std::printf("memory: cube %.1f B/record, peak of the pivots %.1f B/record\n", cube_mb * 1048576.0 / records,
                (task_peak_mb - base_mb) * 1048576.0 / records);
  if (import_peak_mb > 0)
    std::printf("memory: peak of the import %.1f B/record\n", (import_peak_mb - base_mb) * 1048576.0 / records);
  if (sink == 0.5) std::printf(" ");
  std::fflush(stdout);
}

}  // namespace

// Each record count in a process of its own, so that its memory figures are its own.
int main() {
  for (const int records : bench::counts_from_env("ENGINE_BENCH_RECORDS", "100000,1000000,10000000")) {
    if (records <= 0) continue;
    const bench::Isolated done = bench::in_fresh_process([&] {
      run_size(static_cast<uint32_t>(records));
      return 0.0;
    });
    if (!done.ok) std::printf("%d records: failed\n", records);
  }
  return 0;
}
