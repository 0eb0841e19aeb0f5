// Exporting a pivot grid: the page is read back with Python's HTML parser (tests/oracles/html_table.py), its
// table rebuilt with its spans, and every heading and value compared with SQLite's aggregate of the same records
// and with the view's own texts, over a table of layouts; the style sheet against the grid's element colours and
// fonts; one exact golden page; the entry points' answers and what they leave on disk.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "components/slice/dims_filter.h"
#include "components/export/export_model.h"
#include "components/grid/grid_pivot.h"
#include "components/export/html_export.h"
#include "components/grid/quorin_grid.h"
#include "support/grid_form.h"
#include "support/oracle.h"
#include "support/temp_dir.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/color.h"
#include "vcl/graphics/text_backend.h"

namespace slice_test {
namespace {

// A grid whose header and footer a test sets.
class BandGrid : public TQuorinGrid {
  VCL_CLASS(BandGrid, TQuorinGrid)
  explicit BandGrid(vcl::TComponent* owner) : TQuorinGrid(owner) {}
  void export_band(bool footer, export_band_t& band) override {
    if (own_bands)
      TQuorinGrid::export_band(footer, band);
    else
      band = footer ? footer_ : header_;
  }
  export_band_t header_, footer_;
  bool own_bands = false;  // the grid's own Header and Footer settings
};

const char* const kDims[] = {"Region", "Product", "Year", "Quarter"};

// Region (3) x Product (2) x Year (2) x Quarter (2), 20 random records: some combinations have none.
VXOLAP::testing::CubeData export_data(uint32_t seed = 11) {
  std::mt19937 rng(seed);
  return VXOLAP::testing::random_cube_data(rng, 20, {3, 2, 2, 2}, 2);
}

struct ExportWorld : GridForm<BandGrid> {
  test_support::TempDir dir{"grid_export"};

  // Dimension i goes to axes[i]; the first `facts` facts are shown.
  ExportWorld(const std::vector<TDimAxis>& axes, int facts, const VXOLAP::testing::CubeData& data = export_data())
      : GridForm({.data = data,
                  .dims = std::vector<std::string>(kDims, kDims + data.counts.size()),
                  .axes = axes,
                  .shown_facts = facts}) {}
  std::string export_file(const std::string& image = "") {
    const std::string path = dir.file("grid.html");
    EXPECT_TRUE(grid->ExportToFile(path, image, oet_HTML));
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

// ---- the page as the parser rebuilt it ----

struct Cell {
  int row, col, colspan, rowspan;
  std::string cls;
  int nested_rows;
  std::string text;
  std::vector<std::pair<std::string, std::string>> nested;  // class, text
};

struct Page {
  std::string meta;
  std::map<std::string, std::map<std::string, std::string>> css;
  std::vector<Cell> cells;
  std::vector<std::pair<int, int>> rows;  // slots covered, holes
  std::vector<std::string> imgs;
  int paragraphs = 0;

  const Cell* at(int r, int c) const {
    for (const Cell& x : cells)
      if (r >= x.row && r < x.row + x.rowspan && c >= x.col && c < x.col + x.colspan) return &x;
    return nullptr;
  }
  int count() const { return static_cast<int>(rows.size()); }
};

std::vector<std::string> split(const std::string& line, size_t fields) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() + 1 < fields) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

Page parse(const std::string& html) {
  const std::string out =
      test_support::run_oracle("python3 '" + std::string(Q_SOURCE_DIR) + "/tests/oracles/html_table.py'", html);
  Page p;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::string kind = line.substr(0, line.find('\t'));
    if (kind == "META") {
      p.meta = split(line, 2)[1];
    } else if (kind == "CSS") {
      auto f = split(line, 4);
      p.css[f[1]][f[2]] = f[3];
    } else if (kind == "CELL") {
      auto f = split(line, 8);
      p.cells.push_back(
          {std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), f[5], std::stoi(f[6]), f[7], {}});
    } else if (kind == "NEST") {
      auto f = split(line, 6);
      p.cells.back().nested.push_back({f[4], f[5]});
    } else if (kind == "ROW") {
      auto f = split(line, 4);
      p.rows.push_back({std::stoi(f[2]), std::stoi(f[3])});
    } else if (kind == "IMG") {
      p.imgs.push_back(split(line, 2)[1]);
    } else if (kind == "P") {
      p.paragraphs = std::stoi(split(line, 2)[1]);
    }
  }
  return p;
}

std::string sql_number(const std::string& text) {
  std::string digits;
  for (char ch : text)
    if (ch != ',' && ch != '%') digits += ch;
  return digits;
}

// Checks a whole exported table: its shape, every heading (used as the SQL condition of its cells), every value
// against SQLite and the view's text, the fact and dimension titles. `top` rows of title and header come first,
// `bottom` rows of footer last.
// Counts the cells without records into `empty`.
void check_table(ExportWorld& w, const Page& p, const std::string& where, int top, int bottom,
                 int* empty_cells = nullptr) {
  TQuorinView* v = w.view;
  const int F = w.grid->fact_entries(), C = v->length(da_horizontal), N = v->length(da_vertical);
  const int R = v->DrillDownLevel(da_vertical), CL = v->DrillDownLevel(da_horizontal);
  const int CW = v->get_width(da_horizontal);
  const int W = C * F + R;
  const TPercentState percent = w.grid->PercentState();
  ASSERT_GT(p.count(), 0);
  for (int r = 0; r < p.count(); ++r) {
    EXPECT_EQ(p.rows[size_t(r)].first, W) << "row " << r << " covers the table's width";
    EXPECT_EQ(p.rows[size_t(r)].second, 0) << "row " << r << " has no holes";
  }
  for (const Cell& c : p.cells) {
    if (c.nested_rows >= 0) {
      EXPECT_EQ(c.nested_rows, 1) << "a nested title table has one row";
    }
  }
  const int first_data = p.count() - bottom - N;
  const bool facts_row = F > 1 || CW == 0;
  EXPECT_EQ(first_data - top, (CL > 0 || CW > 0 ? CL + 1 : 0) + (facts_row ? 1 : 0)) << "heading rows";
  auto dim_col = [&](TDimAxis axis, int level) {
    return " AND d" + std::to_string(v->Dims()->Find(axis, level, true)->cube_dim()->engine_pos) + " = ";
  };
  const std::string totals = w.grid->get_total_string();
  // Titles: the column dimensions in the nested table, the row dimensions left of the last heading row.
  if (CW > 0) {
    const Cell* box = p.at(top, R);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->colspan, C * F);
    ASSERT_EQ(static_cast<int>(box->nested.size()), CL);
    for (int k = 0; k < CL; ++k) {
      EXPECT_EQ(box->nested[size_t(k)].first, "vxqs1");
      EXPECT_EQ(box->nested[size_t(k)].second, v->caption(v->Dims()->Find(da_horizontal, k, true)));
    }
  }
  for (int k = 0; k < R; ++k) {
    const Cell* t = p.at(first_data - 1, k);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, v->caption(v->Dims()->Find(da_vertical, k, true)));
    EXPECT_EQ(t->cls, "vxqs1");
  }
  if (facts_row)
    for (int j = 0; j < C * F; ++j) {
      const Cell* t = p.at(first_data - 1, R + j);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->text, v->caption(w.grid->fact_entry(j % F)));
      EXPECT_EQ(t->cls, "vxqs6");
    }
  // Values.
  VXOLAP::testing::Sql sql(w.cube->cube_data);
  int checked = 0, empty = 0;
  for (int row = 0; row < N; ++row) {
    const int tr = first_data + row;
    std::string rc;
    for (int L = 0; L < R; ++L) {
      const Cell* h = p.at(tr, L);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(h->cls, "vxqs2");
      if ((L > 0 && h == p.at(tr, L - 1)) || h->text == totals) break;
      rc += dim_col(da_vertical, L) + h->text;
    }
    for (int j = 0; j < C * F; ++j) {
      std::string cc;
      for (int L = 0; L < CL; ++L) {
        const Cell* h = p.at(top + 1 + L, R + j);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->cls, "vxqs2");
        if ((L > 0 && h == p.at(top + L, R + j)) || h->text == totals) break;
        cc += dim_col(da_horizontal, L) + h->text;
      }
      const Cell* cell = p.at(tr, R + j);
      ASSERT_NE(cell, nullptr);
      TCellType type;
      const std::string view_text = v->FactStrValue(w.grid->fact_entry(j % F), j / F, row, type, percent);
      EXPECT_EQ(cell->text, view_text) << "row " << row << " column " << j;
      const bool total = type == ct_Total || type == ct_GrandTotal;
      EXPECT_EQ(cell->cls, total ? (j == C * F - 1 ? "vxqs5" : "vxqs4") : "vxqs3");
      const int f = w.grid->fact_entry(j % F)->FieldName() == "Sales" ? 0 : 1;
      const std::string base = "SELECT SUM(f" + std::to_string(f) + "), COUNT(*) FROM r WHERE 1=1" + where;
      const auto got = sql.rows(base + rc + cc);
      SCOPED_TRACE(base + rc + cc);
      if (got[0][1] == 0) {
        EXPECT_EQ(cell->text, v->get_out_string(2)) << "a cell without records";
        ++empty;
        continue;
      }
      double want = got[0][0];
      if (percent != psNone) {
        const double ref = sql.value(base + (percent == psByColumn ? cc : rc));
        if (ref == 0) {
          EXPECT_EQ(cell->text, v->get_out_string(0));
          continue;
        }
        want = want / ref * 100.0;
      }
      EXPECT_NEAR(std::stod(sql_number(cell->text)), want, 0.005 + 1e-9 * std::fabs(want));
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  if (empty_cells) *empty_cells = empty;
}

// ---- layouts ----

constexpr TDimAxis V = da_vertical, H = da_horizontal, O = da_outside;
struct Layout {
  const char* name;
  std::vector<TDimAxis> axes;
  int facts;
  TPercentState percent;
  void (*setup)(ExportWorld&, std::string& where);
  int width;  // C x F + R
  int heading_rows;
};
const Layout kLayouts[] = {
    // Columns: Year 0 (Q0, Q1, total), Year 1 (...), grand total = 7 positions.
    {"two facts", {V, V, H, H}, 2, psNone, nullptr, 7 * 2 + 2, 4},
    {"one fact", {V, V, H, H}, 1, psNone, nullptr, 7 + 2, 3},
    {"collapsed column group, percent by column",
     {V, V, H, H},
     2,
     psByColumn,
     [](ExportWorld& w, std::string&) { w.view->squeeze_axis(da_horizontal, 0, 0, sm_Toggle); },
     5 * 2 + 2,
     4},
    {"collapsed row group, filter, percent by row",
     {V, V, H, H},
     1,
     psByRow,
     [](ExportWorld& w, std::string& where) {
       TDimsFilter* f = w.slice->GetDimensionsFilter();
       f->FilterValue(w.cube->dims->Find("Quarter", true), vcl::Variant(int32_t(1)), true);
       where = " AND d3 <> 1";
       w.view->squeeze_axis(da_vertical, 0, 0, sm_Toggle);
     },
     5 + 2,
     3},
    {"no column dimensions", {V, V, O, O}, 2, psNone, nullptr, 2 + 2, 1},
    {"no column dimensions, one fact", {V, O, O, O}, 1, psNone, nullptr, 1 + 1, 1},
    {"no row dimensions", {O, O, H, H}, 2, psNone, nullptr, 7 * 2, 4},
    {"one column level shown, NaN for empty cells",
     {V, V, H, H},
     1,
     psNone,
     [](ExportWorld& w, std::string&) {
       w.view->set_drilldown_level(1, 1);
       w.view->set_out_string(2, "NaN");
     },
     3 + 2,
     2},
    {"columns only by region", {H, O, O, O}, 2, psByRow, nullptr, 4 * 2, 3},
    // The columns' root collapsed: column dimensions but no level shown, only the grand total.
    {"row root collapsed",
     {V, V, H, H},
     2,
     psNone,
     [](ExportWorld& w, std::string&) { w.view->squeeze_axis(da_vertical, 0, -1, sm_CollapseLevel); },
     7 * 2,
     4},
    {"column root collapsed, one fact",
     {V, V, H, H},
     1,
     psNone,
     [](ExportWorld& w, std::string&) { w.view->squeeze_axis(da_horizontal, 0, -1, sm_CollapseLevel); },
     1 + 2,
     1},
    {"column root collapsed, two facts",
     {V, V, H, H},
     2,
     psNone,
     [](ExportWorld& w, std::string&) { w.view->squeeze_axis(da_horizontal, 0, -1, sm_CollapseLevel); },
     2 + 2,
     2},
};

class GridExportLayout : public ::testing::TestWithParam<size_t> {};

TEST_P(GridExportLayout, AgainstSqlite) {
  const Layout& l = kLayouts[GetParam()];
  SCOPED_TRACE(l.name);
  ExportWorld w(l.axes, l.facts);
  w.activate();
  w.grid->SetPercentState(l.percent);
  std::string where;
  if (l.setup) l.setup(w, where);
  const Page p = parse(w.export_file());
  ASSERT_GT(p.count(), 1);
  EXPECT_EQ(p.rows[0].first, l.width);
  const Cell* title = p.at(0, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->cls, "vxqs7");
  EXPECT_EQ(title->colspan, l.width);
  EXPECT_EQ(p.count() - 1 - w.view->length(da_vertical), l.heading_rows);
  int empty = 0;
  check_table(w, p, where, 1, 0, &empty);
  if (w.view->get_out_string(2) == "NaN") {
    EXPECT_GT(empty, 0) << "the fixture has combinations without records";
  }
  EXPECT_EQ(p.meta, "text/html; charset=utf-8");
  EXPECT_EQ(p.paragraphs, 0) << "no image";
}

INSTANTIATE_TEST_SUITE_P(GridExport, GridExportLayout, ::testing::Range<size_t>(0, std::size(kLayouts)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* c = kLayouts[info.param].name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Random layouts of the four dimensions, with a filter, a collapsed level, a percent mode and the view transposed
// now and then.
TEST(GridExport, RandomLayoutsAgainstSqlite) {
  const TDimAxis axes[] = {da_vertical, da_horizontal, da_outside};
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<TDimAxis> layout;
    for (int i = 0; i < 4; ++i) layout.push_back(axes[rng() % 3]);
    ExportWorld w(layout, 1 + int(rng() % 2), export_data(seed + 40));
    w.view->set_design_flag(2, rng() % 2 == 0);
    w.activate();
    std::string where;
    const int member = int(rng() % 3);
    w.slice->GetDimensionsFilter()->FilterValue(w.cube->dims->Find("Region", true), vcl::Variant(int32_t(member)),
                                                true);
    where = " AND d0 <> " + std::to_string(member);
    for (TDimAxis a : {da_vertical, da_horizontal})
      if (rng() % 2 && w.view->get_width(a) > 1) w.view->squeeze_axis(a, -1, 0, sm_CollapseLevel);
    w.grid->SetPercentState(static_cast<TPercentState>(rng() % 3));
    check_table(w, parse(w.export_file()), where, 1, 0);
  }
}

// The spans of the heading cells, as a reader of the page sees them.
TEST(GridExport, HeadingSpans) {
  const TDimAxis V = da_vertical, H = da_horizontal;
  {
    SCOPED_TRACE("two facts");
    ExportWorld w({V, V, H, H}, 2);
    w.activate();
    const Page p = parse(w.export_file());
    const Cell* corner = p.at(1, 0);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->cls, "-");
    EXPECT_EQ(corner->colspan, 2);
    EXPECT_EQ(corner->rowspan, 3) << "the title row of the dimensions and both level rows";
    const Cell* year0 = p.at(2, 2);
    EXPECT_EQ(year0->text, "0");
    EXPECT_EQ(year0->colspan, 3 * 2) << "two quarters and their total, two facts each";
    const Cell* grand = p.at(2, 2 + 6 * 2);
    EXPECT_EQ(grand->text, "Totals");
    EXPECT_EQ(grand->rowspan, 2);
    EXPECT_EQ(grand->colspan, 2);
    const Cell* year_total = p.at(3, 2 + 4);
    EXPECT_EQ(year_total->text, "Totals");
    EXPECT_EQ(year_total->rowspan, 1);
    // Region 0's cell spans its products and their total.
    const Cell* region0 = p.at(5, 0);
    EXPECT_EQ(region0->text, "0");
    EXPECT_EQ(region0->rowspan, 3);
    const Cell* region_total = p.at(5 + 2, 1);
    EXPECT_EQ(region_total->text, "Totals");
    EXPECT_EQ(region_total->colspan, 1);
    const Cell* grand_row = p.at(p.count() - 1, 0);
    EXPECT_EQ(grand_row->text, "Totals");
    EXPECT_EQ(grand_row->colspan, 2) << "the grand total row covers both heading columns";
  }
  {
    SCOPED_TRACE("collapsed year and region");
    ExportWorld w({V, V, H, H}, 1);
    w.activate();
    w.view->squeeze_axis(da_horizontal, 0, 0, sm_Toggle);
    w.view->squeeze_axis(da_vertical, 0, 0, sm_Toggle);
    const Page p = parse(w.export_file());
    const Cell* year0 = p.at(2, 2);
    EXPECT_EQ(year0->text, "0");
    EXPECT_EQ(year0->rowspan, 2) << "a collapsed group covers both level rows";
    EXPECT_EQ(year0->colspan, 1);
    EXPECT_EQ(p.at(3, 2), year0) << "and no cell of its own in the second";
    EXPECT_EQ(p.at(1, 0)->rowspan, 2) << "the corner covers the dimension titles and the first level row";
    const Cell* region0 = p.at(4, 0);
    EXPECT_EQ(region0->text, "0");
    EXPECT_EQ(region0->colspan, 2);
    EXPECT_EQ(region0->rowspan, 1);
    const Cell* titles = p.at(3, 0);
    EXPECT_EQ(titles->text, "Region") << "the row titles open the last level row";
  }
}

// A grid of one fact, one row and one column dimension of two members each, byte for byte.
// The dimension titles are the captions of the grid's buttons, even where they differ from the view dimensions'.
TEST(GridExport, DimensionTitlesAreTheButtonCaptions) {
  ExportWorld w({da_vertical, da_vertical, da_horizontal, da_horizontal}, 1);
  w.activate();
  for (TDimFilterItem* b : w.grid->dim_headers()) b->SetText("[" + b->view_dim()->FieldName() + "]");
  const Page p = parse(w.export_file());
  std::vector<std::string> titles;
  for (const Cell& c : p.cells) {
    if (c.cls == "vxqs1" && !c.text.empty()) titles.push_back(c.text);  // not the nested table's cell
    for (const auto& n : c.nested)
      if (n.first == "vxqs1") titles.push_back(n.second);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"[Year]", "[Quarter]", "[Region]", "[Product]"}));
}

TEST(GridExport, GoldenPage) {
  VXOLAP::testing::CubeData d;
  d.counts = {2, 2};
  d.keys = {{0, 0, 1, 1}, {0, 1, 0, 1}};
  d.facts = {{1, 2, 3, 4}, {1, 1, 1, 1}};
  ExportWorld w({da_vertical, da_horizontal}, 1, d);
  w.grid->SetTitle("Sales & costs");
  w.activate();
  const std::string doc = w.export_file();
  EXPECT_EQ(doc.substr(0, doc.find("<STYLE")),
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
            "<title></title>\r\n<META content=\"text/html; charset=utf-8\" http-equiv=Content-Type>\r\n");
  auto cell = [](const std::string& cls, const std::string& text) {
    return "\t\t\t<TD class=\"vxqs" + cls + "\" NOWRAP> " + text + " </TD>\r\n";
  };
  auto data_row = [&](const std::string& head, const char* a, const char* b, const char* t, const char* k) {
    return "\t\t<TR>\r\n" + cell("2", head) + cell(k, a) + cell(k, b) + cell("5", t) + "\t\t</TR>\r\n";
  };
  const std::string body =
      "<body class=\"vxqs0\">\r\n"
      "\t<TABLE border=1 CELLPADDING=2 CELLSPACING=0>\r\n"
      "\t\t<TR>\r\n"
      "\t\t\t<TD COLSPAN=4 class=\"vxqs7\" NOWRAP> Sales &amp; costs </TD>\r\n"
      "\t\t</TR>\r\n"
      "\t\t<TR>\r\n"
      "\t\t\t<TD> &nbsp; </TD>\r\n"
      "\t\t\t<TD COLSPAN=3 class=\"vxqs1\" NOWRAP> \r\n"
      "\t\t\t<TABLE border=1 FRAME=\"rhs\" CELLPADDING=0 CELLSPACING=0>\r\n"
      "\t\t\t\t<TR>\r\n"
      "\t\t\t\t\t<TD class=\"vxqs1\" NOWRAP> &nbsp;Product&nbsp; </TD>\r\n"
      "\t\t\t\t</TR>\r\n"
      "\t\t\t</TABLE>\r\n"
      "\t\t\t</TD>\r\n"
      "\t\t</TR>\r\n"
      "\t\t<TR>\r\n" +
      cell("1", "&nbsp;Region&nbsp;") + cell("2", "0") + cell("2", "1") + cell("2", "Totals") + "\t\t</TR>\r\n" +
      data_row("0", "1.00", "2.00", "3.00", "3") + data_row("1", "3.00", "4.00", "7.00", "3") +
      data_row("Totals", "4.00", "6.00", "10.00", "4") +
      "\t</TABLE>\r\n"
      "</body>\r\n"
      "</html>\r\n";
  ASSERT_NE(doc.find("<body"), std::string::npos);
  EXPECT_EQ(doc.substr(doc.find("<body")), body);
}

// Every class of the style sheet against the grid's element colours and fonts.
TEST(GridExport, StylesFollowTheGridElements) {
  ExportWorld w({da_vertical, da_vertical, da_horizontal, da_horizontal}, 2);
  w.activate();
  w.grid->SetElementColor(ge_Total, vcl::clRed);
  w.grid->SetElementColor(ge_Heading, vcl::clYellow);
  w.grid->SetElementColor(ge_DimTitle, 0x00336699);
  w.grid->GetElementFont(ge_Data)->SetSize(12);
  w.grid->GetElementFont(ge_Data)->SetStyle(vcl::TFontStyles{vcl::fsBold});
  w.grid->GetElementFont(ge_GrandTotal)->SetColor(vcl::clGreen);
  w.grid->GetElementFont(ge_Dim)->SetSize(9);
  w.grid->SetTitleAlign(vcl::taCenter);
  // The file exporter in colour.
  f_html_export_t file(w.dir.file("colour.html"), "");
  file.black_on_white = false;
  ASSERT_TRUE(w.grid->ExportCube(&file));
  std::ifstream in(w.dir.file("colour.html"), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const Page p = parse(s.str());
  auto hex = [](vcl::TColor c) {
    const uint32_t rgb = static_cast<uint32_t>(vcl::ColorToRGB(c));
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return std::string(buf);
  };
  struct Want {
    int style;
    grid_element_t color_element, font_element;
    const char* align;
  } wants[] = {{1, ge_DimTitle, ge_DimTitle, "left"},
               {2, ge_Dim, ge_Dim, "left"},
               {3, ge_Data, ge_Data, "right"},
               {4, ge_Total, ge_Total, "right"},
               {5, ge_GrandTotal, ge_GrandTotal, "right"},
               {6, ge_Heading, ge_Dim, "left"},
               {7, ge_Title, ge_Title, "center"}};
  for (const Want& x : wants) {
    SCOPED_TRACE(x.style);
    const auto& c = p.css.at("vxqs" + std::to_string(x.style));
    vcl::TFont* f = w.grid->GetElementFont(x.font_element);
    EXPECT_EQ(c.at("background"), hex(w.grid->GetElementColor(x.color_element)));
    EXPECT_EQ(c.at("color"), hex(f->Color()));
    EXPECT_EQ(c.at("font-size"), std::to_string(2 * f->Size()));
    EXPECT_EQ(c.count("font-weight"), f->Style().Contains(vcl::fsBold) ? 1u : 0u);
    EXPECT_EQ(c.at("text-align"), x.align);
  }
  EXPECT_EQ(p.css.at("vxqs0").at("background"), hex(w.grid->Color()));
  EXPECT_EQ(p.css.at("vxqs0").at("font-size"), std::to_string(2 * w.grid->Font()->Size()));
  // Through ExportToFile: black on white but for the dimension titles.
  const Page bw = parse(w.export_file());
  for (int i = 0; i < 10; ++i) {
    const auto& c = bw.css.at("vxqs" + std::to_string(i));
    EXPECT_EQ(c.at("background"), i == 1 ? hex(0x00336699) : "#FFFFFF") << i;
    EXPECT_EQ(c.at("color"), i == 1 ? hex(w.grid->GetElementFont(ge_DimTitle)->Color()) : "#000000") << i;
  }
}

// An exporter that keeps what the model handed it.
class ExportRecorder : public export_base_t {
 public:
  bool export_data(const exp_data_t& data) override {
    for (int i = 0; i < data.styles.count(); ++i) styles.push_back(data.styles.item(i));
    for (int r = 0; r < data.rows.count(); ++r) {
      exp_row_t& row = data.rows.item(r);
      rows.emplace_back();
      for (int i = 0; i < row.count(); ++i) rows.back().push_back(row.item(i));
    }
    return answer;
  }
  bool answer = true;
  std::vector<style_item_t> styles;
  std::vector<std::vector<cell_desc_t>> rows;
};

TEST(GridExport, TitleHeaderAndFooterRows) {
  ExportWorld w({da_vertical, da_vertical, da_horizontal, da_horizontal}, 2);
  w.activate();
  w.grid->SetTitle("Title");
  w.grid->header_ = {true, "Header <1>\r\nline 2", vcl::clYellow, false};
  w.grid->footer_ = {true, "{\\rtf1\\b Footer\\par}", vcl::clAqua, false};
  const int W = 7 * 2 + 2;
  for (bool above : {false, true}) {
    SCOPED_TRACE(above);
    w.grid->header_.above_title = above;
    ExportRecorder rec;
    rec.answer = false;
    EXPECT_FALSE(w.grid->ExportCube(&rec)) << "the exporter's answer";
    ASSERT_GE(rec.rows.size(), 3u);
    const auto& header = rec.rows[above ? 1 : 0][0];
    const auto& title = rec.rows[above ? 0 : 1][0];
    EXPECT_EQ(header.text, "Header <1>\r\nline 2");
    EXPECT_EQ(header.style, 8);
    EXPECT_EQ(header.colspan, W);
    EXPECT_EQ(title.text, "Title");
    EXPECT_EQ(title.style, 7);
    EXPECT_EQ(title.colspan, W);
    EXPECT_EQ(rec.rows.back().size(), 1u);
    EXPECT_EQ(rec.rows.back()[0].style, 9);
    EXPECT_EQ(rec.rows.back()[0].colspan, W);
    ASSERT_EQ(rec.styles.size(), 10u);
    EXPECT_EQ(rec.styles[8].name, "header");
    EXPECT_EQ(rec.styles[8].color, vcl::clYellow);
    EXPECT_EQ(rec.styles[8].font_name, "Arial");
    EXPECT_EQ(rec.styles[8].font_size, 10);
    EXPECT_EQ(rec.styles[9].color, vcl::clAqua);
  }
  const Page p = parse(w.export_file());
  EXPECT_EQ(p.at(0, 0)->cls, "vxqs7");
  EXPECT_EQ(p.at(1, 0)->cls, "vxqs8");
  EXPECT_EQ(p.at(1, 0)->text, "Header <1>line 2") << "plain text: escaped, its line break a <BR>";
  EXPECT_EQ(p.at(p.count() - 1, 0)->text, "Footer");
  check_table(w, p, "", 2, 1);
  // Without the title and bands, styles 7 to 9 keep their defaults and no name.
  w.grid->SetAllow(ga_title, false);
  w.grid->header_.exported = w.grid->footer_.exported = false;
  ExportRecorder rec;
  ASSERT_TRUE(w.grid->ExportCube(&rec));
  for (int i = 7; i < 10; ++i) {
    EXPECT_EQ(rec.styles[size_t(i)].name, "") << i;
    EXPECT_EQ(rec.styles[size_t(i)].color, vcl::clWindow) << i;
  }
  EXPECT_EQ(rec.rows[0][0].style, -1) << "the corner cell comes first";
}

// The grid's own header and footer settings decide the bands: UseOnExport, and a text or an explicit height.
TEST(GridExport, HeaderAndFooterSettings) {
  ExportWorld w({da_vertical, da_vertical, da_horizontal, da_horizontal}, 2);
  w.activate();
  w.grid->own_bands = true;
  THeaderSettings* h = w.grid->Header();
  TFooterSettings* f = w.grid->Footer();
  h->Text()->Add("Sales report");
  h->Text()->Add("2026 <all>");
  h->SetVisible(true);
  f->Text()->Add("{\\rtf1\\b Footer\\par}");
  f->SetBkColor(vcl::clAqua);
  h->SetUseOnExport(false);
  f->SetUseOnExport(false);
  {
    ExportRecorder rec;
    ASSERT_TRUE(w.grid->ExportCube(&rec));
    EXPECT_EQ(rec.styles[8].name, "") << "not for the export: UseOnExport is off";
    EXPECT_EQ(rec.styles[9].name, "");
  }
  h->SetUseOnExport(true);
  f->SetUseOnExport(true);
  w.grid->SetTitle("Title");
  for (bool above : {false, true}) {
    SCOPED_TRACE(above);
    h->setAboveTitle(above);
    ExportRecorder rec;
    ASSERT_TRUE(w.grid->ExportCube(&rec));
    ASSERT_GE(rec.rows.size(), 3u);
    EXPECT_EQ(rec.rows[above ? 1 : 0][0].text, "Sales report\r\n2026 <all>") << "lines joined with CR LF";
    EXPECT_EQ(rec.rows[above ? 1 : 0][0].style, 8);
    EXPECT_EQ(rec.rows[above ? 0 : 1][0].text, "Title");
    EXPECT_EQ(rec.rows.back()[0].style, 9);
    EXPECT_EQ(rec.styles[8].color, h->BkColor()) << "the title's colour through ParentColor";
    EXPECT_EQ(rec.styles[9].color, vcl::clAqua);
  }
  h->setAboveTitle(false);
  const Page p = parse(w.export_file());
  EXPECT_EQ(p.at(0, 0)->cls, "vxqs8");
  EXPECT_EQ(p.at(0, 0)->text, "Sales report2026 <all>");
  EXPECT_EQ(p.at(1, 0)->cls, "vxqs7");
  EXPECT_EQ(p.at(p.count() - 1, 0)->cls, "vxqs9");
  EXPECT_EQ(p.at(p.count() - 1, 0)->text, "Footer");
  // An empty text is exported only with an explicit height.
  f->Text()->Clear();
  {
    ExportRecorder rec;
    ASSERT_TRUE(w.grid->ExportCube(&rec));
    EXPECT_NE(rec.rows.back()[0].style, 9);
  }
  f->SetHeight(12);
  {
    ExportRecorder rec;
    ASSERT_TRUE(w.grid->ExportCube(&rec));
    EXPECT_EQ(rec.rows.back()[0].style, 9);
    EXPECT_EQ(rec.rows.back()[0].text, "");
  }
}

TEST(GridExport, EntryPoints) {
  ExportWorld w({da_vertical, da_vertical, da_horizontal, da_horizontal}, 2);
  const std::string path = w.dir.file("grid.html");
  EXPECT_FALSE(w.grid->ExportCube(nullptr));
  // An inactive grid raises before anything is written.
  try {
    w.grid->ExportToFile(path, "", oet_HTML);
    ADD_FAILURE() << "no exception";
  } catch (const OLAPException& e) {
    EXPECT_EQ(e.Message(), "Cannot perform operation on inactive view.");
  }
  EXPECT_TRUE(w.dir.entries().empty());
  w.activate();
  EXPECT_FALSE(w.grid->ExportToFile(path, "", static_cast<TOlapExportType>(1)));
  EXPECT_TRUE(w.dir.entries().empty()) << "another type writes nothing";
  // A footer whose rich text is broken: the error reaches the caller and no file is created.
  w.grid->footer_ = {true, "{\\rtf1 }}", vcl::clWindow, false};
  try {
    w.grid->ExportToFile(path, "", oet_HTML);
    ADD_FAILURE() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Error processing rtf: StackUnderflow");
  }
  EXPECT_TRUE(w.dir.entries().empty());
  w.grid->footer_.exported = false;
  const Page p = parse(w.export_file("chart.jpg"));
  EXPECT_EQ(p.paragraphs, 2);
  ASSERT_EQ(p.imgs.size(), 1u);
  EXPECT_EQ(p.imgs[0], "chart.jpg");
}

}  // namespace
}  // namespace slice_test
