/*
 * Checks record types described at run time: a layout becomes a type handle, the handle gives
 * sizes and field offsets, and raw byte buffers are filled, printed, parsed and tested for
 * emptiness through them. Types are also found by numeric id or qualified name, where a miss gives
 * the void type or an error depending on the call. A buffer does not know its type, so it has to
 * be used with the one that sized it. Refused operations are checked by error code and message.
 */
#include "tekvar/type_rep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tekvar/errors.h"
#include "tekvar/layout.h"
#include "support/expect_error.h"

namespace {

using namespace tekvar;
using test_support::expect_error;

// Copies v bytewise, so the buffer needs no particular alignment. The element index is scaled by
// sizeof(T): with int16_t, element 2 lands 4 bytes past the field's offset. T and the index have
// to suit the field, since neither is checked here.
template <class T>
void put(std::vector<unsigned char>& rec, const SType& t, int field, T v, int element = 0) {
  std::memcpy(rec.data() + t->field(field).offset + element * sizeof(T), &v, sizeof v);
}

TEST(SType, VoidTypeAndScalarStructs) {
  for (const SType& v : {SType(), SType(0), STypeVoid()}) {
    EXPECT_EQ(v.id(), 0);
    EXPECT_EQ(v.size(), 0u);
    // A count of zero still leaves fields() pointing at a readable entry, so code may look at the
    // first descriptor without testing the count.
    EXPECT_EQ(v->field_count(), 0);
    EXPECT_EQ(v->fields()->desc->id(), 0);  // the null field
    EXPECT_EQ(v->to_string(nullptr, 1), "");
    std::ostringstream out;
    v->print(out, nullptr, 1);
    EXPECT_EQ(out.str(), "{ }");
    EXPECT_EQ(v->find_field("x"), nullptr);
  }
  const SType int32(7);
  // The id comes back with bit 0x40000 added to the 7 passed in, so id() cannot be compared with
  // the plain scalar number; the field's scalar_id() can.
  EXPECT_EQ(int32.id(), 0x40007);
  EXPECT_EQ(int32->name().print(), "int32");
  EXPECT_EQ(int32->field(0).desc->scalar_id(), kScalarInt32);
  EXPECT_STREQ(int32->field(0).name, "data");
  EXPECT_EQ(int32.size(), 4u);
  EXPECT_EQ(SType(qualified_name("int32")), int32);
  // The registry's "char" keeps its array length of -256 in its declaration, and one element of size.
  const SType text(1);
  std::ostringstream decl;
  text->print(decl, nullptr, 1);
  EXPECT_EQ(decl.str(), "{ char data[-256] }");
  EXPECT_EQ(text.size(), 1u);
  // Id 0 gives the void type, but any other unknown id tested here, positive or negative, throws.
  expect_error<tekvar_error>([] { SType t(123456); }, 3, "Illegal type id: 123456");
  expect_error<tekvar_error>([] { SType t(-5); }, 3, "Illegal type id: -5");
  expect_error<tekvar_error>([] { SType t{qualified_name("9x")}; }, 0x102, "Invalid type name");
}

TEST(SType, NamesAndAnonymity) {
  const SLayout l = SLayout().add(kScalarInt32, 0, "qty");
  const SType anon("", l);
  EXPECT_TRUE(anon->flags() & kTypeAnonymous);
  EXPECT_EQ(anon->name().print(), "");
  const SType named("tr::Named", l);
  EXPECT_FALSE(named->flags() & kTypeAnonymous);
  EXPECT_EQ(SType(qualified_name("::tr::Named")), named);
  // A well-formed name that nobody registered gives the void type, whereas a malformed one such as
  // "9x" throws.
  EXPECT_EQ(SType(qualified_name("tr::Missing")).id(), 0);
  expect_error<tekvar_error>([&] { SType t("9x", l); }, 0x102, "Invalid type name: ");
  // Names are unique even when the second registration brings the identical layout.
  expect_error<tekvar_error>([&] { SType t("tr::Named", l); }, 0x301, "Type <tr::Named> is already registered");
  // Handles share the representation and keep it alive.
  SType copy = anon;
  EXPECT_EQ(copy, anon);
  // The two references are anon and copy, so a further handle held elsewhere would change this
  // count.
  EXPECT_EQ(anon->refcount(), 2);
}

TEST(SType, LookupWithinScope) {
  const SLayout l = SLayout().add(kScalarByte, 0, "b");
  const SType inner("sc::Inner", l);
  const SType outer("Inner", l);
  const qualified_name scope("sc::Owner");
  // The scope contributes its qualifiers, not its last part: sc::Owner turns Inner into sc::Inner,
  // although Owner itself is not registered in this test.
  EXPECT_EQ(SType(scope, qualified_name("Inner"), 1), inner);    // the scope's qualifiers first
  EXPECT_EQ(SType(scope, qualified_name("::Inner"), 1), outer);  // rooted: as written
  EXPECT_EQ(SType(scope, qualified_name("sc::Inner"), 1), inner);
  EXPECT_EQ(SType(qualified_name(), qualified_name("Inner"), 1), outer);  // an anonymous scope looks N up as is
  // The last argument decides what an unknown qualifier does: 1 throws, while 0 gives the void
  // type.
  expect_error<tekvar_error>([&] { SType t(scope, qualified_name("zz::Inner"), 1); }, 4,
                             "Invalid namespace qualifier <zz> in name <zz::Inner>");
  EXPECT_EQ(SType(scope, qualified_name("zz::Inner"), 0).id(), 0);
}

TEST(STypeRep, TextAndDeclaration) {
  const SType t("", SLayout()
                        .add(kScalarInt32, 0, "qty")
                        .add(kScalarChar, 8, "code", kDefaultZero)
                        .add(kScalarInt16, 3, "v", kFieldAbs | kFieldInverted)
                        .add(kScalarDouble, 0, "d", 0, "2.5"));
  std::ostringstream decl;
  t->print(decl, nullptr, 1);
  // A length of 0 prints without brackets, modifiers stand between the scalar's name and the
  // field's, and a default follows the equals sign.
  EXPECT_EQ(decl.str(), "{ int32 qty char code[8] = zero int16 abs inv v[3] double d = 2.5 }");
  const SType two("", SLayout().add(kScalarInt32, 0, "a").add(kScalarInt32, 0, "b"));
  std::vector<unsigned char> rec(two.size(), 0);
  // Field b gets a known value first, so that the parse below can be seen to leave it alone.
  put<int32_t>(rec, two, 1, 99);
  // The result is the number of characters consumed. Field a takes "12", then "abc" is no number
  // for b, which keeps its 99.
  EXPECT_EQ(two->from_string(rec.data(), 1, "12abc", kWholeText), 2);
  int32_t a = 0;
  std::memcpy(&a, rec.data(), 4);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(two->to_string(rec.data(), 1), "1299");          // concatenated without separators
  // With a limit of 2, a takes "34" and nothing remains for b. A limit applied to each field
  // separately would let b take "56" and return 4.
  EXPECT_EQ(two->from_string(rec.data(), 1, "3456", 2), 2);  // the length bounds the whole record's text
  std::memcpy(&a, rec.data(), 4);
  EXPECT_EQ(a, 34);
  // Comparing addresses shows that the lookup returns the type's own field and not a copy.
  EXPECT_EQ(t->find_field("qty"), &t->field(0));
  EXPECT_EQ(t->find_field("Qty"), nullptr);  // case-sensitive
  // A miss differs by call: find_field returns nullptr, field_desc a descriptor of the shared null
  // field, which can be used without a null test.
  EXPECT_EQ(t->field_desc("nope").id(), 0);
  EXPECT_EQ(&t->field_desc("nope").rep(), &SFieldRep::null_field());
  EXPECT_TRUE(SFieldDesc(t->find_field("code")).found());
}

TEST(STypeRep, FillKindsWithAndWithoutNullFlags) {
  const SLayout plain = SLayout()
                            .add(kScalarInt32, 0, "none")
                            .add(kScalarInt32, 0, "nul", kDefaultNull)
                            .add(kScalarInt16, 0, "max", kDefaultMax)
                            .add(kScalarInt8, 0, "def", 0, "-3");
  // Both types have the same fields and differ in the null flags alone, so each difference in the
  // fills below comes from that.
  SLayout with_nulls = plain;
  with_nulls.flags = kKeepNulls;
  const SType a("", plain);
  const SType b("", with_nulls);

  // The 0x11 pattern makes untouched bytes recognizable.
  std::vector<unsigned char> ra(a.size(), 0x11);
  StructPtr pa(a, ra.data());
  pa.fill(kFillDefault);
  EXPECT_EQ(ra[a->field(0).offset], 0x11);  // no modifier, no default: unchanged
  EXPECT_EQ(ra[a->field(1).offset], 0);     // "null" without null flags zeroes
  // The largest int16 is 0x7FFF; its high byte 0x7F comes second in little-endian order.
  EXPECT_EQ(ra[a->field(2).offset + 1], 0x7F);
  EXPECT_EQ(static_cast<int8_t>(ra[a->field(3).offset]), -3);
  pa.fill(kFillNull);  // no null flags: every value zeroed
  // The whole record is compared, so any bytes between or after the fields have to be zero as
  // well.
  EXPECT_EQ(std::vector<unsigned char>(ra.begin(), ra.end()), std::vector<unsigned char>(a.size(), 0));

  std::vector<unsigned char> rb(b.size(), 0x11);
  StructPtr pb(b, rb.data());
  pb.fill(kFillNull);  // every flag set, values untouched
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(b->null_map()->is_null(rb.data(), i));
  EXPECT_EQ(rb[b->field(0).offset], 0x11);
  // This relies on the preceding null fill: field 0 has no default, so its flag is still set from
  // there.
  pb.fill(kFillDefault);
  EXPECT_TRUE(b->null_map()->is_null(rb.data(), 0));   // unchanged
  EXPECT_TRUE(b->null_map()->is_null(rb.data(), 1));   // default modifier null
  EXPECT_FALSE(b->null_map()->is_null(rb.data(), 2));  // filled, flag cleared
  // With null flags available, a null default sets the flag and leaves the value's old bytes,
  // where type a zeroed them.
  EXPECT_EQ(rb[b->field(1).offset], 0x11);
  // Filling n records copies the first into the others.
  std::vector<unsigned char> three(3 * a.size(), 0x22);
  a->fill(three.data(), 3, kFillMax);
  // Compares the first record with the third, which would also expose a wrong step between
  // records.
  EXPECT_TRUE(std::equal(three.begin(), three.begin() + a.size(), three.begin() + 2 * a.size()));
  EXPECT_FALSE(a->is_empty(three.data(), 1));
}

TEST(STypeRep, Emptiness) {
  const SType t("", SLayout().add(kScalarInt32, 0, "a").add(kScalarChar, 4, "b").add(kScalarDouble));
  std::vector<unsigned char> rec(t.size(), 0);
  EXPECT_TRUE(t->is_empty(rec.data(), 1));
  put<int32_t>(rec, t, 0, 1);  // only the first field is not empty
  EXPECT_FALSE(t->is_empty(rec.data(), 1));
  std::vector<unsigned char> two(2 * t.size(), 0);
  // The first record stays all zero, so a check that stopped after it would wrongly report both as
  // empty.
  two[t.size() + t->field(1).offset] = 'x';  // the second record's text
  EXPECT_FALSE(t->is_empty(two.data(), 2));
}

TEST(SField, PrintForms) {
  const SType t("", SLayout(kKeepNulls)
                        .add(kScalarInt16, 3, "arr")
                        .add(kScalarChar, 8, "text")
                        .add(kScalarInt32, 0, "n")
                        .add(kScalarNull, 0, "z"));
  std::vector<unsigned char> rec(t.size(), 0);
  StructPtr p(t, rec.data());
  // The fill has to come before the values are written, or it would erase them.
  p.fill(kFillZero);
  for (int16_t i = 0; i < 3; ++i) put<int16_t>(rec, t, 0, static_cast<int16_t>(i + 1), i);
  std::strcpy(reinterpret_cast<char*>(rec.data()) + t->field(1).offset, "ab");
  // A flagged null prints as <NULL> in capitals, while a field of the null scalar type and an
  // SField without a field print <null>.
  t->null_map()->set_null(rec.data(), 2, true);
  auto print = [&](int i) {
    std::ostringstream out;
    SField(t->field(i), p).print(out);
    return out.str();
  };
  EXPECT_EQ(print(0), "{1 2 3}");
  EXPECT_EQ(print(1), "ab");
  EXPECT_EQ(print(2), "<NULL>");
  EXPECT_EQ(print(3), "<null>");
  std::ostringstream null_out;
  SField().print(null_out);
  EXPECT_EQ(null_out.str(), "<null>");
}

TEST(STypeRep, CompareAgainstScalarsIsRefused) {
  const SType t("", SLayout().add(kScalarInt32, 0, "a"));
  const int32_t v = 1;
  std::vector<unsigned char> rec(t.size(), 0);
  // An unnamed type appears as "illegal" in these messages, and the right-hand name is followed by
  // a space inside its brackets.
  expect_error<tekvar_error>([&] { t->compare(SScalarDescSet::find(kScalarInt32), rec.data(), 1, &v, 1, 0); }, 0x404,
                             "Types <illegal> and <int32 > are not compatible");
  expect_error<tekvar_error>([&] { SScalarDescSet::find(kScalarInt32).compare(*t, &v, 1, rec.data(), 1, 0); }, 0x404,
                             "Types <int32> and <illegal > are not compatible");
  // Even a type against itself is refused when the record counts differ, here 1 and 2.
  expect_error<tekvar_error>([&] { t->compare(*t, rec.data(), 1, rec.data(), 2, 0); }, 0x404,
                             "Types <illegal> and <illegal > are not compatible");
  std::istringstream in("1");
  expect_error<tekvar_error>([&] { t->read(in, rec.data(), 1); }, 0x406,
                             "Reading from input stream is not supported for fields of type <illegal>");
  // value_type_name gives an empty string for an unnamed struct type; "illegal" is its answer for
  // a default-constructed value type.
  EXPECT_EQ(value_type_name(SValueType(t.rep(), 0)), "");
  EXPECT_EQ(value_type_name(SValueType(SType(7).rep(), 0)), "int32");
  EXPECT_EQ(value_type_name(SValueType(kScalarTime, 0)), "time");
  EXPECT_EQ(value_type_name(SValueType()), "illegal");
}

}  // namespace
