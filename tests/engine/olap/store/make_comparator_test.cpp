/*
 * Checks which comparator make_comparator picks for a scalar type and length, and which types it
 * refuses. The first test goes through a table of accepted and refused types and compares error
 * texts; the second looks at the made objects, their sizes and how they order values.
 */
#include <gtest/gtest.h>

#include "olap/store/comparators.h"
#include "olap/store/errors.h"
#include "tekvar/layout.h"
#include "tekvar/type_rep.h"

using namespace VXOLAP;

namespace {

TEST(MakeComparator, ChoiceByTypeAndRefusals) {
  struct Case {
    int scalar;
    int32_t length;
    const char* error;  // null: a comparator is made
  } cases[] = {
      {tekvar::kScalarInt32, 3, "Array fields are only supported for 'string' and 'byte' types"},
      {tekvar::kScalarInt64, 2, "Array fields are only supported for 'string' and 'byte' types"},  // array check first
      {tekvar::kScalarInt64, 0, "Unsupported field type: int64"},
      {tekvar::kScalarUInt64, 0, "Unsupported field type: uint64"},
      {tekvar::kScalarLDouble, 0, "Unsupported field type: ldouble"},
      {tekvar::kScalarMoney, 0, "Unsupported field type: money"},
      {tekvar::kScalarNull, 0, "Unsupported field type: illegal"},
      {tekvar::kScalarInt32, 1, nullptr},
      {tekvar::kScalarChar, 40, nullptr},
      {tekvar::kScalarByte, 6, nullptr},
      {tekvar::kScalarDate, 0, nullptr},
      {tekvar::kScalarStringPtr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tekvar::scalar_name(c.scalar));
    tekvar::SValueType t(c.scalar, c.length);
    if (!c.error) {
      EXPECT_TRUE(make_comparator(t));
      continue;
    }
    try {
      make_comparator(t);
      ADD_FAILURE() << "no error";
    } catch (const olap_error<std::domain_error>& e) {
      // All refusals share this code, so the text is what tells an array from an unsupported type.
      EXPECT_EQ(e.code, 0x20003);
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(MakeComparator, KindsBehaveAsTheirTypes) {
  DataComparatorP bytes = make_comparator(tekvar::SValueType(tekvar::kScalarByte, 6));
  auto* mem = dynamic_cast<MemDataComparator*>(bytes.get());
  ASSERT_NE(mem, nullptr);
  // A byte field is compared over its full length, with the size taken from the type.
  EXPECT_EQ(mem->size(), 6u);
  DataComparatorP text = make_comparator(tekvar::SValueType(tekvar::kScalarChar, 0));
  ASSERT_NE(dynamic_cast<StrDataComparator*>(text.get()), nullptr);
  // Length 0 stands for a single value, so the comparator must not be left with a size of 0, which
  // would make all chars equal.
  EXPECT_EQ(static_cast<StrDataComparator*>(text.get())->size(), 1u);  // a single char reads one byte
  DataComparatorP u32 = make_comparator(tekvar::SValueType(tekvar::kScalarUInt32, 0));
  // The same two bit patterns go to both comparators. Unsigned, 0x80000000 is 2147483648 and above
  // 1; as int32 it is -2147483648 and below 1.
  uint32_t a = 1, b = 0x80000000u;
  EXPECT_TRUE(u32->less(&a, &b));  // unsigned order
  DataComparatorP i32 = make_comparator(tekvar::SValueType(tekvar::kScalarInt32, 0));
  EXPECT_FALSE(i32->less(&a, &b));  // signed order: 0x80000000 is negative
  DataComparatorP ts = make_comparator(tekvar::SValueType(tekvar::kScalarTimestamp, 0));
  int64_t x = -1, y = 0;
  // -1 sorts before 0, so timestamps are compared as signed 64-bit numbers.
  EXPECT_TRUE(ts->less(&x, &y));
  // A struct has no comparator; the text names the struct.
  tekvar::SLayout layout;
  layout.add(tekvar::kScalarInt32, 0, "v");
  tekvar::SType st("PointForComparator", layout);
  try {
    make_comparator(tekvar::SValueType(st.rep(), 0));
    ADD_FAILURE();
  } catch (const olap_exception& e) {
    EXPECT_STREQ(e.what(), "Unsupported field type: PointForComparator");
  }
}

}  // namespace
