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
  uint32_t h = nucla::elf_hash(text);
  uint32_t id = index_.find(h, [&](uint32_t i) { return std::strcmp(texts_[i]->chars(), text) == 0; });
  if (id != GroupTable::kNone) return texts_[id]->chars();
  // Everything that can fail happens before the index learns the new entry.
  texts_.reserve(texts_.size() + 1);
  nucla::PTDirectSmartPtr<Data> d(Data::create(text, std::strlen(text)));
  texts_.push_back(d);
  index_.insert(uint32_t(texts_.size() - 1), h);
  return d->chars();
}

const char* StringTable::intern(const char* text, size_t n) {
  const size_t len = strnlen(text, n);
  if (len < n) return intern(text);
  char small[256];
  if (len < sizeof small) {
    std::memcpy(small, text, len);
    small[len] = 0;
    return intern(small);
  }
  std::string copy(text, len);
  return intern(copy.c_str());
}

}  // namespace VXOLAP
