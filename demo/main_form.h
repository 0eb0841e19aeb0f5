// TMainForm: the demonstration program's one main form. It opens a dBase table through the query dataset into the
// cube component, or loads a stored cube file from disk or from the web, shows the result in a pivot grid and two
// charts, and offers the grid, chart, view and export commands through its menus, tool bars and actions.
//
// The form is built in code (names kept, since the handlers use them). Things outside the program are hooks:
// the shell that opens exported files and web pages (http and https only), and the message boxes (the class
// library's handler). Exported files are written to the settings' export folder (the current folder when it is empty).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/quorin_chart.h"
#include "chartlib/series_kinds.h"
#include "components/cube/quorin_cube.h"
#include "components/grid/grid_frame.h"
#include "components/grid/quorin_grid.h"
#include "components/grid/statistic_form.h"
#include "components/slice/quorin_slice.h"
#include "demo/settings.h"
#include "vcl/controls/actnlist.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/imglist.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/statusbar.h"
#include "vcl/controls/toolbar.h"
#include "vcl/db/ado_query.h"
#include "vcl/graphics/jpeg.h"

namespace demo {

class TChartTypeForm;

// What the shell is asked to open (exports, web pages): (verb, file or address). The default starts the desktop's
// opener for web addresses only; tests record the calls.
using TShellHook = std::function<void(const std::string& verb, const std::string& target)>;
TShellHook SetShellHook(TShellHook hook);

// The grid title reduced to a file name: no separators, no "..", no control characters; "Export" when nothing is
// left.
std::string SafeExportName(const std::string& title);

class TMainForm : public vcl::TForm {
  VCL_CLASS(TMainForm, vcl::TForm)
 public:
  TMainForm(vcl::TComponent* owner, DemoSettings settings);
  ~TMainForm() override;

  // ---- components (names as the handlers use them) ----
  vcl::TImage* Image1;
  vcl::TMainMenu* MainMenu;
  vcl::TImageList *ImageList, *HotImageList;
  vcl::TCoolBar* CoolBar;
  vcl::TToolBar *GridToolBar = nullptr, *ChartToolBar = nullptr, *ViewToolBar = nullptr, *CloseToolBar = nullptr;
  vcl::TToolButton *tbSwap, *tbExpand, *tbCollapse, *tbRowsPercent, *tbColsPercent, *tbZero, *tbVerticalMA,
      *tbHorizontalMA, *tbSortRows, *tbSortCols, *tbScale, *tbWithChart, *tbHTML, *tbExcel, *tbWord;
  vcl::TToolButton *tbLegend, *tbMarks, *tbAxis, *tbZoomIn, *tbZoomOut, *tbZoomUndo, *tbChartType, *tb3D;
  vcl::TToolButton *tbGrid, *tbChart, *tbClose;
  vcl::TPanel* MainPanel;
  vcl::TSplitter* HSplitter;
  Quorincube::TQuorinScrollBox* QuorinScrollBox1;
  Quorincube::TQuorinGrid* QuorinGrid1;
  vcl::TPanel* ChartPanel;
  Quorincube::TQuorinChart *QuorinChart1, *QuorinChart2;
  vcl::TBarSeries* Series2;
  vcl::TPieSeries* Series1;
  vcl::TSplitter* VSplitter;
  vcl::TStatusBar* StatusBar = nullptr;
  vcl::TADOQuery* ADOQuery;
  vcl::TDataSource* DataSource;
  Quorincube::TQuorinCube* QuorinCube1;
  Quorincube::TQuorinSlice* QuorinSlice1;
  vcl::TPopupMenu *ScalePopupMenu, *AxisPopupMenu, *GridPopupMenu;
  vcl::TMenuItem* WebMenu;  // "Microcube from Web"

  // The three action lists and their actions. The form owns the actions for its whole life; they are named as
  // references so that the handlers read them as the fields they are.
  vcl::TActionList* GridActionList = new_list("GridActionList");
  vcl::TActionList* ChartActionList = new_list("ChartActionList");
  vcl::TActionList* ViewActionList = new_list("ViewActionList");
  vcl::TAction& Swap = new_action(GridActionList, "Swap", "Grid");
  vcl::TAction& Collapse = new_action(GridActionList, "Collapse", "Grid");
  vcl::TAction& Expand = new_action(GridActionList, "Expand", "Grid");
  vcl::TAction& SuppressZeros = new_action(GridActionList, "SuppressZeros", "Grid");
  vcl::TAction& PercentsByRows = new_action(GridActionList, "PercentsByRows", "Grid");
  vcl::TAction& PercentsByColumns = new_action(GridActionList, "PercentsByColumns", "Grid");
  vcl::TAction& SortRowsByFact = new_action(GridActionList, "SortRowsByFact", "Grid");
  vcl::TAction& SortColumnsByFact = new_action(GridActionList, "SortColumnsByFact", "Grid");
  vcl::TAction& Scale1x1 = new_action(GridActionList, "Scale1x1", "Grid");
  vcl::TAction& Scale1x1000 = new_action(GridActionList, "Scale1x1000", "Grid");
  vcl::TAction& ExportToHTML = new_action(GridActionList, "ExportToHTML", "Export");
  vcl::TAction& ExportToExcel = new_action(GridActionList, "ExportToExcel", "Export");
  vcl::TAction& ExportToWord = new_action(GridActionList, "ExportToWord", "Export");
  vcl::TAction& ExportWithChart = new_action(GridActionList, "ExportWithChart", "Export");
  vcl::TAction& Legend = new_action(ChartActionList, "Legend", "Chart");
  vcl::TAction& Marks = new_action(ChartActionList, "Marks", "Chart");
  vcl::TAction& View3D = new_action(ChartActionList, "View3D", "Chart");
  vcl::TAction& ZoomIn = new_action(ChartActionList, "ZoomIn", "Chart");
  vcl::TAction& ZoomOut = new_action(ChartActionList, "ZoomOut", "Chart");
  vcl::TAction& ZoomUndo = new_action(ChartActionList, "ZoomUndo", "Chart");
  vcl::TAction& Axis = new_action(ChartActionList, "Axis", "Chart");
  vcl::TAction& AxisLabels90 = new_action(ChartActionList, "AxisLabels90", "Chart");
  vcl::TAction& AxisLabels0 = new_action(ChartActionList, "AxisLabels0", "Chart");
  vcl::TAction& ChartType = new_action(ChartActionList, "ChartType", "Chart");
  vcl::TAction& SwapChart = new_action(ChartActionList, "SwapChart", "Chart");
  vcl::TAction& Grid = new_action(ViewActionList, "Grid", "View");
  vcl::TAction& Chart = new_action(ViewActionList, "Chart", "View");
  vcl::TAction& Scrolling = new_action(ViewActionList, "Scrolling", "View");
  vcl::TAction& actClose = new_action(ViewActionList, "actClose", "View");
  // The action of a list by its name (nil when none).
  vcl::TAction* FindAction(const std::string& name) const;

  // ---- state ----
  Quorincube::TQuorinChart* ActiveChart() const { return active_chart_; }
  Quorincube::TQuorinGrid* CurrentGrid() const { return current_grid_; }
  const DemoSettings& Settings() const { return settings_; }
  // Exported files go to the desktop's opener from now on (the program shows a desktop window).
  void SetOpenExports(bool on) { settings_.open_exports = on; }
  // The web cube addresses of the "Microcube from Web" items.
  std::string WebCube(const std::string& name) const { return settings_.web_folder + name; }
  std::string LargeCubePath() const;

  // ---- operations ----
  void OpenTable(const std::string& name);
  void OpenMicrocube(const std::string& path);
  void SetActiveChart(int n);
  void SetFactScale(double factor);
  void ExportGrid(const std::string& base, const std::string& extension);
  std::unique_ptr<vcl::TJPEGImage> ChartToJpeg(Quorincube::TQuorinChart* chart);
  void InitCharts();
  void ArrangePanels();
  void UpdateActions();
  void RefreshChartActions();
  void FitCoolBands();
  // The connection string the query gets for the data folder.
  std::string ConnectionString() const;

  // ---- handlers ----
  void SwapExecute();
  void CollapseExecute();
  void ExpandExecute();
  void PercentsByRowsExecute();
  void PercentsByColumnsExecute();
  void SuppressZerosExecute();
  void SortRowsByFactExecute() { sort_by_fact(0, SortRowsByFact, tbSortRows); }
  void SortColumnsByFactExecute() { sort_by_fact(1, SortColumnsByFact, tbSortCols); }
  void Scale1x1Execute() { SetFactScale(1.0); }
  void Scale1x1000Execute() { SetFactScale(0.001); }
  void tbHorizontalMAClick(vcl::TObject* sender);
  void ExportToHTMLExecute() { ExportGrid(QuorinGrid1->Title(), "html"); }
  void ExportToExcelExecute() { ExportGrid(QuorinGrid1->Title(), "xls"); }
  void ExportToWordExecute() { ExportGrid(QuorinGrid1->Title(), "doc"); }
  void ExportWithChartExecute() { ExportWithChart.SetChecked(!ExportWithChart.Checked()); }
  void LegendExecute();
  void MarksExecute();
  void View3DExecute();
  void ZoomInExecute();
  void ZoomOutExecute();
  void ZoomUndoExecute();
  void AxisExecute();
  void tbAxisClick(vcl::TObject*) { AxisExecute(); }
  void AxisLabels90Execute();
  void AxisLabels0Execute();
  void SwapChartExecute();
  void ChartTypeExecute();
  void ShowGrid1Execute();
  void ChartExecute();
  void ScrollingExecute();
  void actCloseExecute();
  void LargeCube1Click();
  void QuorinCube1CubeLoaded(vcl::TObject* sender);
  // A cube file that failed to load: the box the application shows names the file, and the form returns to its
  // empty state with the failure in the status line.
  void QuorinCube1ErrorLoadingCube(vcl::TObject* sender, std::unique_ptr<vcl::Exception>& e, bool& throw_it);
  // The status bar's hints: a hint shows while the pointer rests on a control that has one; then the last message
  // comes back.
  void StatusBarHint(vcl::TObject* sender);
  void QuorinChart1Click(vcl::TObject*) { SetActiveChart(1); }
  void QuorinChart2Click(vcl::TObject*) { SetActiveChart(2); }
  void FormResize(vcl::TObject* sender);
  void FormShow(vcl::TObject*) { UpdateActions(); }
  void CoolBarResize(vcl::TObject*) { FitCoolBands(); }
  void Exit1Click() { Close(); }
  void QuorinCubeHomePage1Click();
  void OrderQuorinCube1Click();
  void About2Click();

  // The grid's click events; each sets the status line. The sort and scale commands work on the grid's current
  // cell and its fact.
  void QuorinGrid1TitleClick(vcl::TObject* sender);
  void QuorinGrid1DimTitleClick(vcl::TObject* sender, Quorincube::TSliceDim* dim);
  void QuorinGrid1DimValueClick(vcl::TObject* sender, Quorincube::TSliceDim* dim, Quorincube::TDimAxis axis,
                                int value_no, int level, const std::string& value, bool totals);
  void QuorinGrid1FactValueClick(vcl::TObject* sender, Quorincube::TViewFact* fact, int col, int row,
                                 const std::string& value);

  // The chart-type window of this form (nil when none is shown).
  TChartTypeForm* chart_type_form() const;
  // The time text of the class library for an elapsed time ("hh:nn:ss.zzz").
  static std::string ElapsedText(std::chrono::steady_clock::duration d);

 private:
  vcl::TActionList* new_list(const char* name);
  vcl::TAction& new_action(vcl::TActionList* list, const char* name, const char* category);
  void build_actions();
  void build_menus();
  void build_tool_bars();
  void build_panels();
  void build_data();
  // OpenTable's work once the file is there.
  void open_table(const std::string& name, const std::string& path);
  void sort_by_fact(int axis, vcl::TAction& action, vcl::TToolButton* button);
  // Gives the chart panel its share of the main panel, less what the grid needs for its headings and a few rows.
  void fit_chart_panel();
  int grid_min_height();
  // The status line's message: it stays until the next message, a hint covering it only while the hint shows.
  void status(const std::string& text);
  // What the status line shows, shortened in the middle when it would not fit.
  void show_status_text(const std::string& text);
  // A load that failed: the message names it, the grid and charts are emptied, and the form shows its empty state
  // with its actions following.
  void show_failed_load(const std::string& message);
  // The form without data: no panels, the splash, the actions of no data.
  void show_empty();
  Quorincube::TQuorinView* grid_view() const { return current_grid_->view(); }
  Quorincube::TQuorinView* chart_view() const { return active_chart_ ? active_chart_->builder()->view() : nullptr; }

  DemoSettings settings_;
  Quorincube::TQuorinChart* active_chart_ = nullptr;
  Quorincube::TQuorinGrid* current_grid_ = nullptr;
  double chart_share_ = 1.0 / 3;  // of the main panel's height, while grid and charts are both shown
  std::string message_;           // the status line's last message
  std::string loading_path_;      // the cube file or address being loaded in the background
  std::chrono::steady_clock::time_point load_start_;
  Quorincube::TStatisticsFileListener statistics_listener_before_;
};

}  // namespace demo
