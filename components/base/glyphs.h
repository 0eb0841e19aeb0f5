#pragma once
// Glyph strips: several equal glyphs side by side in one transparent bitmap (key colour = the bottom-left pixel),
// loaded from the resource store, and the five strips of the dimension filter controls that this unit registers
// there at start-up ("QFILTER_FACT_BMP", "QFILTER_BAR", "QSQUEEZ_BMP", "QGRID_BMP_MINUS", "QGRID_BMP_PLUS"; 16-colour
// BMP files with the standard palette).
#include <memory>
#include <string>

#include "vcl/graphics/gdi.h"
#include "vcl/graphics/graphics.h"

namespace Quorinutils {

// Loads a bitmap from the resource of that name; raises vcl::Exception "Resource not found." when there is none.
void load_stored_bitmap(vcl::TBitmap* bitmap, const std::string& name);

class bitmap_t {
 public:
  bitmap_t();
  // Creates the transparent bitmap and loads it (see load).
  bitmap_t(const std::string& name, int count, bool ignore_errors);
  ~bitmap_t();
  bitmap_t(const bitmap_t&) = delete;
  bitmap_t& operator=(const bitmap_t&) = delete;

  // Glyph count = count when above 0, else 0. A missing resource is swallowed with ignore_errors, else raised.
  void load(const std::string& name, int count, bool ignore_errors);

  // An empty strip of `count` glyphs (0 or less: 0).
  void set_count(int count) { count_ = count > 0 ? count : 0; }
  bool empty() const { return bitmap_->Width() == 0 || bitmap_->Height() == 0; }
  int count() const { return count_; }
  // REQUIRES: count() > 0 for a meaningful width; 0 otherwise.
  int glyph_width() const { return count_ > 0 ? bitmap_->Width() / count_ : 0; }
  int height() const { return bitmap_->Height(); }
  vcl::TBitmap* bitmap() const { return bitmap_.get(); }

  void draw(vcl::TCanvas* canvas, int x, int y, int index) const;
  // Nothing for an empty strip (or one without glyphs); otherwise glyph `index` at (x, y), key colour left out.
  void draw_at(HDC dc, int x, int y, int index) const;
  void draw_stretched(HDC dc, const vcl::TRect& rect, int index) const;

 private:
  std::unique_ptr<vcl::TBitmap> bitmap_;
  int count_ = 0;
};

// The BMP bytes of a registered strip (for tests that read the file format); empty when unknown.
std::string stored_glyph_bytes(const std::string& name);

}  // namespace Quorinutils
