#pragma once
// The pivot grid's scrolling companions: its two scroll bars (TVXScrollBar), the up-down scrollers that shift the
// dimension buttons when they do not fit (dim_scroller_t), and the descriptor of a column being sized with the
// mouse (sizing_desc_t). The grid keeps the bars in step with its inner data grid; see quorin_grid.h.
#include <cstdint>

#include "vcl/controls/comctrls.h"
#include "vcl/controls/stdctrls.h"

namespace Quorincube {

// A column being sized: kind 0 sizes a row-heading column (a row dimension's level), kind 1 the data columns.
// index is the collection index of the sized view dimension or view fact (-1 = nothing is being sized); left is
// the column's left edge, start the edge being dragged when the drag began, delta the mouse movement since then.
struct sizing_desc_t {
  int32_t kind = 0;
  int32_t index = -1;
  int32_t left = -1;
  int32_t start = -1;
  int32_t delta = 0;
  int32_t minimum = 10;
};

// A scroll bar of the grid: never a tab stop, and it repaints itself only when its size or its range changes
// (not on every move of the window or every position change: the thumb paints itself).
class TVXScrollBar : public vcl::TScrollBar {
  VCL_CLASS(TVXScrollBar, vcl::TScrollBar)
  explicit TVXScrollBar(vcl::TComponent* owner) : vcl::TScrollBar(owner) {}
  void Dispatch(void* message) override;

 protected:
  void CreateParams(vcl::TCreateParams& params) override;
};

// The up-down control that shifts the outside or the column-dimension buttons when they run past their zone.
// It takes the mouse in the form designer too, so the buttons can be reached there.
class dim_scroller_t : public vcl::TUpDown {
  VCL_CLASS(dim_scroller_t, vcl::TUpDown)
  explicit dim_scroller_t(vcl::TWinControl* grid);
  void Dispatch(void* message) override;
};

}  // namespace Quorincube
