#include "olap/store/string_table.h"

#include <cstring>
#include <new>
#include <string>

#include "nucla/elf_hash.h"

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

const char* StringTable::intern(const char* text) {
  if (!text) text = "";
  return intern_counted(text, std::strlen(text));
}

const char* StringTable::intern(const char* text, size_t n) { return intern_counted(text, strnlen(text, n)); }

// `text` holds `len` characters without a NUL among them (it may or may not be terminated after them).
const char* StringTable::intern_counted(const char* text, size_t len) {
  const uint32_t h = nucla::elf_hash_bytes(text, len);  // equals elf_hash of the terminated text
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
