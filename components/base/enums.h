/*
 * Declares the byte-sized enumerations that the components share, each registered with its value
 * names through VCL_ENUM, and set types over some of them. Two small functions classify or convert
 * values. The enumerations number their values independently, so a value of one must be translated
 * by name, not cast, to another.
 */
#pragma once
// The published enumerations of the components. Value names and their order are stored in form files and cube
// metadata, so neither may change.
#include <cstdint>

#include "vcl/classes/typinfo.h"
#include "vcl/rtl/set.h"

namespace Quorincube {

// Ordinals run from oft_None = 0 to oft_Time = 9.
enum TOLAPFieldType : uint8_t {
  oft_None,
  oft_String,
  oft_Word,
  oft_Smallint,
  oft_Integer,
  oft_Float,
  oft_Currency,
  oft_DateTime,
  oft_Date,
  oft_Time
};
// The names must stand in the order of the enumerators, here and in each VCL_ENUM below, since a
// name is matched to its value by position.
VCL_ENUM(TOLAPFieldType, "oft_None", "oft_String", "oft_Word", "oft_Smallint", "oft_Integer", "oft_Float",
         "oft_Currency", "oft_DateTime", "oft_Date", "oft_Time")

enum TDimModifier : uint8_t {
  mt_none,
  mt_y_split,
  mt_q_split,
  mt_m_split,
  mt_t_split,
  mt_w_split,
  mt_dw_split,
  mt_d_split,
  mt_date_split,
  mt_hour_split,
  mt_min_split,
  mt_sec_split,
  mt_time_split,
  mt_user
};
VCL_ENUM(TDimModifier, "mt_none", "mt_y_split", "mt_q_split", "mt_m_split", "mt_t_split", "mt_w_split", "mt_dw_split",
         "mt_d_split", "mt_date_split", "mt_hour_split", "mt_min_split", "mt_sec_split", "mt_time_split", "mt_user")

enum TDimValMapType : uint8_t { dmt_none, dmt_standard, dmt_user };
VCL_ENUM(TDimValMapType, "dmt_none", "dmt_standard", "dmt_user")

enum TDimAxis : uint8_t { da_vertical, da_horizontal, da_outside, da_invisible };
// There is no "none" value: a zeroed TDimAxis means da_vertical.
VCL_ENUM(TDimAxis, "da_vertical", "da_horizontal", "da_outside", "da_invisible")

enum TDimOption : uint8_t { do_ban_vertical_pos, do_ban_horizontal_pos, do_ban_outside_pos };
VCL_ENUM(TDimOption, "do_ban_vertical_pos", "do_ban_horizontal_pos", "do_ban_outside_pos")
using TDimOptions = vcl::TSet<TDimOption>;

// The first three options have the same ordinals as those of TDimOption, but the two are separate
// types with separate sets.
enum TDimGroupOption : uint8_t {
  dgo_ban_vertical_pos,
  dgo_ban_horizontal_pos,
  dgo_ban_outside_pos,
  dgo_fixed_order,
  dgo_ban_axis_split,
  dgo_ban_outside_split
};
VCL_ENUM(TDimGroupOption, "dgo_ban_vertical_pos", "dgo_ban_horizontal_pos", "dgo_ban_outside_pos", "dgo_fixed_order",
         "dgo_ban_axis_split", "dgo_ban_outside_split")
using TDimGroupOptions = vcl::TSet<TDimGroupOption>;

// The three fact enumerations agree only in part: MIN is 2 and MAX is 3 in each, but 1 is fpg_SUM,
// fa_SUM and fam_COUNT, and 4 is fpg_AVG, fa_LAST and fam_AVG.
enum TFactPreGroupID : uint8_t { fpg_NONE, fpg_SUM, fpg_MIN, fpg_MAX, fpg_AVG, fpg_COUNT };
VCL_ENUM(TFactPreGroupID, "fpg_NONE", "fpg_SUM", "fpg_MIN", "fpg_MAX", "fpg_AVG", "fpg_COUNT")

enum TFactAggrID : uint8_t { fa_NONE, fa_SUM, fa_MIN, fa_MAX, fa_LAST };
VCL_ENUM(TFactAggrID, "fa_NONE", "fa_SUM", "fa_MIN", "fa_MAX", "fa_LAST")

enum TFactAggrModifier : uint8_t {
  fam_NONE,
  fam_COUNT,
  fam_MIN,
  fam_MAX,
  fam_AVG,
  fam_AVEDEV,
  fam_VAR,
  fam_STDDEV,
  fam_VARP,
  fam_STDDEVP,
  fam_RMS,
  fam_RANKUP,
  fam_RANKDOWN
};
VCL_ENUM(TFactAggrModifier, "fam_NONE", "fam_COUNT", "fam_MIN", "fam_MAX", "fam_AVG", "fam_AVEDEV", "fam_VAR",
         "fam_STDDEV", "fam_VARP", "fam_STDDEVP", "fam_RMS", "fam_RANKUP", "fam_RANKDOWN")

enum TQCubeDSType : uint8_t { cdt_ADO, cdt_BDE, cdt_MicroCube, cdt_Recordset, cdt_talvin_datasource };
VCL_ENUM(TQCubeDSType, "cdt_ADO", "cdt_BDE", "cdt_MicroCube", "cdt_Recordset", "cdt_talvin_datasource")

enum TQBorderStyle : uint8_t { cbsNone, cbsSingle };
VCL_ENUM(TQBorderStyle, "cbsNone", "cbsSingle")

enum TChartAxisType : uint8_t { ca_none, ca_vertical, ca_horizontal, ca_fact };
// ca_none takes 0, so the axes are shifted against TDimAxis: da_vertical is 0 but ca_vertical is
// 1, and a cast would turn da_horizontal into ca_vertical.
VCL_ENUM(TChartAxisType, "ca_none", "ca_vertical", "ca_horizontal", "ca_fact")

enum TPercentState : uint8_t { psNone, psByColumn, psByRow };
VCL_ENUM(TPercentState, "psNone", "psByColumn", "psByRow")

enum TFilterState : uint8_t { fs_Visible, fs_FilteredOut, fs_Hidden };
// The zero value is fs_Visible, so a zeroed state means visible, not unset.
VCL_ENUM(TFilterState, "fs_Visible", "fs_FilteredOut", "fs_Hidden")
using TFilterStates = vcl::TSet<TFilterState>;

// da_vertical and da_horizontal swapped; da_outside and da_invisible unchanged.
TDimAxis opposite_dim_axis(TDimAxis axis);

// The small category of a dataset field type: 0 text (string, memo, wide string and their fixed and formatted
// kinds), 2 time, 3 date and date-time, 4 numeric (integers, autoinc, float, currency, BCD), 5 unsupported.
int FieldCategory(int field_type);

}  // namespace Quorincube
