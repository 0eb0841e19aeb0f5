#pragma once
// The rich-text editor of header and footer texts: TREEditorFrame, a small word processor (formatting bar, a ruler
// with draggable indent markers, a rich edit), hosted by the dialog TREEditor. Text travels between a string list
// and the rich edit as a stream, so RTF stays RTF; plain text comes back as the rich edit's lines, which are RTF.
#include <cstdint>

#include "vcl/classes/lists.h"
#include "vcl/controls/buttons.h"
#include "vcl/controls/comdlgs.h"
#include "vcl/controls/edits.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/richedit/rich_edit.h"

namespace Quorinutils {

class TREEditorFrame : public vcl::TFrame {
  VCL_CLASS(TREEditorFrame, vcl::TFrame)
 public:
  // The frame read from its stored description (design/forms/re_editor_frame.dfm, the resource TREEDITORFRAME,
  // 549 x 294); a frame owned by a windowed control sits on it at once.
  explicit TREEditorFrame(vcl::TComponent* owner);
  // Empty, without its description (what a reader fills).
  TREEditorFrame(vcl::TComponent* owner, vcl::TCreateNew);

  vcl::TPanel* SpeedBar = nullptr;
  vcl::TSpeedButton* OpenButton = nullptr;
  vcl::TSpeedButton* SaveButton = nullptr;
  vcl::TSpeedButton* UndoButton = nullptr;
  vcl::TComboBox* FontName = nullptr;
  vcl::TComboBox* FontSize = nullptr;
  vcl::TSpeedButton* btnFont = nullptr;
  vcl::TSpeedButton* BoldButton = nullptr;
  vcl::TSpeedButton* ItalicButton = nullptr;
  vcl::TSpeedButton* UnderlineButton = nullptr;
  vcl::TSpeedButton* LeftAlign = nullptr;
  vcl::TSpeedButton* CenterAlign = nullptr;
  vcl::TSpeedButton* RightAlign = nullptr;
  vcl::TSpeedButton* BulletsButton = nullptr;
  vcl::TPanel* pnlOKCancel = nullptr;
  vcl::TSpeedButton* btnOK = nullptr;
  vcl::TSpeedButton* btnCancel = nullptr;
  vcl::TPanel* Ruler = nullptr;
  vcl::TBevel* RulerLine = nullptr;
  vcl::TLabel* FirstInd = nullptr;
  vcl::TLabel* LeftInd = nullptr;
  vcl::TLabel* RightInd = nullptr;
  vcl::TRichEdit* RichEdit1 = nullptr;
  vcl::TOpenDialog* OpenDialog = nullptr;
  vcl::TSaveDialog* SaveDialog = nullptr;
  vcl::TFontDialog* FontDialog1 = nullptr;

  // Fills the frame into its parent, wires the OK/Cancel handler, sets up the ruler and the font lists and shows
  // the selection's format.
  void init(vcl::TWinControl* parent, const vcl::TNotifyEvent& ok_cancel);
  // Both buttons click to the handler; the OK/Cancel panel shows only with one.
  void OKCancelEvent(const vcl::TNotifyEvent& handler);
  void set_text(vcl::TStrings* strings);
  void get_text(vcl::TStrings* strings);
  vcl::TTextAttributes* cur_text() { return RichEdit1->SelAttributes(); }

  // Called when the text changes (empty unless a host sets it).
  vcl::TNotifyEvent OnTextChanged;

  // Handlers, bound by name from the description (what the frame publishes) but for btnOK and btnCancel, which
  // OKCancelEvent binds.
  static void PublishedMethods(vcl::TMethodList& m);
  void SelectionChange(vcl::TObject* sender);
  void TextChanged(vcl::TObject* sender);
  void BoldButtonClick(vcl::TObject* sender);
  void AlignButtonClick(vcl::TObject* sender);
  void BulletsButtonClick(vcl::TObject* sender);
  void FontNameChange(vcl::TObject* sender);
  void FontSizeChange(vcl::TObject* sender);  // typed into the box
  void FontSizeSelect(vcl::TObject* sender);  // chosen from its list
  void SelectFont(vcl::TObject* sender);
  void EditUndo(vcl::TObject* sender);
  void FileOpen(vcl::TObject* sender);
  void FileSaveAs(vcl::TObject* sender);
  void RulerResize(vcl::TObject* sender);
  void FrameResize(vcl::TObject* sender);
  void RulerItemMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void RulerItemMouseMove(vcl::TObject* sender, vcl::TShiftState shift, int x, int y);
  void FirstIndMouseUp(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void LeftIndMouseUp(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void RightIndMouseUp(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);

 protected:
  void GetFontNames();
  void SetupRuler();
  void SetEditRect();
  void focus_editor();

  int32_t updating_ = 0;  // while above zero the formatting handlers do nothing
  int32_t drag_ofs_ = 0;
  bool dragging_ = false;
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

// Edits the strings in the dialog: true (and the strings replaced by the edited text) when it ends with OK; the
// strings stay untouched otherwise.
bool edit_rich_text(vcl::TStrings* strings);

}  // namespace Quorinutils
