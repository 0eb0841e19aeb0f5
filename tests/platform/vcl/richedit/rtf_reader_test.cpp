// The RTF reader: the rich-edit dialect, code pages, Unicode, skipped destinations, bullets, and hostile input.
#include "vcl/richedit/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rich_test_util.h"

namespace vcl::rich {
namespace {

// The blank that ends a control word is not text, so after \b0 the first blank is dropped and the
// second becomes the run before "red". The empty first entry of the colour table stands for the
// automatic colour, so \cf2, an explicit black, differs from \cf0.
TEST(RtfReader, RichEditDialect) {
  const char* rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
      "{\\f1\\froman\\fcharset0 Times New Roman;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue0;}\r\n"
      "{\\*\\generator Riched20 5.50.99.2050;}\\viewkind4\\uc1\\pard\\qc\\f0\\fs20 Hello \\b bold\\b0  "
      "\\cf1 red\\cf2 black\\cf0\\par\r\n"
      "\\pard\\li720\\ri360\\fi-360\\f1\\fs28\\i Sub\\i0\\ul x\\ulnone\\strike y\\strike0\\par\r\n"
      "}\r\n";
  Document doc = ReadRtf(rtf);
  CharFormat arial = Fmt("Arial", 20), times = Fmt("Times New Roman", 28);
  ParaFormat centred, indented;
  centred.alignment = Alignment::Center;
  indented.left_indent = 720;
  indented.right_indent = 360;
  indented.first_indent = -360;
  Document expected = DocBuilder()
                          .Para(centred)
                          .Text("Hello ", arial)
                          .Text("bold", Fmt("Arial", 20, kBold))
                          .Text(" ", arial)
                          .Text("red", Fmt("Arial", 20, 0, 0x0000FF))
                          .Text("black", Fmt("Arial", 20, 0, 0x000000))
                          .Mark(arial)
                          .Para(indented)
                          .Text("Sub", Fmt("Times New Roman", 28, kItalic))
                          .Text("x", Fmt("Times New Roman", 28, kUnderline))
                          .Text("y", Fmt("Times New Roman", 28, kStrikeOut))
                          .Mark(times)
                          .Build();
  // Comparing whole documents also checks that the closing \par and the line ends add no third
  // paragraph.
  EXPECT_EQ(doc, expected);
}

// Text of a one-paragraph document, and its first run's charset.
std::string TextOf(const std::string& rtf) {
  return ReadRtf(rtf).Text();
}

// Byte 81 has no character in code page 1252 and passes through as U+0081. Where the trail byte is
// missing, the closing brace must still end the group, or the input would be refused as
// unbalanced.
TEST(RtfReader, BytesDecodeThroughTheCodePageOfTheFont) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi caf\\'e9 \\'80\\'85\\'81}", "caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\xA6\xC2\x81"},
      // Cyrillic through iconv, named by the font's charset.
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset204 Arial Cyr;}}\\f0 \\'cf\\'f0\\'e8}", "\xD0\x9F\xD1\x80\xD0\xB8"},
      // A DEFAULT charset font follows \ansicpg.
      {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 X;}}\\f0 \\'cf}", "\xD0\x9F"},
      // Shift JIS: two bytes for one character, even when written as two escapes.
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 \\'82\\'a0!}", "\xE3\x81\x82!"},
      // A lead byte without its trail byte is not swallowed with what follows.
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 \\'82}", "\xEF\xBF\xBD"},
      // Symbol fonts keep their bytes as code points.
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset2 Wingdings;}}\\f0 \\'ea\\'b7}", "\xC3\xAA\xC2\xB7"},
      // Raw high bytes in the file are bytes of the code page too.
      {"{\\rtf1\\ansi caf\xe9}", "caf\xC3\xA9"},
      {"{\\rtf1\\ansi\\ansicpg99999 caf\\'e9}", "caf\xC3\xA9"},  // unknown code page: read as 1252
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.rtf), c.text) << c.rtf;
  // The code points of a symbol font mean something only together with that font, so charset and
  // face have to survive beside the text.
  Document symbol = ReadRtf("{\\rtf1{\\fonttbl{\\f0\\fcharset2 Wingdings;}}\\f0 \\'ea}");
  EXPECT_EQ(symbol.Paragraphs()[0].runs[0].format.charset, 2);
  EXPECT_EQ(symbol.Paragraphs()[0].runs[0].format.face, "Wingdings");
}

TEST(RtfReader, UnicodeWithFallbacksAndSurrogates) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1 a\\u233?b}",
       "a\xC3\xA9"
       "b"},
      {"{\\rtf1\\uc2 \\u8364 xyz}",
       "\xE2\x82\xAC"
       "z"},
      {"{\\rtf1\\uc1 \\u8364\\'80z}",
       "\xE2\x82\xAC"
       "z"},  // the fallback is an escape
      {"{\\rtf1\\uc0 \\u8364 z}",
       "\xE2\x82\xAC"
       "z"},
      {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},  // U+1F600 as a surrogate pair
      {"{\\rtf1 \\u-8704?x}",
       "\xEF\xBF\xBD"
       "x"},  // a lone low surrogate
      {"{\\rtf1 {\\uc3 \\u8364}abc}",
       "\xE2\x82\xAC"
       "abc"},  // a group end stops the skipping
      {"{\\rtf1 a\\~b\\emdash c\\{\\}\\\\\\tab d\\line e}",
       "a\xC2\xA0"
       "b\xE2\x80\x94"
       "c{}\\\td\ve"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.rtf), c.text) << c.rtf;
}

// The six bytes after \bin6 are }}{{{x and must be passed over as data; read as braces they would
// upset the nesting. An unknown word after \* hides its whole group, while one without \* is
// ignored and the text after it kept. Of the field only the result remains, hence "link".
TEST(RtfReader, SkipsDestinationsThatHoldNoDocumentText) {
  const char* rtf =
      "{\\rtf1{\\fonttbl{\\f0\\fnil{\\*\\panose 020b0604020202020204}Arial{\\*\\falt Helvetica};}}"
      "{\\stylesheet{\\s1 Heading 1;}}{\\info{\\title The title}{\\author me}}"
      "{\\*\\unknowndest hidden {nested} text}{\\*\\bkmkstart b}"
      "{\\pict\\wmetafile8\\bin6 }}{{{x}a{\\header head}{\\footnote note}"
      "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\unknownword7 b}";
  Document doc = ReadRtf(rtf);
  EXPECT_EQ(doc.Text(), "alinkb");
  EXPECT_EQ(doc.Paragraphs()[0].runs[0].format.face, "Arial");
}

// The tab, the line break and byte 01 are dropped. The blank after \tab only ends that word, while
// the one before C belongs to the name.
TEST(RtfReader, FontNamesKeepNoControlCharacters) {
  Document doc = ReadRtf("{\\rtf1{\\fonttbl{\\f0 A\\tab B\\line\\'01 C;}}\\f0 x}");
  EXPECT_EQ(doc.Paragraphs()[0].runs[0].format.face, "AB C");
}

// \pntext and \listtext hold a ready-made bullet for readers without lists, so their contents stay
// out of the text. The second paragraph has no \pn of its own yet is still a bullet, and \pard
// ends the list before the third.
TEST(RtfReader, BulletsFromTheRichEditAndWordForms) {
  const char* rtf =
      "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
      "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360\\f0 one\\par"
      "{\\pntext\\f1\\'B7\\tab}two\\par\\pard plain\\par"
      "{\\listtext\\'95\\tab}\\ls1\\ilvl0 word\\par}";
  Document doc = ReadRtf(rtf);
  ASSERT_EQ(doc.Paragraphs().size(), 4u);
  EXPECT_EQ(doc.Text(), "one\r\ntwo\r\nplain\r\nword");
  EXPECT_EQ(doc.Paragraphs()[0].format.numbering, Numbering::Bullet);
  EXPECT_EQ(doc.Paragraphs()[0].format.first_indent, -360);
  EXPECT_EQ(doc.Paragraphs()[1].format.numbering, Numbering::Bullet);
  EXPECT_EQ(doc.Paragraphs()[2].format.numbering, Numbering::None);
  EXPECT_EQ(doc.Paragraphs()[3].format.numbering, Numbering::Bullet);
}

// A \par closes its paragraph but opens another only if something follows, so a\par is one
// paragraph and a\par\par is two, the second empty. A backslash before a line end counts as \par.
TEST(RtfReader, TheLastParIsTheDocumentsEnd) {
  struct Case {
    const char* rtf;
    size_t paragraphs;
  };
  const Case cases[] = {
      {"{\\rtf1 }", 1},         {"{\\rtf1 a}", 1},     {"{\\rtf1 a\\par}", 1},   {"{\\rtf1 a\\par\\par}", 2},
      {"{\\rtf1 a\\par b}", 2}, {"{\\rtf1 \\par}", 1}, {"{\\rtf1 a\\\r\nb}", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRtf(c.rtf).Paragraphs().size(), c.paragraphs) << c.rtf;
}

// A closing brace restores the state from before its group: c is back at size 40 without bold, and
// the \plain around d does not reach e.
TEST(RtfReader, GroupsScopeCharacterAndParagraphState) {
  Document doc = ReadRtf("{\\rtf1\\fs40 a{\\b\\fs20 b}c{\\plain d}e\\par}");
  const auto& runs = doc.Paragraphs()[0].runs;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_EQ(runs[1].format.style, kBold);
  EXPECT_EQ(runs[1].format.size, 20);
  EXPECT_EQ(runs[2].text, "c");
  EXPECT_EQ(runs[2].format.size, 40);
  EXPECT_EQ(runs[3].text, "d");  // \plain: RTF's 12 points
  EXPECT_EQ(runs[3].format.size, 24);
  EXPECT_EQ(runs[4].format.size, 40);
  EXPECT_EQ(doc.Paragraphs()[0].mark.size, 40);
}

// A number beyond 32 bits is not used, so \fs2147483648 leaves the default 24. One that fits is
// brought into range: \fs2147483647 becomes 3276 half points, and the indents stop at 1 << 24
// twips either way. Zero and negative sizes also give 24.
TEST(RtfReader, NumbersThatDoNotFitFallBackOrAreKeptInRange) {
  struct Case {
    const char* rtf;
    int32_t size;
    int32_t indent;
  };
  const Case cases[] = {
      {"{\\rtf1\\fs99999999999999999999 a}", 24, 0},
      {"{\\rtf1\\fs2147483648 a}", 24, 0},
      {"{\\rtf1\\fs2147483647 a}", 3276, 0},
      {"{\\rtf1\\fs-8 a}", 24, 0},
      {"{\\rtf1\\fs0 a}", 24, 0},
      {"{\\rtf1\\li2000000000 a}", 24, 1 << 24},
      {"{\\rtf1\\li-2000000000 a}", 24, -(1 << 24)},
      {"{\\rtf1\\li-99999999999 a}", 24, 0},
  };
  for (const Case& c : cases) {
    Document doc = ReadRtf(c.rtf);
    EXPECT_EQ(doc.Paragraphs()[0].runs[0].format.size, c.size) << c.rtf;
    EXPECT_EQ(doc.Paragraphs()[0].format.left_indent, c.indent) << c.rtf;
  }
}

TEST(RtfReader, HostileInputGivesACleanError) {
  struct Case {
    std::string rtf;
    const char* why;
  };
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) deep += '{';
  // Here the braces balance, with one extra to close the outer group, so depth alone gets this
  // input refused.
  std::string deep_closed = deep;
  for (int i = 0; i < 100001; ++i) deep_closed += '}';
  const std::vector<Case> cases = {
      {"{\\rtf1 abc", "unbalanced braces"},
      {"{\\rtf1 {abc}", "unbalanced braces"},
      {deep, "nested deeper"},
      {deep_closed, "nested deeper"},
      {"{\\rtf1 {\\pict\\bin999999999 ab}}", "runs past the end"},
      {"{\\rtf1 {\\pict\\bin5 ab}", "runs past the end"},
      {"{\\rtf1 \\bin-5 }", "negative"},
      {"{\\rtf1 \\'4", "two hexadecimal digits"},
      {"{\\rtf1 \\'", "two hexadecimal digits"},
      {"{\\rtf1 \\'4g}", "two hexadecimal digits"},
      {"{\\rtf1 a\\", "backslash at the end"},
      {"plain text", "does not start with {\\rtf"},
      {"", "does not start with {\\rtf"},
      {"{\\rt", "does not start with {\\rtf"},
  };
  for (const Case& c : cases) {
    // Reaching ADD_FAILURE means that nothing was thrown; an exception of another type escapes and
    // fails the test as well. The excerpt is cut because two inputs run past 100000 characters.
    try {
      ReadRtf(c.rtf);
      ADD_FAILURE() << "accepted: " << c.rtf.substr(0, 60);
    } catch (const ERtfError& e) {
      // With position 0, rfind can match only at the start, so this tests for the prefix.
      EXPECT_EQ(e.Message().rfind("Invalid rich text: ", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.why), std::string::npos) << e.Message();
    }
  }
}

TEST(RtfReader, NestingUpToTheLimitIsAccepted) {
  std::string rtf = "{\\rtf1 ";
  // Starts at 1 because the outer group is a level too, which brings the depth to exactly
  // kRtfMaxNesting.
  for (int i = 1; i < kRtfMaxNesting; ++i) rtf += '{';
  rtf += "deep";
  for (int i = 0; i < kRtfMaxNesting; ++i) rtf += '}';
  EXPECT_EQ(ReadRtf(rtf).Text(), "deep");
}

// Reading stops at the brace that closes the first group, so stray braces after it are no error.
// LooksLikeRtf looks at the start alone, so an unclosed group passes.
TEST(RtfReader, TextAfterTheDocumentIsIgnored) {
  EXPECT_EQ(ReadRtf("  \r\n{\\rtf1 a}}}garbage{").Text(), "a");
  EXPECT_TRUE(LooksLikeRtf("\r\n {\\rtf1"));
  EXPECT_FALSE(LooksLikeRtf("x{\\rtf1"));
}

// \r\n is one break, and the empty line between two \n stays as a paragraph. The lone byte E9 is
// not valid UTF-8 and is read as é. An empty paragraph has no text to carry a format, so its mark
// must hold the base.
TEST(RtfReader, PlainTextIsOneParagraphPerLine) {
  CharFormat base = Fmt("MS Sans Serif", 16);
  Document doc = ReadPlainText("a\r\nb\n\nc\xE9", base);
  ASSERT_EQ(doc.Paragraphs().size(), 4u);
  EXPECT_EQ(doc.Text(), "a\r\nb\r\n\r\nc\xC3\xA9");
  for (const Paragraph& p : doc.Paragraphs()) EXPECT_EQ(p.mark, base);
  EXPECT_EQ(doc.Paragraphs()[0].runs[0].format, base);
}

}  // namespace
}  // namespace vcl::rich
