#include "chartlib/chart_3d.h"

#include <algorithm>
#include <cmath>

#include "chartlib/chart.h"

namespace vcl {

void TChart3D::Setup(const TView3DOptions* o, bool view3d, const TRect& chart, const TRect& plot, int depth,
                     bool turnable) {
  *this = TChart3D();
  cx_ = (chart.left + chart.right) / 2;
  cy_ = (chart.top + chart.bottom) / 2;
  if (!view3d || !o) return;
  // A zoom of 0 or less would fold the chart onto a point or mirror it: the smallest sensible one stands in.
  scale_ = std::max(1, o->Zoom) / 100.0;
  dx_ = o->HorizOffset;
  dy_ = o->VertOffset;
  if (o->Orthogonal || !turnable) return;
  affine_ = false;
  px_ = (plot.left + plot.right) / 2.0;
  py_ = (plot.top + plot.bottom) / 2.0;
  pz_ = depth / 2.0;
  constexpr double kDegree = 3.14159265358979323846 / 180;
  // Rotation and elevation count down from 360: 345 turns the back 15 degrees to the right and up.
  double r = (360 - o->Rotation % 360) * kDegree, e = (360 - o->Elevation % 360) * kDegree;
  cos_r_ = std::cos(r), sin_r_ = std::sin(r), cos_e_ = std::cos(e), sin_e_ = std::sin(e);
  int perspective = std::clamp(o->Perspective, 0, 100);
  if (perspective > 0) {
    double size = std::max({plot.Width(), plot.Height(), depth, 1});
    distance_ = size * 100.0 / perspective;
  }
  // The turned box's corners, measured: it is made smaller when it would need more room than the oblique box
  // (the plot with its depth, where the axes' labels were laid out), and centred on that room.
  double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300;
  for (int corner = 0; corner < 8; ++corner) {
    double sx, sy;
    int z = corner & 4 ? depth : 0;
    Turn((corner & 1 ? plot.right : plot.left) + z, (corner & 2 ? plot.bottom : plot.top) - z, z, sx, sy);
    lo_x = std::min(lo_x, sx), hi_x = std::max(hi_x, sx), lo_y = std::min(lo_y, sy), hi_y = std::max(hi_y, sy);
  }
  const double room_w = plot.Width() + depth, room_h = plot.Height() + depth;
  fit_ = std::min({1.0, room_w / std::max(hi_x - lo_x, 1.0), room_h / std::max(hi_y - lo_y, 1.0)});
  fit_x_ = (plot.left + plot.right + depth) / 2.0 - (lo_x + hi_x) / 2.0 * fit_;
  fit_y_ = (plot.top - depth + plot.bottom) / 2.0 - (lo_y + hi_y) / 2.0 * fit_;
}

void TChart3D::Turn(double x, double y, double z, double& sx, double& sy) const {
  // The scene point behind the oblique one, turned about the plot box's middle.
  double X = x - z - px_, Y = y + z - py_, Z = z - pz_;
  double x1 = X * cos_r_ + Z * sin_r_, z1 = Z * cos_r_ - X * sin_r_;
  double y2 = Y * cos_e_ - z1 * sin_e_, z2 = z1 * cos_e_ + Y * sin_e_;
  double f = distance_ > 0 ? distance_ / std::max(distance_ + z2, distance_ / 20) : 1;
  sx = px_ + x1 * f, sy = py_ + y2 * f;
}

TPoint TChart3D::At(int x, int y, int z) const {
  double sx = x, sy = y;
  if (!affine_) {
    Turn(x, y, z, sx, sy);
    sx = sx * fit_ + fit_x_, sy = sy * fit_ + fit_y_;
  }
  if (scale_ == 1 && dx_ == 0 && dy_ == 0 && affine_) return TPoint(x, y);
  return TPoint(cx_ + static_cast<int>(std::lround((sx - cx_) * scale_)) + dx_,
                cy_ + static_cast<int>(std::lround((sy - cy_) * scale_)) + dy_);
}

TPoint TChart3D::Back(TPoint p) const {
  return TPoint(cx_ + static_cast<int>(std::lround((p.x - dx_ - cx_) / scale_)),
                cy_ + static_cast<int>(std::lround((p.y - dy_ - cy_) / scale_)));
}

}  // namespace vcl
