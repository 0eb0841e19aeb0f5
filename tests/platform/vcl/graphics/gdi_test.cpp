// Pixel probes of the GDI conventions the painting code relies on.
#include <gtest/gtest.h>

#include <optional>

#include "graphics_support.h"

using namespace graphics_test;
using vcl::DrawOp;

namespace {

HBRUSH Solid(COLORREF c) {
  return CreateSolidBrush(c);
}

// The brush is passed as an argument and not selected into the DC, so it can be deleted as soon as
// the fill returns.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  HBRUSH br = Solid(c);
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

TEST(GdiEdges, FillRectExcludesRightAndBottom) {
  Surface s;
  Fill(s.dc, 10, 10, 20, 15, kRed);
  EXPECT_EQ(s.At(10, 10), kRed);
  EXPECT_EQ(s.At(19, 14), kRed);
  EXPECT_EQ(s.At(20, 10), kWhite);
  EXPECT_EQ(s.At(10, 15), kWhite);
  EXPECT_EQ(s.At(9, 10), kWhite);
  // 10 columns by 5 rows are 50 pixels, so the count also rules out strays that the single probes
  // would miss.
  EXPECT_EQ(s.Count(kRed, 0, 0, s.Width(), s.Height()), 50);
  // An inverted rectangle holds no pixel.
  Fill(s.dc, 30, 30, 25, 35, kBlue);
  EXPECT_EQ(s.Count(kBlue, 0, 0, s.Width(), s.Height()), 0);
  s.Save();
}

TEST(GdiEdges, LineToLeavesOutItsLastPixel) {
  Surface s;
  struct Case {
    POINT from, to;
    std::vector<POINT> on;
    POINT off;
  } cases[] = {
      {{5, 5}, {15, 5}, {{5, 5}, {14, 5}}, {15, 5}},         // right
      {{15, 8}, {5, 8}, {{15, 8}, {6, 8}}, {5, 8}},          // left
      {{3, 10}, {3, 20}, {{3, 10}, {3, 19}}, {3, 20}},       // down
      {{8, 30}, {8, 22}, {{8, 30}, {8, 23}}, {8, 22}},       // up
      {{20, 20}, {24, 24}, {{20, 20}, {23, 23}}, {24, 24}},  // diagonal
  };
  for (const Case& c : cases) {
    MoveToEx(s.dc, c.from.x, c.from.y, nullptr);
    LineTo(s.dc, c.to.x, c.to.y);
    for (POINT p : c.on) EXPECT_EQ(s.At(p.x, p.y), kBlack) << p.x << "," << p.y;
    EXPECT_EQ(s.At(c.off.x, c.off.y), kWhite) << c.off.x << "," << c.off.y;
    POINT pos{};
    // The current position becomes the end point even though that pixel is not painted, so a line
    // continued from there would paint it.
    GetCurrentPositionEx(s.dc, &pos);
    EXPECT_EQ(pos.x, c.to.x);
    EXPECT_EQ(pos.y, c.to.y);
  }
  // Each line paints as many pixels as its longer side, and the five do not cross, so the lengths
  // simply add up to 42.
  EXPECT_EQ(s.Count(kBlack, 0, 0, s.Width(), s.Height()), 10 + 10 + 10 + 8 + 4);
  EXPECT_EQ(s.list.Count(DrawOp::Line), 5u);
  s.Save();
}

TEST(GdiEdges, RectangleFramesWithThePenAndFillsWithTheBrush) {
  Surface s;
  HBRUSH red = Solid(kRed);
  // The previous brush is kept so that it can go back into the DC before red is deleted at the
  // end.
  HGDIOBJ old = SelectObject(s.dc, red);
  Rectangle(s.dc, 10, 10, 20, 16);
  EXPECT_EQ(s.At(10, 10), kBlack);
  EXPECT_EQ(s.At(19, 15), kBlack);
  EXPECT_EQ(s.At(20, 15), kWhite);
  EXPECT_EQ(s.At(19, 16), kWhite);
  EXPECT_EQ(s.At(11, 11), kRed);
  EXPECT_EQ(s.At(18, 14), kRed);
  // The 10 x 6 rectangle splits into 8 * 4 = 32 pixels inside and 28 in the frame: two rows of 10
  // and two sides of 4. Together they make all 60, so no pixel is missed or painted twice.
  EXPECT_EQ(s.Count(kRed, 0, 0, 64, 48), 8 * 4);
  EXPECT_EQ(s.Count(kBlack, 0, 0, 64, 48), 10 * 2 + 4 * 2);
  // A null brush leaves the inside alone.
  SelectObject(s.dc, GetStockObject(NULL_BRUSH));
  Rectangle(s.dc, 30, 30, 40, 40);
  EXPECT_EQ(s.At(35, 35), kWhite);
  EXPECT_EQ(s.At(30, 35), kBlack);
  SelectObject(s.dc, old);
  DeleteObject(red);
  s.Save();
}

TEST(GdiClip, ClipStaysInDeviceSpaceWhenTheOriginMoves) {
  Surface s;
  SetWindowOrgEx(s.dc, -10, -5, nullptr);  // logical (0, 0) is device (10, 5)
  EXPECT_EQ(IntersectClipRect(s.dc, 0, 0, 10, 10), SIMPLEREGION);
  RECT box{};
  EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
  // GetClipBox answers in logical coordinates, so the same clip reads differently once the origin
  // changes.
  EXPECT_EQ((vcl::TRect(box)), vcl::TRect(0, 0, 10, 10));
  SetWindowOrgEx(s.dc, 0, 0, nullptr);
  GetClipBox(s.dc, &box);
  EXPECT_EQ((vcl::TRect(box)), vcl::TRect(10, 5, 20, 15));  // the same device pixels, now named otherwise
  Fill(s.dc, 0, 0, 64, 48, kBlue);
  EXPECT_EQ(s.Count(kBlue, 0, 0, 64, 48), 100);
  EXPECT_EQ(s.At(10, 5), kBlue);
  EXPECT_EQ(s.At(20, 5), kWhite);
  // Points and logical rectangles convert both ways.
  SetViewportOrgEx(s.dc, 3, 4, nullptr);
  POINT p{1, 1};
  // The window origin is back at (0, 0), so only the viewport origin counts: (1, 1) plus (3, 4) is
  // (4, 5).
  LPtoDP(s.dc, &p, 1);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 5);
  DPtoLP(s.dc, &p, 1);
  EXPECT_EQ(p.x, 1);
  s.Save();
}

TEST(GdiClip, ExcludeClipRectWithSaveAndRestore) {
  Surface s;
  int level = SaveDC(s.dc);
  // Saved levels are numbered from 1; 0 would mean failure.
  EXPECT_EQ(level, 1);
  EXPECT_EQ(ExcludeClipRect(s.dc, 20, 10, 40, 30), COMPLEXREGION);
  EXPECT_FALSE(PtVisible(s.dc, 25, 15));
  EXPECT_TRUE(PtVisible(s.dc, 5, 5));
  RECT inner{22, 12, 38, 28};
  // This rectangle lies wholly inside the excluded hole, so no part of it is visible.
  EXPECT_FALSE(RectVisible(s.dc, &inner));
  Fill(s.dc, 0, 0, 64, 48, kRed);
  EXPECT_EQ(s.Count(kWhite, 0, 0, 64, 48), 20 * 20);
  EXPECT_EQ(s.At(20, 10), kWhite);
  EXPECT_EQ(s.At(19, 10), kRed);
  EXPECT_EQ(s.At(40, 10), kRed);
  // The record keeps the bounding box of the clip, not its shape, so the hole does not show in it.
  EXPECT_EQ(s.list.Records.back().ClipBox, vcl::TRect(0, 0, 64, 48));
  // -1 means the latest saved state. It is also removed, so a second call has nothing to go back
  // to.
  EXPECT_TRUE(RestoreDC(s.dc, -1));
  EXPECT_FALSE(RestoreDC(s.dc, -1)) << "nothing left to restore";
  RECT box{};
  EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
  Fill(s.dc, 0, 0, 64, 48, kBlue);
  EXPECT_EQ(s.Count(kBlue, 0, 0, 64, 48), 64 * 48);
  s.Save();
}

TEST(GdiClip, RestoreToANumberedLevelAndEverythingItKeeps) {
  Surface s;
  HBRUSH red = Solid(kRed);
  EXPECT_EQ(SaveDC(s.dc), 1);
  SelectObject(s.dc, red);
  SetTextColor(s.dc, kBlue);
  SetWindowOrgEx(s.dc, 5, 5, nullptr);
  IntersectClipRect(s.dc, 0, 0, 10, 10);
  // The paint target is part of the saved state too: after the return to level 1, the last record
  // has an empty control name.
  vcl::SetDCPaintTarget(s.dc, &s, "child");
  EXPECT_EQ(SaveDC(s.dc), 2);
  SetTextColor(s.dc, kRed);
  EXPECT_EQ(SaveDC(s.dc), 3);
  // Goes back to the state at the second SaveDC, when the text was already blue and the origin (5,
  // 5), and drops level 3 along with it.
  EXPECT_TRUE(RestoreDC(s.dc, 2));
  EXPECT_EQ(GetTextColor(s.dc), kBlue);
  POINT org{};
  GetWindowOrgEx(s.dc, &org);
  EXPECT_EQ(org.x, 5);
  EXPECT_TRUE(RestoreDC(s.dc, 1));
  GetWindowOrgEx(s.dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(GetTextColor(s.dc), kBlack);
  RECT box{};
  GetClipBox(s.dc, &box);
  EXPECT_EQ((vcl::TRect(box)), vcl::TRect(0, 0, 64, 48));
  // The default white brush is back.
  Rectangle(s.dc, 0, 0, 10, 10);
  EXPECT_EQ(s.At(5, 5), kWhite);
  EXPECT_EQ(s.list.Records.back().ControlName, "");
  // Restoring level 1 removed that level as well, so it cannot be used again.
  EXPECT_FALSE(RestoreDC(s.dc, 1));
  // Only now is red out of the DC, since RestoreDC put the default brush back.
  DeleteObject(red);
}

TEST(GdiClip, DeviceOriginAndVisibleRegionConfineAWindowDC) {
  Surface s;
  // A second DC on the same surface; its drawing shows up in the pixels and draw list of s.
  HDC win = vcl::CreateSurfaceDC(s.surface);
  vcl::SetDCDeviceOrigin(win, {20, 10});
  cairo_rectangle_int_t vis{0, 0, 15, 12};
  cairo_region_t* r = cairo_region_create_rectangle(&vis);
  vcl::SetDCVisibleRegion(win, r);
  // Destroyed before the first fill, so the DC must hold its own copy of the region or a reference
  // to it.
  cairo_region_destroy(r);
  vcl::SetDCPaintTarget(win, &s, "panel");
  Fill(win, -5, -5, 100, 100, kRed);  // clipped to the window
  // The visible region is 15 x 12 and moves with the device origin, so the red covers (20, 10) up
  // to and including (34, 21).
  EXPECT_EQ(s.Count(kRed, 0, 0, 64, 48), 15 * 12);
  EXPECT_EQ(s.At(20, 10), kRed);
  EXPECT_EQ(s.At(34, 21), kRed);
  EXPECT_EQ(s.At(35, 21), kWhite);
  // A program clip cannot widen the visible region.
  SelectClipRgn(win, nullptr);
  RECT box{};
  EXPECT_EQ(GetClipBox(win, &box), SIMPLEREGION);
  EXPECT_EQ((vcl::TRect(box)), vcl::TRect(0, 0, 15, 12));
  const vcl::DrawRecord& rec = s.list.Records.back();
  // The record holds the rectangle as it was asked for, in the window's own coordinates and
  // unclipped; the device origin is kept beside it.
  EXPECT_EQ(rec.Rect, vcl::TRect(-5, -5, 100, 100));
  EXPECT_EQ(rec.Origin, vcl::TPoint(20, 10));
  EXPECT_EQ(rec.ControlName, "panel");
  EXPECT_EQ(rec.Color, kRed);
  DeleteDC(win);
  s.Save();
}

TEST(GdiBlocks, PatInvertTwiceRestoresEveryByte) {
  Surface s(40, 30);
  // Three backgrounds, a colour on the left and black over white on the right, so that inverting
  // is tried on more than one value.
  Fill(s.dc, 0, 0, 20, 30, 0x336699);
  Fill(s.dc, 20, 0, 40, 15, kBlack);
  const uint16_t rows[8] = {0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00};
  uint8_t bits[16];
  // Rows of a one-bit bitmap are padded to 16 bits, so each takes two bytes; the eight pixels are
  // in the first and the second is padding.
  for (int i = 0; i < 8; ++i) {
    bits[2 * i] = static_cast<uint8_t>(rows[i] >> 8);
    bits[2 * i + 1] = 0;
  }
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);  // the brush keeps its own copy
  HGDIOBJ old = SelectObject(s.dc, brush);
  std::vector<uint8_t> before = s.Bytes();
  // With the DC's default colours the pattern's 0 bits are black and its 1 bits white. Xor with
  // black leaves a pixel alone, and xor with white inverts it.
  ASSERT_TRUE(PatBlt(s.dc, 5, 0, 30, 30, PATINVERT));
  EXPECT_NE(s.Bytes(), before);
  // Only every other pixel (the pattern's 1 bits) changed; they were inverted.
  EXPECT_EQ(s.At(5, 0), 0x336699u ^ 0xFFFFFFu) << "0x55: odd columns of row 0 have their bit set";
  EXPECT_EQ(s.At(6, 0), 0x336699u);
  EXPECT_EQ(s.At(6, 1), 0x336699u ^ 0xFFFFFFu) << "0xAA: even columns of row 1";
  EXPECT_EQ(s.At(25, 0), kWhite);
  EXPECT_EQ(s.At(26, 0), kBlack);
  EXPECT_EQ(s.At(4, 0), 0x336699u);
  s.Save();
  // Xor with the same pattern a second time cancels the first, which needs the pattern to fall on
  // the same pixels both times.
  ASSERT_TRUE(PatBlt(s.dc, 5, 0, 30, 30, PATINVERT));
  EXPECT_EQ(s.Bytes(), before);
  EXPECT_EQ(s.list.Count(DrawOp::PatBlt), 2u);
  EXPECT_EQ(s.list.Records.back().Rop, PATINVERT);
  // The brush leaves the DC before it is deleted.
  SelectObject(s.dc, old);
  DeleteObject(brush);
}

TEST(GdiBlocks, MaskedStretchLeavesNoKeyColour) {
  constexpr COLORREF kKey = 0xFF00FF;
  Surface s(60, 40, 0x00C0C0);
  // A 4x4 source: key colour around a blue 2x2 square.
  HDC src = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old_src = SelectObject(src, bmp);
  Fill(src, 0, 0, 4, 4, kKey);
  Fill(src, 1, 1, 3, 3, kBlue);
  // The mask, made the classic way: colour -> monochrome maps the background colour to white.
  HDC mask = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(4, 4, 1, 1, nullptr);
  HGDIOBJ old_mask = SelectObject(mask, mono);
  // The background colour of the source DC decides which pixels turn white in the mask, so it must
  // be set before the blit.
  SetBkColor(src, kKey);
  BitBlt(mask, 0, 0, 4, 4, src, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mask, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mask, 1, 1), kBlack);
  // 4 x 4 grows to 36 x 30, by 9 across and 7.5 down. The blue 2 x 2 square becomes 18 x 15 and
  // starts at x 10 + 9 = 19 and y 5 + 7.5, so row 13 is its first. White mask pixels leave the
  // destination as it was.
  ASSERT_TRUE(vcl::TransparentStretchBlt(s.dc, 10, 5, 36, 30, src, 0, 0, 4, 4, mask, 0, 0));
  EXPECT_EQ(s.Count(kKey, 0, 0, 60, 40), 0);
  EXPECT_EQ(s.Count(kBlue, 0, 0, 60, 40), 18 * 15);
  EXPECT_EQ(s.At(10, 5), 0x00C0C0u);
  EXPECT_EQ(s.At(19, 13), kBlue);
  EXPECT_EQ(s.list.Records.back().Op, DrawOp::TransparentBlt);
  // A plain stretch copies the key colour too.
  StretchBlt(s.dc, 0, 0, 8, 8, src, 0, 0, 4, 4, SRCCOPY);
  // At twice the size the blue square covers 4 * 4 = 16 of the 64 pixels, and the rest is key
  // colour.
  EXPECT_EQ(s.Count(kKey, 0, 0, 8, 8), 64 - 16);
  s.Save();
  // Both bitmaps are taken out of their DCs first, so neither is deleted while selected.
  SelectObject(mask, old_mask);
  SelectObject(src, old_src);
  DeleteObject(mono);
  DeleteObject(bmp);
  DeleteDC(mask);
  DeleteDC(src);
}

TEST(GdiHandles, StaleAndMistypedHandlesAreRefused) {
  // Counted before the Surface exists, so its DC is the one handle left over at the end.
  int baseline = vcl::GdiHandleCount();
  Surface s;
  HBRUSH red = Solid(kRed);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(GetObjectType(red), OBJ_BRUSH);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_FALSE(DeleteObject(red)) << "deleted twice";
  EXPECT_EQ(GetObjectType(red), 0);
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(FillRect(s.dc, &r, red), 0);
  EXPECT_EQ(s.At(0, 0), kWhite);
  // The slot is reused, the old handle stays dead.
  HBRUSH blue = Solid(kBlue);
  // The new handle must differ in value from the dead one, otherwise red would now quietly mean
  // the blue brush.
  EXPECT_NE(blue, red);
  EXPECT_EQ(FillRect(s.dc, &r, red), 0);
  EXPECT_EQ(SelectObject(s.dc, red), nullptr);
  // Wrong kinds and made-up values.
  EXPECT_EQ(SelectObject(s.dc, reinterpret_cast<HGDIOBJ>(s.dc)), nullptr);
  EXPECT_EQ(FillRect(s.dc, &r, reinterpret_cast<HBRUSH>(uintptr_t{0x12345670})), 0);
  EXPECT_EQ(SaveDC(reinterpret_cast<HDC>(blue)), 0);
  // A DC whose selected brush was deleted falls back to the stock white brush.
  SelectObject(s.dc, blue);
  // Deleted while still selected, on purpose: the rectangle that follows must not use the dead
  // brush.
  DeleteObject(blue);
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  Rectangle(s.dc, 20, 20, 30, 30);
  EXPECT_EQ(s.At(25, 25), kWhite);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects stay";
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  EXPECT_EQ(vcl::GdiHandleCount(), baseline + 1);  // the surface's DC
}

// Batched solid fills give the very pixels and draw list of fills written one by one: thin columns and wide
// blocks overlapping in every order, under a clip with a hole, a moved origin and a second surface, mixed with
// lines, polygons and text, and a pixel read in the middle.
TEST(GdiBatch, SamePixelsAndDrawListAsUnbatched) {
  auto paint = [](Surface& s, Surface& other, bool batched, COLORREF& read) {
    // The batch is open from here until the lambda returns, so it has ended before the bytes and
    // draw lists are compared.
    std::optional<vcl::TGdiBatch> batch;
    if (batched) batch.emplace();
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so both runs get the same numbers. The unsigned
    // arithmetic wraps without undefined behaviour, and the low 8 bits are dropped.
    auto next = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    vcl::SetDCDeviceOrigin(s.dc, vcl::TPoint(3, 2));
    IntersectClipRect(s.dc, 2, 1, 150, 110);
    ExcludeClipRect(s.dc, 40, 30, 60, 50);
    for (int i = 0; i < 600; ++i) {
      HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(next(0xFFFFFF)));
      int x = next(170) - 10, y = next(130) - 10;
      bool thin = next(3) != 0;
      // Thin rectangles are 1 to 3 wide and up to 119 high, the others 5 to 64 wide and up to 39
      // high. Height 0 can occur, and positions start at -10, so empty and partly outside fills
      // are covered too.
      RECT r{x, y, x + (thin ? 1 + next(3) : 5 + next(60)), y + next(thin ? 120 : 40)};
      FillRect(i % 7 == 3 ? other.dc : s.dc, &r, b);
      // The brush is gone right after the call, so a batch cannot put off looking up its colour
      // through the handle.
      DeleteObject(b);
      // Reads in the middle of the batch, where the fills issued so far must already show. Step
      // 300 drew on s, because 300 % 7 is 6.
      if (i == 300) read = GetPixel(s.dc, r.left, r.top);
      // Twelve times, at steps 10 to 560, other drawing comes between the fills and must keep its
      // place in the order.
      if (i % 50 == 10) {
        MoveToEx(s.dc, next(150), next(110), nullptr);
        LineTo(s.dc, next(150), next(110));
        POINT tri[3] = {{next(150), next(110)}, {next(150), next(110)}, {next(150), next(110)}};
        Polygon(s.dc, tri, 3);
        TextOut(s.dc, next(120), next(100), "Total", 5);
      }
    }
  };
  Surface a(160, 120), a2(40, 40), b(160, 120), b2(40, 40);
  // The start values differ, so the comparison fails if paint does not store a pixel.
  COLORREF read_a = 0, read_b = 1;
  paint(a, a2, true, read_a);
  paint(b, b2, false, read_b);
  EXPECT_EQ(read_a, read_b);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both byte vectors on failure.
  EXPECT_TRUE(a.Bytes() == b.Bytes());
  EXPECT_TRUE(a2.Bytes() == b2.Bytes());
  // Must be an ASSERT, as the loop below uses a's count to index b's records.
  ASSERT_EQ(a.list.Count(), b.list.Count());
  for (size_t i = 0; i < a.list.Count(); ++i)
    EXPECT_EQ(a.list.Records[i].Describe(), b.list.Records[i].Describe()) << i;
}

TEST(GdiDevice, CapsAndMonochromeBlits) {
  Surface s;
  EXPECT_EQ(GetDeviceCaps(s.dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(s.dc, LOGPIXELSX), 96);
  // A monochrome source paints its 0 bits in the text colour and 1 bits in the background colour.
  uint8_t bits[2 * 2] = {0x80, 0, 0x40, 0};
  // Each row takes two bytes with the leftmost pixel in the highest bit: 0x80 sets the first pixel
  // of row 0, and 0x40 the second of row 1.
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, bits);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, mono);
  SetTextColor(s.dc, kRed);
  SetBkColor(s.dc, kBlue);
  // The colours come from the destination DC, which is why they are set on s.dc and not on m.
  BitBlt(s.dc, 0, 0, 2, 2, m, 0, 0, SRCCOPY);
  EXPECT_EQ(s.At(0, 0), kBlue);
  EXPECT_EQ(s.At(1, 0), kRed);
  EXPECT_EQ(s.At(0, 1), kRed);
  EXPECT_EQ(s.At(1, 1), kBlue);
  // mono is still selected into m, so the DC goes first and the bitmap after it.
  DeleteDC(m);
  DeleteObject(mono);
}

}  // namespace
