#pragma once
// The date and time splitters: engine generators that compute a virtual dimension (year, quarter, month,
// ten-day part, week, weekday, day of month, date; hour, minute, second, time of day) from a date or time source
// dimension. Every source value arrives as a 64-bit tick count (1/256 microsecond since 1600-12-31 00:00).
//
// The week number is the week of the year counted from 0 at 1 January, plus 1 in years whose 1 January falls on
// a Tuesday; the weekday counts 0 Monday .. 6 Sunday.
#include "components/base/enums.h"
#include "olap/store/hypercube.h"

namespace Quorincube {

// A new splitter for a date/time part modifier, owned by the caller. mt_user raises OLAPException "User modifier
// not supported yet."; mt_none and any other value raise "Unknown modifier type (%d).".
VXOLAP::Generator* create_date_splitter(TDimModifier modifier);

}  // namespace Quorincube
