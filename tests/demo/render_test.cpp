// The whole form as a person sees it (real fonts), recorded and written as PNG under the build tree, and the
// scripted runs of the program's library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "demo/script.h"
#include "demo_fixture.h"
#include "vcl/graphics/draw_list.h"

namespace demo_test {
namespace {

TEST(Render, TheOpenTableAsAPersonSeesIt) {
  DemoWorld w(test_settings(), vcl::TextBackendKind::Pango);
  vcl::TDrawList list;
  ui::input_driver::Record(w.form.get(), &list);
  w->OpenTable("Sales.dbf");
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form.get(), nullptr);
  ui::input_driver::SavePNG(w.form.get(), artifact("sales-pango"));
  // The grid title in red on the info colour, the status line, the menu bar and the two charts' titles.
  auto title = list.WithText("Sales");
  ASSERT_FALSE(title.empty()) << list.Dump();
  EXPECT_EQ(title[0]->Requested, vcl::clRed);
  EXPECT_EQ(title[0]->FontHeight, 19) << "14 pt";
  for (const char* text : {"File", "View", "?"}) EXPECT_FALSE(list.WithText(text).empty()) << text;
  // The tool buttons show their pictures.
  for (const vcl::TToolButton* b : {w->tbSwap, w->tbScale, w->tbLegend, w->tbGrid, w->tbClose}) {
    EXPECT_TRUE(std::any_of(list.Records.begin(), list.Records.end(), [&](const vcl::DrawRecord& r) {
      return r.ControlName == b->Name() && (r.Op == vcl::DrawOp::BitBlt || r.Op == vcl::DrawOp::TransparentBlt);
    })) << b->Name();
  }
  const auto texts = list.Texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("Table Sales.dbf loaded. Time") != std::string::npos; }))
      << ::testing::PrintToString(texts);
  // The splash is gone while data is open; before, it was all there was.
  EXPECT_TRUE(list.WithText("QuorinCube Pro VCL").empty());
  ui::input_driver::Click(w->tbClose);
  w->Invalidate();
  ui::input_driver::Pump();
  // The splash picture is centred on the empty form, its gradient unlike the form's face.
  ASSERT_TRUE(w->Image1->Visible());
  EXPECT_EQ(w->Image1->Picture()->Width(), w->Image1->Width());
  EXPECT_EQ(w->Image1->Left(), (w->ClientWidth() - w->Image1->Width()) / 2);
  EXPECT_NE(ui::input_driver::PixelAt(w->Image1, vcl::TPoint{4, 4}), ui::input_driver::PixelAt(w.form.get(), vcl::TPoint{4, w->ClientHeight() - 30}));
  ui::input_driver::SavePNG(w.form.get(), artifact("start-pango"));
}

TEST(Script, RunsCommandsAndNamesTheLineOfABadOne) {
  DemoWorld w;
  test_support::TempDir out("demo-script");
  demo::ScriptResult r = demo::RunScript(w.form.get(),
                                         "# a comment\n"
                                         "open Budget.dbf\n"
                                         "pivot REGION rows 0\n"
                                         "filter REGION Asia\n"
                                         "Swap\n"
                                         "snapshot budget.png\n",
                                         out.path());
  EXPECT_EQ(r.files, std::vector<std::string>{out.file("budget.png")});
  EXPECT_TRUE(std::filesystem::file_size(out.file("budget.png")) > 1000);
  ASSERT_EQ(r.log.size(), 5u);
  EXPECT_EQ(w->QuorinSlice1->Dims()->Find("REGION", true)->get_axis(), Quorincube::da_vertical);
  EXPECT_TRUE(w->QuorinSlice1->HasFilter(w->QuorinCube1->Dims()->Find("REGION", true)));
  EXPECT_TRUE(w->QuorinGrid1->view()->get_design_flag(2));
  const std::pair<const char*, const char*> bad[] = {
      {"frobnicate\n", "Script line 1 (frobnicate): unknown command"},
      {"\npivot NOPE rows\n", "Script line 2 (pivot NOPE rows): no dimension NOPE"},
      {"pivot REGION sideways\n", "Script line 1 (pivot REGION sideways): rows, columns, outside or hidden"},
      {"menu File Nothing\n", "Script line 1 (menu File Nothing): no menu item File / Nothing"},
  };
  for (const auto& [script, message] : bad) {
    try {
      demo::RunScript(w.form.get(), script, out.path());
      ADD_FAILURE() << script;
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // Keeping going notes the failure and runs the rest.
  r = demo::RunScript(w.form.get(), "frobnicate\nopen Sales.dbf\n", out.path(), true);
  EXPECT_EQ(r.errors, std::vector<std::string>{"Script line 1 (frobnicate): unknown command"});
  EXPECT_EQ(w->QuorinGrid1->Title(), "Sales");
}

}  // namespace
}  // namespace demo_test
