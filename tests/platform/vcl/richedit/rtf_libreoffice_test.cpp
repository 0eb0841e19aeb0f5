// LibreOffice as an independent RTF implementation: RTF that it wrote (committed fixtures, made by
// tests/oracles/make_lo_rtf_fixtures.sh) reads into the documents we expect, and RTF that we write converts in
// LibreOffice to HTML that a real HTML parser (tests/oracles/rtf_html.py, html5lib) reads as the same text, styles,
// alignment and indents. The conversion needs soffice (scripts/install-deps --oracles) and skips without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rich_test_util.h"
#include "vcl/richedit/rtf_reader.h"
#include "vcl/richedit/rtf_writer.h"
#include "support/oracle.h"
#include "support/temp_dir.h"

namespace vcl::rich {
namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty string,
// which the RTF reader rejects, so a missing fixture fails its test.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(Q_SOURCE_DIR) + "/tests/fixtures/richedit/" + name);
}

TEST(RtfLibreOfficeFixtures, StylesAlignmentAndIndents) {
  Document doc = ReadRtf(Fixture("lo_styles.rtf"));
  // The paragraph marks in this fixture have a font of their own. DocBuilder copies the last run's
  // format to the mark, so each Mark below has to come after the texts.
  CharFormat mark = Fmt("Liberation Serif", 24);
  ParaFormat centre, right, justified;
  centre.alignment = Alignment::Center;
  right.alignment = Alignment::Right;
  justified.alignment = Alignment::Justify;
  justified.left_indent = 1440;
  justified.first_indent = -720;
  Document expected = DocBuilder()
                          .Para(centre)
                          .Text("Centred ", Fmt("Times New Roman", 32))
                          .Text("bold", Fmt("Times New Roman", 32, kBold))
                          .Text(" text", Fmt("Times New Roman", 32))
                          .Mark(mark)
                          .Para(right)
                          .Text("italic", Fmt("Arial", 20, kItalic))
                          .Text(" ", Fmt("Arial", 20))
                          .Text("under", Fmt("Arial", 20, kUnderline))
                          .Text(" ", Fmt("Arial", 20))
                          .Text("struck", Fmt("Arial", 20, kStrikeOut))
                          .Text(" ", Fmt("Arial", 20))
                          .Text("red", Fmt("Arial", 20, 0, 0x0000FF))
                          .Mark(mark)
                          .Para(justified)
                          .Text("Justified and indented", Fmt("Arial", 24))
                          .Mark(mark)
                          .Build();
  EXPECT_EQ(doc, expected);
}

TEST(RtfLibreOfficeFixtures, ListItemsAreBullets) {
  Document doc = ReadRtf(Fixture("lo_bullets.rtf"));
  // Checking the text first also makes sure of the four paragraphs indexed below.
  ASSERT_EQ(doc.Text(), "Before\r\none\r\ntwo\r\nAfter");
  const Numbering expected[] = {Numbering::None, Numbering::Bullet, Numbering::Bullet, Numbering::None};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(doc.Paragraphs()[i].format.numbering, expected[i]) << i;
  // In twips: the text stands at 709 and the bullet hangs 283 to its left, at 426.
  EXPECT_EQ(doc.Paragraphs()[1].format.left_indent, 709);
  EXPECT_EQ(doc.Paragraphs()[1].format.first_indent, -283);
}

TEST(RtfLibreOfficeFixtures, UnicodeFallbacksAndSurrogates) {
  Document doc = ReadRtf(Fixture("lo_unicode.rtf"));
  // The literal is split after \x9F because the "e" that follows would be read as one more hex
  // digit. The emoji, U+1F600, does not fit in 16 bits, so RTF writes it as two surrogates, while
  // the expected UTF-8 is a single sequence of four bytes.
  EXPECT_EQ(doc.Text(),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC \xE2\x80\x94 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 "
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 & "
            "{braces} \\back");
}

// What a browser shows of a paragraph, in the form tests/oracles/rtf_html.py prints.
std::string Shown(const Document& doc) {
  // Indexed by the value of Alignment, so the order must match the enum. A paragraph gives a P
  // line for its layout, a T line for its text and an S line for each visible stretch of equal
  // style.
  static const char* kAlign[] = {"left", "right", "center", "justify"};
  std::string out;
  char line[256];
  for (const Paragraph& p : doc.Paragraphs()) {
    std::snprintf(line, sizeof line, "P %s li=%.2f fi=%.2f ri=%.2f\n", kAlign[int(p.format.alignment)],
                  p.format.left_indent / 1440.0, p.format.first_indent / 1440.0, p.format.right_indent / 1440.0);
    out += line;
    out += "T " + p.Text() + "\n";
    std::string last;
    int count = 0;
    // Writes the stretch gathered so far but leaves the count alone, so the loop resets it. With
    // nothing counted it writes nothing, which covers the first run and empty paragraphs.
    auto flush = [&] {
      if (count) out += "S " + last + " x" + std::to_string(count) + "\n";
    };
    for (const Run& r : p.runs) {
      const CharFormat& f = r.format;
      // A browser shows the automatic colour as black, so it is printed as #000000.
      int32_t c = f.color == kAutoColor ? 0 : f.color;
      // Red is in the low byte of the colour, so printing the bytes from low to high gives HTML's
      // order.
      std::snprintf(line, sizeof line, "%d%d%d%d #%02x%02x%02x %d %s", (f.style & kBold) ? 1 : 0,
                    (f.style & kItalic) ? 1 : 0, (f.style & kUnderline) ? 1 : 0, (f.style & kStrikeOut) ? 1 : 0,
                    c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, f.size / 2, f.face.c_str());
      size_t n = 0;
      // Counts characters and not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
      // passed over, so "café " counts as 4.
      for (char ch : r.text)
        if (ch != ' ' && (static_cast<uint8_t>(ch) & 0xC0) != 0x80) ++n;
      // A run of blanks alone is skipped, so runs of equal style on both sides of it still join
      // into one stretch.
      if (n == 0) continue;
      if (line != last) {
        flush();
        last = line;
        count = 0;
      }
      count += static_cast<int>(n);
    }
    flush();
  }
  return out;
}

// Documents whose every feature survives HTML: single blanks between words, even sizes, no bullets or tabs, and
// letters of Western scripts only (LibreOffice gives Asian text, emoji and punctuation it counts as weak, such as
// the euro sign and dashes, fonts of its own choice).
Document RandomShowable(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* words[] = {"alpha",
                         "caf\xC3\xA9",
                         "na\xC3\xAFve",
                         "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
                         "\xD0\x96\xD0\xB8",
                         "a&b<c>",
                         "{x}",
                         "\\y",
                         "\xC3\x85ngstr\xC3\xB6m",
                         "\xC5\x93uvre"};
  const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
  DocBuilder b;
  for (int p = 1 + pick(3); p > 0; --p) {
    ParaFormat f;
    f.alignment = static_cast<Alignment>(pick(4));
    f.left_indent = 360 * pick(3);
    f.first_indent = 360 * (pick(3) - 1);
    f.right_indent = 720 * pick(2);
    b.Para(f);
    int n = 1 + pick(5);
    for (int w = 0; w < n; ++w) {
      // Sizes are 16 to 54 half points and even, because Shown prints whole points.
      CharFormat cf = Fmt(faces[pick(3)], 2 * (8 + pick(20)), static_cast<uint8_t>(pick(16)),
                          pick(2) ? kAutoColor : static_cast<int32_t>(rng() & 0xFFFFFF));
      // The blank goes after each word but the last, so no paragraph ends in one that HTML would
      // drop.
      b.Text(std::string(words[pick(10)]) + (w + 1 < n ? " " : ""), cf);
    }
  }
  return b.Build();
}

TEST(RtfLibreOfficeHtml, OurRtfShowsTheSameTextStylesAndAlignment) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: scripts/install-deps --oracles installs it";
  // Asks the same interpreter that runs the oracle below, since another python3 could have other
  // modules.
  if (std::system("/usr/bin/python3 -c 'import html5lib' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-html5lib is not installed: scripts/install-deps --oracles installs it";
  test_support::TempDir dir("richedit_lo");
  ASSERT_FALSE(dir.path().empty());
  // The fixed seed makes a rerun of the same build produce the same sixteen documents.
  std::mt19937 rng(1217);
  std::vector<Document> docs;
  for (int i = 0; i < 16; ++i) docs.push_back(RandomShowable(rng));
  std::string files;
  for (size_t i = 0; i < docs.size(); ++i) {
    std::string path = dir.path() + "/doc" + std::to_string(i) + ".rtf";
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before soffice reads it.
    std::ofstream(path, std::ios::binary) << WriteRtf(docs[i]);
    files += " '" + path + "'";
  }
  // A profile inside the temporary directory keeps this run apart from the user's own LibreOffice,
  // which may be open and holding its profile.
  std::string convert = "soffice -env:UserInstallation=file://" + dir.path() +
                        "/profile --headless --convert-to html --outdir '" + dir.path() + "/html'" + files +
                        " >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  for (size_t i = 0; i < docs.size(); ++i) {
    std::string html = dir.path() + "/html/doc" + std::to_string(i) + ".html";
    std::string shown = test_support::run_oracle("/usr/bin/python3 '" + std::string(Q_SOURCE_DIR) +
                                                 "/tests/oracles/rtf_html.py' '" + html + "'");
    EXPECT_EQ(shown, Shown(docs[i])) << WriteRtf(docs[i]);
  }
}

}  // namespace
}  // namespace vcl::rich
