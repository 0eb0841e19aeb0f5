// The HTML exporter over hand-made tables: the exact bytes of cell tags, escapes, nested title tables, the style
// sheet and the document frame, header and footer content, and how the file exporter treats the file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/export/export_model.h"
#include "components/export/html_export.h"
#include "support/temp_dir.h"
#include "vcl/graphics/color.h"
#include "vcl/rtl/exceptions.h"

namespace {

using namespace Quorincube;

// A table built cell by cell, as the export model stores one.
struct Table {
  // Cell records keep only an offset and a length into the arena, which holds the text of all
  // cells end to end.
  table_store_t store;
  style_list_t styles;
  // Appends a cell at the right end of its row, so the cells of one row must be added from left to
  // right. A row number past the end grows the table and leaves the skipped rows empty.
  void cell(int row, const std::string& text, int colspan = 1, int rowspan = 1, int style = -1, int nesting = 0,
            bool opens = false) {
    if (store.rows.size() <= size_t(row)) store.rows.resize(size_t(row) + 1);
    cell_rec_t c;
    // The offset is the arena's length before the text is appended: after "Total" alone, the next
    // cell gets offset 5. Appending first would make the record point past its own text.
    c.text_off = static_cast<uint32_t>(store.arena.size());
    c.text_len = static_cast<uint32_t>(text.size());
    c.colspan = colspan;
    c.rowspan = rowspan;
    // A style of -1 survives the narrowing and means that the cell gets no class attribute.
    c.style = static_cast<int8_t>(style);
    c.nesting = static_cast<uint8_t>(nesting);
    c.opens_nested = opens;
    store.arena += text;
    store.rows[size_t(row)].push_back(c);
  }
};

// Takes the whole buffer from its first byte, wherever the stream's position stands.
std::string contents(vcl::TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// The body and the style sheet an html_export_t writes for a table.
struct Written {
  std::string body, css;
};
// Runs one export into memory. The table is passed by address, so it must outlive the call. The
// result is built before the exporter is destroyed, so both streams are read while it still
// exists.
Written write(Table& t, bool black_on_white = true) {
  auto* css = new vcl::TMemoryStream();
  auto* body = new vcl::TMemoryStream();
  html_export_t e;
  e.black_on_white = black_on_white;
  e.set_streams(css, body);
  data_table_t rows(&t.store);
  EXPECT_TRUE(e.export_data(exp_data_t{rows, t.styles}));
  // The export has to leave both streams rewound; contents() would not notice a wrong position, so
  // it is checked here.
  EXPECT_EQ(body->Position(), 0);
  EXPECT_EQ(css->Position(), 0);
  return {contents(*body), contents(*css)};
}

// Binary mode keeps each CR LF as written. A file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

const std::string kOpen = "\t<TABLE border=1 CELLPADDING=2 CELLSPACING=0>\r\n";
const std::string kClose = "\t</TABLE>\r\n";

// COLSPAN, ROWSPAN and class come in that order, and having at least one of them adds NOWRAP.
// Spans of 0 and 1 are both left out. A space at either end of the text turns into &nbsp; while an
// inner one stays, so " a b " becomes "&nbsp;a b&nbsp;". A single space gives one &nbsp; rather
// than two, the same as empty text.
TEST(HtmlExport, CellTagsAndEscapes) {
  struct Case {
    int colspan, rowspan, style;
    std::string text, html;
  } cases[] = {
      {1, 1, -1, "x", "<TD> x </TD>"},  // no attribute: no NOWRAP
      {1, 1, 3, "x", "<TD class=\"vxqs3\" NOWRAP> x </TD>"},
      {2, 1, -1, "x", "<TD COLSPAN=2 NOWRAP> x </TD>"},
      {1, 3, 0, "x", "<TD ROWSPAN=3 class=\"vxqs0\" NOWRAP> x </TD>"},
      {4, 2, 7, "x", "<TD COLSPAN=4 ROWSPAN=2 class=\"vxqs7\" NOWRAP> x </TD>"},
      {0, 0, -1, "x", "<TD> x </TD>"},
      {1, 1, -1, " a b ", "<TD> &nbsp;a b&nbsp; </TD>"},
      {1, 1, -1, " ", "<TD> &nbsp; </TD>"},
      {1, 1, -1, "", "<TD> &nbsp; </TD>"},
      {1, 1, -1, "5 < 6 & \"x\"", "<TD> 5 &lt; 6 &amp; &quot;x&quot; </TD>"},
      {1, 1, -1, "it's\t1\r\n>", "<TD> it&#39;s&#9;1&#13;&#10;&gt; </TD>"},
      {1, 1, -1, "K\xC3\xB6ln", "<TD> K\xC3\xB6ln </TD>"},  // UTF-8 bytes as they are
  };
  for (const Case& c : cases) {
    // cell() only appends, so a table shared between cases would still hold the earlier cells.
    Table t;
    t.cell(0, c.text, c.colspan, c.rowspan, c.style);
    EXPECT_EQ(write(t).body, kOpen + "\t\t<TR>\r\n\t\t\t" + c.html + "\r\n\t\t</TR>\r\n" + kClose) << c.html;
  }
}

TEST(HtmlExport, EmptyRowsAreLeftOut) {
  Table t;
  // The rows are sized directly because cell() cannot leave an empty row at the end. The later
  // cell fills the middle row, with an empty one on each side.
  t.store.rows.resize(3);
  EXPECT_EQ(write(t).body, kOpen + kClose);
  t.cell(1, "a");
  EXPECT_EQ(write(t).body, kOpen + "\t\t<TR>\r\n\t\t\t<TD> a </TD>\r\n\t\t</TR>\r\n" + kClose);
}

// The nested title table: opened by its container cell, closed before the next cell of the main table and at
// the end of the row.
TEST(HtmlExport, NestedTitleTable) {
  Table t;
  t.cell(0, "", 1, 2);
  // The container's own text is empty, yet it prints no &nbsp; as the plain empty cell before it
  // does: the nested table stands in its place. Its TD stays open until that table is closed.
  t.cell(0, "", 3, 1, 1, 0, true);
  t.cell(0, " Year ", 1, 1, 1, 1);
  t.cell(0, " Quarter ", 1, 1, 1, 1);
  // Here the nested table has to close in mid-row, because "out" is back at nesting 0. In row 0 no
  // such cell follows, so the end of the row closes it.
  t.cell(1, "", 2, 1, 1, 0, true);
  t.cell(1, "in", 1, 1, -1, 1);
  t.cell(1, "out", 1, 1, 2);
  EXPECT_EQ(write(t).body, kOpen +
                               "\t\t<TR>\r\n"
                               "\t\t\t<TD ROWSPAN=2 NOWRAP> &nbsp; </TD>\r\n"
                               "\t\t\t<TD COLSPAN=3 class=\"vxqs1\" NOWRAP> \r\n"
                               "\t\t\t<TABLE border=1 FRAME=\"rhs\" CELLPADDING=0 CELLSPACING=0>\r\n"
                               "\t\t\t\t<TR>\r\n"
                               "\t\t\t\t\t<TD class=\"vxqs1\" NOWRAP> &nbsp;Year&nbsp; </TD>\r\n"
                               "\t\t\t\t\t<TD class=\"vxqs1\" NOWRAP> &nbsp;Quarter&nbsp; </TD>\r\n"
                               "\t\t\t\t</TR>\r\n"
                               "\t\t\t</TABLE>\r\n"
                               "\t\t\t</TD>\r\n"
                               "\t\t</TR>\r\n"
                               "\t\t<TR>\r\n"
                               "\t\t\t<TD COLSPAN=2 class=\"vxqs1\" NOWRAP> \r\n"
                               "\t\t\t<TABLE border=1 FRAME=\"rhs\" CELLPADDING=0 CELLSPACING=0>\r\n"
                               "\t\t\t\t<TR>\r\n"
                               "\t\t\t\t\t<TD> in </TD>\r\n"
                               "\t\t\t\t</TR>\r\n"
                               "\t\t\t</TABLE>\r\n"
                               "\t\t\t</TD>\r\n"
                               "\t\t\t<TD class=\"vxqs2\" NOWRAP> out </TD>\r\n"
                               "\t\t</TR>\r\n" +
                               kClose);
}

// The sheet prints twice the font size, 10 as 20 and 8 as 16. Alignment 0 is left, 1 is right and
// 2 is center. With black_on_white, style 3 loses its red and blue to white and black, while style
// 1 keeps its own colours.
TEST(HtmlExport, StyleSheet) {
  Table t;
  style_item_t& bold10 = t.styles.at(3);
  bold10.font_style << vcl::fsBold;
  bold10.font_size = 10;
  bold10.alignment = 1;
  bold10.color = vcl::clRed;
  bold10.font_color = vcl::clBlue;
  bold10.name = "data";
  style_item_t& plain8 = t.styles.at(1);
  plain8.font_size = 8;
  plain8.alignment = 2;
  plain8.color = vcl::clActiveCaption;  // a system colour, through ColorToRGB
  plain8.font_color = vcl::clWindow;
  plain8.name = "dimension title";
  const std::string on = write(t, true).css;
  EXPECT_NE(on.find("/* vxqs3 - data */\r\n"
                    ".vxqs3 { background: #FFFFFF; }\r\n"
                    ".vxqs3 { color: #000000; }\r\n"
                    ".vxqs3 { font: normal; }\r\n"
                    ".vxqs3 { text-align: right; }\r\n"
                    ".vxqs3 { vertical-align: top; }\r\n"
                    ".vxqs3 { font-weight: bold; }\r\n"
                    ".vxqs3 { font-size: 20; }\r\n"
                    "\r\n/* vxqs4 - "),
            std::string::npos)
      << on;
  char bg[8];
  // A resolved colour has red in its lowest byte, so the bytes are printed from low to high:
  // clRed, 0x0000FF, becomes FF0000. The system colour is looked up at run time, so the expected
  // text is computed instead of fixed.
  const uint32_t ac = static_cast<uint32_t>(vcl::ColorToRGB(vcl::clActiveCaption));
  std::snprintf(bg, sizeof bg, "%02X%02X%02X", ac & 0xFF, (ac >> 8) & 0xFF, (ac >> 16) & 0xFF);
  EXPECT_NE(on.find("/* vxqs1 - dimension title */\r\n"
                    ".vxqs1 { background: #" +
                    std::string(bg) +
                    "; }\r\n"
                    ".vxqs1 { color: #FFFFFF; }\r\n"
                    ".vxqs1 { font: normal; }\r\n"
                    ".vxqs1 { text-align: center; }\r\n"
                    ".vxqs1 { vertical-align: top; }\r\n"
                    ".vxqs1 { font-size: 16; }\r\n\r\n"),
            std::string::npos)
      << "the dimension titles keep their colours; no font-weight line for a regular font";
  // Style 9 was never set: its empty name leaves two spaces in the comment line, and the block is
  // written all the same.
  EXPECT_NE(on.find("/* vxqs9 -  */\r\n.vxqs9 { background: #FFFFFF; }"), std::string::npos) << "a default style";
  const std::string off = write(t, false).css;
  EXPECT_NE(off.find(".vxqs3 { background: #FF0000; }\r\n.vxqs3 { color: #0000FF; }"), std::string::npos);
  EXPECT_NE(off.find(".vxqs0 { text-align: left; }"), std::string::npos);
  EXPECT_EQ(off.find(".vxqs0 { font-weight"), std::string::npos);
}

TEST(HtmlExport, DocumentFrame) {
  html_export_t e;
  e.title = "<Sales>";
  vcl::TMemoryStream css, out;
  e.write_html_header(&out, &css, "style.css");
  EXPECT_EQ(contents(out),
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
            "<title>&lt;Sales&gt;</title>\r\n"
            "<META content=\"text/html; charset=utf-8\" http-equiv=Content-Type>\r\n"
            "<link rel=stylesheet type=text/css href=\"style.css\">\r\n</head>\r\n")
      << "an empty style sheet links the given one";
  css.Write("a{}\r\n", 5);
  // Write leaves the position behind the five bytes. Going back to 0 gives the header the sheet as
  // export_data leaves it.
  css.SetPosition(0);
  // Emptying the stream keeps the first header out of the next comparison.
  out.SetSize(0);
  e.write_html_header(&out, &css, "style.css");
  EXPECT_NE(contents(out).find("<STYLE type=\"text/css\">\r\n<!--\r\na{}\r\n-->\r\n</STYLE>\r\n</head>\r\n"),
            std::string::npos);
  // write_str stops at a NUL.
  out.SetSize(0);
  // The explicit length of 5 carries the NUL into the string; without it the literal would already
  // end at "ab". The flag adds the CR LF, which still follows the shortened text.
  html_export_t::write_str(&out, std::string("ab\0cd", 5), true);
  html_export_t::write_str(&out, "", false);
  EXPECT_EQ(contents(out), "ab\r\n");
}

TEST(HtmlExport, HeaderAndFooterContent) {
  EXPECT_TRUE(is_rich_text("{\\rtf1 x}"));
  EXPECT_TRUE(is_rich_text("{\\rtf1\r\n}"));
  EXPECT_FALSE(is_rich_text("rtf"));
  EXPECT_FALSE(is_rich_text("plain\r\n{\\rtf1}"));
  // RTF counts font sizes in half points, so \fs32 is 16 points, which comes out as FONT SIZE 5.
  EXPECT_EQ(html_band_content("{\\rtf1\\fs32 A&B}"), "\r\n<P style=\"margin: 0\"><FONT SIZE=\"5\">A&amp;B");
  // Plain text keeps its backslashes and braces; its lines are separated by <BR>.
  EXPECT_EQ(html_band_content("C:\\data :-}\r\n<b>line 2</b>\r\n"), "C:\\data :-}<BR>&lt;b&gt;line 2&lt;/b&gt;");
  // A lone LF and a lone CR each separate lines just as CR LF does.
  EXPECT_EQ(html_band_content("a\nb\rc"), "a<BR>b<BR>c");
  EXPECT_EQ(html_band_content(""), "&nbsp;");
  // Rich text the grid's rich edit refuses (an empty band on the screen) is the converter's all the same: braces
  // it cannot balance raise, and what it can read is on the page.
  struct Case {
    const char* text;
    const char* result;  // the band's HTML, or the error's text
  };
  // A group left open gives UnmatchedBrace, one closing brace too many StackUnderflow. In \'4g the
  // g counts 0, so the code is 4 * 16 + 0 = 0x40, an "@". The last text has no brace, yet its
  // result begins with the converter's paragraph, so it is handled as rich text.
  for (const Case& c : {Case{"{\\rtf1 {unclosed}", "Error processing rtf: UnmatchedBrace"},
                        Case{"{\\rtf1\\ansi\\b Broken report", "Error processing rtf: UnmatchedBrace"},
                        Case{"{\\rtf1 closed}}", "Error processing rtf: StackUnderflow"},
                        // The escape takes two characters, a non-digit counting 0; here the text ends first and the
                        // group stays open.
                        Case{"{\\rtf1 x\\'4", "Error processing rtf: UnmatchedBrace"},
                        Case{"{\\rtf1 x\\'4g y}", "\r\n<P style=\"margin: 0\">x@ y"},
                        Case{"xxrtf text", "\r\n<P style=\"margin: 0\">xxrtf text"}}) {
    // Holds either the HTML or the error's message, so one comparison serves both kinds of case.
    std::string got;
    try {
      got = html_band_content(c.text);
    } catch (const vcl::Exception& e) {
      got = e.Message();
    }
    EXPECT_EQ(got, c.result) << c.text;
  }
  Table t;
  // The same conversion inside a whole export: the style 8 cell holds plain text, the style 9 cell
  // rich text whose font name contains a quote and a tag.
  t.cell(0, "Report \\ {1}", 2, 1, 8);
  t.cell(1, "{\\rtf1{\\fonttbl{\\f0 A\"><script>;}}\\f0\\fs20 x}", 2, 1, 9);
  const std::string body = write(t).body;
  EXPECT_NE(body.find("<TD COLSPAN=2 class=\"vxqs8\" NOWRAP> Report \\ {1} </TD>"), std::string::npos);
  EXPECT_EQ(body.find("<script>"), std::string::npos) << "a font name cannot open markup";
}

class FileExport : public ::testing::Test {
 protected:
  test_support::TempDir dir{"html_export"};
  Table t;
  void SetUp() override { t.cell(0, "Total", 1, 1, 4); }
  // The exporter is destroyed on return, before a test reads the file. Exceptions from the export
  // pass through to the caller.
  bool run(const std::string& file, const std::string& image = "") {
    f_html_export_t e(file, image);
    data_table_t rows(&t.store);
    return e.export_data(exp_data_t{rows, t.styles});
  }
};

TEST_F(FileExport, WholeDocumentAndImage) {
  const std::string path = dir.file("out.html");
  ASSERT_TRUE(run(path));
  const std::string doc = read_file(path);
  // Searching backwards from position 0 can match only there, so this tests how the document
  // starts.
  EXPECT_EQ(doc.rfind("<!DOCTYPE HTML", 0), 0u);
  EXPECT_NE(doc.find("</head>\r\n<body class=\"vxqs0\">\r\n" + kOpen +
                     "\t\t<TR>\r\n\t\t\t<TD class=\"vxqs4\" NOWRAP> "
                     "Total </TD>\r\n\t\t</TR>\r\n" +
                     kClose + "</body>\r\n</html>\r\n"),
            std::string::npos)
      << "no image, no paragraph";
  // The second run writes over the first document, and the quotes in the image name must be
  // escaped inside the SRC attribute.
  ASSERT_TRUE(run(path, "Sales \"Q1\".jpg"));
  EXPECT_NE(read_file(path).find(kClose + "\t<p>\r\n\t<p> <img SRC=\"Sales &quot;Q1&quot;.jpg\">\r\n</body>\r\n"),
            std::string::npos);
}

TEST_F(FileExport, ExistingFileIsReplacedWhole) {
  const std::string path = dir.file("out.html");
  // The old content is far longer than the new document, so overwriting without truncating would
  // leave tildes at the end. The temporary stream closes with the statement, before the export
  // starts.
  std::ofstream(path) << std::string(100000, '~');
  ASSERT_TRUE(run(path));
  const std::string doc = read_file(path);
  EXPECT_EQ(doc.find('~'), std::string::npos);
  // "</html>" and CR LF make nine bytes, so nothing may follow the closing tag.
  EXPECT_EQ(doc.substr(doc.size() - 9), "</html>\r\n");
}

TEST_F(FileExport, FailuresLeaveNoFile) {
  // A header whose rich text the converter cannot balance (the rich edit reads it up to the end of its first
  // group) raises before the file is created or touched.
  t.cell(1, "{\\rtf1 closed}}", 1, 1, 8);
  const std::string path = dir.file("out.html");
  try {
    run(path);
    ADD_FAILURE() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Error processing rtf: StackUnderflow");
  }
  // The directory must be entirely empty, which also rules out a leftover temporary file.
  EXPECT_TRUE(dir.entries().empty());
  // The same failure again, now with a file already in place that has to keep its content.
  std::ofstream(path) << "kept";
  EXPECT_THROW(run(path), vcl::Exception);
  EXPECT_EQ(read_file(path), "kept");
  // A file that cannot be created.
  t.store.rows.resize(1);
  // The table is valid again with its second row gone, so this error comes from the absent parent
  // directory.
  EXPECT_THROW(run(dir.file("missing/out.html")), vcl::EFCreateError);
  EXPECT_THROW(run(dir.path()), vcl::EFCreateError) << "a directory";
  const std::string ro = dir.file("ro");
  // Mode 0500 lets the owner list and enter the directory but not create files in it.
  ASSERT_EQ(mkdir(ro.c_str(), 0500), 0);
  // Root is not bound by these permission bits and could create the file, so the check is skipped
  // for it.
  if (geteuid() != 0) {
    EXPECT_THROW(run(ro + "/out.html"), vcl::EFCreateError);
    struct stat st;
    EXPECT_NE(stat((ro + "/out.html").c_str(), &st), 0);
  }
  // Gives the owner write access back, so that anything left inside can be deleted again.
  chmod(ro.c_str(), 0700);
}

}  // namespace
