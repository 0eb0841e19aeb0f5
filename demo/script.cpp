#include "demo/script.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>

#include "components/slice/dims_filter.h"
#include "demo/main_form.h"
#include "vcl/classes/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/rtl/exceptions.h"

namespace demo {
namespace {

using namespace Quorincube;

// Runs `f` with the output folder as the current folder, as exports are written relative to it.
template <class F>
void in_folder(const std::string& folder, F f) {
  std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(folder);
  try {
    f();
  } catch (...) {
    std::filesystem::current_path(here);
    throw;
  }
  std::filesystem::current_path(here);
}

// The menu's item whose caption is `caption` ("&" ignored), searched through the sub-menus.
vcl::TMenuItem* find_item(vcl::TMenuItem* root, const std::string& caption) {
  if (vcl::TMenuItem* direct = root->Find(caption)) return direct;
  for (int i = 0; i < root->Count(); ++i)
    if (vcl::TMenuItem* found = find_item(root->Items(i), caption)) return found;
  return nullptr;
}

void settle(TMainForm* form) {
  form->QuorinCube1->Wait4LoadingCube();
  vcl::Application->ProcessMessages();
  ui::input_driver::Pump();
}

}  // namespace

namespace {

void run_command(TMainForm* form, const std::string& line, int number, const std::string& out_folder,
                 ScriptResult& result);

}  // namespace

ScriptResult RunScript(TMainForm* form, const std::string& script, const std::string& out_folder, bool keep_going) {
  ScriptResult result;
  std::filesystem::create_directories(out_folder);
  std::istringstream lines(script);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    try {
      run_command(form, line, number, out_folder, result);
    } catch (const vcl::Exception& e) {
      if (!keep_going) throw;
      const std::string where = "Script line " + std::to_string(number);
      // NOLINTBEGIN(performance-inefficient-string-concatenation): an error text, built once per failing line
      result.errors.push_back(e.Message().rfind(where, 0) == 0 ? e.Message()
                                                               : where + " (" + line + "): " + e.Message());
      // NOLINTEND(performance-inefficient-string-concatenation)
    }
    settle(form);
    result.log.push_back(line + "  ->  " + form->StatusBar->SimpleText());
  }
  return result;
}

namespace {

void run_command(TMainForm* form, const std::string& line, int number, const std::string& out_folder,
                 ScriptResult& result) {
  std::istringstream words(line);
  std::string cmd;
  words >> cmd;
  std::string rest;
  std::getline(words >> std::ws, rest);
  auto bad = [&](const std::string& why) {
    throw vcl::Exception("Script line " + std::to_string(number) + " (" + line + "): " + why);
  };
  if (cmd == "open") {
    form->OpenTable(rest);
  } else if (cmd == "web") {
    form->OpenMicrocube(form->WebCube(rest));
  } else if (cmd == "cube") {
    form->OpenMicrocube(rest);
  } else if (cmd == "large") {
    form->LargeCube1Click();
  } else if (cmd == "pivot") {
    std::istringstream args(rest);
    std::string dim, where;
    int pos = 0xFFFF;
    args >> dim >> where >> pos;
    TSliceDim* slice_dim = form->QuorinSlice1->Dims()->Find(dim, false);
    if (!slice_dim) bad("no dimension " + dim);
    TDimAxis axis = da_vertical;
    if (where == "rows")
      axis = da_vertical;
    else if (where == "columns")
      axis = da_horizontal;
    else if (where == "outside")
      axis = da_outside;
    else if (where == "hidden")
      axis = da_invisible;
    else
      bad("rows, columns, outside or hidden");
    if (pos < 0 || pos > 0xFFFF) bad("a position from 0");
    // The grid's own move, as a drop of the dimension's button makes it: the drill-down levels follow.
    if (!form->QuorinGrid1->Permutate(slice_dim, axis, uint16_t(pos), false)) bad("the grid refuses the move");
  } else if (cmd == "filter") {
    std::istringstream args(rest);
    std::string dim, value;
    args >> dim >> std::ws;
    std::getline(args, value);
    TCubeDim* cube_dim = form->QuorinCube1->Dims()->Find(dim, false);
    if (!cube_dim) bad("no dimension " + dim);
    form->QuorinSlice1->GetDimensionsFilter()->FilterValue(cube_dim, vcl::Variant(value), true);
  } else if (cmd == "click-fact") {
    std::istringstream args(rest);
    int col = -1, row = -1;
    if (!(args >> col >> row) || col < 0 || row < 0) bad("a column and a row");
    // A click on the cell, as a user makes it: the grid's current cell and fact follow.
    TOLAPDataGrid* cells = form->CurrentGrid()->data_grid();
    if (!cells->Visible() || col >= cells->ColCount() || row >= cells->RowCount()) bad("a cell the grid shows");
    settle(form);
    const vcl::TRect cell = cells->CellRect(col, row);
    if (cell.right <= cell.left || cell.bottom <= cell.top) bad("a cell in view");
    ui::input_driver::Click(cells, vcl::TPoint{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
  } else if (cmd == "chart") {
    form->SetActiveChart(std::atoi(rest.c_str()));
  } else if (cmd == "menu") {
    std::istringstream args(rest);
    std::string menu, item;
    args >> menu >> std::ws;
    std::getline(args, item);
    vcl::TMenuItem* top = form->MainMenu->Items()->Find(menu);
    vcl::TMenuItem* found = top ? find_item(top, item) : nullptr;
    if (!found || found->Count() > 0) bad("no menu item " + menu + " / " + item);
    // Through the menu bar, as a user opens the menu and chooses the item: a disabled one does nothing.
    vcl::TMenuBarHandler before =
        vcl::SetMenuBarHandler([found](vcl::TMainMenu*, vcl::TMenuItem*, int, int) { return found; });
    try {
      form->MainMenu->Open(top);
    } catch (...) {
      vcl::SetMenuBarHandler(before);
      throw;
    }
    vcl::SetMenuBarHandler(before);
    settle(form);
  } else if (cmd == "statistics") {
    // The grid's statistics window, as the grid opens it (Alt+Win+F12): "Out view" and "Save to CSV" pressed, then
    // closed. Its files go to the current folder, as the grid writes them (the program works in its output folder).
    std::exception_ptr failure;
    vcl::TModalHandler before = vcl::SetModalHandler([&](vcl::TCustomForm* window) {
      try {
        for (const char* name : {"btnOutView", "btnSaveCSV"})
          if (auto* button = dynamic_cast<vcl::TControl*>(window->FindComponent(name))) ui::input_driver::Click(button);
      } catch (...) {
        failure = std::current_exception();
      }
      window->SetModalResult(vcl::mrOk);
    });
    try {
      form->CurrentGrid()->ShowStatistic();
    } catch (...) {
      vcl::SetModalHandler(before);
      throw;
    }
    vcl::SetModalHandler(before);
    if (failure) std::rethrow_exception(failure);
  } else if (cmd == "snapshot") {
    std::string file = std::filesystem::path(rest).is_absolute() ? rest : out_folder + "/" + rest;
    settle(form);
    ui::input_driver::SavePNG(form, file);
    result.files.push_back(file);
  } else if (cmd == "resize") {
    std::istringstream args(rest);
    int width = 0, height = 0;
    if (!(args >> width >> height) || width < 200 || height < 150) bad("a width and a height");
    form->SetBounds(form->Left(), form->Top(), width, height);
  } else if (vcl::TAction* action = form->FindAction(cmd)) {
    bool exporting = cmd.rfind("ExportTo", 0) == 0;
    if (exporting) {
      in_folder(out_folder, [&] { action->Execute(); });
      std::string base = out_folder + "/" + SafeExportName(form->QuorinGrid1->Title());
      std::string ext = cmd == "ExportToHTML" ? "html" : cmd == "ExportToExcel" ? "xls" : "doc";
      if (form->ExportWithChart.Checked()) result.files.push_back(base + ".jpg");
      result.files.push_back(base + "." + ext);
    } else {
      action->Execute();
    }
  } else {
    bad("unknown command");
  }
}

}  // namespace

std::string HeadlessTour() {
  return "# Open the sales table from the File menu and look at it\n"
         "menu File Sales\n"
         "snapshot 01-sales.png\n"
         "# Put the regions on the rows, in front of the products\n"
         "pivot REGION rows 0\n"
         "snapshot 02-pivot.png\n"
         "# Leave one region out\n"
         "filter REGION Oceania\n"
         "snapshot 03-filter.png\n"
         "Collapse\n"
         "snapshot 04-collapse.png\n"
         "click-fact 0 0\n"
         "SortRowsByFact\n"
         "snapshot 05-sort.png\n"
         "web Sales.cube\n"
         "snapshot 06-web-cube.png\n"
         "ExportToHTML\n";
}

const std::vector<std::string>& ScriptActionNames() {
  static const std::vector<std::string> names = {"Swap",           "Collapse",
                                                 "Expand",         "SuppressZeros",
                                                 "PercentsByRows", "PercentsByColumns",
                                                 "SortRowsByFact", "SortColumnsByFact",
                                                 "Scale1x1",       "Scale1x1000",
                                                 "ExportToHTML",   "ExportToExcel",
                                                 "ExportToWord",   "ExportWithChart",
                                                 "Legend",         "Marks",
                                                 "View3D",         "ZoomIn",
                                                 "ZoomOut",        "ZoomUndo",
                                                 "Axis",           "AxisLabels90",
                                                 "AxisLabels0",    "ChartType",
                                                 "SwapChart",      "Grid",
                                                 "Chart",          "Scrolling",
                                                 "actClose"};
  return names;
}

std::string ScriptCommandsHelp() {
  std::string actions;
  size_t width = 6;
  for (const std::string& name : ScriptActionNames()) {
    if (width + name.size() + 1 > 116) {
      actions += "\n     ";
      width = 6;
    }
    actions += " " + name;
    width += name.size() + 1;
  }
  return "Script commands (one a line; blank lines and lines starting with # are skipped; relative files go to the\n"
         "output folder):\n"
         "  open TABLE                  open a table of the data folder from the File menu (Sales.dbf)\n"
         "  web NAME                    open a cube of the web folder (Sales.cube)\n"
         "  cube PATH                   open a cube file\n"
         "  large                       open the 500'000 records cube\n"
         "  pivot DIM rows|columns|outside|hidden [POS]\n"
         "                              move a dimension of the slice, to position POS of its axis\n"
         "  filter DIM VALUE            hide one value of a dimension\n"
         "  click-fact COL ROW          click a data cell of the grid (it becomes the current cell)\n"
         "  chart 1|2                   make a chart the active one\n"
         "  menu MENU ITEM              choose an item of a menu of the menu bar or of its sub-menus (menu File "
         "Sales)\n"
         "  statistics                  open the grid's statistics window, press \"Out view\" and \"Save to CSV\"\n"
         "                              (their files go to the current folder, where the program works) and close it\n"
         "  snapshot FILE.png           write a picture of the whole form\n"
         "  resize W H                  resize the form (at least 200 x 150)\n"
         "  ACTION                      run an action by name (exports are written to the output folder):\n"
         "     " +
         actions + "\n";
}

}  // namespace demo
