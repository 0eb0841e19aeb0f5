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
  EXPECT_EQ(MeasureText(Font("Arial", 11),
                        "a\xFF"
                        "b")
                .cx,
            MeasureText(Font("Arial", 11),
                        "a\xEF\xBF\xBD"
                        "b")
                .cx);
  // The symbol fonts do not depend on the backend.
  EXPECT_EQ(MeasureText(Font("Marlett", 11), "56").cx, 22);
}

// Plain ASCII texts are measured by shaping their one run; a text with a line break still goes through a whole
// layout, whose width is that of its longest line: both ways must agree to the pixel, kerning pairs included.
TEST_F(PangoText, ShapedAsciiMeasuresAsTheLayoutDoes) {
  for (const char* face : {"MS Sans Serif", "Arial", "Courier New"})
    for (int em : {9, 11, 13, 19})
      for (bool bold : {false, true})
        for (const char* text : {"member 1234", "1,000", "-0.5", "AV To Wa LT yy", "  spaced  ", "x", "(Sum) = 12%",
                                 "#,##0.### ~|}{", "Year 2004 Quarter 3"}) {
          TextFont f = Font(face, em, bold);
          TextExtent shaped = MeasureText(f, text);
          TextExtent laid = MeasureText(f, std::string(text) + "\n");
          EXPECT_EQ(shaped.cx, laid.cx) << face << " " << em << " " << text;
          EXPECT_EQ(shaped.ascent, laid.ascent) << face << " " << em << " " << text;
          EXPECT_EQ(shaped.Height(), MeasureText(f, "Ag").Height());
        }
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

// Plain ASCII texts are drawn as their shaped run, kept per font and text, and a text measured just before is
// drawn from that measurement; a text with a line break still goes through a layout. The first line's pixels
// must be the same either way, whatever was measured or drawn before.
TEST_F(PangoText, ShapedAsciiDrawsTheLayoutsPixels) {
  const char* texts[] = {"1,234.50", "AV To Wa LT yy", "Grand total", "-0.5%", "1,234.50"};
  const int n = 5;
  auto pixels = [&](const TextFont& f, bool laid) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 30 * n);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0.5);
    for (int i = 0; i < n; ++i) {
      std::string text = texts[i];
      if (laid) {
        text += "\n";
      } else if (i % 2) {
        MeasureText(f, "9" + text);  // another text, never drawn, measured in between
      } else {
        MeasureText(f, text);  // measured, then drawn (the last one drawn before: kept)
      }
      DrawTextRun(cr, f, text, 7, 3 + 30 * i);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> bytes(data, data + static_cast<size_t>(cairo_image_surface_get_stride(surface)) * 30 * n);
    cairo_surface_destroy(surface);
    return bytes;
  };
  for (const char* face : {"MS Sans Serif", "Arial", "Courier New"})
    for (int em : {11, 13, 19})
      for (bool bold : {false, true}) {
        const TextFont f = Font(face, em, bold);
        EXPECT_EQ(pixels(f, false), pixels(f, true)) << face << " " << em << (bold ? " bold" : "");
      }
}

// A strip of heading and data cells painted the way the pivot grid paints them, for a person to look at: raised
// frames, a Marlett triangle borrowed through a second canvas, captions, right-aligned numbers on the totals
// colour.
TEST_F(PangoText, HeadingAndDataCellsLookRight) {
  Surface s(260, 44, 0xC0C0C0);
  TCanvas c;
  c.SetHandle(s.dc);
  c.Font()->SetName("MS Sans Serif");
  c.Brush()->SetColor(clBtnFace);
  TCanvas symbols;
  symbols.Font()->SetName("Marlett");
  const char* captions[] = {"Region", "Product", "2026"};
  for (int i = 0; i < 3; ++i) {
    TRect cell(i * 80, 0, i * 80 + 79, 21);
    c.FillRect(cell);
    c.Pen()->SetColor(clBtnHighlight);
    c.MoveTo(cell.left, cell.bottom - 1);
    c.LineTo(cell.left, cell.top);
    c.LineTo(cell.right, cell.top);
    c.Pen()->SetColor(clBtnShadow);
    c.MoveTo(cell.left, cell.bottom - 1);
    c.LineTo(cell.right - 1, cell.bottom - 1);
    c.LineTo(cell.right - 1, cell.top);
    HDC dc = c.Handle();
    int saved = SaveDC(dc);
    symbols.Font()->SetSize(std::min(c.Font()->Size() * 4 / 5, 8));
    symbols.Font()->SetColor(clBlack);
    symbols.Brush()->SetColor(c.Brush()->Color());
    symbols.SetHandle(dc);
    RECT sym{cell.left + 2, cell.top + 4, cell.left + 11, cell.bottom};
    DrawText(symbols.Handle(), i == 2 ? "3" : "5", 1, &sym, DT_SINGLELINE | DT_NOPREFIX);
    symbols.SetHandle(nullptr);
    RestoreDC(dc, saved);
    RECT text{sym.right + 2, cell.top, cell.right - 2, cell.bottom};
    DrawText(c.Handle(), captions[i], -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  c.Brush()->SetColor(0x00DFFEFF);
  c.Font()->SetStyle({fsBold});
  for (int i = 0; i < 3; ++i) {
    TRect cell(i * 80, 22, i * 80 + 79, 43);
    c.FillRect(cell);
    RECT text{cell.left + 3, cell.top + 2, cell.right - 3, cell.bottom - 2};
    const char* values[] = {"1,204.50", "98.00", "12,345,678.25"};
    DrawText(c.Handle(), values[i], -1, &text, DT_RIGHT | DT_NOPREFIX);
  }
  c.SetHandle(nullptr);
  s.Save();
  // Each triangle sits left of its caption, and every text stays inside its cell.
  auto texts = s.list.Of(DrawOp::Text);
  ASSERT_EQ(texts.size(), 9u);
  for (int i = 0; i < 3; ++i) {
    const DrawRecord* sym = texts[2 * i];
    const DrawRecord* cap = texts[2 * i + 1];
    EXPECT_EQ(sym->FontName, "Marlett");
    EXPECT_LE(sym->Rect.right, cap->Rect.left) << cap->Text;
    EXPECT_GE(cap->ClipBox.left, i * 80);
    EXPECT_LE(cap->ClipBox.right, i * 80 + 79);
    EXPECT_EQ(cap->RequestedBackground, clBtnFace.value);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[6 + i]->Rect.right, i * 80 + 76) << "right-aligned 3 px in";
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
  EXPECT_EQ(CodePointCount("\xE2\x82\xAC"
                           "1"),
            2u);
  EXPECT_EQ(MeasureText(Font("Arial", 11), "\xFF\xFE").cx, 12);
}

}  // namespace
