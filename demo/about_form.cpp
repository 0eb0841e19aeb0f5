#include "demo/about_form.h"

#include <memory>

#include "demo/demo_controls.h"
#include "vcl/controls/extctrls.h"

namespace demo {

TAboutForm::TAboutForm(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetName("AboutForm");
  SetCaption("About");
  SetPosition(vcl::poMainFormCenter);
  SetBorderStyle(vcl::bsDialog);
  SetClientWidth(330);
  SetClientHeight(170);
  auto* image = new vcl::TImage(this);
  image->SetParent(this);
  image->SetBounds(8, 8, 64, 64);
  std::unique_ptr<vcl::TBitmap> splash = SplashPicture();
  image->Picture()->SetGraphic(splash.get());
  image->SetStretch(true);
  image->SetProportional(true);
  image->SetCenter(true);
  auto label = [&](const std::string& text, int top, bool bold) {
    auto* l = new vcl::TLabel(this);
    l->SetParent(this);
    l->SetCaption(text);
    l->SetBounds(84, top, 240, 18);
    if (bold) l->Font()->SetStyle({vcl::fsBold});
    return l;
  };
  ProductName = label("QuorinCube Pro VCL", 10, true);
  Comments = label("Sample application ", 32, false);
  ToolLine = label("Built with g++ and CMake on Linux", 54, false);
  Copyright = label("Copyright (c) the QuorinCube developers", 76, false);
  OKButton = new vcl::TButton(this);
  OKButton->SetParent(this);
  OKButton->SetCaption("OK");
  OKButton->SetBounds(125, 130, 80, 25);
  OKButton->SetDefault(true);
  OKButton->SetCancel(true);
  OKButton->SetModalResult(vcl::mrOk);
}

int ShowAboutForm() {
  // Freed when it closes, as its close action says.
  std::unique_ptr<TAboutForm> form(new TAboutForm(nullptr));
  return form->ShowModal();
}

}  // namespace demo
