// The scalar table, the base descriptor operations, the raisers, and the "char", "string_ptr" and "null"
// descriptors. Numeric types are in scalar_numeric.cpp, date and time in scalar_datetime.cpp.
#include "tekvar/scalar_types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "tekvar/errors.h"
#include "tekvar/immortal.h"
#include "tekvar/raw_value.h"
#include "tekvar/scalar_descriptors.h"

namespace tekvar {

namespace {

struct scalar_row {
  const char* name;
  uint32_t size;
};

// The row number is the scalar id, so rows must stay in the order of the kScalar enum and of the
// descriptor table. The sizes are those of the packed record, not of the C types: "ldouble" is 10
// even where sizeof(long double) is larger.
constexpr std::array<scalar_row, 18> kScalarTable = {{
    {"null", 0},
    {"char", 1},
    {"byte", 1},
    {"int8", 1},
    {"uint16", 2},
    {"int16", 2},
    {"uint32", 4},
    {"int32", 4},
    {"uint64", 8},
    {"int64", 8},
    {"float", 4},
    {"double", 8},
    {"ldouble", 10},
    {"money", 8},
    {"timestamp", 8},
    {"date", 8},
    {"time", 8},
    {"string_ptr", sizeof(const char*)},
}};

bool is_scalar(int id) {
  // The cast folds both range checks into one: -1 becomes a huge unsigned number and fails like 18
  // does.
  return static_cast<unsigned>(id) < kScalarTable.size();
}

const char* text_at(const void* p) {
  // The pointer itself lies unaligned in the record, so it is fetched with load rather than by
  // dereferencing a const char**.
  return load<const char*>(p);
}

// Case folding is ASCII only, toward lower case, so results never depend on the locale.
unsigned char fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// strncmp over at most m characters, stopping at a NUL; unsigned bytes.
int compare_texts(const unsigned char* a, const unsigned char* b, int m, bool ignore_case) {
  for (int i = 0; i < m; ++i) {
    const unsigned char x = ignore_case ? fold(a[i]) : a[i];
    const unsigned char y = ignore_case ? fold(b[i]) : b[i];
    // The raw byte difference is returned, not its sign: "a" against "c" gives -2.
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
    // Both characters are equal here, so testing one of them finds the end of both texts.
    if (x == 0) return 0;
  }
  return 0;
}

// Copies at most m characters of a C string, NUL-padded up to m (strncpy).
void copy_padded(char* dst, const char* src, int m) {
  // The index carries over from the first loop to the second, so src is never read past its NUL.
  // No terminator is written when src has m or more characters; callers set d[m] themselves.
  int i = 0;
  for (; i < m && src[i] != '\0'; ++i) dst[i] = src[i];
  for (; i < m; ++i) dst[i] = '\0';
}

int sign_of(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

uint32_t scalar_size(int id) {
  return is_scalar(id) ? kScalarTable[id].size : 0;
}

const char* scalar_name(int id) {
  return is_scalar(id) ? kScalarTable[id].name : "illegal";
}

// ---- raisers ----

void raise_incompatible_types(int first_scalar_id, int second_scalar_id) {
  throw incompatible_error(tekvar_code::incompatible_field_types,
                           std::string("Types <") + scalar_name(first_scalar_id) + "> and <" +
                               scalar_name(second_scalar_id) + " > are not compatible");
}

void raise_incompatible_code(int other_scalar_id, int32_t code) {
  // Returns normally for id 0, which lets the "null" descriptor's compare and assign go on when
  // both sides are "null".
  if (other_scalar_id != 0) throw incompatible_error(code);
}

void raise_unsupported(const char* operation, int scalar_id) {
  throw tekvar_error(tekvar_code::unsupported_operation,
                     std::string(operation) + " is not supported for fields of type <" + scalar_name(scalar_id) + ">");
}

// ---- base operations ----

int SScalarDesc::from_string(void*, int, const char*, int) const {
  // Reached by descriptors that do not override parsing, such as "string_ptr".
  raise_unsupported("Conversion from string", scalar_id_);
}

std::istream& SScalarDesc::read(std::istream&, void*, int) const {
  raise_unsupported("Reading from input stream", scalar_id_);
}

void SScalarDesc::fill_copy(void* dst, int n, const void* src) const {
  const uint32_t s = size();
  auto* d = static_cast<std::byte*>(dst);
  // The source may be one of the destination elements, which memmove allows and memcpy would not.
  // The step is the virtual size(), so a struct type advances by its record size.
  for (int i = 0; i < n; ++i) std::memmove(d + static_cast<std::size_t>(i) * s, src, s);
}

std::ostream& SScalarDesc::print(std::ostream& out, const void* value, int n) const {
  return out << to_string(value, n);
}

bool SScalarDesc::is_empty(const void* value, int n) const {
  const auto* p = static_cast<const unsigned char*>(value);
  // Tests raw bytes, not values: three "int32" elements are 12 bytes that must all be zero, and a
  // floating -0.0 is not empty because its sign bit is set.
  const std::size_t total = static_cast<std::size_t>(n) * size();
  return std::all_of(p, p + total, [](unsigned char c) { return c == 0; });
}

// ---- the descriptor set ----

const SScalarDesc& SScalarDescSet::find(int id) {
  // The range check must come before the indexing. The struct marker 18 is rejected here too.
  const SScalarDesc* d = is_scalar(id) ? scalar_descriptors()[id] : nullptr;
  if (d == nullptr) throw std::domain_error("Illegal scalar type ID specified");
  return *d;
}

// ---- "char" ----

int SStringType::compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const {
  const int8_t o = other.scalar_id();
  if (o != kScalarChar && o != kScalarByte) raise_incompatible_types(scalar_id_, o);
  const int r = compare_texts(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(b),
                              std::min(na, nb), (flags & 1) != 0);
  // When the shared part shows no difference, the array lengths decide: char[4] against char[8]
  // gives 4 - 8 = -4.
  return r != 0 ? r : na - nb;
}

void* SStringType::assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const {
  char* d = static_cast<char*>(dst);
  switch (other.scalar_id()) {
    case kScalarChar:
    case kScalarByte: {
      // One place is kept for the NUL: 20 source characters into char[8] copy 7, while 4 copy 4
      // and put the NUL at index 4. Characters after that NUL keep their old content, so readers
      // must stop at it.
      const int len = std::max(0, std::min(nsrc, ndst - 1));
      if (other.scalar_id() == kScalarChar) {
        // Self-assignment copies each character onto itself, which the forward copy handles.
        copy_padded(d, static_cast<const char*>(src), len);
      } else {
        // A "byte" source is raw data: zeros inside it are copied and do not end the copy.
        std::memmove(d, src, static_cast<std::size_t>(len));
      }
      d[len] = '\0';
      return dst;
    }
    case kScalarStringPtr:
      // The null test is needed because fill_copy returns without writing when its source is null.
      // Unlike the branch above, this path pads the whole array with NULs.
      if (nsrc == 1) fill_copy(dst, ndst, text_at(src) ? text_at(src) : "");
      return dst;
    default: raise_incompatible_types(scalar_id_, other.scalar_id());
  }
}

int SStringType::from_string(void* dst, int n, const char* text, int length) const {
  if (dst == nullptr || text == nullptr || n < 1) return 0;
  char* d = static_cast<char*>(dst);
  // kWholeText is cut to n - 1 like any length that is too long, and a negative length becomes 0.
  const int m = std::max(0, std::min(length, n - 1));
  copy_padded(d, text, m);
  d[m] = '\0';
  // Counts the characters stored, not those offered: "hello" into char[4] stores "hel" and returns
  // 3.
  return static_cast<int>(std::strlen(d));
}

std::string SStringType::to_string(const void* value, int n) const {
  const char* p = static_cast<const char*>(value);
  // The bounded search keeps the read inside the array even if it holds no NUL.
  return std::string(p, strnlen(p, static_cast<std::size_t>(n)));
}

void* SStringType::fill(void* dst, int n, int kind) const {
  if (kind < kFillZero || kind > kFillMax || n < 1) return nullptr;
  char* d = static_cast<char*>(dst);
  // 0xFF sorts last because compare_texts works on unsigned bytes. For n = 1 nothing is set here
  // and only the terminator below is written.
  std::memset(d, kind == kFillMax ? 0xFF : 0, static_cast<std::size_t>(n - 1));
  d[n - 1] = '\0';
  return dst;
}

// Here n is the capacity of one string, not a number of elements. The base version would repeat
// the first character n times, since size() is 1.
void SStringType::fill_copy(void* dst, int n, const void* src) const {
  if (src == nullptr || n < 1) return;
  char* d = static_cast<char*>(dst);
  copy_padded(d, static_cast<const char*>(src), n - 1);
  d[n - 1] = '\0';
}

// Only a space ends the text, so tabs and newlines are stored. At most n - 1 characters are taken,
// and a stream that starts with a space yields none and gets its failbit set.
std::istream& SStringType::read(std::istream& in, void* dst, int n) const {
  // get() stops before the space and leaves it in the stream, and terminates the array.
  return in.get(static_cast<char*>(dst), n, ' ');
}

std::ostream& SStringType::print(std::ostream& out, const void* value, int n) const {
  const char* p = static_cast<const char*>(value);
  return out.write(p, static_cast<std::streamsize>(strnlen(p, static_cast<std::size_t>(n))));
}

bool SStringType::is_empty(const void* value, int) const {
  // The first character is enough; the base test over all bytes would be misled by old characters
  // left behind the NUL.
  return *static_cast<const char*>(value) == '\0';
}

// ---- "string_ptr" ----

int SStringPtrType::compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned) const {
  const int8_t o = other.scalar_id();
  const auto* pa = static_cast<const std::byte*>(a);
  // A single pointer can be compared with a "char" array; otherwise both sides must be
  // "string_ptr" with equal counts. Letter case counts in both forms, as the flags are not used.
  if (o == kScalarChar && na == 1) {
    const char* text = text_at(pa);
    const auto* x = reinterpret_cast<const unsigned char*>(text ? text : "");
    const auto* y = static_cast<const unsigned char*>(b);
    // The array's text ends at its NUL or its length; the pointed text at its NUL.
    for (int i = 0;; ++i) {
      // Past the array's end a NUL is assumed. The loop cannot run beyond the pointed text either,
      // because its NUL either differs from cy or meets cy == 0, and both return.
      const int cy = i < nb ? y[i] : 0;
      if (x[i] != cy) return x[i] < cy ? -1 : 1;
      if (cy == 0) return 0;
    }
  }
  if (o != kScalarStringPtr || na != nb) raise_incompatible_types(scalar_id_, o);
  const auto* pb = static_cast<const std::byte*>(b);
  for (int i = 0; i < na; ++i) {
    const char* x = text_at(pa + i * sizeof(const char*));
    const char* y = text_at(pb + i * sizeof(const char*));
    // The same pointer means the same text, and this also covers two null pointers.
    if (x == y) continue;
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    const int r = sign_of(std::strcmp(x ? x : "", y ? y : ""));
    if (r != 0) return r;
  }
  return 0;
}

void* SStringPtrType::assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const {
  if (other.scalar_id() != kScalarStringPtr || ndst != nsrc) raise_incompatible_types(scalar_id_, other.scalar_id());
  // Copies the pointers, not the texts, so both records then refer to the same characters, which
  // must outlive them.
  std::memmove(dst, src, static_cast<std::size_t>(ndst) * sizeof(const char*));
  return dst;
}

std::string SStringPtrType::to_string(const void* value, int) const {
  const char* text = text_at(value);
  return text ? std::string(text) : std::string("<NULL>");
}

void* SStringPtrType::fill(void* dst, int n, int kind) const {
  if (kind < kFillZero || kind > kFillMax) return nullptr;
  // There is no smallest or largest pointer, so zero, minimum and maximum all give null pointers.
  std::memset(dst, 0, static_cast<std::size_t>(n) * sizeof(const char*));
  return dst;
}

bool SStringPtrType::is_empty(const void* value, int n) const {
  const auto* p = static_cast<const std::byte*>(value);
  for (int i = 0; i < n; ++i) {
    const char* text = text_at(p + i * sizeof(const char*));
    // A pointer to an empty text also counts as empty, which the byte test of the base class would
    // miss.
    if (text != nullptr && *text != '\0') return false;
  }
  return true;
}

// ---- "null" ----

const SNullType& SNullType::instance() {
  // Created on the first call, so a default SValueType built during static initialisation already
  // finds a complete object.
  static const immortal<SNullType> null_type;
  return *null_type.get();
}

int SNullType::compare(const SScalarDesc& other, const void*, int, const void*, int, unsigned) const {
  // Raises unless the other side is "null" as well; two "null" values then compare equal.
  raise_incompatible_code(other.scalar_id(), 0x402);
  return 0;
}

void* SNullType::assign(const SScalarDesc& other, void* dst, int, const void*, int) const {
  raise_incompatible_code(other.scalar_id(), 0x401);
  return dst;
}

int SNullType::from_string(void*, int, const char*, int) const {
  // Reads nothing instead of raising as the base does. Stream reading is not overridden and still
  // raises.
  return 0;
}

std::string SNullType::to_string(const void*, int) const {
  return {};
}

void* SNullType::fill(void* dst, int, int) const {
  // Answers dst for whatever kind is passed, where the "char" and "string_ptr" descriptors answer
  // null for kinds outside 1 to 3.
  return dst;
}

void SNullType::fill_copy(void*, int, const void*) const {}

std::ostream& SNullType::print(std::ostream& out, const void*, int) const {
  // Overridden because to_string gives an empty text, with which the base version would print
  // nothing.
  return out << "<null>";
}

bool SNullType::is_empty(const void*, int) const {
  // The value pointer is never read.
  return true;
}

}  // namespace tekvar
