/*
 * Checks whole-record assignment, comparison and printing through pointers that pair a type with a
 * buffer. Both sides must have the same structure, which covers field order and type flags but not
 * the type's name; otherwise the call throws. Comparison goes field by field, and flags given by
 * the call, the type or a field can change its order, direction or treatment of letter case. Most
 * tests build their buffers with one small record helper, whose views point into its own bytes.
 */
#include "tekvar/value_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tekvar/errors.h"
#include "tekvar/layout.h"
#include "tekvar/record_source.h"
#include "support/expect_error.h"

namespace {

using namespace tekvar;
using test_support::expect_error;

// A record of three fields: int32 a, char[6] s, double d.
struct Rec {
  // The bytes start at zero, so padding is equal in any two records of one type and whole buffers
  // can be compared directly.
  explicit Rec(const SType& t, int32_t a = 0, const char* s = "", double d = 0) : type(t), bytes(t.size(), 0) {
    set(a, s, d);
  }
  // All six bytes are cleared and at most five copied, so the text ends in a zero byte even when s
  // is longer: "abcdefg" is stored as "abcde".
  void set(int32_t a, const char* s, double d) {
    std::memcpy(&bytes[type->field(0).offset], &a, 4);
    std::memset(&bytes[type->field(1).offset], 0, 6);
    std::strncpy(reinterpret_cast<char*>(&bytes[type->field(1).offset]), s, 5);
    std::memcpy(&bytes[type->field(2).offset], &d, 8);
  }
  // Both views point into bytes, so they are valid while this record lives and its vector is not
  // reallocated.
  CStructPtr c() const { return CStructPtr(type, bytes.data()); }
  StructPtr w() { return StructPtr(type, bytes.data()); }
  SType type;
  std::vector<unsigned char> bytes;
};

// The first argument flags the whole type, the second the text field alone, which lets a test set
// the same option at either level.
SLayout three(uint32_t flags = 0, uint32_t s_flags = 0) {
  return SLayout(flags).add(kScalarInt32, 0, "a").add(kScalarChar, 6, "s", s_flags).add(kScalarDouble, 0, "d");
}

TEST(ValueOps, AssignBetweenTypesOfOneStructure) {
  const SType x("vo::X", three());
  const SType y("vo::Y", three());
  Rec src(x, 5, "ab", 1.5);
  Rec dst(y);
  assign_struct(dst.w(), src.c());
  EXPECT_EQ(dst.bytes, src.bytes);
  EXPECT_EQ(compare_struct(dst.c(), src.c(), 0), 0);
  // Self-assignment: through the same handle nothing happens; through two handles of one buffer it is a
  // block move onto itself.
  StructPtr same = dst.w();
  assign_struct(same, same);
  assign_struct(dst.w(), dst.c());
  EXPECT_EQ(dst.bytes, src.bytes);
  // Through the struct descriptor, n records at a time.
  std::vector<unsigned char> two_src(2 * x.size()), two_dst(2 * y.size(), 0xEE);
  std::memcpy(two_src.data(), src.bytes.data(), x.size());
  std::memcpy(two_src.data() + x.size(), src.bytes.data(), x.size());
  // The receiver is the destination's type and the first argument the source's; each buffer is
  // followed or preceded by its own record count.
  y->assign(*x, two_dst.data(), 2, two_src.data(), 2);
  EXPECT_EQ(two_dst, two_src);
}

TEST(ValueOps, DifferentStructuresAreRefused) {
  const SType x("vo::Base", three());
  // The same three fields in another order count as a different structure, even though names and
  // scalar types agree.
  const SType reordered("vo::Reordered",
                        SLayout().add(kScalarChar, 6, "s").add(kScalarInt32, 0, "a").add(kScalarDouble, 0, "d"));
  const SType anon("", three());
  Rec a(x, 1, "q", 2);
  Rec b(reordered);
  // The snapshot shows that a refused assignment leaves the destination as it was.
  const std::vector<unsigned char> before = b.bytes;
  expect_error<tekvar_error>([&] { assign_struct(b.w(), a.c()); }, 0x403,
                             "Attempt to assign vo::Base to vo::Reordered");
  EXPECT_EQ(b.bytes, before);
  expect_error<tekvar_error>([&] { compare_struct(a.c(), b.c(), 0); }, 0x403,
                             "Attempt to compare vo::Base with vo::Reordered");
  // An anonymous and a named type of one layout differ in their flags word.
  Rec c(anon);
  expect_error<tekvar_error>([&] { assign_struct(c.w(), a.c()); }, 0x403, "Attempt to assign vo::Base to ");
  // Void on one side only: code 2 with the empty text; void to void copies nothing.
  expect_error<tekvar_error>([&] { assign_struct(c.w(), CStructPtr()); }, 2, "");
  StructPtr void_dst;
  assign_struct(void_dst, CStructPtr());
  // A default-constructed pointer and one made from STypeVoid both count as void, so they compare
  // equal.
  EXPECT_EQ(compare_struct(CStructPtr(), CStructPtr(STypeVoid(), nullptr), 0), 0);
}

TEST(ValueOps, CompareFlagCombinations) {
  struct Case {
    uint32_t type_flags;
    uint32_t s_flags;
    unsigned flags;
    int32_t a1;
    const char* s1;
    double d1;
    int32_t a2;
    const char* s2;
    double d2;
    int sign;
  };
  // In the rows with 1, "b", 9 against 2, "a", 0, the first field says less and the other two say
  // greater, so the sign tells which end decided. Inversion flips it: 1 against 2 gives -1,
  // inverted 1, and inverting by type and call together gives -1 again. "ABC" sorts below "abc"
  // because 'A' is 0x41 and 'a' 0x61, until abs at any one of the three levels makes them equal.
  const Case cases[] = {
      {0, 0, 0, 1, "b", 9, 2, "a", 0, -1},                // the first field decides
      {0, 0, kCompareReversed, 1, "b", 9, 2, "a", 0, 1},  // flags 4: the last field first
      {0, 0, kCompareInverted, 1, "b", 9, 2, "a", 0, 1},
      {kTypeInverted, 0, kCompareInverted, 1, "b", 9, 2, "a", 0, -1},  // type bit 1 toggles the inversion
      {kTypeReversed, 0, 0, 1, "b", 9, 2, "a", 0, 1},
      {kTypeReversed, 0, kCompareReversed, 1, "b", 9, 2, "a", 0, -1},
      {0, 0, 0, 1, "ABC", 0, 1, "abc", 0, -1},
      {0, 0, kCompareAbs, 1, "ABC", 0, 1, "abc", 0, 0},
      {kTypeAbs, 0, 0, 1, "ABC", 0, 1, "abc", 0, 0},
      {0, kFieldAbs, 0, 1, "ABC", 0, 1, "abc", 0, 0},
      {0, kFieldInverted, 0, 1, "a", 0, 1, "b", 0, 1},                  // an "inv" field
      {0, kFieldInverted, kCompareInverted, 1, "a", 0, 1, "b", 0, -1},  // inside flags 2: natural order
      {0, 0, 0, 7, "x", 1.5, 7, "x", 1.5, 0},
  };
  for (const auto& c : cases) {
    // Each case needs a type of its own because the flags belong to the type. Leaving it unnamed
    // avoids registering one name twice.
    const SType t("", three(c.type_flags, c.s_flags));
    const Rec r1(t, c.a1, c.s1, c.d1);
    const Rec r2(t, c.a2, c.s2, c.d2);
    const int r = compare_struct(r1.c(), r2.c(), c.flags);
    // The size of the result is not fixed, so it is reduced to its sign first: -5 becomes 0 - 1 =
    // -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.type_flags << " " << c.s_flags << " " << c.flags << " " << c.s1;
  }
}

TEST(ValueOps, NullFlagsAreNotConsulted) {
  const SType t("", three(kKeepNulls));
  Rec a(t, 3, "z", 1);
  Rec b(t, 3, "z", 1);
  t->null_map()->set_null(b.bytes.data(), 1, true);
  // The values agree and the flag of field 1 is set in b alone, yet the records compare equal.
  EXPECT_EQ(compare_struct(a.c(), b.c(), 0), 0);
  assign_struct(a.w(), b.c());
  EXPECT_TRUE(t->null_map()->is_null(a.bytes.data(), 1));  // copied with the record
}

TEST(ValueOps, PrintRecord) {
  const SType t("", SLayout().add(kScalarInt32, 0, "n").add(kScalarChar, 4, "s"));
  std::vector<unsigned char> rec(t.size(), 0);
  const int32_t five = 5;
  std::memcpy(rec.data(), &five, 4);
  std::strcpy(reinterpret_cast<char*>(rec.data()) + 4, "ab");
  std::ostringstream out;
  print_record(out, CStructPtr(t, rec.data()));
  // One space comes first and another follows each value, so a void record prints just the leading
  // space.
  EXPECT_EQ(out.str(), " 5 ab ");
  std::ostringstream empty;
  print_record(empty, CStructPtr());
  EXPECT_EQ(empty.str(), " ");
}

TEST(ValueOps, VersionRecord) {
  const auto& v = type_library_version();
  EXPECT_STREQ(v.name, "tekvar");
  // Each of the upper three bytes holds one part of the version: 0x02, 0x06 and 0x17, which is 23,
  // match the text 2.6.23. The number and the text have to be changed together.
  EXPECT_EQ(v.version, 0x02061700u);
  EXPECT_STREQ(v.version_text, "2.6.23");
  EXPECT_STREQ(v.description, "Tekvar Record Type Library");
}

}  // namespace
