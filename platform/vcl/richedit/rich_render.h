#pragma once
// The layout on the graphics layer: measuring through the process's text backend, drawing on a device context,
// and the page formatting of the rich-edit control (what EM_FORMATRANGE does).
#include <cstdint>
#include <map>
#include <string>

#include "vcl/graphics/gdi.h"
#include "vcl/richedit/rich_layout.h"

namespace vcl::rich {

// Measures with the graphics layer's current text backend (fixed or pango); the em is the format's size at the
// resolution asked for.
class BackendMeasurer : public TextMeasurer {
 public:
  TextExtent Measure(const CharFormat& format, std::string_view utf8, int dpi) override;
};

// Draws on a DC with fonts made from the formats, transparent background; text of the automatic colour takes
// `auto_color`. Restores the DC's font, colour and mode and frees its fonts when destroyed.
class DCPainter : public LayoutPainter {
 public:
  DCPainter(HDC dc, int dpi, COLORREF auto_color);
  ~DCPainter() override;
  DCPainter(const DCPainter&) = delete;
  DCPainter& operator=(const DCPainter&) = delete;

  void Text(int x, int baseline, const std::string& utf8, const CharFormat& format) override;
  void Bullet(int x, int baseline, const CharFormat& format) override;
  // Every text in one colour from now on (selected text in the highlight text colour).
  void ForceColor(COLORREF color) { forced_ = color, forcing_ = true; }

 private:
  void Select(const CharFormat& format);

  HDC dc_;
  int dpi_;
  COLORREF auto_color_;
  COLORREF forced_ = 0;
  bool forcing_ = false;
  std::map<std::string, HFONT> fonts_;
  HGDIOBJ old_font_ = nullptr;
  COLORREF old_color_;
  int old_mode_;
  BackendMeasurer measurer_;
};

// One page of EM_FORMATRANGE: the characters from `cp_min` (to `cp_max`, -1 for the end) laid out in `area`
// (twips of the DC's resolution) from the line that holds cp_min; the lines that fit whole are drawn when
// `render` is set, clipped to the area. Returns the position after the last character that fitted (cp_min when
// not one line did).
int32_t FormatRange(const Document& doc, HDC dc, const TRect& area_twips, int32_t cp_min, int32_t cp_max, bool render,
                    bool word_wrap, COLORREF auto_color);

}  // namespace vcl::rich
