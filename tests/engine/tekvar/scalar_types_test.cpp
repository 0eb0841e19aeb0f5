/*
 * Exercises the scalar descriptors through raw byte buffers: a descriptor is looked up by numeric
 * id, then called with a pointer and an element count to parse, print, compare, assign, fill or
 * read values. Expected results come from glibc's sscanf, fixed byte images, or tables worked out
 * beforehand. Most buffers start filled with 0xAB, so a test can see both the bytes a call wrote
 * and the first byte it had to leave alone. Parsing and assignment tests also check what remains
 * in the destination when input does not match or a call is refused. Failures surface in two ways:
 * bad text yields a consumed count of 0, while incompatible types or counts throw an error with a
 * code and a message.
 */
#include "tekvar/scalar_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tekvar/errors.h"
#include "support/expect_error.h"

namespace {

using namespace tekvar;
using test_support::expect_error;

// Returns a reference to the shared descriptor, so callers may compare addresses. An id that find
// does not know makes it throw std::domain_error, which the table test relies on.
const SScalarDesc& D(int id) {
  return SScalarDescSet::find(id);
}

// A value buffer large enough for any scalar array of the tests.
struct Buf {
  // Aligned to 16 so that any scalar, long double included, may be accessed in place through p().
  // The 0xAB fill marks bytes that nobody has written; the overrun checks depend on that value, so
  // changing it means changing them too.
  alignas(16) unsigned char bytes[64];
  Buf() { std::memset(bytes, 0xAB, sizeof bytes); }
  void* p() { return bytes; }
};

// Builds a buffer holding one value at offset 0 with 0xAB behind it. A long double occupies 16
// bytes in memory on x86-64 but carries its value in 10, so only those 10 are copied and bytes 10
// to 15 keep the marker, as they do after a descriptor writes an ldouble.
template <class T>
Buf make(T v) {
  Buf b;
  std::memcpy(b.bytes, &v, sizeof v < 10 ? sizeof v : (std::is_same_v<T, long double> ? 10 : sizeof v));
  return b;
}

// Reads the value back with memcpy, which avoids aliasing the byte array as another type. For long
// double it takes the 10 stored bytes; the padding of v must not be filled from the 0xAB marker
// bytes.
template <class T>
T get(const Buf& b) {
  T v{};
  std::memcpy(&v, b.bytes, std::is_same_v<T, long double> ? 10 : sizeof(T));
  return v;
}

// Parses into a zeroed single element and returns its printed form, so text that does not match
// comes back as "0" with *consumed at 0. The zero fill is what makes that outcome predictable: a
// failed parse leaves the destination as it was.
std::string parse_text(int id, const char* text, int length, int* consumed) {
  Buf b;
  D(id).fill(b.p(), 1, kFillZero);
  *consumed = D(id).from_string(b.p(), 1, text, length);
  return D(id).to_string(b.p(), 1);
}

TEST(ScalarTable, NamesSizesAndDescriptorIds) {
  const char* names[] = {"null",  "char",  "byte",   "int8",    "uint16", "int16",     "uint32", "int32", "uint64",
                         "int64", "float", "double", "ldouble", "money",  "timestamp", "date",   "time",  "string_ptr"};
  // Indexed by scalar id, in step with names above. The ldouble entry is 10, not sizeof(long
  // double), because elements are stored without padding.
  const uint32_t sizes[] = {0, 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 10, 8, 8, 8, 8, sizeof(void*)};
  for (int id = 0; id <= 17; ++id) {
    EXPECT_STREQ(scalar_name(id), names[id]);
    EXPECT_EQ(scalar_size(id), sizes[id]);
    EXPECT_EQ(D(id).scalar_id(), id);
    EXPECT_EQ(D(id).id(), id);
    EXPECT_EQ(D(id).size(), sizes[id]);
  }
  // Ids just outside both ends of 0 to 17, and far beyond them. The two free functions answer with
  // placeholders, "illegal" and 0, whereas the descriptor lookup throws; callers must expect both
  // behaviours.
  for (int id : {18, -1, 255, 1000}) {
    EXPECT_STREQ(scalar_name(id), "illegal");
    EXPECT_EQ(scalar_size(id), 0u);
    try {
      // Reaching the next line means that nothing was thrown, which is reported as a failure for
      // this id.
      D(id);
      ADD_FAILURE() << id;
    } catch (const std::domain_error& e) {
      EXPECT_STREQ(e.what(), "Illegal scalar type ID specified");
    }
  }
  // Compares addresses: the lookup must hand out the one shared null descriptor, not a copy of it.
  EXPECT_EQ(&D(0), &SNullType::instance());
}

// Integer parsing follows scanf's "%hu %hd %u %d %llu %lld" with %n; glibc's sscanf is the oracle for every
// text on which the two are meant to agree.
TEST(ScalarParse, IntegersMatchTheCLibrary) {
  // Chosen for the edges of scanning: leading blanks, signs with no digit after them, values one
  // past a type's range (4294967296 is 2^32), and digits followed by junk. "0x10" and "1e5" stop
  // after the first digit, since the conversions are decimal integers.
  const char* texts[] = {
      "42",     "  42abc", "-5",   "+7",  "70000", "300",        "-1",          "\t\n 9", "abc",
      "",       "-",       "+",    "- 5", "007",   "4294967296", "-2147483649", "65536",  "-9223372036854775808",
      "123456", " -128x",  "255 ", "1e5", "0x10"};
  // 0 stands for no limit: it becomes kWholeText for the descriptor and a format without a width
  // for sscanf. The other widths cut the longer texts in the middle.
  const int widths[] = {0, 1, 2, 3};
  for (const char* t : texts) {
    for (int w : widths) {
      const int length = w == 0 ? kWholeText : w;
      // Runs one text through both parsers and compares value and consumed length. oracle_value
      // supplies the type that sscanf writes into, while ours is passed for its type alone, the
      // one stored by the descriptor. The two may differ, and then the oracle's result is narrowed
      // by a cast.
      auto check = [&](int id, const char* fmt, auto oracle_value, auto ours) {
        char f[16];
        if (w == 0)
          std::snprintf(f, sizeof f, "%%%s%%n", fmt);
        else
          std::snprintf(f, sizeof f, "%%%d%s%%n", w, fmt);
        // The %n conversion is not counted in sscanf's return value, so one converted number gives
        // matched == 1. If the number does not match, sscanf stops before %n and n stays 0.
        int n = 0;
        auto v = oracle_value;
        const int matched = std::sscanf(t, f, &v, &n);
        Buf b;
        // Zeroed first so that the no-match branch can test that the value is still 0.
        D(id).fill(b.p(), 1, kFillZero);
        const int consumed = D(id).from_string(b.p(), 1, t, length);
        SCOPED_TRACE(std::string(scalar_name(id)) + " <" + t + "> width " + std::to_string(w));
        if (matched == 1) {
          EXPECT_EQ(consumed, n);
          EXPECT_EQ(get<decltype(ours)>(b), static_cast<decltype(ours)>(v));
        } else {
          EXPECT_EQ(consumed, 0);
          EXPECT_EQ(get<decltype(ours)>(b), decltype(ours){0});
        }
      };
      check(kScalarUInt16, "hu", (unsigned short)0, uint16_t{});
      check(kScalarInt16, "hd", (short)0, int16_t{});
      // The byte types borrow the 16-bit conversions and are then narrowed. "300" is read as 300
      // by %hu and cast to uint8_t, giving 300 - 256 = 44, which the descriptor must produce
      // directly.
      check(kScalarByte, "hu", (unsigned short)0, uint8_t{});
      check(kScalarInt8, "hd", (short)0, int8_t{});
      check(kScalarUInt32, "u", 0u, uint32_t{});
      check(kScalarInt32, "d", 0, int32_t{});
      check(kScalarUInt64, "llu", 0ull, uint64_t{});
      check(kScalarInt64, "lld", 0ll, int64_t{});
    }
  }
}

// Decimal floating texts, on which our scanner and glibc's "%g %lg %Lg" agree (the two differ only on
// "inf", "nan", hex floats and a dangling exponent, which we refuse or cut).
TEST(ScalarParse, FloatsMatchTheCLibrary) {
  const char* texts[] = {"1.5",  "  -0.001x", ".5e1", "5.",     "+2.25e-3",       "123456789.123456789",
                         "1e-5", "0",         "-0",   "3.4e38", "1.17549435e-38", "7e+2junk"};
  for (const char* t : texts) {
    for (int w : {0, 2, 4}) {
      if (w != 0 && std::strpbrk(t, "eE")) continue;  // a width inside the exponent leaves it dangling
      char f[16];
      auto check = [&](int id, const char* conv, auto oracle) {
        if (w == 0)
          std::snprintf(f, sizeof f, "%%%s%%n", conv);
        else
          std::snprintf(f, sizeof f, "%%%d%s%%n", w, conv);
        int n = 0;
        auto v = oracle;
        const int matched = std::sscanf(t, f, &v, &n);
        Buf b;
        D(id).fill(b.p(), 1, kFillZero);
        const int consumed = D(id).from_string(b.p(), 1, t, w == 0 ? kWholeText : w);
        SCOPED_TRACE(std::string(scalar_name(id)) + " <" + t + "> width " + std::to_string(w));
        // ASSERT_EQ returns from the lambda only, so a text that sscanf fails to match skips its
        // two value checks and the loop goes on with the next type.
        ASSERT_EQ(matched, 1);
        EXPECT_EQ(consumed, n);
        // Exact equality, not a tolerance: both parsers must round a text to the same float,
        // double or long double.
        EXPECT_EQ(get<decltype(oracle)>(b), v);
      };
      check(kScalarFloat, "g", 0.0f);
      check(kScalarDouble, "lg", 0.0);
      check(kScalarLDouble, "Lg", 0.0L);
    }
  }
}

// Covers cases with a fixed answer, including those where the C library would answer differently
// and so cannot serve as the oracle.
TEST(ScalarParse, TableOfCases) {
  struct Case {
    int id;
    const char* text;
    int length;
    const char* printed;  // to_string after parsing into a zeroed value
    int consumed;
  };
  // Integers that are too large keep their low bits: 70000 as uint16 is 70000 - 65536 = 4464, and
  // 2^64 + 1 as uint64 is 1. Floating overflow is instead treated as no match, with 0 consumed. A
  // width does not count leading blanks, so "  123456" with length 3 reads "123" and consumes 5.
  // The limits are those of the target type: 1e39 fails as float, while 1e4000 still fits ldouble.
  const Case cases[] = {
      {kScalarInt32, "  42abc", kWholeText, "42", 4},
      {kScalarInt32, "123456", 3, "123", 3},
      {kScalarByte, "300", kWholeText, "44", 3},
      {kScalarInt32, "abc", kWholeText, "0", 0},
      {kScalarUInt16, "70000", kWholeText, "4464", 5},
      {kScalarUInt16, "-5", kWholeText, "65531", 2},
      {kScalarMoney, "-12345678901", kWholeText, "-12345678901", 12},
      // Past 64 bits the value wraps (the C library saturates instead; its result was undefined in C).
      {kScalarUInt64, "18446744073709551617", kWholeText, "1", 20},
      {kScalarInt64, "18446744073709551615", kWholeText, "-1", 20},
      {kScalarDouble, "  123456", 3, "123", 5},
      {kScalarDouble, "2.5e3x", kWholeText, "2500", 5},
      {kScalarDouble, "-.25", kWholeText, "-0.25", 4},
      {kScalarDouble, "5.", kWholeText, "5", 2},
      {kScalarDouble, "1e", kWholeText, "1", 1},  // the longest valid prefix
      {kScalarDouble, "1e+", kWholeText, "1", 1},
      {kScalarDouble, "+1E-2", kWholeText, "0.01", 5},
      {kScalarDouble, "0x10", kWholeText, "0", 1},  // no hex floats
      {kScalarDouble, "inf", kWholeText, "0", 0},   // nor infinities
      {kScalarDouble, "nan", kWholeText, "0", 0},   // nor NaN
      {kScalarDouble, ".", kWholeText, "0", 0},
      {kScalarDouble, "1e999", kWholeText, "0", 0},   // overflow does not match
      {kScalarDouble, "1e-999", kWholeText, "0", 6},  // underflow reads as zero
      {kScalarDouble, "0.0001e400", kWholeText, "0", 0},
      {kScalarFloat, "3.14159265", kWholeText, "3.14159", 10},
      {kScalarFloat, "1e39", kWholeText, "0", 0},
      {kScalarLDouble, "1e4000", kWholeText, "1e+4000", 6},
      {kScalarLDouble, "-2.5", kWholeText, "-2.5", 4},
  };
  for (const auto& c : cases) {
    int consumed = -1;
    // The call must come before the check of consumed below, because it is what fills that
    // variable.
    EXPECT_EQ(parse_text(c.id, c.text, c.length, &consumed), c.printed) << scalar_name(c.id) << " " << c.text;
    EXPECT_EQ(consumed, c.consumed) << scalar_name(c.id) << " " << c.text;
  }
}

// from_string takes an element count, but for numbers it parses a single value into the first
// element. "5 6" with a count of 2 consumes one character and leaves v[1] at 8. A null destination
// or null text counts as no match and returns 0.
TEST(ScalarParse, FailureLeavesDestinationAndReadsOnlyTheFirstElement) {
  int32_t v[2] = {7, 8};
  EXPECT_EQ(D(kScalarInt32).from_string(v, 2, "x", kWholeText), 0);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(D(kScalarInt32).from_string(v, 2, "5 6", kWholeText), 1);
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v[1], 8);
  EXPECT_EQ(D(kScalarInt32).from_string(nullptr, 1, "5", kWholeText), 0);
  EXPECT_EQ(D(kScalarInt32).from_string(v, 1, nullptr, kWholeText), 0);
}

// Printing also uses the first element alone, so {1.5, 2.5} gives "1.5". Floating values have six
// significant digits in the style of %g: 123456.7 becomes "123457" and 1e6 becomes "1e+06", so the
// text need not parse back to the same value. The one-byte types print as numbers, not as
// characters.
TEST(ScalarPrint, TextForms) {
  const double two[2] = {1.5, 2.5};
  EXPECT_EQ(D(kScalarDouble).to_string(two, 2), "1.5");
  EXPECT_EQ(D(kScalarFloat).to_string(make(3.14159265f).bytes, 1), "3.14159");
  EXPECT_EQ(D(kScalarInt8).to_string(make(int8_t{-5}).bytes, 1), "-5");
  EXPECT_EQ(D(kScalarByte).to_string(make(uint8_t{200}).bytes, 1), "200");
  EXPECT_EQ(D(kScalarUInt64).to_string(make(UINT64_MAX).bytes, 1), "18446744073709551615");
  EXPECT_EQ(D(kScalarInt64).to_string(make(INT64_MIN).bytes, 1), "-9223372036854775808");
  EXPECT_EQ(D(kScalarMoney).to_string(make(int64_t{-42}).bytes, 1), "-42");
  EXPECT_EQ(D(kScalarDouble).to_string(make(1e6).bytes, 1), "1e+06");
  EXPECT_EQ(D(kScalarDouble).to_string(make(0.5).bytes, 1), "0.5");
  EXPECT_EQ(D(kScalarDouble).to_string(make(123456.7).bytes, 1), "123457");
  EXPECT_EQ(D(kScalarLDouble).to_string(make(1e-5L).bytes, 1), "1e-05");
  std::ostringstream out;
  D(kScalarInt32).print(out, make(int32_t{-17}).bytes, 1);
  // The null descriptor prints a fixed word and accepts a null data pointer.
  D(kScalarNull).print(out, nullptr, 1);
  EXPECT_EQ(out.str(), "-17<null>");
}

TEST(ScalarLDouble, TenByteExtendedFormat) {
  // Byte images of the x87 format: 1.5 and the largest finite value (significand all ones, exponent 0x7FFE).
  const unsigned char one_and_half[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F};
  const unsigned char largest[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F};
  Buf b;
  EXPECT_EQ(D(kScalarLDouble).from_string(b.p(), 1, "1.5", kWholeText), 3);
  EXPECT_EQ(std::memcmp(b.bytes, one_and_half, 10), 0);
  EXPECT_EQ(b.bytes[10], 0xAB);  // the record keeps exactly 10 bytes
  Buf arr;
  // Two elements sit 10 bytes apart, the second at offset 10 and the end at 20. Stepping by
  // sizeof(long double) would leave a gap and write past byte 20.
  D(kScalarLDouble).fill(arr.p(), 2, kFillMax);
  EXPECT_EQ(std::memcmp(arr.bytes, largest, 10), 0);
  EXPECT_EQ(std::memcmp(arr.bytes + 10, largest, 10), 0);
  EXPECT_EQ(arr.bytes[20], 0xAB);
}

// Mixed-type numeric comparison: exact values, with the integer rules of C's usual arithmetic conversions.
TEST(ScalarCompare, NumericMatrix) {
  struct Case {
    int ida;
    Buf a;
    int idb;
    Buf b;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // int32 -1 against uint32 0 gives 1, because -1 converts to 4294967295; against uint16 65535 an
  // int16 -1 stays negative, since both promote to int. Integer against floating must not round
  // the integer: 2^63 + 1 turned into a double would become 2^63 and compare equal, but the
  // expected result is 1.
  const Case cases[] = {
      {kScalarInt32, make(int32_t{-1}), kScalarUInt32, make(uint32_t{0}), 1},
      {kScalarInt32, make(int32_t{-1}), kScalarUInt32, make(UINT32_MAX), 0},
      {kScalarInt8, make(int8_t{-1}), kScalarUInt32, make(UINT32_MAX), 0},
      {kScalarInt64, make(int64_t{-1}), kScalarUInt64, make(uint64_t{0}), 1},
      {kScalarInt16, make(int16_t{-1}), kScalarUInt16, make(uint16_t{65535}), -1},
      {kScalarInt8, make(int8_t{-1}), kScalarByte, make(uint8_t{255}), -1},
      {kScalarInt32, make(int32_t{3}), kScalarDouble, make(3.0), 0},
      {kScalarUInt64, make((uint64_t{1} << 63) + 1), kScalarDouble, make(0x1p63), 1},
      {kScalarInt64, make(INT64_MAX), kScalarLDouble, make(0x1p63L), -1},
      {kScalarFloat, make(0.1f), kScalarDouble, make(0.1), 1},  // 0.1f is 0.10000000149...
      {kScalarInt64, make(int64_t{-5}), kScalarUInt32, make(uint32_t{3}), -1},
      {kScalarUInt32, make(uint32_t{3}), kScalarInt64, make(int64_t{-5}), 1},
      // NaN orders after every number and equal to NaN.
      {kScalarDouble, make(nan), kScalarDouble, make(1e308), 1},
      {kScalarInt32, make(int32_t{0}), kScalarDouble, make(nan), -1},
      {kScalarDouble, make(nan), kScalarFloat, make(std::numeric_limits<float>::quiet_NaN()), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.ida).compare(D(c.idb), c.a.bytes, 1, c.b.bytes, 1, 0), c.expected)
        << scalar_name(c.ida) << " vs " << scalar_name(c.idb);
    // Swapping both operands must negate the result, so whichever descriptor leads the call, the
    // same conversion rules have to apply. This holds for NaN too, which is what makes the
    // ordering usable for sorting.
    EXPECT_EQ(D(c.idb).compare(D(c.ida), c.b.bytes, 1, c.a.bytes, 1, 0), -c.expected)
        << scalar_name(c.idb) << " vs " << scalar_name(c.ida);
  }
}

// The second elements decide, 5 against 4.0, although the third pair, 0 against 9.0, points the
// other way. Elements are converted pair by pair, so the two arrays may have different types.
TEST(ScalarCompare, ArraysStopAtTheFirstDifference) {
  const int16_t a[3] = {1, 5, 0};
  const double b[3] = {1.0, 4.0, 9.0};
  EXPECT_EQ(D(kScalarInt16).compare(D(kScalarDouble), a, 3, b, 3, 0), 1);
  const unsigned char bytes[3] = {'a', 'b', 'c'};
  const char text[5] = "abd";
  EXPECT_LT(D(kScalarByte).compare(D(kScalarChar), bytes, 3, text, 5, 0), 0);  // compared as strings
}

// The descriptor on which compare is called decides what it accepts, so compatibility need not be
// symmetric. Numeric arrays of different counts are refused even when their types would match, and
// the message then still speaks of types. The space before the second closing bracket belongs to
// the expected text.
TEST(ScalarCompare, IncompatiblePartners) {
  const int32_t one = 1;
  const double two[2] = {1, 2};
  const int64_t money = 1;
  expect_error<incompatible_error>([&] { D(kScalarInt32).compare(D(kScalarDouble), &one, 1, two, 2, 0); }, 0x404,
                                   "Types <int32> and <double > are not compatible");
  // int64 does not accept money, although money accepts int64.
  expect_error<incompatible_error>([&] { D(kScalarInt64).compare(D(kScalarMoney), &money, 1, &money, 1, 0); }, 0x404,
                                   "Types <int64> and <money > are not compatible");
  EXPECT_EQ(D(kScalarMoney).compare(D(kScalarInt64), &money, 1, &money, 1, 0), 0);
  const int64_t less_money = -7;
  EXPECT_EQ(D(kScalarMoney).compare(D(kScalarMoney), &less_money, 1, &money, 1, 0), -1);
  EXPECT_EQ(D(kScalarMoney).compare(D(kScalarInt32), &less_money, 1, &one, 1, 0), -1);
  expect_error<incompatible_error>([&] { D(kScalarInt32).compare(D(kScalarChar), &one, 1, "1", 1, 0); }, 0x404,
                                   "Types <int32> and <char > are not compatible");
  // An int32 array against a char array of another length goes to the char comparison, which refuses it.
  expect_error<incompatible_error>([&] { D(kScalarInt32).compare(D(kScalarChar), &one, 1, "12", 3, 0); }, 0x404,
                                   "Types <char> and <int32 > are not compatible");
  expect_error<incompatible_error>([&] { D(kScalarDate).compare(D(kScalarInt64), &money, 1, &money, 1, 0); }, 0x404,
                                   "Types <date> and <int64 > are not compatible");
  // The null descriptor has codes of its own, 0x402 for comparing and 0x401 for assigning, in
  // place of the general 0x404. Null against null is allowed and equal.
  expect_error<incompatible_error>([&] { D(kScalarNull).compare(D(kScalarInt32), nullptr, 1, &one, 1, 0); }, 0x402,
                                   "Comparing a non-null field & a null field");
  expect_error<incompatible_error>([&] { D(kScalarNull).assign(D(kScalarInt32), nullptr, 1, &one, 1); }, 0x401,
                                   "Using a null field in assign");
  EXPECT_EQ(D(kScalarNull).compare(D(kScalarNull), nullptr, 1, nullptr, 1, 0), 0);
}

// Each case converts a single value and compares the stored bytes. Fractions are cut toward zero,
// then the integer keeps the low bits of the target: -1.5 becomes -1, which as uint32 is
// 4294967295.
TEST(ScalarAssign, Conversions) {
  struct Case {
    int dst;
    int src;
    Buf value;
    Buf expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A double outside the 64-bit range becomes 0x8000000000000000. As int64 that is INT64_MIN, as
  // uint64 it is 2^63, and in int32 the low 32 bits leave 0. For uint64 the values from 2^63 up to
  // 2^64 are still exact: 0x1.8p63 is 3 * 2^62.
  const Case cases[] = {
      {kScalarUInt32, kScalarDouble, make(-1.5), make(UINT32_MAX)},
      {kScalarByte, kScalarInt32, make(int32_t{300}), make(uint8_t{44})},
      {kScalarInt16, kScalarInt8, make(int8_t{-3}), make(int16_t{-3})},
      {kScalarUInt64, kScalarInt16, make(int16_t{-1}), make(UINT64_MAX)},
      {kScalarInt32, kScalarFloat, make(-2.9f), make(int32_t{-2})},
      {kScalarUInt64, kScalarDouble, make(0x1.8p63), make(uint64_t{3} << 62)},  // above INT64_MAX, exact
      {kScalarUInt64, kScalarDouble, make(-1.0), make(UINT64_MAX)},
      // Out of range and NaN give the x87 integer indefinite, whose low bits remain.
      {kScalarInt64, kScalarDouble, make(nan), make(INT64_MIN)},
      {kScalarInt64, kScalarDouble, make(1e30), make(INT64_MIN)},
      {kScalarUInt64, kScalarDouble, make(1e30), make(uint64_t{1} << 63)},
      {kScalarInt32, kScalarDouble, make(1e30), make(int32_t{0})},
      {kScalarDouble, kScalarUInt64, make(UINT64_MAX), make(0x1p64)},
      {kScalarFloat, kScalarDouble, make(0.1), make(0.1f)},
      {kScalarLDouble, kScalarInt64, make(INT64_MIN), make(-0x1p63L)},
      {kScalarMoney, kScalarMoney, make(int64_t{-9}), make(int64_t{-9})},
      {kScalarMoney, kScalarDouble, make(2.5), make(int64_t{2})},
  };
  for (const auto& c : cases) {
    Buf out;
    D(c.dst).assign(D(c.src), out.p(), 1, c.value.bytes, 1);
    // Limited to the size of the destination type; the bytes behind it are checked separately
    // below.
    EXPECT_EQ(std::memcmp(out.bytes, c.expected.bytes, scalar_size(c.dst)), 0)
        << scalar_name(c.src) << " -> " << scalar_name(c.dst);
    EXPECT_EQ(out.bytes[scalar_size(c.dst)], 0xAB);  // nothing written past the value
  }
}

// Count and type are checked before copying, so a refused assignment leaves the destination whole.
// The first call has a matching type but two elements against one; the other two have equal counts
// but a source type that int32 does not take.
TEST(ScalarAssign, RefusedBeforeAnyWrite) {
  int32_t dst[2] = {1, 2};
  const double src[2] = {5, 6};
  const int64_t money = 3;
  expect_error<incompatible_error>([&] { D(kScalarInt32).assign(D(kScalarDouble), dst, 2, src, 1); }, 0x404,
                                   "Types <int32> and <double > are not compatible");
  expect_error<incompatible_error>([&] { D(kScalarInt32).assign(D(kScalarMoney), dst, 1, &money, 1); }, 0x404,
                                   "Types <int32> and <money > are not compatible");
  expect_error<incompatible_error>([&] { D(kScalarInt32).assign(D(kScalarChar), dst, 1, "7", 1); }, 0x404,
                                   "Types <int32> and <char > are not compatible");
  EXPECT_EQ(dst[0], 1);
  EXPECT_EQ(dst[1], 2);
}

// Compares the raw little-endian image of the filled array and the byte after it. For floating
// types the minimum is the most negative finite value, not the smallest positive one: the double
// image ends in 0xEF 0xFF, which is -DBL_MAX.
TEST(ScalarFill, KindsAndArrays) {
  struct Case {
    int id;
    int n;
    int kind;
    std::vector<unsigned char> bytes;  // expected image of the n elements
  };
  // A char array is filled as a string: with count 4, the maximum is three 0xFF bytes and a
  // closing NUL. The date minimum is 0, not INT64_MIN as for money, while time goes up to
  // INT64_MAX in each element.
  const Case cases[] = {
      {kScalarInt8, 3, kFillMin, {0x80, 0x80, 0x80}},
      {kScalarByte, 2, kFillMax, {0xFF, 0xFF}},
      {kScalarUInt32, 1, kFillMin, {0, 0, 0, 0}},
      {kScalarInt16, 2, kFillMin, {0x00, 0x80, 0x00, 0x80}},
      {kScalarInt32, 1, kFillMax, {0xFF, 0xFF, 0xFF, 0x7F}},
      {kScalarUInt16, 2, kFillMax, {0xFF, 0xFF, 0xFF, 0xFF}},
      {kScalarMoney, 1, kFillMin, {0, 0, 0, 0, 0, 0, 0, 0x80}},
      {kScalarFloat, 1, kFillMax, {0xFF, 0xFF, 0x7F, 0x7F}},
      {kScalarDouble, 1, kFillMin, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF}},
      {kScalarDouble, 2, kFillZero, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kScalarChar, 4, kFillMax, {0xFF, 0xFF, 0xFF, 0}},
      {kScalarChar, 3, kFillMin, {0, 0, 0}},
      {kScalarTime,
       2,
       kFillMax,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {kScalarDate, 1, kFillMin, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Buf b;
    // On success fill returns the pointer it was given, which sets it apart from the nullptr of an
    // unsupported kind.
    EXPECT_EQ(D(c.id).fill(b.p(), c.n, c.kind), b.p());
    EXPECT_EQ(std::vector<unsigned char>(b.bytes, b.bytes + c.bytes.size()), c.bytes)
        << scalar_name(c.id) << " kind " << c.kind;
    EXPECT_EQ(b.bytes[c.bytes.size()], 0xAB);
  }
  Buf untouched;
  // For these types both an unknown kind and kFillDefault return nullptr and write nothing; a
  // caller that ignores the result would go on with an unfilled buffer.
  for (int id : {kScalarInt32, kScalarChar, kScalarDate, kScalarStringPtr}) {
    EXPECT_EQ(D(id).fill(untouched.p(), 1, 7), nullptr);
    EXPECT_EQ(D(id).fill(untouched.p(), 1, kFillDefault), nullptr);
  }
  EXPECT_EQ(untouched.bytes[0], 0xAB);
}

TEST(ScalarEmptiness, BaseAndOverrides) {
  // 256 has a zero low byte, which comes first in memory, so this fails if just the first byte is
  // looked at.
  EXPECT_FALSE(D(kScalarInt32).is_empty(make(int32_t{256}).bytes, 1));
  EXPECT_TRUE(D(kScalarInt32).is_empty(make(int32_t{0}).bytes, 1));
  // Text is empty when its first byte is NUL, whatever follows. A string_ptr array is empty when
  // all its elements are null or point to "", so one non-empty element is enough to make it
  // non-empty.
  EXPECT_TRUE(D(kScalarChar).is_empty("\0x", 2));
  EXPECT_FALSE(D(kScalarChar).is_empty("x", 2));
  EXPECT_TRUE(D(kScalarNull).is_empty(nullptr, 1));
  const char* ptrs[2] = {nullptr, ""};
  EXPECT_TRUE(D(kScalarStringPtr).is_empty(ptrs, 2));
  ptrs[1] = "a";
  EXPECT_FALSE(D(kScalarStringPtr).is_empty(ptrs, 2));
}

TEST(ScalarChar, CompareAssignParse) {
  char a10[10] = "abc";
  char a20[20] = "abc";
  // The last argument of compare is the case flag: 0 compares the characters as they are, 1
  // ignores case.
  EXPECT_LT(D(kScalarChar).compare(D(kScalarChar), a10, 10, a20, 20, 0), 0);  // equal text, shorter array first
  char upper[10] = "ABC";
  EXPECT_NE(D(kScalarChar).compare(D(kScalarChar), upper, 10, a10, 10, 0), 0);
  EXPECT_EQ(D(kScalarChar).compare(D(kScalarChar), upper, 10, a10, 10, 1), 0);
  char under[10] = "a_";
  char letter[10] = "aB";
  // Folding goes to lower case, and that changes the order, not just equality: 'B' is 0x42, '_' is
  // 0x5F and 'b' is 0x62, so '_' lies between the two forms. Folding to upper case would break the
  // second check.
  EXPECT_LT(D(kScalarChar).compare(D(kScalarChar), letter, 10, under, 10, 0), 0);  // 'B' < '_'
  EXPECT_GT(D(kScalarChar).compare(D(kScalarChar), letter, 10, under, 10, 1), 0);  // folds to 'b' > '_'
  expect_error<incompatible_error>([&] { D(kScalarChar).compare(D(kScalarInt8), a10, 1, a10, 1, 0); }, 0x404,
                                   "Types <char> and <int8 > are not compatible");

  // from_string keeps at most n - 1 characters, returns the stored length and keeps the bytes after it.
  char four[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(D(kScalarChar).from_string(four, 4, "abcdef", kWholeText), 3);
  EXPECT_STREQ(four, "abc");
  EXPECT_EQ(four[4], 'x');
  EXPECT_EQ(D(kScalarChar).from_string(four, 4, "abcdef", 1), 1);
  // Storing "a" over "abc" writes 'a' and a NUL and nothing more, so the old 'c' is still at index
  // 2. Code that compares or hashes the whole array would see that leftover.
  EXPECT_EQ(std::string(four, 4), std::string("a\0c\0", 4));
  EXPECT_EQ(D(kScalarChar).from_string(four, 4, nullptr, kWholeText), 0);

  // assign from char: min(nsrc, ndst - 1) characters, then a NUL; later bytes keep theirs.
  char dst[8];
  std::memset(dst, 'z', sizeof dst);
  // The source count is 3, so min(3, 7) = 3 characters are taken from "hello", the NUL lands at
  // index 3 and the 'z' at index 4 survives.
  D(kScalarChar).assign(D(kScalarChar), dst, 8, "hello", 3);
  EXPECT_EQ(std::string(dst, 5), std::string("hel\0z", 5));
  // The copy goes by count and does not stop at a NUL: the 0 in the middle and the 'b' after it
  // both arrive.
  const unsigned char raw[3] = {'a', 0, 'b'};
  D(kScalarChar).assign(D(kScalarByte), dst, 8, raw, 3);
  EXPECT_EQ(std::string(dst, 5), std::string("a\0b\0z", 5));
  const char* ptr = "pointed";
  // Here the source is one pointer to text, cut to ndst - 1 = 4 characters plus the NUL. A null
  // pointer, by contrast, clears all 5 bytes, including the "oin" left by the previous call.
  D(kScalarChar).assign(D(kScalarStringPtr), dst, 5, &ptr, 1);
  EXPECT_EQ(std::string(dst, 5), std::string("poin\0", 5));
  ptr = nullptr;
  D(kScalarChar).assign(D(kScalarStringPtr), dst, 5, &ptr, 1);
  EXPECT_EQ(std::string(dst, 5), std::string(5, '\0'));

  EXPECT_EQ(D(kScalarChar).to_string("abcdef", 3), "abc");
  std::ostringstream out;
  // Printing ends at the first NUL or at the count, whichever comes first: "ab" from the first
  // call and "xy" from the second.
  D(kScalarChar).print(out, "ab\0cd", 5);
  D(kScalarChar).print(out, "xyz", 2);
  EXPECT_EQ(out.str(), "abxy");
  D(kScalarChar).fill_copy(dst, 4, "long text");
  EXPECT_EQ(std::string(dst, 4), std::string("lon\0", 4));
}

TEST(ScalarStringPtr, NullReadsAsEmptyText) {
  const char* a[2] = {"b", nullptr};
  const char* b[2] = {"b", ""};
  // The null in a[1] equals the "" in b[1], and it sorts before "a" in the next comparison.
  EXPECT_EQ(D(kScalarStringPtr).compare(D(kScalarStringPtr), a, 2, b, 2, 0), 0);
  const char* c[2] = {"b", "a"};
  EXPECT_EQ(D(kScalarStringPtr).compare(D(kScalarStringPtr), a, 2, c, 2, 0), -1);
  const char* hi = "\xe9";  // unsigned bytes: above every ASCII character
  const char* lo = "z";
  EXPECT_EQ(D(kScalarStringPtr).compare(D(kScalarStringPtr), &hi, 1, &lo, 1, 0), 1);
  const char text[4] = {'a', 'b', 'c', 'd'};  // no NUL: the array's length ends it
  const char* abc = "abc";
  const char* abcd = "abcd";
  // The char array is one string of at most 3 characters here, so 'd' is out of reach: "abc" is
  // equal and "abcd" is greater. As the whole array counts as a single string, two pointers
  // against it are refused.
  EXPECT_EQ(D(kScalarStringPtr).compare(D(kScalarChar), &abc, 1, text, 3, 0), 0);
  EXPECT_EQ(D(kScalarStringPtr).compare(D(kScalarChar), &abcd, 1, text, 3, 0), 1);
  expect_error<incompatible_error>([&] { D(kScalarStringPtr).compare(D(kScalarChar), a, 2, text, 3, 0); }, 0x404,
                                   "Types <string_ptr> and <char > are not compatible");
  const char* copy[2] = {nullptr, nullptr};
  D(kScalarStringPtr).assign(D(kScalarStringPtr), copy, 2, c, 2);
  // Compares addresses: assignment copies the pointers and not the text, so the strings must
  // outlive the destination.
  EXPECT_EQ(copy[1], c[1]);
  EXPECT_EQ(D(kScalarStringPtr).to_string(&a[1], 1), "<NULL>");
  EXPECT_EQ(D(kScalarStringPtr).to_string(&a[0], 1), "b");
  try {
    D(kScalarStringPtr).from_string(copy, 1, "x", kWholeText);
    ADD_FAILURE();
  } catch (const tekvar_error& e) {
    EXPECT_EQ(e.code(), 0x406);
    EXPECT_STREQ(e.what(), "Conversion from string is not supported for fields of type <string_ptr>");
  }
}

// The reads share one stream and must follow the order of its words, as each continues where the
// previous one stopped. A byte is read as a number and wrapped, so 300 becomes 44.
TEST(ScalarRead, StreamReaders) {
  std::istringstream in("300 18446744073709551615 -9000000000 2.5 word rest");
  Buf byte, u64, i64, dbl;
  D(kScalarByte).read(in, byte.p(), 1);
  D(kScalarUInt64).read(in, u64.p(), 1);
  D(kScalarInt64).read(in, i64.p(), 1);
  D(kScalarDouble).read(in, dbl.p(), 1);
  EXPECT_EQ(get<uint8_t>(byte), 44);
  EXPECT_EQ(get<uint64_t>(u64), UINT64_MAX);  // all 64 bits, not 32
  EXPECT_EQ(get<int64_t>(i64), -9000000000);
  EXPECT_EQ(get<double>(dbl), 2.5);
  in >> std::ws;
  char word[10];
  D(kScalarChar).read(in, word, 10);
  EXPECT_STREQ(word, "word");
  EXPECT_EQ(in.peek(), ' ');  // the space stays in the stream
  // Starts at 99 so that the 0 found afterwards must have been stored by the read; what is left in
  // the stream is not a time.
  Buf t = make(int64_t{99});
  D(kScalarTime).read(in, t.p(), 1);
  EXPECT_EQ(get<int64_t>(t), 0);
  EXPECT_THROW(D(kScalarStringPtr).read(in, t.p(), 1), tekvar_error);
  EXPECT_THROW(D(kScalarNull).read(in, t.p(), 1), tekvar_error);
}

// Tick values from Python's datetime: ((d - datetime(1600, 12, 31)) in microseconds) * 256.
TEST(ScalarDateTime, RoundTripsAgainstPythonDatetime) {
  struct Case {
    const char* text;
    int64_t ticks;
  };
  // One day is 86400 * 1000000 * 256 = 22118400000000 ticks, the value of 1601-01-01, so day 0 is
  // 1600-12-31. The dates include leap days and years before the origin, where the time of day
  // must still count forward from midnight.
  const Case cases[] = {
      {"1601-01-01-00.00.00.000000", 22118400000000},
      {"1600-12-30-23.59.59.999999", -256},  // before the origin: the day before, not a negative time
      {"1600-02-29-12.00.00.000000", -6757171200000000},
      {"1405-05-29-07.08.09.000010", -1580109801215997440},
      {"2004-05-06-10.20.30.000001", 3258470100480000256},
      {"1999-12-31-23.59.59.999999", 3223358668799999744},
      {"2000-02-29-12.00.00.500000", 3224674713728000000},
      {"1700-03-01-00.00.01.000000", 801106329856000000},
      {"2742-09-15-01.02.03.000004", 9223351634688001024},
  };
  for (const auto& c : cases) {
    Buf b;
    EXPECT_EQ(D(kScalarTimestamp).from_string(b.p(), 1, c.text, kWholeText), 26) << c.text;
    EXPECT_EQ(get<int64_t>(b), c.ticks) << c.text;
    EXPECT_EQ(D(kScalarTimestamp).to_string(make(c.ticks).bytes, 1), c.text);
    const std::string text(c.text);
    // The same ticks serve all three kinds: date prints the first 10 characters of the timestamp
    // form, and time prints from index 11, after the joining dash.
    EXPECT_EQ(D(kScalarDate).to_string(make(c.ticks).bytes, 1), text.substr(0, 10));
    EXPECT_EQ(D(kScalarTime).to_string(make(c.ticks).bytes, 1), text.substr(11));
  }
  EXPECT_EQ(D(kScalarTimestamp).to_string(make(int64_t{0}).bytes, 1), "1600-12-31-00.00.00.000000");
  const tick_parts t = split_ticks(3258470100480000256);
  // join_ticks takes a day number, not a calendar date: 147319 days, plus 37230 seconds for
  // 10.20.30, plus 1 microsecond of 256 ticks give 3258470100480000256.
  EXPECT_EQ(join_ticks(147319, t.hours, t.minutes, t.seconds, t.microseconds), 3258470100480000256);
  EXPECT_EQ(t.year, 2004);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.day, 6);
}

TEST(ScalarDateTime, ParseTable) {
  const int64_t day = kTicksPerDay;
  const int64_t sec = kTicksPerSecond;
  struct Case {
    int id;
    const char* text;
    int length;
    int consumed;
    int64_t value;  // when consumed > 0
  };
  // 10.20.30 is 10 * 3600 + 20 * 60 + 30 = 37230 seconds. The digits after the last dot are a
  // plain count of microseconds, so ".5" adds 5 * 256 ticks and not half a second. At most six of
  // them are read: "10.20.30.1234567" consumes 8 + 1 + 6 = 15 characters. A dot with no digit
  // behind it is not consumed.
  const Case cases[] = {
      {kScalarDate, "2004-05-06", kWholeText, 10, 147319 * day},
      {kScalarDate, "2004-05-06-10.20.30", kWholeText, 10, 147319 * day},
      {kScalarTime, "10.20.30", kWholeText, 8, 37230 * sec},
      {kScalarTime, "10.20.30.5", kWholeText, 10, 37230 * sec + 5 * 256},  // microseconds as written
      {kScalarTime, "10.20.30.", kWholeText, 8, 37230 * sec},
      {kScalarTime, "10.20.30.1234567", kWholeText, 15, 37230 * sec + 123456 * 256},
      {kScalarTime, "99.00.00", kWholeText, 8, 99 * 3600 * sec},   // hours are not range-checked
      {kScalarTimestamp, "10.20.30", kWholeText, 8, 37230 * sec},  // time without a date
      {kScalarTimestamp, "2004-05-06", kWholeText, 10, 147319 * day},
      {kScalarTimestamp, "2004-05-06-10.20.30.000001-junk", 26, 26, 3258470100480000256},
      {kScalarTimestamp, "2004- 5- 6", kWholeText, 10, 147319 * day},  // scanf's %u skips blanks
      {kScalarDate, "2004-05-06", 7, 0, 0},                            // cut by the length
      {kScalarDate, "2004-13-06", kWholeText, 0, 0},                   // month out of range
      {kScalarDate, "2004-00-06", kWholeText, 0, 0},
      {kScalarDate, "2004-05-32", kWholeText, 0, 0},
      {kScalarDate, "2004--1-06", kWholeText, 0, 0},                // "%2u" takes the sign: 2^32 - 1
      {kScalarTimestamp, "9999-12-31-00.00.00", kWholeText, 0, 0},  // past the last tick
      {kScalarTime, "10:20:30", kWholeText, 0, 0},
      {kScalarDate, "", kWholeText, 0, 0},
  };
  for (const auto& c : cases) {
    // A value that none of the cases produces, so a rejected text can be seen to leave the
    // destination unchanged.
    Buf b = make(int64_t{-77});
    EXPECT_EQ(D(c.id).from_string(b.p(), 1, c.text, c.length), c.consumed) << scalar_name(c.id) << " " << c.text;
    EXPECT_EQ(get<int64_t>(b), c.consumed > 0 ? c.value : -77) << scalar_name(c.id) << " " << c.text;
  }
  // A day number at or below 0 prints without failing; the text of such values is not fixed.
  EXPECT_NO_THROW(D(kScalarTimestamp).to_string(make(-5 * day - 17).bytes, 1));
  // The largest tick value falls on this day, which is why the year 9999 is rejected in the table
  // above.
  EXPECT_EQ(D(kScalarTimestamp).to_string(make(INT64_MAX).bytes, 1).substr(0, 10), "2742-09-15");
}

// All three kinds share one tick scale, and the pair of kinds decides which part of the value
// counts: whole days when a date is involved, the remainder within the day for a timestamp against
// a time.
TEST(ScalarDateTime, CompareAndAssignAcrossKinds) {
  const int64_t day = kTicksPerDay;
  const int64_t morning = 100 * day + 5 * kTicksPerSecond;
  const int64_t evening = 100 * day + 80000 * kTicksPerSecond;
  const int64_t midnight = 100 * day;
  const int64_t next_day = 101 * day;
  // A timestamp against a date compares whole days, whichever side the timestamp is on.
  EXPECT_EQ(D(kScalarTimestamp).compare(D(kScalarDate), &evening, 1, &midnight, 1, 0), 0);
  EXPECT_EQ(D(kScalarDate).compare(D(kScalarTimestamp), &midnight, 1, &evening, 1, 0), 0);
  EXPECT_EQ(D(kScalarDate).compare(D(kScalarTimestamp), &next_day, 1, &evening, 1, 0), 1);
  // Against a time, only the time of day counts.
  const int64_t at_five = 5 * kTicksPerSecond;
  EXPECT_EQ(D(kScalarTimestamp).compare(D(kScalarTime), &morning, 1, &at_five, 1, 0), 0);
  EXPECT_EQ(D(kScalarTimestamp).compare(D(kScalarTimestamp), &morning, 1, &evening, 1, 0), -1);
  // A date against a time compares as dates.
  EXPECT_EQ(D(kScalarDate).compare(D(kScalarTime), &midnight, 1, &at_five, 1, 0), 1);

  int64_t out = 0;
  D(kScalarDate).assign(D(kScalarTimestamp), &out, 1, &evening, 1);
  // Assigning a timestamp to a date drops the time of day, down to midnight, and assigning it to a
  // time keeps just that part. Together the two results add up to the original value.
  EXPECT_EQ(out, midnight);
  D(kScalarTime).assign(D(kScalarTimestamp), &out, 1, &evening, 1);
  EXPECT_EQ(out, 80000 * kTicksPerSecond);
  D(kScalarTimestamp).assign(D(kScalarDate), &out, 1, &midnight, 1);
  EXPECT_EQ(out, midnight);
  const int64_t two[2] = {1, 2};
  // Both sides have the same type here; it is the count, 1 against 2, that is refused.
  expect_error<incompatible_error>([&] { D(kScalarDate).assign(D(kScalarDate), &out, 1, two, 2); }, 0x404,
                                   "Types <date> and <date > are not compatible");
}

// A default SValueType refers to the null descriptor with a count of 1, so desc can be used
// without a check. The descriptor is shared and not copied, and an id that has no scalar
// descriptor, such as kScalarStruct, throws during construction.
TEST(ScalarValueType, CountsAndNullDefault) {
  const SValueType none;
  EXPECT_EQ(none.desc->scalar_id(), kScalarNull);
  EXPECT_EQ(none.count(), 1);
  const SValueType text(kScalarChar, 12);
  EXPECT_EQ(text.count(), 12);
  EXPECT_EQ(text.desc, &D(kScalarChar));
  EXPECT_THROW(SValueType(kScalarStruct, 0), std::domain_error);
}

}  // namespace
