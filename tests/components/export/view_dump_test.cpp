// The text dump of a view: parsed back by its fixed widths and checked against SQLite's GROUP BY over the row and
// column prefixes that each heading names, with filters, collapsed levels, empty cells and two facts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "components/cube/quorin_cube.h"
#include "components/slice/dims_filter.h"
#include "components/view/quorin_view.h"
#include "components/export/view_dump.h"
#include "olap/query/view.h"
#include "support/slice_fixture.h"
#include "support/temp_dir.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/rtl/exceptions.h"

namespace slice_test {
namespace {

struct DumpWorld : SliceWorld {
  std::unique_ptr<TQuorinViewSettings> settings;
  TQuorinView* view;
  // rows and columns: dimension names in axis order.
  DumpWorld(VXOLAP::testing::CubeData data, const std::vector<const char*>& rows,
            const std::vector<const char*>& columns)
      : SliceWorld(std::move(data)) {
    for (const char* n : rows) slice->Dims()->Add(n, da_vertical, 0xFFFF);
    for (const char* n : columns) slice->Dims()->Add(n, da_horizontal, 0xFFFF);
    settings = std::make_unique<TQuorinViewSettings>(&root);
    view = settings->view();
    view->set_slice(slice);
    view->Facts()->Add("Sales");
    view->Facts()->Add("Qty");
    view->set_drilldown_level(0, -1);
  }
  std::string dump() {
    std::ostringstream os;
    dump_view_text(os, *view->view(true));
    return os.str();
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// Cube dimension numbers of the fixture: Region d0, Year d1, Product d2.
int dim_column(const char* name) {
  return std::string(name) == "Region" ? 0 : std::string(name) == "Year" ? 1 : 2;
}

// Parses the dump and checks every heading and cell. `where` filters the records as the view's filter does.
// Returns the number of cells without records.
int check_dump(const std::string& text, const std::vector<const char*>& rows, const std::vector<const char*>& columns,
               const VXOLAP::testing::CubeData& data, const std::string& where) {
  const int nr = static_cast<int>(rows.size()), nc = static_cast<int>(columns.size()), nf = 2;
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_GE(lines.size(), size_t(3 + nc));
  if (lines.size() < size_t(3 + nc)) return 0;
  EXPECT_EQ(lines[0].rfind("<View: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], " Cardinality: " + std::to_string(nr + nc));
  EXPECT_EQ(lines[2], "");
  // Column headings: one line per column dimension, each column nf * 16 wide after the row-heading indent.
  const size_t indent = std::max(14 * nr, 1);
  std::vector<std::vector<std::string>> column_values;  // [column][dimension], "" where the column has none
  for (int i = 0; i < nc; ++i) {
    const std::string& line = lines[3 + i];
    EXPECT_EQ((line.size() - indent) % (16 * nf), 0u) << line;
    if ((line.size() - indent) % (16 * nf) != 0) return 0;
    EXPECT_EQ(line.substr(0, indent), std::string(indent, ' '));
    const size_t count = (line.size() - indent) / (16 * nf);
    column_values.resize(count, std::vector<std::string>(nc));
    for (size_t c = 0; c < count; ++c) {
      const std::string v = trim(line.substr(indent + c * 16 * nf, 16 * nf));
      // A total column keeps its stars on every deeper line.
      if (i > 0 && column_values[c][i - 1].empty()) {
        EXPECT_EQ(v, "********");
      }
      column_values[c][i] = v == "********" ? "" : v;
    }
  }
  if (nc == 0) column_values.assign(1, {});
  // SQLite's aggregate per prefix of the row and column dimensions.
  VXOLAP::testing::Sql sql(data);
  std::map<std::string, std::vector<double>> want;  // "key" -> sums of both facts
  for (int pr = 0; pr <= nr; ++pr) {
    for (int pc = 0; pc <= nc; ++pc) {
      std::string cols;
      for (int i = 0; i < pr; ++i) cols += "d" + std::to_string(dim_column(rows[i])) + ",";
      for (int i = 0; i < pc; ++i) cols += "d" + std::to_string(dim_column(columns[i])) + ",";
      std::string q = "SELECT " + cols + "SUM(f0), SUM(f1) FROM r WHERE 1=1" + where;
      if (!cols.empty()) q += " GROUP BY " + cols.substr(0, cols.size() - 1);
      for (const auto& r : sql.rows(q)) {
        std::string key = std::to_string(pr) + "/" + std::to_string(pc);
        for (int k = 0; k < pr + pc; ++k) key += ":" + std::to_string(static_cast<int>(r[k]));
        want[key] = {r[pr + pc], r[pr + pc + 1]};
      }
    }
  }
  // Rows: nr heading fields of 14, then the cells.
  int empty_cells = 0, checked = 0;
  for (size_t l = 3 + nc; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    EXPECT_EQ(line.size(), 14 * nr + column_values.size() * 16 * nf) << line;
    if (line.size() != 14 * nr + column_values.size() * 16 * nf) return 0;
    std::vector<std::string> rv;
    for (int i = 0; i < nr; ++i) {
      const std::string field = line.substr(14 * i, 14);
      if (trim(field) == "****") {
        rv.push_back("");
      } else {
        EXPECT_EQ(field.back(), '#') << field;
        rv.push_back(trim(field.substr(0, 13)));
      }
      if (i > 0 && rv[i - 1].empty()) {
        EXPECT_EQ(rv[i], "") << line;
      }
    }
    int pr = 0;
    while (pr < nr && !rv[pr].empty()) ++pr;
    for (size_t c = 0; c < column_values.size(); ++c) {
      int pc = 0;
      while (pc < nc && !column_values[c][pc].empty()) ++pc;
      std::string key = std::to_string(pr) + "/" + std::to_string(pc);
      for (int k = 0; k < pr; ++k) key += ":" + rv[k];
      for (int k = 0; k < pc; ++k) key += ":" + column_values[c][k];
      const std::string cell = line.substr(14 * nr + c * 16 * nf, 16 * nf);
      auto it = want.find(key);
      if (it == want.end()) {
        EXPECT_EQ(trim(cell), "...") << key;
        ++empty_cells;
        continue;
      }
      for (int f = 0; f < nf; ++f) {
        const std::string t = trim(cell.substr(16 * f, 16));
        const size_t stars = t.find_first_not_of('*');
        EXPECT_EQ(stars, size_t(nr + nc - pr - pc)) << key << " " << t;
        const double got = std::stod(t.substr(stars));
        EXPECT_NEAR(got, it->second[f], 1e-6 * (1 + std::fabs(it->second[f]))) << key << " fact " << f;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
  return empty_cells;
}

TEST(ViewDump, AgainstSqliteWithFiltersAndCollapsedLevels) {
  struct Layout {
    std::vector<const char*> rows, columns;
  };
  const std::vector<Layout> layouts = {
      {{"Region", "Product"}, {"Year"}},
      {{"Year"}, {"Region", "Product"}},
      {{"Product"}, {}},
      {{"Region", "Year", "Product"}, {}},
  };
  int empty_cells = 0;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    for (const Layout& layout : layouts) {
      std::mt19937 rng(seed);
      // Few records: many combinations have none and print "...".
      DumpWorld w(small_cube_data(seed, 60), layout.rows, layout.columns);
      w.view->set_active(true);
      ASSERT_TRUE(w.view->get_active());
      std::string where;
      TDimsFilter* f = w.slice->GetDimensionsFilter();
      f->BeginUpdate();
      for (int m = 0; m < 10; ++m) {
        if (rng() % 3 == 0) {
          f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(m)), true);
          where += " AND d0 <> " + std::to_string(m);
        }
      }
      f->EndUpdate();
      if (rng() % 2 && w.view->get_width(da_vertical) > 1) w.view->squeeze_axis(da_vertical, -1, 0, sm_CollapseLevel);
      SCOPED_TRACE("seed " + std::to_string(seed) + " rows " + std::to_string(layout.rows.size()));
      empty_cells += check_dump(w.dump(), layout.rows, layout.columns, w.cube->cube_data, where);
    }
  }
  EXPECT_GT(empty_cells, 0);
}

TEST(ViewDump, ShapeOfASmallView) {
  // Two regions, two years, one record each but (1, 1): an empty cell, totals and the grand total.
  VXOLAP::testing::CubeData data;
  data.counts = {2, 2, 1};
  data.keys = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}};
  data.facts = {{1.5, 2, 4}, {1, 1, 1}};
  DumpWorld w(data, {"Region"}, {"Year"});
  w.view->set_active(true);
  const std::string want =
      "<View: 3x3 VDims=1 HDims=1>\n"
      " Cardinality: 2\n"
      "\n"
      "              "
      "                               0                               1                        ********\n"
      "            0#        1.500000        1.000000        2.000000        1.000000       *3.500000       *2.000000\n"
      "            1#        4.000000        1.000000                             ...       *4.000000       *1.000000\n"
      "          ****       *5.500000       *2.000000       *2.000000       *1.000000      **7.500000      "
      "**3.000000\n";
  EXPECT_EQ(w.dump(), want);
}

TEST(ViewDump, InfiniteValues) {
  VXOLAP::testing::CubeData data;
  data.counts = {1, 1, 1};
  data.keys = {{0}, {0}, {0}};
  data.facts = {{INFINITY}, {-INFINITY}};
  DumpWorld w(data, {"Region"}, {});
  w.view->set_active(true);
  const std::vector<std::string> lines = lines_of(w.dump());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "            0#             INF             INF");
  EXPECT_EQ(lines[4], "          ****            *INF            *INF");
}

// A failed dump leaves the file as it was: an inactive view, a file that cannot be created. No temporary file
// stays behind either way.
TEST(ViewDump, FileErrors) {
  test_support::TempDir dir;
  DumpWorld w(small_cube_data(), {"Region"}, {"Year"});
  const std::string path = dir.file("_view_out.lst");
  {
    std::ofstream old(path);
    old << "old content";
  }
  auto content = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  expect_res_error([&] { print_view_data(w.view, path); }, 112);
  EXPECT_EQ(content(), "old content");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"_view_out.lst"});
  // A file that cannot be created is an error, not a silent skip.
  w.view->set_active(true);
  try {
    print_view_data(w.view, dir.file("missing/_view_out.lst"));
    ADD_FAILURE() << "no error";
  } catch (const vcl::EFCreateError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot create file " + dir.file("missing/_view_out.lst"), 0), 0u) << e.Message();
  }
  // An active view writes the same text as the stream dump, in place of the old file.
  print_view_data(w.view, path);
  EXPECT_EQ(content(), w.dump());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"_view_out.lst"});
}

// A shown fact that reads a hidden one: the hidden one is in use and printed too, in fact-number order.
TEST(ViewDump, ShownFactsDependingOnHiddenOnes) {
  struct Case {
    const char* what;
    std::function<void(TCubeFacts*)> add;  // adds the shown fact "X" after S = SUM(V)
    const char* rows[3];                   // the cells of S and X on each row
  };
  const Case cases[] = {
      {"an average over S",
       [](TCubeFacts* f) { f->Add("X", "S", fam_AVG); },
       {"       30.000000       15.000000", "        5.000000        5.000000", "      *35.000000      *11.666667"}},
      {"a formula over S",
       [](TCubeFacts* f) { f->AddFormula("X", "S * 2"); },
       {"       30.000000       60.000000", "        5.000000       10.000000", "      *35.000000      *70.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::TComponent form(nullptr);
    auto* ds = new vcl::TMemoryDataSet(&form);
    ds->FieldDefs()->Add("K", vcl::ftInteger);
    ds->FieldDefs()->Add("V", vcl::ftFloat);
    ds->CreateDataSet();
    for (auto [k, v] : {std::pair{1, 10.0}, {1, 20.0}, {2, 5.0}}) ds->AppendRecord({int64_t{k}, v});
    auto* source = new vcl::TDataSource(&form);
    source->SetDataSet(ds);
    auto* cube = new TQuorinCube(&form);
    cube->Dims()->Add("K", oft_None);
    cube->Facts()->Add("S", "V", fa_SUM);
    c.add(cube->Facts());
    cube->set_data_source(source);
    auto* slice = new TQuorinSlice(&form);
    slice->set_cube(cube);
    slice->Dims()->Add("K", da_vertical, 0xFFFF);
    TQuorinViewSettings settings(&form);
    TQuorinView* view = settings.view();
    view->set_slice(slice);
    view->Facts()->Add("X");
    view->set_active(true);
    ASSERT_TRUE(view->get_active());
    std::ostringstream os;
    dump_view_text(os, *view->view(true));
    const std::vector<std::string> lines = lines_of(os.str());
    ASSERT_EQ(lines.size(), 6u) << os.str();
    EXPECT_EQ(lines[1], " Cardinality: 1");
    EXPECT_EQ(lines[3], std::string("            1#") + c.rows[0]);
    EXPECT_EQ(lines[4], std::string("            2#") + c.rows[1]);
    EXPECT_EQ(lines[5], std::string("          ****") + c.rows[2]);
    test_support::TempDir dir;
    print_view_data(view, dir.file("_view_out.lst"));
    std::ifstream in(dir.file("_view_out.lst"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), os.str());
    view->set_active(false);
  }
}

}  // namespace
}  // namespace slice_test
