// The backend choice, the measurement cache, UTF-8 hygiene and the symbol fonts' glyphs.
#include "vcl/graphics/text_backend.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "vcl/rtl/strings.h"

namespace vcl {

// Routes text by font: symbol fonts are measured and drawn here as shapes in em squares, the rest
// go to one backend shared by the process and made on first use. One UTF-8 decoder serves
// counting, cleaning and drawing, so they agree on what an invalid byte is and a measured width
// fits what is drawn. Measurements of a backend other than the fixed one go through a cache that
// is emptied whenever the backend is replaced. This shared state has no lock, so calls must not
// overlap between threads.
std::string TextFont::Key() const {
  std::string k = Name;
  k += '\x1f';
  k += std::to_string(Em);
  k += Bold ? 'B' : '-';
  k += Italic ? 'I' : '-';
  return k;
}

namespace {

struct State {
  std::unique_ptr<TextBackend> backend;
  TextBackendKind kind = TextBackendKind::Fixed;
  // Measurements per font, then per text; the last font's table is remembered, as runs of one font are usual.
  std::unordered_map<std::string, std::unordered_map<std::string, TextExtent>> cache;
  // Entries in all the tables together, so that the limit can be checked without summing their
  // sizes.
  size_t cached = 0;
  TextFont last_font;
  // Points into cache. Adding tables does not move it, but clearing the cache destroys its target,
  // so each clear must reset it.
  std::unordered_map<std::string, TextExtent>* last_table = nullptr;
};

State& state() {
  static State s;
  return s;
}

void choose(TextBackendKind kind) {
  State& s = state();
  // The new backend is made before anything else changes: if making it throws, the old backend,
  // its kind and its measurements still belong together.
  s.backend = kind == TextBackendKind::Pango ? MakePangoTextBackend() : MakeFixedTextBackend();
  s.kind = kind;
  s.cache.clear();
  s.cached = 0;
  s.last_table = nullptr;
}

// Compares the fields that Key() joins. Underline and StrikeOut are in neither, so fonts differing
// only there share a table; a field added to one must be added to the other.
bool same_font(const TextFont& a, const TextFont& b) {
  return a.Em == b.Em && a.Bold == b.Bold && a.Italic == b.Italic && a.Name == b.Name;
}

// Decodes one code point of valid UTF-8 at s[i]; 0 bytes when the sequence is invalid.
size_t utf8_sequence(std::string_view s, size_t i, uint32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    // min is the smallest value that needs this many bytes; the check at the end uses it to refuse
    // overlong forms, such as C0 80 for 0.
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 2, then 130, then 8364 (U+20AC).
    cp = (cp << 6) | (d & 0x3F);
  }
  // Refuses overlong forms, values above Unicode's range and the surrogates, which UTF-8 may not
  // encode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Code points of `s` as SanitizeUtf8 would leave them (each invalid byte becomes one), without allocating.
size_t count_code_points(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    uint32_t cp;
    size_t k = utf8_sequence(s, i, cp);
    // An invalid byte is stepped over alone, so the loop always moves on: "a", FF, "b" counts as
    // 3.
    i += k ? k : 1;
  }
  return n;
}

// Yields as many values as count_code_points counts, so a symbol run is drawn exactly as wide as
// MeasureText says.
std::vector<uint32_t> code_points(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = utf8_sequence(s, i, cp);
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The symbol shapes, drawn into the em box at (x, y) with side em.
void draw_symbol(cairo_t* cr, const std::string& font, uint32_t cp, double x, double y, double em) {
  bool marlett = SameText(font, "Marlett");
  // Rounded down to whole pixels: em 11 gives a margin of 2, so the shape spans x + 2 to x + 9.
  double m = std::floor(em * 0.25);  // margin
  double l = x + m, t = y + m, r = x + em - m, b = y + em - m;
  double cx = x + em / 2, cy = y + em / 2;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  auto triangle = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  // The head fills the half from the tip to the centre, the shaft the other half. w is half the
  // shaft's thickness, at least 1 so that small sizes keep a shaft; em 16 gives a shaft 4 wide.
  auto arrow = [&](int dir) {  // 0 left, 1 right, 2 up, 3 down
    double w = std::max(1.0, std::floor(em / 8));
    if (dir == 2) {
      triangle(cx, t, l, cy, r, cy);
      cairo_rectangle(cr, std::floor(cx - w), cy, 2 * w, b - cy);
    } else if (dir == 3) {
      triangle(cx, b, l, cy, r, cy);
      cairo_rectangle(cr, std::floor(cx - w), t, 2 * w, cy - t);
    } else if (dir == 0) {
      triangle(l, cy, cx, t, cx, b);
      cairo_rectangle(cr, cx, std::floor(cy - w), r - cx, 2 * w);
    } else {
      triangle(r, cy, cx, t, cx, b);
      cairo_rectangle(cr, l, std::floor(cy - w), cx - l, 2 * w);
    }
    cairo_fill(cr);
  };
  if (marlett) {
    // Crisp triangles built row by row: a base of `side` pixels (odd, about 0.7 em), (side + 1) / 2 deep,
    // centred in the em box.
    int side = std::max(3, static_cast<int>(em * 0.7));
    // The rows grow 1, 3, 5 and so on, so only an odd base gives a symmetric triangle. Em 11 gives
    // side 7 and depth 4; em 12 gives 8, raised to 9, and depth 5.
    if (side % 2 == 0) ++side;
    int depth = (side + 1) / 2;
    int ox = static_cast<int>(std::floor(cx)), oy = static_cast<int>(std::floor(cy));
    auto strip = [&](bool vertical, int pos, int from, int len) {
      if (vertical)
        cairo_rectangle(cr, pos, from, 1, len);
      else
        cairo_rectangle(cr, from, pos, len, 1);
    };
    bool shape = cp == '3' || cp == '4' || cp == '5' || cp == '6';
    for (int k = 0; shape && k < depth; ++k) {
      // k counts from the apex, and starting k pixels before the centre keeps each strip centred
      // on it.
      int len = 2 * k + 1;
      switch (cp) {
        case '5': strip(false, oy - depth / 2 + k, ox - k, len); break;  // apex up
        case '6': strip(false, oy + depth / 2 - k, ox - k, len); break;  // apex down
        case '3': strip(true, ox - depth / 2 + k, oy - k, len); break;   // apex left
        case '4': strip(true, ox + depth / 2 - k, oy - k, len); break;   // apex right
      }
    }
    if (shape) cairo_fill(cr);
    switch (cp) {
      case '3':
      case '4':
      case '5':
      case '6':
      case ' ': break;
      default:
        // The half pixel puts the one-pixel line on pixel centres when the box's corner is on
        // whole pixels.
        cairo_rectangle(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
  } else {
    switch (cp) {
      case 0xE9: arrow(2); break;  // the ruler's markers: up, down, and up again
      case 0xEA: arrow(3); break;
      case 0xF1: arrow(2); break;
      case ' ': break;
      default:
        cairo_rectangle(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

}  // namespace

TextBackend& CurrentTextBackend() {
  State& s = state();
  // The environment is read only while there is no backend, so an earlier SetTextBackend wins.
  if (!s.backend) {
    const char* env = std::getenv("Q_TEXT_BACKEND");
    choose(env && std::strcmp(env, "pango") == 0 ? TextBackendKind::Pango : TextBackendKind::Fixed);
  }
  return *s.backend;
}

void SetTextBackend(TextBackendKind kind) {
  choose(kind);
}

TextBackendKind CurrentTextBackendKind() {
  // Forces the first choice; without it, kind would still hold its initial Fixed even when the
  // environment asks for pango.
  CurrentTextBackend();
  return state().kind;
}

bool IsSymbolFont(const std::string& name) {
  return SameText(name, "Marlett") || SameText(name, "Wingdings");
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    size_t n = utf8_sequence(text, i, cp);
    if (n == 0) {
      // U+FFFD in UTF-8, once per invalid byte: a cut-off E2 82 becomes two of them.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

size_t CodePointCount(std::string_view utf8) {
  return count_code_points(utf8);
}

TextExtent MeasureText(const TextFont& font, std::string_view utf8) {
  if (IsSymbolFont(font.Name)) {
    TextExtent e;
    // One em per code point, the same step DrawTextRun takes between symbols.
    e.cx = font.Em * static_cast<int>(count_code_points(utf8));
    e.ascent = font.Em;
    e.descent = (font.Em + 3) / 4;
    return e;
  }
  // Must come before kind is read below, since the first call settles it.
  TextBackend& backend = CurrentTextBackend();
  State& s = state();
  // Fixed metrics cost less than a lookup; they count invalid bytes as the replacement character would.
  if (s.kind == TextBackendKind::Fixed) return backend.Measure(font, utf8);
  if (!s.last_table || !same_font(font, s.last_font)) {
    s.last_table = &s.cache[font.Key()];
    s.last_font = font;
  }
  // The key is the text as given, so cleaning it is needed only on a miss.
  auto it = s.last_table->find(std::string(utf8));
  if (it != s.last_table->end()) return it->second;
  TextExtent e = backend.Measure(font, SanitizeUtf8(utf8));
  // At the limit everything is dropped rather than single entries. That destroys the current
  // font's table too, so it is looked up again before the insert.
  if (++s.cached > 100000) {
    s.cache.clear();
    s.cached = 0;
    s.last_table = &s.cache[font.Key()];
  }
  s.last_table->emplace(std::string(utf8), e);
  return e;
}

// False means that no boxes were added and the caller has to draw the text with DrawTextRun.
bool GlyphBoxesOf(const TextFont& font, std::string_view utf8, int x, int y, std::vector<int>& boxes) {
  if (IsSymbolFont(font.Name)) return false;
  return CurrentTextBackend().GlyphBoxes(font, utf8, x, y, boxes);
}

void DrawTextRun(cairo_t* cr, const TextFont& font, std::string_view utf8, double x, double y) {
  if (IsSymbolFont(font.Name)) {
    double px = x;
    for (uint32_t cp : code_points(utf8)) {
      draw_symbol(cr, font.Name, cp, px, y, font.Em);
      px += font.Em;
    }
    return;
  }
  CurrentTextBackend().Draw(cr, font, SanitizeUtf8(utf8), x, y);
}

// ---- fixed metrics -------------------------------------------------------------------------------------------

namespace {

class FixedBackend : public TextBackend {
 public:
  const char* Name() const override { return "fixed"; }

  TextExtent Measure(const TextFont& font, std::string_view utf8) override {
    TextExtent e;
    e.cx = advance(font) * static_cast<int>(count_code_points(utf8));
    e.ascent = font.Em;
    e.descent = (font.Em + 3) / 4;
    return e;
  }

  void Draw(cairo_t* cr, const TextFont& font, std::string_view utf8, double x, double y) override {
    std::vector<int> boxes;
    // Rounding the origin first keeps the boxes on whole pixels, the same ones GlyphBoxes gives
    // for that position.
    GlyphBoxes(font, utf8, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), boxes);
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (size_t i = 0; i + 3 < boxes.size(); i += 4)
      cairo_rectangle(cr, boxes[i], boxes[i + 1], boxes[i + 2] - boxes[i], boxes[i + 3] - boxes[i + 1]);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  bool GlyphBoxes(const TextFont& font, std::string_view utf8, int x, int y, std::vector<int>& boxes) override {
    int adv = advance(font);
    int cap = std::max(1, font.Em * 7 / 10);
    int base = y + font.Em;
    int i = 0;
    // i is the column and advances for blanks too, so in "a b" the b stands in column 2.
    for (size_t k = 0; k < utf8.size(); ++i) {
      uint32_t cp;
      size_t n = utf8_sequence(utf8, k, cp);
      if (n == 0) cp = 0xFFFD, n = 1;
      k += n;
      if (cp == ' ' || cp == '\t') continue;
      // Lower case stands lower than capitals, so that a word's shape shows in a picture.
      int h = (cp >= 'a' && cp <= 'z') ? std::max(1, cap * 5 / 7) : cap;
      int left = x + i * adv;
      // Appends to what boxes already holds. One pixel of the advance stays free as a gap: em 11
      // advances 6, so the second box at x = 0 spans 6 to 11.
      boxes.insert(boxes.end(), {left, base - h, left + std::max(1, adv - 1), base});
    }
    return true;
  }

 private:
  // Half the em rounded up: em 11 gives 6, or 7 in bold. Measure and GlyphBoxes share it, so
  // widths and boxes agree.
  static int advance(const TextFont& f) { return (f.Em + 1) / 2 + (f.Bold ? 1 : 0); }
};

}  // namespace

std::unique_ptr<TextBackend> MakeFixedTextBackend() {
  return std::make_unique<FixedBackend>();
}

}  // namespace vcl
