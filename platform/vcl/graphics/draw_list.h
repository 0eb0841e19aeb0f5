#pragma once
// The draw list: a record of every drawing call that reaches a surface, the tests' main instrument. Attach one
// to a surface and every DC drawing on that surface appends to it, with the colour asked for and the colour
// drawn, the text and its font, the DrawText flags, the clip and the control being painted.
// Coordinates are device coordinates of the DC (a window's client area); `Origin` is where the DC's device
// (0, 0) sat on the surface.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/graphics/color.h"
#include "vcl/graphics/types.h"

namespace vcl {

enum class DrawOp {
  FillRect,  // FillRect, FrameRect's edges are one FrameRect record
  FrameRect,
  Rectangle,  // pen frame + brush interior
  Line,       // one LineTo, or one segment of a Polyline
  Polygon,
  Ellipse,
  Text,  // TextOut, ExtTextOut, DrawText (one record per line drawn)
  PatBlt,
  BitBlt,  // BitBlt and StretchBlt
  TransparentBlt,
  Pixel,
  InvertRect,
};

const char* DrawOpName(DrawOp op);

struct DrawRecord {
  DrawOp Op = DrawOp::FillRect;
  TRect Rect;                  // bounds touched (before clipping)
  std::vector<TPoint> Points;  // lines and polygons: the vertices
  COLORREF Color = 0;          // pen, brush or text colour drawn, 0x00BBGGRR
  int32_t Requested = clNone;  // the TColor a canvas asked for (clBtnFace, ...); clNone through bare GDI calls
  uint32_t Rop = 0;            // raster operation of blocks, ROP2 of pens and brushes
  std::string Text;            // text drawn (prefix characters removed)
  std::string FontName;
  int FontHeight = 0;  // |Height|, the em
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  UINT Flags = 0;                        // DrawText format, ExtTextOut options
  int Escapement = 0;                    // text: the baseline's angle in tenths of a degree, anticlockwise
  bool Opaque = false;                   // text on an opaque background
  COLORREF Background = 0;               // that background (shapes: the pen colour)
  int32_t RequestedBackground = clNone;  // its TColor: the canvas brush's for text, the pen's for shapes
  TRect ClipBox;                         // device coordinates; empty rectangle when nothing is visible
  bool Clipped = false;                  // a clip was set at all
  TPoint Origin;                         // the DC's device origin on the surface
  const void* Control = nullptr;
  std::string ControlName;

  std::string Describe() const;  // one readable line
};

class TDrawList {
 public:
  std::vector<DrawRecord> Records;

  void Clear() { Records.clear(); }
  size_t Count() const { return Records.size(); }
  size_t Count(DrawOp op) const;
  // Every text drawn, in order.
  std::vector<std::string> Texts() const;
  // The records of one op, or of texts equal to `text`.
  std::vector<const DrawRecord*> Of(DrawOp op) const;
  std::vector<const DrawRecord*> WithText(const std::string& text) const;
  std::string Dump() const;  // one line per record, for failure messages
};

// Attaches `list` to the surface (nullptr detaches); the surface does not own it.
void AttachDrawList(cairo_surface_t* surface, TDrawList* list);
TDrawList* GetDrawList(cairo_surface_t* surface);

// Writes the surface as PNG, creating missing folders; raises EWriteError "Cannot create file %s" on failure.
void SaveSurfaceToPNG(cairo_surface_t* surface, const std::string& path);

}  // namespace vcl
