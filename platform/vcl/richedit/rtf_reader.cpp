/*
 * Turns rich text into a Document in one pass, without building a tree. The reader takes one
 * brace, control sequence or character at a time; a stack of states gives each group its own
 * formatting and destination, so a closing brace brings back the outer ones. Bytes outside ASCII
 * wait in a buffer and are decoded by the font in force when the run ends. Decoded characters then
 * join the current paragraph, join a font name or are dropped, depending on the destination.
 * Malformed input throws ERtfError, so no partial document is returned. Plain text takes a
 * separate, direct way in.
 */
#include "vcl/richedit/rtf_reader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vcl/richedit/code_page.h"

namespace vcl::rich {

namespace {

constexpr int32_t kDefaultSize = 24;  // RTF's default, 12 points
constexpr int32_t kMaxSize = 3276;    // 1638 points, the largest size the control knows
// Bounds indents in both directions, so that a huge parameter in the file is cut to this many
// twips.
constexpr int32_t kMaxIndent = 1 << 24;

[[noreturn]] void Fail(const std::string& why) {
  throw ERtfError("Invalid rich text: " + why);
}

// Where a group's characters go. Skip and Numbering both drop them, but control words still take
// effect in Numbering, which is how the words inside a \pn group reach the paragraph.
enum class Dest : uint8_t { Text, Skip, FontTable, ColorTable, Numbering };

// What a group inherits and gives up again at its closing brace. Fonts, colours and the code page
// belong to the whole document and so live in the Reader instead.
struct State {
  Dest dest = Dest::Text;
  int32_t font = -1;  // -1: the default font
  int32_t size = kDefaultSize;
  uint8_t style = 0;
  int32_t color = 0;
  int32_t uc = 1;
  ParaFormat para;
};

struct FontEntry {
  std::string name;
  int32_t charset = DEFAULT_CHARSET;
};

enum class Word : uint8_t {
  Unknown,
  Skip,
  Rtf,
  Ansi,
  Mac,
  Pc,
  Pca,
  AnsiCpg,
  Deff,
  FontTable,
  ColorTable,
  Font,
  FontCharset,
  Red,
  Green,
  Blue,
  Pard,
  Plain,
  Ql,
  Qc,
  Qr,
  Qj,
  Li,
  Ri,
  Fi,
  Par,
  Line,
  Tab,
  Cell,
  Bold,
  Italic,
  Underline,
  UnderlineNone,
  Strike,
  StrikeDouble,
  FontSize,
  ColorFore,
  Unicode,
  UnicodeSkip,
  Bin,
  Pn,
  PnBullet,
  PnBody,
  PnCont,
  PnText,
  ListId,
  EmDash,
  EnDash,
  EmSpace,
  EnSpace,
  Bullet,
  LQuote,
  RQuote,
  LDblQuote,
  RDblQuote,
};

// Built once, on first use. The keys are views of string literals, which live as long as the
// program; a key made from a temporary string would dangle. A word that is not listed has no
// effect, yet the text of its group is kept unless \* stands before it.
const std::unordered_map<std::string_view, Word>& Words() {
  static const std::unordered_map<std::string_view, Word> table = [] {
    std::unordered_map<std::string_view, Word> t = {
        {"rtf", Word::Rtf},
        {"ansi", Word::Ansi},
        {"mac", Word::Mac},
        {"pc", Word::Pc},
        {"pca", Word::Pca},
        {"ansicpg", Word::AnsiCpg},
        {"deff", Word::Deff},
        {"fonttbl", Word::FontTable},
        {"colortbl", Word::ColorTable},
        {"f", Word::Font},
        {"fcharset", Word::FontCharset},
        {"red", Word::Red},
        {"green", Word::Green},
        {"blue", Word::Blue},
        {"pard", Word::Pard},
        {"plain", Word::Plain},
        {"ql", Word::Ql},
        {"qc", Word::Qc},
        {"qr", Word::Qr},
        {"qj", Word::Qj},
        {"li", Word::Li},
        {"ri", Word::Ri},
        {"fi", Word::Fi},
        {"par", Word::Par},
        {"page", Word::Par},
        {"sect", Word::Par},
        {"row", Word::Par},
        {"line", Word::Line},
        {"tab", Word::Tab},
        {"cell", Word::Cell},
        {"b", Word::Bold},
        {"i", Word::Italic},
        {"ul", Word::Underline},
        {"uld", Word::Underline},
        {"uldb", Word::Underline},
        {"ulw", Word::Underline},
        {"ulth", Word::Underline},
        {"uldash", Word::Underline},
        {"ulwave", Word::Underline},
        {"ulnone", Word::UnderlineNone},
        {"strike", Word::Strike},
        {"striked", Word::StrikeDouble},
        {"fs", Word::FontSize},
        {"cf", Word::ColorFore},
        {"u", Word::Unicode},
        {"uc", Word::UnicodeSkip},
        {"bin", Word::Bin},
        {"pn", Word::Pn},
        {"pnlvlblt", Word::PnBullet},
        {"pnlvlbody", Word::PnBody},
        {"pnlvlcont", Word::PnCont},
        {"pntext", Word::PnText},
        {"listtext", Word::PnText},
        {"ls", Word::ListId},
        {"emdash", Word::EmDash},
        {"endash", Word::EnDash},
        {"emspace", Word::EmSpace},
        {"enspace", Word::EnSpace},
        {"bullet", Word::Bullet},
        {"lquote", Word::LQuote},
        {"rquote", Word::RQuote},
        {"ldblquote", Word::LDblQuote},
        {"rdblquote", Word::RDblQuote},
    };
    // Destinations whose text is not document text.
    for (std::string_view d : {"stylesheet",
                               "info",
                               "pict",
                               "object",
                               "objdata",
                               "header",
                               "headerl",
                               "headerr",
                               "headerf",
                               "footer",
                               "footerl",
                               "footerr",
                               "footerf",
                               "footnote",
                               "annotation",
                               "atnid",
                               "atnauthor",
                               "listtable",
                               "listoverridetable",
                               "revtbl",
                               "rsidtbl",
                               "generator",
                               "xmlnstbl",
                               "themedata",
                               "colorschememapping",
                               "datastore",
                               "latentstyles",
                               "fldinst",
                               "bkmkstart",
                               "bkmkend",
                               "template",
                               "pgdsctbl",
                               "docvar",
                               "nonshppict",
                               "shppict",
                               "shpinst",
                               "sp",
                               "sn",
                               "sv",
                               "comment",
                               "userprops",
                               "fchars",
                               "lchars",
                               "pntxta",
                               "pntxtb",
                               "xe",
                               "tc",
                               "txe",
                               "ftnsep",
                               "ftnsepc",
                               "ftncn",
                               "aftnsep",
                               "aftnsepc",
                               "aftncn",
                               "filetbl",
                               "falt",
                               "panose",
                               "mmathPr",
                               "wgrffmtfilter",
                               "upr",
                               "pgptbl",
                               "listpicture",
                               "operator",
                               "author",
                               "title",
                               "subject",
                               "keywords",
                               "company",
                               "doccomm"})
      t.emplace(d, Word::Skip);
    return t;
  }();
  return table;
}

class Reader {
 public:
  // Keeps only a view of the text, so the buffer must outlive Run. One Reader reads one text,
  // since Run does not reset the state it leaves behind.
  Reader(std::string_view text, const CharFormat& base) : s_(text), base_(base) {}

  Document Run() {
    size_t i = 0;
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\r' || s_[i] == '\n' || s_[i] == '\t')) ++i;
    if (s_.compare(i, 5, "{\\rtf") != 0) Fail("the text does not start with {\\rtf");
    pos_ = i;
    // With this state at the bottom, a stack of two means that only the \rtf group is open; Step
    // relies on that to find the end.
    stack_.push_back(State{});  // outside every group
    while (!done_) {
      if (pos_ >= s_.size()) Fail("unbalanced braces (a group is not closed)");
      Step();
    }
    Document doc;
    // The paragraphs are put in directly rather than through Insert, so Normalize has to follow.
    doc.MutableParagraphs() = std::move(paragraphs_);
    doc.Normalize();
    return doc;
  }

 private:
  State& Top() { return stack_.back(); }

  // Takes one token from pos_. Each path either moves pos_ forward or throws, so the loop in Run
  // ends.
  void Step() {
    char c = s_[pos_];
    if (c == '{') {
      // Waiting bytes belong to the format before the brace, so they are decoded before the stack
      // changes. The same holds at the closing brace.
      FlushBytes();
      ++pos_;
      skip_chars_ = 0;
      // The stack also holds the state outside all groups, so the limit is the exact number of
      // groups that may be open at once.
      if (static_cast<int>(stack_.size()) > kRtfMaxNesting)
        Fail("groups nested deeper than " + std::to_string(kRtfMaxNesting));
      stack_.push_back(Top());
      starred_ = false;
    } else if (c == '}') {
      FlushBytes();
      ++pos_;
      skip_chars_ = 0;
      if (Top().dest == Dest::FontTable) EndFontEntry();  // a last entry without its ';'
      if (stack_.size() == 2) {  // the closing brace of the \rtf group: what follows is not ours
        // Runs while the group's state is still on the stack, because the last paragraph takes its
        // format from there.
        FinishParagraph(true);
        done_ = true;
        return;
      }
      stack_.pop_back();
      if (stack_.size() < 2) Fail("unbalanced braces");
    } else if (c == '\\') {
      ControlSequence();
    } else {
      ++pos_;
      // Leaves before the skip count and the byte buffer are touched, so a line break in the file
      // neither counts as a fallback character nor splits a multi-byte character.
      if (static_cast<uint8_t>(c) < 0x20) return;  // line ends of the file, not of the text
      if (skip_chars_ > 0) {
        --skip_chars_;
        return;
      }
      if (Top().dest == Dest::FontTable && c == ';') {
        // The name may end in bytes that are not decoded yet; they must join it before the entry
        // closes.
        FlushBytes();
        EndFontEntry();
        return;
      }
      if (Top().dest == Dest::ColorTable) {
        // The colour words have already stored the components, so only the semicolon matters here.
        if (c == ';') EndColor();
        return;
      }
      if (static_cast<uint8_t>(c) >= 0x80) {
        bytes_ += c;
        return;
      }
      FlushBytes();
      Emit(static_cast<uint8_t>(c));
    }
  }

  void ControlSequence() {
    if (pos_ + 1 >= s_.size()) Fail("a backslash at the end of the text");
    char c = s_[pos_ + 1];
    if (IsLetter(c)) {
      ControlWord();
      return;
    }
    if (c == '\'') {
      int hi = pos_ + 2 < s_.size() ? Hex(s_[pos_ + 2]) : -1;
      // Digits missing at the end of the text count as invalid, so nothing is read past the end.
      int lo = pos_ + 3 < s_.size() ? Hex(s_[pos_ + 3]) : -1;
      if (hi < 0 || lo < 0) Fail("a \\' escape needs two hexadecimal digits");
      pos_ += 4;
      if (skip_chars_ > 0) {
        --skip_chars_;
        return;
      }
      char byte = static_cast<char>(hi * 16 + lo);
      if (Top().dest == Dest::ColorTable) return;
      // For example, \'e9 adds the byte 14 * 16 + 9 = 233. There is no flush on this path, so
      // neighbouring escapes stay together, as a character of two bytes needs.
      bytes_ += byte;
      return;
    }
    FlushBytes();
    pos_ += 2;
    if (c == '*') {
      // Holds for the next control word, and does not count as a fallback character.
      starred_ = true;
      return;
    }
    if (skip_chars_ > 0) {
      --skip_chars_;
      return;
    }
    switch (c) {
      case '\\':
      case '{':
      case '}': Emit(static_cast<uint8_t>(c)); break;
      case '~': Emit(0x00A0); break;
      case '_': Emit(0x2011); break;
      case '\r':
      case '\n':
        // A backslash before a line end works as \par. Of a CR LF pair only the CR is taken here;
        // Step then drops the LF as a control character.
        if (Top().dest == Dest::Text) FinishParagraph(false);
        break;
      case '\t': Emit('\t'); break;
      default: break;  // \- optional hyphen, \| \: index marks, and anything else
    }
  }

  void ControlWord() {
    size_t i = pos_ + 1;
    size_t start = i;
    while (i < s_.size() && IsLetter(s_[i])) ++i;
    std::string_view name = s_.substr(start, i - start);
    std::optional<int32_t> param;
    bool negative = false;
    // A minus sign belongs to the word only when a digit follows; otherwise it stays in the text.
    if (i < s_.size() && s_[i] == '-' && i + 1 < s_.size() && IsDigit(s_[i + 1])) {
      negative = true;
      ++i;
    }
    if (i < s_.size() && IsDigit(s_[i])) {
      int64_t v = 0;
      bool overflow = false;
      while (i < s_.size() && IsDigit(s_[i])) {
        if (!overflow) {
          v = v * 10 + (s_[i] - '0');
          // The remaining digits are still consumed, but the word then counts as having no
          // parameter: \fs99999999999 sets the default size. Stopping the sum here also keeps v
          // within 64 bits.
          if (v > INT32_MAX) overflow = true;
        }
        ++i;
      }
      if (!overflow) param = static_cast<int32_t>(negative ? -v : v);
    }
    // One space ends the word and is part of it; a second space would be text.
    if (i < s_.size() && s_[i] == ' ') ++i;
    pos_ = i;
    // Must come before the word takes effect: after \'e9\f1 the byte still belongs to the font
    // before \f1.
    FlushBytes();

    auto it = Words().find(name);
    Word w = it == Words().end() ? Word::Unknown : it->second;
    // Comes before every reason to ignore a word, because the raw data may hold braces and
    // backslashes that would be read as markup if they were not jumped over.
    if (w == Word::Bin) {
      SkipBinary(param.value_or(0));
      return;
    }
    if (skip_chars_ > 0) {
      // A whole control word, with its parameter, counts as one fallback character.
      --skip_chars_;
      return;
    }
    bool starred = starred_;
    starred_ = false;
    // The \* marks a destination that readers may ignore. Here every one except \pn is ignored up
    // to the end of its group, even if the word itself is known.
    if (starred && w != Word::Pn) {
      Top().dest = Dest::Skip;
      return;
    }
    // Groups inside a skipped one copy its state, so they are skipped as well.
    if (Top().dest == Dest::Skip) return;
    Apply(w, param);
  }

  void SkipBinary(int32_t length) {
    if (length < 0) Fail("negative \\bin length");
    // Compares with what is left instead of adding to pos_, so a huge length cannot overflow the
    // sum.
    if (static_cast<uint64_t>(length) > s_.size() - pos_) Fail("\\bin data runs past the end of the text");
    pos_ += static_cast<size_t>(length);
  }

  // Resolves -1 and unknown font numbers to the default font.
  const FontEntry* FontOf(int32_t number) {
    auto it = fonts_.find(number < 0 ? deff_ : number);
    // The result is null only when the default font is not in the table either. Format then uses
    // the base format's face and charset, and FlushBytes uses DEFAULT_CHARSET.
    if (it == fonts_.end()) it = fonts_.find(deff_);
    return it == fonts_.end() ? nullptr : &it->second;
  }

  // Builds the full format from the top state at the time of the call. A font without a name takes
  // the base face but keeps its own charset.
  CharFormat Format() {
    const State& st = Top();
    CharFormat f;
    const FontEntry* font = FontOf(st.font);
    f.face = font && !font->name.empty() ? font->name : base_.face;
    f.charset = font ? font->charset : base_.charset;
    f.size = st.size;
    f.style = st.style;
    // Entry 0 and numbers beyond the table give the automatic colour. With the table
    // ";\red255\green0\blue0;" \cf1 is red, while \cf0 and \cf2 are automatic.
    f.color = st.color > 0 && st.color < static_cast<int32_t>(colors_.size()) ? colors_[st.color] : kAutoColor;
    return f;
  }

  // Finds the innermost state that takes document text. A \pn group has a state of its own that is
  // lost at its brace, so numbering set inside it has to be stored further out.
  State* TextState() {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (it->dest == Dest::Text) return &*it;
    return nullptr;
  }

  void Apply(Word w, std::optional<int32_t> param) {
    State& st = Top();
    int32_t n = param.value_or(0);
    // A style word without a parameter switches on: \b and \b1 start bold, \b0 ends it.
    bool on = !param || *param != 0;
    switch (w) {
      case Word::Unknown:
      case Word::Rtf:
      case Word::Ansi: break;
      case Word::Skip: st.dest = Dest::Skip; break;
      case Word::Mac: ansi_cp_ = 10000; break;
      case Word::Pc: ansi_cp_ = 437; break;
      case Word::Pca: ansi_cp_ = 850; break;
      case Word::AnsiCpg:
        if (param && n > 0) ansi_cp_ = n;
        break;
      case Word::Deff: deff_ = n; break;
      case Word::FontTable: st.dest = Dest::FontTable; break;
      case Word::ColorTable:
        st.dest = Dest::ColorTable;
        // A later table replaces the earlier one. Text already read is not affected, since its
        // runs hold colour values and not table numbers.
        colors_.clear();
        break;
      case Word::Font:
        // In the font table \f opens an entry, elsewhere it selects a font. The entry is created
        // at once, so that \fcharset, which comes before the name, has somewhere to go.
        if (st.dest == Dest::FontTable) {
          entry_ = n;
          fonts_[n];
          entry_name_.clear();
        } else
          st.font = n;
        break;
      case Word::FontCharset:
        if (st.dest == Dest::FontTable && entry_) fonts_[*entry_].charset = n;
        break;
      case Word::Red: red_ = std::clamp(n, 0, 255); break;
      case Word::Green: green_ = std::clamp(n, 0, 255); break;
      case Word::Blue:
        blue_ = std::clamp(n, 0, 255);
        // Tells an explicit black, where all three components are 0, from an entry with no colour
        // words.
        color_set_ = true;
        break;
      case Word::Pard: st.para = ParaFormat{}; break;
      case Word::Plain:
        st.font = -1;
        st.size = kDefaultSize;
        st.style = 0;
        st.color = 0;
        break;
      case Word::Ql: st.para.alignment = Alignment::Left; break;
      case Word::Qc: st.para.alignment = Alignment::Center; break;
      case Word::Qr: st.para.alignment = Alignment::Right; break;
      case Word::Qj: st.para.alignment = Alignment::Justify; break;
      case Word::Li: st.para.left_indent = std::clamp(n, -kMaxIndent, kMaxIndent); break;
      case Word::Ri: st.para.right_indent = std::clamp(n, -kMaxIndent, kMaxIndent); break;
      case Word::Fi: st.para.first_indent = std::clamp(n, -kMaxIndent, kMaxIndent); break;
      case Word::Par:
        if (st.dest == Dest::Text) FinishParagraph(false);
        break;
      case Word::Line: Emit('\v'); break;
      case Word::Tab:
      case Word::Cell: Emit('\t'); break;
      case Word::Bold: SetStyle(kBold, on); break;
      case Word::Italic: SetStyle(kItalic, on); break;
      case Word::Underline: SetStyle(kUnderline, on); break;
      case Word::UnderlineNone: SetStyle(kUnderline, false); break;
      case Word::Strike:
      case Word::StrikeDouble: SetStyle(kStrikeOut, on); break;
      // The size is in half points, so \fs20 is 10 points. A missing, zero or negative value gives
      // the default of 24.
      case Word::FontSize: st.size = param && n > 0 ? std::min(n, kMaxSize) : kDefaultSize; break;
      case Word::ColorFore: st.color = std::max(n, 0); break;
      case Word::Unicode: Unicode(param); break;
      case Word::UnicodeSkip: st.uc = std::clamp(n, 0, 16); break;
      case Word::Bin: break;
      case Word::Pn: st.dest = Dest::Numbering; break;
      case Word::PnBullet:
      case Word::PnBody: SetNumbering(Numbering::Bullet); break;
      case Word::PnCont: SetNumbering(Numbering::None); break;
      case Word::PnText:
        SetNumbering(Numbering::Bullet);
        st.dest = Dest::Skip;
        break;
      case Word::ListId:
        if (n > 0) SetNumbering(Numbering::Bullet);
        break;
      case Word::EmDash: Emit(0x2014); break;
      case Word::EnDash: Emit(0x2013); break;
      case Word::EmSpace: Emit(0x2003); break;
      case Word::EnSpace: Emit(0x2002); break;
      case Word::Bullet: Emit(0x2022); break;
      case Word::LQuote: Emit(0x2018); break;
      case Word::RQuote: Emit(0x2019); break;
      case Word::LDblQuote: Emit(0x201C); break;
      case Word::RDblQuote: Emit(0x201D); break;
    }
  }

  void SetStyle(uint8_t bit, bool on) {
    State& st = Top();
    st.style = on ? (st.style | bit) : (st.style & ~bit);
  }

  void SetNumbering(Numbering n) {
    if (State* text = TextState()) text->para.numbering = n;
  }

  void Unicode(std::optional<int32_t> param) {
    if (!param) return;
    int32_t v = *param;
    if (v < 0) v += 65536;
    // Set before the range check, so the fallback is skipped even when the value itself is
    // dropped.
    skip_chars_ = Top().uc;
    if (v < 0 || v > 0xFFFF) return;
    uint32_t u = static_cast<uint32_t>(v);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The first half of a pair waits for the second. The fallback characters between them are
      // skipped without reaching Emit, which would otherwise discard it.
      high_surrogate_ = u;
      return;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      if (high_surrogate_)
        Emit(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (u - 0xDC00));
      else
        Emit(0xFFFD);
      high_surrogate_ = 0;
      return;
    }
    Emit(u);
  }

  // Bytes of the file's code page wait here until the run ends, so that multi-byte code pages decode whole.
  void FlushBytes() {
    if (bytes_.empty()) return;
    std::string bytes = std::move(bytes_);
    // A moved-from string has no guaranteed content, so it is emptied explicitly before new bytes
    // arrive.
    bytes_.clear();
    int32_t charset = DEFAULT_CHARSET;
    if (Top().dest == Dest::FontTable) {
      // A font's name is written in that font's own charset, not in that of the font selected for
      // text.
      if (entry_) charset = fonts_[*entry_].charset;
    } else if (const FontEntry* f = FontOf(Top().font)) {
      charset = f->charset;
    }
    std::string text = DecodeCodePage(bytes, CodePageOfCharset(charset, ansi_cp_));
    for (size_t i = 0; i < text.size();) Emit(NextUtf8(text, i));
  }

  // Takes every decoded character and puts it where the top state's destination says.
  void Emit(uint32_t cp) {
    // Any other character after the first half of a surrogate pair breaks the pair, and the half
    // is dropped.
    if (high_surrogate_ && (cp < 0xDC00 || cp > 0xDFFF)) high_surrogate_ = 0;
    State& st = Top();
    if (st.dest == Dest::FontTable) {
      // The name stops growing once it holds 256 bytes, which bounds the memory a broken table can
      // take.
      if (entry_ && entry_name_.size() < 256 && cp >= 0x20) AppendUtf8(entry_name_, cp);
      return;
    }
    if (st.dest != Dest::Text) return;
    // Of the control characters only the tab and the line break within a paragraph may enter a
    // run.
    if (cp < 0x20 && cp != '\t' && cp != '\v') return;
    CharFormat f = Format();
    std::string text;
    AppendUtf8(text, cp);
    // Characters arrive one by one; joining those of equal format keeps a stretch of text in one
    // run.
    if (!current_.runs.empty() && current_.runs.back().format == f)
      current_.runs.back().text += text;
    else
      current_.runs.push_back(rich::Run{std::move(text), std::move(f)});
  }

  // Stores the collected name and closes the entry. Without an open entry it does nothing, so the
  // brace after a closing semicolon is harmless, and characters between entries are ignored.
  void EndFontEntry() {
    if (!entry_) return;
    std::string name = entry_name_;
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    fonts_[*entry_].name = name;
    entry_.reset();
    entry_name_.clear();
  }

  void EndColor() {
    // Packs red into the lowest byte: 255, 128, 0 gives 255 + 128 * 256 = 33023. An entry without
    // colour words, such as the usual empty first one, becomes the automatic colour.
    colors_.push_back(color_set_ || red_ || green_ ? red_ | (green_ << 8) | (blue_ << 16) : kAutoColor);
    red_ = green_ = blue_ = 0;
    color_set_ = false;
  }

  // At the end of the document an empty paragraph after the last \par is the document's own end, not a line.
  void FinishParagraph(bool at_end) {
    // "a\par" therefore gives one paragraph and "a\par b" two. A text without any \par still gets
    // its one paragraph, even when it is empty.
    if (at_end && saw_par_ && current_.runs.empty()) return;
    State* text = TextState();
    // The format is read when the paragraph ends, so alignment or indents set in the middle of it
    // apply to all of it.
    current_.format = text ? text->para : ParaFormat{};
    // The paragraph's end takes the character format in force here, so an empty paragraph has one
    // too.
    current_.mark = Format();
    paragraphs_.push_back(std::move(current_));
    current_ = Paragraph{};
    saw_par_ = true;
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string_view s_;
  CharFormat base_;
  size_t pos_ = 0;
  bool done_ = false;
  bool starred_ = false;
  int32_t skip_chars_ = 0;
  uint32_t high_surrogate_ = 0;
  std::vector<State> stack_;
  std::string bytes_;
  // Used together with a font's charset to choose the code page; \ansicpg, \mac, \pc and \pca
  // change it for the bytes that follow.
  int32_t ansi_cp_ = 1252;
  int32_t deff_ = 0;
  std::map<int32_t, FontEntry> fonts_;
  // Number of the font table entry being read; empty between entries.
  std::optional<int32_t> entry_;
  std::string entry_name_;
  std::vector<int32_t> colors_;
  int32_t red_ = 0, green_ = 0, blue_ = 0;
  bool color_set_ = false;
  std::vector<Paragraph> paragraphs_;
  Paragraph current_;
  bool saw_par_ = false;
};

}  // namespace

// Makes the same test as the start of Reader::Run, so the two must change together. It looks at
// the opening only; ReadRtf may still throw on a text that passes.
bool LooksLikeRtf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t')) ++i;
  return text.compare(i, 5, "{\\rtf") == 0;
}

// The base lends its face and charset where the font table has none. Size, style and colour come
// from the text or from the RTF defaults, not from the base.
Document ReadRtf(std::string_view rtf, const CharFormat& base) {
  return Reader(rtf, base).Run();
}

// Here the base applies in full, with size, style and colour.
Document ReadPlainText(std::string_view text, const CharFormat& base) {
  Document doc(base);
  doc.Insert(0, text, base);
  // Every line keeps the base format at its end too, not only the lines the insertion split off.
  for (Paragraph& p : doc.MutableParagraphs()) p.mark = base;
  return doc;
}

}  // namespace vcl::rich
