// RtfToHtml: exact fragments for the subset it understands, UTF-8 out of the rich edit's escapes, and hostile
// input that must end in the converter's own errors or in a fragment, never in a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "components/export/export_rtf_html.h"
#include "vcl/richedit/rich_document.h"
#include "vcl/richedit/rtf_reader.h"
#include "vcl/richedit/rtf_writer.h"
#include "vcl/rtl/exceptions.h"

namespace {

using Rtf2html::RtfToHtml;

const std::string P = "\r\n<P style=\"margin: 0\">";
// U+00A0 in UTF-8, two bytes. The indent after a line break alternates it with plain blanks, which
// a browser would otherwise collapse into one.
const std::string NBSP = "\xC2\xA0";

// Shared by the tables of exact conversions; the name appears only in the failure message.
struct Case {
  const char* name;
  std::string rtf;
  std::string html;
};

TEST(RtfToHtml, ExactFragments) {
  // The \fs parameter counts half points, so \fs32 is 16 points and gives class 5. Both ends of
  // the scale fall into class 6: 4 points (\fs8) as well as 20 points (\fs40). A font tag that is
  // written for a colour or a font alone still carries a size, 3 when the text has set none. Text
  // with no font, size or colour gets no font tag.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"size and escaping", "{\\rtf1\\fs32 A&B}", P + "<FONT SIZE=\"5\">A&amp;B"},
      {"the font tag outside the bold, plain closes it", "{\\fs32\\b x\\plain y}", P + "<FONT SIZE=\"5\"><B>x</B>y"},
      {"font table name keeps its blank", "{\\fonttbl{\\f0\\fswiss Arial;}}{\\f0\\fs20 x}",
       P + "<FONT FACE=\" Arial\" SIZE=\"2\">x"},
      {"4 points is class 6", "{\\fs8 a}", P + "<FONT SIZE=\"6\">a"},
      {"20 points is class 6", "{\\fs40 a}", P + "<FONT SIZE=\"6\">a"},
      {"sizes 1 to 5", "{\\fs16 a\\fs18 b\\fs24 c\\fs28 d\\fs30 e}",
       P + "<FONT SIZE=\"1\">a<FONT SIZE=\"2\">b<FONT SIZE=\"3\">c<FONT SIZE=\"4\">d<FONT SIZE=\"5\">e"},
      {"colour table, cf1 then cf0", "{\\colortbl ;\\red255\\green0\\blue0;}{\\cf1 a}{\\cf0 b}",
       P + "<FONT COLOR=\"#FF0000\" SIZE=\"3\">a<FONT SIZE=\"3\">b"},
      {"fi-360 is an unknown word", "{\\fi-360 a}", P + "a"},
      {"fi starts a list at once", "{\\fi360 a}", "\r\n<UL>a"},
      {"typical rich edit text",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\pard\\qc\\b\\f0\\fs20 Hello\\par}",
       "\r\n<P ALIGN=CENTER style=\"margin: 0\"><FONT FACE=\" Arial\" SIZE=\"2\"><B>Hello</B>"},
      {"right alignment", "{\\qr a}", "\r\n<P ALIGN=RIGHT style=\"margin: 0\">a"},
      {"paragraphs", "{a\\par b}", P + "a" + P + "b"},
      {"line break indents the next line", "{a\\line b}", P + "a<BR>\r\n" + NBSP + " " + NBSP + " " + NBSP + "b"},
      {"list item, its end and the list end", "{{\\pntext *}a\\par\\pard b}", "\r\n<LI>a\r\n</UL>b"},
      {"tab word and tab escapes", "{a\\tab b<c>}", P + "a&#9;b&lt;c&gt;"},
      {"escaped specials", "{\\\\\\{\\}}", P + "\\{}"},
      {"bold, italic, underline in that order, closed at the end", "{\\ul\\i\\b x}", P + "<B><I><U>x</U></I></B>"},
      {"destinations and style sheet skipped", "{{\\*\\generator Riched20;}{\\stylesheet{\\s0 Normal;}}{\\info x}y}",
       P + "y"},
      {"control characters ignored", "{a\r\n\tb}", P + "ab"},
      {"plain with nothing open writes nothing", "{\\plain a}", P + "a"},
      {"plain resets the colour", "{\\colortbl;\\red0\\green0\\blue255;}{\\cf1 a\\plain b}",
       P + "<FONT COLOR=\"#0000FF\" SIZE=\"3\">ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.name;
  }
}

// The rich edit writes Windows-1252 bytes as \'hh and everything else as \uN with a '?' fallback; the fragment
// is UTF-8 like all text here.
// A zero parameter (and \ulnone, which the rich edit writes) ends an attribute: the rest of the text is plain.
TEST(RtfToHtml, AZeroParameterEndsTheAttribute) {
  // Where two attributes overlap, the tags must still nest. In "\b\i x\b0 y" the italic opened
  // last, so it closes first, then the bold, and the italic opens again for y. Ending the
  // innermost attribute needs no such detour, as the next case shows. A font tag or a new
  // paragraph closes all open attributes and reopens them after its own tag.
  const std::vector<Case> cases = {
      {"b0", "{\\b x\\b0 y}", P + "<B>x</B>y"},
      {"a header title: the second blank is text", "{\\b Title\\b0  text}", P + "<B>Title</B> text"},
      {"i0", "{\\i x\\i0 y}", P + "<I>x</I>y"},
      {"ul0", "{\\ul x\\ul0 y}", P + "<U>x</U>y"},
      {"ulnone", "{\\ul x\\ulnone y}", P + "<U>x</U>y"},
      {"only the one attribute ends, inside out", "{\\b\\i x\\b0 y}", P + "<B><I>x</I></B><I>y</I>"},
      {"the inner one ends alone", "{\\b\\i x\\i0 y}", P + "<B><I>x</I>y</B>"},
      {"switched off before any text", "{\\b\\b0 x}", P + "x"},
      {"b1 is on", "{\\b1 x}", P + "<B>x</B>"},
      {"on again after off", "{\\b x\\b0 y\\b z}", P + "<B>x</B>y<B>z</B>"},
      {"a size change closes and reopens around the font tag", "{\\b x\\fs32 y\\b0 z}",
       P + "<B>x</B><FONT SIZE=\"5\"><B>y</B>z"},
      {"a paragraph closes and reopens", "{\\i x\\par y}", P + "<I>x</I>" + P + "<I>y</I>"},
      {"a group restores", "{\\b x{\\b0 y}z}", P + "<B>x</B>y<B>z</B>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.name;
  }
}

// ---- bold, italic and underline as a reader of the HTML sees them ----

// Words with their looks: "word/BIU" with '-' for an attribute that is off. A word ends at a blank (a no-break
// space, a tab or a line break as well), at a paragraph and where its look changes.
class WordLooks {
 public:
  // A change of look in the middle of a word splits it: a bold "a" followed by a plain "b" gives
  // "a/B--" and "b/---". Blanks never get here, so their own look is not compared.
  void Add(char c, uint8_t style) {
    if (!word_.empty() && style != style_) Break();
    word_ += c;
    style_ = style;
  }
  // Does nothing without a pending word, so several blanks or tags in a row add no empty entries.
  void Break() {
    if (word_.empty()) return;
    std::string look = "---";
    if (style_ & vcl::rich::kBold) look[0] = 'B';
    if (style_ & vcl::rich::kItalic) look[1] = 'I';
    if (style_ & vcl::rich::kUnderline) look[2] = 'U';
    words_.push_back(word_ + "/" + look);
    word_.clear();
  }
  // Finishes the pending word first. Without this the last word would be missing when the text
  // ends without a blank.
  std::vector<std::string> Words() {
    Break();
    return words_;
  }

 private:
  std::string word_;
  // Has a meaning only while a word is pending; the first character of the next word overwrites
  // it.
  uint8_t style_ = 0;
  std::vector<std::string> words_;
};

// What the rich edit's own reader gives for each word.
std::vector<std::string> RichEditWords(const std::string& rtf) {
  // This side is the reference for HtmlWords: both feed the same collector, so their lists can be
  // compared entry by entry.
  WordLooks looks;
  const vcl::rich::Document doc = vcl::rich::ReadRtf(rtf);
  for (const vcl::rich::Paragraph& p : doc.Paragraphs()) {
    // The end of a run does not end the word. Runs also part where only the font or colour
    // changes, and HtmlWords likewise lets a word go on across a FONT tag.
    for (const vcl::rich::Run& run : p.runs) {
      // Any other style bit is masked off, because the HTML side tracks just these three and a
      // further bit would split a word there is no reason to split.
      const uint8_t style = run.format.style & (vcl::rich::kBold | vcl::rich::kItalic | vcl::rich::kUnderline);
      for (char c : run.text) {
        if (c == ' ' || c == '\t' || c == '\v')
          looks.Break();
        else
          looks.Add(c, style);
      }
    }
    // A paragraph may end without a blank, and its last word must not join the first one of the
    // next paragraph.
    looks.Break();
  }
  return looks.Words();
}

// Reads the fragment with a stack of the open attribute tags, and holds it to the rules that make every HTML
// parser read it the same way: an attribute is not opened while it is open, an end tag closes the innermost open
// attribute, and no paragraph, list, line break or font tag stands inside an open attribute (a browser would
// carry the attribute into the next paragraph, or close the font with it). Breaches go to `faults`.
std::vector<std::string> HtmlWords(const std::string& html, std::string& faults) {
  // Text is passed on byte by byte without decoding UTF-8. RichEditWords does the same, so a
  // character of several bytes compares equal as long as both sides write the same bytes.
  WordLooks looks;
  // The letters of the open attributes, innermost last.
  std::vector<char> open;
  // Worked out from the stack for each character, so the order in which the attributes were opened
  // makes no difference to a word's look.
  auto style = [&] {
    uint8_t bits = 0;
    for (char letter : open)
      bits |= letter == 'B' ? vcl::rich::kBold : letter == 'I' ? vcl::rich::kItalic : vcl::rich::kUnderline;
    return bits;
  };
  for (size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const size_t end = html.find('>', i);
      // Nothing after an unfinished tag can be read reliably, so the scan stops there; the words
      // found up to then are still returned.
      if (end == std::string::npos) {
        faults += "a tag without its end; ";
        break;
      }
      const std::string tag = html.substr(i + 1, end - i - 1);
      // The name ends at the first blank: "P ALIGN=CENTER ..." gives "P". A tag without a blank is
      // taken whole, because find then returns npos.
      const std::string name = tag.substr(0, tag.find(' '));
      i = end + 1;
      if (name == "B" || name == "I" || name == "U") {
        // The tag is pushed even when it is a fault, so that its end tag finds a partner and does
        // not raise a second fault.
        if (std::find(open.begin(), open.end(), name[0]) != open.end()) faults += "<" + name + "> opened twice; ";
        open.push_back(name[0]);
      } else if (name == "/B" || name == "/I" || name == "/U") {
        if (open.empty() || open.back() != name[1]) {
          faults += "<" + name + "> does not close the innermost attribute; ";
          // After a crossed end tag the attribute is taken out wherever it stands in the stack.
          // The words that follow then get the look the tag meant, and one wrong nesting does not
          // show up as a string of wrong words.
          auto at = std::find(open.begin(), open.end(), name[1]);
          if (at != open.end()) open.erase(at);
        } else {
          open.pop_back();
        }
      } else if (name == "FONT" || name == "P" || name == "UL" || name == "/UL" || name == "LI" || name == "/LI" ||
                 name == "BR") {
        if (!open.empty()) faults += "<" + name + "> inside an open attribute; ";
        // A font change may fall inside a word, so FONT is the one tag in this group that does not
        // end it.
        if (name != "FONT") looks.Break();
      } else {
        faults += "unknown tag <" + tag + ">; ";
      }
    } else if (c == '&') {
      const size_t end = html.find(';', i);
      // Without a semicolon the entity takes the rest of the text, which is then reported as
      // unknown, and the loop ends because i has reached the end.
      const std::string entity = html.substr(i, end == std::string::npos ? std::string::npos : end - i + 1);
      i += entity.size();
      if (entity == "&amp;")
        looks.Add('&', style());
      else if (entity == "&lt;")
        looks.Add('<', style());
      else if (entity == "&gt;")
        looks.Add('>', style());
      else if (entity == "&#9;")
        looks.Break();
      else
        faults += "unknown entity " + entity + "; ";
    } else if (c == ' ' || c == '\r' || c == '\n') {
      // The line ends the converter writes before its paragraph tags come through here too and,
      // like blanks, only separate words.
      looks.Break();
      ++i;
    } else if (html.compare(i, 2, NBSP) == 0) {
      // Both bytes are compared, since the first one, C2, also begins other characters that belong
      // to a word.
      looks.Break();
      i += 2;
    } else {
      looks.Add(c, style());
      ++i;
    }
  }
  // A browser would carry an attribute left open into whatever follows the fragment on the page.
  if (!open.empty()) faults += "attributes left open at the end; ";
  return looks.Words();
}

// Each word of the fragment has the bold, italic and underline the rich edit gives it, at every position of the
// attribute, across font, size and colour changes, groups, \plain and paragraphs.
TEST(RtfToHtml, AttributesAsTheRichEditReadsThem) {
  // \f0 and \f1 pick these two entries by their number.
  const std::string fonts = "{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}";
  // The empty entry before the first semicolon is colour 0, so \cf1 is red and \cf2 blue.
  const std::string colours = "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  // The table holds no expected result, as the rich edit's reader supplies it. For "\b bold \i
  // both\b0  italic\i0  none" both sides must give bold/B--, both/BI-, italic/-I-, none/---. Where
  // two blanks follow a control word, the first ends the word and the second is text; with a
  // single blank the words on either side would join.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"bold at the start, b0", "{\\rtf1\\ansi" + fonts + "\\f0\\fs24\\b Sales report\\b0  by region}"},
      {"italic in the middle, i0", "{\\rtf1 plain \\i italic words\\i0  plain again}"},
      {"underline at the end", "{\\rtf1 plain text \\ul underlined end}"},
      {"ul0", "{\\rtf1 \\ul under line\\ul0  off}"},
      {"ulnone", "{\\rtf1 a \\ul b c\\ulnone  d}"},
      {"other underline kinds", "{\\rtf1 \\uldb double\\ulnone  none \\ulw words\\ulw0  off}"},
      {"b1 on, repeated b", "{\\rtf1 \\b1 one \\b two\\b\\b  three\\b0  four}"},
      {"off before any text", "{\\rtf1 \\b\\i\\b0 x \\i0 y}"},
      {"overlapping ends: bold, italic, bold off", "{\\rtf1 \\b bold \\i both\\b0  italic\\i0  none}"},
      {"three overlapping", "{\\rtf1 a \\b b \\i c \\ul d\\b0  e\\i0  f\\ulnone  g}"},
      {"closed in opening order", "{\\rtf1 \\ul\\i\\b all\\ul0  bi\\i0  b\\b0  none}"},
      {"font change while bold", "{\\rtf1" + fonts + "\\f0\\b one \\f1 two\\b0  three \\f0 four}"},
      {"size change while italic", "{\\rtf1 \\i one \\fs32 two\\i0  three\\fs20  four}"},
      {"colour change while underlined", "{\\rtf1" + colours + "\\ul one \\cf1 two\\ul0  three \\cf2\\ul four}"},
      {"all changes with overlap",
       "{\\rtf1" + fonts + colours + "\\b a \\i\\f1 b\\b0\\fs36  c\\cf1\\i0\\ul  d\\f0\\b  e\\ulnone\\cf0  f}"},
      {"groups restore", "{\\rtf1 a {\\b b {\\i c} d} e {\\ul f {\\ul0 g} h}}"},
      {"a group ends an overlap", "{\\rtf1 \\b a {\\i b\\b0  c} d\\b0  e}"},
      {"a group switches off", "{\\rtf1 \\b\\i a {\\b0 b {\\i0 c} d} e}"},
      {"plain", "{\\rtf1 \\b\\i a \\plain b \\ul c}"},
      {"plain in a group", "{\\rtf1 \\b a {\\plain b} c}"},
      {"paragraphs keep the attributes", "{\\rtf1 \\b a\\par b\\b0  c\\par d}"},
      {"paragraph with overlap", "{\\rtf1 \\i a \\b b\\par\\pard\\qc c\\i0  d\\par\\pard e\\b0  f}"},
      {"line break", "{\\rtf1 \\ul a\\line b\\ul0  c}"},
      {"list item", "{\\rtf1 {\\pntext *}\\b item\\par\\pard\\b0 plain}"},
      {"escapes inside", "{\\rtf1 \\b caf\\'e9 \\{x\\}\\i  a&b\\b0  <c>}"},
      {"what the rich edit writes",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033" + fonts +
           "\\pard\\plain\\f0\\fs20\\b Title\\plain\\f0\\fs20  \\i by \\ul region\\par\\plain\\f0\\fs20 next}"},
  };
  // Two separate checks, because crossed tags can still give every word its right look, and well
  // nested tags can give a wrong one.
  for (const auto& [name, rtf] : cases) {
    const std::string html = RtfToHtml(rtf);
    std::string faults;
    const std::vector<std::string> got = HtmlWords(html, faults);
    EXPECT_EQ(faults, "") << name << "\n" << html;
    EXPECT_EQ(got, RichEditWords(rtf)) << name << "\n" << html;
  }
}

TEST(RtfToHtml, EscapesDecodeToUtf8) {
  const std::vector<Case> cases = {
      {"cp1252 bytes", "{caf\\'e9 \\'80 \\'9c}", P + "caf\xC3\xA9 \xE2\x82\xAC \xC5\x93"},
      {"lower and upper hex", "{\\'E9\\'e9}", P + "\xC3\xA9\xC3\xA9"},
      {"ascii through an escape is still escaped", "{\\'3c\\'26\\'09}", P + "&lt;&amp;&#9;"},
      {"unicode with its fallback", "{\\u8364?x}",
       P + "\xE2\x82\xAC"
           "x"},
      {"negative unit and a surrogate pair", "{\\u-10179?\\u-8704?}", P + "\xF0\x9F\x98\x80"},
      {"uc2 skips two fallback characters", "{\\uc2\\u8364??x}",
       P + "\xE2\x82\xAC"
           "x"},
      {"an escape as the fallback", "{\\u8364\\'80x}",
       P + "\xE2\x82\xAC"
           "x"},
      {"a lone low surrogate", "{\\u-8704?a}",
       P + "\xEF\xBF\xBD"
           "a"},
      {"a lone high surrogate", "{\\u-10179?a}",
       P + "\xEF\xBF\xBD"
           "a"},
      {"raw UTF-8 passes through",
       "{gr\xC3\xBC\xC3\x9F"
       "e}",
       P + "gr\xC3\xBC\xC3\x9F"
           "e"},
      {"font name escapes", "{\\fonttbl{\\f0 Caf\\'e9\\'3b X;}}{\\f1 a\\f0 b}",
       P + "<FONT SIZE=\"3\">a<FONT FACE=\" Caf\xC3\xA9; X\" SIZE=\"3\">b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.name;
  }
}

TEST(RtfToHtml, ReadsWhatTheRichEditWrites) {
  vcl::rich::CharFormat format;
  format.style = vcl::rich::kBold;
  // Comes out as SIZE 3, the class \fs24 has in ExactFragments.
  format.size = 24;
  format.color = 0x0000FF;  // red, as 0x00BBGGRR
  vcl::rich::Document doc(format);
  // The line end inside the text starts a second paragraph. The text mixes characters with a
  // Windows-1252 byte, one that needs a surrogate pair, and braces and a less-than sign that need
  // escaping in one format or the other.
  doc.Insert(0,
             "Gr\xC3\xBC\xC3\x9F"
             "e \xE2\x82\xAC 5 < 6 \xF0\x9F\x98\x80 {x}\r\nline two",
             format);
  // Reaches the first paragraph only, and the mask limits the change to the alignment; the second
  // paragraph is expected without ALIGN.
  doc.SetParaFormat(0, 1, vcl::rich::ParaFormat{vcl::rich::Alignment::Center}, vcl::rich::kMaskAlignment);
  const std::string html = RtfToHtml(vcl::rich::WriteRtf(doc));
  // The writer does not repeat an unchanged format: bold goes on into the second line, closed and reopened
  // around its paragraph tag.
  EXPECT_EQ(html,
            "\r\n<P ALIGN=CENTER style=\"margin: 0\"><FONT FACE=\" Arial\" COLOR=\"#FF0000\" SIZE=\"3\"><B>"
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC 5 &lt; 6 \xF0\x9F\x98\x80 {x}"
            "</B>\r\n<P style=\"margin: 0\"><B>line two</B>")
      << html;
}

// A rich edit breaks its lines after "\par": the line end ends the word, or every paragraph but the last would
// be lost.
TEST(RtfToHtml, LineEndEndsAControlWord) {
  // Dropping the line end without ending the word would turn "\par" and "b" into the unknown word
  // "parb". The last \par has no text after it and adds no paragraph tag.
  EXPECT_EQ(RtfToHtml("{a\\par\r\nb\\par\r\n}"), P + "a" + P + "b");
}

TEST(RtfToHtml, HostileInput) {
  // For a case with an error the html member stays empty and is not compared.
  struct Bad {
    const char* name;
    std::string rtf;
    const char* error;  // nullptr: converts
    std::string html;
  };
  // A converter that called itself for every brace could run out of stack at 100000 levels.
  const std::string deep = std::string(100000, '{') + "a" + std::string(100000, '}');
  // The limit of 63 bytes includes the blank that stays in front of the name, which leaves room
  // for 62 of the 100 letters.
  const std::string long_name = "{\\fonttbl{\\f0 " + std::string(100, 'N') + ";}}{\\f1 a\\f0 b}";
  const std::vector<Bad> cases = {
      {"close then open", "}{", "StackUnderflow", ""},
      {"open at the end", "{a", "UnmatchedBrace", ""},
      {"close at the end", "{a}}", "StackUnderflow", ""},
      {"many closes", std::string(1000, '}'), "StackUnderflow", ""},
      {"deep nesting", deep, nullptr, P + "a"},
      {"unclosed destination", "{\\*\\x a", "UnmatchedBrace", ""},
      {"stray apostrophe at the end", "{a}\\'", nullptr, P + "a"},
      {"apostrophe and one digit", "{a}\\'4", nullptr, P + "a@"},
      {"non-hex digits count as zero", "{\\'zz\\'4z}", nullptr, P + "@"},
      {"the escape swallows a brace", "{\\'4}", "UnmatchedBrace", ""},
      {"backslash at the end", "{a}\\", nullptr, P + "a"},
      {"huge size parameter falls back", "{\\fs99999999999999999999 a}", nullptr, P + "<FONT SIZE=\"6\">a"},
      {"huge colour parts are cut at ten characters", "{\\colortbl;\\red4096\\green4096\\blue4096;}{\\cf1 a}", nullptr,
       P + "<FONT COLOR=\"#100010001\" SIZE=\"3\">a"},
      {"huge colour index", "{\\cf99999999999 a\\cf2147483647 b}", nullptr, P + "a<FONT SIZE=\"3\">b"},
      {"huge font number", "{\\f4294967296 a\\f2147483647 b}", nullptr, P + "a<FONT SIZE=\"3\">b"},
      {"huge unicode value", "{\\u99999999999?a\\u65535?b}", nullptr,
       P + "?a\xEF\xBF\xBF"
           "b"},
      {"huge uc", "{\\uc99999999\\u8364 abc}", nullptr, P + "\xE2\x82\xAC"},
      {"markup in a font name", "{\\fonttbl{\\f0 A\"><script>x;}}{\\f1 a\\f0 b}", nullptr,
       P + "<FONT SIZE=\"3\">a<FONT FACE=\" A&quot;&gt;&lt;script&gt;x\" SIZE=\"3\">b"},
      {"font name cut at 63 bytes", long_name, nullptr,
       P + "<FONT SIZE=\"3\">a<FONT FACE=\" " + std::string(62, 'N') + "\" SIZE=\"3\">b"},
      {"font name cut inside a character", "{\\fonttbl{\\f0 " + std::string(61, 'N') + "\\'e9;}}{\\f1 a\\f0 b}",
       nullptr, P + "<FONT SIZE=\"3\">a<FONT FACE=\" " + std::string(61, 'N') + "\" SIZE=\"3\">b"},
      {"font entry without a name", "{\\fonttbl{\\f0}}a", "UnmatchedBrace", ""},
  };
  for (const Bad& c : cases) {
    if (c.error) {
      // Only the library's own exception type is caught. Any other type escapes and fails the
      // test, which holds the converter to its own errors.
      try {
        RtfToHtml(c.rtf);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), std::string("Error processing rtf: ") + c.error) << c.name;
      }
    } else {
      EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.name;
    }
  }
}

}  // namespace
