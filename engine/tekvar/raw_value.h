// Unaligned access to values inside packed little-endian record buffers.
#pragma once

#include <bit>
#include <cfloat>
#include <cstring>

namespace tekvar {

static_assert(std::endian::native == std::endian::little, "records are little-endian byte buffers");
static_assert(LDBL_MANT_DIG == 64, "\"ldouble\" needs the x87 80-bit long double");

// Bytes one element of T takes in a record: the 80-bit long double is stored in 10 bytes.
template <class T>
inline constexpr std::size_t stored_size = std::is_same_v<T, long double> ? 10 : sizeof(T);

template <class T>
inline T load(const void* p) {
  T v{};
  std::memcpy(&v, p, stored_size<T>);
  return v;
}

template <class T>
inline void store(void* p, T v) {
  std::memcpy(p, &v, stored_size<T>);
}

}  // namespace tekvar
