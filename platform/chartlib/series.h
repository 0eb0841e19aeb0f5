#pragma once
// Chart series: a component holding its points in columns (one value list per coordinate, plus labels, colours
// and null flags) and painting them on a chart.
//  - AddXY appends (or, when a value list is ordered, inserts) one point in every column; AddX/AddY put the value
//    in X or Y and the point's index in the other; AddNull keeps the label and paints nothing.
//  - A point's colour clTeeColor means the series colour, or GetDefaultColor(index) with ColorEachPoint.
//  - ParentChart moves the series between charts; a freed series leaves its chart; a freed chart leaves its
//    series chartless. Every change asks the chart for one repaint.
//  - Assign copies published properties (same names, same kinds) and the points.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chartlib/chart_base.h"
#include "vcl/classes/component.h"

namespace vcl {

class TCustomChart;
class TChartSeries;
struct TChartPainter;

enum TChartListOrder { loNone, loAscending, loDescending };
VCL_ENUM(TChartListOrder, "loNone", "loAscending", "loDescending")
enum TSeriesMarksStyle {
  smsValue,
  smsPercent,
  smsLabel,
  smsLabelPercent,
  smsLabelValue,
  smsLegend,
  smsPercentTotal,
  smsLabelPercentTotal,
  smsXValue
};
VCL_ENUM(TSeriesMarksStyle, "smsValue", "smsPercent", "smsLabel", "smsLabelPercent", "smsLabelValue", "smsLegend",
         "smsPercentTotal", "smsLabelPercentTotal", "smsXValue")
enum TSeriesPointerStyle { psRectangle, psCircle, psTriangle, psDownTriangle, psCross, psDiagCross, psStar };
VCL_ENUM(TSeriesPointerStyle, "psRectangle", "psCircle", "psTriangle", "psDownTriangle", "psCross", "psDiagCross",
         "psStar")

// The axes a series is charted against.
enum TVertAxis { aLeftAxis, aRightAxis, aBothVertAxis };
VCL_ENUM(TVertAxis, "aLeftAxis", "aRightAxis", "aBothVertAxis")
enum THorizAxis { aTopAxis, aBottomAxis, aBothHorizAxis };
VCL_ENUM(THorizAxis, "aTopAxis", "aBottomAxis", "aBothHorizAxis")

// The palette of series and point colours: 16 entries, repeating.
TColor GetDefaultColor(int index);

// One column of a series: a coordinate of every point.
class TChartValueList : public TChartPersistent {
  VCL_CLASS(TChartValueList, TChartPersistent)
 public:
  TChartValueList(TChartSeries* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  std::vector<double> Value;
  int Count() const { return static_cast<int>(Value.size()); }
  double operator[](int i) const { return Value[static_cast<size_t>(i)]; }
  double Total() const;
  double MinValue() const;
  double MaxValue() const;
  const std::string& Name() const { return name_; }
  TChartListOrder Order() const { return order_; }
  // Re-sorts the series' points when the order changes.
  void SetOrder(TChartListOrder order);
  TChartSeries* Owner() const { return owner_; }
  static void Published(TPropList& p);

  bool DateTime = false;
  double Multiplier = 1;

 private:
  TChartSeries* owner_;
  std::string name_;
  TChartListOrder order_ = loNone;
};

class TSeriesMarks : public TChartPersistent {
  VCL_CLASS(TSeriesMarks, TChartPersistent)
 public:
  TSeriesMarks();
  bool Visible = false;
  TSeriesMarksStyle Style = smsLabel;
  TColor BackColor = 0x80FFFF;  // pale yellow
  int ArrowLength = 8;
  bool Clip = false;
  TFont* Font() const { return font_.get(); }
  TChartPen* Frame() const { return frame_.get(); }
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TChartPen> frame_;
};

class TSeriesPointer : public TChartPersistent {
  VCL_CLASS(TSeriesPointer, TChartPersistent)
 public:
  TSeriesPointer();
  bool Visible = false;
  TSeriesPointerStyle Style = psRectangle;
  int HorizSize = 4;
  int VertSize = 4;
  bool Draw3D = true;
  bool InflateMargins = true;
  TBrush* Brush() const { return brush_.get(); }
  TChartPen* Pen() const { return pen_.get(); }
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TChartPen> pen_;
};

class TChartSeries : public TComponent {
  VCL_CLASS(TChartSeries, TComponent)
 public:
  explicit TChartSeries(TComponent* owner);
  ~TChartSeries() override;

  TCustomChart* ParentChart() const { return chart_; }
  void SetParentChart(TCustomChart* chart);
  // A stored series is a child of its chart: the form stream writes it inside the chart's object and hands the
  // chart back on reading.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* value) override;
  // Read inside a chart's object of a form description: the series joins that chart.
  void ReadState(TReader* reader) override;
  bool Active() const { return active_; }
  void SetActive(bool v);
  bool ColorEachPoint() const { return color_each_point_; }
  void SetColorEachPoint(bool v);
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& v);
  TColor SeriesColor() const { return color_; }
  void SetSeriesColor(TColor v);
  bool ShowInLegend() const { return show_in_legend_; }
  void SetShowInLegend(bool v);
  const std::string& ValueFormat() const { return value_format_; }
  void SetValueFormat(const std::string& v);
  const std::string& PercentFormat() const { return percent_format_; }
  void SetPercentFormat(const std::string& v);
  TSeriesMarks* Marks() const { return marks_.get(); }
  TVertAxis VertAxis() const { return vert_axis_; }
  void SetVertAxis(TVertAxis v);
  THorizAxis HorizAxis() const { return horiz_axis_; }
  void SetHorizAxis(THorizAxis v);

  // Points.
  int Count() const { return static_cast<int>(labels_.size()); }
  TChartValueList* XValues() const { return x_; }
  TChartValueList* YValues() const { return y_; }
  // The list holding the charted value (Y, or X for horizontal kinds) and the one holding the position.
  virtual TChartValueList* MandatoryValueList() const { return y_; }
  TChartValueList* NotMandatoryValueList() const { return MandatoryValueList() == y_ ? x_ : y_; }
  virtual bool YMandatory() const { return true; }
  const std::string& Labels(int i) const { return labels_[static_cast<size_t>(i)]; }
  bool IsNull(int i) const { return nulls_[static_cast<size_t>(i)] != 0; }
  TColor ValueColor(int i) const;  // the colour a point is painted in
  double Value(int i) const { return (*MandatoryValueList())[i]; }

  int AddXY(double x, double y, const std::string& label = "", TColor color = clTeeColor);
  int AddX(double x, const std::string& label = "", TColor color = clTeeColor);
  int AddY(double y, const std::string& label = "", TColor color = clTeeColor);
  int Add(double value, const std::string& label = "", TColor color = clTeeColor);  // AddY, or AddX when horizontal
  int AddNull(const std::string& label = "");
  void Delete(int index);
  void Clear();
  void AssignValues(TChartSeries* source);

  // The text of a point's mark in the marks' style.
  std::string MarkText(int i) const;
  std::string FormatValue(double v) const;

  void Assign(TPersistent* source) override;
  void Notification(TComponent* component, TOperation operation) override;
  static void Published(TPropList& p);

  // Painting and ranges, by the chart.
  virtual bool UsesAxes() const { return true; }
  // The extent of the points on each axis; false with nothing to show.
  virtual bool CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const;
  virtual void Paint(TChartPainter& painter) = 0;
  // Legend: one entry per point (pies and ColorEachPoint series) instead of one for the series.
  virtual bool LegendPerPoint() const { return color_each_point_; }

  void Changed();
  // Sorts the points by the first ordered list; called when an order changes.
  void SortPoints();

 protected:
  // The lists beyond X and Y (radius, end values) get a value for each added point here.
  virtual void FillExtra(int index, double x, double y) { (void)index, (void)x, (void)y; }
  TChartValueList* AddList(const std::string& name);
  const std::vector<std::unique_ptr<TChartValueList>>& Lists() const { return lists_; }

 private:
  friend class TCustomChart;
  int InsertPoint(double x, double y, const std::string& label, TColor color, bool null);

  TCustomChart* chart_ = nullptr;
  bool active_ = true;
  bool color_each_point_ = false;
  std::string title_;
  TColor color_ = clTeeColor;
  bool show_in_legend_ = true;
  std::string value_format_ = "#,##0.###";
  std::string percent_format_ = "##0.## %";
  std::unique_ptr<TSeriesMarks> marks_;
  TVertAxis vert_axis_ = aLeftAxis;
  THorizAxis horiz_axis_ = aBottomAxis;
  std::vector<std::unique_ptr<TChartValueList>> lists_;  // X, Y, then the kind's own
  TChartValueList* x_ = nullptr;
  TChartValueList* y_ = nullptr;
  std::vector<std::string> labels_;
  std::vector<TColor> colors_;
  std::vector<uint8_t> nulls_;
};

using TChartSeriesClass = TClass;

// A copy of the series: same class and owner, properties and points copied, on the same chart.
TChartSeries* CloneChartSeries(TChartSeries* series);

}  // namespace vcl
