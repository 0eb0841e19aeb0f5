// The chart-type window driven as a user drives it: type buttons, the "Advanced" box, the options on each page
// (check boxes, combo entries, typed numbers, up-down steps) and "Apply", checked on the active chart's series;
// and the about box.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "demo/about_form.h"
#include "demo/chart_type_form.h"
#include "demo_fixture.h"
#include "support/stored_form.h"
#include "vcl/graphics/draw_list.h"

namespace demo_test {
namespace {

using namespace Quorincube;
using demo::TChartTypeForm;

// Chooses an entry of a drop-down list with the mouse: a click opens the list, a click on the entry chooses it.
void pick(vcl::TComboBox* combo, const std::string& entry) {
  ui::input_driver::Click(combo);
  ASSERT_TRUE(combo->DroppedDown()) << combo->Name();
  const int i = combo->Items()->IndexOf(entry);
  ASSERT_GE(i, 0) << entry;
  vcl::TCustomListBox* list = combo->DropList();
  const vcl::TRect r = list->ItemRect(i);
  ui::input_driver::Click(list, vcl::TPoint{10, (r.top + r.bottom) / 2});
  ASSERT_FALSE(combo->DroppedDown());
  ASSERT_EQ(combo->Text(), entry);
}

// Replaces an edit's text by typing: a click, Ctrl+A, then the keys (Delete for nothing).
void type_into(vcl::TEdit* edit, const std::string& text) {
  ui::input_driver::Click(edit);
  ui::input_driver::Press('A', {vcl::ssCtrl});
  if (text.empty())
    ui::input_driver::Press(VK_DELETE);
  else
    ui::input_driver::Type(text);
  ASSERT_EQ(edit->Text(), text);
}

void step_up(vcl::TUpDown* ud) {
  ui::input_driver::Click(ud, vcl::TPoint{ud->Width() / 2, 3});
}
void step_down(vcl::TUpDown* ud) {
  ui::input_driver::Click(ud, vcl::TPoint{ud->Width() / 2, ud->Height() - 3});
}

// Asks every control of a window to paint again, so that one pump draws the whole window.
void invalidate_all(vcl::TControl* c) {
  c->Invalidate();
  if (auto* w = dynamic_cast<vcl::TWinControl*>(c))
    for (int i = 0; i < w->ControlCount(); ++i) invalidate_all(w->Controls(i));
}

struct TypeWorld : DemoWorld {
  TChartTypeForm* types = nullptr;
  TypeWorld() {
    form->OpenTable("Sales.dbf");
    form->ChartTypeExecute();
    types = demo::ChartTypeFormOf(form.get());
  }
  void advanced(bool on = true) {
    if (types->cbDetails->Checked() != on) ui::input_driver::Click(types->cbDetails);
  }
  void press(int type) { ui::input_driver::Click(types->TypeButtons[type]); }
  void apply() { ui::input_driver::Click(types->btOK); }
  vcl::TChartSeries* source() const { return form->QuorinChart1->get_src_series(); }
  // The page shown now (nil when none).
  vcl::TTabSheet* shown_page() const {
    return types->PageControl->Visible() ? types->PageControl->ActivePage() : nullptr;
  }
};

TEST(ChartType, FollowsTheActiveChartAndSizesToTheButtonsOrThePages) {
  TypeWorld w;
  ASSERT_NE(w.types, nullptr);
  EXPECT_TRUE(w->ChartType.Checked());
  EXPECT_EQ(w.types->PressedType(), TChartTypeForm::Bar) << "TBarSeries gives tbBar";
  EXPECT_EQ(w.types->ToolBar->Buttons(0), w.types->TypeButtons[0]);
  // Without "Advanced": the tool bar alone, three buttons of 87 x 76 a row, four rows.
  EXPECT_FALSE(w.types->PageControl->Visible());
  EXPECT_EQ(w.types->ClientWidth(), 2 * 5 + 3 * 87);
  EXPECT_EQ(w.types->ClientHeight(), 4 * 76 + 2 * 5 + 35);
  EXPECT_EQ(w.types->TypeButtons[10]->BoundsRect(), (vcl::TRect{87, 3 * 76, 2 * 87, 4 * 76}));
  EXPECT_EQ(w.types->btCancel->Left() + w.types->btCancel->Width(), w.types->ClientWidth() - 8);
  w.advanced();
  EXPECT_EQ(w.shown_page(), w.types->Pages[TChartTypeForm::Bar]);
  EXPECT_EQ(w.types->ClientWidth(), 572) << "plus a border and the pages";
  EXPECT_EQ(w.types->ClientHeight(), 349);
  EXPECT_EQ(w.types->btCancel->Left() + w.types->btCancel->Width(), 572 - 8);
  w->SetActiveChart(2);
  EXPECT_EQ(w.types->PressedType(), TChartTypeForm::Pie) << "TPieSeries gives tbPie";
  EXPECT_EQ(w.shown_page(), w.types->Pages[TChartTypeForm::Pie]);
  // "ChartShape" names no button: every button stays up and no page shows.
  auto* shape = new vcl::TChartShape(w.form.get());
  w->QuorinChart2->builder()->set_src_series(shape);
  w->QuorinChart2->RemoveAllSeries();
  w->QuorinChart2->AddSeries(shape);
  w.types->Activate();
  EXPECT_EQ(w.types->PressedType(), -1);
  EXPECT_EQ(w.shown_page(), nullptr);
  for (vcl::TTabSheet* page : w.types->Pages) EXPECT_FALSE(page->TabVisible()) << page->Name();
}

TEST(ChartType, APageShowsTheSeriesOfItsTypeElseTheDefaults) {
  TypeWorld w;
  auto* bar = static_cast<vcl::TBarSeries*>(w.source());
  bar->BarWidthPercent = 35;
  bar->MultiBar = vcl::mbStacked100;
  bar->UseYOrigin = false;
  bar->YOrigin = 7.6;
  w.advanced();
  TChartTypeForm& t = *w.types;
  // Only the pressed type's page has a tab, and only it is enabled.
  for (int i = 0; i < TChartTypeForm::kTypes; ++i) {
    EXPECT_EQ(t.Pages[i]->TabVisible(), i == TChartTypeForm::Bar) << i;
    EXPECT_EQ(t.Pages[i]->Enabled(), i == TChartTypeForm::Bar) << i;
  }
  EXPECT_EQ(t.cmbBarStyle->Text(), "RectGradient");
  EXPECT_EQ(t.cmbMultiBar->Text(), "Stacked 100%");
  EXPECT_EQ(t.edBarWidth->Text(), "35");
  EXPECT_EQ(t.udBarWidth->Position(), 35);
  EXPECT_FALSE(t.cbUseYOrigin->Checked());
  EXPECT_EQ(t.edYOrigin->Text(), "8");
  // The other pages have no series of their type: their defaults.
  w.press(TChartTypeForm::HorizBar);
  EXPECT_EQ(w.shown_page(), t.Pages[TChartTypeForm::HorizBar]);
  EXPECT_EQ(t.cmbHorizBarStyle->Text(), "Rectangle");
  EXPECT_EQ(t.cmbHorizMultiBar->Text(), "None");
  EXPECT_EQ(t.edHorizBarWidth->Text(), "50");
  w.press(TChartTypeForm::Line);
  EXPECT_FALSE(t.cbLineStairs->Checked());
  EXPECT_EQ(t.cmbPatern->Text(), "Solid");
  EXPECT_FALSE(t.cbLinePoints->Checked());
  EXPECT_EQ(t.cmbLinePointsType->Text(), "Rectangle");
  EXPECT_TRUE(t.cbLinePoints3D->Checked());
  w.press(TChartTypeForm::Area);
  EXPECT_FALSE(t.cbAreaStairs->Checked());
  EXPECT_EQ(t.cmbAreaPatern->Text(), "Solid");
  EXPECT_EQ(t.cmbAreaMultiArea->Text(), "Stacked");
  w.press(TChartTypeForm::Pie);
  EXPECT_FALSE(t.cbPieCircled->Checked());
  EXPECT_EQ(t.edExplode->Text(), "0");
  EXPECT_EQ(t.cmbPieOrder->Text(), "None");
  EXPECT_EQ(t.cbPieStyle->Text(), "None");
  EXPECT_EQ(t.edPieLabel->Text(), "Other");
  // The pie chart's own series fills the pie page: its grouping too, as it has a style.
  auto* pie = static_cast<vcl::TPieSeries*>(w->QuorinChart2->get_src_series());
  pie->Circled = true;
  pie->ExplodeBiggest = 20;
  pie->OtherSlice()->Style = vcl::poBelowValue;
  pie->OtherSlice()->Text = "Small";
  pie->OtherSlice()->Value = 300;
  w->SetActiveChart(2);
  EXPECT_TRUE(t.cbPieCircled->Checked());
  EXPECT_EQ(t.edExplode->Text(), "20");
  EXPECT_EQ(t.cbPieStyle->Text(), "Below Value");
  EXPECT_EQ(t.edPieLabel->Text(), "Small");
  EXPECT_EQ(t.edPieValue->Text(), "300");
  EXPECT_TRUE(t.edPieValue->Enabled());
  // Changes the user made are reloaded when the options are shown again.
  type_into(t.edPieLabel, "Mine");
  ui::input_driver::Click(t.cbDetails);
  ui::input_driver::Click(t.cbDetails);
  EXPECT_EQ(t.edPieLabel->Text(), "Small");
}

TEST(ChartType, PointsAndGroupingEnableTheirControlsAndTabsDoNotChangeThePage) {
  TypeWorld w;
  TChartTypeForm& t = *w.types;
  w.advanced();
  w.press(TChartTypeForm::Line);
  EXPECT_FALSE(t.cmbLinePointsType->Enabled());
  EXPECT_FALSE(t.cbLinePoints3D->Enabled());
  ui::input_driver::Click(t.cbLinePoints);
  EXPECT_TRUE(t.cmbLinePointsType->Enabled());
  EXPECT_TRUE(t.cbLinePoints3D->Enabled());
  ui::input_driver::Click(t.cbLinePoints);
  EXPECT_FALSE(t.cbLinePoints3D->Enabled());
  w.press(TChartTypeForm::Pie);
  EXPECT_FALSE(t.edPieValue->Enabled());
  EXPECT_FALSE(t.edPieLabel->Enabled());
  pick(t.cbPieStyle, "Below Percent");
  EXPECT_TRUE(t.edPieValue->Enabled());
  EXPECT_TRUE(t.edPieLabel->Enabled());
  pick(t.cbPieStyle, "None");
  EXPECT_FALSE(t.edPieValue->Enabled());
  // A press on another page's tab is refused.
  t.Pages[TChartTypeForm::Point]->SetTabVisible(true);
  const vcl::TRect tab = t.PageControl->TabRect(t.Pages[TChartTypeForm::Point]);
  ASSERT_FALSE(tab.IsEmpty());
  ui::input_driver::Click(t.PageControl, vcl::TPoint{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
  EXPECT_EQ(t.PageControl->ActivePage(), t.Pages[TChartTypeForm::Pie]);
}

// One page's options set by the user and what the applied series must show.
struct PageCase {
  int type;
  std::function<void(TChartTypeForm&)> set;
  std::function<void(vcl::TChartSeries*)> check;
};

TEST(ChartType, TheOptionsOfEveryPageReachTheNewSeries) {
  using T = TChartTypeForm;
  const PageCase cases[] = {
      {T::Line,
       [](T& t) {
         ui::input_driver::Click(t.cbLineStairs);
         pick(t.cmbPatern, "Cross");
         ui::input_driver::Click(t.cbLinePoints);
         pick(t.cmbLinePointsType, "Star");
         ui::input_driver::Click(t.cbLinePoints3D);
       },
       [](vcl::TChartSeries* s) {
         auto* l = dynamic_cast<vcl::TLineSeries*>(s);
         ASSERT_NE(l, nullptr);
         EXPECT_TRUE(l->Stairs);
         EXPECT_EQ(l->LineBrush, vcl::bsCross);
         EXPECT_TRUE(l->Pointer()->Visible);
         EXPECT_EQ(l->Pointer()->Style, vcl::psStar);
         EXPECT_FALSE(l->Pointer()->Draw3D);
       }},
      {T::Bar,
       [](T& t) {
         pick(t.cmbBarStyle, "Pyramid");
         pick(t.cmbMultiBar, "Side");
         type_into(t.edBarWidth, "wide");
         ui::input_driver::Click(t.cbUseYOrigin);
         type_into(t.edYOrigin, "-12");
       },
       [](vcl::TChartSeries* s) {
         auto* b = dynamic_cast<vcl::TBarSeries*>(s);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->BarStyle, vcl::bsPyramid);
         EXPECT_EQ(b->MultiBar, vcl::mbSide);
         EXPECT_EQ(b->BarWidthPercent, 0) << "an unparsable width is 0";
         EXPECT_EQ(b->UseYOrigin, false) << "the series had it on: the click turned it off";
         EXPECT_EQ(b->YOrigin, -12);
       }},
      {T::Bar,
       [](T& t) {
         type_into(t.edBarWidth, "30");
         step_up(t.udBarWidth);
         step_up(t.udBarWidth);
       },
       [](vcl::TChartSeries* s) { EXPECT_EQ(static_cast<vcl::TBarSeries*>(s)->BarWidthPercent, 32); }},
      {T::HorizBar,
       [](T& t) {
         pick(t.cmbHorizBarStyle, "Ellipse");
         pick(t.cmbHorizMultiBar, "Stacked 100%");
         step_down(t.udHorizBarWidth);
       },
       [](vcl::TChartSeries* s) {
         auto* b = dynamic_cast<vcl::THorizBarSeries*>(s);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->BarStyle, vcl::bsEllipse);
         EXPECT_EQ(b->MultiBar, vcl::mbStacked100);
         EXPECT_EQ(b->BarWidthPercent, 49);
       }},
      {T::Area,
       [](T& t) {
         ui::input_driver::Click(t.cbAreaStairs);
         pick(t.cmbAreaPatern, "DiagCross");
         pick(t.cmbAreaMultiArea, "Side");
       },
       [](vcl::TChartSeries* s) {
         auto* a = dynamic_cast<vcl::TAreaSeries*>(s);
         ASSERT_NE(a, nullptr);
         EXPECT_TRUE(a->Stairs);
         EXPECT_EQ(a->AreaBrush, vcl::bsDiagCross);
         EXPECT_EQ(a->MultiArea, vcl::maNone);
       }},
      {T::Point, [](T& t) { pick(t.cmbPointStyle, "DownTriangle"); },
       [](vcl::TChartSeries* s) {
         auto* p = dynamic_cast<vcl::TPointSeries*>(s);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->Pointer()->Style, vcl::psDownTriangle);
       }},
      {T::Pie,
       [](T& t) {
         ui::input_driver::Click(t.cbPieCircled);
         pick(t.cmbPieOrder, "Descending");
         type_into(t.edExplode, "15");
         step_up(t.udExplode);
         pick(t.cbPieStyle, "Below Percent");
         type_into(t.edPieValue, "5");
         type_into(t.edPieLabel, "Rest");
       },
       [](vcl::TChartSeries* s) {
         auto* p = dynamic_cast<vcl::TPieSeries*>(s);
         ASSERT_NE(p, nullptr);
         EXPECT_TRUE(p->Circled);
         EXPECT_EQ(p->PieValues()->Order(), vcl::loDescending);
         EXPECT_EQ(p->ExplodeBiggest, 16);
         EXPECT_EQ(p->OtherSlice()->Style, vcl::poBelowPercent);
         EXPECT_EQ(p->OtherSlice()->Value, 5);
         EXPECT_EQ(p->OtherSlice()->Text, "Rest");
       }},
      {T::FastLine,
       [](T& t) {
         step_up(t.udFastLineWidth);
         step_up(t.udFastLineWidth);
       },
       [](vcl::TChartSeries* s) {
         auto* f = dynamic_cast<vcl::TFastLineSeries*>(s);
         ASSERT_NE(f, nullptr);
         EXPECT_EQ(f->LinePen()->Width(), 3);
       }},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(TChartTypeForm::kCaptions[c.type]);
    TypeWorld w;
    w.advanced();
    w.press(c.type);
    c.set(*w.types);
    w.apply();
    EXPECT_EQ(w.source()->ClassName(), TChartTypeForm::kClassNames[c.type]);
    EXPECT_EQ(w.source()->SeriesColor(), vcl::clRed) << "copied from the old series";
    c.check(w.source());
  }
}

TEST(ChartType, WithoutAdvancedTheOptionsStayOnThePage) {
  TypeWorld w;
  w.advanced();
  type_into(w.types->edBarWidth, "12");
  pick(w.types->cmbMultiBar, "Stacked");
  w.advanced(false);
  EXPECT_FALSE(w.types->PageControl->Visible());
  w.apply();
  auto* bar = dynamic_cast<vcl::TBarSeries*>(w.source());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->BarWidthPercent, 70) << "the old series' width, copied";
  EXPECT_NE(bar->MultiBar, vcl::mbStacked);
}

TEST(ChartType, WithTheChartDisplayOffNothingIsShownOrCreated) {
  TypeWorld w;
  w->ChartExecute();
  ASSERT_FALSE(w->Chart.Checked());
  // Applying now only disables "Apply".
  vcl::TChartSeries* before = w.source();
  w.press(TChartTypeForm::Line);
  w.apply();
  EXPECT_EQ(w.source(), before);
  EXPECT_FALSE(w.types->btOK->Enabled());
  // The next activation leaves "Advanced" disabled and shows no options.
  w.types->Activate();
  EXPECT_FALSE(w.types->cbDetails->Enabled());
  ui::input_driver::Click(w.types->cbDetails);
  EXPECT_FALSE(w.types->PageControl->Visible());
  w->ChartExecute();
  w.types->Activate();
  EXPECT_TRUE(w.types->btOK->Enabled());
  EXPECT_EQ(w.types->PressedType(), TChartTypeForm::Bar);
}

TEST(ChartType, PieHidesTheAxesAndOtherTypesMakeTheViewOrthogonal) {
  TypeWorld w;
  w->QuorinChart1->View3DOptions()->Orthogonal = false;
  w.press(TChartTypeForm::Pie);
  w.apply();
  vcl::TChartSeries* pie = w.source();
  EXPECT_EQ(pie->ClassName(), "TPieSeries");
  EXPECT_TRUE(pie->Active());
  EXPECT_EQ(pie->Owner(), w.form.get());
  EXPECT_EQ(pie->ParentChart(), w->QuorinChart1);
  EXPECT_FALSE(w->QuorinChart1->AxisVisible);
  EXPECT_EQ(w->QuorinChart1->get_axis(2), ca_none);
  EXPECT_EQ(w->Series2, nullptr) << "the form's bar series was freed";
  w.press(TChartTypeForm::Line);
  w.apply();
  EXPECT_EQ(w.source()->ClassName(), "TLineSeries");
  EXPECT_TRUE(w->QuorinChart1->View3DOptions()->Orthogonal);
  EXPECT_FALSE(w->QuorinChart1->AxisVisible) << "the axes stay hidden";
}

TEST(ChartType, TheBuildersOwnDefaultSeriesIsFreedOnce) {
  TypeWorld w;
  TQuorinChartBuilder* b = w->QuorinChart1->builder();
  b->set_src_series(b->create_default_series());
  w->Series2->Free();
  w->Series2 = nullptr;
  ASSERT_EQ(b->SrcSeries()->Owner(), b);
  w.press(TChartTypeForm::Line);
  w.apply();  // a double free shows under the sanitizer
  EXPECT_EQ(b->SrcSeries()->ClassName(), "TLineSeries");
}

TEST(ChartType, ClosingUnchecksTheActionAndForgetsTheWindow) {
  TypeWorld w;
  ui::input_driver::Click(w.types->btCancel);
  ui::input_driver::Pump();
  EXPECT_EQ(demo::ChartTypeFormOf(w.form.get()), nullptr);
  EXPECT_FALSE(w->ChartType.Checked());
  w->ChartTypeExecute();
  ASSERT_NE(demo::ChartTypeFormOf(w.form.get()), nullptr);
  ui::input_driver::Press(VK_ESCAPE);  // "Exit" is the cancel button
  ui::input_driver::Pump();
  EXPECT_EQ(demo::ChartTypeFormOf(w.form.get()), nullptr);
  w->ChartTypeExecute();
  w->ChartTypeExecute();
  EXPECT_EQ(demo::ChartTypeFormOf(w.form.get()), nullptr);
}

// Every kind of page as a person sees it (real fonts), written as PNG; the draw list shows the buttons' pictures
// and captions, the pressed button and the page's controls, the dependent ones greyed.
TEST(ChartType, EveryPageAsAPersonSeesIt) {
  TypeWorld w;
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  TChartTypeForm& t = *w.types;
  w.advanced();
  const std::vector<std::vector<std::string>> page_texts = {
      {"Stairs", "Brush:", "Solid", "Points", "Style:", "Rectangle", "3D"},
      {"Style:", "RectGradient", "Multi Bar:", "Bar Width:", "70", "%", "Use Y Origin", "Y Origin:"},
      {"Style:", "Rectangle", "Multi Bar:", "None", "Bar Width:", "50"},
      {"Stairs", "Brush:", "Solid", "Multi Area:", "Stacked"},
      {"Style:", "Rectangle"},
      {"Circle", "Order:", "None", "Explode Biggest:", "0", "Grouping", "Value:", "Label:", "Other"},
      {"Width:", "1"},
      {},
      {},
      {},
      {}};
  for (int type = 0; type < TChartTypeForm::kTypes; ++type) {
    SCOPED_TRACE(TChartTypeForm::kCaptions[type]);
    w.press(type);
    vcl::TDrawList list;
    ui::input_driver::Record(&t, &list);
    invalidate_all(&t);
    ui::input_driver::Pump();
    ui::input_driver::Record(&t, nullptr);
    ui::input_driver::SavePNG(&t, artifact(std::string("chart-type-") + TChartTypeForm::kPageNames[type]));
    for (const char* caption : TChartTypeForm::kCaptions)
      EXPECT_FALSE(list.WithText(caption).empty()) << caption << "\n" << list.Dump();
    for (const std::string& text : page_texts[size_t(type)]) EXPECT_FALSE(list.WithText(text).empty()) << text;
    for (const char* text : {"Advanced", "Apply", "Exit"}) EXPECT_FALSE(list.WithText(text).empty()) << text;
    // Each button shows its picture; the pressed one is drawn sunken on the highlight colour.
    int pictures = 0, pressed_fill = 0;
    for (const vcl::DrawRecord& r : list.Records) {
      if (r.ControlName.rfind("tb", 0) != 0) continue;
      if (r.Op == vcl::DrawOp::BitBlt || r.Op == vcl::DrawOp::TransparentBlt) ++pictures;
      if (r.Op == vcl::DrawOp::FillRect && r.Requested == vcl::clBtnHighlight) {
        ++pressed_fill;
        EXPECT_EQ(r.ControlName, TChartTypeForm::kButtonNames[type]);
      }
    }
    EXPECT_GE(pictures, TChartTypeForm::kTypes);
    EXPECT_EQ(pressed_fill, 1);
    if (type == TChartTypeForm::Line) {
      // Without "Points" its style and "3D" are greyed.
      auto d3 = list.WithText("3D");
      ASSERT_FALSE(d3.empty());
      EXPECT_EQ(d3.back()->Requested, vcl::clGrayText);
    }
  }
  // The pie page with a grouping style, its value and label enabled.
  w.press(TChartTypeForm::Pie);
  pick(t.cbPieStyle, "Below Value");
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(&t, artifact("chart-type-tabPie-grouping"));
  // The window without "Advanced": the buttons alone.
  w.advanced(false);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(&t, artifact("chart-type-buttons"));
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

// The window opens centred on the main form at the size it shows with, wherever the main form stands.
TEST(ChartType, OpensCentredOnTheMainForm) {
  DemoWorld w;
  w->OpenTable("Sales.dbf");
  for (const vcl::TRect& at : {vcl::TRect(0, 0, 801, 600), vcl::TRect(300, 200, 1200, 900)}) {
    w->SetBoundsRect(at);
    w->ChartTypeExecute();
    TChartTypeForm* t = demo::ChartTypeFormOf(w.form.get());
    ASSERT_NE(t, nullptr);
    ui::input_driver::Pump();
    EXPECT_LE(std::abs((t->Left() + t->Width() / 2) - (at.left + at.Width() / 2)), 1)
        << t->Left() << ", " << t->Top() << " " << t->Width() << " x " << t->Height();
    EXPECT_LE(std::abs((t->Top() + t->Height() / 2) - (at.top + at.Height() / 2)), 1)
        << t->Left() << ", " << t->Top() << " " << t->Width() << " x " << t->Height();
    w->ChartTypeExecute();
    ASSERT_EQ(demo::ChartTypeFormOf(w.form.get()), nullptr);
  }
}

TEST(AboutBox, ShowsModallyWithOneOkButton) {
  DemoWorld w(test_settings(), vcl::TextBackendKind::Pango);
  std::string caption, product;
  vcl::SetModalHandler([&](vcl::TCustomForm* f) {
    auto* about = dynamic_cast<demo::TAboutForm*>(f);
    ASSERT_NE(about, nullptr);
    caption = about->Caption();
    product = about->ProductName->Caption();
    // The picture is shown at its own size, not shrunk to an unreadable thumbnail.
    const vcl::TGraphic* picture = about->Image->Picture()->Graphic();
    ASSERT_NE(picture, nullptr);
    EXPECT_LE(picture->Width(), about->Image->Width());
    EXPECT_LE(picture->Height(), about->Image->Height());
    EXPECT_GE(picture->Width() * 2, about->Image->Width()) << "and fills its place";
    ui::input_driver::Pump();
    ui::input_driver::SavePNG(about, artifact("about-box"));
    ui::input_driver::Press(VK_ESCAPE);  // the OK button is also the cancel button
  });
  EXPECT_EQ(demo::ShowAboutForm(), vcl::mrOk);
  vcl::SetModalHandler(nullptr);
  EXPECT_EQ(caption, "About");
  EXPECT_EQ(product, "QuorinCube Pro VCL");
}

// Every handler the window's description names is bound to its method of that name (the tests above fire them by
// clicks, as a person does), and the description reads back and writes again byte for byte.
TEST(ChartType, DescriptionBindsItsHandlersAndRoundTrips) {
  TypeWorld w;
  ASSERT_NE(w.types, nullptr);
  std::vector<stored_form_test::Handler> handlers = {{"", "OnActivate", "FormActivate"},
                                                     {"", "OnClose", "FormClose"},
                                                     {"cbDetails", "OnClick", "cbDetailsClick"},
                                                     {"btOK", "OnClick", "btOKClick"},
                                                     {"btCancel", "OnClick", "btCancelClick"},
                                                     {"PageControl", "OnChanging", "PageControlChanging"},
                                                     {"cbLinePoints", "OnClick", "cbLinePointsClick"},
                                                     {"cbPieStyle", "OnChange", "cbPieStyleChange"}};
  for (const char* button : TChartTypeForm::kButtonNames) handlers.push_back({button, "OnClick", "TypeButtonClick"});
  stored_form_test::ExpectBound(w.types, handlers);
  vcl::TOwned<TChartTypeForm> empty(new TChartTypeForm(nullptr, nullptr, vcl::CreateNew));
  stored_form_test::ExpectRoundTrip("TCHARTTYPEFORM", empty.get());
}

// The about box names no handler (its OK button closes it by its modal result); its description reads back and
// writes again byte for byte.
TEST(AboutBox, DescriptionRoundTrips) {
  vcl::TOwned<demo::TAboutForm> empty(new demo::TAboutForm(nullptr, vcl::CreateNew));
  stored_form_test::ExpectRoundTrip("TABOUTFORM", empty.get());
}

}  // namespace
}  // namespace demo_test
