#pragma once
// The rich-text editor of header and footer texts: TREEditorFrame (a rich edit with its formatting bar) hosted by
// the dialog TREEditor. Text travels between a string list and the rich edit as a stream, so RTF stays RTF.
#include "vcl/classes/lists.h"
#include "vcl/controls/buttons.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/richedit/rich_edit.h"

namespace Quorinutils {

class TREEditorFrame : public vcl::TPanel {
  VCL_CLASS(TREEditorFrame, vcl::TPanel)
 public:
  explicit TREEditorFrame(vcl::TComponent* owner);

  vcl::TPanel* pnlOKCancel;
  vcl::TSpeedButton* btnOK;
  vcl::TSpeedButton* btnCancel;
  vcl::TRichEdit* RichEdit1;

  void init(vcl::TWinControl* parent, const vcl::TNotifyEvent& ok_cancel);
  void OKCancelEvent(const vcl::TNotifyEvent& handler);
  void set_text(vcl::TStrings* strings);
  void get_text(vcl::TStrings* strings);
  vcl::TTextAttributes* cur_text() { return RichEdit1->SelAttributes(); }
};

class TREEditor : public vcl::TForm {
  VCL_CLASS(TREEditor, vcl::TForm)
 public:
  explicit TREEditor(vcl::TComponent* owner);
  TREEditorFrame* frame() const { return frame_; }

 private:
  void ok_cancel(vcl::TObject* sender);
  TREEditorFrame* frame_;
};

// Edits the strings in the dialog: true (and the strings replaced by the edited text) when it ends with OK.
bool edit_rich_text(vcl::TStrings* strings);

}  // namespace Quorinutils
