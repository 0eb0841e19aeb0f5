// Interned texts of one text column. Each distinct text is stored once, in a counted `Data` that also carries
// the text's member number; a column stores pointers to the interned characters, so equal texts are equal
// pointers and a stored pointer leads back to its `Data` without a lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "nucla/refcount.h"

namespace VXOLAP {

class StringTable {
 public:
  // The characters (length + 1 bytes with the NUL) follow the object in the same allocation.
  class Data : public nucla::PRefCounted {
   public:
    static Data* create(const char* text, size_t length);
    // REQUIRES: `chars` was returned by StringTable::intern.
    static Data* of(const char* chars) { return reinterpret_cast<Data*>(const_cast<char*>(chars)) - 1; }
    const char* chars() const { return reinterpret_cast<const char*>(this + 1); }

    const int32_t length;
    // Starts as the text's index in its table's texts(); the cube's member number once members are made.
    int32_t member_number = 0;

    static void operator delete(void* p) { ::operator delete(p); }

   private:
    explicit Data(size_t n) : length(int32_t(n)) {}
  };

  // The interned copy of `text` (NUL-terminated); a null text interns as "".
  const char* intern(const char* text);
  // The interned copy of the first `n` characters of `text` (or fewer, up to a NUL).
  const char* intern(const char* text, size_t n);
  // The interned copy of text[0..length). REQUIRES: no NUL among those characters.
  const char* intern_chars(const char* text, size_t length) { return texts_[intern_index(text, length)]->chars(); }
  // The index in texts() of the interned copy of text[0..length). REQUIRES: no NUL among those characters.
  uint32_t intern_index(const char* text, size_t length);
  size_t size() const { return texts_.size(); }
  const std::vector<nucla::PTDirectSmartPtr<Data>>& texts() const { return texts_; }

 private:
  void grow_index();

  // The index keeps each text's first sixteen characters (zero-padded), its hash and length beside the
  // text's number, so finding a short text reads one slot and nothing else.
  struct Slot {
    uint64_t head[2];
    uint32_t hash;
    uint32_t length;
    uint32_t index_plus_one;  // the text's index in texts_ plus one; 0 = empty
  };
  struct FreeSlots {
    void operator()(Slot* p) const;
  };
  std::unique_ptr<Slot[], FreeSlots> slots_;
  size_t capacity_ = 0;  // a power of two, or 0 before the first text
  std::vector<nucla::PTDirectSmartPtr<Data>> texts_;
};

}  // namespace VXOLAP
