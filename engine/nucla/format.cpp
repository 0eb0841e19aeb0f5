/*
 * Printf-style formatting into a sink, which is a pair of pointers into a buffer plus a flush
 * function called when the buffer is full. format_converter copies plain characters and passes
 * control to convert at each "%"; convert parses the directive, takes its arguments and usually
 * builds a Piece that emit_padded writes out. Floating values first become a string of decimal
 * digits, which one of three notations then lays out. The string functions use a flush that grows
 * a std::string, the buffer functions one that refuses, so their output is cut at the end of the
 * buffer.
 */
#include "nucla/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace nucla {

namespace {

constexpr int kDigitCap = 80;        // length of the floating digit string
// Two below kDigitCap, so that in significant-digit mode the extra digit used for rounding still
// fits in the string.
constexpr int kMaxSignificant = 78;  // digits asked of the generator at most
constexpr int kMaxPrecision = 500;   // keeps every converted number inside the number buffer
constexpr int kNumberBuffer = 1024;  // widest number: 309 integer digits, a point and kMaxPrecision decimals
constexpr int kMaxWidth = 1 << 24;   // a width past this is a broken format, not a layout

// Writes characters into the sink, flushing lazily: only when a character has no room.
class Emitter {
 public:
  Emitter(format_flush_fn flush, format_sink* sink) : flush_(flush), sink_(sink) {}

  bool put(char c) {
    if (sink_->curpos >= sink_->endpos) {
      // A flush that reports success but leaves no room also counts as a stop, otherwise the store
      // below would write past endpos.
      if (flush_(sink_) != 0 || sink_->curpos >= sink_->endpos) {
        stopped_ = true;
        return false;
      }
    }
    *sink_->curpos++ = c;
    // Counts only characters really stored, padding included; %n and the final result both report
    // this number.
    ++count_;
    return true;
  }
  bool put(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (!put(text[i])) return false;
    return true;
  }
  bool fill(char c, int n) {
    for (int i = 0; i < n; ++i)
      if (!put(c)) return false;
    return true;
  }
  bool stopped() const { return stopped_; }
  int count() const { return count_; }

 private:
  format_flush_fn flush_;
  format_sink* sink_;
  int count_ = 0;
  bool stopped_ = false;
};

// Size prefix of a directive. I64 is stored as ll; L means long double for floating conversions
// and long long for integers.
enum class Size { none, h, l, ll, L };

struct Directive {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;  // -1: not given
  Size size = Size::none;
};

// A converted number or text, ready for padding: an optional sign or 0x prefix and the body.
struct Piece {
  char prefix[3] = {};
  int prefix_len = 0;
  const char* body = "";
  int body_len = 0;
  bool numeric = false;  // only numbers take zero padding

  void set_prefix(const char* p) {
    prefix_len = static_cast<int>(std::strlen(p));
    std::memcpy(prefix, p, prefix_len);
  }
};

// Writes in the order spaces, prefix, zeros, body, spaces. Zeros go after the prefix so the sign
// stays in front: "%05d" of -42 has length 3 and pad 2 and gives "-0042".
bool emit_padded(Emitter& out, const Directive& d, const Piece& piece) {
  int len = piece.prefix_len + piece.body_len;
  int pad = d.width > len ? d.width - len : 0;
  // "-" wins over "0": zeros on the right would read as a different number.
  bool zeros = piece.numeric && d.zero && !d.left;
  if (!d.left && !zeros && !out.fill(' ', pad)) return false;
  if (!out.put(piece.prefix, piece.prefix_len)) return false;
  if (zeros && !out.fill('0', pad)) return false;
  if (!out.put(piece.body, piece.body_len)) return false;
  return !d.left || out.fill(' ', pad);
}

const char* sign_prefix(bool negative, const Directive& d) {
  if (negative) return "-";
  if (d.plus) return "+";
  if (d.space) return " ";
  return "";
}

// ---- integers ----

int64_t fetch_signed(Size size, va_list& args) {
  // A long is read at its full width, to keep the argument list in step, and then cut to 32 bits.
  // An h argument arrives promoted to int and is not narrowed.
  switch (size) {
    case Size::l: return static_cast<int32_t>(va_arg(args, long));
    // NOLINTNEXTLINE(bugprone-branch-clone): two length modifiers with one conversion
    case Size::ll:
    case Size::L: return va_arg(args, long long);
    default: return va_arg(args, int);
  }
}

uint64_t fetch_unsigned(Size size, va_list& args) {
  switch (size) {
    case Size::l: return static_cast<uint32_t>(va_arg(args, unsigned long));
    // NOLINTNEXTLINE(bugprone-branch-clone): two length modifiers with one conversion
    case Size::ll:
    case Size::L: return va_arg(args, unsigned long long);
    default: return va_arg(args, unsigned int);
  }
}

// Builds the digits backwards from the end of `buf`; returns the first character.
char* integer_digits(uint64_t value, unsigned base, const char* alphabet, int precision, char* end) {
  // The loop runs at least once, so 0 gives "0" even with precision 0. Precision then adds leading
  // zeros: 7 with precision 3 gives "007". The caller's buffer must hold the longer of the digits
  // and the precision.
  char* p = end;
  do {
    *--p = alphabet[value % base];
    value /= base;
  } while (value != 0);
  while (end - p < precision) *--p = '0';
  return p;
}

bool convert_integer(Emitter& out, const Directive& d, char conv, va_list& args) {
  char buf[kNumberBuffer];
  char* end = buf + sizeof buf;
  int precision = d.precision < 0 ? 0 : d.precision;
  Piece piece;
  piece.numeric = true;
  char* p;
  if (conv == 'd' || conv == 'i') {
    int64_t v = fetch_signed(d.size, args);
    // Negating in unsigned arithmetic keeps the lowest 64-bit value defined, whose magnitude has
    // no signed form.
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    p = integer_digits(magnitude, 10, "0123456789", precision, end);
    piece.set_prefix(sign_prefix(v < 0, d));
  } else {
    uint64_t v = fetch_unsigned(d.size, args);
    if (conv == 'u') {
      p = integer_digits(v, 10, "0123456789", precision, end);
    } else if (conv == 'o') {
      p = integer_digits(v, 8, "01234567", precision, end);
      // Adds a zero only when none leads already: 8 gives "010", while 0 stays "0".
      if (d.alt && *p != '0') *--p = '0';
    } else {
      p = integer_digits(v, 16, conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF", precision, end);
      if (d.alt && v != 0) piece.set_prefix(conv == 'x' ? "0x" : "0X");
    }
  }
  piece.body = p;
  piece.body_len = static_cast<int>(end - p);
  return emit_padded(out, d, piece);
}

// ---- floating digits ----

// The digits of a value as 0.d1d2d3... x 10^exp. Positions past the generated ones read as '0'.
struct Digits {
  // For 123.45 the digits are "12345" and exp is 3; for 0.05 they are "5" and exp is -1. There is
  // no terminating NUL, len alone marks the end.
  char d[kDigitCap + 1];
  int len = 0;
  int exp = 0;
  char at(int i) const { return i >= 0 && i < len ? d[i] : '0'; }
};

// Beyond 80 integer digits the generator below would keep only the lowest ones; take the leading digits from the
// exact decimal expansion instead.
void large_digits(double v, int wanted, Digits& out) {
  char text[128];
  // The scientific form has one digit before the point, so wanted - 1 decimals make wanted digits:
  // 1.5e100 with wanted 3 is "1.50e+100", which becomes "150" with exp 101.
  auto res = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, wanted - 1);
  const char* e = static_cast<const char*>(std::memchr(text, 'e', res.ptr - text));
  out.len = 0;
  for (const char* p = text; p < e; ++p)
    if (*p != '.') out.d[out.len++] = *p;
  int exponent = 0;
  // from_chars does not accept a leading plus sign, so it is skipped here.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exponent);
  out.exp = exponent + 1;
}

// Generates m significant digits (fixed == false) or m digits after the point (fixed == true) of v >= 0, finite,
// rounded half-up on the generated digits.
void generate_digits(double v, int m, bool fixed, Digits& out) {
  if (m > kMaxSignificant) m = kMaxSignificant;
  if (v >= 1e80) {
    large_digits(v, fixed ? kDigitCap : m, out);
    return;
  }
  char* const buf = out.d;
  char* const cap = buf + kDigitCap;
  char* p = buf;
  int exp = 0;
  double ipart;
  double frac = std::modf(v, &ipart);
  if (ipart != 0) {
    char tmp[kDigitCap];
    char* q = tmp + kDigitCap;
    while (q > tmp && ipart != 0) {
      // Takes integer digits from the lowest up, each as the fraction left after dividing by ten.
      // The 0.03 keeps a fraction that came out slightly low, such as 0.6999, from being truncated
      // to the digit below.
      double r = std::modf(ipart / 10, &ipart);
      *--q = static_cast<char>('0' + static_cast<int>((r + 0.03) * 10));
      ++exp;
    }
    while (q < tmp + kDigitCap) *p++ = *q++;
  } else if (frac > 0) {
    double t;
    // Leading zeros of a pure fraction go into exp instead of the string: 0.05 becomes 0.5 with
    // exp -1. Zero itself skips this loop, which would not end for it.
    while ((t = frac * 10) < 1) {
      frac = t;
      --exp;
    }
  }
  out.exp = exp;
  int last = m + (fixed ? exp : 0);  // index of the first digit that is dropped
  // Even the first digit lies past the rounding position, so the value is zero at this precision:
  // 0.0001 with two decimals has exp -3 and last -1. With last at 0 the first digit can still
  // round up, as 0.006 does to 0.01.
  if (last < 0) {
    out.len = 0;
    return;
  }
  char* stop = buf + last;
  // Runs up to and including stop, because the digit there is needed for rounding. Integer digits
  // may already reach further, and then nothing is generated.
  while (p <= stop && p < cap) {
    double digit;
    frac = std::modf(frac * 10, &digit);
    *p++ = static_cast<char>('0' + static_cast<int>(digit));
  }
  // The rounding position is past the end of the string, so the digits are cut without rounding
  // and later positions read as '0'.
  if (stop >= cap) {
    out.len = kDigitCap - 1;
    return;
  }
  p = stop;
  *stop += 5;
  // Adding 5 pushes a digit of 5 or more past '9', and the carry moves left from there. 2.5
  // without decimals has the digits "25" and becomes "3".
  char* q = stop;
  while (*q > '9') {
    *q = '0';
    if (q > buf) {
      ++*--q;
    } else {
      *q = '1';
      ++out.exp;
      // A carry out of the first digit adds an integer digit, so fixed mode needs one more
      // position: 9.99 with one decimal goes from "999" to "100" with exp 2, which prints as
      // "10.0". A fixed count of significant digits keeps its length.
      if (fixed) {
        if (p > buf) *p = '0';
        ++p;
      }
    }
  }
  out.len = static_cast<int>(p - buf);
}

// ---- floating notations ----

class TextBuilder {
 public:
  // Appends without a bounds check; kNumberBuffer and kMaxPrecision together must leave room for
  // the longest notation.
  explicit TextBuilder(char* buf) : begin_(buf), p_(buf) {}
  void add(char c) { *p_++ = c; }
  void add_exponent(int x, int min_digits) {
    add(x < 0 ? '-' : '+');
    if (x < 0) x = -x;
    char tmp[8];
    char* t = integer_digits(static_cast<uint64_t>(x), 10, "0123456789", min_digits, tmp + sizeof tmp);
    while (t < tmp + sizeof tmp) add(*t++);
  }
  bool has(char c) const { return std::memchr(begin_, c, p_ - begin_) != nullptr; }
  char last() const { return p_ > begin_ ? p_[-1] : '\0'; }
  void drop_last() { --p_; }
  int length() const { return static_cast<int>(p_ - begin_); }

 private:
  char* begin_;
  char* p_;
};

void fixed_text(double v, int precision, bool alt, TextBuilder& t) {
  Digits dg;
  generate_digits(v, precision, true, dg);
  // With exp at 0 or below there are no integer digits, so a single '0' stands before the point.
  // The decimals then start at a negative index, which at() reads as '0'.
  if (dg.exp > 0) {
    for (int i = 0; i < dg.exp; ++i) t.add(dg.at(i));
  } else {
    t.add('0');
  }
  if (precision > 0 || alt) t.add('.');
  // Counting every decimal from the point keeps small values to `precision` decimals.
  for (int i = 0; i < precision; ++i) t.add(dg.at(dg.exp + i));
}

void exponent_text(double v, int precision, bool alt, char letter, TextBuilder& t) {
  Digits dg;
  generate_digits(v, precision + 1, false, dg);
  t.add(dg.at(0));
  if (precision > 0 || alt) t.add('.');
  for (int i = 1; i <= precision; ++i) t.add(dg.at(i));
  t.add(letter);
  // exp counts from a point before the first digit, hence the minus one: 12345 has exp 5 and
  // prints as "1.23e+04" with two decimals. Zero has exp 0 and would otherwise show e-01.
  t.add_exponent(v == 0 ? 0 : dg.exp - 1, 2);
}

void compact_text(double v, int precision, bool alt, char letter, TextBuilder& t) {
  int wanted = precision < 0 ? 6 : precision == 0 ? 1 : precision;
  if (wanted > kMaxSignificant) wanted = kMaxSignificant;
  Digits dg;
  generate_digits(v, wanted, false, dg);
  int n = dg.len < 1 ? 1 : dg.len;
  while (n > 1 && dg.at(n - 1) == '0') --n;
  int exp = dg.exp;
  // The choice depends on how many zeros would have to be filled in, not on the precision: 10000
  // has exp 5 and n 1 and stays "10000", while 100000 has exp 6 and becomes "1.e+5". On the small
  // side 0.0001 prints as ".0001" and 0.00001 as "1.e-5".
  if ((exp >= 0 && exp - n > 4) || exp < -3) {
    t.add(dg.at(0));
    t.add('.');
    for (int i = 1; i < n; ++i) t.add(dg.at(i));
    t.add(letter);
    t.add_exponent(exp - 1, 1);
  } else if (exp <= 0) {
    // No zero is written before the point, so 0.5 gives ".5"; the value zero skips the point and
    // gives "0".
    if (dg.at(0) != '0') t.add('.');
    for (int i = 0; i < -exp; ++i) t.add('0');
    for (int i = 0; i < n; ++i) t.add(dg.at(i));
  } else {
    // Positions between the last kept digit and the point are filled with zeros: 1234567 at six
    // digits is "123457" with exp 7 and prints as "1234570".
    for (int i = 0; i < n || i < exp; ++i) {
      if (i == exp) t.add('.');
      t.add(i < n ? dg.at(i) : '0');
    }
    if (n <= exp) t.add('.');
  }
  if (!alt && t.last() == '.') t.drop_last();
  if (alt && !t.has('.')) t.add('.');
}

bool convert_floating(Emitter& out, const Directive& d, char conv, va_list& args) {
  // A long double must be taken as one to keep the argument list in step, but is printed with the
  // precision of a double.
  double v = d.size == Size::L ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double);
  bool upper = conv == 'E' || conv == 'G';
  char buf[kNumberBuffer];
  Piece piece;
  piece.body = buf;
  // The comparison is false for negative zero and for NaN, so neither gets a minus sign.
  piece.set_prefix(sign_prefix(v < 0, d));
  // numeric is still false here, so "%05f" of infinity is padded with spaces and not with zeros.
  if (!std::isfinite(v)) {
    const char* word = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    std::memcpy(buf, word, 3);
    piece.body_len = 3;
    return emit_padded(out, d, piece);
  }
  piece.numeric = true;
  TextBuilder t(buf);
  double a = std::fabs(v);
  int precision = d.precision < 0 ? 6 : d.precision;
  if (conv == 'f') {
    fixed_text(a, precision, d.alt, t);
  } else if (conv == 'e' || conv == 'E') {
    exponent_text(a, precision, d.alt, conv, t);
  } else {
    compact_text(a, d.precision, d.alt, upper ? 'E' : 'e', t);
  }
  piece.body_len = t.length();
  return emit_padded(out, d, piece);
}

// ---- the rest ----

bool emit_text(Emitter& out, const Directive& d, const char* text, int len) {
  // numeric stays false, so the 0 flag has no effect on texts, characters and pointers.
  Piece piece;
  piece.body = text;
  piece.body_len = len;
  return emit_padded(out, d, piece);
}

// REQUIRES: *fmt is the character after "%p" and not the end of the format.
bool convert_pointer(Emitter& out, const Directive& d, const char*& fmt, va_list& args) {
  // The character after "%p" is consumed whatever it is. "%pp" prints the address as bare
  // lower-case hex digits; anything else prints the fixed text and takes no argument.
  if (*fmt++ != 'p') return emit_text(out, d, "bogus %p", 8);
  char buf[32];
  char* end = buf + sizeof buf;
  auto value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
  char* p = integer_digits(value, 16, "0123456789abcdef", 0, end);
  return emit_text(out, d, p, static_cast<int>(end - p));
}

void store_count(const Directive& d, int count, va_list& args) {
  // The size prefix must match the pointer passed in, since it decides how many bytes are written.
  switch (d.size) {
    case Size::h: *va_arg(args, short*) = static_cast<short>(count); break;
    // NOLINTNEXTLINE(bugprone-branch-clone): two length modifiers with one conversion
    case Size::l: *va_arg(args, long*) = count; break;
    case Size::ll:
    case Size::L: *va_arg(args, long long*) = count; break;
    default: *va_arg(args, int*) = count; break;
  }
}

int parse_number(const char*& fmt) {
  int n = 0;
  while (*fmt >= '0' && *fmt <= '9') {
    // Stops accumulating once the limit is reached, so n cannot overflow, yet goes on consuming
    // digits so that they are not taken for the conversion character. Without digits the result is
    // 0, which makes a lone "." precision 0.
    if (n < kMaxWidth) n = n * 10 + (*fmt - '0');
    ++fmt;
  }
  return n < kMaxWidth ? n : kMaxWidth;
}

// Reads flags, width, precision and size prefix; leaves `fmt` at the conversion character.
Directive parse_directive(const char*& fmt, va_list& args) {
  Directive d;
  // No flag character is a lower-case letter, so a plain "%d" or "%s" can skip the flag loop.
  if (!(*fmt >= 'a' && *fmt <= 'z')) {
    for (;; ++fmt) {
      if (*fmt == '-')
        d.left = true;
      else if (*fmt == '+')
        d.plus = true;
      else if (*fmt == ' ')
        d.space = true;
      else if (*fmt == '#')
        d.alt = true;
      else if (*fmt == '0')
        d.zero = true;
      else
        break;
    }
  }
  if (*fmt == '*') {
    ++fmt;
    // Where long is wider than int, this lets even the lowest int be negated without overflow.
    long w = va_arg(args, int);
    if (w < 0) {
      d.left = true;
      w = -w;
    }
    d.width = w < kMaxWidth ? static_cast<int>(w) : kMaxWidth;
  } else {
    d.width = parse_number(fmt);
  }
  if (*fmt == '.') {
    ++fmt;
    if (*fmt == '*') {
      ++fmt;
      int p = va_arg(args, int);
      // A negative argument counts as precision 0, not as a missing precision.
      d.precision = p < 0 ? 0 : p;
    } else {
      d.precision = parse_number(fmt);
    }
    // The conversion is not known yet, so the cap also holds for texts: "%.600s" prints at most
    // 500 characters.
    if (d.precision > kMaxPrecision) d.precision = kMaxPrecision;
  }
  // The tests stop at the first mismatch, so they do not read past the end of the format.
  if (fmt[0] == 'I' && fmt[1] == '6' && fmt[2] == '4') {
    d.size = Size::ll;
    fmt += 3;
  } else if (*fmt == 'l') {
    d.size = Size::l;
    if (*++fmt == 'l') {
      d.size = Size::ll;
      ++fmt;
    }
  } else if (*fmt == 'h') {
    d.size = Size::h;
    ++fmt;
  } else if (*fmt == 'L') {
    d.size = Size::L;
    ++fmt;
  }
  return d;
}

// Handles one directive after its "%"; answers false when the output stopped or the format ended.
bool convert(Emitter& out, const char*& fmt, va_list& args) {
  Directive d = parse_directive(fmt, args);
  char conv = *fmt;
  // A format that ends inside a directive ends the output without an error: "abc%" prints "abc"
  // and the result is 3.
  if (conv == '\0') return false;
  ++fmt;
  switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': return convert_integer(out, d, conv, args);
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': return convert_floating(out, d, conv, args);
    case 'c': {
      char c = static_cast<char>(va_arg(args, int));
      return emit_text(out, d, &c, 1);
    }
    case 's': {
      const char* s = va_arg(args, const char*);
      if (s == nullptr) return emit_text(out, d, "(null)", 6);
      // With a precision the text needs no terminating NUL, as strnlen looks at no more than that
      // many characters.
      std::size_t len = d.precision < 0 ? std::strlen(s) : strnlen(s, d.precision);
      return emit_text(out, d, s, static_cast<int>(len));
    }
    case 'n': store_count(d, out.count(), args); return true;
    case 'p':
      if (*fmt == '\0') return false;  // "%p" at the end prints nothing
      return convert_pointer(out, d, fmt, args);
    case '%': return emit_text(out, d, "%", 1);
    default: {
      // An unknown conversion is printed back without its flags, size and precision and takes no
      // argument; the width still applies, so "%5q" gives three spaces and "%q".
      char text[2] = {'%', conv};
      return emit_text(out, d, text, 2);
    }
  }
}

}  // namespace

int format_converter(format_flush_fn flush, format_sink* sink, const char* format, va_list args) {
  Emitter out(flush, sink);
  // The helpers take va_list by reference. On platforms where va_list is an array type the
  // parameter has decayed to a pointer and could not bind, but this local copy can.
  va_list ap;
  va_copy(ap, args);
  const char* fmt = format;
  while (*fmt != '\0') {
    if (*fmt != '%') {
      if (!out.put(*fmt++)) break;
      continue;
    }
    ++fmt;
    if (!convert(out, fmt, ap)) break;
  }
  va_end(ap);
  // Only a sink that refused a character gives -1; a format that ended early still gives the
  // count.
  return out.stopped() ? -1 : out.count();
}

// Grows the string to 2 and then doubles it, so appending stays cheap on average. The sink passed
// in must be the base of a _formatted_str.
template <int Tag>
int _formatted_str<Tag>::flush(format_sink* sink) {
  auto* self = static_cast<_formatted_str*>(sink);
  std::string& text = self->text;
  std::size_t used = text.size();  // the flush comes only when the string is full
  if (used > text.max_size() / 2) throw std::length_error("string_printf: text too long");
  text.resize(used == 0 ? 2 : used * 2);
  // The resize may have moved the text, so both pointers are set anew, with writing resumed after
  // the characters already there.
  self->curpos = text.data() + used;
  self->endpos = text.data() + text.size();
  return 0;
}

template struct _formatted_str<0>;

std::string string_vprintf(const char* format, va_list args) {
  _formatted_str<0> sink;
  int n = format_converter(&_formatted_str<0>::flush, &sink, format, args);
  // Cuts off the unused part left by doubling: five characters sit in a string of size 8. Taking
  // the count as length also keeps NULs written by %c.
  sink.text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  // A member of a local object is not moved by a plain return, so the move is spelled out to avoid
  // a copy.
  return std::move(sink.text);
}

std::string string_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result;
  try {
    result = string_vprintf(format, args);
  } catch (...) {
    // Growing the string can throw, and va_end must still run before the exception leaves this
    // function.
    va_end(args);
    throw;
  }
  va_end(args);
  return result;
}

namespace {
// Refuses more room, which makes the converter stop at the first character that does not fit.
int stop_flush(format_sink*) {
  return 1;
}
}  // namespace

int format_to_vbuffer(char* buffer, std::size_t n, const char* format, va_list args) {
  if (n == 0) return 0;
  // The last byte is held back for the NUL, which therefore fits even when the output is cut.
  format_sink sink{buffer, buffer + n - 1};
  int written = format_converter(&stop_flush, &sink, format, args);
  *sink.curpos = '\0';
  // Cut output answers n, not the length it would have needed: "hello" with n 4 stores "hel" and
  // returns 4, while "hel" fits exactly and returns 3.
  return written < 0 ? static_cast<int>(n) : written;
}

int format_to_buffer(char* buffer, std::size_t n, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = format_to_vbuffer(buffer, n, format, args);
  va_end(args);
  return written;
}

}  // namespace nucla
