#include "demo/about_form.h"

#include <memory>

#include "components/base/resource_store.h"
#include "vcl/controls/extctrls.h"

namespace demo {

namespace {

#include "about_form.dfm.inc"
Quorinutils::data_mem_storage_t about_form_resource(kAboutFormDfm, "TABOUTFORM", sizeof kAboutFormDfm - 1);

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

TAboutForm::TAboutForm(vcl::TComponent* owner, vcl::TCreateNew) : vcl::TForm(owner) {
  Quorinutils::register_form_classes(
      {vcl::TImage::StaticClass(), vcl::TLabel::StaticClass(), vcl::TButton::StaticClass()});
}

TAboutForm::TAboutForm(vcl::TComponent* owner) : TAboutForm(owner, vcl::CreateNew) {
  Quorinutils::load_stored_form(this, vcl::TForm::StaticClass());
  Image = Quorinutils::stored_component<vcl::TImage>(this, "Image");
  ProductName = Quorinutils::stored_component<vcl::TLabel>(this, "ProductName");
  Comments = Quorinutils::stored_component<vcl::TLabel>(this, "Comments");
  ToolLine = Quorinutils::stored_component<vcl::TLabel>(this, "ToolLine");
  Copyright = Quorinutils::stored_component<vcl::TLabel>(this, "Copyright");
  OKButton = Quorinutils::stored_component<vcl::TButton>(this, "OKButton");
  std::unique_ptr<vcl::TBitmap> emblem = Emblem();
  Image->Picture()->SetGraphic(emblem.get());
  Image->SetCenter(true);
}

int ShowAboutForm() {
  // Freed when it closes, as its close action says.
  std::unique_ptr<TAboutForm> form(new TAboutForm(nullptr));
  return form->ShowModal();
}

}  // namespace demo
