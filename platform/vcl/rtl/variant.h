#pragma once
// Variant: the class library's tagged value. Unassigned (varEmpty) and Null (varNull) are distinct.
//  - AsString is the library's conversion: numbers through IntToStr / FloatToStr / CurrToStr, dates through
//    DateTimeToStr, booleans "True"/"False", Unassigned "", and Null raises EVariantError. VarToStr gives "" for
//    Null instead.
//  - Numeric conversions of a string parse it (StrToFloat rules) and raise EVariantError when it is no number.
//  - Equality: Null equals only Null; Unassigned equals Unassigned, and otherwise compares as 0 or ""; two
//    integers compare exactly, numbers of mixed kinds as doubles; a string against a number is converted to a
//    number (raising when it cannot be); two strings compare byte for byte.
#include <cstdint>
#include <string>

#include "vcl/rtl/currency.h"
#include "vcl/rtl/date_time.h"

namespace vcl {

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varBoolean = 0x000B,
  varDecimal = 0x000E,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100
};

class Variant {
 public:
  Variant() = default;  // Unassigned
  static Variant Null() { return Variant(varNull); }
  static Variant Unassigned() { return Variant(); }
  static Variant FromDate(TDateTime dt) {
    Variant v(varDate);
    v.d_ = dt;
    return v;
  }

  Variant(bool v) : type_(varBoolean), i_(v ? -1 : 0) {}
  Variant(int8_t v) : type_(varShortInt), i_(v) {}
  Variant(uint8_t v) : type_(varByte), i_(v) {}
  Variant(int16_t v) : type_(varSmallint), i_(v) {}
  Variant(uint16_t v) : type_(varWord), i_(v) {}
  Variant(int32_t v) : type_(varInteger), i_(v) {}
  Variant(uint32_t v) : type_(varLongWord), i_(v) {}
  Variant(int64_t v) : type_(varInt64), i_(v) {}
  Variant(long long v) : type_(varInt64), i_(static_cast<int64_t>(v)) {}
  Variant(float v) : type_(varSingle), d_(v) {}
  Variant(double v) : type_(varDouble), d_(v) {}
  Variant(Currency v) : type_(varCurrency), i_(v.Val) {}
  Variant(std::string v) : type_(varString), s_(std::move(v)) {}
  Variant(const char* v) : type_(varString), s_(v ? v : "") {}

  TVarType VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsNumeric() const;  // an integer or floating kind (not a date, boolean or string)
  bool IsOrdinal() const;  // an integer kind

  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  Currency AsCurrency() const;  // rounded to the ten-thousandth
  TDateTime AsDateTime() const;

  // The name of a kind, as conversion errors print it: "Empty", "Null", "Integer", "String", ...
  static const char* TypeName(TVarType t);

  friend bool operator==(const Variant& a, const Variant& b);
  friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

 private:
  explicit Variant(TVarType t) : type_(t) {}
  [[noreturn]] void cast_error(TVarType to) const;
  double number_of_string(TVarType to) const;

  TVarType type_ = varEmpty;
  int64_t i_ = 0;  // integers, booleans (-1 / 0), currency (raw)
  double d_ = 0;   // single, double, date
  std::string s_;
};

// "" for Unassigned and Null, AsString otherwise.
std::string VarToStr(const Variant& v);
inline bool VarIsNull(const Variant& v) {
  return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
  return v.IsEmpty();
}

}  // namespace vcl
