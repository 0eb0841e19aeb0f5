#include "nucla/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Decodes and returns the bytes as lower-case hex.
std::string decode_hex(const std::string& text, bool with_count = true) {
  std::size_t n = 12345;
  std::unique_ptr<unsigned char, decltype(&std::free)> out(
      nucla::base64_decode(text.data(), text.size(), with_count ? &n : nullptr), &std::free);
  EXPECT_NE(out.get(), nullptr);
  if (!with_count) return "";
  std::string hex;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", out.get()[i]);
    hex += two;
  }
  return hex;
}

TEST(Base64Decode, MatchesPythonOnTextsWithJunkMixedIn) {
  // Expected bytes from Python's base64.b64decode(text, validate=False) over random data, with line ends, blanks,
  // bytes >= 128 and the URL-safe characters "-" and "_" (not in this alphabet) inserted.
  const struct {
    std::string text;
    std::string hex;
  } cases[] = {
      {"\015\012", ""},
      {"pQ-=_=\015\012", "a5"},
      {"\200HW-0=\015\012", "1d6d"},
      {"P3I\011f\015\012", "3f721f"},
      {"lNZ_JPA=\012=\015\012", "94d6493c"},
      {"af\0117a_oO4=\015\012", "69fedaa0ee"},
      {"\0155ZMl!PNZU\200r0361xQ!n oK6z\200/uk=\015\012", "e593253cd654af4dfad71427a0aeb3fee9"},
      {"_j\015tS3 wn!ZNKl\377pNdn\015cG+F2G-kAJK1\015r2*jQB-vpy MvMy-TX2zR9_hImrhUz iuGg==\015\012",
       "8ed4b7c2764d2a5a4d767706f85d8690024ad6bda3401be9c8cbccc935f6cd1f61226ae15338ae1a"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_hex(c.text), c.hex) << c.text;
}

TEST(Base64Decode, PaddingEndsOnlyAfterThreeDataCharacters) {
  EXPECT_EQ(decode_hex("QQ=="), "41");
  EXPECT_EQ(decode_hex("QUI="), "4142");
  EXPECT_EQ(decode_hex("QUI=QUJD"), "4142");  // the group had three characters: decoding ends
  // After "QQ" the padding is skipped and the bits run on misaligned: 41, then 0000 + QUJD.
  EXPECT_EQ(decode_hex("QQ==QUJD"), "41041424");
  EXPECT_EQ(decode_hex("===="), "");
}

TEST(Base64Decode, ResultIsAZeroFilledHeapBufferEvenWhenEmpty) {
  EXPECT_EQ(decode_hex("", false), "");
  std::size_t n = 99;
  unsigned char* out = nucla::base64_decode("QUJD", 2, &n);  // only the given length is read
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(out[0], 0x41);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  std::free(out);
}

}  // namespace
