// Scripted runs of the demo: one command per line, as a user would click them, for the headless tour, the
// `--script` mode and the tests. Blank lines and lines starting with '#' are skipped. Commands:
//   open TABLE                      File menu: a table of the data folder ("Sales.dbf")
//   web NAME | cube PATH | large    a web cube ("Sales.cube"), a local cube file, the 500'000 records cube
//   pivot DIM rows|columns|outside|hidden [POS]   moves a dimension of the slice
//   filter DIM VALUE                hides one value of a dimension
//   click-fact COL ROW              the user clicks a data cell (it becomes the current cell)
//   chart 1|2                       makes a chart the active one
//   ACTION                          any action by name: Swap, Collapse, Expand, SuppressZeros, PercentsByRows,
//                                   SortRowsByFact, ExportToHTML, Legend, Grid, Chart, actClose, ...
//   menu MENU ITEM                  opens a menu of the menu bar and chooses an item of it or of its sub-menus
//                                   ("menu File Sales"); a disabled item does nothing
//   statistics                      the grid's statistics window: "Out view" and "Save to CSV" pressed (their files
//                                   go to the current folder), then closed
//   snapshot FILE.png               writes the whole form as PNG
//   resize W H                      resizes the form
// Relative files (snapshots, exports) go to the output folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace demo {

class TMainForm;

struct ScriptResult {
  std::vector<std::string> files;   // snapshots and exports written, in order
  std::vector<std::string> log;     // one line per command: the command and the status line after it
  std::vector<std::string> errors;  // commands that failed, with their message (keep_going only)
};

// Runs the script against the form; raises vcl::Exception naming the line of a bad command. Errors of the
// commands themselves (a failing export, say) propagate, or with `keep_going` are noted and the run goes on.
ScriptResult RunScript(TMainForm* form, const std::string& script, const std::string& out_folder,
                       bool keep_going = false);

// The short tour `make demo` runs without a display.
std::string HeadlessTour();

// The commands a script may use, one line each, as `QCubeDemo --help` shows them.
std::string ScriptCommandsHelp();

// The actions a script runs by name: every action of the main form's three action lists.
const std::vector<std::string>& ScriptActionNames();

}  // namespace demo
