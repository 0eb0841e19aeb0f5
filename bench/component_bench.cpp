// Cube component benchmark: activating a TQuorinCube from 1 million records (REGION, PRODUCT, SOLD and the
// year, quarter and month of SOLD as dimensions; QTY and AMOUNT as facts) through the in-memory dataset and
// through TADOQuery over SQLite's ODBC driver, against building the same engine cube directly through the
// engine's dataset API; then SaveCube and loading the file back, in MB/s of column data. CPU seconds of this
// process. Set BENCH_SIZES (comma-separated record counts) to choose the sizes.
// A second table times SaveCube and LoadCube of a large cube file (BENCH_FILE_RECORDS, 10 million by default) in
// wall seconds, since the writer compresses on several threads and LoadCube reads on its loading thread: from
// the local file, and over HTTP from a loopback server, which should stay within 1.3x of the local file.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "components/cube/date_splitters.h"
#include "components/cube/quorin_cube.h"
#include "components/cube/vcl_dataset.h"
#include "support/http_server.h"
#include "olap/store/dataset.h"
#include "tekvar/layout.h"
#include "tekvar/scalar_types.h"
#include "vcl/db/ado_query.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/rtl/date_time.h"

namespace {

using namespace Quorincube;

using bench::cpu_now;

const char* kRegions[] = {"North", "South", "East", "West", "Middle East", "Zurich"};

struct Rec {
  const char* region;
  std::string product;
  double day;
  int64_t qty;
  double amount;
};

// Each field takes its own bits of the generator, so the combinations are as many as the members allow.
std::vector<Rec> make_records(int n, int products = 500) {
  std::vector<Rec> out;
  out.reserve(static_cast<size_t>(n));
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    out.push_back({kRegions[(x >> 4) % 6], std::string("P").append(std::to_string((x >> 12) % uint64_t(products))),
                   vcl::EncodeDate(2015, 1, 1) + double((x >> 28) % 3650), static_cast<int64_t>((x >> 40) % 1000),
                   double(x % 10000000) / 100});
  }
  return out;
}

// The records as an in-memory table owned by `form`.
vcl::TMemoryDataSet* memory_table(vcl::TComponent& form, const std::vector<Rec>& recs) {
  auto* mem = new vcl::TMemoryDataSet(&form);
  mem->FieldDefs()->Add("REGION", vcl::ftString, 12);
  mem->FieldDefs()->Add("PRODUCT", vcl::ftString, 8);
  mem->FieldDefs()->Add("SOLD", vcl::ftDate);
  mem->FieldDefs()->Add("QTY", vcl::ftInteger);
  mem->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
  mem->CreateDataSet();
  for (const Rec& r : recs) mem->AppendRecord({std::string(r.region), r.product, r.day, r.qty, r.amount});
  return mem;
}

void define(TQuorinCube& cube) {
  cube.Dims()->Add("REGION", oft_String);
  cube.Dims()->Add("PRODUCT", oft_String);
  cube.Dims()->Add("SOLD", oft_Date);
  cube.Dims()->Add("YEAR_SOLD", oft_None, "SOLD", mt_y_split);
  cube.Dims()->Add("QUARTER_SOLD", oft_None, "SOLD", mt_q_split);
  cube.Dims()->Add("MONTH_SOLD", oft_None, "SOLD", mt_m_split);
  cube.Facts()->Add("QTY", "QTY", fa_SUM);
  cube.Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
}

// Records already in the engine's layout, handed out one by one: the least a record source costs.
class PackedSource : public LMXDataSet {
 public:
  PackedSource(tekvar::SType type, std::vector<std::byte> data, uint32_t count)
      : LMXDataSet(std::move(type), "packed"), data_(std::move(data)), count_(count), size_(record_type().size()) {}
  int32_t navigate(int32_t step) override {
    pos_ += step;
    return pos_ >= 0 && pos_ < static_cast<int64_t>(count_) ? 0 : -1;
  }
  int32_t bound(int32_t) override {
    pos_ = -1;
    return 0;
  }
  void* record() override { return data_.data() + size_t(pos_) * size_; }
  int32_t count() override { return static_cast<int32_t>(count_); }

 private:
  std::vector<std::byte> data_;
  uint32_t count_;
  size_t size_;
  int64_t pos_ = -1;
};

double engine_direct(const std::vector<Rec>& recs) {
  tekvar::SLayout layout;
  layout.add(tekvar::kScalarChar, 13, "REGION").add(tekvar::kScalarChar, 9, "PRODUCT");
  layout.add(tekvar::kScalarDate, 0, "SOLD")
      .add(tekvar::kScalarInt32, 0, "QTY")
      .add(tekvar::kScalarDouble, 0, "AMOUNT");
  tekvar::SType type(std::string_view(), layout);
  const size_t size = type.size();
  std::vector<std::byte> data(size * recs.size());
  const tekvar::STypeRep& rep = *type;
  for (size_t i = 0; i < recs.size(); ++i) {
    std::byte* r = data.data() + i * size;
    std::strncpy(reinterpret_cast<char*>(r + rep.field(0).offset), recs[i].region, 13);
    std::strncpy(reinterpret_cast<char*>(r + rep.field(1).offset), recs[i].product.c_str(), 9);
    const int64_t day = VXOLAP::datetime_to_date(recs[i].day);
    const int32_t qty = static_cast<int32_t>(recs[i].qty);
    std::memcpy(r + rep.field(2).offset, &day, 8);
    std::memcpy(r + rep.field(3).offset, &qty, 4);
    std::memcpy(r + rep.field(4).offset, &recs[i].amount, 8);
  }
  nucla::PTDirectSmartPtr<PackedSource> source(new PackedSource(type, std::move(data), uint32_t(recs.size())));
  const double t0 = cpu_now();
  const char* facts[] = {"QTY", "AMOUNT", ""};
  const VXOLAP::GroupAggregatorID ids[] = {VXOLAP::group_agg_sum, VXOLAP::group_agg_sum};
  const char* dims[] = {"REGION", "PRODUCT", "SOLD", ""};
  nucla::PTDirectSmartPtr<VXOLAP::Dataset> ds(new VXOLAP::Dataset(type, facts, ids, nullptr));
  ds->load(*source, 0xFFFFFFFF);
  nucla::PTDirectSmartPtr<VXOLAP::DataCube> cube(new VXOLAP::DataCube(*ds, facts, dims, false));
  for (TDimModifier m : {mt_y_split, mt_q_split, mt_m_split})
    cube->create_virtual_dimension(std::string("D").append(std::to_string(int(m))), 2, create_date_splitter(m));
  return cpu_now() - t0;
}

double wall_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double activate(TQuorinCube& cube) {
  const double t0 = cpu_now();
  cube.set_active(true);
  return cpu_now() - t0;
}

void make_sqlite(const std::string& path, const std::vector<Rec>& recs) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(
      db, "create table sales(region varchar(12), product varchar(8), sold date, qty integer, amount double); begin;",
      nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into sales values (?,?,?,?,?)", -1, &ins, nullptr);
  for (const Rec& r : recs) {
    int y, m, d;
    vcl::DecodeDate(r.day, y, m, d);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
    sqlite3_reset(ins);
    sqlite3_bind_text(ins, 1, r.region, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, r.product.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, date, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 4, r.qty);
    sqlite3_bind_double(ins, 5, r.amount);
    sqlite3_step(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// LoadCube through the loading thread until the cube is active; wall seconds, or -1 when the load failed. The
// figure includes the cube's fixed 200 ms hand-over timer.
double load_cube(vcl::TComponent& form, const std::string& path) {
  auto* cube = new TQuorinCube(&form);
  const double t0 = wall_now();
  cube->LoadCube(path);
  cube->Wait4LoadingCube();
  const double seconds = wall_now() - t0;
  const bool ok = cube->Active();
  delete cube;
  return ok ? seconds : -1;
}

void cube_file_table(const std::string& dir, int n) {
  // 5,000 products make nearly every record a cell of its own, so the file holds about n records.
  const std::vector<Rec> recs = make_records(n, 5000);
  vcl::TComponent form(nullptr);
  vcl::TMemoryDataSet* mem = memory_table(form, recs);
  auto* source = new vcl::TDataSource(&form);
  source->SetDataSet(mem);
  auto* cube = new TQuorinCube(&form);
  define(*cube);
  cube->set_data_source(source);
  cube->set_active(true);
  const uint32_t records = cube->datacube()->record_count();
  const double column_mb =
      double(records) * (cube->datacube()->own_dim_count() * 4.0 + cube->datacube()->fact_count() * 8.0) / 1e6;

  const std::string file = dir + "/large.cube";
  double t0 = wall_now();
  cube->SaveCube(file);
  const double save = wall_now() - t0;
  delete cube;
  delete mem;

  std::string bytes;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buf[1 << 16];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, got);
    std::fclose(f);
  }
  // The first load also pays the download layer's one-time set-up; the figure is that of a later load.
  load_cube(form, file);
  const double local = load_cube(form, file);
  double http = -1;
  {
    test_support::LoopbackHttpServer server(
        [&bytes](const std::string&, test_support::LoopbackHttpServer::Reply& reply) { reply.send("200 OK", bytes); });
    http = load_cube(form, server.url("/large.cube"));
  }
  unlink(file.c_str());

  std::printf("\n%-44s %12s %12s %12s\n", "cube file (wall s)", "records", "seconds", "MB/s or x");
  std::printf("%-44s %12u %12.3f %7.0f MB/s\n", "SaveCube to a file", records, save, column_mb / save);
  std::printf("%-44s %12u %12.3f %7.0f MB/s\n", "LoadCube of the local file", records, local, column_mb / local);
  std::printf("%-44s %12u %12.3f %10.2f x\n", "LoadCube over loopback HTTP", records, http, http / local);
  std::printf("%-44s %12s %12.1f %12s\n", "file size (MB)", "", double(bytes.size()) / 1e6, "");
}

}  // namespace

int main() {
  const std::vector<int> sizes = bench::counts_from_env("BENCH_SIZES", "1000000");
  const bench::SqliteOdbc odbc(Q_SQLITE_ODBC_DRIVER);
  const std::string& dir = odbc.dir();

  std::printf("\n%-44s %12s %12s %12s\n", "cube component (CPU s)", "records", "seconds", "vs engine");
  for (int n : sizes) {
    const std::vector<Rec> recs = make_records(n);
    const double direct = engine_direct(recs);
    std::printf("%-44s %12d %12.3f %12s\n", "engine dataset API + 3 splitters", n, direct, "1.00");

    vcl::TComponent form(nullptr);
    vcl::TMemoryDataSet* mem = memory_table(form, recs);
    auto* source = new vcl::TDataSource(&form);
    source->SetDataSet(mem);
    auto* cube = new TQuorinCube(&form);
    define(*cube);
    cube->set_data_source(source);
    const double in_memory = activate(*cube);
    std::printf("%-44s %12d %12.3f %12.2f\n", "TQuorinCube from the in-memory dataset", n, in_memory,
                in_memory / direct);

    const std::string file = dir + "/sales.cube";
    double t0 = cpu_now();
    cube->SaveCube(file);
    const double save = cpu_now() - t0;
    const double column_mb = double(cube->datacube()->record_count()) *
                             (cube->datacube()->own_dim_count() * 4.0 + cube->datacube()->fact_count() * 8.0) / 1e6;
    auto* loaded = new TQuorinCube(&form);
    t0 = cpu_now();
    {
      vcl::TFileStream in(file, vcl::fmOpenRead);
      loaded->read_cube(&in, file);
    }
    const double load = cpu_now() - t0;
    std::printf("%-44s %12u %12.3f %9.0f MB/s\n", "SaveCube to a file", cube->datacube()->record_count(), save,
                column_mb / save);
    std::printf("%-44s %12u %12.3f %9.0f MB/s\n", "cube file read (LoadCube's hand-over)",
                cube->datacube()->record_count(), load, column_mb / load);
    unlink(file.c_str());

    const std::string db = dir + "/sales.db";
    make_sqlite(db, recs);
    auto* query = new vcl::TADOQuery(&form);
    query->SetConnectionString("Driver=SQLite3 Bench;Database=" + db);
    query->SQL()->Add("select * from sales");
    source->SetDataSet(query);
    cube->set_active(false);
    const double odbc = activate(*cube);
    std::printf("%-44s %12d %12.3f %12.2f\n", "TQuorinCube from TADOQuery over ODBC/SQLite", n, odbc, odbc / direct);
    unlink(db.c_str());
  }
  const char* env_file = std::getenv("BENCH_FILE_RECORDS");
  const int file_records = env_file ? std::atoi(env_file) : 10000000;
  if (file_records > 0) cube_file_table(dir, file_records);
  return 0;
}
