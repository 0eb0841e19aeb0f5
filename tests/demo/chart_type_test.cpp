// The chart-type window: following the active chart, loading a page from the series or from the defaults, and
// replacing the chart's source series; and the about box.
#include <gtest/gtest.h>

#include "demo/about_form.h"
#include "demo/chart_type_form.h"
#include "demo_fixture.h"

namespace demo_test {
namespace {

using namespace Quorincube;

struct TypeWorld : DemoWorld {
  demo::TChartTypeForm* types = nullptr;
  TypeWorld() {
    form->OpenTable("Sales.dbf");
    form->ChartTypeExecute();
    types = demo::ChartTypeFormOf(form.get());
  }
  void advanced() {
    if (!types->cbDetails->Down()) ui::test::Click(types->cbDetails);
  }
};

TEST(ChartType, FollowsTheActiveChartsSeries) {
  TypeWorld w;
  ASSERT_NE(w.types, nullptr);
  EXPECT_TRUE(w->ChartType.Checked());
  EXPECT_EQ(w.types->PressedType(), 1) << "TBarSeries gives tbBar";
  w->SetActiveChart(2);
  EXPECT_EQ(w.types->PressedType(), 5) << "TPieSeries gives tbPie";
  // "ChartShape" names no button: every button stays up.
  auto* shape = new vcl::TChartShape(w.form.get());
  w->QuorinChart2->builder()->set_src_series(shape);
  w->QuorinChart2->RemoveAllSeries();
  w->QuorinChart2->AddSeries(shape);
  w.types->Activate();
  EXPECT_EQ(w.types->PressedType(), -1);
  EXPECT_EQ(w.types->ShownPage(), -1);
}

TEST(ChartType, PagesLoadFromTheSeriesOfTheirTypeElseDefaults) {
  TypeWorld w;
  w.advanced();
  EXPECT_TRUE(w.types->PageControl->Visible());
  EXPECT_EQ(w.types->ClientWidth(), 2 * 5 + w.types->ToolBar->Width() + 5 + w.types->PageControl->Width());
  static_cast<vcl::TBarSeries*>(w->QuorinChart1->get_src_series())->BarWidthPercent = 35;
  w.types->ShowTypeOptions();
  EXPECT_EQ(w.types->ShownPage(), 1);
  EXPECT_TRUE(w.types->Pages[1]->Visible());
  EXPECT_FALSE(w.types->Pages[0]->Visible());
  EXPECT_EQ(w.types->Options.bar_width, "35");
  EXPECT_EQ(w.types->Options.bar_style, int(vcl::bsRectGradient));
  // The horizontal-bar page has no series of its type: its defaults.
  ui::test::Click(w.types->TypeButtons[2]);
  EXPECT_EQ(w.types->ShownPage(), 2);
  EXPECT_EQ(w.types->Options.hbar_width, "50");
  EXPECT_EQ(w.types->Options.hbar_multi, 1) << "\"None\"";
  // Without the chart display the window shows nothing new and Apply creates nothing.
  w->ChartExecute();
  w.types->Activate();
  EXPECT_FALSE(w.types->btOK->Enabled());
  vcl::TChartSeries* before = w->QuorinChart1->get_src_series();
  w.types->ApplySeriesType();
  EXPECT_EQ(w->QuorinChart1->get_src_series(), before);
}

TEST(ChartType, PieHidesTheAxesAndOtherTypesMakeTheViewOrthogonal) {
  TypeWorld w;
  w->QuorinChart1->View3DOptions()->Orthogonal = false;
  ui::test::Click(w.types->TypeButtons[5]);
  ui::test::Click(w.types->btOK);
  vcl::TChartSeries* pie = w->QuorinChart1->get_src_series();
  EXPECT_EQ(pie->ClassName(), "TPieSeries");
  EXPECT_TRUE(pie->Active());
  EXPECT_EQ(pie->Owner(), w.form.get());
  EXPECT_FALSE(w->QuorinChart1->AxisVisible);
  EXPECT_EQ(w->QuorinChart1->get_axis(2), ca_none);
  EXPECT_EQ(w->Series2, nullptr) << "the form's bar series was freed";
  ui::test::Click(w.types->TypeButtons[0]);
  ui::test::Click(w.types->btOK);
  EXPECT_EQ(w->QuorinChart1->get_src_series()->ClassName(), "TLineSeries");
  EXPECT_TRUE(w->QuorinChart1->View3DOptions()->Orthogonal);
  EXPECT_FALSE(w->QuorinChart1->AxisVisible) << "the axes stay hidden";
}

TEST(ChartType, AdvancedOptionsAreApplied) {
  TypeWorld w;
  w.advanced();
  ui::test::Click(w.types->TypeButtons[1]);
  w.types->Options.bar_width = "wide";
  w.types->Options.bar_multi = 2;
  w.types->Options.bar_origin = "12";
  ui::test::Click(w.types->btOK);
  auto* bar = dynamic_cast<vcl::TBarSeries*>(w->QuorinChart1->get_src_series());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->BarWidthPercent, 0) << "an unparsable width is 0";
  EXPECT_EQ(bar->MultiBar, vcl::mbStacked);
  EXPECT_EQ(bar->YOrigin, 12);
  EXPECT_EQ(bar->SeriesColor(), vcl::clRed) << "copied from the old series";
  ui::test::Click(w.types->TypeButtons[5]);
  w.types->Options.pie_style = 1;
  w.types->Options.pie_label = "Rest";
  w.types->Options.pie_value = "5";
  ui::test::Click(w.types->btOK);
  auto* pie = dynamic_cast<vcl::TPieSeries*>(w->QuorinChart1->get_src_series());
  ASSERT_NE(pie, nullptr);
  EXPECT_EQ(pie->OtherSlice()->Style, vcl::poBelowPercent);
  EXPECT_EQ(pie->OtherSlice()->Text, "Rest");
  EXPECT_EQ(pie->OtherSlice()->Value, 5);
}

TEST(ChartType, TheBuildersOwnDefaultSeriesIsFreedOnce) {
  TypeWorld w;
  TQuorinChartBuilder* b = w->QuorinChart1->builder();
  b->set_src_series(b->create_default_series());
  w->Series2->Free();
  w->Series2 = nullptr;
  ASSERT_EQ(b->SrcSeries()->Owner(), b);
  ui::test::Click(w.types->TypeButtons[0]);
  ui::test::Click(w.types->btOK);  // a double free shows under the sanitizer
  EXPECT_EQ(b->SrcSeries()->ClassName(), "TLineSeries");
}

TEST(ChartType, ClosingUnchecksTheActionAndForgetsTheWindow) {
  TypeWorld w;
  ui::test::Click(w.types->btCancel);
  ui::test::Pump();
  EXPECT_EQ(demo::ChartTypeFormOf(w.form.get()), nullptr);
  EXPECT_FALSE(w->ChartType.Checked());
  w->ChartTypeExecute();
  ASSERT_NE(demo::ChartTypeFormOf(w.form.get()), nullptr);
  w->ChartTypeExecute();
  EXPECT_EQ(demo::ChartTypeFormOf(w.form.get()), nullptr);
}

TEST(AboutBox, ShowsModallyWithOneOkButton) {
  DemoWorld w;
  std::string caption, product;
  vcl::SetModalHandler([&](vcl::TCustomForm* f) {
    auto* about = dynamic_cast<demo::TAboutForm*>(f);
    ASSERT_NE(about, nullptr);
    caption = about->Caption();
    product = about->ProductName->Caption();
    ui::test::Press(VK_ESCAPE);  // the OK button is also the cancel button
  });
  EXPECT_EQ(demo::ShowAboutForm(), vcl::mrOk);
  vcl::SetModalHandler(nullptr);
  EXPECT_EQ(caption, "About");
  EXPECT_EQ(product, "QuorinCube Pro VCL");
}

}  // namespace
}  // namespace demo_test
