/*
 * Checks two formatters that take their arguments as a braced list of typed values: Format with
 * the class library's rules and Sprintf with C's. Both compare each argument's type with its
 * specifier and raise EConvertError on a mismatch or a missing argument. Format also takes
 * separators and currency layout from settings, which a caller can pass in.
 */
#include "vcl/rtl/format.h"

#include <gtest/gtest.h>

#include "vcl/rtl/exceptions.h"

namespace vcl {
namespace {

// Expected texts were produced by Free Pascal's SysUtils.Format with the same settings.
TEST(Format, MatchesReferenceTexts) {
  // The double nearest 1.005 lies just below it, yet 1.01 is expected, so rounding can't work from
  // the exact binary value.
  EXPECT_EQ(Format("%x %d %s %.2f %8.3n", {255, -3, "abc", 1.005, 1234567.0}), "FF -3 abc 1.01 1,234,567.000");
  EXPECT_EQ(Format("%.3d|%5d|%-5d|%.1s|%u|%x", {-5, 42, 42, "xyz", 7, -1}), "-005|   42|42   |x|7|FFFFFFFF");
  // Each * uses up an argument: 4 is the width for 7, then 8 and 2 are the width and precision for
  // 3.14159. Indexes count from zero, so %1:d goes back to the 7.
  EXPECT_EQ(Format("%*d|%-*.*f|%1:d", {4, 7, 8, 2, 3.14159}), "   7|3.14    |7");
  EXPECT_EQ(Format("%g|%f|%n", {1e20, 2.675, 1234.5}), "1E20|2.68|1,234.50");
  EXPECT_EQ(Format("%.3e", {123456.0}), "1.23E+005");
  EXPECT_EQ(Format("%8.2f|%-8.2f|", {3.14159, 3.14159}), "    3.14|3.14    |");
  EXPECT_EQ(Format("%10.3s|%d%%", {"abcdef", 5}), "       abc|5%");
  // A negative value that rounds to zero loses its sign, and a half rounds away from zero.
  EXPECT_EQ(Format("%.1f|%.0f|%.0n", {-0.04, -0.4, 0.5}), "0.0|0|1");
  EXPECT_EQ(Format("%p", {reinterpret_cast<const void*>(255)}), "00000000000000FF");
  EXPECT_EQ(Format("%s%s", {'c', std::string("d")}), "cd");
}

TEST(Format, Int64AndCurrencyArguments) {
  EXPECT_EQ(Format("%d", {INT64_MIN}), "-9223372036854775808");
  EXPECT_EQ(Format("%x", {int64_t{-1}}), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Format("%u", {-1}), "4294967295");
  EXPECT_EQ(Format("%m", {-1234.5}), "($1,234.50)");
  // The raw count is in ten-thousandths, so 15000 is 1.5.
  EXPECT_EQ(Format("%.1m", {Currency::FromRaw(15000)}), "$1.5");
}

TEST(Format, MismatchesRaiseConvertErrorWithTheFormatText) {
  struct Bad {
    const char* format;
    // An initializer_list only points at its values, which live as long as the table below; a row
    // copied out of this test would dangle.
    std::initializer_list<TVarRec> args;
  };
  const Bad cases[] = {
      {"%d", {"x"}},
      {"%d", {1.5}},
      {"%s", {1}},
      {"%f", {1}},
      {"%x", {true}},
      {"%d", {true}},
      {"%p", {1}},
      {"%d %d", {1}},
      {"%", {1}},
      {"%5", {1}},
      {"%z", {1}},
      {"%*d", {1.0, 2}},
      {"%3:d", {1}},
      {"%99999999d", {1}},
      // A width or precision taken from an argument has the same cap as a written one.
      {"%*d", {300000000, 1}},
      {"%.*f", {1000001, 1.5}},
      {"%-*s", {2000000, "x"}},
  };
  for (const Bad& b : cases) EXPECT_THROW(Format(b.format, b.args), EConvertError) << b.format;
  try {
    Format("value %d", {"x"});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format 'value %d' invalid or incompatible with argument");
  }
  try {
    Format("%d %d", {1});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "No argument for format '%d %d'");
  }
}

TEST(Format, UsesTheGivenSettings) {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.CurrencyString = "EUR";
  // Layout 3 puts the symbol after the amount with a space, and negative layout 8 does the same
  // behind a leading minus.
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  EXPECT_EQ(Format("%.2n|%m|%m", {1234567.891, 5.0, -5.0}, fs), "1.234.567,89|5,00 EUR|-5,00 EUR");
}

}  // namespace
}  // namespace vcl

namespace vcl {
namespace {

TEST(Sprintf, FollowsCRulesWithCheckedArguments) {
  struct Case {
    const char* format;
    std::initializer_list<TVarRec> args;
    const char* text;
  };
  const Case cases[] = {
      {"0x%x", {255}, "0xff"},
      {"%08X", {-2147024894}, "80070002"},  // an HRESULT: 32 bits, unsigned
      {"%lx", {int64_t{-1}}, "ffffffffffffffff"},
      {"%5d|%-5d|%+d", {42, 42, 7}, "   42|42   |+7"},
      {"%ld %u", {int64_t{1} << 40, -1}, "1099511627776 4294967295"},
      {"%.15G", {0.1 + 0.2}, "0.3"},
      {"%.3f %e", {2.0 / 3, 1500.0}, "0.667 1.500000e+03"},
      {"%s=%c%%", {"a", 'b'}, "a=b%"},
      {"%.2s", {"xyz"}, "xy"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sprintf(c.format, c.args), c.text) << c.format;
  for (const char* f : {"%s", "%d", "%f", "%*d", "%n", "%", "%1234567d"}) {
    // Gives %s a number and the others a string, so the type is wrong wherever one is read. For
    // "%" alone, f[1] is the terminating null.
    EXPECT_THROW(Sprintf(f, {f[1] == 's' ? TVarRec(1) : TVarRec("x")}), EConvertError) << f;
  }
  EXPECT_THROW(Sprintf("%d %d", {1}), EConvertError);
}

}  // namespace
}  // namespace vcl
