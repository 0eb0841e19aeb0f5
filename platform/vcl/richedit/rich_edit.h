#pragma once
// TRichEdit: the rich-edit control on our document model. It answers the messages the grid sends to its hidden
// header and footer control and the properties the design-time editor uses.
//
// Messages (numbers of messages.h, structures below):
//  - WM_SETTEXT (LParam: UTF-8, RTF when it starts with "{\rtf" in rich-text mode), WM_GETTEXT (WParam: buffer
//    size, LParam: buffer; paragraphs joined by CR LF, cut on a character boundary), WM_GETTEXTLENGTH.
//  - EM_STREAMIN / EM_STREAMOUT with SF_RTF or SF_TEXT: the callback is asked for (or given) at most 4096 bytes
//    at a time; a callback error stops the stream and is returned in dwError, never thrown. A stream replaces
//    the whole text: one that fails (callback error, malformed RTF, more than 64 MB) leaves the control empty,
//    never with the text it held before; dwError is the callback's code or kStreamFormatError.
//  - EM_GETRECT / EM_SETRECT (LParam: RECT*, nil restores the default): the formatting rectangle, by default the
//    client rectangle, at least one pixel each way. So the grid's hidden 5-pixel control (2-pixel client edges,
//    one pixel of client) reports a page of one pixel and a range of content height - 1, and the grid's
//    GetHeight, rect height x range / page + 5, comes to the content height + 4.
//  - EM_FORMATRANGE (WParam: render, LParam: FORMATRANGE*, nil releases and answers 0): see FormatRange.
//  - EM_SETTEXTMODE (TM_PLAINTEXT or TM_RICHTEXT; refused with 1 while the control holds text); streaming in a
//    whole RTF text returns the control to rich-text mode (the grid shares one control between a plain footer
//    and an RTF header),
//    EM_SETWORDWRAPMODE (kept, previous answered), EM_SETUNDOLIMIT (the steps kept, 100 at first; 0 turns undo
//    off), EM_UNDO, EM_CANUNDO, EM_REDO, EM_CANREDO (see Undo).
//  - WM_PAINT (the DC in WParam) paints the client area: background, then the text scrolled by the positions.
// Scroll information: vertical 0 .. content height - 1 with the formatting rectangle's height as page (>= 1),
// horizontal 0 .. widest line - 1 with its width as page; positions in pixels.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vcl/classes/timer.h"
#include "vcl/controls/clipbrd.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/graphics/graphics.h"
#include "vcl/richedit/rich_document.h"
#include "vcl/richedit/rich_layout.h"

// Rich-edit structures and constants the callers pass.
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_REDO = WM_USER + 84, EM_CANREDO = WM_USER + 85;
constexpr UINT EM_STREAMOUT = WM_USER + 74;
constexpr WPARAM SF_TEXT = 0x0001, SF_RTF = 0x0002, SFF_PLAINRTF = 0x4000;
constexpr WPARAM TM_PLAINTEXT = 1, TM_RICHTEXT = 2;
using EDITSTREAMCALLBACK = uint32_t (*)(uintptr_t cookie, uint8_t* buffer, int32_t cb, int32_t* pcb);
struct EDITSTREAM {
  uintptr_t dwCookie = 0;
  uint32_t dwError = 0;
  EDITSTREAMCALLBACK pfnCallback = nullptr;
};
struct CHARRANGE {
  int32_t cpMin = 0;
  int32_t cpMax = 0;
};
struct FORMATRANGE {
  HDC hdc = nullptr;
  HDC hdcTarget = nullptr;
  RECT rc{};      // twips
  RECT rcPage{};  // twips
  CHARRANGE chrg;
};

namespace vcl {

// The dwError of a stream that failed on its content rather than in its callback.
constexpr uint32_t kStreamFormatError = 0xFFFFFFFF;

enum TNumberingStyle { nsNone, nsBullet };

class TRichEdit;

// The character format of the selection (SelAttributes) or of new text (DefAttributes).
class TTextAttributes {
 public:
  TTextAttributes(TRichEdit* owner, bool selection) : owner_(owner), selection_(selection) {}
  std::string Name() const;
  void SetName(const std::string& v);
  int Size() const;  // points
  void SetSize(int v);
  TFontStyles Style() const;
  void SetStyle(TFontStyles v);
  TFontCharset Charset() const;
  void SetCharset(TFontCharset v);
  TColor Color() const;
  void SetColor(TColor v);
  void Assign(const TFont* font);

 private:
  rich::CharFormat Get() const;
  void Set(const rich::CharFormat& f, uint32_t mask);
  TRichEdit* owner_;
  bool selection_;
};

// The paragraph format of the paragraphs the selection touches; indents in points, as the class library has them.
class TParaAttributes {
 public:
  explicit TParaAttributes(TRichEdit* owner) : owner_(owner) {}
  TAlignment Alignment() const;
  void SetAlignment(TAlignment v);
  int FirstIndent() const;
  void SetFirstIndent(int v);
  int LeftIndent() const;
  void SetLeftIndent(int v);
  int RightIndent() const;
  void SetRightIndent(int v);
  TNumberingStyle Numbering() const;
  void SetNumbering(TNumberingStyle v);

 private:
  rich::ParaFormat Get() const;
  void Set(const rich::ParaFormat& f, uint32_t mask);
  TRichEdit* owner_;
};

// The control's lines: one string a paragraph (none for an empty control). Loading and saving go through the
// control, so RTF stays RTF (see TRichEdit::LoadFromString); call them through this class.
class TRichEditStrings : public TStrings {
  VCL_CLASS(TRichEditStrings, TStrings)
  explicit TRichEditStrings(TRichEdit* owner = nullptr) : owner_(owner) {}
  int Count() const override;
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;
  void LoadFromFile(const std::string& file_name);
  void SaveToFile(const std::string& file_name) const;

 private:
  void CheckIndex(int index, int count) const;
  TRichEdit* owner_;
};

class TRichEdit : public TWinControl {
  VCL_CLASS(TRichEdit, TWinControl)
 public:
  explicit TRichEdit(TComponent* owner);
  ~TRichEdit() override;

  const rich::Document& Document() const { return doc_; }
  TRichEditStrings* Lines() { return &lines_; }
  std::string GetText() const { return doc_.Text(); }
  // Replaces the whole text: RTF when it looks like RTF and the control is in rich-text mode, else plain.
  void SetTextBuf(const std::string& text);

  // Lines as stored text: RTF unless PlainText; loading takes RTF when the text starts with "{\rtf".
  // REQUIRES: nothing; a malformed RTF text raises rich::ERtfError and changes nothing.
  void LoadFromString(const std::string& text);
  std::string SaveToString() const;
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;

  bool PlainText() const { return plain_text_; }
  void SetPlainText(bool v) { plain_text_ = v; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  bool HideScrollBars() const { return hide_scroll_bars_; }
  void SetHideScrollBars(bool v) { hide_scroll_bars_ = v; }
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool v) {
    hide_selection_ = v;
    Invalidate();
  }
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle v);

  int32_t SelStart() const { return sel_start_; }
  void SetSelStart(int32_t v) { SetSelection(v, 0); }
  int32_t SelLength() const { return sel_length_; }
  void SetSelLength(int32_t v) { SetSelection(sel_start_, v); }
  void SetSelection(int32_t start, int32_t length);
  std::string SelText() const { return doc_.TextRange(sel_start_, sel_length_); }
  // Replaces the selection with text in the format typing there would have.
  void SetSelText(const std::string& text);
  TTextAttributes* SelAttributes() { return &sel_attributes_; }
  TTextAttributes* DefAttributes() { return &def_attributes_; }
  TParaAttributes* Paragraph() { return &paragraph_; }

  // The formatting rectangle in client coordinates.
  TRect FormatRect() const;
  // Undo takes back the last step and Redo puts it back, as often as there are steps. A step is what a user
  // does at once: a run of typing (Enter included), a run of Backspace or of Delete (each going on while the caret
  // stays where the run left it), a paste, a cut, a format change, a text set in code. Moving the caret or the
  // selection, or any other edit, ends a run. The selection comes back as it was before the step. A new edit
  // forgets what Redo could put back; loading a text forgets both.
  bool CanUndo() const { return !undo_.empty(); }
  bool Undo();
  bool CanRedo() const { return !redo_.empty(); }
  bool Redo();
  // The edits made until the matching EndUndoGroup are one step (a font chosen by name and character set).
  void BeginUndoGroup();
  void EndUndoGroup();
  // The clipboard (also WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR and the keys Ctrl+X/C/V, Shift+Del, Ctrl+Ins,
  // Shift+Ins): the selection goes out as text and RTF; a paste takes the RTF when there is one (formatting and
  // all), else the text in the format typing would have.
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  void ClearSelection();
  void SelectAll() {
    anchor_ = 0;
    SetSelection(0, -1);
  }

  // The caret: where typing goes (the moving end of the selection). It is drawn while the control has the focus
  // and blinks every 530 milliseconds; any move or edit shows it at once and scrolls it into view.
  int32_t CaretPosition() const { return sel_start_ == anchor_ ? sel_start_ + sel_length_ : sel_start_; }
  bool CaretShown() const { return caret_on_ && Focused(); }
  // The caret's rectangle in client coordinates (one pixel wide, as high as its line).
  TRect CaretRect() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnSelectionChange;
  static void Published(TPropList& list);

  void Dispatch(void* message) override;
  // The control's own editing: typed characters (UTF-8 arrives a byte at a time), Backspace and Delete; the arrows
  // (Up and Down by lines on the screen, keeping the column; Ctrl with Left and Right by words), Home and End of the
  // line (Ctrl: of the text), Page Up and Page Down by the lines that fit, all with Shift extending the selection;
  // Ctrl+A, Ctrl+Z, the clipboard keys; a left press placing the caret (Shift: extending), dragging selecting,
  // a double click selecting the word; the scroll bars and the wheel.
  void DefaultHandler(void* message) override;
  void SetBounds(int left, int top, int width, int height) override;

  // Used by the attribute objects: one undoable change of the document.
  void Edit(const std::function<void(rich::Document&)>& change);
  const rich::CharFormat& DefaultFormat() const { return default_format_; }
  void SetDefaultFormat(const rich::CharFormat& f, uint32_t mask);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void PaintWindow(HDC dc) override;

 private:
  enum class EditRun { none, typing, backspace, forward_delete };
  struct UndoStep {
    rich::Document doc;
    int32_t sel_start = 0, sel_length = 0;
  };
  void Replace(rich::Document doc, bool undoable);
  void PushStep(std::vector<UndoStep>& steps, UndoStep step);
  void TakeBack(std::vector<UndoStep>& from, std::vector<UndoStep>& to);
  // Runs one edit of a run of typing or deleting: it joins the step of the run it continues.
  void RunEdit(EditRun kind, const std::function<void()>& edit);
  void Changed();
  void UpdateScrollInfo();
  rich::Layout MakeLayout() const;
  void StreamIn(TMessage& m);
  void TypeChar(uint8_t c);
  void KeyDownEdit(uint16_t vk);
  void MoveCaret(int32_t to, bool extend);
  int32_t PositionAt(TPoint client) const;
  void MoveByLines(int lines, bool extend);
  void SelectWordAt(int32_t pos);
  int32_t WordEdge(int32_t pos, int direction) const;
  void ScrollToCaret();
  void ScrollTo(int bar, int pos);
  void ScrollMessage(int bar, TMessage& m);
  void ShowCaretNow();
  void BlinkCaret(TObject* sender);
  void PaintSelection(HDC dc, const rich::Layout& layout, TPoint origin);
  void StreamOut(TMessage& m);
  void PaintContent(HDC dc);
  COLORREF AutoColor() const;

  rich::Document doc_;
  rich::CharFormat default_format_;
  std::vector<UndoStep> undo_, redo_;  // oldest first
  int undo_limit_ = 100;
  EditRun run_ = EditRun::none;                                // the run the next edit of its kind joins
  int32_t run_caret_ = -1;                                     // where the caret stands while the run can go on
  bool joining_run_ = false;                                   // the edit under way belongs to the last step
  std::optional<std::pair<int32_t, int32_t>> step_selection_;  // the selection a run's step starts from
  int group_depth_ = 0;
  bool group_started_ = false;  // the group's step is on the stack
  bool plain_text_ = false;
  bool text_mode_plain_ = false;
  bool read_only_ = false;
  bool word_wrap_ = true;
  bool hide_scroll_bars_ = true;
  bool hide_selection_ = true;
  WPARAM word_wrap_mode_ = 0;
  TScrollStyle scroll_bars_ = ssNone;
  int32_t sel_start_ = 0, sel_length_ = 0;
  int32_t anchor_ = 0;        // the end of the selection that stays when Shift+arrows move the other
  std::string pending_utf8_;  // the first bytes of a character being typed
  bool mouse_selecting_ = false;
  int desired_x_ = -1;  // the column Up and Down keep, -1 when the caret moved otherwise
  bool caret_on_ = false;
  TTimer* caret_timer_ = nullptr;
  std::optional<TRect> format_rect_;
  TTextAttributes sel_attributes_{this, true};
  TTextAttributes def_attributes_{this, false};
  TParaAttributes paragraph_{this};
  TRichEditStrings lines_{this};
};

}  // namespace vcl
