// TSpeedButton: a flat-capable graphic button. A left press holds it down while the pointer stays over it; the
// release over it clicks, after MouseUp (the speed button's own order). With Flat it shows a border only while
// the pointer is over it (CM_MOUSEENTER/CM_MOUSELEAVE) or while it is down.
#pragma once

#include "vcl/controls/controls.h"

namespace vcl {

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TSpeedButton : public TGraphicControl {
  VCL_CLASS(TSpeedButton, TGraphicControl)
 public:
  explicit TSpeedButton(TComponent* owner);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  TButtonState State() const { return state_; }
  bool MouseInControl() const { return mouse_in_; }
  void Dispatch(void* message) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Paint() override;

  TButtonState state_ = bsUp;
  bool flat_ = false;
  bool mouse_in_ = false;
  bool dragging_ = false;
};

}  // namespace vcl
