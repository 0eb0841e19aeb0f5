/*
 * Draws single glyphs out of a horizontal strip bitmap, and also produces the built-in strips. At
 * start-up each strip is painted into a Picture of palette indexes, turned into BMP bytes by
 * to_bmp and registered as a named in-memory resource. bitmap_t::load later finds such a resource
 * by name and reads it as it would any other stored bitmap. The drawing methods then cut out a
 * cell by dividing the bitmap width by the glyph count, so the count passed to load must match the
 * strip.
 */
#include "components/base/glyphs.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "components/base/resource_store.h"
#include "vcl/classes/streams.h"
#include "vcl/rtl/exceptions.h"

namespace Quorinutils {

void load_stored_bitmap(vcl::TBitmap* bitmap, const std::string& name) {
  data_storage_t* res = find_storage(name);
  if (!res) throw vcl::Exception("Resource not found.");
  transform_storage_t reader(res, false);
  bitmap->LoadFromStream(reader.stream());
}

bitmap_t::bitmap_t() : bitmap_(std::make_unique<vcl::TBitmap>()) {
  bitmap_->SetTransparent(true);
}

bitmap_t::bitmap_t(const std::string& name, int count, bool ignore_errors) : bitmap_t() {
  load(name, count, ignore_errors);
}

bitmap_t::~bitmap_t() = default;

void bitmap_t::load(const std::string& name, int count, bool ignore_errors) {
  // Set before loading, so the count holds even when the load fails. With ignore_errors a new
  // strip then stays empty and the draw methods do nothing. Exceptions of types other than
  // vcl::Exception still pass through.
  count_ = count > 0 ? count : 0;
  try {
    load_stored_bitmap(bitmap_.get(), name);
  } catch (const vcl::Exception&) {
    if (!ignore_errors) throw;
  }
}

void bitmap_t::draw(vcl::TCanvas* canvas, int x, int y, int index) const {
  draw_at(canvas->Handle(), x, y, index);
}

// Draws at natural size: the target rectangle equals the cell, so draw_stretched does not scale.
void bitmap_t::draw_at(HDC dc, int x, int y, int index) const {
  if (empty() || count_ <= 0) return;
  const int cell_width = glyph_width();
  draw_stretched(dc, vcl::TRect(x, y, x + cell_width, y + height()), index);
}

void bitmap_t::draw_stretched(HDC dc, const vcl::TRect& r, int index) const {
  // The index is checked here for all draw methods; one out of range draws nothing.
  if (empty() || count_ <= 0 || index < 0 || index >= count_) return;
  // Cells lie side by side from x = 0. In the 84-pixel bar strip with count 7 a cell is 12 wide,
  // so index 2 is read from x = 24 to 35.
  const int cell_width = glyph_width(), cell_height = height();
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, bitmap_->Handle());
  if (bitmap_->Transparent()) {
    HDC mask = CreateCompatibleDC(dc);
    // The mask tells which pixels belong to the glyph. It is read at the same offset as the
    // picture, so both must have the same layout.
    HGDIOBJ old_mask = SelectObject(mask, bitmap_->MaskHandle());
    vcl::TransparentStretchBlt(dc, r.left, r.top, r.Width(), r.Height(), src, index * cell_width, 0, cell_width,
                               cell_height, mask, index * cell_width, 0);
    SelectObject(mask, old_mask);
    DeleteDC(mask);
  } else {
    StretchBlt(dc, r.left, r.top, r.Width(), r.Height(), src, index * cell_width, 0, cell_width, cell_height, SRCCOPY);
  }
  // The previous object goes back before the DC is deleted, because GDI lets a bitmap be selected
  // into only one DC at a time.
  SelectObject(src, old);
  DeleteDC(src);
}

namespace {

// The standard 16-colour palette (red, green, blue); the file stores each entry as blue, green, red, 0.
constexpr uint8_t kPalette[16][3] = {{0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
                                     {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
                                     {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
                                     {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
// Indexes into kPalette, so the two must stay in step: kTeal = 6 is the entry {0x00, 0x80, 0x80}.
enum : uint8_t { kBlack = 0, kTeal = 6, kSilver = 7, kGrey = 8, kLime = 10, kWhite = 15 };

// A 4-bit picture being drawn: palette indexes, rows top-down.
struct Picture {
  int w, h;
  std::vector<uint8_t> px;
  Picture(int width, int height, uint8_t fill) : w(width), h(height), px(size_t(width) * size_t(height), fill) {}
  void set(int x, int y, uint8_t c) {
    // Points outside the picture are dropped, so the other drawing helpers need no bounds checks.
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  void hline(int x0, int x1, int y, uint8_t c) {
    for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  void vline(int x, int y0, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y) set(x, y, c);
  }
  // A row pattern ('#' = the colour) with its top-left corner at (x, y).
  void art(int x, int y, std::initializer_list<const char*> rows, uint8_t c) {
    // Each row ends at its own terminator, so rows may differ in length; characters other than '#'
    // leave the background as it is.
    for (const char* row : rows) {
      for (int i = 0; row[i]; ++i)
        if (row[i] == '#') set(x + i, y, c);
      ++y;
    }
  }
};

std::string to_bmp(const Picture& p) {
  // Rows are padded to a multiple of 4 bytes: 84 pixels need 42 bytes, and (336 + 31) / 32 * 4
  // gives 44.
  const int stride = ((p.w * 4 + 31) / 32) * 4;
  // The pixels start after the 14-byte file header, the 40-byte info header and 16 palette entries
  // of 4 bytes, at 118. The bar strip has 44 * 12 = 528 image bytes, 646 in all.
  const uint32_t image = uint32_t(stride * p.h), offset = 14 + 40 + 64, size = offset + image;
  std::string bmp;
  // Writes values byte by byte, low byte first as BMP requires, whatever the machine's own byte
  // order.
  auto u16 = [&](uint32_t v) { bmp += char(v & 0xFF), bmp += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  bmp += "BM";
  u32(size), u32(0), u32(offset);
  u32(40), u32(uint32_t(p.w)), u32(uint32_t(p.h)), u16(1), u16(4), u32(0), u32(image), u32(3780), u32(3780);
  u32(16), u32(16);
  for (const auto& color : kPalette)
    bmp += char(color[2]), bmp += char(color[1]), bmp += char(color[0]), bmp += char(0);
  // A positive height in the header means bottom-up rows, so the last picture row is written
  // first.
  for (int y = p.h - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int x = 0; x < p.w; ++x) {
      const uint8_t pixel = p.px[size_t(y) * size_t(p.w) + size_t(x)];
      // Two pixels share a byte, the left one in the high half: indexes 7 and 15 become 0x7F.
      row[size_t(x / 2)] = char(uint8_t(row[size_t(x / 2)]) | (x % 2 ? pixel : uint8_t(pixel << 4)));
    }
    bmp += row;
  }
  return bmp;
}

// Plus and minus in a 10x10 cell, optionally with a shadow one pixel right and down (-1: none).
void plus_minus(Picture& p, int x0, bool plus, uint8_t c, int shadow) {
  // The shadow pass goes first so that the real strokes cover it where they overlap. At x0 = 0 the
  // horizontal stroke fills columns 1 to 8 and its shadow 2 to 9, so both fit the cell and column
  // 0 keeps the fill colour.
  for (int pass = shadow >= 0 ? 0 : 1; pass < 2; ++pass) {
    const int shift = pass == 0 ? 1 : 0;
    const uint8_t col = pass == 0 ? uint8_t(shadow) : c;
    for (int t = 0; t < 2; ++t) {  // strokes two pixels thick
      p.hline(x0 + 1 + shift, x0 + 8 + shift, 4 + t + shift, col);
      if (plus) p.vline(x0 + 4 + t + shift, 1 + shift, 8 + shift, col);
    }
  }
}

Picture fact_glyph() {
  Picture picture(16, 14, kTeal);
  picture.art(2, 3, {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}, kWhite);
  picture.art(9, 3, {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}, kSilver);
  return picture;
}

// Seven cells of 12 pixels, so glyph i starts at x = 12 * i. The lime fill reaches the bottom-left
// pixel and so acts as the key colour; painting over that pixel would change what is transparent.
Picture bar_glyphs() {
  Picture picture(84, 12, kLime);
  auto thick = [&](int x, int y) {
    picture.set(x, y, kBlack);
    picture.set(x + 1, y, kBlack);
  };
  // 0 plus, 1 minus
  picture.art(0, 2, {"     ##", "     ##", "     ##", "  ########", "  ########", "     ##", "     ##", "     ##"},
              kBlack);
  picture.art(12, 5, {"  ########", "  ########"}, kBlack);
  // 2 asterisk
  picture.art(24, 2,
              {"     ##", "  #  ##  #", "   # ## #", "    ####", "    ####", "   # ## #", "  #  ##  #", "     ##"},
              kBlack);
  // 3 arrow up, 4 arrow down
  picture.art(36, 2, {"     ##", "    ####", "   ######", "  ########", "    ####", "    ####", "    ####", "    ####"},
              kBlack);
  picture.art(48, 2, {"    ####", "    ####", "    ####", "    ####", "  ########", "   ######", "    ####", "     ##"},
              kBlack);
  // 5 check mark
  for (int i = 0; i < 3; ++i) thick(60 + 2 + i, 5 + i), thick(60 + 2 + i, 6 + i);
  for (int i = 0; i < 5; ++i) thick(60 + 5 + i, 7 - i), thick(60 + 5 + i, 8 - i);
  // 6 cross
  for (int i = 0; i < 8; ++i) thick(72 + 2 + i, 2 + i), thick(72 + 8 - i, 2 + i);
  return picture;
}

Picture squeeze_glyphs() {
  Picture picture(20, 10, kLime);
  plus_minus(picture, 0, true, kBlack, kGrey);
  plus_minus(picture, 10, false, kBlack, kGrey);
  return picture;
}

// Minus comes first here, at index 0, the reverse of squeeze_glyphs.
Picture grid_minus_plus() {
  Picture picture(20, 10, kGrey);
  plus_minus(picture, 0, false, kSilver, -1);
  plus_minus(picture, 10, true, kSilver, -1);
  return picture;
}

Picture grid_plus() {
  Picture picture(10, 10, kGrey);
  plus_minus(picture, 0, true, kSilver, -1);
  return picture;
}

// The five strips, made once at start-up and registered for the life of the program.
struct stored_glyphs_t {
  struct entry_t {
    const char* name;
    std::string bytes;
    std::unique_ptr<data_mem_storage_t> res;
  };
  entry_t entries[5] = {{"QFILTER_FACT_BMP", to_bmp(fact_glyph()), nullptr},
                        {"QFILTER_BAR", to_bmp(bar_glyphs()), nullptr},
                        {"QSQUEEZ_BMP", to_bmp(squeeze_glyphs()), nullptr},
                        {"QGRID_BMP_MINUS", to_bmp(grid_minus_plus()), nullptr},
                        {"QGRID_BMP_PLUS", to_bmp(grid_plus()), nullptr}};
  // The member initializers have already filled bytes by now, so each resource gets finished data.
  stored_glyphs_t() {
    for (auto& entry : entries)
      entry.res = std::make_unique<data_mem_storage_t>(entry.bytes.data(), entry.name, entry.bytes.size());
  }
};

// A local static is built on first use, so a call from another unit's start-up code works even
// before registered is initialized.
stored_glyphs_t& stored_glyphs() {
  static stored_glyphs_t glyphs;
  return glyphs;
}

// Registers the strips when the library is loaded, as the unit's start-up did.
const bool registered = (stored_glyphs(), true);

}  // namespace

std::string stored_glyph_bytes(const std::string& name) {
  for (const auto& entry : stored_glyphs().entries)
    if (name == entry.name) return entry.bytes;
  return {};
}

}  // namespace Quorinutils
