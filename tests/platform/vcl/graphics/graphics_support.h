#pragma once
// A white surface with a DC and a draw list, pixel probes, and the PNG every visual test leaves for a person.
#include <gtest/gtest.h>

#include <string>

#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/gdi.h"
#include "vcl/graphics/gdi_internal.h"

namespace graphics_test {

// ${build}/test-artifacts/graphics/<suite>/<test>.png of the running test.
inline std::string ArtifactPath() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(Q_BINARY_DIR) + "/test-artifacts/graphics/" + info->test_suite_name() + "/" + name + ".png";
}

struct Surface {
  explicit Surface(int w = 64, int h = 48, COLORREF background = 0xFFFFFF) {
    surface = vcl::gdi::NewSurface(w, h, vcl::gdi::ToPixel(background) & 0xFFFFFF);
    vcl::AttachDrawList(surface, &list);
    dc = vcl::CreateSurfaceDC(surface);
  }
  ~Surface() {
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // The colour at surface pixel (x, y) as 0x00BBGGRR.
  COLORREF At(int x, int y) const {
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    return vcl::gdi::FromPixel(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x]);
  }
  std::vector<uint8_t> Bytes() const {
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    return {data, data + static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                             cairo_image_surface_get_height(surface)};
  }
  int Width() const { return cairo_image_surface_get_width(surface); }
  int Height() const { return cairo_image_surface_get_height(surface); }
  // Counts pixels of one colour inside [l, r) x [t, b).
  int Count(COLORREF c, int l, int t, int r, int b) const {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += At(x, y) == c;
    return n;
  }
  void Save() const { vcl::SaveSurfaceToPNG(surface, ArtifactPath()); }

  cairo_surface_t* surface;
  HDC dc;
  vcl::TDrawList list;
};

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;

}  // namespace graphics_test
