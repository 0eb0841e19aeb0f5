/*
 * Chooses the converter for a pair of field types, once per pair, so that converting a value needs
 * no further type decisions. The tests run from the narrowest case to the general one: equal
 * types, text targets, integers with a null value, then the descriptor's own assign. Index columns
 * have a separate choice because they store a uint32_t instead of a pointer.
 */
#include "olap/store/converters.h"

#include "olap/store/errors.h"
#include "tekvar/type_rep.h"

namespace VXOLAP {

DataConverterP make_converter(const tekvar::SValueType& from, const tekvar::SValueType& to, StringTable* table) {
  const int fid = from.desc->scalar_id(), tid = to.desc->scalar_id();
  // Structs share one scalar id, so only the same descriptor proves the same layout.
  if (fid == tid && from.length == to.length && (fid != tekvar::kScalarStruct || from.desc == to.desc)) {
    switch (tid) {
      case tekvar::kScalarUInt16:
      case tekvar::kScalarInt16: return new TRawConverter<uint16_t>;
      case tekvar::kScalarUInt32:
      case tekvar::kScalarInt32: return new TRawConverter<uint32_t>;
      case tekvar::kScalarFloat: return new TRawConverter<float>;
      case tekvar::kScalarDouble: return new TRawConverter<double>;
      // Equal types still need interning here: a copied pointer would refer to the source's text,
      // not the table's. The table must not be null.
      case tekvar::kScalarStringPtr: return new StringPtrConverter(*table);
      default: return new CopyConverter(to.desc->size() * uint32_t(to.count()));
    }
  }
  if (tid == tekvar::kScalarStringPtr) {
    if (fid != tekvar::kScalarChar)
      raise_olap_error(olap_code::unsupported_field_type, "Unsupported field type: " + tekvar::value_type_name(from));
    return new String2StrPtrConverter(*table, uint32_t(from.count()));
  }
  if (tid == tekvar::kScalarDouble && to.length <= 1 && from.length <= 1) {
    // A uint16_t 32767 becomes the double's null value, where a plain widening would give 32767.0.
    if (fid == tekvar::kScalarUInt16) return new NullKeepingToDouble<uint16_t>(kNullUInt16);
    if (fid == tekvar::kScalarUInt32) return new NullKeepingToDouble<uint32_t>(kNullUInt32);
  }
  return new UniversalConverter(from, to);
}

DataConverterP make_index_converter(const tekvar::SValueType& from, StringTable& table) {
  const int fid = from.desc->scalar_id();
  if (fid == tekvar::kScalarStringPtr && from.length <= 1) return new StringPtrIndexConverter(table);
  // Arrays of text pointers end up here too and are refused.
  if (fid != tekvar::kScalarChar)
    raise_olap_error(olap_code::unsupported_field_type, "Unsupported field type: " + tekvar::value_type_name(from));
  return new String2IndexConverter(table, uint32_t(from.count()));
}

// The limit is tested before the entry is read, so names[max] is never touched. {"a", "b", "",
// "c"} with max 4 gives 2.
uint32_t count_names(const char* const* names, uint32_t max) {
  if (!names) return 0;
  uint32_t n = 0;
  while (n < max && names[n] && names[n][0]) ++n;
  return n;
}

}  // namespace VXOLAP
