// The sales table of the engine benchmark: 9 dimensions and 2 facts, record r a pure function of r, so the
// built cube, the delimited text and the dense-pass floor all see the same data without holding a copy.
// Member numbers are the ranks of the members' values: the first five dimensions are texts whose numbers are
// zero-padded, the others are numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sales {

enum Dim { region, country, city, channel, product, category, year, quarter, customer, kDims };
constexpr int kFacts = 2;  // amount, quantity
constexpr int32_t kMembers[kDims] = {5, 100, 1100, 5, 1000, 20, 5, 4, 100000};
constexpr const char* kDimNames[kDims] = {"region",   "country", "city",    "channel", "product",
                                          "category", "year",    "quarter", "customer"};
constexpr const char* kFactNames[kFacts] = {"amount", "quantity"};

struct Row {
  int32_t member[kDims];
  double fact[kFacts];
};

// Countries lie in one region, cities in one country, products in one category: the member of the coarser
// dimension follows from the finer one, as in real sales data.
inline uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline Row row(uint64_t r) {
  const uint64_t h = mix(r), g = mix(h);
  Row out;
  out.member[city] = static_cast<int32_t>(h % kMembers[city]);
  out.member[country] = out.member[city] % kMembers[country];
  out.member[region] = out.member[country] % kMembers[region];
  out.member[channel] = static_cast<int32_t>((h >> 16) % kMembers[channel]);
  out.member[product] = static_cast<int32_t>(g % kMembers[product]);
  out.member[category] = out.member[product] % kMembers[category];
  out.member[year] = static_cast<int32_t>((g >> 20) % kMembers[year]);
  out.member[quarter] = static_cast<int32_t>((g >> 24) % kMembers[quarter]);
  out.member[customer] = static_cast<int32_t>((h >> 24) % kMembers[customer]);
  out.fact[0] = static_cast<double>((g >> 32) % 100000) / 100.0;
  out.fact[1] = static_cast<double>(1 + (h >> 48) % 20);
  return out;
}

// The text of member m of dimension d as it appears in the delimited file.
inline std::string member_text(int d, int32_t m) {
  static const char* const prefix[kDims] = {"Region ", "Country ", "City ", "Channel ", "Product "};
  if (d == year) return std::to_string(2020 + m);
  if (d == quarter) return std::to_string(1 + m);
  if (d >= category) return std::to_string(m);
  std::string digits = std::to_string(m);
  return prefix[d] + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

// The sale's day as the delimited file writes it ("2023-05-17"): in the record's year and quarter, so the
// file's dates agree with its year and quarter columns.
inline std::string day_text(uint64_t r, const Row& x) {
  const uint64_t k = mix(r ^ 0xD1B54A32D192ED03ull);
  const int month = 3 * x.member[quarter] + 1 + static_cast<int>(k % 3);
  const int day = 1 + static_cast<int>((k >> 8) % 28);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2020 + x.member[year], month, day);
  return text;
}

// Writes the first `records` rows as a user's delimited file: a header line, then the dimensions' texts and
// numbers, the sale's day when `date_column` names its column (none when null) and the facts. Exits on a file
// it cannot write: a bench has nothing to measure without it.
inline void write_delimited(const std::string& path, uint64_t records, const char* date_column) {
  std::vector<std::vector<std::string>> texts(kDims);
  for (int d = 0; d < kDims; ++d)
    for (int32_t m = 0; m < kMembers[d]; ++m) texts[d].push_back(member_text(d, m));
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (const char* name : kDimNames) std::fprintf(out, "%s;", name);
  if (date_column) std::fprintf(out, "%s;", date_column);
  std::fprintf(out, "%s;%s\n", kFactNames[0], kFactNames[1]);
  for (uint64_t r = 0; r < records; ++r) {
    const Row x = row(r);
    for (int d = 0; d < kDims; ++d) {
      std::fputs(texts[d][x.member[d]].c_str(), out);
      std::fputc(';', out);
    }
    if (date_column) std::fprintf(out, "%s;", day_text(r, x).c_str());
    std::fprintf(out, "%.2f;%.0f\n", x.fact[0], x.fact[1]);
  }
  std::fclose(out);
}

}  // namespace sales
