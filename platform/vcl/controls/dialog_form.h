// What the common dialogs' windows share (dialog_windows.h): a fixed dialog form sized by its client area,
// centred on the form the user works in, with labelled controls placed by hand and the messages it asks with.
// Internal to the controls layer.
#pragma once

#include <string>

#include "vcl/classes/dialogs.h"
#include "vcl/controls/edits.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace vcl {

class TCommonDialogForm : public TCustomForm {
 public:
  explicit TCommonDialogForm(const std::string& caption);

  // Runs the form modally, placed over the form that has the focus (else the main form, else the screen centre),
  // and gives the focus back to where it was. Answers the modal result.
  TModalResult RunModal();
  // The same question a message box asks, captioned with the dialog's title.
  TModalResult Ask(const std::string& text, TMsgDlgType type, const std::vector<TModalResult>& buttons,
                   TModalResult default_button);

 protected:
  // The control that has the focus when the dialog opens.
  void SetFirstControl(TWinControl* control) { first_control_ = control; }
  void DoShow() override;
  void SetClientSize(int width, int height);
  TLabel* AddLabel(const std::string& caption, int left, int top, int width = 0);
  TButton* AddButton(const std::string& name, const std::string& caption, int left, int top);
  template <class C>
  C* AddControl(const std::string& name, int left, int top, int width, int height) {
    auto* control = new C(this);
    control->SetName(name);
    control->SetParent(this);
    control->SetBounds(left, top, width, height);
    return control;
  }

 private:
  TWinControl* first_control_ = nullptr;
};

}  // namespace vcl
