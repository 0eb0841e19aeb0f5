#include "demo/demo_controls.h"

#include <memory>

namespace demo {

// ---- splash ----

std::unique_ptr<vcl::TBitmap> SplashPicture() {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetSize(360, 160);
  vcl::TCanvas* c = bitmap->Canvas();
  vcl::TRect r(0, 0, bitmap->Width(), bitmap->Height());
  const int bands = 32;
  for (int i = 0; i < bands; ++i) {
    int shade = 0xC0 - i * 3;
    c->Brush()->SetColor(vcl::TColor(0x00FF0000 | (shade << 8) | (shade / 2)));
    c->FillRect(vcl::TRect(r.left, r.top + r.Height() * i / bands, r.right, r.top + r.Height() * (i + 1) / bands));
  }
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetName("Arial");
  c->Font()->SetSize(20);
  c->Font()->SetStyle({vcl::fsBold});
  c->Font()->SetColor(vcl::clWhite);
  std::string title = "QuorinCube Pro VCL";
  c->TextOut((r.Width() - c->TextWidth(title)) / 2, 40, title);
  c->Font()->SetSize(11);
  c->Font()->SetStyle({});
  std::string line = "Demo - open a table from the File menu";
  c->TextOut((r.Width() - c->TextWidth(line)) / 2, 95, line);
  c->Brush()->SetStyle(vcl::bsSolid);
  return bitmap;
}

}  // namespace demo
