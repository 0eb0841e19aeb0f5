// The whole form as a person sees it (real fonts), recorded and written as PNG under the build tree, and the
// scripted runs of the program's library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "demo/chart_type_form.h"
#include "demo/script.h"
#include "components/grid/dim_filter_list.h"
#include "components/grid/grid_pivot.h"
#include "components/slice/slice_dims.h"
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
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("Table Sales.dbf loaded. Time") != std::string::npos;
  })) << ::testing::PrintToString(texts);
  // The splash is gone while data is open; before, it was all there was.
  EXPECT_TRUE(list.WithText("QuorinCube Pro VCL").empty());
  ui::input_driver::Click(w->tbClose);
  w->Invalidate();
  ui::input_driver::Pump();
  // The splash picture is centred on the empty form, its gradient unlike the form's face.
  ASSERT_TRUE(w->Image1->Visible());
  EXPECT_EQ(w->Image1->Picture()->Width(), w->Image1->Width());
  EXPECT_EQ(w->Image1->Left(), (w->ClientWidth() - w->Image1->Width()) / 2);
  EXPECT_NE(ui::input_driver::PixelAt(w->Image1, vcl::TPoint{4, 4}),
            ui::input_driver::PixelAt(w.form.get(), vcl::TPoint{4, w->ClientHeight() - 30}));
  ui::input_driver::SavePNG(w.form.get(), artifact("start-pango"));
}

// The form at other sizes, as a person sees it: small, the grid keeps its headings and a few rows and the charts
// give way; at the usual and at a large size the charts keep their third of the panel.
TEST(Render, TheFormAtOtherSizes) {
  DemoWorld w(test_settings(), vcl::TextBackendKind::Pango);
  w->OpenTable("Sales.dbf");
  struct Case {
    int width, height;
    bool charts_give_way;
  };
  for (const Case& c : {Case{500, 380, true}, Case{801, 600, false}, Case{1400, 900, false}, Case{640, 480, true},
                        Case{1024, 768, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    w->SetBounds(w->Left(), w->Top(), c.width, c.height);
    ui::input_driver::Pump();
    Quorincube::TQuorinGrid* g = w->QuorinGrid1;
    const int row = g->GetDataRowHeight();
    ASSERT_TRUE(g->data_grid()->Visible());
    // At 500 pixels the grid tool bar's buttons take a second row, each still reachable: the grid keeps two rows.
    const int rows = w->GridToolBar->Height() > w->GridToolBar->ButtonHeight() ? 2 : 3;
    EXPECT_GE(g->data_grid()->Height(), rows * row) << rows << " data rows at least";
    const int main = w->MainPanel->ClientHeight();
    if (c.charts_give_way) {
      EXPECT_LE(w->ChartPanel->Height(), main / 3);
    } else {
      EXPECT_EQ(w->ChartPanel->Height(), main / 3);
    }
    EXPECT_EQ(w->ChartPanel->Top() + w->ChartPanel->Height(), main) << "the charts at the bottom";
    EXPECT_LE(w->QuorinScrollBox1->Top() + w->QuorinScrollBox1->Height(), w->HSplitter->Top());
    ui::input_driver::SavePNG(w.form.get(),
                              artifact("sales-" + std::to_string(c.width) + "x" + std::to_string(c.height)));
  }
}

// A header and a footer of twelve lines each: at the default 800 x 600 the frames do not overlap (the footer keeps
// below the headings and a data row, and is cut at the grid's foot); at 1400 x 1100 everything fits and the footer
// sits at the foot.
TEST(Render, HeaderAndFooterNeverCoverTheGrid) {
  DemoWorld w(test_settings(), vcl::TextBackendKind::Pango);
  w->OpenTable("Sales.dbf");
  Quorincube::TQuorinGrid* g = w->QuorinGrid1;
  std::string text;
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\n";
  g->Header()->Text()->SetText(text);
  g->Header()->SetVisible(true);
  g->Footer()->Text()->SetText(text);
  g->Footer()->SetVisible(true);
  for (auto [width, height] : {std::pair{800, 600}, std::pair{1400, 1100}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    w->SetBounds(w->Left(), w->Top(), width, height);
    ui::input_driver::Pump();
    const Quorincube::FramesRect fr = g->frames();
    const vcl::TRect& foot = fr.r[Quorincube::cf_Footer];
    EXPECT_LT(fr.r[Quorincube::cf_Header].bottom, fr.r[Quorincube::cf_Title].top) << size;
    EXPECT_LT(fr.r[Quorincube::cf_ColumnHeadings].bottom, foot.top) << size;
    EXPECT_LE(fr.r[Quorincube::cf_DataArea].bottom + g->bottom_reserve(), foot.top) << size;
    EXPECT_GE(g->data_grid()->Height(), g->GetDataRowHeight()) << size << ": a data row shows";
    if (height == 1100) {
      EXPECT_EQ(foot.bottom, g->ClientHeight()) << size << ": the footer whole, at the foot";
    }
    ui::input_driver::SavePNG(w.form.get(), artifact("header-footer-" + size));
  }
}

// At 640 x 480, as a person sees it: the pie keeps a size to read with its percent marks beside it, a line chart's
// marks (the category labels of ninety products) do not pile over each other, and the status bar stands out from
// the workspace.
TEST(Render, TheChartsAt640x480) {
  DemoWorld w(test_settings(), vcl::TextBackendKind::Pango);
  w->OpenTable("Sales.dbf");
  w->SetBounds(w->Left(), w->Top(), 640, 480);
  w->ChartTypeExecute();
  demo::TChartTypeForm* types = demo::ChartTypeFormOf(w.form.get());
  ASSERT_NE(types, nullptr);
  ui::input_driver::Click(types->TypeButtons[demo::TChartTypeForm::Line]);
  ui::input_driver::Click(types->btOK);
  w->ChartTypeExecute();
  w->MarksExecute();
  ui::input_driver::Pump();
  ASSERT_GT(w->ChartPanel->Height(), 0) << "the charts show";
  vcl::TDrawList list;
  ui::input_driver::Record(w.form.get(), &list);
  w->QuorinChart1->Invalidate();
  w->QuorinChart2->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form.get(), nullptr);
  ui::input_driver::SavePNG(w.form.get(), artifact("charts-640x480"));
  // The pie's top faces, in the slices' colours.
  vcl::TRect face(1 << 30, 1 << 30, -(1 << 30), -(1 << 30));
  auto* pie = dynamic_cast<vcl::TPieSeries*>(w->QuorinChart2->Series(0));
  ASSERT_NE(pie, nullptr);
  for (const auto& slice : pie->Slices())
    for (const vcl::DrawRecord& r : list.Records)
      if (r.ControlName == "QuorinChart2" && r.Op == vcl::DrawOp::Polygon &&
          r.Color == static_cast<COLORREF>(vcl::ColorToRGB(slice.Color)))
        for (const vcl::TPoint& p : r.Points)
          face = vcl::TRect(std::min(face.left, p.x), std::min(face.top, p.y), std::max(face.right, p.x),
                            std::max(face.bottom, p.y));
  ASSERT_LT(face.left, face.right) << list.Dump();
  EXPECT_GE(face.Height(), 30) << "a pie, not a dot";
  // The line chart's marks: the years, none over another.
  std::vector<vcl::TRect> marks;
  for (const vcl::DrawRecord& r : list.Records)
    if (r.ControlName == "QuorinChart1" && r.Op == vcl::DrawOp::Text && r.Text.size() == 4 && r.Text[0] == '2' &&
        r.Rect.bottom < w->QuorinChart1->Height() - 30)
      marks.push_back(r.Rect);
  ASSERT_FALSE(marks.empty()) << list.Dump();
  for (size_t i = 0; i < marks.size(); ++i)
    for (size_t j = i + 1; j < marks.size(); ++j)
      EXPECT_FALSE(marks[i].left < marks[j].right && marks[j].left < marks[i].right && marks[i].top < marks[j].bottom &&
                   marks[j].top < marks[i].bottom)
          << i << " and " << j;
  EXPECT_NE(ui::input_driver::PixelAt(w->StatusBar, vcl::TPoint{w->StatusBar->Width() / 2, 10}),
            vcl::ColorToRGB(vcl::clAppWorkSpace));
}

// The arrow of the REGION button, as a person opens it in real fonts: every region whole, no scroll bar.
TEST(Render, TheRegionDropDownShowsEveryRegion) {
  DemoWorld w(test_settings(), vcl::TextBackendKind::Pango);
  w->OpenTable("Sales.dbf");
  ui::input_driver::Pump();
  Quorincube::TDimFilterItem* region = nullptr;
  for (Quorincube::TDimFilterItem* b : w->QuorinGrid1->dim_headers())
    if (b && b->has_view_dim() && b->view_dim()->FieldName() == "REGION") region = b;
  ASSERT_NE(region, nullptr);
  vcl::TDrawList list;
  ui::input_driver::Record(w.form.get(), &list);
  ui::input_driver::Click(region->filter_btn());
  ui::input_driver::Pump();
  ui::input_driver::Record(w.form.get(), nullptr);
  Quorincube::filter_list_t* box = region->filter_list()->list();
  EXPECT_FALSE(box->ScrollBarShown(SB_HORZ));
  EXPECT_FALSE(box->ScrollBarShown(SB_VERT));
  const int count = region->filter_list()->ValueCount();
  ASSERT_GE(count, 5);
  for (int i = 0; i < count; ++i) {
    const std::string name = region->filter_list()->Value(i);
    const auto drawn = list.WithText(name);
    ASSERT_FALSE(drawn.empty()) << name;
    EXPECT_LE(drawn.back()->Rect.right, box->ClientWidth()) << name << " is cut";
  }
  ui::input_driver::SavePNG(w.form.get(), artifact("region-drop-down"));
  ui::input_driver::Press(VK_ESCAPE);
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

// The script's pivot and a user's drag of the dimension button are one move: the same layout, the same drill-down
// levels (the dimension dropped in front of the shown rows adds a level; the deeper ones stay collapsed) and the
// same rows on the screen.
TEST(Script, PivotMovesADimensionAsADragDoes) {
  struct Shown {
    std::vector<std::string> rows;
    int h_level, v_level, row_count;
  };
  auto shown = [](DemoWorld& w) {
    Quorincube::TQuorinView* v = w->QuorinGrid1->view();
    Shown s{{},
            v->DrillDownLevel(Quorincube::da_horizontal),
            v->DrillDownLevel(Quorincube::da_vertical),
            v->length(Quorincube::da_vertical)};
    Quorincube::TSliceDims* dims = w->QuorinSlice1->Dims();
    for (int p = 0; p < dims->axis_size(Quorincube::da_vertical); ++p)
      s.rows.push_back(dims->Find(Quorincube::da_vertical, p, true)->FieldName());
    return s;
  };
  test_support::TempDir out("demo-script-pivot");
  DemoWorld scripted;
  demo::RunScript(scripted.form.get(), "menu File Sales\npivot REGION rows 0\n", out.path());
  const Shown by_script = shown(scripted);

  DemoWorld dragged;
  dragged->OpenTable("Sales.dbf");
  ui::input_driver::Pump();
  auto button = [&](const std::string& name) -> Quorincube::TDimFilterItem* {
    for (Quorincube::TDimFilterItem* b : dragged->QuorinGrid1->dim_headers())
      if (b && b->has_view_dim() && b->view_dim()->FieldName() == name) return b;
    return nullptr;
  };
  Quorincube::TDimFilterItem *region = button("REGION"), *product = button("PRODUCT");
  ASSERT_NE(region, nullptr);
  ASSERT_NE(product, nullptr);
  ui::input_driver::Drag(region, vcl::TPoint{4, region->Height() / 2}, product, vcl::TPoint{3, product->Height() / 2});
  ui::input_driver::Pump();
  const Shown by_drag = shown(dragged);

  ASSERT_EQ(by_drag.rows.size(), 3u);
  EXPECT_EQ(by_drag.rows[0], "REGION");
  EXPECT_EQ(by_drag.rows[1], "PRODUCT");
  EXPECT_EQ(by_drag.v_level, 2) << "REGION and PRODUCT shown, the managers collapsed";
  EXPECT_EQ(by_script.rows, by_drag.rows);
  EXPECT_EQ(by_script.v_level, by_drag.v_level);
  EXPECT_EQ(by_script.h_level, by_drag.h_level);
  EXPECT_EQ(by_script.row_count, by_drag.row_count);
  ui::input_driver::SavePNG(scripted.form.get(), artifact("pivot-by-script"));
  ui::input_driver::SavePNG(dragged.form.get(), artifact("pivot-by-drag"));
}

}  // namespace
}  // namespace demo_test
