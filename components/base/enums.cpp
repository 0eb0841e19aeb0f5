/*
 * Maps enumeration values and dataset field types by plain switches, with a default for values not
 * listed.
 */
#include "components/base/enums.h"

#include "vcl/db/field.h"

namespace Quorincube {

TDimAxis opposite_dim_axis(TDimAxis axis) {
  switch (axis) {
    case da_vertical: return da_horizontal;
    case da_horizontal: return da_vertical;
    default: return axis;
  }
}

int FieldCategory(int field_type) {
  using namespace vcl;
  switch (field_type) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftFixedChar:
    case ftFmtMemo: return 0;
    // No case answers 1: the categories go from 0 straight to 2.
    case ftTime: return 2;
    case ftDate:
    case ftDateTime: return 3;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc: return 4;
    // Unlisted types, unknown numbers included, end here.
    default: return 5;
  }
}

}  // namespace Quorincube
