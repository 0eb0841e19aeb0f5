/*
 * Runs nucla's printf-style formatter through its three entry points: string_printf returns a
 * string, format_to_buffer fills a fixed buffer, and format_converter writes through a flush
 * callback. Tables pair expected text with the formatted result. Where the rules match C, snprintf
 * supplies the expected text, and for the compact %G notation csv_oracle rebuilds it from C's
 * digits. Some rows pin output that differs from C on purpose of the format's own rules, so a
 * change towards C's behaviour fails here.
 */
#include "nucla/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Several cases below exercise formats that the compiler's printf checker rightly distrusts.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"

namespace {

using nucla::format_to_buffer;
using nucla::string_printf;

// One table row. Both texts are built while the table is set up, so the whole table is formatted
// before check() compares the first row.
struct Case {
  std::string expected;
  std::string actual;
  int line;
};
// This has to be a macro: __LINE__ then gives the row in the table, which a function would replace
// with its own line.
#define CASE(expected, ...)                                     \
  Case {                                                        \
    std::string(expected), string_printf(__VA_ARGS__), __LINE__ \
  }

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << "case at line " << c.line;
}

TEST(StringPrintf, IntegerConversionsAndPadding) {
  // A negative "*" width means left alignment by its absolute value, so -5 and 42 give "42" and
  // three spaces. A 0x prefix counts towards the width: "%#06x" of 255 is 2 + 4 characters.
  check({
      CASE("  -42", "%5d", -42),
      CASE("-42  ", "%-5d", -42),
      CASE("-0042", "%05d", -42),
      CASE("007", "%.3d", 7),
      CASE("ff", "%x", 255),
      CASE("FF", "%X", 255),
      CASE("010", "%#o", 8),
      CASE("0", "%#o", 0),
      CASE("0", "%#x", 0),
      CASE("0XFF", "%#X", 255),
      CASE("-2147483648", "%d", INT_MIN),
      CASE("4294967295", "%u", -1),
      CASE("+5|5", "%+d|%d", 5, 5),
      CASE(" 5", "% d", 5),
      CASE("42   |", "%*d|", -5, 42),
      CASE("   42", "%*d", 5, 42),
      CASE("0", "%.0d", 0),
      // Kept where they differ from C: zeros still pad with a precision; "h" does not narrow.
      CASE("00000007", "%08.3d", 7),
      CASE("70000", "%hd", 70000),
      // "-" wins over "0", and a 0x prefix comes before the padding zeros.
      CASE("42   ", "%-05d", 42),
      CASE("0x00ff", "%#06x", 255),
      CASE("-0042", "%0*d", 5, -42),
  });
}

TEST(StringPrintf, SizePrefixesReadTheArgumentTheCallerPassed) {
  // The prefix decides how much of the argument counts. "%ld" takes the low 32 bits, so
  // 0x100000005 gives 5 and 0xFFFFFFFF gives -1, while "%lld" and "%I64d" take all 64.
  check({
      CASE("5", "%ld", 0x100000005L),
      CASE("-1", "%ld", 0xFFFFFFFFL),
      CASE("1099511627776", "%lld", 1LL << 40),
      CASE("-1099511627776", "%I64d", -(1LL << 40)),
      CASE("18446744073709551615", "%llu", ~0ULL),
      CASE("10000000000", "%I64x", 0x10000000000ULL),
      CASE("2.5", "%Lg", 2.5L),
      CASE("7 8", "%d %d", 7, 8),
  });
}

TEST(StringPrintf, TextsCharactersPointersAndOddities) {
  void* ptr = reinterpret_cast<void*>(uintptr_t{0x1234abcd});
  // "%p" looks at one more letter: "%pp" prints the pointer as bare hex digits, while the x in
  // "%px" is swallowed and "bogus %p" appears instead. An unknown letter is printed with its
  // percent sign and padded to the width. A directive cut off by the end of the format prints
  // nothing.
  check({
      CASE("ab", "%.2s", "abc"), CASE("(null)", "%s", static_cast<const char*>(nullptr)),
      CASE("(null)", "%.2s", static_cast<const char*>(nullptr)), CASE("   ab|ab   ", "%5.2s|%-5.2s", "abc", "abc"),
      CASE(std::string("a\0b", 3), "a%cb", 0), CASE("  x", "%03c", 'x'),  // characters never take zero padding
      CASE("1234abcd", "%pp", ptr), CASE("<bogus %p>", "<%px>"), CASE("ab", "ab%p"), CASE("    %", "%5%"),
      CASE("%k", "%k"), CASE("   %k", "%5k"), CASE("ab", "ab%"), CASE("ab", "ab%-08.3"), CASE("ab", "ab%l"),
      CASE("3", "%.*f", -1, 2.5),  // a negative "*" precision counts as 0
  });
}

TEST(StringPrintf, CountDirectiveStoresCharactersSoFar) {
  int n = -1;
  long ln = -1;
  // "%n" stores 3 after "abc"; "%ln" also counts the padding of the number, 3 + 5 = 8.
  std::string s = string_printf("abc%n%5d%ln", &n, 1, &ln);
  EXPECT_EQ(s, "abc    1");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(ln, 8);
}

TEST(StringPrintf, CompactNotation) {
  // The style depends on how many zeros must be filled in after the kept digits, not on the
  // precision as in C. Four still print plainly (10000), five switch to an exponent (100000 gives
  // 1.E+5), and 1234567 cut to six digits needs one and gives 1234570. On the small side .0001
  // stays plain and .00001 becomes 1.E-5. The zero before the point is dropped, but an exponent
  // form keeps its point even with a single digit.
  check({
      // The CSV writer's format.
      CASE(";.5", "%c%.15G", ';', 0.5),
      CASE(";1.E+5", "%c%.15G", ';', 100000.0),
      CASE(";123.456", "%c%.15G", ';', 123.456),
      CASE(";0", "%c%.15G", ';', 0.0),
      CASE(";-.25", "%c%.15G", ';', -0.25),
      CASE(";.0001", "%c%.15G", ';', 0.0001),
      CASE(";1.E-5", "%c%.15G", ';', 0.00001),
      CASE("1.E+15", "%.15G", 1e15),
      CASE("123456789012346000", "%.15G", 1.2345678901234568e17),
      CASE("100000000000001", "%.15G", 100000000000000.5),  // half-up on the generated digits
      CASE(".1", "%.15G", 0.1),
      CASE("1234.5", "%.15G", 1234.5),
      CASE("10000", "%.15G", 10000.0),
      // Default precision and the style rule by magnitude.
      CASE("1234570", "%g", 1234567.0),
      CASE("1.e+5", "%g", 100000.0),
      CASE("1.23456e+10", "%g", 12345600000.0),
      CASE(".001", "%g", 0.001),
      CASE(".0001", "%g", 0.0001),
      CASE("1.e-5", "%g", 0.00001),
      CASE("1.5e-7", "%g", 1.5e-7),
      CASE("1.e+100", "%g", 1e100),
      CASE("3", "%.0g", 2.5),
      CASE("0", "%g", -0.0),
      // "#" keeps or adds the point but never the trailing zeros.
      CASE("10000.", "%#g", 10000.0),
      CASE("1.5", "%#g", 1.5),
      CASE("0.", "%#g", 0.0),
      CASE("+1.5| 1.5", "%+g|% g", 1.5, 1.5),
      CASE("    .5|-.5   |-000.5", "%6g|%-6g|%06g", 0.5, -0.5, -0.5),
  });
}

TEST(StringPrintf, FixedAndExponentNotation) {
  // Halves round up on the decimal digits, where C usually rounds an exact tie to even: 2.5 gives
  // 3, not 2, and 0.125 gives 0.13. Rounding 9.5 carries into a new leading digit.
  check({
      CASE("3", "%.0f", 2.5),
      CASE("0.13", "%.2f", 0.125),
      CASE("10", "%.0f", 9.5),
      CASE("3.", "%#.0f", 2.5),
      CASE("0.00", "%.2f", 0.0001),  // never more decimals than asked
      CASE("0.01", "%.2f", 0.009),
      CASE("-1.500000", "%f", -1.5),
      CASE("-0001.50", "%08.2f", -1.5),
      CASE("1.234568e+04", "%e", 12345.678),
      CASE("1.000000E-10", "%E", 1e-10),
      CASE("0.000000e+00", "%e", 0.0),
      CASE("2e+00", "%.0e", 2.0),
      CASE("1.e+300", "%#.0e", 1e300),
      CASE("9.99999999999999E-301", "%.15G", 1e-300),
  });
}

TEST(StringPrintf, NonFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The case of the word follows the conversion letter. The precision has no effect, while width
  // and "+" still apply.
  check({
      CASE("inf", "%f", inf),
      CASE("-INF", "%G", -inf),
      CASE("nan", "%g", nan),
      CASE("NAN", "%E", nan),
      CASE("  inf", "%05.1f", inf),  // no zeros in front of a word
      CASE("+inf", "%+e", inf),
  });
}

TEST(StringPrintf, HugeValuesKeepTheirLeadingDigits) {
  EXPECT_EQ(string_printf("%.15G", 1e100), "1.E+100");
  EXPECT_EQ(string_printf("%.15G", std::numeric_limits<double>::max()), "1.79769313486232E+308");
  EXPECT_EQ(string_printf("%.15G", -1.2345e80), "-1.2345E+80");
  EXPECT_EQ(string_printf("%.3e", 1.5e200), "1.500e+200");
  std::string f = string_printf("%.2f", 1e100);
  // 1e100 has 101 digits before the point, and ".00" makes 104. The nearest double lies slightly
  // above the power of ten, which shows in the 159 that ends the first 20 digits.
  ASSERT_EQ(f.size(), 104u);
  EXPECT_EQ(f.substr(0, 20), "10000000000000000159");
  EXPECT_EQ(f.substr(101), ".00");
  // Just below the threshold the generator's own digits still hold.
  EXPECT_EQ(string_printf("%.6G", 9.87654e79), "9.87654E+79");
}

TEST(StringPrintf, LongOutputGrowsThroughSeveralDoublings) {
  std::string big(5000, 'x');
  std::string s = string_printf("[%s|%-3000d|%.400f]", big.c_str(), 7, 0.5);
  // The sum follows the format: "[", 5000 letters, "|", a field of 3000, "|", "0." with 400
  // decimals, "]". The 7 therefore stands at 5002 and the fraction starts at 8003.
  ASSERT_EQ(s.size(), 1 + 5000 + 1 + 3000 + 1 + 402 + 1);
  EXPECT_EQ(s.substr(0, 3), "[xx");
  EXPECT_EQ(s.substr(5002, 2), "7 ");
  EXPECT_EQ(s.substr(8003, 5), "0.500");
  EXPECT_EQ(s.back(), ']');
  EXPECT_EQ(string_printf("%s", ""), "");
  EXPECT_EQ(string_printf("%5000d", 1).size(), 5000u);
}

// Where the rules agree with C, the C library is the oracle.
TEST(StringPrintf, AgreesWithCOnCommonIntegerAndTextForms) {
  // Forms where the formatter departs from C, such as "0" together with a precision or the "h"
  // prefix, must stay out of this list.
  const char* formats[] = {"%d",   "%5d", "%-7d|", "%05d", "%+d",   "% d", "%.3d", "%+8.4d",  "%i",   "%u",
                           "%10u", "%x",  "%X",    "%#x",  "%#10X", "%o",  "%#o",  "%-#12o|", "%8.3x"};
  const int values[] = {0, 1, -1, 7, 42, -42, 255, 4096, 100000, INT_MAX, INT_MIN, -123456789};
  for (const char* f : formats)
    for (int v : values) {
      char expected[64];
      std::snprintf(expected, sizeof expected, f, v);
      EXPECT_EQ(string_printf(f, v), expected) << f << " " << v;
    }
  const char* text_formats[] = {"%s", "%10s|", "%-10s|", "%.2s", "%10.3s|", "%c", "%3c|", "%-3c|"};
  for (const char* f : text_formats) {
    char expected[64];
    // The argument must match the conversion, since a text passed for "%c" would be undefined
    // behaviour; the letter c in the format picks the call.
    if (std::strchr(f, 'c')) {
      std::snprintf(expected, sizeof expected, f, 'q');
      EXPECT_EQ(string_printf(f, 'q'), expected) << f;
    } else {
      std::snprintf(expected, sizeof expected, f, "hello");
      EXPECT_EQ(string_printf(f, "hello"), expected) << f;
    }
  }
}

// The CSV notation applied to correctly rounded digits from the C library: on everyday values (prices and sums of
// prices) the engine's own digits must agree with them.
std::string csv_oracle(double v) {
  char e[64];
  // One digit before the point and 14 after it make the 15 significant digits that "%.15G" keeps.
  std::snprintf(e, sizeof e, "%.14e", v);
  std::string text(e);
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  std::string digits = text.substr(0, 1) + text.substr(2, 14);
  // exp is the number of digits before the decimal point, one more than the printed exponent.
  // 123.456 prints as e+02, so exp is 3; its digits are 123456, and the last branch puts the point
  // after the third.
  int exp = std::stoi(text.substr(text.find('e') + 1)) + 1;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Leaving before the sign is added makes -0.0 come out as 0 too.
  if (v == 0) return "0";
  int n = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  // exp - n is the number of zeros to fill in. 12345600000 has exp 11 and six digits, so five
  // zeros, and becomes 1.23456E+10.
  if ((exp >= 0 && exp - n > 4) || exp < -3) {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "E" + (exp - 1 < 0 ? "-" : "+") +
           std::to_string(std::abs(exp - 1));
  } else if (exp <= 0) {
    // For 0.05 the printed exponent is -2 and exp is -1, so one zero goes between the point and
    // the 5.
    out += "." + std::string(-exp, '0') + digits;
  } else if (n <= exp) {
    out += digits + std::string(exp - n, '0');
  } else {
    out += digits.substr(0, exp) + "." + digits.substr(exp);
  }
  return out;
}

TEST(StringPrintf, CsvNotationMatchesCorrectlyRoundedDigitsOnPrices) {
  std::mt19937_64 rng(20240601);
  std::uniform_int_distribution<int64_t> cents(-100000000, 100000000);
  std::uniform_real_distribution<double> uniform(0, 1e6);
  int mismatches = 0;
  // The limit is tested once per round of three values, so a run can report up to seven
  // mismatches: four before its last round and three in it.
  for (int i = 0; i < 30000 && mismatches < 5; ++i) {
    double price = static_cast<double>(cents(rng)) / 100;
    // Most cent amounts have no exact binary form, so ten of them added up gather an error that
    // must vanish when rounded to 15 digits.
    double sum = 0;
    for (int k = 0; k < 10; ++k) sum += static_cast<double>(cents(rng)) / 100;
    for (double v : {price, sum, uniform(rng)}) {
      std::string got = string_printf("%.15G", v);
      if (got != csv_oracle(v)) {
        ++mismatches;
        ADD_FAILURE() << std::hexfloat << v << ": " << got << " vs " << csv_oracle(v);
      }
    }
  }
}

TEST(FormatToBuffer, TruncatesAndAlwaysTerminates) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(format_to_buffer(buf, 0, "abc"), 0);
  EXPECT_EQ(buf[0], '#');

  // A result equal to the buffer size means the text was cut. A complete text returns its length,
  // which is at most size - 1.
  EXPECT_EQ(format_to_buffer(buf, 4, "%s", "abcdef"), 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], '#');

  EXPECT_EQ(format_to_buffer(buf, 4, "abc"), 3);  // an exact fit is not a truncation
  EXPECT_STREQ(buf, "abc");

  EXPECT_EQ(format_to_buffer(buf, 1, "%d", 12), 1);
  EXPECT_STREQ(buf, "");

  EXPECT_EQ(format_to_buffer(buf, sizeof buf, "%c%.15G", ',', 0.5), 3);
  EXPECT_STREQ(buf, ",.5");
}

TEST(FormatConverter, StopsWhenTheFlushSaysSo) {
  // A sink that takes 3 characters per flush and refuses the third flush.
  struct Chunked : nucla::format_sink {
    char store[16] = {};
    int flushes = 0;
  } sink;
  // Equal pointers mean no room, so the first character already calls the flush.
  sink.curpos = sink.endpos = sink.store;
  auto flush = [](nucla::format_sink* s) {
    auto* c = static_cast<Chunked*>(s);
    // A nonzero result makes the converter stop and return -1.
    if (++c->flushes > 2) return 1;
    // Opens room for three more characters. Two granted flushes allow six, well within the 16 of
    // store.
    c->endpos = c->curpos + 3;
    return 0;
  };
  auto run = [&](const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = nucla::format_converter(flush, &sink, format, args);
    va_end(args);
    return n;
  };
  // Five characters need two flushes, three and then two; the third is not asked for.
  EXPECT_EQ(run("%d", 12345), 5);
  EXPECT_EQ(sink.flushes, 2);
  EXPECT_EQ(std::string(sink.store, 5), "12345");
  sink.curpos = sink.endpos = sink.store;
  sink.flushes = 0;
  // The seventh character needs the refused flush. The six written before it remain in store.
  EXPECT_EQ(run("%s", "abcdefg"), -1);
  EXPECT_EQ(std::string(sink.store, 6), "abcdef");
}

}  // namespace
