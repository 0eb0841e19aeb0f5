// Formatting tables checked against Free Pascal's SysUtils under the same settings (tests/oracles/fpc).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/fpc_oracle.h"
#include "support/oracle.h"
#include "vcl/rtl/date_time.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/format.h"

namespace vcl {
namespace {

struct Case {
  std::string kind;  // FF FS FG FE FX FN FM DT SF FC, as the oracle reads them
  std::string arg;
  double value;
  int64_t count = 0;  // FC: the Currency argument's count of ten-thousandths
};

std::string Bits(const Case& c) {
  uint64_t u;
  if (c.kind == "FC")
    std::memcpy(&u, &c.count, 8);
  else
    std::memcpy(&u, &c.value, 8);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(u));
  return buf;
}

std::string Ours(const Case& c) {
  if (c.kind == "FF") return FormatFloat(c.arg, c.value);
  if (c.kind == "FS") return FloatToStr(c.value);
  if (c.kind == "DT") return FormatDateTime(c.arg, c.value);
  if (c.kind == "FC") return Format(c.arg, {Currency::FromRaw(c.count)});
  if (c.kind == "TS") {
    try {
      const TTimeStamp ts = DateTimeToTimeStamp(c.value);
      return std::to_string(ts.Time) + " " + std::to_string(ts.Date);
    } catch (const EConvertError&) {
      return "ERR";
    }
  }
  if (c.kind == "TD") {
    try {
      const size_t comma = c.arg.find(',');
      const double d = TimeStampToDateTime({std::stoi(c.arg.substr(0, comma)), std::stoi(c.arg.substr(comma + 1))});
      return Bits({"", "", d});
    } catch (const EConvertError&) {
      return "ERR";
    }
  }
  if (c.kind == "SF") {
    double d;
    return TryStrToFloat(c.arg, d) ? FloatToStr(d) : "ERR";
  }
  int prec = std::stoi(c.arg.substr(0, c.arg.find(',')));
  int digits = std::stoi(c.arg.substr(c.arg.find(',') + 1));
  TFloatFormat f = c.kind == "FG"   ? ffGeneral
                   : c.kind == "FE" ? ffExponent
                   : c.kind == "FX" ? ffFixed
                   : c.kind == "FN" ? ffNumber
                                    : ffCurrency;
  return FloatToStrF(c.value, f, prec, digits);
}

void CompareWithOracle(const std::vector<Case>& cases) {
  std::string input;
  for (const Case& c : cases) input += c.kind + "|" + c.arg + "|" + Bits(c) + "\n";
  std::string exe = vcl_test::FpcOracle("format_oracle");
  std::istringstream out(test_support::run_oracle("'" + exe + "'", input));
  std::string expected;
  for (const Case& c : cases) {
    ASSERT_TRUE(std::getline(out, expected)) << "the oracle gave fewer lines than cases";
    EXPECT_EQ(Ours(c), expected) << c.kind << " '" << c.arg << "' " << c.value;
  }
}

TEST(FormatOracle, FloatToStrAndFloatToStrF) {
  CompareWithOracle({
      {"FS", "", 1e20},
      {"FS", "", 0.1 + 0.2},
      {"FS", "", 1.5e-10},
      {"FS", "", -0.0},
      {"FS", "", 123456789012345678.0},
      {"FS", "", 0.00001},
      {"FS", "", 0.000012345},
      {"FS", "", 1e15},
      {"FS", "", 123456789012345.0},
      {"FS", "", -1.0 / 3},
      {"FS", "", 1e-300},
      {"FS", "", 1.7976931348623157e308},
      {"FS", "", 2.5},
      {"FS", "", 100},
      {"FS", "", 4.9e-324},
      {"FG", "1,0", 0.5},
      {"FG", "2,0", 9.96},
      {"FG", "18,0", 0.1},
      {"FG", "15,3", 1e20},
      {"FE", "4,2", 1.5},
      {"FE", "4,3", -1.5e-7},
      {"FE", "3,0", 12345.678},
      {"FE", "6,4", 0},
      {"FX", "15,0", 2.5},
      {"FX", "15,2", 0.125},
      {"FX", "15,2", 2.675},
      {"FX", "15,2", 1.005},
      {"FX", "15,3", 1.0005},
      {"FX", "15,2", -0.001},
      {"FX", "15,0", -0.4},
      {"FX", "15,4", 1234.5},
      {"FN", "15,2", 1234567.891},
      {"FN", "15,0", 1234.5},
      {"FN", "15,2", -999.999},
      {"FN", "15,2", 999},
      {"FM", "15,2", -1234.5},
      {"FM", "15,0", 1234567},
      {"FM", "15,2", 0.005},
  });
}

TEST(FormatOracle, FormatFloatPatterns) {
  CompareWithOracle({
      {"FF", "0.00", 2.675},
      {"FF", "0.00", 1.005},
      {"FF", "0.00", 0.125},
      {"FF", "#,##0.00", 1234567.891},
      {"FF", "0", 1e20},
      {"FF", "#,##0", -1234},
      {"FF", "0.0##", 1.23456},
      {"FF", "0.000E-00", 0.000123},
      {"FF", "0;neg", -5},
      {"FF", "0;;zero", 0},
      {"FF", "x#0x", 5},
      {"FF", "0.0", 1234.56},
      {"FF", "#,##0;(#,##0)", -1234.4},
      {"FF", "\"$\"#,##0.00", 1234.5},
      {"FF", "00.##", 1.5},
      {"FF", "#0.0#", 12},
      {"FF", "0E+0", 1234},
      {"FF", "0.00E+00", 12345.678},
      {"FF", "0.###", 0.5},
      {"FF", "'x'0\"y\"", 3},
      {"FF", "", 3.25},
      {"FF", "#", 0},
      {"FF", "0.0", 0.05},
      {"FF", "0.0", -0.05},
      {"FF", "#,##0", 1234567},
      {"FF", "00000", 42},
      {"FF", "###,###,###,###,###,##0", 1234567890},
      {"FF", "0.000000000000000000", 0.1},
      {"FF", "0.00", 123456789012345.675},
      {"FF", "#,##0.00;;Zero", 0},
      {"FF", "#.00", 0.5},
      {"FF", "0%", 12},
      // Empty sections fall back to the first, an empty first one to the general format.
      {"FF", ";", 5},
      {"FF", ";;", 0},
      {"FF", ";", -5},
      {"FF", ";x", -5},
      {"FF", "0;", -5},
      {"FF", ";0.0", -5},
      {"FF", ";;0.0", 0},
      {"FF", "0;;", -0.0},
      // A thousands separator groups the integer digits wherever it stands, outside quotes.
      {"FF", "0.0,", 1234.5},
      {"FF", "#.#,#", 1234567.5},
      {"FF", "0.00,", -1234567.125},
      {"FF", "0.0','", 1234.5},
      {"FF", "0.0E+0,", 1234.5},
  });
}

// The view's default number and percent formats over values a pivot shows: sums, shares, halves at the last
// digit, large and tiny magnitudes.
TEST(FormatOracle, FormatFloatViewDefaults) {
  std::vector<Case> cases;
  for (const char* f : {"###,###,###,###,###,##0.00", "###,###,###,###,###,##0.00'%'"})
    for (double v : {0.0, 0.005, -0.005, 0.125, 2.675, 99.995, -99.995, 100.0, 33.333333333333336, 1e-7, 999.999,
                     -1234.5, 1234567.891, 1e15, 123456789012345.67, 4503599627370495.5, 1e18, -9.75})
      cases.push_back({"FF", f, v});
  CompareWithOracle(cases);
}

TEST(FormatOracle, FormatDateTimeTokens) {
  const double t = 45000.75 + 1.0 / 86400 * 5.25;  // 2023-03-15 18:00:05.250
  CompareWithOracle({
      {"DT", "yyyy-mm-dd hh:nn:ss.zzz", t},
      {"DT", "d/m/yy", t},
      {"DT", "dddd, mmmm d", t},
      {"DT", "ddd mmm", t},
      {"DT", "mmmm ddd", EncodeDate(2000, 1, 1)},
      {"DT", "h:n:s am/pm", t},
      {"DT", "hh:mm a/p", t},
      {"DT", "hh:mm AMPM", t},
      {"DT", "hh:mm", 0.5},
      {"DT", "c", t},
      {"DT", "c", 45000},
      {"DT", "ddddd", t},
      {"DT", "dddddd", t},
      {"DT", "t", t},
      {"DT", "tt", t},
      {"DT", "'at' hh\"h\"", t},
      {"DT", "yy", EncodeDate(1905, 6, 1)},
      {"DT", "h am/pm", EncodeTime(0, 30, 0, 0)},
      {"DT", "h am/pm", EncodeTime(12, 0, 0, 0)},
      {"DT", "yyyy-mm-dd hh:nn", -1.25},
      {"DT", "yyyy-mm-dd", EncodeDate(1600, 12, 31)},
      {"DT", "z zzz", EncodeTime(1, 2, 3, 7)},
      {"DT", "hh:nn:ss", 0.99999999999},
      // Runs longer than the longest token are that token, used up whole.
      {"DT", "sss", t},
      {"DT", "zz", t},
      {"DT", "zzzz", t},
      {"DT", "z zz", EncodeTime(1, 2, 3, 7)},
      {"DT", "hhh", t},
      {"DT", "mmmmm", t},
      {"DT", "hh:mmm", t},
      {"DT", "hh:mmmmm", t},
      {"DT", "nnn", t},
      {"DT", "yyy", t},
      {"DT", "yyyyy", t},
      {"DT", "ddddddd", t},
      {"DT", "ttt", t},
      {"DT", "ccc", t},
      {"DT", "hhh:mm", t},
      {"DT", "ss.zz", t},
  });
}

// Both directions over 1601-2100 at times of day that are no binary fractions, and around 1899-12-30 where the
// whole part turns negative.
TEST(FormatOracle, TimeStampsBothWays) {
  std::vector<Case> cases;
  int32_t time = 1;
  for (int32_t date = 584389; date <= 767376; date += 997) {  // 1601-01-01 .. 2100-12-31
    time = static_cast<int32_t>((int64_t{time} * 48271 + 12345) % MSecsPerDay);
    cases.push_back({"TD", std::to_string(time) + "," + std::to_string(date), 0});
    cases.push_back({"TS", "", TimeStampToDateTime({time, date})});
  }
  for (int32_t date : {DateDelta - 2, DateDelta - 1, DateDelta, DateDelta + 1})
    for (int32_t t : {0, 1, 21600000, 43200000, 57837000, 86399999}) {
      cases.push_back({"TD", std::to_string(t) + "," + std::to_string(date), 0});
      cases.push_back({"TS", "", TimeStampToDateTime({t, date})});
    }
  for (double v : {-1.25, -0.25, -1.75, -109205.75, 0.99999999999, -0.99999999999, 2958465.9999})
    cases.push_back({"TS", "", v});
  CompareWithOracle(cases);
  // A time outside the day or a day before 0001-01-01 is no time stamp (Free Pascal converts them regardless).
  for (TTimeStamp bad : {TTimeStamp{-1, 700000}, {86400000, 700000}, {0, 0}, {0, -5}})
    EXPECT_THROW(TimeStampToDateTime(bad), EConvertError) << bad.Time << "." << bad.Date;
}

TEST(FormatOracle, FormatOfACurrencyIsExact) {
  const int64_t max = INT64_MAX, min = INT64_MIN;
  CompareWithOracle({
      {"FC", "%m", 0, max},
      {"FC", "%f", 0, max},
      {"FC", "%n", 0, max},
      {"FC", "%.4f", 0, max},
      {"FC", "%.0m", 0, max},
      {"FC", "%.1f", 0, max},
      {"FC", "%m", 0, min},
      {"FC", "%.4f", 0, min},
      {"FC", "%.0m", 0, 25000},
      {"FC", "%.0f", 0, 35000},
      {"FC", "%.3m", 0, 12345},
      {"FC", "%.5f", 0, -15},
      {"FC", "%.3f", 0, -15},
      {"FC", "%n", 0, 1234567890123456789},
      {"FC", "%.2n", 0, -5},
  });
}

TEST(FormatOracle, StrToFloat) {
  CompareWithOracle({
      {"SF", " 1.5e3 ", 0},
      {"SF", "abc", 0},
      {"SF", "-0.25", 0},
      {"SF", "1e", 0},
      {"SF", "", 0},
      {"SF", "+7", 0},
      {"SF", ".5", 0},
      {"SF", "5.", 0},
      {"SF", "1,5", 0},
      {"SF", "1.2.3", 0},
  });
}

// Where we part from the reference on purpose.
TEST(FormatFloat, ANegativeValueThatRoundsToZeroHasNoSign) {
  // The reference prints "-0" and "-0.00" here; a rank or amount of zero shown with a sign is wrong.
  EXPECT_EQ(FormatFloat("###,###,###,###,###,##0", -0.4), "0");
  EXPECT_EQ(FormatFloat("0.00", -1e-10), "0.00");
  EXPECT_EQ(FormatFloat("0.00", -0.005), "-0.01");
  // An explicit negative section is still chosen by the sign of the value.
  EXPECT_EQ(FormatFloat("0;(0)", -0.4), "(0)");
}

TEST(FloatToStrF, MoreIntegerDigitsThanThePrecisionGoScientific) {
  // The class library's rule; the reference prints every digit here ("1234.50"), which the precision cannot
  // vouch for.
  struct Row {
    TFloatFormat format;
    int precision, digits;
    double value;
    const char* text;
  } rows[] = {
      {ffFixed, 2, 2, 1234.5, "1.2E3"},    {ffNumber, 2, 2, 1234.5, "1.2E3"},
      {ffCurrency, 2, 2, 1234.5, "1.2E3"}, {ffFixed, 3, 2, 999.5, "1E3"},
      {ffFixed, 3, 2, 999.4, "999.00"},    {ffFixed, 4, 2, 1234.5, "1235.00"},
      {ffFixed, 2, 0, -123, "-1.2E2"},     {ffFixed, 15, 2, 1e16, "1E16"},
      {ffNumber, 15, 2, 1e15, "1E15"},     {ffFixed, 15, 2, 999999999999999.0, "999999999999999.00"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FloatToStrF(r.value, r.format, r.precision, r.digits), r.text) << r.value << " " << r.precision;
  // Format shows a value too wide for fifteen digits with every digit a double holds, in fixed form still.
  EXPECT_EQ(Format("%.2f|%n|%.1f", {1e16, 1e16, 999999999999999.6}),
            "10000000000000000.00|10,000,000,000,000,000.00|999999999999999.6");
}

TEST(FormatDateTime, AMonthNameOutsideTheCalendarIsAnError) {
  // Before 0001-01-01 and after 9999-12-31 there is no month to name.
  for (double dt : {-700000.0, 3652060.0})
    for (const char* f : {"mmm", "mmmm", "d mmmm yyyy"}) EXPECT_THROW(FormatDateTime(f, dt), EConvertError) << f;
  EXPECT_EQ(FormatDateTime("mmmm", EncodeDate(9999, 12, 31)), "December");
  EXPECT_EQ(FormatDateTime("mmm", EncodeDate(1, 1, 1)), "Jan");
}

TEST(StrToFloat, RangeAndSeparators) {
  // Outside a double's range: too small reads as zero, too large is an error (the reference holds both in an
  // 80-bit extended).
  EXPECT_EQ(StrToFloat("1E-400"), 0.0);
  EXPECT_THROW(StrToFloat("1E400"), EConvertError);
  try {
    StrToFloat("12x");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12x' is not a valid floating point value");
  }
  // Stored texts use '.', whatever the settings say; a ',' setting is accepted as well.
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("1,5", fs), 1.5);
  EXPECT_EQ(StrToFloat("1.5", fs), 1.5);
  EXPECT_EQ(FloatToStr(1.5, fs), "1,5");
}

}  // namespace
}  // namespace vcl
