#include "olap/store/csv.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "nucla/format.h"
#include "olap/store/csv_line.h"
#include "olap/store/dataset.h"
#include "olap/store/errors.h"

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
    const int w = nucla::format_to_buffer(dest, n, "%c%.15G", separator, cube.fact_column(f)[r]);
    if (w < 0 || size_t(w) >= n) return -1;
    dest += w, room -= size_t(w), written += w;
  }
  return written;
}

[[noreturn]] void raise_too_big() {
  raise_olap_error(olap_code::csv_record_too_big);
}

// The export writes non-finite values as NAN, INF and -INF in facts and as nan, inf and -inf in floating
// dimensions; read all of them back for floating fields, which the type library's number scanner does not.
bool parse_non_finite(const SFieldRep& f, void* dst, const char* text) {
  const int id = f.desc->scalar_id();
  if (id != tekvar::kScalarDouble && id != tekvar::kScalarFloat) return false;
  double v;
  if (strcasecmp(text, "NAN") == 0 || strcasecmp(text, "-NAN") == 0)
    v = std::numeric_limits<double>::quiet_NaN();
  else if (strcasecmp(text, "INF") == 0)
    v = std::numeric_limits<double>::infinity();
  else if (strcasecmp(text, "-INF") == 0)
    v = -std::numeric_limits<double>::infinity();
  else
    return false;
  if (id == tekvar::kScalarFloat) {
    float fv = float(v);
    std::memcpy(dst, &fv, sizeof fv);
  } else {
    std::memcpy(dst, &v, sizeof v);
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

bool parse_csv_record(const char* text, const tekvar::StructPtr& record, char separator) {
  const tekvar::STypeRep& t = record.rep();
  const int n = t.field_count();
  record.fill(tekvar::kFillZero);
  unsigned char* base = reinterpret_cast<unsigned char*>(record.bytes());
  char field[kCsvLineSize];
  const char* pos = text;
  for (int i = 0;; ++i) {
    if (i >= n) return false;
    pos = split_csv_field(pos, field, separator);
    if (field[0]) {
      const SFieldRep& f = t.field(i);
      void* dst = base + f.offset;
      if (!parse_non_finite(f, dst, field) && f.desc->from_string(dst, f.count(), field, tekvar::kWholeText) == 0)
        return false;
    }
    if (!*pos) return i == n - 1;
    ++pos;  // over the separator
    if (i == n - 1) return *pos == 0;  // one trailing separator is accepted
  }
}

namespace {

// Parses into a record of the loader's own and inserts it.
class RecordLoader : public CsvRecordLoader {
 public:
  RecordLoader(LMXDataSet& target, const tekvar::SType& type)
      : target_(target), buffer_(type.size() ? type.size() : 1), record_(type, buffer_.data()) {}
  bool load_line(const char* text, char separator) override {
    if (!parse_csv_record(text, record_, separator)) return false;
    return LMXDataSet::insert_record(target_, record_) == 0;
  }

 private:
  LMXDataSet& target_;
  std::vector<unsigned char> buffer_;
  tekvar::StructPtr record_;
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

void import_csv(LMXDataSet& source, std::istream& in, char separator) {
  std::unique_ptr<CsvRecordLoader> loader = make_csv_loader(source);
  CsvLineReader reader(in);
  while (const char* line = reader.next()) {
    if (is_blank_csv_line(line)) continue;
    if (!loader->load_line(line, separator)) raise_bad_csv_line(reader.line_number());
  }
}

}  // namespace VXOLAP
