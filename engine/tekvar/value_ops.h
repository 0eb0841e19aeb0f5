// Record-level value operations: assigning, comparing and printing records as wholes.
//
// Two records assign and compare only when their types are the same type or lie in the same structural
// cluster (cluster.h); fields are then matched by position. Null flags are not consulted: assignment copies
// them with the record, comparison compares the stored values. Nothing here locks or allocates, except the
// texts of errors.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "nucla/version.h"
#include "tekvar/type_rep.h"

class LMXDataSet;

namespace tekvar {

// Compare flags: bit 0 compares every field with "abs", bit 1 inverts the result, bit 2 compares from the
// last field to the first. The type's own flags combine as (flags | (t & 1)) ^ (t & 6).
enum : unsigned { kCompareAbs = 1, kCompareInverted = 2, kCompareReversed = 4 };

// Copies src's record over dst's (the destination's type does not change). A void type on one side raises
// tekvar_error 2; different structures raise incompatible_error 0x403 "Attempt to assign <src> to <dst>".
// The destination is unchanged on error.
void assign_struct(const StructPtr& dst, const CStructPtr& src);
// Negative, 0 or positive as a sorts before, with or after b. Different structures raise 0x403
// "Attempt to compare <a> with <b>".
int32_t compare_struct(const CStructPtr& a, const CStructPtr& b, unsigned flags);

// The same on bare records of the given types.
void assign_records(const STypeRep& dst_type, void* dst, const STypeRep& src_type, const void* src);
int32_t compare_records(const STypeRep& a_type, const void* a, const STypeRep& b_type, const void* b, unsigned flags);

// " 5 ab ": one blank, then every field followed by one blank.
std::ostream& print_record(std::ostream& out, const CStructPtr& record);
// The source's own text and a newline, then one line per record from the first.
std::ostream& print_dataset(std::ostream& out, LMXDataSet& source);

// {"tekvar", 0x02061700, "2.6.23", "Tekvar Record Type Library"}
const nucla::version_info_t& type_library_version();

}  // namespace tekvar
