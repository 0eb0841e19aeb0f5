/*
 * Builds, on first use, the table that leads from a scalar id to its descriptor object. make_table
 * creates the objects as function-local statics, and scalar_descriptors keeps the filled array and
 * hands out the same reference on later calls. SScalarDescSet::find indexes it after a range
 * check, so an entry's position alone ties an id to its behaviour.
 */
#include "tekvar/scalar_descriptors.h"

#include "tekvar/immortal.h"

namespace tekvar {

namespace {

std::array<const SScalarDesc*, 18> make_table() {
  static const immortal<SStringType> char_type;
  static const immortal<STNumericType<uint8_t>> byte_type(kScalarByte);
  static const immortal<STNumericType<int8_t>> int8_type(kScalarInt8);
  static const immortal<STNumericType<uint16_t>> uint16_type(kScalarUInt16);
  static const immortal<STNumericType<int16_t>> int16_type(kScalarInt16);
  static const immortal<STNumericType<uint32_t>> uint32_type(kScalarUInt32);
  static const immortal<STNumericType<int32_t>> int32_type(kScalarInt32);
  static const immortal<STNumericType<uint64_t>> uint64_type(kScalarUInt64);
  static const immortal<STNumericType<int64_t>> int64_type(kScalarInt64);
  static const immortal<STNumericType<float>> float_type(kScalarFloat);
  static const immortal<STNumericType<double>> double_type(kScalarDouble);
  static const immortal<STNumericType<long double>> ldouble_type(kScalarLDouble);
  static const immortal<SCurrencyType> money_type;
  static const immortal<SDateTimeType> timestamp_type(kScalarTimestamp);
  static const immortal<SDateTimeType> date_type(kScalarDate);
  static const immortal<SDateTimeType> time_type(kScalarTime);
  static const immortal<SStringPtrType> string_ptr_type;
  // The order must follow the kScalar ids: money_type stands at index 13, which is kScalarMoney.
  // Entry 0 is the shared SNullType instance, the same object a default SValueType points at.
  return {&SNullType::instance(), char_type.get(),   byte_type.get(),      int8_type.get(),   uint16_type.get(),
          int16_type.get(),       uint32_type.get(), int32_type.get(),     uint64_type.get(), int64_type.get(),
          float_type.get(),       double_type.get(), ldouble_type.get(),   money_type.get(),  timestamp_type.get(),
          date_type.get(),        time_type.get(),   string_ptr_type.get()};
}

}  // namespace

const std::array<const SScalarDesc*, 18>& scalar_descriptors() {
  // The language runs this initialiser once, even if several threads make the first call together.
  static const std::array<const SScalarDesc*, 18> table = make_table();
  return table;
}

}  // namespace tekvar
