#include "vcl/graphics/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vcl/classes/streams.h"

// libjpeg after our headers: it wants <cstdio> first and defines a few plain names.
#include <jpeglib.h>
#include <jerror.h>

namespace vcl {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the call that
// started the work, where the objects are released and the error raised as ours. Nothing with a destructor
// lives between the setjmp and the calls that may jump.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf back;
  char text[JMSG_LENGTH_MAX];
  int code;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->code = err->base.msg_code;
  // libjpeg's own limit (65500) lies above a bitmap's: a picture too big is too big for the bitmap, by its limit.
  if (err->base.msg_code == JERR_IMAGE_TOO_BIG) err->base.msg_parm.i[0] = kMaxImageSide;
  err->base.format_message(cinfo, err->text);
  longjmp(err->back, 1);
}

void Quiet(j_common_ptr, int) {}

[[noreturn]] void Raise(const ErrorManager& err) {
  throw EInvalidGraphic("JPEG error #" + std::to_string(err.code) + ": " + err.text);
}

// The encoder's work, without C++ objects (see ErrorManager). Returns false after an error.
bool Encode(ErrorManager* err, cairo_surface_t* surface, int quality, bool progressive, bool grayscale,
            bool best_quality, unsigned char** out, unsigned long* out_size, JSAMPLE* row) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->base);
  err->base.error_exit = ErrorExit;
  if (setjmp(err->back)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, out_size);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, quality, TRUE);  // TRUE: baseline quantisation tables (8-bit), readable everywhere
  cinfo.dct_method = best_quality ? JDCT_ISLOW : JDCT_IFAST;
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  while (cinfo.next_scanline < cinfo.image_height) {
    const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(cinfo.next_scanline) * stride);
    for (int x = 0; x < w; ++x) {
      row[3 * static_cast<ptrdiff_t>(x)] = static_cast<JSAMPLE>((src[x] >> 16) & 0xFF);
      row[3 * static_cast<ptrdiff_t>(x) + 1] = static_cast<JSAMPLE>((src[x] >> 8) & 0xFF);
      row[3 * static_cast<ptrdiff_t>(x) + 2] = static_cast<JSAMPLE>(src[x] & 0xFF);
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The decoder's work into a malloc'd RGB buffer, without C++ objects. Returns false after an error.
bool Decode(ErrorManager* err, const unsigned char* bytes, unsigned long size, int* width, int* height,
            unsigned char** pixels) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->base);
  err->base.error_exit = ErrorExit;
  err->base.emit_message = Quiet;  // warnings (a damaged but readable file) are not errors
  *pixels = nullptr;
  if (setjmp(err->back)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(*pixels);
    *pixels = nullptr;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes, size);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  // The limits a bitmap has, per side and in pixels: a few bytes of header can claim a picture of gigabytes
  // (a progressive one keeps every coefficient of it), so a claim beyond them is refused before anything is
  // allocated.
  if (cinfo.image_width > kMaxImageSide || cinfo.image_height > kMaxImageSide) {
    err->base.msg_code = JERR_IMAGE_TOO_BIG;
    err->base.msg_parm.i[0] = kMaxImageSide;
    ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  if (int64_t{cinfo.image_width} * cinfo.image_height > kBmpMaxPixels) {
    err->code = JERR_IMAGE_TOO_BIG;
    std::snprintf(err->text, sizeof err->text, "Image of %u x %u pixels is larger than %lld pixels", cinfo.image_width,
                  cinfo.image_height, static_cast<long long>(kBmpMaxPixels));
    longjmp(err->back, 1);
  }
  // Within those, the decoder's whole-image buffers (coefficients of every component) stay bounded too.
  cinfo.mem->max_memory_to_use = static_cast<long>(kBmpMaxPixels) * 8;
  jpeg_start_decompress(&cinfo);
  size_t row_bytes = static_cast<size_t>(cinfo.output_width) * 3;
  *pixels = static_cast<unsigned char*>(std::malloc(row_bytes * cinfo.output_height));
  if (!*pixels) {
    err->base.msg_code = JERR_OUT_OF_MEMORY;
    err->base.msg_parm.i[0] = 0;
    ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {*pixels + row_bytes * cinfo.output_scanline};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(cairo_surface_t* surface, int quality, bool progressive, bool grayscale,
                                bool best_quality) {
  cairo_surface_flush(surface);
  ErrorManager err{};
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  std::vector<JSAMPLE> row(static_cast<size_t>(cairo_image_surface_get_width(surface)) * 3 + 3);
  bool ok = Encode(&err, surface, quality, progressive, grayscale, best_quality, &out, &out_size, row.data());
  std::vector<uint8_t> bytes;
  if (ok) bytes.assign(out, out + out_size);
  std::free(out);
  if (!ok) Raise(err);
  return bytes;
}

TJPEGImage::TJPEGImage() : bitmap_(std::make_unique<TBitmap>()) {
  bitmap_->SetPixelFormat(pf24bit);
}
TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const {
  return bitmap_->Width();
}
int TJPEGImage::Height() const {
  return bitmap_->Height();
}
void TJPEGImage::SetWidth(int width) {
  bitmap_->SetWidth(width);
  Changed();
}
void TJPEGImage::SetHeight(int height) {
  bitmap_->SetHeight(height);
  Changed();
}

void TJPEGImage::SetCompressionQuality(int value) {
  quality_ = value < 1 ? 1 : value > 100 ? 100 : value;
}

void TJPEGImage::Assign(TPersistent* source) {
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    if (j == this) return;
    bitmap_->Assign(j->bitmap_.get());
    quality_ = j->quality_;
    progressive_ = j->progressive_;
    grayscale_ = j->grayscale_;
    pixel_format_ = j->pixel_format_;
    performance_ = j->performance_;
    scale_ = j->scale_;
    smoothing_ = j->smoothing_;
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    bitmap_->Assign(b);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::LoadFromStream(TStream* stream) {
  int64_t size = stream->Size() - stream->Position();
  if (size <= 0 || size > (int64_t{1} << 31)) throw EInvalidGraphic("JPEG image is not valid");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream->ReadBuffer(data.data(), size);
  ErrorManager err{};
  int w = 0, h = 0;
  unsigned char* rgb = nullptr;
  if (!Decode(&err, data.data(), static_cast<unsigned long>(data.size()), &w, &h, &rgb)) Raise(err);
  auto fresh = std::make_unique<TBitmap>();
  fresh->SetPixelFormat(pf24bit);
  try {
    fresh->SetSize(w, h);
  } catch (...) {
    std::free(rgb);
    throw;
  }
  cairo_surface_t* s = fresh->Surface();
  if (s) {
    cairo_surface_flush(s);
    unsigned char* px = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * stride);
      const unsigned char* src = rgb + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; ++x)
        dst[x] = 0xFF000000u | (uint32_t{src[3 * static_cast<ptrdiff_t>(x)]} << 16) |
                 (uint32_t{src[3 * static_cast<ptrdiff_t>(x) + 1]} << 8) | src[3 * static_cast<ptrdiff_t>(x) + 2];
    }
    cairo_surface_mark_dirty(s);
  }
  std::free(rgb);
  bitmap_ = std::move(fresh);
  Changed();
}

void TJPEGImage::SaveToStream(TStream* stream) {
  if (Empty() || !bitmap_->Surface()) throw EInvalidGraphic("Cannot save an empty JPEG image");
  std::vector<uint8_t> bytes =
      EncodeJpeg(bitmap_->Surface(), quality_, progressive_, grayscale_, performance_ == jpBestQuality);
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r) {
  if (!Empty()) bitmap_->Draw(canvas, r);
}

}  // namespace vcl
