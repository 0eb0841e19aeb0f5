// Date and time members as the cube hands them out: date-times from 1601 to 2100 with times of day go in
// through the in-memory table and through ODBC, and every one of the 12 splitters and the date-time dimension
// itself must give back the members Python's datetime computes for the same values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "components/cube/quorin_cube.h"
#include "olap/store/hypercube.h"
#include "sqlite_odbc.h"
#include "support/oracle.h"
#include "support/temp_dir.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/rtl/date_time.h"

namespace {

using namespace Quorincube;
namespace fs = std::filesystem;

struct Split {
  const char* name;
  TDimModifier modifier;
};
const Split kSplits[] = {{"Y", mt_y_split},    {"Q", mt_q_split},    {"M", mt_m_split},   {"T", mt_t_split},
                         {"W", mt_w_split},    {"DW", mt_dw_split},  {"D", mt_d_split},   {"DATE", mt_date_split},
                         {"H", mt_hour_split}, {"MI", mt_min_split}, {"S", mt_sec_split}, {"TIME", mt_time_split}};

// The date-times as "yyyy-mm-dd hh:nn:ss": the three of a first report, the days around 1899-12-30 where the
// class library's date-times turn negative, midnight and noon, and a spread over 1601-2100 at odd times.
std::vector<std::string> date_times() {
  std::vector<std::string> out = {"1850-06-15 10:00:00", "1899-12-29 06:00:00", "2024-01-05 16:03:57",
                                  "1899-12-30 00:00:00", "1899-12-30 23:59:59", "1899-12-31 12:00:00",
                                  "1899-12-28 18:30:01", "1601-01-01 00:00:01", "2100-12-31 23:59:59"};
  uint32_t seed = 7;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int day = static_cast<int>(seed % 182621u);  // days after 1601-01-01
    seed = seed * 1103515245u + 12345u;
    const int second = static_cast<int>(seed % 86400u);
    const vcl::TDateTime d = vcl::EncodeDate(1601, 1, 1) + day;
    out.push_back(vcl::FormatDateTime("yyyy-mm-dd", d) +
                  vcl::Format(" %.2d:%.2d:%.2d", {second / 3600, second / 60 % 60, second % 60}));
  }
  return out;
}

// Python's members of every splitter and of the date-time itself, one line per value, in kSplits order.
std::vector<std::vector<std::string>> python_members(const std::vector<std::string>& values) {
  std::string script = "import datetime as t\nvalues=[";
  for (const std::string& v : values) script += "'" + v + "',";
  script +=
      "]\n"
      "for line in values:\n"
      "  v=t.datetime.strptime(line,'%Y-%m-%d %H:%M:%S')\n"
      "  d=v.date(); j=t.date(d.year,1,1)\n"
      "  w=(d-j).days//7+(1 if j.weekday()==1 else 0)\n"
      "  print(d.year,(d.month-1)//3+1,d.month,3 if d.day==31 else (d.day-1)//10+1,w,d.weekday(),d.day,"
      "d.isoformat(),v.hour,v.minute,v.second,v.strftime('%H:%M:%S'),v.strftime('%Y-%m-%d_%H:%M:%S'))\n";
  // The script goes in on standard input: a shared file name would race with other test runs on the machine.
  std::istringstream out(test_support::run_oracle("python3 -", script));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(out, line);) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    for (char& c : row.back())
      if (c == '_') c = ' ';
    rows.push_back(row);
  }
  return rows;
}

class DateTextsTest : public ::testing::Test {
 protected:
  DateTextsTest() {
    source = new vcl::TDataSource(&form);
    cube = new TQuorinCube(&form);
    cube->Dims()->Add("DT", oft_DateTime);
    for (const Split& s : kSplits) cube->Dims()->Add(s.name, oft_None, "DT", s.modifier);
    cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
    cube->set_data_source(source);
  }

  // The member text of every dimension for each cube record, read back through the members' Variants, against
  // Python's, as sums of the record numbers (AMOUNT) per text.
  void check_members(const std::vector<std::string>& values) {
    const std::vector<std::vector<std::string>> want = python_members(values);
    ASSERT_EQ(want.size(), values.size());
    VXOLAP::HyperCube* c = cube->datacube();
    const uint32_t amount = static_cast<uint32_t>(c->fact_index("AMOUNT"));
    for (size_t k = 0; k <= std::size(kSplits); ++k) {
      const std::string name = k < std::size(kSplits) ? kSplits[k].name : "DT";
      const uint32_t d = static_cast<uint32_t>(cube->get_dim_no(name, true));
      VXOLAP::DimensionValues members(VXOLAP::HyperCube::DimDataP(&c->dim_data(d)));
      std::map<std::string, double> got, expected;
      for (uint32_t r = 0; r < c->record_count(); ++r) {
        const vcl::Variant v = dim_value_to_variant(members, c->dim_column(d)[r]);
        std::string text = v.AsString();
        if (name == "DATE") text = vcl::FormatDateTime("yyyy-mm-dd", v.AsDateTime());
        if (name == "TIME") text = vcl::FormatDateTime("hh:nn:ss", v.AsDateTime());
        if (name == "DT") text = vcl::FormatDateTime("yyyy-mm-dd hh:nn:ss", v.AsDateTime());
        got[text] += c->fact_column(amount)[r];
      }
      for (size_t i = 0; i < values.size(); ++i) expected[want[i][k]] += static_cast<double>(i);
      EXPECT_EQ(got, expected) << name;
    }
    // What a user reads: the date-time's own text and the time of day in the splitter's default format.
    TCubeDim* dt = cube->Dims()->Find("DT", true);
    TCubeDim* time = cube->Dims()->Find("TIME", true);
    std::vector<std::string> dt_texts, time_texts;
    for (TCubeDim* dim : {dt, time}) {
      dim->FetchValues([&](TCubeDim* owner, const vcl::Variant& v, TFilterState, bool&) {
        (owner == dt ? dt_texts : time_texts).push_back(owner->get_display_string(v, owner->Format(), false));
      });
    }
    for (const char* text : {"6/15/1850 10:00:00", "12/29/1899 06:00:00", "1/5/2024 16:03:57", "12/30/1899"})
      EXPECT_NE(std::find(dt_texts.begin(), dt_texts.end(), text), dt_texts.end()) << text;
    for (const char* text : {"06:00", "10:00", "16:03", "00:00", "23:59"})
      EXPECT_NE(std::find(time_texts.begin(), time_texts.end(), text), time_texts.end()) << text;
  }

  vcl::TComponent form{nullptr};
  vcl::TDataSource* source;
  TQuorinCube* cube;
  test_support::TempDir temp{"date_texts"};
  fs::path dir{temp.path()};
};

TEST_F(DateTextsTest, EverySplitterThroughTheMemoryTable) {
  auto* ds = new vcl::TMemoryDataSet(&form);
  ds->FieldDefs()->Add("DT", vcl::ftDateTime);
  ds->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
  ds->CreateDataSet();
  const std::vector<std::string> values = date_times();
  for (size_t i = 0; i < values.size(); ++i) ds->AppendRecord({values[i], static_cast<double>(i)});
  source->SetDataSet(ds);
  cube->set_active(true);
  ASSERT_TRUE(cube->Active());
  check_members(values);
}

TEST_F(DateTextsTest, EverySplitterThroughOdbc) {
  const std::string db_path = (dir / "dates.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "create table T(DT timestamp, AMOUNT double)", nullptr, nullptr, nullptr);
  const std::vector<std::string> values = date_times();
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string sql = "insert into T values('" + values[i] + "'," + std::to_string(i) + ")";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close(db);
  auto* query = cube_test::sqlite_odbc_query(&form, dir, db_path, "select DT, AMOUNT from T");
  source->SetDataSet(query);
  cube->set_active(true);
  ASSERT_TRUE(cube->Active());
  check_members(values);
}

}  // namespace
