#pragma once
// Floating-point text of the class library: FloatToStr, FloatToStrF, FormatFloat, StrToFloat, CurrToStr.
// Digits come from the decimal expansion of the value rounded to `precision` significant digits (15 for
// FloatToStr) and then, for fixed formats, rounded again to the decimals asked for; both roundings take halves
// away from zero. NaN and infinities print as "NAN", "INF" and "-INF".
#include <string>
#include <string_view>

#include "vcl/rtl/currency.h"
#include "vcl/rtl/format_settings.h"

namespace vcl {

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Decimal digits of a value: value = 0.Digits x 10^Exponent, no trailing zeros; Digits empty for zero.
struct TFloatRec {
  int Exponent = 0;
  bool Negative = false;
  bool Nan = false;
  bool Infinite = false;
  std::string Digits;
};

// Rounds to at most `precision` significant digits (1..17, all a double holds), then to `decimals` places
// after the point.
TFloatRec FloatToDecimal(double value, int precision, int decimals);

std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);
std::string CurrToStr(Currency value);
std::string CurrToStr(Currency value, const TFormatSettings& settings);
// ffFixed, ffNumber and ffCurrency from the exact value, rounded to `digits` places (halves away from zero);
// ffGeneral and ffExponent through a double.
std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings);

// Pattern formatting: up to three sections "positive;negative;zero", digit places '0' and '#', '.', ',',
// exponents "E+" "E-" "e+" "e-", and literal text in single or double quotes.
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings);

// Accepts surrounding blanks, a sign, digits with the settings' decimal separator (or '.', the separator of
// stored texts) and an exponent. Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view s, double& out);
bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& settings);
double StrToFloatDef(std::string_view s, double fallback);

}  // namespace vcl
