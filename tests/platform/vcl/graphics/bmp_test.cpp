// The BMP reader and writer against PIL and Free Pascal's fcl-image, and a table of hostile files.
#include <gtest/gtest.h>

#include "support/oracle.h"
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/fpc_oracle.h"
#include "graphics_support.h"
#include "vcl/classes/streams.h"
#include "vcl/graphics/bmp.h"
#include "vcl/graphics/graphics.h"

using namespace vcl;

namespace {

// Colours are 0xRRGGBB here, the order of BmpImage pixels, not the COLORREF order that PixelAt
// returns.
const uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                               0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The oracles' test picture: 13 x 7 over 16 colours.
BmpImage TestPicture() {
  BmpImage img;
  img.Width = 13;
  img.Height = 7;
  // Rows run from the top. The step of 3 shares no factor with 16, so the 13 pixels of a row all
  // differ and a shifted or swapped pixel shows. Pixel (1, 0) has index 3, 0x808000.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) img.Pixels.push_back(kPalette[(x * 3 + y * 5) % 16]);
  return img;
}

// Six digits per pixel with nothing between them; the high byte of a pixel has to be zero, or its
// text would not fit the format.
std::string HexPixels(const BmpImage& img) {
  std::string s;
  char buf[8];
  for (uint32_t p : img.Pixels) {
    std::snprintf(buf, sizeof buf, "%06X", p);
    s += buf;
  }
  return s;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs the two outside decoders and our reader on the same files. The program path and the folder
// are set up once for the suite and shared by its tests, so each test uses file names of its own.
class BmpOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fpc_ = vcl_test::FpcOracle("graphics_oracle");
    // Held by pointer so that the folder is removed in TearDownTestSuite and not at some point
    // during program exit.
    temp_ = new test_support::TempDir("bmp_oracle");
    dir_ = temp_->path();
  }
  static void TearDownTestSuite() {
    delete temp_;
    temp_ = nullptr;
  }
  static std::string Pil(const std::string& args) {
    return test_support::run_oracle("/usr/bin/python3 '" + std::string(Q_SOURCE_DIR) + "/tests/oracles/bmp_pil.py' " +
                                    args);
  }
  static std::string Fpc(const std::string& args) { return test_support::run_oracle("'" + fpc_ + "' " + args); }
  // "W H\nHEX\n" of our reading, in the oracles' format.
  static std::string Ours(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    BmpImage img = ReadBmp(bytes.data(), bytes.size());
    return std::to_string(img.Width) + " " + std::to_string(img.Height) + "\n" + HexPixels(img) + "\n";
  }
  static std::string fpc_, dir_;
  static test_support::TempDir* temp_;
};
std::string BmpOracle::fpc_, BmpOracle::dir_;
test_support::TempDir* BmpOracle::temp_ = nullptr;

TEST_F(BmpOracle, ReadsWhatPilWritesAtEveryDepth) {
  // Has the oracle write its pictures into the shared folder; the loop then reads them by name.
  Pil("write '" + dir_ + "'");
  for (const char* name : {"pil1.bmp", "pil8.bmp", "pil24.bmp", "pil32.bmp"}) {
    std::string path = dir_ + "/" + name;
    EXPECT_EQ(Ours(path), Pil("read '" + path + "'")) << name;
    EXPECT_EQ(Ours(path), Fpc("readbmp '" + path + "'")) << name;
  }
  // Agreement alone could hide an error common to all decoders, so one file is also compared with
  // the known picture.
  std::string mine = Ours(dir_ + "/pil24.bmp");
  EXPECT_EQ(mine, "13 7\n" + HexPixels(TestPicture()) + "\n");
}

TEST_F(BmpOracle, ReadsWhatFreePascalWrites) {
  // fcl-image writes 1, 4 and 8 bits with short palettes (16 entries at 8 bits), 16 bits as 5-6-5 bit fields.
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    std::string path = dir_ + "/fpc" + std::to_string(bpp) + ".bmp";
    Fpc("writebmp '" + path + "' " + std::to_string(bpp));
    // Read directly as well, because the text from Ours does not carry the bit depth.
    std::vector<uint8_t> bytes = ReadFile(path);
    BmpImage img = ReadBmp(bytes.data(), bytes.size());
    EXPECT_EQ(img.BitsPerPixel, bpp);
    EXPECT_EQ(Ours(path), Pil("read '" + path + "'")) << bpp;
    // Decoders scale 5- and 6-bit channels differently; ours rounds down as PIL does, fcl-image shifts.
    if (bpp != 16) {
      EXPECT_EQ(Ours(path), Fpc("readbmp '" + path + "'")) << bpp;
    }
    // One bit cannot hold 16 colours and 5-6-5 bits lose precision, so these two depths are not
    // compared with the original picture.
    if (bpp >= 4 && bpp != 16) {
      EXPECT_EQ(HexPixels(img), HexPixels(TestPicture())) << bpp;
    }
  }
}

TEST_F(BmpOracle, WhatWeWriteBothOraclesRead) {
  BmpImage pic = TestPicture();
  for (int bpp : {4, 24}) {
    std::string path = dir_ + "/ours" + std::to_string(bpp) + ".bmp";
    std::vector<uint8_t> bytes = WriteBmp(pic, bpp);
    WriteFile(path, bytes);
    std::string expected = "13 7\n" + HexPixels(pic) + "\n";
    EXPECT_EQ(Pil("read '" + path + "'"), expected) << bpp;
    EXPECT_EQ(Fpc("readbmp '" + path + "'"), expected) << bpp;
    EXPECT_EQ(Ours(path), expected) << bpp;
    // Rows are padded to 4 bytes: 13 pixels take 7 bytes at 4 bits, stored as 8, and 39 bytes at
    // 24 bits, stored as 40. The 64 is the palette of 16 entries, which gives 174 and 334 bytes in
    // all.
    EXPECT_EQ(bytes.size(), bpp == 4 ? 14 + 40 + 64 + 8u * 7 : 14 + 40 + 40u * 7);
  }
  // Top-down: the same rows in the other order, with a negative height.
  std::vector<uint8_t> bytes = WriteBmp(pic, 24);
  // The first 54 bytes are the two headers, 14 + 40; a 24-bit file has its pixels right after
  // them.
  std::vector<uint8_t> flipped(bytes.begin(), bytes.begin() + 54);
  // The file stores the bottom row first, so row 6 of the data is the top of the picture and now
  // goes first.
  for (int row = 6; row >= 0; --row)
    flipped.insert(flipped.end(), bytes.begin() + 54 + row * 40, bytes.begin() + 54 + (row + 1) * 40);
  int32_t h = -7;
  // The height is at offset 22; a negative value marks rows stored from the top.
  std::memcpy(flipped.data() + 22, &h, 4);
  std::string path = dir_ + "/topdown.bmp";
  WriteFile(path, flipped);
  EXPECT_EQ(Ours(path), "13 7\n" + HexPixels(pic) + "\n");
  EXPECT_EQ(Pil("read '" + path + "'"), Ours(path));
}

// A valid 4-bit file of the test picture to spoil.
std::vector<uint8_t> Valid4() {
  // The file has 174 bytes: the palette starts at 54, the pixels at 118, and they take 7 rows of 8
  // bytes.
  return WriteBmp(TestPicture(), 4);
}

// Copies in the machine's byte order, which has to be little-endian to match the format. memcpy
// permits the unaligned offsets of the header. The caller must keep at + 4 within the buffer.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  std::memcpy(b.data() + at, &v, 2);
}

TEST(BmpReader, HostileHeadersAreRefusedCleanly) {
  // Each case spoils the header of a valid file and names the exact reason expected. Offsets: 2
  // file size, 10 start of pixels, 14 header size, 18 width, 22 height, 26 planes, 28 depth, 30
  // compression, 34 image size, 46 palette entries. A pixel start of 60, for example, lies inside
  // the palette, which ends at 118.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* reason;
  } table[] = {
      {"signature", [](auto& b) { b[0] = 'X'; }, "no BM signature"},
      {"header size", [](auto& b) { Put32(b, 14, 41); }, "unknown header size"},
      {"zero width", [](auto& b) { Put32(b, 18, 0); }, "the size is empty"},
      {"zero height", [](auto& b) { Put32(b, 22, 0); }, "the size is empty"},
      {"lowest height", [](auto& b) { Put32(b, 22, 0x80000000u); }, "the image is too large"},
      {"huge width", [](auto& b) { Put32(b, 18, 1u << 30); }, "the image is too large"},
      {"huge area",
       [](auto& b) {
         // Each side is below 32767, so it is the product of 900 million pixels that must be
         // refused.
         Put32(b, 18, 30000);
         Put32(b, 22, 30000);
       },
       "the image is too large"},
      {"planes", [](auto& b) { Put16(b, 26, 2); }, "planes is not 1"},
      {"depth", [](auto& b) { Put16(b, 28, 7); }, "unsupported bit depth"},
      {"RLE", [](auto& b) { Put32(b, 30, 2); }, "compressed bitmaps are not supported"},
      {"bit fields at 4 bits", [](auto& b) { Put32(b, 30, 3); }, "bit fields need 16 or 32 bits"},
      {"palette too big", [](auto& b) { Put32(b, 46, 17); }, "the palette is larger than the bit depth allows"},
      {"pixels before the palette ends", [](auto& b) { Put32(b, 10, 60); }, "the palette overlaps the pixels"},
      {"offset past the end", [](auto& b) { Put32(b, 10, 0x7FFFFFF0u); }, "the pixels are cut short"},
      {"image size too small", [](auto& b) { Put32(b, 34, 10); }, "the image size is smaller than the pixels"},
      {"file size too big", [](auto& b) { Put32(b, 2, static_cast<uint32_t>(b.size() + 1)); },
       "the file is shorter than its header says"},
      {"file size too small", [](auto& b) { Put32(b, 2, 100); }, "the file size is smaller than the pixels"},
      {"index beyond the palette", [](auto& b) { Put32(b, 46, 2); }, "a pixel names a colour beyond the palette"},
      {"taller than the data", [](auto& b) { Put32(b, 22, 8); }, "the image size is smaller than the pixels"},
      {"taller than the data, no image size",
       [](auto& b) {
         // Eight rows need 64 bytes but 56 are stored.
         Put32(b, 22, 8);
         // An image size of 0 gives the reader nothing to compare, so the length of the data
         // itself has to reveal the missing row.
         Put32(b, 34, 0);
       },
       "the pixels are cut short"},
  };
  for (const Case& c : table) {
    // A new copy for each case, so that the changes do not add up.
    std::vector<uint8_t> b = Valid4();
    c.spoil(b);
    try {
      ReadBmp(b.data(), b.size());
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const EInvalidGraphic& e) {
      // The whole message is compared, so a file refused for another reason than the intended one
      // fails the test.
      EXPECT_EQ(e.Message(), std::string("Bitmap image is not valid: ") + c.reason) << c.what;
    }
  }
}

TEST(BmpReader, BitFieldMasksAreChecked) {
  // A 32-bit BI_BITFIELDS file with a 40-byte header and its three masks after it.
  std::vector<uint8_t> b(14 + 40 + 12 + 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  // The pixels start after the masks: 14 + 40 + 12 = 66.
  Put32(b, 10, 66);
  Put32(b, 14, 40);
  Put32(b, 18, 1);
  Put32(b, 22, 1);
  Put16(b, 26, 1);
  Put16(b, 28, 32);
  // 3 is BI_BITFIELDS; the masks for red, green and blue follow at 54, 58 and 62.
  Put32(b, 30, 3);
  Put32(b, 54, 0x00FF0000);
  Put32(b, 58, 0x0000FF00);
  Put32(b, 62, 0x000000FF);
  Put32(b, 66, 0x00123456);
  // These masks match the layout of BmpImage pixels, so the value comes through unchanged.
  EXPECT_EQ(ReadBmp(b.data(), b.size()).Pixels[0], 0x123456u);
  // Puts another green mask into a copy of the valid file and expects the given reason.
  auto refused = [&](uint32_t green, const char* reason) {
    std::vector<uint8_t> c = b;
    Put32(c, 58, green);
    try {
      ReadBmp(c.data(), c.size());
      ADD_FAILURE() << reason;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), std::string("Bitmap image is not valid: ") + reason);
    }
  };
  refused(0, "a colour mask is empty");
  // 0xF0F0 has a gap of four zero bits between its set bits.
  refused(0x0000F0F0, "a colour mask is not contiguous");
  // The cut at 60 falls in the middle of the green mask.
  std::vector<uint8_t> cut(b.begin(), b.begin() + 60);
  EXPECT_THROW(ReadBmp(cut.data(), cut.size()), EInvalidGraphic);
}

TEST(BmpReader, EveryTruncationIsRefused) {
  std::vector<uint8_t> b = Valid4();
  for (size_t n = 0; n < b.size(); ++n) {
    std::vector<uint8_t> cut(b.begin(),
                             b.begin() + static_cast<std::ptrdiff_t>(n));  // its own buffer, so ASan sees over-reads
    EXPECT_THROW(ReadBmp(cut.data(), cut.size()), EInvalidGraphic) << n;
  }
  EXPECT_NO_THROW(ReadBmp(b.data(), b.size()));
}

TEST(Bitmap, LoadRefusalLeavesTheBitmapAsItWas) {
  TBitmap bmp;
  std::vector<uint8_t> good = WriteBmp(TestPicture(), 4);
  TMemoryStream m;
  m.WriteBuffer(good.data(), static_cast<int64_t>(good.size()));
  // Writing leaves the position at the end, so without this the load would find no bytes.
  m.SetPosition(0);
  bmp.LoadFromStream(&m);
  EXPECT_EQ(bmp.Width(), 13);
  EXPECT_EQ(bmp.PixelFormat(), pf4bit);
  EXPECT_EQ(bmp.PixelAt(1, 0), 0x008080u) << "palette colour 3 (RGB 808000) as COLORREF";
  std::vector<uint8_t> bad = good;
  // 100 rows are far more than the file holds, so the load fails on a bitmap that already has a
  // picture.
  Put32(bad, 22, 100);
  TMemoryStream m2;
  m2.WriteBuffer(bad.data(), static_cast<int64_t>(bad.size()));
  m2.SetPosition(0);
  EXPECT_THROW(bmp.LoadFromStream(&m2), EInvalidGraphic);
  EXPECT_EQ(bmp.Width(), 13);
  EXPECT_EQ(bmp.Height(), 7);
  EXPECT_EQ(bmp.PixelAt(1, 0), 0x008080u);
  // Saving as 4 bits gives the same bytes back.
  TMemoryStream out;
  bmp.SaveToStream(&out);
  // Equal bytes mean that the depth, the palette order and the padding all survive loading and
  // saving.
  EXPECT_EQ(std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size()), good);
}

// A 1-bit picture of `width` x `height` with the palette black and white, pixels all 0x55 (alternating).
std::vector<uint8_t> MonoBmp(int width, int height, bool with_pixels) {
  // The stride is rounded up to 32 bits: a width of 32768 gives 4096 bytes a row. The pixels start
  // at 62, after a palette of two entries.
  const uint32_t stride = ((static_cast<uint32_t>(width) + 31) / 32) * 4, off = 14 + 40 + 8;
  const uint32_t pixels = stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> b(off, 0);
  b[0] = 'B', b[1] = 'M';
  // The header announces the full size even when the pixels are left out, so both variants have
  // the same first 62 bytes.
  Put32(b, 2, off + pixels);
  Put32(b, 10, off);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  b[26] = 1, b[28] = 1;
  Put32(b, 34, pixels);
  Put32(b, 46, 2);
  // The second palette entry is white; the first stays black from the zero fill.
  Put32(b, 58, 0xFFFFFF);
  if (with_pixels) b.resize(off + pixels, 0x55);
  return b;
}

void LoadBitmap(TBitmap& bmp, const std::vector<uint8_t>& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.SetPosition(0);
  bmp.LoadFromStream(&m);
}

// A cairo image surface holds at most 32767 pixels a side: the reader refuses a side of 32768 from the header as
// an invalid picture (it once decoded all 2^26 pixels, then the bitmap failed "Out of system resources"), and the
// bitmap, its GDI handle and the surface share the same limit.
TEST(Bitmap, OneSideLimitForTheReaderTheBitmapAndTheSurface) {
  TBitmap bmp;
  // A known picture goes in first, so that the checks after each refusal can tell that it was
  // kept.
  LoadBitmap(bmp, WriteBmp(TestPicture(), 4));
  const std::vector<uint8_t> seed =
      ReadFile(std::string(Q_SOURCE_DIR) + "/fuzz/corpus/bmp_reader_fuzz/mono_32768x2048_header.bmp");
  EXPECT_EQ(seed, MonoBmp(32768, 2048, false)) << "the fuzz seed is the header of the file below";
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{32768, 2048}, Case{2048, 32768}, Case{32768, 1}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // The same message is expected with and without pixels. For the bare header this shows that
    // the size is checked before the missing data is noticed.
    for (bool whole : {true, false}) {
      try {
        LoadBitmap(bmp, MonoBmp(c.width, c.height, whole));
        ADD_FAILURE() << "loaded";
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Bitmap image is not valid: the image is too large");
      }
    }
    EXPECT_EQ(bmp.Width(), 13) << "the picture is kept";
    // The case of 32768 x 1 has a small area, so it is refused by the limit on one side alone.
    EXPECT_EQ(bmp.PixelAt(1, 0), 0x008080u);
  }
  // The limit itself reads, and so much the bitmap and a GDI bitmap make.
  LoadBitmap(bmp, MonoBmp(kMaxImageSide, 2, true));
  EXPECT_EQ(bmp.Width(), 32767);
  // The highest bit is the leftmost pixel, so 0x55 (01010101) sets the odd columns: 32765 is
  // white, 32766 black.
  EXPECT_EQ(bmp.PixelAt(32765, 1), 0xFFFFFFu) << "0x55: the odd pixels are white";
  EXPECT_EQ(bmp.PixelAt(32766, 1), 0x000000u);
  TBitmap sized;
  sized.SetSize(3, kMaxImageSide);
  EXPECT_EQ(sized.Height(), 32767);
  // One pixel more is refused, and the check after it shows that the earlier height stays.
  EXPECT_THROW(sized.SetSize(3, kMaxImageSide + 1), EOutOfResources);
  EXPECT_EQ(sized.Height(), 32767);
  HBITMAP handle = CreateBitmap(kMaxImageSide, 1, 1, 32, nullptr);
  EXPECT_NE(handle, nullptr);
  DeleteObject(handle);
  // CreateBitmap reports the same limit with a null handle instead of an exception, so there is
  // nothing to delete.
  EXPECT_EQ(CreateBitmap(kMaxImageSide + 1, 1, 1, 32, nullptr), nullptr);
}

}  // namespace
