// Exports of the demo: the file name made from the grid title, the chart's JPEG beside the export, and the grid's
// HTML page read back with Python's HTML parser and checked against SQLite over the same sample rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "components/grid/grid_header.h"
#include "demo_fixture.h"
#include "support/oracle.h"
#include "vcl/classes/streams.h"
#include "vcl/graphics/jpeg.h"

namespace demo_test {
namespace {

TEST(SafeExportName, KeepsOnlyAPlainFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sales", "Sales"},
      {"../../etc/passwd", "etcpasswd"},
      {"/abs/path", "abspath"},
      {"..", "Export"},
      {"", "Export"},
      {"a..b", "a.b"},
      {"C:\\x\\y", "Cxy"},
      {"tab\there\nnew", "tabherenew"},
      {"<img src=\"x\" onerror='y'>&", "img src=x onerror=y"},
      {" .hidden. ", "hidden"},
      {"Umsatz 2024 – Ü", "Umsatz 2024 – Ü"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(demo::SafeExportName(title), name) << title;
}

// Runs the export in a private current folder.
struct ExportWorld : DemoWorld {
  test_support::TempDir out{"demo-export"};
  std::string here = std::filesystem::current_path().string();
  ExportWorld() {
    form->OpenTable("Sales.dbf");
    std::filesystem::current_path(out.path());
  }
  ~ExportWorld() { std::filesystem::current_path(here); }
  std::string read(const std::string& name) const {
    std::ifstream in(out.file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The page as a browser lays it out: one record a line, fields split at tabs.
std::vector<std::vector<std::string>> parse_page(const std::string& html) {
  const std::string text =
      test_support::run_oracle("python3 '" + std::string(Q_SOURCE_DIR) + "/tests/oracles/html_table.py'", html);
  std::vector<std::vector<std::string>> records;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    records.push_back(fields);
  }
  return records;
}

std::vector<std::string> images_of(const std::vector<std::vector<std::string>>& page) {
  std::vector<std::string> srcs;
  for (const auto& r : page)
    if (r.size() >= 2 && r[0] == "IMG") srcs.push_back(r[1]);
  return srcs;
}

TEST(Export, WritesTheGridPageWithTheActiveChartAsJpegBesideIt) {
  ExportWorld w;
  w->SetActiveChart(2);
  vcl::TColor chart_color = w->QuorinChart2->Color();
  w->QuorinGrid1->SetTitle("../Sales <2024>");
  press(w->tbHTML);
  auto files = w.out.entries();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Sales 2024.html", "Sales 2024.jpg"}))
      << "nothing written outside the current folder";
  EXPECT_EQ(w->QuorinScrollBox1->Color(), vcl::clBtnFace);
  EXPECT_EQ(w->QuorinChart2->Color(), chart_color);
  const auto page = parse_page(w.read("Sales 2024.html"));
  EXPECT_EQ(images_of(page), std::vector<std::string>{"Sales 2024.jpg"});
  bool titled = false;
  for (const auto& r : page) titled |= r.size() >= 8 && r[0] == "CELL" && r[7] == "../Sales <2024>";
  EXPECT_TRUE(titled) << "the page shows the grid's title as it is, escaped";
  // The picture decodes to the chart's size.
  vcl::TJPEGImage jpeg;
  vcl::TFileStream in(w.out.file("Sales 2024.jpg"), vcl::fmOpenRead);
  jpeg.LoadFromStream(&in);
  EXPECT_EQ(jpeg.Width(), w->QuorinChart2->Width());
  EXPECT_EQ(jpeg.Height(), w->QuorinChart2->Height());
  // The exported file is opened for the user (the hook sees it; the real shell takes web pages only).
  ASSERT_EQ(w.shell.size(), 1u);
  EXPECT_EQ(w.shell[0].second, "Sales 2024.html");
  EXPECT_EQ(w.status(), "Exported Sales 2024.html and Sales 2024.jpg to " + w.out.path());
  // Excel and Word get the same page under their own extension.
  press(w->tbExcel);
  press(w->tbWord);
  EXPECT_EQ(w.read("Sales 2024.xls"), w.read("Sales 2024.html"));
  EXPECT_EQ(w.read("Sales 2024.doc"), w.read("Sales 2024.html"));
}

TEST(Export, WithoutTheChartNoPictureIsWritten) {
  ExportWorld w;
  press(w->tbWithChart);
  press(w->tbHTML);
  EXPECT_EQ(w.out.entries(), std::vector<std::string>{"Sales.html"});
  EXPECT_TRUE(images_of(parse_page(w.read("Sales.html"))).empty());
}

TEST(Export, AFileThatCannotBeWrittenIsReportedAndTheColoursComeBack) {
  ExportWorld w;
  std::filesystem::create_directory(w.out.file("Sales.html"));  // even root cannot open a folder as a file
  EXPECT_ANY_THROW(w->ExportToHTMLExecute());
  EXPECT_EQ(w->QuorinScrollBox1->Color(), vcl::clBtnFace);
  EXPECT_NE(w->QuorinChart1->Color(), vcl::clWhite);
  EXPECT_TRUE(w.shell.empty()) << "nothing to open";
  EXPECT_EQ(w.out.entries(), std::vector<std::string>{"Sales.html"}) << "no picture without its page";
}

// The page and its picture are written both or neither: an export that fails (the page cannot be written, or the
// view went inactive with a failed load) leaves the page and the picture of the export before it as they were,
// byte for byte, and no temporary file.
TEST(Export, AFailedExportKeepsThePreviousPageAndItsPicture) {
  const std::pair<const char*, std::function<void(ExportWorld&)>> failures[] = {
      {"the view is inactive", [](ExportWorld& w) { w->QuorinGrid1->view()->set_active(false); }},
      {"the page cannot be written",
       [](ExportWorld& w) {
         std::filesystem::remove(w.out.file("Sales.html"));
         std::filesystem::create_directory(w.out.file("Sales.html"));
       }},
  };
  for (const auto& [what, fail] : failures) {
    SCOPED_TRACE(what);
    ExportWorld w;
    press(w->tbHTML);
    const std::string page = w.read("Sales.html"), picture = w.read("Sales.jpg");
    ASSERT_FALSE(picture.empty());
    w->SetActiveChart(2);  // a picture of the other chart, were it written
    fail(w);
    EXPECT_ANY_THROW(w->ExportToHTMLExecute());
    auto files = w.out.entries();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Sales.html", "Sales.jpg"}));
    if (std::filesystem::is_regular_file(w.out.file("Sales.html"))) {
      EXPECT_EQ(w.read("Sales.html"), page);
    }
    EXPECT_EQ(w.read("Sales.jpg"), picture) << "the old page keeps its own picture";
  }
}

// A header or footer whose braces the converter cannot balance: the export fails saying why, and the page
// and picture of the export before stay as they were. One it can read, a bad hexadecimal escape and all, is on the
// page as converted.
TEST(Export, ABandTheConverterCannotReadIsReportedAndThePageStays) {
  ExportWorld w;
  press(w->tbHTML);
  const std::string page = w.read("Sales.html"), picture = w.read("Sales.jpg");
  ASSERT_FALSE(page.empty());
  Quorincube::TQuorinGrid* g = w->QuorinGrid1;
  for (Quorincube::TFooterSettings* band : {static_cast<Quorincube::TFooterSettings*>(g->Header()), g->Footer()})
    for (const auto& [text, error] : {std::pair{"{\\rtf1 {unclosed}", "Error processing rtf: UnmatchedBrace"},
                                      std::pair{"{\\rtf1 x\\'4", "Error processing rtf: UnmatchedBrace"},
                                      std::pair{"{\\rtf1 closed}}", "Error processing rtf: StackUnderflow"}}) {
      SCOPED_TRACE(std::string(band == g->Footer() ? "footer " : "header ") + text);
      band->Text()->SetText(text);
      band->SetVisible(true);
      // The click's error reaches the program's loop, which shows its text.
      try {
        press(w->tbHTML);
        ADD_FAILURE() << "no error";
      } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), error);
      }
      EXPECT_EQ(w.read("Sales.html"), page);
      EXPECT_EQ(w.read("Sales.jpg"), picture);
      band->Text()->Clear();  // a band with text is exported, shown or not
      band->SetVisible(false);
    }
  g->Header()->Text()->SetText("{\\rtf1 Report x\\'4g y}");
  g->Header()->SetVisible(true);
  press(w->tbHTML);
  EXPECT_NE(w.read("Sales.html").find("Report x@ y"), std::string::npos);
}

// The program's export folder (made when missing) takes the page and its picture whatever the current folder; the
// page names the picture beside it, and the status line and the shell get full paths.
TEST(Export, TheExportFolderTakesThePageAndThePictureAndTheStatusNamesTheirPaths) {
  test_support::TempDir root{"demo-export-folder"};
  const std::string folder = root.file("exports/nested");
  demo::DemoSettings settings = test_settings();
  settings.export_folder = folder;
  DemoWorld w(settings);
  w->OpenTable("Sales.dbf");
  test_support::TempDir elsewhere{"demo-export-cwd"};
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(elsewhere.path());
  press(w->tbHTML);
  std::filesystem::current_path(here);
  EXPECT_TRUE(elsewhere.entries().empty()) << "nothing lands in the current folder";
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Sales.html", "Sales.jpg"}));
  std::ifstream in(folder + "/Sales.html", std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  EXPECT_EQ(images_of(parse_page(page.str())), std::vector<std::string>{"Sales.jpg"});
  EXPECT_EQ(w.status(), "Exported Sales.html and Sales.jpg to " + folder);
  ASSERT_EQ(w.shell.size(), 1u);
  EXPECT_EQ(w.shell[0].second, folder + "/Sales.html");

  // A file where the folder should be: the export fails with the folder named, and nothing is opened.
  demo::DemoSettings blocked = test_settings();
  blocked.export_folder = root.file("in-the-way/exports");
  std::ofstream(root.file("in-the-way")) << "x";
  DemoWorld b(blocked);
  b->OpenTable("Sales.dbf");
  try {
    b->ExportToHTMLExecute();
    ADD_FAILURE() << "the export succeeded";
  } catch (const vcl::Exception& e) {
    EXPECT_NE(e.Message().find("Can't create the export folder " + blocked.export_folder), std::string::npos)
        << e.Message();
  }
  EXPECT_TRUE(b.shell.empty());
}

// The collapsed grid's year totals, as the page shows them, against SQLite over the rows the generator wrote.
TEST(Export, PageTotalsMatchSQLiteOverTheSameRows) {
  auto expected = sqlite_sales_by_year();
  ASSERT_EQ(expected.size(), 4u);

  ExportWorld w;
  press(w->tbCollapse);
  press(w->tbHTML);
  const auto page = parse_page(w.read("Sales.html"));
  // Every row covers the full width without holes; the cells by (row, column).
  std::map<std::pair<int, int>, std::string> cells;
  int width = -1, last_row = -1;
  for (const auto& r : page) {
    if (r[0] == "ROW") {
      if (width < 0) width = std::stoi(r[2]);
      EXPECT_EQ(std::stoi(r[2]), width) << "row " << r[1];
      EXPECT_EQ(r[3], "0") << "holes in row " << r[1];
    } else if (r[0] == "CELL") {
      cells[{std::stoi(r[1]), std::stoi(r[2])}] = r.size() > 7 ? r[7] : "";
      last_row = std::max(last_row, std::stoi(r[1]));
    }
  }
  auto cell = [&](int row, int col) { return cells[{row, col}]; };
  ASSERT_EQ(cell(last_row, 0), "Totals") << "the grand total is the last row";
  auto number = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return std::stod(text);
  };
  // Each year heads its facts in the order AMOUNT, NUMBER; the total row holds their sums.
  int years = 0;
  for (const auto& [at, text] : cells) {
    auto e = expected.find(text);
    if (e == expected.end()) continue;
    ++years;
    const int col = at.second;
    ASSERT_EQ(cell(at.first + 1, col), "AMOUNT") << text;
    ASSERT_EQ(cell(at.first + 1, col + 1), "NUMBER") << text;
    EXPECT_NEAR(number(cell(last_row, col)), e->second.first, 0.005) << text;
    EXPECT_EQ(number(cell(last_row, col + 1)), e->second.second) << text;
  }
  EXPECT_EQ(years, 4);
}

}  // namespace
}  // namespace demo_test
