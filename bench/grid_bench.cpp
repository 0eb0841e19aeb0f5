// Pivot grid benchmark, pango text backend, a 1280x1024 grid on a headless form over a 10-million-record cube
// (GRID_BENCH_RECORDS sets the count): activation with its first paint, a steady repaint, a pivot (a dimension
// moved between the axes) with the repaint after it, a filter, a collapse of a level and a sort by a fact, each with
// its repaint, and the recomputation of the column widths with a 100,000-member dimension on the rows (every member
// text measured), cold and with the width cache warm, then a sort of those rows; last the customers moved out and
// back to the rows while the rows are sorted by a fact.
// Times are CPU milliseconds of this single-threaded process. Targets: each repaint under 16 ms once the view
// is built; the width recomputation under 100 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench_cube.h"
#include "bench_setup.h"
#include "perf_phase.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/slice/dims_filter.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/hypercube.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"

namespace {

using namespace bench;

using namespace Quorincube;

double cpu_ms() {
  return cpu_now() * 1e3;
}

constexpr uint32_t kDims = 5;
constexpr int32_t kMembers[kDims] = {200, 12, 40, 30, 100000};  // region, month, product, channel, customer
const char* const kNames[kDims] = {"Region", "Month", "Product", "Channel", "Customer"};

VXOLAP::HyperCube* make_cube(uint32_t records) {
  return make_generated_cube(records, std::vector<int32_t>(kMembers, kMembers + kDims));
}

// Reads the values of the cells a 1280x1024 grid shows, as its first paint does: the engine computes them on
// first use, so this splits the first paint into the engine's share and the painting.
double read_visible(TQuorinView* view) {
  const double s = cpu_ms();
  const int rows = std::min(view->length(da_vertical), 60), cols = std::min(view->length(da_horizontal), 20);
  size_t chars = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (int f = 0; f < view->Facts()->Count(); ++f) {
        TCellType type;
        chars += view->FactStrValue(view->Facts()->Items(f), c, r, type, psNone).size();
      }
  volatile size_t sink = chars;
  (void)sink;
  return cpu_ms() - s;
}

// A repaint of the whole grid and its data cells, as after an expose.
double repaint(TQuorinGrid* grid) {
  const double s = cpu_ms();
  grid->Invalidate();
  grid->data_grid()->Invalidate();
  ui::input_driver::Pump();
  return cpu_ms() - s;
}

// What `change` does to the grid with the repaint after it, as a user waits for it.
template <class F>
double timed_with_paint(const char* phase_name, F change) {
  perf_phase_t phase(phase_name);
  const double s = cpu_ms();
  change();
  ui::input_driver::Pump();
  return cpu_ms() - s;
}

void row(const char* what, double ms, const char* target) {
  std::printf("%-58s %10.1f %10s\n", what, ms, target);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const char* env = std::getenv("GRID_BENCH_RECORDS");
  const uint32_t records = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 10000000u;
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  std::printf("Pivot grid, 1280x1024, pango, %u records (CPU ms)\n", records);
  std::printf("%-58s %10s %10s\n", "", "ms", "target");

  vcl::TComponent root(nullptr);
  auto* c = generated_cube_component(&root, make_cube(records), kNames, kDims);
  auto* slice = new TQuorinSlice(&root);
  slice->set_cube(c);
  slice->Dims()->Add("Region", da_vertical, 0xFFFF);
  slice->Dims()->Add("Product", da_vertical, 0xFFFF);
  slice->Dims()->Add("Month", da_horizontal, 0xFFFF);
  slice->Dims()->Add("Channel", da_outside, 0xFFFF);
  slice->Dims()->Add("Customer", da_outside, 0xFFFF);

  auto* form = new vcl::TForm(nullptr);
  form->SetBorderStyle(vcl::bsNone);
  form->SetBounds(0, 0, 1280, 1024);
  auto* grid = new TQuorinGrid(form);
  grid->SetParent(form);
  grid->SetAlign(vcl::alClient);
  grid->SetTitle("Sales by region and product");
  grid->Footer()->Text()->Add("Figures in thousands");
  grid->Footer()->SetVisible(true);
  TQuorinView* view = grid->view();
  view->set_slice(slice);
  view->Facts()->Add("Sales");
  view->Facts()->Add("Qty");
  form->Show();
  ui::input_driver::Pump();

  double s;
  double activate;
  {
    perf_phase_t phase("activation");
    s = cpu_ms();
    grid->SetActive(true);
    activate = cpu_ms() - s;
  }
  const double values = read_visible(view);
  double first;
  {
    perf_phase_t phase("first-paint");
    s = cpu_ms();
    ui::input_driver::Pump();
    first = cpu_ms() - s;
  }
  row("activation (slice, view, widths, layout)", activate, "2000");
  row("first reading of the visible cells' values (engine)", values, "");
  row("first paint after activation", first, "16");
  double best = 1e30;
  for (int i = 0; i < 5; ++i) best = std::min(best, repaint(grid));
  row("repaint (best of 5)", best, "16");

  double pivot;
  {
    perf_phase_t phase("pivot");
    s = cpu_ms();
    slice->Dims()->Find("Region", true)->MoveTo(da_horizontal, 0xFFFF);
    pivot = cpu_ms() - s;
  }
  const double values_after = read_visible(view);
  double after;
  {
    perf_phase_t phase("pivot-paint");
    s = cpu_ms();
    ui::input_driver::Pump();
    after = cpu_ms() - s;
  }
  row("pivot: Region to the columns (view rebuilt, relaid out)", pivot, "1000");
  row("first reading of the visible cells' values (engine)", values_after, "");
  row("first paint after the pivot", after, "16");
  best = 1e30;
  for (int i = 0; i < 5; ++i) best = std::min(best, repaint(grid));
  row("repaint after the pivot (best of 5)", best, "16");

  // What else a user does to the pivot, each timed with the repaint that shows it.
  TCubeDim* product = slice->Dims()->Find("Product", true)->cube_dim();
  bitarray_t odd_products(slice->DimValuesCount(product));
  for (int32_t m = 1; m < odd_products.size(); m += 2) odd_products.set(m);
  row("filter: every other product filtered out, repainted",
      timed_with_paint("filter", [&] { slice->GetDimensionsFilter()->Filter(product, odd_products); }), "1000");
  row("collapse: the columns' first level collapsed, repainted",
      timed_with_paint("collapse", [&] { view->squeeze_axis(da_horizontal, -1, 0, sm_CollapseLevel); }), "1000");
  row("sort: the rows by the first fact's total, repainted",
      timed_with_paint("sort",
                       [&] { view->SortByFact(view->Facts()->Items(0), cr_Col, view->length(da_horizontal) - 1); }),
      "1000");

  // The customers move below is timed without a sort by a fact (its own phase after it).
  view->CancelFactSorting(cr_Col);
  ui::input_driver::Pump();

  // 100,000 customers on the rows: every member text is measured for the row heading width.
  double customers;
  {
    perf_phase_t phase("customers");
    s = cpu_ms();
    slice->Dims()->Find("Customer", true)->MoveTo(da_vertical, 0);
    customers = cpu_ms() - s;
  }
  row("Customer to the rows (view rebuilt, widths measured cold)", customers, "1000");
  ui::input_driver::Pump();
  s = cpu_ms();
  grid->update_dim_width_list();
  const double widths = cpu_ms() - s;
  s = cpu_ms();
  grid->update_dim_width_list();
  const double widths_again = cpu_ms() - s;
  row("width recomputation, 100,000-member row dimension", widths, "100");
  row("the same, again", widths_again, "100");
  std::printf("(the width cache is process-wide: the recomputations after the move find every text measured)\n");
  s = cpu_ms();
  ui::input_driver::Pump();
  row("paint with the customers on the rows", cpu_ms() - s, "16");
  row("sort: the 100,000 customer rows by the second fact's total, repainted",
      timed_with_paint("sort-customers",
                       [&] { view->SortByFact(view->Facts()->Items(1), cr_Col, view->length(da_horizontal) - 1); }),
      "1000");

  // The customers move again, now with the rows sorted by a fact: the 100,000 rows are sorted as they come.
  row("Customer back out of the rows, repainted",
      timed_with_paint("customers-out", [&] { slice->Dims()->Find("Customer", true)->MoveTo(da_outside, 0xFFFF); }),
      "1000");
  view->SortByFact(view->Facts()->Items(0), cr_Col, view->length(da_horizontal) - 1);
  ui::input_driver::Pump();
  row("Customer to the rows with the rows sorted by a fact, repainted",
      timed_with_paint("customers-sorted", [&] { slice->Dims()->Find("Customer", true)->MoveTo(da_vertical, 0); }),
      "1000");

  form->Free();
  return 0;
}
