/*
 * Draws the tool button pictures with a few canvas helpers and adds them to the image lists.
 * FillToolImages asks picture for each index; picture lays down the transparent background, adds
 * the lit tile for the hot set, and lets draw put the symbol on top. The helpers share one canvas
 * and leave their colours behind, so each sets the colours it needs, but they count on a solid
 * brush and a pen width of 1, which code that changes either must restore.
 */
#include "demo/tool_images.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace demo {
namespace {

using vcl::TCanvas;
using vcl::TColor;
using vcl::TPoint;

// The transparent colour of every picture.
constexpr TColor kKey = TColor(0x00FF00FF);
// TColor keeps its bytes as 0x00BBGGRR, so 0x002020D0 is red D0 with a little green and blue. No
// colour used for drawing may equal kKey, or those pixels would turn transparent.
constexpr TColor kInk = TColor(0x00402020);
constexpr TColor kBlue = TColor(0x00C06020);
constexpr TColor kRed = TColor(0x002020D0);
constexpr TColor kGreen = TColor(0x00208020);
constexpr TColor kGold = TColor(0x0020A0E0);
constexpr TColor kPaper = vcl::clWhite;

// Puts the pen width back to 1 at the end; otherwise the frame of the next box would come out
// thick.
void line(TCanvas* c, int x1, int y1, int x2, int y2, TColor color, int width = 1) {
  c->Pen()->SetColor(color);
  c->Pen()->SetWidth(width);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
  c->Pen()->SetWidth(1);
}

// Rectangle leaves out the right and bottom edge, so the last pixels painted are r - 1 and b - 1.
void box(TCanvas* c, int l, int t, int r, int b, TColor fill, TColor frame = kInk) {
  c->Brush()->SetColor(fill);
  c->Pen()->SetColor(frame);
  c->Rectangle(l, t, r, b);
}

// Pen and brush get the same colour, so the shape shows no separate outline.
void poly(TCanvas* c, const std::vector<TPoint>& points, TColor color) {
  c->Brush()->SetColor(color);
  c->Pen()->SetColor(color);
  c->Polygon(points);
}

// Arrow heads pointing right, left, down and up with their tip at (x, y).
void head_right(TCanvas* c, int x, int y, TColor k) {
  poly(c, {{x, y}, {x - 4, y - 4}, {x - 4, y + 4}}, k);
}
void head_left(TCanvas* c, int x, int y, TColor k) {
  poly(c, {{x, y}, {x + 4, y - 4}, {x + 4, y + 4}}, k);
}
void head_down(TCanvas* c, int x, int y, TColor k) {
  poly(c, {{x, y}, {x - 4, y - 4}, {x + 4, y - 4}}, k);
}
void head_up(TCanvas* c, int x, int y, TColor k) {
  poly(c, {{x, y}, {x - 4, y + 4}, {x + 4, y + 4}}, k);
}

// A small table: header row and column shaded, as the pivot grid looks.
void table(TCanvas* c, int l, int t, int r, int b) {
  // The shaded header takes four pixel rows and the shaded column five pixel columns, and the
  // first rules run right beside them. For tiGrid (2, 3, 22, 21) the horizontal rules fall on y =
  // 8, 12 and 16, the vertical ones on x = 8, 13 and 18.
  box(c, l, t, r, b, kPaper);
  c->Brush()->SetColor(vcl::clSilver);
  c->FillRect(vcl::TRect(l + 1, t + 1, r - 1, t + 5));
  c->FillRect(vcl::TRect(l + 1, t + 1, l + 6, b - 1));
  for (int y = t + 5; y < b - 1; y += 4) line(c, l + 1, y, r - 1, y, vcl::clGray);
  for (int x = l + 6; x < r - 1; x += 5) line(c, x, t + 1, x, b - 1, vcl::clGray);
}

// Four touching bars, each 4 wide, stand on the base line b. With l = 3 and b = 20 they start at x
// = 3, 7, 11 and 15, with their tops at y = 12, 6, 15 and 9.
void bars(TCanvas* c, int l, int b, TColor color) {
  const int heights[] = {8, 14, 5, 11};
  for (int i = 0; i < 4; ++i) box(c, l + i * 4, b - heights[i], l + i * 4 + 4, b, color);
  line(c, l - 1, b, l + 17, b, kInk);
}

// The lens is filled, so callers draw their sign after it. The handle starts at (14, 14), on the
// rim, and is drawn last to overlap it.
void magnifier(TCanvas* c, TColor lens) {
  c->Brush()->SetColor(lens);
  c->Pen()->SetColor(kInk);
  c->Pen()->SetWidth(2);
  c->Ellipse(3, 3, 16, 16);
  c->Pen()->SetWidth(1);
  line(c, 14, 14, 20, 20, kInk, 3);
}

// A percent sign of two rings and a stroke (drawn, so that it looks the same with any fonts).
void percent(TCanvas* c) {
  // With a clear brush the rings stay hollow and the background, lit or transparent, shows
  // through. The solid style is restored for whatever is drawn next.
  c->Brush()->SetStyle(vcl::bsClear);
  c->Pen()->SetColor(kBlue);
  c->Pen()->SetWidth(2);
  c->Ellipse(4, 3, 10, 9);
  c->Ellipse(12, 11, 18, 17);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(vcl::bsSolid);
  line(c, 16, 3, 6, 17, kBlue, 2);
}

// Draws one symbol over the background already on the canvas. Within a case the order matters, as
// later shapes cover earlier ones. An index without a case leaves the background bare.
void draw(TCanvas* c, int image) {
  switch (image) {
    case tiSwap:
      line(c, 4, 8, 19, 8, kBlue, 2);
      head_right(c, 20, 8, kBlue);
      line(c, 5, 16, 20, 16, kRed, 2);
      head_left(c, 3, 16, kRed);
      break;
    case tiExpand:
    case tiCollapse:
      box(c, 5, 5, 19, 19, kPaper);
      line(c, 8, 12, 16, 12, kInk, 2);
      // Both pictures share the box and the bar; the upright stroke turns the minus into a plus.
      if (image == tiExpand) line(c, 12, 8, 12, 16, kInk, 2);
      break;
    case tiRowsPercent:
      percent(c);
      line(c, 3, 20, 21, 20, kRed, 2);
      break;
    case tiColsPercent:
      percent(c);
      line(c, 20, 3, 20, 21, kRed, 2);
      break;
    case tiZero:
      c->Brush()->SetStyle(vcl::bsClear);
      c->Pen()->SetColor(kInk);
      c->Pen()->SetWidth(2);
      c->Ellipse(7, 4, 17, 20);
      c->Pen()->SetWidth(1);
      c->Brush()->SetStyle(vcl::bsSolid);
      line(c, 4, 20, 20, 4, kRed, 2);
      break;
    case tiVerticalMA:
      for (int column : {6, 12, 18}) line(c, column, 4, column, 20, kBlue, 2);
      break;
    case tiHorizontalMA:
      for (int row : {6, 12, 18}) line(c, 4, row, 20, row, kBlue, 2);
      break;
    case tiSortRows:
      // Row strokes grow downwards: at y = 5, 9, 13 and 17 they end at x = 6, 9, 12 and 15, clear
      // of the arrow at x = 18.
      for (int i = 0; i < 4; ++i) line(c, 3, 5 + i * 4, 6 + i * 3, 5 + i * 4, kInk, 2);
      line(c, 18, 4, 18, 17, kGreen, 2);
      head_down(c, 18, 21, kGreen);
      break;
    case tiSortCols:
      // The same staircase turned on its side: strokes rise from y = 21 to 18, 15, 12 and 9, below
      // the arrow at y = 6.
      for (int i = 0; i < 4; ++i) line(c, 5 + i * 4, 21, 5 + i * 4, 18 - i * 3, kInk, 2);
      line(c, 4, 6, 17, 6, kGreen, 2);
      head_right(c, 21, 6, kGreen);
      break;
    case tiScale:
      // A small and a large weight.
      box(c, 2, 14, 8, 20, kGold);
      box(c, 11, 6, 22, 20, kBlue);
      line(c, 1, 21, 23, 21, kInk);
      break;
    case tiWithChart:
      table(c, 2, 2, 14, 13);
      // Drawn after the table, so the bars stand in front of its lower right part.
      bars(c, 6, 21, kRed);
      break;
    case tiHTML:
      box(c, 4, 2, 20, 22, kPaper);
      c->Pen()->SetColor(kBlue);
      c->Pen()->SetWidth(2);
      c->Polyline({{10, 8}, {7, 12}, {10, 16}});
      c->Polyline({{14, 8}, {17, 12}, {14, 16}});
      c->Pen()->SetWidth(1);
      break;
    case tiExcel:
      table(c, 3, 3, 21, 21);
      box(c, 3, 3, 11, 11, kGreen, kGreen);
      break;
    case tiWord:
      box(c, 4, 2, 20, 22, kPaper);
      for (int y = 6; y < 20; y += 3) line(c, 7, y, 17, y, kBlue);
      break;
    case tiLegend:
      box(c, 3, 4, 21, 20, kPaper);
      for (int i = 0; i < 3; ++i) {
        const TColor colours[] = {kRed, kGreen, kBlue};
        box(c, 6, 7 + i * 4, 9, 10 + i * 4, colours[i], colours[i]);
        line(c, 11, 8 + i * 4, 18, 8 + i * 4, kInk);
      }
      break;
    case tiMarks:
      bars(c, 4, 21, kRed);
      // The label comes after the bars and hides the top of the second one, which reaches up to y
      // = 7.
      box(c, 8, 2, 20, 9, kGold, kInk);
      break;
    case tiAxis:
      line(c, 5, 3, 5, 19, kInk, 2);
      line(c, 5, 19, 21, 19, kInk, 2);
      head_up(c, 5, 2, kInk);
      head_right(c, 22, 19, kInk);
      break;
    case tiZoomIn:
    case tiZoomOut:
    case tiZoomUndo:
      magnifier(c, kPaper);
      line(c, 6, 9, 13, 9, kInk, 2);
      if (image == tiZoomIn) line(c, 9, 6, 9, 13, kInk, 2);
      if (image == tiZoomUndo) {
        // A turning arrow in the lens.
        box(c, 6, 6, 13, 13, kPaper, kPaper);
        c->Pen()->SetColor(kRed);
        c->Polyline({{12, 12}, {12, 7}, {7, 7}});
        head_down(c, 7, 12, kRed);
      }
      break;
    case tiChartType:
      bars(c, 3, 20, kBlue);
      line(c, 3, 8, 10, 12, kRed, 2);
      line(c, 10, 12, 20, 4, kRed, 2);
      break;
    case ti3D:
      poly(c, {{4, 9}, {9, 4}, {20, 4}, {15, 9}}, vcl::clSilver);
      poly(c, {{15, 9}, {20, 4}, {20, 15}, {15, 20}}, vcl::clGray);
      // The front face is drawn last. Its right and bottom arguments are one more than the corner
      // (15, 20) of the side face, because Rectangle leaves those edges out.
      box(c, 4, 9, 16, 21, kGold);
      break;
    case tiGrid: table(c, 2, 3, 22, 21); break;
    case tiChart:
      c->Brush()->SetColor(kBlue);
      c->Pen()->SetColor(kInk);
      c->Ellipse(2, 2, 22, 22);
      // Both wedges start at the centre (12, 12) of the disc and leave the rest of it blue.
      poly(c, {{12, 12}, {12, 2}, {21, 8}}, kRed);
      poly(c, {{12, 12}, {21, 9}, {20, 17}}, kGold);
      break;
    case tiClose:
      line(c, 6, 6, 18, 18, kRed, 3);
      line(c, 18, 6, 6, 18, kRed, 3);
      break;
    case tiLabels90:
      line(c, 3, 18, 21, 18, kInk, 2);
      for (int column : {6, 12, 18}) line(c, column, 4, column, 14, kBlue, 2);
      break;
    case tiLabels0:
      line(c, 3, 10, 21, 10, kInk, 2);
      for (int left : {4, 13}) line(c, left, 16, left + 6, 16, kBlue, 2);
      break;
    case tiSwapChart:
      bars(c, 2, 13, kRed);
      line(c, 14, 19, 20, 19, kBlue, 2);
      head_left(c, 10, 19, kBlue);
      break;
    default: break;
  }
}

// Returns a new bitmap that the caller owns. The whole area is first filled with kKey, so whatever
// the symbol does not cover becomes transparent when the picture is added with that mask colour.
std::unique_ptr<vcl::TBitmap> picture(int image, bool hot) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetSize(24, 24);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(kKey);
  canvas->FillRect(vcl::TRect(0, 0, 24, 24));
  if (hot) {
    // The lit tile leaves the corner pixels transparent.
    canvas->Brush()->SetColor(TColor(0x00C0F0FF));
    // Covers pixels 1 to 22 each way, so a rim one pixel wide keeps the key colour.
    canvas->FillRect(vcl::TRect(1, 1, 23, 23));
  }
  draw(canvas, image);
  return bitmap;
}

}  // namespace

// Either list may be null and is then skipped. Pictures are added in enum order, so in a list that
// starts empty each index equals its ToolImage value; a new picture needs its enum entry before
// tiCount and a case in draw. The temporary bitmap lives until the end of the AddMasked statement.
void FillToolImages(vcl::TCustomImageList* images, vcl::TCustomImageList* hot_images) {
  for (auto [list, hot] : {std::pair{images, false}, std::pair{hot_images, true}}) {
    if (!list) continue;
    list->SetWidth(24);
    list->SetHeight(24);
    for (int i = 0; i < tiCount; ++i) list->AddMasked(picture(i, hot).get(), kKey);
  }
}

}  // namespace demo
