/*
 * Checks the runtime string helpers against fixed inputs and exact results, with no shared state,
 * so the tests run in any order. The cases cover trimming, comparison, integer text and UTF
 * conversion, mostly at their edges: NUL bytes, range limits, malformed input.
 */
#include "vcl/rtl/strings.h"

#include <gtest/gtest.h>

#include "vcl/rtl/exceptions.h"

namespace vcl {
namespace {

TEST(Trim, StripsEveryControlCharacterIncludingNul) {
  // A tag padded with NULs must match its plain text once trimmed.
  std::string padded = std::string("TQuorinViewTQuorinGrid") + std::string(4, '\0');
  EXPECT_EQ(Trim(padded), "TQuorinViewTQuorinGrid");
  // The length 11 spans the whole literal; the blank between a and b survives because only the
  // ends are trimmed.
  EXPECT_EQ(Trim(std::string("\x01\t\r\n a b \x1f\x20", 11)), "a b");
  EXPECT_EQ(TrimLeft("  x  "), "x  ");
  EXPECT_EQ(TrimRight("  x  "), "  x");
  EXPECT_EQ(Trim(std::string(3, '\0')), "");
  // Bytes above 0x7F are text (UTF-8), never blanks.
  EXPECT_EQ(Trim("\xc3\xa9 "), "\xc3\xa9");
}

TEST(Compare, TextIgnoresAsciiCaseStrComparesBytes) {
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_LT(CompareText("", "a"), 0);
  // '_' sits between upper and lower case letters; folding to upper case puts it after letters.
  EXPECT_GT(CompareText("_", "a"), 0);
  EXPECT_TRUE(SameText("Format", "FORMAT"));
  EXPECT_FALSE(SameText("Format", "Formats"));
  EXPECT_NE(AnsiCompareStr("abc", "ABC"), 0);
  EXPECT_EQ(UpperCase("aZ\xc3\xa9"), "AZ\xc3\xa9");
}

TEST(IntText, ConvertsBothWaysAndRejectsJunk) {
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit count is a minimum: -1 shows its full 64-bit two's complement pattern, sixteen
  // digits, despite the 2.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(StrToInt(" 17 "), 17);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt("0x10"), 16);
  // Hex text may fill all 32 bits and wraps to -1, whereas decimal 2147483648 below is out of
  // range and throws.
  EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToIntDef("12a", 7), 7);
  for (const char* bad : {"", " ", "1.5", "2147483648", "--1", "+", "$", "12 3"}) {
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
  }
}

TEST(Misc, QuotingIdentsReplaceAndUtf16) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_TRUE(IsValidIdent("_a1"));
  EXPECT_FALSE(IsValidIdent("1a"));
  EXPECT_FALSE(IsValidIdent("a-b"));
  EXPECT_FALSE(IsValidIdent(""));
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-c");
  // Without rfIgnoreCase the capital X does not match, so only the lower-case x changes.
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", 0), "aXb-c");
  std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, e-acute, euro, an astral emoji
  std::u16string wide = Utf8ToUtf16(text);
  // The last character, U+1F600, needs a surrogate pair: less 0x10000 it is 0xF600, whose top ten
  // bits give 0xD83D and low ten 0xDE00.
  EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf8ToUtf16("\xff"), std::u16string(1, 0xFFFD));
  // Both bytes of the cut-off sequence together become one replacement character, not one each.
  EXPECT_EQ(Utf8ToUtf16("\xe2\x82"), std::u16string(1, 0xFFFD));  // truncated sequence
}

}  // namespace
}  // namespace vcl
