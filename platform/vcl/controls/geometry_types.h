// Stand-in for the drawing layer's types.h until that layer is merged: the same names and members.
#pragma once

#include <cstdint>

using LONG = int32_t;
struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
// HWND__ and HCURSOR__ are separate empty types, so the compiler rejects passing a cursor handle
// where a window handle is expected.
struct HWND__ {};
struct HCURSOR__ {};
using HWND = HWND__*;
using HCURSOR = HCURSOR__*;

namespace vcl {
using TColor = int32_t;
struct TPoint : POINT {
  constexpr TPoint() : POINT{0, 0} {}
  constexpr TPoint(LONG ax, LONG ay) : POINT{ax, ay} {}
  friend constexpr bool operator==(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }
};
struct TRect : RECT {
  constexpr TRect() : RECT{0, 0, 0, 0} {}
  constexpr TRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  constexpr LONG Width() const { return right - left; }
  constexpr LONG Height() const { return bottom - top; }
  constexpr TPoint TopLeft() const { return {left, top}; }
  // An inverted rectangle counts as empty too, not only one without width or height.
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  // The right and bottom edges are outside: Rect(0, 0, 10, 10) contains (9, 9) but not (10, 9), so
  // rectangles sharing an edge never both contain a point.
  constexpr bool Contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend constexpr bool operator==(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};
inline constexpr TPoint Point(LONG x, LONG y) { return {x, y}; }
inline constexpr TRect Rect(LONG l, LONG t, LONG r, LONG b) { return {l, t, r, b}; }
// Takes a size where Rect takes far edges: Bounds(10, 20, 30, 40) is (10, 20, 40, 60).
inline constexpr TRect Bounds(LONG l, LONG t, LONG w, LONG h) { return {l, t, l + w, t + h}; }
}  // namespace vcl
