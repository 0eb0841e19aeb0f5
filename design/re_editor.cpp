#include "design/re_editor.h"

#include "vcl/classes/application.h"
#include "vcl/classes/streams.h"

namespace Quorinutils {

TREEditorFrame::TREEditorFrame(vcl::TComponent* owner) : vcl::TPanel(owner) {
  // Windowed children measure themselves against a parent chain: a frame owned by a form sits on it at once.
  if (auto* form = dynamic_cast<vcl::TWinControl*>(owner)) SetParent(form);
  SetBevelOuter(vcl::bvNone);
  SetBounds(0, 0, 549, 294);
  pnlOKCancel = new vcl::TPanel(this);
  pnlOKCancel->SetParent(this);
  pnlOKCancel->SetAlign(vcl::alTop);
  pnlOKCancel->SetHeight(34);
  pnlOKCancel->SetBevelOuter(vcl::bvNone);
  btnOK = new vcl::TSpeedButton(this);
  btnOK->SetParent(pnlOKCancel);
  btnOK->SetBounds(4, 4, 60, 25);
  btnOK->SetCaption("OK");
  btnOK->SetHint("OK");
  btnCancel = new vcl::TSpeedButton(this);
  btnCancel->SetParent(pnlOKCancel);
  btnCancel->SetBounds(68, 4, 60, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetHint("Cancel");
  RichEdit1 = new vcl::TRichEdit(this);
  RichEdit1->SetParent(this);
  RichEdit1->SetAlign(vcl::alClient);
  RichEdit1->SetScrollBars(vcl::ssBoth);
}

void TREEditorFrame::init(vcl::TWinControl* parent, const vcl::TNotifyEvent& ok_cancel) {
  SetAlign(vcl::alClient);
  SetParent(parent);
  OKCancelEvent(ok_cancel);
  RichEdit1->SetHideSelection(false);
}

void TREEditorFrame::OKCancelEvent(const vcl::TNotifyEvent& handler) {
  btnOK->OnClick = handler;
  btnCancel->OnClick = handler;
  pnlOKCancel->SetVisible(static_cast<bool>(handler));
}

void TREEditorFrame::set_text(vcl::TStrings* strings) {
  vcl::TMemoryStream stream;
  strings->SaveToStream(&stream);
  stream.SetPosition(0);
  RichEdit1->Lines()->LoadFromStream(&stream);
}

void TREEditorFrame::get_text(vcl::TStrings* strings) {
  vcl::TMemoryStream stream;
  RichEdit1->Lines()->SaveToStream(&stream);
  stream.SetPosition(0);
  strings->LoadFromStream(&stream);
}

TREEditor::TREEditor(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetCaption("Rich Edit");
  SetPosition(vcl::poScreenCenter);
  SetBorderStyle(vcl::bsSizeable);
  SetBorderIcons({vcl::biSystemMenu});
  SetBounds(0, 0, 550, 300);
  frame_ = new TREEditorFrame(this);
  frame_->init(this, vcl::TNotifyEvent(this, &TREEditor::ok_cancel));
}

void TREEditor::ok_cancel(vcl::TObject* sender) {
  if (sender == frame_->btnOK) SetModalResult(vcl::mrOk);
  else if (sender == frame_->btnCancel) SetModalResult(vcl::mrCancel);
}

bool edit_rich_text(vcl::TStrings* strings) {
  auto* editor = new TREEditor(vcl::Application);
  bool ok = false;
  try {
    editor->frame()->set_text(strings);
    ok = editor->ShowModal() == vcl::mrOk;
    if (ok) editor->frame()->get_text(strings);
  } catch (...) {
    editor->Free();
    throw;
  }
  editor->Free();
  return ok;
}

}  // namespace Quorinutils
