/*
 * Checks that elf_hash, for terminated text, and elf_hash_bytes, for a counted range, agree on
 * fixed reference values and part ways at a zero byte.
 */
#include "nucla/elf_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HashCase {
  std::string text;
  uint32_t expected;  // computed by an independent Python transcription of the ELF hash
};

TEST(ElfHash, MatchesReferenceValues) {
  const HashCase cases[] = {
      {"", 0x0},
      {"a", 0x61},
      {"hello", 0x6ec32f},
      {"Sales by region 2024", 0x757bc54},
      {"\xc3\xa9t\xe9", 0xff23fd9},  // high bytes count as negative characters
      {std::string("\x80\xff\x80\xff\x80\xff\x80\xff\x80\xff"), 0x700efff},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nucla::elf_hash(c.text.c_str()), c.expected) << c.text;
    // None of the texts holds a zero byte, so both forms read the same characters.
    EXPECT_EQ(nucla::elf_hash_bytes(c.text.data(), c.text.size()), c.expected) << c.text;
  }
}

TEST(ElfHash, CountedRangeIncludesEmbeddedNul) {
  const char bytes[] = {'a', '\0', 'b'};
  EXPECT_NE(nucla::elf_hash_bytes(bytes, 3), nucla::elf_hash("a"));
  EXPECT_EQ(nucla::elf_hash_bytes(bytes, 1), nucla::elf_hash("a"));
}

}  // namespace
