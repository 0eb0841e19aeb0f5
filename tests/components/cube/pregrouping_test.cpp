// Counts and averages read the source records, whatever PreGrouping folded and whether the cube came from its
// source or from the cube file it was saved to: every cell against SQLite over the source records.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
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

// ---- what each folding stands for -------------------------------------------------------------------------------
//
// A fact folded by SUM holds the sum of the source records a record stands for, one folded by AVG their average,
// one folded by MIN, MAX or COUNT one value of the record's own. An average over such a fact means, in SQLite over
// the groups g(d, e, v, n) that pre-grouping makes (v the folded value, n the source records):
//   SUM (and NONE, which folds by sum)  SUM(v) / SUM(n)      the source records' average
//   AVG                                 SUM(v * n) / SUM(n)  the weighted mean of the averages, the same
//   MIN, MAX, COUNT                     AVG(v)               one value per folded record
// Without pre-grouping every source record is its own group of one, where all three are AVG(f). A count counts
// the source records either way; a hierarchical average or count reads the child cells, or the records when the
// children are records. A formula's value is one value per folded record whatever its facts were folded by, so an
// average over it is AVG(2 * v) for the formula 2 * B.

namespace fold_test {

struct FoldRecord {
  int d, e;
  double f;
};
// The first three are the report's: (1, 1, 10), (1, 1, 20), (1, 2, 20).
const FoldRecord kFoldRecords[] = {{1, 1, 10}, {1, 1, 20},   {1, 2, 20}, {2, 1, 5}, {2, 1, -3.5}, {2, 1, 7},
                                   {2, 1, 7},  {2, 2, 4.25}, {3, 2, 8},  {3, 1, 1}, {3, 1, 2.5}};

const TFactPreGroupID kAllFoldings[] = {fpg_NONE, fpg_SUM, fpg_MIN, fpg_MAX, fpg_AVG, fpg_COUNT};

std::string fold_name(TFactPreGroupID t) {
  switch (t) {
    case fpg_NONE: return "NONE";
    case fpg_SUM: return "SUM";
    case fpg_MIN: return "MIN";
    case fpg_MAX: return "MAX";
    case fpg_AVG: return "AVG";
    case fpg_COUNT: return "COUNT";
  }
  return "?";
}

// The SQL of a folded value and of the average over a cell's groups, by folding.
const char* fold_sql(TFactPreGroupID t) {
  switch (t) {
    case fpg_MIN: return "MIN(f)";
    case fpg_MAX: return "MAX(f)";
    case fpg_AVG: return "AVG(f)";
    case fpg_COUNT: return "COUNT(*)";
    default: return "SUM(f)";
  }
}
const char* average_sql(TFactPreGroupID t) {
  switch (t) {
    case fpg_NONE:
    case fpg_SUM: return "SUM(v) / SUM(n)";
    case fpg_AVG: return "SUM(v * n) / SUM(n)";
    default: return "AVG(v)";
  }
}

class Oracle {
 public:
  Oracle() {
    sqlite3_open(":memory:", &db_);
    exec("create table r(d int, e int, f real)");
    for (const FoldRecord& s : kFoldRecords)
      exec("insert into r values(" + std::to_string(s.d) + "," + std::to_string(s.e) + "," + std::to_string(s.f) + ")");
    // Without pre-grouping every record is a group of one.
    exec("create table g_off as select d, e, f as v, 1 as n from r");
    for (TFactPreGroupID t : kAllFoldings)
      exec("create table g_" + fold_name(t) + " as select d, e, " + fold_sql(t) +
           " as v, count(*) as n from r group by d, e");
  }
  ~Oracle() { sqlite3_close(db_); }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  double value(const std::string& select) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, select.c_str(), -1, &st, nullptr), SQLITE_OK) << select;
    double v = NAN;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) v = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    return v;
  }

 private:
  void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }
  sqlite3* db_ = nullptr;
};

// Source fields D, E and one real field per folding (F_SUM, F_MAX, ...) holding the same values; per folding t
// of the case the facts B_t (sum of F_t, folded by t), A_t and HA_t (average over B_t, plain and hierarchical),
// W_t (the formula B_t * 2) and AW_t (average over W_t); and the counts N and HN.
struct FoldWorld : test_support::CubeSliceView {
  std::vector<TFactPreGroupID> foldings;

  void define(vcl::TDataSource* source, bool rows_with_subtotals) {
    cube->Dims()->Add("D", oft_None);
    cube->Dims()->Add("E", oft_None);
    for (TFactPreGroupID t : foldings) {
      const std::string n = fold_name(t);
      cube->Facts()->Add("B_" + n, "F_" + n, fa_SUM)->set_pregroup_type(t);
      cube->Facts()->Add("A_" + n, "B_" + n, fam_AVG);
      cube->Facts()->Add("HA_" + n, "B_" + n, fam_AVG)->set_hierarchical(true);
      cube->Facts()->AddFormula("W_" + n, "B_" + n + " * 2");
      cube->Facts()->Add("AW_" + n, "W_" + n, fam_AVG);
    }
    cube->Facts()->Add("N", "", fam_COUNT);
    cube->Facts()->Add("HN", "", fam_COUNT)->set_hierarchical(true);
    cube->set_data_source(source);
    slice->Dims()->Add("D", da_vertical, 0xFFFF);
    slice->Dims()->Add("E", rows_with_subtotals ? da_vertical : da_outside, 0xFFFF);
  }
  std::vector<std::string> fact_names() const {
    std::vector<std::string> out{"N", "HN"};
    for (TFactPreGroupID t : foldings)
      for (const char* p : {"B_", "A_", "HA_", "AW_"}) out.push_back(p + fold_name(t));
    return out;
  }
  void show() {
    for (const std::string& f : fact_names()) view->Facts()->Add(f);
    view->set_drilldown_level(0, -1);
  }
  // The value of the row's D or E, or none (a total of it).
  std::optional<int> member(const char* dim, int row) {
    TViewDim* d = view->Dims()->Find(dim, true);
    if (!d || d->Axis() != da_vertical) return std::nullopt;
    TCellType type;
    const vcl::Variant value = view->DimValue(d, row, type);
    if (value.IsEmpty()) return std::nullopt;
    return int(value.AsInteger());
  }
};

struct FoldCase {
  const char* what;
  std::vector<TFactPreGroupID> foldings;
  bool rows_with_subtotals;  // D and E on the rows; otherwise D on the rows and E outside
};

class PreGroupingFolds : public ::testing::TestWithParam<FoldCase> {
 protected:
  PreGroupingFolds() {
    ds = new vcl::TMemoryDataSet(&app.form);
    ds->FieldDefs()->Add("D", vcl::ftInteger);
    ds->FieldDefs()->Add("E", vcl::ftInteger);
    for (TFactPreGroupID t : kAllFoldings) ds->FieldDefs()->Add("F_" + fold_name(t), vcl::ftFloat);
    ds->CreateDataSet();
    for (const FoldRecord& s : kFoldRecords)
      ds->AppendRecord({int64_t{s.d}, int64_t{s.e}, s.f, s.f, s.f, s.f, s.f, s.f});
    source = new vcl::TDataSource(&app.form);
    source->SetDataSet(ds);
    app.foldings = GetParam().foldings;
    app.define(source, GetParam().rows_with_subtotals);
    app.show();
  }

  // Every row of the view against the oracle over the groups `g` ("g_off", or "g_SUM" and the like by the
  // facts' foldings when `grouped`).
  void check(FoldWorld& w, bool grouped, const std::string& what) {
    ASSERT_TRUE(w.view->get_active()) << what;
    const int rows = w.view->length(da_vertical), cols = w.view->length(da_horizontal);
    ASSERT_GT(rows, 1) << what;
    ASSERT_EQ(cols, 1) << what;
    const bool subtotals = GetParam().rows_with_subtotals;
    auto value = [&](const std::string& fact, int row) {
      TCellType type;
      TViewFact* f = w.view->Facts()->Find(fact, true);
      EXPECT_NE(f, nullptr) << fact;
      return f ? w.view->FactValue(f, 0, row, type, psNone) : NAN;
    };
    auto near = [](double want) { return 1e-12 * std::max(1.0, std::fabs(want)); };
    for (int row = 0; row < rows; ++row) {
      const std::optional<int> d = w.member("D", row), e = subtotals ? w.member("E", row) : std::nullopt;
      std::string where = " WHERE 1=1";
      if (d) where += " AND d = " + std::to_string(*d);
      if (e) where += " AND e = " + std::to_string(*e);
      // The dimension of the row's children, none when its children are records. A dimension outside the view
      // still groups the slice's records, below those shown.
      const char* child = !d ? "d" : !e ? "e" : nullptr;
      const std::string at = what + " row " + std::to_string(row) + (d ? " D=" + std::to_string(*d) : "") +
                             (e ? " E=" + std::to_string(*e) : "");
      const double count = oracle.value("SELECT COUNT(*) FROM r" + where);
      ASSERT_GT(count, 0) << at;
      EXPECT_EQ(value("N", row), count) << at;
      EXPECT_EQ(value("HN", row),
                child ? oracle.value(std::string("SELECT COUNT(DISTINCT ") + child + ") FROM r" + where) : count)
          << at;
      for (TFactPreGroupID t : w.foldings) {
        const std::string n = fold_name(t), g = grouped ? "g_" + n : "g_off";
        const double sum = oracle.value("SELECT SUM(v) FROM " + g + where);
        const double avg = oracle.value(std::string("SELECT ") + average_sql(t) + " FROM " + g + where);
        const double havg =
            child
                ? oracle.value("SELECT AVG(s) FROM (SELECT SUM(v) AS s FROM " + g + where + " GROUP BY " + child + ")")
                : avg;
        EXPECT_NEAR(value("B_" + n, row), sum, near(sum)) << at << " B_" << n;
        EXPECT_NEAR(value("A_" + n, row), avg, near(avg)) << at << " A_" << n;
        EXPECT_NEAR(value("HA_" + n, row), havg, near(havg)) << at << " HA_" << n;
        const double formula_avg = oracle.value("SELECT AVG(2 * v) FROM " + g + where);
        EXPECT_NEAR(value("AW_" + n, row), formula_avg, near(formula_avg)) << at << " AW_" << n;
      }
    }
  }

  // The cube saved to `file` and loaded into a fresh form (PreGrouping is off after a load), checked the same.
  void check_loaded(const std::string& file, bool grouped, const std::string& what) {
    FoldWorld fresh;
    fresh.foldings = app.foldings;
    fresh.show();
    fresh.cube->set_data_path(file);
    fresh.view->loaded();
    fresh.cube->Wait4LoadingCube();
    ASSERT_TRUE(fresh.cube->Active()) << what;
    EXPECT_FALSE(fresh.cube->PreGrouping());
    // The file's fact definitions keep each fact's folding, the default fpg_NONE (not written) too.
    for (TFactPreGroupID t : app.foldings) {
      const std::string name = "B_" + fold_name(t);
      TCubeFact* fact = nullptr;
      for (int i = 0; i < fresh.cube->Facts()->Count(); ++i)
        if (fresh.cube->Facts()->Items(i)->FieldName() == name) fact = fresh.cube->Facts()->Items(i);
      ASSERT_NE(fact, nullptr) << what << " " << name;
      EXPECT_EQ(fact->PreGroupType(), t) << what << " " << name;
    }
    fresh.view->set_active(true);
    check(fresh, grouped, what);
  }

  FoldWorld app;
  vcl::TMemoryDataSet* ds;
  vcl::TDataSource* source;
  Oracle oracle;
  test_support::TempDir dir;
};

TEST_P(PreGroupingFolds, AveragesAndCountsMeanWhatTheFoldedValuesStandFor) {
  for (bool on : {false, true}) {
    const std::string mode = on ? "with pre-grouping" : "without pre-grouping";
    app.cube->set_pregrouping(on);
    app.view->set_active(true);
    ASSERT_TRUE(app.view->get_active()) << mode;
    ASSERT_EQ(app.cube->datacube()->record_count(), on ? 6u : std::size(kFoldRecords));  // six (d, e) groups
    check(app, on, mode);
    const std::string file = dir.file(on ? "grouped.cube" : "plain.cube");
    app.cube->SaveCube(file);
    app.view->set_active(false);
    app.cube->set_active(false);
    check_loaded(file, on, mode + ", saved and loaded");
  }
}

std::vector<FoldCase> fold_cases() {
  std::vector<FoldCase> out;
  for (bool subtotals : {false, true}) {
    out.push_back({subtotals ? "all_rows_with_subtotals" : "all",
                   std::vector<TFactPreGroupID>(std::begin(kAllFoldings), std::end(kAllFoldings)), subtotals});
    for (TFactPreGroupID t : kAllFoldings) out.push_back({nullptr, {t}, subtotals});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(EachFolding, PreGroupingFolds, ::testing::ValuesIn(fold_cases()),
                         [](const ::testing::TestParamInfo<FoldCase>& info) {
                           const FoldCase& c = info.param;
                           std::string name = c.what ? c.what : fold_name(c.foldings[0]);
                           if (!c.what && c.rows_with_subtotals) name += "_rows_with_subtotals";
                           return name;
                         });

}  // namespace fold_test
