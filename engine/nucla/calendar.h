// Calendar day numbers: 1601-01-01 is day 1, counted in the Gregorian calendar.
#pragma once

#include <cstdint>

namespace nucla {

// A calendar date. Its four bytes are also the packed form the date splitters pass around: the day in the low
// byte, the month in the next one, the year in the high half (see pack_date).
struct date_record {
  uint8_t day;    // 1..31
  uint8_t month;  // 1..12
  uint16_t year;
};
static_assert(sizeof(date_record) == 4);

// The day number of a date. Fields are not range-checked: an out-of-range day is plain arithmetic (31 February is
// 3 March), and a month past 12 (or 0) carries into the year, so 2004-13-01 is 2005-01-01.
int32_t date_to_daynum(const date_record& date);

// Fills `date` with the date of day number `daynum` and returns it. Days before 1601 continue the Gregorian
// calendar backwards (day 0 is 1600-12-31, day -365 is 1600-01-01) down to the year 0.
date_record& daynum_to_date(int32_t daynum, date_record& date);

inline uint32_t pack_date(const date_record& d) {
  return static_cast<uint32_t>(d.day) | static_cast<uint32_t>(d.month) << 8 | static_cast<uint32_t>(d.year) << 16;
}
inline date_record unpack_date(uint32_t packed) {
  return date_record{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                     static_cast<uint16_t>(packed >> 16)};
}

}  // namespace nucla
