/*
 * Carries drawing calls from canvas methods down to a GDI device context, and keeps bitmap pixels
 * in a cairo surface. Setters on a canvas's font, pen or brush report through OnChange to the
 * canvas, which clears a validity flag; RequireState later selects whatever is stale before the
 * next drawing call. A bitmap's canvas draws through a memory DC made from the bitmap, and its
 * change event leads back to the bitmap, which then drops its cached mask. Teardown goes from user
 * to used: canvas DC first, then the GDI bitmap, then the surface.
 */
#include "vcl/graphics/graphics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vcl/classes/file_replace.h"
#include "vcl/classes/streams.h"
#include "vcl/graphics/bmp.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/gdi_internal.h"

namespace vcl {

// With 8 pt at 96 per inch, 8 * 96 = 768, and 768 / 72 gives 10 with 48 left over; twice 48
// reaches 72, so the result is 11.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // Widening before the multiplication keeps the product of two ints from overflowing.
  int64_t product = int64_t{a} * b;
  // C++ division truncates toward zero, so the quotient can be 0 for a negative result. The
  // rounding step below therefore takes its direction from the signs of product and c, not from
  // the quotient.
  int64_t quotient = product / c, rest = product % c;
  // Half away from zero.
  if (2 * std::llabs(rest) >= std::llabs(int64_t{c})) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(quotient);
}

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// ---- TFont ---------------------------------------------------------------------------------------------------

TFont::TFont() = default;
TFont::~TFont() {
  if (handle_) DeleteObject(handle_);
}

// The stale handle goes before the event fires, so a handler that calls Handle() gets one built
// from the new attributes.
void TFont::Changed() {
  if (handle_) {
    DeleteObject(handle_);
    handle_ = nullptr;
  }
  TGraphicsObject::Changed();
}

// An empty name is ignored, so the font keeps its last usable name and no event fires.
void TFont::SetName(const std::string& name) {
  if (name.empty() || name == name_) return;
  name_ = name;
  Changed();
}
void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}
// The inverse of SetSize: height -11 gives -792 / 96, which rounds to -8, and so size 8. A
// positive height comes out as a negative size.
int TFont::Size() const {
  return -MulDiv(height_, 72, PixelsPerInch());
}
void TFont::SetSize(int size) {
  SetHeight(-MulDiv(size, PixelsPerInch(), 72));
}
void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}
// Only the base notification runs here, which keeps the handle. The canvas still marks its font
// stale and sets the text colour on the next call that needs the font.
void TFont::SetColor(TColor color) {
  if (color.value == color_.value) return;
  color_ = color;
  // The colour is not part of the handle, only of the canvas's text colour.
  TGraphicsObject::Changed();
}
void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}
void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetOrientation(int orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  Changed();
}

HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONT log_font;
    log_font.lfHeight = height_;
    log_font.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    log_font.lfItalic = style_.Contains(fsItalic);
    log_font.lfUnderline = style_.Contains(fsUnderline);
    log_font.lfStrikeOut = style_.Contains(fsStrikeOut);
    log_font.lfCharSet = charset_;
    log_font.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    log_font.lfFaceName = name_;
    // Escapement turns the line of text and orientation turns its characters; equal values keep
    // the characters upright on the turned baseline.
    log_font.lfEscapement = log_font.lfOrientation = orientation_;
    handle_ = CreateFontIndirect(&log_font);
  }
  return handle_;
}

// Fields are copied directly rather than through the setters, so listeners get one event instead
// of up to seven. The handle and OnChange stay with each font, which keeps a canvas's font wired
// to its canvas.
void TFont::Assign(TPersistent* source) {
  if (auto* font = dynamic_cast<TFont*>(source)) {
    if (font == this) return;
    name_ = font->name_;
    height_ = font->height_;
    style_ = font->style_;
    color_ = font->color_;
    charset_ = font->charset_;
    pitch_ = font->pitch_;
    orientation_ = font->orientation_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TFont::Published(TPropList& p) {
  p.Add<TFont>("Charset", &TFont::Charset, &TFont::SetCharset);
  p.Add<TFont>("Color", &TFont::Color, &TFont::SetColor);
  p.Add<TFont>("Height", &TFont::Height, &TFont::SetHeight);
  p.Add<TFont>("Name", &TFont::Name, &TFont::SetName);
  p.Add<TFont>("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
  // Size is computed from Height, so storing Height alone is enough to restore it.
  p.Add<TFont>("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  p.Add<TFont>("Style", &TFont::Style, &TFont::SetStyle);
}

// ---- TPen ----------------------------------------------------------------------------------------------------

TPen::~TPen() {
  if (handle_) DeleteObject(handle_);
}

void TPen::Changed() {
  if (handle_) {
    DeleteObject(handle_);
    handle_ = nullptr;
  }
  TGraphicsObject::Changed();
}

void TPen::SetColor(TColor color) {
  if (color.value == color_.value) return;
  color_ = color;
  Changed();
}
void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}
// Clamping comes before the comparison, so setting width 0 on a pen of width 1 is no change and
// fires nothing.
void TPen::SetWidth(int width) {
  width = std::max(width, 1);
  if (width == width_) return;
  width_ = width;
  Changed();
}
// The mode is not part of the GDI pen; RequireState applies it with SetROP2. The notification is
// what makes an attached canvas do so.
void TPen::SetMode(TPenMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Changed();
}

HPEN TPen::Handle() {
  if (!handle_) {
    // Indexed by TPenStyle, so the order must match the enum: psClear is 5 and picks PS_NULL.
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    handle_ = CreatePen(styles[style_], width_, static_cast<COLORREF>(ColorToRGB(color_)));
  }
  return handle_;
}

void TPen::Assign(TPersistent* source) {
  if (auto* pen = dynamic_cast<TPen*>(source)) {
    if (pen == this) return;
    color_ = pen->color_;
    style_ = pen->style_;
    width_ = pen->width_;
    mode_ = pen->mode_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TPen::Published(TPropList& p) {
  p.Add<TPen>("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
  p.Add<TPen>("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
  p.Add<TPen>("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
  p.Add<TPen>("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

// ---- TBrush --------------------------------------------------------------------------------------------------

TBrush::~TBrush() {
  if (handle_) DeleteObject(handle_);
}

void TBrush::Changed() {
  if (handle_) {
    DeleteObject(handle_);
    handle_ = nullptr;
  }
  TGraphicsObject::Changed();
}

// Setting the colour a bsClear brush already has still counts as a change, because the brush has
// to become solid.
void TBrush::SetColor(TColor color) {
  if (color.value == color_.value && style_ != bsClear) return;
  color_ = color;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}
// There is no equality check, so passing the same bitmap again rebuilds the pattern. That matters
// after the bitmap's pixels change, since the brush does not listen to it. The bitmap must stay
// alive while it is set here, because Handle() reads it.
void TBrush::SetBitmap(TBitmap* bitmap) {
  bitmap_ = bitmap;
  Changed();
}

HBRUSH TBrush::Handle() {
  if (!handle_) {
    COLORREF rgb = static_cast<COLORREF>(ColorToRGB(color_));
    // A non-empty pattern bitmap wins over style and colour. Hatch styles are turned into GDI
    // hatch numbers by subtracting bsHorizontal, so bsCross (6) becomes 4, which is HS_CROSS; the
    // enum order must stay in step with the HS_ constants.
    if (bitmap_ && !bitmap_->Empty())
      handle_ = CreatePatternBrush(bitmap_->Handle());
    else if (style_ == bsClear)
      handle_ = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    else if (style_ == bsSolid)
      handle_ = CreateSolidBrush(rgb);
    else
      handle_ = CreateHatchBrush(static_cast<int>(style_) - bsHorizontal, rgb);
  }
  return handle_;
}

void TBrush::Assign(TPersistent* source) {
  if (auto* brush = dynamic_cast<TBrush*>(source)) {
    if (brush == this) return;
    color_ = brush->color_;
    style_ = brush->style_;
    // Only the pointer is copied, so both brushes then refer to the same bitmap.
    bitmap_ = brush->bitmap_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TBrush::Published(TPropList& p) {
  p.Add<TBrush>("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
  p.Add<TBrush>("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

// ---- TCanvas -------------------------------------------------------------------------------------------------

TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  // These handlers are how the canvas learns that an attribute changed. Replacing OnChange on one
  // of its objects would leave the old pen, brush or font in use on the DC.
  font_->OnChange = TNotifyEvent(this, &TCanvas::ObjectChanged);
  pen_->OnChange = TNotifyEvent(this, &TCanvas::ObjectChanged);
  brush_->OnChange = TNotifyEvent(this, &TCanvas::ObjectChanged);
}

// NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
TCanvas::~TCanvas() {
  // Detaching runs while the font, pen and brush still exist, so the DC has its own objects back
  // before theirs are deleted. The DC itself is not deleted here.
  SetHandle(nullptr);
}

// Only a flag is cleared, so several attribute changes in a row cost one selection at the next
// drawing call.
void TCanvas::ObjectChanged(TObject* sender) {
  if (sender == font_.get())
    font_valid_ = false;
  else if (sender == pen_.get())
    pen_valid_ = false;
  else if (sender == brush_.get())
    brush_valid_ = false;
}

void TCanvas::CreateHandle() {
  throw EInvalidOperation("Canvas does not allow drawing");
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

HDC TCanvas::Handle() {
  // As in the class library, whoever takes the handle gets the canvas's pen, brush and font selected.
  RequireState(true, true, true);
  return handle_;
}

void TCanvas::Deselect() {
  if (!handle_) return;
  // Put back what the DC had before this canvas selected its own objects.
  if (old_pen_) SelectObject(handle_, old_pen_);
  if (old_brush_) SelectObject(handle_, old_brush_);
  if (old_font_) SelectObject(handle_, old_font_);
  // Empty slots let the next attachment record its own originals, and the cleared flags force
  // every object to be selected again.
  old_pen_ = old_brush_ = old_font_ = nullptr;
  pen_valid_ = brush_valid_ = font_valid_ = false;
}

// Deselect must see the old handle, so the new one is stored afterwards. The canvas does not free
// the DC it lets go of.
void TCanvas::SetHandle(HDC dc) {
  if (dc == handle_) return;
  Deselect();
  handle_ = dc;
}

// Brings the DC up to date for just the objects the caller names; the others stay stale until a
// call needs them.
void TCanvas::RequireState(bool pen, bool brush, bool font) {
  // An override of CreateHandle is expected to attach its DC through SetHandle. The second check
  // catches one that returns without doing so.
  if (!handle_) CreateHandle();
  if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
  HDC device = handle_;
  if (pen && !pen_valid_) {
    HGDIOBJ old = SelectObject(device, pen_->Handle());
    // Only the first selection after attaching returns the DC's own pen. Later ones return a pen
    // of this canvas, which must not overwrite the one to be restored.
    if (!old_pen_) old_pen_ = old;
    // TPenMode in order -> R2_*: black, white, nop, not, copy, notcopy, mergepennot, maskpennot, mergenotpen,
    // masknotpen, merge, notmerge, mask, notmask, xor, notxor.
    static const int modes[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, 4, 14,        5,
                                12,       3,        15,     2,      9,          8, R2_XORPEN, R2_NOTXORPEN};
    SetROP2(device, modes[pen_->Mode()]);
    pen_valid_ = true;
  }
  if (brush && !brush_valid_) {
    HGDIOBJ old = SelectObject(device, brush_->Handle());
    if (!old_brush_) old_brush_ = old;
    // As the class library does: only a solid brush makes text and hatch gaps opaque.
    COLORREF rgb = static_cast<COLORREF>(ColorToRGB(brush_->Color())) & 0xFFFFFF;
    bool solid = brush_->Style() == bsSolid;
    // Without a solid brush the background becomes the inverted brush colour: 0x0000FF gives
    // 0xFFFF00. The mask drops the top byte, which is not part of an RGB value.
    SetBkColor(device, solid ? rgb : (~rgb & 0xFFFFFF));
    SetBkMode(device, solid ? OPAQUE : TRANSPARENT);
    brush_valid_ = true;
  }
  if (font && !font_valid_) {
    HGDIOBJ old = SelectObject(device, font_->Handle());
    if (!old_font_) old_font_ = old;
    SetTextColor(device, static_cast<COLORREF>(ColorToRGB(font_->Color())));
    font_valid_ = true;
  }
  // Passes the colours as they were set, before ColorToRGB. The flags decide, not the parameters,
  // so a pen selected by an earlier call is still reported, and clNone stands for an object not
  // yet applied to this DC.
  SetDCRequestedColors(device, pen_valid_ ? pen_->Color() : clNone, brush_valid_ ? brush_->Color() : clNone,
                       font_valid_ ? font_->Color() : clNone);
}

TRect TCanvas::ClipRect() {
  RECT rect{};
  GetClipBox(Handle(), &rect);
  return rect;
}

TPoint TCanvas::PenPos() {
  POINT point{};
  GetCurrentPositionEx(Handle(), &point);
  return point;
}

// Moving the position alters no pixels, so no change events fire. The call with three false values
// still makes sure there is a DC.
void TCanvas::MoveTo(int x, int y) {
  RequireState(false, false, false);
  MoveToEx(handle_, x, y, nullptr);
}

// The drawing methods share this order: Changing runs before RequireState, so a pen or brush
// altered by an OnChanging handler is still used. The brush is required along with the pen because
// its background settings decide how gaps in dashed lines look.
void TCanvas::LineTo(int x, int y) {
  Changing();
  RequireState(true, true, false);
  ::LineTo(handle_, x, y);
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  Changing();
  RequireState(true, true, false);
  std::vector<POINT> pts(points.begin(), points.end());
  ::Polyline(handle_, pts.data(), static_cast<int>(pts.size()));
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  Changing();
  RequireState(true, true, false);
  std::vector<POINT> pts(points.begin(), points.end());
  ::Polygon(handle_, pts.data(), static_cast<int>(pts.size()));
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequireState(true, true, false);
  ::Rectangle(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequireState(true, true, false);
  ::Ellipse(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::FillRect(const TRect& r) {
  Changing();
  // The brush handle is passed explicitly below, but selecting it also sets the background colour
  // and mode that show between hatch lines.
  RequireState(false, true, false);
  ::FillRect(handle_, &r, brush_->Handle());
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequireState(false, true, false);
  ::FrameRect(handle_, &r, brush_->Handle());
  Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  RequireState(false, true, true);
  ::ExtTextOut(handle_, x, y, 0, nullptr, text.data(), static_cast<int>(text.size()));
  // Leaves the current position at the end of the text: 30 pixels of text drawn at x = 10 end at
  // 40.
  POINT point{x + TextWidth(text), y};
  MoveToEx(handle_, point.x, point.y, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  Changing();
  RequireState(false, true, true);
  UINT options = ETO_CLIPPED;
  // The opaque option fills the whole rectangle with the DC's background colour. For a hatched
  // brush that is the inverted colour set by RequireState. Unlike TextOut, this method leaves the
  // current position alone.
  if (brush_->Style() != bsClear) options |= ETO_OPAQUE;
  ::ExtTextOut(handle_, x, y, options, &r, text.data(), static_cast<int>(text.size()));
  Changed();
}

TSize TCanvas::TextExtent(const std::string& text) {
  RequireState(false, false, true);
  SIZE size{};
  GetTextExtentPoint32(handle_, text.data(), static_cast<int>(text.size()), &size);
  return {size.cx, size.cy};
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  // A missing or empty graphic returns before any event, so listeners are not told of a change
  // that did not happen.
  if (!graphic || graphic->Empty()) return;
  Changing();
  // Makes a canvas that cannot draw raise here, before the graphic starts its own work.
  RequireState(false, false, false);
  graphic->Draw(this, TRect(x, y, x + graphic->Width(), y + graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequireState(false, false, false);
  graphic->Draw(this, r);
  Changed();
}

// The source must not be null. Asking for its Handle() may create its DC, and differing rectangle
// sizes stretch the image.
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src) {
  Changing();
  RequireState(false, true, false);
  ::StretchBlt(handle_, dest.left, dest.top, dest.Width(), dest.Height(), source->Handle(), src.left, src.top,
               src.Width(), src.Height(), SRCCOPY);
  Changed();
}

TColor TCanvas::Pixels(int x, int y) {
  RequireState(false, false, false);
  COLORREF rgb = GetPixel(handle_, x, y);
  return rgb == CLR_INVALID ? TColor(-1) : TColor(static_cast<int32_t>(rgb));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequireState(false, false, false);
  SetPixel(handle_, x, y, static_cast<COLORREF>(ColorToRGB(color)));
  Changed();
}

// ---- TGraphic ------------------------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& file_name) {
  TFileStream stream(file_name, fmOpenRead);
  try {
    LoadFromStream(&stream);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(e.Message() + " (file " + file_name + ")");  // which picture a user's file list failed on
  }
}

void TGraphic::SaveToFile(const std::string& file_name) {
  ReplaceFileWith(file_name, [this](TStream* stream) { SaveToStream(stream); });
}

// ---- TBitmap -------------------------------------------------------------------------------------------------

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first because its DC may still have handle_ selected, and GDI does not delete
  // a bitmap that is selected in a DC.
  canvas_.reset();
  FreeMask();
  if (handle_) DeleteObject(handle_);
  if (surface_) cairo_surface_destroy(surface_);
}

void TBitmap::FreeMask() {
  if (mask_) DeleteObject(mask_);
  mask_ = nullptr;
}

void TBitmap::Changed() {
  // The mask is dropped before listeners run, so a handler asking for MaskHandle() gets one made
  // from the current pixels.
  FreeMask();
  TGraphic::Changed();
}

// A size with one side at zero is remembered without a surface: SetWidth(10) on a new bitmap gives
// 10 by 0, and SetHeight(5) then creates the 10 by 5 surface.
void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  if (width > kMaxImageSide || height > kMaxImageSide) throw EOutOfResources("Out of system resources");
  // The new surface is finished before the old one is released, since the old pixels are copied
  // from it.
  cairo_surface_t* next = nullptr;
  if (width > 0 && height > 0) {
    next = gdi::NewSurface(width, height, 0xFFFFFF);
    if (surface_) {
      cairo_t* ctx = cairo_create(next);
      cairo_set_source_surface(ctx, surface_, 0, 0);
      // Copies just the overlap: going from 100x50 to 80x60 copies 80x50 and leaves the bottom ten
      // rows white.
      cairo_rectangle(ctx, 0, 0, std::min(width, width_), std::min(height, height_));
      cairo_fill(ctx);
      cairo_destroy(ctx);
    }
  }
  // The DC must let go of the bitmap before the handle is deleted. Both are made again on demand,
  // so TCanvas pointers from Canvas() survive a resize, while HBITMAP values do not.
  if (canvas_) canvas_->FreeContext();
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = next;
  width_ = width;
  height_ = height;
  Changed();
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    // Drawing on the canvas changes the image: the mask and the transparent colour follow.
    canvas_->OnChange = [this](TObject*) { Changed(); };
  }
  return canvas_.get();
}

HBITMAP TBitmap::Handle() {
  if (!handle_ && surface_) handle_ = CreateSurfaceBitmap(surface_);
  return handle_;
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
  if (mode == transparent_mode_) return;
  transparent_mode_ = mode;
  Changed();
}

TColor TBitmap::TransparentColor() const {
  if (transparent_mode_ == tmFixed) return transparent_color_;
  if (!surface_) return clDefault;
  return static_cast<int32_t>(PixelAt(0, height_ - 1));
}

// Passing clDefault switches back to tmAuto; any other colour fixes the key.
void TBitmap::SetTransparentColor(TColor color) {
  transparent_color_ = color;
  transparent_mode_ = color.value == clDefault.value ? tmAuto : tmFixed;
  Changed();
}

COLORREF TBitmap::PixelAt(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  // Cairo requires a flush before its pixel memory is read directly, so that pending drawing is
  // included.
  cairo_surface_flush(surface_);
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  return gdi::FromPixel(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x]);
}

HBITMAP TBitmap::MaskHandle() {
  if (mask_ || !surface_) return mask_;
  // The key is compared on its 24 colour bits, leaving alpha out.
  uint32_t key = gdi::ToPixel(static_cast<COLORREF>(ColorToRGB(TransparentColor()))) & 0xFFFFFF;
  // Rows of a monochrome bitmap are padded to 16 bits: a width of 17 needs (17 + 15) / 16 = 2
  // words, or 4 bytes.
  size_t stride = static_cast<size_t>((width_ + 15) / 16) * 2;
  std::vector<uint8_t> bits(stride * height_, 0);
  cairo_surface_flush(surface_);
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  int src_stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * src_stride);
    // The leftmost pixel is the highest bit of its byte, so x = 10 sets 0x80 >> 2 = 0x20 in byte
    // 1.
    for (int x = 0; x < width_; ++x)
      if ((row[x] & 0xFFFFFF) == key) bits[stride * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  mask_ = CreateBitmap(width_, height_, 1, 1, bits.data());
  return mask_;
}

// Takes everything from the current position to the end of the stream as one image.
void TBitmap::LoadFromStream(TStream* stream) {
  int64_t size = stream->Size() - stream->Position();
  if (size < 0 || size > (int64_t{1} << 31)) throw EInvalidGraphic("Bitmap image is not valid");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream->ReadBuffer(data.data(), size);
  // Decoding finishes before the bitmap is touched, so an exception from ReadBmp leaves the old
  // picture in place.
  BmpImage img = ReadBmp(data.data(), data.size());
  // Emptying first keeps SetSize from copying old pixels into the new surface, and forces a new
  // one even at the same size. Listeners are notified on the way and can see the bitmap empty.
  SetSize(0, 0);
  SetSize(img.Width, img.Height);
  cairo_surface_flush(surface_);
  uint8_t* pixels = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < img.Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    // The decoded pixels carry colour only, so alpha is forced to 255 to keep the surface opaque.
    for (int x = 0; x < img.Width; ++x) row[x] = 0xFF000000u | img.Pixels[static_cast<size_t>(y) * img.Width + x];
  }
  // Tells cairo that the memory was written behind its back; without it cairo may go on using
  // cached content.
  cairo_surface_mark_dirty(surface_);
  // Records the file's depth without converting anything. Depths not listed count as pf24bit.
  pixel_format_ = img.BitsPerPixel == 1    ? pf1bit
                  : img.BitsPerPixel == 4  ? pf4bit
                  : img.BitsPerPixel == 8  ? pf8bit
                  : img.BitsPerPixel == 16 ? pf16bit
                  : img.BitsPerPixel == 32 ? pf32bit
                                           : pf24bit;
  // A handler run by SetSize may have built a mask from the blank surface, so the mask is dropped
  // again now that the pixels are in.
  Changed();
}

void TBitmap::SaveToStream(TStream* stream) {
  BmpImage img;
  img.Width = width_;
  img.Height = height_;
  img.Pixels.resize(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      COLORREF rgb = PixelAt(x, y);
      // COLORREF keeps red in the low byte, while the image wants it on top: 0x0000FF becomes
      // 0xFF0000.
      img.Pixels[static_cast<size_t>(y) * width_ + x] = (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
    }
  std::vector<uint8_t> bytes = WriteBmp(img, pixel_format_ == pf4bit ? 4 : 24);
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TBitmap::SaveToPNG(const std::string& path) {
  SaveSurfaceToPNG(surface_, path);
}

void TBitmap::Assign(TPersistent* source) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    if (bitmap == this) return;
    SetSize(0, 0);
    SetSize(bitmap->width_, bitmap->height_);
    if (surface_ && bitmap->surface_) {
      cairo_t* ctx = cairo_create(surface_);
      cairo_set_source_surface(ctx, bitmap->surface_, 0, 0);
      // SOURCE replaces the destination pixels outright instead of blending over the white
      // surface.
      cairo_set_operator(ctx, CAIRO_OPERATOR_SOURCE);
      cairo_paint(ctx);
      cairo_destroy(ctx);
    }
    pixel_format_ = bitmap->pixel_format_;
    transparent_mode_ = bitmap->transparent_mode_;
    transparent_color_ = bitmap->transparent_color_;
    SetTransparent(bitmap->Transparent());
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
  if (Empty()) return;
  HDC dst = canvas->Handle();
  HDC src = Canvas()->Handle();
  if (Transparent()) {
    HDC mask_dc = CreateCompatibleDC(nullptr);
    // The mask belongs to the bitmap and stays cached, so it is taken out of the temporary DC
    // before that DC is deleted.
    HGDIOBJ old = SelectObject(mask_dc, MaskHandle());
    TransparentStretchBlt(dst, r.left, r.top, r.Width(), r.Height(), src, 0, 0, width_, height_, mask_dc, 0, 0);
    SelectObject(mask_dc, old);
    DeleteDC(mask_dc);
  } else {
    StretchBlt(dst, r.left, r.top, r.Width(), r.Height(), src, 0, 0, width_, height_, SRCCOPY);
  }
}

// NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
TBitmapCanvas::~TBitmapCanvas() {
  // The base destructor only detaches a DC, so the one made by CreateHandle has to be released
  // here.
  FreeContext();
}

void TBitmapCanvas::CreateHandle() {
  dc_ = CreateCompatibleDC(nullptr);
  // An empty bitmap's canvas draws nowhere (the DC's own 1x1 bitmap) until the bitmap gets a size.
  if (HBITMAP handle = bitmap_->Handle()) old_bitmap_ = SelectObject(dc_, handle);
  // Attaching comes last, once the bitmap is selected, so RequireState continues with a DC ready
  // for drawing.
  SetHandle(dc_);
}

// The order matters: the pen, brush and font go back first, then the DC's original bitmap, and
// only then is the DC deleted. With the handle cleared, the next drawing call runs CreateHandle
// again and picks up the bitmap's current surface.
void TBitmapCanvas::FreeContext() {
  if (!dc_) return;
  SetHandle(nullptr);
  if (old_bitmap_) SelectObject(dc_, old_bitmap_);
  DeleteDC(dc_);
  dc_ = nullptr;
  old_bitmap_ = nullptr;
}

}  // namespace vcl
