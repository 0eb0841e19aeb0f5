/*
 * Converts the text form of an object tree to the binary stream form and tells the two forms
 * apart. Parser holds one current token and moves forward through the text; Converter descends
 * recursively over those tokens and writes each construct through a TWriter as it is recognised.
 * Each Converter method is entered with its construct's first token current and returns with the
 * token after it current, so callers never skip ahead themselves. Syntax errors are thrown with
 * the line number the parser has reached.
 */
#include "vcl/classes/object_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vcl/classes/extended.h"
#include "vcl/classes/filer.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace vcl {
namespace {

// Bounds the recursion of Converter, so that deeply nested input ends in a parser error rather
// than exhausting the stack.
constexpr int kMaxNesting = 200;
// One past the last Unicode code point. The quoted byte 0xE9 is stored as 0x1100E9, which cannot
// be confused with #233, stored as 0xE9.
constexpr char32_t kLiteralByte = 0x110000;

// The text's tokens: symbols (dotted), numbers, strings and single characters.
class Parser {
 public:
  enum Kind { End, Symbol, Integer, Float, String, Char };

  // Reads the first token at once, so the accessors are valid from the start; construction can
  // therefore already throw a parser error.
  explicit Parser(std::string text) : text_(std::move(text)) { next(); }

  Kind kind() const { return kind_; }
  const std::string& token() const { return token_; }
  char ch() const { return kind_ == Char ? token_[0] : '\0'; }
  bool is(char c) const { return kind_ == Char && token_[0] == c; }
  bool is_symbol(std::string_view s) const { return kind_ == Symbol && SameText(token_, s); }
  // The string's pieces: bytes of quoted text as they stand, #codes as code points.
  const std::u32string& string_value() const { return str_; }
  // A #code beyond ASCII makes the string wide; quoted text then counts as UTF-8.
  bool wide() const { return wide_; }

  [[noreturn]] void error(const std::string& what) const { throw EParserError(Format("%s on line %d", {what, line_})); }
  void expect(char c) {
    if (!is(c)) error(Format("'%s' expected", {std::string(1, c)}));
    next();
  }
  std::string symbol() {
    if (kind_ != Symbol) error("Identifier expected");
    std::string s = token_;
    next();
    return s;
  }

  // Replaces the current token, so a caller that needs its text must copy it first, as symbol()
  // does. At the end of the text it yields End however often it is called.
  void next() {
    skip_blanks();
    token_.clear();
    str_.clear();
    wide_ = false;
    if (pos_ >= text_.size()) {
      kind_ = End;
      return;
    }
    char c = text_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      // Dots belong to the symbol, so a property path such as Font.Name arrives as one token.
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' || text_[pos_] == '.'))
        token_ += text_[pos_++];
      kind_ = Symbol;
    } else if (c == '\'' || c == '#') {
      read_string();
      kind_ = String;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
      read_number();
    } else {
      token_ = c;
      ++pos_;
      kind_ = Char;
    }
  }

  // Hex digits of a binary value, up to the closing brace.
  std::vector<uint8_t> hex_block() {
    // Must be called while '{' is the current token, when the position is just behind the brace.
    // It reads the raw text because ordinary tokens would split the digits into numbers and
    // symbols. Blanks may fall anywhere, even inside a pair: "0A F F" gives the bytes 0A and FF.
    std::vector<uint8_t> out;
    std::string digits;
    while (pos_ < text_.size() && text_[pos_] != '}') {
      char c = text_[pos_++];
      if (c == '\n') ++line_;
      if (std::isxdigit(static_cast<unsigned char>(c)))
        digits += c;
      else if (static_cast<unsigned char>(c) > ' ')
        error("Invalid binary value");
    }
    // An odd digit would leave half a byte, and running out of text means the closing brace is
    // absent; both are refused.
    if (pos_ >= text_.size() || digits.size() % 2) error("Invalid binary value");
    ++pos_;  // the closing brace
    for (size_t i = 0; i < digits.size(); i += 2)
      out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    next();
    return out;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }

  void read_number() {
    if (text_[pos_] == '$') {
      token_ += text_[pos_++];
      while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) token_ += text_[pos_++];
      if (token_.size() == 1) error("Invalid integer");
      kind_ = Integer;
      return;
    }
    kind_ = Integer;
    bool point = false, exponent = false;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        token_ += c;
      } else if ((c == '.' && !point && !exponent) || ((c == 'e' || c == 'E') && !exponent)) {
        // A second point or exponent ends the number, and whatever follows is refused as the next token.
        (c == '.' ? point : exponent) = true;
        kind_ = Float;
        token_ += c;
        // A sign belongs to the number only directly behind the exponent letter. This steps onto
        // the sign and the increment below steps past it, so "1.5e-3" is one Float token. A
        // leading minus is a separate Char token that value() handles.
        if ((c == 'e' || c == 'E') && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '+' || text_[pos_ + 1] == '-'))
          token_ += text_[++pos_];
      } else {
        break;
      }
      ++pos_;
    }
  }

  // 'text' and #code pieces, joined directly or with '+' across lines.
  void read_string() {
    while (true) {
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ++pos_;
        std::string bytes;
        while (true) {
          // A quoted piece has to close on its own line; longer strings are continued with '+'.
          if (pos_ >= text_.size() || text_[pos_] == '\n') error("Unterminated string");
          if (text_[pos_] == '\'') {
            // A doubled quote stands for one quote: 'it''s' reads as it's.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              bytes += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          bytes += text_[pos_++];
        }
        // Quoted bytes beyond ASCII are kept apart from code points, above the Unicode range.
        for (char b : bytes) {
          auto u = static_cast<unsigned char>(b);
          str_ += u < 128 ? static_cast<char32_t>(u) : kLiteralByte + u;
        }
      } else if (pos_ < text_.size() && text_[pos_] == '#') {
        ++pos_;
        uint32_t code = 0;
        size_t start = pos_;
        // Stopping once the code passes 0x10FFFF keeps the multiplication from overflowing 32 bits
        // however many digits follow; the check below then refuses the code.
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) && code <= 0x10FFFF)
          code = code * 10 + (text_[pos_++] - '0');
        if (pos_ == start || code > 0x10FFFF) error("Invalid character code");
        str_ += static_cast<char32_t>(code);
        if (code > 127) wide_ = true;
      } else {
        break;
      }
      // A '+' continues the string on the next piece.
      size_t save = pos_;
      // Looking for '+' may cross line ends, so the line counter is saved together with the
      // position.
      int save_line = line_;
      skip_blanks();
      if (pos_ < text_.size() && text_[pos_] == '+') {
        ++pos_;
        skip_blanks();
        if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) continue;
        error("String expected");
      }
      // No '+' followed, so the blanks are given back. A piece that touches this one, as in
      // 'a'#13'b', is still joined by the next pass, while 'a' 'b' stops at the blank and stays
      // two strings, as the items of a list need.
      pos_ = save;
      line_ = save_line;
    }
  }

  std::string text_;
  size_t pos_ = 0;
  int line_ = 1;
  Kind kind_ = End;
  std::string token_;
  std::u32string str_;
  bool wide_ = false;
};

TExtended80 text_to_extended(const Parser& p, const std::string& text) {
  // Where long double is the x87 format, parse straight into it so that no precision is lost on the way.
  char* end = nullptr;
  if constexpr (std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10) {
    long double v = std::strtold(text.c_str(), &end);
    // The whole token must be consumed. "1e" passes the tokenizer as a Float, but the conversion
    // stops after the 1 and it is refused here.
    if (end != text.c_str() + text.size()) p.error("Invalid floating point number: " + text);
    TExtended80 e;
    // The x87 value occupies the first 10 bytes; the rest of a long double is padding.
    std::memcpy(e.data(), &v, 10);
    return e;
  } else {
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) p.error("Invalid floating point number: " + text);
    return DoubleToExtended(v);
  }
}

// Quoted bytes are read as UTF-8 runs between the code points given by number.
std::u16string wide_text(const std::u32string& pieces) {
  std::u16string out;
  std::string run;
  auto flush = [&] {
    out += Utf8ToUtf16(run);
    run.clear();
  };
  // Bytes are collected until a code point interrupts them, because a UTF-8 sequence converts
  // correctly only as a whole. The quoted bytes C3 A9 followed by #8364 become U+00E9, then
  // U+20AC.
  for (char32_t c : pieces) {
    if (c >= kLiteralByte) {
      run += static_cast<char>(c - kLiteralByte);
      continue;
    }
    flush();
    // Code points above 0xFFFF need a surrogate pair: for #128512 (0x1F600) the offset is 0xF600,
    // giving 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  // Writes the bytes left when the string ends in quoted text.
  flush();
  return out;
}

class Converter {
 public:
  Converter(Parser& p, TWriter& w) : p_(p), w_(w) {}

  void object(int depth) {
    if (depth > kMaxNesting) p_.error("Objects nested too deeply");
    int flags = 0;
    if (p_.is_symbol("inherited"))
      flags = 1;
    else if (p_.is_symbol("inline"))
      flags = 4;
    else if (!p_.is_symbol("object"))
      p_.error("'object' expected");
    p_.next();
    // The first symbol is taken as the class until a ':' shows that it was the name; without one
    // the object is written with an empty name.
    std::string name, cls = p_.symbol();
    if (p_.is(':')) {
      p_.next();
      name = cls;
      cls = p_.symbol();
    }
    int child_pos = -1;
    if (p_.is('[')) {
      p_.next();
      if (p_.kind() != Parser::Integer) p_.error("Integer expected");
      child_pos = static_cast<int>(integer());
      flags |= 2;
      p_.expect(']');
    }
    // The class name's length byte stands where a reader looks for the prefix: from 240 characters on it would
    // read as one, and the stream could not be read back.
    if (cls.size() >= 0xF0) p_.error("Class name too long");
    // The prefix byte is written only when a flag is set. "inherited" with a position in brackets
    // has flags 1 and 2, so the prefix is 0xF3 and the position follows it.
    if (flags) {
      uint8_t prefix = static_cast<uint8_t>(0xF0 | flags);
      w_.Write(&prefix, 1);
      if (flags & 2) w_.WriteInteger(child_pos);
    }
    w_.WriteStr(cls);
    w_.WriteStr(name);
    // Properties come before child objects: the first object keyword ends this loop for good. Text
    // that runs out is caught in property().
    while (!p_.is_symbol("end") && !p_.is_symbol("object") && !p_.is_symbol("inherited") && !p_.is_symbol("inline"))
      property(depth);
    // Closes the property list; the second end mark below closes the list of children. Both are
    // written even when the lists are empty.
    w_.WriteListEnd();
    while (!p_.is_symbol("end")) object(depth + 1);
    w_.WriteListEnd();
    p_.next();
  }

 private:
  void property(int depth) {
    if (p_.kind() == Parser::End) p_.error("'end' expected");
    w_.WriteStr(p_.symbol());
    p_.expect('=');
    value(depth);
  }

  // `negative` reads the token with a minus before it, so that the smallest Int64 has a text.
  int64_t integer(bool negative = false) {
    const std::string t = negative ? "-" + p_.token() : p_.token();
    int64_t v;
    if (!TryStrToInt64(t, v)) p_.error("Invalid integer");
    p_.next();
    return v;
  }

  void value(int depth) {
    // The depth continues from the enclosing object's, so objects and values share one limit: at
    // object depth 200 a list is accepted, but an item in it is refused.
    if (depth > kMaxNesting) p_.error("Values nested too deeply");
    switch (p_.kind()) {
      case Parser::Integer: w_.WriteInteger(integer()); return;
      case Parser::Float: {
        TExtended80 e = text_to_extended(p_, p_.token());
        w_.WriteValue(vaExtended);
        w_.Write(e.data(), 10);
        p_.next();
        return;
      }
      case Parser::String: {
        if (!p_.wide()) {
          const std::u32string& s = p_.string_value();
          std::string bytes;
          // Undoes the offset for quoted bytes. What remains is ASCII, since a larger #code would
          // have made the string wide, so each element fits one byte.
          for (char32_t c : s) bytes += static_cast<char>(c >= kLiteralByte ? c - kLiteralByte : c);
          w_.WriteString(bytes);
        } else {
          w_.WriteWideString(wide_text(p_.string_value()));
        }
        p_.next();
        return;
      }
      case Parser::Symbol: w_.WriteIdent(p_.symbol()); return;
      case Parser::End: p_.error("Value expected");
      case Parser::Char: break;
    }
    switch (p_.ch()) {
      case '-': {
        p_.next();
        // The minus is put before the digits and converted with them, not applied to a finished
        // value.
        if (p_.kind() == Parser::Integer) {
          w_.WriteInteger(integer(true));
        } else if (p_.kind() == Parser::Float) {
          TExtended80 e = text_to_extended(p_, "-" + p_.token());
          w_.WriteValue(vaExtended);
          w_.Write(e.data(), 10);
          p_.next();
        } else {
          p_.error("Number expected");
        }
        return;
      }
      case '[':
        p_.next();
        w_.WriteValue(vaSet);
        while (!p_.is(']')) {
          w_.WriteStr(p_.symbol());
          if (p_.is(','))
            p_.next();
          else if (!p_.is(']'))
            p_.error("']' expected");
        }
        // An empty name ends the set, so [] is written as the set tag and this name alone.
        w_.WriteStr("");
        p_.next();
        return;
      case '(':
        p_.next();
        w_.WriteListBegin();
        while (!p_.is(')')) value(depth + 1);
        w_.WriteListEnd();
        p_.next();
        return;
      case '{': {
        // '{' must still be current here: calling next() first would swallow digits as a token.
        // hex_block also moves past the closing brace itself.
        std::vector<uint8_t> data = p_.hex_block();
        w_.WriteBinary(data.data(), static_cast<int64_t>(data.size()));
        return;
      }
      case '<':
        p_.next();
        w_.WriteValue(vaCollection);
        // Each item is an optional index in brackets, then its properties as a list of their own
        // closed by "end"; '>' closes the collection with a further end mark.
        while (!p_.is('>')) {
          if (!p_.is_symbol("item")) p_.error("'item' expected");
          p_.next();
          if (p_.is('[')) {
            p_.next();
            w_.WriteInteger(integer());
            p_.expect(']');
          }
          w_.WriteListBegin();
          while (!p_.is_symbol("end")) property(depth + 1);
          w_.WriteListEnd();
          p_.next();
        }
        w_.WriteListEnd();
        p_.next();
        return;
      default: p_.error("Invalid property value");
    }
  }

  Parser& p_;
  TWriter& w_;
};

}  // namespace

void ObjectTextToBinary(TStream* input, TStream* output) {
  int64_t n = input->Size() - input->Position();
  // A position beyond the end counts as empty text, which then fails with "'object' expected".
  std::string text(static_cast<size_t>(std::max<int64_t>(n, 0)), '\0');
  input->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  // Build the whole stream first, so that a syntax error leaves the output untouched.
  TMemoryStream out;
  TWriter w(&out);
  Parser p(std::move(text));
  w.WriteSignature();
  Converter(p, w).object(0);
  output->WriteBuffer(out.Memory(), out.Size());
}

// Only peeks: the position is restored before anything is decided. A short read is fine, since
// each test checks how many bytes arrived.
TStreamOriginalFormat TestStreamFormat(TStream* stream) {
  int64_t pos = stream->Position();
  char head[64] = {};
  int64_t got = stream->Read(head, sizeof head);
  stream->SetPosition(pos);
  if (got >= 4 && std::memcmp(head, "TPF0", 4) == 0) return sofBinary;
  if (got >= 3 && static_cast<uint8_t>(head[0]) == 0xFF && head[1] == 10 && head[2] == 0) return sofBinary;
  // A keyword counts only with a blank after it inside the 64 bytes, so "objects" is no match, and
  // neither is "object" behind 58 leading blanks.
  int i = 0;
  while (i < got && static_cast<unsigned char>(head[i]) <= ' ') ++i;
  std::string_view rest(head + i, static_cast<size_t>(got - i));
  for (std::string_view word : {"object", "inherited", "inline"})
    if (rest.size() > word.size() && SameText(rest.substr(0, word.size()), word) &&
        static_cast<unsigned char>(rest[word.size()]) <= ' ')
      return sofText;
  return sofUnknown;
}

// Consumes the header and leaves the stream at the first byte after it. Unlike TestStreamFormat it
// does not restore the position, not even when it throws.
void ReadResHeader(TStream* stream) {
  uint8_t b[3];
  if (stream->Read(b, 3) != 3 || b[0] != 0xFF || b[1] != 10 || b[2] != 0) throw EInvalidImage("Invalid stream format");
  uint8_t c;
  int guard = 0;
  // Skips the zero-terminated name. The guard allows 256 bytes with the terminator, so data
  // without a zero is not read to its end.
  do {
    if (stream->Read(&c, 1) != 1 || ++guard > 256) throw EInvalidImage("Invalid stream format");
  } while (c != 0);
  uint8_t rest[6];  // flags and size
  if (stream->Read(rest, 6) != 6) throw EInvalidImage("Invalid stream format");
}

}  // namespace vcl
