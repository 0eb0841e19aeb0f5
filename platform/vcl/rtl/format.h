#pragma once
// Format: the class library's type-checked formatting, "%[index:][-][width][.prec]type" with the types
// d u e f g n m p s x and "%%". An argument that does not fit its type, or a missing argument, raises
// EConvertError; there is no undefined behaviour on bad formats taken from user data.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "vcl/rtl/currency.h"
#include "vcl/rtl/format_settings.h"

namespace vcl {

// One argument of Format, tagged with its kind (the class library's "array of const" element).
struct TVarRec {
  enum Kind { vtInteger, vtInt64, vtBoolean, vtChar, vtExtended, vtCurrency, vtString, vtPointer };
  Kind VType;
  int64_t VInt = 0;  // vtInteger, vtInt64, vtBoolean, vtChar, vtCurrency (raw)
  double VFloat = 0;
  std::string VString;
  const void* VPointer = nullptr;

  TVarRec(bool v) : VType(vtBoolean), VInt(v) {}
  TVarRec(char v) : VType(vtChar), VInt(static_cast<unsigned char>(v)) {}
  TVarRec(signed char v) : VType(vtInteger), VInt(v) {}
  TVarRec(unsigned char v) : VType(vtInteger), VInt(v) {}
  TVarRec(short v) : VType(vtInteger), VInt(v) {}
  TVarRec(unsigned short v) : VType(vtInteger), VInt(v) {}
  TVarRec(int v) : VType(vtInteger), VInt(v) {}
  TVarRec(unsigned v) : VType(vtInt64), VInt(v) {}
  TVarRec(long v) : VType(vtInt64), VInt(v) {}
  TVarRec(long long v) : VType(vtInt64), VInt(v) {}
  TVarRec(unsigned long v) : VType(vtInt64), VInt(static_cast<int64_t>(v)) {}
  TVarRec(unsigned long long v) : VType(vtInt64), VInt(static_cast<int64_t>(v)) {}
  TVarRec(float v) : VType(vtExtended), VFloat(v) {}
  TVarRec(double v) : VType(vtExtended), VFloat(v) {}
  TVarRec(long double v) : VType(vtExtended), VFloat(static_cast<double>(v)) {}
  TVarRec(Currency v) : VType(vtCurrency), VInt(v.Val) {}
  TVarRec(const char* v) : VType(vtString), VString(v ? v : "") {}
  TVarRec(std::string v) : VType(vtString), VString(std::move(v)) {}
  TVarRec(std::string_view v) : VType(vtString), VString(v) {}
  TVarRec(const void* v) : VType(vtPointer), VPointer(v) {}
  TVarRec(std::nullptr_t) : VType(vtPointer) {}
};

std::string Format(std::string_view format, std::initializer_list<TVarRec> args);
std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings);
// C printf conversions (flags, width, precision, d i u x X o c e E f F g G s p; length letters are accepted and
// ignored), for texts written with C rules, such as "0x%x". Every argument is checked against its conversion:
// a mismatch or a missing argument raises EConvertError, never undefined behaviour. Strings may hold no NUL.
std::string Sprintf(std::string_view format, std::initializer_list<TVarRec> args);
std::string SprintfArray(std::string_view format, const TVarRec* args, size_t count);

// The same over a counted array, for callers that build the argument list at run time.
std::string FormatArray(std::string_view format, const TVarRec* args, size_t count, const TFormatSettings& settings);

}  // namespace vcl
