#include "nucla/calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using nucla::date_record;

TEST(Calendar, KnownDays) {
  // The first four are fixed points of the day count; the rest come from Python's datetime
  // (date(1601, 1, 1) + timedelta(n - 1)).
  const struct {
    int32_t day;
    int year, month, mday;
  } cases[] = {
      {1, 1601, 1, 1},       {365, 1601, 12, 31},   {1155, 1604, 2, 29},    {145732, 2000, 1, 1},
      {2, 1601, 1, 2},       {59, 1601, 2, 28},     {60, 1601, 3, 1},       {366, 1602, 1, 1},
      {36525, 1701, 1, 1},   {109574, 1901, 1, 2},  {146097, 2000, 12, 31}, {146098, 2001, 1, 1},
      {152000, 2017, 2, 28}, {2958465, 9701, 1, 1}, {3000000, 9814, 9, 21},
  };
  for (const auto& c : cases) {
    date_record d{};
    nucla::daynum_to_date(c.day, d);
    EXPECT_EQ(d.year, c.year) << c.day;
    EXPECT_EQ(d.month, c.month) << c.day;
    EXPECT_EQ(d.day, c.mday) << c.day;
    date_record back{static_cast<uint8_t>(c.mday), static_cast<uint8_t>(c.month), static_cast<uint16_t>(c.year)};
    EXPECT_EQ(nucla::date_to_daynum(back), c.day);
  }
}

// Every day number from `first` to `last` against the standard library's calendar, both ways.
void expect_days_match_chrono(int32_t first, int32_t last) {
  using namespace std::chrono;
  const sys_days origin = sys_days(year{1601} / January / 1) - days{1};
  for (int32_t n = first; n <= last; ++n) {
    year_month_day ymd(origin + days{n});
    date_record d{};
    nucla::daynum_to_date(n, d);
    if (d.year != static_cast<int>(ymd.year()) || d.month != static_cast<unsigned>(ymd.month()) ||
        d.day != static_cast<unsigned>(ymd.day())) {
      FAIL() << "day " << n << " gave " << d.year << "-" << int(d.month) << "-" << int(d.day);
    }
    if (nucla::date_to_daynum(d) != n) FAIL() << "round trip of day " << n;
  }
}

TEST(Calendar, AgreesWithChronoOverEightThousandYears) {
  expect_days_match_chrono(1, 3000000);
}

TEST(Calendar, OutOfRangeFieldsStayArithmetic) {
  // A month past 12 carries into the year instead of reading outside the month table.
  EXPECT_EQ(nucla::date_to_daynum({1, 13, 2004}), nucla::date_to_daynum({1, 1, 2005}));
  EXPECT_EQ(nucla::date_to_daynum({15, 99, 2004}), nucla::date_to_daynum({15, 3, 2012}));
  EXPECT_EQ(nucla::date_to_daynum({1, 0, 2004}), nucla::date_to_daynum({1, 12, 2003}));
  EXPECT_EQ(nucla::date_to_daynum({31, 2, 2001}), nucla::date_to_daynum({3, 3, 2001}));
}

// Dates before 1601 read from a text or a dataset must come back as they went in.
TEST(Calendar, DaysBeforeTheOriginContinueTheCalendarBackwards) {
  using namespace std::chrono;
  const sys_days origin = sys_days(year{1601} / January / 1) - days{1};
  expect_days_match_chrono(-static_cast<int32_t>((origin - sys_days(year{0} / January / 1)).count()), 1);
  date_record d{};
  EXPECT_EQ(nucla::pack_date(nucla::daynum_to_date(0, d)), nucla::pack_date({31, 12, 1600}));
  EXPECT_EQ(nucla::pack_date(nucla::daynum_to_date(-1, d)), nucla::pack_date({30, 12, 1600}));
  EXPECT_EQ(nucla::date_to_daynum({1, 1, 1600}), -365);
}

TEST(Calendar, PackedFormHasDayLowMonthNextYearHigh) {
  date_record d{29, 2, 1604};
  EXPECT_EQ(nucla::pack_date(d), 0x0644021Du);
  date_record u = nucla::unpack_date(0x07D00C1Fu);
  EXPECT_EQ(u.day, 31);
  EXPECT_EQ(u.month, 12);
  EXPECT_EQ(u.year, 2000);
}

}  // namespace
