// Counts and averages read the source records, whatever PreGrouping folded and whether the cube came from its
// source or from the cube file it was saved to: every cell against SQLite over the source records.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>

#include "components/cube/quorin_cube.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "olap/store/hypercube.h"
#include "support/cube_view.h"
#include "support/temp_dir.h"
#include "vcl/db/memory_dataset.h"

namespace {

using namespace Quorincube;

struct Source {
  int k;
  const char* j;
  double v;
};
// The first three are a first report's: (1, 10), (1, 20), (2, 5).
const Source kRecords[] = {{1, "a", 10}, {1, "a", 20}, {2, "a", 5}, {2, "b", 7},
                           {2, "b", 1},  {2, "b", 3},  {3, "b", 4}, {1, "a", 20}};

// The cube, a slice with K on the rows and J on the columns, and a view of every fact.
struct World : test_support::CubeSliceView {
  void define(vcl::TDataSource* source) {
    cube->Dims()->Add("K", oft_None);
    cube->Dims()->Add("J", oft_String);
    cube->Facts()->Add("V", "V", fa_SUM);
    cube->Facts()->Add("N", "", fam_COUNT);
    cube->Facts()->Add("AV", "V", fam_AVG);
    cube->Facts()->Add("HN", "", fam_COUNT)->set_hierarchical(true);
    cube->Facts()->Add("HAV", "V", fam_AVG)->set_hierarchical(true);
    cube->set_data_source(source);
    slice->Dims()->Add("K", da_vertical, 0xFFFF);
    slice->Dims()->Add("J", da_horizontal, 0xFFFF);
  }
  void show() {
    for (const char* f : {"V", "N", "AV", "HN", "HAV"}) view->Facts()->Add(f);
    view->set_drilldown_level(0, -1);
    view->set_drilldown_level(1, -1);
  }
  // fact name -> (row, column) -> value, over every cell of the view.
  std::map<std::string, std::map<std::pair<int, int>, double>> cells() {
    std::map<std::string, std::map<std::pair<int, int>, double>> out;
    const int rows = view->length(da_vertical), cols = view->length(da_horizontal);
    for (const char* f : {"V", "N", "AV", "HN", "HAV"})
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          TCellType type;
          out[f][{r, c}] = view->FactValue(view->Facts()->Find(f, true), c, r, type, psNone);
        }
    return out;
  }
  // The condition a position puts on the records: its K and J values, none for a total.
  std::string condition(TDimAxis axis, int pos) {
    TViewDim* d = view->Dims()->Find(axis == da_vertical ? "K" : "J", true);
    TCellType type;
    const vcl::Variant value = view->DimValue(d, pos, type);
    if (value.IsEmpty()) return "";
    return axis == da_vertical ? " AND k = " + std::to_string(value.AsInteger())
                               : " AND j = '" + value.AsString() + "'";
  }
};

double sqlite_value(const std::string& select) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table r(k int, j text, v real)", nullptr, nullptr, nullptr);
  for (const Source& s : kRecords) {
    const std::string sql =
        "insert into r values(" + std::to_string(s.k) + ",'" + s.j + "'," + std::to_string(s.v) + ")";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr);
  double v = NAN;
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) v = sqlite3_column_double(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

class PreGrouping : public ::testing::Test {
 protected:
  PreGrouping() {
    ds = new vcl::TMemoryDataSet(&app.form);
    ds->FieldDefs()->Add("K", vcl::ftInteger);
    ds->FieldDefs()->Add("J", vcl::ftString, 4);
    ds->FieldDefs()->Add("V", vcl::ftFloat);
    ds->CreateDataSet();
    for (const Source& s : kRecords) ds->AppendRecord({int64_t{s.k}, std::string(s.j), s.v});
    source = new vcl::TDataSource(&app.form);
    source->SetDataSet(ds);
    app.define(source);
    app.show();
  }

  // The plain counts and averages of every cell against SQLite; the hierarchical ones against `want`.
  void check(World& w, const std::map<std::string, std::map<std::pair<int, int>, double>>& want,
             const std::string& what) {
    ASSERT_TRUE(w.view->get_active()) << what;
    const auto got = w.cells();
    for (const auto& [cell, n] : got.at("N")) {
      const std::string where =
          " FROM r WHERE 1=1" + w.condition(da_vertical, cell.first) + w.condition(da_horizontal, cell.second);
      const double count = sqlite_value("SELECT COUNT(*)" + where);
      if (count == 0) continue;  // no records: the engine's own empty-cell value
      EXPECT_EQ(n, count) << what << " N at " << cell.first << "," << cell.second;
      EXPECT_NEAR(got.at("AV").at(cell), sqlite_value("SELECT AVG(v)" + where), 1e-12)
          << what << " AV at " << cell.first << "," << cell.second;
      EXPECT_EQ(got.at("V").at(cell), sqlite_value("SELECT SUM(v)" + where)) << what;
      for (const char* f : {"HN", "HAV"})
        EXPECT_NEAR(got.at(f).at(cell), want.at(f).at(cell), 1e-12)
            << what << " " << f << " at " << cell.first << "," << cell.second;
    }
  }

  World app;
  vcl::TMemoryDataSet* ds;
  vcl::TDataSource* source;
  test_support::TempDir dir;
};

TEST_F(PreGrouping, CountsAndAveragesDoNotDependOnIt) {
  app.cube->set_pregrouping(false);
  app.view->set_active(true);
  ASSERT_TRUE(app.view->get_active());
  EXPECT_EQ(app.cube->datacube()->record_count(), std::size(kRecords));
  EXPECT_EQ(app.cube->datacube()->record_counts(), nullptr);
  const auto plain = app.cells();
  check(app, plain, "without pre-grouping");
  const std::string plain_file = dir.path() + "/plain.cube";
  app.cube->SaveCube(plain_file);
  app.view->set_active(false);
  app.cube->set_active(false);

  app.cube->set_pregrouping(true);
  app.view->set_active(true);
  ASSERT_TRUE(app.view->get_active());
  EXPECT_EQ(app.cube->datacube()->record_count(), 4u);  // (1,a) three times and (2,b) three times fold
  check(app, plain, "with pre-grouping");
  const std::string grouped_file = dir.path() + "/grouped.cube";
  app.cube->SaveCube(grouped_file);

  // Loaded from their files (PreGrouping is off after a load), both cubes still count the source records.
  for (const std::string& file : {grouped_file, plain_file}) {
    World fresh;
    fresh.show();
    fresh.cube->set_data_path(file);
    fresh.view->loaded();
    fresh.cube->Wait4LoadingCube();
    ASSERT_TRUE(fresh.cube->Active());
    EXPECT_FALSE(fresh.cube->PreGrouping());
    fresh.view->set_active(true);
    check(fresh, plain, "loaded from " + file);
  }
}

}  // namespace
