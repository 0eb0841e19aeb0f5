// The demo's about box: the product name, a line about the sample, the tool and copyright lines, and OK. Its layout
// and texts are its stored description (demo/forms/about_form.dfm, the resource TABOUTFORM); the emblem is drawn here.
#pragma once

#include "vcl/controls/extctrls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace demo {

class TAboutForm : public vcl::TForm {
  VCL_CLASS(TAboutForm, vcl::TForm)
 public:
  explicit TAboutForm(vcl::TComponent* owner);
  // Empty, without its description (what a reader fills).
  TAboutForm(vcl::TComponent* owner, vcl::TCreateNew);
  vcl::TImage* Image = nullptr;  // the product's emblem, shown at its own size
  vcl::TLabel *ProductName = nullptr, *Comments = nullptr, *ToolLine = nullptr, *Copyright = nullptr;
  vcl::TButton* OKButton = nullptr;
};

// Shows a new about box modally; it is freed when it closes. Answers its modal result.
int ShowAboutForm();

}  // namespace demo
