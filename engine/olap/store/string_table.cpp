#include "olap/store/string_table.h"

#include <cstdlib>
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
// once. It only places texts in this table's index and is never stored.
uint64_t load_word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

uint32_t load_half(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The first sixteen characters of a text of `len`, zero-padded, read without touching a byte past them: the
// last (or only) word is read overlapping the one before it and shifted, texts of fewer than eight characters
// take two overlapping reads of four, or single bytes.
void text_head(const char* text, size_t len, uint64_t head[2]) {
  if (len >= 16) {
    head[0] = load_word(text);
    head[1] = load_word(text + 8);
  } else if (len > 8) {
    head[0] = load_word(text);
    head[1] = load_word(text + len - 8) >> (8 * (16 - len));
  } else if (len == 8) {
    head[0] = load_word(text);
    head[1] = 0;
  } else if (len >= 4) {
    head[0] = uint64_t(load_half(text)) | (uint64_t(load_half(text + len - 4)) << (8 * (len - 4)));
    head[1] = 0;
  } else {
    uint64_t w = 0;
    for (size_t i = 0; i < len; ++i) w |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    head[0] = w;
    head[1] = 0;
  }
}

uint32_t text_hash(const char* text, size_t len, const uint64_t head[2]) {
  uint64_t h = (0x9E3779B97F4A7C15ull ^ len ^ head[0]) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 32;
  h = (h ^ head[1]) * 0xC4CEB9FE1A85EC53ull;
  if (len > 16) {
    for (size_t i = 16; i + 8 < len; i += 8) {
      h = (h ^ load_word(text + i)) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    h = (h ^ load_word(text + len - 8)) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 29;
  return uint32_t(h ^ (h >> 32));
}

size_t spread(uint32_t h) {
  return size_t(h * 0x9E3779B1u) ^ (h >> 16);
}

}  // namespace

void StringTable::FreeSlots::operator()(Slot* p) const {
  std::free(p);
}

const char* StringTable::intern(const char* text) {
  if (!text) text = "";
  return intern_chars(text, std::strlen(text));
}

const char* StringTable::intern(const char* text, size_t n) {
  return intern_chars(text, strnlen(text, n));
}

// `text` holds `len` characters without a NUL among them (it may or may not be terminated after them).
uint32_t StringTable::intern_index(const char* text, size_t len) {
  uint64_t head[2];
  text_head(text, len, head);
  const uint32_t h = text_hash(text, len, head);
  const size_t mask = capacity_ - 1;
  if (capacity_) {
    for (size_t i = spread(h) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.index_plus_one) break;
      if (s.hash == h && s.length == len && s.head[0] == head[0] && s.head[1] == head[1] &&
          (len <= 16 || std::memcmp(texts_[s.index_plus_one - 1]->chars() + 16, text + 16, len - 16) == 0))
        return s.index_plus_one - 1;
    }
  }
  // Everything that can fail happens before the index learns the new entry.
  if ((texts_.size() + 1) * 2 > capacity_) grow_index();
  // reserve(size + 1) would allocate exactly one more slot each time: grow geometrically instead.
  if (texts_.size() == texts_.capacity()) texts_.reserve(texts_.empty() ? 16 : texts_.capacity() * 2);
  nucla::PTDirectSmartPtr<Data> d(Data::create(text, len));
  const uint32_t index = uint32_t(texts_.size());
  d->member_number = int32_t(index);
  texts_.push_back(d);
  const size_t m = capacity_ - 1;
  size_t i = spread(h) & m;
  while (slots_[i].index_plus_one) i = (i + 1) & m;
  slots_[i] = Slot{{head[0], head[1]}, h, uint32_t(len), index + 1};
  return index;
}

void StringTable::grow_index() {
  const size_t n = capacity_ ? capacity_ * 2 : 16;
  Slot* fresh = static_cast<Slot*>(std::calloc(n, sizeof(Slot)));
  if (!fresh) throw std::bad_alloc();
  const size_t mask = n - 1;
  for (size_t k = 0; k < capacity_; ++k) {
    const Slot& s = slots_[k];
    if (!s.index_plus_one) continue;
    size_t i = spread(s.hash) & mask;
    while (fresh[i].index_plus_one) i = (i + 1) & mask;
    fresh[i] = s;
  }
  slots_.reset(fresh);
  capacity_ = n;
}

}  // namespace VXOLAP
