// Peak resident memory of one pivot over the sales table (sales_data.h: 9 dimensions, 2 facts), taken through the
// bare engine and through the components, from two sources:
//   cube file      the engine reads the file into a cube; the components run TQuorinCube::LoadCube
//   delimited file the engine imports the file (header line read off) into a Dataset and builds a DataCube from
//                  it, releasing each column as the cube takes it; the components run TQuorinCube::ImportData
// then the same pivot (region x country on the rows by channel on the columns, both facts summed) as an engine
// Slice and View, or as TQuorinSlice and TQuorinView, and every cell read. Each run is a process of its own forked
// from a small parent and prints the peak resident size (VmHWM) and the resident size after each phase, so the
// phase where two paths part shows. Both paths of a source add up every cell they read; the sums must agree.
//
// The cube file is made once per size as a user makes it: the delimited file imported by a TQuorinCube
// (pre-grouping as it comes) and saved with SaveCube. COMPONENT_MEMORY_RECORDS sets the record counts
// (comma-separated, default 1 and 10 million).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "components/base/raw_vcl_stream.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/cube/quorin_cube.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/slice.h"
#include "olap/query/view.h"
#include "olap/store/csv.h"
#include "olap/store/dataset.h"
#include "olap/store/micro_cube.h"
#include "sales_data.h"
#include "tekvar/layout.h"

namespace {

using namespace Quorincube;

const std::vector<sales::Dim> kRows = {sales::region, sales::country};
const std::vector<sales::Dim> kColumns = {sales::channel};

// The first five dimensions are texts, the others numbers, as the delimited file writes them.
bool is_text(int d) {
  return d < sales::category;
}

void define(TQuorinCube& cube) {
  for (int d = 0; d < sales::kDims; ++d) cube.Dims()->Add(sales::kDimNames[d], is_text(d) ? oft_String : oft_Integer);
  for (const char* f : sales::kFactNames) cube.Facts()->Add(f, f, fa_SUM);
}

// The delimited file imported by a cube component and saved as a cube file; the number of records it holds.
double make_cube_file(const std::string& table, const std::string& file) {
  vcl::TComponent form(nullptr);
  auto* cube = new TQuorinCube(&form);
  define(*cube);
  cube->ImportData(table, 1);
  const double records = cube->datacube()->record_count();
  cube->SaveCube(file);
  return records;
}

void print_phase(const char* path, const char* phase) {
  std::printf("  %-10s %-22s %9.1f %9.1f\n", path, phase, bench::peak_mb(), bench::resident_mb());
  std::fflush(stdout);
}

// The delimited file into a cube as ImportData builds it, called directly on the engine.
VXOLAP::HyperCube* engine_import(const std::string& table) {
  using namespace VXOLAP;
  tekvar::SLayout layout;
  std::vector<const char*> dims;
  for (int d = 0; d < sales::kDims; ++d) {
    layout.add(is_text(d) ? tekvar::kScalarChar : tekvar::kScalarInt32, is_text(d) ? 255 : 0, sales::kDimNames[d]);
    dims.push_back(sales::kDimNames[d]);
  }
  dims.push_back("");
  for (const char* f : sales::kFactNames) layout.add(tekvar::kScalarDouble, 0, f);
  const char* const facts[] = {sales::kFactNames[0], sales::kFactNames[1], ""};
  DatasetP ds(new Dataset(tekvar::SType(std::string_view(), layout), nullptr, nullptr, nullptr));
  {
    std::ifstream in(table, std::ios::binary);
    std::string header;
    std::getline(in, header);
    import_csv(*ds, in, ';');
  }
  print_phase("engine", "records read");
  return new DataCube(*ds, facts, dims.data(), true);
}

// The bare engine: what the cube, slice and view components do, called directly. The sum of every cell read.
double engine_path(const std::string& source, bool cube_file) {
  using namespace VXOLAP;
  nucla::PTDirectSmartPtr<HyperCube> cube;
  if (cube_file) {
    vcl::TFileStream stream(source, vcl::fmOpenRead);
    Quorinutils::raw_vclistream in(&stream);
    cube = load_micro_cube(in, nullptr);
  } else {
    cube = engine_import(source);
  }
  print_phase("engine", "cube built");
  nucla::PTDirectSmartPtr<FactsRegistry> reg = new FactsRegistry(cube.get());
  nucla::PTDirectSmartPtr<FactSet> set = new FactSet(reg.get());
  int facts[sales::kFacts];
  for (int f = 0; f < sales::kFacts; ++f) {
    facts[f] = reg->add_basic_fact(cube->fact_index(sales::kFactNames[f]), agg_sum, nullptr)->number;
    set->set_fact_active(facts[f], true);
  }
  std::vector<int32_t> order;
  for (const auto* axis : {&kRows, &kColumns})
    for (sales::Dim d : *axis) order.push_back(cube->record_type()->find_field(sales::kDimNames[d])->index);
  SlicePtr slice = new Slice(set.get(), order, uint32_t(kColumns.size()), {}, Slice::kVertical);
  ViewPtr view = new View(slice.get(), View::kUnlimited, View::kUnlimited);
  const int rows = view->rows().position_count(), cols = view->columns().position_count();
  print_phase("engine", "slice and view");
  double sum = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const View::Cell cell = view->cell(c, r);
      if (cell.point.group < 0) continue;
      for (int f : facts) sum += reg->fact(f)->value_at(cell.point);
    }
  print_phase("engine", "every cell read");
  return sum;
}

// The components: the cube from the file, a slice and a view over it.
double component_path(const std::string& source, bool cube_file) {
  vcl::TComponent form(nullptr);
  auto* cube = new TQuorinCube(&form);
  if (cube_file) {
    cube->LoadCube(source);
    cube->Wait4LoadingCube();
  } else {
    define(*cube);
    cube->ImportData(source, 1);
  }
  if (!cube->Active()) return NAN;
  print_phase("component", "cube built");
  auto* slice = new TQuorinSlice(&form);
  slice->set_cube(cube);
  for (sales::Dim d : kRows) slice->Dims()->Add(sales::kDimNames[d], da_vertical, 0xFFFF);
  for (sales::Dim d : kColumns) slice->Dims()->Add(sales::kDimNames[d], da_horizontal, 0xFFFF);
  TQuorinViewSettings settings(&form);
  TQuorinView* view = settings.view();
  view->set_slice(slice);
  std::vector<TViewFact*> facts;
  for (const char* f : sales::kFactNames) facts.push_back(view->Facts()->Add(f));
  view->set_drilldown_level(0, -1);  // every row level open, as the engine's view shows them
  view->set_active(true);
  const int rows = view->length(da_vertical), cols = view->length(da_horizontal);
  print_phase("component", "slice and view");
  double sum = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (TViewFact* fact : facts) {
        TCellType type;
        const double value = view->FactValue(fact, c, r, type, psNone);
        if (!std::isnan(value)) sum += value;  // a cell without records
      }
  print_phase("component", "every cell read");
  return sum;
}

void compare(const char* source_name, const std::string& source, bool cube_file) {
  std::printf("  from the %s\n", source_name);
  const bench::Isolated engine = bench::in_fresh_process([&] { return engine_path(source, cube_file); });
  const bench::Isolated component = bench::in_fresh_process([&] { return component_path(source, cube_file); });
  if (!engine.ok || !component.ok) {
    std::printf("  a path failed\n");
    return;
  }
  const bool agree = std::fabs(engine.value - component.value) <= 1e-9 * std::fabs(engine.value);
  std::printf("  peak: engine %.1f MB, components %.1f MB, %.2fx; cell sums %s\n", engine.peak_mb, component.peak_mb,
              component.peak_mb / engine.peak_mb, agree ? "agree" : "DIFFER");
  std::fflush(stdout);
}

}  // namespace

int main() {
  const std::vector<int> sizes = bench::counts_from_env("COMPONENT_MEMORY_RECORDS", "1000000,10000000");
  std::printf("Peak resident memory of one pivot, engine vs components (MB)\n");
  std::printf("  %-10s %-22s %9s %9s\n", "path", "phase", "peak", "resident");
  const test_support::TempDir dir("component_memory_bench");
  const std::string table = dir.file("sales.txt"), file = dir.file("sales.cube");
  for (int n : sizes) {
    const bench::Isolated made = bench::in_fresh_process([&] {
      sales::write_delimited(table, uint32_t(n), nullptr);
      return make_cube_file(table, file);
    });
    if (!made.ok) {
      std::printf("%d records: the cube file could not be made\n", n);
      continue;
    }
    std::printf("%d records (%.0f in the cube), the parent %.1f MB resident\n", n, made.value, bench::resident_mb());
    compare("cube file", file, true);
    compare("delimited file", table, false);
    unlink(file.c_str());
    unlink(table.c_str());
  }
  return 0;
}
