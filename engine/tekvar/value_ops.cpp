/*
 * Copies, compares and prints whole records, each given as a type and an address. The struct-level
 * functions unwrap their handles and call the record-level ones, which STypeRep's own compare and
 * assign also use. Comparison calls back into each field's descriptor, so nested structs recurse
 * through here.
 */
#include "tekvar/value_ops.h"

#include <cstring>
#include <ostream>

#include "tekvar/errors.h"
#include "tekvar/record_source.h"

namespace tekvar {

namespace {

bool same_structure(const STypeRep& a, const STypeRep& b) {
  // Cluster 0 never matches: two different types both in cluster 0 are distinct, while two sharing
  // cluster 5 are interchangeable.
  return a.id() == b.id() || (a.cluster() != 0 && a.cluster() == b.cluster());
}

}  // namespace

void assign_records(const STypeRep& dst_type, void* dst, const STypeRep& src_type, const void* src) {
  if (dst_type.id() != src_type.id()) {
    // Only one side being void is an error; two void types have equal ids and copy nothing.
    if (dst_type.id() == 0 || src_type.id() == 0) throw tekvar_error(tekvar_code::null_type_operand);
    if (!same_structure(dst_type, src_type)) {
      throw incompatible_error(tekvar_code::incompatible_structures,
                               "Attempt to assign " + src_type.name_text() + " to " + dst_type.name_text());
    }
  }
  // The same structure means the same layout, null map included. The two records may be one buffer.
  if (const uint32_t size = dst_type.size(); size > 0) std::memmove(dst, src, size);
}

int32_t compare_records(const STypeRep& a_type, const void* a, const STypeRep& b_type, const void* b, unsigned flags) {
  if (!same_structure(a_type, b_type)) {
    throw incompatible_error(tekvar_code::incompatible_structures,
                             "Attempt to compare " + a_type.name_text() + " with " + b_type.name_text());
  }
  const uint32_t t = a_type.flags();
  // Abs accumulates, while inverted and reversed toggle: a caller's inversion of an inverted type
  // cancels out. Only the left type's flags count.
  flags = (flags | (t & kCompareAbs)) ^ (t & (kCompareInverted | kCompareReversed));
  const auto* pa = static_cast<const std::byte*>(a);
  const auto* pb = static_cast<const std::byte*>(b);
  const int n = a_type.field_count();
  int r = 0;
  for (int k = 0; k < n && r == 0; ++k) {
    const int i = (flags & kCompareReversed) ? n - 1 - k : k;
    const SFieldRep& fa = a_type.field(i);
    const SFieldRep& fb = b_type.field(i);
    const unsigned m = (fa.flags & 3) | (flags & kCompareAbs);
    // The inverted bit is withheld from the descriptor because the sign is flipped here; passing
    // it on could invert a nested struct twice.
    r = fa.desc->compare(*fa.desc, pa + fa.offset, fa.count(), pb + fb.offset, fa.count(), m & ~2u);
    if (m & 2) r = -r;
  }
  return (flags & kCompareInverted) ? -r : r;
}

void assign_struct(const StructPtr& dst, const CStructPtr& src) {
  if (static_cast<const CStructPtr*>(&dst) == &src) return;
  assign_records(dst.rep(), dst.data(true), src.rep(), src.data());
}

int32_t compare_struct(const CStructPtr& a, const CStructPtr& b, unsigned flags) {
  // The same handle equals itself without its data being read.
  if (&a == &b) return 0;
  return compare_records(a.rep(), a.data(), b.rep(), b.data(), flags);
}

std::ostream& print_record(std::ostream& out, const CStructPtr& record) {
  out << ' ';
  const STypeRep& type = record.rep();
  // Values 5 and 7 print as " 5 7 ", with a trailing space.
  for (int i = 0; i < type.field_count(); ++i) SField(type.field(i), record).print(out) << ' ';
  return out;
}

std::ostream& print_dataset(std::ostream& out, LMXDataSet& source) {
  source.print(out) << '\n';
  out.flush();
  LMXDataSet::try_bound(source, 0);
  // Any non-zero answer ends the listing, whatever its cause.
  while (LMXDataSet::try_navigate(source, 1) == 0) {
    print_record(out, CStructPtr(source.record_type(), source.record())) << '\n';
  }
  return out;
}

const nucla::version_info_t& type_library_version() {
  // Keep number and text in step: 0x02, 0x06 and 0x17 (23) match "2.6.23".
  static const nucla::version_info_t version{"tekvar", 0x02061700, "2.6.23", "Tekvar Record Type Library"};
  return version;
}

}  // namespace tekvar
