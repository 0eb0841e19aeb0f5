// Writer -> reader gives the same document, over a table of documents and over random ones.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rich_test_util.h"
#include "vcl/richedit/rtf_reader.h"
#include "vcl/richedit/rtf_writer.h"

namespace vcl::rich {
namespace {

// Pins the writer's exact bytes, which a round trip can't do: a writer and reader that share the
// same mistake would still agree with each other.
TEST(RtfWriter, WritesTheRichEditDialect) {
  ParaFormat centred;
  centred.alignment = Alignment::Center;
  Document doc = DocBuilder(Fmt("Arial", 20))
                     .Para(centred)
                     .Text("Caf\xC3\xA9 ")
                     .Text(
                         "\xE2\x82\xAC"
                         "5",
                         Fmt("Arial", 20, kBold, 0x0000FF))
                     .Para()
                     .Text("\xCE\xA9{x}\\\t", Fmt("Arial", 20))
                     .Build();
  EXPECT_EQ(WriteRtf(doc),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
            "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
            "\\viewkind4\\uc1\\pard\\qc\\f0\\fs20 Caf\\'e9 \\cf1\\b\\'805\\par\r\n"
            "\\pard\\cf0\\b0 \\u937?\\{x\\}\\\\\\tab\\par\r\n"
            "}\r\n");
}

// Documents that exercise every part of the format once.
std::vector<Document> Documents() {
  std::vector<Document> docs;
  // A document to which nothing was added must survive the trip too, without gaining a paragraph.
  docs.push_back(Document());
  docs.push_back(DocBuilder(Fmt("Arial", 20)).Para().Text("plain").Build());
  // Empty paragraphs in the middle and at the end have no text to carry them, so they are lost if
  // either side drops a bare paragraph end.
  docs.push_back(DocBuilder(Fmt("Arial", 20)).Para().Text("a").Para().Para().Text("b").Para().Build());
  ParaFormat all;
  all.alignment = Alignment::Justify;
  all.first_indent = -360;
  all.left_indent = 720;
  all.right_indent = 144;
  all.numbering = Numbering::Bullet;
  ParaFormat right;
  right.alignment = Alignment::Right;
  // The same full paragraph format comes twice in a row and then changes to another, so settings
  // must neither vanish on the repeat nor leak into the right-aligned paragraph. The size 17 is
  // odd because sizes count half points, and Mark gets a format unlike that of the text before it.
  docs.push_back(DocBuilder(Fmt("Times New Roman", 24))
                     .Para(all)
                     .Text("bullet ")
                     .Text("styles", Fmt("Times New Roman", 24, kBold | kItalic | kUnderline | kStrikeOut))
                     .Para(all)
                     .Text("again")
                     .Para(right)
                     .Text("right", Fmt("Courier New", 17, 0, 0x00FF8000))
                     .Mark(Fmt("Courier New", 40, kItalic, 0x0000FF))
                     .Build());
  // Every kind of character: ASCII specials, Latin-1, CP1252's extra, BMP, astral, tabs and line breaks.
  docs.push_back(DocBuilder(Fmt("Arial", 20))
                     .Para()
                     .Text("{}\\;?\t\v \xC3\xA9\xC2\xA0\xE2\x82\xAC\xE2\x80\x94\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80")
                     .Text(" 12", Fmt("Arial", 20, kBold))
                     .Build());
  // Fonts: a symbol font keeps code points, a Cyrillic font, names with characters the table must escape.
  docs.push_back(DocBuilder(Fmt("Arial", 20))
                     .Para()
                     .Text("\xC3\xAA\xC3\xA9\xE2\x82\xAC", Fmt("Wingdings", 20, 0, kAutoColor, 2))
                     .Text("\xD0\x9F\xD1\x80\xC3\xA9", Fmt("Arial Cyr", 20, 0, kAutoColor, 204))
                     .Text("x", Fmt("Odd; {Name}\\ \xC3\xA9", 20))
                     .Text("y", Fmt("\xCE\xA9 \xC3\xA9", 20, 0, 0x000000, 1))
                     .Build());
  return docs;
}

TEST(RtfRoundTrip, TableOfDocuments) {
  for (const Document& doc : Documents()) {
    std::string rtf = WriteRtf(doc);
    // The RTF is printed on a mismatch, and EXPECT lets the remaining documents run.
    EXPECT_EQ(ReadRtf(rtf), doc) << rtf;
  }
}

// Random documents from a small alphabet of formats and characters.
Document RandomDocument(std::mt19937& rng) {
  // Gives 0 to n - 1, so n must be above zero and must match the length of the table it indexes.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Faces and charsets are parallel: one index picks from both, so "Arial Cyr" goes with 204. Keep
  // the order and length the same in the two.
  const char* faces[] = {"Arial", "Times New Roman", "Symbol", "Arial Cyr"};
  const int32_t charsets[] = {0, 1, 2, 204};
  // A space or digit right after a control word could be swallowed as its delimiter or parameter,
  // and a ? could be mistaken for a Unicode fallback.
  const char* pieces[] = {"a",
                          " ",
                          "7",
                          "\\",
                          "{",
                          "}",
                          ";",
                          "\t",
                          "\v",
                          "\xC3\xA9",
                          "\xE2\x82\xAC",
                          "\xD0\x96",
                          "\xE4\xB8\xAD",
                          "\xF0\x9F\x98\x80",
                          "?",
                          "x y"};
  DocBuilder b(Fmt("Arial", 20));
  int paragraphs = 1 + pick(4);
  for (int p = 0; p < paragraphs; ++p) {
    ParaFormat f;
    f.alignment = static_cast<Alignment>(pick(4));
    f.first_indent = pick(3) == 0 ? -360 : 0;
    f.left_indent = pick(2) * 720;
    f.right_indent = pick(2) * 100;
    f.numbering = static_cast<Numbering>(pick(2));
    b.Para(f);
    // Zero runs is a wanted case: it gives an empty paragraph.
    int runs = pick(5);
    for (int r = 0; r < runs; ++r) {
      int font = pick(4);
      // Sizes are even, from 8 to 66, about a third of the runs use the automatic colour, and the
      // mask keeps other colours to 24 bits.
      CharFormat cf = Fmt(faces[font], 2 * (4 + pick(30)), static_cast<uint8_t>(pick(16)),
                          pick(3) == 0 ? kAutoColor : static_cast<int32_t>(rng() & 0xFFFFFF), charsets[font]);
      std::string text;
      for (int k = 1 + pick(6); k > 0; --k) text += pieces[pick(16)];
      b.Text(text, cf);
    }
    if (pick(2)) b.Mark(Fmt(faces[0], 2 * (4 + pick(30)), static_cast<uint8_t>(pick(16))));
  }
  return b.Build();
}

TEST(RtfRoundTrip, RandomDocuments) {
  // The fixed seed makes a failure repeatable, so the document number in the message is enough to
  // find it again.
  std::mt19937 rng(20261217);
  for (int i = 0; i < 500; ++i) {
    Document doc = RandomDocument(rng);
    std::string rtf = WriteRtf(doc);
    Document back = ReadRtf(rtf);
    ASSERT_EQ(back, doc) << "document " << i << "\n" << rtf;
    // Writing what was read gives the same bytes: the writer depends on the model alone.
    ASSERT_EQ(WriteRtf(back), rtf);
  }
}

}  // namespace
}  // namespace vcl::rich
