/*
 * Maps a column's scalar id to the comparator that orders, equates and hashes its elements. Arrays
 * are refused before the choice, except of chars and bytes, so the scalar comparators can each
 * read a single value.
 */
#include "olap/store/comparators.h"

#include "olap/store/errors.h"
#include "tekvar/type_rep.h"

namespace VXOLAP {

DataComparatorP make_comparator(const tekvar::SValueType& type) {
  const int id = type.desc->scalar_id();
  if (type.length >= 2 && id != tekvar::kScalarChar && id != tekvar::kScalarByte)
    raise_olap_error(olap_code::unsupported_field_type,
                     "Array fields are only supported for 'string' and 'byte' types");
  const uint32_t bytes = type.desc->size() * uint32_t(type.count());
  switch (id) {
    // The count bounds the read, so a text that fills its array needs no NUL.
    case tekvar::kScalarChar: return new StrDataComparator(uint32_t(type.count()));
    // Unlike texts, bytes after a zero still count in the comparison.
    case tekvar::kScalarByte: return new MemDataComparator(bytes);
    case tekvar::kScalarInt8: return new ScalarDataComparator<int8_t>;
    case tekvar::kScalarUInt16: return new ScalarDataComparator<uint16_t>;
    case tekvar::kScalarInt16: return new ScalarDataComparator<int16_t>;
    case tekvar::kScalarUInt32: return new ScalarDataComparator<uint32_t>;
    case tekvar::kScalarInt32: return new ScalarDataComparator<int32_t>;
    case tekvar::kScalarFloat: return new ScalarDataComparator<float>;
    case tekvar::kScalarDouble: return new ScalarDataComparator<double>;
    // These three are ordered, compared and hashed as plain 64-bit integers.
    case tekvar::kScalarTimestamp:
    case tekvar::kScalarDate:
    case tekvar::kScalarTime: return new ScalarDataComparator<int64_t>;
    case tekvar::kScalarStringPtr: return new StrPtrDataComparator;
    default:
      raise_olap_error(olap_code::unsupported_field_type, "Unsupported field type: " + tekvar::value_type_name(type));
  }
}

}  // namespace VXOLAP
