// The 18 scalar types of the record-type library and their descriptors.
//
// A field of a record holds one value, or a fixed-length array of values, of a scalar type. Values lie packed
// and unaligned inside record buffers, little-endian; a descriptor compares, converts, parses, prints, reads,
// fills and tests them in place. Descriptors hold no state besides their scalar id, live for the whole process
// (they are never destroyed, so that a type that outlives the engine never points at a freed descriptor) and
// are used from any thread without locking.
//
// Element counts passed to descriptor operations are at least 1; a field passes max(array length, 1).
// Text parsing and printing never depend on the C locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tekvar {

// Scalar ids. 18 is not a scalar type: it is the id stored in the descriptor part of every struct type and
// marks a struct used as a field type.
enum : int8_t {
  kScalarNull = 0,
  kScalarChar = 1,
  kScalarByte = 2,
  kScalarInt8 = 3,
  kScalarUInt16 = 4,
  kScalarInt16 = 5,
  kScalarUInt32 = 6,
  kScalarInt32 = 7,
  kScalarUInt64 = 8,
  kScalarInt64 = 9,
  kScalarFloat = 10,
  kScalarDouble = 11,
  kScalarLDouble = 12,
  kScalarMoney = 13,
  kScalarTimestamp = 14,
  kScalarDate = 15,
  kScalarTime = 16,
  kScalarStringPtr = 17,
  kScalarStruct = 18,
};

// Fill kinds of `fill` (0, 4 and 5 are struct-level kinds, see type_rep.h).
enum : int {
  kFillNull = 0,
  kFillZero = 1,
  kFillMin = 2,
  kFillMax = 3,
  kFillDefault = 4,
  kFillKeep = 5,
};

// The text length that means "up to the text's NUL".
inline constexpr int kWholeText = 0x7FFFFFFF;

// Date and time values count ticks of 1/256 microsecond; value 0 is 1600-12-31 00:00:00 and day number 1
// is 1601-01-01.
inline constexpr int64_t kTicksPerMicrosecond = 256;
inline constexpr int64_t kTicksPerCentisecond = 2'560'000;
inline constexpr int64_t kTicksPerSecond = 256'000'000;
inline constexpr int64_t kTicksPerDay = 22'118'400'000'000;  // 0x141DD7600000

// Size in bytes of one element of a scalar id (0 for ids outside 0..17). "ldouble" takes 10 bytes, the
// x87 extended format; "string_ptr" takes the size of a pointer.
uint32_t scalar_size(int id);
// Name of a scalar id; "illegal" for ids outside 0..17.
const char* scalar_name(int id);

// The abstract descriptor. The slots stay in this order, which the descriptor tables are written in: compare, assign, from_string, to_string, fill,
// fill_copy, read, print, is_empty, id, size.
class SScalarDesc {
 public:
  explicit constexpr SScalarDesc(int8_t scalar_id) : scalar_id_(scalar_id) {}
  virtual ~SScalarDesc() = default;
  SScalarDesc(const SScalarDesc&) = delete;
  SScalarDesc& operator=(const SScalarDesc&) = delete;

  // Compares na values of this type at a with nb values of `other`'s type at b. flags bit 0 ignores letter
  // case in "char" comparisons. Result is -1, 0 or 1 except where a "char" comparison decides.
  // Raises incompatible_error 0x404 when the types or counts do not fit together.
  virtual int compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const = 0;
  // Converts nsrc values of `other`'s type at src into ndst values of this type at dst. Every check comes
  // before the first write, so a failed assign leaves the destination unchanged.
  virtual void* assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const = 0;
  // Parses text into dst; returns the characters consumed, 0 when nothing was read (dst then unchanged).
  // `length` is kWholeText or the most characters a value may take.
  virtual int from_string(void* dst, int n, const char* text, int length) const;
  virtual std::string to_string(const void* value, int n) const = 0;
  // Kinds 1 zero, 2 minimum, 3 maximum; other kinds change nothing and answer null.
  virtual void* fill(void* dst, int n, int kind) const = 0;
  // Copies one element at src into each of the n elements at dst.
  virtual void fill_copy(void* dst, int n, const void* src) const;
  virtual std::istream& read(std::istream& in, void* dst, int n) const;
  virtual std::ostream& print(std::ostream& out, const void* value, int n) const;
  virtual bool is_empty(const void* value, int n) const;
  // The scalar id; a struct type answers its type id instead.
  virtual int32_t id() const { return scalar_id_; }
  // Bytes of one element; a struct type answers its record size.
  virtual uint32_t size() const { return scalar_size(scalar_id_); }

  // The stored scalar id: 18 for every struct type. All dispatch on "the other type" goes through it.
  int8_t scalar_id() const { return scalar_id_; }

 protected:
  const int8_t scalar_id_;
};

// Numeric types, ids 2 to 13: fill, text and stream reading shared by all of them.
class SNumericType : public SScalarDesc {
 public:
  using SScalarDesc::SScalarDesc;
  int from_string(void* dst, int n, const char* text, int length) const override;
  std::string to_string(const void* value, int n) const override;
  void* fill(void* dst, int n, int kind) const override;
  std::istream& read(std::istream& in, void* dst, int n) const override;
};

// One instance per C type of ids 2 to 12; T is the element type (long double for the 10-byte "ldouble").
template <class T>
class STNumericType : public SNumericType {
 public:
  using SNumericType::SNumericType;
  int compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const override;
  void* assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const override;
};

// "money", id 13: a signed 64-bit integer that compares and assigns like "int64" and also accepts "money".
class SCurrencyType : public STNumericType<int64_t> {
 public:
  constexpr SCurrencyType() : STNumericType<int64_t>(kScalarMoney) {}
};

// "char", id 1: an array of n characters holding a NUL-terminated string of at most n - 1 characters.
class SStringType : public SScalarDesc {
 public:
  constexpr SStringType() : SScalarDesc(kScalarChar) {}
  int compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const override;
  void* assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const override;
  int from_string(void* dst, int n, const char* text, int length) const override;
  std::string to_string(const void* value, int n) const override;
  void* fill(void* dst, int n, int kind) const override;
  void fill_copy(void* dst, int n, const void* src) const override;
  std::istream& read(std::istream& in, void* dst, int n) const override;
  std::ostream& print(std::ostream& out, const void* value, int n) const override;
  bool is_empty(const void* value, int n) const override;
};

// "timestamp", "date" and "time", ids 14 to 16: signed 64-bit tick counts.
class SDateTimeType : public SScalarDesc {
 public:
  using SScalarDesc::SScalarDesc;
  int compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const override;
  void* assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const override;
  int from_string(void* dst, int n, const char* text, int length) const override;
  std::string to_string(const void* value, int n) const override;
  void* fill(void* dst, int n, int kind) const override;
  std::istream& read(std::istream& in, void* dst, int n) const override;
};

// "string_ptr", id 17: a pointer to a NUL-terminated string that the record does not own. A null pointer
// reads as the empty text wherever a text is compared.
class SStringPtrType : public SScalarDesc {
 public:
  constexpr SStringPtrType() : SScalarDesc(kScalarStringPtr) {}
  int compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const override;
  void* assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const override;
  std::string to_string(const void* value, int n) const override;
  void* fill(void* dst, int n, int kind) const override;
  bool is_empty(const void* value, int n) const override;
};

// "null", id 0: the type of a field that has no value.
class SNullType : public SScalarDesc {
 public:
  constexpr SNullType() : SScalarDesc(kScalarNull) {}
  static const SNullType& instance();
  int compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const override;
  void* assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const override;
  int from_string(void* dst, int n, const char* text, int length) const override;
  std::string to_string(const void* value, int n) const override;
  void* fill(void* dst, int n, int kind) const override;
  void fill_copy(void* dst, int n, const void* src) const override;
  std::ostream& print(std::ostream& out, const void* value, int n) const override;
  bool is_empty(const void* value, int n) const override;
};

// The indexer of the scalar descriptors.
class SScalarDescSet {
 public:
  // The descriptor of ids 0 to 17; any other id raises std::domain_error "Illegal scalar type ID specified".
  static const SScalarDesc& find(int id);
};

// The value type of a field or layout item: a descriptor and an array length (0 = a single value).
struct SValueType {
  SValueType() : desc(&SNullType::instance()), length(0) {}
  // REQUIRES: id in 0..17 (else std::domain_error from SScalarDescSet::find).
  SValueType(int id, int32_t array_length) : desc(&SScalarDescSet::find(id)), length(array_length) {}
  SValueType(const SScalarDesc* d, int32_t array_length) : desc(d), length(array_length) {}

  // Element count that field operations pass: max(length, 1).
  int count() const { return length > 0 ? length : 1; }

  const SScalarDesc* desc;
  int32_t length;
};

// Raises incompatible_error 0x404 "Types <first> and <second > are not compatible".
[[noreturn]] void raise_incompatible_types(int first_scalar_id, int second_scalar_id);
// Raises incompatible_error with `code` and its table text, unless other_scalar_id is 0.
void raise_incompatible_code(int other_scalar_id, int32_t code);
// Raises tekvar_error 0x406 "<operation> is not supported for fields of type <name>".
[[noreturn]] void raise_unsupported(const char* operation, int scalar_id);

// Date and time parts of a tick count, as `to_string` prints them. Years are those of the calendar's day
// numbers; values before 1600-12-31 give the truncating arithmetic's parts.
struct tick_parts {
  uint16_t year;
  uint8_t month, day;
  uint32_t hours, minutes, seconds, microseconds;
};
tick_parts split_ticks(int64_t value);
// The tick count of a day number and a time of day (the inverse of split_ticks for valid parts).
inline constexpr int64_t join_ticks(int32_t day_number, uint32_t hours, uint32_t minutes, uint32_t seconds,
                                    uint32_t microseconds) {
  return int64_t{day_number} * kTicksPerDay +
         (int64_t{hours} * 3600 + int64_t{minutes} * 60 + int64_t{seconds}) * kTicksPerSecond +
         int64_t{microseconds} * kTicksPerMicrosecond;
}

}  // namespace tekvar
