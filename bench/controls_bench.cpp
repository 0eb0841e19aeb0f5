// Controls benchmark: a full repaint of a 1280x1024 form with 200 child controls (windowed panels holding graphic
// children), and routing 10,000 mouse moves over it through the input router. Targets: a repaint under one 60 Hz
// frame (16 ms), a routed move under 2 microseconds, on one core, with the fixed text backend.
#include <chrono>
#include <cstdio>
#include <string>

#include "vcl/controls/forms.h"
#include "vcl/controls/input.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/controls/input_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

class Box : public vcl::TGraphicControl {
 public:
  explicit Box(vcl::TComponent* owner) : TGraphicControl(owner) {}

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(vcl::clSilver);
    Canvas()->FillRect(ClientRect());
    Canvas()->TextOut(2, 2, "cell");
  }
};

}  // namespace

int main() {
  using namespace vcl;
  TForm* form = new TForm(nullptr);
  form->SetBounds(0, 0, 1280, 1024);
  // 100 panels of 120x90 in a 10x10 grid, each with one label-like graphic child: 200 controls.
  for (int i = 0; i < 100; ++i) {
    auto* panel = new TPanel(form);
    panel->SetBounds(5 + (i % 10) * 125, 5 + (i / 10) * 95, 120, 90);
    panel->SetCaption("panel " + std::to_string(i));
    panel->SetParent(form);
    auto* box = new Box(form);
    box->SetBounds(5, 5, 60, 20);
    box->SetParent(panel);
  }
  form->Show();
  ui::input_driver::Pump();

  const int repaints = 50;
  auto t = Clock::now();
  for (int i = 0; i < repaints; ++i) {
    form->Invalidate();
    for (TWinControl* w : form->WinControls()) w->Invalidate();
    ui::input_driver::Pump();
  }
  double repaint_ms = seconds_since(t) * 1000 / repaints;

  const int moves = 10000;
  t = Clock::now();
  for (int i = 0; i < moves; ++i) input::MouseMove(7 + (i * 13) % 1260, 7 + (i * 7) % 940);
  double move_us = seconds_since(t) * 1e6 / moves;

  std::printf("%-44s %10s %10s\n", "controls", "measured", "target");
  std::printf("%-44s %8.2f ms %7d ms\n", "full repaint, 1280x1024, 200 controls", repaint_ms, 16);
  std::printf("%-44s %8.2f us %7d us\n", "routed mouse move", move_us, 2);
  form->Free();
  return 0;
}
