// Numeric descriptors, ids 2 to 13: the cross-type compare and assign kernels, fill, text and stream reading.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <type_traits>

#include "tekvar/raw_value.h"
#include "tekvar/scalar_types.h"
#include "tekvar/scan.h"

namespace tekvar {

namespace {

// ---- element conversions ----

// Truncation of a floating value toward zero with a defined answer outside the range: NaN and values out of
// the signed 64-bit range give 0x8000000000000000, the x87 "integer indefinite", which stored
// values and callers comparing against it rely on.
int64_t truncate_to_i64(long double v) {
  if (std::isnan(v) || v >= 0x1p63L || v < -0x1p63L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Negative values go through the signed conversion (-1.5 -> 2^64 - 1); [2^63, 2^64) converts exactly.
uint64_t truncate_to_u64(long double v) {
  if (std::isnan(v) || v >= 0x1p64L) return uint64_t{1} << 63;
  if (v < 0x1p63L) return static_cast<uint64_t>(truncate_to_i64(v));
  return static_cast<uint64_t>(v);
}

template <class D, class S>
D convert(S s) {
  // NOLINTNEXTLINE(bugprone-branch-clone): the branches differ in the types they convert, not in their text
  if constexpr (std::is_floating_point_v<D>) {
    return static_cast<D>(s);
  } else if constexpr (std::is_floating_point_v<S>) {
    if constexpr (std::is_same_v<D, uint64_t>)
      return truncate_to_u64(s);
    else
      return static_cast<D>(truncate_to_i64(s));
  } else {
    return static_cast<D>(s);  // widened by the source's signedness, the low bits kept
  }
}

// The C comparison of two arithmetic values: exact for floating operands (an 80-bit long double holds every
// 64-bit integer), the usual arithmetic conversions for integers. NaN sorts after every number and equal to
// NaN, so that the order stays strict and weak for sorting.
template <class A, class B>
int compare_values(A x, B y) {
  if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>) {
    const long double lx = x;
    const long double ly = y;
    const bool nx = std::isnan(lx);
    const bool ny = std::isnan(ly);
    if (nx || ny) return nx == ny ? 0 : (nx ? 1 : -1);
    return lx < ly ? -1 : (ly < lx ? 1 : 0);
  } else {
    using C = std::common_type_t<A, B>;
    // NOLINTBEGIN(bugprone-signed-char-misuse): 8-bit integers here are numbers, not characters
    const C cx = static_cast<C>(x);
    const C cy = static_cast<C>(y);
    // NOLINTEND(bugprone-signed-char-misuse)
    return cx < cy ? -1 : (cy < cx ? 1 : 0);
  }
}

// ---- kernels over whole arrays, one per pair of element types ----

using compare_kernel = int (*)(const std::byte*, const std::byte*, int);
using assign_kernel = void (*)(std::byte*, const std::byte*, int);

template <class A, class B>
int compare_array(const std::byte* a, const std::byte* b, int n) {
  for (int i = 0; i < n; ++i) {
    const int r = compare_values(load<A>(a + i * stored_size<A>), load<B>(b + i * stored_size<B>));
    if (r != 0) return r;
  }
  return 0;
}

template <class D, class S>
void assign_array(std::byte* d, const std::byte* s, int n) {
  if constexpr (std::is_same_v<D, S>) {
    std::memmove(d, s, static_cast<std::size_t>(n) * stored_size<D>);
  } else {
    for (int i = 0; i < n; ++i) store<D>(d + i * stored_size<D>, convert<D>(load<S>(s + i * stored_size<S>)));
  }
}

// Kernels by the other type's id, 2 to 13 ("money" is a signed 64-bit integer).
template <class T>
constexpr std::array<compare_kernel, 14> compare_table = {
    nullptr,
    nullptr,
    &compare_array<T, uint8_t>,
    &compare_array<T, int8_t>,
    &compare_array<T, uint16_t>,
    &compare_array<T, int16_t>,
    &compare_array<T, uint32_t>,
    &compare_array<T, int32_t>,
    &compare_array<T, uint64_t>,
    &compare_array<T, int64_t>,
    &compare_array<T, float>,
    &compare_array<T, double>,
    &compare_array<T, long double>,
    &compare_array<T, int64_t>,
};

template <class T>
constexpr std::array<assign_kernel, 14> assign_table = {
    nullptr,
    nullptr,
    &assign_array<T, uint8_t>,
    &assign_array<T, int8_t>,
    &assign_array<T, uint16_t>,
    &assign_array<T, int16_t>,
    &assign_array<T, uint32_t>,
    &assign_array<T, int32_t>,
    &assign_array<T, uint64_t>,
    &assign_array<T, int64_t>,
    &assign_array<T, float>,
    &assign_array<T, double>,
    &assign_array<T, long double>,
    &assign_array<T, int64_t>,
};

// The other type a numeric descriptor accepts: ids 2 to 12, and "money" only on the "money" side.
bool accepts(int8_t self, int8_t other) {
  return (other >= kScalarByte && other <= kScalarLDouble) || (other == kScalarMoney && self == kScalarMoney);
}

// ---- text ----

std::string integer_text(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string unsigned_text(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The C library's "%g": six significant digits, exponent form "1e+06".
template <class F>
std::string general_text(F v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

template <class T>
int parse_integer(void* dst, const char* text, int width) {
  const auto r = scan::scan_integer(text, width);
  if (r.consumed > 0) store<T>(dst, static_cast<T>(r.value));  // the low bits of the destination width
  return r.consumed;
}

template <class T>
int parse_floating(void* dst, const char* text, int width) {
  const auto r = scan::scan_float<T>(text, width);
  if (r.consumed > 0) store<T>(dst, r.value);
  return r.consumed;
}

template <class T, class Via = T>
void read_value(std::istream& in, void* dst) {
  Via v{};
  if (in >> v) store<T>(dst, static_cast<T>(v));
}

template <class T>
void fill_first(void* dst, T v) {
  store<T>(dst, v);
}

}  // namespace

// ---- STNumericType<T> ----

template <class T>
int STNumericType<T>::compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb,
                              unsigned flags) const {
  const int8_t o = other.scalar_id();
  if (na != nb) {
    // Only a "byte" array against a "char" array gets here: the char comparison with the operands swapped.
    if (o == kScalarChar) return -other.compare(*this, b, nb, a, na, flags);
    raise_incompatible_types(scalar_id_, o);
  }
  if (!accepts(scalar_id_, o)) raise_incompatible_types(scalar_id_, o);
  const compare_kernel k = compare_table<T>[o];
  return k(static_cast<const std::byte*>(a), static_cast<const std::byte*>(b), na);
}

template <class T>
void* STNumericType<T>::assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const {
  const int8_t o = other.scalar_id();
  if (ndst != nsrc || !accepts(scalar_id_, o)) raise_incompatible_types(scalar_id_, o);
  const assign_kernel k = assign_table<T>[o];
  k(static_cast<std::byte*>(dst), static_cast<const std::byte*>(src), ndst);
  return dst;
}

template class STNumericType<uint8_t>;
template class STNumericType<int8_t>;
template class STNumericType<uint16_t>;
template class STNumericType<int16_t>;
template class STNumericType<uint32_t>;
template class STNumericType<int32_t>;
template class STNumericType<uint64_t>;
template class STNumericType<int64_t>;
template class STNumericType<float>;
template class STNumericType<double>;
template class STNumericType<long double>;

// ---- SNumericType ----

int SNumericType::from_string(void* dst, int, const char* text, int length) const {
  if (dst == nullptr || text == nullptr) return 0;
  // A width of 0x7FFFFFFF (or one that is not positive) leaves the value unbounded, as scanf did.
  const int width = (length == kWholeText || length <= 0) ? scan::kNoWidth : length;
  switch (scalar_id_) {
    case kScalarByte: return parse_integer<uint8_t>(dst, text, width);
    case kScalarInt8: return parse_integer<int8_t>(dst, text, width);
    case kScalarUInt16: return parse_integer<uint16_t>(dst, text, width);
    case kScalarInt16: return parse_integer<int16_t>(dst, text, width);
    case kScalarUInt32: return parse_integer<uint32_t>(dst, text, width);
    case kScalarInt32: return parse_integer<int32_t>(dst, text, width);
    case kScalarUInt64: return parse_integer<uint64_t>(dst, text, width);
    case kScalarInt64:
    case kScalarMoney: return parse_integer<int64_t>(dst, text, width);
    case kScalarFloat: return parse_floating<float>(dst, text, width);
    case kScalarDouble: return parse_floating<double>(dst, text, width);
    case kScalarLDouble: return parse_floating<long double>(dst, text, width);
    default: return 0;
  }
}

std::string SNumericType::to_string(const void* value, int) const {
  switch (scalar_id_) {
    case kScalarByte: return unsigned_text(load<uint8_t>(value));
    case kScalarInt8: return integer_text(load<int8_t>(value));
    case kScalarUInt16: return unsigned_text(load<uint16_t>(value));
    case kScalarInt16: return integer_text(load<int16_t>(value));
    case kScalarUInt32: return unsigned_text(load<uint32_t>(value));
    case kScalarInt32: return integer_text(load<int32_t>(value));
    case kScalarUInt64: return unsigned_text(load<uint64_t>(value));
    case kScalarInt64:
    case kScalarMoney: return integer_text(load<int64_t>(value));
    case kScalarFloat: return general_text(static_cast<double>(load<float>(value)));
    case kScalarDouble: return general_text(load<double>(value));
    case kScalarLDouble: return general_text(load<long double>(value));
    default: return {};
  }
}

std::istream& SNumericType::read(std::istream& in, void* dst, int) const {
  switch (scalar_id_) {
    case kScalarByte: read_value<uint8_t, int16_t>(in, dst); break;
    case kScalarInt8: read_value<int8_t, int16_t>(in, dst); break;
    case kScalarUInt16: read_value<uint16_t>(in, dst); break;
    case kScalarInt16: read_value<int16_t>(in, dst); break;
    case kScalarUInt32: read_value<uint32_t>(in, dst); break;
    case kScalarInt32: read_value<int32_t>(in, dst); break;
    case kScalarUInt64: read_value<uint64_t>(in, dst); break;
    case kScalarInt64:
    case kScalarMoney: read_value<int64_t>(in, dst); break;
    case kScalarFloat: read_value<float>(in, dst); break;
    case kScalarDouble: read_value<double>(in, dst); break;
    case kScalarLDouble: read_value<long double>(in, dst); break;
    default: break;
  }
  return in;
}

void* SNumericType::fill(void* dst, int n, int kind) const {
  const std::size_t bytes = static_cast<std::size_t>(n) * size();
  const bool floating = scalar_id_ >= kScalarFloat && scalar_id_ <= kScalarLDouble;
  const bool is_unsigned = scalar_id_ == kScalarByte || scalar_id_ == kScalarUInt16 || scalar_id_ == kScalarUInt32 ||
                           scalar_id_ == kScalarUInt64;
  switch (kind) {
    case kFillZero:
      if (!floating) {
        std::memset(dst, 0, bytes);
        return dst;
      }
      break;  // 0.0 into the first element, copied below
    case kFillMin:
      if (scalar_id_ == kScalarInt8 || is_unsigned) {
        std::memset(dst, scalar_id_ == kScalarInt8 ? 0x80 : 0, bytes);
        return dst;
      }
      break;
    case kFillMax:
      if (scalar_id_ == kScalarByte || scalar_id_ == kScalarInt8) {
        std::memset(dst, scalar_id_ == kScalarByte ? 0xFF : 0x7F, bytes);
        return dst;
      }
      break;
    default: return nullptr;
  }
  const bool max = kind == kFillMax;
  switch (scalar_id_) {
    case kScalarUInt16: fill_first<uint16_t>(dst, 0xFFFF); break;
    case kScalarInt16: fill_first<int16_t>(dst, max ? INT16_MAX : INT16_MIN); break;
    case kScalarUInt32: fill_first<uint32_t>(dst, 0xFFFFFFFFu); break;
    case kScalarInt32: fill_first<int32_t>(dst, max ? INT32_MAX : INT32_MIN); break;
    case kScalarUInt64: fill_first<uint64_t>(dst, UINT64_MAX); break;
    case kScalarInt64:
    case kScalarMoney: fill_first<int64_t>(dst, max ? INT64_MAX : INT64_MIN); break;
    case kScalarFloat: fill_first<float>(dst, kind == kFillZero ? 0.0f : max ? FLT_MAX : -FLT_MAX); break;
    case kScalarDouble: fill_first<double>(dst, kind == kFillZero ? 0.0 : max ? DBL_MAX : -DBL_MAX); break;
    case kScalarLDouble: fill_first<long double>(dst, kind == kFillZero ? 0.0L : max ? LDBL_MAX : -LDBL_MAX); break;
    default: break;
  }
  if (n > 1) fill_copy(static_cast<std::byte*>(dst) + size(), n - 1, dst);
  return dst;
}

}  // namespace tekvar
