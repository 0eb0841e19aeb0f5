// Feeds arbitrary bytes to the BMP reader, and what it accepts to TBitmap::LoadFromStream. A refusal must be
// EInvalidGraphic; an accepted image must have the pixels its size promises and make a bitmap of that size (the
// reader's limits are the bitmap's). Anything else (a crash, a sanitizer report, another exception) is a finding.
#include <cstdint>
#include <cstdlib>

#include "vcl/classes/streams.h"
#include "vcl/graphics/bmp.h"
#include "vcl/graphics/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vcl::BmpImage img;
  try {
    img = vcl::ReadBmp(data, size);
  } catch (const vcl::EInvalidGraphic&) {
    return 0;
  }
  if (img.Width <= 0 || img.Height <= 0 ||
      img.Pixels.size() != static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height))
    std::abort();
  for (uint32_t p : img.Pixels)
    if (p > 0xFFFFFF) std::abort();
  vcl::TMemoryStream m;
  m.WriteBuffer(data, static_cast<int64_t>(size));
  m.SetPosition(0);
  vcl::TBitmap bitmap;
  bitmap.LoadFromStream(&m);
  if (bitmap.Width() != img.Width || bitmap.Height() != img.Height) std::abort();
  return 0;
}
