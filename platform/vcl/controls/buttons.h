// TSpeedButton: a flat-capable graphic button. A left press holds it down while the pointer stays over it; the
// release over it clicks, after MouseUp (the speed button's own order). With Flat it shows a border only while
// the pointer is over it (CM_MOUSEENTER/CM_MOUSELEAVE) or while it is down.
//
// Buttons with a GroupIndex above 0 stay down: the buttons of one parent with the same GroupIndex form a group in
// which at most one is down (pressing one lets the others up, through CM_BUTTONPRESSED). A click on a down button
// lets it up only when AllowAllUp; a group of one button with AllowAllUp is a toggle. Setting Down in code follows
// the same rules and fires no Click.
#pragma once

#include <memory>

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
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int value);
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool value);
  bool Down() const { return down_; }
  void SetDown(bool value);
  // A picture beside (or, without a caption, instead of) the caption; NumGlyphs pictures side by side in it
  // (up, disabled, clicked, down), of which the one for the state is drawn. Transparent at its bottom-left colour.
  TBitmap* Glyph();
  void SetGlyph(TBitmap* value);
  int NumGlyphs() const { return num_glyphs_; }
  void SetNumGlyphs(int value);
  void Click() override;
  static void Published(TPropList& list);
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
  int group_index_ = 0;
  bool allow_all_up_ = false;
  bool down_ = false;
  int num_glyphs_ = 1;
  std::unique_ptr<TBitmap> glyph_;

 private:
  void UpdateExclusive();
};

}  // namespace vcl
