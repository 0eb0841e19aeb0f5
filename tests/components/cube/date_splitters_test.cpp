// The date and time splitters against Python's datetime over 1600-2100.
#include "components/cube/date_splitters.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "components/base/exceptions.h"
#include "nucla/calendar.h"
#include "olap/store/errors.h"
#include "support/oracle.h"
#include "tekvar/scalar_types.h"

namespace {

using namespace Quorincube;

// The caller must pick T to match what the splitter writes, since nothing here checks it: uint16_t
// for the year, int8_t for the other date parts, uint8_t for hour, minute and second, int64_t for
// whole dates and times.
template <class T>
T split(const VXOLAP::Generator& g, int64_t ticks) {
  T out{};
  g.generate(&out, &ticks);
  return out;
}

TEST(DateSplitters, EveryDayFrom1601To2100MatchesPython) {
  // One output line per day. Day 31 is put into the third ten-day part, where the plain division
  // would give 4. Weeks count in sevens from 1 January, starting at 0, or at 1 when that day is a
  // Tuesday: 8 January 2001 gives 7 // 7 + 0 = 1. Weekdays run from Monday as 0.
  const char* script =
      "import datetime as t\n"
      "d=t.date(1601,1,1)\n"
      "o=[]\n"
      "while d.year<=2100:\n"
      "  j=t.date(d.year,1,1)\n"
      "  w=(d-j).days//7+(1 if j.weekday()==1 else 0)\n"
      "  o.append('%d %d %d %d %d %d %d'%(d.year,(d.month-1)//3+1,d.month,3 if d.day==31 else (d.day-1)//10+1,w,"
      "d.weekday(),d.day))\n"
      "  d+=t.timedelta(days=1)\n"
      "print('\\n'.join(o))\n";
  std::istringstream python(test_support::run_oracle("python3 -", script));
  // The order must follow the columns the script prints, because results and expectations are
  // paired by index.
  const TDimModifier mods[] = {mt_y_split, mt_q_split, mt_m_split, mt_t_split, mt_w_split, mt_dw_split, mt_d_split};
  std::unique_ptr<VXOLAP::Generator> gens[7];
  for (int i = 0; i < 7; ++i) gens[i].reset(create_date_splitter(mods[i]));
  std::unique_ptr<VXOLAP::Generator> date(create_date_splitter(mt_date_split));
  int expected[7];
  int failures = 0;
  int days = 0;
  // Day 1 is 1601-01-01. The stream is the loop condition, so the loop ends when a read fails at
  // the end of the output.
  for (int32_t dn = 1;
       python >> expected[0] >> expected[1] >> expected[2] >> expected[3] >> expected[4] >> expected[5] >> expected[6];
       ++dn, ++days) {
    // Midnight or a microsecond before the next one: the time of day never moves the date parts.
    {
      // A microsecond is 256 ticks. The first day, with days at 0, is tested at 2 * kTicksPerDay -
      // 256, its last microsecond, and the second at midnight.
      const int64_t tick = days % 2 ? dn * tekvar::kTicksPerDay : (dn + 1) * tekvar::kTicksPerDay - 256;
      int got[7] = {split<uint16_t>(*gens[0], tick)};
      for (int i = 1; i < 7; ++i) got[i] = split<int8_t>(*gens[i], tick);
      // The shared failure count stops the reports after ten, so one systematic error does not
      // flood the log.
      for (int i = 0; i < 7 && failures < 10; ++i)
        if (got[i] != expected[i]) {
          ++failures;
          ADD_FAILURE() << "day " << dn << " modifier " << int(mods[i]) << ": " << got[i] << " != " << expected[i];
        }
      if (split<int64_t>(*date, tick) != dn * tekvar::kTicksPerDay && failures++ < 10) ADD_FAILURE() << "date " << dn;
    }
  }
  // Without this count, empty or truncated Python output would end the loop early and pass. 500 *
  // 365 days plus 121 leap days make 182621.
  EXPECT_EQ(days, 182621);  // 1601-01-01 .. 2100-12-31
}

TEST(DateSplitters, TimePartsFromTicks) {
  std::unique_ptr<VXOLAP::Generator> h(create_date_splitter(mt_hour_split)), m(create_date_splitter(mt_min_split)),
      s(create_date_splitter(mt_sec_split)), t(create_date_splitter(mt_time_split));
  // 400 Gregorian years hold 146097 days, and the numbering starts at 1.
  const int64_t day = 146098 * tekvar::kTicksPerDay;  // 2001-01-01
  for (auto [hh, mm, ss, us] : {std::tuple{0, 0, 0, 0}, {23, 59, 59, 999999}, {12, 30, 5, 9999}, {7, 0, 59, 10000}}) {
    // Widening hh first keeps the product in 64 bits: a late hour reaches about 8.6e10
    // microseconds, too many for 32.
    const int64_t time = ((int64_t{hh} * 3600 + mm * 60 + ss) * 1000000 + us) * 256;
    EXPECT_EQ(split<uint8_t>(*h, day + time), hh);
    EXPECT_EQ(split<uint8_t>(*m, day + time), mm);
    EXPECT_EQ(split<uint8_t>(*s, day + time), ss);
    // Unlike the seconds part, the time of day keeps its fraction, down to the tick.
    EXPECT_EQ(split<int64_t>(*t, day + time), time);
  }
}

TEST(DateSplitters, ResultTypesAndRefusedSources) {
  struct Row {
    TDimModifier modifier;
    int result;
    bool time_family;
  };
  const Row rows[] = {{mt_y_split, tekvar::kScalarUInt16, false}, {mt_q_split, tekvar::kScalarInt8, false},
                      {mt_m_split, tekvar::kScalarInt8, false},   {mt_t_split, tekvar::kScalarInt8, false},
                      {mt_w_split, tekvar::kScalarInt8, false},   {mt_dw_split, tekvar::kScalarInt8, false},
                      {mt_d_split, tekvar::kScalarInt8, false},   {mt_date_split, tekvar::kScalarDate, false},
                      {mt_hour_split, tekvar::kScalarByte, true}, {mt_min_split, tekvar::kScalarByte, true},
                      {mt_sec_split, tekvar::kScalarByte, true},  {mt_time_split, tekvar::kScalarTime, true}};
  for (const Row& r : rows) {
    std::unique_ptr<VXOLAP::Generator> g(create_date_splitter(r.modifier));
    // The type is asked of the copy first, so a copy that lost its modifier would show here.
    std::unique_ptr<VXOLAP::Generator> copy(g->copy());
    EXPECT_EQ(copy->result_type(tekvar::SValueType(tekvar::kScalarTimestamp, 0)).desc->id(), r.result);
    EXPECT_EQ(g->result_type(tekvar::SValueType(tekvar::kScalarDate, 0)).desc->id(), r.result);
    if (r.time_family) {
      EXPECT_EQ(g->result_type(tekvar::SValueType(tekvar::kScalarTime, 0)).desc->id(), r.result);
    }
    try {
      // Each family gets a source it must refuse: a bare time has no date to split, and an integer
      // is no time.
      g->result_type(tekvar::SValueType(r.time_family ? tekvar::kScalarInt32 : tekvar::kScalarTime, 0));
      ADD_FAILURE() << int(r.modifier);
    } catch (const VXOLAP::olap_error<std::domain_error>& e) {
      EXPECT_EQ(e.code, 0x20003);
      EXPECT_STREQ(e.what(), r.time_family
                                 ? "Time splitter can only process source dimensions of DateTime type."
                                 : "Date splitter can only process source dimensions of types Date and DateTime");
    }
  }
  try {
    create_date_splitter(mt_user);
    ADD_FAILURE();
  } catch (const OLAPException& e) {
    EXPECT_EQ(e.Message(), "User modifier not supported yet.");
  }
  try {
    create_date_splitter(mt_none);
    ADD_FAILURE();
  } catch (const OLAPException& e) {
    // The number in the text is the value of mt_none.
    EXPECT_EQ(e.Message(), "Unknown modifier type (0).");
  }
}

}  // namespace
