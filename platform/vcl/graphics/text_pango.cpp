// The pango backend: PangoCairo over a private fontconfig set of the DejaVu fonts (and Liberation where it is
// installed), so that no desktop setting changes a measurement. Layouts are kept per font and text, since the
// grid draws the same few strings over and over.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <set>
#include <unordered_map>

#include "vcl/graphics/text_backend.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/strings.h"

namespace vcl {

namespace {

const char* const kFontDirs[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2",
                                 "/usr/share/fonts/truetype/liberation"};

// Fontconfig keeps its scan of our font folders in a cache of our own: Q_FONT_CACHE_DIR when set (the tests
// point it into the build tree), else under the user's cache folder ($XDG_CACHE_HOME, then ~/.cache), else under
// $TMPDIR. Never a fixed name in the shared /tmp, where another user could plant the folder first. With none of
// them, fontconfig scans the fonts afresh and keeps nothing.
std::string cache_dir() {
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value && *value == '/' ? value : "";
  };
  if (const char* dir = std::getenv("Q_FONT_CACHE_DIR"); dir && *dir) return dir;
  if (std::string xdg = env("XDG_CACHE_HOME"); !xdg.empty()) return xdg + "/quorin/fontconfig";
  if (std::string home = env("HOME"); !home.empty()) return home + "/.cache/quorin/fontconfig";
  if (std::string tmp = env("TMPDIR"); !tmp.empty()) return tmp + "/quorin-fontconfig";
  return "";
}

// Makes `dir` and its missing parents, each private to this user.
void make_dirs(const std::string& dir) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
    mkdir(dir.substr(0, slash).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
}

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

class PangoBackend : public TextBackend {
 public:
  PangoBackend() {
    FcConfig* config = FcConfigCreate();
    std::string dir = cache_dir();
    if (!dir.empty()) make_dirs(dir);
    std::string xml = "<?xml version=\"1.0\"?><fontconfig>" +
                      (dir.empty() ? std::string() : "<cachedir>" + xml_escape(dir) + "</cachedir>") + "</fontconfig>";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
    for (const char* dir : kFontDirs) FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir));
    map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map_) throw EOutOfResources("The pango text backend cannot make a font map");
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config);
    FcConfigDestroy(config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map_), 96);
    context_ = pango_font_map_create_context(map_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 96);
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(map_, &families, &n);
    for (int i = 0; i < n; ++i) families_.insert(LowerCase(pango_font_family_get_name(families[i])));
    g_free(families);
    if (families_.empty()) throw EOutOfResources("The pango text backend finds no DejaVu fonts (fonts-dejavu-core)");
  }

  ~PangoBackend() override {
    clear_runs();
    pango_glyph_string_free(measured_.glyphs);
    for (auto& [k, f] : shaped_)
      if (f.item) pango_item_free(f.item);
    clear_layouts();
    for (auto& [k, d] : descs_) pango_font_description_free(d);
    g_object_unref(context_);
    g_object_unref(map_);
  }

  const char* Name() const override { return "pango"; }

  TextExtent Measure(const TextFont& font, std::string_view utf8) override {
    // Plain ASCII in one font is one run: shaping it alone gives the layout's width without building (and
    // keeping) a layout, and the cell's height is the font's. Long label axes measure thousands of such texts.
    if (PlainAscii(utf8)) {
      if (ShapedFont* f = shaped_font_for(font)) {
        TextExtent e = f->cell;
        e.cx = measured_run(*f, utf8).width;
        return e;
      }
    }
    return LayoutMeasure(font, utf8);
  }

  TextExtent LayoutMeasure(const TextFont& font, std::string_view utf8) {
    PangoLayout* layout = layout_for(font, utf8);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    TextExtent e;
    e.cx = PANGO_PIXELS_CEIL(logical.width);
    e.ascent = PANGO_PIXELS_CEIL(pango_layout_get_baseline(layout));
    e.descent = std::max(0, PANGO_PIXELS_CEIL(logical.height) - e.ascent);
    return e;
  }

  void Draw(cairo_t* cr, const TextFont& font, std::string_view utf8, double x, double y) override {
    // The same one run drawn as shaped glyphs on the line's baseline: the pixels the layout would draw,
    // without building a layout for every new text (a grid page shows a thousand numbers it never showed).
    if (PlainAscii(utf8)) {
      if (ShapedFont* f = shaped_font_for(font)) {
        PangoGlyphString* glyphs = shaped_run(*f, utf8).glyphs;
        cairo_move_to(cr, x, y + static_cast<double>(f->baseline) / PANGO_SCALE);
        pango_cairo_show_glyph_string(cr, f->item->analysis.font, glyphs);
        return;
      }
    }
    PangoLayout* layout = layout_for(font, utf8);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
  }

 private:
  // One text shaped in one font: what measuring and drawing it again need.
  struct ShapedRun {
    PangoGlyphString* glyphs = nullptr;
    int width = 0;  // pixels
  };
  struct ShapedFont {
    PangoItem* item = nullptr;                        // the run of an ASCII text in this font; nullptr: always lay out
    TextExtent cell;                                  // ascent and descent of a line in this font
    int baseline = 0;                                 // of a line in this font, from its top, in pango units
    std::unordered_map<std::string, ShapedRun> runs;  // texts measured or drawn in this font
  };

  // Drawn texts are kept shaped per font (a repaint draws them again); measured ones only until the next
  // measurement, since label axes measure far more texts than a screen shows, and a grid draws a cell's text
  // right after measuring it.
  void shape(const ShapedFont& f, std::string_view utf8, ShapedRun& run) {
    pango_shape_with_flags(utf8.data(), static_cast<int>(utf8.size()), utf8.data(), static_cast<int>(utf8.size()),
                           &f.item->analysis, run.glyphs, PANGO_SHAPE_ROUND_POSITIONS);
    PangoRectangle logical;
    pango_glyph_string_extents(run.glyphs, f.item->analysis.font, nullptr, &logical);
    run.width = PANGO_PIXELS_CEIL(logical.width);
  }

  const ShapedRun& measured_run(ShapedFont& f, std::string_view utf8) {
    key_.assign(utf8);
    auto it = f.runs.find(key_);
    if (it != f.runs.end()) return it->second;
    shape(f, utf8, measured_);
    measured_font_ = &f;
    measured_text_ = key_;
    return measured_;
  }

  const ShapedRun& shaped_run(ShapedFont& f, std::string_view utf8) {
    key_.assign(utf8);
    auto it = f.runs.find(key_);
    if (it != f.runs.end()) return it->second;
    if (++run_count_ > 50000) clear_runs();
    ShapedRun run;
    if (measured_font_ == &f && measured_text_ == key_) {
      run = measured_;
      measured_.glyphs = pango_glyph_string_new();
      measured_font_ = nullptr;
    } else {
      run.glyphs = pango_glyph_string_new();
      shape(f, utf8, run);
    }
    return f.runs.emplace(key_, run).first->second;
  }

  void clear_runs() {
    for (auto& [k, f] : shaped_) {
      for (auto& [t, run] : f.runs) pango_glyph_string_free(run.glyphs);
      f.runs.clear();
    }
    run_count_ = 0;
  }

  static bool PlainAscii(std::string_view s) {
    if (s.empty()) return false;
    for (char ch : s)
      if (ch < 0x20 || ch > 0x7E) return false;
    return true;
  }

  ShapedFont* shaped_font_for(const TextFont& font) {
    // A grid draws cell after cell in one font: skip building its key while it stays the same.
    if (last_shaped_ && last_shaped_font_ == font) return last_shaped_->item ? last_shaped_ : nullptr;
    std::string key = font.Key();
    auto it = shaped_.find(key);
    if (it == shaped_.end()) {
      ShapedFont f;
      static const char kSample[] = "Ag";
      PangoAttrList* attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc_for(font)));
      GList* items = pango_itemize(context_, kSample, 0, 2, attrs, nullptr);
      pango_attr_list_unref(attrs);
      // One run over the sample, in a font of its own: the common case. Anything else keeps to layouts.
      if (items && !items->next && static_cast<PangoItem*>(items->data)->analysis.font) {
        f.item = static_cast<PangoItem*>(items->data);
        items->data = nullptr;
      }
      for (GList* l = items; l; l = l->next)
        if (l->data) pango_item_free(static_cast<PangoItem*>(l->data));
      g_list_free(items);
      f.cell = LayoutMeasure(font, kSample);
      f.baseline = pango_layout_get_baseline(layout_for(font, kSample));
      it = shaped_.emplace(key, std::move(f)).first;
    }
    last_shaped_ = &it->second;
    last_shaped_font_ = font;
    return it->second.item ? &it->second : nullptr;
  }

  std::string family_for(const std::string& name) {
    auto has = [&](const char* f) { return families_.count(LowerCase(f)) > 0; };
    auto pick = [&](const char* first, const char* second) { return std::string(has(first) ? first : second); };
    if (SameText(name, "Arial") || SameText(name, "Helvetica")) return pick("Liberation Sans", "DejaVu Sans");
    if (SameText(name, "Times New Roman") || SameText(name, "Times")) return pick("Liberation Serif", "DejaVu Serif");
    if (SameText(name, "Courier New") || SameText(name, "Courier")) return pick("Liberation Mono", "DejaVu Sans Mono");
    if (families_.count(LowerCase(name))) return name;
    return "DejaVu Sans";  // "MS Sans Serif", "Tahoma" and every face we do not have
  }

  PangoFontDescription* desc_for(const TextFont& font) {
    std::string key = font.Key();
    auto it = descs_.find(key);
    if (it != descs_.end()) return it->second;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family_for(font.Name).c_str());
    pango_font_description_set_absolute_size(d, font.Em * PANGO_SCALE);
    pango_font_description_set_weight(d, font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    descs_.emplace(key, d);
    return d;
  }

  PangoLayout* layout_for(const TextFont& font, std::string_view utf8) {
    if (!last_ || last_font_.Em != font.Em || last_font_.Bold != font.Bold || last_font_.Italic != font.Italic ||
        last_font_.Name != font.Name) {
      last_ = &layouts_[font.Key()];
      last_font_ = font;
    }
    key_.assign(utf8);
    auto it = last_->find(key_);
    if (it != last_->end()) return it->second;
    if (++layout_count_ > 20000) {
      clear_layouts();
      last_ = &layouts_[font.Key()];
    }
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, desc_for(font));
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    last_->emplace(key_, layout);
    return layout;
  }

  void clear_layouts() {
    for (auto& [k, table] : layouts_)
      for (auto& [t, l] : table) g_object_unref(l);
    layouts_.clear();
    layout_count_ = 0;
    last_ = nullptr;
  }

  PangoFontMap* map_ = nullptr;
  PangoContext* context_ = nullptr;
  std::set<std::string> families_;
  std::unordered_map<std::string, PangoFontDescription*> descs_;
  // Layouts per font, then per text; the last font's table is remembered.
  std::unordered_map<std::string, std::unordered_map<std::string, PangoLayout*>> layouts_;
  std::unordered_map<std::string, PangoLayout*>* last_ = nullptr;
  TextFont last_font_;
  std::string key_;
  size_t layout_count_ = 0;
  std::unordered_map<std::string, ShapedFont> shaped_;
  size_t run_count_ = 0;
  ShapedRun measured_{pango_glyph_string_new(), 0};  // the last text measured and not kept
  const ShapedFont* measured_font_ = nullptr;
  std::string measured_text_;
  ShapedFont* last_shaped_ = nullptr;
  TextFont last_shaped_font_;
};

}  // namespace

std::unique_ptr<TextBackend> MakePangoTextBackend() {
  return std::make_unique<PangoBackend>();
}

}  // namespace vcl

// Fontconfig, pango, glib and cairo keep process-lifetime caches that LeakSanitizer reports at exit; they are not
// ours to free. Every binary that links this layer (tests under the sanitizers included) gets these.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks for
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
         "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks for
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "print_suppressions=0";
}
