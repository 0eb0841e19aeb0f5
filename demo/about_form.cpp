#include "demo/about_form.h"

#include <memory>

#include "vcl/controls/extctrls.h"

namespace demo {

namespace {

// The splash picture's colours and name in a square the size of the box's image: the splash itself, scaled down
// to it, would shrink its lettering to a few unreadable pixels.
std::unique_ptr<vcl::TBitmap> Emblem() {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetSize(64, 64);
  vcl::TCanvas* canvas = bitmap->Canvas();
  for (int i = 0; i < 16; ++i) {
    const int shade = 0xC0 - i * 6;
    canvas->Brush()->SetColor(vcl::TColor(0x00FF0000 | (shade << 8) | (shade / 2)));
    canvas->FillRect(vcl::TRect(0, i * 4, 64, i * 4 + 4));
  }
  // A cube drawn in white: the front square and its depth.
  canvas->Pen()->SetColor(vcl::clWhite);
  canvas->Pen()->SetWidth(2);
  canvas->Brush()->SetStyle(vcl::bsClear);
  canvas->Rectangle(10, 18, 36, 44);
  canvas->MoveTo(10, 18), canvas->LineTo(20, 8), canvas->LineTo(46, 8), canvas->LineTo(36, 18);
  canvas->MoveTo(46, 8), canvas->LineTo(46, 34), canvas->LineTo(36, 44);
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(14);
  canvas->Font()->SetStyle({vcl::fsBold});
  canvas->Font()->SetColor(vcl::clWhite);
  const std::string name = "QC";
  canvas->TextOut(62 - canvas->TextWidth(name), 62 - canvas->TextHeight(name), name);
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Pen()->SetWidth(1);
  return bitmap;
}

}  // namespace

TAboutForm::TAboutForm(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetName("AboutForm");
  SetCaption("About");
  SetPosition(vcl::poMainFormCenter);
  SetBorderStyle(vcl::bsDialog);
  SetClientWidth(330);
  SetClientHeight(170);
  Image = new vcl::TImage(this);
  Image->SetParent(this);
  Image->SetBounds(8, 8, 64, 64);
  std::unique_ptr<vcl::TBitmap> emblem = Emblem();
  Image->Picture()->SetGraphic(emblem.get());
  Image->SetCenter(true);
  auto label = [&](const std::string& text, int top, bool bold) {
    auto* caption_label = new vcl::TLabel(this);
    caption_label->SetParent(this);
    caption_label->SetCaption(text);
    caption_label->SetBounds(84, top, 240, 18);
    if (bold) caption_label->Font()->SetStyle({vcl::fsBold});
    return caption_label;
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
