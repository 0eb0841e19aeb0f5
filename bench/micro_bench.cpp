// Cube file benchmark: save and load of the benchmark table as a cube file, per table size.
//
// Columns: save time, load time (storage read, keys unpacked, every fact column inflated), load throughput in
// MB of cube columns (4 bytes per key, 8 per fact value) per second, the file's size next to the same rows as
// gzip-compressed delimited text, and the peak memory of the saving and of the loading process (each runs in a
// process of its own, so the peaks are theirs alone).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_data.h"
#include "olap/store/micro_reader.h"
#include "olap/store/micro_writer.h"
#include "support/temp_dir.h"
#include "tekvar/scalar_types.h"

namespace {

using Clock = std::chrono::steady_clock;
// Every day value in the table is a whole multiple of this, so dividing a row's day by it gives
// the day number with no remainder lost. The largest products, near 151000 * 22118400000000 =
// 3.34e18, still fit in int64_t.
constexpr int64_t kTicksPerDay = 22118400000000LL;
constexpr int64_t kFirstDay = 151000;

// Wall time, not CPU time: waits for the file system are part of the save and load figures.
double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Linux reports ru_maxrss in kilobytes, hence the division. The value is a high-water mark that
// never falls, so the moment of the call decides what it covers.
double peak_mb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Borrows the descriptor: the caller opens it, keeps it open while the stream is in use and closes
// it.
class FdOutput : public nucla::raw_ostream {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  int64_t seek(int64_t offset, int whence) override { return lseek(fd_, offset, whence); }

 protected:
  std::size_t write_data(const void* p, std::size_t n) override {
    ssize_t w = ::write(fd_, p, n);
    // An error of -1 cannot be carried by size_t, so it is reported as 0 bytes written.
    return w < 0 ? 0 : std::size_t(w);
  }

 private:
  int fd_;
};

class FdInput : public nucla::raw_istream {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  int64_t seek(int64_t offset, int whence) override { return lseek(fd_, offset, whence); }

 protected:
  std::size_t read_data(void* p, std::size_t n) override {
    std::size_t got = 0;
    // One ::read may return less than was asked for, so reading goes on until n bytes are in. End
    // of file or an error ends the loop, and the caller then sees a count below n.
    while (got < n) {
      ssize_t r = ::read(fd_, static_cast<char*>(p) + got, n - got);
      if (r <= 0) break;
      got += std::size_t(r);
    }
    return got;
  }

 private:
  int fd_;
};

// The benchmark table as cube columns: member i of every dimension is the i-th value of its range, so a
// record's member numbers follow from its row without a grouping pass.
struct Table {
  uint32_t records = 0;
  std::vector<std::vector<int32_t>> keys = std::vector<std::vector<int32_t>>(bench::kDims);
  std::vector<std::vector<double>> facts = std::vector<std::vector<double>>(bench::kFacts);
  std::vector<int32_t> customers;
  std::vector<int16_t> products;
  std::vector<const char*> cities;
  std::vector<int64_t> days;
  std::vector<uint8_t> channels;
  std::vector<double> prices;
  // Holds raw pointers into the vectors above, so those must not be resized once the constructor
  // has filled it, and a copied Table would still point at the buffers of its source.
  VXOLAP::MicroCubeColumns columns;

  explicit Table(uint32_t n) : records(n) {
    const uint32_t* m = bench::kMembers;
    for (uint32_t i = 0; i < m[0]; ++i) customers.push_back(int32_t(i) - 20000);
    for (uint32_t i = 0; i < m[1]; ++i) products.push_back(int16_t(i));
    // Cities have no computable order, so the slots start as placeholders and are filled as rows
    // bring new cities.
    cities.assign(m[2], "");
    for (uint32_t i = 0; i < m[3]; ++i) days.push_back((kFirstDay + i) * kTicksPerDay);
    for (uint32_t i = 0; i < m[4]; ++i) channels.push_back(uint8_t(i));
    for (uint32_t i = 0; i < m[5]; ++i) prices.push_back(i * 0.25);
    // Keyed by the pointer, not the text: two rows share a city number only if bench::row hands
    // out the same pointer for both.
    std::unordered_map<const char*, int32_t> city_numbers;
    for (auto& k : keys) k.resize(n);
    for (auto& f : facts) f.resize(n);
    for (uint32_t r = 0; r < n; ++r) {
      bench::Row row = bench::row(r);
      keys[0][r] = row.customer + 20000;
      keys[1][r] = row.product;
      // The size is taken before the insertion, so the first city gets 0, the next new one 1. For
      // a city already present emplace changes nothing and returns its existing number.
      auto [it, fresh] = city_numbers.emplace(row.city, int32_t(city_numbers.size()));
      if (fresh) cities[it->second] = row.city;
      keys[2][r] = it->second;
      // Inverse of the days column: day number 151003 gives key 3.
      keys[3][r] = int32_t(row.day / kTicksPerDay - kFirstDay);
      keys[4][r] = row.channel;
      // Inverse of i * 0.25. Quarters are exact in binary, so the cast loses nothing: 12.75 * 4 =
      // 51, and member 51 is 12.75.
      keys[5][r] = int32_t(row.price * 4);
      for (int f = 0; f < bench::kFacts; ++f) facts[f][r] = row.facts[f];
    }
    columns.records = n;
    // Appends one dimension; size is the bytes per member value. The position in columns.dims
    // comes from the order of the calls while the keys are picked by d, so the calls must run from
    // 0 upwards.
    auto dim = [&](int d, int scalar, const void* base, uint32_t size, uint32_t count) {
      columns.dims.push_back({bench::kDimNames[d],
                              {scalar, 0},
                              count,
                              {static_cast<const unsigned char*>(base), size, count},
                              keys[d].data()});
    };
    dim(0, tekvar::kScalarInt32, customers.data(), 4, m[0]);
    dim(1, tekvar::kScalarInt16, products.data(), 2, m[1]);
    // Counts only the cities met, since a small table may not reach all m[2] of them; the
    // placeholders left at the end stay out of the file.
    dim(2, tekvar::kScalarStringPtr, cities.data(), sizeof(const char*), uint32_t(city_numbers.size()));
    dim(3, tekvar::kScalarDate, days.data(), 8, m[3]);
    dim(4, tekvar::kScalarByte, channels.data(), 1, m[4]);
    dim(5, tekvar::kScalarDouble, prices.data(), 8, m[5]);
    for (int f = 0; f < bench::kFacts; ++f) columns.facts.push_back({bench::kFactNames[f], facts[f].data()});
  }
};

// The same rows as delimited text, gzip-compressed (level 6, gzip's default): the size to compare with.
uint64_t csv_gz_size(uint32_t n, const std::string& path) {
  gzFile gz = gzopen(path.c_str(), "wb6");
  char line[256];
  for (uint32_t r = 0; r < n; ++r) {
    bench::Row row = bench::row(r);
    int len = std::snprintf(line, sizeof line, "%d;%d;\"%s\";%lld;%u;%.15g;%.15g;%.15g;%.15g\n", row.customer,
                            row.product, row.city, (long long)(row.day / kTicksPerDay), row.channel, row.price,
                            row.facts[0], row.facts[1], row.facts[2]);
    gzwrite(gz, line, unsigned(len));
  }
  // Closing writes out the remaining compressed data, so the size is right only after it.
  gzclose(gz);
  struct stat st;
  stat(path.c_str(), &st);
  ::unlink(path.c_str());
  return uint64_t(st.st_size);
}

// Child process: saves the table; prints "seconds file_bytes csv_gz_bytes peak_mb".
int run_save(uint32_t n, const std::string& path) {
  Table table(n);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  auto t = Clock::now();
  {
    // The block ends the stream's life before the clock is read, so whatever its destruction does
    // is timed too.
    FdOutput out(fd);
    VXOLAP::MicroWriter(table.columns, 0).save(out);
  }
  double s = seconds_since(t);
  // Taken before the delimited text is written, so gzip's buffers stay out of the peak; the source
  // table itself is in it.
  double peak = peak_mb();
  struct stat st;
  fstat(fd, &st);
  ::close(fd);
  std::printf("%f %lld %llu %f\n", s, (long long)st.st_size, (unsigned long long)csv_gz_size(n, path + ".csv.gz"),
              peak);
  return 0;
}

// Child process: loads the file into columns; prints "seconds column_bytes peak_mb".
int run_load(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  auto t = Clock::now();
  FdInput in(fd);
  nucla::PTDirectSmartPtr<VXOLAP::MicroStorage> storage(new VXOLAP::MicroStorage(in, nullptr));
  const VXOLAP::MicroStorageInfo& info = storage->info();
  const uint32_t n = info.records();
  // Allocating and zeroing the result columns is part of the load time, here and for the facts
  // below.
  std::vector<std::vector<int32_t>> keys(info.dim_count(), std::vector<int32_t>(n));
  std::vector<int32_t*> columns;
  for (auto& k : keys) columns.push_back(k.data());
  double t_storage = seconds_since(t);
  storage->unpack_keys(columns);
  // Both marks count from the same start; the detail line subtracts them to get the separate
  // steps.
  double t_keys = seconds_since(t);
  std::vector<std::vector<double>> facts(info.fact_count(), std::vector<double>(n));
  for (int f = 0; f < info.fact_count(); ++f) storage->read_fact_range(uint32_t(f), 0, n, facts[f].data());
  double s = seconds_since(t);
  // Goes to stderr because the parent parses this process's stdout.
  if (std::getenv("MICRO_BENCH_DETAIL"))
    std::fprintf(stderr, "storage %.3f keys %.3f facts %.3f\n", t_storage, t_keys - t_storage, s - t_keys);
  ::close(fd);
  // With 6 dimensions and 3 facts a record takes 4 * 6 + 8 * 3 = 48 bytes, so a million records
  // make 48,000,000. The cast keeps the product in 64 bits.
  std::printf("%f %llu %f\n", s, (unsigned long long)n * (4ull * info.dim_count() + 8ull * info.fact_count()),
              peak_mb());
  return 0;
}

// Runs this program again through the shell and returns what it printed. Arguments are joined by
// spaces without quoting, so each must be a single plain word.
std::string child(const char* self, const std::vector<std::string>& args) {
  std::string cmd = self;
  for (const std::string& a : args) cmd += " " + a;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // Drops partial output of a failed child, so that the caller's parsing fails as well.
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The two child modes come first; without them the process is the parent that starts them.
  if (argc == 4 && std::strcmp(argv[1], "--save") == 0)
    return run_save(uint32_t(std::strtoul(argv[2], nullptr, 10)), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return run_load(argv[2]);
  const char* env = std::getenv("MICRO_BENCH_SIZES");
  std::string list = env ? env : "1000000,10000000";
  std::printf("\nCube files (6 dimensions, 3 facts)\n");
  std::printf("%10s | %8s | %8s | %9s | %9s | %10s | %9s | %9s\n", "records", "save s", "load s", "load MB/s",
              "file MB", "csv.gz MB", "save MB", "load MB");
  std::fflush(stdout);
  test_support::TempDir dir("micro_bench");
  for (std::size_t pos = 0; pos < list.size();) {
    std::size_t comma = list.find(',', pos);
    // The last entry has no comma: for "1000000,10000000" the second search ends at 16, pos
    // becomes 17 and the loop stops.
    if (comma == std::string::npos) comma = list.size();
    const std::string records = list.substr(pos, comma - pos);
    pos = comma + 1;
    const std::string path = dir.file(records + ".cube");
    double save_s = 0, save_peak = 0, load_s = 0, load_peak = 0;
    long long file_bytes = 0;
    unsigned long long csv_bytes = 0, column_bytes = 0;
    std::string saved = child(argv[0], {"--save", records, path});
    // Must follow the save, whose file it reads.
    std::string loaded = child(argv[0], {"--load", path});
    ::unlink(path.c_str());
    // The formats mirror the printf calls of run_save and run_load and must change with them. An
    // empty string yields EOF, which also counts as failed.
    if (std::sscanf(saved.c_str(), "%lf %lld %llu %lf", &save_s, &file_bytes, &csv_bytes, &save_peak) != 4 ||
        std::sscanf(loaded.c_str(), "%lf %llu %lf", &load_s, &column_bytes, &load_peak) != 3) {
      std::printf("%10s | failed\n", records.c_str());
      continue;
    }
    std::printf("%10s | %8.2f | %8.2f | %9.0f | %9.1f | %10.1f | %9.0f | %9.0f\n", records.c_str(), save_s, load_s,
                column_bytes / 1e6 / load_s, file_bytes / 1e6, csv_bytes / 1e6, save_peak, load_peak);
    std::fflush(stdout);
  }
  return 0;
}
