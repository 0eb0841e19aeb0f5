#include "olap/store/string_table.h"

#include <cstring>
#include <new>
#include <string>


namespace VXOLAP {

StringTable::Data* StringTable::Data::create(const char* text, size_t length) {
  static_assert(sizeof(Data) % alignof(Data) == 0);
  void* mem = ::operator new(sizeof(Data) + length + 1);
  Data* d = new (mem) Data(length);
  char* chars = reinterpret_cast<char*>(d + 1);
  std::memcpy(chars, text, length);
  chars[length] = 0;
  return d;
}

namespace {

// The index's hash: eight bytes a step with a multiply-mix, since every text field of an import is hashed
// once. The last (or only) word is read overlapping the one before it rather than byte by byte; texts of fewer
// than eight characters take two overlapping reads of four, two or one. It only places texts in this table's
// index and is never stored.
uint64_t load_word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

uint32_t text_hash(const char* text, size_t len) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ len;
  uint64_t last;
  if (len >= 8) {
    for (size_t i = 0; i + 8 < len; i += 8) {
      h = (h ^ load_word(text + i)) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    last = load_word(text + len - 8);
  } else if (len >= 4) {
    uint32_t a, b;
    std::memcpy(&a, text, 4);
    std::memcpy(&b, text + len - 4, 4);
    last = (uint64_t(a) << 32) | b;
  } else if (len > 0) {
    const auto c = [&](size_t i) { return uint64_t(static_cast<unsigned char>(text[i])); };
    last = (c(0) << 16) | (c(len / 2) << 8) | c(len - 1);
  } else {
    last = 0;
  }
  h = (h ^ last) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return uint32_t(h ^ (h >> 32));
}

}  // namespace

const char* StringTable::intern(const char* text) {
  if (!text) text = "";
  return intern_counted(text, std::strlen(text));
}

const char* StringTable::intern(const char* text, size_t n) { return intern_counted(text, strnlen(text, n)); }

// `text` holds `len` characters without a NUL among them (it may or may not be terminated after them).
const char* StringTable::intern_counted(const char* text, size_t len) {
  const uint32_t h = text_hash(text, len);
  uint32_t id = index_.find(h, [&](uint32_t i) {
    const Data& d = *texts_[i];
    return size_t(d.length) == len && std::memcmp(d.chars(), text, len) == 0;
  });
  if (id != GroupTable::kNone) return texts_[id]->chars();
  // Everything that can fail happens before the index learns the new entry.
  // reserve(size + 1) would allocate exactly one more slot each time: grow geometrically instead.
  if (texts_.size() == texts_.capacity()) texts_.reserve(texts_.empty() ? 16 : texts_.capacity() * 2);
  nucla::PTDirectSmartPtr<Data> d(Data::create(text, len));
  texts_.push_back(d);
  index_.insert(uint32_t(texts_.size() - 1), h);
  return d->chars();
}

}  // namespace VXOLAP
