// Hints as windows. When the pointer rests on a control whose hint shows (CurrentHint: ShowHint, following the
// parent with ParentShowHint, and a Hint of its own or of a parent), a small hint window with the hint's short
// part (the text before a '|') opens just below the pointer after the application's HintPause, or its
// HintShortPause while another hint was showing. It closes after HintHidePause, when the pointer goes to a
// control with another hint, and on any press or key. Nothing shows while Application->ShowHint() is off. Hint
// windows show while a desktop backend is installed, or always after SetHintWindows(true) (tests); headless the
// hint stays state (CurrentHint, Application->Hint), so no window appears in the middle of a headless run. The
// window does not take the mouse: the router looks through it. The application's Hint (and the status bar's
// AutoHint) follow the pointer at once, as before.
#pragma once

#include <string>

#include "vcl/controls/controls.h"

namespace vcl {

// A hint's short part: the text before the first '|' (all of it without one); the long part, after it.
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);

class THintWindow : public TCustomControl {
  VCL_CLASS(THintWindow, TCustomControl)
 public:
  explicit THintWindow(TComponent* owner);
  // The window's size for the text, wrapped at max_width pixels, with the rectangle's top-left at 0, 0.
  virtual TRect CalcHintRect(int max_width, const std::string& hint);
  // Shows the text in a window of this screen rectangle, kept on the screen.
  void ActivateHint(TRect rect, const std::string& hint);
  bool CanHaveHandle() const override { return true; }
  bool CanFocus() const override { return false; }
  // A tooltip of the form under the pointer.
  TWindowRole WindowRole() const override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
};

void SetHintWindows(bool always);
// The hint window showing now (nil when none).
THintWindow* ShownHintWindow();
// Closes the hint window and forgets the pending one.
void CancelHint();
// Called by the input router: the control under the pointer changed (nil: none), or a press or key came.
void HintHoverChanged(TControl* control);

}  // namespace vcl
