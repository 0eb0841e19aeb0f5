// TFont, TPen, TBrush and TCanvas over the fixed text metrics.
#include <gtest/gtest.h>

#include "graphics_support.h"
#include "vcl/graphics/graphics.h"
#include "vcl/graphics/text_backend.h"

using namespace graphics_test;
using namespace vcl;

namespace {

// A canvas attached to a test surface's DC.
struct CanvasOn : Surface {
  // The Surface base is built before the canvas member, so dc already exists when the body
  // attaches the canvas to it.
  explicit CanvasOn(int w = 120, int h = 60) : Surface(w, h) { canvas.SetHandle(dc); }
  // Detaches first: this body runs before the canvas member and the Surface base are destroyed, so
  // the canvas no longer refers to the DC by the time either goes.
  ~CanvasOn() { canvas.SetHandle(nullptr); }
  TCanvas canvas;
};

// Pins the defaults, then checks that size and height convert into each other without drifting.
// The default size 8 gives 8 * 96 / 72 = 10.67, rounded to 11 and negated to -11.
TEST(Font, DefaultsAndSizeHeightRounding) {
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Size(), 8);
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Color().value, clWindowText.value);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(f.Pitch(), fpDefault);
  // Height = -MulDiv(Size, 96, 72), half away from zero; Size comes back from it.
  struct {
    // Height is the stored side of the pair, so each size must survive two roundings: 7 gives
    // 9.33, so -9, and 9 * 72 / 96 = 6.75 comes back as 7. A negative size turns the sign round:
    // -11 gives 14.67, so +15.
    int size, height;
  } table[] = {{8, -11}, {10, -13}, {14, -19}, {9, -12}, {7, -9}, {1, -1}, {-11, 15}};
  for (auto c : table) {
    f.SetSize(c.size);
    EXPECT_EQ(f.Height(), c.height) << c.size;
    EXPECT_EQ(f.Size(), c.size) << c.height;
  }
  // Halves round away from zero on both sides: -1.5 becomes -2 and 1.5 becomes 2. Truncation would
  // give -1 and 1.
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  // A zero divisor returns -1 as Win32 does, instead of trapping.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(Font, ChangesFireOnChangeAndRenewTheHandle) {
  TFont f;
  int changes = 0;
  f.OnChange = [&](TObject*) { ++changes; };
  // Handle() is called before the first change so that there is a live HFONT for that change to
  // retire.
  HFONT h1 = f.Handle();
  EXPECT_EQ(GetObjectType(h1), OBJ_FONT);
  f.SetStyle({fsBold});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(GetObjectType(h1), 0) << "the old handle is gone";
  LOGFONT lf;
  // Asking for Handle() again builds a font from the current properties, so the LOGFONT shows the
  // new weight while the height stays at -11.
  ASSERT_TRUE(GetObject(f.Handle(), &lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfHeight, -11);
  f.SetStyle({fsBold});
  EXPECT_EQ(changes, 1) << "an equal value changes nothing";
  // g differs from f in name, colour, size and style, yet Assign must report them as one change:
  // the counter goes from 1 to 2, not to 5. The bold style is cleared too, because g has none.
  TFont g;
  g.SetName("Arial");
  g.SetColor(clRed);
  g.SetSize(10);
  f.Assign(&g);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(f.Name(), "Arial");
  EXPECT_EQ(f.Height(), -13);
  EXPECT_EQ(f.Color().value, clRed.value);
  EXPECT_TRUE(f.Style().Empty());
}

TEST(Canvas, FreeCanvasRefusesToDrawUntilAttached) {
  // SetHandle is not called on this canvas, so it has no DC. Measuring text is refused as well as
  // drawing, since the extent depends on a font selected into a DC.
  TCanvas c;
  EXPECT_FALSE(c.HandleAllocated());
  EXPECT_THROW(c.FillRect(TRect(0, 0, 1, 1)), EInvalidOperation);
  EXPECT_THROW(c.TextWidth("x"), EInvalidOperation);
}

// Text measures are computed by rule, so the expected numbers are the same on any machine: width
// is the advance times the number of code points, height is the em plus the descent. "Total" at
// size 8 is 5 * 6 = 30 wide and 11 + 3 = 14 high.
TEST(Canvas, FixedMetricsTable) {
  CanvasOn c;
  struct Case {
    const char* name;
    int size;
    TFontStyles style;
    const char* text;
    int width, height;
  } table[] = {
      {"MS Sans Serif", 8, {}, "Total", 5 * 6, 11 + 3},        // em 11: advance 6, descent 3
      {"MS Sans Serif", 8, {fsBold}, "Total", 5 * 7, 11 + 3},  // bold: one more
      {"Arial", 10, {}, "ab", 2 * 7, 13 + 4},                  // em 13
      {"Arial", 14, {fsItalic}, "x", 10, 19 + 5},              // em 19
      {"Arial", 8, {}, "", 0, 11 + 3},
      {"Arial", 8, {}, "\xC3\xA9t\xC3\xA9", 3 * 6, 14},  // code points, not bytes
      {"Marlett", 10, {}, "5", 13, 13 + 4},              // symbols: a square em
      {"Wingdings", 8, {}, "\xC3\xAA\xC3\xAA", 22, 14},
  };
  for (const Case& t : table) {
    // One canvas serves the whole table, so each row sets all three properties; a style left over
    // from the bold row would widen the next one.
    c.canvas.Font()->SetName(t.name);
    c.canvas.Font()->SetSize(t.size);
    c.canvas.Font()->SetStyle(t.style);
    TSize s = c.canvas.TextExtent(t.text);
    EXPECT_EQ(s.cx, t.width) << t.name << " " << t.text;
    EXPECT_EQ(s.cy, t.height) << t.name << " " << t.text;
    EXPECT_EQ(c.canvas.TextWidth(t.text), t.width);
  }
  TEXTMETRIC tm;
  // The loop ends on Wingdings, so the default face, size and style have to be put back before the
  // metrics are read.
  c.canvas.Font()->SetName("MS Sans Serif");
  c.canvas.Font()->SetSize(8);
  c.canvas.Font()->SetStyle({});
  c.canvas.TextWidth("");  // selects the font
  // GetTextMetrics reads whatever font the DC holds, not the TFont, hence the measuring call just
  // before it.
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmAscent, 11);
  EXPECT_EQ(tm.tmDescent, 3);
  // The internal leading is the cell height less the em: 11 + 3 - 11 = 3.
  EXPECT_EQ(tm.tmInternalLeading, 3);
  EXPECT_EQ(tm.tmAveCharWidth, 6);
}

TEST(Canvas, TextIsDrawnOpaqueOnTheBrushColour) {
  CanvasOn c;
  c.canvas.Brush()->SetColor(clBtnFace);
  c.canvas.Font()->SetColor(clNavy);
  c.canvas.TextOut(4, 2, "Sum");
  // r refers into Records, so the checks that use it come before the next draw appends to that
  // container.
  const DrawRecord& r = c.list.Records.back();
  EXPECT_EQ(r.Op, DrawOp::Text);
  EXPECT_EQ(r.Text, "Sum");
  // Three characters of 6 make 18 and the line is 14 high, so the cell runs from (4, 2) to (22,
  // 16).
  EXPECT_EQ(r.Rect, TRect(4, 2, 4 + 18, 2 + 14));
  EXPECT_TRUE(r.Opaque);
  // Colours are COLORREFs, 0x00BBGGRR, which is why navy shows up as 0x800000 with its blue in the
  // high byte.
  EXPECT_EQ(r.Background, 0xC0C0C0u);
  EXPECT_EQ(r.Color, 0x800000u);
  EXPECT_EQ(r.FontName, "MS Sans Serif");
  EXPECT_EQ(r.FontHeight, 11);
  EXPECT_EQ(r.Requested, clNavy.value);
  EXPECT_EQ(r.RequestedBackground, clBtnFace.value) << "the system colour asked for, not only its RGB";
  c.canvas.FillRect(TRect(0, 40, 10, 50));
  EXPECT_EQ(c.list.Records.back().Requested, clBtnFace.value);
  HBRUSH bare = CreateSolidBrush(0xC0C0C0);
  RECT rc{0, 50, 10, 60};
  FillRect(c.dc, &rc, bare);
  DeleteObject(bare);
  EXPECT_EQ(c.list.Records.back().Requested, clNone.value) << "a bare GDI call knows only the RGB";
  EXPECT_NE(c.list.Dump().find("(clBtnFace)"), std::string::npos) << c.list.Dump();
  EXPECT_EQ(c.At(4, 2), 0xC0C0C0u) << "the cell's top-left is background";
  EXPECT_EQ(c.At(4, 12), 0x800000u) << "the first glyph box stands on the baseline (y 2 + 11)";
  EXPECT_EQ(c.At(22, 2), kWhite) << "nothing right of the extent";
  // TextOut moves the pen to the right end of the text, 4 + 18 = 22, and keeps y at the top of the
  // cell.
  EXPECT_EQ(c.canvas.PenPos(), TPoint(22, 2));
  // A clear or hatched brush leaves the background.
  c.canvas.Brush()->SetStyle(bsClear);
  // The first text ended at y 16, so (4, 30) is still untouched and stays white unless this call
  // paints a background.
  c.canvas.TextOut(4, 30, "Sum");
  EXPECT_FALSE(c.list.Records.back().Opaque);
  EXPECT_EQ(c.At(4, 30), kWhite);
  c.canvas.Brush()->SetStyle(bsCross);
  c.canvas.TextOut(60, 30, "Sum");
  EXPECT_FALSE(c.list.Records.back().Opaque);
  // A hatched fill draws its lines in the brush colour and leaves the gaps.
  c.canvas.FillRect(TRect(80, 0, 96, 16));
  // Each probe lies on just one of the two lines: x 87 is 80 + 7 in row 0, and y 7 is taken at
  // column 80. (81, 1) is on neither.
  EXPECT_EQ(c.At(87, 0), 0xC0C0C0u) << "the vertical line of the cross";
  EXPECT_EQ(c.At(80, 7), 0xC0C0C0u) << "the horizontal line";
  EXPECT_EQ(c.At(81, 1), kWhite) << "a gap";
  c.Save();
}

TEST(Canvas, DrawTextFlagsAsATable) {
  // em 11: each character 6 wide, line 14 high. Rectangle (10, 10, 70, 40): 60 x 30.
  struct Case {
    UINT flags;
    const char* text;
    // Alignment works on the 60 x 30 rectangle: centring "abc" leaves (60 - 18) / 2 = 21, so it
    // starts at 31; DT_VCENTER leaves (30 - 14) / 2 = 8, so the top is 18.
    TRect cell;  // the first line's cell
    // The text after prefix and tab handling: a single & is dropped, && becomes one &, and the tab
    // fills up to column 8, so "a\tb" is nine characters, 54 wide, ending at 64.
    const char* drawn;
  } table[] = {
      {DT_LEFT | DT_SINGLELINE, "abc", {10, 10, 28, 24}, "abc"},
      {DT_CENTER | DT_SINGLELINE, "abc", {31, 10, 49, 24}, "abc"},
      {DT_RIGHT | DT_SINGLELINE, "abc", {52, 10, 70, 24}, "abc"},
      {DT_RIGHT | DT_VCENTER | DT_SINGLELINE, "abc", {52, 18, 70, 32}, "abc"},
      {DT_BOTTOM | DT_SINGLELINE, "abc", {10, 26, 28, 40}, "abc"},
      {DT_SINGLELINE, "&File", {10, 10, 34, 24}, "File"},
      {DT_SINGLELINE | DT_NOPREFIX, "&File", {10, 10, 40, 24}, "&File"},
      {DT_SINGLELINE, "a&&b", {10, 10, 28, 24}, "a&b"},
      {DT_LEFT, "one\ntwo", {10, 10, 28, 24}, "one"},
      {DT_WORDBREAK, "alpha beta gamma", {10, 10, 70, 24}, "alpha beta"},
      {DT_SINGLELINE | DT_EXPANDTABS, "a\tb", {10, 10, 64, 24}, "a       b"},
  };
  for (const Case& t : table) {
    // A fresh canvas for each row keeps earlier records out, so texts[0] is this row's first line.
    CanvasOn c;
    RECT r{10, 10, 70, 40};
    HDC dc = c.canvas.Handle();
    // DrawText below is a plain GDI call that uses the DC's current font, so an empty measurement
    // selects the canvas font first.
    c.canvas.TextWidth("");
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, t.text, -1, &r, t.flags);
    auto texts = c.list.Of(DrawOp::Text);
    // Must be an ASSERT, as texts[0] is read next.
    ASSERT_FALSE(texts.empty()) << t.text;
    EXPECT_EQ(texts[0]->Text, t.drawn) << t.text << " flags " << t.flags;
    EXPECT_EQ(texts[0]->Rect, t.cell) << t.text << " flags " << t.flags;
    EXPECT_EQ(texts[0]->Flags, t.flags);
    EXPECT_EQ(texts[0]->ClipBox, TRect(10, 10, 70, 40)) << "clipped to the rectangle";
  }
  CanvasOn c;
  HDC dc = c.canvas.Handle();
  c.canvas.TextWidth("");
  // Word breaking makes lines no wider than the rectangle; "alpha beta" is 60 wide and fits exactly.
  RECT r{0, 0, 60, 50};
  // The whole text is 16 * 6 = 96 wide and breaks once, so the returned height is 2 * 14 = 28. The
  // space at the break belongs to neither line.
  EXPECT_EQ(DrawText(dc, "alpha beta gamma", -1, &r, DT_WORDBREAK), 28);
  EXPECT_EQ(c.list.Texts(), (std::vector<std::string>{"alpha beta", "gamma"}));
  // DT_CALCRECT measures and draws nothing.
  c.list.Clear();
  // The rectangle starts 1 x 1 and is resized to the text from its fixed top-left corner: 5 + 4 *
  // 6 = 29 and 5 + 14 = 19.
  RECT calc{5, 5, 6, 6};
  EXPECT_EQ(DrawText(dc, "abcd", -1, &calc, DT_CALCRECT | DT_SINGLELINE), 14);
  EXPECT_EQ(TRect(calc), TRect(5, 5, 29, 19));
  EXPECT_EQ(c.list.Count(), 0u);
  // DT_NOCLIP leaves the clip alone.
  RECT small{0, 0, 5, 5};
  DrawText(dc, "abc", -1, &small, DT_NOCLIP | DT_SINGLELINE);
  EXPECT_EQ(c.list.Records.back().ClipBox, TRect(0, 0, 120, 60));
}

TEST(Canvas, AttachingToAnotherCanvasRestoresItsObjects) {
  CanvasOn target;
  target.canvas.Brush()->SetColor(clYellow);
  target.canvas.Font()->SetName("Arial");
  // This fill and the measurement after it put the target's brush and font into the DC before it
  // is lent out.
  target.canvas.FillRect(TRect(0, 0, 10, 10));
  target.canvas.TextWidth("");
  HDC dc = target.canvas.Handle();
  // A free-standing symbol canvas borrows the DC, as the grid does for its triangles.
  TCanvas symbols;
  symbols.Font()->SetName("Marlett");
  symbols.Font()->SetSize(8);
  symbols.Font()->SetColor(clRed);
  symbols.Brush()->SetColor(target.canvas.Brush()->Color());
  symbols.Lock();
  // The state is saved before symbols attaches and restored after it lets go, so whatever symbols
  // does to the DC, detaching included, falls between the two calls and is undone.
  int saved = SaveDC(dc);
  symbols.SetHandle(dc);
  RECT r{20, 10, 40, 30};
  // No drawing or measuring method of symbols runs before this GDI call, so SetHandle and Handle()
  // between them must leave its font and colours in the DC.
  DrawText(symbols.Handle(), "5", 1, &r, DT_SINGLELINE | DT_NOPREFIX);
  symbols.SetHandle(nullptr);
  RestoreDC(dc, saved);
  symbols.Unlock();
  const DrawRecord& sym = target.list.Records.back();
  EXPECT_EQ(sym.FontName, "Marlett");
  EXPECT_EQ(sym.Color, 0x0000FFu);
  EXPECT_EQ(sym.Background, 0x00FFFFu);
  // A symbol font's advance is the whole em, so one character at size 8 is 11 wide, not 6: 20 + 11
  // = 31.
  EXPECT_EQ(sym.Rect, TRect(20, 10, 31, 24));
  EXPECT_GT(target.Count(kRed, 20, 10, 31, 24), 5) << "the triangle is drawn";
  // The target's own font is in the DC again.
  target.canvas.TextOut(50, 10, "x");
  EXPECT_EQ(target.list.Records.back().FontName, "Arial");
  target.Save();
}

TEST(Canvas, PenAndBrushDrawing) {
  CanvasOn c;
  c.canvas.Pen()->SetColor(clRed);
  c.canvas.Brush()->SetColor(clBlue);
  c.canvas.Rectangle(10, 10, 30, 30);
  EXPECT_EQ(c.At(10, 10), kRed);
  EXPECT_EQ(c.At(20, 20), kBlue);
  c.canvas.Pen()->SetWidth(3);
  // A pen of width 3 is centred on y 20 and covers rows 19 to 21, so row 22 must stay white.
  c.canvas.MoveTo(40, 20);
  c.canvas.LineTo(80, 20);
  EXPECT_EQ(c.At(60, 19), kRed);
  EXPECT_EQ(c.At(60, 21), kRed);
  EXPECT_EQ(c.At(60, 22), kWhite);
  c.canvas.Pen()->SetWidth(1);
  c.canvas.Pen()->SetMode(pmXor);
  c.canvas.MoveTo(40, 40);
  c.canvas.LineTo(80, 40);
  EXPECT_EQ(c.At(50, 40), 0xFFFF00u) << "white xor red";
  // Drawing the same line again in pmXor undoes it: 0xFFFF00 xor 0x0000FF is white again.
  c.canvas.MoveTo(40, 40);
  c.canvas.LineTo(80, 40);
  EXPECT_EQ(c.At(50, 40), kWhite);
  // Without the return to pmCopy the polygon's outline would be mixed with what lies below, and
  // its corner would not be plain red.
  c.canvas.Pen()->SetMode(pmCopy);
  c.canvas.Brush()->SetColor(clLime);
  c.canvas.Polygon({{90, 10}, {110, 10}, {100, 30}});
  EXPECT_EQ(c.At(100, 15), 0x00FF00u);
  EXPECT_EQ(c.At(90, 10), kRed);
  c.canvas.FrameRect(TRect(85, 40, 115, 55));  // in the brush colour
  EXPECT_EQ(c.At(85, 40), 0x00FF00u);
  EXPECT_EQ(c.At(100, 47), kWhite);
  EXPECT_EQ(c.canvas.ClipRect(), TRect(0, 0, 120, 60));
  c.canvas.SetPixels(1, 1, clRed);
  EXPECT_EQ(c.canvas.Pixels(1, 1).value, clRed.value);
  c.Save();
}

TEST(Canvas, EveryPenModeMixesAsItsName) {
  // Pen 0x0F0F33 over destination 0x3355FF (as COLORREF), one pixel per mode.
  constexpr uint32_t p = 0x0F0F33, d = 0x3355FF;
  // The pen and destination bytes 0x0F and 0x33 contain all four pairs of bits, so the 16 modes
  // give 16 different results; pmXor gives 0x3C5ACC, for instance. The & 0xFFFFFF drops the top
  // byte that ~ sets, which a COLORREF does not carry.
  struct {
    TPenMode mode;
    uint32_t expected;
  } table[] = {
      {pmBlack, 0},
      {pmWhite, 0xFFFFFF},
      {pmNop, d},
      {pmNot, ~d & 0xFFFFFF},
      {pmCopy, p},
      {pmNotCopy, ~p & 0xFFFFFF},
      {pmMergePenNot, (p | ~d) & 0xFFFFFF},
      {pmMaskPenNot, p & ~d},
      {pmMergeNotPen, (d | ~p) & 0xFFFFFF},
      {pmMaskNotPen, d & ~p},
      {pmMerge, p | d},
      {pmNotMerge, ~(p | d) & 0xFFFFFF},
      {pmMask, p & d},
      {pmNotMask, ~(p & d) & 0xFFFFFF},
      {pmXor, p ^ d},
      {pmNotXor, ~(p ^ d) & 0xFFFFFF},
  };
  CanvasOn c(20, 4);
  for (size_t i = 0; i < std::size(table); ++i) {
    int x = static_cast<int>(i);
    c.canvas.Pen()->SetMode(pmCopy);
    c.canvas.SetPixels(x, 0, static_cast<int32_t>(d));
    c.canvas.Pen()->SetColor(static_cast<int32_t>(p));
    c.canvas.Pen()->SetMode(table[i].mode);
    c.canvas.MoveTo(x, 0);
    // LineTo leaves out its end point, so a line from y 0 to y 1 mixes exactly one pixel, once.
    c.canvas.LineTo(x, 1);
    EXPECT_EQ(c.At(x, 0), table[i].expected) << GetEnumName(TypeInfo<TPenMode>(), table[i].mode);
  }
}

TEST(Brush, SettingAColourMakesAClearBrushSolid) {
  TBrush b;
  // The clear style has to come first: it is the later SetColor that must switch the style back to
  // solid, and the handle must then be a real brush.
  b.SetStyle(bsClear);
  b.SetColor(clWhite);
  EXPECT_EQ(b.Style(), bsSolid);
  EXPECT_EQ(GetObjectType(b.Handle()), OBJ_BRUSH);
}

}  // namespace
