// The chart-type tool window: eleven type buttons replace the source series of the main form's active chart by
// a new series of that type, copying the old series' settings and, with "Advanced" checked, applying the options of
// the type's page. The chart builder then rebuilds the chart with the new series as its template.
//
// The options of each page are kept as values (the page shows them as text); a page is loaded from the active
// chart's first series when it is of the page's type, else from the defaults.
#pragma once

#include <string>
#include <vector>

#include "chart/quorin_chart.h"
#include "demo/demo_controls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace demo {

class TMainForm;

// The option values of the eleven pages (indexes of the combo boxes' entries, edit texts, check states).
struct chart_type_options_t {
  // line
  bool line_stairs = false, line_points = false, line_3d = true;
  int line_brush = 0, line_point_style = 0;
  // bar
  int bar_style = 0, bar_multi = 1;
  std::string bar_width = "50", bar_origin = "0";
  bool bar_use_origin = true;
  // horizontal bar
  int hbar_style = 0, hbar_multi = 1;
  std::string hbar_width = "50";
  // area
  bool area_stairs = false;
  int area_brush = 0, area_multi = 1;
  // point
  int point_style = 0;
  // pie
  bool pie_circled = false;
  int pie_explode = 0, pie_order = 0, pie_style = 0;
  std::string pie_value = "0", pie_label = "Other";
  // fast line
  std::string fast_width = "1";
  // enabled states that follow the check boxes
  bool line_point_controls_enabled = false, pie_group_enabled = false;
};

class TChartTypeForm : public vcl::TForm {
  VCL_CLASS(TChartTypeForm, vcl::TForm)
 public:
  TChartTypeForm(vcl::TComponent* owner, TMainForm* main);
  ~TChartTypeForm() override;

  // The eleven type buttons in image-index order, and their captions, series classes and pages.
  static constexpr int kTypes = 11;
  static const char* const kButtonNames[kTypes];
  static const char* const kCaptions[kTypes];
  static const char* const kClassNames[kTypes];
  tool_bar_t* ToolBar;
  tool_button_t* TypeButtons[kTypes];
  vcl::TPanel* PageControl;
  vcl::TPanel* Pages[kTypes];  // tabLine ... tabBubble
  vcl::TPanel *BottomPanel, *ClientPanel;
  tool_button_t* cbDetails;  // "Advanced"
  vcl::TButton *btOK, *btCancel;
  chart_type_options_t Options;

  // The pressed type button (-1 when none).
  int PressedType() const;
  void PressType(int index);
  void Activate();
  void ShowTypeOptions();
  void ApplySeriesType();
  // The page shown (-1 when none).
  int ShownPage() const { return shown_page_; }
  void btOKClick(vcl::TObject*) { ApplySeriesType(); }
  void btCancelClick(vcl::TObject*) { Close(); }

 protected:
  void DoClose(vcl::TCloseAction& action) override;

 private:
  void type_click(vcl::TObject* sender);
  void details_click(vcl::TObject* sender);
  void load_page(int type, vcl::TChartSeries* series);
  void describe_page(int type);
  bool chart_checked() const;

  TMainForm* main_;
  int shown_page_ = -1;
};

void ShowChartTypeForm(TMainForm* main);
void CloseChartTypeForm(TChartTypeForm* form);
// The chart-type window shown for this main form (nil when none).
TChartTypeForm* ChartTypeFormOf(const TMainForm* main);

}  // namespace demo
