/*
 * Hashes the row number once, then rehashes that value with small offsets for most of the other
 * columns, reducing each to its member count. The only state kept between calls is the city list,
 * built on first use.
 */
#include "bench_data.h"

#include <cstdio>
#include <vector>
#include <string>

namespace bench {
namespace {

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Rows carry bare pointers into these strings, so the list must never change once built.
const std::vector<std::string>& cities() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < kMembers[2]; ++i) {
      char buf[kCityChars];
      // The longest result, such as "City 00036 of region 36", is 23 characters and with its
      // terminator exactly fills kCityChars.
      std::snprintf(buf, sizeof buf, "City %05u of region %u", i, i % 37);
      v.emplace_back(buf);
    }
    return v;
  }();
  return names;
}

constexpr int64_t kTicksPerDay = 22118400000000LL;
constexpr int64_t kFirstDay = 151000;  // about 2014

}  // namespace

Row row(uint64_t r) {
  uint64_t h = mix(r);
  Row out;
  out.customer = int32_t(h % kMembers[0]) - 20000;
  out.product = int16_t(mix(h) % kMembers[1]);
  out.city = cities()[mix(h + 1) % kMembers[2]].c_str();
  out.day = (kFirstDay + int64_t(mix(h + 2) % kMembers[3])) * kTicksPerDay;
  out.channel = uint8_t(mix(h + 3) % kMembers[4]);
  out.price = double(mix(h + 4) % kMembers[5]) * 0.25;
  out.facts[0] = double(h % 100000) / 100.0;
  out.facts[1] = double(1 + (h >> 40) % 20);
  out.facts[2] = double((h >> 20) % 50) / 200.0;
  return out;
}

}  // namespace bench
