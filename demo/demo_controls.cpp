/*
 * Paints the splash picture in memory as a stack of coloured bands with a title and a hint line
 * centred over it, and hands the bitmap to the caller.
 */
#include "demo/demo_controls.h"

#include <memory>

namespace demo {

// ---- splash ----

std::unique_ptr<vcl::TBitmap> SplashPicture() {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetSize(360, 160);
  vcl::TCanvas* canvas = bitmap->Canvas();
  vcl::TRect bounds(0, 0, bitmap->Width(), bitmap->Height());
  const int bands = 32;
  for (int i = 0; i < bands; ++i) {
    // The middle channel falls from 192 in band 0 to 99 in band 31.
    int shade = 0xC0 - i * 3;
    canvas->Brush()->SetColor(vcl::TColor(0x00FF0000 | (shade << 8) | (shade / 2)));
    // Multiplying before dividing leaves no gaps: 160 rows in 32 bands give 5 rows each, so band 1
    // covers rows 5 to 10.
    canvas->FillRect(vcl::TRect(bounds.left, bounds.top + bounds.Height() * i / bands, bounds.right,
                                bounds.top + bounds.Height() * (i + 1) / bands));
  }
  canvas->Brush()->SetStyle(vcl::bsClear);
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(20);
  canvas->Font()->SetStyle({vcl::fsBold});
  canvas->Font()->SetColor(vcl::clWhite);
  std::string title = "QuorinCube Pro VCL";
  canvas->TextOut((bounds.Width() - canvas->TextWidth(title)) / 2, 40, title);
  canvas->Font()->SetSize(11);
  canvas->Font()->SetStyle({});
  std::string line = "Demo - open a table from the File menu";
  canvas->TextOut((bounds.Width() - canvas->TextWidth(line)) / 2, 95, line);
  canvas->Brush()->SetStyle(vcl::bsSolid);
  return bitmap;
}

}  // namespace demo
