// The cube, slice and view components together, as an application builds them: a dataset in memory, a cube over
// it, a slice and a view; every cell against SQLite's aggregates of the same records, and a saved cube file that
// brings the layout, the filters and the view back into fresh components.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "components/slice/dims_filter.h"
#include "components/cube/quorin_cube.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "support/cube_view.h"
#include "support/temp_dir.h"
#include "vcl/classes/filer.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/rtl/strings.h"

namespace {

using namespace Quorincube;

// Region names of five characters and more: the engine keeps such texts as pointers.
const char* const kRegions[] = {"north", "south", "east", "west", "northwest", "central"};

struct Record {
  std::string region;
  int product;
  int year;
  double amount;
  double qty;
};

std::vector<Record> make_records(int n) {
  std::mt19937 rng(11);
  std::vector<Record> out;
  for (int i = 0; i < n; ++i)
    out.push_back({kRegions[rng() % 6], int(rng() % 4) + 1, 2000 + int(rng() % 3), double(int(rng() % 400) - 100) / 4.0,
                   double(rng() % 9)});
  return out;
}

class Db {
 public:
  explicit Db(const std::vector<Record>& rows) {
    sqlite3_open(":memory:", &db_);
    exec("CREATE TABLE r(region TEXT, product INTEGER, year INTEGER, amount REAL, qty REAL)");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO r VALUES(?,?,?,?,?)", -1, &st, nullptr);
    for (const Record& r : rows) {
      sqlite3_bind_text(st, 1, r.region.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, r.product);
      sqlite3_bind_int(st, 3, r.year);
      sqlite3_bind_double(st, 4, r.amount);
      sqlite3_bind_double(st, 5, r.qty);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  ~Db() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // (value of the first column, row count) of a one-row query.
  std::pair<double, int> sum_count(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    std::pair<double, int> out{NAN, 0};
    if (sqlite3_step(st) == SQLITE_ROW) {
      out.first = sqlite3_column_type(st, 0) == SQLITE_NULL ? NAN : sqlite3_column_double(st, 0);
      out.second = sqlite3_column_int(st, 1);
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// What a grid keeps in the cube file below its view: a text of its own.
struct GridItem : notify_item_t {
  explicit GridItem(vcl::TComponent* grid) : notify_item_t(grid, true) {}
  void changed(vcl::TComponent*, uint32_t) override {}
  void _write_component(vcl::TWriter* w) override { w->WriteString("grid settings"); }
  void _read_component(vcl::TReader* r) override { read = r->ReadString(); }
  std::string read;
};

// One application's components: a cube over an in-memory dataset (or a cube file), a slice and a view.
struct App : test_support::CubeSliceView {
  vcl::TComponent* grid;
  std::unique_ptr<GridItem> grid_item;
  struct Wait {
    vcl::TObject* sender;
    TWaitActionType kind;
    bool start;
  };
  std::vector<Wait> waits;

  App() {
    cube->OnActionWait = TActionWaitEvent(this, &App::wait);
    // The view's own settings live in the application's form, not in the cube file.
    view->Facts()->Add("AMOUNT");
    view->Facts()->Add("QTY");
    view->set_drilldown_level(0, -1);
    grid = new vcl::TComponent(&form);
    grid_item = std::make_unique<GridItem>(grid);
    view->chain().add(grid_item.get());
  }
  ~App() {
    if (view) view->chain().remove_item(grid_item.get());
  }
  void wait(vcl::TObject* sender, TWaitActionType kind, bool start) { waits.push_back({sender, kind, start}); }
  // The busy reports of one component, as (kind, start) pairs.
  std::vector<std::pair<int, bool>> waits_of(vcl::TObject* sender) const {
    std::vector<std::pair<int, bool>> out;
    for (const Wait& w : waits)
      if (w.sender == sender) out.emplace_back(int(w.kind), w.start);
    return out;
  }
  TCubeDim* cdim(const char* name) { return cube->Dims()->Find(name, true); }
  TViewDim* vdim(const char* name) { return view->Dims()->Find(name, true); }
};

// Every start has its stop, in nesting order.
bool balanced(const std::vector<App::Wait>& waits) {
  std::vector<const App::Wait*> open;
  for (const App::Wait& w : waits) {
    if (w.start) {
      open.push_back(&w);
      continue;
    }
    if (open.empty() || open.back()->sender != w.sender || open.back()->kind != w.kind) return false;
    open.pop_back();
  }
  return open.empty();
}

class Connect : public ::testing::Test {
 protected:
  Connect() : records(make_records(160)), db(records) {
    ds = new vcl::TMemoryDataSet(&app.form);
    ds->FieldDefs()->Add("REGION", vcl::ftString, 12);
    ds->FieldDefs()->Add("PRODUCT", vcl::ftInteger);
    ds->FieldDefs()->Add("YEAR", vcl::ftInteger);
    ds->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
    ds->FieldDefs()->Add("QTY", vcl::ftFloat);
    ds->CreateDataSet();
    for (const Record& r : records) ds->AppendRecord({r.region, int64_t{r.product}, int64_t{r.year}, r.amount, r.qty});
    source = new vcl::TDataSource(&app.form);
    source->SetDataSet(ds);
    TQuorinCube* c = app.cube;
    c->Dims()->Add("REGION", oft_String);
    c->Dims()->Add("PRODUCT", oft_None);
    c->Dims()->Add("YEAR", oft_None);
    // Registry numbers and fact columns differ: two facts read the same column.
    c->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
    c->Facts()->Add("TOP", "AMOUNT", fa_MAX);
    c->Facts()->Add("QTY", "QTY", fa_SUM);
    c->set_pregrouping(false);
    c->set_data_source(source);
    app.slice->Dims()->Add("REGION", da_vertical, 0xFFFF);
    app.slice->Dims()->Add("PRODUCT", da_vertical, 0xFFFF);
    app.slice->Dims()->Add("YEAR", da_horizontal, 0xFFFF);
  }

  // Every cell of both facts against SQLite over the records that pass `where`.
  void check_cells(App& a, const std::string& where) {
    TQuorinView* v = a.view;
    ASSERT_TRUE(v->get_active());
    const int rows = v->length(da_vertical), cols = v->length(da_horizontal);
    ASSERT_GT(rows, 0);
    ASSERT_GT(cols, 0);
    auto condition = [&](TDimAxis axis, int pos) {
      std::string cond;
      for (int i = 0; i < v->Dims()->Count(); ++i) {
        TViewDim* d = v->Dims()->Items(i);
        if (d->Axis() != axis) continue;
        TCellType t;
        const vcl::Variant value = v->DimValue(d, pos, t);
        if (value.IsEmpty()) continue;
        const std::string col = vcl::LowerCase(d->FieldName());
        if (value.VarType() == vcl::varString) {
          EXPECT_FALSE(value.AsString().empty()) << col << " at " << pos;
          cond += " AND " + col + " = '" + value.AsString() + "'";
        } else {
          cond += " AND " + col + " = " + std::to_string(value.AsInteger());
        }
      }
      return cond;
    };
    for (int r = 0; r < rows; ++r) {
      const std::string rc = condition(da_vertical, r);
      for (int c = 0; c < cols; ++c) {
        const std::string cc = condition(da_horizontal, c);
        for (const char* fact : {"AMOUNT", "QTY"}) {
          const auto want =
              db.sum_count("SELECT SUM(" + std::string(fact) + "), COUNT(*) FROM r WHERE 1=1" + where + rc + cc);
          TCellType type;
          const double got = v->FactValue(v->Facts()->Find(fact, true), c, r, type, psNone);
          if (want.second == 0) {
            EXPECT_TRUE(std::isnan(got)) << fact << " " << r << "," << c;
          } else {
            EXPECT_NEAR(got, want.first, 1e-9 * (1 + std::fabs(want.first)))
                << fact << " " << r << "," << c << rc << cc;
          }
        }
      }
    }
  }

  // The layout of a slice as (name, axis, position) texts.
  static std::vector<std::string> layout(TQuorinSlice* s) {
    std::vector<std::string> out;
    for (int i = 0; i < s->Dims()->Count(); ++i) {
      TSliceDim* d = s->Dims()->Items(i);
      out.push_back(d->FieldName() + ":" + std::to_string(int(d->get_axis())) + ":" +
                    std::to_string(d->get_position()));
    }
    return out;
  }

  std::vector<Record> records;
  Db db;
  App app;
  vcl::TMemoryDataSet* ds;
  vcl::TDataSource* source;
  test_support::TempDir dir;
};

TEST_F(Connect, CellsAgainstSqliteThroughFiltersLevelsAndMoves) {
  app.view->set_active(true);
  ASSERT_TRUE(app.cube->Active());
  ASSERT_TRUE(app.slice->get_active());
  check_cells(app, "");
  // Slice and view reported their activation through the cube's busy handler, each start with its stop.
  EXPECT_EQ(app.waits_of(app.slice), (std::vector<std::pair<int, bool>>{{wat_open, true}, {wat_open, false}}));
  const auto view_waits = app.waits_of(app.view);  // the levels it opens to are reported inside
  ASSERT_GE(view_waits.size(), 2u);
  EXPECT_EQ(view_waits.front(), std::make_pair(int(wat_open), true));
  EXPECT_EQ(view_waits.back(), std::make_pair(int(wat_open), false));
  EXPECT_TRUE(balanced(app.waits));

  // Two long region names and a year filtered out at once.
  TDimsFilter* f = app.slice->GetDimensionsFilter();
  f->BeginUpdate();
  f->FilterValue(app.cdim("REGION"), vcl::Variant("northwest"), true);
  f->FilterValue(app.cdim("REGION"), vcl::Variant("south"), true);
  f->FilterValue(app.cdim("YEAR"), vcl::Variant(int32_t(2001)), true);
  f->EndUpdate();
  EXPECT_TRUE(app.slice->HasFilter(app.cdim("REGION")));
  const std::string where = " AND region NOT IN ('northwest','south') AND year <> 2001";
  check_cells(app, where);
  EXPECT_EQ(app.waits_of(app.slice).back(), std::make_pair(int(wat_filtering), false));

  // Products collapsed: the rows show region totals.
  app.waits.clear();
  app.view->squeeze_dim(app.vdim("PRODUCT"), true, false);
  check_cells(app, where);
  ASSERT_FALSE(app.waits_of(app.view).empty());
  EXPECT_EQ(app.waits_of(app.view).front(), std::make_pair(int(wat_view_levels), true));
  EXPECT_TRUE(balanced(app.waits));

  // Region moves to the columns, before the years.
  app.slice->Dims()->Find("REGION", true)->MoveTo(da_horizontal, 0);
  ASSERT_TRUE(app.view->get_active());
  EXPECT_EQ(app.vdim("REGION")->Axis(), da_horizontal);
  check_cells(app, where);

  // The widest value of a plain fact comes from its own column, whatever its registry number.
  for (const char* name : {"AMOUNT", "QTY"}) {
    const auto abs_sum = db.sum_count(std::string("SELECT SUM(ABS(") + name + ")), COUNT(*) FROM r");
    TViewFact* vf = app.view->Facts()->Find(name, true);
    EXPECT_EQ(app.view->WidestFactValue(vf), app.view->FormatValue(vf, -abs_sum.first, psNone)) << name;
  }
}

TEST_F(Connect, MembersOfLongTextsReadAsTheirTexts) {
  app.cube->set_active(true);
  std::vector<std::string> seen;
  app.cdim("REGION")->FetchValues(
      [&](TCubeDim*, const vcl::Variant& v, TFilterState, bool&) { seen.push_back(v.AsString()); });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"central", "east", "north", "northwest", "south", "west"}));
}

TEST_F(Connect, SavedCubeRestoresSliceAndViewIntoFreshComponents) {
  app.view->set_active(true);
  TDimsFilter* f = app.slice->GetDimensionsFilter();
  f->FilterValue(app.cdim("REGION"), vcl::Variant("central"), true);
  app.slice->Dims()->Find("PRODUCT", true)->MoveTo(da_horizontal, 1);
  const std::string where = " AND region <> 'central'";
  check_cells(app, where);
  const std::vector<std::string> saved_layout = layout(app.slice);
  const std::string file = dir.path() + "/sales.cube";
  app.cube->SaveCube(file);

  // A fresh application: the components know nothing but their links; the file brings the rest. As the form
  // ends loading, the view finds a cube over a cube file and starts its load instead of activating itself.
  App fresh;
  fresh.cube->set_data_path(file);
  fresh.view->loaded();
  EXPECT_TRUE(fresh.cube->loading());
  EXPECT_FALSE(fresh.view->get_active());
  fresh.cube->Wait4LoadingCube();
  ASSERT_TRUE(fresh.cube->Active());
  EXPECT_TRUE(fresh.slice->get_active());
  ASSERT_TRUE(fresh.view->get_active());
  EXPECT_EQ(layout(fresh.slice), saved_layout);
  EXPECT_TRUE(fresh.slice->HasFilter(fresh.cdim("REGION")));
  ASSERT_EQ(fresh.view->Facts()->Count(), 2);
  EXPECT_EQ(fresh.view->Facts()->Items(0)->FieldName(), "AMOUNT");
  EXPECT_EQ(fresh.grid_item->read, "grid settings");
  check_cells(fresh, where);
}

TEST_F(Connect, AComponentDestroyedBeforeActivationLeavesTheRestoredItems) {
  app.view->set_active(true);
  const std::string file = dir.path() + "/sales.cube";
  app.cube->SaveCube(file);
  App fresh;
  // The application drops the view between the restore and the activation.
  struct Dropper : vcl::TObject {
    App* app;
    void before_open(vcl::TObject*) {
      delete app->view;
      app->view = nullptr;
    }
  } dropper;
  dropper.app = &fresh;
  fresh.cube->BeforeOpen = vcl::TNotifyEvent(&dropper, &Dropper::before_open);
  fresh.cube->LoadCube(file);
  fresh.cube->Wait4LoadingCube();
  ASSERT_TRUE(fresh.cube->Active());
  EXPECT_TRUE(fresh.slice->get_active());
  EXPECT_EQ(fresh.slice->chain().count(), 0);
}

}  // namespace
