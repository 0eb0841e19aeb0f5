// The demo's main form as a user drives it: opening each table (the rank-fact rule, the slice layout, the grid
// title, the status texts), the grid's numbers against SQLite over the same generated rows, the grid, chart and
// view commands from the tool bars, the menu bar and the pop-up menus, and opening cube files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "demo_fixture.h"
#include "vcl/classes/application.h"
#include "components/grid/grid_pivot.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/rtl/strings.h"

namespace demo_test {
namespace {

using namespace Quorincube;

std::vector<std::string> fact_names(TCubeFacts* facts) {
  std::vector<std::string> out;
  for (int i = 0; i < facts->Count(); ++i) out.push_back(facts->Items(i)->FieldName());
  return out;
}

struct TableCase {
  const char* table;
  std::vector<std::string> facts;  // in order, the rank fact last when there is one
  const char* rank_source;         // "" when there is no rank fact
  const char* row_dim;             // a dimension the default placement puts on the rows
};

TEST(OpenTable, EachTableGetsItsFactsRankRuleAndTheFixedLayout) {
  const TableCase cases[] = {
      {"Sales.dbf", {"AMOUNT", "NUMBER", "Rank"}, "AMOUNT", "PRODUCT"},
      {"Marketing.dbf", {"AMOUNT", "Rank"}, "AMOUNT", "CHANNEL"},
      {"Budget.dbf", {"NUMBER", "Rank"}, "NUMBER", "PRODUCT"},
      {"Balance.dbf", {"SALDO"}, "", "ACCOUNT"},
  };
  DemoWorld w;
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.table);
    w->OpenTable(c.table);
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_EQ(fact_names(w->QuorinCube1->Facts()), c.facts);
    if (*c.rank_source) {
      TCubeFact* rank = w->QuorinCube1->Facts()->Find("Rank", true);
      EXPECT_EQ(rank->SrcName(), c.rank_source);
      EXPECT_EQ(rank->Modifier(), fam_RANKUP);
    }
    for (const char* gone : {"TENDAYS_DATE", "WEEKOFYEAR_DATE", "DAYOFWEEK_DATE", "DAYOFMONTH_DATE"})
      EXPECT_EQ(w->QuorinCube1->Dims()->Find(gone, false), nullptr) << gone;
    const struct {
      const char* name;
      const char* caption;
      TDimAxis axis;
    } layout[] = {{"YEAR_DATE", "Year", da_horizontal},
                  {"QUARTER_DATE", "Quarter", da_horizontal},
                  {"MONTH_DATE", "Month", da_horizontal},
                  {"DATE", "Date", da_invisible},
                  {"REGION", "", da_outside},
                  {"COUNTRY", "", da_outside},
                  {"DEPART", "DEPARTMENT", da_outside},
                  {c.row_dim, nullptr, da_vertical}};
    for (const auto& l : layout) {
      TSliceDim* d = w->QuorinSlice1->Dims()->Find(l.name, false);
      ASSERT_NE(d, nullptr) << l.name;
      EXPECT_EQ(d->get_axis(), l.axis) << l.name;
      if (l.caption) {
        EXPECT_EQ(d->Caption(), l.caption) << l.name;
      }
    }
    EXPECT_TRUE(w->QuorinGrid1->view()->get_active());
    EXPECT_EQ(w->QuorinGrid1->Title(), std::string(c.table).substr(0, std::string(c.table).size() - 4));
    EXPECT_EQ(w->QuorinGrid1->TitleAlign(), vcl::taCenter);
    EXPECT_EQ(w->QuorinGrid1->GetElementColor(ge_Title), vcl::clInfoBk);
    EXPECT_EQ(w->QuorinGrid1->GetElementFont(ge_Title)->Size(), 14);
    EXPECT_EQ(w->QuorinGrid1->GetElementFont(ge_Title)->Color(), vcl::clRed);
    EXPECT_EQ(w.status().find(std::string("Table ") + c.table + " loaded. Time 00:00:"), 0u) << w.status();
    EXPECT_TRUE(w->MainPanel->Visible());
    EXPECT_TRUE(w->CloseToolBar->Visible());
    EXPECT_FALSE(w->Image1->Visible());
    EXPECT_TRUE(w->Grid.Checked() && w->Chart.Checked());
    EXPECT_EQ(w->ActiveChart(), w->QuorinChart1);
    // Both charts show the grid's first fact; the pie has no depth series.
    EXPECT_EQ(w->QuorinChart1->get_s_fact(), c.facts[0]);
    EXPECT_EQ(w->QuorinChart2->get_axis(2), ca_none);
    EXPECT_TRUE(w->QuorinChart1->get_active());
  }
  // The last table's items replaced every earlier one's.
  EXPECT_EQ(w->QuorinCube1->Dims()->Find("PRODUCT", false), nullptr);
  EXPECT_EQ(w->QuorinSlice1->Dims()->Find("CHANNEL", false), nullptr);
}

TEST(OpenTable, AMissingTableSaysSoAndChangesNothing) {
  DemoWorld w;
  w->OpenTable("Nowhere.dbf");
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].Text, "File " + shared_data_folder() + "/Nowhere.dbf not found!");
  EXPECT_FALSE(w->MainPanel->Visible());
  EXPECT_TRUE(w->Image1->Visible());
  EXPECT_FALSE(w->QuorinCube1->Active());
}

TEST(OpenTable, TheQueryGetsTheConnectionStringOfTheDataFolder) {
  DemoWorld w;
  w->OpenTable("Budget.dbf");
  const std::string d = shared_data_folder();
  EXPECT_EQ(w->ADOQuery->ConnectionString(),
            "Provider=MSDASQL.1;Persist Security Info=False; Extended Properties=\"DBQ=" + d + ";DefaultDir=" + d +
                ";FILEDSN=" + d + "/QuorinCubeDbfData.dsn;\"");
  EXPECT_EQ(vcl::Trim(w->ADOQuery->SQL()->Text()), "select * from Budget.dbf");
}

// The year totals of the collapsed grid against SQLite over the rows the generator wrote.
TEST(OpenTable, CollapsedGridTotalsMatchSQLiteOverTheSameRows) {
  auto expected = sqlite_sales_by_year();
  ASSERT_EQ(expected.size(), 4u);

  DemoWorld w;
  w->OpenTable("Sales.dbf");
  press(w->tbCollapse);
  TQuorinView* v = w->QuorinGrid1->view();
  TViewDim* year = v->Dims()->Find(da_horizontal, 0, true);
  TViewFact* amount = v->Facts()->Find("AMOUNT", true);
  TViewFact* number = v->Facts()->Find("NUMBER", true);
  const int total_row = v->length(da_vertical) - 1;
  ASSERT_EQ(v->length(da_horizontal), 5) << "four years and their total";
  for (int c = 0; c < 4; ++c) {
    TCellType type;
    const std::string y = v->DimStrValue(year, c, type);
    ASSERT_TRUE(expected.count(y)) << y;
    EXPECT_NEAR(v->FactValue(amount, c, total_row, type, psNone), expected[y].first, 0.005) << y;
    EXPECT_EQ(v->FactValue(number, c, total_row, type, psNone), expected[y].second) << y;
  }
}

struct OpenWorld : DemoWorld {
  OpenWorld() { form->OpenTable("Sales.dbf"); }
};

TEST(GridCommands, SwapInvertsTheAxesOfTheGridAndTheActiveChart) {
  OpenWorld w;
  ui::input_driver::Click(w->QuorinChart2);
  ASSERT_EQ(w->ActiveChart(), w->QuorinChart2);
  press(w->tbSwap);
  EXPECT_TRUE(w->QuorinGrid1->view()->get_design_flag(2));
  EXPECT_TRUE(w->QuorinChart2->builder()->view()->get_design_flag(2));
  EXPECT_FALSE(w->QuorinChart1->builder()->view()->get_design_flag(2));
  // Again from the grid's own pop-up menu.
  choose_from_popup("&Swap axes", [&] { ui::input_driver::RightClick(w->QuorinGrid1->data_grid()); });
  EXPECT_FALSE(w->QuorinGrid1->view()->get_design_flag(2));
  EXPECT_FALSE(w->QuorinChart2->builder()->view()->get_design_flag(2));
}

TEST(GridCommands, PercentTogglesAreExclusiveAndReturnToNone) {
  OpenWorld w;
  press(w->tbRowsPercent);
  EXPECT_EQ(w->QuorinGrid1->PercentState(), psByColumn);
  EXPECT_TRUE(w->tbRowsPercent->Down());
  press(w->tbColsPercent);
  EXPECT_EQ(w->QuorinGrid1->PercentState(), psByRow);
  EXPECT_TRUE(w->PercentsByColumns.Checked());
  EXPECT_FALSE(w->PercentsByRows.Checked());
  EXPECT_TRUE(w->tbColsPercent->Down());
  EXPECT_FALSE(w->tbRowsPercent->Down());
  press(w->tbColsPercent);
  EXPECT_EQ(w->QuorinGrid1->PercentState(), psNone);
  EXPECT_FALSE(w->PercentsByColumns.Checked());
  EXPECT_FALSE(w->tbColsPercent->Down());
}

// Each percent button's hint names the total its values are shares of: with the button down, the cells of that
// total (the grand-total row for a column's share, the grand-total column for a row's) all show 100.
TEST(GridCommands, PercentHintsNameTheTotalThatShowsAHundred) {
  OpenWorld w;
  TQuorinView* v = w->QuorinGrid1->view();
  TViewFact* fact = w->QuorinGrid1->fact_entry(0);
  const int rows = v->length(da_vertical), cols = v->length(da_horizontal);
  ASSERT_GT(rows, 2);
  ASSERT_GT(cols, 2);
  TCellType t;
  v->DimStrValue(v->Dims()->Find(da_vertical, 0, true), rows - 1, t);
  ASSERT_EQ(t, ct_GrandTotal) << "the last row is the grand total";
  v->DimStrValue(v->Dims()->Find(da_horizontal, 0, true), cols - 1, t);
  ASSERT_EQ(t, ct_GrandTotal) << "the last column is the grand total";
  const std::pair<vcl::TToolButton*, vcl::TAction*> buttons[] = {{w->tbRowsPercent, &w->PercentsByRows},
                                                                 {w->tbColsPercent, &w->PercentsByColumns}};
  for (const auto& [b, action] : buttons) {
    press(b);
    const TPercentState ps = w->QuorinGrid1->PercentState();
    auto all_hundred = [&](bool along_row) {
      for (int i = 0; i < (along_row ? cols : rows); ++i) {
        const double x = along_row ? v->FactValue(fact, i, rows - 1, t, ps) : v->FactValue(fact, cols - 1, i, t, ps);
        if (std::abs(x - 100) > 1e-9) return false;
      }
      return true;
    };
    const bool of_column = all_hundred(true), of_row = all_hundred(false);
    ASSERT_NE(of_column, of_row) << b->Name();
    const std::string hint = action->Hint();
    EXPECT_NE(hint.find(of_column ? "of its column total" : "of its row total"), std::string::npos)
        << b->Name() << ": " << hint;
  }
}

TEST(GridCommands, SuppressZerosSetsTheEmptyFlagsOfGridAndActiveChart) {
  OpenWorld w;
  press(w->tbZero);
  for (TQuorinView* v : {w->QuorinGrid1->view(), w->QuorinChart1->builder()->view()}) {
    EXPECT_TRUE(v->get_design_flag(0));
    EXPECT_TRUE(v->get_design_flag(1));
  }
  EXPECT_FALSE(w->QuorinChart2->builder()->view()->get_design_flag(0));
}

TEST(GridCommands, SortingByTheCurrentFactAndClickingAgainCancels) {
  OpenWorld w;
  press(w->tbCollapse);
  TQuorinView* v = w->QuorinGrid1->view();
  TViewFact* amount = v->Facts()->Find("AMOUNT", true);
  TViewDim* product = v->Dims()->Find(da_vertical, 0, true);
  auto first_rows = [&] {
    std::vector<std::string> out;
    TCellType t;
    for (int r = 0; r < 3; ++r) out.push_back(v->DimStrValue(product, r, t));
    return out;
  };
  const std::vector<std::string> unsorted = first_rows();
  // The user clicks the first year's number, then its amount; sorting orders the products by the amount.
  TCellType t;
  w.click_cell(1, 2);
  w.click_cell(0, 0);
  EXPECT_EQ(w->QuorinGrid1->Fact(-1), amount);
  press(w->tbSortRows);
  EXPECT_TRUE(w->SortRowsByFact.Checked());
  EXPECT_TRUE(w->tbSortRows->Down());
  double last = -INFINITY;
  for (int r = 0; r + 1 < v->length(da_vertical); ++r) {
    double value = v->FactValue(amount, 0, r, t, psNone);
    if (std::isnan(value)) continue;
    EXPECT_GE(value, last) << "row " << r;
    last = value;
  }
  EXPECT_NE(first_rows(), unsorted);
  press(w->tbSortRows);
  EXPECT_FALSE(w->SortRowsByFact.Checked());
  EXPECT_FALSE(w->tbSortRows->Down());
  EXPECT_EQ(first_rows(), unsorted);
}

TEST(GridCommands, ScaleChangesOnlyTheCurrentFact) {
  OpenWorld w;
  TQuorinView* v = w->QuorinGrid1->view();
  TViewFact* amount = v->Facts()->Find("AMOUNT", true);
  w.click_cell(0, 0);
  choose_from_drop_down(w->tbScale, "Scale 1:1000");
  EXPECT_EQ(amount->Scale(), 0.001);
  EXPECT_EQ(v->Facts()->Find("NUMBER", true)->Scale(), 1.0);
  // A click on the button itself shows the menu too.
  choose_from_popup("Scale 1:1", [&] { ui::input_driver::Click(w->tbScale, vcl::TPoint{4, 4}); });
  EXPECT_EQ(amount->Scale(), 1.0);
}

TEST(GridCommands, MainAxisButtonsFollowTheSlice) {
  OpenWorld w;
  press(w->tbHorizontalMA);
  EXPECT_EQ(w->QuorinSlice1->MainAxis(), ma_horizontal);
  EXPECT_TRUE(w->tbHorizontalMA->Down());
  EXPECT_FALSE(w->tbVerticalMA->Down());
  press(w->tbVerticalMA);
  EXPECT_EQ(w->QuorinSlice1->MainAxis(), ma_vertical);
  EXPECT_TRUE(w->tbVerticalMA->Down());
  EXPECT_FALSE(w->tbHorizontalMA->Down());
}

TEST(ViewCommands, ChartOffUnchecksExportWithChartAndGridOffShowsTheChartAlone) {
  OpenWorld w;
  EXPECT_TRUE(w->ExportWithChart.Checked());
  EXPECT_TRUE(w->tbWithChart->Down());
  press(w->tbChart);
  EXPECT_FALSE(w->Chart.Checked());
  EXPECT_FALSE(w->ChartPanel->Visible());
  EXPECT_FALSE(w->QuorinChart1->get_active());
  EXPECT_FALSE(w->ExportWithChart.Checked());
  EXPECT_FALSE(w->tbWithChart->Down());
  EXPECT_FALSE(w->Legend.Enabled()) << "chart actions follow Chart";
  EXPECT_FALSE(w->tbLegend->Enabled());
  press(w->tbChart);
  press(w->tbGrid);
  EXPECT_FALSE(w->QuorinScrollBox1->Visible());
  EXPECT_EQ(w->ChartPanel->Align(), vcl::alClient);
  EXPECT_FALSE(w->HSplitter->Visible());
  EXPECT_FALSE(w->Swap.Enabled()) << "grid actions follow Grid";
  EXPECT_FALSE(w->tbSwap->Enabled());
  EXPECT_FALSE(w->tbScale->Enabled());
  press(w->tbSwap);
  EXPECT_FALSE(w->QuorinGrid1->view()->get_design_flag(2)) << "a disabled button does nothing";
  press(w->tbGrid);
  EXPECT_EQ(w->ChartPanel->Align(), vcl::alBottom);
  EXPECT_EQ(w->ChartPanel->Height(), w->MainPanel->Height() / 3);
  EXPECT_TRUE(w->HSplitter->Visible());
}

TEST(ViewCommands, CloseReturnsToTheStartState) {
  OpenWorld w;
  press(w->tbClose);
  EXPECT_FALSE(w->MainPanel->Visible());
  EXPECT_FALSE(w->CloseToolBar->Visible());
  EXPECT_TRUE(w->Image1->Visible());
  EXPECT_FALSE(w->QuorinCube1->Active());
  EXPECT_FALSE(w->Grid.Checked());
  EXPECT_FALSE(w->Grid.Enabled()) << "no view is active";
  EXPECT_FALSE(w->Swap.Enabled());
}

// The tool bars sit on bands of the cool bar at least as wide as their buttons; a narrow form wraps them onto more rows,
// and the close bar's band comes and goes with the open data.
TEST(ViewCommands, CoolBandsFitTheirToolBarsAndWrap) {
  OpenWorld w;
  vcl::TCoolBands* bands = w->CoolBar->Bands();
  vcl::TCoolBand* close = bands->FindBand(w->CloseToolBar);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->Visible());
  for (vcl::TToolBar* bar : {w->GridToolBar, w->ChartToolBar, w->ViewToolBar, w->CloseToolBar}) {
    SCOPED_TRACE(bar->Name());
    // Every button of the bar lies in one row inside its band.
    const vcl::TToolButton* last = bar->Buttons(bar->ButtonCount() - 1);
    EXPECT_EQ(bands->FindBand(bar)->MinWidth(), last->Left() + last->Width() + 1);
    for (int i = 0; i < bar->ButtonCount(); ++i) {
      EXPECT_EQ(bar->Buttons(i)->Top(), 0) << bar->Buttons(i)->Name();
      EXPECT_LE(bar->Left() + bar->Buttons(i)->Left() + bar->Buttons(i)->Width(), bands->FindBand(bar)->Bounds().right);
    }
  }
  // The bars wear the window's face colour, not the workspace's grey.
  ui::input_driver::Pump();
  EXPECT_EQ(ui::input_driver::PixelAt(w->GridToolBar, vcl::TPoint{w->GridToolBar->Width() - 3, 3}), 0xC0C0C0u);
  // Every command has a picture of its own, plain and lit.
  EXPECT_EQ(w->GridToolBar->Images(), w->ImageList);
  EXPECT_EQ(w->GridToolBar->HotImages(), w->HotImageList);
  ASSERT_EQ(w->HotImageList->Count(), w->ImageList->Count());
  std::set<std::vector<uint32_t>> pictures;
  for (int i = 0; i < w->ImageList->Count(); ++i) {
    vcl::TBitmap b;
    w->ImageList->GetBitmap(i, &b);
    ASSERT_EQ(b.Width(), 24);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) pixels.push_back(uint32_t(b.Canvas()->Pixels(x, y)));
    pictures.insert(pixels);
  }
  EXPECT_EQ(int(pictures.size()), w->ImageList->Count());
  EXPECT_EQ(w->tbSwap->Width(), 31);
  EXPECT_EQ(w->tbScale->Width(), 31 + 14) << "the drop-down arrow";
  const int wide = w->CoolBar->Height();
  w->SetBounds(w->Left(), w->Top(), 360, w->Height());
  ui::input_driver::Pump();
  EXPECT_GT(w->CoolBar->Height(), wide) << "more rows";
  EXPECT_GT(bands->FindBand(w->ViewToolBar)->Bounds().top, bands->FindBand(w->ChartToolBar)->Bounds().top);
  press(w->tbClose);
  EXPECT_FALSE(close->Visible());
}

// Pointing at a tool button names its command in the status line; the main-axis buttons and the chart bar say
// what they were given.
TEST(ViewCommands, ToolButtonsNameTheirCommandInTheStatusLine) {
  OpenWorld w;
  const std::pair<const vcl::TControl*, const char*> cases[] = {
      {w->tbSwap, "Swap the rows and the columns"}, {w->tbVerticalMA, "Set MainAxis to column"},
      {w->tbHorizontalMA, "Set MainAxis to row"},   {w->tbScale, "Scale data"},
      {w->tbClose, "Close the open data"},
  };
  for (const auto& [control, text] : cases) {
    ui::input_driver::MoveTo(control);
    EXPECT_EQ(w.status(), text) << control->Name();
  }
  // The button under the pointer shows its lit picture; the others their plain one.
  ui::input_driver::MoveTo(w->tbSwap);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w->GridToolBar, artifact("grid-tool-bar-hot"));
  EXPECT_EQ(ui::input_driver::PixelAt(w->tbSwap, vcl::TPoint{5, 5}), 0x00C0F0FFu);
  EXPECT_EQ(ui::input_driver::PixelAt(w->tbExpand, vcl::TPoint{5, 5}), 0x00C0C0C0u);
  const vcl::TToolButton* gap = w->ChartToolBar->Buttons(3);
  ASSERT_EQ(gap->Style(), vcl::tbsSeparator);
  ui::input_driver::MoveTo(gap);
  EXPECT_EQ(w.status(), "Chart toolbar. Have an effect on currently active chart ");
}

// The status line's message stays until the next one: a hint covers it only while the pointer rests on a control
// that has one, and a message too long for the line loses its middle, not its end. The bar is set off from the
// workspace behind the data.
TEST(StatusLine, AMessageOutlivesTheHintsAndFitsTheLine) {
  test_support::TempDir root("demo-status");
  // A folder path far wider than the line.
  std::string folder = root.path();
  for (int i = 0; i < 8; ++i) folder += "/a-rather-long-folder-name-" + std::to_string(i);
  demo::DemoSettings settings = test_settings();
  settings.export_folder = folder;
  DemoWorld w(settings, vcl::TextBackendKind::Pango);
  ui::input_driver::Pump();
  EXPECT_NE(ui::input_driver::PixelAt(w->StatusBar, vcl::TPoint{w->StatusBar->Width() / 2, 10}),
            ui::input_driver::PixelAt(w.form.get(), vcl::TPoint{10, w->StatusBar->Top() - 10}))
      << "the status bar stands out from the workspace";
  w->OpenTable("Sales.dbf");
  press(w->tbHTML);
  const std::string shown = w.status();
  EXPECT_EQ(shown.rfind("Exported Sales.html and Sales.jpg to " + root.path().substr(0, 4), 0), 0u) << shown;
  EXPECT_NE(shown.find("..."), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("/a-rather-long-folder-name-7")) << shown;
  vcl::TDrawList list;
  ui::input_driver::Record(w.form.get(), &list);
  w->StatusBar->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form.get(), nullptr);
  const auto drawn = list.WithText(shown);
  ASSERT_FALSE(drawn.empty()) << list.Dump();
  EXPECT_LE(drawn.back()->Rect.right, w->StatusBar->ClientWidth() - 16) << "not cut by the bar's end or its grip";
  // Hints come and go; the message comes back after each.
  ui::input_driver::MoveTo(w->tbSwap);
  EXPECT_EQ(w.status(), "Swap the rows and the columns");
  ui::input_driver::MoveTo(w->QuorinGrid1);
  EXPECT_EQ(w.status(), shown);
  ui::input_driver::MoveTo(w->tbClose);
  EXPECT_EQ(w.status(), "Close the open data");
  ui::input_driver::MoveTo(w.form.get(), vcl::TPoint{w->ClientWidth() - 5, w->CoolBar->Height() + 5});
  EXPECT_EQ(w.status(), shown);
  ui::input_driver::SavePNG(w.form.get(), artifact("status-shortened"));
  // A wider form shows the whole message.
  w->SetBounds(w->Left(), w->Top(), 2400, 600);
  EXPECT_EQ(w.status(), "Exported Sales.html and Sales.jpg to " + folder);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form.get(), artifact("status-after-export"));
}

// The statistics window's "Out view" and "Save to CSV" write to the current folder; the status line names the full
// path of each file written.
TEST(StatusLine, TheStatisticsWindowsFilesAreNamedWithTheirPaths) {
  test_support::TempDir here("demo-statistics");
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(here.path());
  struct Back {
    std::string to;
    ~Back() { std::filesystem::current_path(to); }
  } back{before};
  OpenWorld w;
  std::vector<std::string> said;
  vcl::TModalHandler previous = vcl::SetModalHandler([&](vcl::TCustomForm* window) {
    for (const char* name : {"btnOutView", "btnSaveCSV"}) {
      ui::input_driver::Click(dynamic_cast<vcl::TControl*>(window->FindComponent(name)));
      said.push_back(w.status());
    }
    window->SetModalResult(vcl::mrOk);
  });
  w->QuorinGrid1->ShowStatistic();
  vcl::SetModalHandler(previous);
  EXPECT_EQ(said,
            (std::vector<std::string>{"Wrote " + here.file("_view_out.lst"), "Wrote " + here.file("_cube_save.csv")}));
  auto files = here.entries();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"_cube_save.csv", "_view_out.lst"}));
}

TEST(ChartCommands, ActOnTheActiveChart) {
  OpenWorld w;
  EXPECT_EQ(w->QuorinChart1->Title()->Font()->Color(), vcl::clBlue);
  ui::input_driver::Click(w->QuorinChart2);
  EXPECT_EQ(w->QuorinChart2->Title()->Font()->Color(), vcl::clBlue);
  EXPECT_EQ(w->QuorinChart1->Title()->Font()->Color(), vcl::clBlack);
  w->SetActiveChart(3);  // not a chart: nothing changes
  EXPECT_EQ(w->ActiveChart(), w->QuorinChart2);
  EXPECT_FALSE(w->Axis.Checked()) << "the pie's axes are hidden";
  EXPECT_FALSE(w->tbAxis->Down());
  press(w->tbAxis);
  EXPECT_TRUE(w->QuorinChart2->AxisVisible);
  EXPECT_TRUE(w->tbAxis->Down());
  press(w->tbLegend);
  EXPECT_FALSE(w->QuorinChart2->Legend()->Visible);
  EXPECT_FALSE(w->tbLegend->Down());
  press(w->tbMarks);
  EXPECT_FALSE(w->QuorinChart2->Series(0)->Marks()->Visible);
  choose_from_drop_down(w->tbAxis, "Labels at &90 degrees");
  EXPECT_EQ(w->QuorinChart2->BottomAxis()->LabelsAngle, 90);
  EXPECT_TRUE(w->AxisLabels90.Checked());
  EXPECT_FALSE(w->AxisLabels0.Checked());
  EXPECT_TRUE(w->QuorinChart1->Legend()->Visible) << "the other chart keeps its settings";
  ui::input_driver::Click(w->QuorinChart1);
  EXPECT_TRUE(w->Legend.Checked());
  EXPECT_FALSE(w->AxisLabels90.Checked());
}

// Zoom in and out work on what the active chart shows; undo brings back the very same picture.
TEST(ChartCommands, ZoomInOutAndUndoOnTheActiveChart) {
  OpenWorld w;
  ASSERT_EQ(w->ActiveChart(), w->QuorinChart1);
  test_support::TempDir dir("demo-zoom");
  auto picture = [&](const std::string& name) {
    ui::input_driver::Pump();
    ui::input_driver::SavePNG(w->QuorinChart1, dir.file(name));
    std::ifstream in(dir.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string plain = picture("plain.png");
  int zooms = 0;
  w->QuorinChart1->OnZoom = vcl::TNotifyEvent([&](vcl::TObject*) { ++zooms; });
  press(w->tbZoomIn);
  EXPECT_TRUE(w->QuorinChart1->Zoomed());
  const std::string in = picture("in.png");
  EXPECT_NE(in, plain);
  press(w->tbZoomOut);
  EXPECT_EQ(zooms, 2);
  EXPECT_NE(picture("out.png"), in);
  EXPECT_FALSE(w->QuorinChart2->Zoomed()) << "only the active chart zooms";
  press(w->tbZoomUndo);
  EXPECT_FALSE(w->QuorinChart1->Zoomed());
  EXPECT_EQ(picture("undone.png"), plain);
}

// Clicks on the grid's title, a dimension's button, its headings and a data cell name what was clicked in the
// status line, through the grid's events.
TEST(GridEvents, StatusTexts) {
  OpenWorld w;
  TQuorinGrid* g = w->QuorinGrid1;
  TQuorinView* v = g->view();
  // The years collapsed with one fact each: the four years and their total fit in view.
  press(w->tbCollapse);
  for (const char* hidden : {"NUMBER", "Rank"}) v->Facts()->Find(hidden, true)->set_visible(false);
  ui::input_driver::Pump();
  const FramesRect fr = g->frames();
  ui::input_driver::Click(g, vcl::TPoint{(fr.r[cf_Title].left + fr.r[cf_Title].right) / 2,
                                         (fr.r[cf_Title].top + fr.r[cf_Title].bottom) / 2});
  EXPECT_EQ(w.status(), "Title: Sales");
  for (TDimFilterItem* b : g->dim_headers())
    if (b && b->has_view_dim() && b->view_dim()->FieldName() == "YEAR_DATE")
      ui::input_driver::Click(b, vcl::TPoint{6, 6});
  EXPECT_EQ(w.status(), "Dimension: Year");
  // The year headings sit above the data columns, in the first row of column headings.
  TOLAPDataGrid* cells = g->data_grid();
  auto heading = [&](int col) {
    const vcl::TRect c = cells->CellRect(col, 0);
    return vcl::TPoint{cells->Left() + (c.left + c.right) / 2, fr.r[cf_ColumnCells].top + 5};
  };
  TCellType t;
  const std::string third = v->DimStrValue(v->Dims()->Find("YEAR_DATE", true), 2, t);
  ui::input_driver::Click(g, heading(2));
  EXPECT_EQ(w.status(), "Dimension value: " + third + "  (X = 2, Y = 0)");
  ui::input_driver::Click(g, heading(4));
  EXPECT_EQ(w.status(), "Dimension Year Total  (X = 4, Y = 0)");
  const std::string value = v->FactStrValue(v->Facts()->Find("AMOUNT", true), 1, 1, t, g->PercentState());
  w.click_cell(1, 1);
  EXPECT_EQ(w.status(), "Fact: AMOUNT, Value: " + value + "  (X = 1, Y = 1)");
}

// With no fact shown there is no current fact: sorting and scaling do nothing.
TEST(GridCommands, WithoutAFactSortAndScaleDoNothing) {
  OpenWorld w;
  TQuorinView* v = w->QuorinGrid1->view();
  for (int i = 0; i < v->Facts()->Count(); ++i) v->Facts()->Items(i)->set_visible(false);
  ASSERT_EQ(w->QuorinGrid1->Fact(-1), nullptr);
  press(w->tbSortRows);
  EXPECT_FALSE(w->SortRowsByFact.Checked());
  EXPECT_FALSE(w->tbSortRows->Down());
  choose_from_drop_down(w->tbScale, "Scale 1:1000");
  for (int i = 0; i < v->Facts()->Count(); ++i) EXPECT_EQ(v->Facts()->Items(i)->Scale(), 1.0);
}

TEST(Microcube, MissingFilesAndAddressesSaySo) {
  DemoWorld w;
  w->OpenMicrocube("/nowhere/x.cube");
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].Text, "File /nowhere/x.cube not found");
  EXPECT_FALSE(w->MainPanel->Visible());
  // Only http and https go to the downloader.
  try {
    w->OpenMicrocube("httpfile:///etc/passwd");
    ADD_FAILURE() << "no error";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message().find("Can't load microcube httpfile:///etc/passwd"), 0u) << e.Message();
  }
  EXPECT_FALSE(w->QuorinCube1->loading());
  choose_from_menu_bar(w.form.get(), "File", "500'000 records!");
  ASSERT_EQ(w.boxes.size(), 2u);
  EXPECT_EQ(w.boxes[1].Text, "Demo file '" + shared_data_folder() +
                                 "/500000.cube' is not a part of the distribution.\nPlease download it from "
                                 "http://127.0.0.1:9/Cubes/500000.cube and place into the aforementioned location.");
}

// A cube file that fails to load after a table was open (cut short at several places, not a cube at all, a web
// folder whose server is down): the application's box names the file, the status line says the load failed and
// names it, the grid and charts hold nothing of the earlier data, the form shows its empty state and the actions
// follow (Expand, Sort, HTML are off), although no load handler ran. A good file loads afterwards.
TEST(Microcube, AFailedLoadSaysSoAndLeavesTheEmptyForm) {
  test_support::TempDir dir("demo-bad-cube");
  std::string whole;
  {
    DemoWorld saver;
    saver->OpenTable("Sales.dbf");
    saver->QuorinCube1->SaveCube(dir.file("good.cube"));
    std::ifstream in(dir.file("good.cube"), std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(whole.size(), 4096u);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir.file(name), std::ios::binary) << bytes;
    return dir.file(name);
  };
  const std::pair<const char*, std::string> files[] = {
      {"cut in the records", write("500000.cube", whole.substr(0, whole.size() * 2 / 5))},
      {"cut after the header", write("header.cube", whole.substr(0, 64))},
      // A block is read as far as its data needs: the gzip trailer and the end of the deflate stream after the last
      // value may be missing. Cut well inside the last block's data.
      {"cut inside the last block", write("short.cube", whole.substr(0, whole.size() - 64))},
      {"not a cube", write("text.cube", "just some text, not a cube\n")},
      {"the server is down", "http://127.0.0.1:9/Cubes/Sales.cube"},
  };
  for (const auto& [what, path] : files) {
    SCOPED_TRACE(what);
    DemoWorld w;
    w->OpenTable("Sales.dbf");
    w->OpenMicrocube(path);
    w->QuorinCube1->Wait4LoadingCube();
    vcl::Application->ProcessMessages();
    ui::input_driver::Pump();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_NE(w.boxes[0].Text.find(path), std::string::npos) << w.boxes[0].Text;
    EXPECT_EQ(w.status(), "Loading microcube " + path + " failed");
    EXPECT_FALSE(w->QuorinCube1->Active());
    EXPECT_EQ(w->QuorinGrid1->Title(), "") << "no title of the earlier table";
    for (TQuorinChart* chart : {w->QuorinChart1, w->QuorinChart2}) {
      EXPECT_FALSE(chart->builder()->view()->get_active());
      for (int i = 0; i < chart->SeriesCount(); ++i) EXPECT_EQ(chart->Series(i)->Count(), 0) << "no old points";
    }
    EXPECT_FALSE(w->MainPanel->Visible());
    EXPECT_FALSE(w->CloseToolBar->Visible());
    EXPECT_TRUE(w->Image1->Visible());
    for (vcl::TAction* action : {&w->Expand, &w->SortRowsByFact, &w->ExportToHTML, &w->Legend, &w->Grid})
      EXPECT_FALSE(action->Enabled()) << action->Name();
    EXPECT_FALSE(w->tbHTML->Enabled());
    ui::input_driver::SavePNG(w.form.get(),
                              artifact(std::string("failed-load-") + (what[0] == 't' ? "server" : "file")));
    // The good file loads and says so.
    w->OpenMicrocube(dir.file("good.cube"));
    w->QuorinCube1->Wait4LoadingCube();
    vcl::Application->ProcessMessages();
    EXPECT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.status().find("Microcube " + dir.file("good.cube") + " loaded. Time "), 0u) << w.status();
    EXPECT_TRUE(w->QuorinGrid1->view()->get_active());
    EXPECT_TRUE(w->Expand.Enabled());
    EXPECT_TRUE(w->ExportToHTML.Enabled());
  }
}

// A table that cannot be read (cut short, or not a table at all) after another was open: the box and the status
// line name it, and the form shows its empty state with the actions off.
TEST(OpenTable, ATableThatCannotBeReadSaysSoAndLeavesTheEmptyForm) {
  test_support::TempDir data("demo-bad-table");
  for (const auto& entry : std::filesystem::directory_iterator(shared_data_folder()))
    std::filesystem::copy_file(entry.path(), data.file(entry.path().filename().string()));
  const std::string sales = data.file("Sales.dbf");
  const auto size = std::filesystem::file_size(sales);
  std::filesystem::copy_file(sales, data.file("Cut.dbf"));
  std::filesystem::resize_file(data.file("Cut.dbf"), size / 3);
  std::ofstream(data.file("Text.dbf")) << "not a table\n";
  for (const char* table : {"Cut.dbf", "Text.dbf"}) {
    SCOPED_TRACE(table);
    DemoWorld w(test_settings(data.path()));
    w->OpenTable("Sales.dbf");
    ASSERT_TRUE(w->Expand.Enabled());
    const std::string path = data.file(table);
    try {
      w->OpenTable(table);
      ADD_FAILURE() << "opened";
    } catch (const vcl::Exception& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
    }
    EXPECT_EQ(w.status(), "Opening table " + path + " failed");
    EXPECT_EQ(w->QuorinGrid1->Title(), "");
    EXPECT_FALSE(w->MainPanel->Visible());
    EXPECT_TRUE(w->Image1->Visible());
    for (vcl::TAction* action : {&w->Expand, &w->SortRowsByFact, &w->ExportToHTML, &w->Legend})
      EXPECT_FALSE(action->Enabled()) << action->Name();
    // A good table opens afterwards.
    w->OpenTable("Sales.dbf");
    EXPECT_TRUE(w->Expand.Enabled());
    EXPECT_EQ(w->QuorinGrid1->Title(), "Sales");
  }
}

TEST(Shell, WebPagesGoToTheShell) {
  DemoWorld w;
  choose_from_menu_bar(w.form.get(), "?", "QuorinCube Home Page");
  choose_from_menu_bar(w.form.get(), "?", "Order QuorinCube");
  ASSERT_EQ(w.shell.size(), 2u);
  EXPECT_EQ(w.shell[0], (std::pair<std::string, std::string>{"Open", "https://home.example.org/"}));
  EXPECT_EQ(w.shell[1].second, "https://home.example.org/order");
}

TEST(Menus, TheMenuBarHoldsTheTablesTheWebCubesAndTheViewActions) {
  DemoWorld w;
  vcl::TMenuItem* bar = w->MainMenu->Items();
  ASSERT_EQ(w->Menu(), w->MainMenu);
  ASSERT_EQ(bar->Count(), 3);
  EXPECT_EQ(bar->Items(0)->Caption(), "&File");
  EXPECT_EQ(bar->Items(2)->Caption(), "?");
  vcl::TMenuItem* file = bar->Items(0);
  std::vector<std::string> captions;
  for (int i = 0; i < file->Count(); ++i) captions.push_back(file->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"Sales", "Marketing", "Budget", "Balance", "Microcube from Web",
                                                "&500'000 records!", "&Close", "&Exit"}));
  ASSERT_EQ(w->WebMenu->Count(), 4);
  EXPECT_EQ(w->WebMenu->Items(3)->Caption(), "http://127.0.0.1:9/Cubes/Balance.cube");
  EXPECT_EQ(file->Find("Close")->Action(), &w->actClose);
  vcl::TMenuItem* view = bar->Items(1);
  ASSERT_EQ(view->Count(), 3);
  EXPECT_EQ(view->Items(0)->Action(), &w->Grid);
  EXPECT_EQ(view->Items(2)->Caption(), "Grid &ScrollBar");
  // The actions' categories and their lists.
  EXPECT_EQ(w->ExportToWord.Category(), "Export");
  EXPECT_EQ(w->ExportToWord.ActionList(), w->GridActionList);
  EXPECT_EQ(w->ZoomIn.ActionList(), w->ChartActionList);
  EXPECT_EQ(w->actClose.ActionList(), w->ViewActionList);
  EXPECT_EQ(w->FindAction("SortColumnsByFact"), &w->SortColumnsByFact);
  EXPECT_EQ(w->FindAction("Nothing"), nullptr);
  // Nothing is open: the view commands are shown disabled and choosing one does nothing.
  EXPECT_FALSE(view->Items(0)->Enabled());
  choose_from_menu_bar(w.form.get(), "View", "Grid");
  EXPECT_FALSE(w->Grid.Checked());
  choose_from_menu_bar(w.form.get(), "File", "Marketing");
  EXPECT_EQ(w->QuorinGrid1->Title(), "Marketing");
  EXPECT_TRUE(view->Items(0)->Enabled());
  EXPECT_TRUE(view->Items(0)->Checked()) << "the menu shows the action's check";
}

// The keyboard way into the menus: Alt with a menu's letter, F10 for the first menu.
TEST(Menus, AltAndF10OpenTheMenus) {
  DemoWorld w;
  std::vector<std::string> opened;
  std::string choice;
  vcl::TMenuBarHandler before = vcl::SetMenuBarHandler([&](vcl::TMainMenu*, vcl::TMenuItem* menu, int, int) {
    opened.push_back(menu->Caption());
    return menu->Find(choice);
  });
  auto key = [&](uint16_t vk, vcl::TShiftState shift, const std::string& item) {
    choice = item;
    ui::input_driver::Press(vk, shift);
    ui::input_driver::Pump();
  };
  key('F', {vcl::ssAlt}, "Budget");
  EXPECT_EQ(w->QuorinGrid1->Title(), "Budget");
  key('V', {vcl::ssAlt}, "Grid ScrollBar");
  EXPECT_TRUE(w->Scrolling.Checked());
  EXPECT_TRUE(w->QuorinGrid1->AutoSize());
  key(VK_F10, {}, "Close");
  EXPECT_FALSE(w->MainPanel->Visible());
  EXPECT_TRUE(w->Image1->Visible());
  EXPECT_EQ(opened, (std::vector<std::string>{"&File", "&View", "&File"}));
  vcl::SetMenuBarHandler(before);
}

// The grid's buttons show the captions the layout gives the slice's dimensions, not their field names.
TEST(OpenTable, TheGridsDimensionButtonsShowTheLayoutsCaptions) {
  DemoWorld w;
  vcl::TDrawList list;
  ui::input_driver::Record(w.form.get(), &list);
  w->OpenTable("Sales.dbf");
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form.get(), nullptr);
  std::map<std::string, std::string> shown;  // field name -> button text
  for (TDimFilterItem* b : w->QuorinGrid1->dim_headers())
    if (b && b->has_view_dim()) shown[b->view_dim()->FieldName()] = b->GetText();
  EXPECT_EQ(shown["YEAR_DATE"], "Year");
  EXPECT_EQ(shown["QUARTER_DATE"], "Quarter");
  EXPECT_EQ(shown["MONTH_DATE"], "Month");
  EXPECT_EQ(shown["DEPART"], "DEPARTMENT");
  EXPECT_EQ(shown["REGION"], "REGION") << "an empty caption shows the field's name";
  EXPECT_FALSE(list.WithText("Year").empty());
  for (const char* name : {"YEAR_DATE", "QUARTER_DATE", "MONTH_DATE", "DEPART"})
    EXPECT_TRUE(list.WithText(name).empty()) << name;
  // Opening the table again keeps them.
  w->OpenTable("Sales.dbf");
  for (TDimFilterItem* b : w->QuorinGrid1->dim_headers())
    if (b && b->has_view_dim() && b->view_dim()->FieldName() == "YEAR_DATE") {
      EXPECT_EQ(b->GetText(), "Year");
    }
}

}  // namespace
}  // namespace demo_test
