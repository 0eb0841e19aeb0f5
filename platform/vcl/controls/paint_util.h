// Drawing helpers of the standard look (the classic scheme): 3D edges, arrows, scroll bars.
#pragma once

#include <string>

#include "vcl/controls/geometry.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/graphics.h"

namespace vcl {

// One-pixel lines along the top and left edges in one colour and the bottom and right in another; the rectangle
// shrinks by one pixel on each side.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top_left, TColor bottom_right);
// A raised button edge (two pixels) and a sunken client edge (two pixels).
void DrawRaisedEdge(TCanvas* canvas, TRect& rect);
void DrawSunkenEdge(TCanvas* canvas, TRect& rect);
enum class ArrowDir { Left, Up, Right, Down };
// A filled triangle centred in the box.
void DrawArrow(TCanvas* canvas, const TRect& box, ArrowDir dir, TColor color);
// A scroll bar in `rect`: arrow buttons at both ends, the track, and the thumb for (min, max, page, pos).
void DrawScrollBar(TCanvas* canvas, const TRect& rect, bool vertical, int min, int max, int page, int pos,
                   bool enabled);
// Where the thumb is along a bar of `length` pixels: offset from the bar's start and its length (0 when none).
void ScrollThumb(int length, int arrow, int min, int max, int page, int pos, int& start, int& thumb);

// A canvas on a paint DC for the length of one paint, with the control's font.
class PaintCanvas {
 public:
  PaintCanvas(HDC dc, TFont* font) {
    canvas_.SetHandle(dc);
    canvas_.Font()->Assign(font);
  }
  ~PaintCanvas() { canvas_.SetHandle(nullptr); }
  PaintCanvas(const PaintCanvas&) = delete;
  PaintCanvas& operator=(const PaintCanvas&) = delete;
  TCanvas* operator->() { return &canvas_; }
  TCanvas* get() { return &canvas_; }

 private:
  TCanvas canvas_;
};

// Text in the canvas font, transparent; disabled text is embossed grey.
void DrawCaptionText(TCanvas* c, const std::string& text, TRect r, UINT flags, bool enabled);
// The dotted focus rectangle.
void DrawFocusFrame(TCanvas* c, TRect r);

}  // namespace vcl
