// JPEG images (libjpeg): what the program writes when a chart is exported as a picture.
//
// TJPEGImage holds its picture as a bitmap; Assign(TBitmap) takes a copy of the pixels. SaveToStream encodes with
// CompressionQuality (1-100, default 90) as a baseline JPEG (ProgressiveEncoding false), 24-bit colour or 8-bit
// grey (Grayscale), with the slow exact DCT (Performance jpBestQuality). LoadFromStream decodes any JPEG libjpeg
// reads; a stream that is not one, or a picture beyond a bitmap's limits (kMaxImageSide, 32767 pixels a side, and
// 2^26 pixels, checked from the frame header before decoding), raises EInvalidGraphic "JPEG error #N: <text>" and
// leaves the image as it was. PixelFormat, Scale and Smoothing only matter to showing a decoded picture and are kept
// as settings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/graphics/bmp.h"
#include "vcl/graphics/graphics.h"

namespace vcl {

enum TJPEGPixelFormat { jf24Bit, jf8Bit };
enum TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

class TJPEGImage : public TGraphic {
  VCL_CLASS(TJPEGImage, TGraphic)
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  int Width() const override;
  int Height() const override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;

  // Values outside 1-100 are brought into it.
  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int value);
  bool ProgressiveEncoding() const { return progressive_; }
  void SetProgressiveEncoding(bool value) { progressive_ = value; }
  bool Grayscale() const { return grayscale_; }
  void SetGrayscale(bool value) { grayscale_ = value; }
  TJPEGPixelFormat PixelFormat() const { return pixel_format_; }
  void SetPixelFormat(TJPEGPixelFormat value) { pixel_format_ = value; }
  TJPEGPerformance Performance() const { return performance_; }
  void SetPerformance(TJPEGPerformance value) { performance_ = value; }
  TJPEGScale Scale() const { return scale_; }
  void SetScale(TJPEGScale value) { scale_ = value; }
  bool Smoothing() const { return smoothing_; }
  void SetSmoothing(bool value) { smoothing_ = value; }

  // From a TBitmap (its pixels) or another TJPEGImage (pixels and settings).
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream* stream) override;
  // Raises EInvalidGraphic "Cannot save an empty JPEG image" while empty.
  void SaveToStream(TStream* stream) override;
  void Draw(TCanvas* canvas, const TRect& r) override;

  // The picture as a bitmap (decoded, or as assigned).
  TBitmap* Bitmap() const { return bitmap_.get(); }

 private:
  std::unique_ptr<TBitmap> bitmap_;
  int quality_ = 90;
  bool progressive_ = false;
  bool grayscale_ = false;
  TJPEGPixelFormat pixel_format_ = jf24Bit;
  TJPEGPerformance performance_ = jpBestQuality;
  TJPEGScale scale_ = jsFullSize;
  bool smoothing_ = true;
};

// Encodes an image surface (ARGB32 or RGB24; alpha is ignored) as JPEG.
std::vector<uint8_t> EncodeJpeg(cairo_surface_t* surface, int quality, bool progressive, bool grayscale,
                                bool best_quality);

}  // namespace vcl
