// Feeds arbitrary bytes to TJPEGImage::LoadFromStream (the picture loader's reader of .jpg files). A refusal must
// be EInvalidGraphic; an accepted picture must be within a bitmap's limits. The run's memory limit makes a small
// file that costs a lot of memory a finding too, as are a crash, a sanitizer report and another exception.
#include <cstdint>
#include <cstdlib>

#include "vcl/classes/streams.h"
#include "vcl/graphics/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vcl::TMemoryStream m;
  m.WriteBuffer(data, static_cast<int64_t>(size));
  m.SetPosition(0);
  vcl::TJPEGImage jpeg;
  try {
    jpeg.LoadFromStream(&m);
    if (jpeg.Width() <= 0 || jpeg.Height() <= 0 || int64_t{jpeg.Width()} * jpeg.Height() > vcl::kBmpMaxPixels)
      std::abort();
  } catch (const vcl::EInvalidGraphic&) {
  }
  return 0;
}
