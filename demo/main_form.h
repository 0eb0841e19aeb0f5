// TMainForm: the demonstration program's one main form. It opens a dBase table through the query dataset into the
// cube component, or loads a stored cube file from disk or from the web, shows the result in a pivot grid and two
// charts, and offers the grid, chart, view and export commands through its menus, tool bars and actions.
//
// The form is built in code (names kept, since the handlers use them). Things outside the program are hooks:
// the shell that opens exported files and web pages (http and https only), and the message boxes (the class
// library's handler). Exported files are written relative to the current folder.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/quorin_chart.h"
#include "chart/series_kinds.h"
#include "components/quorin_cube.h"
#include "components/grid_frame.h"
#include "components/quorin_grid.h"
#include "components/quorin_slice.h"
#include "demo/demo_controls.h"
#include "demo/settings.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/forms.h"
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
  menu_bar_t* MainMenu;
  vcl::TCoolBar* CoolBar;
  tool_bar_t *GridToolBar = nullptr, *ChartToolBar = nullptr, *ViewToolBar = nullptr, *CloseToolBar = nullptr;
  tool_button_t *tbSwap, *tbExpand, *tbCollapse, *tbRowsPercent, *tbColsPercent, *tbZero, *tbVerticalMA,
      *tbHorizontalMA, *tbSortRows, *tbSortCols, *tbScale, *tbWithChart, *tbHTML, *tbExcel, *tbWord;
  tool_button_t *tbLegend, *tbMarks, *tbAxis, *tbZoomIn, *tbZoomOut, *tbZoomUndo, *tbChartType, *tb3D;
  tool_button_t *tbGrid, *tbChart, *tbClose;
  vcl::TPanel* MainPanel;
  vcl::TSplitter* HSplitter;
  Quorincube::TQuorinScrollBox* QuorinScrollBox1;
  Quorincube::TQuorinGrid* QuorinGrid1;
  vcl::TPanel* ChartPanel;
  Quorincube::TQuorinChart *QuorinChart1, *QuorinChart2;
  vcl::TBarSeries* Series2;
  vcl::TPieSeries* Series1;
  vcl::TSplitter* VSplitter;
  vcl::TStatusBar* StatusBar;
  vcl::TADOQuery* ADOQuery;
  vcl::TDataSource* DataSource;
  Quorincube::TQuorinCube* QuorinCube1;
  Quorincube::TQuorinSlice* QuorinSlice1;
  vcl::TPopupMenu *ScalePopupMenu, *AxisPopupMenu, *GridPopupMenu;
  vcl::TMenuItem* WebMenu;  // "Microcube from Web"

  // GridActionList, ChartActionList, ViewActionList.
  action_t Swap{"Swap", "Swap", "Grid"}, Collapse{"Collapse", "Collapse", "Grid"}, Expand{"Expand", "Expand", "Grid"},
      SuppressZeros{"SuppressZeros", "Zeros", "Grid"}, PercentsByRows{"PercentsByRows", "Rows %", "Grid"},
      PercentsByColumns{"PercentsByColumns", "Cols %", "Grid"},
      SortRowsByFact{"SortRowsByFact", "Sort rows", "Grid"},
      SortColumnsByFact{"SortColumnsByFact", "Sort cols", "Grid"}, Scale1x1{"Scale1x1", "Scale 1:1", "Grid"},
      Scale1x1000{"Scale1x1000", "Scale 1:1000", "Grid"}, ExportToHTML{"ExportToHTML", "HTML", "Export"},
      ExportToExcel{"ExportToExcel", "Excel", "Export"}, ExportToWord{"ExportToWord", "Word", "Export"},
      ExportWithChart{"ExportWithChart", "With chart", "Export"};
  action_t Legend{"Legend", "Legend", "Chart"}, Marks{"Marks", "Marks", "Chart"}, View3D{"View3D", "3D", "Chart"},
      ZoomIn{"ZoomIn", "Zoom in", "Chart"}, ZoomOut{"ZoomOut", "Zoom out", "Chart"},
      ZoomUndo{"ZoomUndo", "Undo zoom", "Chart"}, Axis{"Axis", "Axis", "Chart"},
      AxisLabels90{"AxisLabels90", "Labels 90", "Chart"}, AxisLabels0{"AxisLabels0", "Labels 0", "Chart"},
      ChartType{"ChartType", "Type", "Chart"}, SwapChart{"SwapChart", "Swap chart", "Chart"};
  action_t Grid{"Grid", "Grid", "View"}, Chart{"Chart", "Chart", "View"},
      Scrolling{"Scrolling", "Grid ScrollBar", "View"}, actClose{"actClose", "Close", "View"};
  std::vector<action_t*> GridActionList() { return {&Swap, &Collapse, &Expand, &SuppressZeros, &PercentsByRows,
      &PercentsByColumns, &SortRowsByFact, &SortColumnsByFact, &Scale1x1, &Scale1x1000, &ExportToHTML,
      &ExportToExcel, &ExportToWord, &ExportWithChart}; }
  std::vector<action_t*> ChartActionList() { return {&Legend, &Marks, &View3D, &ZoomIn, &ZoomOut, &ZoomUndo, &Axis,
      &AxisLabels90, &AxisLabels0, &ChartType, &SwapChart}; }
  std::vector<action_t*> ViewActionList() { return {&Grid, &Chart, &Scrolling, &actClose}; }

  // ---- state ----
  Quorincube::TQuorinChart* ActiveChart() const { return active_chart_; }
  Quorincube::TQuorinGrid* CurrentGrid() const { return current_grid_; }
  const DemoSettings& Settings() const { return settings_; }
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
  void build_menus();
  void build_tool_bars();
  void build_panels();
  void build_data();
  void bind_actions();
  void sort_by_fact(int axis, action_t& action, tool_button_t* button);
  void status(const std::string& text);
  Quorincube::TQuorinView* grid_view() const { return current_grid_->view(); }
  Quorincube::TQuorinView* chart_view() const { return active_chart_ ? active_chart_->builder()->view() : nullptr; }

  DemoSettings settings_;
  Quorincube::TQuorinChart* active_chart_ = nullptr;
  Quorincube::TQuorinGrid* current_grid_ = nullptr;
};

}  // namespace demo
