/*
 * Resolves colours and character sets between numbers and names, and system colours to fixed RGB
 * values. Two constant tables of value and name pairs are searched from the top in either
 * direction by a pair of templates, so the public functions differ only in the table they pass.
 * The same functions are handed to the filer as callbacks when a type's information is first
 * requested. ColorToRGB is the step that turns a system colour into a real one; the name functions
 * work on the unresolved value.
 */
#include "vcl/graphics/color.h"

#include <cstdio>

#include "vcl/classes/filer.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace {

// The classic scheme, index = COLOR_*.
constexpr COLORREF kSysColors[COLOR_ENDCOLORS + 1] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // background (desktop)
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(192, 192, 192),  // 3-D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
    RGB(192, 192, 192),  // (unused 25)
    RGB(0, 0, 128),      // hot light
    RGB(16, 132, 208),   // gradient active caption
    RGB(181, 181, 181),  // gradient inactive caption
};

// The value is a plain int32_t so that colours and character sets can share the table type and
// both searches.
struct Ident {
  int32_t value;
  const char* name;
};

// The class library's colour names, in its order.
const Ident kColors[] = {
    {vcl::clBlack, "clBlack"},
    {vcl::clMaroon, "clMaroon"},
    {vcl::clGreen, "clGreen"},
    {vcl::clOlive, "clOlive"},
    {vcl::clNavy, "clNavy"},
    {vcl::clPurple, "clPurple"},
    {vcl::clTeal, "clTeal"},
    {vcl::clGray, "clGray"},
    {vcl::clSilver, "clSilver"},
    {vcl::clRed, "clRed"},
    {vcl::clLime, "clLime"},
    {vcl::clYellow, "clYellow"},
    {vcl::clBlue, "clBlue"},
    {vcl::clFuchsia, "clFuchsia"},
    {vcl::clAqua, "clAqua"},
    {vcl::clWhite, "clWhite"},
    {vcl::clMoneyGreen, "clMoneyGreen"},
    {vcl::clSkyBlue, "clSkyBlue"},
    {vcl::clCream, "clCream"},
    {vcl::clMedGray, "clMedGray"},
    {vcl::clActiveBorder, "clActiveBorder"},
    {vcl::clActiveCaption, "clActiveCaption"},
    {vcl::clAppWorkSpace, "clAppWorkSpace"},
    {vcl::clBackground, "clBackground"},
    {vcl::clBtnFace, "clBtnFace"},
    {vcl::clBtnHighlight, "clBtnHighlight"},
    {vcl::clBtnShadow, "clBtnShadow"},
    {vcl::clBtnText, "clBtnText"},
    {vcl::clCaptionText, "clCaptionText"},
    {vcl::clDefault, "clDefault"},
    {vcl::clGradientActiveCaption, "clGradientActiveCaption"},
    {vcl::clGradientInactiveCaption, "clGradientInactiveCaption"},
    {vcl::clGrayText, "clGrayText"},
    {vcl::clHighlight, "clHighlight"},
    {vcl::clHighlightText, "clHighlightText"},
    {vcl::clHotLight, "clHotLight"},
    {vcl::clInactiveBorder, "clInactiveBorder"},
    {vcl::clInactiveCaption, "clInactiveCaption"},
    {vcl::clInactiveCaptionText, "clInactiveCaptionText"},
    {vcl::clInfoBk, "clInfoBk"},
    {vcl::clInfoText, "clInfoText"},
    {vcl::clMenu, "clMenu"},
    {vcl::clMenuText, "clMenuText"},
    {vcl::clNone, "clNone"},
    {vcl::clScrollBar, "clScrollBar"},
    {vcl::cl3DDkShadow, "cl3DDkShadow"},
    {vcl::cl3DLight, "cl3DLight"},
    {vcl::clWindow, "clWindow"},
    {vcl::clWindowFrame, "clWindowFrame"},
    {vcl::clWindowText, "clWindowText"},
};

const Ident kCharsets[] = {
    {vcl::ANSI_CHARSET, "ANSI_CHARSET"},
    {vcl::DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {vcl::SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {vcl::MAC_CHARSET, "MAC_CHARSET"},
    {vcl::SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
    {vcl::HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {vcl::JOHAB_CHARSET, "JOHAB_CHARSET"},
    {vcl::GB2312_CHARSET, "GB2312_CHARSET"},
    {vcl::CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
    {vcl::GREEK_CHARSET, "GREEK_CHARSET"},
    {vcl::TURKISH_CHARSET, "TURKISH_CHARSET"},
    {vcl::VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {vcl::HEBREW_CHARSET, "HEBREW_CHARSET"},
    {vcl::ARABIC_CHARSET, "ARABIC_CHARSET"},
    {vcl::BALTIC_CHARSET, "BALTIC_CHARSET"},
    {vcl::RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {vcl::THAI_CHARSET, "THAI_CHARSET"},
    {vcl::EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {vcl::OEM_CHARSET, "OEM_CHARSET"},
};

// The first entry with the value gives the name. kColors has no entry for clLtGray, so 0xC0C0C0
// comes out as clSilver. Without a match ident is left as it was, and the caller must look at the
// result.
template <size_t N>
bool to_ident(const Ident (&table)[N], int32_t value, std::string& ident) {
  for (const Ident& i : table)
    if (i.value == value) {
      ident = i.name;
      return true;
    }
  return false;
}

// The reverse search, ignoring case; value is written only on a match, so a caller may not use it
// after false.
template <size_t N>
bool to_int(const Ident (&table)[N], const std::string& ident, int32_t& value) {
  for (const Ident& i : table)
    if (vcl::SameText(i.name, ident)) {
      value = i.value;
      return true;
    }
  return false;
}

}  // namespace

COLORREF GetSysColor(int index) {
  // COLOR_ENDCOLORS is itself a valid index, the last of 29 entries. ColorToRGB can pass anything
  // from 0 to 255, so this check also keeps odd negative colours inside the table.
  if (index < 0 || index > COLOR_ENDCOLORS) return 0;
  return kSysColors[index];
}

namespace vcl {

int32_t ColorToRGB(TColor color) {
  // The sign bit marks a system colour and the low byte is its index: clBtnFace is 0x8000000F, so
  // entry 15 is read, giving 0xC0C0C0. A value of -1 asks for index 255 and yields 0, black.
  if (color.value < 0) return static_cast<int32_t>(GetSysColor(color.value & 0xFF));
  return color.value;
}

bool ColorToIdent(int32_t color, std::string& ident) {
  return to_ident(kColors, color, ident);
}
bool IdentToColor(const std::string& ident, int32_t& color) {
  return to_int(kColors, ident, color);
}

std::string ColorToString(TColor color) {
  std::string name;
  if (ColorToIdent(color, name)) return name;
  char buf[16];
  // Printed as unsigned so that a negative value shows its bit pattern: SysColor(25), which has no
  // name in the table, becomes "$80000019". That takes 10 of the 16 bytes, the terminator
  // included.
  std::snprintf(buf, sizeof buf, "$%.8X", static_cast<uint32_t>(color.value));
  return buf;
}

TColor StringToColor(const std::string& text) {
  int32_t v;
  // Names are tried first; only text that is not in the table reaches StrToInt, whose exception
  // passes on to the caller.
  if (IdentToColor(text, v)) return v;
  return static_cast<int32_t>(StrToInt(text));
}

void GetColorValues(const std::function<void(const std::string&)>& proc) {
  for (const Ident& i : kColors) proc(i.name);
}

// Takes int32_t rather than TFontCharset so that it has the same signature as ColorToIdent, as
// both serve as callbacks for RegisterIntegerConsts. A number without an entry, such as 3, returns
// false.
bool CharsetToIdent(int32_t charset, std::string& ident) {
  return to_ident(kCharsets, charset, ident);
}
bool IdentToCharset(const std::string& ident, int32_t& charset) {
  return to_int(kCharsets, ident, charset);
}

// The pointer argument is not read; its type alone selects the overload, so a null pointer of the
// right type will do.
const TTypeInfo* TypeInfoOf(TColor*) {
  // The initializer of a local static runs once, even with several threads calling, so the names
  // are registered a single time and before any caller receives the pointer.
  static const TTypeInfo* info = [] {
    // Static as well, because its address is both registered and returned and has to outlive the
    // lambda.
    static const TTypeInfo t = TTypeInfo::Simple(tkInteger, "TColor");
    RegisterIntegerConsts(&t, IdentToColor, ColorToIdent);
    return &t;
  }();
  return info;
}

const TTypeInfo* TypeInfoOf(TFontCharset*) {
  static const TTypeInfo* info = [] {
    static const TTypeInfo t = TTypeInfo::Simple(tkInteger, "TFontCharset");
    // Name to value comes first, then value to name, the same order as for TColor above.
    RegisterIntegerConsts(&t, IdentToCharset, CharsetToIdent);
    return &t;
  }();
  return info;
}

}  // namespace vcl
