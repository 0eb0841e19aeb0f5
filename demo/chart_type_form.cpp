#include "demo/chart_type_form.h"

#include <cstdlib>
#include <map>

#include "demo/main_form.h"
#include "chart/series_kinds.h"

namespace demo {

using namespace Quorincube;

namespace {

std::map<const TMainForm*, TChartTypeForm*>& instances() {
  static std::map<const TMainForm*, TChartTypeForm*> m;
  return m;
}

const char* const kBrushes[] = {"Solid", "Clear", "Horizontal ", "Vertical", "Diagonal", "Back Diagonal", "Cross",
                                "DiagCross"};
const char* const kPointStyles[] = {"Rectangle", "Circle", "Triangle", "DownTriangle", "Cross", "DiagCross", "Star"};
const char* const kBarStyles[] = {"Rectangle", "Pyramid", "InvPyramid", "Cilinder", "Ellipse", "Arrow",
                                  "RectGradient"};
const char* const kMultiBar[] = {"Side", "None", "Stacked", "Stacked 100%"};
const char* const kMultiArea[] = {"Side", "Stacked", "Stacked 100%"};
const char* const kPieOrder[] = {"None", "Ascending", "Descending"};
const char* const kPieStyle[] = {"None", "Below Percent", "Below Value"};

// The combo boxes list the brushes in their own order; the class library's brush styles are numbered otherwise.
const vcl::TBrushStyle kBrushStyles[] = {vcl::bsSolid,    vcl::bsClear,     vcl::bsHorizontal, vcl::bsVertical,
                                         vcl::bsFDiagonal, vcl::bsBDiagonal, vcl::bsCross,      vcl::bsDiagCross};
int brush_index(vcl::TBrushStyle s) {
  for (int i = 0; i < 8; ++i)
    if (kBrushStyles[i] == s) return i;
  return 0;  // an unknown brush shows the first entry
}
// Multi-bar entries: Side, None, Stacked, Stacked 100%.
const vcl::TMultiBar kMultiBars[] = {vcl::mbSide, vcl::mbNone, vcl::mbStacked, vcl::mbStacked100};
int multibar_index(vcl::TMultiBar m) {
  for (int i = 0; i < 4; ++i)
    if (kMultiBars[i] == m) return i;
  return 1;
}
const vcl::TMultiArea kMultiAreas[] = {vcl::maNone, vcl::maStacked, vcl::maStacked100};
int multiarea_index(vcl::TMultiArea m) {
  for (int i = 0; i < 3; ++i)
    if (kMultiAreas[i] == m) return i;
  return 1;
}

// The class library's StrToIntDef(text, 0): an unparsable text is 0.
int to_int(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v > 2147483647L || v < -2147483647L - 1) return 0;
  return int(v);
}

vcl::TChartSeries* new_series(int type, vcl::TComponent* owner) {
  switch (type) {
    case 0: return new vcl::TLineSeries(owner);
    case 1: return new vcl::TBarSeries(owner);
    case 2: return new vcl::THorizBarSeries(owner);
    case 3: return new vcl::TAreaSeries(owner);
    case 4: return new vcl::TPointSeries(owner);
    case 5: return new vcl::TPieSeries(owner);
    case 6: return new vcl::TFastLineSeries(owner);
    case 7: return new vcl::TChartShape(owner);
    case 8: return new vcl::TGanttSeries(owner);
    case 9: return new vcl::TArrowSeries(owner);
    default: return new vcl::TBubbleSeries(owner);
  }
}

}  // namespace

const char* const TChartTypeForm::kButtonNames[kTypes] = {"tbLine",  "tbBar",      "tbHorizBar", "tbArea",
                                                          "tbPoint", "tbPie",      "tbFastLine", "tbShape",
                                                          "tbGantt", "tbArrow",    "tbBubble"};
const char* const TChartTypeForm::kCaptions[kTypes] = {"Line", "Bar",      "Hor.Bar", "Area",  "Point", "Pie",
                                                       "FastLine", "Shape", "Gantt",  "Arrow", "Bubble"};
const char* const TChartTypeForm::kClassNames[kTypes] = {
    "TLineSeries",     "TBarSeries",  "THorizBarSeries", "TAreaSeries",  "TPointSeries", "TPieSeries",
    "TFastLineSeries", "TChartShape", "TGanttSeries",    "TArrowSeries", "TBubbleSeries"};

TChartTypeForm::TChartTypeForm(vcl::TComponent* owner, TMainForm* main) : vcl::TForm(owner), main_(main) {
  SetName("ChartTypeForm");
  SetCaption("Chart type");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poMainFormCenter);
  SetClientWidth(572);
  SetClientHeight(349);

  BottomPanel = new vcl::TPanel(this);
  BottomPanel->SetCaption("");
  BottomPanel->SetParent(this);
  BottomPanel->SetHeight(36);
  BottomPanel->SetAlign(vcl::alBottom);
  cbDetails = new tool_button_t(this);
  cbDetails->SetName("cbDetails");
  cbDetails->SetParent(BottomPanel);
  cbDetails->SetCaption("Advanced");
  cbDetails->SetBounds(8, 6, 80, 24);
  cbDetails->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::details_click);
  btOK = new vcl::TButton(this);
  btOK->SetName("btOK");
  btOK->SetParent(BottomPanel);
  btOK->SetCaption("Apply");
  btOK->SetBounds(380, 6, 80, 24);
  btOK->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::btOKClick);
  btCancel = new vcl::TButton(this);
  btCancel->SetName("btCancel");
  btCancel->SetParent(BottomPanel);
  btCancel->SetCaption("Exit");
  btCancel->SetCancel(true);
  btCancel->SetBounds(470, 6, 80, 24);
  btCancel->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::btCancelClick);

  ClientPanel = new vcl::TPanel(this);
  ClientPanel->SetCaption("");
  ClientPanel->SetParent(this);
  ClientPanel->SetAlign(vcl::alClient);
  ClientPanel->SetBorderWidth(5);
  ToolBar = new tool_bar_t(this);
  ToolBar->SetName("ToolBar");
  ToolBar->SetCaption("");
  ToolBar->SetParent(ClientPanel);
  ToolBar->SetBounds(5, 5, 3 * 87 + 2, 4 * 76 + 2);
  for (int i = 0; i < kTypes; ++i) {
    auto* b = new tool_button_t(this);
    b->SetName(kButtonNames[i]);
    b->SetParent(ToolBar);
    b->SetCaption(kCaptions[i]);
    b->SetBounds(1 + (i % 3) * 87, 1 + (i / 3) * 76, 87, 76);
    b->SetTag(i);
    b->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::type_click);
    TypeButtons[i] = b;
  }
  PageControl = new vcl::TPanel(this);
  PageControl->SetName("PageControl");
  PageControl->SetCaption("");
  PageControl->SetParent(ClientPanel);
  PageControl->SetBounds(ToolBar->Left() + ToolBar->Width() + 5, 5, 290, 300);
  PageControl->Hide();
  static const char* const pages[kTypes] = {"tabLine",     "tabBar",   "tabHorizBar", "tabArea",
                                            "tabPoint",    "tabPie",   "tabFastLine", "tabShape",
                                            "tabGantt",    "tabArrow", "tabBubble"};
  for (int i = 0; i < kTypes; ++i) {
    auto* p = new vcl::TPanel(this);
    p->SetName(pages[i]);
    p->SetCaption("");
    p->SetAlignment(vcl::taLeftJustify);
    p->SetParent(PageControl);
    p->SetAlign(vcl::alClient);
    p->Hide();
    p->SetEnabled(false);
    Pages[i] = p;
  }
}

TChartTypeForm::~TChartTypeForm() {
  auto& m = instances();
  auto it = m.find(main_);
  if (it != m.end() && it->second == this) m.erase(it);
}

bool TChartTypeForm::chart_checked() const { return main_->ChartType.Checked() && main_->Chart.Checked(); }

int TChartTypeForm::PressedType() const {
  for (int i = 0; i < kTypes; ++i)
    if (TypeButtons[i]->Down()) return i;
  return -1;
}

void TChartTypeForm::PressType(int index) {
  for (int i = 0; i < kTypes; ++i) TypeButtons[i]->SetDown(i == index);
}

void TChartTypeForm::type_click(vcl::TObject* sender) {
  PressType(static_cast<tool_button_t*>(sender)->Tag());
  ShowTypeOptions();
}

void TChartTypeForm::details_click(vcl::TObject*) {
  cbDetails->SetDown(!cbDetails->Down());
  ShowTypeOptions();
}

void TChartTypeForm::DoClose(vcl::TCloseAction& action) {
  vcl::TForm::DoClose(action);
  main_->ChartType.SetChecked(false);
  action = vcl::caFree;
}

void TChartTypeForm::Activate() {
  bool on = chart_checked();
  btOK->SetEnabled(on);
  cbDetails->SetEnabled(on);
  TQuorinChart* chart = main_->ActiveChart();
  if (!on || !chart || chart->SeriesCount() == 0) return;
  PressType(-1);
  // "TBarSeries" -> "tbBar": the class name without its first letter and without the text from "Series" on.
  std::string name = chart->Series(0)->ClassName().substr(1);
  size_t s = name.find("Series");
  if (s != std::string::npos) name.resize(s);
  for (int i = 0; i < kTypes; ++i)
    if (std::string(kButtonNames[i]) == "tb" + name) PressType(i);
  ShowTypeOptions();
}

void TChartTypeForm::ShowTypeOptions() {
  if (!chart_checked()) return;
  PageControl->SetVisible(cbDetails->Down());
  const int border = ClientPanel->BorderWidth();
  SetClientHeight(TypeButtons[kTypes - 1]->Top() + TypeButtons[kTypes - 1]->Height() + ToolBar->Top() +
                  2 * border + BottomPanel->Height());
  int width = 2 * border + ToolBar->Width();
  if (PageControl->Visible()) width += border + PageControl->Width();
  SetClientWidth(width);
  // The buttons keep to the right edge of the bottom panel.
  btCancel->SetLeft(width - btCancel->Width() - 8);
  btOK->SetLeft(btCancel->Left() - btOK->Width() - 8);
  const int type = PressedType();
  for (int i = 0; i < kTypes; ++i) {
    Pages[i]->SetVisible(i == type);
    Pages[i]->SetEnabled(i == type);
  }
  shown_page_ = type;
  if (type < 0) return;
  TQuorinChart* chart = main_->ActiveChart();
  vcl::TChartSeries* series = chart && chart->SeriesCount() > 0 ? chart->Series(0) : nullptr;
  load_page(type, series && series->ClassName() == kClassNames[type] ? series : nullptr);
  describe_page(type);
}

void TChartTypeForm::load_page(int type, vcl::TChartSeries* series) {
  chart_type_options_t& o = Options;
  switch (type) {
    case 0:
      if (auto* s = dynamic_cast<vcl::TLineSeries*>(series)) {
        o.line_stairs = s->Stairs;
        o.line_brush = brush_index(s->LineBrush);
        o.line_points = s->Pointer()->Visible;
        o.line_point_style = int(s->Pointer()->Style);
        o.line_3d = s->Pointer()->Draw3D;
      } else {
        o.line_stairs = false, o.line_brush = 0, o.line_points = false, o.line_point_style = 0, o.line_3d = true;
      }
      o.line_point_controls_enabled = o.line_points;
      break;
    case 1:
      if (auto* s = dynamic_cast<vcl::TBarSeries*>(series)) {
        o.bar_style = int(s->BarStyle);
        o.bar_multi = multibar_index(s->MultiBar);
        o.bar_width = std::to_string(s->BarWidthPercent);
        o.bar_use_origin = s->UseYOrigin;
        o.bar_origin = std::to_string(int(s->YOrigin));
      } else {
        o.bar_style = 0, o.bar_multi = 1, o.bar_width = "50";
      }
      break;
    case 2:
      if (auto* s = dynamic_cast<vcl::THorizBarSeries*>(series)) {
        o.hbar_style = int(s->BarStyle);
        o.hbar_multi = multibar_index(s->MultiBar);
        o.hbar_width = std::to_string(s->BarWidthPercent);
      } else {
        o.hbar_style = 0, o.hbar_multi = 1, o.hbar_width = "50";
      }
      break;
    case 3:
      if (auto* s = dynamic_cast<vcl::TAreaSeries*>(series)) {
        o.area_stairs = s->Stairs;
        o.area_brush = brush_index(s->AreaBrush);
        o.area_multi = multiarea_index(s->MultiArea);
      } else {
        o.area_stairs = false, o.area_brush = 0, o.area_multi = 1;
      }
      break;
    case 4:
      if (auto* s = dynamic_cast<vcl::TPointSeries*>(series)) o.point_style = int(s->Pointer()->Style);
      else o.point_style = 0;
      break;
    case 5:
      if (auto* s = dynamic_cast<vcl::TPieSeries*>(series)) {
        o.pie_circled = s->Circled;
        o.pie_explode = s->ExplodeBiggest;
        o.pie_order = int(s->PieValues()->Order());
        o.pie_style = int(s->OtherSlice()->Style);
        if (o.pie_style != 0) {
          o.pie_label = s->OtherSlice()->Text;
          o.pie_value = std::to_string(int(s->OtherSlice()->Value));
        }
      } else {
        o.pie_circled = false, o.pie_explode = 0, o.pie_order = 0, o.pie_style = 0;
      }
      o.pie_group_enabled = o.pie_style != 0;
      break;
    case 6:
      if (auto* s = dynamic_cast<vcl::TFastLineSeries*>(series)) o.fast_width = std::to_string(s->LinePen()->Width());
      break;
    default:
      break;
  }
}

void TChartTypeForm::describe_page(int type) {
  const chart_type_options_t& o = Options;
  auto yes = [](bool b) { return b ? "[x] " : "[ ] "; };
  std::string text;
  switch (type) {
    case 0:
      text = std::string(yes(o.line_stairs)) + "Stairs  " + kBrushes[o.line_brush] + "  " + yes(o.line_points) +
             "Points  " + kPointStyles[o.line_point_style] + "  " + yes(o.line_3d) + "3D";
      break;
    case 1:
      text = std::string(kBarStyles[o.bar_style]) + "  Multi Bar: " + kMultiBar[o.bar_multi] + "  Bar Width " +
             o.bar_width + "%  " + yes(o.bar_use_origin) + "Use Y Origin " + o.bar_origin;
      break;
    case 2:
      text = std::string(kBarStyles[o.hbar_style]) + "  Multi Bar: " + kMultiBar[o.hbar_multi] + "  Bar Width " +
             o.hbar_width + "%";
      break;
    case 3:
      text = std::string(yes(o.area_stairs)) + "Stairs  " + kBrushes[o.area_brush] + "  Multi Area: " +
             kMultiArea[o.area_multi];
      break;
    case 4: text = kPointStyles[o.point_style]; break;
    case 5:
      text = std::string(yes(o.pie_circled)) + "Circle  Order: " + kPieOrder[o.pie_order] + "  Explode Biggest " +
             std::to_string(o.pie_explode) + "  Grouping: " + kPieStyle[o.pie_style] + " " + o.pie_value + " " +
             o.pie_label;
      break;
    case 6: text = "Width " + o.fast_width; break;
    default: break;
  }
  Pages[type]->SetCaption(" " + text);
}

void TChartTypeForm::ApplySeriesType() {
  const int type = PressedType();
  if (!chart_checked() || type < 0) return;
  TQuorinChart* chart = main_->ActiveChart();
  if (!chart) return;
  TQuorinChartBuilder* builder = chart->builder();
  vcl::TChartSeries* old = builder->SrcSeries();
  const bool builder_owned = old && old->Owner() == builder;
  vcl::TChartSeries* s = new_series(type, chart->Owner());
  s->SetActive(false);
  s->SetParentChart(chart);
  if (old) s->Assign(old);
  if (cbDetails->Down()) {
    const chart_type_options_t& o = Options;
    switch (type) {
      case 0: {
        auto* l = static_cast<vcl::TLineSeries*>(s);
        l->Stairs = o.line_stairs;
        l->LineBrush = kBrushStyles[o.line_brush];
        l->Pointer()->Visible = o.line_points;
        if (o.line_points) {
          l->Pointer()->Style = vcl::TSeriesPointerStyle(o.line_point_style);
          l->Pointer()->Draw3D = o.line_3d;
        }
        break;
      }
      case 1:
      case 2: {
        auto* b = static_cast<vcl::TCustomBarSeries*>(s);
        b->BarStyle = vcl::TBarStyle(type == 1 ? o.bar_style : o.hbar_style);
        b->MultiBar = kMultiBars[type == 1 ? o.bar_multi : o.hbar_multi];
        b->BarWidthPercent = to_int(type == 1 ? o.bar_width : o.hbar_width);
        if (type == 1) {
          b->UseYOrigin = o.bar_use_origin;
          b->YOrigin = to_int(o.bar_origin);
        }
        break;
      }
      case 3: {
        auto* a = static_cast<vcl::TAreaSeries*>(s);
        a->Stairs = o.area_stairs;
        a->AreaBrush = kBrushStyles[o.area_brush];
        a->MultiArea = kMultiAreas[o.area_multi];
        break;
      }
      case 4: static_cast<vcl::TPointSeries*>(s)->Pointer()->Style = vcl::TSeriesPointerStyle(o.point_style); break;
      case 5: {
        auto* p = static_cast<vcl::TPieSeries*>(s);
        p->Circled = o.pie_circled;
        p->ExplodeBiggest = o.pie_explode;
        p->PieValues()->SetOrder(vcl::TChartListOrder(o.pie_order));
        p->OtherSlice()->Style = vcl::TPieOtherStyle(o.pie_style);
        if (o.pie_style != 0) {
          p->OtherSlice()->Text = o.pie_label;
          p->OtherSlice()->Value = to_int(o.pie_value);
        }
        break;
      }
      case 6: static_cast<vcl::TFastLineSeries*>(s)->LinePen()->SetWidth(to_int(o.fast_width)); break;
      default: break;
    }
  }
  builder->set_src_series(s);
  // The builder frees a series it owned; one the form owned is freed here.
  if (old && !builder_owned) old->Free();
  if (type == 5) {
    chart->AxisVisible = false;
    chart->set_axis(2, ca_none);
  } else {
    chart->View3DOptions()->Orthogonal = true;
  }
  s->SetActive(true);
  if (chart == main_->QuorinChart1 && old == main_->Series2) main_->Series2 = nullptr;
  if (chart == main_->QuorinChart2 && old == main_->Series1) main_->Series1 = nullptr;
  chart->Changed();
}

void ShowChartTypeForm(TMainForm* main) {
  TChartTypeForm*& f = instances()[main];
  if (!f) f = new TChartTypeForm(nullptr, main);
  f->Show();
  f->Activate();
}

void CloseChartTypeForm(TChartTypeForm* form) {
  auto& m = instances();
  for (auto it = m.begin(); it != m.end(); ++it)
    if (it->second == form) {
      m.erase(it);
      break;
    }
  form->Free();
}

TChartTypeForm* ChartTypeFormOf(const TMainForm* main) {
  auto& m = instances();
  auto it = m.find(main);
  return it == m.end() ? nullptr : it->second;
}

}  // namespace demo
