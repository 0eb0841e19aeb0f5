/*
 * Runs the rich-text dialog for header and footer texts. edit_rich_text creates the form, streams
 * the strings into the frame's rich edit, shows the form modally and streams the text back only on
 * OK. Inside the frame, control flows two ways: SelectionChange copies the selection's format to
 * the buttons, boxes and ruler markers, while the click, change and mouse handlers apply those
 * controls to the selection. The counter updating_ keeps the first direction from setting off the
 * second. The controls come from a stored description, so handlers can run before the control
 * fields are set.
 */
#include "design/re_editor.h"

#include <algorithm>

#include "components/base/resource_store.h"
#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/text_backend.h"
#include "vcl/rtl/strings.h"

namespace Quorinutils {

namespace {

const char* const kRtfFilter = "Rich Text file (*.rtf)|*.rtf";
const char* const kSaveFilter = "Rich Text file (*.rtf)|*.rtf|Ansi Text file (*.txt)|*.txt";
const int kFontSizes[] = {5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The faces the screen offers: the GUI layer's list when it has one, else the faces the text layer draws.
std::vector<std::string> screen_fonts() {
  // Screen may be nil or list no faces; the fixed list keeps the font box from being empty in
  // either case.
  if (vcl::Screen && !vcl::Screen->Fonts().empty()) return vcl::Screen->Fonts();
  return {"Arial", "Courier New", "MS Sans Serif", "Marlett", "Times New Roman", "Wingdings"};
}

#include "re_editor_frame.dfm.inc"
Quorinutils::data_mem_storage_t frame_resource(kReEditorFrameDfm, "TREEDITORFRAME", sizeof kReEditorFrameDfm - 1);

}  // namespace

TREEditorFrame::TREEditorFrame(vcl::TComponent* owner, vcl::TCreateNew) : vcl::TFrame(owner) {
  // The other constructor delegates here, so these classes are registered before load_stored_form
  // has to create controls by class name. A control type added to the description needs an entry
  // in this list.
  Quorinutils::register_form_classes(
      {vcl::TPanel::StaticClass(), vcl::TSpeedButton::StaticClass(), vcl::TComboBox::StaticClass(),
       vcl::TBevel::StaticClass(), vcl::TLabel::StaticClass(), vcl::TRichEdit::StaticClass(),
       vcl::TOpenDialog::StaticClass(), vcl::TSaveDialog::StaticClass(), vcl::TFontDialog::StaticClass()});
  // Windowed children measure themselves against a parent chain: a frame owned by a form sits on it at once.
  if (auto* form = dynamic_cast<vcl::TWinControl*>(owner)) SetParent(form);
}

TREEditorFrame::TREEditorFrame(vcl::TComponent* owner) : TREEditorFrame(owner, vcl::CreateNew) {
  load_stored_form(this, vcl::TFrame::StaticClass());
  // Looks each control up by its name in the description and stores a plain pointer. Until these
  // lines have run the fields are nil, which is why the resize handlers test them.
  auto find = [this]<class T>(T*& field, const char* name) { field = stored_component<T>(this, name); };
  find(SpeedBar, "SpeedBar");
  find(OpenButton, "OpenButton");
  find(SaveButton, "SaveButton");
  find(UndoButton, "UndoButton");
  find(FontName, "FontName");
  find(FontSize, "FontSize");
  find(btnFont, "btnFont");
  find(BoldButton, "BoldButton");
  find(ItalicButton, "ItalicButton");
  find(UnderlineButton, "UnderlineButton");
  find(LeftAlign, "LeftAlign");
  find(CenterAlign, "CenterAlign");
  find(RightAlign, "RightAlign");
  find(BulletsButton, "BulletsButton");
  find(pnlOKCancel, "pnlOKCancel");
  find(btnOK, "btnOK");
  find(btnCancel, "btnCancel");
  find(Ruler, "Ruler");
  find(RulerLine, "RulerLine");
  find(FirstInd, "FirstInd");
  find(LeftInd, "LeftInd");
  find(RightInd, "RightInd");
  find(RichEdit1, "RichEdit1");
  find(OpenDialog, "OpenDialog");
  find(SaveDialog, "SaveDialog");
  find(FontDialog1, "FontDialog1");
  // Faces beyond ASCII are given here: the description keeps to ASCII text, which reads back byte for byte.
  FirstInd->SetCaption("\xC3\xAA");  // Wingdings 0xEA: the first-line marker
  LeftInd->SetCaption("\xC3\xA9");   // 0xE9: the left-indent marker
  RightInd->SetCaption("\xC3\xB1");  // 0xF1: the right-indent marker
  BulletsButton->SetCaption("\xE2\x80\xA2");
  btnOK->SetCaption("\xE2\x9C\x93");
  btnCancel->SetCaption("\xE2\x9C\x97");
  RichEdit1->DefAttributes()->Assign(RichEdit1->Font());  // what typing into an empty text takes
  OpenDialog->SetOptions({vcl::ofHideReadOnly});
  SaveDialog->SetOptions({vcl::ofHideReadOnly});

  updating_ = 0;
}

// The strings are the names the stored description refers to. Renaming a method is harmless while
// its string stays; changing a string breaks the binding.
void TREEditorFrame::PublishedMethods(vcl::TMethodList& m) {
  using Self = TREEditorFrame;
  m.Add<Self>("SelectionChange", &Self::SelectionChange);
  m.Add<Self>("TextChanged", &Self::TextChanged);
  m.Add<Self>("BoldButtonClick", &Self::BoldButtonClick);
  m.Add<Self>("AlignButtonClick", &Self::AlignButtonClick);
  m.Add<Self>("BulletsButtonClick", &Self::BulletsButtonClick);
  m.Add<Self>("FontNameChange", &Self::FontNameChange);
  m.Add<Self>("FontSizeChange", &Self::FontSizeChange);
  m.Add<Self>("FontSizeSelect", &Self::FontSizeSelect);
  m.Add<Self>("SelectFont", &Self::SelectFont);
  m.Add<Self>("EditUndo", &Self::EditUndo);
  m.Add<Self>("FileOpen", &Self::FileOpen);
  m.Add<Self>("FileSaveAs", &Self::FileSaveAs);
  m.Add<Self>("RulerResize", &Self::RulerResize);
  m.Add<Self>("FrameResize", &Self::FrameResize);
  m.Add<Self>("RulerItemMouseDown", &Self::RulerItemMouseDown);
  m.Add<Self>("RulerItemMouseMove", &Self::RulerItemMouseMove);
  m.Add<Self>("FirstIndMouseUp", &Self::FirstIndMouseUp);
  m.Add<Self>("LeftIndMouseUp", &Self::LeftIndMouseUp);
  m.Add<Self>("RightIndMouseUp", &Self::RightIndMouseUp);
}

void TREEditorFrame::init(vcl::TWinControl* parent, const vcl::TNotifyEvent& ok_cancel) {
  SetAlign(vcl::alClient);
  SetParent(parent);
  OKCancelEvent(ok_cancel);
  // Keeps the selection visible while the focus is in the font or size box, so the user sees what
  // a change will affect.
  RichEdit1->SetHideSelection(false);
  SetupRuler();
  GetFontNames();
  FontSize->Items()->Clear();
  for (int size : kFontSizes) FontSize->Items()->Add(std::to_string(size));
  // Has to come after the font list is filled, since it looks up the current face in that list.
  SelectionChange(this);
}

// An empty handler clears both clicks and hides the panel, which lets a host embed the frame
// without OK and Cancel.
void TREEditorFrame::OKCancelEvent(const vcl::TNotifyEvent& handler) {
  btnOK->OnClick = handler;
  btnCancel->OnClick = handler;
  pnlOKCancel->SetVisible(static_cast<bool>(handler));
}

void TREEditorFrame::set_text(vcl::TStrings* strings) {
  vcl::TMemoryStream stream;
  strings->SaveToStream(&stream);
  // Writing leaves the position at the end of the stream; without the rewind the load would read
  // nothing. get_text does the same in the other direction.
  stream.SetPosition(0);
  RichEdit1->Lines()->LoadFromStream(&stream);
  SelectionChange(this);
}

void TREEditorFrame::get_text(vcl::TStrings* strings) {
  vcl::TMemoryStream stream;
  RichEdit1->Lines()->SaveToStream(&stream);
  stream.SetPosition(0);
  strings->LoadFromStream(&stream);
}

void TREEditorFrame::GetFontNames() {
  FontName->Items()->Clear();
  for (const std::string& face : screen_fonts()) {
    // The object slot of each entry holds a character set number, not an object. It must not be
    // dereferenced or freed; FontNameChange casts it back to a number.
    const uintptr_t charset = vcl::IsSymbolFont(face) ? vcl::SYMBOL_CHARSET : vcl::DEFAULT_CHARSET;
    FontName->Items()->AddObject(face, reinterpret_cast<vcl::TObject*>(charset));
  }
  // Sorting moves each object slot along with its string, so a face keeps its character set. Sort
  // belongs to TStringList and not to TStrings, hence the cast.
  if (auto* list = dynamic_cast<vcl::TStringList*>(FontName->Items())) list->Sort();
}

void TREEditorFrame::SetupRuler() {
  std::string ticks;
  // Each pair is a tab and a bar, so the ruler shows one tick per tab stop, a hundred in all.
  for (int i = 0; i < 100; ++i) ticks += "\t|";
  Ruler->SetCaption(ticks);
}

void TREEditorFrame::SetEditRect() {
  // Asking for Handle would create the window too early, so nothing is done until it exists.
  if (!RichEdit1->HandleAllocated()) return;
  // Leaves six pixels free at the left and right of the text: a client width of 400 gives a
  // rectangle from 6 to 394.
  vcl::TRect edit_rect(6, 0, RichEdit1->ClientWidth() - 6, RichEdit1->ClientHeight());
  SendMessage(RichEdit1->Handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&edit_rect));
}

void TREEditorFrame::focus_editor() {
  if (RichEdit1->CanFocus()) RichEdit1->SetFocus();
}

void TREEditorFrame::FrameResize(vcl::TObject*) {
  if (!RichEdit1) return;  // bound while the frame is read, before its controls are
  SetEditRect();
  // The right marker is placed from the ruler's width, so it has to be recalculated after a
  // resize.
  SelectionChange(this);
}

void TREEditorFrame::RulerResize(vcl::TObject*) {
  if (!RulerLine) return;  // bound while the frame is read, before its controls are
  // Leaves the same gap on the right as on the left: with Left 4 and a ruler 500 wide the line
  // becomes 492.
  RulerLine->SetWidth(Ruler->ClientWidth() - RulerLine->Left() * 2);
}

void TREEditorFrame::SelectionChange(vcl::TObject*) {
  // A counter rather than a flag, so a nested call does not release the guard while the outer one
  // is still at work.
  ++updating_;
  try {
    vcl::TParaAttributes* para = RichEdit1->Paragraph();
    // LeftIndent counts from the first-line indent, not from the margin, so the left marker adds
    // both. With FirstIndent 10, LeftIndent 20, RightIndent 30 and a ruler 500 wide, the markers
    // go to 12, 32 and 458.
    FirstInd->SetLeft(para->FirstIndent() + 2);
    LeftInd->SetLeft(para->LeftIndent() + para->FirstIndent() + 2);
    RightInd->SetLeft(Ruler->ClientWidth() - para->RightIndent() - 12);
    const vcl::TFontStyles style = cur_text()->Style();
    BoldButton->SetDown(style.Contains(vcl::fsBold));
    ItalicButton->SetDown(style.Contains(vcl::fsItalic));
    UnderlineButton->SetDown(style.Contains(vcl::fsUnderline));
    BulletsButton->SetDown(para->Numbering() != vcl::nsNone);
    FontSize->SetText(std::to_string(cur_text()->Size()));
    // A face missing from the list gives index -1, which leaves no entry selected.
    FontName->SetItemIndex(FontName->Items()->IndexOf(cur_text()->Name()));
    switch (para->Alignment()) {
      case vcl::taLeftJustify: LeftAlign->SetDown(true); break;
      case vcl::taRightJustify: RightAlign->SetDown(true); break;
      case vcl::taCenter: CenterAlign->SetDown(true); break;
    }
  } catch (...) {
    // Without this an exception would leave the counter above zero and the guarded handlers dead
    // for the rest of the frame's life.
    --updating_;
    throw;
  }
  --updating_;
}

void TREEditorFrame::TextChanged(vcl::TObject*) {
  // The host receives the frame as sender, not the rich edit.
  if (OnTextChanged) OnTextChanged(this);
}

void TREEditorFrame::BoldButtonClick(vcl::TObject*) {
  if (updating_ > 0) return;
  // Builds the complete style from all three buttons, because SetStyle replaces the set instead of
  // toggling one member. Bold and Italic down give exactly those two styles.
  vcl::TFontStyles style;
  if (BoldButton->Down()) style << vcl::fsBold;
  if (ItalicButton->Down()) style << vcl::fsItalic;
  if (UnderlineButton->Down()) style << vcl::fsUnderline;
  cur_text()->SetStyle(style);
}

void TREEditorFrame::AlignButtonClick(vcl::TObject* sender) {
  if (updating_ > 0) return;
  if (sender == LeftAlign)
    RichEdit1->Paragraph()->SetAlignment(vcl::taLeftJustify);
  else if (sender == CenterAlign)
    RichEdit1->Paragraph()->SetAlignment(vcl::taCenter);
  else if (sender == RightAlign)
    RichEdit1->Paragraph()->SetAlignment(vcl::taRightJustify);
}

void TREEditorFrame::BulletsButtonClick(vcl::TObject*) {
  if (updating_ > 0) return;
  RichEdit1->Paragraph()->SetNumbering(BulletsButton->Down() ? vcl::nsBullet : vcl::nsNone);
}

void TREEditorFrame::FontNameChange(vcl::TObject*) {
  if (updating_ > 0) return;
  // The name and its character set are one change for Undo.
  RichEdit1->BeginUndoGroup();
  try {
    cur_text()->SetName(FontName->Text());
    const int index = FontName->ItemIndex();
    // A face typed by hand that matches no entry has index -1; its name is applied and the
    // character set stays as it was.
    if (index >= 0)
      cur_text()->SetCharset(
          static_cast<vcl::TFontCharset>(reinterpret_cast<uintptr_t>(FontName->Items()->Objects(index))));
  } catch (...) {
    // The group has to be closed on the error path too, or later edits would join this undo step.
    RichEdit1->EndUndoGroup();
    throw;
  }
  RichEdit1->EndUndoGroup();
  focus_editor();
}

// Runs while the selection is being shown too: the box's text set in code fires no change. Typing a size stays in
// the box (the next digit belongs to it, not to the text); a size chosen from the list sends the focus back.
void TREEditorFrame::FontSizeChange(vcl::TObject*) {
  // Text that is not a number, an empty box included, gives size 10.
  cur_text()->SetSize(vcl::StrToIntDef(FontSize->Text(), 10));
}

void TREEditorFrame::FontSizeSelect(vcl::TObject* sender) {
  FontSizeChange(sender);
  focus_editor();
}

void TREEditorFrame::SelectFont(vcl::TObject*) {
  vcl::TFont* font = FontDialog1->Font();
  font->SetName(cur_text()->Name());
  font->SetSize(cur_text()->Size());
  font->SetStyle(cur_text()->Style());
  font->SetCharset(cur_text()->Charset());
  font->SetColor(cur_text()->Color());
  // The dialog's font was loaded from the selection above, so attributes the user leaves alone
  // return unchanged. Cancel does not touch the text.
  if (FontDialog1->Execute()) cur_text()->Assign(font);
  focus_editor();
}

void TREEditorFrame::EditUndo(vcl::TObject*) {
  if (RichEdit1->HandleAllocated()) SendMessage(RichEdit1->Handle(), EM_UNDO, 0, 0);
}

void TREEditorFrame::FileOpen(vcl::TObject*) {
  if (!OpenDialog->Execute()) return;
  RichEdit1->Lines()->LoadFromFile(OpenDialog->FileName());
  focus_editor();
  // Loading replaces the text, so the bar and ruler have to be brought in line with the new
  // selection.
  SelectionChange(this);
}

void TREEditorFrame::FileSaveAs(vcl::TObject*) {
  if (SaveDialog->Execute()) RichEdit1->Lines()->SaveToFile(SaveDialog->FileName());
}

void TREEditorFrame::RulerItemMouseDown(vcl::TObject* sender, vcl::TMouseButton, vcl::TShiftState, int x, int) {
  auto* item = static_cast<vcl::TControl*>(sender);
  // x is relative to the marker, so x + Left is the pointer's place on the ruler, and subtracting
  // half the width centres the marker under it. Width 8, Left 40 and x 7 give offset 4 and a new
  // Left of 43. Mouse move and mouse up reuse this offset.
  drag_ofs_ = item->Width() / 2;
  item->SetLeft(x + item->Left() - drag_ofs_);
  dragging_ = true;
}

void TREEditorFrame::RulerItemMouseMove(vcl::TObject* sender, vcl::TShiftState, int x, int) {
  if (!dragging_) return;
  auto* item = static_cast<vcl::TControl*>(sender);
  item->SetLeft(x + item->Left() - drag_ofs_);
}

void TREEditorFrame::FirstIndMouseUp(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x,
                                     int y) {
  dragging_ = false;
  // With offset 4 this is the reverse of SelectionChange: a marker at 12 gives 4 + 12 - 6 = 10.
  RichEdit1->Paragraph()->SetFirstIndent(drag_ofs_ + FirstInd->Left() - 6);
  // The left indent is relative to the first-line indent just changed, so it is worked out again
  // from the left marker, which has not moved. With that marker at 32 and offset 4, a first indent
  // going from 10 to 15 takes the left indent from 20 to 15, and the body of the paragraph stays
  // in place.
  LeftIndMouseUp(sender, button, shift, x, y);
}

void TREEditorFrame::LeftIndMouseUp(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  dragging_ = false;
  vcl::TParaAttributes* para = RichEdit1->Paragraph();
  para->SetLeftIndent(LeftInd->Left() + drag_ofs_ - para->FirstIndent() - 6);
  SelectionChange(this);
}

void TREEditorFrame::RightIndMouseUp(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  dragging_ = false;
  // Measured from the right edge, so dragging the marker left enlarges the indent. SelectionChange
  // then redraws the markers from the stored values.
  RichEdit1->Paragraph()->SetRightIndent(Ruler->ClientWidth() + drag_ofs_ - RightInd->Left() - 14);
  SelectionChange(this);
}

// ---- the dialog ----

TREEditor::TREEditor(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetCaption("Rich Edit");
  SetPosition(vcl::poScreenCenter);
  SetBorderStyle(vcl::bsSizeable);
  SetBorderIcons({vcl::biSystemMenu});
  SetBounds(0, 0, 550, 300);
  // The form owns the frame and frees it with itself. frame_ is set before init because ok_cancel
  // recognises the buttons through it.
  frame_ = new TREEditorFrame(this);
  frame_->init(this, vcl::TNotifyEvent(this, &TREEditor::ok_cancel));
}

void TREEditor::ok_cancel(vcl::TObject* sender) {
  // Setting a modal result is what ends ShowModal; edit_rich_text then tests for mrOk.
  if (sender == frame_->btnOK)
    SetModalResult(vcl::mrOk);
  else if (sender == frame_->btnCancel)
    SetModalResult(vcl::mrCancel);
}

bool edit_rich_text(vcl::TStrings* strings) {
  auto* editor = new TREEditor(vcl::Application);
  bool ok = false;
  try {
    editor->frame()->set_text(strings);
    ok = editor->ShowModal() == vcl::mrOk;
    // The text has to be fetched before Free, which destroys the frame together with the form.
    if (ok) editor->frame()->get_text(strings);
  } catch (...) {
    // The form belongs to Application, so without this call a failed load or save would keep it
    // alive until the application ends.
    editor->Free();
    throw;
  }
  editor->Free();
  return ok;
}

}  // namespace Quorinutils
