// The simpler standard controls of forms and dialogs: check box, group box, bevel, splitter, image (and the
// picture it shows).
#pragma once

#include <memory>
#include <string>

#include "vcl/controls/stdctrls.h"

namespace vcl {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
VCL_ENUM(TCheckBoxState, "cbUnchecked", "cbChecked", "cbGrayed")
enum TLeftRight { taLeftSide, taRightSide };

// A check box: a press and release over it, or Space, moves it to the next state (unchecked, checked, and grayed
// when AllowGrayed). Every change of the state, by the user or in code, fires OnClick, as the system's check box
// does. The box is on the left of the caption (Alignment taRightJustify) or on its right (taLeftJustify).
class TCheckBox : public TWinControl {
  VCL_CLASS(TCheckBox, TWinControl)
 public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState value);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool value) { allow_grayed_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value) { alignment_ = value; Invalidate(); }
  static void Published(TPropList& list);
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  virtual void Toggle();
  void PaintWindow(HDC dc) override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
  bool pressed_ = false;
  TAlignment alignment_ = taRightJustify;
};

// A group box: an etched frame with the caption on its top edge; children sit inside the frame.
class TGroupBox : public TCustomControl {
  VCL_CLASS(TGroupBox, TCustomControl)
 public:
  explicit TGroupBox(TComponent* owner);
  void AdjustClientRect(TRect& rect) override;
  void Dispatch(void* message) override;

 protected:
  void Paint() override;
};

enum TBevelStyle { bsLowered, bsRaised };
VCL_ENUM(TBevelStyle, "bsLowered", "bsRaised")
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
VCL_ENUM(TBevelShape, "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer")

// A bevel: a box, a frame or a single etched line, lowered or raised; it takes no input.
class TBevel : public TGraphicControl {
  VCL_CLASS(TBevel, TGraphicControl)
 public:
  explicit TBevel(TComponent* owner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape value);
  TBevelStyle Style() const { return style_kind_; }
  void SetStyle(TBevelStyle value);
  static void Published(TPropList& list);

 protected:
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_kind_ = bsLowered;
};

}  // namespace vcl
