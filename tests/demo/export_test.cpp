// Exports of the demo: the file name made from the grid title, the chart's JPEG beside the export, and the grid
// exporter the form hands the names to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "demo_fixture.h"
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
  std::vector<std::vector<std::string>> calls;
  ExportWorld() {
    form->OpenTable("Sales.dbf");
    std::filesystem::current_path(out.path());
    demo::SetGridExporter([this](Quorincube::TQuorinGrid* grid, const std::string& file, const std::string& image) {
      EXPECT_EQ(grid, form->QuorinGrid1);
      EXPECT_EQ(form->QuorinScrollBox1->Color(), vcl::clWhite) << "the background is white while exporting";
      calls.push_back({file, image});
      std::ofstream(file) << "<html></html>";
    });
  }
  ~ExportWorld() {
    demo::SetGridExporter(nullptr);
    std::filesystem::current_path(here);
  }
};

TEST(Export, WritesTheActiveChartAsJpegBesideTheExport) {
  ExportWorld w;
  w->SetActiveChart(2);
  vcl::TColor chart_color = w->QuorinChart2->Color();
  w->QuorinGrid1->SetTitle("../Sales <2024>");
  w->ExportToHTMLExecute();
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0], (std::vector<std::string>{"Sales 2024.html", "Sales 2024.jpg"}));
  EXPECT_EQ(w->QuorinScrollBox1->Color(), vcl::clBtnFace);
  EXPECT_EQ(w->QuorinChart2->Color(), chart_color);
  EXPECT_EQ(w.out.entries().size(), 2u) << "nothing written outside the current folder";
  // The picture decodes to the chart's size.
  vcl::TJPEGImage jpeg;
  vcl::TFileStream in(w.out.file("Sales 2024.jpg"), vcl::fmOpenRead);
  jpeg.LoadFromStream(&in);
  EXPECT_EQ(jpeg.Width(), w->QuorinChart2->Width());
  EXPECT_EQ(jpeg.Height(), w->QuorinChart2->Height());
  // The exported file is opened for the user (the hook sees it; the real shell takes web pages only).
  ASSERT_EQ(w.shell.size(), 1u);
  EXPECT_EQ(w.shell[0].second, "Sales 2024.html");
  // Excel and Word get the same content under their own extension.
  w->ExportToExcelExecute();
  w->ExportToWordExecute();
  EXPECT_EQ(w.calls[1][0], "Sales 2024.xls");
  EXPECT_EQ(w.calls[2][0], "Sales 2024.doc");
}

TEST(Export, WithoutTheChartNoPictureIsWritten) {
  ExportWorld w;
  w->ExportWithChartExecute();
  w->ExportToHTMLExecute();
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0], (std::vector<std::string>{"Sales.html", ""}));
  EXPECT_EQ(w.out.entries(), std::vector<std::string>{"Sales.html"});
}

TEST(Export, WithoutAnExporterItSaysSoAndRestoresTheColours) {
  ExportWorld w;
  demo::SetGridExporter(nullptr);
  try {
    w->ExportToHTMLExecute();
    ADD_FAILURE() << "no error";
  } catch (const vcl::Exception& e) {
    EXPECT_NE(e.Message().find("cannot export to HTML"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(w->QuorinScrollBox1->Color(), vcl::clBtnFace);
  EXPECT_TRUE(w.shell.empty());
}

}  // namespace
}  // namespace demo_test
