// RtfToHtml: exact fragments for the subset it understands, UTF-8 out of the rich edit's escapes, and hostile
// input that must end in the converter's own errors or in a fragment, never in a crash or a hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/export/export_rtf_html.h"
#include "vcl/richedit/rich_document.h"
#include "vcl/richedit/rtf_writer.h"
#include "vcl/rtl/exceptions.h"

namespace {

using Rtf2html::RtfToHtml;

const std::string P = "\r\n<P style=\"margin: 0\">";
const std::string NBSP = "\xC2\xA0";

struct Case {
  const char* name;
  std::string rtf;
  std::string html;
};

TEST(RtfToHtml, ExactFragments) {
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"size and escaping", "{\\rtf1\\fs32 A&B}", P + "<FONT SIZE=\"5\">A&amp;B"},
      {"bold reopened after the font tag, closed once by plain", "{\\fs32\\b x\\plain y}",
       P + "<B><FONT SIZE=\"5\"><B>x</B>y"},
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
       "\r\n<P ALIGN=CENTER style=\"margin: 0\"><B><FONT FACE=\" Arial\" SIZE=\"2\"><B>Hello"},
      {"right alignment", "{\\qr a}", "\r\n<P ALIGN=RIGHT style=\"margin: 0\">a"},
      {"paragraphs", "{a\\par b}", P + "a" + P + "b"},
      {"line break indents the next line", "{a\\line b}", P + "a<BR>\r\n" + NBSP + " " + NBSP + " " + NBSP + "b"},
      {"list item, its end and the list end", "{{\\pntext *}a\\par\\pard b}", "\r\n<LI>a\r\n</UL>b"},
      {"tab word and tab escapes", "{a\\tab b<c>}", P + "a&#9;b&lt;c&gt;"},
      {"escaped specials", "{\\\\\\{\\}}", P + "\\{}"},
      {"italic and underline pass order", "{\\ul\\i\\b x}", P + "<B><I><U><B><I><U>x"},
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
  const std::vector<Case> cases = {
      {"b0", "{\\b x\\b0 y}", P + "<B><B>x</B>y"},
      {"a header title", "{\\b Title\\b0  text}", P + "<B><B>Title</B>text"},
      {"i0", "{\\i x\\i0 y}", P + "<I><I>x</I>y"},
      {"ul0", "{\\ul x\\ul0 y}", P + "<U><U>x</U>y"},
      {"ulnone", "{\\ul x\\ulnone y}", P + "<U><U>x</U>y"},
      {"only the one attribute ends", "{\\b\\i x\\b0 y}", P + "<B><I><B><I>x</B><I>y"},
      {"switched off before any text", "{\\b\\b0 x}", P + "x"},
      {"b1 is on", "{\\b1 x}", P + "<B><B>x"},
      {"on again after off", "{\\b x\\b0 y\\b z}", P + "<B><B>x</B>y<B>z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.name;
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
  format.size = 24;
  format.color = 0x0000FF;  // red, as 0x00BBGGRR
  vcl::rich::Document doc(format);
  doc.Insert(0,
             "Gr\xC3\xBC\xC3\x9F"
             "e \xE2\x82\xAC 5 < 6 \xF0\x9F\x98\x80 {x}\r\nline two",
             format);
  doc.SetParaFormat(0, 1, vcl::rich::ParaFormat{vcl::rich::Alignment::Center}, vcl::rich::kMaskAlignment);
  const std::string html = RtfToHtml(vcl::rich::WriteRtf(doc));
  // A new paragraph closes bold, and the writer does not repeat an unchanged format: the second line is plain.
  EXPECT_EQ(html,
            "\r\n<P ALIGN=CENTER style=\"margin: 0\"><B><FONT FACE=\" Arial\" COLOR=\"#FF0000\" SIZE=\"3\"><B>"
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC 5 &lt; 6 \xF0\x9F\x98\x80 {x}"
            "</B>\r\n<P style=\"margin: 0\">line two")
      << html;
}

// A rich edit breaks its lines after "\par": the line end ends the word, or every paragraph but the last would
// be lost.
TEST(RtfToHtml, LineEndEndsAControlWord) {
  EXPECT_EQ(RtfToHtml("{a\\par\r\nb\\par\r\n}"), P + "a" + P + "b");
}

TEST(RtfToHtml, HostileInput) {
  struct Bad {
    const char* name;
    std::string rtf;
    const char* error;  // nullptr: converts
    std::string html;
  };
  const std::string deep = std::string(100000, '{') + "a" + std::string(100000, '}');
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
