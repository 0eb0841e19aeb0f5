#include "nucla/calendar.h"

namespace nucla {

namespace {

// Days of a common year before each month; entry 0 is never used.
constexpr int32_t kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr int32_t kDaysPer400Years = 146097;

// `offset` counts years from 1600, which is itself a 400-year boundary.
bool is_leap(int32_t offset) {
  return offset % 4 == 0 && (offset % 100 != 0 || offset % 400 == 0);
}

// Division rounding toward minus infinity: years and days before 1601 count backwards from the origin, and
// truncation would put them in the wrong leap cycle.
int32_t floor_div(int32_t a, int32_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

int32_t date_to_daynum(const date_record& date) {
  int32_t year = date.year;
  int32_t month = date.month;
  // The month table has twelve entries: months outside 1..12 (a text such as "2004-13-01") carry into the year
  // instead of reading past it.
  if (month < 1 || month > 12) {
    int32_t zero_based = month - 1;
    int32_t carry = zero_based >= 0 ? zero_based / 12 : -1;
    year += carry;
    month = zero_based - carry * 12 + 1;
  }
  int32_t y = year - 1601;
  int32_t days = y * 365 + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) + kDaysBefore[month] + date.day;
  if (is_leap(year - 1600) && month > 2) ++days;
  return days;
}

date_record& daynum_to_date(int32_t a, date_record& date) {
  // The cycle arithmetic below holds for day numbers from 1 on; earlier days are moved forward by whole
  // 400-year cycles, which repeat the calendar exactly, and the year is moved back afterwards.
  int32_t shifted_cycles = 0;
  if (a < 1) {
    shifted_cycles = (1 - a + kDaysPer400Years - 1) / kDaysPer400Years;
    a += shifted_cycles * kDaysPer400Years;
  }
  int32_t cycles = a / kDaysPer400Years;
  int32_t rest = a % kDaysPer400Years;
  int32_t centuries = rest / 36524;
  rest %= 36524;
  int32_t quads = rest / 1461;
  rest %= 1461;
  int32_t years = rest / 365;
  int32_t r = rest % 365;

  int32_t offset = 400 * cycles + 100 * centuries + 4 * quads + years + (r != 0 ? 1 : 0);
  bool leap = is_leap(offset);
  int32_t day_of_year = r;
  if (r == 0) {
    day_of_year = 365;
    if (years == 0 && leap) ++day_of_year;
    if ((a + 1) % kDaysPer400Years == 0) --day_of_year;
  }
  int32_t l = leap && day_of_year > 59 ? 1 : 0;
  int32_t month = 12;
  for (int32_t m = 1; m < 12; ++m) {
    if (kDaysBefore[m + 1] >= day_of_year - l) {
      month = m;
      break;
    }
  }
  int32_t day = day_of_year - kDaysBefore[month] - (month > 2 ? l : 0);
  date.day = static_cast<uint8_t>(day);
  date.month = static_cast<uint8_t>(month);
  date.year = static_cast<uint16_t>(offset + 1600 - 400 * shifted_cycles);
  return date;
}

}  // namespace nucla
