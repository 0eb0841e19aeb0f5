#pragma once
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of day. Before that day the whole part is
// negative and the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
#include <cstdint>
#include <string>
#include <string_view>

#include "vcl/rtl/format_settings.h"

namespace vcl {

using TDateTime = double;

constexpr int32_t DateDelta = 693594;  // days from 0001-01-01 to 1899-12-31
constexpr int64_t MSecsPerDay = 86400000;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode" out of range
// (years 1..9999; hours 0..23, minutes and seconds 0..59, milliseconds 0..999).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
// Both round the value to the millisecond first, so 23:59:59.9999 decodes as the next day's midnight.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday

// A date-time as a day and a time of day apart: Date counts days from 0001-01-01 (that day is 1, 1899-12-30 is
// DateDelta), Time milliseconds from midnight. Converting through it is the one safe way to build a date-time
// from a day and a time: adding them as plain numbers counts the time backwards before 1899-12-30.
struct TTimeStamp {
  int32_t Time;
  int32_t Date;
};
// Rounds to the millisecond; raises EConvertError "Invalid date/time value" for a value no time stamp holds.
TTimeStamp DateTimeToTimeStamp(TDateTime dt);
// Raises EConvertError "'<time>.<date>' is not a valid timestamp" for a Time outside a day or a Date below 1.
TDateTime TimeStampToDateTime(const TTimeStamp& ts);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// Tokens: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and
// quoted text; m right after an hour token means minutes. Letters are matched ignoring case.
std::string FormatDateTime(std::string_view format, TDateTime dt);
std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime dt);  // "c": the time is left out at midnight
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& settings);
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);

}  // namespace vcl
