// The document model: positions across paragraph breaks, editing that splits and joins paragraphs and runs.
#include "vcl/richedit/rich_document.h"

#include <gtest/gtest.h>

namespace vcl::rich {
namespace {

// Differs from a default CharFormat in the style alone, which is enough to keep its text in a run
// of its own.
CharFormat Bold() {
  CharFormat f;
  f.style = kBold;
  return f;
}

TEST(RichDocument, EmptyDocumentHasOneParagraph) {
  // The last paragraph's end is not a position, so one paragraph with no text has length 0.
  Document doc;
  EXPECT_EQ(doc.Paragraphs().size(), 1u);
  EXPECT_EQ(doc.Length(), 0);
  EXPECT_TRUE(doc.Empty());
  EXPECT_EQ(doc.Text(), "");
}

TEST(RichDocument, InsertSplitsParagraphsOnEveryLineEndKind) {
  Document doc;
  doc.Insert(0, "one\r\ntwo\nthree\rfour", CharFormat{});
  ASSERT_EQ(doc.Paragraphs().size(), 4u);
  // All three line ends are stored as the same paragraph break, and Text() writes each one back as
  // CR LF.
  EXPECT_EQ(doc.Text(), "one\r\ntwo\r\nthree\r\nfour");
  // Each break is one position.
  EXPECT_EQ(doc.Length(), 3 + 1 + 3 + 1 + 5 + 1 + 4);
  // With "one" at 0 to 2 and its break at 3, four positions from 2 cover "e", the break, "t" and
  // "w": five bytes for four positions.
  EXPECT_EQ(doc.TextRange(2, 4), "e\r\ntw");
  EXPECT_EQ(doc.TextRange(4, 3), "two");
}

TEST(RichDocument, PositionsCountCodePointsNotBytes) {
  Document doc;
  doc.Insert(0, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80!", CharFormat{});  // "été 😀!"
  // Six code points held in 11 bytes: the accented letters take two each and the emoji four.
  EXPECT_EQ(doc.Length(), 6);
  EXPECT_EQ(doc.TextRange(4, 1), "\xF0\x9F\x98\x80");
  doc.Delete(0, 1);
  EXPECT_EQ(doc.Text(), "t\xC3\xA9 \xF0\x9F\x98\x80!");
}

TEST(RichDocument, InsertDropsControlsButTabAndLineBreakAndRepairsUtf8) {
  Document doc;
  // The explicit length counts the nine bytes, and the literal is split so that "d" is not read as
  // another digit of the \x1b escape. The lone byte E9 comes out as U+00E9, not as a replacement
  // character.
  doc.Insert(0,
             std::string("a\tb\vc\x01\x1b"
                         "d\xE9",
                         9),
             CharFormat{});
  EXPECT_EQ(doc.Text(), "a\tb\vcd\xC3\xA9");
}

TEST(RichDocument, InsertInsideARunSplitsItAndMergesEqualNeighbours) {
  Document doc;
  doc.Insert(0, "abcd", CharFormat{});
  doc.Insert(2, "XY", Bold());
  const auto& runs = doc.Paragraphs()[0].runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_EQ(runs[1].text, "XY");
  EXPECT_EQ(runs[1].format.style, kBold);
  EXPECT_EQ(runs[2].text, "cd");
  // Removing "XY" brings "ab" and "cd" together, and as their formats are equal they become one
  // run again.
  doc.Delete(2, 2);
  ASSERT_EQ(doc.Paragraphs()[0].runs.size(), 1u);
  EXPECT_EQ(doc.Paragraphs()[0].runs[0].text, "abcd");
}

TEST(RichDocument, InsertingLinesKeepsTheTailAndItsMark) {
  Document doc;
  doc.Insert(0, "headtail", CharFormat{});
  ParaFormat centred;
  centred.alignment = Alignment::Center;
  // A zero-length range still formats the paragraph that holds its position.
  doc.SetParaFormat(0, 0, centred, kMaskAlignment);
  // "1" joins "head", "2" gets its own paragraph, and the closing break pushes "tail" into a
  // third. New breaks take the inserted format on their marks, while "tail" keeps the old mark.
  doc.Insert(4, "1\r\n2\r\n", Bold());
  ASSERT_EQ(doc.Paragraphs().size(), 3u);
  EXPECT_EQ(doc.Paragraphs()[0].Text(), "head1");
  EXPECT_EQ(doc.Paragraphs()[1].Text(), "2");
  EXPECT_EQ(doc.Paragraphs()[2].Text(), "tail");
  for (const Paragraph& p : doc.Paragraphs()) EXPECT_EQ(p.format.alignment, Alignment::Center);
  EXPECT_EQ(doc.Paragraphs()[0].mark.style, kBold);
  EXPECT_EQ(doc.Paragraphs()[2].mark.style, 0);
}

TEST(RichDocument, DeleteAcrossBreaksJoinsUnderTheFirstParagraphsFormat) {
  Document doc;
  doc.Insert(0, "one\r\ntwo\r\nthree", CharFormat{});
  ParaFormat right;
  right.alignment = Alignment::Right;
  doc.SetParaFormat(0, 1, right, kMaskAlignment);
  doc.Delete(2, 7);  // "e\r\ntwo\r\nt"
  ASSERT_EQ(doc.Paragraphs().size(), 1u);
  EXPECT_EQ(doc.Text(), "onhree");
  EXPECT_EQ(doc.Paragraphs()[0].format.alignment, Alignment::Right);
}

TEST(RichDocument, RangesAreClampedNeverOutOfBounds) {
  Document doc;
  doc.Insert(0, "abc", CharFormat{});
  // The range -5 to -3 lies wholly before the text, so nothing goes; moving only the start to 0
  // would delete "ab".
  doc.Delete(-5, 2);
  EXPECT_EQ(doc.Text(), "abc");
  // Start plus count would overflow 32 bits here, yet the delete must simply stop at the end.
  doc.Delete(2, INT32_MAX);
  EXPECT_EQ(doc.Text(), "ab");
  doc.Insert(100, "z", CharFormat{});
  EXPECT_EQ(doc.Text(), "abz");
  // A count of -1 means up to the end of the document.
  EXPECT_EQ(doc.TextRange(1, -1), "bz");
  doc.Delete(0, -1);
  EXPECT_TRUE(doc.Empty());
}

TEST(RichDocument, CharFormatOverARangeAndItsCommonFields) {
  Document doc;
  doc.Insert(0, "abc\r\ndef", CharFormat{});
  CharFormat big;
  big.size = 40;
  big.face = "Courier New";
  doc.SetCharFormat(2, 4, big, kMaskSize);  // "c", the break and "d"
  uint32_t same = 0;
  CharFormat f = doc.RangeFormat(0, 8, &same);
  // A bit in `same` is set only when that field is equal over the whole range; here sizes 20 and
  // 40 mix.
  EXPECT_EQ(same & kMaskSize, 0u);
  EXPECT_EQ(same & kMaskFace, kMaskFace);
  EXPECT_EQ(f.face, "Arial");
  EXPECT_EQ(doc.RangeFormat(2, 1, &same).size, 40);
  EXPECT_EQ(doc.Paragraphs()[0].mark.size, 40);  // the selected break
  EXPECT_EQ(doc.Paragraphs()[1].mark.size, 20);  // the document's end was not selected
  EXPECT_EQ(doc.FormatAt(3).size, 40);           // typing at the end of "abc" continues "c"
  EXPECT_EQ(doc.FormatAt(0).size, 20);
}

TEST(RichDocument, ParaFormatRangeThatEndsAtAParagraphStartLeavesItAlone) {
  Document doc;
  doc.Insert(0, "ab\r\ncd\r\nef", CharFormat{});
  ParaFormat f;
  f.left_indent = 720;
  f.numbering = Numbering::Bullet;
  // Position 3 is the start of "cd", and the range's end is exclusive, so only "ab" changes.
  doc.SetParaFormat(0, 3, f, kMaskLeftIndent | kMaskNumbering);
  EXPECT_EQ(doc.Paragraphs()[0].format.left_indent, 720);
  EXPECT_EQ(doc.Paragraphs()[1].format.left_indent, 0);
  // Positions 4 to 7 run from "d" to "f" and touch both paragraphs; the mask leaves out the
  // indent, so the 720 in `f` is not applied.
  doc.SetParaFormat(4, 4, f, kMaskNumbering);
  EXPECT_EQ(doc.Paragraphs()[1].format.numbering, Numbering::Bullet);
  EXPECT_EQ(doc.Paragraphs()[2].format.numbering, Numbering::Bullet);
  EXPECT_EQ(doc.Paragraphs()[2].format.left_indent, 0);
}

}  // namespace
}  // namespace vcl::rich
