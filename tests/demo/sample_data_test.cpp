// The generated sample tables: the same bytes from build to build, and what an independent dBase reader (Python's
// dbf module) sees in them is exactly the rows the generator made.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "demo/sample_data.h"
#include "vcl/rtl/exceptions.h"
#include "support/file_size_limit.h"
#include "support/oracle.h"
#include "support/temp_dir.h"

namespace demo_test {
namespace {

// Q_SOURCE_DIR has to expand to a string literal, because it is joined to its neighbours at
// compile time; the caller appends the subcommand and the table's path in single quotes.
const std::string kOracle = "/usr/bin/python3 " Q_SOURCE_DIR "/tests/oracles/dbf_table.py";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A value as the oracle prints it (dates as YYYY-MM-DD, numbers as %.17g).
std::string oracle_text(const vcl::DbfFieldDef& f, const vcl::DbfValue& v) {
  // A date value is eight digits in a string, cut by position: "19990105" becomes "1999-01-05".
  if (f.Type == 'D') {
    const std::string& d = std::get<std::string>(v);
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
  }
  if (f.Type == 'C') return std::get<std::string>(v);
  char buf[64];
  // Other types may hold an integer or a double; both go through double so that one format serves.
  // Seventeen significant digits identify a double exactly: 3 prints as "3", 0.1 as
  // "0.10000000000000001".
  double x = std::holds_alternative<int64_t>(v) ? double(std::get<int64_t>(v)) : std::get<double>(v);
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

TEST(SampleData, TheSameBytesEveryTime) {
  test_support::TempDir a("demo-gen"), b("demo-gen");
  demo::WriteSampleData(a.path(), 500);
  demo::WriteSampleData(b.path(), 500);
  for (const char* f : {"Sales.dbf", "Marketing.dbf", "Budget.dbf", "Balance.dbf", "QuorinCubeDbfData.dsn"})
    EXPECT_EQ(read_file(a.file(f)), read_file(b.file(f))) << f;
}

TEST(SampleData, AFailingWriteOfTheDataSourceFileKeepsTheOldOne) {
  test_support::TempDir dir("demo-gen");
  const std::string dsn = dir.file(demo::kDsnFileName);
  // The stream is a temporary, closed at the end of this statement, so the old text is on disk
  // before the limited write starts.
  std::ofstream(dsn) << "[ODBC]\nDRIVER=dBase folder\nDefaultDir=/old\n";
  {
    // The new text is 40 characters long and cannot fit under this limit. The inner block lifts
    // the limit before the second write below, which has to succeed.
    test_support::FileSizeLimit limit(10);
    EXPECT_THROW(demo::WriteDsnFile(dir.path()), vcl::Exception);
  }
  EXPECT_EQ(read_file(dsn), "[ODBC]\nDRIVER=dBase folder\nDefaultDir=/old\n");
  // The failed write must not leave a partial or temporary file beside the old one.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{demo::kDsnFileName});
  demo::WriteDsnFile(dir.path());
  EXPECT_EQ(read_file(dsn), "[ODBC]\nDRIVER=dBase folder\nDefaultDir=.\n");
}

TEST(SampleData, AnIndependentReaderSeesTheGeneratedRows) {
  test_support::TempDir dir("demo-gen");
  const int sales = 400;
  demo::WriteSampleData(dir.path(), sales);
  // The rows are generated afresh, so the comparison relies on the same sales count giving the
  // same tables as those written above.
  for (const demo::SampleTable& t : demo::MakeSampleTables(sales)) {
    SCOPED_TRACE(t.file_name);
    std::string expected;
    for (const auto& f : t.fields)
      expected += f.Name + " " + f.Type + " " + std::to_string(f.Length) + " " + std::to_string(f.Decimals) + "\n";
    expected += "--\n";
    for (const auto& row : t.rows) {
      // The tab goes before each value except the first, so three values get two tabs.
      for (size_t i = 0; i < row.size(); ++i) expected += (i ? "\t" : "") + oracle_text(t.fields[i], row[i]);
      expected += "\n";
    }
    EXPECT_EQ(test_support::run_oracle(kOracle + " dump '" + dir.file(t.file_name) + "'"), expected);
  }
}

TEST(SampleData, CoversTheSpreadTheDemoNeeds) {
  const std::vector<demo::SampleTable> tables = demo::MakeSampleTables();
  // The sales table is taken by position, and so are its columns below: 0 is the date, 1 the
  // region, 2 the country and 4 the product.
  const demo::SampleTable& sales = tables[0];
  EXPECT_EQ(sales.rows.size(), 20000u);
  std::set<std::string> years, regions, countries, products;
  for (const auto& row : sales.rows) {
    years.insert(std::get<std::string>(row[0]).substr(0, 4));
    regions.insert(std::get<std::string>(row[1]));
    countries.insert(std::get<std::string>(row[2]));
    products.insert(std::get<std::string>(row[4]));
  }
  EXPECT_EQ(years.size(), 4u);
  EXPECT_EQ(regions.size(), 5u);
  EXPECT_EQ(countries.size(), 20u);
  EXPECT_EQ(products.size(), 50u);
}

}  // namespace
}  // namespace demo_test
