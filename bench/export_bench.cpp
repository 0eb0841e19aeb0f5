// HTML export of a large pivot: a grid of 20,000 customers down the rows and 24 months across the columns (25
// positions with the grand total) with 2 facts, about 1 million visible cells, over EXPORT_BENCH_RECORDS records
// (default 10 million). The cells are read as text once first, so the export's time and memory are its own:
// CPU seconds of ExportToFile (aim: under 2 s) and the growth of the peak resident size per cell (aim: under 200
// bytes). Single-threaded; the file goes to a private temporary folder.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench_cube.h"
#include "bench_setup.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/export/export_model.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/hypercube.h"
#include "support/temp_dir.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/text_backend.h"

namespace {

using namespace bench;

using namespace Quorincube;

long peak_kb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

constexpr int32_t kCustomers = 20000, kMonths = 24;

VXOLAP::HyperCube* make_cube(uint32_t records) {
  auto* cube = new BenchCube(records, 2, 2);
  cube->set_member_count(0, kCustomers);
  cube->set_member_count(1, kMonths);
  uint64_t x = 88172645463325252ull;
  for (uint32_t r = 0; r < records; ++r) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // Every customer appears at least once.
    cube->dim_column(0)[r] = r < uint32_t(kCustomers) ? int32_t(r) : static_cast<int32_t>(x % kCustomers);
    cube->dim_column(1)[r] = static_cast<int32_t>((x >> 32) % kMonths);
    cube->fact_column(0)[r] = static_cast<double>(x % 100000) / 100.0;
    cube->fact_column(1)[r] = static_cast<double>((x >> 20) % 50);
  }
  return cube;
}

}  // namespace

int main() {
  const char* env = std::getenv("EXPORT_BENCH_RECORDS");
  const uint32_t records = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 10000000u;
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
  vcl::TComponent root(nullptr);
  auto* cube = new BenchCubeComponent(&root);
  cube->cube = make_cube(records);
  cube->dims->Add("Customer", oft_Integer);
  cube->dims->Add("Month", oft_Integer);
  cube->dims->Items(0)->engine_pos = 0;
  cube->dims->Items(1)->engine_pos = 1;
  cube->facts->Add("Amount", "f0", fa_SUM);
  cube->facts->Add("Qty", "f1", fa_SUM);
  auto* slice = new TQuorinSlice(&root);
  slice->set_cube(cube);
  slice->Dims()->Add("Customer", da_vertical, 0xFFFF);
  slice->Dims()->Add("Month", da_horizontal, 0xFFFF);
  auto* form = new vcl::TForm(nullptr);
  auto* grid = new TQuorinGrid(form);
  grid->SetParent(form);
  TQuorinView* view = grid->view();
  view->set_slice(slice);
  view->Facts()->Add("Amount");
  view->Facts()->Add("Qty");
  grid->SetActive(true);
  const int rows = view->length(da_vertical), cols = view->length(da_horizontal) * grid->fact_entries();
  // Warm the view's caches: every cell once as text.
  size_t chars = 0;
  std::string text;
  TCellType type;
  const double w0 = cpu_now();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (grid->GetCellData(c, r, text, type)) chars += text.size();
  const double read = cpu_now() - w0;
  test_support::TempDir dir("export_bench");
  const long kb0 = peak_kb();
  const double t0 = cpu_now();
  const bool ok = grid->ExportToFile(dir.file("pivot.html"), "", oet_HTML);
  const double secs = cpu_now() - t0;
  const long kb1 = peak_kb();
  const double cells = double(rows) * double(cols);
  std::printf("%-34s %12s %10s %14s %16s\n", "export (records, cells)", "CPU s", "aim s", "bytes/cell",
              "cells as text s");
  std::printf("%-10u %-23.0f %12.3f %10s %14.1f %16.3f  (aim 200 bytes)%s\n", records, cells, secs, "2.0",
              double(kb1 - kb0) * 1024.0 / cells, read, ok ? "" : "  FAILED");
  form->Free();
  return ok && chars > 0 ? 0 : 1;
}
