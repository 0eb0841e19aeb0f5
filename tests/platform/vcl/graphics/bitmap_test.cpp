// TBitmap: sizes, its canvas, transparency through the mask, drawing plain and stretched, PNG out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "graphics_support.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "vcl/graphics/graphics.h"

using namespace graphics_test;
using namespace vcl;

namespace {

// A glyph strip as the components keep them: two 6x5 glyphs on a magenta background.
std::unique_ptr<TBitmap> Strip() {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(12, 5);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(TRect(0, 0, 12, 5));
  c->Brush()->SetColor(clNavy);
  // Right and bottom edges are excluded, so the square covers x 1 to 4 and y 1 to 3. The
  // bottom-left pixel stays magenta, which makes magenta the transparent colour.
  c->FillRect(TRect(1, 1, 5, 4));  // glyph 0: a square
  c->Pen()->SetColor(clRed);
  c->MoveTo(6, 2);
  // LineTo leaves out its end point: the bar covers x 6 to 11.
  c->LineTo(12, 2);  // glyph 1: a bar
  return b;
}

TEST(Bitmap, SizeKeepsPixelsAndFillsNewOnesWhite) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Handle(), nullptr);
  EXPECT_EQ(b.TransparentColor().value, clDefault.value);
  b.SetSize(4, 3);
  b.Canvas()->SetPixels(3, 2, clRed);
  b.SetSize(6, 6);
  // Pixels come back as COLORREF, blue in the high byte, so red is 0x0000FF.
  EXPECT_EQ(b.PixelAt(3, 2), 0x0000FFu);
  EXPECT_EQ(b.PixelAt(5, 5), 0xFFFFFFu);
  EXPECT_EQ(b.PixelAt(6, 0), CLR_INVALID);
  b.Canvas()->SetPixels(0, 0, clBlue);  // the canvas follows the new surface
  EXPECT_EQ(b.PixelAt(0, 0), 0xFF0000u);
  // 40000 is beyond the limit of 32767 a side. The refusal must leave the old size and pixels in
  // place.
  EXPECT_THROW(b.SetSize(40000, 1), EOutOfResources);
  EXPECT_EQ(b.Width(), 6);
}

TEST(Bitmap, TransparentColourIsTheBottomLeftPixelAndTheMaskFollowsIt) {
  auto b = Strip();
  EXPECT_EQ(b->TransparentColor().value, 0xFF00FF);
  // The bitmap owns this handle, so the test does not delete it.
  HBITMAP mask = b->MaskHandle();
  SIZE sz;
  ASSERT_TRUE(GetBitmapSize(mask, &sz));
  EXPECT_EQ(sz.cx, 12);
  HDC m = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(m, mask);
  EXPECT_EQ(GetPixel(m, 0, 0), 0xFFFFFFu) << "white where transparent";
  EXPECT_EQ(GetPixel(m, 2, 2), 0x000000u);
  // The mask has to leave the DC before the bitmap is changed below, because that change destroys
  // it.
  SelectObject(m, old);
  DeleteDC(m);
  // Any change makes a new mask.
  b->Canvas()->SetPixels(0, 4, clLime);
  // A type of 0 means the handle no longer names an object: the old mask is gone, so a caller must
  // ask for MaskHandle again after drawing.
  EXPECT_EQ(GetObjectType(mask), 0);
  EXPECT_EQ(b->TransparentColor().value, 0x00FF00);
  // Setting a colour also switches the mode to fixed, so the bottom-left pixel no longer decides.
  b->SetTransparentColor(clNavy);
  EXPECT_EQ(b->TransparentMode(), tmFixed);
  EXPECT_EQ(b->TransparentColor().value, clNavy.value);
}

TEST(Bitmap, DrawsPlainTransparentAndStretched) {
  Surface s(80, 40, 0xC0C0C0);
  TCanvas c;
  c.SetHandle(s.dc);
  auto strip = Strip();
  c.Draw(2, 2, strip.get());  // opaque: the key colour shows
  EXPECT_EQ(s.At(2, 2), 0xFF00FFu);
  EXPECT_EQ(s.At(3, 3), 0x800000u);
  strip->SetTransparent(true);
  c.Draw(20, 2, strip.get());
  EXPECT_EQ(s.At(20, 2), 0xC0C0C0u);
  EXPECT_EQ(s.At(21, 3), 0x800000u);
  // The second copy starts at (20, 2), so this is strip pixel (6, 2), the start of the red bar.
  EXPECT_EQ(s.At(26, 4), 0x0000FFu);
  // One glyph of the strip stretched three times, through the mask, as the glyph painter does.
  HDC src = strip->Canvas()->Handle();
  HDC mask_dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mask_dc, strip->MaskHandle());
  // Source and mask both start at x 6, the second glyph; 6 x 5 becomes 18 x 15, three times each
  // way.
  TransparentStretchBlt(s.dc, 40, 5, 18, 15, src, 6, 0, 6, 5, mask_dc, 6, 0);
  SelectObject(mask_dc, old);
  DeleteDC(mask_dc);
  // The region begins at x 20 to leave out the opaque copy, which does contain the key colour.
  EXPECT_EQ(s.Count(0xFF00FF, 20, 0, 80, 40), 0) << "no key colour from the transparent draws";
  EXPECT_EQ(s.Count(0x0000FF, 40, 5, 58, 20), 18 * 3) << "the bar, three rows high";
  c.StretchDraw(TRect(2, 20, 26, 40), strip.get());
  EXPECT_EQ(s.At(2, 20), 0xC0C0C0u);
  // The strip is stretched 2 times across and 4 times down, so (8, 28) is strip pixel (3, 2),
  // inside the square.
  EXPECT_EQ(s.At(8, 28), 0x800000u);
  c.SetHandle(nullptr);
  // The opaque Draw is not among these three; index 1 is the direct TransparentStretchBlt call.
  auto blits = s.list.Of(DrawOp::TransparentBlt);
  ASSERT_EQ(blits.size(), 3u);
  EXPECT_EQ(blits[1]->Rect, TRect(40, 5, 58, 20));
  s.Save();
}

TEST(Bitmap, AssignCopiesPixelsAndSavesAsPng) {
  auto strip = Strip();
  strip->SetTransparent(true);
  TBitmap copy;
  copy.Assign(strip.get());
  EXPECT_EQ(copy.Width(), 12);
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.PixelAt(2, 2), 0x800000u);
  // Drawing on the copy would show in the original if the two still shared pixels.
  copy.Canvas()->SetPixels(2, 2, clWhite);
  EXPECT_EQ(strip->PixelAt(2, 2), 0x800000u) << "a copy, not shared";
  std::string path = ArtifactPath();
  copy.SaveToPNG(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  TBitmap empty;
  EXPECT_THROW(empty.SaveToPNG(path + ".empty.png"), EWriteError);
  TFont font;
  EXPECT_THROW(copy.Assign(&font), EConvertError);
}

}  // namespace

namespace {

// A disk that fills up while a picture is written keeps the old picture: the BMP and PNG writers replace whole.
TEST(Bitmap, AFailingSaveKeepsTheOldFile) {
  test_support::TempDir dir("bitmap_save");
  TBitmap noise;
  noise.SetSize(96, 96);
  uint32_t state = 12345;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      // The arithmetic wraps at 32 bits. Noise hardly compresses, so the PNG as well as the BMP
      // stays far above the 1000-byte limit used below.
      state = state * 1103515245u + 12345u;
      noise.Canvas()->SetPixels(x, y, static_cast<TColor>(state >> 8 & 0xFFFFFF));
    }
  const std::pair<const char*, std::function<void(const std::string&)>> writers[] = {
      {"bmp", [&](const std::string& path) { noise.SaveToFile(path); }},
      {"png", [&](const std::string& path) { noise.SaveToPNG(path); }},
  };
  for (const auto& [name, save] : writers) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(std::string("picture.") + name);
    std::ofstream(path) << "old";
    {
      // The limit holds for this block; its destructor lifts it, so the second save can succeed.
      test_support::FileSizeLimit limit(1000);
      EXPECT_THROW(save(path), Exception);
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    save(path);
    // Shows that a complete picture exceeds the limit, so the earlier failure did come from it.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }
  std::vector<std::string> names = dir.entries();
  // Directory order is unspecified, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"picture.bmp", "picture.png"})) << "no temporary file left";
}

TEST(Bitmap, CanvasesAndBitmapsGiveBackEveryHandle) {
  // Taken before anything is created; the inner block then destroys all its objects before the
  // second count.
  int baseline = vcl::GdiHandleCount();
  {
    Surface s(40, 40);
    TCanvas c;
    c.SetHandle(s.dc);
    auto strip = Strip();
    strip->SetTransparent(true);
    // Changing the colours between drawings makes the canvas replace its brush, pen and font,
    // where a forgotten handle would add up.
    for (TColor color : {clRed, clBtnFace, clNavy}) {
      c.Brush()->SetColor(color);
      c.Pen()->SetColor(color);
      c.Font()->SetColor(color);
      c.Rectangle(0, 0, 10, 10);
      c.TextOut(0, 12, "x");
      c.StretchDraw(TRect(10, 10, 40, 40), strip.get());
    }
    TBitmap copy;
    copy.Assign(strip.get());
    // Resizing replaces the surface of a bitmap that has just been assigned, and the canvas must
    // then draw on the new one.
    copy.SetSize(30, 30);
    copy.Canvas()->TextOut(1, 1, "y");
    c.SetHandle(nullptr);
  }
  EXPECT_EQ(vcl::GdiHandleCount(), baseline);
}

}  // namespace
