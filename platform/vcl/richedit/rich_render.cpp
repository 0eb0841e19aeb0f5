/*
 * Measures and draws document text on a GDI device context and formats single pages of it.
 * Measuring and drawing turn a character format into a font through the same helper. FormatRange
 * converts the page to pixels, lays out the whole document, picks the lines from the requested
 * position that fit, and has a painter draw them if asked. A caller goes from page to page by
 * passing the returned position as the next cp_min.
 */
#include "vcl/richedit/rich_render.h"

#include <algorithm>

#include "vcl/graphics/text_backend.h"

namespace vcl::rich {

namespace {

TextFont FontOf(const CharFormat& f, int dpi) {
  TextFont font;
  font.Name = f.face;
  font.Em = std::max(1, EmPixels(f, dpi));
  font.Bold = (f.style & kBold) != 0;
  font.Italic = (f.style & kItalic) != 0;
  font.Underline = (f.style & kUnderline) != 0;
  font.StrikeOut = (f.style & kStrikeOut) != 0;
  return font;
}

// Cuts towards zero: 720 twips at 96 dpi give 48 pixels, -100 twips give -6. The 64-bit product
// keeps large twip values from overflowing.
int Scale(int64_t twips, int dpi) {
  int64_t v = twips * dpi;
  return static_cast<int>(v >= 0 ? v / 1440 : -((-v) / 1440));
}

}  // namespace

TextExtent BackendMeasurer::Measure(const CharFormat& format, std::string_view utf8, int dpi) {
  vcl::TextExtent e = MeasureText(FontOf(format, dpi), utf8);
  return TextExtent{e.cx, e.ascent, e.descent};
}

DCPainter::DCPainter(HDC dc, int dpi, COLORREF auto_color) : dc_(dc), dpi_(dpi), auto_color_(auto_color) {
  old_color_ = GetTextColor(dc_);
  old_mode_ = SetBkMode(dc_, TRANSPARENT);
}

DCPainter::~DCPainter() {
  // GDI does not delete a font that is still selected in a DC, so the original goes back before
  // the cached ones are freed.
  if (old_font_) SelectObject(dc_, old_font_);
  SetTextColor(dc_, old_color_);
  SetBkMode(dc_, old_mode_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

void DCPainter::Select(const CharFormat& f) {
  TextFont tf = FontOf(f, dpi_);
  std::string key =
      f.face + "/" + std::to_string(f.charset) + "/" + std::to_string(tf.Em) + "/" + std::to_string(f.style);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    LOGFONT lf;
    lf.lfHeight = -tf.Em;
    lf.lfWeight = tf.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = tf.Italic;
    lf.lfUnderline = tf.Underline;
    lf.lfStrikeOut = tf.StrikeOut;
    lf.lfCharSet = static_cast<BYTE>(f.charset);
    lf.lfFaceName = f.face;
    it = fonts_.emplace(key, CreateFontIndirect(&lf)).first;
  }
  HGDIOBJ old = SelectObject(dc_, it->second);
  // Only the first selection returns the DC's own font; later ones return fonts from the cache.
  if (!old_font_) old_font_ = old;
  SetTextColor(dc_, forcing_                               ? forced_
                    : f.color == kAutoColor || f.color < 0 ? auto_color_
                                                           : static_cast<COLORREF>(f.color));
}

void DCPainter::Text(int x, int baseline, const std::string& utf8, const CharFormat& format) {
  Select(format);
  int ascent = measurer_.Measure(format, "", dpi_).ascent;
  TextOut(dc_, x, baseline - ascent, utf8.data(), static_cast<int>(utf8.size()));
}

void DCPainter::Bullet(int x, int baseline, const CharFormat& format) {
  Text(x, baseline, "\xE2\x80\xA2", format);
}

int32_t FormatRange(const Document& doc, HDC dc, const TRect& area_twips, int32_t cp_min, int32_t cp_max, bool render,
                    bool word_wrap, COLORREF auto_color) {
  // A stale or foreign handle formats nothing rather than measuring against a device that is gone.
  int type = GetObjectType(reinterpret_cast<HGDIOBJ>(dc));
  if (type != OBJ_DC && type != OBJ_MEMDC) return cp_min;
  int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  if (dpi_x <= 0 || dpi_y <= 0) return cp_min;
  TRect area(Scale(area_twips.left, dpi_x), Scale(area_twips.top, dpi_y), Scale(area_twips.right, dpi_x),
             Scale(area_twips.bottom, dpi_y));
  if (area.IsEmpty()) return cp_min;
  cp_min = doc.Clamp(cp_min);
  int32_t limit = cp_max < 0 ? doc.Length() : doc.Clamp(cp_max);
  BackendMeasurer measurer;
  Layout layout = LayoutDocument(doc, LayoutOptions{area.Width(), word_wrap, dpi_y}, measurer);
  size_t first = 0;
  // Stops at the line that holds cp_min; a line that reaches the document's end is kept even when
  // cp_min lies at that end.
  while (first < layout.lines.size() && layout.lines[first].end <= cp_min && layout.lines[first].end < doc.Length())
    ++first;
  size_t last = first;
  int top = first < layout.lines.size() ? layout.lines[first].top : 0;
  // Heights count from the first chosen line: with lines of 20 pixels and an area of 50, two fit.
  // The cp_min + 1 lets the first line in even when the limit is not past cp_min.
  while (last < layout.lines.size() && layout.lines[last].start < std::max(limit, cp_min + 1) &&
         layout.lines[last].top + layout.lines[last].height - top <= area.Height())
    ++last;
  if (last == first) return cp_min;
  if (render) {
    int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    {
      DCPainter painter(dc, dpi_y, auto_color);
      PaintLayout(layout, first, last, area.left, area.top, painter);
    }
    RestoreDC(dc, saved);
  }
  // The last line may run past the limit, so the result is cut to it, but never to less than
  // cp_min.
  return std::min(layout.lines[last - 1].end, std::max(limit, cp_min));
}

}  // namespace vcl::rich
