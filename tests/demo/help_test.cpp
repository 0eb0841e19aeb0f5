// What the demo tells a user about itself: `QCubeDemo --help` lists its options and every script command, the
// actions a script may name are exactly the form's, and a wrong option points at the help; and where the program
// writes its files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "demo/script.h"
#include "demo_fixture.h"

namespace demo_test {
namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
};

// The program's standard output and exit status; standard error joins the output.
ProgramRun run_program(const std::string& arguments) {
  ProgramRun r;
  FILE* pipe = popen((std::string("'") + Q_DEMO_PROGRAM + "' " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(Help, ListsTheOptionsAndEveryScriptCommandWithALineEach) {
  const ProgramRun r = run_program("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* line :
       {"  --tour ", "  --script FILE ", "  --snapshot OUT.png ", "  --out DIR ", "  --help, -h ", "  open TABLE ",
        "  web NAME ", "  cube PATH ", "  large ", "  pivot DIM ", "  filter DIM VALUE ", "  click-fact COL ROW ",
        "  chart 1|2 ", "  menu MENU ITEM ", "  statistics ", "  snapshot FILE.png ", "  resize W H ", "  ACTION ",
        "QCUBE_DEMO_WEB_FOLDER"})
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
  for (const std::string& action : demo::ScriptActionNames())
    EXPECT_NE(r.out.find(" " + action), std::string::npos) << action;
  EXPECT_EQ(r.out.find("QCubeDemo.ini"), std::string::npos) << "no file the program does not ship";
  // The short form says the same.
  EXPECT_EQ(run_program("-h").out, r.out);
}

TEST(Help, AWrongOptionGivesTheUsageAndPointsAtTheHelp) {
  for (const char* arguments : {"--bogus", "--script", "extra"}) {
    const ProgramRun r = run_program(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_EQ(r.out.rfind("usage: QCubeDemo", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
  }
}

// The program works in its output folder: the files the grid's statistics window writes to the current folder
// land there beside the script's snapshots, never in the folder the program was started from (under `make demo`,
// the checkout); the paths given on the command line are taken from where it was started.
TEST(Program, WorksInItsOutputFolder) {
  test_support::TempDir start("demo-start");
  std::ofstream(start.file("tour.txt")) << "menu File Sales\nstatistics\nsnapshot shot.png\n";
  const std::string command = "cd '" + start.path() + "' && env -u DISPLAY '" + Q_DEMO_PROGRAM +
                              "' --script tour.txt --out out --snapshot last.png 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int raw = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
  std::set<std::string> started, out;
  for (const auto& e : std::filesystem::directory_iterator(start.path())) started.insert(e.path().filename());
  for (const auto& e : std::filesystem::directory_iterator(start.file("out"))) out.insert(e.path().filename());
  EXPECT_EQ(started, (std::set<std::string>{"tour.txt", "out", "last.png"})) << output;
  EXPECT_EQ(out, (std::set<std::string>{"_view_out.lst", "_cube_save.csv", "shot.png"})) << output;
  const std::string folder = std::filesystem::canonical(start.file("out")).string();
  EXPECT_NE(output.find("statistics  ->  Wrote " + folder + "/_cube_save.csv"), std::string::npos) << output;
}

// The help's list of actions is the form's own: every action of its three lists, and nothing else.
TEST(Help, TheActionsAScriptNamesAreTheFormsActionLists) {
  DemoWorld w;
  std::set<std::string> form_actions;
  for (vcl::TActionList* list : {w->GridActionList, w->ChartActionList, w->ViewActionList})
    for (int i = 0; i < list->ActionCount(); ++i) form_actions.insert(list->Actions(i)->Name());
  const std::set<std::string> listed(demo::ScriptActionNames().begin(), demo::ScriptActionNames().end());
  EXPECT_EQ(listed, form_actions);
  EXPECT_EQ(listed.size(), demo::ScriptActionNames().size()) << "each action once";
}

}  // namespace
}  // namespace demo_test
