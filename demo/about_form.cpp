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
  vcl::TCanvas* c = bitmap->Canvas();
  for (int i = 0; i < 16; ++i) {
    const int shade = 0xC0 - i * 6;
    c->Brush()->SetColor(vcl::TColor(0x00FF0000 | (shade << 8) | (shade / 2)));
    c->FillRect(vcl::TRect(0, i * 4, 64, i * 4 + 4));
  }
  // A cube drawn in white: the front square and its depth.
  c->Pen()->SetColor(vcl::clWhite);
  c->Pen()->SetWidth(2);
  c->Brush()->SetStyle(vcl::bsClear);
  c->Rectangle(10, 18, 36, 44);
  c->MoveTo(10, 18), c->LineTo(20, 8), c->LineTo(46, 8), c->LineTo(36, 18);
  c->MoveTo(46, 8), c->LineTo(46, 34), c->LineTo(36, 44);
  c->Font()->SetName("Arial");
  c->Font()->SetSize(14);
  c->Font()->SetStyle({vcl::fsBold});
  c->Font()->SetColor(vcl::clWhite);
  const std::string name = "QC";
  c->TextOut(62 - c->TextWidth(name), 62 - c->TextHeight(name), name);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Pen()->SetWidth(1);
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
