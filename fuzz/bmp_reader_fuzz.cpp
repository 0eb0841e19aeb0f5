// Feeds arbitrary bytes to the BMP reader. A refusal must be EInvalidGraphic; an accepted image must have the
// pixels its size promises. Anything else (a crash, a sanitizer report, another exception) is a finding.
#include <cstdint>
#include <cstdlib>

#include "vcl/graphics/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    vcl::BmpImage img = vcl::ReadBmp(data, size);
    if (img.Width <= 0 || img.Height <= 0 ||
        img.Pixels.size() != static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height))
      std::abort();
    for (uint32_t p : img.Pixels)
      if (p > 0xFFFFFF) std::abort();
  } catch (const vcl::EInvalidGraphic&) {
  }
  return 0;
}
