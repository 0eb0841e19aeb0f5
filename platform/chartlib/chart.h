#pragma once
// The chart control: a list of series, four axes with automatic ranges, a depth axis, title, foot, legend,
// walls, gradient and frame, painted by Draw(canvas, rect) on any canvas and by Paint on its own.
//  - The default look is three-dimensional: an oblique depth of Chart3DPercent of the plot's smaller side,
//    drawn for walls, bars, areas and pies; View3D false draws flat.
//  - Changes (series points, any property of a part) only invalidate: a rebuild of many points repaints once.
//  - The published properties are the chart library's 36 stored names; see TChart.
#include <memory>
#include <string>
#include <vector>

#include "chartlib/chart_3d.h"
#include "chartlib/series.h"
#include "vcl/controls/controls.h"

namespace vcl {

enum TPanningMode { pmNone, pmHorizontal, pmVertical, pmBoth };
VCL_ENUM(TPanningMode, "pmNone", "pmHorizontal", "pmVertical", "pmBoth")
enum TTeeBackImageMode { pbmStretch, pbmTile, pbmCenter };
VCL_ENUM(TTeeBackImageMode, "pbmStretch", "pbmTile", "pbmCenter")
enum TLegendAlignment { laLeft, laRight, laTop, laBottom };
VCL_ENUM(TLegendAlignment, "laLeft", "laRight", "laTop", "laBottom")
enum TLegendStyle { lsAuto, lsSeries, lsValues, lsLastValues };
VCL_ENUM(TLegendStyle, "lsAuto", "lsSeries", "lsValues", "lsLastValues")
enum TGradientDirection { gdTopBottom, gdBottomTop, gdLeftRight, gdRightLeft };
VCL_ENUM(TGradientDirection, "gdTopBottom", "gdBottomTop", "gdLeftRight", "gdRightLeft")
enum TChartTitleAlignment { ctaLeftJustify, ctaRightJustify, ctaCenter };
VCL_ENUM(TChartTitleAlignment, "taLeftJustify", "taRightJustify", "taCenter")

// Axis ranges: a span from `min` to `max` cut into ticks of 1, 2 or 5 times a power of ten, at most `max_ticks`
// intervals, widened outwards to whole ticks. Equal ends are widened around the value; no data gives 0..1.
struct TAxisRange {
  double Min = 0, Max = 1, Increment = 0.2;
  std::vector<double> Ticks;
};
TAxisRange CalcAxisRange(double min, double max, int max_ticks);

class TChartTitle : public TChartPersistent {
  VCL_CLASS(TChartTitle, TChartPersistent)
 public:
  TChartTitle();
  std::string Caption;  // lines separated by '\n'
  bool Visible = true;
  TChartTitleAlignment Alignment = ctaCenter;
  TFont* Font() const { return font_.get(); }
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TFont> font_;
};

class TChartAxisTitle : public TChartPersistent {
  VCL_CLASS(TChartAxisTitle, TChartPersistent)
 public:
  TChartAxisTitle();
  std::string Caption;
  int Angle = 0;
  TFont* Font() const { return font_.get(); }
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TFont> font_;
};

class TChartAxis : public TChartPersistent {
  VCL_CLASS(TChartAxis, TChartPersistent)
 public:
  TChartAxis();
  bool Automatic = true;
  double Minimum = 0;
  double Maximum = 0;
  double Increment = 0;
  bool Visible = true;
  bool Labels = true;
  int LabelsAngle = 0;
  bool Inverted = false;
  int TickLength = 4;
  TChartAxisTitle* Title() const { return title_.get(); }
  TFont* LabelsFont() const { return labels_font_.get(); }
  TChartPen* Grid() const { return grid_.get(); }
  TChartPen* Axis() const { return axis_.get(); }
  static void Published(TPropList& p);

  // The range of the last paint.
  TAxisRange Range;

 private:
  std::unique_ptr<TChartAxisTitle> title_;
  std::unique_ptr<TFont> labels_font_;
  std::unique_ptr<TChartPen> grid_;
  std::unique_ptr<TChartPen> axis_;
};

class TChartDepthAxis : public TChartAxis {
  VCL_CLASS(TChartDepthAxis, TChartAxis)
 public:
  TChartDepthAxis() { Visible = false; }
};

class TChartLegend : public TChartPersistent {
  VCL_CLASS(TChartLegend, TChartPersistent)
 public:
  TChartLegend();
  bool Visible = true;
  TLegendAlignment Alignment = laRight;
  TLegendStyle LegendStyle = lsAuto;
  TColor Color = clWhite;
  int ShadowSize = 3;
  TFont* Font() const { return font_.get(); }
  TChartPen* Frame() const { return frame_.get(); }
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TChartPen> frame_;
};

class TChartWall : public TChartPersistent {
  VCL_CLASS(TChartWall, TChartPersistent)
 public:
  explicit TChartWall(TColor color = clWhite);
  TColor Color;
  bool Dark3D = true;
  int Size = 0;
  bool Transparent = false;
  TChartPen* Pen() const { return pen_.get(); }
  static void Published(TPropList& p);

 private:
  std::unique_ptr<TChartPen> pen_;
};

class TChartGradient : public TChartPersistent {
  VCL_CLASS(TChartGradient, TChartPersistent)
 public:
  TChartGradient() = default;
  bool Visible = false;
  TColor StartColor = clWhite;
  TColor EndColor = clYellow;
  TGradientDirection Direction = gdTopBottom;
  static void Published(TPropList& p);
};

class TView3DOptions : public TChartPersistent {
  VCL_CLASS(TView3DOptions, TChartPersistent)
 public:
  TView3DOptions() = default;
  int Elevation = 345;
  int Rotation = 345;
  bool Orthogonal = true;
  int Perspective = 15;
  int Zoom = 100;
  int HorizOffset = 0;
  int VertOffset = 0;
  int Tilt = 0;
  static void Published(TPropList& p);
};

// The back image. Holds a bitmap (none by default) and streams it as the picture property "Data": the graphic's
// class name, then its BMP bytes.
class TChartPicture : public TChartPersistent {
  VCL_CLASS(TChartPicture, TChartPersistent)
 public:
  TChartPicture() = default;
  TBitmap* Bitmap();  // made on first use
  bool Empty() const { return !bitmap_ || bitmap_->Empty(); }
  void Assign(TPersistent* source) override;
  void DefineProperties(TFiler* filer) override;

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

class TCustomChart : public TCustomControl {
  VCL_CLASS(TCustomChart, TCustomControl)
 public:
  explicit TCustomChart(TComponent* owner);
  ~TCustomChart() override;

  int SeriesCount() const { return static_cast<int>(series_.size()); }
  // REQUIRES: 0 <= index < SeriesCount() (raises EListError otherwise).
  TChartSeries* Series(int index) const;
  void AddSeries(TChartSeries* series) { series->SetParentChart(this); }
  void RemoveSeries(TChartSeries* series);
  void RemoveAllSeries();
  void FreeAllSeries();
  int SeriesIndexOf(const TChartSeries* series) const;
  // The series the root owns are written as children of the chart, after its controls.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

  TChartAxis* LeftAxis() const { return left_.get(); }
  TChartAxis* RightAxis() const { return right_.get(); }
  TChartAxis* TopAxis() const { return top_.get(); }
  TChartAxis* BottomAxis() const { return bottom_.get(); }
  TChartDepthAxis* DepthAxis() const { return depth_.get(); }
  TChartTitle* Title() const { return title_.get(); }
  TChartTitle* Foot() const { return foot_.get(); }
  TChartLegend* Legend() const { return legend_.get(); }
  TChartWall* BackWall() const { return back_wall_.get(); }
  TChartWall* BottomWall() const { return bottom_wall_.get(); }
  TChartWall* LeftWall() const { return left_wall_.get(); }
  TChartGradient* Gradient() const { return gradient_.get(); }
  TChartPen* Frame() const { return frame_.get(); }
  TView3DOptions* View3DOptions() const { return view3d_options_.get(); }
  TChartPicture* BackImage() const { return back_image_.get(); }

  TPanningMode AllowPanning = pmBoth;
  bool AllowZoom = true;
  bool AnimatedZoom = false;
  int AnimatedZoomSteps = 8;
  bool BackImageInside = false;
  TTeeBackImageMode BackImageMode = pbmStretch;
  int MarginTop = 4, MarginBottom = 4, MarginLeft = 3, MarginRight = 3;  // percent of the chart's size
  bool PrintProportional = true;
  bool AxisVisible = true;
  TColor BackColor = clTeeColor;  // the plot's background; clTeeColor leaves the back wall's colour
  int Chart3DPercent = 15;
  bool ClipPoints = true;
  int MaxPointsPerPage = 0;
  bool Monochrome = false;
  int Page = 1;
  bool ScaleLastPage = true;
  bool View3D = true;
  bool View3DWalls = true;

  // Paints the whole chart into `rect` of the canvas.
  void Draw(TCanvas* canvas, const TRect& rect);

  // Zoom: the axes show a part of what they show unzoomed, until UndoZoom. The mouse zooms too (AllowZoom): a
  // left drag down and to the right zooms to the dragged rectangle, a drag up or to the left undoes the zoom.
  // Positions are those of the chart's last paint of itself; before one there is nothing to zoom.
  // Zooms every axis about the middle of what it shows: 110 shows 1/1.1 of the span, 90 shows more.
  void ZoomPercent(int percent);
  // Zooms to the plot under `rect` (client coordinates); a rectangle of less than 3 pixels either way is ignored.
  void ZoomRect(const TRect& rect);
  // Undoes zooming and panning: the axes show their whole ranges again.
  void UndoZoom();
  bool Zoomed() const { return zoomed_; }
  // Panning: a right drag moves what the axes show with the mouse, the horizontal axes, the vertical ones or both
  // as AllowPanning says (pmNone: no panning). The axes keep the spans they show; UndoZoom brings them back.
  TNotifyEvent OnZoom, OnUndoZoom, OnScroll;
  // A repaint request: the chart on a form is invalidated (painted once at the next paint).
  void Changed();
  int PaintCount() const { return paint_count_; }

  static void Published(TPropList& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  friend class TChartSeries;
  friend class TChartDrawing;
  // The value under a pixel on axis k (0 left, 1 right, 2 bottom, 3 top) by the last paint of the chart itself.
  double ValueAt(int k, int pixel) const;
  // Shows lo..hi on the axes; false (nothing changed) for spans too small to draw.
  bool ShowRanges(const double lo[4], const double hi[4]);
  void SetZoom(const double lo[4], const double hi[4]);
  void Pan(int x, int y);

  bool zoomed_ = false;
  double zoom_lo_[4] = {0, 0, 0, 0}, zoom_hi_[4] = {1, 1, 1, 1};  // left, right, bottom, top
  // The plot and the axis ranges of the last Draw, and of the last Paint (what the user sees).
  TRect drawn_plot_;
  TAxisRange drawn_ranges_[4];
  bool shown_ = false;
  TRect shown_plot_;
  TAxisRange shown_ranges_[4];
  bool shown_inverted_[4] = {false, false, false, false};
  TChart3D drawn_view_, shown_view_;
  bool dragging_ = false;
  TPoint drag_from_, drag_to_;
  bool panning_ = false;
  TPoint pan_from_;
  double pan_lo_[4] = {0, 0, 0, 0}, pan_hi_[4] = {1, 1, 1, 1};
  template <class T>
  std::unique_ptr<T> Part(std::unique_ptr<T> part);

  std::vector<TChartSeries*> series_;
  std::unique_ptr<TChartAxis> left_, right_, top_, bottom_;
  std::unique_ptr<TChartDepthAxis> depth_;
  std::unique_ptr<TChartTitle> title_, foot_;
  std::unique_ptr<TChartLegend> legend_;
  std::unique_ptr<TChartWall> back_wall_, bottom_wall_, left_wall_;
  std::unique_ptr<TChartGradient> gradient_;
  std::unique_ptr<TChartPen> frame_;
  std::unique_ptr<TView3DOptions> view3d_options_;
  std::unique_ptr<TChartPicture> back_image_;
  int paint_count_ = 0;
};

class TChart : public TCustomChart {
  VCL_CLASS(TChart, TCustomChart)
 public:
  explicit TChart(TComponent* owner) : TCustomChart(owner) {}
};

// What series paint with: the canvas, the plot's geometry and the axis scales of one Draw.
// Positions (CalcX, CalcY, Plot) are oblique coordinates of the row being painted; the drawing calls below take
// them to the canvas through View, at the row's depth Z() unless a depth is given.
struct TChartPainter {
  TCanvas* Canvas = nullptr;
  TCustomChart* Chart = nullptr;
  TRect Plot;       // the front plane of the plot area
  int Depth = 0;    // oblique depth in pixels (0 when flat): back plane = Plot moved by (Depth, -Depth)
  TAxisRange X, Y;  // bottom and left axis ranges
  bool XInverted = false, YInverted = false;
  TPoint Shift;   // the depth row of the series being painted, when several share the depth
  TChart3D View;  // how the scene is seen (View3DOptions)
  int Z() const { return Shift.x; }
  TAxisRange Ranges[4];  // left, right, bottom, top axes of this paint
  bool Inverted[4] = {false, false, false, false};
  // X and Y become the scales of the axes the series is charted against.
  void UseAxesOf(const TChartSeries* s);

  int CalcX(double v) const;
  int CalcY(double v) const;
  // Marks are collected while series paint and drawn last, above everything.
  struct Mark {
    TChartSeries* Series;
    TPoint At;  // the point the mark's arrow starts from
    std::string Text;
    bool Above;
    int Z = 0;  // the depth `At` is at
    // Where the box stands beside At: 0 centred on it, 1 right of it, -1 left of it (a pie's marks, off the pie).
    int Side = 0;
    // A pie too low for its marks above and below it puts them level with their rim points, beside the pie: the
    // box's near edge is at LevelX (on Side's side), its middle at At's height, and the marks of one side move
    // apart rather than cover each other.
    bool Level = false;
    int LevelX = 0;
  };
  std::vector<Mark> Marks;
  // The series of one bar kind on this chart, for side-by-side and stacked layout.
  std::vector<TChartSeries*> BarSeries(bool horizontal) const;
  // The stacked base of point `index` below series `s` (sums of earlier series of the same kind).
  double StackBase(const TChartSeries* s, int index, bool positive) const;
  double StackTotal(const TChartSeries* s, int index) const;

  // Drawing helpers with the chart's 3D look.
  // A box from the front rectangle at the row's depth `depth` pixels back: the faces the viewer sees.
  void Box3D(const TRect& front, TColor color, int depth, bool dark3d = true);
  struct Point3 {
    int x, y, z;  // oblique coordinates at depth z
  };
  // A filled polygon with a solid pen.
  void Poly(const std::vector<Point3>& points, TColor color, TColor pen = clBlack);
  // The canvas's calls with its pen and brush, through the view.
  void Rectangle(const TRect& r, int z);
  void Rectangle(const TRect& r) { Rectangle(r, Z()); }
  void FillRect(const TRect& r);
  void Ellipse(const TRect& r);
  void Polygon(const std::vector<TPoint>& points, int z);
  void Polygon(const std::vector<TPoint>& points) { Polygon(points, Z()); }
  void Polyline(const std::vector<TPoint>& points);
  void Line(TPoint from, TPoint to, int z);
  void Line(TPoint from, TPoint to) { Line(from, to, Z()); }
  TPoint At(TPoint p, int z) const { return View.At(p, z); }
  // The canvas rectangle that holds the projected rectangle at depth z.
  TRect Bounds(const TRect& r, int z) const;
};

TColor DarkerColor(TColor color, int percent);

}  // namespace vcl
