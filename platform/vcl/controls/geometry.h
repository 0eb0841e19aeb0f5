// Rectangle helpers of the controls layer over the drawing layer's geometry types.
#pragma once

#include <algorithm>

#include "vcl/graphics/color.h"
#include "vcl/graphics/types.h"

namespace vcl {

inline TRect OffsetRect(TRect r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// The common part; an empty result is (0, 0, 0, 0).
inline TRect IntersectRect(TRect a, TRect b) {
  TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? TRect{} : r;
}
inline TRect UnionRect(TRect a, TRect b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace vcl
