/*
 * Turns a Document into RTF text in two passes over its paragraphs. The first gathers the distinct
 * face and charset pairs and the plain colours into tables; the second writes those tables as the
 * header and then the body, whose runs refer to them by index. Formatting goes out as differences
 * from the state last written, so the order of output calls matters. Each word, escape or group
 * must also leave the pending-blank flag right for whatever follows it.
 */
#include "vcl/richedit/rtf_writer.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "vcl/richedit/code_page.h"

namespace vcl::rich {

namespace {

constexpr const char* kBulletFace = "Symbol";

class Writer {
 public:
  explicit Writer(const Document& doc) : doc_(doc) {}

  // Meant for one call per Writer, since the tables, the output and the current format get their
  // starting values only at construction. CollectTables has to come first, because the index
  // lookups assume that each font and colour is already listed.
  std::string Run() {
    CollectTables();
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out_ += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(fonts_[i].second) + " ";
      FontName(fonts_[i].first, fonts_[i].second);
      out_ += ";}";
    }
    out_ += "}\r\n";
    if (!colors_.empty()) {
      // The lone semicolon is entry 0, the automatic colour. Red sits in the low byte, so 0x0000FF
      // becomes \red255\green0\blue0.
      out_ += "{\\colortbl ;";
      for (int32_t c : colors_)
        out_ += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
                std::to_string((c >> 16) & 0xFF) + ";";
      out_ += "}\r\n";
    }
    out_ += "\\viewkind4\\uc1";
    const ParaFormat* previous = nullptr;
    for (const Paragraph& p : doc_.Paragraphs()) {
      if (!previous || !(p.format == *previous)) ParagraphFormat(p.format);
      if (p.format.numbering == Numbering::Bullet) Bullet();
      for (const rich::Run& r : p.runs) {
        SwitchTo(r.format);
        Text(r.text, r.format.charset);
      }
      // The paragraph mark has a format of its own, so a paragraph without runs still records its
      // font and size.
      SwitchTo(p.mark);
      Word("\\par");
      out_ += "\r\n";
      // The line end already closes \par; a blank written after it would be read as text.
      pending_space_ = false;
      previous = &p.format;
    }
    out_ += "}\r\n";
    return out_;
  }

 private:
  static bool PlainColor(int32_t c) { return c >= 0 && c <= 0xFFFFFF; }

  // Face and charset together form the key, so one face used with two charsets gets two table
  // entries.
  void AddFont(const CharFormat& f) {
    std::pair<std::string, int32_t> key{f.face, f.charset};
    if (std::find(fonts_.begin(), fonts_.end(), key) == fonts_.end()) fonts_.push_back(key);
    if (PlainColor(f.color) && std::find(colors_.begin(), colors_.end(), f.color) == colors_.end())
      colors_.push_back(f.color);
  }

  void CollectTables() {
    bool bullets = false;
    for (const Paragraph& p : doc_.Paragraphs()) {
      for (const rich::Run& r : p.runs) AddFont(r.format);
      AddFont(p.mark);
      bullets |= p.format.numbering == Numbering::Bullet;
    }
    if (bullets) {
      std::pair<std::string, int32_t> symbol{kBulletFace, SYMBOL_CHARSET};
      auto it = std::find(fonts_.begin(), fonts_.end(), symbol);
      // Taken before the push: when the symbol font is not listed yet, the end position equals the
      // index it is about to get.
      bullet_font_ = static_cast<int>(it - fonts_.begin());
      if (it == fonts_.end()) fonts_.push_back(symbol);
    }
  }

  int FontIndex(const CharFormat& f) const {
    std::pair<std::string, int32_t> key{f.face, f.charset};
    return static_cast<int>(std::find(fonts_.begin(), fonts_.end(), key) - fonts_.begin());
  }

  int ColorIndex(int32_t c) const {
    if (!PlainColor(c)) return 0;
    // The added 1 skips the empty entry 0: the first collected colour is \cf1.
    return static_cast<int>(std::find(colors_.begin(), colors_.end(), c) - colors_.begin()) + 1;
  }

  // A control word; the blank that ends a run of them is written only before text that needs it.
  void Word(const std::string& w) {
    out_ += w;
    pending_space_ = true;
  }

  void ParagraphFormat(const ParaFormat& f) {
    Word("\\pard");
    if (f.alignment == Alignment::Center) Word("\\qc");
    if (f.alignment == Alignment::Right) Word("\\qr");
    if (f.alignment == Alignment::Justify) Word("\\qj");
    if (f.first_indent != 0) Word("\\fi" + std::to_string(f.first_indent));
    if (f.left_indent != 0) Word("\\li" + std::to_string(f.left_indent));
    if (f.right_indent != 0) Word("\\ri" + std::to_string(f.right_indent));
  }

  void Bullet() {
    std::string f = std::to_string(bullet_font_);
    out_ += "{\\pntext\\f" + f + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + f + "\\pnindent0{\\pntxtb\\'B7}}";
    // The closing brace ends the last word, so a blank here would become text.
    pending_space_ = false;
    font_ = -1;  // readers that do not skip \pntext saw a font change
  }

  // font_ and size_ start at -1, so the first call writes both; colour and style start at the RTF
  // defaults and stay silent until they differ. Going from bold to bold italic writes just \i.
  void SwitchTo(const CharFormat& f) {
    int font = FontIndex(f);
    if (font != font_) {
      Word("\\f" + std::to_string(font));
      font_ = font;
    }
    if (f.size != size_) {
      Word("\\fs" + std::to_string(f.size));
      size_ = f.size;
    }
    int color = ColorIndex(f.color);
    if (color != color_) {
      Word("\\cf" + std::to_string(color));
      color_ = color;
    }
    static const std::pair<uint8_t, std::pair<const char*, const char*>> kStyles[] = {
        {kBold, {"\\b", "\\b0"}},
        {kItalic, {"\\i", "\\i0"}},
        {kUnderline, {"\\ul", "\\ulnone"}},
        {kStrikeOut, {"\\strike", "\\strike0"}}};
    for (const auto& [bit, words] : kStyles)
      if ((f.style & bit) != (style_ & bit)) Word((f.style & bit) ? words.first : words.second);
    style_ = f.style;
  }

  void Raw(const std::string& s) {
    // Without the blank, text could join the word before it: \fs20 followed by the text 5 would
    // read as \fs205. Readers swallow just one blank, so text that itself starts with a blank
    // keeps it.
    if (pending_space_) out_ += ' ';
    pending_space_ = false;
    out_ += s;
  }

  void Escape(uint32_t cp, int32_t charset, bool in_font_table) {
    char buf[16];
    if (cp == '\\' || cp == '{' || cp == '}') {
      Raw(std::string("\\") + static_cast<char>(cp));
      return;
    }
    // A bare semicolon would end the font table entry in the middle of the name.
    if (cp == ';' && in_font_table) {
      Raw("\\'3b");
      return;
    }
    if (cp == '\t' && !in_font_table) {
      Word("\\tab");
      return;
    }
    if (cp == '\v' && !in_font_table) {
      Word("\\line");
      return;
    }
    if (cp >= 0x20 && cp < 0x80) {
      Raw(std::string(1, static_cast<char>(cp)));
      return;
    }
    uint8_t byte;
    int code_page = CodePageOfCharset(charset, 1252);
    bool as_byte = (code_page == 0 && cp <= 0xFF) || (code_page == 1252 && UnicodeToCp1252(cp, byte));
    if (as_byte) {
      if (code_page == 0) byte = static_cast<uint8_t>(cp);
      std::snprintf(buf, sizeof buf, "\\'%02x", byte);
      out_ += buf;  // a control symbol: it needs no blank before it and ends a run of words
      pending_space_ = false;
      return;
    }
    // Control characters that did not go out as a byte above are dropped.
    if (cp < 0x20) return;
    auto unit = [&](uint32_t u) { Raw("\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(u))) + "?"); };
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }

  void Text(const std::string& text, int32_t charset) {
    for (size_t i = 0; i < text.size();) Escape(NextUtf8(text, i), charset, false);
  }

  void FontName(const std::string& name, int32_t charset) {
    for (size_t i = 0; i < name.size();) Escape(NextUtf8(name, i), charset, true);
  }

  const Document& doc_;
  std::string out_;
  std::vector<std::pair<std::string, int32_t>> fonts_;
  std::vector<int32_t> colors_;
  int bullet_font_ = -1;
  int font_ = -1;
  int32_t size_ = -1;
  int color_ = 0;
  uint8_t style_ = 0;
  bool pending_space_ = false;
};

}  // namespace

std::string WriteRtf(const Document& doc) {
  return Writer(doc).Run();
}

}  // namespace vcl::rich
