/*
 * Keeps staged records in one growing byte arena: a tag byte for each value, 0 for null and 1
 * otherwise, then the payload. The arena does not store a value's kind, so a reader must ask
 * ReadNull first and, if it is not null, call the Read method matching the writer used. Writers
 * and readers share no cursor: column_ counts values within the open record, read_ is a byte
 * offset that Rewind resets.
 */
#include "vcl/db/query_source.h"

#include <cstring>
#include <limits>

namespace vcl {
namespace {

bool integer_type(TFieldType t) {
  return t == ftSmallint || t == ftWord || t == ftInteger || t == ftAutoInc || t == ftLargeint || t == ftBoolean;
}
bool text_type(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftMemo || t == ftFmtMemo || t == ftWideString || t == ftBlob;
}

}  // namespace

void RecordStage::Fail(const std::string& what) const {
  throw EDatabaseError(what);
}

void RecordStage::AddColumn(std::string name, TFieldType type, int declared_size) {
  columns_.push_back(Column{std::move(name), type, declared_size, 0});
}

void RecordStage::Tag(uint8_t tag) {
  // Only EndRecord sets column_ back to 0, so a fourth value in a record of three columns stops
  // here before it reaches the arena.
  if (column_ >= columns_.size()) Fail("Internal error: more values than columns in a record");
  arena_.push_back(tag);
  ++column_;
}

void RecordStage::Integer(int64_t value) {
  const Column& c = columns_.at(column_);
  int64_t lo = INT64_MIN, hi = INT64_MAX;
  switch (c.Type) {
    case ftSmallint: lo = INT16_MIN, hi = INT16_MAX; break;
    case ftWord: lo = 0, hi = UINT16_MAX; break;
    case ftInteger:
    case ftAutoInc: lo = INT32_MIN, hi = INT32_MAX; break;
    case ftBoolean: lo = 0, hi = 1; break;
    default: break;
  }
  if (!integer_type(c.Type)) Fail("Internal error: an integer for field '" + c.Name + "'");
  // records_ counts finished records, so the open one is records_ + 1 in the message.
  if (value < lo || value > hi)
    Fail("Value " + std::to_string(value) + " of field '" + c.Name + "' in record " + std::to_string(records_ + 1) +
         " does not fit its type (" + FieldTypeName(c.Type) + ")");
  Tag(1);
  // Eight bytes whatever the column's type, because ReadInteger advances by a fixed eight; memcpy
  // is used since a payload may start at an unaligned offset.
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  arena_.insert(arena_.end(), bytes, bytes + 8);
}

void RecordStage::Number(double value) {
  Tag(1);
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  arena_.insert(arena_.end(), bytes, bytes + 8);
}

void RecordStage::Text(const char* data, size_t size) {
  Column& c = columns_.at(column_);
  if (!text_type(c.Type)) Fail("Internal error: a text for field '" + c.Name + "'");
  // The length prefix has four bytes, so a longer text could not be read back.
  if (size > std::numeric_limits<uint32_t>::max())
    Fail("Value of field '" + c.Name + "' in record " + std::to_string(records_ + 1) + " is too long");
  Tag(1);
  auto n = static_cast<uint32_t>(size);
  uint8_t bytes[4];
  std::memcpy(bytes, &n, 4);
  arena_.insert(arena_.end(), bytes, bytes + 4);
  arena_.insert(arena_.end(), reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
  if (size > c.LongestText) c.LongestText = size;
}

void RecordStage::EndRecord() {
  if (column_ != columns_.size()) Fail("Internal error: a record without all its values");
  if (records_ == std::numeric_limits<int>::max()) Fail("The query answers more records than a dataset can hold");
  column_ = 0;
  ++records_;
}

int RecordStage::FieldSize(size_t c) const {
  const Column& col = columns_.at(c);
  // Declared 20 and longest 12 gives 20; declared 10 and longest 14 gives 14; no declared size and
  // no text gives 1. The answer is final only after the last record is staged.
  if (col.DeclaredSize > 0 && col.LongestText <= static_cast<size_t>(col.DeclaredSize)) return col.DeclaredSize;
  if (col.LongestText > static_cast<size_t>(std::numeric_limits<int>::max() - 1))
    Fail("Field '" + col.Name + "' holds a text too long for a string field");
  return col.LongestText > 0 ? static_cast<int>(col.LongestText) : 1;
}

int64_t RecordStage::ReadInteger() {
  int64_t v;
  std::memcpy(&v, &arena_[read_], 8);
  read_ += 8;
  return v;
}

double RecordStage::ReadNumber() {
  double v;
  std::memcpy(&v, &arena_[read_], 8);
  read_ += 8;
  return v;
}

std::string_view RecordStage::ReadText() {
  uint32_t n;
  std::memcpy(&n, &arena_[read_], 4);
  read_ += 4;
  // The view points into the arena, so staging more values may invalidate it.
  std::string_view text(reinterpret_cast<const char*>(&arena_[read_]), n);
  read_ += n;
  return text;
}

}  // namespace vcl
