#include "demo/chart_type_form.h"

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "chartlib/series_kinds.h"
#include "demo/main_form.h"
#include "vcl/rtl/strings.h"

namespace demo {

using namespace Quorincube;

namespace {

std::map<const TMainForm*, TChartTypeForm*>& instances() {
  static std::map<const TMainForm*, TChartTypeForm*> forms;
  return forms;
}

const std::vector<std::string> kBrushes = {"Solid",    "Clear",         "Horizontal ", "Vertical",
                                           "Diagonal", "Back Diagonal", "Cross",       "DiagCross"};
const std::vector<std::string> kPointStyles = {"Rectangle", "Circle",    "Triangle", "DownTriangle",
                                               "Cross",     "DiagCross", "Star"};
const std::vector<std::string> kBarStyles = {"Rectangle", "Pyramid", "InvPyramid",  "Cilinder",
                                             "Ellipse",   "Arrow",   "RectGradient"};
const std::vector<std::string> kMultiBarItems = {"Side", "None", "Stacked", "Stacked 100%"};
const std::vector<std::string> kMultiAreaItems = {"Side", "Stacked", "Stacked 100%"};
const std::vector<std::string> kPieOrders = {"None", "Ascending", "Descending"};
const std::vector<std::string> kPieStyles = {"None", "Below Percent", "Below Value"};

// The combo boxes list brushes and multi-bar modes in an order of their own; each entry maps to its mode.
const vcl::TBrushStyle kBrushStyles[] = {vcl::bsSolid,     vcl::bsClear,     vcl::bsHorizontal, vcl::bsVertical,
                                         vcl::bsFDiagonal, vcl::bsBDiagonal, vcl::bsCross,      vcl::bsDiagCross};
const vcl::TMultiBar kMultiBars[] = {vcl::mbSide, vcl::mbNone, vcl::mbStacked, vcl::mbStacked100};
const vcl::TMultiArea kMultiAreas[] = {vcl::maNone, vcl::maStacked, vcl::maStacked100};

template <class T, size_t N>
int entry_of(const T (&modes)[N], T mode, int otherwise) {
  for (size_t i = 0; i < N; ++i)
    if (modes[i] == mode) return int(i);
  return otherwise;
}
// A combo's entry as an index into a table of N modes (the first when nothing is chosen).
template <size_t N>
size_t chosen(const vcl::TComboBox* combo) {
  const int entry = combo->ItemIndex();
  return entry >= 0 && size_t(entry) < N ? size_t(entry) : 0;
}
// An enumeration's value as a combo entry (the first when the combo has no such entry).
int clamp_entry(int value, const vcl::TComboBox* combo) {
  return value >= 0 && value < combo->Items()->Count() ? value : 0;
}

// Edits take whole numbers: an unparsable text is 0, as the class library's StrToIntDef(text, 0) has it.
int to_int(const std::string& text) {
  return vcl::StrToIntDef(text, 0);
}
// A series' number shown in an edit that is read back as a whole number.
std::string int_text(double v) {
  if (!std::isfinite(v)) return "0";
  return std::to_string(static_cast<long long>(std::llround(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0))));
}

vcl::TChartSeries* new_series(int type, vcl::TComponent* owner) {
  switch (type) {
    case TChartTypeForm::Line: return new vcl::TLineSeries(owner);
    case TChartTypeForm::Bar: return new vcl::TBarSeries(owner);
    case TChartTypeForm::HorizBar: return new vcl::THorizBarSeries(owner);
    case TChartTypeForm::Area: return new vcl::TAreaSeries(owner);
    case TChartTypeForm::Point: return new vcl::TPointSeries(owner);
    case TChartTypeForm::Pie: return new vcl::TPieSeries(owner);
    case TChartTypeForm::FastLine: return new vcl::TFastLineSeries(owner);
    case TChartTypeForm::Shape: return new vcl::TChartShape(owner);
    case TChartTypeForm::Gantt: return new vcl::TGanttSeries(owner);
    case TChartTypeForm::Arrow: return new vcl::TArrowSeries(owner);
    default: return new vcl::TBubbleSeries(owner);
  }
}

// ---- the buttons' pictures: a small drawing of each type, 32 x 32, on a key colour that stays transparent ----

constexpr int kIcon = 32;
constexpr vcl::TColor kIconKey = vcl::clFuchsia;

void fill(vcl::TCanvas* c, vcl::TColor color) {
  c->Brush()->SetColor(color);
  c->Pen()->SetColor(vcl::clBlack);
  c->Pen()->SetWidth(1);
}

void draw_axes(vcl::TCanvas* c) {
  c->Pen()->SetColor(vcl::clGray);
  c->Pen()->SetWidth(1);
  c->MoveTo(3, 2);
  c->LineTo(3, 29);
  c->LineTo(30, 29);
}

// Three bars, red, green and blue, over the axes.
void draw_bars(vcl::TCanvas* c, const vcl::TRect (&bars)[3]) {
  draw_axes(c);
  const vcl::TColor colors[] = {vcl::clRed, vcl::clGreen, vcl::clBlue};
  for (int i = 0; i < 3; ++i) {
    fill(c, colors[i]);
    c->Rectangle(bars[i]);
  }
}

void draw_icon(vcl::TCanvas* c, int type) {
  using vcl::TPoint;
  c->Brush()->SetColor(kIconKey);
  c->FillRect(vcl::TRect{0, 0, kIcon, kIcon});
  switch (type) {
    case TChartTypeForm::Line:
    case TChartTypeForm::FastLine: {
      draw_axes(c);
      c->Pen()->SetColor(type == TChartTypeForm::Line ? vcl::clRed : vcl::clBlue);
      c->Pen()->SetWidth(type == TChartTypeForm::Line ? 2 : 1);
      c->Polyline({TPoint{5, 24}, TPoint{11, 14}, TPoint{17, 19}, TPoint{23, 7}, TPoint{29, 11}});
      if (type == TChartTypeForm::Line) {
        fill(c, vcl::clYellow);
        for (TPoint mark : {TPoint{11, 14}, TPoint{17, 19}, TPoint{23, 7}})
          c->Rectangle(mark.x - 2, mark.y - 2, mark.x + 3, mark.y + 3);
      }
      break;
    }
    case TChartTypeForm::Bar: draw_bars(c, {{6, 16, 12, 29}, {14, 6, 20, 29}, {22, 11, 28, 29}}); break;
    case TChartTypeForm::HorizBar: draw_bars(c, {{3, 5, 18, 11}, {3, 13, 29, 19}, {3, 21, 23, 27}}); break;
    case TChartTypeForm::Area:
      draw_axes(c);
      fill(c, vcl::clLime);
      c->Polygon({TPoint{4, 28}, TPoint{4, 20}, TPoint{11, 12}, TPoint{18, 17}, TPoint{24, 6}, TPoint{29, 10},
                  TPoint{29, 28}});
      break;
    case TChartTypeForm::Point:
      draw_axes(c);
      fill(c, vcl::clRed);
      for (TPoint mark : {TPoint{8, 22}, TPoint{13, 12}, TPoint{19, 18}, TPoint{24, 8}, TPoint{27, 22}})
        c->Rectangle(mark.x - 2, mark.y - 2, mark.x + 3, mark.y + 3);
      break;
    case TChartTypeForm::Pie: {
      // Three slices of a circle round (16, 16), each a fan of points along its arc.
      const vcl::TColor colors[] = {vcl::clRed, vcl::clBlue, vcl::clYellow};
      const double turns[] = {0.0, 0.45, 0.75, 1.0};
      for (int s = 0; s < 3; ++s) {
        std::vector<TPoint> fan{TPoint{16, 16}};
        for (double t = turns[s]; t <= turns[s + 1] + 1e-9; t += 0.025) {
          const double angle = 2 * std::numbers::pi * t;
          fan.push_back(
              TPoint{16 + int(std::lround(13 * std::cos(angle))), 16 - int(std::lround(13 * std::sin(angle)))});
        }
        fill(c, colors[s]);
        c->Polygon(fan);
      }
      break;
    }
    case TChartTypeForm::Shape:
      fill(c, vcl::clAqua);
      c->Rectangle(4, 6, 20, 22);
      fill(c, vcl::clYellow);
      c->Ellipse(12, 12, 29, 29);
      break;
    case TChartTypeForm::Gantt: draw_bars(c, {{5, 5, 15, 10}, {12, 13, 24, 18}, {20, 21, 29, 26}}); break;
    case TChartTypeForm::Arrow:
      draw_axes(c);
      c->Pen()->SetWidth(2);
      c->Pen()->SetColor(vcl::clNavy);
      for (auto [from, to] : {std::pair{TPoint{6, 25}, TPoint{16, 9}}, std::pair{TPoint{14, 26}, TPoint{27, 14}}}) {
        c->MoveTo(from.x, from.y);
        c->LineTo(to.x, to.y);
        // The head: two short strokes back from the tip.
        const double angle = std::atan2(double(to.y - from.y), double(to.x - from.x));
        for (double side : {-0.5, 0.5}) {
          c->MoveTo(to.x, to.y);
          c->LineTo(to.x - int(std::lround(6 * std::cos(angle + side))),
                    to.y - int(std::lround(6 * std::sin(angle + side))));
        }
      }
      break;
    default:  // bubble
      draw_axes(c);
      fill(c, vcl::clAqua);
      c->Ellipse(5, 14, 17, 26);
      fill(c, vcl::clLime);
      c->Ellipse(15, 4, 29, 18);
      fill(c, vcl::clYellow);
      c->Ellipse(19, 20, 26, 27);
      break;
  }
}

// ---- page layout ----

constexpr int kLabelX = 12, kFieldX = 120, kFieldWidth = 156, kRow = 30;

vcl::TLabel* add_label(vcl::TWinControl* parent, const std::string& caption, int x, int y) {
  auto* label = new vcl::TLabel(parent->Owner());
  label->SetParent(parent);
  label->SetCaption(caption);
  label->SetLeft(x);
  label->SetTop(y + 3);
  return label;
}

vcl::TCheckBox* add_check(vcl::TWinControl* parent, const char* name, const std::string& caption, int x, int y) {
  auto* check = new vcl::TCheckBox(parent->Owner());
  check->SetName(name);
  check->SetParent(parent);
  check->SetCaption(caption);
  check->SetBounds(x, y + 2, 140, 17);
  return check;
}

vcl::TComboBox* add_combo(vcl::TWinControl* parent, const char* name, const std::vector<std::string>& items, int y,
                          int x = kFieldX, int width = kFieldWidth) {
  auto* combo = new vcl::TComboBox(parent->Owner());
  combo->SetName(name);
  combo->SetParent(parent);
  combo->SetStyle(vcl::csDropDownList);
  for (const std::string& item : items) combo->Items()->Add(item);
  combo->SetBounds(x, y, width, 21);
  combo->SetItemIndex(0);
  return combo;
}

vcl::TEdit* add_edit(vcl::TWinControl* parent, const char* name, const std::string& text, int y, int x = kFieldX,
                     int width = 60) {
  auto* edit = new vcl::TEdit(parent->Owner());
  edit->SetName(name);
  edit->SetParent(parent);
  edit->SetBounds(x, y, width, 21);
  edit->SetText(text);
  return edit;
}

// An up-down beside `edit` stepping min..max; the edit keeps its text until a step.
vcl::TUpDown* add_up_down(vcl::TEdit* edit, const char* name, int min, int max) {
  auto* up_down = new vcl::TUpDown(edit->Owner());
  up_down->SetName(name);
  up_down->SetMin(min);
  up_down->SetMax(max);
  const std::string text = edit->Text();
  up_down->SetPosition(to_int(text));
  up_down->SetAssociate(edit);
  edit->SetText(text);
  return up_down;
}

// The rows both bar pages have: the style, how several bars stand, and the bar width in percent. `kind` is "" or
// "Horiz", as in the controls' names.
struct bar_rows_t {
  vcl::TComboBox *style, *multi;
  vcl::TEdit* width;
  vcl::TUpDown* width_steps;
};

bar_rows_t add_bar_rows(vcl::TTabSheet* page, const std::string& kind, const std::string& width, int& y) {
  bar_rows_t rows{};
  add_label(page, "Style:", kLabelX, y);
  rows.style = add_combo(page, ("cmb" + kind + "BarStyle").c_str(), kBarStyles, y);
  add_label(page, "Multi Bar:", kLabelX, y += kRow);
  rows.multi = add_combo(page, ("cmb" + kind + "MultiBar").c_str(), kMultiBarItems, y);
  add_label(page, "Bar Width:", kLabelX, y += kRow);
  rows.width = add_edit(page, ("ed" + kind + "BarWidth").c_str(), width, y);
  rows.width_steps = add_up_down(rows.width, ("ud" + kind + "BarWidth").c_str(), 1, 100);
  add_label(page, "%", kFieldX + 64, y);
  return rows;
}

}  // namespace

const char* const TChartTypeForm::kButtonNames[kTypes] = {"tbLine",  "tbBar",   "tbHorizBar", "tbArea",
                                                          "tbPoint", "tbPie",   "tbFastLine", "tbShape",
                                                          "tbGantt", "tbArrow", "tbBubble"};
const char* const TChartTypeForm::kCaptions[kTypes] = {"Line",     "Bar",   "Hor.Bar", "Area",  "Point", "Pie",
                                                       "FastLine", "Shape", "Gantt",   "Arrow", "Bubble"};
const char* const TChartTypeForm::kClassNames[kTypes] = {
    "TLineSeries",     "TBarSeries",  "THorizBarSeries", "TAreaSeries",  "TPointSeries", "TPieSeries",
    "TFastLineSeries", "TChartShape", "TGanttSeries",    "TArrowSeries", "TBubbleSeries"};
const char* const TChartTypeForm::kPageNames[kTypes] = {"tabLine",  "tabBar",   "tabHorizBar", "tabArea",
                                                        "tabPoint", "tabPie",   "tabFastLine", "tabShape",
                                                        "tabGantt", "tabArrow", "tabBubble"};

namespace {
constexpr int kBorder = 5;  // the client panel's border width
constexpr int kButtonWidth = 87, kButtonHeight = 76, kButtonColumns = 3;
constexpr int kBottomHeight = 35;
constexpr int kPageWidth = 572 - 3 * kBorder - kButtonColumns * kButtonWidth;
}  // namespace

TChartTypeForm::TChartTypeForm(vcl::TComponent* owner, TMainForm* main) : vcl::TForm(owner), main_(main) {
  SetName("ChartTypeForm");
  SetCaption("Chart type");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poMainFormCenter);
  SetClientWidth(572);
  SetClientHeight(349);
  build_bottom_panel();
  ClientPanel = new vcl::TPanel(this);
  ClientPanel->SetName("ClientPanel");
  ClientPanel->SetCaption("");
  ClientPanel->SetBevelOuter(vcl::bvNone);
  ClientPanel->SetBorderWidth(kBorder);
  ClientPanel->SetParent(this);
  ClientPanel->SetAlign(vcl::alClient);
  build_tool_bar();
  build_pages();
  OnActivate = vcl::TNotifyEvent(this, &TChartTypeForm::FormActivate);
  OnClose = vcl::TCloseEvent(this, &TChartTypeForm::FormClose);
}

TChartTypeForm::~TChartTypeForm() {
  auto& forms = instances();
  auto it = forms.find(main_);
  if (it != forms.end() && it->second == this) forms.erase(it);
}

void TChartTypeForm::build_bottom_panel() {
  BottomPanel = new vcl::TPanel(this);
  BottomPanel->SetName("BottomPanel");
  BottomPanel->SetCaption("");
  BottomPanel->SetParent(this);
  BottomPanel->SetHeight(kBottomHeight);
  BottomPanel->SetAlign(vcl::alBottom);
  cbDetails = new vcl::TCheckBox(this);
  cbDetails->SetName("cbDetails");
  cbDetails->SetParent(BottomPanel);
  cbDetails->SetCaption("Advanced");
  cbDetails->SetBounds(10, 9, 90, 17);
  cbDetails->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::cbDetailsClick);
  // The buttons keep to the right edge as the window narrows to the tool bar and widens to the pages.
  const int right = BottomPanel->ClientWidth();
  btCancel = new vcl::TButton(this);
  btCancel->SetName("btCancel");
  btCancel->SetParent(BottomPanel);
  btCancel->SetCaption("Exit");
  btCancel->SetCancel(true);
  btCancel->SetBounds(right - 8 - 75, 5, 75, 25);
  btCancel->SetAnchors(vcl::TAnchors{vcl::akTop, vcl::akRight});
  btCancel->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::btCancelClick);
  btOK = new vcl::TButton(this);
  btOK->SetName("btOK");
  btOK->SetParent(BottomPanel);
  btOK->SetCaption("Apply");
  btOK->SetBounds(btCancel->Left() - 8 - 75, 5, 75, 25);
  btOK->SetAnchors(vcl::TAnchors{vcl::akTop, vcl::akRight});
  btOK->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::btOKClick);
}

void TChartTypeForm::build_tool_bar() {
  TypeImages = new vcl::TImageList(this);
  TypeImages->SetName("TypeImages");
  TypeImages->SetWidth(kIcon);
  TypeImages->SetHeight(kIcon);
  for (int i = 0; i < kTypes; ++i) {
    vcl::TBitmap icon;
    icon.SetSize(kIcon, kIcon);
    draw_icon(icon.Canvas(), i);
    TypeImages->AddMasked(&icon, kIconKey);
  }
  ToolBar = new vcl::TToolBar(this);
  ToolBar->SetName("ToolBar");
  ToolBar->SetParent(ClientPanel);
  ToolBar->SetAlign(vcl::alLeft);
  ToolBar->SetWidth(kButtonColumns * kButtonWidth);
  ToolBar->SetButtonWidth(kButtonWidth);
  ToolBar->SetButtonHeight(kButtonHeight);
  ToolBar->SetShowCaptions(true);
  ToolBar->SetFlat(true);
  ToolBar->SetImages(TypeImages);
  for (int i = 0; i < kTypes; ++i) {
    auto* button = new vcl::TToolButton(this);
    button->SetName(kButtonNames[i]);
    button->SetStyle(vcl::tbsCheck);
    button->SetGrouped(true);
    button->SetCaption(kCaptions[i]);
    button->SetImageIndex(i);
    button->SetParent(ToolBar);
    button->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::TypeButtonClick);
    TypeButtons[i] = button;
  }
}

void TChartTypeForm::build_pages() {
  PageControl = new vcl::TPageControl(this);
  PageControl->SetName("PageControl");
  PageControl->SetParent(ClientPanel);
  PageControl->SetBounds(ToolBar->Left() + ToolBar->Width() + kBorder, kBorder, kPageWidth,
                         ClientPanel->ClientHeight() - 2 * kBorder);
  PageControl->SetMultiLine(false);
  PageControl->OnChanging = vcl::TTabChangingEvent(this, &TChartTypeForm::PageControlChanging);
  PageControl->Hide();
  for (int i = 0; i < kTypes; ++i) {
    auto* sheet = new vcl::TTabSheet(this);
    sheet->SetName(kPageNames[i]);
    sheet->SetCaption(kCaptions[i]);
    sheet->SetPageControl(PageControl);
    Pages[i] = sheet;
  }
  build_line_page(Pages[Line]);
  build_bar_page(Pages[Bar]);
  build_horiz_bar_page(Pages[HorizBar]);
  build_area_page(Pages[Area]);
  build_point_page(Pages[Point]);
  build_pie_page(Pages[Pie]);
  build_fast_line_page(Pages[FastLine]);
}

void TChartTypeForm::build_line_page(vcl::TTabSheet* page) {
  int top = 12;
  cbLineStairs = add_check(page, "cbLineStairs", "Stairs", kLabelX, top);
  add_label(page, "Brush:", kLabelX, top += kRow);
  cmbPatern = add_combo(page, "cmbPatern", kBrushes, top);
  cbLinePoints = add_check(page, "cbLinePoints", "Points", kLabelX, top += kRow + 6);
  cbLinePoints->OnClick = vcl::TNotifyEvent(this, &TChartTypeForm::cbLinePointsClick);
  add_label(page, "Style:", kLabelX + 16, top += kRow);
  cmbLinePointsType = add_combo(page, "cmbLinePointsType", kPointStyles, top);
  cbLinePoints3D = add_check(page, "cbLinePoints3D", "3D", kLabelX + 16, top += kRow);
}

void TChartTypeForm::build_bar_page(vcl::TTabSheet* page) {
  int top = 12;
  const bar_rows_t rows = add_bar_rows(page, "", "50", top);
  cmbBarStyle = rows.style, cmbMultiBar = rows.multi, edBarWidth = rows.width, udBarWidth = rows.width_steps;
  cbUseYOrigin = add_check(page, "cbUseYOrigin", "Use Y Origin", kLabelX, top += kRow + 6);
  add_label(page, "Y Origin:", kLabelX + 16, top += kRow);
  edYOrigin = add_edit(page, "edYOrigin", "0", top);
}

void TChartTypeForm::build_horiz_bar_page(vcl::TTabSheet* page) {
  int top = 12;
  const bar_rows_t rows = add_bar_rows(page, "Horiz", "1", top);
  cmbHorizBarStyle = rows.style, cmbHorizMultiBar = rows.multi, edHorizBarWidth = rows.width;
  udHorizBarWidth = rows.width_steps;
}

void TChartTypeForm::build_area_page(vcl::TTabSheet* page) {
  int top = 12;
  cbAreaStairs = add_check(page, "cbAreaStairs", "Stairs", kLabelX, top);
  add_label(page, "Brush:", kLabelX, top += kRow);
  cmbAreaPatern = add_combo(page, "cmbAreaPatern", kBrushes, top);
  add_label(page, "Multi Area:", kLabelX, top += kRow);
  cmbAreaMultiArea = add_combo(page, "cmbAreaMultiArea", kMultiAreaItems, top);
}

void TChartTypeForm::build_point_page(vcl::TTabSheet* page) {
  add_label(page, "Style:", kLabelX, 12);
  cmbPointStyle = add_combo(page, "cmbPointStyle", kPointStyles, 12);
}

void TChartTypeForm::build_pie_page(vcl::TTabSheet* page) {
  int top = 12;
  cbPieCircled = add_check(page, "cbPieCircled", "Circle", kLabelX, top);
  add_label(page, "Order:", kLabelX, top += kRow);
  cmbPieOrder = add_combo(page, "cmbPieOrder", kPieOrders, top);
  add_label(page, "Explode Biggest:", kLabelX, top += kRow);
  edExplode = add_edit(page, "edExplode", "0", top);
  udExplode = add_up_down(edExplode, "udExplode", 0, 100);
  gbPieGrouping = new vcl::TGroupBox(this);
  gbPieGrouping->SetName("gbPieGrouping");
  gbPieGrouping->SetParent(page);
  gbPieGrouping->SetCaption("Grouping");
  gbPieGrouping->SetBounds(kLabelX - 4, top += kRow + 6, page->ClientWidth() - 2 * (kLabelX - 4), 3 * kRow + 24);
  // Inside the group the fields line up with the page's, and end short of its frame.
  const int field_left = kFieldX - gbPieGrouping->Left(), field_width = gbPieGrouping->Width() - field_left - 10;
  int group_top = 20;
  add_label(gbPieGrouping, "Style:", kLabelX, group_top);
  cbPieStyle = add_combo(gbPieGrouping, "cbPieStyle", kPieStyles, group_top, field_left, field_width);
  cbPieStyle->OnChange = vcl::TNotifyEvent(this, &TChartTypeForm::cbPieStyleChange);
  lbPieValue = add_label(gbPieGrouping, "Value:", kLabelX, group_top += kRow);
  edPieValue = add_edit(gbPieGrouping, "edPieValue", "0", group_top, field_left);
  lbPieLabel = add_label(gbPieGrouping, "Label:", kLabelX, group_top += kRow);
  edPieLabel = add_edit(gbPieGrouping, "edPieLabel", "Other", group_top, field_left, field_width);
}

void TChartTypeForm::build_fast_line_page(vcl::TTabSheet* page) {
  add_label(page, "Width:", kLabelX, 12);
  edFastLineWidth = add_edit(page, "edFastLineWidth", "1", 12);
  udFastLineWidth = add_up_down(edFastLineWidth, "udFastLineWidth", 1, 20);
}

// The main form's chart display; everything here waits for it.
bool TChartTypeForm::chart_checked() const {
  return main_->Chart.Checked();
}

int TChartTypeForm::PressedType() const {
  for (int i = 0; i < kTypes; ++i)
    if (TypeButtons[i]->Down()) return i;
  return -1;
}

void TChartTypeForm::FormActivate(vcl::TObject*) {
  PageControl->SetMultiLine(false);
  const bool enabled = chart_checked();
  btOK->SetEnabled(enabled);
  cbDetails->SetEnabled(enabled);
  TQuorinChart* chart = main_->ActiveChart();
  if (!enabled || !chart || chart->SeriesCount() == 0) return;
  for (vcl::TToolButton* button : TypeButtons) button->SetDown(false);
  // "TBarSeries" -> "tbBar": the class name without its first letter and without the text from "Series" on.
  std::string name = chart->Series(0)->ClassName().substr(1);
  const size_t suffix_at = name.find("Series");
  if (suffix_at != std::string::npos) name.resize(suffix_at);
  if (auto* button = dynamic_cast<vcl::TToolButton*>(FindComponent("tb" + name))) button->SetDown(true);
  ShowTypeOptions();
}

void TChartTypeForm::FormClose(vcl::TObject*, vcl::TCloseAction& action) {
  main_->ChartType.SetChecked(false);
  action = vcl::caFree;
}

void TChartTypeForm::btOKClick(vcl::TObject*) {
  if (chart_checked())
    ApplySeriesType();
  else
    btOK->SetEnabled(false);
}

void TChartTypeForm::cbLinePointsClick(vcl::TObject*) {
  cmbLinePointsType->SetEnabled(cbLinePoints->Checked());
  cbLinePoints3D->SetEnabled(cbLinePoints->Checked());
}

void TChartTypeForm::cbPieStyleChange(vcl::TObject*) {
  const bool grouping = cbPieStyle->ItemIndex() > 0;
  for (vcl::TControl* control : std::initializer_list<vcl::TControl*>{lbPieValue, edPieValue, lbPieLabel, edPieLabel})
    control->SetEnabled(grouping);
}

void TChartTypeForm::ShowTypeOptions() {
  if (!chart_checked()) return;
  PageControl->SetVisible(cbDetails->Checked());
  const int border = ClientPanel->BorderWidth();
  vcl::TToolButton* last = TypeButtons[kTypes - 1];
  SetClientHeight(last->Top() + last->Height() + 2 * border + BottomPanel->Height());
  int width = 2 * border + ToolBar->Width();
  if (PageControl->Visible()) width += border + PageControl->Width();
  SetClientWidth(width);
  const int type = PressedType();
  if (type >= 0) {
    Pages[type]->SetTabVisible(true);
    PageControl->SetActivePage(Pages[type]);
  }
  for (int i = 0; i < kTypes; ++i) {
    Pages[i]->SetTabVisible(i == type);
    Pages[i]->SetEnabled(i == type);
  }
  if (type < 0) return;
  TQuorinChart* chart = main_->ActiveChart();
  vcl::TChartSeries* series = chart && chart->SeriesCount() > 0 ? chart->Series(0) : nullptr;
  load_page(type, series && series->ClassName() == kClassNames[type] ? series : nullptr);
}

void TChartTypeForm::load_page(int type, vcl::TChartSeries* series) {
  switch (type) {
    case Line: {
      auto* line = dynamic_cast<vcl::TLineSeries*>(series);
      cbLineStairs->SetChecked(line && line->Stairs);
      cmbPatern->SetItemIndex(line ? entry_of(kBrushStyles, line->LineBrush, 0) : 0);  // an unknown brush: the first
      cbLinePoints->SetChecked(line && line->Pointer()->Visible);
      cmbLinePointsType->SetItemIndex(line ? clamp_entry(int(line->Pointer()->Style), cmbLinePointsType) : 0);
      cbLinePoints3D->SetChecked(line ? line->Pointer()->Draw3D : true);
      cbLinePointsClick(cbLinePoints);
      break;
    }
    case Bar:
      if (auto* bar = dynamic_cast<vcl::TBarSeries*>(series)) {
        cmbBarStyle->SetItemIndex(clamp_entry(int(bar->BarStyle), cmbBarStyle));
        cmbMultiBar->SetItemIndex(entry_of(kMultiBars, bar->MultiBar, 1));
        edBarWidth->SetText(std::to_string(bar->BarWidthPercent));
        cbUseYOrigin->SetChecked(bar->UseYOrigin);
        edYOrigin->SetText(int_text(bar->YOrigin));
      } else {
        cmbBarStyle->SetItemIndex(0);
        cmbMultiBar->SetItemIndex(1);
        edBarWidth->SetText("50");
      }
      break;
    case HorizBar:
      if (auto* horiz_bar = dynamic_cast<vcl::THorizBarSeries*>(series)) {
        cmbHorizBarStyle->SetItemIndex(clamp_entry(int(horiz_bar->BarStyle), cmbHorizBarStyle));
        cmbHorizMultiBar->SetItemIndex(entry_of(kMultiBars, horiz_bar->MultiBar, 1));
        edHorizBarWidth->SetText(std::to_string(horiz_bar->BarWidthPercent));
      } else {
        cmbHorizBarStyle->SetItemIndex(0);
        cmbHorizMultiBar->SetItemIndex(1);
        edHorizBarWidth->SetText("50");
      }
      break;
    case Area: {
      auto* area = dynamic_cast<vcl::TAreaSeries*>(series);
      cbAreaStairs->SetChecked(area && area->Stairs);
      cmbAreaPatern->SetItemIndex(area ? entry_of(kBrushStyles, area->AreaBrush, 0) : 0);
      cmbAreaMultiArea->SetItemIndex(area ? entry_of(kMultiAreas, area->MultiArea, 1) : 1);
      break;
    }
    case Point: {
      auto* point = dynamic_cast<vcl::TPointSeries*>(series);
      cmbPointStyle->SetItemIndex(point ? clamp_entry(int(point->Pointer()->Style), cmbPointStyle) : 0);
      break;
    }
    case Pie: {
      auto* pie = dynamic_cast<vcl::TPieSeries*>(series);
      cbPieCircled->SetChecked(pie && pie->Circled);
      edExplode->SetText(pie ? std::to_string(pie->ExplodeBiggest) : "0");
      cmbPieOrder->SetItemIndex(pie ? clamp_entry(int(pie->PieValues()->Order()), cmbPieOrder) : 0);
      cbPieStyle->SetItemIndex(pie ? clamp_entry(int(pie->OtherSlice()->Style), cbPieStyle) : 0);
      if (pie && cbPieStyle->ItemIndex() > 0) {
        edPieLabel->SetText(pie->OtherSlice()->Text);
        edPieValue->SetText(int_text(pie->OtherSlice()->Value));
      }
      cbPieStyleChange(cbPieStyle);
      break;
    }
    case FastLine:
      if (auto* fast_line = dynamic_cast<vcl::TFastLineSeries*>(series))
        edFastLineWidth->SetText(std::to_string(fast_line->LinePen()->Width()));
      break;
    default: break;
  }
}

void TChartTypeForm::apply_page(int type, vcl::TChartSeries* series) {
  switch (type) {
    case Line: {
      auto* line = static_cast<vcl::TLineSeries*>(series);
      line->Stairs = cbLineStairs->Checked();
      line->LineBrush = kBrushStyles[chosen<8>(cmbPatern)];
      line->Pointer()->Visible = cbLinePoints->Checked();
      if (cbLinePoints->Checked()) {
        line->Pointer()->Style = vcl::TSeriesPointerStyle(chosen<7>(cmbLinePointsType));
        line->Pointer()->Draw3D = cbLinePoints3D->Checked();
      }
      break;
    }
    case Bar: {
      auto* bar = static_cast<vcl::TBarSeries*>(series);
      bar->BarStyle = vcl::TBarStyle(chosen<7>(cmbBarStyle));
      bar->MultiBar = kMultiBars[chosen<4>(cmbMultiBar)];
      bar->BarWidthPercent = to_int(edBarWidth->Text());
      bar->UseYOrigin = cbUseYOrigin->Checked();
      bar->YOrigin = to_int(edYOrigin->Text());
      break;
    }
    case HorizBar: {
      auto* horiz_bar = static_cast<vcl::THorizBarSeries*>(series);
      horiz_bar->BarStyle = vcl::TBarStyle(chosen<7>(cmbHorizBarStyle));
      horiz_bar->MultiBar = kMultiBars[chosen<4>(cmbHorizMultiBar)];
      horiz_bar->BarWidthPercent = to_int(edHorizBarWidth->Text());
      break;
    }
    case Area: {
      auto* area = static_cast<vcl::TAreaSeries*>(series);
      area->Stairs = cbAreaStairs->Checked();
      area->AreaBrush = kBrushStyles[chosen<8>(cmbAreaPatern)];
      area->MultiArea = kMultiAreas[chosen<3>(cmbAreaMultiArea)];
      break;
    }
    case Point:
      static_cast<vcl::TPointSeries*>(series)->Pointer()->Style = vcl::TSeriesPointerStyle(chosen<7>(cmbPointStyle));
      break;
    case Pie: {
      auto* pie = static_cast<vcl::TPieSeries*>(series);
      pie->Circled = cbPieCircled->Checked();
      pie->ExplodeBiggest = udExplode->Position();
      pie->PieValues()->SetOrder(vcl::TChartListOrder(chosen<3>(cmbPieOrder)));
      pie->OtherSlice()->Style = vcl::TPieOtherStyle(chosen<3>(cbPieStyle));
      if (pie->OtherSlice()->Style != vcl::poNone) {
        pie->OtherSlice()->Text = edPieLabel->Text();
        pie->OtherSlice()->Value = to_int(edPieValue->Text());
      }
      break;
    }
    case FastLine:
      static_cast<vcl::TFastLineSeries*>(series)->LinePen()->SetWidth(to_int(edFastLineWidth->Text()));
      break;
    default: break;
  }
}

void TChartTypeForm::ApplySeriesType() {
  const int type = PressedType();
  if (!chart_checked() || type < 0) return;
  TQuorinChart* chart = main_->ActiveChart();
  if (!chart) return;
  TQuorinChartBuilder* builder = chart->builder();
  vcl::TChartSeries* old = builder->SrcSeries();
  const bool builder_owned = old && old->Owner() == builder;
  vcl::TChartSeries* series = new_series(type, chart->Owner());
  series->SetActive(false);
  series->SetParentChart(chart);
  if (old) series->Assign(old);
  if (cbDetails->Checked()) apply_page(type, series);
  builder->set_src_series(series);
  // The builder frees a series it owned; one the main form owned is freed here.
  if (old && !builder_owned) old->Free();
  if (type == Pie) {
    chart->AxisVisible = false;
    chart->set_axis(2, ca_none);
  } else {
    chart->View3DOptions()->Orthogonal = true;
  }
  series->SetActive(true);
  if (chart == main_->QuorinChart1 && old == main_->Series2) main_->Series2 = nullptr;
  if (chart == main_->QuorinChart2 && old == main_->Series1) main_->Series1 = nullptr;
  chart->Changed();
}

void ShowChartTypeForm(TMainForm* main) {
  TChartTypeForm*& form = instances()[main];
  if (!form) {
    form = new TChartTypeForm(nullptr, main);
    // Sized to its buttons (or pages) before it shows, then centred on the main form it serves: centred at its
    // first size, it would shrink towards its left edge.
    form->Activate();
    const vcl::TRect main_rect = main->BoundsRect();
    form->SetPosition(vcl::poDesigned);
    form->SetBounds(main_rect.left + (main_rect.Width() - form->Width()) / 2,
                    main_rect.top + (main_rect.Height() - form->Height()) / 2, form->Width(), form->Height());
  }
  form->Show();
  form->Activate();
}

void CloseChartTypeForm(TChartTypeForm* form) {
  auto& forms = instances();
  for (auto it = forms.begin(); it != forms.end(); ++it)
    if (it->second == form) {
      forms.erase(it);
      break;
    }
  form->Free();
}

TChartTypeForm* ChartTypeFormOf(const TMainForm* main) {
  auto& forms = instances();
  auto it = forms.find(main);
  return it == forms.end() ? nullptr : it->second;
}

}  // namespace demo
