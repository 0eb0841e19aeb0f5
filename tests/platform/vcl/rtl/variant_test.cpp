/*
 * Pins down how Variant converts and compares values of different kinds. Unassigned acts as a
 * blank or zero, Null refuses conversion, and a conversion that cannot succeed throws
 * EVariantError instead of returning a default.
 */
#include "vcl/rtl/variant.h"

#include <gtest/gtest.h>

#include "vcl/rtl/exceptions.h"

namespace vcl {
namespace {

TEST(Variant, UnassignedAndNullAreDistinct) {
  Variant empty, null = Variant::Null();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_TRUE(null.IsNull());
  EXPECT_TRUE(empty == Variant());
  EXPECT_TRUE(null == Variant::Null());
  EXPECT_FALSE(empty == null);
  EXPECT_FALSE(null == Variant(0));
  EXPECT_EQ(empty.AsString(), "");
  EXPECT_THROW(null.AsString(), EVariantError);
  // VarToStr is the lenient route: it turns Null into empty text where AsString throws.
  EXPECT_EQ(VarToStr(null), "");
  try {
    null.AsDouble();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Double)");
  }
}

TEST(Variant, ConvertsToTextTheLibrarysWay) {
  struct Case {
    Variant v;
    const char* text;
  };
  // The binary sum 0.1 + 0.2 lies slightly above 0.3, so the text must be rounded. A date shows
  // its time only when it has a fraction: 0.5 is noon.
  const Case cases[] = {
      {Variant(int32_t{-42}), "-42"},
      {Variant(uint8_t{200}), "200"},
      {Variant(int64_t{1} << 40), "1099511627776"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(1e20), "1E20"},
      {Variant(Currency::FromRaw(12345)), "1.2345"},
      {Variant(true), "True"},
      {Variant::FromDate(EncodeDate(2024, 7, 4)), "7/4/2024"},
      {Variant::FromDate(EncodeDate(2024, 7, 4) + 0.5), "7/4/2024 12:00:00"},
      {Variant("abc"), "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.AsString(), c.text);
}

TEST(Variant, NumericConversions) {
  EXPECT_EQ(Variant(" 2.5 ").AsDouble(), 2.5);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // rounds half to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  // Currency counts ten-thousandths: 1.23456 is 12345.6 units, rounded to 12346.
  EXPECT_EQ(Variant(1.23456).AsCurrency(), Currency::FromRaw(12346));
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_THROW(Variant("x").AsDouble(), EVariantError);
  EXPECT_THROW(Variant(1e10).AsInteger(), EVariantError);
  EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantError);
}

TEST(Variant, EqualityAcrossKinds) {
  EXPECT_TRUE(Variant(int16_t{5}) == Variant(int64_t{5}));
  EXPECT_TRUE(Variant(5) == Variant(5.0));
  // The larger value is 2^53 + 1, which a double cannot hold; comparing through doubles would make
  // the two equal.
  EXPECT_FALSE(Variant(int64_t{9007199254740993}) == Variant(int64_t{9007199254740992}));  // exact for integers
  EXPECT_TRUE(Variant("5") == Variant(5));
  // Text compared with a number is converted first, so unreadable text throws rather than
  // comparing unequal.
  EXPECT_THROW((void)(Variant("five") == Variant(5)), EVariantError);
  EXPECT_TRUE(Variant("a") != Variant("A"));
  // Unassigned equals both zero and empty text, unlike Null, which differs from zero above.
  EXPECT_TRUE(Variant() == Variant(0));
  EXPECT_TRUE(Variant() == Variant(""));
  EXPECT_EQ(Variant(int8_t{1}).VarType(), varShortInt);
}

}  // namespace
}  // namespace vcl
