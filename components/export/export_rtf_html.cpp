#include "components/export/export_rtf_html.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "vcl/richedit/code_page.h"
#include "vcl/rtl/exceptions.h"

namespace Rtf2html {
namespace {

constexpr size_t kMaxFontName = 63;
constexpr size_t kMaxColourText = 10;

// Bold, italic and underline, in the order their tags are opened.
constexpr char kAttrLetters[] = {'B', 'I', 'U'};
enum AttrBit : uint8_t { kBoldBit = 1, kItalicBit = 2, kUnderlineBit = 4 };
enum ParaKind : int32_t { kParagraph, kListStart, kListItem, kListItemEnd, kListEnd, kLineBreak };

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// A parameter that is empty, not all digits or beyond 32 bits gives the word's default, so that a hostile
// "\fs99999999999" cannot overflow anything.
int32_t Number(std::string_view param, int32_t fallback) {
  if (param.empty()) return fallback;
  int64_t value = 0;
  for (char digit : param) {
    if (digit < '0' || digit > '9') return fallback;
    value = value * 10 + (digit - '0');
    if (value > std::numeric_limits<int32_t>::max()) return fallback;
  }
  return static_cast<int32_t>(value);
}

// Keeps at most `limit` bytes without cutting a UTF-8 sequence in two.
void TruncateUtf8(std::string& s, size_t limit) {
  if (s.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
}

std::string EscapeAttribute(std::string_view text) {
  std::string out;
  for (char character : text) {
    switch (character) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += character;
    }
  }
  return out;
}

class Converter {
 public:
  explicit Converter(std::string_view rtf) : in_(rtf) {}

  std::string Run() {
    if (in_.empty()) return {};
    out_.reserve(in_.size() * 2);
    Reset();
    size_t cursor = 0;
    while (cursor < in_.size()) {
      if (depth_ < 0) Fail("StackUnderflow");
      unsigned char byte = static_cast<unsigned char>(in_[cursor]);
      if (byte < 32) {
        ++cursor;
      } else if (byte == '\\') {
        cursor = Control(cursor);
      } else {
        if (byte == '{') {
          ++depth_;
          saved_attrs_.push_back(want_);
        } else if (byte == '}') {
          --depth_;
          // A group ends what it switched on or off, as the rich edit reads it.
          if (!saved_attrs_.empty()) {
            SetWanted(saved_attrs_.back());
            saved_attrs_.pop_back();
          }
          if (depth_ < table_mark_) {
            in_font_table_ = false;
            table_mark_ = 0;
          }
        } else {
          EmitByte(byte);
        }
        ++cursor;
      }
    }
    if (depth_ < 0) Fail("StackUnderflow");
    if (depth_ > 0) Fail("UnmatchedBrace");
    // The fragment ends with its attribute tags closed, so that nothing after it is shown in them.
    CloseDownTo(0);
    return std::move(out_);
  }

 private:
  [[noreturn]] static void Fail(const char* what) {
    throw vcl::Exception(std::string("Error processing rtf: ") + what);
  }

  // `attributes`: false at \deflang, which the rich edit does not read as the end of bold, italic or underline.
  void Reset(bool attributes = true) {
    alignment_ = 0;
    para_kind_ = kParagraph;
    para_written_ = false;
    current_font_ = default_font_;
    size_class_ = 3;
    colour_index_ = 0;
    if (attributes) want_ = 0;
    attrs_flushed_ = false;
    in_font_table_ = false;
  }

  // ---- output

  // The attribute tags are kept properly nested: `open_` lists the ones written and not yet closed, innermost
  // last. A tag is never opened twice, and one that must close takes those opened after it along; those still
  // wanted are opened again afterwards.
  void SetWanted(uint8_t wanted) {
    if (wanted == want_) return;
    want_ = wanted;
    attrs_flushed_ = false;
  }
  void ChangeAttr(uint8_t bit, bool on) { SetWanted(on ? (want_ | bit) : (want_ & ~bit)); }

  void CloseDownTo(size_t keep) {
    while (open_.size() > keep) {
      out_ += "</";
      out_ += kAttrLetters[open_.back()];
      out_ += '>';
      open_.pop_back();
    }
  }
  // Closes the innermost tags down to the longest run from the outside that is still wanted.
  void CloseUnwanted() {
    size_t keep = 0;
    while (keep < open_.size() && (want_ & (1u << open_[keep]))) ++keep;
    CloseDownTo(keep);
  }
  void OpenWanted() {
    for (uint8_t k = 0; k < 3; ++k) {
      if (!(want_ & (1u << k)) || std::find(open_.begin(), open_.end(), k) != open_.end()) continue;
      out_ += '<';
      out_ += kAttrLetters[k];
      out_ += '>';
      open_.push_back(k);
    }
  }

  void ParagraphTag() {
    switch (para_kind_) {
      case kParagraph:
        out_ += "\r\n<P ";
        if (alignment_ == 1) out_ += "ALIGN=RIGHT ";
        if (alignment_ == 2) out_ += "ALIGN=CENTER ";
        out_ += "style=\"margin: 0\">";
        break;
      case kListStart: out_ += "\r\n<UL>"; break;
      case kListItem: out_ += "\r\n<LI>"; break;
      case kListItemEnd: out_ += "</LI>"; break;
      case kListEnd:
        out_ += "\r\n</UL>";
        para_kind_ = kParagraph;
        break;
      case kLineBreak:
        // The no-break spaces indent the continued line as the rich edit shows it.
        out_ += "<BR>\r\n\u00A0 \u00A0 \u00A0";
        para_kind_ = kParagraph;
        break;
      default: break;
    }
  }

  void FontTag() {
    out_ += "<FONT ";
    for (const auto& [number, name] : fonts_) {
      if (number == current_font_) {
        if (!name.empty()) out_ += "FACE=\"" + EscapeAttribute(name) + "\" ";
        break;
      }
    }
    if (colour_index_ >= 0 && static_cast<size_t>(colour_index_) < colours_.size() && !colours_[colour_index_].empty())
      out_ += "COLOR=\"" + colours_[colour_index_] + "\" ";
    out_ += "SIZE=\"" + std::to_string(size_class_) + "\">";
    font_changed_ = false;
  }

  // Paragraph and font tags are never closed, so they are written only while no attribute tag is open: an
  // attribute then never has to close across one, and a browser does not carry it into the next paragraph.
  void Flush() {
    if (para_written_ && attrs_flushed_) return;
    if (!para_written_ || font_changed_)
      CloseDownTo(0);
    else
      CloseUnwanted();
    if (!para_written_) {
      ParagraphTag();
      para_written_ = true;
    }
    if (font_changed_) FontTag();
    OpenWanted();
    attrs_flushed_ = true;
  }

  void DropHighSurrogate() {
    if (high_surrogate_ == 0) return;
    high_surrogate_ = 0;
    Flush();
    vcl::rich::AppendUtf8(out_, 0xFFFD);
  }

  // A byte of the input as it stands: UTF-8 text passes through, the four characters HTML reserves in text are
  // written as entities.
  void EmitByte(unsigned char c) {
    DropHighSurrogate();
    Flush();
    switch (c) {
      case '\t': out_ += "&#9;"; break;
      case 0: break;
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      default: out_ += static_cast<char>(c);
    }
  }

  void EmitCodePoint(uint32_t cp) {
    if (cp < 0x80) {
      EmitByte(static_cast<unsigned char>(cp));
      return;
    }
    DropHighSurrogate();
    Flush();
    vcl::rich::AppendUtf8(out_, cp);
  }

  void EmitUtf16Unit(uint16_t unit) {
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate_ != 0) {
      uint32_t code_point = 0x10000 + ((high_surrogate_ - 0xD800u) << 10) + (unit - 0xDC00u);
      high_surrogate_ = 0;
      EmitCodePoint(code_point);
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      DropHighSurrogate();
      high_surrogate_ = unit;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      EmitCodePoint(0xFFFD);
    } else {
      EmitCodePoint(unit);
    }
  }

  // ---- scanning

  // The brace that closes the group around `from` (or the end of the text); the main loop then handles it.
  size_t GroupEnd(size_t from) const {
    int64_t count = 0;
    for (size_t k = from; k < in_.size(); ++k) {
      if (in_[k] == '{') ++count;
      if (in_[k] == '}' && --count < 0) return k;
    }
    return in_.size();
  }

  // Skips the fallback of a \uN: `uc_skip_` characters, a \'hh escape or a UTF-8 sequence counting as one.
  // A brace or another control word ends the fallback early.
  size_t SkipFallback(size_t k) const {
    for (int32_t left = uc_skip_; left > 0 && k < in_.size(); --left) {
      char lead = in_[k];
      if (lead == '{' || lead == '}') break;
      if (lead == '\\') {
        if (k + 1 < in_.size() && in_[k + 1] == '\'') {
          k = std::min(in_.size(), k + 4);
          continue;
        }
        break;
      }
      ++k;
      while (k < in_.size() && (static_cast<unsigned char>(in_[k]) & 0xC0) == 0x80 &&
             (static_cast<unsigned char>(lead) & 0x80))
        ++k;
    }
    return k;
  }

  // The underline kinds the rich edit shows as a plain underline.
  static bool IsUnderlineWord(std::string_view name) {
    return name == "\\ul" || name == "\\uld" || name == "\\uldb" || name == "\\ulw" || name == "\\ulth" ||
           name == "\\uldash" || name == "\\ulwave";
  }

  static bool EndsName(unsigned char c) {
    // Control characters end a word as well: the rich edit breaks lines after "\par", and the line end must
    // not become part of the word's name.
    return c <= ' ' || (c >= '0' && c <= '9') || c == ';' || c == '\\' || c == '{' || c == '}';
  }

  size_t Control(size_t i) {
    const size_t length = in_.size();
    if (i + 1 < length) {
      char next = in_[i + 1];
      if (next == '\\' || next == '{' || next == '}') {
        EmitByte(static_cast<unsigned char>(next));
        return i + 2;
      }
      if (next == '\'') {
        int high = i + 2 < length ? HexValue(in_[i + 2]) : 0;
        int low = i + 3 < length ? HexValue(in_[i + 3]) : 0;
        EmitCodePoint(vcl::rich::Cp1252ToUnicode(static_cast<uint8_t>(high * 16 + low)));
        return i + 4;
      }
      if (next == '*') return GroupEnd(i + 1);
    }
    size_t name_end = i + 1;
    while (name_end < length && !EndsName(static_cast<unsigned char>(in_[name_end]))) ++name_end;
    std::string_view name = in_.substr(i, name_end - i);
    size_t param_end = name_end;
    while (param_end < length &&
           ((in_[param_end] >= '0' && in_[param_end] <= '9') || (in_[param_end] >= 'a' && in_[param_end] <= 'z')))
      ++param_end;
    std::string_view param = in_.substr(name_end, param_end - name_end);
    size_t delim_end = param_end;
    bool semicolon = false;
    while (delim_end < length && (in_[delim_end] == ' ' || in_[delim_end] == ';')) semicolon |= in_[delim_end++] == ';';
    // A run of blanks alone delimits with its first blank only: the others are text ("\b0  by" keeps the blank
    // before "by"). A run with a ';' ends a table entry and goes whole.
    if (!semicolon && delim_end > param_end) delim_end = param_end + 1;
    bool delimited = delim_end > param_end;
    return Word(name, param, param_end, delim_end, delimited);
  }

  std::string HexColour(std::string_view param) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(Number(param, 255)));
    return buf;
  }

  void AppendColourText(const std::string& text) {
    colour_reading_ += text;
    if (colour_reading_.size() > kMaxColourText) colour_reading_.resize(kMaxColourText);
  }

  // `after_param` is the character after the parameter, `next` the one after the delimiter.
  size_t Word(std::string_view name, std::string_view param, size_t after_param, size_t next, bool delimited) {
    if (name == "\\par") {
      if (para_kind_ == kListItem) para_kind_ = kListItemEnd;
      para_written_ = false;
    } else if (name == "\\line") {
      para_kind_ = kLineBreak;
      para_written_ = false;
    } else if (name == "\\f") {
      if (in_font_table_) return FontEntry(param, after_param);
      int32_t font = Number(param, 0);
      if (font != current_font_) {
        font_changed_ = true;
        attrs_flushed_ = false;
        current_font_ = font;
      }
    } else if (name == "\\plain") {
      SetWanted(0);
      if (!open_.empty() || colour_index_ != 0) {
        colour_index_ = 0;
        attrs_flushed_ = false;
        Flush();
      }
    } else if (name == "\\fs") {
      int32_t points = Number(param, 11) / 2;
      int32_t cls = points >= 6 && points <= 8     ? 1
                    : points >= 9 && points <= 10  ? 2
                    : points >= 11 && points <= 12 ? 3
                    : points >= 13 && points <= 14 ? 4
                    : points >= 15 && points <= 16 ? 5
                                                   : 6;
      if (cls != size_class_) {
        attrs_flushed_ = false;
        size_class_ = cls;
        font_changed_ = true;
      }
    } else if (name == "\\tab") {
      EmitByte('\t');
    } else if (IsUnderlineWord(name)) {
      // A parameter of 0 ends the attribute (\b0, \ul0), as every RTF writer means it.
      ChangeAttr(kUnderlineBit, Number(param, 1) != 0);
    } else if (name == "\\ulnone") {
      ChangeAttr(kUnderlineBit, false);
    } else if (name == "\\b") {
      ChangeAttr(kBoldBit, Number(param, 1) != 0);
    } else if (name == "\\i") {
      ChangeAttr(kItalicBit, Number(param, 1) != 0);
    } else if (name == "\\cf") {
      int32_t colour = Number(param, 0);
      if (colour != colour_index_) {
        attrs_flushed_ = false;
        font_changed_ = true;
        colour_index_ = colour;
      }
    } else if (name == "\\qc") {
      alignment_ = 2;
      para_written_ = false;
    } else if (name == "\\qr") {
      alignment_ = 1;
      para_written_ = false;
    } else if (name == "\\pntext") {
      para_written_ = false;
      para_kind_ = kListItem;
      return GroupEnd(after_param);
    } else if (name == "\\fi") {
      para_written_ = false;
      para_kind_ = kListStart;
      Flush();
    } else if (name == "\\pard") {
      alignment_ = 0;
      if (para_kind_ > kParagraph) para_kind_ = kListEnd;
      para_written_ = false;
    } else if (name == "\\red") {
      colour_reading_.clear();
      AppendColourText("#" + HexColour(param));
    } else if (name == "\\green") {
      AppendColourText(HexColour(param));
    } else if (name == "\\blue") {
      AppendColourText(HexColour(param));
      std::string entry = colour_reading_;
      while (!entry.empty() && entry.front() == ' ') entry.erase(entry.begin());
      while (!entry.empty() && entry.back() == ' ') entry.pop_back();
      colours_.push_back(entry);
    } else if (name == "\\deff") {
      default_font_ = Number(param, 0);
    } else if (name == "\\fonttbl") {
      in_font_table_ = true;
      table_mark_ = depth_;
    } else if (name == "\\colortbl") {
      table_mark_ = depth_;
      if (delimited) colours_.emplace_back();
    } else if (name == "\\deflang") {
      Reset(false);
    } else if (name == "\\stylesheet" || name == "\\info") {
      return GroupEnd(after_param);
    } else if (name == "\\uc") {
      uc_skip_ = Number(param, 1);
    } else if (name == "\\u" || name == "\\u-") {
      if (param.empty() || Number(param, -1) < 0) return next;  // not a number: an unknown word
      int64_t unit = Number(param, 0);
      if (name == "\\u-") unit = -unit;
      EmitUtf16Unit(static_cast<uint16_t>(unit & 0xFFFF));
      return SkipFallback(next);
    }
    return next;
  }

  size_t FontEntry(std::string_view param, size_t from) {
    const size_t length = in_.size();
    size_t name_end = from;
    while (name_end < length && in_[name_end] != ' ' && in_[name_end] != '{' && in_[name_end] != '}') ++name_end;
    // Groups before the name (an alternative name, panose data) are skipped as a whole.
    size_t start = name_end;
    int64_t count = 0;
    for (size_t k = name_end; k < length; ++k) {
      if (in_[k] == '{') ++count;
      if (in_[k] == '}') {
        if (--count < 0) break;
        if (count == 0) start = k + 1;
      }
    }
    size_t semi = in_.find(';', start);
    if (semi == std::string_view::npos) semi = length;
    std::string raw(in_.substr(start, semi - start));
    if (raw.size() > kMaxFontName * 4) raw.resize(kMaxFontName * 4);
    std::string name = DecodeName(raw);
    TruncateUtf8(name, kMaxFontName);
    int32_t number = Number(param, 0);
    bool found = false;
    for (auto& entry : fonts_) {
      if (entry.first == number) {
        entry.second = name;
        found = true;
        break;
      }
    }
    if (!found) fonts_.emplace_back(number, name);
    return semi < length ? GroupEnd(semi) : length;
  }

  // A font name may carry \'hh escapes (the rich edit writes a ';' of a name as \'3b); they are read as
  // Windows-1252 like text.
  static std::string DecodeName(const std::string& raw) {
    std::string out;
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\\' && k + 1 < raw.size() && raw[k + 1] == '\'') {
        int high = k + 2 < raw.size() ? HexValue(raw[k + 2]) : 0;
        int low = k + 3 < raw.size() ? HexValue(raw[k + 3]) : 0;
        uint32_t code_point = vcl::rich::Cp1252ToUnicode(static_cast<uint8_t>(high * 16 + low));
        if (code_point != 0) vcl::rich::AppendUtf8(out, code_point);
        k += 3;
      } else {
        out += raw[k];
      }
    }
    return out;
  }

  std::string_view in_;
  std::string out_;
  int32_t depth_ = 0;
  int32_t table_mark_ = 0;
  bool in_font_table_ = false;
  std::vector<std::pair<int32_t, std::string>> fonts_;
  std::vector<std::string> colours_;
  std::string colour_reading_;
  uint8_t alignment_ = 0;
  int32_t para_kind_ = kParagraph;
  bool para_written_ = false;
  bool font_changed_ = false;
  int32_t default_font_ = 0;
  int32_t current_font_ = 0;
  int32_t size_class_ = 3;
  int32_t colour_index_ = 0;
  uint8_t want_ = 0;                  // the attributes the text asks for (AttrBit)
  std::vector<uint8_t> saved_attrs_;  // what each open group started with
  std::vector<uint8_t> open_;         // attribute tags written and not closed (indexes into kAttrLetters)
  bool attrs_flushed_ = false;
  int32_t uc_skip_ = 1;
  uint32_t high_surrogate_ = 0;
};

}  // namespace

std::string RtfToHtml(std::string_view rtf) {
  return Converter(rtf).Run();
}

}  // namespace Rtf2html
