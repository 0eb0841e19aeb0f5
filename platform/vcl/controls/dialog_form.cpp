/*
 * Gives a dialog its fixed frame, its size, its place on the screen and its message boxes. A
 * derived dialog adds controls, sets the client size and names a first control; RunModal then
 * centres the form, shows it modally and hands the focus back, while DoShow makes that first
 * control the active one. Ask runs a message box from the dialog.
 */
#include "vcl/controls/dialog_form.h"

#include <algorithm>

#include "vcl/controls/window.h"

namespace vcl {
namespace {

// The form the dialog belongs to: the one holding the focus, else the main form.
TCustomForm* DialogOwnerForm(const TCustomForm* except) {
  if (TWinControl* focused = FindControl(GetFocus()))
    if (TCustomForm* form = GetParentForm(focused); form && form != except && form->Showing()) return form;
  TCustomForm* main = MainForm();
  return main && main != except && main->Showing() ? main : nullptr;
}

}  // namespace

TCommonDialogForm::TCommonDialogForm(const std::string& caption) : TCustomForm(nullptr) {
  SetBorderStyle(bsDialog);
  SetBorderIcons({biSystemMenu});
  SetCaption(caption);
}

void TCommonDialogForm::DoShow() {
  // Only a shown form can focus a control.
  if (first_control_ && first_control_->CanFocus()) SetActiveControl(first_control_);
  TCustomForm::DoShow();
}

void TCommonDialogForm::SetClientSize(int width, int height) {
  // The frame and caption take what the border style gives them: measured, not assumed.
  SetBounds(Left(), Top(), 200, 200);
  const TRect client = ClientRect();
  // 200 less the client width is what the frame takes: if 200 outside leaves 192 inside, a width
  // of 300 needs 308.
  SetBounds(Left(), Top(), width + 200 - client.Width(), height + 200 - client.Height());
}

TLabel* TCommonDialogForm::AddLabel(const std::string& caption, int left, int top, int width) {
  auto* label = new TLabel(this);
  label->SetParent(this);
  label->SetCaption(caption);
  label->SetLeft(left);
  label->SetTop(top);
  if (width > 0) {
    label->SetAutoSize(false);
    label->SetWidth(width);
  }
  return label;
}

TButton* TCommonDialogForm::AddButton(const std::string& name, const std::string& caption, int left, int top) {
  auto* button = AddControl<TButton>(name, left, top, 75, 25);
  button->SetCaption(caption);
  return button;
}

TModalResult TCommonDialogForm::RunModal() {
  const TCustomForm* owner = DialogOwnerForm(this);
  const TRect area = owner ? owner->BoundsRect() : Rect(0, 0, Screen->Width(), Screen->Height());
  const int left = area.left + (area.Width() - Width()) / 2, top = area.top + (area.Height() - Height()) / 2;
  // Kept on the screen. The outer max wins, so a form larger than the screen starts at 0 and its
  // top left corner stays visible.
  SetBounds(std::max(0, std::min(left, Screen->Width() - Width())),
            std::max(0, std::min(top, Screen->Height() - Height())), Width(), Height());
  const HWND had_focus = GetFocus();
  TModalResult result = mrCancel;
  try {
    result = ShowModal();
  } catch (...) {
    // The window that had the focus may be destroyed while the dialog runs, so it is checked on
    // both ways out.
    if (IsWindow(had_focus)) ::SetFocus(had_focus);
    throw;
  }
  if (IsWindow(had_focus)) ::SetFocus(had_focus);
  return result;
}

TModalResult TCommonDialogForm::Ask(const std::string& text, TMsgDlgType type, const std::vector<TModalResult>& buttons,
                                    TModalResult default_button) {
  TMessageBoxRequest request;
  request.Caption = Caption();
  request.Text = text;
  request.Type = type;
  request.Buttons = buttons;
  request.Default = default_button;
  // A handler run while the box is open may free the form, so the reference is asked before the
  // form is touched again.
  TControlRef self(this);
  const TModalResult answer = ShowMessageBox(request);
  // The box took the focus; the control the user was in gets it back.
  if (self.Get() && Showing())
    if (TWinControl* active = ActiveControl(); active && active->CanFocus()) active->SetFocus();
  return answer;
}

}  // namespace vcl
