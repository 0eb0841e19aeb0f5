#pragma once
// Geometry and handle types of the drawing layer, under the Windows names the callers use.
//  - RECT and TRect: right and bottom are exclusive, as everywhere in GDI. TRect is a RECT with constructors and
//    helpers, so either passes where the other is asked for.
//  - Handles are distinct pointer types that are never dereferenced: a GDI handle is a key into the handle
//    table of gdi.h (index and generation), so a stale handle is refused instead of followed. Every GDI object
//    handle converts implicitly to HGDIOBJ, as SelectObject and DeleteObject take it.
#include <algorithm>
#include <cstdint>

using LONG = int32_t;
using UINT = unsigned int;
using BYTE = uint8_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// Handle kinds. The structs exist only to make the pointer types distinct; nothing defines their contents.
struct HGDIOBJ_object {};
struct HDC_object {};
struct HBRUSH_object : HGDIOBJ_object {};
struct HPEN_object : HGDIOBJ_object {};
struct HFONT_object : HGDIOBJ_object {};
struct HBITMAP_object : HGDIOBJ_object {};
struct HRGN_object : HGDIOBJ_object {};
struct HWND_object {};
struct HCURSOR_object {};
using HGDIOBJ = HGDIOBJ_object*;
using HDC = HDC_object*;
using HBRUSH = HBRUSH_object*;
using HPEN = HPEN_object*;
using HFONT = HFONT_object*;
using HBITMAP = HBITMAP_object*;
using HRGN = HRGN_object*;
using HWND = HWND_object*;  // windows belong to the controls layer; the type is shared here
using HCURSOR = HCURSOR_object*;

namespace vcl {

struct TPoint : POINT {
  constexpr TPoint() : POINT{0, 0} {}
  constexpr TPoint(LONG ax, LONG ay) : POINT{ax, ay} {}
  constexpr TPoint(const POINT& p) : POINT(p) {}
  friend constexpr bool operator==(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }
};

struct TSize : SIZE {
  constexpr TSize() : SIZE{0, 0} {}
  constexpr TSize(LONG w, LONG h) : SIZE{w, h} {}
  friend constexpr bool operator==(const TSize& a, const TSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

struct TRect : RECT {
  constexpr TRect() : RECT{0, 0, 0, 0} {}
  constexpr TRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  constexpr TRect(const RECT& r) : RECT(r) {}
  constexpr TRect(TPoint top_left, TPoint bottom_right)
      : RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y} {}

  constexpr LONG Width() const { return right - left; }
  constexpr LONG Height() const { return bottom - top; }
  constexpr TPoint TopLeft() const { return {left, top}; }
  constexpr TPoint BottomRight() const { return {right, bottom}; }
  // Empty when it holds no pixel (right <= left or bottom <= top).
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // True when the two share a pixel.
  constexpr bool IntersectsWith(const TRect& r) const {
    return left < r.right && r.left < right && top < r.bottom && r.top < bottom;
  }
  friend constexpr bool operator==(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

inline constexpr TPoint Point(LONG x, LONG y) {
  return {x, y};
}
inline constexpr TRect Rect(LONG l, LONG t, LONG r, LONG b) {
  return {l, t, r, b};
}
inline constexpr TRect Bounds(LONG l, LONG t, LONG w, LONG h) {
  return {l, t, l + w, t + h};
}

}  // namespace vcl

// The Windows rectangle helpers. Each treats an empty rectangle as holding no pixel.
inline bool IsRectEmpty(const RECT* r) {
  return r->right <= r->left || r->bottom <= r->top;
}
inline bool PtInRect(const RECT* r, POINT p) {
  return p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
inline bool SetRect(RECT* r, int l, int t, int rr, int b) {
  *r = RECT{l, t, rr, b};
  return true;
}
inline bool SetRectEmpty(RECT* r) {
  return SetRect(r, 0, 0, 0, 0);
}
inline bool OffsetRect(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return true;
}
inline bool InflateRect(RECT* r, int dx, int dy) {
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return true;
}
// Sets *dst to the common part; an empty result is (0, 0, 0, 0) and answers false.
inline bool IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return false;
  }
  *dst = r;
  return true;
}
// The smallest rectangle holding both; an empty one does not count.
inline bool UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (IsRectEmpty(a))
    *dst = *b;
  else if (IsRectEmpty(b))
    *dst = *a;
  else
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return !IsRectEmpty(dst);
}
inline bool EqualRect(const RECT* a, const RECT* b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
