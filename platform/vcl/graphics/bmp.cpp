// BMP reading and writing. The reader trusts nothing in the file: see bmp.h.
#include "vcl/graphics/bmp.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vcl {

namespace {

[[noreturn]] void invalid(const char* why) {
  throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + why);
}

uint32_t u32(const uint8_t* p) {
  // The top byte is widened to unsigned before its shift, since a promoted int shifted by 24 could
  // run into the sign bit. Building from bytes also makes the result independent of host byte
  // order and alignment.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
uint16_t u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int32_t i32(const uint8_t* p) {
  return static_cast<int32_t>(u32(p));
}

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Brings a channel of any width to 0..255. A 10-bit value loses its two low bits; a 5-bit 16
  // becomes 16 * 255 / 31 = 131, and 31 becomes 255.
  uint32_t Get(uint32_t v) const {
    uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    // Scale up so that the largest value becomes 255 (rounding down, as PIL does).
    return static_cast<uint32_t>(c * 255 / ((1u << bits) - 1));
  }
};

Channel channel(uint32_t mask) {
  // An empty mask must be refused before the search for its lowest set bit, which would otherwise
  // find none and shift past the width of the type.
  if (mask == 0) invalid("a colour mask is empty");
  Channel c;
  c.mask = mask;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  // For 0x07E0 the shift is 5 and m becomes 0x3F, so the loop counts 6 bits.
  uint32_t m = mask >> c.shift;
  while (m & 1) {
    ++c.bits;
    m >>= 1;
  }
  // Bits left over after the first run mean a gap: 0x0505 counts one bit and leaves 0x282.
  if (m != 0) invalid("a colour mask is not contiguous");
  return c;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

BmpImage ReadBmp(const uint8_t* data, size_t size) {
  // 14 bytes of file header plus the 4-byte length of the info header, which is what must be read
  // to know how much more to expect.
  if (size < 18) invalid("the file is too short");
  if (data[0] != 'B' || data[1] != 'M') invalid("no BM signature");
  // Held in 64 bits so that the sums of offsets and sizes below cannot wrap around.
  uint64_t file_size = u32(data + 2);
  uint64_t off_bits = u32(data + 10);
  uint32_t header = u32(data + 14);
  if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
    invalid("unknown header size");
  // Must come before the fields are read through h, which rely on the whole header being present.
  if (14 + uint64_t{header} > size) invalid("the header is cut short");
  const uint8_t* h = data + 14;
  int64_t width, height;
  uint32_t planes, bpp, compression = BI_RGB, size_image = 0, clr_used = 0;
  size_t entry = 4;
  if (header == 12) {
    width = u16(h + 4);
    height = static_cast<int16_t>(u16(h + 6));
    planes = u16(h + 8);
    bpp = u16(h + 10);
    // Core palettes have three bytes a colour, without the fourth filler byte of the later
    // headers.
    entry = 3;
    if (height < 0) invalid("a core header cannot be top-down");
  } else {
    width = i32(h + 4);
    height = i32(h + 8);
    planes = u16(h + 12);
    bpp = u16(h + 14);
    compression = u32(h + 16);
    size_image = u32(h + 20);
    clr_used = u32(h + 32);
  }
  if (planes != 1) invalid("planes is not 1");
  bool top_down = height < 0;
  // height is 64 bits wide, so even the lowest 32-bit value can be negated.
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) invalid("the size is empty");
  // The side checks come first, so the product is at most 32767 * 32767; the pixel limit then
  // bounds the allocation below.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kBmpMaxPixels)
    invalid("the image is too large");
  if (compression == BI_RGB) {
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) invalid("unsupported bit depth");
    if (header == 12 && (bpp == 16 || bpp == 32)) invalid("unsupported bit depth");
  } else if (compression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) invalid("bit fields need 16 or 32 bits");
  } else {
    invalid("compressed bitmaps are not supported");
  }

  // Colour masks: inside the larger headers, after the 40-byte one.
  uint64_t table = 14 + uint64_t{header};
  Channel r, g, b;
  if (compression == BI_BITFIELDS) {
    const uint8_t* m;
    // After a 40-byte header the masks stand outside it, and the palette start moves from 54 to
    // 66. The larger headers contain them, so table stays where it is.
    if (header == 40) {
      if (table + 12 > size) invalid("the colour masks are cut short");
      m = data + table;
      table += 12;
    } else {
      m = h + 40;
    }
    // A 16-bit pixel has no bits above 0xFFFF for a mask to select.
    uint32_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    if ((u32(m) | u32(m + 4) | u32(m + 8)) & ~limit) invalid("a colour mask exceeds the pixel");
    r = channel(u32(m));
    g = channel(u32(m + 4));
    b = channel(u32(m + 8));
  } else if (bpp == 16) {
    // Without masks a 16-bit pixel has five bits a channel and an unused top bit, so 0x7FFF reads
    // as white.
    r = channel(0x7C00);
    g = channel(0x03E0);
    b = channel(0x001F);
  } else if (bpp == 32) {
    r = channel(0x00FF0000);
    g = channel(0x0000FF00);
    b = channel(0x000000FF);
  }

  // Palette.
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    uint64_t max = uint64_t{1} << bpp;
    // A count of 0 stands for the full palette: 2, 16 or 256 colours at 1, 4 or 8 bits.
    uint64_t count = clr_used == 0 ? max : clr_used;
    if (count > max) invalid("the palette is larger than the bit depth allows");
    // A core header has no colour count, so it is taken from the gap before the pixels: with
    // off_bits 794 and table 26, 768 / 3 = 256 colours.
    if (header == 12) count = std::min<uint64_t>(max, (off_bits > table ? off_bits - table : 0) / entry);
    if (table + count * entry > off_bits) invalid("the palette overlaps the pixels");
    if (table + count * entry > size) invalid("the palette is cut short");
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = data + table + i * entry;
      // The file stores blue, green, red; the palette holds 0x00RRGGBB like the pixels, so a
      // looked-up entry needs no conversion.
      palette.push_back((uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0]);
    }
  } else if (clr_used > (1u << 16)) {
    invalid("the colour count is not plausible");
  }
  if (off_bits < table) invalid("the pixels overlap the header");

  // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, which rounds up to 4
  // units or 16 bytes.
  uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  uint64_t needed = stride * static_cast<uint64_t>(height);
  if (size_image != 0 && size_image < needed) invalid("the image size is smaller than the pixels");
  // The pixel loop reads through src without further bounds checks and depends on this one.
  if (off_bits + needed > size) invalid("the pixels are cut short");
  if (file_size > size) invalid("the file is shorter than its header says");
  // A stated file size of 0 is accepted as unknown, as is an image size of 0 above.
  if (file_size != 0 && file_size < off_bits + needed) invalid("the file size is smaller than the pixels");

  BmpImage img;
  img.Width = static_cast<int>(width);
  img.Height = static_cast<int>(height);
  img.BitsPerPixel = static_cast<int>(bpp);
  img.Pixels.resize(static_cast<size_t>(width * height));
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = data + off_bits + stride * static_cast<uint64_t>(row);
    // Pixels is top-down whatever the file's order: in a bottom-up file of 3 rows, file row 0 goes
    // to y 2.
    int64_t y = top_down ? row : height - 1 - row;
    uint32_t* dst = img.Pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t v;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          uint64_t bit = static_cast<uint64_t>(x) * bpp;
          // The leftmost pixel is in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
          // shift 8 - 4 - 4 = 0, the low half.
          uint32_t idx = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          // The file may give fewer colours than the bit depth can name, so an index can fit its
          // bits and still have no entry.
          if (idx >= palette.size()) invalid("a pixel names a colour beyond the palette");
          v = palette[idx];
          break;
        }
        case 16: {
          uint32_t p = u16(src + 2 * x);
          v = (r.Get(p) << 16) | (g.Get(p) << 8) | b.Get(p);
          break;
        }
        case 24: v = (uint32_t{src[3 * x + 2]} << 16) | (uint32_t{src[3 * x + 1]} << 8) | src[3 * x]; break;
        default: {
          uint32_t p = u32(src + 4 * x);
          v = (r.Get(p) << 16) | (g.Get(p) << 8) | b.Get(p);
          break;
        }
      }
      dst[x] = v;
    }
  }
  return img;
}

std::vector<uint8_t> WriteBmp(const BmpImage& image, int bpp) {
  if (bpp != 4 && bpp != 24) throw EInvalidGraphic("Bitmap image is not valid: unsupported bit depth to write");
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height))
    throw EInvalidGraphic("Bitmap image is not valid: the size is empty");
  std::vector<uint32_t> palette;
  if (bpp == 4) {
    // Gathers the colours in order of first appearance, with the top byte masked off so that it
    // cannot make two equal colours differ.
    for (uint32_t p : image.Pixels) {
      uint32_t c = p & 0xFFFFFF;
      if (std::find(palette.begin(), palette.end(), c) == palette.end()) {
        if (palette.size() == 16) throw EInvalidGraphic("Bitmap image is not valid: more than 16 colours for 4 bits");
        palette.push_back(c);
      }
    }
    // Filled up with black to the 16 entries that the header states below, which puts the pixels
    // at 54 + 64 = 118.
    palette.resize(16, 0);
  }
  uint32_t stride = ((static_cast<uint32_t>(image.Width) * bpp + 31) / 32) * 4;
  uint32_t pixels = stride * static_cast<uint32_t>(image.Height);
  uint32_t off = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  std::vector<uint8_t> out;
  out.reserve(off + pixels);
  out.push_back('B');
  out.push_back('M');
  put32(out, off + pixels);
  put32(out, 0);
  put32(out, off);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(image.Width));
  put32(out, static_cast<uint32_t>(image.Height));
  put16(out, 1);
  put16(out, static_cast<uint16_t>(bpp));
  put32(out, BI_RGB);
  put32(out, pixels);
  put32(out, 0);
  put32(out, 0);
  put32(out, bpp == 4 ? 16 : 0);
  put32(out, 0);
  for (uint32_t c : palette) put32(out, c);
  // The height is written as positive, which means bottom-up, so the last row has to go out first.
  for (int y = image.Height - 1; y >= 0; --y) {
    // Starting from zeros gives clean padding and lets the 4-bit case below merge two pixels into
    // a byte with |=.
    std::vector<uint8_t> row(stride, 0);
    const uint32_t* src = image.Pixels.data() + static_cast<size_t>(y) * image.Width;
    for (int x = 0; x < image.Width; ++x) {
      uint32_t c = src[x] & 0xFFFFFF;
      if (bpp == 24) {
        row[3 * static_cast<size_t>(x)] = c & 0xFF;
        row[3 * static_cast<size_t>(x) + 1] = (c >> 8) & 0xFF;
        row[3 * static_cast<size_t>(x) + 2] = (c >> 16) & 0xFF;
      } else {
        // The search succeeds because the palette was built from these same pixels under the same
        // mask; black used by the image is found before the filler entries.
        uint8_t idx = static_cast<uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
        // Even x takes the high half: index 3 followed by index 10 gives 0x3A.
        row[x / 2] |= x % 2 ? idx : static_cast<uint8_t>(idx << 4);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace vcl
