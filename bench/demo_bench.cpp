// Demo benchmark: from a new main form to its first painted window with Sales open (target 1 s), and opening the
// 500'000 records cube until the grid is painted, from disk (1 s) and from the loopback web folder (1.5 s), on one
// core with the pango text backend. Reads the sample data the build generated below the folder given.
#include <chrono>
#include <cstdio>
#include <string>

#include "demo/main_form.h"
#include "demo/web_server.h"
#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

demo::DemoSettings settings(const std::string& build, const std::string& web) {
  demo::DemoSettings s;
  s.data_folder = build + "/Data";
  s.web_folder = web;
  s.home_page = s.order_page = "http://127.0.0.1/";
  return s;
}

// The best of a few rounds: each a new form, shown and painted once the cube is there.
template <class Open>
double best_of(int rounds, const demo::DemoSettings& s, Open open) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    ui::input_driver::Reset();
    auto t = Clock::now();
    {
      demo::TMainForm form(nullptr, s);
      form.Show();
      open(form);
      form.QuorinCube1->Wait4LoadingCube();
      vcl::Application->ProcessMessages();
      ui::input_driver::Pump();
      const double ms = ms_since(t);
      if (!form.QuorinGrid1->view()->get_active()) {
        std::fprintf(stderr, "demo_bench: the grid did not open\n");
        return -1;
      }
      best = std::min(best, ms);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo_bench BUILD_FOLDER\n");
    return 2;
  }
  const std::string build = argv[1];
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  vcl::SetMessageBoxHandler([](const vcl::TMessageBoxRequest& r) -> vcl::TModalResult {
    std::fprintf(stderr, "demo_bench: %s\n", r.Text.c_str());
    return r.Default;
  });
  demo::WebFolderServer server(build + "/web");
  const demo::DemoSettings s = settings(build, server.url("Cubes/"));
  const double sales = best_of(3, s, [](demo::TMainForm& f) { f.OpenTable("Sales.dbf"); });
  const double disk = best_of(3, s, [](demo::TMainForm& f) { f.OpenMicrocube(f.LargeCubePath()); });
  const double web = best_of(3, s, [](demo::TMainForm& f) { f.OpenMicrocube(f.WebCube("500000.cube")); });
  std::printf("%-44s %10s %10s\n", "demo", "measured", "target");
  std::printf("%-44s %7.1f ms %7d ms\n", "start to painted window, Sales open", sales, 1000);
  std::printf("%-44s %7.1f ms %7d ms\n", "500000.cube from disk until painted", disk, 1000);
  std::printf("%-44s %7.1f ms %7d ms\n", "500000.cube from the web folder", web, 1500);
  return sales < 0 || disk < 0 || web < 0 ? 1 : 0;
}
