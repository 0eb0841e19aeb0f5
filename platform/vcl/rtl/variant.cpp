/*
 * Converts a tagged value to text, numbers, booleans, currency and dates, and compares two such
 * values. The tag decides which field counts: i_ for integers, booleans and raw currency, d_ for
 * floats and dates, s_ for strings. Most numeric conversions pass through AsDouble, and AsInteger
 * narrows what AsInt64 returns. Null is refused by the conversions through cast_error, so code
 * that must accept it has to test for it first.
 */
#include "vcl/rtl/variant.h"

#include <cmath>

#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace vcl {

const char* Variant::TypeName(TVarType t) {
  switch (t) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varDecimal: return "Decimal";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
  }
  return "Unknown";
}

// Booleans are left out although they also live in i_; callers that want them test varBoolean as
// well.
bool Variant::IsOrdinal() const {
  switch (type_) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}

bool Variant::IsNumeric() const {
  return IsOrdinal() || type_ == varSingle || type_ == varDouble || type_ == varCurrency;
}

void Variant::cast_error(TVarType to) const {
  throw EVariantError(Format("Could not convert variant of type (%s) into type (%s)", {TypeName(type_), TypeName(to)}));
}

// The target kind only serves the error message, so that it names the conversion the caller asked
// for.
double Variant::number_of_string(TVarType to) const {
  double d;
  if (!TryStrToFloat(s_, d)) cast_error(to);
  return d;
}

std::string Variant::AsString() const {
  switch (type_) {
    case varEmpty: return "";
    // cast_error does not return, so control cannot fall into the next case.
    case varNull: cast_error(varString);
    case varBoolean: return i_ ? "True" : "False";
    case varSingle:
    case varDouble: return FloatToStr(d_);
    case varCurrency: return CurrToStr(Currency::FromRaw(i_));
    case varDate: return DateTimeToStr(d_);
    case varString: return s_;
    default: return IntToStr(i_);
  }
}

// Integers beyond 2^53 may lose their low digits here. True comes out as -1, the value the
// constructor stores.
double Variant::AsDouble() const {
  switch (type_) {
    case varEmpty: return 0;
    case varNull: cast_error(varDouble);
    case varSingle:
    case varDouble:
    case varDate: return d_;
    case varCurrency: return static_cast<double>(i_) / 10000.0;
    case varString: return number_of_string(varDouble);
    default: return static_cast<double>(i_);
  }
}

int64_t Variant::AsInt64() const {
  switch (type_) {
    case varEmpty: return 0;
    case varNull: cast_error(varInt64);
    case varSingle:
    case varDouble:
    case varDate:
    case varCurrency:
    case varString: {
      double d = type_ == varString ? number_of_string(varInt64) : AsDouble();
      // Banker's rounding, as the class library rounds a float into an integer.
      double r = std::nearbyint(d);
      // The limit lies just under 2^63, so the cast below stays in range. Written as a negated
      // "less than", the test also catches NaN, for which every such comparison is false.
      if (!(std::fabs(r) < 9.2e18)) cast_error(varInt64);
      return static_cast<int64_t>(r);
    }
    default: return i_;
  }
}

int32_t Variant::AsInteger() const {
  int64_t v = AsInt64();
  if (v < INT32_MIN || v > INT32_MAX) throw EVariantError("Arithmetic overflow converting a variant to an integer");
  return static_cast<int32_t>(v);
}

bool Variant::AsBoolean() const {
  if (type_ == varString) {
    if (SameText(s_, "True")) return true;
    if (SameText(s_, "False")) return false;
    // Other text must be a number: "2" is true, "0" is false, and "yes" raises.
    return number_of_string(varBoolean) != 0;
  }
  if (type_ == varNull) cast_error(varBoolean);
  return IsOrdinal() || type_ == varBoolean || type_ == varCurrency ? i_ != 0 : AsDouble() != 0;
}

Currency Variant::AsCurrency() const {
  if (type_ == varCurrency) return Currency::FromRaw(i_);
  double d = AsDouble();
  // The bound is the int64 maximum divided by 10000, since currency is stored in ten-thousandths.
  // The negated form refuses NaN too.
  if (!(std::fabs(d) < 922337203685477.0))
    throw EVariantError("Arithmetic overflow converting a variant to a currency");
  return Currency::FromDouble(d);
}

TDateTime Variant::AsDateTime() const {
  // Tested here so that the error names Date; AsDouble would name Double.
  if (type_ == varNull) cast_error(varDate);
  return AsDouble();
}

// The order of the tests matters: Null is settled first because AsDouble would raise on it, and
// strings are paired before any parsing is tried.
bool operator==(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsEmpty() && b.IsEmpty()) return true;
  if (a.type_ == varString && b.type_ == varString) return a.s_ == b.s_;
  // The other side is neither Null nor Unassigned by now. A string is only checked for emptiness,
  // so comparing with "abc" gives false and does not raise.
  if (a.IsEmpty()) return b.type_ == varString ? b.s_.empty() : b.AsDouble() == 0;
  if (b.IsEmpty()) return a.type_ == varString ? a.s_.empty() : a.AsDouble() == 0;
  bool a_int = a.IsOrdinal() || a.type_ == varBoolean;
  bool b_int = b.IsOrdinal() || b.type_ == varBoolean;
  // Comparing i_ directly keeps large values exact: 2^53 and 2^53 + 1 differ here but would be
  // equal as doubles. True equals the integer -1, not 1.
  if (a_int && b_int) return a.i_ == b.i_;
  return a.AsDouble() == b.AsDouble();
}

std::string VarToStr(const Variant& v) {
  // Null has to be caught first, because AsString raises on it.
  return v.IsNull() ? "" : v.AsString();
}

}  // namespace vcl
