// The pivot grid scrolling through a large pivot: a 1280x1024 grid on a shown form, pango text, over a cube of
// GRID_BENCH_RECORDS records (default 10 million; Region x Month down, Product across, two facts). Prints the first
// paint after activation, then the repaint after scrolling one page down (PgDn in the data grid) and one page
// right (a click on the horizontal bar's track), each the median over BENCH_REPEAT pages (default 20), in CPU
// milliseconds of this single-threaded process. Target: each repaint under 16 ms once the view is built.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_cube.h"
#include "bench_setup.h"
#include "perf_phase.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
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

long env_long(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

constexpr uint32_t kDims = 4;
constexpr int32_t kMembers[kDims] = {200, 12, 40, 2000};
const char* const kNames[kDims] = {"Region", "Month", "Product", "Customer"};

VXOLAP::HyperCube* make_cube(uint32_t records) {
  return make_generated_cube(records, std::vector<int32_t>(kMembers, kMembers + kDims));
}

}  // namespace

int main() {
  const long records = env_long("GRID_BENCH_RECORDS", 10000000);
  const int repeat = static_cast<int>(std::max(env_long("BENCH_REPEAT", 20), 1L));
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  ui::input_driver::Reset();

  vcl::TComponent root(nullptr);
  auto* c = generated_cube_component(&root, make_cube(static_cast<uint32_t>(records)), kNames, kDims);
  auto* slice = new TQuorinSlice(&root);
  slice->set_cube(c);
  slice->Dims()->Add("Region", da_vertical, 0xFFFF);
  slice->Dims()->Add("Month", da_vertical, 0xFFFF);
  slice->Dims()->Add("Product", da_horizontal, 0xFFFF);
  slice->Dims()->Add("Customer", da_outside, 0xFFFF);

  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(0, 0, 1280, 1024);
  auto* grid = new TQuorinGrid(form);
  grid->SetAlign(vcl::alClient);
  grid->SetParent(form);
  grid->SetTitle("Sales by region, month and product");
  TQuorinView* view = grid->view();
  view->set_slice(slice);
  view->Facts()->Add("Sales");
  view->Facts()->Add("Qty");
  view->set_drilldown_level(0, -1);
  form->Show();
  ui::input_driver::Pump();

  double s = cpu_ms(), activate;
  {
    perf_phase_t phase("activation");
    grid->SetActive(true);
    activate = cpu_ms() - s;
  }
  double first_paint;
  {
    perf_phase_t phase("first-paint");
    s = cpu_ms();
    ui::input_driver::Pump();
    first_paint = cpu_ms() - s;
  }

  vcl::TCustomGrid* dg = grid->data_grid();
  ui::input_driver::Click(dg, vcl::TPoint{5, 5});
  ui::input_driver::Pump();
  std::vector<double> down, right;
  for (int i = 0; i < repeat; ++i) {
    ui::input_driver::Press(VK_NEXT);
    perf_phase_t phase("page-down");
    s = cpu_ms();
    ui::input_driver::Pump();
    down.push_back(cpu_ms() - s);
  }
  TVXScrollBar* hbar = grid->HorzScrollBar();
  // Back and forth across the columns: a page that moves nothing is not a figure.
  bool forward = true;
  for (int i = 0, stuck = 0; i < repeat && stuck < 2;) {
    const int before = dg->LeftCol();
    ui::input_driver::Click(hbar, vcl::TPoint{forward ? hbar->Width() - 20 : 20, hbar->Height() / 2});
    if (dg->LeftCol() == before) {  // all columns fit when both ways are stuck
      forward = !forward;
      ++stuck;
      continue;
    }
    stuck = 0;
    perf_phase_t phase("page-across");
    s = cpu_ms();
    ui::input_driver::Pump();
    right.push_back(cpu_ms() - s);
    ++i;
  }
  std::printf("grid_scroll_bench: %ld records, %d x %d data cells, %d pages each way\n", records, dg->RowCount(),
              dg->ColCount(), repeat);
  std::printf("  %-44s %10.1f ms\n", "activation (view built, layout)", activate);
  std::printf("  %-44s %10.1f ms\n", "first paint after activation", first_paint);
  std::printf("  %-44s %10.1f ms   (target < 16)\n", "repaint after one page down (median)", median(down));
  std::printf("  %-44s %10.1f ms   (target < 16)\n", "repaint after one page across (median)", median(right));
  std::printf("  first row %d, first column %d at the end\n", dg->TopRow(), dg->LeftCol());
  form->Free();
  return 0;
}
