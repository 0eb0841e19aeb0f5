#pragma once
// Inside the GDI layer: the handle table and the objects behind handles. Only gdi*.cpp include this.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/gdi.h"
#include "vcl/graphics/text_backend.h"

namespace vcl::gdi {

enum class Kind : uint8_t { None, Brush, Pen, Font, Bitmap, Region, DC };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  // BS_PATTERN: the pattern's pixels (0x00RRGGBB), and whether it came from a monochrome bitmap.
  int pw = 0, ph = 0;
  bool mono = false;
  std::vector<uint32_t> pattern;
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONT lf;
  TextFont tf;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  ~Bitmap() override {
    if (surface) cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface = nullptr;  // ARGB32, opaque
  bool mono = false;                   // black and white pixels only
};

struct Region : Object {
  Region() : Object(Kind::Region) {}
  ~Region() override {
    if (rgn) cairo_region_destroy(rgn);
  }
  cairo_region_t* rgn = nullptr;
};

struct DCState {
  TPoint window_org;
  TPoint viewport_org;
  cairo_region_t* clip = nullptr;  // device coordinates; nullptr = none
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;  // memory DCs
  COLORREF text = 0x000000;
  COLORREF bk = 0xFFFFFF;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT text_align = TA_LEFT | TA_TOP;
  TPoint pos;
  TPoint brush_org;
  const void* control = nullptr;
  std::string control_name;
  // The TColor values a canvas asked for (clNone after a bare GDI call changed the object).
  int32_t req_pen = 0x1FFFFFFF;
  int32_t req_brush = 0x1FFFFFFF;
  int32_t req_text = 0x1FFFFFFF;

  DCState() = default;
  DCState(const DCState& o);
  DCState& operator=(const DCState& o);
  ~DCState();
};

struct DC : Object {
  DC() : Object(Kind::DC) {}
  ~DC() override;
  bool memory = false;
  cairo_surface_t* surface = nullptr;          // surface DCs: referenced
  cairo_surface_t* default_surface = nullptr;  // memory DCs without a bitmap: 1x1
  TPoint device_origin;
  cairo_region_t* visible = nullptr;  // device coordinates; nullptr = whole surface
  DCState st;
  std::vector<DCState> saved;
  // DrawText's and ExtTextOut's rectangle while they draw (device coordinates), on top of the clip.
  bool has_text_clip = false;
  TRect text_clip;
  // Cache of the effective clip (clip ^ visible ^ surface bounds), device coordinates.
  cairo_region_t* eff = nullptr;
  cairo_surface_t* eff_surface = nullptr;
  // A cairo context kept for text on the current surface (made again when the surface changes).
  cairo_t* cr = nullptr;
  cairo_surface_t* cr_surface = nullptr;
  void Invalidate();
};

// Handle table.
Object* Lookup(const void* handle, Kind kind);
template <class T>
T* As(const void* handle, Kind kind) {
  return static_cast<T*>(Lookup(handle, kind));
}
void* Insert(std::unique_ptr<Object> object);

// A new opaque ARGB32 surface filled with `rgb` (0x00RRGGBB).
cairo_surface_t* NewSurface(int width, int height, uint32_t rgb);

inline uint32_t ToPixel(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF FromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

}  // namespace vcl::gdi
