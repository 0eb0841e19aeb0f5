// Value comparators over raw element storage of one column type: order (for member numbering), equality and
// hash (for grouping). Values are read with memcpy, so elements may sit unaligned inside packed records.
//
// Floating values: all NaNs are one value that orders after every number, and 0.0 / -0.0 are equal and hash
// alike, so `less` is a strict weak ordering and `equal` agrees with `hash`.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "nucla/elf_hash.h"
#include "nucla/refcount.h"

namespace VXOLAP {

// The word-sequence hash shared with the group-by record hash: seed, multiplier, final XOR with the word count.
constexpr uint32_t kHashSeed = 0x9D059168u;
constexpr uint32_t kHashMultiplier = 1000003u;

inline uint32_t hash_int64_bits(uint64_t v) {
  uint32_t lo = uint32_t(v), hi = uint32_t(v >> 32);
  uint32_t h = (lo ^ kHashSeed) * kHashMultiplier;
  h ^= hi;
  return h ^ 2u;
}

// Typed value semantics; the comparators and the member generators share them so that both agree exactly.
template <class T>
struct scalar_traits {
  static T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static bool less(T a, T b) { return a < b; }
  static bool equal(T a, T b) { return a == b; }
  static uint32_t hash(T v) {
    if constexpr (sizeof(T) == 8)
      return hash_int64_bits(uint64_t(v));
    else
      return uint32_t(int32_t(v));  // signed types sign-extend, unsigned ones zero-extend
  }
};

template <class F>
struct floating_traits {
  static F load(const void* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static bool less(F a, F b) { return std::isnan(b) ? !std::isnan(a) : a < b; }
  static bool equal(F a, F b) { return a == b || (std::isnan(a) && std::isnan(b)); }
  static uint32_t hash(F v) {
    if (v == 0) v = 0;                                           // -0.0 hashes as 0.0
    if (std::isnan(v)) v = std::numeric_limits<F>::quiet_NaN();  // every NaN hashes alike
    if constexpr (sizeof(F) == 8) {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      return hash_int64_bits(bits);
    } else {
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      return bits;
    }
  }
};
template <>
struct scalar_traits<float> : floating_traits<float> {};
template <>
struct scalar_traits<double> : floating_traits<double> {};

// C string order (unsigned bytes up to the first NUL), never reading beyond `n` bytes of either side.
inline int compare_text(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

// The abstract comparator, shared by reference count; immutable.
// REQUIRES: arguments are addresses of elements of the comparator's value type.
class DataComparator : public nucla::PRefCounted {
 public:
  virtual bool less(const void* a, const void* b) const = 0;
  virtual bool equal(const void* a, const void* b) const = 0;
  virtual uint32_t hash(const void* a) const = 0;
};

// n raw bytes in memcmp order.
class MemDataComparator : public DataComparator {
 public:
  explicit MemDataComparator(uint32_t n) : n_(n) {}
  bool less(const void* a, const void* b) const override { return std::memcmp(a, b, n_) < 0; }
  bool equal(const void* a, const void* b) const override { return std::memcmp(a, b, n_) == 0; }
  uint32_t hash(const void* a) const override { return nucla::elf_hash_bytes(a, n_); }
  uint32_t size() const { return n_; }

 private:
  uint32_t n_;
};

// One value of T: int64_t (also timestamps, dates, times), int8_t, uint16_t, int16_t, uint32_t, int32_t,
// float, double.
template <class T>
class ScalarDataComparator : public DataComparator {
  using tr = scalar_traits<T>;

 public:
  bool less(const void* a, const void* b) const override { return tr::less(tr::load(a), tr::load(b)); }
  bool equal(const void* a, const void* b) const override { return tr::equal(tr::load(a), tr::load(b)); }
  uint32_t hash(const void* a) const override { return tr::hash(tr::load(a)); }
};

// A pointer to a NUL-terminated text. Equal pointers are equal without reading; a null pointer counts as "".
class StrPtrDataComparator : public DataComparator {
 public:
  static const char* text(const void* p) {
    const char* s;
    std::memcpy(&s, p, sizeof s);
    return s ? s : "";
  }
  bool less(const void* a, const void* b) const override {
    const char *x = text(a), *y = text(b);
    return x != y && std::strcmp(x, y) < 0;  // strcmp orders by unsigned bytes
  }
  bool equal(const void* a, const void* b) const override {
    const char *x = text(a), *y = text(b);
    return x == y || std::strcmp(x, y) == 0;
  }
  uint32_t hash(const void* a) const override { return nucla::elf_hash(text(a)); }
};

// A text held in a char array of `n` bytes; bytes after the NUL take no part, and a full array without a NUL
// (a single char) is read only up to its end.
class StrDataComparator : public DataComparator {
 public:
  explicit StrDataComparator(uint32_t n) : n_(n) {}
  bool less(const void* a, const void* b) const override {
    return compare_text(static_cast<const char*>(a), static_cast<const char*>(b), n_) < 0;
  }
  bool equal(const void* a, const void* b) const override {
    return compare_text(static_cast<const char*>(a), static_cast<const char*>(b), n_) == 0;
  }
  uint32_t hash(const void* a) const override {
    const char* s = static_cast<const char*>(a);
    return nucla::elf_hash_bytes(s, strnlen(s, n_));
  }
  uint32_t size() const { return n_; }

 private:
  uint32_t n_;
};

}  // namespace VXOLAP

namespace tekvar {
struct SValueType;
}

namespace VXOLAP {

using DataComparatorP = nucla::PTDirectSmartPtr<DataComparator>;

// The comparator of a column's value type. Raises olap_error<std::domain_error> `unsupported_field_type` for arrays of
// any type but char and byte ("Array fields are only supported for 'string' and 'byte' types", checked first) and for
// types without one: null, uint64, int64, ldouble, money, structs ("Unsupported field type: <name>").
DataComparatorP make_comparator(const tekvar::SValueType& type);

}  // namespace VXOLAP
