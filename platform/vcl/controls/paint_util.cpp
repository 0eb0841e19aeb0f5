/*
 * Draws the edges, arrows, scroll bars, captions and focus frames that controls share, straight
 * onto a canvas the caller supplies. The edge helpers take their rectangle by reference and shrink
 * it, so calls can be chained to draw ring inside ring and leave the inner area to the caller. The
 * scroll bar is built from the other helpers, with the thumb's place worked out by a separate
 * function that does no drawing. Pen, brush and font settings are changed on the caller's canvas
 * and only partly put back.
 */
#include "vcl/controls/paint_util.h"

#include <algorithm>
#include <cstdint>

#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"

namespace vcl {

void Frame3D(TCanvas* canvas, TRect& r, TColor top_left, TColor bottom_right) {
  if (r.IsEmpty()) return;
  TPen* pen = canvas->Pen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  pen->SetColor(top_left);
  // LineTo leaves out its end point, so the ends lie one pixel beyond the edge. For a 10 x 10
  // rectangle at (0, 0) the second colour takes the bottom-left pixel (0, 9), and the first keeps
  // the top-right one (9, 0).
  canvas->MoveTo(r.left, r.bottom - 1);
  canvas->LineTo(r.left, r.top);
  canvas->LineTo(r.right, r.top);
  pen->SetColor(bottom_right);
  canvas->MoveTo(r.right - 1, r.top + 1);
  canvas->LineTo(r.right - 1, r.bottom - 1);
  canvas->LineTo(r.left - 1, r.bottom - 1);
  r = Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
}

void DrawRaisedEdge(TCanvas* canvas, TRect& r) {
  Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow);
  Frame3D(canvas, r, cl3DLight, clBtnShadow);
}

void DrawSunkenEdge(TCanvas* canvas, TRect& r) {
  Frame3D(canvas, r, clBtnShadow, clBtnHighlight);
  Frame3D(canvas, r, cl3DDkShadow, cl3DLight);
}

void DrawArrow(TCanvas* canvas, const TRect& box, ArrowDir dir, TColor color) {
  int cx = box.left + box.Width() / 2, cy = box.top + box.Height() / 2;
  // Half the triangle's base, at least 2. A 16 x 16 box gives s = 4, and Down becomes (4, 6), (12,
  // 6), (8, 11).
  int s = std::max(std::min(box.Width(), box.Height()) / 4, 2);
  std::vector<TPoint> pts;
  switch (dir) {
    case ArrowDir::Up: pts = {Point(cx - s, cy + s / 2), Point(cx + s, cy + s / 2), Point(cx, cy - s / 2 - 1)}; break;
    case ArrowDir::Down: pts = {Point(cx - s, cy - s / 2), Point(cx + s, cy - s / 2), Point(cx, cy + s / 2 + 1)}; break;
    case ArrowDir::Left: pts = {Point(cx + s / 2, cy - s), Point(cx + s / 2, cy + s), Point(cx - s / 2 - 1, cy)}; break;
    case ArrowDir::Right:
      pts = {Point(cx - s / 2, cy - s), Point(cx - s / 2, cy + s), Point(cx + s / 2 + 1, cy)};
      break;
  }
  canvas->Pen()->SetColor(color);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->Polygon(pts);
}

// For length 200, arrow 16, range 0 to 99, page 10 and pos 45: the track is 168, the thumb 16 and
// the movable span 90, so the offset is 152 * 45 / 90 = 76 and start is 92.
void ScrollThumb(int length, int arrow, int min, int max, int page, int pos, int& start, int& thumb) {
  if (length < 2 * arrow) arrow = length / 2;
  int track = std::max(length - 2 * arrow, 0);
  int range = max - min + 1;
  // An empty range or a track shorter than the smallest thumb gives no thumb at all.
  if (range <= 0 || track < 8) {
    start = arrow;
    thumb = 0;
    return;
  }
  // The 64-bit product keeps a large page or range from overflowing. Without a page size the thumb
  // is as long as an arrow button.
  thumb = page > 0 ? std::max(static_cast<int>(static_cast<int64_t>(track) * page / range), 8) : arrow;
  thumb = std::min(thumb, track);
  // The last useful position is max - page + 1; anything beyond it is held at the track's end by
  // the final min.
  int movable = std::max(range - std::max(page, 1), 0);
  int offset = movable > 0
                   ? static_cast<int>(static_cast<int64_t>(track - thumb) * (std::clamp(pos, min, max) - min) / movable)
                   : 0;
  start = arrow + std::min(offset, track - thumb);
}

void DrawScrollBar(TCanvas* canvas, const TRect& rect, bool vertical, int min, int max, int page, int pos,
                   bool enabled) {
  int length = vertical ? rect.Height() : rect.Width();
  int arrow = std::min(GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB), length / 2);
  // The track: the classic scheme's light grey between button face and white.
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(static_cast<TColor>(0xE0E0E0));
  canvas->FillRect(rect);
  auto button = [&](TRect b, ArrowDir dir) {
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(b);
    TRect e = b;
    DrawRaisedEdge(canvas, e);
    DrawArrow(canvas, b, dir, enabled ? clBtnText : clGrayText);
  };
  if (vertical) {
    button(Rect(rect.left, rect.top, rect.right, rect.top + arrow), ArrowDir::Up);
    button(Rect(rect.left, rect.bottom - arrow, rect.right, rect.bottom), ArrowDir::Down);
  } else {
    button(Rect(rect.left, rect.top, rect.left + arrow, rect.bottom), ArrowDir::Left);
    button(Rect(rect.right - arrow, rect.top, rect.right, rect.bottom), ArrowDir::Right);
  }
  int start, thumb;
  ScrollThumb(length, arrow, min, max, page, pos, start, thumb);
  // A disabled bar, or one with nothing to scroll, shows only its track and arrows.
  if (!enabled || thumb <= 0 || max <= min) return;
  TRect t = vertical ? Rect(rect.left, rect.top + start, rect.right, rect.top + start + thumb)
                     : Rect(rect.left + start, rect.top, rect.left + start + thumb, rect.bottom);
  canvas->Brush()->SetColor(clBtnFace);
  canvas->FillRect(t);
  DrawRaisedEdge(canvas, t);
}

void DrawCaptionText(TCanvas* c, const std::string& text, TRect r, UINT flags, bool enabled) {
  c->Brush()->SetStyle(bsClear);
  if (!enabled) {
    c->Font()->SetColor(clBtnHighlight);
    // The light copy goes down first, one pixel right and below, so that the grey text drawn over
    // it looks engraved.
    TRect shadow = OffsetRect(r, 1, 1);
    ::DrawText(c->Handle(), text.c_str(), -1, &shadow, flags);
    c->Font()->SetColor(clGrayText);
  }
  ::DrawText(c->Handle(), text.c_str(), -1, &r, flags);
  c->Brush()->SetStyle(bsSolid);
}

void DrawFocusFrame(TCanvas* c, TRect r) {
  // A clear brush keeps Rectangle from filling over what the frame surrounds.
  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetStyle(psDot);
  c->Pen()->SetColor(clBtnText);
  c->Rectangle(r);
  c->Pen()->SetStyle(psSolid);
  c->Brush()->SetStyle(bsSolid);
}

}  // namespace vcl
