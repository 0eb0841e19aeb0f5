#include "vcl/rtl/date_time.h"

#include <gtest/gtest.h>

#include "vcl/rtl/exceptions.h"

namespace vcl {
namespace {

TEST(Dates, EncodeDecodeAgainstReferenceDayNumbers) {
  // Day numbers and weekdays from Python's datetime (toordinal() - 693594; isoweekday() % 7 + 1).
  struct Case {
    int y, m, d;
    double serial;
    int dow;
  };
  const Case cases[] = {
      {1, 1, 1, -693593, 2}, {1600, 12, 31, -109206, 1}, {1899, 12, 30, 0, 7},     {1900, 2, 28, 60, 4},
      {1900, 3, 1, 61, 5},   {2000, 2, 29, 36585, 3},    {2024, 12, 31, 45657, 3}, {9999, 12, 31, 2958465, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y;
    int y, m, d;
    // 18:00 that day: before 1899-12-30 the fraction is subtracted, the time still counting from midnight.
    DecodeDate(c.serial < 0 ? c.serial - 0.75 : c.serial + 0.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.y;
    EXPECT_EQ(DayOfWeek(c.serial), c.dow) << c.y;
  }
}

TEST(Dates, TimesRoundToTheMillisecondAndNegativeDatesCountForward) {
  int h, n, s, ms;
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
  // -1.25 is 1899-12-29 at 06:00: the whole part counts days back, the fraction still runs forward.
  int y, m, d;
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 6);
  // A hair before midnight is the next day's midnight once rounded.
  DecodeDate(0.99999999999, y, m, d);
  DecodeTime(0.99999999999, h, n, s, ms);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(h + n + s + ms, 0);
}

TEST(Dates, BadArgumentsRaise) {
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 0, 0, 1000), EConvertError);
  try {
    EncodeDate(2023, 2, 29);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  EXPECT_THROW(FormatDateTime("yyyy", 1e300), EConvertError);
}

TEST(Dates, DateTimeToStrLeavesOutMidnight) {
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 7, 4)), "7/4/2024");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 7, 4) + EncodeTime(13, 5, 0, 0)), "7/4/2024 13:05:00");
  EXPECT_EQ(TimeToStr(EncodeTime(9, 8, 7, 0)), "09:08:07");
  TFormatSettings fs;
  fs.ShortDateFormat = "dd.mm.yyyy";
  fs.DateSeparator = '.';
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 7, 4), fs), "04.07.2024");
  EXPECT_LT(Date(), Now() + 1);
}

}  // namespace
}  // namespace vcl
