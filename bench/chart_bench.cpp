// Chart library benchmark: refilling 10 bar series of 10,000 points each (the chart builder's rebuild of a view of
// 10,000 x 10 positions, without the view) and painting the chart at 1280x1024 with the pango text backend. The
// whole rebuild and paint of the chart component has a target of 50 ms on one core; this is the library's share.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "chartlib/chart.h"
#include "chartlib/series_kinds.h"
#include "vcl/graphics/text_backend.h"

namespace {
using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}
// The processor time of this thread: one core's work, whatever else the machine is doing.
double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}
}  // namespace

int main() {
  using namespace vcl;
  SetTextBackend(TextBackendKind::Pango);
  TChart chart(nullptr);
  std::vector<TChartSeries*> series;
  for (int s = 0; s < 10; ++s) {
    auto* bar = new TBarSeries(&chart);
    bar->SetParentChart(&chart);
    bar->SetTitle("series " + std::to_string(s));
    series.push_back(bar);
  }
  std::vector<std::string> labels;
  for (int p = 0; p < 10000; ++p) labels.push_back("member " + std::to_string(p));
  TBitmap bitmap;
  bitmap.SetSize(1280, 1024);

  const int rounds = 5;
  double fill = 0, paint = 0;
  double cpu = cpu_seconds();
  for (int r = 0; r < rounds; ++r) {
    auto t = Clock::now();
    for (auto* s : series) s->Clear();
    for (int p = 0; p < 10000; ++p)
      for (int s = 0; s < 10; ++s)
        series[static_cast<size_t>(s)]->AddY((p * 7 + s * 13) % 101, labels[static_cast<size_t>(p)]);
    fill += seconds_since(t);
    t = Clock::now();
    chart.Draw(bitmap.Canvas(), TRect(0, 0, 1280, 1024));
    paint += seconds_since(t);
  }
  cpu = cpu_seconds() - cpu;
  std::printf("%-44s %10s %10s\n", "chart library", "measured", "target");
  std::printf("%-44s %8.2f ms %10s\n", "refill 10 x 10,000 points", fill * 1000 / rounds, "");
  std::printf("%-44s %8.2f ms %10s\n", "paint 1280x1024, pango", paint * 1000 / rounds, "");
  std::printf("%-44s %8.2f ms %7d ms\n", "refill and paint", (fill + paint) * 1000 / rounds, 50);
  std::printf("%-44s %8.2f ms %7d ms\n", "refill and paint, processor time", cpu * 1000 / rounds, 50);
  return 0;
}
