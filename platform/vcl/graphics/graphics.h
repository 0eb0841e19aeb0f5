#pragma once
// The class library's graphics objects on the GDI layer of gdi.h.
//  - TFont, TPen and TBrush hold their attributes and make a GDI handle on demand; any change frees the handle
//    and fires OnChange. TFont is published in the class library's order (Charset, Color, Height, Name, Pitch,
//    Size not stored, Style); Height = -MulDiv(Size, 96, 72), so 8 pt is -11 and |Height| is the em.
//  - TCanvas draws on a DC. A free-standing TCanvas has no DC of its own: set Handle to attach it to another
//    canvas's DC (its pen, brush and font are selected there, and detaching puts back what the DC had before);
//    drawing without a handle raises EInvalidOperation "Canvas does not allow drawing". Classes that own a DC
//    (a bitmap's canvas, a control's canvas) override CreateHandle. Each drawing call selects the objects that
//    changed since the last one; text is drawn opaque on the brush colour when the brush is bsSolid, and
//    transparent otherwise.
//  - TBitmap owns a 32-bit surface (white when created or grown). Transparent bitmaps leave out their key
//    colour: the bottom-left pixel (tmAuto) or TransparentColor (tmFixed). LoadFromStream reads BMP files
//    (checked, see bmp.h), SaveToStream writes 24-bit BMP, or 4-bit when PixelFormat is pf4bit.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes/persistent.h"
#include "vcl/classes/timer.h"
#include "vcl/graphics/color.h"
#include "vcl/graphics/gdi.h"
#include "vcl/graphics/types.h"
#include "vcl/rtl/set.h"

namespace vcl {

class TStream;

// MulDiv of Windows: a * b / c rounded half away from zero, -1 when c is 0.
int MulDiv(int a, int b, int c);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
VCL_ENUM(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
enum TFontPitch { fpDefault, fpVariable, fpFixed };
VCL_ENUM(TFontPitch, "fpDefault", "fpVariable", "fpFixed")
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
VCL_ENUM(TPenStyle, "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame")
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
VCL_ENUM(TPenMode, "pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
         "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor")
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
VCL_ENUM(TBrushStyle, "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
         "bsDiagCross")
enum TTransparentMode { tmAuto, tmFixed };
VCL_ENUM(TTransparentMode, "tmAuto", "tmFixed")
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
VCL_ENUM(TPixelFormat, "pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit", "pf32bit", "pfCustom")

class TGraphicsObject : public TPersistent {
  VCL_CLASS(TGraphicsObject, TPersistent)
 public:
  TGraphicsObject() = default;
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};

class TFont : public TGraphicsObject {
  VCL_CLASS(TFont, TGraphicsObject)
 public:
  // "MS Sans Serif", 8 pt (Height -11), clWindowText, DEFAULT_CHARSET, no style, fpDefault.
  TFont();
  ~TFont() override;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  int Height() const { return height_; }
  void SetHeight(int height);
  int Size() const;  // -MulDiv(Height, 72, PixelsPerInch)
  void SetSize(int size);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  int PixelsPerInch() const { return 96; }
  // The baseline's angle in tenths of a degree, anticlockwise (text drawn turned about its reference point).
  // Not a stored property.
  int Orientation() const { return orientation_; }
  void SetOrientation(int orientation);

  // A font handle for these attributes, made on first use and kept until the next change.
  HFONT Handle();
  void Assign(TPersistent* source) override;

  static void Published(TPropList& list);

 protected:
  void Changed() override;

 private:
  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TFontStyles style_;
  TColor color_ = clWindowText;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  int orientation_ = 0;
  HFONT handle_ = nullptr;
};

class TPen : public TGraphicsObject {
  VCL_CLASS(TPen, TGraphicsObject)
 public:
  TPen() = default;  // clBlack, psSolid, width 1, pmCopy
  ~TPen() override;

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  int Width() const { return width_; }
  void SetWidth(int width);  // values below 1 count as 1
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode mode);

  HPEN Handle();
  void Assign(TPersistent* source) override;

  static void Published(TPropList& list);

 protected:
  void Changed() override;

 private:
  TColor color_ = clBlack;
  TPenStyle style_ = psSolid;
  int width_ = 1;
  TPenMode mode_ = pmCopy;
  HPEN handle_ = nullptr;
};

class TBitmap;

class TBrush : public TGraphicsObject {
  VCL_CLASS(TBrush, TGraphicsObject)
 public:
  TBrush() = default;  // clWhite, bsSolid
  ~TBrush() override;

  TColor Color() const { return color_; }
  void SetColor(TColor color);  // also turns a bsClear brush solid, as the class library does
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  // A pattern bitmap (not owned; copied into the handle when it is made); nil for none.
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* bitmap);

  HBRUSH Handle();
  void Assign(TPersistent* source) override;

  static void Published(TPropList& list);

 protected:
  void Changed() override;

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
  HBRUSH handle_ = nullptr;
};

class TGraphic;

class TCanvas : public TPersistent {
  VCL_CLASS(TCanvas, TPersistent)
 public:
  TCanvas();
  // NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
  ~TCanvas() override;

  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  TPen* Pen() const { return pen_.get(); }
  void SetPen(TPen* pen) { pen_->Assign(pen); }
  TBrush* Brush() const { return brush_.get(); }
  void SetBrush(TBrush* brush) { brush_->Assign(brush); }

  // The DC, made through CreateHandle when there is none (raises for a canvas that cannot make one), with the
  // canvas's pen, brush and font selected into it.
  HDC Handle();
  // Attaches to `dc` (nullptr detaches). The objects the DC had selected come back on detaching.
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return handle_ != nullptr; }

  // Puts back the DC's own objects; the next drawing call selects the canvas's again.
  void Refresh() { Deselect(); }

  void Lock() { ++lock_count_; }
  void Unlock() {
    if (lock_count_ > 0) --lock_count_;
  }
  int LockCount() const { return lock_count_; }
  bool TryLock() {
    Lock();
    return true;
  }

  // The clip box in logical coordinates.
  TRect ClipRect();
  TPoint PenPos();
  void SetPenPos(TPoint p) { MoveTo(p.x, p.y); }

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint>& points);
  void Polygon(const std::vector<TPoint>& points);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);  // in the brush colour, as the class library does
  void TextOut(int x, int y, const std::string& text);
  // Text clipped to the rectangle, at (x, y).
  void TextRect(const TRect& r, int x, int y, const std::string& text);
  TSize TextExtent(const std::string& text);
  int TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int TextHeight(const std::string& text) { return TextExtent(text).cy; }
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& src);
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  // Makes a DC for a canvas that owns one; the base raises EInvalidOperation "Canvas does not allow drawing".
  virtual void CreateHandle();
  virtual void Changing();
  virtual void Changed();
  // Selects the pen, brush and font that changed since the last drawing call (all of them after attaching).
  void RequireState(bool pen, bool brush, bool font);

 private:
  void Deselect();
  void ObjectChanged(TObject* sender);

  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  HDC handle_ = nullptr;
  HGDIOBJ old_pen_ = nullptr, old_brush_ = nullptr, old_font_ = nullptr;
  bool pen_valid_ = false, brush_valid_ = false, font_valid_ = false;
  int lock_count_ = 0;
};

// An image that can draw itself on a canvas.
class TGraphic : public TPersistent {
  VCL_CLASS(TGraphic, TPersistent)
 public:
  TGraphic() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);

  virtual void LoadFromStream(TStream* stream) = 0;
  virtual void SaveToStream(TStream* stream) = 0;
  void LoadFromFile(const std::string& file_name);
  void SaveToFile(const std::string& file_name);

  // Draws the whole image stretched into `r` of the canvas (TCanvas::Draw and StretchDraw call it).
  virtual void Draw(TCanvas* canvas, const TRect& r) = 0;

  TNotifyEvent OnChange;

 protected:
  virtual void Changed();

 private:
  bool transparent_ = false;
};

class TBitmapCanvas;

class TBitmap : public TGraphic {
  VCL_CLASS(TBitmap, TGraphic)
 public:
  TBitmap();
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  // Keeps the overlapping pixels; new ones are white. Raises EOutOfResources beyond kMaxImageSide
  // (32767) pixels a side.
  void SetSize(int width, int height);

  TCanvas* Canvas();
  HBITMAP Handle();  // nullptr while empty
  // A monochrome mask for the transparent colour: white where the image has it, black elsewhere. Made anew
  // after each change; owned by the bitmap.
  HBITMAP MaskHandle();

  TPixelFormat PixelFormat() const { return pixel_format_; }
  void SetPixelFormat(TPixelFormat format) { pixel_format_ = format; }
  bool Monochrome() const { return pixel_format_ == pf1bit; }
  TTransparentMode TransparentMode() const { return transparent_mode_; }
  void SetTransparentMode(TTransparentMode mode);
  // tmAuto: the bottom-left pixel (clDefault while empty); tmFixed: what was set.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color);  // also switches to tmFixed

  // Reads a BMP file (see bmp.h); on a refusal the bitmap is left as it was.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void SaveToPNG(const std::string& path);
  void Assign(TPersistent* source) override;
  void Draw(TCanvas* canvas, const TRect& r) override;

  // The pixels: ARGB32, opaque. nullptr while empty.
  cairo_surface_t* Surface() const { return surface_; }
  COLORREF PixelAt(int x, int y) const;  // CLR_INVALID outside

 protected:
  void Changed() override;

 private:
  friend class TBitmapCanvas;
  void FreeMask();

  int width_ = 0;
  int height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  HBITMAP handle_ = nullptr;
  HBITMAP mask_ = nullptr;
  std::unique_ptr<TBitmapCanvas> canvas_;
  TPixelFormat pixel_format_ = pfDevice;
  TTransparentMode transparent_mode_ = tmAuto;
  TColor transparent_color_ = clDefault;
};

// The canvas of a bitmap: a memory DC with the bitmap selected.
class TBitmapCanvas : public TCanvas {
  VCL_CLASS(TBitmapCanvas, TCanvas)
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  // NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
  ~TBitmapCanvas() override;
  // Drops the DC (before the bitmap's surface changes); the next drawing call makes a new one.
  void FreeContext();

 protected:
  void CreateHandle() override;

 private:
  TBitmap* bitmap_;
  HDC dc_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
};

}  // namespace vcl
