/*
 * Expands a format string by copying literal text and replacing each '%' specification with one
 * converted argument. A single cursor moves through the format and another through the arguments;
 * an index prefix moves the second one, and later specifications go on from there. Width,
 * precision and value are taken in that order, and the conversion checks the argument's tag before
 * reading it. Number layout is left to the float and currency routines, while padding is applied
 * here last. Bad formats and missing arguments end in EConvertError, with no partial text
 * returned.
 */
#include "vcl/rtl/format.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/strings.h"

namespace vcl {
namespace {

[[noreturn]] void invalid(std::string_view format) {
  // The text is joined by hand and passed as a finished message, so '%' signs in the quoted format
  // are not interpreted again.
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

[[noreturn]] void missing(std::string_view format) {
  throw EConvertError("No argument for format '" + std::string(format) + "'");
}

class Formatter {
 public:
  Formatter(std::string_view fmt, const TVarRec* args, size_t count, const TFormatSettings& fs)
      : fmt_(fmt), args_(args), count_(count), fs_(fs) {}

  std::string run() {
    std::string out;
    size_t i = 0;
    while (i < fmt_.size()) {
      size_t pct = fmt_.find('%', i);
      if (pct == std::string_view::npos) {
        out.append(fmt_.substr(i));
        break;
      }
      out.append(fmt_.substr(i, pct - i));
      i = pct + 1;
      if (i < fmt_.size() && fmt_[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      out += conversion(i);
    }
    return out;
  }

 private:
  const TVarRec& next_arg() {
    if (arg_ >= count_) missing(fmt_);
    return args_[arg_++];
  }

  // A number, or '*' taking it from the next integer argument; -1 when absent.
  int number(size_t& i) {
    if (i < fmt_.size() && fmt_[i] == '*') {
      ++i;
      const TVarRec& a = next_arg();
      // Only vtInteger is accepted here, not vtInt64. A negative value passes and acts as no
      // width, or as precision 0.
      if (a.VType != TVarRec::vtInteger || a.VInt > 1000000) invalid(fmt_);  // the cap of a written width
      return static_cast<int>(a.VInt);
    }
    if (i >= fmt_.size() || fmt_[i] < '0' || fmt_[i] > '9') return -1;
    int64_t v = 0;
    while (i < fmt_.size() && fmt_[i] >= '0' && fmt_[i] <= '9') {
      v = v * 10 + (fmt_[i++] - '0');
      // Checking inside the loop also keeps v from overflowing on a long run of digits.
      if (v > 1000000) invalid(fmt_);  // widths beyond this only ever come from broken formats
    }
    return static_cast<int>(v);
  }

  std::string conversion(size_t& i) {
    bool left = false;
    // The first number may be an index or a width, and only a following ':' tells: "%10s" is a
    // width, "%1:-8s" picks argument 1 and then reads '-' and 8.
    int n = number(i);
    if (i < fmt_.size() && fmt_[i] == ':') {
      ++i;
      if (n < 0 || static_cast<size_t>(n) >= count_) missing(fmt_);
      arg_ = static_cast<size_t>(n);
      n = -1;
    }
    if (n < 0) {
      if (i < fmt_.size() && fmt_[i] == '-') {
        left = true;
        ++i;
      }
      n = number(i);
    }
    int width = n;
    int prec = -1;
    if (i < fmt_.size() && fmt_[i] == '.') {
      ++i;
      prec = number(i);
      // A point without a number means precision 0, so "%.s" gives an empty string.
      if (prec < 0) prec = 0;
    }
    if (i >= fmt_.size()) invalid(fmt_);
    // Setting bit 0x20 folds letters to lower case, so 'D' and 'd' are the same type.
    char type = static_cast<char>(fmt_[i++] | 0x20);
    std::string text = convert(type, prec, next_arg());
    // Width is a minimum counted in bytes; longer text is never cut.
    if (width > 0 && static_cast<int>(text.size()) < width) {
      std::string pad(width - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    return text;
  }

  static bool is_int(const TVarRec& a) { return a.VType == TVarRec::vtInteger || a.VType == TVarRec::vtInt64; }

  // Integers are refused rather than converted, so "%f" needs a floating-point or currency
  // argument.
  double float_of(const TVarRec& a) const {
    if (a.VType == TVarRec::vtExtended) return a.VFloat;
    if (a.VType == TVarRec::vtCurrency) return static_cast<double>(a.VInt) / 10000.0;
    invalid(fmt_);
  }

  std::string convert(char type, int prec, const TVarRec& a) const {
    switch (type) {
      case 'd':
      case 'u': {
        if (!is_int(a)) invalid(fmt_);
        int64_t v = a.VInt;
        // 'u' shows the bits of the argument unsigned, at the argument's width.
        std::string digits = type == 'u' ? (a.VType == TVarRec::vtInteger ? std::to_string(static_cast<uint32_t>(v))
                                                                          : std::to_string(static_cast<uint64_t>(v)))
                                         : std::to_string(v < 0 ? 0 - static_cast<uint64_t>(v) : v);
        bool neg = type == 'd' && v < 0;
        // Zeros go in before the sign, so "%.5d" of -42 gives "-00042".
        if (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(0, prec - digits.size(), '0');
        return neg ? "-" + digits : digits;
      }
      case 'x': {
        if (!is_int(a)) invalid(fmt_);
        // Narrowing first keeps a negative 32-bit argument at its own width: -1 becomes
        // 0xFFFFFFFF, without sign bits above it.
        uint64_t v = a.VType == TVarRec::vtInteger ? static_cast<uint32_t>(a.VInt) : static_cast<uint64_t>(a.VInt);
        return IntToHex(static_cast<int64_t>(v), prec);
      }
      // Precision counts significant digits, unlike C: "%.3e" of 1234.5 gives "1.23E+003".
      case 'e': return FloatToStrF(float_of(a), ffExponent, prec < 0 ? 15 : prec, 3, fs_);
      case 'f':
      case 'n':
      case 'm': {
        TFloatFormat f = type == 'f' ? ffFixed : type == 'n' ? ffNumber : ffCurrency;
        int digits = prec >= 0 ? prec : type == 'm' ? fs_.CurrencyDecimals : 2;
        // Currency goes through its raw count, so halves round on the exact decimal value.
        if (a.VType == TVarRec::vtCurrency) return CurrToStrF(Currency::FromRaw(a.VInt), f, digits, fs_);
        // Fifteen digits, as the reference texts round; a value whose integer part needs more is shown whole,
        // with every digit a double holds, rather than in scientific form.
        double v = float_of(a);
        // From this limit on, rounding to 15 digits would give a sixteenth integer digit. With 17
        // digits, values whose integer part needs more, such as 1E17, still come out in scientific
        // form.
        return FloatToStrF(v, f, std::fabs(v) < 999999999999999.5 ? 15 : 17, digits, fs_);
      }
      case 'g': return FloatToStrF(float_of(a), ffGeneral, prec < 0 ? 15 : prec, 3, fs_);
      case 'p': {
        if (a.VType != TVarRec::vtPointer) invalid(fmt_);
        return IntToHex(static_cast<int64_t>(reinterpret_cast<uintptr_t>(a.VPointer)), 2 * sizeof(void*));
      }
      case 's': {
        std::string s;
        if (a.VType == TVarRec::vtString)
          s = a.VString;
        else if (a.VType == TVarRec::vtChar)
          s = std::string(1, static_cast<char>(a.VInt));
        else
          invalid(fmt_);
        // For strings, precision is a maximum length in bytes: "%.3s" of "abcdef" gives "abc".
        if (prec >= 0 && static_cast<size_t>(prec) < s.size()) s.resize(prec);
        return s;
      }
      default: invalid(fmt_);
    }
  }

  // The format, arguments and settings are borrowed, not copied, so they must outlive the call to
  // run().
  std::string_view fmt_;
  const TVarRec* args_;
  size_t count_;
  size_t arg_ = 0;
  const TFormatSettings& fs_;
};

}  // namespace

std::string FormatArray(std::string_view format, const TVarRec* args, size_t count, const TFormatSettings& settings) {
  return Formatter(format, args, count, settings).run();
}

std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
  return FormatArray(format, args.begin(), args.size(), settings);
}

std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
  return Format(format, args, FormatSettings);
}

}  // namespace vcl
