// Feeds arbitrary bytes to TJPEGImage::LoadFromStream (the picture loader's reader of .jpg files). A refusal must
// be EInvalidGraphic; an accepted picture must be within a bitmap's limits. The run's memory limit makes a small
// file that costs a lot of memory a finding too, as are a crash, a sanitizer report and another exception.
//
// A picture the reader rightly decodes may still declare tens of millions of pixels in a few bytes (libjpeg fills
// what a truncated scan leaves out): under the sanitizers a progressive one of 6673 x 7709 took seconds, and more
// on a busy machine, which the fuzzer's time limit took for a hang. Decoding such a picture is no new path, only a
// longer one, so inputs that declare more than kFuzzMaxPixels are left out; those beyond the reader's own limits
// still go through, since refusing them is a path of its own and costs nothing.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vcl/classes/streams.h"
#include "vcl/graphics/jpeg.h"

// libjpeg after our headers: it wants <cstdio> first.
#include <jpeglib.h>

namespace {

constexpr int64_t kFuzzMaxPixels = int64_t{1} << 22;
static_assert(kFuzzMaxPixels < vcl::kBmpMaxPixels, "the fuzz bound lies below the reader's own limit");

struct HeaderError {
  jpeg_error_mgr base;
  jmp_buf back;
};

void header_error_exit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<HeaderError*>(cinfo->err)->back, 1);
}
void quiet(j_common_ptr, int) {}

// The width and height the frame header declares, or 0 x 0 when libjpeg finds none. Nothing with a destructor
// lives between the setjmp and the calls that may jump.
void declared_size(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  jpeg_decompress_struct cinfo;
  HeaderError err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = header_error_exit;
  err.base.emit_message = quiet;
  *width = *height = 0;
  if (setjmp(err.back)) {
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    *width = cinfo.image_width;
    *height = cinfo.image_height;
  }
  jpeg_destroy_decompress(&cinfo);
}

// A picture within the reader's limits that is too large to decode within the fuzzer's time limit.
bool too_slow_to_decode(const uint8_t* data, size_t size) {
  int64_t w, h;
  declared_size(data, size, &w, &h);
  const bool within_reader_limits = w <= vcl::kMaxImageSide && h <= vcl::kMaxImageSide && w * h <= vcl::kBmpMaxPixels;
  return within_reader_limits && w * h > kFuzzMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (too_slow_to_decode(data, size)) return 0;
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
