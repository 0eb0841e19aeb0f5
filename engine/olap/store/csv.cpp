#include "olap/store/csv.h"

#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "nucla/format.h"
#include "nucla/huge_pages.h"
#include "nucla/utf8.h"
#include "olap/store/aggregators.h"
#include "olap/store/csv_line.h"
#include "olap/store/dataset.h"
#include "olap/store/errors.h"
#include "tekvar/scan.h"

namespace VXOLAP {

using tekvar::SFieldRep;

namespace {

bool is_text(const SFieldRep& f) {
  const int id = f.desc->scalar_id();
  return id == tekvar::kScalarChar || id == tekvar::kScalarStringPtr;
}

// Appends the separator and each fact of row r. Every fact keeps one byte free besides its NUL.
int32_t format_csv_facts(const HyperCube& cube, uint32_t r, char* dest, size_t room, char separator) {
  int32_t written = 0;
  for (uint32_t f = 0; f < cube.fact_count(); ++f) {
    if (room < 2) return -1;
    const size_t n = room - 1;
    const double value = cube.fact_column(f)[r];
    // A null fact is written as the double's null value, to its last digit, which reads back as null.
    const int wrote = is_null_fact(value)
                          ? nucla::format_to_buffer(dest, n, "%c%s", separator, "2.2250738585072014E-308")
                          : nucla::format_to_buffer(dest, n, "%c%.15G", separator, value);
    if (wrote < 0 || size_t(wrote) >= n) return -1;
    dest += wrote, room -= size_t(wrote), written += wrote;
  }
  return written;
}

[[noreturn]] void raise_too_big() {
  raise_olap_error(olap_code::csv_record_too_big);
}

// The export writes non-finite values as NAN, INF and -INF in facts and as nan, inf and -inf in floating
// dimensions; read all of them back for floating fields of every width, which the type library's number scanner
// does not.
bool parse_non_finite(const SFieldRep& f, void* dst, const char* text) {
  const int id = f.desc->scalar_id();
  if (id != tekvar::kScalarDouble && id != tekvar::kScalarFloat && id != tekvar::kScalarLDouble) return false;
  long double v;
  if (strcasecmp(text, "NAN") == 0 || strcasecmp(text, "-NAN") == 0)
    v = std::numeric_limits<long double>::quiet_NaN();
  else if (strcasecmp(text, "INF") == 0)
    v = std::numeric_limits<long double>::infinity();
  else if (strcasecmp(text, "-INF") == 0)
    v = -std::numeric_limits<long double>::infinity();
  else
    return false;
  if (id == tekvar::kScalarFloat) {
    const float fv = float(v);
    std::memcpy(dst, &fv, sizeof fv);
  } else if (id == tekvar::kScalarDouble) {
    const double dv = double(v);
    std::memcpy(dst, &dv, sizeof dv);
  } else {
    std::memcpy(dst, &v, size_t(f.desc->size()));  // the 80-bit value in its 10 stored bytes
  }
  return true;
}

}  // namespace

int32_t format_csv_record(const tekvar::StructRef& record, char* buffer, size_t size, char separator) {
  const tekvar::STypeRep& t = record.rep();
  const unsigned char* base = static_cast<const unsigned char*>(record.data());
  size_t used = 0;
  for (int i = 0; i < t.field_count(); ++i) {
    const SFieldRep& f = t.field(i);
    if (i > 0) {
      if (size - used < 2) return -1;
      buffer[used++] = separator;
    }
    const std::string text = f.desc->to_string(base + f.offset, f.count());
    const int32_t w = put_csv_text(buffer + used, size - used, text.data(), text.size(), separator, is_text(f));
    if (w < 0) return -1;
    used += size_t(w);
  }
  buffer[used] = 0;
  return int32_t(used);
}

void export_csv(HyperCube& cube, std::ostream& out, char separator) {
  const uint32_t k = cube.own_dim_count();
  std::vector<int32_t> dims(k);
  std::iota(dims.begin(), dims.end(), 0);
  for (uint32_t d = 0; d < k; ++d) cube.dim_data(d);
  tekvar::SType type = k ? select_record_type(cube.record_type(), dims.data(), k, 0) : tekvar::STypeVoid();
  std::vector<unsigned char> buf(type.size() ? type.size() : 1);
  const tekvar::StructPtr record(type, buf.data());
  std::vector<char> line(kCsvLineSize);
  for (uint32_t r = 0; r < cube.record_count(); ++r) {
    int32_t n = 0;
    if (k) {
      cube.get_row_values(record, r, dims.data(), k);
      n = format_csv_record(record, line.data(), line.size(), separator);
      if (n < 0) raise_too_big();
    }
    const int32_t m = format_csv_facts(cube, r, line.data() + n, line.size() - size_t(n), separator);
    if (m < 0) raise_too_big();
    out.write(line.data(), n + m);
    out.put('\n');
    out.flush();
    if (out.fail() || out.bad()) raise_olap_error(olap_code::csv_write_failed);
  }
}

namespace {

// How one field of the record type is read from its text. The kinds besides `generic` write every byte of
// their field for every line, so the record needs no zero-fill before each line.
// `date` is a date, time or timestamp read by the type library; `batch_text` a text handed to a batch's column
// as it is read.
enum class FieldKind : uint8_t { generic, text, u8, i8, u16, i16, u32, i32, u64, i64, f32, f64, date, batch_text };

FieldKind field_kind(const SFieldRep& f) {
  const int id = f.desc->scalar_id();
  if (id == tekvar::kScalarChar) return FieldKind::text;
  if (f.count() != 1) return FieldKind::generic;
  switch (id) {
    case tekvar::kScalarByte: return FieldKind::u8;
    case tekvar::kScalarInt8: return FieldKind::i8;
    case tekvar::kScalarUInt16: return FieldKind::u16;
    case tekvar::kScalarInt16: return FieldKind::i16;
    case tekvar::kScalarUInt32: return FieldKind::u32;
    case tekvar::kScalarInt32: return FieldKind::i32;
    case tekvar::kScalarUInt64: return FieldKind::u64;
    case tekvar::kScalarInt64:
    case tekvar::kScalarMoney: return FieldKind::i64;
    case tekvar::kScalarFloat: return FieldKind::f32;
    case tekvar::kScalarDouble: return FieldKind::f64;
    case tekvar::kScalarTimestamp:
    case tekvar::kScalarDate:
    case tekvar::kScalarTime: return FieldKind::date;
    default: return FieldKind::generic;
  }
}

// The common shapes read straight from the line: an optional sign and decimal digits, for a floating field also
// one point, filling the whole field. The values are exactly those of the scanners below: integers wrap the same
// way, and a decimal of at most 15 digits is an integer a double holds exactly divided by an exact power of ten,
// one correctly rounded operation. Anything else (blanks, exponents, longer numbers, trailing text) answers
// false and takes the scanners' way.
bool plain_integer(const char* p, size_t len, uint64_t& value) {
  const char* end = p + len;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p == end) return false;
  uint64_t v = 0;
  for (; p != end; ++p) {
    const unsigned d = unsigned(*p - '0');
    if (d > 9) return false;
    v = v * 10 + d;
  }
  value = negative ? 0 - v : v;
  return true;
}

bool plain_decimal(const char* p, size_t len, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* end = p + len;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t v = 0;
  int digits = 0, fraction = 0;
  bool point = false;
  for (; p != end; ++p) {
    const unsigned d = unsigned(*p - '0');
    if (d <= 9) {
      v = v * 10 + d;
      ++digits;
      fraction += point;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 15) return false;
  const double x = double(v) / kPowers[fraction];
  value = negative ? -x : x;
  return true;
}

template <class T>
bool put_integer(void* dst, const char* text) {
  const auto r = tekvar::scan::scan_integer(text, tekvar::scan::kNoWidth);
  if (r.consumed == 0) return false;
  const T v = static_cast<T>(r.value);  // the low bits of the field's width, as the type library stores them
  std::memcpy(dst, &v, sizeof v);
  return true;
}

template <class T>
bool put_floating(const SFieldRep& f, void* dst, const char* text) {
  const auto r = tekvar::scan::scan_float<T>(text, tekvar::scan::kNoWidth);
  if (r.consumed == 0) return parse_non_finite(f, dst, text);
  std::memcpy(dst, &r.value, sizeof r.value);
  return true;
}

// The first `len` (below 16) characters of `text` as two zero-padded words, read without touching a byte past
// them: the last word overlaps the one before it and is shifted, short texts take two overlapping halves.
void load_short_text(const char* text, size_t len, uint64_t words[2]) {
  const auto word = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  const auto half = [](const char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return uint64_t(w);
  };
  if (len > 8) {
    words[0] = word(text);
    words[1] = word(text + len - 8) >> (8 * (16 - len));
  } else if (len == 8) {
    words[0] = word(text), words[1] = 0;
  } else if (len >= 4) {
    words[0] = half(text) | (half(text + len - 4) << (8 * (len - 4))), words[1] = 0;
  } else {
    uint64_t w = 0;
    for (size_t i = 0; i < len; ++i) w |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    words[0] = w, words[1] = 0;
  }
}

// The dates of a column repeat, and reading one takes the type library's scanners: each field remembers the
// last texts it read (up to 15 characters) and what they gave.
class DateMemo {
 public:
  // The remembered value of text[0..len), if any.
  bool find(const char* text, size_t len, void* dst, bool& ok) const {
    if (len >= kLongest) return false;
    uint64_t key[2];
    load_short_text(text, len, key);
    const Entry* pair = &entries_[slot(key, len)];
    for (int k = 0; k < 2; ++k) {
      const Entry& e = pair[k];
      if (e.len != len || e.key[0] != key[0] || e.key[1] != key[1]) continue;
      std::memcpy(dst, &e.value, sizeof e.value);
      ok = e.ok;
      return true;
    }
    return false;
  }
  void remember(const char* text, size_t len, const void* value, bool ok) {
    if (len >= kLongest) return;
    uint64_t key[2];
    load_short_text(text, len, key);
    // Two texts share a pair of entries: the newer goes first, the older one stays second.
    Entry* pair = &entries_[slot(key, len)];
    pair[1] = pair[0];
    Entry& e = pair[0];
    e.key[0] = key[0], e.key[1] = key[1];
    e.len = uint8_t(len);
    std::memcpy(&e.value, value, sizeof e.value);
    e.ok = ok;
  }

 private:
  static constexpr size_t kLongest = 16;
  struct Entry {
    uint64_t key[2] = {0, 0};
    int64_t value = 0;
    uint8_t len = 0xFF;
    bool ok = false;
  };
  static size_t slot(const uint64_t key[2], size_t len) {
    uint64_t h = (key[0] ^ len) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ key[1]) * 0xBF58476D1CE4E5B9ull;
    return size_t(h >> 52) & (kEntries - 2);
  }
  static constexpr size_t kEntries = 4096;
  Entry entries_[kEntries];
};

// Finds the field ends of one line: its separators and its terminating NUL, sixty-four bytes at a time, so
// that stepping from one field to the next costs a few instructions instead of a loop over the field's
// characters. The bytes are read in aligned blocks of sixteen, which never cross a page, so reading past the
// NUL within the last block is harmless; what lies there is never used.
class FieldStops {
 public:
  explicit FieldStops(char separator) : separator_(separator) {}

  // The first separator or NUL at or after `pos`, which lies in the line, at or after the last answer.
  const char* next(const char* pos) {
    for (;;) {
      const uintptr_t offset = uintptr_t(pos) - uintptr_t(base_);
      if (offset >= kWord) {
        load(pos);
        continue;
      }
      const uint64_t ahead = bits_ & (~uint64_t(0) << offset);
      if (ahead) return base_ + __builtin_ctzll(ahead);
      pos = base_ + kWord;
    }
  }

 private:
  static constexpr uintptr_t kWord = 64;

#if defined(__SSE2__)
  [[gnu::no_sanitize_address]] void load(const char* pos) {
    base_ = reinterpret_cast<const char*>(uintptr_t(pos) & ~(kWord - 1));
    const __m128i separator = _mm_set1_epi8(separator_), zero = _mm_setzero_si128();
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(base_) + k);
      const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, separator), _mm_cmpeq_epi8(v, zero));
      bits |= uint64_t(uint32_t(_mm_movemask_epi8(stop))) << (16 * k);
    }
    bits_ = bits;
  }
#else
  // Without vector loads: the stops of the line from `pos` on, up to the end of its word, byte by byte.
  void load(const char* pos) {
    base_ = reinterpret_cast<const char*>(uintptr_t(pos) & ~(kWord - 1));
    uint64_t bits = 0;
    for (uintptr_t k = uintptr_t(pos - base_); k < kWord; ++k) {
      if (base_[k] == separator_ || base_[k] == 0) {
        bits |= uint64_t(1) << k;
        if (base_[k] == 0) break;
      }
    }
    bits_ = bits;
  }
#endif

  const char separator_;
  const char* base_ = nullptr;
  uint64_t bits_ = 0;
};

// Reads lines into records of one type; the per-field decisions are taken once, not per line. With a batch,
// a text field that the batch interns is handed to it as read, not copied into the record.
class CsvRecordParser {
 public:
  explicit CsvRecordParser(const tekvar::STypeRep& type, DatasetBatch* batch = nullptr)
      : type_(type), zero_first_(type.keeps_nulls()), batch_(batch) {
    kinds_.reserve(size_t(type.field_count()));
    batch_columns_.assign(size_t(type.field_count()), 0);
    for (int i = 0; i < type.field_count(); ++i) {
      FieldKind kind = zero_first_ ? FieldKind::generic : field_kind(type.field(i));
      if (kind == FieldKind::date && type.field(i).count() != 1) kind = FieldKind::generic;
      const int32_t column = batch && kind == FieldKind::text ? batch->text_column_of(i) : -1;
      if (column >= 0) {
        batch->feed_directly(uint32_t(column));
        batch_columns_[size_t(i)] = uint32_t(column);
        kind = FieldKind::batch_text;
      }
      // A value the batch keeps as it is read is written straight into the batch's column.
      const int32_t copied =
          batch && kind >= FieldKind::u8 && kind <= FieldKind::date ? batch->copied_column_of(i) : -1;
      if (copied >= 0) {
        batch->feed_directly(uint32_t(copied));
        batch_columns_[size_t(i)] = uint32_t(copied);
        direct_.push_back(true);
      } else {
        direct_.push_back(false);
      }
      kinds_.push_back(kind);
    }
    dates_.resize(kinds_.size());
    for (size_t i = 0; i < kinds_.size(); ++i)
      if (kinds_[i] == FieldKind::date) dates_[i] = std::make_unique<DateMemo>();
  }

  bool parse(const char* text, const tekvar::StructPtr& record, char separator) {
    const int n = type_.field_count();
    if (zero_first_) record.fill(tekvar::kFillZero);
    unsigned char* base = reinterpret_cast<unsigned char*>(record.bytes());
    const char* pos = text;
    FieldStops stops(separator);
    for (int i = 0;; ++i) {
      if (i >= n) return false;
      // The field's characters: in the line itself unless quoted.
      const char* chars;
      size_t len;
      if (*pos == '"') {
        pos = split_csv_field(pos, unquoted_, separator);
        chars = unquoted_;
        len = std::strlen(unquoted_);
      } else {
        chars = pos;
        pos = stops.next(pos);
        len = size_t(pos - chars);
      }
      const SFieldRep& f = type_.field(i);
      void* dst = direct_[size_t(i)] ? batch_->element(batch_columns_[size_t(i)]) : base + f.offset;
      if (!parse_field(f, kinds_[size_t(i)], dst, chars, len, i)) return false;
      if (!*pos) return i == n - 1;
      ++pos;                             // over the separator
      if (i == n - 1) return *pos == 0;  // one trailing separator is accepted
    }
  }

 private:
  // Reads field `i` (described by `f`) from chars[0..len) into dst. The common shapes are read here, inline in
  // the loop over the fields; the rest goes to the scanners.
  [[gnu::always_inline]] bool parse_field(const SFieldRep& f, FieldKind kind, void* dst, const char* chars, size_t len,
                                          int i) {
    if (kind == FieldKind::batch_text) {
      const size_t width = size_t(f.count() - 1);
      batch_->put_text(batch_columns_[size_t(i)], chars, nucla::utf8_cut(chars, len, width));
      return true;
    }
    if (kind == FieldKind::date && len > 0) {
      bool ok;
      DateMemo& memo = *dates_[size_t(i)];
      if (memo.find(chars, len, dst, ok)) return ok;
      const bool read = parse_scanned(f, FieldKind::generic, dst, chars, len);
      memo.remember(chars, len, dst, read);
      return read;
    }
    if (kind == FieldKind::text) {
      // Cut to the field's width (on a character boundary); the rest of the field is zeroed, as the type library's
      // text parse leaves it.
      const size_t width = size_t(f.count() - 1);
      const size_t kept = nucla::utf8_cut(chars, len, width);
      char* d = static_cast<char*>(dst);
      std::memcpy(d, chars, kept);
      std::memset(d + kept, 0, width + 1 - kept);
      return true;
    }
    if (len == 0) {
      if (!zero_first_) tekvar::STypeRep::fill_field(f, dst, tekvar::kFillZero);
      return true;
    }
    if (kind >= FieldKind::u8 && kind <= FieldKind::i64) {
      uint64_t v;
      if (plain_integer(chars, len, v)) return store_integer(kind, dst, v);
    } else if (kind == FieldKind::f64) {
      double v;
      if (plain_decimal(chars, len, v)) {
        std::memcpy(dst, &v, sizeof v);
        return true;
      }
    }
    return parse_scanned(f, kind, dst, chars, len);
  }

  // Reads a field of any shape with the scanners. REQUIRES: len > 0.
  [[gnu::noinline]] bool parse_scanned(const SFieldRep& f, FieldKind kind, void* dst, const char* chars, size_t len) {
    // The scanners read a NUL-terminated text: a short field is terminated in a copy of its own.
    const char* text = chars;
    if (chars != unquoted_) {
      char* copy = len < sizeof short_ ? short_ : unquoted_;
      std::memcpy(copy, chars, len);
      copy[len] = 0;
      text = copy;
    }
    switch (kind) {
      case FieldKind::u8: return put_integer<uint8_t>(dst, text);
      case FieldKind::i8: return put_integer<int8_t>(dst, text);
      case FieldKind::u16: return put_integer<uint16_t>(dst, text);
      case FieldKind::i16: return put_integer<int16_t>(dst, text);
      case FieldKind::u32: return put_integer<uint32_t>(dst, text);
      case FieldKind::i32: return put_integer<int32_t>(dst, text);
      case FieldKind::u64: return put_integer<uint64_t>(dst, text);
      case FieldKind::i64: return put_integer<int64_t>(dst, text);
      case FieldKind::f32: return put_floating<float>(f, dst, text);
      case FieldKind::f64: return put_floating<double>(f, dst, text);
      default:
        if (!zero_first_) tekvar::STypeRep::fill_field(f, dst, tekvar::kFillZero);
        return parse_non_finite(f, dst, text) || f.desc->from_string(dst, f.count(), text, tekvar::kWholeText) != 0;
    }
  }

  static bool store_integer(FieldKind kind, void* dst, uint64_t v) {
    switch (kind) {
      case FieldKind::u8: return store_as<uint8_t>(dst, v);
      case FieldKind::i8: return store_as<int8_t>(dst, v);
      case FieldKind::u16: return store_as<uint16_t>(dst, v);
      case FieldKind::i16: return store_as<int16_t>(dst, v);
      case FieldKind::u32: return store_as<uint32_t>(dst, v);
      case FieldKind::i32: return store_as<int32_t>(dst, v);
      case FieldKind::u64: return store_as<uint64_t>(dst, v);
      default: return store_as<int64_t>(dst, v);
    }
  }
  template <class T>
  static bool store_as(void* dst, uint64_t v) {
    const T t = static_cast<T>(v);  // the low bits of the field's width, as the type library stores an integer
    std::memcpy(dst, &t, sizeof t);
    return true;
  }

  const tekvar::STypeRep& type_;
  const bool zero_first_;  // a record with null flags is filled whole first, which also clears its flags
  DatasetBatch* batch_;
  std::vector<FieldKind> kinds_;
  std::vector<bool> direct_;                      // per field: its value goes straight into a batch column
  std::vector<uint32_t> batch_columns_;           // per field fed to the batch as read: its column there
  std::vector<std::unique_ptr<DateMemo>> dates_;  // per field of kind date
  char short_[64];
  char unquoted_[kCsvLineSize];
};

}  // namespace

bool parse_csv_record(const char* text, const tekvar::StructPtr& record, char separator) {
  return std::make_unique<CsvRecordParser>(record.rep())->parse(text, record, separator);
}

namespace {

// Parses into a record of the loader's own and inserts it.
class RecordLoader : public CsvRecordLoader {
 public:
  RecordLoader(LMXDataSet& target, const tekvar::SType& type)
      : target_(target), buffer_(type.size() ? type.size() : 1), record_(type, buffer_.data()), parser_(*type) {}
  bool load_line(const char* text, char separator) override {
    if (!parser_.parse(text, record_, separator)) return false;
    return LMXDataSet::insert_record(target_, record_) == 0;
  }

 private:
  LMXDataSet& target_;
  std::vector<unsigned char> buffer_;
  tekvar::StructPtr record_;
  CsvRecordParser parser_;
};

// A Dataset takes records of its source type.
class CsvCubeRecordLoader : public RecordLoader {
 public:
  explicit CsvCubeRecordLoader(Dataset& dataset) : RecordLoader(dataset, dataset.source_type()) {}
};

// Any other source takes records of its record type.
class CsvPlainRecordLoader : public RecordLoader {
 public:
  explicit CsvPlainRecordLoader(LMXDataSet& source) : RecordLoader(source, source.record_type()) {}
};

}  // namespace

std::unique_ptr<CsvRecordLoader> make_csv_loader(LMXDataSet& source) {
  if (Dataset* ds = dynamic_cast<Dataset*>(&source)) return std::make_unique<CsvCubeRecordLoader>(*ds);
  return std::make_unique<CsvPlainRecordLoader>(source);
}

namespace {

// Text is read a block at a time and split at line ends; a line may not pass the limit, so a block no larger
// than this always holds a line end unless its line is too long anyway.
constexpr size_t kMinBlockBytes = size_t(1) << 16;
constexpr size_t kDefaultBlockBytes = size_t(4) << 20;
// Another thread is started for each this much text: a thread's batches, its share of the buffers and the
// copies of its records into the dataset cost about as much CPU as it saves wall time on a few megabytes (at
// 100,000 records, 9 MB, six threads took twice the CPU of one).
constexpr size_t kDefaultThreadBytes = size_t(16) << 20;

// Makes raw[0..length) a line text ended by a NUL in place, as the line reader reads it: up to its first NUL, one
// CR before the end dropped; a line of the limit's length plus a CR is read without the CR. raw[length] (the
// line's '\n', or a spare byte after the input) is overwritten. False for a line beyond the limit.
bool close_line(char* raw, size_t length, bool may_hold_nul) {
  if (length >= kCsvLineSize) {
    if (length != kCsvLineSize || raw[kCsvLineSize - 1] != '\r') return false;
    raw[kCsvLineSize - 1] = 0;
    return true;
  }
  size_t end = length;
  if (may_hold_nul)
    if (const void* zero = std::memchr(raw, 0, length)) end = size_t(static_cast<const char*>(zero) - raw);
  if (end > 0 && raw[end - 1] == '\r') --end;
  raw[end] = 0;
  return true;
}

// Parses the lines of one part of a block, into a batch of a Dataset's records or straight into any other
// record source. Stops at the first line that does not load, and keeps what stopped it for the merge.
class ImportWorker {
 public:
  ImportWorker(LMXDataSet& source, Dataset* dataset)
      : target_(source),
        type_(dataset ? dataset->source_type() : source.record_type()),
        buffer_(type_.size() ? type_.size() : 1),
        record_(type_, buffer_.data()),
        batch_(dataset ? dataset->make_batch() : nullptr),
        parser_(*type_, batch_.get()) {}

  // Loads the lines of [begin, end): whole lines, each ended by '\n' but perhaps the last one at the end of
  // the input. The bytes are changed in place; *end must be writable. `expected` records are made room for
  // at once.
  void run(char* begin, char* end, char separator, uint32_t expected) {
    if (batch_) batch_->reserve(expected);
    lines_ = 0;
    bad_ = false;
    error_ = nullptr;
    const bool nul = std::memchr(begin, 0, size_t(end - begin)) != nullptr;
    try {
      for (char* p = begin; p < end;) {
        char* nl = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)));
        char* stop = nl ? nl : end;
        ++lines_;
        if (!close_line(p, size_t(stop - p), nul) || !load(p, separator)) {
          bad_ = true;
          return;
        }
        p = stop + 1;
      }
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  // The lines run() counted, the last one being the one that stopped it, if one did.
  uint32_t lines() const { return lines_; }
  bool stopped() const { return bad_ || error_; }
  const std::exception_ptr& error() const { return error_; }
  DatasetBatch* batch() const { return batch_.get(); }

 private:
  bool load(const char* line, char separator) {
    if (is_blank_csv_line(line)) return true;
    if (!parser_.parse(line, record_, separator)) return false;
    if (batch_) {
      batch_->add(record_.data());
      return true;
    }
    return LMXDataSet::insert_record(target_, record_) == 0;
  }

  LMXDataSet& target_;
  tekvar::SType type_;
  std::vector<unsigned char> buffer_;
  tekvar::StructPtr record_;
  std::unique_ptr<DatasetBatch> batch_;
  CsvRecordParser parser_;
  uint32_t lines_ = 0;
  bool bad_ = false;
  std::exception_ptr error_;
};

// Reads the input a block per thread at a time. Each block is cut at line ends into one part per thread; the
// parts are parsed at once, then their records are added in the order of the text, so the records, their
// order and the texts' members are those of a reading line by line. A bad line ends the import after the lines
// before it were added, with its number counted over the whole input.
class BlockImport {
 public:
  BlockImport(LMXDataSet& source, const CsvImportOptions& options)
      : source_(source), dataset_(dynamic_cast<Dataset*>(&source)) {
    // Another record source may not expect inserts from several threads, nor batches.
    threads_ = dataset_ ? options.threads : 1;
    if (threads_ == 0) threads_ = usable_cores();
    threads_ = std::min(threads_, 256u);
    block_ = options.block_bytes ? std::max(options.block_bytes, kMinBlockBytes) : kDefaultBlockBytes;
    thread_bytes_ = options.thread_bytes;
  }

  void run(std::istream& in, char separator) {
    // The first read takes a small piece, which an input that ends within it is parsed from on the calling
    // thread: a short file needs neither the large buffers nor other threads. An input that goes on gets
    // buffers for a block per thread, their pages touched only as text arrives. With several threads a second
    // buffer takes the next text while the threads parse the last, so that reading does not hold them up.
    size_t full_capacity = block_ * threads_ + kCsvLineSize + 1;
    size_t capacity = std::min(block_, kMinBlockBytes) + kCsvLineSize + 1;
    // From a megabyte on the buffers are whole huge pages, which a block of text fills in a few faults instead
    // of one per small page, and which go back to the system whole, so that the heap never grows to them and
    // then serves the dataset's column chunks from memory it keeps after the cube has taken them.
    nucla::huge_buffer buffers[2];
    buffers[0] = nucla::huge_buffer(capacity);
    char* text = as_text(buffers[0]);
    Read read = read_text(in, text, 0, capacity - kCsvLineSize - 1);
    for (unsigned parts = 1;; parts = threads_) {
      if (read.error || read.bad || read.carry + read.got == 0) finish_adding();
      if (read.error) std::rethrow_exception(read.error);
      if (read.bad) raise_bad_csv_line(lines_ + 1);
      const size_t data_end = read.carry + read.got;
      const bool last = read.got < read.want;
      if (data_end == 0) return;
      size_t whole = data_end;
      if (!last) {
        const void* nl = memrchr(text, '\n', data_end);
        if (nl) whole = size_t(static_cast<const char*>(nl) - text) + 1;
      }
      // The start of a line whose end this text did not reach goes first into the next one.
      const size_t carry = data_end - whole;
      const bool more = !last || carry > 0;
      if (more && capacity < full_capacity) {
        const uint64_t bytes = input_bytes(in, data_end);
        if (dataset_) dataset_->expect_records(expected_records(bytes, text, whole));
        threads_ = csv_import_threads(bytes, threads_, thread_bytes_);
        full_capacity = block_ * threads_ + kCsvLineSize + 1;
        nucla::huge_buffer grown(full_capacity);
        std::memcpy(grown.data(), text, data_end);
        buffers[0] = std::move(grown);
        text = as_text(buffers[0]);
        if (threads_ > 1) buffers[1] = nucla::huge_buffer(full_capacity);
        capacity = full_capacity;
      }
      const size_t want = std::min(block_ * threads_, capacity - 1 - carry);
      if (more && buffers[1].data()) {
        char* next = text == as_text(buffers[0]) ? as_text(buffers[1]) : as_text(buffers[0]);
        std::memcpy(next, text + whole, carry);
        ReadAhead ahead([&] { read = read_text(in, next, carry, want); });
        load_parts(text, whole, parts_for(parts, whole), separator, true);
        ahead.join();
        text = next;
      } else {
        load_parts(text, whole, parts_for(parts, whole), separator, more);
        if (!more) return finish_adding();
        std::memmove(text, text + whole, carry);
        read = read_text(in, text, carry, want);
      }
    }
  }

 private:
  static char* as_text(const nucla::huge_buffer& buffer) { return reinterpret_cast<char*>(buffer.data()); }
  // No more parts than the text holds blocks (rounded): no thread is started for a sliver of text.
  unsigned parts_for(unsigned parts, size_t whole) const {
    return unsigned(std::clamp<size_t>((whole + block_ / 2) / block_, 1, parts));
  }
  // The records an input of `bytes` will give, from the lines of its first piece text[0..whole); 0 for a length
  // the stream did not tell.
  static uint64_t expected_records(uint64_t bytes, const char* text, size_t whole) {
    const uint64_t lines = uint64_t(std::count(text, text + whole, '\n'));
    if (bytes == 0 || lines == 0) return 0;
    return bytes / whole * lines + (bytes % whole) * lines / whole;
  }
  // The length of the whole input from the start of the text read so far (data_end bytes), when the stream can
  // tell it (a file); 0 when it cannot. Asks nothing of the stream's state.
  static uint64_t input_bytes(std::istream& in, size_t data_end) {
    std::streambuf* const buffer = in.rdbuf();
    if (!buffer) return 0;
    const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return 0;
    const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (buffer->pubseekpos(here, std::ios::in) != here || end == std::streampos(-1) || end < here) return 0;
    return uint64_t(end - here) + data_end;
  }
  // One read of the input into text[carry..carry + want).
  struct Read {
    size_t carry = 0, want = 0, got = 0;
    bool bad = false;
    std::exception_ptr error;  // what the stream raised
  };
  static Read read_text(std::istream& in, char* text, size_t carry, size_t want) {
    Read r;
    r.carry = carry;
    r.want = want;
    try {
      in.read(text + carry, std::streamsize(want));
      r.bad = in.bad();
      r.got = size_t(in.gcount());
    } catch (...) {
      r.error = std::current_exception();
    }
    return r;
  }
  // Runs a read on a thread of its own; joined at the latest when it goes out of scope.
  class ReadAhead {
   public:
    explicit ReadAhead(const std::function<void()>& read) : thread_(read) {}
    ~ReadAhead() { join(); }
    void join() {
      if (thread_.joinable()) thread_.join();
    }

   private:
    std::thread thread_;
  };

  // Parses one text in parts at once and adds their records. With several threads a text whose parts all
  // parsed, and which `more` text follows, is added by a thread of its own while the next text is parsed, into
  // the other set of workers; the last text is added on this thread.
  void load_parts(char* text, size_t whole, unsigned parts, char separator, bool more) {
    std::vector<std::unique_ptr<ImportWorker>>& workers = workers_[set_];
    while (workers.size() < parts) workers.push_back(std::make_unique<ImportWorker>(source_, dataset_));
    // Part boundaries: after the first line end at or past each equal share.
    std::vector<size_t> cut(parts + 1, whole);
    cut[0] = 0;
    for (unsigned p = 1; p < parts; ++p) {
      const size_t from = std::max(cut[p - 1], whole / parts * p);
      const void* nl = from < whole ? std::memchr(text + from, '\n', whole - from) : nullptr;
      cut[p] = nl ? size_t(static_cast<const char*>(nl) - text) + 1 : whole;
    }
    // Each batch makes room at once for the lines its part holds at the mean length of the lines before (and a
    // sixteenth more), which spares the copies of growing to them.
    const auto expected = [&](unsigned p) -> uint32_t {
      if (lines_ == 0 || bytes_ == 0) return 0;
      const double lines = double(cut[p + 1] - cut[p]) * double(lines_) / double(bytes_);
      return uint32_t(std::min(lines * (17.0 / 16.0) + 64.0, double(UINT32_MAX / 2)));
    };
    // The byte after the last part is a line's '\n' or the spare byte after the input: writable either way.
    run_jobs(parts, parts,
             [&](uint32_t p) { workers[p]->run(text + cut[p], text + cut[p + 1], separator, expected(p)); });
    bytes_ += whole;
    // The parts up to the first that stopped, whose records before its bad line still load.
    unsigned upto = 0;
    while (upto < parts && !workers[upto]->stopped()) ++upto;
    const unsigned loaded = std::min(upto + 1, parts);
    // The records of the text before go in first.
    finish_adding();
    if (dataset_ && upto == parts && threads_ > 1 && more) {
      for (unsigned p = 0; p < loaded; ++p) lines_ += workers[p]->lines();
      // The adding shares the cores with the parsing of the next text.
      const unsigned threads = std::max(1u, threads_ / 2);
      adding_ = std::thread([this, &workers, loaded, threads] {
        try {
          add(workers, loaded, threads);
        } catch (...) {
          adding_error_ = std::current_exception();
        }
      });
      set_ ^= 1;
      return;
    }
    if (dataset_) add(workers, loaded, threads_);
    for (unsigned p = 0; p < loaded; ++p) lines_ += workers[p]->lines();
    if (upto < parts) {
      if (workers[upto]->error()) std::rethrow_exception(workers[upto]->error());
      raise_bad_csv_line(lines_);
    }
  }

  // Adds the records of the first `loaded` workers' batches to the dataset, in their order.
  void add(const std::vector<std::unique_ptr<ImportWorker>>& workers, unsigned loaded, unsigned threads) {
    std::vector<DatasetBatch*> batches;
    uint64_t records = 0;
    for (unsigned p = 0; p < loaded; ++p) {
      batches.push_back(workers[p]->batch());
      records += batches.back()->size();
    }
    // Copying a few records costs less than starting threads.
    constexpr uint64_t kRecordsPerThread = 1u << 11;
    if (records < kRecordsPerThread) threads = 1;
    dataset_->insert_batches(
        batches.data(), uint32_t(loaded),
        [&](uint32_t jobs, const std::function<void(uint32_t)>& job) { run_jobs(jobs, threads, job); });
  }

  // Waits for the records being added by a thread of their own, and raises what that raised.
  void finish_adding() {
    if (adding_.joinable()) adding_.join();
    if (adding_error_) std::rethrow_exception(std::exchange(adding_error_, nullptr));
  }

 public:
  ~BlockImport() {
    if (adding_.joinable()) adding_.join();
  }

 private:
  LMXDataSet& source_;
  Dataset* dataset_;
  unsigned threads_;
  size_t block_;
  size_t thread_bytes_;
  std::vector<std::unique_ptr<ImportWorker>> workers_[2];
  unsigned set_ = 0;  // the workers that parse the next text
  std::thread adding_;
  std::exception_ptr adding_error_;
  uint32_t lines_ = 0;
  uint64_t bytes_ = 0;  // of the texts loaded, for the mean length of their lines
};

}  // namespace

unsigned csv_import_threads(uint64_t bytes, unsigned threads, size_t thread_bytes) {
  threads = std::max(threads, 1u);
  if (bytes == 0) return threads;
  const uint64_t fed = bytes / (thread_bytes ? thread_bytes : kDefaultThreadBytes);
  return unsigned(std::clamp<uint64_t>(fed, 1, threads));
}

void import_csv(LMXDataSet& source, std::istream& in, char separator, const CsvImportOptions& options) {
  BlockImport(source, options).run(in, separator);
}

void import_csv(LMXDataSet& source, std::istream& in, char separator) {
  import_csv(source, in, separator, CsvImportOptions{});
}

}  // namespace VXOLAP
