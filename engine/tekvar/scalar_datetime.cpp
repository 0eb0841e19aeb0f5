// "timestamp", "date" and "time": 64-bit counts of 1/256 microsecond since 1600-12-31 00:00:00.
#include <charconv>
#include <cstring>
#include <istream>
#include <limits>

#include "nucla/calendar.h"
#include "tekvar/raw_value.h"
#include "tekvar/scalar_types.h"
#include "tekvar/scan.h"

namespace tekvar {

namespace {

// Day numbers whose midnight still fits a signed 64-bit tick count (416999 is 2742-09-15).
constexpr int64_t kMaxDayNumber = std::numeric_limits<int64_t>::max() / kTicksPerDay;

bool is_datetime(int8_t id) {
  return id >= kScalarTimestamp && id <= kScalarTime;
}

// Ticks before the origin belong to the day that starts at or before them, so the split rounds toward minus
// infinity: -1 tick is the last moment of 1600-12-30, not a negative time of day.
int64_t day_of_ticks(int64_t v) {
  return v / kTicksPerDay - (v % kTicksPerDay < 0 ? 1 : 0);
}
int64_t whole_days(int64_t v) {
  return day_of_ticks(v) * kTicksPerDay;
}
int64_t time_of_day(int64_t v) {
  return v - whole_days(v);
}

// Appends v with at least `digits` digits, zero-padded ("%0N.Nu").
char* put_number(char* out, uint32_t v, int digits) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (auto len = r.ptr - buf; len < digits; ++len) *out++ = '0';
  std::memcpy(out, buf, static_cast<std::size_t>(r.ptr - buf));
  return out + (r.ptr - buf);
}

char* put_date(char* out, const tick_parts& t) {
  out = put_number(out, t.year, 4);
  *out++ = '-';
  out = put_number(out, t.month, 2);
  *out++ = '-';
  return put_number(out, t.day, 2);
}

char* put_time(char* out, const tick_parts& t) {
  out = put_number(out, t.hours, 2);
  *out++ = '.';
  out = put_number(out, t.minutes, 2);
  *out++ = '.';
  out = put_number(out, t.seconds, 2);
  *out++ = '.';
  return put_number(out, t.microseconds, 6);
}

// One "%Nu" item: scanf's unsigned conversion, which also skips blanks and accepts a sign.
bool scan_unsigned(const char* p, int& pos, int width, uint32_t& value) {
  const auto r = scan::scan_integer(p + pos, width);
  if (r.consumed == 0) return false;
  value = static_cast<uint32_t>(r.value);
  pos += r.consumed;
  return true;
}

bool scan_literal(const char* p, int& pos, char c) {
  if (p[pos] != c) return false;
  ++pos;
  return true;
}

// "%4u-%2u-%2u%n": the characters of the date part and its day number, 0 characters when it does not match.
// A month outside 1..12 or a day outside 1..31 does not match (the calendar indexes its month table by the
// month), nor does a date whose midnight does not fit the tick count.
int scan_date(const char* p, int64_t& days) {
  int pos = 0;
  uint32_t year = 0, month = 0, day = 0;
  if (!scan_unsigned(p, pos, 4, year) || !scan_literal(p, pos, '-') || !scan_unsigned(p, pos, 2, month) ||
      !scan_literal(p, pos, '-') || !scan_unsigned(p, pos, 2, day)) {
    return 0;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  nucla::date_record date{};
  date.day = static_cast<uint8_t>(day);
  date.month = static_cast<uint8_t>(month);
  date.year = static_cast<uint16_t>(year);
  days = nucla::date_to_daynum(date);
  if (days > kMaxDayNumber || days < -kMaxDayNumber) return 0;
  return pos;
}

// "[-]%2u.%2u.%2u%n.%6u%n": the characters of the time part and its ticks since midnight; the microseconds
// are taken as written, so ".5" is 5 microseconds.
int scan_time(const char* p, bool dash, int64_t& ticks) {
  int pos = 0;
  uint32_t h = 0, m = 0, s = 0, us = 0;
  if (dash && !scan_literal(p, pos, '-')) return 0;
  if (!scan_unsigned(p, pos, 2, h) || !scan_literal(p, pos, '.') || !scan_unsigned(p, pos, 2, m) ||
      !scan_literal(p, pos, '.') || !scan_unsigned(p, pos, 2, s)) {
    return 0;
  }
  int end = pos;
  if (p[pos] == '.') {
    int after = pos + 1;
    if (scan_unsigned(p, after, 6, us)) end = after;
  }
  // Hours, minutes and seconds are held in 8 bits: a field of 300 wraps, and stored values rely on it.
  const int64_t cs = int64_t{static_cast<uint8_t>(h)} * 360000 + int64_t{static_cast<uint8_t>(m)} * 6000 +
                     int64_t{static_cast<uint8_t>(s)} * 100;
  ticks = cs * kTicksPerCentisecond + int64_t{us} * kTicksPerMicrosecond;
  return end;
}

}  // namespace

tick_parts split_ticks(int64_t value) {
  const int64_t days = day_of_ticks(value);
  nucla::date_record date{};
  nucla::daynum_to_date(static_cast<int32_t>(days), date);
  const int64_t rem = value - days * kTicksPerDay;
  const int64_t cs = (rem >> 8) / 10000;
  tick_parts t{};
  t.year = date.year;
  t.month = date.month;
  t.day = date.day;
  t.seconds = static_cast<uint32_t>(cs / 100 % 60);
  t.minutes = static_cast<uint32_t>(cs / 6000 % 60);
  t.hours = static_cast<uint32_t>(cs / 360000);
  t.microseconds = static_cast<uint32_t>((rem % kTicksPerSecond) >> 8);
  return t;
}

int SDateTimeType::compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned) const {
  const int8_t o = other.scalar_id();
  if (!is_datetime(o) || na != nb) raise_incompatible_types(scalar_id_, o);
  // Same ids compare the raw values; otherwise the non-timestamp side decides what is compared.
  int8_t mode = scalar_id_ == kScalarTimestamp ? o : scalar_id_;
  if (o == scalar_id_) mode = kScalarTimestamp;
  const auto* pa = static_cast<const std::byte*>(a);
  const auto* pb = static_cast<const std::byte*>(b);
  for (std::ptrdiff_t i = 0; i < na; ++i) {
    int64_t x = load<int64_t>(pa + i * 8);
    int64_t y = load<int64_t>(pb + i * 8);
    if (mode == kScalarDate) {
      x = whole_days(x);
      y = whole_days(y);
    } else if (mode == kScalarTime) {
      x = time_of_day(x);
      y = time_of_day(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void* SDateTimeType::assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const {
  if (!is_datetime(other.scalar_id()) || ndst != nsrc) raise_incompatible_types(scalar_id_, other.scalar_id());
  auto* d = static_cast<std::byte*>(dst);
  const auto* s = static_cast<const std::byte*>(src);
  for (std::ptrdiff_t i = 0; i < ndst; ++i) {
    int64_t v = load<int64_t>(s + i * 8);
    if (scalar_id_ == kScalarTime) v = time_of_day(v);
    if (scalar_id_ == kScalarDate) v = whole_days(v);
    store<int64_t>(d + i * 8, v);
  }
  return dst;
}

int SDateTimeType::from_string(void* dst, int, const char* text, int length) const {
  if (dst == nullptr || text == nullptr) return 0;
  char buf[32];
  const std::size_t limit = length < 0 ? 0 : std::min<std::size_t>(31, static_cast<std::size_t>(length));
  const std::size_t len = strnlen(text, limit);
  std::memcpy(buf, text, len);
  buf[len] = '\0';

  int64_t days = 0;
  const int date_len = scalar_id_ == kScalarTime ? 0 : scan_date(buf, days);
  int64_t ticks = 0;
  int time_len = 0;
  if (scalar_id_ != kScalarDate) time_len = scan_time(buf + date_len, date_len > 0, ticks);
  if (date_len + time_len == 0) return 0;
  const int64_t midnight = date_len > 0 ? days * kTicksPerDay : 0;
  if (midnight > 0 && ticks > std::numeric_limits<int64_t>::max() - midnight) return 0;
  store<int64_t>(dst, midnight + ticks);
  return date_len + time_len;
}

std::string SDateTimeType::to_string(const void* value, int) const {
  const tick_parts t = split_ticks(load<int64_t>(value));
  char buf[64];
  char* end = buf;
  if (scalar_id_ != kScalarTime) end = put_date(end, t);
  if (scalar_id_ == kScalarTimestamp) *end++ = '-';
  if (scalar_id_ != kScalarDate) end = put_time(end, t);
  return std::string(buf, end);
}

void* SDateTimeType::fill(void* dst, int n, int kind) const {
  if (kind < kFillZero || kind > kFillMax) return nullptr;
  const int64_t v = kind == kFillMax ? std::numeric_limits<int64_t>::max() : 0;
  auto* d = static_cast<std::byte*>(dst);
  for (std::ptrdiff_t i = 0; i < n; ++i) store<int64_t>(d + i * 8, v);
  return dst;
}

std::istream& SDateTimeType::read(std::istream& in, void* dst, int) const {
  store<int64_t>(dst, 0);
  return in;
}

}  // namespace tekvar
