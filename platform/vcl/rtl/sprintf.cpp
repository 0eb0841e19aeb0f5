// Sprintf: C printf conversions with the arguments checked against each conversion.
#include <cstdio>
#include <string>

#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/format.h"

namespace vcl {
namespace {

// The text is joined with + and not passed as a pattern, so percent signs in the rejected format
// are shown as they stand.
[[noreturn]] void bad(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Runs snprintf twice: once without a buffer to learn the length, then into a string of that size.
// T must be exactly the type the conversion names, because a variadic call does not convert it;
// the callers cast for this reason.
template <class T>
std::string c_format(const std::string& conversion, T value) {
  // The count excludes the terminating NUL, hence the extra byte below, which the final resize
  // drops again.
  int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
  if (n < 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), conversion.c_str(), value);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::string Sprintf(std::string_view format, std::initializer_list<TVarRec> args) {
  return SprintfArray(format, args.begin(), args.size());
}

// Walks the format once, copying plain text and rebuilding each conversion as its own small C
// format with one checked argument. Arguments are used strictly in order, and any left over at the
// end are ignored.
std::string SprintfArray(std::string_view format, const TVarRec* args, size_t count) {
  const TVarRec* arg = args;
  const TVarRec* end = args + count;
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[flags][width][.precision][length]conversion; '*' is refused rather than read from the arguments.
    std::string conversion = "%";
    ++i;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
      conversion += format[i++];
    // Counts digits so that width and precision have at most six each. A seventh digit raises the
    // count to 7 and stops the scan on that digit, so no '.' can follow to reset the count and the
    // check below still sees it.
    size_t digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && ++digits <= 6) conversion += format[i++];
    if (i < format.size() && format[i] == '.') {
      conversion += format[i++];
      digits = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9' && ++digits <= 6) conversion += format[i++];
    }
    if (digits > 6) bad(format);
    while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
    // The format ended inside a conversion, as in "50%" or "%-5".
    if (i >= format.size()) bad(format);
    char conv = format[i++];
    if (arg == end) throw EConvertError("No argument for format '" + std::string(format) + "'");
    // The length modifiers skipped above are not kept: the argument's own type decides the size,
    // and each case adds the modifier that fits its cast. "%hd" and "%ld" both become "%lld".
    const TVarRec& a = *arg++;
    bool is_int = a.VType == TVarRec::vtInteger || a.VType == TVarRec::vtInt64 || a.VType == TVarRec::vtChar;
    switch (conv) {
      case 'd':
      case 'i':
        if (!is_int) bad(format);
        out += c_format(conversion + "lld", static_cast<long long>(a.VInt));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        if (!is_int) bad(format);
        // An int shows its 32 bits, as the C conversion of an int argument would.
        unsigned long long u =
            a.VType == TVarRec::vtInt64 ? static_cast<unsigned long long>(a.VInt) : static_cast<uint32_t>(a.VInt);
        // For example, an Integer -1 with "%x" gives ffffffff, while an Int64 -1 gives sixteen f
        // digits.
        out += c_format(conversion + "ll" + conv, u);
        break;
      }
      case 'c':
        if (!is_int) bad(format);
        out += c_format(conversion + "c", static_cast<int>(a.VInt));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        // Currency is held as an integer count of ten-thousandths, so a VInt of 12500 prints as
        // 1.25 with "%.2f". Integers are refused here and not converted.
        if (a.VType == TVarRec::vtExtended)
          out += c_format(conversion + conv, a.VFloat);
        else if (a.VType == TVarRec::vtCurrency)
          out += c_format(conversion + conv, static_cast<double>(a.VInt) / 10000.0);
        else
          bad(format);
        break;
      case 's':
        if (a.VType != TVarRec::vtString) bad(format);
        out += c_format(conversion + "s", a.VString.c_str());
        break;
      case 'p':
        if (a.VType != TVarRec::vtPointer) bad(format);
        out += c_format(conversion + "p", a.VPointer);
        break;
      // '*' and 'n' end up here too, so no conversion can take its width from an argument or write
      // through a pointer.
      default: bad(format);
    }
  }
  return out;
}

}  // namespace vcl
