// The demo's about box: the product name, a line about the sample, the tool and copyright lines, and OK.
#pragma once

#include "vcl/controls/extctrls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace demo {

class TAboutForm : public vcl::TForm {
  VCL_CLASS(TAboutForm, vcl::TForm)
 public:
  explicit TAboutForm(vcl::TComponent* owner);
  vcl::TImage* Image;  // the product's emblem, shown at its own size
  vcl::TLabel *ProductName, *Comments, *ToolLine, *Copyright;
  vcl::TButton* OKButton;
};

// Shows a new about box modally; it is freed when it closes. Answers its modal result.
int ShowAboutForm();

}  // namespace demo
