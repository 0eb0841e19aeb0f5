// The text backends: the pango one measured against itself, both drawing, UTF-8 hygiene, symbol glyphs.
#include <gtest/gtest.h>

#include "graphics_support.h"
#include "vcl/graphics/graphics.h"
#include "vcl/graphics/text_backend.h"

using namespace graphics_test;
using namespace vcl;

namespace {

// Runs a test body with the pango backend and puts the fixed one back.
class PangoText : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("Q_FONT_CACHE_DIR", Q_BINARY_DIR "/fontconfig-cache", 0);
    SetTextBackend(TextBackendKind::Pango);
  }
  void TearDown() override { SetTextBackend(TextBackendKind::Fixed); }
};

TextFont Font(const char* name, int em, bool bold = false) {
  TextFont f;
  f.Name = name;
  f.Em = em;
  f.Bold = bold;
  return f;
}

TEST_F(PangoText, MeasurementsAreMonotonicAndNonZero) {
  EXPECT_STREQ(CurrentTextBackend().Name(), "pango");
  for (const char* face : {"MS Sans Serif", "Arial", "Courier New", "Tahoma"}) {
    int last = 0;
    for (const char* text : {"W", "WW", "WWW", "WWW Total"}) {
      TextExtent e = MeasureText(Font(face, 11), text);
      EXPECT_GT(e.cx, last) << face << " " << text;
      EXPECT_GE(e.Height(), 11) << face;
      EXPECT_GT(e.ascent, e.descent) << face;
      last = e.cx;
    }
    EXPECT_GT(MeasureText(Font(face, 19), "Total").cx, MeasureText(Font(face, 11), "Total").cx) << face;
    EXPECT_GE(MeasureText(Font(face, 11, true), "Total").cx, MeasureText(Font(face, 11), "Total").cx) << face;
    EXPECT_GT(MeasureText(Font(face, 11), "Ä€ü").cx, 0) << face;
  }
  EXPECT_EQ(MeasureText(Font("Arial", 11), "").cx, 0);
  // Invalid UTF-8 is measured as its replacement character, never passed on.
  EXPECT_EQ(MeasureText(Font("Arial", 11), "a\xFF" "b").cx, MeasureText(Font("Arial", 11), "a\xEF\xBF\xBD" "b").cx);
  // The symbol fonts do not depend on the backend.
  EXPECT_EQ(MeasureText(Font("Marlett", 11), "56").cx, 22);
}

TEST_F(PangoText, DrawsInsideItsCellAndIsCachedPerFontAndText) {
  Surface s(200, 40);
  TCanvas c;
  c.SetHandle(s.dc);
  c.Font()->SetName("Arial");
  c.Font()->SetSize(10);
  c.Brush()->SetColor(clInfoBk);
  c.TextOut(5, 5, "Grand total 1,234.50");
  c.Font()->SetStyle({fsBold});
  c.TextOut(5, 22, "Région Nord");
  c.SetHandle(nullptr);
  auto texts = s.list.Of(DrawOp::Text);
  ASSERT_EQ(texts.size(), 2u);
  TRect cell = texts[0]->Rect;
  EXPECT_EQ(cell.TopLeft(), TPoint(5, 5));
  EXPECT_GT(cell.Width(), 60);
  // Ink in the cell, none to its right on that line.
  int ink = 0;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x) ink += s.At(x, y) != 0xE1FFFFu;
  EXPECT_GT(ink, 40);
  EXPECT_EQ(s.Count(0xFFFFFF, cell.right, cell.top, 200, cell.top + 10), (200 - cell.right) * 10);
  EXPECT_EQ(MeasureText(Font("Arial", 13), "Grand total 1,234.50").cx, cell.Width()) << "measured = drawn";
  s.Save();
}

TEST(FixedText, GlyphBoxesStandOnTheBaseline) {
  Surface s(80, 30);
  SetBkMode(s.dc, TRANSPARENT);
  TextOut(s.dc, 2, 2, "Ab c", -1);  // em 11 (the stock font), advance 6, baseline y 13
  EXPECT_EQ(s.At(2, 12), kBlack);
  EXPECT_EQ(s.At(2, 13), kWhite) << "nothing below the baseline";
  EXPECT_EQ(s.At(2, 6), kBlack) << "capitals are 7 high";
  EXPECT_EQ(s.At(2, 5), kWhite);
  EXPECT_EQ(s.At(8, 7), kWhite) << "lower case is lower";
  EXPECT_EQ(s.At(8, 8), kBlack);
  EXPECT_EQ(s.At(7, 12), kWhite) << "a one-pixel gap between boxes";
  EXPECT_EQ(s.Count(kBlack, 14, 2, 20, 16), 0) << "a space draws nothing";
  s.Save();
}

TEST(FixedText, SymbolGlyphsAreDrawnAsShapes) {
  Surface s(120, 30);
  HFONT marlett, wing;
  LOGFONT lf;
  lf.lfHeight = -15;
  lf.lfFaceName = "Marlett";
  marlett = CreateFontIndirect(&lf);
  lf.lfFaceName = "Wingdings";
  wing = CreateFontIndirect(&lf);
  SetBkMode(s.dc, TRANSPARENT);
  SelectObject(s.dc, marlett);
  TextOut(s.dc, 0, 0, "3456", -1);
  SelectObject(s.dc, wing);
  TextOut(s.dc, 60, 0, "\xC3\xA9\xC3\xAA\xC3\xB1", -1);
  // Each glyph leaves ink in its own 15-pixel box and the triangles point their way.
  for (int g = 0; g < 4; ++g) EXPECT_GT(s.Count(kBlack, g * 15, 0, g * 15 + 15, 15), 10) << g;
  for (int g = 0; g < 3; ++g) EXPECT_GT(s.Count(kBlack, 60 + g * 15, 0, 75 + g * 15, 15), 10) << g;
  EXPECT_LT(s.Count(kBlack, 0, 0, 7, 15), s.Count(kBlack, 8, 0, 15, 15)) << "'3' points left: wide at the right";
  EXPECT_LT(s.Count(kBlack, 23, 0, 30, 15), s.Count(kBlack, 15, 0, 22, 15)) << "'4' points right";
  EXPECT_GT(s.Count(kBlack, 30, 8, 45, 15), s.Count(kBlack, 30, 0, 45, 7)) << "'5' points up: wide at the bottom";
  EXPECT_GT(s.Count(kBlack, 45, 0, 60, 7), s.Count(kBlack, 45, 8, 60, 15)) << "'6' points down";
  DeleteObject(marlett);
  DeleteObject(wing);
  s.Save();
}

TEST(FixedText, Utf8IsSanitised) {
  EXPECT_EQ(SanitizeUtf8("ok"), "ok");
  EXPECT_EQ(SanitizeUtf8("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "surrogates are invalid";
  EXPECT_EQ(SanitizeUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD") << "overlong forms are invalid";
  EXPECT_EQ(CodePointCount("\xE2\x82\xAC" "1"), 2u);
  EXPECT_EQ(MeasureText(Font("Arial", 11), "\xFF\xFE").cx, 12);
}

}  // namespace
