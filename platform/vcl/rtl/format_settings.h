#pragma once
// The one set of locale settings that formatting and parsing use. The default is fixed, not taken from the
// process locale, so that tests and stored texts are reproducible:
//   decimal '.', thousands ',', currency "$" before the amount ("$1"), negative currency "($1)", 2 decimals;
//   dates "m/d/yyyy" with '/', long dates "dddd, mmmm d, yyyy"; times "hh:nn" and "hh:nn:ss" with ':', "AM"/"PM";
//   English month and day names, days starting on Sunday.
// A program may change FormatSettings at start-up; it is read without locks, so change it only while no other
// thread formats.
#include <array>
#include <string>

namespace vcl {

struct TFormatSettings {
  unsigned char CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  unsigned char NegCurrFormat = 0;   // 0..15, the class library's table; 0 "($1)"
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  unsigned char CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string CurrencyString = "$";
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  int TwoDigitYearCenturyWindow = 50;
};

// The settings every routine without an explicit TFormatSettings argument uses.
extern TFormatSettings FormatSettings;

}  // namespace vcl
