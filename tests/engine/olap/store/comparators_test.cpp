/*
 * Checks that each comparator's less, equal and hash agree with one another, since values that
 * compare equal must also hash alike. The comparators are reached through the DataComparator base
 * and receive addresses of values, so the element type or length lies in the comparator object.
 * The cases run from integers and floating-point numbers to text pointers, fixed char arrays and
 * raw bytes.
 */
#include "olap/store/comparators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace VXOLAP;

namespace {

// The helpers take values and pass on the addresses of their copies. Callers spell out T so that a
// literal gets the comparator's width: a plain -1 would be a 4-byte int, too short for the int64_t
// comparator.
template <class T>
bool less(const DataComparator& c, T a, T b) {
  return c.less(&a, &b);
}
template <class T>
bool equal(const DataComparator& c, T a, T b) {
  return c.equal(&a, &b);
}
template <class T>
uint32_t hash(const DataComparator& c, T a) {
  return c.hash(&a);
}

TEST(Comparators, IntegerOrderFollowsEachTypesSignedness) {
  ScalarDataComparator<int64_t> i64;
  EXPECT_TRUE(less<int64_t>(i64, -1, 0));
  // The low words alone would order these the other way round, 0xFFFFFFFF against 0.
  EXPECT_TRUE(less<int64_t>(i64, 0xFFFFFFFFLL, 0x100000000LL));  // across the 32-bit word boundary
  EXPECT_TRUE(less<int64_t>(i64, INT64_MIN, INT64_MAX));
  EXPECT_FALSE(less<int64_t>(i64, 5, 5));
  ScalarDataComparator<uint16_t> u16;
  EXPECT_TRUE(less<uint16_t>(u16, 1, 65535));
  ScalarDataComparator<int16_t> i16;
  EXPECT_TRUE(less<int16_t>(i16, -1, 1));
  ScalarDataComparator<uint32_t> u32;
  EXPECT_TRUE(less<uint32_t>(u32, 1, 0xFFFFFFFFu));
  ScalarDataComparator<int32_t> i32;
  EXPECT_TRUE(less<int32_t>(i32, -1, 1));
  ScalarDataComparator<int8_t> i8;
  EXPECT_TRUE(less<int8_t>(i8, -128, 127));
}

TEST(Comparators, HashValues) {
  // 64-bit constants recomputed with a Python transcription of the word hash.
  ScalarDataComparator<int64_t> i64;
  EXPECT_EQ(hash<int64_t>(i64, 0), 0x0D09DE3Au);
  EXPECT_EQ(hash<int64_t>(i64, 1), 0x0D192079u);
  // Narrow integers are widened by their own signedness: int8_t -1 fills all 32 bits, while
  // uint16_t 65535 keeps its upper half zero.
  EXPECT_EQ(hash<int8_t>(ScalarDataComparator<int8_t>(), -1), 0xFFFFFFFFu);
  EXPECT_EQ(hash<uint16_t>(ScalarDataComparator<uint16_t>(), 65535), 0x0000FFFFu);
  EXPECT_EQ(hash<int16_t>(ScalarDataComparator<int16_t>(), -2), 0xFFFFFFFEu);
  EXPECT_EQ(hash<int32_t>(ScalarDataComparator<int32_t>(), -7), uint32_t(-7));
  // A float hashes to its bit pattern, and a double passes its 64 bits through the word hash.
  EXPECT_EQ(hash<float>(ScalarDataComparator<float>(), 1.0f), 0x3F800000u);
  EXPECT_EQ(hash<double>(ScalarDataComparator<double>(), 1.0), hash_int64_bits(0x3FF0000000000000ull));
}

template <class F>
void check_floating_special_values() {
  ScalarDataComparator<F> c;
  const F nan = std::numeric_limits<F>::quiet_NaN();
  // The minus sign flips the sign bit, so the two NaNs differ in their bits and a bytewise
  // comparison or hash would tell them apart.
  const F other_nan = -std::numeric_limits<F>::signaling_NaN();
  const F inf = std::numeric_limits<F>::infinity();
  // Zeros: one value for equality and hash.
  EXPECT_TRUE(equal<F>(c, F(0), F(-0.0)));
  EXPECT_EQ(hash<F>(c, F(0)), hash<F>(c, F(-0.0)));
  EXPECT_FALSE(less<F>(c, F(-0.0), F(0)));
  // NaNs: one value, after +inf.
  EXPECT_TRUE(equal<F>(c, nan, other_nan));
  EXPECT_EQ(hash<F>(c, nan), hash<F>(c, other_nan));
  EXPECT_TRUE(less<F>(c, inf, nan));
  EXPECT_FALSE(less<F>(c, nan, inf));
  EXPECT_FALSE(less<F>(c, nan, other_nan));
  EXPECT_FALSE(equal<F>(c, nan, F(1)));
  // A sort through `less` is well defined and puts the NaNs last.
  std::vector<F> v = {nan, F(3), -inf, other_nan, F(-1), inf, F(0), nan, F(-0.0)};
  // std::sort needs a strict weak ordering. The built-in < is false for NaN against everything,
  // which would make NaN equivalent to both -1 and 3 and break that requirement.
  std::sort(v.begin(), v.end(), [&](F a, F b) { return c.less(&a, &b); });
  // Places 2 and 3 hold the two zeros. They are equivalent and std::sort is not stable, so their
  // order is left unchecked.
  EXPECT_EQ(v[0], -inf);
  EXPECT_EQ(v[1], F(-1));
  EXPECT_EQ(v[4], F(3));
  EXPECT_EQ(v[5], inf);
  EXPECT_TRUE(std::isnan(v[6]) && std::isnan(v[7]) && std::isnan(v[8]));
}

TEST(Comparators, FloatingSpecialValues) {
  check_floating_special_values<float>();
  check_floating_special_values<double>();
}

TEST(Comparators, TextPointersOrderByUnsignedBytes) {
  StrPtrDataComparator c;
  const char *B = "B", *a = "a", *ab = "ab", *high = "\xe9", *a2 = "a";
  char copy[] = "a";
  EXPECT_TRUE(c.less(&B, &a));
  EXPECT_TRUE(c.less(&a, &ab));
  EXPECT_TRUE(c.less(&ab, &high));  // 0xE9 is above every ASCII byte
  // The comparator expects the address of a pointer, and &copy would be the address of the
  // characters themselves.
  const char* copy_ptr = copy;
  EXPECT_TRUE(c.equal(&a, &copy_ptr));  // distinct pointers, equal texts
  EXPECT_FALSE(c.less(&a, &a2));
  EXPECT_EQ(c.hash(&a), nucla::elf_hash("a"));
  EXPECT_EQ(c.hash(&copy_ptr), c.hash(&a));
  // A null pointer counts as the empty text.
  const char* null_text = nullptr;
  const char* empty = "";
  EXPECT_TRUE(c.equal(&null_text, &empty));
}

TEST(Comparators, CharArraysStopAtTheNulAndAtTheirLength) {
  StrDataComparator c4(4);
  char x[4] = {'a', 'b', 0, 'X'}, y[4] = {'a', 'b', 0, 'Y'};
  EXPECT_TRUE(c4.equal(x, y));  // bytes after the NUL take no part
  EXPECT_EQ(c4.hash(x), c4.hash(y));
  EXPECT_EQ(c4.hash(x), nucla::elf_hash("ab"));
  char z[4] = {'a', 'c', 0, 0};
  EXPECT_TRUE(c4.less(x, z));
  // A single char holds no NUL: only its one byte is read (the neighbours differ and must not matter).
  StrDataComparator c1(1);
  char pair1[2] = {'A', 'x'}, pair2[2] = {'A', 'y'}, pair3[2] = {'B', 'x'};
  EXPECT_TRUE(c1.equal(pair1, pair2));
  EXPECT_EQ(c1.hash(pair1), c1.hash(pair2));
  EXPECT_TRUE(c1.less(pair2, pair3));
}

TEST(Comparators, RawBytesInMemcmpOrder) {
  MemDataComparator c(3);
  // The last byte decides: 0x80 is 128 unsigned and so above 3, but would be negative as a signed
  // char.
  unsigned char a[3] = {1, 2, 3}, b[3] = {1, 2, 0x80}, d[3] = {1, 2, 3};
  EXPECT_TRUE(c.less(a, b));
  EXPECT_TRUE(c.equal(a, d));
  EXPECT_EQ(c.hash(a), nucla::elf_hash_bytes(a, 3));
}

}  // namespace
