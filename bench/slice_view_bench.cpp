// Slice and view components against the engine: for 1 and 10 million records, the same pivot driven once through
// TQuorinSlice/TQuorinView and once directly on the engine Slice/View: activation, a move of a dimension between
// the axes, a staged filter of 1,000 members applied at once, and every visible cell read as text. Each size runs
// in a process of its own. Times are CPU seconds of this single-threaded process; the ratio is component/engine.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "bench_cube.h"
#include "bench_setup.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/slice/dims_filter.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/query/slice.h"
#include "olap/query/view.h"
#include "vcl/rtl/float_text.h"

namespace {

using namespace bench;

using namespace Quorincube;

constexpr uint32_t kDims = 5;
constexpr int32_t kMembers[kDims] = {200, 12, 40, 30, 2000};  // region, month, product, channel, customer
const char* const kNames[kDims] = {"Region", "Month", "Product", "Channel", "Customer"};

// Returns a raw pointer; main puts it into a smart pointer at once.
VXOLAP::HyperCube* make_cube(uint32_t records) {
  return make_generated_cube(records, std::vector<int32_t>(kMembers, kMembers + kDims));
}

// The engine run formats its numbers itself with this pattern, so that its read phase ends in text
// as the component run's does.
const char* const kFormat = "###,###,###,###,###,##0.00";

// CPU seconds of the four phases. The struct holds plain doubles only, because the child process
// sends it through a pipe as raw bytes.
struct Times {
  double activate, move, filter, read;
};

// Walks the visible cells row by row and returns the number of characters formatted, which gives
// the caller a result that depends on every cell read.
size_t read_engine(VXOLAP::View& v, VXOLAP::FactsRegistry& reg, const int* f) {
  size_t chars = 0;
  const int rows = v.rows().position_count(), cols = v.columns().position_count();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const VXOLAP::View::Cell cell = v.cell(c, r);
      // Both facts are read at the same point. A point with a negative group has no value to
      // format and adds no characters.
      for (int k = 0; k < 2; ++k)
        if (cell.point.group >= 0) chars += vcl::FormatFloat(kFormat, reg.fact(f[k])->value_at(cell.point)).size();
    }
  return chars;
}

Times run_engine(VXOLAP::HyperCube* cube) {
  using namespace VXOLAP;
  Times t{};
  // The clock starts before the registry, facts, slice and view are created, so activation
  // includes building them.
  double s = cpu_now();
  nucla::PTDirectSmartPtr<FactsRegistry> reg = new FactsRegistry(cube);
  nucla::PTDirectSmartPtr<FactSet> facts = new FactSet(reg.get());
  const int f[2] = {reg->add_basic_fact(0, agg_sum, nullptr)->number, reg->add_basic_fact(1, agg_max, nullptr)->number};
  for (int x : f) facts->set_fact_active(x, true);
  SlicePtr slice = new Slice(facts.get(), {0, 1, 2}, 1, {0, 1, 2, 3, 4}, Slice::kVertical);
  ViewPtr view = new View(slice.get(), View::kUnlimited, View::kUnlimited);
  // Asking both axes for their counts, here and after each change, puts whatever work those counts
  // need inside the timed phase.
  view->rows().position_count();
  view->columns().position_count();
  t.activate = cpu_now() - s;
  s = cpu_now();
  // In the new order Month (1) comes after Product (2). The component run does its counterpart
  // with MoveTo on Month.
  slice->set_permutation({0, 2, 1}, 2, 255);
  view->rows().position_count();
  view->columns().position_count();
  t.move = cpu_now() - s;
  s = cpu_now();
  // Marks the even customers 0, 2, ... 1998, which is 1,000 of 2,000. Building the set is timed,
  // as the FilterValue calls are in the component run.
  nucla::bitarray bits(kMembers[4]);
  for (int32_t m = 0; m < 2000; m += 2) bits.set(m);
  slice->set_dim_filter(4, bits);
  view->rows().position_count();
  view->columns().position_count();
  t.filter = cpu_now() - s;
  s = cpu_now();
  // The volatile store keeps the compiler from dropping the read loop as unused work.
  volatile size_t chars = read_engine(*view, *reg, f);
  (void)chars;
  t.read = cpu_now() - s;
  return t;
}

Times run_components(VXOLAP::HyperCube* cube) {
  Times t{};
  // Declared first and so destroyed last, after the settings object below that names it as owner.
  vcl::TComponent root(nullptr);
  auto* c = generated_cube_component(&root, cube, kNames, kDims);
  auto* slice = new TQuorinSlice(&root);
  slice->set_cube(c);
  // The same starting pivot as the engine's: Region and Month down, Product across, the other two
  // dimensions outside.
  slice->Dims()->Add("Region", da_vertical, 0xFFFF);
  slice->Dims()->Add("Month", da_vertical, 0xFFFF);
  slice->Dims()->Add("Product", da_horizontal, 0xFFFF);
  slice->Dims()->Add("Channel", da_outside, 0xFFFF);
  slice->Dims()->Add("Customer", da_outside, 0xFFFF);
  TQuorinViewSettings settings(&root);
  TQuorinView* view = settings.view();
  view->set_slice(slice);
  view->Facts()->Add("Sales");
  view->Facts()->Add("Qty");
  view->set_drilldown_level(0, -1);
  // The components are created and set up above this point, so their activation time starts with
  // set_active.
  double s = cpu_now();
  view->set_active(true);
  view->length(da_vertical);
  view->length(da_horizontal);
  t.activate = cpu_now() - s;
  s = cpu_now();
  slice->Dims()->Find("Month", true)->MoveTo(da_horizontal, 0xFFFF);
  view->length(da_vertical);
  view->length(da_horizontal);
  t.move = cpu_now() - s;
  s = cpu_now();
  TDimsFilter* f = slice->GetDimensionsFilter();
  TCubeDim* customer = c->dims->Find("Customer", true);
  // The calls between BeginUpdate and EndUpdate name the same even customers that the engine run
  // marks in its bit set.
  f->BeginUpdate();
  for (int32_t m = 0; m < 2000; m += 2) f->FilterValue(customer, vcl::Variant(m), true);
  f->EndUpdate();
  view->length(da_vertical);
  view->length(da_horizontal);
  t.filter = cpu_now() - s;
  s = cpu_now();
  size_t chars = 0;
  const int rows = view->length(da_vertical), cols = view->length(da_horizontal);
  // The two facts are looked up once, so the loop over the cells times FactStrValue alone.
  TViewFact* facts[2] = {view->Facts()->Items(0), view->Facts()->Items(1)};
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col)
      for (TViewFact* fact : facts) {
        TCellType type;
        chars += view->FactStrValue(fact, col, r, type, psNone).size();
      }
  volatile size_t sink = chars;
  (void)sink;
  t.read = cpu_now() - s;
  return t;
}

}  // namespace

int main() {
  const uint32_t sizes[] = {1000000, 10000000};
  std::printf("Slice and view components vs the engine (CPU seconds; ratio = components / engine)\n");
  std::printf("%10s %10s %22s %22s %22s %22s\n", "records", "", "activate", "move", "filter 1000", "read as text");
  for (uint32_t n : sizes) {
    int fd[2];
    if (pipe(fd) != 0) return 1;
    // The cube is built in the child, so its memory goes back to the system when that size is done
    // and the next size starts without it.
    const pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      nucla::PTDirectSmartPtr<VXOLAP::HyperCube> cube = make_cube(n);
      // A braced list is evaluated from left to right: the engine runs first, then the components
      // on the same cube.
      Times r[2] = {run_engine(cube.get()), run_components(cube.get())};
      if (write(fd[1], r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
      // _exit leaves the stdio buffers alone. The child holds a copy of any heading text the
      // parent had not yet flushed, and a normal exit could print it a second time.
      _exit(0);
    }
    // The parent must close its write end before reading; otherwise a child that dies without
    // writing would leave the read waiting for ever.
    close(fd[1]);
    Times r[2]{};
    const bool ok = read(fd[0], r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that ended early, or a fork that failed, shows up here as a short read, and the next
    // size is still tried.
    if (!ok) {
      std::printf("%10u failed\n", n);
      continue;
    }
    // Takes the engine time first but prints the component time first: 0.5 and 0.6 give
    // 0.600/0.500 and 1.20x. An engine time of zero prints the ratio 0.00 instead of dividing by
    // it.
    auto cell = [](double e, double c) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%7.3f/%7.3f %5.2fx", c, e, e > 0 ? c / e : 0.0);
      return std::string(buf);
    };
    std::printf("%10u %10s %22s %22s %22s %22s\n", n, "", cell(r[0].activate, r[1].activate).c_str(),
                cell(r[0].move, r[1].move).c_str(), cell(r[0].filter, r[1].filter).c_str(),
                cell(r[0].read, r[1].read).c_str());
    std::fflush(stdout);
  }
  return 0;
}
