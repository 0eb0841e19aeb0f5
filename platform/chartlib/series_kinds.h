/*
 * Declares the drawable chart series on top of TChartSeries. Adding points fills value lists,
 * CalcMinMax reports through four reference parameters the data range a series needs, and Paint
 * draws it with a TChartPainter. Line, area, point, bubble, Gantt and arrow series share the
 * pointer and line pen of TCustomSeries, while fast lines, bars, pies and shapes derive their own
 * way from TChartSeries. Bubble, Gantt and arrow series keep extra value lists beside the
 * inherited X and Y, and an entry in them belongs to the point with the same index.
 */
#pragma once
// The eleven series kinds. Registered with the class library (RegisterSeriesClasses) in this order: TLineSeries,
// TAreaSeries, TPointSeries, TBarSeries, THorizBarSeries, TPieSeries, TBubbleSeries, TGanttSeries, TChartShape,
// TArrowSeries, TFastLineSeries.
#include "chartlib/series.h"

namespace vcl {

enum TMultiBar { mbNone, mbSide, mbStacked, mbStacked100 };
// The strings stand in the same order as the enumerators, so a value added, removed or moved in
// the enum needs the same change here.
VCL_ENUM(TMultiBar, "mbNone", "mbSide", "mbStacked", "mbStacked100")
enum TMultiArea { maNone, maStacked, maStacked100 };
VCL_ENUM(TMultiArea, "maNone", "maStacked", "maStacked100")
enum TBarStyle { bsRectangle, bsPyramid, bsInvPyramid, bsCilinder, bsEllipse, bsArrow, bsRectGradient };
VCL_ENUM(TBarStyle, "bsRectangle", "bsPyramid", "bsInvPyramid", "bsCilinder", "bsEllipse", "bsArrow", "bsRectGradient")
enum TPieOtherStyle { poNone, poBelowPercent, poBelowValue };
VCL_ENUM(TPieOtherStyle, "poNone", "poBelowPercent", "poBelowValue")
enum TChartShapeStyle {
  chasRectangle,
  chasCircle,
  chasVertLine,
  chasHorizLine,
  chasTriangle,
  chasInvertTriangle,
  chasLine,
  chasDiamond
};
VCL_ENUM(TChartShapeStyle, "chasRectangle", "chasCircle", "chasVertLine", "chasHorizLine", "chasTriangle",
         "chasInvertTriangle", "chasLine", "chasDiamond")

// Lines, areas and points: a polyline through the points, pointers at them.
class TCustomSeries : public TChartSeries {
  VCL_CLASS(TCustomSeries, TChartSeries)
 public:
  explicit TCustomSeries(TComponent* owner);
  TSeriesPointer* Pointer() const { return pointer_.get(); }
  TChartPen* LinePen() const { return line_pen_.get(); }
  bool Stairs = false;
  TBrushStyle LineBrush = bsSolid;
  bool Dark3D = true;
  void Paint(TChartPainter& painter) override;
  // Static, so a subclass version hides this one instead of overriding it. TLineSeries declares
  // none, and TLineSeries::Published therefore resolves to this function.
  static void Published(TPropList& p);

 protected:
  // These two hooks separate the kinds: a line series keeps both defaults, an area series turns
  // the area on and still answers true here, and a point series answers false to both.
  virtual bool DrawsLine() const { return true; }
  virtual bool DrawsArea() const { return false; }

 private:
  // Owned by the series and private even to subclasses, which go through Pointer() and LinePen().
  // The raw pointers those return must not be deleted or kept after the series is gone.
  std::unique_ptr<TSeriesPointer> pointer_;
  std::unique_ptr<TChartPen> line_pen_;
};

class TLineSeries : public TCustomSeries {
  VCL_CLASS(TLineSeries, TCustomSeries)
 public:
  explicit TLineSeries(TComponent* owner) : TCustomSeries(owner) {}
};

class TAreaSeries : public TCustomSeries {
  VCL_CLASS(TAreaSeries, TCustomSeries)
 public:
  explicit TAreaSeries(TComponent* owner) : TCustomSeries(owner) {}
  TMultiArea MultiArea = maNone;
  TBrushStyle AreaBrush = bsSolid;
  bool CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const override;
  static void Published(TPropList& p);

 protected:
  bool DrawsArea() const override { return true; }
};

class TPointSeries : public TCustomSeries {
  VCL_CLASS(TPointSeries, TCustomSeries)
 public:
  explicit TPointSeries(TComponent* owner);

 protected:
  bool DrawsLine() const override { return false; }
};

// Derives from TChartSeries directly and so has no pointer, Stairs or area hook; that is why it
// owns a line pen of its own.
class TFastLineSeries : public TChartSeries {
  VCL_CLASS(TFastLineSeries, TChartSeries)
 public:
  explicit TFastLineSeries(TComponent* owner);
  TChartPen* LinePen() const { return line_pen_.get(); }
  void Paint(TChartPainter& painter) override;
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TChartPen> line_pen_;
};

// Bars: vertical (TBarSeries) or horizontal (THorizBarSeries), side by side, overlapping, stacked or 100 %.
class TCustomBarSeries : public TChartSeries {
  VCL_CLASS(TCustomBarSeries, TChartSeries)
 public:
  explicit TCustomBarSeries(TComponent* owner);
  TBarStyle BarStyle = bsRectangle;
  TMultiBar MultiBar = mbSide;
  int BarWidthPercent = 70;
  int OffsetPercent = 0;
  bool SideMargins = true;
  bool UseYOrigin = true;
  double YOrigin = 0;
  bool Dark3D = true;
  TBrush* BarBrush() const { return bar_brush_.get(); }
  TChartPen* BarPen() const { return bar_pen_.get(); }
  bool CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const override;
  void Paint(TChartPainter& painter) override;
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TBrush> bar_brush_;
  std::unique_ptr<TChartPen> bar_pen_;
};

class TBarSeries : public TCustomBarSeries {
  VCL_CLASS(TBarSeries, TCustomBarSeries)
 public:
  explicit TBarSeries(TComponent* owner) : TCustomBarSeries(owner) {}
};

class THorizBarSeries : public TCustomBarSeries {
  VCL_CLASS(THorizBarSeries, TCustomBarSeries)
 public:
  explicit THorizBarSeries(TComponent* owner);
  // Horizontal bars carry their length in X and their place in Y, the reverse of TBarSeries. This
  // override and YMandatory describe the same swap and have to change together.
  TChartValueList* MandatoryValueList() const override { return XValues(); }
  bool YMandatory() const override { return false; }
};

class TPieOtherSlice : public TChartPersistent {
  VCL_CLASS(TPieOtherSlice, TChartPersistent)
 public:
  TPieOtherSlice() = default;
  // Starts at poNone, so a new pie has no grouping until a style is set along with its threshold
  // in Value.
  TPieOtherStyle Style = poNone;
  std::string Text = "Other";
  double Value = 0;
  TColor Color = clTeeColor;
  static void Published(TPropList& p);
};

class TPieSeries : public TChartSeries {
  VCL_CLASS(TPieSeries, TChartSeries)
 public:
  explicit TPieSeries(TComponent* owner);
  // Another name for the inherited Y list, not a copy: a change made through either accessor shows
  // in both.
  TChartValueList* PieValues() const { return YValues(); }
  TPieOtherSlice* OtherSlice() const { return other_.get(); }
  bool Circled = false;
  int ExplodeBiggest = 0;  // percent of the radius the biggest slice moves out
  int RotationAngle = 0;
  bool Dark3D = true;
  bool UsesAxes() const override { return false; }
  bool LegendPerPoint() const override { return true; }
  void Paint(TChartPainter& painter) override;
  static void Published(TPropList& p);

  // The slices as painted: point index (-1 for the "Other" slice), value, colour and text, in painting order.
  struct Slice {
    // Test for -1 before using this to look up a point, since the "Other" slice has no single
    // point behind it.
    int Index;
    double Value;
    TColor Color;
    std::string Label;
  };
  // Returned by value, so the caller holds a snapshot that does not follow later changes to the
  // points or to OtherSlice().
  std::vector<Slice> Slices() const;

 private:
  std::unique_ptr<TPieOtherSlice> other_;
};

class TBubbleSeries : public TCustomSeries {
  VCL_CLASS(TBubbleSeries, TCustomSeries)
 public:
  explicit TBubbleSeries(TComponent* owner);
  TChartValueList* RadiusValues() const { return radius_; }
  int AddBubble(double x, double y, double radius, const std::string& label = "", TColor color = clTeeColor);
  bool CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const override;
  void Paint(TChartPainter& painter) override;

 private:
  // A plain pointer, unlike the unique_ptr members elsewhere: destroying it frees nothing. It has
  // no initializer either, so the constructor must set it before RadiusValues() is used.
  TChartValueList* radius_;
};

class TGanttSeries : public TCustomSeries {
  VCL_CLASS(TGanttSeries, TCustomSeries)
 public:
  explicit TGanttSeries(TComponent* owner);
  TChartValueList* StartValues() const { return XValues(); }
  TChartValueList* EndValues() const { return end_; }
  // AddGantt(3, 7, 1) describes a bar from 3 to 7 at height 1: the start belongs in the X list,
  // which StartValues() returns, and the end in end_.
  int AddGantt(double start, double end, double y, const std::string& label = "", TColor color = clTeeColor);
  // The X range has to take in the ends as well as the starts; for a bar from 3 to 7, the starts
  // alone would stop at 3.
  bool CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const override;
  void Paint(TChartPainter& painter) override;

 protected:
  void FillExtra(int index, double x, double y) override;

 private:
  TChartValueList* end_;
};

class TArrowSeries : public TCustomSeries {
  VCL_CLASS(TArrowSeries, TCustomSeries)
 public:
  explicit TArrowSeries(TComponent* owner);
  TChartValueList* EndXValues() const { return end_x_; }
  TChartValueList* EndYValues() const { return end_y_; }
  int ArrowWidth = 8;
  int ArrowHeight = 8;
  // Only the head has lists of its own. For AddArrow(0, 0, 10, 5) the tail is the ordinary X and Y
  // of the point, and 10 and 5 belong in EndXValues() and EndYValues().
  int AddArrow(double x0, double y0, double x1, double y1, const std::string& label = "", TColor color = clTeeColor);
  bool CalcMinMax(double& xmin, double& xmax, double& ymin, double& ymax) const override;
  void Paint(TChartPainter& painter) override;
  static void Published(TPropList& p);

 protected:
  void FillExtra(int index, double x, double y) override;

 private:
  TChartValueList* end_x_;
  TChartValueList* end_y_;
};

class TChartShape : public TChartSeries {
  VCL_CLASS(TChartShape, TChartSeries)
 public:
  explicit TChartShape(TComponent* owner);
  TChartShapeStyle Style = chasRectangle;
  TBrush* Brush() const { return brush_.get(); }
  TChartPen* Pen() const { return pen_.get(); }
  // The two corners: points 0 and 1, made when missing.
  double GetCorner(int which) const;
  // Sets one number, so which selects a single coordinate and not a whole corner: two corners with
  // an X and a Y each give four to choose from.
  void SetCorner(int which, double v);
  void Paint(TChartPainter& painter) override;
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TChartPen> pen_;
};

// Registers the eleven classes with the class library, once.
void RegisterSeriesClasses();

}  // namespace vcl
