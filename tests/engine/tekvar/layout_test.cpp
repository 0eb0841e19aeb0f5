/*
 * Checks how a list of fields becomes a record type: where each value lies, where the null map
 * goes and how large it is, which descriptions are refused, and what defaults do. A test builds an
 * SLayout, turns it into an SType, then inspects the type or lets it work on a plain byte vector
 * of the type's size. Values and null flags share that one buffer, so many checks read raw bytes
 * to show that neither spills into the other. Fills also change null flags, so a test that wants a
 * particular flag sets it after the fill.
 */
#include "tekvar/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tekvar/errors.h"

namespace {

using namespace tekvar;

// Fields are packed without alignment padding: 4 + 10 + 8 = 22 data bytes, at offsets 0, 4 and 14
// when no map stands in front of them.
SLayout sample(uint32_t flags) {
  SLayout l(flags);
  l.add(kScalarInt32, 0, "qty").add(kScalarChar, 10, "code").add(kScalarDouble, 0, "price");
  return l;
}

// Bytes come out in memory order, high digit first within each byte, so a little-endian int32 of
// -7 reads f9ffffff.
std::string hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

TEST(Layout, OffsetsAndNullMapPlacement) {
  struct Case {
    uint32_t flags;
    int32_t offsets[3];
    uint32_t size;
    int32_t map_offset;
    int32_t map_size;
  };
  // Bit 24 turns the map on, bit 25 sizes it to the field count, bit 26 uses a byte instead of a
  // bit for each field, and bit 27 puts it after the data. For 0x3000000, three bits round up to
  // one 4-byte word, which moves the fields to 4, 8 and 18 and makes the record 4 + 22 = 26 bytes.
  const Case cases[] = {
      {0, {0, 4, 14}, 22, 0, 0},          {0x1000000, {16, 20, 30}, 38, 0, 16},
      {0x3000000, {4, 8, 18}, 26, 0, 4},  {0x5000000, {32, 36, 46}, 54, 0, 32},
      {0x7000000, {3, 7, 17}, 25, 0, 3},  {0x9000000, {0, 4, 14}, 38, 22, 16},
      {0x6000000, {0, 4, 14}, 22, 0, 0},  // without bit 24 the other map bits mean nothing
      {0xB000000, {0, 4, 14}, 26, 22, 4},
  };
  for (const auto& c : cases) {
    const SType t("", sample(c.flags));
    SCOPED_TRACE(c.flags);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t->field(i).offset, c.offsets[i]);
    EXPECT_EQ(t->field(3).offset, 0);  // the terminator does not move
    EXPECT_EQ(t->data_size(), 22u);
    EXPECT_EQ(t.size(), c.size);
    EXPECT_EQ(t->null_map()->placement().offset, c.map_offset);
    EXPECT_EQ(t->null_map()->placement().size, c.map_size);
    EXPECT_EQ(t->keeps_nulls(), (c.flags & 0x1000000) != 0);
    // The empty name makes the type anonymous, and that bit is added to the flags the layout asked
    // for.
    EXPECT_EQ(t->flags(), c.flags | kTypeAnonymous);
  }
}

// Record images checked against Python: struct.pack('<i10sd', -7, b'ab', 2.5), then the map after the data.
TEST(Layout, RecordBytesMatchPythonStruct) {
  const SType t("", sample(0x9000000));
  std::vector<unsigned char> rec(t.size(), 0);
  StructPtr p(t, rec.data());
  p.fill(kFillZero);  // zeroes every value and clears each field's flag
  const int32_t qty = -7;
  const double price = 2.5;
  std::memcpy(rec.data() + t->field(0).offset, &qty, 4);
  std::strcpy(reinterpret_cast<char*>(rec.data()) + t->field(1).offset, "ab");
  std::memcpy(rec.data() + t->field(2).offset, &price, 8);
  // This has to follow the fill, which would clear the flag again. Field 1 is bit 1 of the map,
  // hence the 02 in its first byte.
  t->null_map()->set_null(rec.data(), 1, true);
  EXPECT_EQ(hex(rec.data(), 22), "f9ffffff616200000000000000000000000000000440");
  EXPECT_EQ(hex(rec.data() + 22, 16), "02000000000000000000000000000000");
}

TEST(Layout, NullMaps) {
  // set_null(-1) fills the whole map; is_null then holds for every field.
  const SType bits("", sample(0x1000000));
  const SType bytes("", sample(0x5000000));
  const SType none("", sample(0));
  std::vector<unsigned char> rec(64, 0);
  bits->null_map()->set_null(rec.data(), -1, true);
  // The seventeenth byte lies just past the 16-byte map and must stay 0, which shows that the fill
  // stops at the map's end.
  EXPECT_EQ(std::vector<unsigned char>(rec.begin(), rec.begin() + 17),
            std::vector<unsigned char>(
                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_TRUE(bits->null_map()->is_null(rec.data(), 2));
  // The next type reads the same buffer with another map format, so the 0xFF bytes must go first.
  std::fill(rec.begin(), rec.end(), 0);
  bytes->null_map()->set_null(rec.data(), -1, true);
  // A byte map stores the characters '1' and '0', not the numbers 1 and 0.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.data()), 33), std::string(32, '1') + '\0');
  bytes->null_map()->set_null(rec.data(), 1, false);
  EXPECT_EQ(rec[1], '0');
  EXPECT_FALSE(bytes->null_map()->is_null(rec.data(), 1));
  EXPECT_TRUE(bytes->null_map()->is_null(rec.data(), 0));
  // A type without a map ignores the request, and its fields are never null.
  none->null_map()->set_null(rec.data(), -1, true);
  EXPECT_FALSE(none->null_map()->is_null(rec.data(), 0));

  // 33 fields in an exact bit map: 8 bytes, field 32 is bit 0 of the second word.
  SLayout wide(0x3000000);
  for (int i = 0; i < 33; ++i) wide.add(kScalarByte);
  const SType w("", wide);
  EXPECT_EQ(w->null_map()->placement().size, 8);
  EXPECT_EQ(w->field(0).offset, 8);
  std::vector<unsigned char> r(w.size(), 0);
  w->null_map()->set_null(r.data(), 32, true);
  EXPECT_EQ(r[4], 1);
  EXPECT_TRUE(w->null_map()->is_null(r.data(), 32));
  EXPECT_FALSE(w->null_map()->is_null(r.data(), 0));
}

// A fixed-size map keeps room for every field: without that, flags of fields past 128 (bits) or 32 (bytes)
// would be written into the field data or past the record.
TEST(Layout, FixedMapsGrowForManyFields) {
  struct Case {
    uint32_t flags;
    int fields;
    int32_t map_size;
  };
  // 129 bits need five 4-byte words, so the map grows from 16 to 20 bytes; 33 byte flags need 33
  // bytes. The last two cases fill the fixed sizes exactly and must not grow.
  for (const Case& c : {Case{0x1000000, 129, 20}, Case{0x9000000, 129, 20}, Case{0x5000000, 33, 33},
                        Case{0xD000000, 40, 40}, Case{0x1000000, 128, 16}, Case{0x5000000, 32, 32}}) {
    SLayout l(c.flags);
    for (int i = 0; i < c.fields; ++i) l.add(kScalarInt8);
    const SType t("", l);
    EXPECT_EQ(t->null_map()->placement().size, c.map_size) << std::hex << c.flags << " " << std::dec << c.fields;
    EXPECT_EQ(t.size(), static_cast<uint32_t>(c.fields + c.map_size));
    std::vector<unsigned char> rec(t.size(), 0);
    StructPtr p(t, rec.data());
    p.fill(kFillNull);
    for (int i = 0; i < c.fields; ++i) ASSERT_TRUE(t->null_map()->is_null(rec.data(), i)) << i;
    const int last = c.fields - 1;
    // The call gets just the field and the address of its value, yet it must also clear that
    // field's flag in the map. The last field is used because its flag is the one furthest into
    // the grown map; its neighbour has to stay null.
    STypeRep::fill_field(t->field(last), rec.data() + t->field(last).offset, kFillMax);
    EXPECT_FALSE(t->null_map()->is_null(rec.data(), last));
    EXPECT_TRUE(t->null_map()->is_null(rec.data(), last - 1));
    EXPECT_EQ(rec[t->field(last).offset], 0x7F);
  }
}

// Expects that building the type throws a registration_error with this code and text. An exception
// of another class is not caught here and fails the calling test. The name matters where the
// message quotes it, as the duplicate field error does.
void expect_registration_error(const SLayout& l, int32_t code, const std::string& text, const char* name = "") {
  try {
    SType t(name, l);
    ADD_FAILURE() << "built, expected " << text;
  } catch (const registration_error& e) {
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST(Layout, Errors) {
  expect_registration_error(SLayout(), 0x101, "Null type description");
  SLayout many;
  for (int i = 0; i < 257; ++i) many.add(kScalarByte);
  expect_registration_error(many, 0x305, "Too many fields in declaration");
  // Dropping one item from the refused 257 gives 256, the largest field count accepted.
  many.items.pop_back();
  EXPECT_EQ(SType("", many)->field_count(), 256);
  expect_registration_error(SLayout().add(kScalarInt32, -1, "n"), 0x108, "Invalid array dimension");
  // Each length fits an int32, but their sum, 4294967294, does not; the total must be refused, not
  // wrapped.
  expect_registration_error(SLayout().add(kScalarChar, 0x7FFFFFFF, "a").add(kScalarChar, 0x7FFFFFFF, "b"), 0x108,
                            "Invalid array dimension");
  // The default must be used up to its last character, so a trailing space is an error, although a
  // leading one is accepted, as " 7" shows in the defaults test.
  expect_registration_error(SLayout().add(kScalarInt32, 0, "n", 0, "42 "), 0x109, "Invalid default value");
  expect_registration_error(SLayout().add(kScalarInt32, 0, "n", 0, "x"), 0x109, "Invalid default value");
  expect_registration_error(SLayout().add(kScalarNull, 0, "n", 0, "1"), 0x109, "Invalid default value");
  expect_registration_error(SLayout().add(kScalarInt32, 0, "A").add(kScalarByte, 0, "B").add(kScalarInt8, 0, "A"),
                            0x10A, "Duplicated field name <A> in the <ns::Dup> type description", "ns::Dup");
  // The default errors come before the duplicate check.
  expect_registration_error(SLayout().add(kScalarInt32, 0, "A").add(kScalarInt32, 0, "A", 0, "z"), 0x109,
                            "Invalid default value");
  try {
    SType t("", SLayout().add(kScalarStringPtr, 0, "p", 0, "text"));
    ADD_FAILURE();
  } catch (const tekvar_error& e) {
    EXPECT_EQ(e.code(), 0x406);
  }
  // Here add itself throws, before any type is built.
  EXPECT_THROW(SLayout().add(kScalarStruct), std::domain_error);
  // Unnamed fields never clash; names differing in case do not either.
  EXPECT_EQ(SType("", SLayout().add(kScalarInt32).add(kScalarInt32).add(kScalarByte, 0, "a").add(kScalarByte, 0, "A"))
                ->field_count(),
            4);
}

TEST(Layout, DefaultsAndNames) {
  const SType t("", SLayout()
                        .add(kScalarInt32, 0, "n", 0, "42")
                        .add(kScalarInt32, 0, "blank", 0, " 7")
                        .add(kScalarChar, 4, "code", 0, "abcdef")
                        .add(kScalarDouble, 3, "", 0, "1.5")
                        .add(kScalarInt16, 0, "none"));
  EXPECT_STREQ(t->field(0).name, "n");
  EXPECT_STREQ(t->field(3).name, "");
  int32_t v = 0;
  std::memcpy(&v, t->field(0).default_value, 4);
  EXPECT_EQ(v, 42);
  std::memcpy(&v, t->field(1).default_value, 4);
  EXPECT_EQ(v, 7);
  // The four-byte field keeps three characters of "abcdef" and a terminating zero.
  EXPECT_STREQ(reinterpret_cast<const char*>(t->field(2).default_value), "abc");
  EXPECT_EQ(t->field(4).default_value, nullptr);
  // A default fills every element of an array field.
  std::vector<unsigned char> rec(t.size(), 0xEE);
  // The buffer holds 0xEE beforehand, so a byte the fill leaves alone can be told from one it sets
  // to zero.
  StructPtr(t, rec.data()).fill(kFillDefault);
  double d[3];
  std::memcpy(d, rec.data() + t->field(3).offset, sizeof d);
  EXPECT_EQ(d[0], 1.5);
  EXPECT_EQ(d[2], 1.5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.data()) + t->field(2).offset, 4), std::string("abc\0", 4));
  EXPECT_EQ(rec[t->field(4).offset], 0xEE);  // no default: left unchanged
  // Item flags keep only the compare and default modifiers.
  const SType f("", SLayout().add(kScalarInt32, 0, "x", 0xFFFFFFFF));
  // Of 0xFFFFFFFF only bits 0 to 2 and 16 to 18 survive.
  EXPECT_EQ(f->field(0).flags, 0x70007u);
}

}  // namespace
