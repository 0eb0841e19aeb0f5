#include "olap/store/csv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <atomic>

#include "olap/store/csv_line.h"
#include "olap/store/dataset.h"
#include "olap/store/errors.h"
#include "olap/store/micro_streams.h"
#include "olap/store/micro_writer.h"
#include "store_fixtures.h"
#include "support/oracle.h"
#include "support/temp_dir.h"

using namespace VXOLAP;
using store_test::make_type;
using store_test::Names;
using store_test::Record;
using test_support::expect_error;

namespace {

// A cube of one text dimension (char[9000] in the source, an interned text in the cube), one double dimension
// and one fact, records in insertion order (no grouping).
HyperCubeP text_cube(const std::vector<std::tuple<std::string, double, double>>& rows) {
  tekvar::SType src =
      make_type({{tekvar::kScalarChar, 9000, "t"}, {tekvar::kScalarDouble, 0, "d"}, {tekvar::kScalarDouble, 0, "f"}});
  DatasetP ds(new Dataset(src, Names{"f"}, nullptr, nullptr));
  for (const auto& [t, d, f] : rows) ds->insert(Record(src).text("t", t).set("d", d).set("f", f).ref());
  return HyperCubeP(new DataCube(*ds, Names{"f"}, Names{"t", "d"}, true));
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(CsvExport, QuotingAndNumberTexts) {
  HyperCubeP cube = text_cube({{"a;b", 1.5, 1.5}, {"\"x\"", 2, 0.1}, {"ab\"c", -0.25, 100000}, {"a b", 3, -0.0}});
  std::ostringstream out;
  export_csv(*cube, out, ';');
  EXPECT_EQ(lines_of(out.str()),
            (std::vector<std::string>{"\"a;b\";1.5;1.5", "\"\"\"x\"\"\";2;.1", "ab\"c;-0.25;1.E+5", "a b;3;0"}));
  // A number whose text holds the separator is never quoted.
  std::ostringstream dot;
  export_csv(*cube, dot, '.');
  EXPECT_EQ(lines_of(dot.str())[0], "a;b.1.5.1.5");
}

TEST(CsvExport, LineLimitAndNothingOfTheFailingRecordWritten) {
  // Line = text + ";0;0": a text of 8186 characters makes 8190, one more is too big.
  HyperCubeP ok = text_cube({{std::string(8186, 'x'), 0, 0}});
  std::ostringstream out;
  export_csv(*ok, out, ';');
  EXPECT_EQ(out.str().size(), 8191u);
  HyperCubeP big = text_cube({{"first", 0, 0}, {std::string(8187, 'x'), 0, 0}});
  std::ostringstream out2;
  expect_error<olap_exception>([&] { export_csv(*big, out2, ';'); }, 0x80000a,
                               "Cube record is too big to be exported into CSV format");
  EXPECT_EQ(out2.str(), "first;0;0\n");
}

TEST(CsvExport, StreamFailure) {
  HyperCubeP cube = text_cube({{"a", 1, 1}});
  std::ostream broken(nullptr);
  expect_error<olap_exception>([&] { export_csv(*cube, broken, ';'); }, 0x800008,
                               "Error in output stream while exporting cube into CSV format");
}

// Collects inserted records of a type.
class Collector : public LMXDataSet {
 public:
  explicit Collector(tekvar::SType t) : LMXDataSet(std::move(t), "collector") {}
  int32_t navigate(int32_t) override { return -1; }
  int32_t bound(int32_t) override { return -1; }
  void* record() override { return nullptr; }
  int32_t insert(const tekvar::StructRef& r) override {
    const unsigned char* p = static_cast<const unsigned char*>(r.data());
    rows.emplace_back(p, p + record_type().size());
    return 0;
  }
  int32_t field(size_t row, int f) const {
    int32_t v;
    std::memcpy(&v, rows[row].data() + record_type()->field(f).offset, 4);
    return v;
  }
  std::vector<std::vector<unsigned char>> rows;
};

tekvar::SType three_ints() {
  return make_type({{tekvar::kScalarInt32, 0, "a"}, {tekvar::kScalarInt32, 0, "b"}, {tekvar::kScalarInt32, 0, "c"}});
}

TEST(CsvImport, FieldCounts) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<int32_t> values;
  } cases[] = {
      {"1,2", false, {}},
      {"1,2,3", true, {1, 2, 3}},
      {"1,2,3,", true, {1, 2, 3}},
      {"1,2,3,,", false, {}},
      {"1,2,3,4", false, {}},
      {"1,2,x", false, {}},
      {"12abc,2,3", true, {12, 2, 3}},  // a leading part of the text is enough
      {",,7", true, {0, 0, 7}},         // empty fields stay zero
      {"\"4\",\"5,\",6", false, {}},    // a quoted 5, reads 5 and ignores the comma inside the quotes
      {" 8, 9,10", true, {8, 9, 10}},
  };
  cases[8] = {"\"4\",\"5,\",6", true, {4, 5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    tekvar::SType t = three_ints();
    std::vector<unsigned char> buf(t.size());
    bool ok = parse_csv_record(c.line, tekvar::StructPtr(t, buf.data()), ',');
    EXPECT_EQ(ok, c.ok);
    if (!ok || !c.ok) continue;
    for (int f = 0; f < 3; ++f) {
      int32_t v;
      std::memcpy(&v, buf.data() + t->field(f).offset, 4);
      EXPECT_EQ(v, c.values[size_t(f)]);
    }
  }
}

TEST(CsvImport, LinesBlankLinesLineNumbersAndLineEnds) {
  nucla::PTDirectSmartPtr<Collector> sink(new Collector(three_ints()));
  std::istringstream in("1,2,3\r\n\n \t\n4,5,6\n7,8,9");
  import_csv(*sink, in, ',');
  ASSERT_EQ(sink->rows.size(), 3u);
  EXPECT_EQ(sink->field(1, 0), 4);
  EXPECT_EQ(sink->field(2, 2), 9);  // a last line without newline is loaded
  // A failing fourth line names line 4 although lines 2 and 3 were blank; earlier lines stay loaded.
  nucla::PTDirectSmartPtr<Collector> sink2(new Collector(three_ints()));
  std::istringstream bad("1,2,3\n\n\t\n1,2\n4,5,6\n");
  expect_error<olap_exception>([&] { import_csv(*sink2, bad, ','); }, 0x800009,
                               "Bad CSV format or CSV fields don't match the record structure at line 4");
  EXPECT_EQ(sink2->rows.size(), 1u);
  // A line past the limit is an error, not the end of the input.
  nucla::PTDirectSmartPtr<Collector> sink3(new Collector(three_ints()));
  std::istringstream longline("1,2,3\n" + std::string(9000, '1') + ",2,3\n4,5,6\n");
  expect_error<olap_exception>([&] { import_csv(*sink3, longline, ','); }, 0x800009,
                               "Bad CSV format or CSV fields don't match the record structure at line 2");
}

TEST(CsvImport, TextsAreCutToTheirField) {
  tekvar::SType t = make_type({{tekvar::kScalarChar, 4, "s"}, {tekvar::kScalarInt16, 0, "n"}});
  nucla::PTDirectSmartPtr<Collector> sink(new Collector(t));
  std::istringstream in("abcdef;5\n\"q;\"\"\";6\n");
  import_csv(*sink, in, ';');
  ASSERT_EQ(sink->rows.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(sink->rows[0].data() + t->field(0).offset), "abc");
  EXPECT_STREQ(reinterpret_cast<const char*>(sink->rows[1].data() + t->field(0).offset), "q;\"");
}

TEST(CsvImport, DatasetTakesRecordsOfItsSourceType) {
  tekvar::SType src = make_type({{tekvar::kScalarChar, 10, "name"}, {tekvar::kScalarDouble, 0, "x"}});
  const GroupAggregatorID sum = group_agg_sum;
  DatasetP ds(new Dataset(src, Names{"x"}, &sum, nullptr));
  std::istringstream in("a;1.5\nb;2\na;.25\n");
  import_csv(*ds, in, ';');
  EXPECT_EQ(ds->count(), 2);
  EXPECT_EQ(ds->store().added_count(), 3u);
}

// Every field of a line read by the import holds exactly what the type library's own text parse gives (after a
// zeroed record for an empty field), and a double is the correctly rounded value std::from_chars gives.
TEST(CsvImport, NumbersReadAsTheTypeLibraryReadsThem) {
  tekvar::SType t = make_type({{tekvar::kScalarByte, 0, "u8"},
                               {tekvar::kScalarInt8, 0, "i8"},
                               {tekvar::kScalarInt16, 0, "i16"},
                               {tekvar::kScalarUInt32, 0, "u32"},
                               {tekvar::kScalarInt64, 0, "i64"},
                               {tekvar::kScalarFloat, 0, "f"},
                               {tekvar::kScalarDouble, 0, "d"}});
  const int n = t->field_count();
  // What the import must store for `text` in field f: the descriptor's parse of a zeroed field, or the
  // non-finite value for a floating field.
  auto expected = [&](int f, const std::string& text, std::vector<unsigned char>& want) {
    const tekvar::SFieldRep& fr = t->field(f);
    void* dst = want.data() + fr.offset;
    std::memset(dst, 0, fr.desc->size());
    if (text.empty()) return true;
    if (fr.desc->from_string(dst, 1, text.c_str(), tekvar::kWholeText) != 0) return true;
    std::string up;
    for (char c : text) up += char(std::toupper(static_cast<unsigned char>(c)));
    if (fr.desc->scalar_id() != tekvar::kScalarDouble && fr.desc->scalar_id() != tekvar::kScalarFloat) return false;
    double v;
    if (up == "NAN" || up == "-NAN")
      v = std::numeric_limits<double>::quiet_NaN();
    else if (up == "INF")
      v = std::numeric_limits<double>::infinity();
    else if (up == "-INF")
      v = -std::numeric_limits<double>::infinity();
    else
      return false;
    if (fr.desc->scalar_id() == tekvar::kScalarFloat) {
      const float fv = float(v);
      std::memcpy(dst, &fv, sizeof fv);
    } else {
      std::memcpy(dst, &v, sizeof v);
    }
    return true;
  };
  const std::vector<std::string> texts = {"",
                                          "0",
                                          "-0",
                                          "+7",
                                          "255",
                                          "256",
                                          "-1",
                                          "70000",
                                          "-129",
                                          "4294967296",
                                          "18446744073709551617",
                                          "12abc",
                                          " 42",
                                          "\t-3",
                                          "1.5",
                                          "-0.0",
                                          ".5",
                                          "5.",
                                          "-.25",
                                          "1.2.3",
                                          "1e5",
                                          "2.5E-3",
                                          "1e",
                                          "-",
                                          "+",
                                          ".",
                                          "abc",
                                          "nan",
                                          "-NaN",
                                          "Inf",
                                          "-inf",
                                          "infinity",
                                          "123456789012345",
                                          "1234567890123456",
                                          "0.000000000000001",
                                          "9007199254740993",
                                          "0.1",
                                          "0.30000000000000004",
                                          "1e400",
                                          "1e-400",
                                          "99999999999999999999",
                                          "3.4028235e38",
                                          "1.0e39"};
  std::vector<unsigned char> got(t.size()), want(t.size());
  for (int f = 0; f < n; ++f) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(t->field(f).name) + " <" + text + ">");
      std::string line;
      for (int g = 0; g < n; ++g) line += (g ? ";" : "") + (g == f ? text : std::string("1"));
      std::fill(got.begin(), got.end(), 0xAB);  // the import must write every byte of every field itself
      const bool ok = parse_csv_record(line.c_str(), tekvar::StructPtr(t, got.data()), ';');
      want = got;
      const bool want_ok = expected(f, text, want);
      EXPECT_EQ(ok, want_ok);
      if (!ok || !want_ok) continue;
      const tekvar::SFieldRep& fr = t->field(f);
      EXPECT_EQ(0, std::memcmp(got.data() + fr.offset, want.data() + fr.offset, fr.desc->size()));
    }
  }
  // Random short and long decimals against std::from_chars, the exact conversion.
  std::mt19937_64 rng(25);
  tekvar::SType d = make_type({{tekvar::kScalarDouble, 0, "d"}});
  std::vector<unsigned char> rec(d.size());
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + int(rng() % 19);
    const int point = int(rng() % uint64_t(digits + 2)) - 1;  // -1: no point
    std::string text = rng() % 2 ? "-" : "";
    for (int k = 0; k < digits; ++k) {
      if (k == point) text += '.';
      text += char('0' + rng() % 10);
    }
    if (point == digits) text += '.';
    double oracle;
    ASSERT_EQ(std::from_chars(text.data() + (text[0] == '-'), text.data() + text.size(), oracle).ec, std::errc());
    if (text[0] == '-') oracle = -oracle;
    ASSERT_TRUE(parse_csv_record(text.c_str(), tekvar::StructPtr(d, rec.data()), ';')) << text;
    double v;
    std::memcpy(&v, rec.data(), sizeof v);
    ASSERT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(oracle)) << text;
  }
}

// One loader reads every line into the same record: nothing of a longer text or of a value before it stays.
TEST(CsvImport, NothingOfTheLineBeforeStays) {
  tekvar::SType t =
      make_type({{tekvar::kScalarChar, 8, "s"}, {tekvar::kScalarInt32, 0, "n"}, {tekvar::kScalarDouble, 0, "x"}});
  nucla::PTDirectSmartPtr<Collector> sink(new Collector(t));
  std::istringstream in("abcdefghij;7;2.5\nab;;\n;-3;\n");
  import_csv(*sink, in, ';');
  ASSERT_EQ(sink->rows.size(), 3u);
  std::vector<unsigned char> want(t.size(), 0);
  std::memcpy(want.data() + t->field(0).offset, "ab", 2);
  EXPECT_EQ(sink->rows[1], want);
  want.assign(t.size(), 0);
  const int32_t m3 = -3;
  std::memcpy(want.data() + t->field(1).offset, &m3, 4);
  EXPECT_EQ(sink->rows[2], want);
  EXPECT_STREQ(reinterpret_cast<const char*>(sink->rows[0].data() + t->field(0).offset), "abcdefg");
}

// Export, read back by Python's csv module, import into a fresh dataset: the same cube.
TEST(CsvRoundTrip, ExportPythonReaderImport) {
  tekvar::SType src = make_type({{tekvar::kScalarChar, 20, "name"},
                                 {tekvar::kScalarInt32, 0, "k"},
                                 {tekvar::kScalarDate, 0, "day"},
                                 {tekvar::kScalarByte, 0, "b"},
                                 {tekvar::kScalarDouble, 0, "v"},
                                 {tekvar::kScalarDouble, 0, "w"}});
  DatasetP ds(new Dataset(src, Names{"v", "w"}, nullptr, nullptr));
  const int64_t day = tekvar::kTicksPerDay;
  struct Row {
    const char* name;
    int32_t k;
    int64_t day;
    uint8_t b;
    double v, w;
  } rows[] = {
      {"plain", -5, 150000 * day, 7, 0.1, 1e5},
      {"semi;colon", 0, 150001 * day, 0, -2.5, 123.456},
      {"\"quoted\"", 2147483647, 1 * day, 255, 1e-5, 0},
      {"in\"side", -2147483647, 150000 * day, 7, 12345678901234.5, -0.001},
      {"NaN fact", 1, 1 * day, 1, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}};
  for (const Row& r : rows)
    ds->insert(Record(src)
                   .text("name", r.name)
                   .set("k", r.k)
                   .set("day", r.day)
                   .set("b", r.b)
                   .set("v", r.v)
                   .set("w", r.w)
                   .ref());
  HyperCubeP cube(new DataCube(*ds, Names{"v", "w"}, Names{"name", "k", "day", "b"}, true));

  test_support::TempDir dir("csv");
  const std::string path = dir.file("round_trip.txt");
  {
    std::ofstream out(path);
    export_csv(*cube, out, ';');
  }
  // The independent reader sees the texts and numbers we meant (day 150000 is 2011-09-08 by Python's datetime:
  // date(1601, 1, 1) + timedelta(149999)).
  const std::string cmd = std::string("python3 ") + Q_SOURCE_DIR + "/tests/oracles/csv_fields.py " + path + " ';'";
  const std::string py = test_support::run_oracle(cmd);
  std::vector<std::string> py_rows = lines_of(py);
  ASSERT_EQ(py_rows.size(), 5u);
  EXPECT_EQ(py_rows[0],
            "plain\x1f-5\x1f"
            "2011-09-08\x1f"
            "7\x1f.1\x1f"
            "1.E+5");
  EXPECT_EQ(py_rows[1].substr(0, 11), "semi;colon\x1f");
  EXPECT_EQ(py_rows[2].substr(0, 9), "\"quoted\"\x1f");
  EXPECT_EQ(py_rows[3],
            "in\"side\x1f-2147483647\x1f"
            "2011-09-08\x1f"
            "7\x1f"
            "12345678901234.5\x1f-.001");
  EXPECT_EQ(py_rows[4],
            "NaN fact\x1f"
            "1\x1f"
            "1601-01-01\x1f"
            "1\x1fNAN\x1f-INF");

  DatasetP back(new Dataset(src, Names{"v", "w"}, nullptr, nullptr));
  std::ifstream in(path);
  import_csv(*back, in, ';');
  HyperCubeP cube2(new DataCube(*back, Names{"v", "w"}, Names{"name", "k", "day", "b"}, true));
  ASSERT_EQ(cube2->record_count(), cube->record_count());
  for (uint32_t r = 0; r < cube->record_count(); ++r) {
    for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(cube2->dim_column(d)[r], cube->dim_column(d)[r]) << r << "," << d;
    for (uint32_t f = 0; f < 2; ++f) {
      double a = cube->fact_column(f)[r], b = cube2->fact_column(f)[r];
      if (std::isnan(a))
        EXPECT_TRUE(std::isnan(b));
      else
        EXPECT_EQ(a, b) << r << "," << f;  // 15 significant digits hold these values exactly
    }
  }
  std::remove(path.c_str());
}

// Whatever the export writes the import reads: a fact summed past the largest double, from a source fact of
// every floating width, and non-finite values in floating dimensions of both widths.
TEST(CsvRoundTrip, NonFiniteValuesComeBack) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (int fact_scalar : {tekvar::kScalarDouble, tekvar::kScalarFloat, tekvar::kScalarLDouble}) {
    SCOPED_TRACE(fact_scalar);
    tekvar::SType src =
        make_type({{tekvar::kScalarDouble, 0, "d"}, {tekvar::kScalarFloat, 0, "g"}, {fact_scalar, 0, "v"}});
    const GroupAggregatorID sum = group_agg_sum;
    DatasetP ds(new Dataset(src, Names{"v"}, &sum, nullptr));
    // Twice in one group, 1e308 sums past every double; 1e380 overflows a double on the way in already; a float
    // is infinite itself.
    const long double big = fact_scalar == tekvar::kScalarFloat    ? std::numeric_limits<long double>::infinity()
                            : fact_scalar == tekvar::kScalarDouble ? 1e308L
                                                                   : 1e380L;
    const long double rows[][3] = {{1, 1, big}, {1, 1, big}, {inf, -inf, -big}, {inf, -inf, -big}, {nan, nan, nan}};
    for (const auto& r : rows) {
      const float as_float = float(r[2]);
      const double as_double = double(r[2]);
      const void* value = fact_scalar == tekvar::kScalarFloat    ? static_cast<const void*>(&as_float)
                          : fact_scalar == tekvar::kScalarDouble ? static_cast<const void*>(&as_double)
                                                                 : static_cast<const void*>(&r[2]);
      ds->insert(Record(src).set("d", double(r[0])).set("g", float(r[1])).raw("v", value).ref());
    }
    HyperCubeP cube(new DataCube(*ds, Names{"v"}, Names{"d", "g"}, true));
    std::ostringstream out;
    export_csv(*cube, out, ';');
    ASSERT_NE(out.str().find("INF"), std::string::npos) << out.str();
    ASSERT_NE(out.str().find("NAN"), std::string::npos) << out.str();

    DatasetP back(new Dataset(src, Names{"v"}, &sum, nullptr));
    std::istringstream in(out.str());
    import_csv(*back, in, ';');
    HyperCubeP cube2(new DataCube(*back, Names{"v"}, Names{"d", "g"}, true));
    std::ostringstream again;
    export_csv(*cube2, again, ';');
    EXPECT_EQ(again.str(), out.str());
  }
}

// A long double holds what a double cannot: 1e380 reads as itself, and the non-finite texts as themselves.
TEST(CsvImport, LongDoubleFieldsKeepTheirRange) {
  tekvar::SType t = make_type({{tekvar::kScalarLDouble, 0, "x"}});
  std::vector<unsigned char> rec(16);
  auto read = [&](const char* text) {
    long double x = 0;
    EXPECT_TRUE(parse_csv_record(text, tekvar::StructPtr(t, rec.data()), ';')) << text;
    std::memcpy(&x, rec.data(), 10);
    return x;
  };
  EXPECT_EQ(read("1e380"), 1e380L);
  EXPECT_EQ(read("-1.5e-4000"), -1.5e-4000L);
  EXPECT_EQ(read("INF"), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(read("-inf"), -std::numeric_limits<long double>::infinity());
  EXPECT_TRUE(std::isnan(read("NAN")));
  EXPECT_TRUE(std::isnan(read("-NaN")));
  EXPECT_FALSE(parse_csv_record("1e5000", tekvar::StructPtr(t, rec.data()), ';'));  // past the type: refused
}

}  // namespace

namespace {

// The import as it read before it read in blocks: one line at a time from the line reader, each parsed into a
// source record and inserted. The block import must build exactly what this builds.
void import_line_by_line(LMXDataSet& source, const std::string& text) {
  std::istringstream in(text);
  std::unique_ptr<CsvRecordLoader> loader = make_csv_loader(source);
  CsvLineReader reader(in);
  while (const char* line = reader.next()) {
    if (is_blank_csv_line(line)) continue;
    if (!loader->load_line(line, ';')) raise_bad_csv_line(reader.line_number());
  }
}

// What one way of importing built: the cube file's bytes, or the error and the records loaded before it.
struct Imported {
  std::vector<unsigned char> file;
  std::string error;
  int32_t loaded = 0;
};

tekvar::SType sales_source() {
  return make_type({{tekvar::kScalarChar, 12, "name"},
                    {tekvar::kScalarChar, 3, "code"},
                    {tekvar::kScalarInt32, 0, "k"},
                    {tekvar::kScalarDate, 0, "day"},
                    {tekvar::kScalarDouble, 0, "v"},
                    {tekvar::kScalarInt16, 0, "q"}});
}

Imported import_with(bool grouped, const std::function<void(Dataset&)>& import) {
  const GroupAggregatorID ids[] = {group_agg_sum, group_agg_max};
  DatasetP ds(new Dataset(sales_source(), Names{"v", "q"}, grouped ? ids : nullptr, nullptr));
  Imported out;
  try {
    import(*ds);
  } catch (const olap_exception& e) {
    out.error = e.what();
    out.loaded = ds->count();
    return out;
  }
  HyperCubeP cube(new DataCube(*ds, Names{"q", "v"}, Names{"name", "code", "k", "day"}, true));
  MemoryRawOutput bytes;
  MicroWriter(*cube, 0).save(bytes);
  out.file = bytes.bytes();
  return out;
}

// Lines of every shape the reader must agree on: quoted texts with separators and doubled quotes, texts longer
// than their field, empty fields, CR LF ends, blank lines, a NUL that ends a line early, lines of the limit's
// length with and without a CR that does not fit, dates with a time after them; the last line has no end.
std::string awkward_text(uint32_t lines) {
  std::string text;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  char buf[160];
  for (uint32_t i = 0; i < lines; ++i) {
    const uint64_t r = next();
    const int shape = int(r % 16);
    auto part = [&](int shift, uint64_t n) { return int((r >> shift) % n); };
    std::snprintf(buf, sizeof buf, "%d;2021-%02d-%02d%s;%d.%02d;%d", part(8, 5000) - 200, 1 + part(20, 12),
                  1 + part(24, 28), shape == 9 ? "-10.11.12" : "", part(32, 1000), part(40, 100), part(48, 300) - 100);
    const std::string rest = buf;
    const std::string name = "N" + std::to_string((r >> 4) % 700);
    switch (shape) {
      case 0: text += "\"" + name + ";x \"\"q\"\"\";C" + std::to_string(r % 7) + ";" + rest + "\n"; break;
      case 1: text += name + " and a text longer than its field;CODE;" + rest + "\r\n"; break;
      case 2: text += ";;;;;\n"; break;
      case 3: text += "\n \t\n\r\n"; break;
      case 4: text += name + ";C;" + rest + std::string(1, '\0') + "ignored;after;a;NUL\n"; break;
      case 5:
        if (i % 5 == 0) {
          const std::string tail = ";C;" + rest;
          text += std::string(kCsvLineSize - 1 - tail.size(), 'L') + tail + (i % 10 == 0 ? "\r\n" : "\n");
          break;
        }
        [[fallthrough]];
      default: text += name + ";C" + std::to_string(r % 7) + ";" + rest + (shape == 6 ? "\r\n" : "\n"); break;
    }
  }
  return text + "N1;C1;1;2022-01-01;1.5;1";
}

Imported line_by_line(const std::string& text, bool grouped) {
  return import_with(grouped, [&](Dataset& ds) { import_line_by_line(ds, text); });
}

Imported in_blocks(const std::string& text, bool grouped, unsigned threads) {
  return import_with(grouped, [&](Dataset& ds) {
    std::istringstream in(text);
    import_csv(ds, in, ';', CsvImportOptions{threads, 1 << 16, 1});
  });
}

void expect_same(const Imported& got, const Imported& want) {
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.loaded, want.loaded);
  EXPECT_TRUE(got.file == want.file) << "the cube files differ";
}

}  // namespace

// Read in blocks of 64 KiB on one thread and on several (the text split at line ends, parts parsed at once),
// the import builds byte for byte the cube file that reading line by line builds, with and without grouping.
TEST(CsvImport, BlocksAndThreadsBuildTheSameCubeFile) {
  const std::string text = awkward_text(12000);
  ASSERT_GT(text.size(), size_t(4) << 16);  // several blocks, each split
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped" : "every record kept");
    const Imported want = line_by_line(text, grouped);
    ASSERT_EQ(want.error, "");
    ASSERT_FALSE(want.file.empty());
    for (unsigned threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      expect_same(in_blocks(text, grouped, threads), want);
    }
  }
}

// A bad line deep in a split block (a quoted newline, which ends the line; a line past the limit) stops the
// import with its number over the whole input, the lines before it loaded and none after.
TEST(CsvImport, BadLineInAThreadedImportStopsWhereTheLineReaderStops) {
  const std::string good = awkward_text(12000);
  const size_t at = good.find('\n', good.size() * 2 / 3) + 1;
  for (const std::string& bad :
       {std::string("\"Quoted\nname\";C;1;2021-01-01;1;1\n"),
        std::string(kCsvLineSize + 1, 'L') + ";C;1;2021-01-01;1;1\n", std::string(kCsvLineSize - 1, 'L') + "\rX\n"}) {
    const std::string text = good.substr(0, at) + bad + good.substr(at);
    const Imported want = line_by_line(text, false);
    ASSERT_NE(want.error, "");
    ASSERT_GT(want.loaded, 6000);
    for (unsigned threads : {1u, 4u}) expect_same(in_blocks(text, false, threads), want);
  }
}

// Past a million records the dataset's columns span several chunks (a double column's chunk holds 2^20 of
// them): imported in blocks on several threads, or grouped record by record, every record keeps its values
// across the chunk ends.
TEST(CsvImport, ColumnsSpanningSeveralChunksKeepEveryRecord) {
  constexpr uint32_t kRecords = (1u << 20) + 70000;
  auto value = [](uint32_t r) { return double(r % 977) + 0.5; };
  std::string text;
  text.reserve(size_t(kRecords) * 14);
  for (uint32_t r = 0; r < kRecords; ++r) text += std::to_string(r) + ";" + std::to_string(r % 977) + ".5\n";
  const tekvar::SType type = make_type({{tekvar::kScalarInt32, 0, "k"}, {tekvar::kScalarDouble, 0, "v"}});
  const GroupAggregatorID sum[] = {group_agg_sum};
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped" : "every record kept");
    DatasetP ds(new Dataset(type, Names{"v"}, grouped ? sum : nullptr, nullptr));
    std::istringstream in(text);
    import_csv(*ds, in, ';', CsvImportOptions{grouped ? 1u : 3u, 1 << 16, 1});
    HyperCubeP cube(new DataCube(*ds, Names{"v"}, nullptr, true));
    ASSERT_EQ(uint32_t(cube->record_count()), kRecords);
    uint32_t wrong = 0;
    for (uint32_t r = 0; r < kRecords; ++r)
      wrong += cube->dim_column(0)[r] != int32_t(r) || cube->fact_column(0)[r] != value(r);
    EXPECT_EQ(wrong, 0u);
  }
}

// With the default blocks the first read takes a small piece: inputs that end within it, just past it (a line
// cut at its end), or go on for several blocks build the cube file that reading line by line builds.
TEST(CsvImport, InputsAroundTheFirstPieceBuildTheSameCubeFile) {
  const std::string text = awkward_text(40000);
  for (const size_t size : {size_t(100), size_t(65535), size_t(65536), size_t(65537), size_t(70000), text.size()}) {
    SCOPED_TRACE(size);
    // Whole lines up to `size`, so that no line is cut in the middle of a field the line reader reads whole.
    const size_t end = size >= text.size() ? text.size() : text.rfind('\n', size) + 1;
    const std::string part = text.substr(0, end);
    const Imported want = line_by_line(part, false);
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(threads);
      expect_same(import_with(false,
                              [&](Dataset& ds) {
                                std::istringstream in(part);
                                import_csv(ds, in, ';', CsvImportOptions{threads, 0, 1});
                              }),
                  want);
    }
  }
}

namespace {

// Serves a text and notes which threads read it.
class WatchedBuffer : public std::stringbuf {
 public:
  explicit WatchedBuffer(const std::string& text) : std::stringbuf(text, std::ios::in) {}
  bool read_elsewhere() const { return elsewhere_; }

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    note();
    return std::stringbuf::xsgetn(s, n);
  }
  int_type underflow() override {
    note();
    return std::stringbuf::underflow();
  }

 private:
  void note() {
    if (std::this_thread::get_id() != owner_) elsewhere_ = true;
  }
  const std::thread::id owner_ = std::this_thread::get_id();
  std::atomic<bool> elsewhere_{false};
};

}  // namespace

// A short input is read and parsed on the calling thread, whatever the thread count asked for; a long one is
// read ahead by another thread while the parts of the text before are parsed.
TEST(CsvImport, AShortInputIsReadOnTheCallingThread) {
  const tekvar::SType type = make_type({{tekvar::kScalarInt32, 0, "k"}, {tekvar::kScalarDouble, 0, "v"}});
  for (const uint32_t lines : {2u, 3000u, 100000u}) {
    SCOPED_TRACE(lines);
    std::string text;
    for (uint32_t r = 0; r < lines; ++r) text += std::to_string(r) + ";" + std::to_string(r % 977) + ".5\n";
    WatchedBuffer buffer(text);
    std::istream in(&buffer);
    DatasetP ds(new Dataset(type, Names{"v"}, nullptr, nullptr));
    import_csv(*ds, in, ';', CsvImportOptions{8, 1 << 16, 1});
    EXPECT_EQ(ds->count(), int32_t(lines));
    EXPECT_EQ(buffer.read_elsewhere(), text.size() > (size_t(1) << 16));
  }
}

// Another thread is started for each so much of an input whose length the stream tells, at least one, at most
// those asked for; an input of unknown length keeps them all.
TEST(CsvImport, ThreadsAreStartedOnlyForWhatTheInputFeeds) {
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  struct Case {
    uint64_t bytes;
    unsigned threads;
    size_t thread_bytes;
    unsigned started;
  };
  for (const Case& c : std::vector<Case>{{0, 8, 0, 8},
                                         {9 * kMiB, 6, 0, 1},
                                         {16 * kMiB - 1, 6, 0, 1},
                                         {16 * kMiB, 6, 0, 1},
                                         {40 * kMiB, 6, 0, 2},
                                         {900 * kMiB, 6, 0, 6},
                                         {kMiB, 8, kMiB / 4, 4},
                                         {kMiB, 3, kMiB / 4, 3},
                                         {100, 4, 1, 4},
                                         {100, 0, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.threads << " threads, " << c.thread_bytes);
    EXPECT_EQ(csv_import_threads(c.bytes, c.threads, c.thread_bytes), c.started);
  }

  // An input of a few megabytes is read and parsed on the calling thread alone unless threads are asked for
  // that little text; either way it builds the cube file that reading line by line builds.
  const std::string text = awkward_text(60000);
  ASSERT_GT(text.size(), size_t(1) << 20);
  const Imported want = line_by_line(text, false);
  for (const size_t thread_bytes : {size_t(0), size_t(1) << 18}) {
    SCOPED_TRACE(thread_bytes);
    WatchedBuffer buffer(text);
    expect_same(import_with(false,
                            [&](Dataset& ds) {
                              std::istream in(&buffer);
                              import_csv(ds, in, ';', CsvImportOptions{8, 1 << 16, thread_bytes});
                            }),
                want);
    EXPECT_EQ(buffer.read_elsewhere(), thread_bytes != 0);
  }
}

namespace {

// Serves `good` bytes of a text and then fails, as a file on a failing disk does: the stream goes bad.
class FailingBuffer : public std::streambuf {
 public:
  FailingBuffer(std::string text, size_t good) : text_(std::move(text)), good_(good) {
    char* begin = text_.data();
    setg(begin, begin, begin);
  }

 protected:
  int_type underflow() override {
    const size_t at = size_t(gptr() - text_.data());
    if (at >= good_) throw std::runtime_error("the disk failed");
    const size_t step = std::min<size_t>(4096, good_ - at);
    setg(text_.data(), text_.data() + at, text_.data() + at + step);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  size_t good_;
};

}  // namespace

// A stream that goes bad in the middle stops the import with a bad line after the last line read whole,
// whether the text is read between the parsing (one thread) or while the threads parse and add the text
// before; every record loaded until then is one of the first lines, in their order, with its values.
TEST(CsvImport, StreamGoingBadStopsAfterTheRecordsReadBefore) {
  constexpr uint32_t kLines = 200000;
  std::string text;
  for (uint32_t r = 0; r < kLines; ++r) text += std::to_string(r) + ";" + std::to_string(r % 977) + ".5\n";
  const tekvar::SType type = make_type({{tekvar::kScalarInt32, 0, "k"}, {tekvar::kScalarDouble, 0, "v"}});
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const size_t good = text.size() * 3 / 4;
    FailingBuffer buffer(text, good);
    std::istream in(&buffer);
    DatasetP ds(new Dataset(type, Names{"v"}, nullptr, nullptr));
    uint32_t line = 0;
    try {
      import_csv(*ds, in, ';', CsvImportOptions{threads, 1 << 16, 1});
      ADD_FAILURE() << "the import did not stop";
    } catch (const olap_exception& e) {
      EXPECT_EQ(e.code, 0x800009);
      line = uint32_t(std::stoul(std::string(e.what()).substr(std::string(e.what()).rfind(' ') + 1)));
    }
    const uint32_t loaded = uint32_t(ds->count());
    EXPECT_EQ(line, loaded + 1);
    // Only lines served whole can have loaded.
    EXPECT_GT(loaded, kLines / 4);
    size_t end = 0;
    for (uint32_t r = 0; r < loaded && end != std::string::npos; ++r) end = text.find('\n', end) + 1;
    EXPECT_LE(end, good);
    HyperCubeP cube(new DataCube(*ds, Names{"v"}, nullptr, true));
    uint32_t wrong = 0;
    for (uint32_t r = 0; r < loaded; ++r)
      wrong += cube->dim_column(0)[r] != int32_t(r) || cube->fact_column(0)[r] != double(r % 977) + 0.5;
    EXPECT_EQ(wrong, 0u);
  }
}
