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
#include <sstream>

#include "olap/store/dataset.h"
#include "olap/store/errors.h"
#include "store_fixtures.h"
#include "support/oracle.h"
#include "support/temp_dir.h"

using namespace VXOLAP;
using test_support::expect_error;
using store_test::make_type;
using store_test::Names;
using store_test::Record;

namespace {

// A cube of one text dimension (char[9000] in the source, an interned text in the cube), one double dimension
// and one fact, records in insertion order (no grouping).
HyperCubeP text_cube(const std::vector<std::tuple<std::string, double, double>>& rows) {
  tekvar::SType src = make_type({{tekvar::kScalarChar, 9000, "t"}, {tekvar::kScalarDouble, 0, "d"},
                                 {tekvar::kScalarDouble, 0, "f"}});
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
  EXPECT_EQ(lines_of(out.str()), (std::vector<std::string>{"\"a;b\";1.5;1.5", "\"\"\"x\"\"\";2;.1",
                                                           "ab\"c;-0.25;1.E+5", "a b;3;0"}));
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
  expect_error<olap_exception>([&] { export_csv(*big, out2, ';'); }, 0x80000a, "Cube record is too big to be exported into CSV format");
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
      {"1,2", false, {}},        {"1,2,3", true, {1, 2, 3}}, {"1,2,3,", true, {1, 2, 3}},
      {"1,2,3,,", false, {}},    {"1,2,3,4", false, {}},     {"1,2,x", false, {}},
      {"12abc,2,3", true, {12, 2, 3}},  // a leading part of the text is enough
      {",,7", true, {0, 0, 7}},  // empty fields stay zero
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
  tekvar::SType t = make_type({{tekvar::kScalarByte, 0, "u8"},   {tekvar::kScalarInt8, 0, "i8"},
                               {tekvar::kScalarInt16, 0, "i16"}, {tekvar::kScalarUInt32, 0, "u32"},
                               {tekvar::kScalarInt64, 0, "i64"}, {tekvar::kScalarFloat, 0, "f"},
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
    if (up == "NAN" || up == "-NAN") v = std::numeric_limits<double>::quiet_NaN();
    else if (up == "INF") v = std::numeric_limits<double>::infinity();
    else if (up == "-INF") v = -std::numeric_limits<double>::infinity();
    else return false;
    if (fr.desc->scalar_id() == tekvar::kScalarFloat) {
      const float fv = float(v);
      std::memcpy(dst, &fv, sizeof fv);
    } else {
      std::memcpy(dst, &v, sizeof v);
    }
    return true;
  };
  const std::vector<std::string> texts = {
      "",     "0",      "-0",    "+7",      "255",   "256",   "-1",     "70000",  "-129",   "4294967296",
      "18446744073709551617", "12abc",  " 42",   "\t-3",   "1.5",   "-0.0",   ".5",     "5.",     "-.25",
      "1.2.3", "1e5",   "2.5E-3", "1e",    "-",       "+",     ".",     "abc",    "nan",    "-NaN",   "Inf",
      "-inf", "infinity", "123456789012345", "1234567890123456", "0.000000000000001", "9007199254740993",
      "0.1",  "0.30000000000000004", "1e400", "1e-400", "99999999999999999999", "3.4028235e38", "1.0e39"};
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
  tekvar::SType t = make_type({{tekvar::kScalarChar, 8, "s"}, {tekvar::kScalarInt32, 0, "n"}, {tekvar::kScalarDouble, 0, "x"}});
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
  tekvar::SType src = make_type({{tekvar::kScalarChar, 20, "name"}, {tekvar::kScalarInt32, 0, "k"},
                                 {tekvar::kScalarDate, 0, "day"}, {tekvar::kScalarByte, 0, "b"},
                                 {tekvar::kScalarDouble, 0, "v"}, {tekvar::kScalarDouble, 0, "w"}});
  DatasetP ds(new Dataset(src, Names{"v", "w"}, nullptr, nullptr));
  const int64_t day = tekvar::kTicksPerDay;
  struct Row {
    const char* name;
    int32_t k;
    int64_t day;
    uint8_t b;
    double v, w;
  } rows[] = {{"plain", -5, 150000 * day, 7, 0.1, 1e5},
              {"semi;colon", 0, 150001 * day, 0, -2.5, 123.456},
              {"\"quoted\"", 2147483647, 1 * day, 255, 1e-5, 0},
              {"in\"side", -2147483647, 150000 * day, 7, 12345678901234.5, -0.001},
              {"NaN fact", 1, 1 * day, 1, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}};
  for (const Row& r : rows)
    ds->insert(Record(src).text("name", r.name).set("k", r.k).set("day", r.day).set("b", r.b).set("v", r.v).set("w", r.w).ref());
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
  EXPECT_EQ(py_rows[0], "plain\x1f-5\x1f" "2011-09-08\x1f" "7\x1f.1\x1f" "1.E+5");
  EXPECT_EQ(py_rows[1].substr(0, 11), "semi;colon\x1f");
  EXPECT_EQ(py_rows[2].substr(0, 9), "\"quoted\"\x1f");
  EXPECT_EQ(py_rows[3], "in\"side\x1f-2147483647\x1f" "2011-09-08\x1f" "7\x1f" "12345678901234.5\x1f-.001");
  EXPECT_EQ(py_rows[4], "NaN fact\x1f" "1\x1f" "1601-01-01\x1f" "1\x1fNAN\x1f-INF");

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

// Whatever the export writes the import reads: a fact summed past the largest double, and non-finite values in
// floating dimensions of both widths.
TEST(CsvRoundTrip, NonFiniteValuesComeBack) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  tekvar::SType src = make_type({{tekvar::kScalarDouble, 0, "d"}, {tekvar::kScalarFloat, 0, "g"},
                                 {tekvar::kScalarDouble, 0, "v"}});
  const GroupAggregatorID sum = group_agg_sum;
  DatasetP ds(new Dataset(src, Names{"v"}, &sum, nullptr));
  const double rows[][3] = {{1, 1, 1e308}, {1, 1, 1e308}, {inf, -inf, -1e308}, {inf, -inf, -1e308}, {nan, nan, nan}};
  for (const auto& r : rows)
    ds->insert(Record(src).set("d", r[0]).set("g", float(r[1])).set("v", r[2]).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"v"}, Names{"d", "g"}, true));
  std::ostringstream out;
  export_csv(*cube, out, ';');
  ASSERT_NE(out.str().find("INF"), std::string::npos) << out.str();

  DatasetP back(new Dataset(src, Names{"v"}, &sum, nullptr));
  std::istringstream in(out.str());
  import_csv(*back, in, ';');
  HyperCubeP cube2(new DataCube(*back, Names{"v"}, Names{"d", "g"}, true));
  std::ostringstream again;
  export_csv(*cube2, again, ';');
  EXPECT_EQ(again.str(), out.str());
}

}  // namespace
