#pragma once
// The chart's view of its three-dimensional scene (View3DOptions).
//
// A chart lays itself out in oblique coordinates: a point at depth z (pixels behind the front plane of the plot) is
// drawn at (x + z, y - z), the chart library's orthogonal look. TChart3D takes such a point to the canvas:
//  - orthogonal: scaled by Zoom (percent) about the middle of the chart and moved by HorizOffset and VertOffset
//    pixels; at the defaults (100, 0, 0) every point stays where it is, so a chart that sets no option draws as
//    it always has;
//  - not orthogonal: the scene point (x - z, y + z, z) is turned about the middle of the plot box by Rotation
//    degrees about the vertical axis (345, the default, shows the right side as the oblique look does) and by
//    Elevation degrees about the horizontal axis (345 shows the top), seen from a distance Perspective makes short
//    (0: parallel rays; 100: the strongest), made to fit the room the oblique plot box takes (never larger), then
//    zoomed and moved as above.
// Only the plot (walls, axes, series, marks) is seen this way; titles, legend and background stay flat. A chart
// without axes (a pie) keeps its own tilted look and takes the zoom and offsets only.
#include "vcl/graphics/types.h"

namespace vcl {

class TView3DOptions;

class TChart3D {
 public:
  // `chart`: the rectangle the chart is drawn in; `plot`: the front plane of the plot (oblique coordinates);
  // `depth`: the plot's depth in pixels. Without View3D every option is left out; without `turnable` (a chart of
  // series without axes, such as a pie, which draws its own tilted look) the view stays orthogonal.
  void Setup(const TView3DOptions* options, bool view3d, const TRect& chart, const TRect& plot, int depth,
             bool turnable = true);

  // True while rectangles stay rectangles on the canvas (the orthogonal look, zoomed or moved or not).
  bool Affine() const { return affine_; }
  // The canvas point of the oblique point (x, y) at depth z.
  TPoint At(int x, int y, int z) const;
  TPoint At(TPoint p, int z) const { return At(p.x, p.y, z); }
  // The oblique point on the front plane a canvas point shows (exact while Affine, else the zoom and offsets
  // taken back only).
  TPoint Back(TPoint p) const;
  // Canvas pixels per scene pixel, of the zoom alone.
  double Scale() const { return scale_; }

 private:
  bool affine_ = true;
  double scale_ = 1;
  int cx_ = 0, cy_ = 0;              // the zoom's centre (the chart's middle)
  int dx_ = 0, dy_ = 0;              // the offsets
  double px_ = 0, py_ = 0, pz_ = 0;  // the turn's centre (the middle of the plot box)
  double cos_r_ = 1, sin_r_ = 0, cos_e_ = 1, sin_e_ = 0;
  double distance_ = 0;                     // from the viewer to the centre; 0 without perspective
  double fit_ = 1, fit_x_ = 0, fit_y_ = 0;  // turned, the plot box is brought back into the room it had
  void Turn(double x, double y, double z, double& sx, double& sy) const;
};

}  // namespace vcl
