#pragma once
// Lays a Document out in lines of pixels, for measuring (the grid's header and footer heights) and for drawing.
//
// Indents are twips turned into pixels at the target's resolution; with word wrap off a paragraph breaks only at
// its line breaks ('\v'), with word wrap on also at blanks (a word wider than the line breaks between characters).
// A bullet sits where the first line starts (left + first indent); the first line's text starts at the left indent
// when the first indent hangs far enough, else after the bullet and a gap of half an em. Tabs stop every
// half inch. Justified paragraphs are laid out flush left. An empty line is as high as its paragraph's end mark.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/richedit/rich_document.h"

namespace vcl::rich {

struct TextExtent {
  int cx = 0;
  int ascent = 0;
  int descent = 0;
};

// How wide and high text is in a format; the graphics layer's text backends stand behind this.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // REQUIRES: utf8 holds no tab or line break.
  virtual TextExtent Measure(const CharFormat& format, std::string_view utf8, int dpi) = 0;
};

// Font pixel height of a format: -MulDiv(points, dpi, 72) in magnitude, half away from zero.
int EmPixels(const CharFormat& format, int dpi);

// Exact metrics that tests can work out by hand, the same rules as the graphics layer's fixed backend: em as above;
// each code point advances ceil(em / 2), one more in bold; ascent em, descent ceil(em / 4).
class FixedMeasurer : public TextMeasurer {
 public:
  TextExtent Measure(const CharFormat& format, std::string_view utf8, int dpi) override;
};

struct LayoutFragment {
  int x = 0;  // from the layout's left edge
  int width = 0;
  std::string text;  // "\t" for a tab (drawn as nothing), else no tabs or line breaks
  CharFormat format;
  int32_t start = 0;  // document position of the first character
};

struct LayoutLine {
  size_t paragraph = 0;
  int top = 0;
  int height = 0;
  int baseline = 0;   // from the line's top
  int32_t start = 0;  // document positions [start, end) of the line's characters
  int32_t end = 0;
  int x = 0;          // where the line's text starts, after indents, bullet and alignment
  int bullet_x = -1;  // where the bullet is drawn, -1 without one
  CharFormat bullet_format;
  std::vector<LayoutFragment> fragments;
};

struct LayoutOptions {
  int width = 0;  // of the formatting rectangle, pixels
  bool word_wrap = false;
  int dpi = 96;
};

struct Layout {
  std::vector<LayoutLine> lines;
  int height = 0;  // of all lines
  int width = 0;   // the widest line's right edge
};

Layout LayoutDocument(const Document& doc, const LayoutOptions& options, TextMeasurer& measurer);

// The position after the last character of the last line that fits whole within `height` pixels (0 when none
// does); the number of those lines through `lines`.
int32_t FitPosition(const Layout& layout, int height, size_t* lines = nullptr);

// The line that shows the caret at `pos`: a position that ends one line of a wrapped paragraph starts the next.
// REQUIRES: the layout has lines.
size_t LineOfPosition(const Layout& layout, int32_t pos);
// The last caret position of a line: before its paragraph break, or where the next line of its paragraph starts.
int32_t LineEndPosition(const Layout& layout, size_t line);
// The x of position `pos` on line `line` (from the layout's left edge).
int XOfPosition(const Layout& layout, size_t line, int32_t pos, TextMeasurer& measurer, int dpi);
// The caret position on line `line` nearest to x.
int32_t PositionAtX(const Layout& layout, size_t line, int x, TextMeasurer& measurer, int dpi);

// What drawing needs of a device; the rich edit control implements it on a canvas.
class LayoutPainter {
 public:
  virtual ~LayoutPainter() = default;
  // Text with its baseline at y.
  virtual void Text(int x, int baseline, const std::string& utf8, const CharFormat& format) = 0;
  virtual void Bullet(int x, int baseline, const CharFormat& format) = 0;
};

// Draws lines [first, last) with the layout's top-left corner at (x, y).
void PaintLayout(const Layout& layout, size_t first, size_t last, int x, int y, LayoutPainter& painter);

}  // namespace vcl::rich
