// Drawing benchmark: a 1280x1024 surface filled with a grid of 40 x 60 text cells through the canvas, as the
// pivot grid paints its data area (cell fill, right-aligned number, grid lines), with each text backend.
// Text measurement is cached per font and string, so the first frame is reported apart from the steady ones.
// Times are CPU milliseconds of this single-threaded process.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "vcl/graphics/graphics.h"
#include "vcl/graphics/text_backend.h"

namespace {

double cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

constexpr int kW = 1280, kH = 1024, kCols = 40, kRows = 60;

void frame(vcl::TCanvas& c, const std::vector<std::string>& texts) {
  int cw = kW / kCols, ch = kH / kRows;
  c.Pen()->SetColor(vcl::clSilver);
  for (int r = 0; r < kRows; ++r)
    for (int col = 0; col < kCols; ++col) {
      vcl::TRect cell(col * cw, r * ch, col * cw + cw - 1, r * ch + ch - 1);
      c.Brush()->SetColor(r % 5 == 4 ? vcl::TColor(0x00DFFEFF) : vcl::clWindow);
      c.FillRect(cell);
      RECT tr{cell.left + 3, cell.top + 2, cell.right - 3, cell.bottom - 2};
      const std::string& t = texts[static_cast<size_t>(r) * kCols + col];
      DrawText(c.Handle(), t.data(), static_cast<int>(t.size()), &tr, DT_RIGHT | DT_NOPREFIX);
    }
  for (int col = 1; col <= kCols; ++col) {
    c.MoveTo(col * cw - 1, 0);
    c.LineTo(col * cw - 1, kH);
  }
  for (int r = 1; r <= kRows; ++r) {
    c.MoveTo(0, r * ch - 1);
    c.LineTo(kW, r * ch - 1);
  }
}

void run(vcl::TextBackendKind kind, const char* name) {
  vcl::SetTextBackend(kind);
  cairo_surface_t* s = vcl::CreateImageSurface(kW, kH, 0xFFFFFF);
  HDC dc = vcl::CreateSurfaceDC(s);
  vcl::TCanvas c;
  c.SetHandle(dc);
  c.Font()->SetName("Arial");
  c.Font()->SetSize(8);
  std::vector<std::string> texts;
  for (int i = 0; i < kRows * kCols; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%03d.%02d", i % 97, (i * 37) % 1000, i % 100);
    texts.push_back(buf);
  }
  double t0 = cpu_ms();
  frame(c, texts);
  double first = cpu_ms() - t0;
  constexpr int kFrames = 10;
  t0 = cpu_ms();
  for (int i = 0; i < kFrames; ++i) frame(c, texts);
  double steady = (cpu_ms() - t0) / kFrames;
  std::printf("| canvas grid %dx%d cells on %dx%d | %-5s | %8.1f | %8.1f |\n", kCols, kRows, kW, kH, name, first,
              steady);
  c.SetHandle(nullptr);
  DeleteDC(dc);
  cairo_surface_destroy(s);
}

}  // namespace

int main() {
  std::printf("| drawing | text | first frame ms | frame ms |\n|---|---|---:|---:|\n");
  run(vcl::TextBackendKind::Fixed, "fixed");
  run(vcl::TextBackendKind::Pango, "pango");
  return 0;
}
