/*
 * Converts between TDateTime values and calendar parts, and formats them as text. Decoding,
 * weekday lookup and time stamps share one helper that rounds to the millisecond and splits the
 * value into a day number and a time, so they agree on which day a value near midnight belongs to.
 * Encoding does the reverse by counting days from year 1 and shifting them by DateDelta.
 * Formatting decodes the value once, then walks the format string token by token, calling itself
 * for tokens that stand for a format held in the settings.
 */
#include "vcl/rtl/date_time.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

#include "vcl/rtl/exceptions.h"

namespace vcl {
namespace {

// Milliseconds of the whole value, rounded; split into the day number (from 0001-01-01 as day 1) and the time.
void to_timestamp(TDateTime dt, int64_t& date, int64_t& time) {
  double ms = std::round(dt * MSecsPerDay);
  // Written as a negated comparison so that NaN is refused too. The limit lies just below 2^63,
  // which keeps the cast to int64_t defined.
  if (!(std::fabs(ms) < 9.2e18)) throw EConvertError("Invalid date/time value");
  auto t = static_cast<int64_t>(ms);
  // Division truncates toward zero and the time uses the absolute value, so the fraction counts
  // forward on negative days as well: -1.25 is -108000000 ms, which gives day -1 and 21600000 ms,
  // or 06:00.
  date = t / MSecsPerDay + DateDelta;
  time = std::llabs(t) % MSecsPerDay;
}

// Pads with zeros on the left and never cuts: pad(5, 2) is "05", pad(1234, 2) stays "1234".
std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  return s.size() < static_cast<size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

// Changes ASCII letters only, whatever the locale, so bytes of UTF-8 text in a format pass through
// unchanged.
char upper_letter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool starts_with_ci(std::string_view s, size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upper_letter(s[at + i]) != upper_letter(word[i])) return false;
  return true;
}

// Holds the settings by reference, so they must outlive the formatter. For a date outside years 1
// to 9999 the year, month and day are all 0, while the time fields stay valid.
class DateFormatter {
 public:
  DateFormatter(TDateTime dt, const TFormatSettings& fs) : dt_(dt), fs_(fs) {
    DecodeDate(dt, y_, mo_, d_);
    DecodeTime(dt, h_, mi_, s_, ms_);
  }

  void append(std::string_view f, std::string& out, int nesting = 0) {
    // The caller's format runs at level 0 and settings formats at levels 1 and 2; anything deeper
    // adds no text.
    if (nesting > 2) return;  // a settings format that names itself
    size_t i = 0;
    // The latest date or time letter handled in this call. Separators, quoted text and AM/PM
    // markers leave it alone, so the mm in "hh:mm" is minutes, but in "hh:nn mm" it is the month.
    char last = 0;
    while (i < f.size()) {
      char c = f[i];
      char u = upper_letter(c);
      size_t run = 1;
      while (i + run < f.size() && upper_letter(f[i + run]) == u) ++run;
      switch (u) {
        case '\'':
        case '"': {
          // Only the same quote character closes the text, so the other kind can appear inside. An
          // unclosed quote takes the rest of the format.
          size_t e = f.find(c, i + 1);
          if (e == std::string_view::npos) e = f.size();
          out.append(f.substr(i + 1, e - i - 1));
          i = e + 1;
          continue;
        }
        case 'Y': out += run <= 2 ? pad(y_ % 100, 2) : pad(y_, 4); break;
        case 'M':
          // A run longer than the longest token is that token: the whole run is used up.
          if (last == 'H') {
            out += run == 1 ? std::to_string(mi_) : pad(mi_, 2);
          } else if (run == 1 || run == 2) {
            out += run == 1 ? std::to_string(mo_) : pad(mo_, 2);
          } else {
            if (mo_ < 1) throw EConvertError("Invalid date/time value");  // outside 0001-01-01..9999-12-31
            out += run == 3 ? fs_.ShortMonthNames[mo_ - 1] : fs_.LongMonthNames[mo_ - 1];
          }
          break;
        case 'D':
          if (run <= 2)
            out += run == 1 ? std::to_string(d_) : pad(d_, 2);
          else if (run == 3)
            out += fs_.ShortDayNames[DayOfWeek(dt_) - 1];
          else if (run == 4)
            out += fs_.LongDayNames[DayOfWeek(dt_) - 1];
          else if (run == 5)
            append(fs_.ShortDateFormat, out, nesting + 1);
          else
            append(fs_.LongDateFormat, out, nesting + 1);
          break;
        case 'H': {
          int h = h_;
          // Midnight and noon both show as 12: hour 0 gives 12, 13 gives 1.
          if (twelve_hour(f, i + run)) {
            h %= 12;
            if (h == 0) h = 12;
          }
          out += run == 1 ? std::to_string(h) : pad(h, 2);
          break;
        }
        case 'N': out += run == 1 ? std::to_string(mi_) : pad(mi_, 2); break;
        case 'S': out += run == 1 ? std::to_string(s_) : pad(s_, 2); break;
        case 'Z': out += run == 1 ? std::to_string(ms_) : pad(ms_, 3); break;
        case 'T': append(run == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, out, nesting + 1); break;
        case 'C':
          append(fs_.ShortDateFormat, out, nesting + 1);
          if (h_ || mi_ || s_ || ms_) {
            out += ' ';
            append(fs_.LongTimeFormat, out, nesting + 1);
          }
          break;
        case 'A':
          // The run counted above covers just the repeated A, so each branch sets it to the full
          // length of its marker. AMPM prints the strings from the settings, while the other two
          // echo letters of the format itself.
          if (starts_with_ci(f, i, "AMPM")) {
            out += h_ < 12 ? fs_.TimeAMString : fs_.TimePMString;
            run = 4;
          } else if (starts_with_ci(f, i, "AM/PM")) {
            out += marker(f.substr(i, 5), "am", "pm");
            run = 5;
          } else if (starts_with_ci(f, i, "A/P")) {
            out += marker(f.substr(i, 3), "a", "p");
            run = 3;
          } else {
            out += c;
            run = 1;
          }
          break;
        case '/':
          run = 1;
          out += fs_.DateSeparator;
          break;
        case ':':
          run = 1;
          out += fs_.TimeSeparator;
          break;
        default:
          // Literals are copied one at a time, because the run was counted ignoring case and "xX"
          // must keep both forms.
          run = 1;
          out += c;
          break;
      }
      if (u == 'Y' || u == 'M' || u == 'D' || u == 'H' || u == 'N' || u == 'S' || u == 'Z' || u == 'T' || u == 'C')
        last = u;
      i += run;
    }
  }

 private:
  // An hour shows on a 12-hour clock when an AM/PM marker follows it anywhere in the format.
  static bool twelve_hour(std::string_view f, size_t from) {
    // Markers inside quotes do not count, so the text is scanned with the open quote remembered.
    char quote = 0;
    for (size_t i = from; i < f.size(); ++i) {
      if (quote) {
        if (f[i] == quote) quote = 0;
        continue;
      }
      if (f[i] == '\'' || f[i] == '"')
        quote = f[i];
      else if (starts_with_ci(f, i, "AM/PM") || starts_with_ci(f, i, "A/P") || starts_with_ci(f, i, "AMPM"))
        return true;
    }
    return false;
  }

  // "am/pm" keeps the case of the letters written in the format.
  std::string marker(std::string_view token, std::string_view am, std::string_view pm) const {
    // Only the lengths of am and pm matter: from "Am/pM", hour 9 takes "Am" and hour 15 takes
    // "pM".
    std::string_view pick = h_ < 12 ? token.substr(0, am.size()) : token.substr(token.size() - pm.size());
    return std::string(pick);
  }

  TDateTime dt_;
  const TFormatSettings& fs_;
  int y_, mo_, d_, h_, mi_, s_, ms_;
};

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// REQUIRES: month in 1..12, as it indexes the table directly.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // The month is tested before DaysInMonth is called with it. On failure `out` keeps its old
  // value.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  int y = year - 1;
  // Days in the whole years before this one, leap days included. For 1900-01-01 that is 693135 +
  // 474 - 18 + 4 = 693595; adding day 1 and subtracting DateDelta gives 2.
  int64_t days = int64_t{y} * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  days += day;
  out = static_cast<double>(days - DateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  out = static_cast<double>(((int64_t{hour} * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
  return true;
}

TTimeStamp DateTimeToTimeStamp(TDateTime dt) {
  int64_t date, time;
  to_timestamp(dt, date, time);
  if (date < INT32_MIN || date > INT32_MAX) throw EConvertError("Invalid date/time value");
  return TTimeStamp{static_cast<int32_t>(time), static_cast<int32_t>(date)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  if (ts.Time < 0 || ts.Time >= MSecsPerDay || ts.Date < 1)
    throw EConvertError("'" + std::to_string(ts.Time) + "." + std::to_string(ts.Date) + "' is not a valid timestamp");
  const double days = static_cast<double>(int64_t{ts.Date} - DateDelta);
  const double fraction = static_cast<double>(ts.Time) / MSecsPerDay;
  // Before 1899-12-30 the fraction is subtracted to move forward in time: day -1 at 06:00 is
  // -1.25, which DateTimeToTimeStamp splits back into the same pair.
  return days < 0 ? days - fraction : days + fraction;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int64_t date, time;
  to_timestamp(dt, date, time);
  if (date <= 0 || date > 3652059) {  // outside 0001-01-01 .. 9999-12-31
    year = month = day = 0;
    return;
  }
  // Civil from days (days since 0001-01-01, that day being 1).
  int64_t n = date - 1;
  int64_t y400 = n / 146097;
  n %= 146097;
  // The last day of a 400-year cycle would divide to a fifth century (146096 / 36524 = 4), so the
  // result is capped at 3. The cap on y1 does the same for the last day of a leap year: 1460 / 365
  // = 4.
  int64_t y100 = std::min<int64_t>(n / 36524, 3);
  n -= y100 * 36524;
  int64_t y4 = n / 1461;
  n %= 1461;
  int64_t y1 = std::min<int64_t>(n / 365, 3);
  n -= y1 * 365;
  year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  // From here n is the zero-based day of the year, and the loop takes off whole months until it
  // falls inside one.
  month = 1;
  while (n >= DaysInMonth(year, month)) n -= DaysInMonth(year, month++);
  day = static_cast<int>(n + 1);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  int64_t date, time;
  to_timestamp(dt, date, time);
  hour = static_cast<int>(time / 3600000);
  min = static_cast<int>(time / 60000 % 60);
  sec = static_cast<int>(time / 1000 % 60);
  msec = static_cast<int>(time % 1000);
}

int DayOfWeek(TDateTime dt) {
  int64_t date, time;
  to_timestamp(dt, date, time);
  // The second modulo keeps the result in range for negative day numbers. Day 693594, 1899-12-30,
  // leaves 6 and gives 7, Saturday.
  return static_cast<int>(((date % 7) + 7) % 7) + 1;
}

TDateTime Now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  tm local;
  localtime_r(&secs, &local);
  // Day and time come from one clock reading, so they cannot straddle midnight. A leap second,
  // reported as 60, is held at 59 because EncodeTime would refuse it.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(tv.tv_usec / 1000));
}

TDateTime Date() {
  return std::floor(Now());
}
TDateTime Time() {
  TDateTime n = Now();
  return n - std::floor(n);
}

std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
  std::string out;
  // An empty format means "c", the short date followed by the long time unless it is midnight.
  DateFormatter(dt, fs).append(format.empty() ? std::string_view("c") : format, out);
  return out;
}

std::string FormatDateTime(std::string_view format, TDateTime dt) {
  return FormatDateTime(format, dt, FormatSettings);
}
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) {
  return FormatDateTime("c", dt, fs);
}
std::string DateTimeToStr(TDateTime dt) {
  return DateTimeToStr(dt, FormatSettings);
}
std::string DateToStr(TDateTime dt) {
  // Five d's select ShortDateFormat from the global settings.
  return FormatDateTime("ddddd", dt);
}
std::string TimeToStr(TDateTime dt) {
  // A double t selects LongTimeFormat.
  return FormatDateTime("tt", dt);
}

}  // namespace vcl
