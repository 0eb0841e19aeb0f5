#pragma once
// Text measuring and drawing behind one interface, with two backends chosen per process:
//  - "fixed": metrics anyone can work out by hand. em = |Height|; each code point advances ceil(em / 2) pixels
//    (one more in bold); ascent = em, descent = ceil(em / 4). Glyphs are drawn as boxes standing on the
//    baseline (a space draws nothing). The tests' default.
//  - "pango": PangoCairo with DejaVu fonts ("MS Sans Serif" -> DejaVu Sans, "Arial" -> Liberation Sans when
//    installed, else DejaVu Sans), pixel size = em, 96 DPI, logical extents. The default of programs shown to a
//    person.
// The environment variable Q_TEXT_BACKEND=fixed|pango picks one; SetTextBackend overrides it (tests).
// Symbol fonts ("Marlett" and "Wingdings") never reach a backend: their glyphs the callers use are drawn as
// vector shapes in a square em box (advance = em) by both: Marlett "3" left and "4" right triangle, "5" up and
// "6" down triangle; Wingdings U+00E9 left, U+00EA right and U+00F1 up arrow (others are empty boxes).
// Invalid UTF-8 is replaced by U+FFFD before it is measured or drawn. Measurements are cached per font and text.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// A font as the backends see it.
struct TextFont {
  std::string Name;
  int Em = 11;  // pixels, > 0
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;

  std::string Key() const;  // identifies the font in caches
  bool operator==(const TextFont&) const = default;
};

struct TextExtent {
  int cx = 0;       // advance width in pixels
  int ascent = 0;   // baseline below the top of the text cell
  int descent = 0;  // cell height = ascent + descent
  int Height() const { return ascent + descent; }
};

class TextBackend {
 public:
  virtual ~TextBackend() = default;
  virtual const char* Name() const = 0;
  // REQUIRES: utf8 is valid UTF-8 and the font is not a symbol font.
  virtual TextExtent Measure(const TextFont& font, std::string_view utf8) = 0;
  // Draws with the cell's top-left at (x, y) in the context's user space, in the context's current source.
  virtual void Draw(cairo_t* cr, const TextFont& font, std::string_view utf8, double x, double y) = 0;
  // A backend whose glyphs are plain boxes may hand them over instead (cell top-left at (x, y)), so that the DC
  // fills them without cairo; false: use Draw.
  virtual bool GlyphBoxes(const TextFont& font, std::string_view utf8, int x, int y, std::vector<int>& boxes) {
    (void)font, (void)utf8, (void)x, (void)y, (void)boxes;
    return false;
  }
};

enum class TextBackendKind { Fixed, Pango };

// The process's backend: Q_TEXT_BACKEND on first use (fixed when unset or unknown), else what SetTextBackend chose.
TextBackend& CurrentTextBackend();
void SetTextBackend(TextBackendKind kind);
TextBackendKind CurrentTextBackendKind();

// The entry points the DC uses: symbol fonts handled, UTF-8 made valid, measurements cached.
// GlyphBoxesOf: the boxes (left, top, right, bottom quadruples) when the current backend draws boxes.
bool GlyphBoxesOf(const TextFont& font, std::string_view utf8, int x, int y, std::vector<int>& boxes);
TextExtent MeasureText(const TextFont& font, std::string_view utf8);
void DrawTextRun(cairo_t* cr, const TextFont& font, std::string_view utf8, double x, double y);
bool IsSymbolFont(const std::string& name);
// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string SanitizeUtf8(std::string_view text);
// Number of code points of valid UTF-8.
size_t CodePointCount(std::string_view utf8);

std::unique_ptr<TextBackend> MakeFixedTextBackend();
std::unique_ptr<TextBackend> MakePangoTextBackend();

}  // namespace vcl
