// Drag and drop. A press arms a drag (BeginDrag); it starts once the pointer has moved `threshold` pixels in x or
// y from the press (at once when immediate): OnStartDrag may hand over its own drag object, else a
// TDragControlObject is made (and freed afterwards). Each move finds the target (the window under the pointer,
// then its graphic child there) and sends it CM_DRAG enter/move/leave, which ends in DragOver; the release drops
// on an accepting target (DragDrop), then Finished/EndDrag runs on the drag object (OnEndDrag of the source, with
// the target and the point in the target's client coordinates, or nil and 0, 0). Esc cancels.
//
// While a drag is armed the source keeps the mouse: moves below the threshold reach nobody, and a release before
// the drag started is an ordinary click on the source.
#pragma once

#include "vcl/controls/controls.h"

namespace vcl {

bool DragMouseUp(TPoint screen);
void DragDone(bool drop);

class TDragObject : public TObject {
  VCL_CLASS(TDragObject, TObject)
 public:
  TDragObject() = default;
  // The pointer, in screen coordinates, and the control under it (nil when none accepts).
  TPoint DragPos() const { return drag_pos_; }
  TControl* DragTarget() const { return drag_target_.Get(); }
  bool Cancelling() const { return cancelling_; }

  virtual TCursor GetDragCursor(bool accepted, int x, int y);
  // Called once when the drag ends; target is nil unless it was dropped on an accepting control.
  virtual void Finished(TObject* target, int x, int y, bool accepted);
  virtual TObject* DragSource() { return this; }

 private:
  friend struct DragManager;
  friend bool DragMouseUp(TPoint screen);
  friend void DragDone(bool drop);
  TPoint drag_pos_{};
  TControlRef drag_target_;
  bool cancelling_ = false;
};

class TBaseDragControlObject : public TDragObject {
  VCL_CLASS(TBaseDragControlObject, TDragObject)
 public:
  explicit TBaseDragControlObject(TControl* control) : control_(control) {}
  TControl* Control() const { return control_.Get(); }
  void Finished(TObject* target, int x, int y, bool accepted) override;
  virtual void EndDrag(TObject* target, int x, int y);
  // Targets see the control as the drag source.
  TObject* DragSource() override;

 private:
  TControlRef control_;
};

class TDragControlObject : public TBaseDragControlObject {
  VCL_CLASS(TDragControlObject, TBaseDragControlObject)
 public:
  explicit TDragControlObject(TControl* control) : TBaseDragControlObject(control) {}
  TCursor GetDragCursor(bool accepted, int x, int y) override;
};

// The object of a drag with DragKind dkDock: the control is docked into the window with DockSite under the
// drop point (see TWinControl::DockOver), and hears the end as OnEndDock instead of OnEndDrag. A dock drag
// dropped where no site takes it leaves the control where it was (no floating window is made here).
class TDragDockObject : public TBaseDragControlObject {
  VCL_CLASS(TDragDockObject, TBaseDragControlObject)
 public:
  explicit TDragDockObject(TControl* control) : TBaseDragControlObject(control) {}
  void EndDrag(TObject* target, int x, int y) override;
};

// The drag manager, driven by the input router.
// REQUIRES: threshold >= 0.
void DragInit(TControl* source, bool immediate, int threshold);
TControl* DragSourceControl();
bool DragStarted();
// Both return true when the drag consumed the event.
bool DragMouseMove(TPoint screen);
bool DragMouseUp(TPoint screen);
void DragDone(bool drop);
// The deepest control under a screen point that can be a drop target, graphic ones included.
TControl* FindDragTarget(TPoint screen, bool allow_disabled);
// Forgets a drag whose source is being destroyed, without calling anyone.
void DragForget(TControl* control);

}  // namespace vcl
