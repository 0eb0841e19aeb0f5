/*
 * Runs the demo's main window: it opens a table or a stored cube, shows it in a grid and two
 * charts, and exports the grid with a chart picture. Data flows from the query through the data
 * source, cube and slice to the views of the grid and the charts, and the open methods rebuild
 * that chain in this order. Commands are actions shared by menus and tool buttons, whose check
 * marks hold the window's state: a handler flips the mark first, then the panels, charts and
 * enabled states are derived from it. The chart commands work on one active chart, and switching
 * charts reloads their check marks from it. A failed load and a plain close end in the same empty
 * state with the splash picture.
 */
#include "demo/main_form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "components/base/exceptions.h"
#include "components/export/export_model.h"
#include "demo/chart_type_form.h"
#include "demo/demo_controls.h"
#include "demo/about_form.h"
#include "demo/tool_images.h"
#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/classes/file_replace.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/window.h"
#include "vcl/rtl/date_time.h"
#include "vcl/rtl/strings.h"
#include "win/shell.h"

namespace demo {

using namespace Quorincube;

namespace {

// The hook lives in a function-local static, so it is built at first use and does not depend on
// the start-up order of other globals. SetShellHook and shell_open share this one instance.
TShellHook& shell_hook() {
  static TShellHook hook;
  return hook;
}

// True when the desktop's opener can be started: an executable xdg-open on the search path.
bool desktop_opener_present() {
  // An unset PATH counts as empty. The loop runs while start is at most the size, so the last
  // entry needs no trailing colon: for "/usr/bin:/bin" (13 characters) the entries end at 8 and
  // 13, and start becomes 14, which ends it. Empty entries are skipped, not read as the current
  // folder.
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/xdg-open").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Web pages always go to the desktop; an exported file only when the program shows a desktop window
// (`open_file`) and the desktop has an opener: headless runs name the file in the status line and nothing more.
void shell_open(const std::string& target, bool open_file = false) {
  // An installed hook takes over completely: it receives each target, including an exported file
  // that the test below would drop, and nothing is started on the desktop.
  if (shell_hook()) return shell_hook()("Open", target);
  if (IsWebAddress(target) || (open_file && desktop_opener_present()))
    ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, 1);
}

// True only for a regular file, so a folder of the same name counts as missing. stat follows
// symbolic links, so a link to a file passes.
bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The slice layout every opened table gets: (name, caption, axis).
struct LayoutEntry {
  const char* name;
  const char* caption;
  TDimAxis axis;
};
// open_table applies these entries after creating the slice's dimensions and skips a name the
// slice does not have. An empty caption is still set, and shown_caption then falls back to an
// inherited caption or the field name.
const LayoutEntry kLayout[] = {
    {"YEAR_DATE", "Year", da_horizontal},
    {"QUARTER_DATE", "Quarter", da_horizontal},
    {"MONTH_DATE", "Month", da_horizontal},
    {"DATE", "Date", da_invisible},
    {"REGION", "", da_outside},
    {"COUNTRY", "", da_outside},
    {"DEPART", "DEPARTMENT", da_outside},
};
const char* const kRemovedDims[] = {"TENDAYS_DATE", "WEEKOFYEAR_DATE", "DAYOFWEEK_DATE", "DAYOFMONTH_DATE"};
// In order of preference: open_table ranks the first of these names that the table has, so a table
// with both fields gets its rank from Amount.
const char* const kRankCandidates[] = {"Amount", "Number"};

// The caption a user sees: the item's own, else the one it inherits from the slice or cube item behind it, else
// its field name.
std::string shown_caption(TOLAPFieldItem* item) {
  // Walks up the parent_item chain and stops at the first item that has a non-empty caption; items
  // that are no display fields are passed over. The field name comes from the item asked about,
  // not from the ancestor where the walk ended.
  for (TOLAPFieldItem* i = item; i; i = i->parent_item)
    if (auto* display = dynamic_cast<TOLAPDisplayField*>(i); display && !display->Caption().empty())
      return display->Caption();
  return item->FieldName();
}

}  // namespace

// Returns the hook that was in place, so a caller can put it back later. Passing an empty hook
// brings back the normal desktop behaviour.
TShellHook SetShellHook(TShellHook hook) {
  return std::exchange(shell_hook(), std::move(hook));
}

// Turns a title into a file name without path or shell characters: "Sales: Q1/Q2..x" loses the
// colon and slash, then one of the two dots, and becomes "Sales Q1Q2.x". Bytes are compared as
// unsigned, so UTF-8 bytes from 0x80 up are kept and do not fall under the control-character test.
std::string SafeExportName(const std::string& title) {
  std::string out;
  for (unsigned char byte : title) {
    if (byte < 0x20 || byte == 0x7f || byte == '/' || byte == '\\' || byte == ':' || byte == '"' || byte == '<' ||
        byte == '>' || byte == '|' || byte == '*' || byte == '?' || byte == '&' || byte == '\'')
      continue;
    out += char(byte);
  }
  // No parent steps and no hidden files: dots and blanks at the start or end go.
  while (out.find("..") != std::string::npos) out.erase(out.find(".."), 1);
  // A title made of dots and blanks has no first character to keep and ends as an empty string,
  // for which "Export" is returned. The result is therefore never empty.
  size_t first = out.find_first_not_of(". ");
  size_t last = out.find_last_not_of(". ");
  out = first == std::string::npos ? "" : out.substr(first, last - first + 1);
  if (out.size() > 120) out.resize(120);
  return out.empty() ? "Export" : out;
}

// ---- construction ----

TMainForm::TMainForm(vcl::TComponent* owner, DemoSettings settings)
    : vcl::TForm(owner), settings_(std::move(settings)) {
  // The build order matters. Panels attach their views to the slice from build_data, while menus
  // and tool bars bind the actions and image lists from build_actions. The grid takes its popup
  // menu only after build_panels, because build_tool_bars makes the menu and build_panels makes
  // the grid.
  SetName("MainForm");
  SetCaption("QuorinCube Pro VCL Demo");
  SetBounds(0, 0, 801, 600);
  SetPosition(vcl::poScreenCenter);
  SetColor(vcl::clAppWorkSpace);
  build_data();
  build_actions();
  build_menus();
  build_tool_bars();
  build_panels();
  QuorinGrid1->SetPopupMenu(GridPopupMenu);
  // Bound only now because FormResize moves Image1 without testing it for null, and build_panels
  // has just created it.
  OnResize = vcl::TNotifyEvent(this, &TMainForm::FormResize);
  OnShow = vcl::TNotifyEvent(this, &TMainForm::FormShow);
  ExportWithChart.SetChecked(true);
  // The grid's statistics window writes its files to the current folder: the status line says where.
  statistics_listener_before_ = set_statistics_file_listener([this](vcl::TWinControl* grid, const std::string& path) {
    // The listener is told which grid wrote the file, so a file from some other grid leaves this
    // window's status line alone.
    if (grid == QuorinGrid1) status("Wrote " + path);
  });
  // The close bar's visibility doubles as the sign that data is open: ArrangePanels shows the
  // splash picture while this bar is hidden. It is hidden before FitCoolBands, which copies each
  // bar's visibility to its band.
  CloseToolBar->Hide();
  FitCoolBands();
  FormResize(this);
  UpdateActions();
}

TMainForm::~TMainForm() {
  // The listener installed by the constructor captures this form, so the earlier one goes back
  // before anything is torn down. The chart-type window also holds a pointer to this form and is
  // closed while the form is still whole.
  set_statistics_file_listener(std::move(statistics_listener_before_));
  if (TChartTypeForm* type_form = chart_type_form()) CloseChartTypeForm(type_form);
  // The grid and charts go before the data chain they listen to.
  delete MainPanel;
  MainPanel = nullptr;
}

void TMainForm::build_data() {
  // Each part is owned by the form and linked to the one before it: query, data source, cube,
  // slice. The cube is not tied to the data source here; open_table does that once the query is
  // open, since a microcube load does not use the query.
  ADOQuery = new vcl::TADOQuery(this);
  ADOQuery->SetName("ADOQuery");
  DataSource = new vcl::TDataSource(this);
  DataSource->SetName("DataSource");
  DataSource->SetDataSet(ADOQuery);
  QuorinCube1 = new TQuorinCube(this);
  QuorinCube1->SetName("QuorinCube1");
  QuorinCube1->set_pregrouping(false);
  QuorinCube1->OnCubeLoaded = vcl::TNotifyEvent(this, &TMainForm::QuorinCube1CubeLoaded);
  QuorinCube1->OnErrorLoadingCube = TErrorLoadingEvent(this, &TMainForm::QuorinCube1ErrorLoadingCube);
  QuorinSlice1 = new TQuorinSlice(this);
  QuorinSlice1->SetName("QuorinSlice1");
  QuorinSlice1->set_cube(QuorinCube1);
}

void TMainForm::build_panels() {
  StatusBar = new vcl::TStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetAlign(vcl::alBottom);
  StatusBar->SetSimplePanel(true);
  // AutoHint together with OnHint routes the application's hints to StatusBarHint, which picks the
  // long part and can bring back the last message.
  StatusBar->SetAutoHint(true);
  StatusBar->OnHint = vcl::TNotifyEvent(this, &TMainForm::StatusBarHint);
  // The bar is part of the window's face, set off from the workspace behind the data.
  StatusBar->SetParentColor(false);
  StatusBar->SetColor(vcl::clBtnFace);

  MainPanel = new vcl::TPanel(this);
  MainPanel->SetName("MainPanel");
  MainPanel->SetCaption("");
  MainPanel->SetBevelOuter(vcl::bvNone);
  MainPanel->SetParent(this);
  MainPanel->SetAlign(vcl::alClient);
  // Stays hidden until a load succeeds, so a half-built grid is not shown.
  MainPanel->Hide();

  ChartPanel = new vcl::TPanel(this);
  ChartPanel->SetName("ChartPanel");
  ChartPanel->SetCaption("");
  ChartPanel->SetBevelOuter(vcl::bvNone);
  ChartPanel->SetParent(MainPanel);
  ChartPanel->SetAlign(vcl::alBottom);
  ChartPanel->Hide();

  HSplitter = new vcl::TSplitter(this);
  HSplitter->SetName("HSplitter");
  HSplitter->SetParent(MainPanel);
  HSplitter->SetAlign(vcl::alBottom);
  HSplitter->SetHeight(4);
  // A height the user gives the charts by the splitter is kept as their share when the form is resized.
  HSplitter->OnMoved = [this](vcl::TObject*) {
    // The share is a fraction of the main panel's height: charts dragged to 150 of 500 pixels
    // store 0.3, and fit_chart_panel then asks for 240 when the panel grows to 800. The test
    // avoids a division by zero on a panel without height.
    if (MainPanel->ClientHeight() > 0) chart_share_ = double(ChartPanel->Height()) / MainPanel->ClientHeight();
  };

  QuorinScrollBox1 = new TQuorinScrollBox(this);
  QuorinScrollBox1->SetName("QuorinScrollBox1");
  QuorinScrollBox1->SetParent(MainPanel);
  QuorinScrollBox1->SetAlign(vcl::alClient);
  QuorinScrollBox1->SetColor(vcl::clBtnFace);

  QuorinGrid1 = new TQuorinGrid(this);
  QuorinGrid1->SetName("QuorinGrid1");
  QuorinGrid1->SetParent(QuorinScrollBox1);
  QuorinGrid1->SetAlign(vcl::alClient);
  QuorinGrid1->view()->set_slice(QuorinSlice1);
  // The view is switched on explicitly, by open_table once its facts exist or by
  // QuorinCube1CubeLoaded when the cube file did not do it.
  QuorinGrid1->view()->ActivateOnStart = false;
  QuorinGrid1->OnTitleClick = vcl::TNotifyEvent(this, &TMainForm::QuorinGrid1TitleClick);
  QuorinGrid1->OnDimTitleClick = TQuorinGrid::TDimTitleClickEvent(this, &TMainForm::QuorinGrid1DimTitleClick);
  QuorinGrid1->OnDimValueClick = TQuorinGrid::TDimValueClickEvent(this, &TMainForm::QuorinGrid1DimValueClick);
  QuorinGrid1->OnFactValueClick = TQuorinGrid::TFactValueClickEvent(this, &TMainForm::QuorinGrid1FactValueClick);
  current_grid_ = QuorinGrid1;

  QuorinChart1 = new TQuorinChart(this);
  QuorinChart1->SetName("QuorinChart1");
  QuorinChart1->SetParent(ChartPanel);
  QuorinChart1->SetWidth(400);
  QuorinChart1->SetAlign(vcl::alLeft);
  Series2 = new vcl::TBarSeries(this);
  Series2->SetName("Series2");
  Series2->SetSeriesColor(vcl::clRed);
  Series2->BarStyle = vcl::bsRectGradient;
  Series2->Marks()->Visible = false;
  QuorinChart1->AddSeries(Series2);
  QuorinChart1->builder()->view()->set_slice(QuorinSlice1);
  QuorinChart1->builder()->view()->ActivateOnStart = false;
  // The series added above becomes the chart's source series, the one the chart-type window
  // replaces when another type is chosen.
  QuorinChart1->set_src_series(Series2);
  // A starting value: InitCharts replaces it by the first fact of the grid's view when that view
  // has facts, so tables without this field work too.
  QuorinChart1->set_s_fact("Amount");
  QuorinChart1->OnClick = vcl::TNotifyEvent(this, &TMainForm::QuorinChart1Click);
  QuorinChart1->Title()->Caption = "Bar chart (click to make it active)";

  VSplitter = new vcl::TSplitter(this);
  VSplitter->SetName("VSplitter");
  VSplitter->SetParent(ChartPanel);
  VSplitter->SetAlign(vcl::alLeft);
  VSplitter->SetWidth(4);

  QuorinChart2 = new TQuorinChart(this);
  QuorinChart2->SetName("QuorinChart2");
  QuorinChart2->SetParent(ChartPanel);
  QuorinChart2->SetAlign(vcl::alClient);
  Series1 = new vcl::TPieSeries(this);
  Series1->SetName("Series1");
  Series1->Marks()->Visible = true;
  Series1->Marks()->Style = vcl::smsPercent;
  QuorinChart2->AddSeries(Series1);
  QuorinChart2->AxisVisible = false;
  QuorinChart2->AllowZoom = false;
  QuorinChart2->AllowPanning = vcl::pmNone;
  QuorinChart2->Legend()->Alignment = vcl::laBottom;
  QuorinChart2->View3DOptions()->Elevation = 315;
  QuorinChart2->View3DOptions()->Rotation = 360;
  QuorinChart2->View3DOptions()->Orthogonal = false;
  QuorinChart2->View3DOptions()->Perspective = 0;
  QuorinChart2->builder()->view()->set_slice(QuorinSlice1);
  QuorinChart2->builder()->view()->ActivateOnStart = false;
  QuorinChart2->set_src_series(Series1);
  QuorinChart2->OnClick = vcl::TNotifyEvent(this, &TMainForm::QuorinChart2Click);
  QuorinChart2->Title()->Caption = "Pie chart (click to make it active)";

  // The picture is a child of the form, not of MainPanel, so it can show while MainPanel is
  // hidden.
  Image1 = new vcl::TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  std::unique_ptr<vcl::TBitmap> splash = SplashPicture();
  Image1->Picture()->SetGraphic(splash.get());
  Image1->SetBounds(0, 0, splash->Width(), splash->Height());
}

// ---- actions, tool bars and menus ----

vcl::TActionList* TMainForm::new_list(const char* name) {
  auto* list = new vcl::TActionList(this);
  list->SetName(name);
  return list;
}

// The name is what FindAction looks up, and joining the list lets UpdateActions enable or disable
// the action together with its group. The action is owned by the form, so callers must not delete
// the returned reference.
vcl::TAction& TMainForm::new_action(vcl::TActionList* list, const char* name, const char* category) {
  auto* action = new vcl::TAction(this);
  action->SetName(name);
  action->SetCategory(category);
  action->SetActionList(list);
  return *action;
}

// Searches the three lists in turn by exact, case-sensitive name and returns null when no action
// matches.
vcl::TAction* TMainForm::FindAction(const std::string& name) const {
  for (vcl::TActionList* list : {GridActionList, ChartActionList, ViewActionList})
    for (int i = 0; i < list->ActionCount(); ++i)
      if (auto* action = dynamic_cast<vcl::TAction*>(list->Actions(i)); action && action->Name() == name) return action;
  return nullptr;
}

void TMainForm::build_actions() {
  ImageList = new vcl::TImageList(this);
  ImageList->SetName("ImageList");
  HotImageList = new vcl::TImageList(this);
  HotImageList->SetName("HotImageList");
  // Both lists are filled before the tool bars take them. A button uses a single image index for
  // its normal and its hot picture, so the two lists must keep the same order.
  FillToolImages(ImageList, HotImageList);
  for (vcl::TActionList* list : {GridActionList, ChartActionList, ViewActionList}) list->SetImages(ImageList);

  // Caption (menus), hint (tool buttons and the status line: short|long), picture and handler of each action.
  struct Binding {
    // One row of the table below. It refers to the form's action and points to a member function,
    // so the handler is called on this form.
    vcl::TAction& action;
    const char* caption;
    const char* hint;
    int image;
    void (TMainForm::*handler)();
  };
  // An image of -1 means no picture. For the two percent actions the caption names the direction
  // in which the values add up to 100, while the handlers pass the grid the state named after the
  // other direction.
  const Binding bindings[] = {
      {Swap, "&Swap axes", "Swap axes|Swap the rows and the columns", tiSwap, &TMainForm::SwapExecute},
      {Collapse, "&Collapse", "Collapse|Collapse the outer dimensions", tiCollapse, &TMainForm::CollapseExecute},
      {Expand, "&Expand", "Expand|Expand the outer dimensions", tiExpand, &TMainForm::ExpandExecute},
      {SuppressZeros, "Suppress &zeros", "Suppress zeros|Hide empty rows and columns", tiZero,
       &TMainForm::SuppressZerosExecute},
      {PercentsByRows, "Percent by &rows",
       "Percent by rows|Show each value as a percent of its column total: the rows of a column add up to 100",
       tiRowsPercent, &TMainForm::PercentsByRowsExecute},
      {PercentsByColumns, "Percent by c&olumns",
       "Percent by columns|Show each value as a percent of its row total: the columns of a row add up to 100",
       tiColsPercent, &TMainForm::PercentsByColumnsExecute},
      {SortRowsByFact, "Sort rows by &fact", "Sort rows|Sort the rows by the current cell's fact", tiSortRows,
       &TMainForm::SortRowsByFactExecute},
      {SortColumnsByFact, "Sort columns by f&act", "Sort columns|Sort the columns by the current cell's fact",
       tiSortCols, &TMainForm::SortColumnsByFactExecute},
      {Scale1x1, "Scale 1:1", "Scale 1:1|Show the current fact unscaled", tiScale, &TMainForm::Scale1x1Execute},
      {Scale1x1000, "Scale 1:1000", "Scale 1:1000|Show the current fact in thousands", tiScale,
       &TMainForm::Scale1x1000Execute},
      {ExportToHTML, "Export to &HTML", "HTML|Export the grid as an HTML page", tiHTML,
       &TMainForm::ExportToHTMLExecute},
      {ExportToExcel, "Export to E&xcel", "Excel|Export the grid for a spreadsheet", tiExcel,
       &TMainForm::ExportToExcelExecute},
      {ExportToWord, "Export to &Word", "Word|Export the grid for a word processor", tiWord,
       &TMainForm::ExportToWordExecute},
      {ExportWithChart, "Export &with chart", "With chart|Exports carry a picture of the active chart", tiWithChart,
       &TMainForm::ExportWithChartExecute},
      {Legend, "&Legend", "Legend|Show the legend of the active chart", tiLegend, &TMainForm::LegendExecute},
      {Marks, "&Marks", "Marks|Show the value marks of the active chart", tiMarks, &TMainForm::MarksExecute},
      {View3D, "&3D", "3D|Draw the active chart in 3D", ti3D, &TMainForm::View3DExecute},
      {ZoomIn, "Zoom &in", "Zoom in|Zoom the active chart in", tiZoomIn, &TMainForm::ZoomInExecute},
      {ZoomOut, "Zoom &out", "Zoom out|Zoom the active chart out", tiZoomOut, &TMainForm::ZoomOutExecute},
      {ZoomUndo, "&Undo zoom", "Undo zoom|Show the whole active chart again", tiZoomUndo, &TMainForm::ZoomUndoExecute},
      {Axis, "&Axis", "Axis|Show the axes of the active chart", tiAxis, &TMainForm::AxisExecute},
      {AxisLabels90, "Labels at &90 degrees", "Labels at 90 degrees|Bottom axis labels stand upright", tiLabels90,
       &TMainForm::AxisLabels90Execute},
      {AxisLabels0, "Labels at &0 degrees", "Labels at 0 degrees|Bottom axis labels lie flat", tiLabels0,
       &TMainForm::AxisLabels0Execute},
      {ChartType, "Chart &type...", "Chart type|Choose the type of the active chart", tiChartType,
       &TMainForm::ChartTypeExecute},
      {SwapChart, "&Swap chart axes", "Swap chart axes|Swap the axes of the active chart", tiSwapChart,
       &TMainForm::SwapChartExecute},
      {Grid, "&Grid", "Grid|Show the grid", tiGrid, &TMainForm::ShowGrid1Execute},
      {Chart, "&Chart", "Chart|Show the charts", tiChart, &TMainForm::ChartExecute},
      {Scrolling, "Grid &ScrollBar", "Grid ScrollBar|The grid takes its full width and scrolls", -1,
       &TMainForm::ScrollingExecute},
      {actClose, "&Close", "Close|Close the open data", tiClose, &TMainForm::actCloseExecute},
  };
  for (const Binding& binding : bindings) {
    binding.action.SetCaption(binding.caption);
    binding.action.SetHint(binding.hint);
    binding.action.SetImageIndex(binding.image);
    // The handler is captured by value because the table is local and gone when the action runs; a
    // reference to the row would dangle.
    binding.action.OnExecute =
        vcl::TNotifyEvent([this, handler = binding.handler](vcl::TObject*) { (this->*handler)(); });
  }
}

namespace {

// An empty click function leaves OnClick unset, which is how the headings of submenus such as
// "&File" are made.
vcl::TMenuItem* add_item(vcl::TComponent* owner, vcl::TMenuItem* parent, const std::string& caption,
                         std::function<void()> click) {
  auto* item = new vcl::TMenuItem(owner);
  item->SetCaption(caption);
  if (click) item->OnClick = vcl::TNotifyEvent([click = std::move(click)](vcl::TObject*) { click(); });
  parent->Add(item);
  return item;
}

// The item takes its caption, check mark, enabled state and click from the action, so it needs no
// update of its own when a handler changes the action.
vcl::TMenuItem* add_item(vcl::TComponent* owner, vcl::TMenuItem* parent, vcl::TAction& action) {
  auto* item = new vcl::TMenuItem(owner);
  item->SetAction(&action);
  parent->Add(item);
  return item;
}

}  // namespace

void TMainForm::build_tool_bars() {
  CoolBar = new vcl::TCoolBar(this);
  CoolBar->SetName("CoolBar");
  CoolBar->SetParent(this);
  CoolBar->SetAlign(vcl::alTop);
  // The bars are the face of the window, not the workspace behind the data.
  CoolBar->SetParentColor(false);
  CoolBar->SetColor(vcl::clBtnFace);
  CoolBar->SetAutoSize(true);
  CoolBar->OnResize = vcl::TNotifyEvent(this, &TMainForm::CoolBarResize);
  // Makes a tool bar as a child of CoolBar, which gives it a band of its own; FitCoolBands later
  // finds that band by the bar. New bars are also to be added to the list in FitCoolBands, or
  // their bands are not measured.
  auto bar = [&](const char* name) {
    auto* tool_bar = new vcl::TToolBar(this);
    tool_bar->SetName(name);
    tool_bar->SetFlat(true);
    // A band narrower than its bar's buttons (a narrow form) wraps them onto another row: each stays reachable.
    tool_bar->SetWrapable(true);
    tool_bar->SetImages(ImageList);
    tool_bar->SetHotImages(HotImageList);
    tool_bar->SetButtonWidth(31);
    tool_bar->SetButtonHeight(30);
    tool_bar->SetHeight(30);
    tool_bar->SetShowHint(true);
    tool_bar->SetParent(CoolBar);
    return tool_bar;
  };
  // Without an action the button has no handler, picture or hint, and the caller sets them. Such
  // buttons are also not reached through the action lists, so UpdateActions enables them one by
  // one.
  auto button = [&](vcl::TToolBar* on, const char* name, vcl::TAction* action,
                    vcl::TToolButtonStyle style = vcl::tbsButton) {
    auto* tool_button = new vcl::TToolButton(this);
    tool_button->SetName(name);
    tool_button->SetStyle(style);
    tool_button->SetParent(on);
    tool_button->SetShowHint(true);
    if (action) tool_button->SetAction(action);
    return tool_button;
  };
  // Separators have an empty name because component names must be unique within their owner, and
  // empty ones are exempt from that.
  auto separator = [&](vcl::TToolBar* on) { button(on, "", nullptr, vcl::tbsSeparator); };

  GridToolBar = bar("GridToolBar");
  tbSwap = button(GridToolBar, "tbSwap", &Swap);
  tbExpand = button(GridToolBar, "tbExpand", &Expand);
  tbCollapse = button(GridToolBar, "tbCollapse", &Collapse);
  tbRowsPercent = button(GridToolBar, "tbRowsPercent", &PercentsByRows, vcl::tbsCheck);
  tbColsPercent = button(GridToolBar, "tbColsPercent", &PercentsByColumns, vcl::tbsCheck);
  tbZero = button(GridToolBar, "tbZero", &SuppressZeros, vcl::tbsCheck);
  separator(GridToolBar);
  tbVerticalMA = button(GridToolBar, "tbVerticalMA", nullptr, vcl::tbsCheck);
  tbVerticalMA->SetGrouped(true);
  tbVerticalMA->SetImageIndex(tiVerticalMA);
  tbVerticalMA->SetHint("Set MainAxis to column");
  tbHorizontalMA = button(GridToolBar, "tbHorizontalMA", nullptr, vcl::tbsCheck);
  tbHorizontalMA->SetGrouped(true);
  tbHorizontalMA->SetImageIndex(tiHorizontalMA);
  tbHorizontalMA->SetHint("Set MainAxis to row");
  // Both axis buttons share one handler, which tells them apart by the sender. Their pressed state
  // is set again from the slice in UpdateActions, so the picture follows the data and not the
  // click.
  tbVerticalMA->OnClick = tbHorizontalMA->OnClick = vcl::TNotifyEvent(this, &TMainForm::tbHorizontalMAClick);
  separator(GridToolBar);
  tbSortRows = button(GridToolBar, "tbSortRows", &SortRowsByFact, vcl::tbsCheck);
  tbSortCols = button(GridToolBar, "tbSortCols", &SortColumnsByFact, vcl::tbsCheck);
  tbScale = button(GridToolBar, "tbScale", nullptr, vcl::tbsDropDown);
  tbScale->SetImageIndex(tiScale);
  tbScale->SetHint("Scale data");
  separator(GridToolBar);
  tbWithChart = button(GridToolBar, "tbWithChart", &ExportWithChart, vcl::tbsCheck);
  tbHTML = button(GridToolBar, "tbHTML", &ExportToHTML);
  tbExcel = button(GridToolBar, "tbExcel", &ExportToExcel);
  tbWord = button(GridToolBar, "tbWord", &ExportToWord);

  ChartToolBar = bar("ChartToolBar");
  ChartToolBar->SetHint("Chart toolbar. Have an effect on currently active chart ");
  tbLegend = button(ChartToolBar, "tbLegend", &Legend, vcl::tbsCheck);
  tbMarks = button(ChartToolBar, "tbMarks", &Marks, vcl::tbsCheck);
  tbAxis = button(ChartToolBar, "tbAxis", &Axis, vcl::tbsDropDown);
  // Assigned after button() has attached the action, since attaching it supplies the action's own
  // click handler. In the other order this handler would be replaced.
  tbAxis->OnClick = vcl::TNotifyEvent(this, &TMainForm::tbAxisClick);
  separator(ChartToolBar);
  tbZoomIn = button(ChartToolBar, "tbZoomIn", &ZoomIn);
  tbZoomOut = button(ChartToolBar, "tbZoomOut", &ZoomOut);
  tbZoomUndo = button(ChartToolBar, "tbZoomUndo", &ZoomUndo);
  separator(ChartToolBar);
  tbChartType = button(ChartToolBar, "tbChartType", &ChartType, vcl::tbsCheck);
  tb3D = button(ChartToolBar, "tb3D", &View3D, vcl::tbsCheck);

  ViewToolBar = bar("ViewToolBar");
  tbGrid = button(ViewToolBar, "tbGrid", &Grid, vcl::tbsCheck);
  tbChart = button(ViewToolBar, "tbChart", &Chart, vcl::tbsCheck);

  CloseToolBar = bar("CloseToolBar");
  tbClose = button(CloseToolBar, "tbClose", &actClose);

  ScalePopupMenu = new vcl::TPopupMenu(this);
  ScalePopupMenu->SetName("ScalePopupMenu");
  // The popup menus reuse the same action objects as the tool bars and the main menu, so a check
  // mark or a disabled state shows in each place at once.
  for (vcl::TAction* action : {&Scale1x1, &Scale1x1000}) add_item(this, ScalePopupMenu->Items(), *action);
  tbScale->SetDropdownMenu(ScalePopupMenu);
  AxisPopupMenu = new vcl::TPopupMenu(this);
  AxisPopupMenu->SetName("AxisPopupMenu");
  for (vcl::TAction* action : {&Axis, &AxisLabels0, &AxisLabels90, &SwapChart})
    add_item(this, AxisPopupMenu->Items(), *action);
  tbAxis->SetDropdownMenu(AxisPopupMenu);
  GridPopupMenu = new vcl::TPopupMenu(this);
  GridPopupMenu->SetName("GridPopupMenu");
  for (vcl::TAction* action :
       {&Swap, &Expand, &Collapse, &PercentsByRows, &PercentsByColumns, &SortRowsByFact, &SortColumnsByFact, &Scale1x1,
        &Scale1x1000, &ExportWithChart, &ExportToHTML, &ExportToExcel, &ExportToWord})
    add_item(this, GridPopupMenu->Items(), *action);
}

void TMainForm::build_menus() {
  MainMenu = new vcl::TMainMenu(this);
  MainMenu->SetName("MainMenu");
  vcl::TMenuItem* bar = MainMenu->Items();
  vcl::TMenuItem* file = add_item(this, bar, "&File", nullptr);
  // The lambda copies the pointer, not the loop variable's address, and the string literal behind
  // it lives as long as the program. "Sales" thus opens "Sales.dbf", which OpenTable looks up in
  // the data folder.
  for (const char* table : {"Sales", "Marketing", "Budget", "Balance"})
    add_item(this, file, table, [this, table] { OpenTable(std::string(table) + ".dbf"); });
  WebMenu = add_item(this, file, "Microcube from Web", nullptr);
  for (const char* cube : {"Sales.cube", "Marketing.cube", "Budget.cube", "Balance.cube"})
    add_item(this, WebMenu, WebCube(cube), [this, cube] { OpenMicrocube(WebCube(cube)); });
  add_item(this, file, "&500'000 records!", [this] { LargeCube1Click(); });
  add_item(this, file, actClose);
  add_item(this, file, "&Exit", [this] { Exit1Click(); });
  vcl::TMenuItem* view = add_item(this, bar, "&View", nullptr);
  for (vcl::TAction* action : {&Grid, &Chart, &Scrolling}) add_item(this, view, *action);
  vcl::TMenuItem* help = add_item(this, bar, "?", nullptr);
  add_item(this, help, "QuorinCube &Home Page", [this] { QuorinCubeHomePage1Click(); });
  add_item(this, help, "&Order QuorinCube", [this] { OrderQuorinCube1Click(); });
  add_item(this, help, "&About...", [this] { About2Click(); });
  SetMenu(MainMenu);
}

// ---- settings and helpers ----

std::string TMainForm::LargeCubePath() const {
  return settings_.data_folder + "/500000.cube";
}

std::string TMainForm::ConnectionString() const {
  const std::string& folder = settings_.data_folder;
  // The extended properties contain semicolons of their own, so they stand in quotes; otherwise
  // the outer string would be split at them. The data folder appears three times, last as the
  // place of the DSN file.
  return "Provider=MSDASQL.1;Persist Security Info=False; Extended Properties=\"DBQ=" + folder +
         ";DefaultDir=" + folder + ";FILEDSN=" + folder + "/QuorinCubeDbfData.dsn;\"";
}

std::string TMainForm::ElapsedText(std::chrono::steady_clock::duration d) {
  // Date-time values count in days, so seconds are divided by 86400, and "nn" stands for minutes.
  // 1.5 seconds print as "00:00:01.500". The hours start again at 00 after a full day.
  double days = std::chrono::duration<double>(d).count() / 86400.0;
  return vcl::FormatDateTime("hh:nn:ss.zzz", days);
}

// Remembers the message before showing it, so that StatusBarHint can bring it back when the
// pointer leaves a control with a hint. Texts that should outlast a hint go through here, not
// through show_status_text.
void TMainForm::status(const std::string& text) {
  message_ = text;
  show_status_text(text);
}

void TMainForm::StatusBarHint(vcl::TObject*) {
  // A hint is "short|long"; the status line shows the long part.
  const std::string& hint = vcl::Application->Hint();
  // For "Swap axes|Swap the rows and the columns" the text after the bar is shown. A hint without
  // a bar is shown whole, and an empty one restores the last message.
  const size_t bar = hint.find('|');
  const std::string text = bar == std::string::npos ? hint : hint.substr(bar + 1);
  show_status_text(text.empty() ? message_ : text);
}

namespace {

// The byte offsets where the UTF-8 characters of `text` start, and its size last.
std::vector<size_t> character_starts(const std::string& text) {
  // Continuation bytes have the bit pattern 10xxxxxx and start no character. "aé" is the three
  // bytes 61 C3 A9 and gives {0, 1, 3}: two characters and the end.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

}  // namespace

void TMainForm::show_status_text(const std::string& text) {
  // The simple panel's text runs between its frame and the size grip.
  const int room = StatusBar->ClientWidth() - 8 - (StatusBar->SizeGrip() ? 16 : 0);
  std::string shown = text;
  // A one-pixel bitmap with the bar's font measures text without drawing on the bar itself.
  vcl::TBitmap probe;
  probe.SetSize(1, 1);
  probe.Canvas()->Font()->Assign(StatusBar->Font());
  auto fits = [&](const std::string& t) { return probe.Canvas()->TextWidth(t) <= room; };
  if (room > 0 && !fits(text)) {
    // Too long (a path, mostly): the middle gives way, so that the start and the file's name stay readable.
    const std::vector<size_t> starts = character_starts(text);
    // The last entry of starts is the text's size, so there is one character fewer than entries,
    // and starts[characters] is still valid when the tail is empty.
    const size_t characters = starts.size() - 1;
    auto without = [&](size_t cut) {
      // The kept characters are split in half, with the odd one going to the tail: 10 characters
      // with 3 cut keep the first 3 and the last 4. Working on character starts keeps UTF-8
      // characters whole.
      const size_t head = (characters - cut) / 2, tail = characters - cut - head;
      return text.substr(0, starts[head]) + "..." + text.substr(starts[characters - tail]);
    };
    // A binary search: cutting more makes the text shorter, so once a cut fits, larger ones are
    // taken to fit too. It starts at 1 because the full text has just failed. If no cut fits, it
    // ends at cutting everything, and "..." alone is shown.
    size_t low = 1, high = characters;  // the fewest characters to cut that makes it fit
    while (low < high) {
      const size_t mid = (low + high) / 2;
      if (fits(without(mid)))
        high = mid;
      else
        low = mid + 1;
    }
    shown = without(low);
  }
  StatusBar->SetSimpleText(shown);
  // Repaints at once, because loading runs on this same thread and the progress messages would
  // otherwise wait until it had finished.
  StatusBar->Repaint();
}

// ---- opening ----

void TMainForm::OpenTable(const std::string& name) {
  // A name without a slash is looked up in the data folder; one with a slash is used as it stands.
  // "Sales.dbf" becomes the data folder plus "/Sales.dbf".
  std::string path = name.find('/') == std::string::npos ? settings_.data_folder + "/" + name : name;
  if (!file_exists(path)) {
    vcl::Application->MessageBox("File " + path + " not found!", "", vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  try {
    open_table(name, path);
  } catch (const vcl::Exception& e) {
    // The box names the table, which the reader's own text may not; the form shows nothing of it.
    std::unique_ptr<vcl::Exception> raised = e.clone();
    if (raised->Message().find(path) == std::string::npos)
      raised->SetMessage("Can't open table " + path + " " + raised->Message());
    // A second failure while closing is swallowed, so that the caller gets the error that stopped
    // the opening and not a later one.
    try {
      QuorinCube1->set_active(false);
    } catch (const vcl::Exception&) {
      // the cube was not built; nothing to close
    }
    // Follows the closing of the cube, so the empty window and its message are the last state set
    // before the error travels on.
    show_failed_load("Opening table " + path + " failed");
    raised->rethrow();
  }
}

void TMainForm::open_table(const std::string& name, const std::string& path) {
  // The old data is hidden and the cube switched off before the query changes underneath them.
  MainPanel->Hide();
  QuorinCube1->set_active(false);
  status("Opening a table");
  ADOQuery->Close();
  ADOQuery->SetConnectionString(ConnectionString());
  // Only the file name goes into the query, because the connection string already names a folder.
  // That folder is the data folder, whatever folder the path itself has.
  ADOQuery->SQL()->SetText("select * from " + std::filesystem::path(path).filename().string());
  // The field list comes from the open query.
  ADOQuery->Open();

  status("Linking Cube with DataSource");
  QuorinCube1->set_data_path("");
  status("Beginning to load a table");
  auto start = std::chrono::steady_clock::now();
  QuorinCube1->set_data_source(DataSource);
  status("Creating fields in Cube from dataset");
  QuorinCube1->CreateFieldsFromDS(TQuorinCube::cf_date_parts);
  TCubeFacts* facts = QuorinCube1->Facts();
  bool ranked = false;
  for (const char* candidate : kRankCandidates) {
    // Adding the rank fact makes the collection longer while it is being walked; setting ranked
    // ends both loops at once. At most one "Rank" is added, and a table with neither candidate
    // gets none.
    for (int i = 0; i < facts->Count() && !ranked; ++i) {
      TCubeFact* fact = facts->Items(i);
      if (vcl::SameText(fact->FieldName(), candidate)) {
        facts->Add("Rank", fact->FieldName(), fam_RANKUP);
        ranked = true;
      }
    }
    if (ranked) break;
  }
  status("Table " + name + " loaded. Time " + ElapsedText(std::chrono::steady_clock::now() - start));

  TCubeDims* dims = QuorinCube1->Dims();
  // These dimensions are removed from the cube before the slice creates its own from it, so they
  // do not reach the slice. A name that is not found is skipped.
  for (const char* removed : kRemovedDims)
    if (TOLAPFieldItem* dim = dims->Find(removed, false)) dims->_delete(dim);

  {
    // One batch: the grid's view takes the new dimensions, with their captions, when the layout is complete (a
    // view copies a dimension's caption once, when it first sees the dimension).
    TOLAPFields::Updating batch(QuorinSlice1->Dims(), 0);
    QuorinSlice1->CreateDimsFromCube(0);
    for (const LayoutEntry& entry : kLayout)
      if (TSliceDim* dim = QuorinSlice1->Dims()->Find(entry.name, false)) {
        dim->set_axis(entry.axis);
        dim->set_caption(entry.caption);
      }
  }

  current_grid_ = QuorinGrid1;
  // The facts come before the activation, so the view has something to show as soon as it turns
  // active.
  grid_view()->CreateFactsFromCube(0);
  grid_view()->set_active(true);

  QuorinGrid1->SetTitle(std::filesystem::path(path).stem().string());
  QuorinGrid1->SetTitleAlign(vcl::taCenter);
  QuorinGrid1->SetElementColor(ge_Title, vcl::clInfoBk);
  QuorinGrid1->GetElementFont(ge_Title)->SetSize(14);
  QuorinGrid1->GetElementFont(ge_Title)->SetColor(vcl::clRed);

  // The check marks are set before InitCharts, which switches the charts on according to
  // Chart.Checked(). Likewise CloseToolBar is shown before ArrangePanels, which would otherwise
  // bring up the splash picture over the open table.
  MainPanel->Show();
  Grid.SetChecked(true);
  Chart.SetChecked(true);
  InitCharts();
  SetActiveChart(1);
  CloseToolBar->Show();
  FitCoolBands();
  UpdateActions();
  RefreshChartActions();
  ArrangePanels();
}

void TMainForm::OpenMicrocube(const std::string& path) {
  // A text starting with "http" skips the file test, since a web address is no local file. One
  // that starts that way and is still no web address is refused by the test that follows, before
  // anything on show is closed.
  if (!path.starts_with("http") && !file_exists(path)) {
    vcl::Application->MessageBox("File " + path + " not found", "", vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  // Only web addresses go to the downloader (the cube reads any other text as a local path).
  if (path.starts_with("http") && !IsWebAddress(path))
    throw vcl::Exception("Can't load microcube " + path + " " + "not an http or https address");
  QuorinCube1->set_active(false);
  QuorinSlice1->set_active(false);
  MainPanel->Hide();
  status("Beginning to load a microcube");
  auto start = std::chrono::steady_clock::now();
  // Both values are set before LoadCube because the cube's load and error events read them to name
  // the file and the elapsed time. The handlers take the path out again, so an empty path means
  // that no microcube load is waiting for its message.
  loading_path_ = path;
  load_start_ = start;
  try {
    QuorinCube1->LoadCube(path);
  } catch (const vcl::Exception& e) {
    // The window is emptied before the new exception leaves. The message gets the path in front,
    // but the type of the original error is lost: callers see a plain vcl::Exception.
    show_failed_load("Loading microcube " + path + " failed");
    throw vcl::Exception("Can't load microcube " + path + " " + e.Message());
  } catch (...) {
    show_failed_load("Loading microcube " + path + " failed");
    throw vcl::Exception("Can't load microcube " + path);
  }
  MainPanel->Show();
  Grid.SetChecked(true);
  Chart.SetChecked(true);
  current_grid_ = QuorinGrid1;
  SetActiveChart(1);
  // Measured with the local start time, because the load event has by now taken loading_path_ and
  // written its own message.
  status("Microcube " + path + " loaded. Time " + ElapsedText(std::chrono::steady_clock::now() - start));
  CloseToolBar->Show();
  FitCoolBands();
}

void TMainForm::LargeCube1Click() {
  std::string path = LargeCubePath();
  // The large cube is opened only when it is already in the data folder. Otherwise the user is
  // told where to get it and where to put it; nothing is downloaded.
  if (file_exists(path)) return OpenMicrocube(path);
  vcl::ShowMessage(
      vcl::Format("Demo file '%s' is not a part of the distribution.\nPlease download it from %s%s and place into the "
                  "aforementioned location.",
                  {path, settings_.web_folder, std::string("500000.cube")}));
}

void TMainForm::QuorinCube1ErrorLoadingCube(vcl::TObject*, std::unique_ptr<vcl::Exception>& e, bool&) {
  // Taking the path out and clearing it keeps a later event from naming a file whose load has
  // already ended. When no path was waiting, the status message falls back to the cube's own data
  // path.
  const std::string path = std::exchange(loading_path_, std::string());
  // The application shows the error; its box names the file, which the reader's own text may not.
  if (e && !path.empty() && e->Message().find(path) == std::string::npos)
    e->SetMessage("Can't load microcube " + path + " " + e->Message());
  show_failed_load("Loading microcube " + (path.empty() ? QuorinCube1->DataPath() : path) + " failed");
}

void TMainForm::QuorinCube1CubeLoaded(vcl::TObject*) {
  // A handler that kept the error to itself still leaves a cube that did not load.
  if (!QuorinCube1->Active()) {
    // The path is cleared here as well, so a failed load cannot lend its name to the next one. If
    // the error handler has already taken it, the cube's data path names the file.
    const std::string path = std::exchange(loading_path_, std::string());
    return show_failed_load("Loading microcube " + (path.empty() ? QuorinCube1->DataPath() : path) + " failed");
  }
  // The path is empty when the cube was built from a table; open_table then writes its own
  // message.
  if (!loading_path_.empty())
    status("Microcube " + std::exchange(loading_path_, std::string()) + " loaded. Time " +
           ElapsedText(std::chrono::steady_clock::now() - load_start_));
  // A cube file whose metadata did not bring the grid's view back (no grid block in it) still shows its data:
  // the grid takes the cube's facts.
  TQuorinView* view = QuorinGrid1->view();
  if (QuorinCube1->Active() && !view->get_active()) {
    // Facts are created only when the view has none, so a set that came with the cube file is
    // kept.
    if (view->Facts()->Count() == 0) view->CreateFactsFromCube(0);
    view->set_active(true);
  }
  QuorinChart2->AxisVisible = false;
  UpdateActions();
  ArrangePanels();
  UpdateActions();
  RefreshChartActions();
}

// ---- charts and panels ----

void TMainForm::InitCharts() {
  // Copies the grid's facts to both charts, so the grid's view must already have its facts. Each
  // chart then plots the first one; when there are none, the fact set earlier stays.
  TQuorinView* view = grid_view();
  for (TQuorinChart* chart : {QuorinChart1, QuorinChart2}) {
    chart->get_d_facts()->Clear();
    chart->builder()->view()->Facts()->Assign(view->Facts());
    if (view->Facts()->Count() > 0) chart->set_s_fact(view->Facts()->Items(0)->FieldName());
  }
  QuorinChart2->set_axis(2, ca_none);
  QuorinChart2->AxisVisible = false;
  // Activation comes in a second loop, after both charts are fully set up.
  for (TQuorinChart* chart : {QuorinChart1, QuorinChart2}) chart->set_active(Chart.Checked());
}

void TMainForm::SetActiveChart(int n) {
  // Only 1 (bar) and 2 (pie) are accepted; another number leaves the active chart as it is.
  if (n != 1 && n != 2) return;
  active_chart_ = n == 1 ? QuorinChart1 : QuorinChart2;
  TQuorinChart* other = n == 1 ? QuorinChart2 : QuorinChart1;
  // The title's colour is what shows the user which chart the chart commands will change: blue for
  // the active one, black for the other. Both charts have to be told of the change, since both
  // titles may have switched colour.
  active_chart_->Title()->Font()->SetColor(vcl::clBlue);
  other->Title()->Font()->SetColor(vcl::clBlack);
  active_chart_->Changed();
  other->Changed();
  RefreshChartActions();
  // An open chart-type window is told last, when active_chart_ already points to the new chart,
  // because it loads its pages from the active chart.
  if (TChartTypeForm* type_form = chart_type_form()) type_form->Activate();
}

void TMainForm::ArrangePanels() {
  // The whole layout is derived from the check marks, so callers change the marks first and then
  // call this. With only the charts on, their panel fills the space; with both on, it sits at the
  // bottom under the splitter.
  bool grid_on = Grid.Checked(), chart_on = Chart.Checked();
  ChartPanel->SetVisible(chart_on);
  QuorinScrollBox1->SetVisible(grid_on);
  ChartPanel->SetAlign(chart_on && !grid_on ? vcl::alClient : vcl::alBottom);
  if (grid_on && chart_on) {
    // Each call with both parts on goes back to a third, so a height set by the splitter is lost
    // when the grid or the charts are switched off and on. A panel 600 high gives the charts 200
    // before fit_chart_panel limits that.
    chart_share_ = 1.0 / 3;
    ChartPanel->SetHeight(MainPanel->Height() / 3);
    fit_chart_panel();
  }
  QuorinGrid1->SetAlign(Scrolling.Checked() ? vcl::alLeft : vcl::alClient);
  QuorinScrollBox1->SetAlign(vcl::alClient);
  HSplitter->SetVisible(grid_on && chart_on);
  if (grid_on && chart_on) {
    HSplitter->SetAlign(vcl::alBottom);
    // Controls aligned to the bottom are stacked by their position, so the splitter is moved just
    // above the chart panel. Otherwise it could end up below it.
    HSplitter->SetTop(ChartPanel->Top() - HSplitter->Height());
  }
  // Hidden charts also end the export of their picture. Showing them again does not set this mark
  // again; the user has to.
  if (!chart_on) ExportWithChart.SetChecked(false);
  Image1->SetVisible(!CloseToolBar->Visible());
}

void TMainForm::UpdateActions() {
  bool view_active = QuorinGrid1->view()->get_active() || QuorinChart1->builder()->view()->get_active();
  // Reaches each action of a list, and through it the menu items and buttons bound to it. Entries
  // that are no vcl::TAction are left alone.
  auto enable = [](vcl::TActionList* list, bool on) {
    for (int i = 0; i < list->ActionCount(); ++i)
      if (auto* action = dynamic_cast<vcl::TAction*>(list->Actions(i))) action->SetEnabled(on);
  };
  enable(ViewActionList, view_active);
  bool grid_on = Grid.Checked();
  enable(GridActionList, grid_on);
  tbScale->SetEnabled(grid_on);
  tbVerticalMA->SetEnabled(grid_on);
  tbHorizontalMA->SetEnabled(grid_on);
  if (TQuorinSlice* slice = current_grid_->view()->get_slice(false)) {
    // While the buttons are enabled exactly one is down: a vertical main axis presses the first,
    // anything else the second. A disabled button is not pressed, and without a slice both keep
    // their state.
    tbVerticalMA->SetDown(tbVerticalMA->Enabled() && slice->MainAxis() == ma_vertical);
    tbHorizontalMA->SetDown(tbHorizontalMA->Enabled() && !tbVerticalMA->Down());
  }
  bool chart_on = Chart.Checked();
  enable(ChartActionList, chart_on);
  tbAxis->SetEnabled(chart_on);
}

void TMainForm::RefreshChartActions() {
  // Goes from the chart to the actions, the reverse of the chart commands. It has to run whenever
  // another chart becomes active or a chart is rebuilt, or the next click would toggle from a
  // stale mark.
  TQuorinChart* chart = active_chart_;
  if (!chart) return;
  Legend.SetChecked(chart->Legend()->Visible);
  View3D.SetChecked(chart->View3D);
  // The first series stands for the whole chart, and a chart without series shows the mark as off.
  Marks.SetChecked(chart->SeriesCount() > 0 && chart->Series(0)->Marks()->Visible);
  Axis.SetChecked(chart->AxisVisible);
  // The two label actions mirror the angle, so at an angle such as 45 neither is checked.
  AxisLabels90.SetChecked(chart->BottomAxis()->LabelsAngle == 90);
  AxisLabels0.SetChecked(chart->BottomAxis()->LabelsAngle == 0);
  tbAxis->SetDown(Axis.Checked());
}

void TMainForm::FitCoolBands() {
  // Each band is as wide as its tool bar's buttons in one row; the cool bar puts a band that does not fit beside the
  // previous one on a new row, and wraps the buttons of a band wider than the form.
  for (vcl::TToolBar* bar : {GridToolBar, ChartToolBar, ViewToolBar, CloseToolBar}) {
    if (!bar) return;  // the cool bar resizes while the form is still being built
    vcl::TCoolBand* band = CoolBar->Bands()->FindBand(bar);
    if (!band) continue;
    bar->SetAutoSize(true);
    // The buttons side by side, measured whether or not a narrow band has wrapped them now.
    int right = 0;
    // Hidden buttons do not count. Three visible buttons of 31 pixels sum to 93, and the band's
    // minimum becomes 94.
    for (int i = 0; i < bar->ControlCount(); ++i) {
      vcl::TControl* control = bar->Controls(i);
      if (control->Visible()) right += control->Width();
    }
    band->SetVisible(bar->Visible());
    band->SetBreak(false);
    band->SetMinWidth(right + 1);
    bar->SetWidth(right + 1);
  }
  // Arranged once after the loop, when the widths of the bands are known.
  CoolBar->ArrangeBands();
}

void TMainForm::FormResize(vcl::TObject*) {
  if (StatusBar) StatusBarHint(nullptr);  // the message fitted to the new width
  // Centred in the client area. On a narrower form the offset turns negative, as with 300 pixels
  // for a 360-pixel picture, where -30 cuts both sides equally.
  Image1->SetLeft((ClientWidth() - Image1->Width()) / 2);
  Image1->SetTop((ClientHeight() - Image1->Height()) / 2);
  fit_chart_panel();
}

int TMainForm::grid_min_height() {
  // The title, the header, the dimension buttons and the column headings, three data rows, the footer and the
  // horizontal scroll bar, inside the grid's and the scroll box's frames.
  const FramesRect frames = QuorinGrid1->frames();
  // A negative top marks an area the grid does not have at the moment, so headings are cut off at
  // 0 and a missing footer adds nothing.
  const int headings = std::max(frames.r[cf_DataArea].top, 0);
  const int footer = frames.r[cf_Footer].top >= 0 ? frames.r[cf_Footer].Height() : 0;
  // Height less client height is the thickness of a control's frame. With headings of 90, rows of
  // 20, a footer of 20, a scroll bar of 17 and two frames of 4 the sum is 90 + 60 + 20 + 17 + 4 +
  // 4 = 195.
  return headings + 3 * QuorinGrid1->GetDataRowHeight() + footer + GetSystemMetrics(SM_CYHSCROLL) +
         (QuorinGrid1->Height() - QuorinGrid1->ClientHeight()) +
         (QuorinScrollBox1->Height() - QuorinScrollBox1->ClientHeight());
}

void TMainForm::fit_chart_panel() {
  // Only while the grid and the charts share the main panel.
  if (!ChartPanel->Visible() || !QuorinScrollBox1->Visible() || !MainPanel->Visible()) return;
  // The charts get their share but never more than the grid can spare. With a grid minimum of 195
  // and a splitter of 4, a panel 300 high wants 100 and has 101 to spare, so it gets 100; at 250
  // it wants 83 but has only 51, which is under 60, and the charts get nothing.
  const int room = MainPanel->ClientHeight() - HSplitter->Height();
  // Without the small addition a product just under a whole number would be truncated to one pixel
  // less. chart_share_ itself is not changed here, so charts squeezed out by a small window return
  // when it grows.
  const int want = static_cast<int>(MainPanel->ClientHeight() * chart_share_ + 1e-9);  // a third stays exact
  int height = std::max(0, std::min(want, room - grid_min_height()));
  if (height < 60) height = 0;  // a strip of a chart shows only cut titles: the charts give way whole
  // Bottom edge first: the panel stays the lowest of the bottom-aligned controls, below the splitter, even at no
  // height.
  if (height != ChartPanel->Height())
    ChartPanel->SetBounds(ChartPanel->Left(), MainPanel->ClientHeight() - height, ChartPanel->Width(), height);
  HSplitter->SetTop(ChartPanel->Top() - HSplitter->Height());
}

// ---- grid commands ----

void TMainForm::SwapExecute() {
  // Each view flips its own flag, so a chart swapped separately by SwapChartExecute stays opposite
  // to the grid after this command.
  grid_view()->set_design_flag(2, !grid_view()->get_design_flag(2));
  if (TQuorinView* view = chart_view()) view->set_design_flag(2, !view->get_design_flag(2));
}

void TMainForm::CollapseExecute() {
  // Index 0 is the outermost dimension of an axis. An axis without dimensions is skipped.
  // ExpandExecute makes the same calls with the second argument reversed.
  for (TDimAxis axis : {da_horizontal, da_vertical})
    if (TViewDim* dim = grid_view()->Dims()->Find(axis, 0, false)) grid_view()->squeeze_dim(dim, true, true);
}

void TMainForm::ExpandExecute() {
  for (TDimAxis axis : {da_horizontal, da_vertical})
    if (TViewDim* dim = grid_view()->Dims()->Find(axis, 0, false)) grid_view()->squeeze_dim(dim, false, true);
}

void TMainForm::PercentsByRowsExecute() {
  // The names cross here: percents by rows use psByColumn, because each value is shown as a share
  // of its column's total and the rows then add up to 100. The grid has one percent state, so the
  // other action's mark is cleared by hand.
  PercentsByRows.SetChecked(!PercentsByRows.Checked());
  if (PercentsByRows.Checked()) {
    current_grid_->SetPercentState(psByColumn);
    PercentsByColumns.SetChecked(false);
  } else {
    current_grid_->SetPercentState(psNone);
  }
}

void TMainForm::PercentsByColumnsExecute() {
  // The mirror image of PercentsByRowsExecute, using psByRow. Both switch back to psNone when
  // their own mark is cleared.
  PercentsByColumns.SetChecked(!PercentsByColumns.Checked());
  if (PercentsByColumns.Checked()) {
    current_grid_->SetPercentState(psByRow);
    PercentsByRows.SetChecked(false);
  } else {
    current_grid_->SetPercentState(psNone);
  }
}

void TMainForm::SuppressZerosExecute() {
  SuppressZeros.SetChecked(!SuppressZeros.Checked());
  bool suppress = SuppressZeros.Checked();
  // The flags are set to the mark's value and not flipped, so grid and chart agree afterwards
  // whatever they held before. The chart's view may be missing.
  for (TQuorinView* view : {grid_view(), chart_view()})
    if (view) {
      view->set_design_flag(0, suppress);
      view->set_design_flag(1, suppress);
    }
}

void TMainForm::sort_by_fact(int axis, vcl::TAction& action, vcl::TToolButton* button) {
  // Axis 0 sorts the rows, any other value the columns. The mark is read once at the start because
  // it decides whether this click sorts or cancels, and it changes only at the end.
  const bool was_checked = action.Checked();
  TViewFact* fact = QuorinGrid1->Fact(-1);
  // Without a current fact there is nothing to sort by.
  if (!fact && !was_checked) {
    // A check button has already moved itself on the click, so it is put back to the action's
    // state when nothing was done.
    button->SetDown(action.Checked());
    return;
  }
  const TDimAxis dim_axis = axis == 0 ? da_vertical : da_horizontal;
  const TColRow opposite = axis == 0 ? cr_Col : cr_Row;
  try {
    if (was_checked)
      grid_view()->CancelFactSorting(opposite);
    else {
      // The grid sorts by the current cell, that is, by the fact's values in that cell's column or
      // row.
      const vcl::TPoint cell = QuorinGrid1->CubeCurrentCell();
      fact->SortByFact(dim_axis, TPoint{cell.x, cell.y});
    }
    TQuorinView* view = chart_view();
    if (view && view->get_active()) {
      // The chart has its own fact objects, so the match is made by field name. If the chart does
      // not have the fact, its sorting is cancelled, and an order from an earlier fact does not
      // linger.
      TViewFact* same = fact ? view->Facts()->Find(fact->FieldName(), false) : nullptr;
      if (was_checked || !same)
        view->CancelFactSorting(opposite);
      else
        same->SortByFact(dim_axis, TPoint{0, 0});
    }
    // Reached only when the calls above raised nothing. After an EOLAPEngine error the mark keeps
    // its old value, and the line after the handler presses the button to match.
    action.SetChecked(!was_checked);
  } catch (const EOLAPEngine&) {
    vcl::Application->MessageBox("Can't sort by this fact.", "Error", vcl::MB_OK | vcl::MB_ICONERROR);
  }
  button->SetDown(action.Checked());
}

void TMainForm::SetFactScale(double factor) {
  TViewFact* fact = QuorinGrid1->Fact(-1);
  // Nothing is done without a current fact or when the scale is already the wanted one, which
  // spares a redraw.
  if (!fact || fact->Scale() == factor) return;
  fact->set_scale(factor);
  grid_view()->Facts()->update(fact, nb_display);
}

void TMainForm::tbHorizontalMAClick(vcl::TObject* sender) {
  TQuorinSlice* slice = grid_view()->get_slice(false);
  if (!slice) return;
  // The pressed buttons are not set here: UpdateActions reads the new main axis back from the
  // slice.
  slice->set_main_axis(sender == tbHorizontalMA ? ma_horizontal : ma_vertical);
  UpdateActions();
}

// ---- export ----

void TMainForm::ExportGrid(const std::string& title, const std::string& extension) {
  const std::string base = SafeExportName(title);
  // The page names its picture relative to itself: both land in the export folder, or the current one.
  const std::string& folder = settings_.export_folder;
  auto placed = [&](const std::string& name) {
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
  };
  if (!folder.empty()) {
    std::error_code error;
    // The error-code form does not throw, and a folder that already exists is no error. An empty
    // export folder means the current one, which needs no creating.
    std::filesystem::create_directories(folder, error);
    if (error) throw vcl::Exception("Can't create the export folder " + folder + ": " + error.message());
  }
  // The scroll box is turned white for the export; its colour is put back on success and in the
  // handler below, so a failed export does not leave the window white.
  vcl::TColor box = QuorinScrollBox1->Color();
  QuorinScrollBox1->SetColor(vcl::clWhite);
  std::string image;
  // The page and its picture are written both or neither: the picture waits beside its place under a temporary
  // name and takes it only once the page is whole, so a failed export leaves the old page with its own picture.
  std::unique_ptr<vcl::TFileReplacement> picture;
  try {
    if (ExportWithChart.Checked() && active_chart_) {
      // The chart is white only while its picture is drawn. The inner handler restores its colour
      // before passing the error on, since the outer one knows only the scroll box.
      vcl::TColor chart_color = active_chart_->Color();
      active_chart_->SetColor(vcl::clWhite);
      std::unique_ptr<vcl::TJPEGImage> jpeg;
      try {
        jpeg = ChartToJpeg(active_chart_);
      } catch (...) {
        active_chart_->SetColor(chart_color);
        throw;
      }
      active_chart_->SetColor(chart_color);
      image = base + ".jpg";
      picture = std::make_unique<vcl::TFileReplacement>(placed(image));
      picture->OpenOrRaise();
      // The stream is local to this block, so the temporary file is written and closed before
      // CommitOrRaise gives it its final name.
      vcl::TFileStream out(picture->TempPath(), vcl::fmOpenReadWrite);
      jpeg->SaveToStream(&out);
    }
    const std::string file = placed(base + "." + extension);
    // Excel and Word open the same HTML page under their own extension.
    if (!QuorinGrid1->ExportToFile(file, image, oet_HTML)) throw vcl::Exception("Can't export the grid to " + file);
    // Runs only after the page was exported. If the export raised, this line is not reached and
    // the old picture keeps its place.
    if (picture) picture->CommitOrRaise();
    QuorinScrollBox1->SetColor(box);
    std::error_code error;
    // Only for the message. The current folder becomes something like "/home/u/.", which
    // normalises to "/home/u/" and then loses its slash, while a plain "/" is kept. If the path
    // cannot be resolved, the folder is shown as configured.
    const std::filesystem::path where = std::filesystem::absolute(folder.empty() ? "." : folder, error);
    std::string shown = error ? folder : where.lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    status("Exported " + base + "." + extension + (image.empty() ? "" : " and " + image) + " to " + shown);
    shell_open(file, settings_.open_exports);
  } catch (...) {
    QuorinScrollBox1->SetColor(box);
    throw;
  }
}

std::unique_ptr<vcl::TJPEGImage> TMainForm::ChartToJpeg(TQuorinChart* chart) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  // A bitmap needs some extent, so a chart squeezed to no height is drawn on at least one pixel.
  // The chart draws into memory, so the picture does not depend on what covers it on screen.
  bitmap->SetSize(std::max(1, chart->Width()), std::max(1, chart->Height()));
  chart->Draw(bitmap->Canvas(), vcl::TRect(0, 0, bitmap->Width(), bitmap->Height()));
  auto jpeg = std::make_unique<vcl::TJPEGImage>();
  jpeg->SetGrayscale(false);
  jpeg->SetProgressiveEncoding(false);
  jpeg->SetCompressionQuality(90);
  jpeg->SetPixelFormat(vcl::jf24Bit);
  jpeg->SetPerformance(vcl::jpBestQuality);
  jpeg->SetScale(vcl::jsFullSize);
  jpeg->SetSmoothing(true);
  jpeg->Assign(bitmap.get());
  return jpeg;
}

// ---- chart commands ----

void TMainForm::LegendExecute() {
  if (!active_chart_) return;
  // The action's mark is flipped first and then copied to the chart, as in the commands below.
  // Changed() has to follow, because the settings are plain fields whose assignment redraws
  // nothing.
  Legend.SetChecked(!Legend.Checked());
  active_chart_->Legend()->Visible = Legend.Checked();
  active_chart_->Changed();
}

void TMainForm::MarksExecute() {
  if (!active_chart_) return;
  Marks.SetChecked(!Marks.Checked());
  // The mark goes to every series of the chart, although RefreshChartActions reads only the first
  // one back.
  for (int i = 0; i < active_chart_->SeriesCount(); ++i) active_chart_->Series(i)->Marks()->Visible = Marks.Checked();
  active_chart_->Changed();
}

void TMainForm::View3DExecute() {
  if (!active_chart_) return;
  View3D.SetChecked(!View3D.Checked());
  active_chart_->View3D = View3D.Checked();
  active_chart_->Changed();
}

void TMainForm::ZoomInExecute() {
  if (active_chart_) active_chart_->ZoomPercent(110);
}

void TMainForm::ZoomOutExecute() {
  if (active_chart_) active_chart_->ZoomPercent(90);
}

void TMainForm::ZoomUndoExecute() {
  if (active_chart_) active_chart_->UndoZoom();
}

void TMainForm::AxisExecute() {
  if (!active_chart_) return;
  Axis.SetChecked(!Axis.Checked());
  active_chart_->AxisVisible = Axis.Checked();
  // The 3D walls go with the axes. The button's pressed state is set by hand, as in
  // RefreshChartActions.
  active_chart_->View3DWalls = Axis.Checked();
  tbAxis->SetDown(Axis.Checked());
  active_chart_->Changed();
}

void TMainForm::AxisLabels90Execute() {
  if (!active_chart_) return;
  // This action and AxisLabels0Execute work as a pair of radio buttons: each sets its own mark and
  // clears the other, so a second click on the same one changes nothing.
  AxisLabels90.SetChecked(true);
  AxisLabels0.SetChecked(false);
  active_chart_->BottomAxis()->LabelsAngle = 90;
  active_chart_->Changed();
}

void TMainForm::AxisLabels0Execute() {
  if (!active_chart_) return;
  AxisLabels0.SetChecked(true);
  AxisLabels90.SetChecked(false);
  active_chart_->BottomAxis()->LabelsAngle = 0;
  active_chart_->Changed();
}

void TMainForm::SwapChartExecute() {
  // Flips the chart's view alone, while SwapExecute flips grid and chart together.
  if (TQuorinView* view = chart_view()) view->set_design_flag(2, !view->get_design_flag(2));
}

void TMainForm::ChartTypeExecute() {
  // The mark decides between opening and closing. If it was cleared and no window is found for
  // this form, there is nothing to do.
  ChartType.SetChecked(!ChartType.Checked());
  if (ChartType.Checked())
    ShowChartTypeForm(this);
  else if (TChartTypeForm* type_form = chart_type_form())
    CloseChartTypeForm(type_form);
}

TChartTypeForm* TMainForm::chart_type_form() const {
  return ChartTypeFormOf(this);
}

// ---- view commands ----

void TMainForm::ShowGrid1Execute() {
  Grid.SetChecked(!Grid.Checked());
  QuorinScrollBox1->SetVisible(Grid.Checked());
  // The panels come before the actions, since ArrangePanels may clear the mark for exporting with
  // a chart.
  ArrangePanels();
  UpdateActions();
  RefreshChartActions();
}

void TMainForm::ChartExecute() {
  Chart.SetChecked(!Chart.Checked());
  // Hidden charts are switched off, not just covered, and both are switched on again with the
  // mark.
  for (TQuorinChart* chart : {QuorinChart1, QuorinChart2}) chart->set_active(Chart.Checked());
  ArrangePanels();
  UpdateActions();
  RefreshChartActions();
}

void TMainForm::ScrollingExecute() {
  Scrolling.SetChecked(!Scrolling.Checked());
  // With AutoSize the grid is as wide as its columns, and left alignment lets it grow beyond the
  // scroll box, which then scrolls. Otherwise it fills the box. ArrangePanels repeats this
  // alignment from the same mark.
  QuorinGrid1->SetAutoSize(Scrolling.Checked());
  QuorinGrid1->SetAlign(Scrolling.Checked() ? vcl::alLeft : vcl::alClient);
}

void TMainForm::actCloseExecute() {
  MainPanel->Hide();
  // The panel is already hidden, so the grid is not seen emptying while the cube shuts down.
  QuorinCube1->set_active(false);
  show_empty();
}

void TMainForm::show_empty() {
  // The common end of closing and of a failed load. The bar is hidden before its band is fitted,
  // and UpdateActions comes last because it reads the marks cleared just above it.
  CloseToolBar->Hide();
  FitCoolBands();
  MainPanel->Hide();
  Grid.SetChecked(false);
  Chart.SetChecked(false);
  Image1->Show();
  UpdateActions();
}

void TMainForm::show_failed_load(const std::string& message) {
  status(message);
  // Nothing of the previous data or of the refused file stays on show: no title, no series, no legend.
  QuorinGrid1->SetTitle("");
  // Switched off directly, since show_empty clears the Chart mark but does not touch the charts
  // themselves.
  for (TQuorinChart* chart : {QuorinChart1, QuorinChart2}) chart->set_active(false);
  show_empty();
}

// ---- other handlers ----

void TMainForm::QuorinCubeHomePage1Click() {
  // Going through shell_open lets an installed hook receive the page instead of the desktop.
  // Without a hook, an address that is no web address is ignored.
  shell_open(settings_.home_page);
}
void TMainForm::OrderQuorinCube1Click() {
  shell_open(settings_.order_page);
}
void TMainForm::About2Click() {
  ShowAboutForm();
}

void TMainForm::QuorinGrid1TitleClick(vcl::TObject*) {
  status("Title: " + QuorinGrid1->Title());
}

void TMainForm::QuorinGrid1DimTitleClick(vcl::TObject*, TSliceDim* dim) {
  status("Dimension: " + shown_caption(dim));
}

void TMainForm::QuorinGrid1DimValueClick(vcl::TObject*, TSliceDim* dim, TDimAxis, int value_no, int level,
                                         const std::string& value, bool totals) {
  // The suffix gives the value's number as X and its level as Y, for example "  (X = 3, Y = 1)".
  // For a total the dimension's caption is shown and the value text is left out.
  std::string where = "  (X = " + std::to_string(value_no) + ", Y = " + std::to_string(level) + ")";
  if (totals)
    status("Dimension " + shown_caption(dim) + " Total" + where);
  else
    status("Dimension value: " + value + where);
}

void TMainForm::QuorinGrid1FactValueClick(vcl::TObject*, TViewFact* fact, int col, int row, const std::string& value) {
  // The caption may come from the slice or cube item behind the fact, so a fact without a caption
  // of its own is still named as the user knows it.
  status("Fact: " + shown_caption(fact) + ", Value: " + value + "  (X = " + std::to_string(col) +
         ", Y = " + std::to_string(row) + ")");
}

}  // namespace demo
