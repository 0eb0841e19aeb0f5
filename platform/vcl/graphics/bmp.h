#pragma once
// BMP files, read and written without any library.
// The reader takes BI_RGB at 1, 4, 8, 24 and 32 bits and BI_BITFIELDS at 16 and 32 bits, bottom-up and
// top-down, with the info header sizes Windows writes (40, 52, 56, 108, 124; 12 for the old core header).
// The file is untrusted: every header field is checked against the others and against the bytes that are
// there (offsets, palette size, row stride, image size), sizes are limited before anything is allocated, and a
// palette index beyond the palette is refused. A refusal raises EInvalidGraphic "Bitmap image is not valid"
// followed by the reason, and reads nothing out of bounds.
// The writer writes 24-bit files, or 4-bit ones over the image's own colours (at most 16), bottom-up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vcl/rtl/exceptions.h"

namespace vcl {

VCL_EXCEPTION_CLASS(EInvalidGraphic, Exception);

struct BmpImage {
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 24;         // as read
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, rows top-down
};

// The one limit of a picture's side, shared by the readers (BMP, JPEG), TBitmap and the surfaces under them: a
// cairo image surface holds at most 32767 pixels a side, so a reader that let 32768 through would hand the bitmap a
// picture it cannot make. The readers check it from the header, before decoding anything.
constexpr int kMaxImageSide = 32767;
constexpr int64_t kBmpMaxPixels = int64_t{1} << 26;

BmpImage ReadBmp(const uint8_t* data, size_t size);
// REQUIRES: bits_per_pixel is 4 or 24; at most 16 colours for 4 (raises EInvalidGraphic otherwise).
std::vector<uint8_t> WriteBmp(const BmpImage& image, int bits_per_pixel);

}  // namespace vcl
