// The chart-type tool window: eleven type buttons replace the source series of the main form's active chart by
// a new series of that type, copying the old series' settings and, with "Advanced" checked, applying the options
// on the type's page. The chart builder then rebuilds the chart with the new series as its template.
//
// A page's controls are loaded from the active chart's first series when it is of the page's type, else from the
// defaults, each time the options are shown; "Apply" reads them back. The window follows the main form's chart
// display: while it is off the window shows no options and "Apply" does nothing but disable itself.
#pragma once

#include "chart/quorin_chart.h"
#include "vcl/controls/comctrls.h"
#include "vcl/controls/edits.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/imglist.h"
#include "vcl/controls/pagectrl.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/controls/toolbar.h"

namespace demo {

class TMainForm;

class TChartTypeForm : public vcl::TForm {
  VCL_CLASS(TChartTypeForm, vcl::TForm)
 public:
  // The window read from its stored description (demo/forms/chart_type_form.dfm, the resource TCHARTTYPEFORM).
  TChartTypeForm(vcl::TComponent* owner, TMainForm* main);
  // Empty, without its description (what a reader fills).
  TChartTypeForm(vcl::TComponent* owner, TMainForm* main, vcl::TCreateNew);
  ~TChartTypeForm() override;

  // The eleven types in the buttons' image-index order, which is also the order of the pages.
  static constexpr int kTypes = 11;
  enum Type { Line, Bar, HorizBar, Area, Point, Pie, FastLine, Shape, Gantt, Arrow, Bubble };
  static const char* const kButtonNames[kTypes];
  static const char* const kCaptions[kTypes];
  static const char* const kClassNames[kTypes];
  static const char* const kPageNames[kTypes];

  // Bottom panel.
  vcl::TPanel* BottomPanel;
  vcl::TCheckBox* cbDetails;  // "Advanced"
  vcl::TButton *btOK, *btCancel;
  // Client panel: the type buttons on the left, the pages on the right.
  vcl::TPanel* ClientPanel;
  vcl::TToolBar* ToolBar;
  vcl::TImageList* TypeImages;
  vcl::TToolButton* TypeButtons[kTypes];  // tbLine ... tbBubble
  vcl::TPageControl* PageControl;
  vcl::TTabSheet* Pages[kTypes];  // tabLine ... tabBubble
  // tabLine
  vcl::TCheckBox* cbLineStairs;
  vcl::TComboBox* cmbPatern;
  vcl::TCheckBox* cbLinePoints;
  vcl::TComboBox* cmbLinePointsType;
  vcl::TCheckBox* cbLinePoints3D;
  // tabBar
  vcl::TComboBox *cmbBarStyle, *cmbMultiBar;
  vcl::TEdit* edBarWidth;
  vcl::TUpDown* udBarWidth;
  vcl::TCheckBox* cbUseYOrigin;
  vcl::TEdit* edYOrigin;
  // tabHorizBar
  vcl::TComboBox *cmbHorizBarStyle, *cmbHorizMultiBar;
  vcl::TEdit* edHorizBarWidth;
  vcl::TUpDown* udHorizBarWidth;
  // tabArea
  vcl::TCheckBox* cbAreaStairs;
  vcl::TComboBox *cmbAreaPatern, *cmbAreaMultiArea;
  // tabPoint
  vcl::TComboBox* cmbPointStyle;
  // tabPie
  vcl::TCheckBox* cbPieCircled;
  vcl::TComboBox* cmbPieOrder;
  vcl::TEdit* edExplode;
  vcl::TUpDown* udExplode;
  vcl::TGroupBox* gbPieGrouping;
  vcl::TComboBox* cbPieStyle;
  vcl::TLabel *lbPieValue, *lbPieLabel;
  vcl::TEdit *edPieValue, *edPieLabel;
  // tabFastLine
  vcl::TEdit* edFastLineWidth;
  vcl::TUpDown* udFastLineWidth;

  // The type whose button is down (-1 when none).
  int PressedType() const;
  // Follows the main form's active chart: the button of its first series' type goes down, then ShowTypeOptions.
  // Runs on every activation of the window; the main form calls it when its active chart changes.
  void Activate() { FormActivate(this); }
  void ShowTypeOptions();
  void ApplySeriesType();

  // Handlers, bound by name from the description.
  static void PublishedMethods(vcl::TMethodList& m);
  void FormActivate(vcl::TObject* sender);
  void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
  void TypeButtonClick(vcl::TObject*) { ShowTypeOptions(); }
  void cbDetailsClick(vcl::TObject*) { ShowTypeOptions(); }
  void btOKClick(vcl::TObject* sender);
  void btCancelClick(vcl::TObject*) { Close(); }
  void PageControlChanging(vcl::TObject*, bool& allow_change) { allow_change = false; }
  void cbLinePointsClick(vcl::TObject* sender);
  void cbPieStyleChange(vcl::TObject* sender);

 private:
  // Loads the page of `type` from `series` (nil: the defaults).
  void load_page(int type, vcl::TChartSeries* series);
  void apply_page(int type, vcl::TChartSeries* series);
  bool chart_checked() const;

  TMainForm* main_;
};

void ShowChartTypeForm(TMainForm* main);
void CloseChartTypeForm(TChartTypeForm* form);
// The chart-type window shown for this main form (nil when none).
TChartTypeForm* ChartTypeFormOf(const TMainForm* main);

}  // namespace demo
