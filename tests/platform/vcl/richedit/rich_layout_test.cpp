// Layout with the fixed metrics: 10 points at 96 dpi is an em of 13 pixels, 7 pixels a character (8 in bold),
// ascent 13, descent 4, lines 17 pixels high.
#include "vcl/richedit/rich_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rich_test_util.h"

namespace vcl::rich {
namespace {

// The fixed measurer computes widths by arithmetic, so no installed font matters. The width counts
// even without wrap, because centred and right-aligned lines are placed within it.
Layout Lay(const Document& doc, int width, bool wrap = false, int dpi = 96) {
  FixedMeasurer m;
  return LayoutDocument(doc, LayoutOptions{width, wrap, dpi}, m);
}

Document OnePara(const std::string& text, ParaFormat f = ParaFormat{}) {
  return DocBuilder().Para(f).Text(text).Build();
}

// Sizes are in half points. The sample is two characters in three bytes of UTF-8, so a cx of 14
// shows that widths go by character: 2 times 7, where bytes would give 21.
TEST(RichLayout, FixedMetrics) {
  FixedMeasurer m;
  struct Case {
    int32_t size;
    uint8_t style;
    int dpi;
    int cx;
    int ascent;
    int descent;
  };
  const Case cases[] = {
      {20, 0, 96, 14, 13, 4},      // 10 pt: em 13
      {16, 0, 96, 12, 11, 3},      // 8 pt: em 11 (-MulDiv(8, 96, 72) = -11)
      {28, kBold, 96, 22, 19, 5},  // 14 pt bold: em 19, advance 10 + 1
      {20, 0, 192, 28, 27, 7},     // twice the resolution
      {21, 0, 96, 14, 14, 4},      // 10.5 pt: 14
  };
  for (const Case& c : cases) {
    TextExtent e = m.Measure(Fmt("Arial", c.size, c.style), "\xC3\xA9x", c.dpi);
    EXPECT_EQ(e.cx, c.cx) << c.size;
    EXPECT_EQ(e.ascent, c.ascent) << c.size;
    EXPECT_EQ(e.descent, c.descent) << c.size;
  }
}

// Indents are in twips, 15 to a pixel at 96 dpi. "Hello" is 35 pixels wide, so right alignment in
// 200 starts at 165, and a right indent of 720 twips, 48 pixels, moves it to 117. The first indent
// adds to the left one: 1440 - 720 is 48 pixels.
TEST(RichLayout, AlignmentAndIndentsPlaceTheLine) {
  struct Case {
    Alignment align;
    int32_t li, ri, fi;
    int x;
  };
  const Case cases[] = {
      {Alignment::Left, 0, 0, 0, 0},     {Alignment::Center, 0, 0, 0, 82},
      {Alignment::Right, 0, 0, 0, 165},  {Alignment::Right, 0, 720, 0, 117},
      {Alignment::Left, 1440, 0, 0, 96}, {Alignment::Left, 1440, 0, -720, 48},
      {Alignment::Justify, 0, 0, 0, 0},  {Alignment::Center, 1440, 0, 0, 96 + (200 - 96 - 35) / 2},
      {Alignment::Right, 0, 0, 0, 165},
  };
  for (const Case& c : cases) {
    ParaFormat f;
    f.alignment = c.align;
    f.left_indent = c.li;
    f.right_indent = c.ri;
    f.first_indent = c.fi;
    Layout l = Lay(OnePara("Hello", f), 200);
    ASSERT_EQ(l.lines.size(), 1u);
    ASSERT_EQ(l.lines[0].fragments.size(), 1u);
    EXPECT_EQ(l.lines[0].fragments[0].x, c.x) << int(c.align) << " li " << c.li << " ri " << c.ri;
    EXPECT_EQ(l.lines[0].fragments[0].width, 35);
  }
}

// The line is placed by its width without the closing blanks: 14 pixels, so it starts at 86.
// Counting all four characters would put it at 72.
TEST(RichLayout, TrailingBlanksDoNotMoveARightAlignedLine) {
  ParaFormat f;
  f.alignment = Alignment::Right;
  Layout l = Lay(OnePara("ab  ", f), 100);
  EXPECT_EQ(l.lines[0].fragments[0].x, 100 - 14);
}

// Seven characters, 49 pixels, fit in 50. The blank after "aaa bbb" would reach 56 but stays on
// that line instead of opening the next, so the first line ends at 8 and "ccc" starts flush.
TEST(RichLayout, WordWrapBreaksAtBlanksAndInsideLongWords) {
  Layout l = Lay(OnePara("aaa bbb ccc"), 50, true);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].fragments[0].text, "aaa bbb ");
  EXPECT_EQ(l.lines[0].start, 0);
  EXPECT_EQ(l.lines[0].end, 8);
  EXPECT_EQ(l.lines[1].fragments[0].text, "ccc");
  EXPECT_EQ(l.lines[1].top, 17);
  EXPECT_EQ(l.height, 34);

  // With no blank to break at, the word is cut after as many characters as fit: four take 28 of
  // the 30 pixels.
  Layout w = Lay(OnePara("abcdefghij"), 30, true);
  ASSERT_EQ(w.lines.size(), 3u);
  EXPECT_EQ(w.lines[0].fragments[0].text, "abcd");
  EXPECT_EQ(w.lines[1].fragments[0].text, "efgh");
  EXPECT_EQ(w.lines[2].fragments[0].text, "ij");
  EXPECT_EQ(w.lines[2].start, 8);

  // A line narrower than one character still takes one per line.
  EXPECT_EQ(Lay(OnePara("abc"), 3, true).lines.size(), 3u);

  Layout nowrap = Lay(OnePara("aaa bbb ccc"), 50, false);
  ASSERT_EQ(nowrap.lines.size(), 1u);
  EXPECT_EQ(nowrap.width, 77);
}

// The tallest run sets the baseline for the whole line, so "a" sits at 27 too. \v starts a new
// line inside its paragraph, which makes four lines of three paragraphs. A line's end is one past
// its last position and counts the break, so it equals the next line's start.
TEST(RichLayout, LinesAreAsHighAsTheirLargestFontAndEmptyOnesAsTheirMark) {
  Document doc = DocBuilder()
                     .Para()
                     .Text("a")
                     .Text("B", Fmt("Arial", 40))  // 20 pt: em 27, descent 7
                     .Para()
                     .Mark(Fmt("Arial", 16))  // empty line in 8 pt: 11 + 3
                     .Para()
                     .Text("x\vy")
                     .Build();
  Layout l = Lay(doc, 300);
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.lines[0].height, 34);
  EXPECT_EQ(l.lines[0].baseline, 27);
  EXPECT_EQ(l.lines[1].height, 14);
  EXPECT_EQ(l.lines[1].top, 34);
  EXPECT_EQ(l.lines[2].height, 17);
  EXPECT_EQ(l.height, 34 + 14 + 17 + 17);
  // Positions: "aB" 0-1, break 2, empty paragraph 3, break 3, "x" 4, line break 5, "y" 6.
  EXPECT_EQ(l.lines[0].end, 3);
  EXPECT_EQ(l.lines[1].start, 3);
  EXPECT_EQ(l.lines[1].end, 4);
  EXPECT_EQ(l.lines[2].end, 6);
  EXPECT_EQ(l.lines[3].start, 6);
  EXPECT_EQ(l.lines[3].end, 7);
  EXPECT_EQ(l.lines[3].end, doc.Length());
}

// The negative first indent cancels the left one, so the bullet stands at 0 and the text at 24.
// With no indent the text simply follows the bullet. No bullet is told by -1, since 0 is a valid
// place.
TEST(RichLayout, BulletsAndTabs) {
  ParaFormat hanging;
  hanging.numbering = Numbering::Bullet;
  hanging.left_indent = 360;  // 24 px
  hanging.first_indent = -360;
  ParaFormat flush;
  flush.numbering = Numbering::Bullet;
  Document doc = DocBuilder().Para(hanging).Text("one").Para(flush).Text("two").Para().Text("a\tb\tc").Build();
  Layout l = Lay(doc, 300);
  EXPECT_EQ(l.lines[0].bullet_x, 0);
  EXPECT_EQ(l.lines[0].fragments[0].x, 24);
  EXPECT_EQ(l.lines[1].bullet_x, 0);
  EXPECT_EQ(l.lines[1].fragments[0].x, 14);  // bullet 7 + gap 7
  EXPECT_EQ(l.lines[2].bullet_x, -1);
  const auto& fr = l.lines[2].fragments;
  // Each tab is a fragment of its own, so "b" is the third and "c" the fifth. "a" ends at 7 and
  // its tab runs to 48; "b" ends at 55 and the next stop is 96.
  ASSERT_EQ(fr.size(), 5u);
  EXPECT_EQ(fr[2].x, 48);  // tab stops every half inch
  EXPECT_EQ(fr[4].x, 96);
  EXPECT_EQ(fr[4].start, doc.Length() - 1);
}

// The result is the position where the next page would begin. A height of 50 still takes only two
// lines of 17, as the third needs 51.
TEST(RichLayout, FitPositionCountsWholeLines) {
  Document doc = DocBuilder().Para().Text("one").Para().Text("two").Para().Text("three").Build();
  Layout l = Lay(doc, 300);
  size_t lines = 0;
  EXPECT_EQ(FitPosition(l, 16, &lines), 0);
  EXPECT_EQ(lines, 0u);
  EXPECT_EQ(FitPosition(l, 17, &lines), 4);  // "one" and its break
  EXPECT_EQ(FitPosition(l, 50, &lines), 8);
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(FitPosition(l, 51, &lines), doc.Length());
}

struct Recorder : LayoutPainter {
  std::vector<std::string> calls;
  void Text(int x, int baseline, const std::string& utf8, const CharFormat&) override {
    calls.push_back("T " + std::to_string(x) + "," + std::to_string(baseline) + " " + utf8);
  }
  void Bullet(int x, int baseline, const CharFormat&) override {
    calls.push_back("B " + std::to_string(x) + "," + std::to_string(baseline));
  }
};

TEST(RichLayout, PaintDrawsTheChosenLinesFromTheGivenCorner) {
  ParaFormat bullet;
  bullet.numbering = Numbering::Bullet;
  Document doc = DocBuilder()
                     .Para()
                     .Text("a\tb  ")
                     .Text("c", Fmt("Arial", 20, kBold))
                     .Para(bullet)
                     .Text("d")
                     .Para()
                     .Text("e")
                     .Build();
  Layout l = Lay(doc, 300);
  Recorder r;
  // The top of the first chosen line moves to y 100, so its baseline is 100 + 13 and the next is
  // 17 lower. The text stands 14 to the right of its bullet.
  PaintLayout(l, 1, 3, 10, 100, r);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"B 10,113", "T 24,113 d", "T 10,130 e"}));
  Recorder all;
  // An end beyond the last line is accepted. Blanks that are not drawn keep their width: "b" and
  // its two blanks are 21 pixels, so "c" starts at 48 + 21.
  PaintLayout(l, 0, 99, 0, 0, all);
  EXPECT_EQ(all.calls.front(), "T 0,13 a");
  EXPECT_EQ(all.calls[1], "T 48,13 b");  // the blanks after "b" are not drawn
  EXPECT_EQ(all.calls[2], "T 69,13 c");
}

}  // namespace
}  // namespace vcl::rich
