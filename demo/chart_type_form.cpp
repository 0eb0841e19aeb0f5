/*
 * Runs a tool form that swaps the series of a main form's active chart for another type and, on
 * request, sets that type's options. A map holds at most one form per main form, and the show,
 * close and lookup functions at the end work through it. The index of the pressed button is the
 * type number used throughout: it picks the option page, the picture, the class name and the
 * series to create. Activation presses the button matching the chart's first series and load_page
 * fills the page from it; OK builds a new series, copies the old one into it, overlays the page's
 * values through apply_page and hands it to the chart's builder.
 */
#include "demo/chart_type_form.h"

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "chartlib/series_kinds.h"
#include "components/base/resource_store.h"
#include "demo/main_form.h"
#include "vcl/rtl/strings.h"

namespace demo {

using namespace Quorincube;

namespace {

// The map owns neither side. An entry leaves it in CloseChartTypeForm or in the form's destructor,
// so a pointer found here belongs to a form that still exists.
std::map<const TMainForm*, TChartTypeForm*>& instances() {
  static std::map<const TMainForm*, TChartTypeForm*> forms;
  return forms;
}

// The combo boxes (their entries are in the description) list brushes and multi-bar modes in an order of their own;
// each entry maps to its mode.
const vcl::TBrushStyle kBrushStyles[] = {vcl::bsSolid,     vcl::bsClear,     vcl::bsHorizontal, vcl::bsVertical,
                                         vcl::bsFDiagonal, vcl::bsBDiagonal, vcl::bsCross,      vcl::bsDiagCross};
const vcl::TMultiBar kMultiBars[] = {vcl::mbSide, vcl::mbNone, vcl::mbStacked, vcl::mbStacked100};
const vcl::TMultiArea kMultiAreas[] = {vcl::maNone, vcl::maStacked, vcl::maStacked100};

// Turns a mode back into its combo entry by searching the table: vcl::mbStacked is found at index
// 2 of kMultiBars. A mode that the table lacks gives the caller's fallback, which has to be a
// valid entry itself.
template <class T, size_t N>
int entry_of(const T (&modes)[N], T mode, int otherwise) {
  for (size_t i = 0; i < N; ++i)
    if (modes[i] == mode) return int(i);
  return otherwise;
}
// A combo's entry as an index into a table of N modes (the first when nothing is chosen).
template <size_t N>
size_t chosen(const vcl::TComboBox* combo) {
  // With nothing chosen the index is -1, so the sign is tested before the cast to size_t, which
  // would turn it into a huge number. The result is below N in all cases and can index a table
  // without another check.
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
  // Infinities and NaN have no whole number to round to, so they are caught before llround.
  if (!std::isfinite(v)) return "0";
  // Limiting to the 32-bit range first keeps the text readable by to_int, which would otherwise
  // turn it into 0. So 2.5 becomes "3", as llround takes halves away from zero, and 3e9 becomes
  // "2147483647".
  return std::to_string(static_cast<long long>(std::llround(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0))));
}

// The caller must pass a valid type number: the default branch makes a bubble series of whatever
// is left, -1 included. ApplySeriesType turns away a negative type before it calls this.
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
// No shape in draw_icon may use this colour, or that part of the picture would turn transparent
// too.
constexpr vcl::TColor kIconKey = vcl::clFuchsia;

// Sets the pen as well as the brush, because draw_axes leaves a grey pen and the arrows a wider
// one; each filled shape therefore gets a thin black outline whatever was drawn before it.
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
  // The axes go first so that bars touching them, such as the horizontal ones starting at x = 3,
  // cover the line.
  draw_axes(c);
  const vcl::TColor colors[] = {vcl::clRed, vcl::clGreen, vcl::clBlue};
  for (int i = 0; i < 3; ++i) {
    fill(c, colors[i]);
    c->Rectangle(bars[i]);
  }
}

// Covers the whole square with the key colour first, then draws one type over it. The brush still
// holds the key colour after that, so a case calls fill before it draws a closed shape.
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
      // Each mark reaches from 2 before its centre to 3 after it, since a rectangle's right and
      // bottom edges are exclusive; that makes a 5 pixel square with the point in its middle.
      for (TPoint mark : {TPoint{8, 22}, TPoint{13, 12}, TPoint{19, 18}, TPoint{24, 8}, TPoint{27, 22}})
        c->Rectangle(mark.x - 2, mark.y - 2, mark.x + 3, mark.y + 3);
      break;
    case TChartTypeForm::Pie: {
      // Three slices of a circle round (16, 16), each a fan of points along its arc.
      const vcl::TColor colors[] = {vcl::clRed, vcl::clBlue, vcl::clYellow};
      // Slice borders as fractions of a full turn: the slices take 45, 30 and 25 percent. The last
      // border is 1.0, which brings the third slice back to where the first began.
      const double turns[] = {0.0, 0.45, 0.75, 1.0};
      for (int s = 0; s < 3; ++s) {
        std::vector<TPoint> fan{TPoint{16, 16}};
        // Steps of 0.025 of a turn are 9 degrees, so the first slice gets 19 arc points. The small
        // tolerance keeps the end point when the repeated additions land just above the border;
        // without it a slice could stop one step short and leave a gap.
        for (double t = turns[s]; t <= turns[s + 1] + 1e-9; t += 0.025) {
          const double angle = 2 * std::numbers::pi * t;
          // The sine is subtracted because y grows downwards on a canvas, so the slices run
          // anticlockwise from (29, 16).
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
        // Each stroke runs 6 pixels back from the tip, turned half a radian to one side of the
        // shaft. For the arrow from (6, 25) to (16, 9) the strokes end at (16, 15) and (11, 12).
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

#include "chart_type_form.dfm.inc"
// The object is at namespace scope, so it is constructed during static initialisation, ahead of
// the forms that load their description.
Quorinutils::data_mem_storage_t chart_type_resource(kChartTypeFormDfm, "TCHARTTYPEFORM", sizeof kChartTypeFormDfm - 1);

}  // namespace

// Entry i here, in kClassNames and in kPageNames must stand for the same type, and that type's
// enumerator must have the value i: the constructor finds buttons and pages by these names, and
// PressedType returns the index as the type. A new type has to be added at the same place in each
// table.
const char* const TChartTypeForm::kButtonNames[kTypes] = {"tbLine",  "tbBar",   "tbHorizBar", "tbArea",
                                                          "tbPoint", "tbPie",   "tbFastLine", "tbShape",
                                                          "tbGantt", "tbArrow", "tbBubble"};
const char* const TChartTypeForm::kCaptions[kTypes] = {"Line",     "Bar",   "Hor.Bar", "Area",  "Point", "Pie",
                                                       "FastLine", "Shape", "Gantt",   "Arrow", "Bubble"};
// Compared with a series' ClassName() in ShowTypeOptions, so the spelling must match the class
// exactly.
const char* const TChartTypeForm::kClassNames[kTypes] = {
    "TLineSeries",     "TBarSeries",  "THorizBarSeries", "TAreaSeries",  "TPointSeries", "TPieSeries",
    "TFastLineSeries", "TChartShape", "TGanttSeries",    "TArrowSeries", "TBubbleSeries"};
const char* const TChartTypeForm::kPageNames[kTypes] = {"tabLine",  "tabBar",   "tabHorizBar", "tabArea",
                                                        "tabPoint", "tabPie",   "tabFastLine", "tabShape",
                                                        "tabGantt", "tabArrow", "tabBubble"};

// The other constructor delegates here, so the component classes are registered before it loads
// the stored description. The main form is kept as a plain pointer and must outlive this form,
// whose handlers go through it.
TChartTypeForm::TChartTypeForm(vcl::TComponent* owner, TMainForm* main, vcl::TCreateNew)
    : vcl::TForm(owner), main_(main) {
  Quorinutils::register_form_classes(
      {vcl::TPanel::StaticClass(), vcl::TCheckBox::StaticClass(), vcl::TButton::StaticClass(),
       vcl::TToolBar::StaticClass(), vcl::TToolButton::StaticClass(), vcl::TPageControl::StaticClass(),
       vcl::TTabSheet::StaticClass(), vcl::TLabel::StaticClass(), vcl::TComboBox::StaticClass(),
       vcl::TEdit::StaticClass(), vcl::TUpDown::StaticClass(), vcl::TGroupBox::StaticClass(),
       vcl::TImageList::StaticClass()});
}

// Loads the components first, then looks each one up by name to fill the fields, and only then
// draws the pictures, which need TypeImages. The later methods use these fields without testing
// them for null.
TChartTypeForm::TChartTypeForm(vcl::TComponent* owner, TMainForm* main) : TChartTypeForm(owner, main, vcl::CreateNew) {
  Quorinutils::load_stored_form(this, vcl::TForm::StaticClass());
  auto find = [this]<class T>(T*& field, const std::string& name) {
    field = Quorinutils::stored_component<T>(this, name);
  };
  find(BottomPanel, "BottomPanel");
  find(cbDetails, "cbDetails");
  find(btOK, "btOK");
  find(btCancel, "btCancel");
  find(ClientPanel, "ClientPanel");
  find(ToolBar, "ToolBar");
  find(TypeImages, "TypeImages");
  find(PageControl, "PageControl");
  for (int i = 0; i < kTypes; ++i) {
    find(TypeButtons[i], kButtonNames[i]);
    find(Pages[i], kPageNames[i]);
  }
  find(cbLineStairs, "cbLineStairs");
  find(cmbPatern, "cmbPatern");
  find(cbLinePoints, "cbLinePoints");
  find(cmbLinePointsType, "cmbLinePointsType");
  find(cbLinePoints3D, "cbLinePoints3D");
  find(cmbBarStyle, "cmbBarStyle");
  find(cmbMultiBar, "cmbMultiBar");
  find(edBarWidth, "edBarWidth");
  find(udBarWidth, "udBarWidth");
  find(cbUseYOrigin, "cbUseYOrigin");
  find(edYOrigin, "edYOrigin");
  find(cmbHorizBarStyle, "cmbHorizBarStyle");
  find(cmbHorizMultiBar, "cmbHorizMultiBar");
  find(edHorizBarWidth, "edHorizBarWidth");
  find(udHorizBarWidth, "udHorizBarWidth");
  find(cbAreaStairs, "cbAreaStairs");
  find(cmbAreaPatern, "cmbAreaPatern");
  find(cmbAreaMultiArea, "cmbAreaMultiArea");
  find(cmbPointStyle, "cmbPointStyle");
  find(cbPieCircled, "cbPieCircled");
  find(cmbPieOrder, "cmbPieOrder");
  find(edExplode, "edExplode");
  find(udExplode, "udExplode");
  find(gbPieGrouping, "gbPieGrouping");
  find(cbPieStyle, "cbPieStyle");
  find(lbPieValue, "lbPieValue");
  find(lbPieLabel, "lbPieLabel");
  find(edPieValue, "edPieValue");
  find(edPieLabel, "edPieLabel");
  find(edFastLineWidth, "edFastLineWidth");
  find(udFastLineWidth, "udFastLineWidth");
  // The buttons' pictures are drawn here, one per type in the buttons' image order.
  for (int i = 0; i < kTypes; ++i) {
    vcl::TBitmap icon;
    icon.SetSize(kIcon, kIcon);
    draw_icon(icon.Canvas(), i);
    TypeImages->AddMasked(&icon, kIconKey);
  }
}

// The stored description refers to its event handlers by name, and these entries tie each name to
// a method. The strings must agree with the description, so a renamed handler has to change in
// both places.
void TChartTypeForm::PublishedMethods(vcl::TMethodList& m) {
  using Self = TChartTypeForm;
  m.Add<Self>("FormActivate", &Self::FormActivate);
  m.Add<Self>("FormClose", &Self::FormClose);
  m.Add<Self>("TypeButtonClick", &Self::TypeButtonClick);
  m.Add<Self>("cbDetailsClick", &Self::cbDetailsClick);
  m.Add<Self>("btOKClick", &Self::btOKClick);
  m.Add<Self>("btCancelClick", &Self::btCancelClick);
  m.Add<Self>("PageControlChanging", &Self::PageControlChanging);
  m.Add<Self>("cbLinePointsClick", &Self::cbLinePointsClick);
  m.Add<Self>("cbPieStyleChange", &Self::cbPieStyleChange);
}

// The entry is erased only if it still points to this form. CloseChartTypeForm has already removed
// it by the time it frees the form, and a newer form may be registered for the same main form.
TChartTypeForm::~TChartTypeForm() {
  auto& forms = instances();
  auto it = forms.find(main_);
  if (it != forms.end() && it->second == this) forms.erase(it);
}

// The main form's chart display; everything here waits for it.
bool TChartTypeForm::chart_checked() const {
  return main_->Chart.Checked();
}

// Answers -1 when no button is down. Callers test for that before using the result as an index.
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
  // Without a chart display, a chart or a series there is nothing to match, so the buttons and the
  // page stay as they were; OK and the details box have already been set by then.
  if (!enabled || !chart || chart->SeriesCount() == 0) return;
  for (vcl::TToolButton* button : TypeButtons) button->SetDown(false);
  // "TBarSeries" -> "tbBar": the class name without its first letter and without the text from "Series" on.
  std::string name = chart->Series(0)->ClassName().substr(1);
  const size_t suffix_at = name.find("Series");
  if (suffix_at != std::string::npos) name.resize(suffix_at);
  if (auto* button = dynamic_cast<vcl::TToolButton*>(FindComponent("tb" + name))) button->SetDown(true);
  ShowTypeOptions();
}

// Unticks the main form's ChartType along with the form's closing. With caFree the form is freed
// after it closes, its destructor clears the map entry, and the next ShowChartTypeForm builds a
// new one.
void TChartTypeForm::FormClose(vcl::TObject*, vcl::TCloseAction& action) {
  main_->ChartType.SetChecked(false);
  action = vcl::caFree;
}

// The form is shown without blocking the main form, so the chart display may have been switched
// off since the last activation; the state is therefore asked again rather than taken from the
// button.
void TChartTypeForm::btOKClick(vcl::TObject*) {
  if (chart_checked())
    ApplySeriesType();
  else
    btOK->SetEnabled(false);
}

// Changes only whether the two controls can be used. Their values stay, and apply_page ignores
// them while the points are off.
void TChartTypeForm::cbLinePointsClick(vcl::TObject*) {
  cmbLinePointsType->SetEnabled(cbLinePoints->Checked());
  cbLinePoints3D->SetEnabled(cbLinePoints->Checked());
}

// Entry 0 means no grouping, which matches apply_page: it turns the entry into the style and
// stores the text and value only if that is not vcl::poNone.
void TChartTypeForm::cbPieStyleChange(vcl::TObject*) {
  const bool grouping = cbPieStyle->ItemIndex() > 0;
  for (vcl::TControl* control : std::initializer_list<vcl::TControl*>{lbPieValue, edPieValue, lbPieLabel, edPieLabel})
    control->SetEnabled(grouping);
}

// Fits the form to what it shows, then leaves only the pressed type's page available and fills it.
// Runs after activation has pressed a button, since the page depends on PressedType.
void TChartTypeForm::ShowTypeOptions() {
  if (!chart_checked()) return;
  PageControl->SetVisible(cbDetails->Checked());
  const int border = ClientPanel->BorderWidth();
  vcl::TToolButton* last = TypeButtons[kTypes - 1];
  SetClientHeight(last->Top() + last->Height() + 2 * border + BottomPanel->Height());
  // The page control counts only while it is visible, so its visibility has to be set above. With
  // a border of 4, a tool bar 100 wide and pages 200 wide, the client width is 108 without details
  // and 312 with them.
  int width = 2 * border + ToolBar->Width();
  if (PageControl->Visible()) width += border + PageControl->Width();
  SetClientWidth(width);
  const int type = PressedType();
  if (type >= 0) {
    // The wanted page is shown and made active before the loop hides the others, so the loop does
    // not hide the page that is active. With no button pressed this is skipped and the loop hides
    // them all.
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
  // The series is passed on only if its class is exactly that of the pressed type; otherwise null
  // asks for defaults. Pressing Bar on a chart of lines thus shows a bar width of 50 instead of
  // reading bar settings from a line series.
  load_page(type, series && series->ClassName() == kClassNames[type] ? series : nullptr);
}

// A null series is allowed: dynamic_cast of null gives null, so the same test that finds the
// series also selects the default entries. Nothing in the chart changes here; values go from the
// series to the controls only.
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
        // The fallback 1 is vcl::mbNone in kMultiBars, the same entry that is chosen below when
        // there is no bar series.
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
      // Entry 1 is vcl::maStacked, used both for a mode missing from the table and when there is
      // no area series.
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
      // The label and value are read only when the pie groups its slices; otherwise the edits keep
      // their text.
      if (pie && cbPieStyle->ItemIndex() > 0) {
        edPieLabel->SetText(pie->OtherSlice()->Text);
        edPieValue->SetText(int_text(pie->OtherSlice()->Value));
      }
      // Called directly so that the edits' enabled state follows the entry just set above.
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

// The reverse of load_page. The casts are unchecked, so the series must be of the class that
// new_series makes for this type; ApplySeriesType passes the same type number to both.
void TChartTypeForm::apply_page(int type, vcl::TChartSeries* series) {
  switch (type) {
    case Line: {
      auto* line = static_cast<vcl::TLineSeries*>(series);
      line->Stairs = cbLineStairs->Checked();
      // The number given to chosen must not exceed the length of the table it indexes, here the 8
      // entries of kBrushStyles. Where the entry is cast straight to an enumeration, as for the
      // pointer style below, it is the number of values accepted.
      line->LineBrush = kBrushStyles[chosen<8>(cmbPatern)];
      line->Pointer()->Visible = cbLinePoints->Checked();
      // While the points are hidden, their style and 3D setting stay as the series already had
      // them.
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
      // An edit whose text is not a whole number stores 0 here: both "abc" and "12.5" do.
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
      // Read from the up-down, while load_page writes to edExplode, so the two must be linked for
      // a loaded value to come back unchanged.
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

// Does nothing unless the chart display is on, a type is pressed and there is an active chart. The
// order of the steps matters: the new series is filled while inactive, the builder takes it over,
// the old one goes, and only then is the new one activated.
void TChartTypeForm::ApplySeriesType() {
  const int type = PressedType();
  if (!chart_checked() || type < 0) return;
  TQuorinChart* chart = main_->ActiveChart();
  if (!chart) return;
  TQuorinChartBuilder* builder = chart->builder();
  vcl::TChartSeries* old = builder->SrcSeries();
  // Asked before set_src_series, because the builder may free the old series there and its owner
  // could no longer be read afterwards.
  const bool builder_owned = old && old->Owner() == builder;
  // Owned by the chart's owner, not by the builder, so the next change of type finds builder_owned
  // false and frees this series itself.
  vcl::TChartSeries* series = new_series(type, chart->Owner());
  series->SetActive(false);
  series->SetParentChart(chart);
  // The copy comes before apply_page so that the page's values win over the old series' ones. With
  // the details box unticked, the copied settings are all the new series gets.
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
  // The old series is gone by now, so the main form's pointer to it is cleared to keep it from
  // dangling. Only addresses are compared here; the old series is not read.
  if (chart == main_->QuorinChart1 && old == main_->Series2) main_->Series2 = nullptr;
  if (chart == main_->QuorinChart2 && old == main_->Series1) main_->Series1 = nullptr;
  chart->Changed();
}

// Reuses the form already registered for this main form, or builds and places one. The variable is
// a reference into the map, so assigning the new form also registers it; if construction throws,
// the entry stays null and the next call tries again.
void ShowChartTypeForm(TMainForm* main) {
  TChartTypeForm*& form = instances()[main];
  if (!form) {
    form = new TChartTypeForm(nullptr, main);
    // Sized to its buttons (or pages) before it shows, then centred on the main form it serves: centred at its
    // first size, it would shrink towards its left edge.
    form->Activate();
    const vcl::TRect main_rect = main->BoundsRect();
    form->SetPosition(vcl::poDesigned);
    // Half of the spare room goes on each side: a main form at 100 and 800 wide puts a form 300
    // wide at 100 + 500 / 2 = 350. A form larger than the main one gets a negative half and sticks
    // out evenly.
    form->SetBounds(main_rect.left + (main_rect.Width() - form->Width()) / 2,
                    main_rect.top + (main_rect.Height() - form->Height()) / 2, form->Width(), form->Height());
  }
  form->Show();
  form->Activate();
}

// Searches by form since the main form is not given. The entry is removed before the form is
// freed, so no lookup can return it meanwhile, and the loop must stop after erase because the
// iterator is no longer valid.
void CloseChartTypeForm(TChartTypeForm* form) {
  auto& forms = instances();
  for (auto it = forms.begin(); it != forms.end(); ++it)
    if (it->second == form) {
      forms.erase(it);
      break;
    }
  form->Free();
}

// Uses find, not the index operator, so that asking does not add an empty entry. Answers null when
// no form is registered for this main form.
TChartTypeForm* ChartTypeFormOf(const TMainForm* main) {
  auto& forms = instances();
  auto it = forms.find(main);
  return it == forms.end() ? nullptr : it->second;
}

}  // namespace demo
