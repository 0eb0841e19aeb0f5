/*
 * Cuts one part, such as the year or the hour, out of a date or time value held as 64-bit ticks.
 * create_date_splitter picks the generator for a modifier; its result_type must accept the source
 * type first, because generate reads the ticks without checking anything. Calendar parts go
 * through the day number, times of day through the remainder of the day. Both round toward
 * negative infinity, so values before day zero still get the day they belong to and a time that
 * isn't negative.
 */
#include "components/cube/date_splitters.h"

#include <cstring>

#include "components/base/exceptions.h"
#include "nucla/calendar.h"
#include "olap/store/errors.h"
#include "tekvar/scalar_types.h"

namespace Quorincube {

namespace {

using tekvar::kTicksPerDay;

// C++ division rounds toward zero, so a nonzero remainder with operands of opposite sign needs one
// less: for -1 and 10 the quotient 0 becomes -1. b must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t floor_mod(int64_t a, int64_t b) {
  // For a positive b the result lies in 0 to b - 1: -1 and 10 give -1 - (-1 * 10) = 9.
  return a - floor_div(a, b) * b;
}

int64_t read_ticks(const void* in) {
  int64_t ticks;
  // Copying the bytes needs no alignment of the untyped pointer, which a cast and a direct read
  // would.
  std::memcpy(&ticks, in, sizeof ticks);
  return ticks;
}

int32_t day_number(int64_t ticks) {
  return static_cast<int32_t>(floor_div(ticks, kTicksPerDay));
}

nucla::date_record date_of(int64_t ticks) {
  nucla::date_record date;
  return nucla::daynum_to_date(day_number(ticks), date);
}

template <class T>
void put(void* out, T value) {
  // Writes exactly sizeof(T) bytes, so T has to match the scalar type the class passes to its
  // base, as uint16_t does for kScalarUInt16.
  std::memcpy(out, &value, sizeof value);
}

// The date family: sources of type date or timestamp.
class DateSplitter : public VXOLAP::Generator {
 public:
  explicit DateSplitter(int result) : result_(result) {}
  tekvar::SValueType result_type(const tekvar::SValueType& source) const override {
    const int id = source.desc->id();
    // A time on its own has no calendar day, so kScalarTime is refused here while BaseTimeSplitter
    // takes it.
    if (id != tekvar::kScalarDate && id != tekvar::kScalarTimestamp)
      throw VXOLAP::olap_error<std::domain_error>(
          VXOLAP::olap_code::unsupported_field_type,
          "Date splitter can only process source dimensions of types Date and DateTime");
    return tekvar::SValueType(result_, 0);
  }

 private:
  int result_;
};

// The time family: sources of type timestamp, date or time.
class BaseTimeSplitter : public VXOLAP::Generator {
 public:
  explicit BaseTimeSplitter(int result) : result_(result) {}
  tekvar::SValueType result_type(const tekvar::SValueType& source) const override {
    const int id = source.desc->id();
    if (id != tekvar::kScalarDate && id != tekvar::kScalarTimestamp && id != tekvar::kScalarTime)
      throw VXOLAP::olap_error<std::domain_error>(VXOLAP::olap_code::unsupported_field_type,
                                                  "Time splitter can only process source dimensions of DateTime type.");
    return tekvar::SValueType(result_, 0);
  }

 protected:
  // Hundredths of a second since midnight.
  static int64_t centiseconds(const void* in) { return floor_mod(read_ticks(in), kTicksPerDay) / 256 / 10000; }

 private:
  int result_;
};

// The name and the family are a class and its base, which take no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define Q_SPLITTER(Name, Family, Result, Body)                           \
  class Name : public Family {                                           \
   public:                                                               \
    Name() : Family(Result) {}                                           \
    void generate(void* out, const void* in) const override { Body; }    \
    VXOLAP::Generator* copy() const override { return new Name(*this); } \
  };
// NOLINTEND(bugprone-macro-parentheses)

Q_SPLITTER(YearSplitter, DateSplitter, tekvar::kScalarUInt16, put<uint16_t>(out, date_of(read_ticks(in)).year))
Q_SPLITTER(QuarterSplitter, DateSplitter, tekvar::kScalarInt8,
           put<int8_t>(out, static_cast<int8_t>((date_of(read_ticks(in)).month - 1) / 3 + 1)))
Q_SPLITTER(MonthSplitter, DateSplitter, tekvar::kScalarInt8,
           put<int8_t>(out, static_cast<int8_t>(date_of(read_ticks(in)).month)))
Q_SPLITTER(TenDaysSplitter, DateSplitter, tekvar::kScalarInt8, const int day = date_of(read_ticks(in)).day;
           put<int8_t>(out, static_cast<int8_t>(day == 31 ? 3 : (day - 1) / 10 + 1)))
Q_SPLITTER(WeekOfYearSplitter, DateSplitter, tekvar::kScalarInt8, const int32_t day = day_number(read_ticks(in));
           nucla::date_record date; nucla::daynum_to_date(day, date);
           const int32_t jan1 = nucla::date_to_daynum(nucla::date_record{1, 1, date.year});
           const uint16_t diff = static_cast<uint16_t>(day - jan1); const bool tuesday = floor_mod(jan1 + 6, 7) == 1;
           put<int8_t>(out, static_cast<int8_t>(diff / 7 + (tuesday ? 1 : 0))))
Q_SPLITTER(DayOfWeekSplitter, DateSplitter, tekvar::kScalarInt8,
           put<int8_t>(out, static_cast<int8_t>(floor_mod(day_number(read_ticks(in)) + 6, 7))))
Q_SPLITTER(DayOfMonthSplitter, DateSplitter, tekvar::kScalarInt8,
           put<int8_t>(out, static_cast<int8_t>(date_of(read_ticks(in)).day)))
Q_SPLITTER(DateNoTimeSplitter, DateSplitter, tekvar::kScalarDate, const int64_t ticks = read_ticks(in);
           put<int64_t>(out, ticks - floor_mod(ticks, kTicksPerDay)))
Q_SPLITTER(HourSplitter, BaseTimeSplitter, tekvar::kScalarByte,
           put<uint8_t>(out, static_cast<uint8_t>(centiseconds(in) / 360000)))
Q_SPLITTER(MinuteSplitter, BaseTimeSplitter, tekvar::kScalarByte,
           put<uint8_t>(out, static_cast<uint8_t>(centiseconds(in) / 6000 % 60)))
Q_SPLITTER(SecondSplitter, BaseTimeSplitter, tekvar::kScalarByte,
           put<uint8_t>(out, static_cast<uint8_t>(centiseconds(in) / 100 % 60)))
Q_SPLITTER(TimeSplitter, BaseTimeSplitter, tekvar::kScalarTime,
           put<int64_t>(out, floor_mod(read_ticks(in), kTicksPerDay)))

#undef Q_SPLITTER

}  // namespace

VXOLAP::Generator* create_date_splitter(TDimModifier modifier) {
  switch (modifier) {
    case mt_y_split: return new YearSplitter;
    // Integer division groups the months by three: August gives (8 - 1) / 3 + 1 = 3.
    case mt_q_split: return new QuarterSplitter;
    case mt_m_split: return new MonthSplitter;
    // Day 31 is put into the third period by a test of its own; the formula alone would give (31 -
    // 1) / 10 + 1 = 4.
    case mt_t_split: return new TenDaysSplitter;
    case mt_w_split: return new WeekOfYearSplitter;
    case mt_dw_split: return new DayOfWeekSplitter;
    case mt_d_split: return new DayOfMonthSplitter;
    // Takes the part of the day off but stays in ticks, so the result is again a full date value.
    case mt_date_split: return new DateNoTimeSplitter;
    // This and the next two divide hundredths of a second since midnight. 13:45:30.25 is 4953025:
    // / 360000 gives 13, / 6000 % 60 gives 45 and / 100 % 60 gives 30.
    case mt_hour_split: return new HourSplitter;
    case mt_min_split: return new MinuteSplitter;
    case mt_sec_split: return new SecondSplitter;
    case mt_time_split: return new TimeSplitter;
    case mt_user: throw OLAPException("User modifier not supported yet.");
    // mt_none ends here too, so a caller gets a generator or an exception, not null.
    default: throw OLAPException("Unknown modifier type (%d).", {static_cast<int>(modifier)});
  }
}

}  // namespace Quorincube
