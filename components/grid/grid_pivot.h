#pragma once
// The pivot grid's buttons and pivoting: one TDimFilterItem per shown slice dimension and one TFactFilter for the
// facts, all graphic children of the grid built on TDimFilter. Dragging a dimension button onto another button,
// onto the outside bar, the column zone or the row strip moves the slice dimension there (TQuorinDragObject and
// the grid's drag handlers in grid_pivot.cpp); a button's drop-down filters the dimension's members; the facts
// button's drop-down shows, hides and reorders the facts.
#include <cstdint>
#include <string>
#include <vector>

#include "components/grid/dim_filter_list.h"
#include "components/view/quorin_view.h"
#include "components/base/weak_ref.h"
#include "vcl/controls/drag.h"

namespace Quorincube {

class TQuorinGrid;

// A button of the grid. Painting and mouse moves are clipped to the grid's client area less its scroll-bar strips
// (asked through OCM_GETCLIENTRECT) while IsClippedByGrid says so; a press gives the grid the focus.
class TFilterControl : public TDimFilter {
  VCL_CLASS(TFilterControl, TDimFilter)
  explicit TFilterControl(TQuorinGrid* grid);
  ~TFilterControl() override;

  virtual bool IsClippedByGrid() { return false; }
  void WndProc(vcl::TMessage& message) override;
  void Dispatch(void* message) override;
  void _create_filter_btn() override;
  TQuorinGrid* grid() const { return grid_; }

 protected:
  // The grid's answer to OCM_GETCLIENTRECT in `control`'s client coordinates; false when the grid gives none.
  bool grid_clip(vcl::TControl* control, vcl::TRect& clip);
  // The clip rules shared with the filter button: false when the message is dropped.
  bool clip_message(vcl::TControl* control, vcl::TMessage& m);

 private:
  // Installs the clipping window procedure on the filter button, once per button.
  void subclass_filter_btn();
  TQuorinGrid* grid_;
  vcl::TWndMethod saved_btn_proc_;
  vcl::TControlRef subclassed_;
};

// The button of one dimension.
class TDimFilterItem : public TFilterControl {
  VCL_CLASS(TDimFilterItem, TFilterControl)
  explicit TDimFilterItem(TQuorinGrid* grid);
  ~TDimFilterItem() override;

  int32_t layout_pos = -1;  // position on its axis as the layout placed it; -1 outside and invisible
  int32_t sized_width = 0;  // the width the user gave its row-heading column (< 1: automatic)
  uint32_t hidden = 0;      // the layout hides the button of an outside dimension while set

  // The view dimension shown; nil when none was bound, EDeletedObject once it is gone.
  TViewDim* view_dim() const;
  bool has_view_dim() const { return bound_ && view_dim_.get() != nullptr; }
  void bind(TViewDim* dim);
  // The view axis of its dimension; da_invisible without a live view dimension linked to a slice dimension.
  TDimAxis axis() const;
  // REQUIRES: a live view dimension linked to a slice dimension (raises otherwise).
  TSliceDim* slice_dim() const { return view_dim()->slice_dim(); }
  void update_caption();

  bool IsActive() override;
  bool IsClippedByGrid() override;
  void FillFilter(TDimFilterList* list) override;
  void CloseFilter(TDimFilterList* list, int result) override;

 protected:
  void Click() override;
  void DblClick() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

 private:
  TWeakReference<TViewDim> view_dim_;
  bool bound_ = false;
};

// The facts button: its drop-down lists the view facts, checked when visible, in collection order.
class TFactFilter : public TFilterControl {
  VCL_CLASS(TFactFilter, TFilterControl)
  explicit TFactFilter(TQuorinGrid* grid);

  void FillFilter(TDimFilterList* list) override;
  void CloseFilter(TDimFilterList* list, int result) override;
  void MoveItem(TDimFilterList* list, int from, int to) override;
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;  // FieldName of the view fact per drop-down entry
  bool moved_ = false;
};

// The drag object of a dimension button; it does its end-of-drag work only while its control lives.
class TQuorinDragObject : public vcl::TDragControlObject {
  VCL_CLASS(TQuorinDragObject, vcl::TDragControlObject)
  explicit TQuorinDragObject(vcl::TControl* control) : vcl::TDragControlObject(control) {}
  void Finished(vcl::TObject* target, int x, int y, bool accepted) override;
  void EndDrag(vcl::TObject* target, int x, int y) override;
};

}  // namespace Quorincube
