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

// One line of a script as its command sees it.
struct ScriptLine {
  TMainForm* form;
  const std::string& line;
  int number;
  const std::string& rest;  // the words after the command
  const std::string& out_folder;
  ScriptResult& result;

  [[noreturn]] void bad(const std::string& why) const {
    throw vcl::Exception("Script line " + std::to_string(number) + " (" + line + "): " + why);
  }
};

void pivot(const ScriptLine& s) {
  std::istringstream args(s.rest);
  std::string dim, where;
  int pos = 0xFFFF;
  args >> dim >> where >> pos;
  TSliceDim* slice_dim = s.form->QuorinSlice1->Dims()->Find(dim, false);
  if (!slice_dim) s.bad("no dimension " + dim);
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
    s.bad("rows, columns, outside or hidden");
  if (pos < 0 || pos > 0xFFFF) s.bad("a position from 0");
  // The grid's own move, as a drop of the dimension's button makes it: the drill-down levels follow.
  if (!s.form->QuorinGrid1->Permutate(slice_dim, axis, uint16_t(pos), false)) s.bad("the grid refuses the move");
}

void filter(const ScriptLine& s) {
  std::istringstream args(s.rest);
  std::string dim, value;
  args >> dim >> std::ws;
  std::getline(args, value);
  TCubeDim* cube_dim = s.form->QuorinCube1->Dims()->Find(dim, false);
  if (!cube_dim) s.bad("no dimension " + dim);
  s.form->QuorinSlice1->GetDimensionsFilter()->FilterValue(cube_dim, vcl::Variant(value), true);
}

void click_fact(const ScriptLine& s) {
  std::istringstream args(s.rest);
  int col = -1, row = -1;
  if (!(args >> col >> row) || col < 0 || row < 0) s.bad("a column and a row");
  // A click on the cell, as a user makes it: the grid's current cell and fact follow.
  TOLAPDataGrid* cells = s.form->CurrentGrid()->data_grid();
  if (!cells->Visible() || col >= cells->ColCount() || row >= cells->RowCount()) s.bad("a cell the grid shows");
  settle(s.form);
  const vcl::TRect cell = cells->CellRect(col, row);
  if (cell.right <= cell.left || cell.bottom <= cell.top) s.bad("a cell in view");
  ui::input_driver::Click(cells, vcl::TPoint{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
}

void menu(const ScriptLine& s) {
  std::istringstream args(s.rest);
  std::string menu, item;
  args >> menu >> std::ws;
  std::getline(args, item);
  vcl::TMenuItem* top = s.form->MainMenu->Items()->Find(menu);
  vcl::TMenuItem* found = top ? find_item(top, item) : nullptr;
  if (!found || found->Count() > 0) s.bad("no menu item " + menu + " / " + item);
  // Through the menu bar, as a user opens the menu and chooses the item: a disabled one does nothing.
  vcl::TMenuBarHandler before =
      vcl::SetMenuBarHandler([found](vcl::TMainMenu*, vcl::TMenuItem*, int, int) { return found; });
  try {
    s.form->MainMenu->Open(top);
  } catch (...) {
    vcl::SetMenuBarHandler(before);
    throw;
  }
  vcl::SetMenuBarHandler(before);
  settle(s.form);
}

// The grid's statistics window, as the grid opens it (Alt+Win+F12): "Out view" and "Save to CSV" pressed, then
// closed. Its files go to the current folder, as the grid writes them (the program works in its output folder).
void statistics(const ScriptLine& s) {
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
    s.form->CurrentGrid()->ShowStatistic();
  } catch (...) {
    vcl::SetModalHandler(before);
    throw;
  }
  vcl::SetModalHandler(before);
  if (failure) std::rethrow_exception(failure);
}

void snapshot(const ScriptLine& s) {
  std::string file = std::filesystem::path(s.rest).is_absolute() ? s.rest : s.out_folder + "/" + s.rest;
  settle(s.form);
  ui::input_driver::SavePNG(s.form, file);
  s.result.files.push_back(file);
}

void resize(const ScriptLine& s) {
  std::istringstream args(s.rest);
  int width = 0, height = 0;
  if (!(args >> width >> height) || width < 200 || height < 150) s.bad("a width and a height");
  s.form->SetBounds(s.form->Left(), s.form->Top(), width, height);
}

// An action of the main form by name; an export is written to the output folder, whose files the result lists.
void run_action(const ScriptLine& s, const std::string& name, vcl::TAction* action) {
  if (name.rfind("ExportTo", 0) != 0) {
    action->Execute();
    return;
  }
  in_folder(s.out_folder, [&] { action->Execute(); });
  std::string base = s.out_folder + "/" + SafeExportName(s.form->QuorinGrid1->Title());
  std::string ext = name == "ExportToHTML" ? "html" : name == "ExportToExcel" ? "xls" : "doc";
  if (s.form->ExportWithChart.Checked()) s.result.files.push_back(base + ".jpg");
  s.result.files.push_back(base + "." + ext);
}

// The commands of a script with their help: what follows the name on a line, and what the command does (a line
// of its own for each "\n").
struct ScriptCommand {
  const char* name;
  const char* arguments;
  const char* help;
  void (*run)(const ScriptLine&);
};

const ScriptCommand kCommands[] = {
    {"open", "TABLE", "open a table of the data folder from the File menu (Sales.dbf)",
     [](const ScriptLine& s) { s.form->OpenTable(s.rest); }},
    {"web", "NAME", "open a cube of the web folder (Sales.cube)",
     [](const ScriptLine& s) { s.form->OpenMicrocube(s.form->WebCube(s.rest)); }},
    {"cube", "PATH", "open a cube file", [](const ScriptLine& s) { s.form->OpenMicrocube(s.rest); }},
    {"large", "", "open the 500'000 records cube", [](const ScriptLine& s) { s.form->LargeCube1Click(); }},
    {"pivot", "DIM rows|columns|outside|hidden [POS]", "move a dimension of the slice, to position POS of its axis",
     pivot},
    {"filter", "DIM VALUE", "hide one value of a dimension", filter},
    {"click-fact", "COL ROW", "click a data cell of the grid (it becomes the current cell)", click_fact},
    {"chart", "1|2", "make a chart the active one",
     [](const ScriptLine& s) { s.form->SetActiveChart(std::atoi(s.rest.c_str())); }},
    {"menu", "MENU ITEM", "choose an item of a menu of the menu bar or of its sub-menus (menu File Sales)", menu},
    {"statistics", "",
     "open the grid's statistics window, press \"Out view\" and \"Save to CSV\"\n(their files go to the current "
     "folder, where the program works) and close it",
     statistics},
    {"snapshot", "FILE.png", "write a picture of the whole form", snapshot},
    {"resize", "W H", "resize the form (at least 200 x 150)", resize},
};

void run_command(TMainForm* form, const std::string& line, int number, const std::string& out_folder,
                 ScriptResult& result) {
  std::istringstream words(line);
  std::string cmd;
  words >> cmd;
  std::string rest;
  std::getline(words >> std::ws, rest);
  const ScriptLine script_line{form, line, number, rest, out_folder, result};
  for (const ScriptCommand& command : kCommands) {
    if (cmd == command.name) {
      command.run(script_line);
      return;
    }
  }
  if (vcl::TAction* action = form->FindAction(cmd)) {
    run_action(script_line, cmd, action);
    return;
  }
  script_line.bad("unknown command");
}

// One entry of the help: the command and its arguments, then what it does from the 31st column (on a line of its
// own when the command is too long for the space), each further line of it indented as far.
std::string help_entry(const std::string& usage, const std::string& help) {
  constexpr size_t kHelpColumn = 30;
  std::string out = "  " + usage;
  if (out.size() + 2 > kHelpColumn) {
    out += "\n";
    out.append(kHelpColumn, ' ');
  } else {
    out.append(kHelpColumn - out.size(), ' ');
  }
  for (char letter : help) {
    out += letter;
    if (letter == '\n') out.append(kHelpColumn, ' ');
  }
  return out + "\n";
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
  std::string help =
      "Script commands (one a line; blank lines and lines starting with # are skipped; relative files go to the\n"
      "output folder):\n";
  for (const ScriptCommand& command : kCommands)
    help += help_entry(*command.arguments ? std::string(command.name) + " " + command.arguments : command.name,
                       command.help);
  return help + help_entry("ACTION", "run an action by name (exports are written to the output folder):") + "     " +
         actions + "\n";
}

}  // namespace demo
