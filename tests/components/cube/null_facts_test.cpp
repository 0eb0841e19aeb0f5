// Null facts: a dataset's empty field reaches a fact as the null value of its type (uint16 0x7fff, double
// 2.2250738585072014e-308), and the fact reads it as no value. Every cell of SUM, MIN, MAX and AVG against SQLite
// over the same records with SQL NULLs, with PreGrouping on and off and through a save and a load.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "components/cube/quorin_cube.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "olap/store/hypercube.h"
#include "support/cube_view.h"
#include "support/temp_dir.h"
#include "vcl/db/memory_dataset.h"

// A namespace of its own: the batched build compiles this file with others that have a Row and a World.
namespace null_facts_test {

using namespace Quorincube;

struct Row {
  int k;
  std::optional<int> w;
};
// The first five are a report's: (1, 7), (2, 65535), (3, NULL), (3, 5), (4, NULL); the rest fold into them when
// pre-grouped, nulls with nulls and values with values.
const Row kRows[] = {{1, 7}, {2, 65535},        {3, std::nullopt},
                     {3, 5}, {4, std::nullopt}, {3, std::nullopt},
                     {1, 9}, {4, std::nullopt}, {5, 0}};

// The statistic of each fact, as SQL computes it over the cells c(k, v): v is the value of the cell of member k, the
// sum of its records, or, once pre-grouping folded them by MIN or MAX, their minimum or maximum (a cell of one K
// value sums the records it holds; a minimum or maximum is taken over cells). The hierarchical average reads the
// records below a member and the members' sums below the grand total.
struct Stat {
  const char* fact;
  const char* sql;
  const char* cell_plain;
  const char* cell_grouped;
};
const Stat kStats[] = {{"S", "SUM(v)", "SUM(w)", "SUM(w)"},  {"MN", "MIN(v)", "SUM(w)", "MIN(w)"},
                       {"MX", "MAX(v)", "SUM(w)", "MAX(w)"}, {"A", "AVG(w)", nullptr, nullptr},
                       {"HA", "AVG(w)", nullptr, nullptr},   {"HA", "AVG(v)", "SUM(w)", "SUM(w)"}};

// SQL's value, or none for NULL.
std::optional<double> sqlite_value(const std::string& select) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table r(k int, w real)", nullptr, nullptr, nullptr);
  for (const Row& r : kRows) {
    const std::string sql =
        "insert into r values(" + std::to_string(r.k) + "," + (r.w ? std::to_string(*r.w) : std::string("NULL")) + ")";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr);
  std::optional<double> v;
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) v = sqlite3_column_double(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

// K on the rows; S, MN and MX are w summed, minimised and maximised, each from a field of its own (WS, WN, WX: a
// source field is one column, pre-grouped one way), A and HA the average of S, plain and hierarchical, N the
// records.
struct World : test_support::CubeSliceView {
  void define(vcl::TDataSource* source) {
    cube->Dims()->Add("K", oft_None);
    cube->Facts()->Add("S", "WS", fa_SUM)->set_pregroup_type(fpg_SUM);
    cube->Facts()->Add("MN", "WN", fa_MIN)->set_pregroup_type(fpg_MIN);
    cube->Facts()->Add("MX", "WX", fa_MAX)->set_pregroup_type(fpg_MAX);
    cube->Facts()->Add("A", "S", fam_AVG);
    cube->Facts()->Add("HA", "S", fam_AVG)->set_hierarchical(true);
    cube->Facts()->Add("N", "", fam_COUNT);
    cube->set_data_source(source);
    slice->Dims()->Add("K", da_vertical, 0xFFFF);
  }
  void show() {
    for (const char* f : {"S", "MN", "MX", "A", "HA", "N"}) view->Facts()->Add(f);
    view->set_drilldown_level(0, -1);
  }
  // The condition a row puts on the records: its K, none for the grand total.
  std::string condition(int row) {
    TCellType type;
    const vcl::Variant value = view->DimValue(view->Dims()->Find("K", true), row, type);
    return value.IsEmpty() ? "" : " WHERE k = " + std::to_string(value.AsInteger());
  }
  // Every cell of every statistic against SQLite; a NULL is an empty cell. Answers the rows seen.
  int check(const std::string& what, bool pregrouped) {
    EXPECT_TRUE(view->get_active()) << what;
    const int rows = view->length(da_vertical);
    for (int r = 0; r < rows; ++r) {
      const std::string where = " FROM r" + condition(r);
      const bool total = condition(r).empty();
      for (const Stat& s : kStats) {
        if (std::string(s.fact) == "HA" && (s.cell_plain != nullptr) != total) continue;
        const char* cell = pregrouped ? s.cell_grouped : s.cell_plain;
        const std::string from =
            cell ? std::string(" FROM (SELECT k, ") + cell + " AS v FROM r GROUP BY k)" + condition(r) : where;
        TViewFact* fact = view->Facts()->Find(s.fact, true);
        TCellType type;
        const double got = view->FactValue(fact, 0, r, type, psNone);
        const std::string text = view->FactStrValue(fact, 0, r, type, psNone);
        const std::optional<double> want = sqlite_value(std::string("SELECT ") + s.sql + from);
        if (want) {
          EXPECT_NEAR(got, *want, 1e-9) << what << " " << s.fact << where;
        } else {
          EXPECT_TRUE(is_not_computed_nan(got)) << what << " " << s.fact << where << " gives " << got;
          EXPECT_EQ(text, "") << what << " " << s.fact << where;
        }
      }
      TCellType type;
      EXPECT_EQ(view->FactValue(view->Facts()->Find("N", true), 0, r, type, psNone),
                sqlite_value("SELECT COUNT(*)" + where).value_or(-1))
          << what << where;
    }
    return rows;
  }
};

struct FieldCase {
  const char* name;
  vcl::TFieldType type;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class NullFacts : public ::testing::TestWithParam<FieldCase> {
 protected:
  NullFacts() {
    ds = new vcl::TMemoryDataSet(&app.form);
    ds->FieldDefs()->Add("K", vcl::ftInteger);
    for (const char* w : {"WS", "WN", "WX"}) ds->FieldDefs()->Add(w, GetParam().type);
    ds->CreateDataSet();
    for (const Row& r : kRows) {
      const vcl::TFieldValue w = r.w ? vcl::TFieldValue(int64_t{*r.w}) : vcl::TFieldValue();
      ds->AppendRecord({int64_t{r.k}, w, w, w});
    }
    source = new vcl::TDataSource(&app.form);
    source->SetDataSet(ds);
    app.define(source);
    app.show();
  }

  World app;
  vcl::TMemoryDataSet* ds;
  vcl::TDataSource* source;
  test_support::TempDir dir;
};

TEST_P(NullFacts, AreNoValuesWithAndWithoutPreGroupingAndThroughAFile) {
  std::vector<std::string> files;
  for (const bool pregrouping : {false, true}) {
    const std::string what = pregrouping ? "pre-grouped" : "plain";
    app.cube->set_pregrouping(pregrouping);
    app.view->set_active(true);
    ASSERT_TRUE(app.view->get_active()) << what;
    // Pre-grouping folds (1, 7) with (1, 9), the nulls of 3 and those of 4, but not 3's null with its 5.
    EXPECT_EQ(app.cube->datacube()->record_count(), pregrouping ? 6u : std::size(kRows)) << what;
    EXPECT_EQ(app.check(what, pregrouping), 6) << what;  // five members and the grand total
    files.push_back(dir.path() + "/" + what + ".cube");
    app.cube->SaveCube(files.back());
    app.view->set_active(false);
    app.cube->set_active(false);
  }
  for (const std::string& file : files) {
    World fresh;
    fresh.show();
    fresh.cube->set_data_path(file);
    fresh.view->loaded();
    fresh.cube->Wait4LoadingCube();
    ASSERT_TRUE(fresh.cube->Active()) << file;
    fresh.view->set_active(true);
    fresh.check("loaded from " + file, file.find("pre-grouped") != std::string::npos);
  }
}

// uint16 and the floating-point types keep a null as their null value; the signed integers have none.
INSTANTIATE_TEST_SUITE_P(FieldTypes, NullFacts,
                         ::testing::Values(FieldCase{"Word", vcl::ftWord}, FieldCase{"Float", vcl::ftFloat},
                                           FieldCase{"Currency", vcl::ftCurrency}),
                         [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

}  // namespace null_facts_test
