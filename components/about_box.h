#pragma once
// The package's about box, the broadcast to graphic children and the z-order helpers for non-windowed controls.
#include <functional>
#include <string>

#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace Quorinutils {

// Sends WM_USER + 1233 (no parameters) to every non-windowed child of the control; answers how many got it.
int broadcast_to_graphic_children(vcl::TWinControl* control);
// Moves a control to the last (front: painted last) or the first place of its parent's list.
void control_to_front_or_back(vcl::TControl* control, bool front);
// Moves a control to a place of its parent's list, clamped to the first and last places, and repaints it; an
// unchanged place does nothing.
void move_control_z_order(vcl::TControl* control, int position);
// The control's place in its parent's list of controls of its kind; -1 without a parent.
int control_z_order(const vcl::TControl* control);

}  // namespace Quorinutils

namespace Quorincube {

// Opens a web address for the user. Only http and https addresses are passed on; anything else is refused
// (false). The default opener is the desktop's (ShellExecuteA "open"); tests and hosts may install their own.
using TShellOpenHook = std::function<bool(const std::string& url)>;
TShellOpenHook SetShellOpenHook(TShellOpenHook hook);
bool shell_open_url(const std::string& url);

class TfrmQCAbout : public vcl::TForm {
  VCL_CLASS(TfrmQCAbout, vcl::TForm)
  // An empty form filled from its stored description; its handlers are bound here.
  explicit TfrmQCAbout(vcl::TComponent* owner);
  vcl::TPanel* pnlBottom = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TLabel* lblURL = nullptr;
  void pnlBottomResize(vcl::TObject* sender);
  void lblURLClick(vcl::TObject* sender);
};

// Shows the about box modally; whatever goes wrong inside the modal run is swallowed.
void ShowQAbout();

}  // namespace Quorincube
