// The benchmark's deterministic table: row r is a pure function of r, so every run and every consumer (the
// cube, the delimited text, SQLite) sees the same data without holding a copy of it.
#pragma once

#include <cstdint>

namespace bench {

constexpr int kDims = 6;
constexpr int kFacts = 3;
constexpr uint32_t kMembers[kDims] = {100000, 1000, 10000, 3650, 10, 50000};
constexpr const char* kDimNames[kDims] = {"customer", "product", "city", "day", "channel", "price"};
constexpr const char* kFactNames[kFacts] = {"amount", "quantity", "discount"};
constexpr int kCityChars = 24;  // char array field: becomes an interned text column

struct Row {
  int32_t customer;  // int32
  int16_t product;   // int16
  const char* city;  // text
  int64_t day;       // date ticks
  uint8_t channel;   // byte
  double price;      // double
  double facts[kFacts];
};

Row row(uint64_t r);

}  // namespace bench
