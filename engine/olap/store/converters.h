// Value converters: each moves one field value from a source record into a column element, converting its
// type where the dataset's record type differs from the source's (texts become interned pointers, numeric
// facts become doubles). Counted and immutable, except that the text converters intern into their column's
// table.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "nucla/refcount.h"
#include "olap/store/aggregators.h"
#include "olap/store/string_table.h"
#include "tekvar/scalar_types.h"

namespace VXOLAP {

class DataConverter : public nucla::PRefCounted {
 public:
  virtual void convert(void* dst, const void* src) const = 0;
};
using DataConverterP = nucla::PTDirectSmartPtr<DataConverter>;

class CopyConverter : public DataConverter {
 public:
  explicit CopyConverter(uint32_t n) : n_(n) {}
  void convert(void* dst, const void* src) const override { std::memcpy(dst, src, n_); }

 private:
  uint32_t n_;
};

// Copies one T (uint16_t, uint32_t, float, double) byte for byte.
template <class T>
class TRawConverter : public DataConverter {
 public:
  void convert(void* dst, const void* src) const override { std::memcpy(dst, src, sizeof(T)); }
};

// An unsigned integer (uint16_t, uint32_t) to a double, its null value (`null`) to the double's (kNullDoubleBits):
// an empty field stays empty when a fact takes it as a double.
template <class T>
class NullKeepingToDouble : public DataConverter {
 public:
  explicit NullKeepingToDouble(T null) : null_(null) {}
  void convert(void* dst, const void* src) const override {
    T value;
    std::memcpy(&value, src, sizeof value);
    const uint64_t bits = value == null_ ? kNullDoubleBits : std::bit_cast<uint64_t>(static_cast<double>(value));
    std::memcpy(dst, &bits, sizeof bits);
  }

 private:
  T null_;
};

// The target descriptor's assign from the source type (numeric widening and rounding, date parts, ...).
class UniversalConverter : public DataConverter {
 public:
  UniversalConverter(const tekvar::SValueType& from, const tekvar::SValueType& to) : from_(from), to_(to) {}
  void convert(void* dst, const void* src) const override {
    to_.desc->assign(*from_.desc, dst, to_.count(), src, from_.count());
  }

 private:
  tekvar::SValueType from_, to_;
};

// Source: a pointer to a NUL-terminated text (null counts as ""). Writes the pointer to the interned copy.
class StringPtrConverter : public DataConverter {
 public:
  explicit StringPtrConverter(StringTable& table) : table_(table) {}
  void convert(void* dst, const void* src) const override {
    const char* text;
    std::memcpy(&text, src, sizeof text);
    const char* interned = table_.intern(text);
    std::memcpy(dst, &interned, sizeof interned);
  }

 private:
  StringTable& table_;
};

// Source: a char array of `n` bytes holding a text (read up to its NUL or its end).
class String2StrPtrConverter : public DataConverter {
 public:
  String2StrPtrConverter(StringTable& table, uint32_t n) : table_(table), n_(n) {}
  void convert(void* dst, const void* src) const override {
    const char* interned = table_.intern(static_cast<const char*>(src), n_);
    std::memcpy(dst, &interned, sizeof interned);
  }

 private:
  StringTable& table_;
  uint32_t n_;
};

// The interned texts of a dataset's column are kept as their index in the column's table (a uint32_t): half
// the memory of a pointer, and the index leads to the text's member number through one small array.

// Source: a pointer to a NUL-terminated text (null counts as ""). Writes the interned text's index.
class StringPtrIndexConverter : public DataConverter {
 public:
  explicit StringPtrIndexConverter(StringTable& table) : table_(table) {}
  void convert(void* dst, const void* src) const override {
    const char* text;
    std::memcpy(&text, src, sizeof text);
    if (!text) text = "";
    const uint32_t index = table_.intern_index(text, std::strlen(text));
    std::memcpy(dst, &index, sizeof index);
  }

 private:
  StringTable& table_;
};

// Source: a char array of `n` bytes holding a text (read up to its NUL or its end). Writes the interned text's
// index.
class String2IndexConverter : public DataConverter {
 public:
  String2IndexConverter(StringTable& table, uint32_t n) : table_(table), n_(n) {}
  void convert(void* dst, const void* src) const override {
    const char* text = static_cast<const char*>(src);
    const uint32_t index = table_.intern_index(text, strnlen(text, n_));
    std::memcpy(dst, &index, sizeof index);
  }

 private:
  StringTable& table_;
  uint32_t n_;
};

// The converter of a dataset's interned text column (a single text pointer in the dataset's type) from `from`:
// it writes indexes. Raises like make_converter for a source of another type.
DataConverterP make_index_converter(const tekvar::SValueType& from, StringTable& table);

// The converter from `from` to `to`: a raw copy when both types are equal, interning when the target is a text pointer,
// a uint16 or uint32 to a double keeping its null value null (NullKeepingToDouble), otherwise the target descriptor's
// assign. A text-pointer target over any source but a text pointer or a char array
// raises olap_error<std::domain_error> `unsupported_field_type`. `table` may be null when the target is not a text
// pointer.
DataConverterP make_converter(const tekvar::SValueType& from, const tekvar::SValueType& to, StringTable* table);

// The number of leading names that are not empty (a null entry ends the list too), looking at no more than
// `max` entries; a null list has none.
uint32_t count_names(const char* const* names, uint32_t max);

}  // namespace VXOLAP
