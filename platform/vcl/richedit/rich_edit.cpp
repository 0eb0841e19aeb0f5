/*
 * Drives a rich-text edit control: a document of formatted paragraphs, a selection, undo history,
 * painting, streaming and keyboard and mouse input. An edit is made on a copy of the document and
 * handed to Replace, which records the old one for undo, installs the new one and calls Changed to
 * clamp the selection, refresh the scroll ranges and fire the events. The attribute and line-list
 * classes hold no text of their own; they read the owner's document and write through its Edit.
 * Window messages enter at Dispatch and DefaultHandler, whose key and mouse branches end in
 * MoveCaret, RunEdit or SetSelText. Painting, hit-testing and caret movement each lay the document
 * out anew and must share one resolution, 96 dots per inch, and the same scroll offsets.
 */
#include "vcl/richedit/rich_edit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "vcl/classes/file_replace.h"
#include "vcl/classes/streams.h"
#include "vcl/graphics/gdi.h"
#include "vcl/richedit/code_page.h"
#include "vcl/richedit/rich_render.h"
#include "vcl/richedit/rtf_reader.h"
#include "vcl/richedit/rtf_writer.h"

namespace vcl {

namespace {

// Bytes offered to a stream callback in one call, for reading and for writing alike.
constexpr int32_t kStreamChunk = 4096;
constexpr uint32_t kCaretBlinkMs = 530;  // the desktop's usual caret blink time
// 67,108,864 bytes. StreamIn tests it after each chunk is appended, so the buffer can pass it by
// at most one chunk before the stream is refused.
constexpr size_t kMaxStreamBytes = size_t{64} << 20;

// Turns a font into run terms: points are doubled into half points (10 becomes 20), and a negative
// colour, which is how the class library marks system colours, becomes the automatic colour that
// is resolved when painting.
rich::CharFormat FormatOfFont(const TFont* font) {
  rich::CharFormat format;
  format.face = font->Name();
  format.size = font->Size() * 2;
  format.charset = font->Charset();
  format.style = 0;
  if (font->Style().Contains(fsBold)) format.style |= rich::kBold;
  if (font->Style().Contains(fsItalic)) format.style |= rich::kItalic;
  if (font->Style().Contains(fsUnderline)) format.style |= rich::kUnderline;
  if (font->Style().Contains(fsStrikeOut)) format.style |= rich::kStrikeOut;
  format.color = font->Color() < 0 ? rich::kAutoColor : int32_t{font->Color()};
  return format;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Attributes

rich::CharFormat TTextAttributes::Get() const {
  // One class serves two objects: without the selection flag it describes the format new text
  // starts with, otherwise the selected text.
  if (!selection_) return owner_->DefaultFormat();
  const rich::Document& doc = owner_->Document();
  // The mask is not asked for, so the caller cannot tell a value shared by the whole selection
  // from a field that differs inside it.
  return doc.RangeFormat(owner_->SelStart(), owner_->SelLength(), nullptr);
}

// The setters below fill one field of a fresh CharFormat and name it in the mask. The other fields
// hold defaults such as "Arial" and must stay out of the mask, or they would overwrite the text's
// own formats.
void TTextAttributes::Set(const rich::CharFormat& f, uint32_t mask) {
  if (!selection_) {
    owner_->SetDefaultFormat(f, mask);
    return;
  }
  int32_t start = owner_->SelStart(), length = owner_->SelLength();
  if (length == 0) {
    // Nothing selected: the format applies to what is typed next, as the control keeps it at the caret.
    owner_->SetDefaultFormat(f, mask);
    return;
  }
  // Going through Edit makes this one undo step, and none at all if the text already has the
  // format.
  owner_->Edit([&](rich::Document& d) { d.SetCharFormat(start, length, f, mask); });
}

std::string TTextAttributes::Name() const {
  return Get().face;
}
void TTextAttributes::SetName(const std::string& v) {
  rich::CharFormat format;
  format.face = v;
  Set(format, rich::kMaskFace);
}
int TTextAttributes::Size() const {
  // Half points to whole points, rounding down: 21 half points read as 10.
  return Get().size / 2;
}
void TTextAttributes::SetSize(int v) {
  rich::CharFormat format;
  // Clamped before doubling, so the stored size lies between 2 and 3276 half points and the
  // multiplication cannot overflow.
  format.size = std::clamp(v, 1, 1638) * 2;
  Set(format, rich::kMaskSize);
}
TFontStyles TTextAttributes::Style() const {
  uint8_t style = Get().style;
  TFontStyles styles;
  if (style & rich::kBold) styles << (fsBold);
  if (style & rich::kItalic) styles << (fsItalic);
  if (style & rich::kUnderline) styles << (fsUnderline);
  if (style & rich::kStrikeOut) styles << (fsStrikeOut);
  return styles;
}
void TTextAttributes::SetStyle(TFontStyles v) {
  rich::CharFormat format;
  format.style = (v.Contains(fsBold) ? rich::kBold : 0) | (v.Contains(fsItalic) ? rich::kItalic : 0) |
                 (v.Contains(fsUnderline) ? rich::kUnderline : 0) | (v.Contains(fsStrikeOut) ? rich::kStrikeOut : 0);
  Set(format, rich::kMaskStyle);
}
TFontCharset TTextAttributes::Charset() const {
  return static_cast<TFontCharset>(Get().charset);
}
void TTextAttributes::SetCharset(TFontCharset v) {
  rich::CharFormat format;
  format.charset = v;
  Set(format, rich::kMaskCharset);
}
TColor TTextAttributes::Color() const {
  int32_t color = Get().color;
  // The automatic colour is a marker rather than a colour value, so it is given out as the system
  // colour that SetColor turns back into the marker.
  return color == rich::kAutoColor ? clWindowText : TColor(color);
}
void TTextAttributes::SetColor(TColor v) {
  rich::CharFormat format;
  // Window text and default stay automatic and follow the system colour when painted. Other system
  // colours are resolved to plain RGB here, so the stored value is fixed from now on.
  format.color = v == clWindowText || v == clDefault ? rich::kAutoColor : int32_t{ColorToRGB(v)};
  Set(format, rich::kMaskColor);
}
void TTextAttributes::Assign(const TFont* font) {
  if (font) Set(FormatOfFont(font), rich::kMaskAllChar);
}

rich::ParaFormat TParaAttributes::Get() const {
  const rich::Document& doc = owner_->Document();
  // Only the paragraph where the selection starts is read, while Set reaches each paragraph the
  // selection touches.
  return doc.Paragraphs()[doc.ParagraphAt(owner_->SelStart())].format;
}

void TParaAttributes::Set(const rich::ParaFormat& f, uint32_t mask) {
  int32_t start = owner_->SelStart(), length = owner_->SelLength();
  owner_->Edit([&](rich::Document& d) { d.SetParaFormat(start, length, f, mask); });
}

// Justify has no case here and is reported as left-justified.
TAlignment TParaAttributes::Alignment() const {
  switch (Get().alignment) {
    case rich::Alignment::Right: return taRightJustify;
    case rich::Alignment::Center: return taCenter;
    default: return taLeftJustify;
  }
}
void TParaAttributes::SetAlignment(TAlignment v) {
  rich::ParaFormat para;
  para.alignment = v == taRightJustify ? rich::Alignment::Right
                   : v == taCenter     ? rich::Alignment::Center
                                       : rich::Alignment::Left;
  Set(para, rich::kMaskAlignment);
}
int TParaAttributes::FirstIndent() const {
  // Twips to points, 20 to a point; the division drops the remainder, so 35 twips read as 1.
  return Get().first_indent / 20;
}
void TParaAttributes::SetFirstIndent(int v) {
  rich::ParaFormat para;
  // The bound is 524,288 points either way; times 20 that is 10,485,760 twips, well inside 32
  // bits. Negative values are allowed because a hanging indent needs them.
  para.first_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(para, rich::kMaskFirstIndent);
}
int TParaAttributes::LeftIndent() const {
  return Get().left_indent / 20;
}
void TParaAttributes::SetLeftIndent(int v) {
  rich::ParaFormat para;
  para.left_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(para, rich::kMaskLeftIndent);
}
int TParaAttributes::RightIndent() const {
  return Get().right_indent / 20;
}
void TParaAttributes::SetRightIndent(int v) {
  rich::ParaFormat para;
  para.right_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(para, rich::kMaskRightIndent);
}
TNumberingStyle TParaAttributes::Numbering() const {
  return Get().numbering == rich::Numbering::Bullet ? nsBullet : nsNone;
}
void TParaAttributes::SetNumbering(TNumberingStyle v) {
  rich::ParaFormat para;
  para.numbering = v == nsBullet ? rich::Numbering::Bullet : rich::Numbering::None;
  Set(para, rich::kMaskNumbering);
}

// ---------------------------------------------------------------------------------------------------------------
// Lines

void TRichEditStrings::CheckIndex(int index, int count) const {
  // Callers check before they start an Edit, so a bad index throws with the document untouched.
  if (index < 0 || index >= count) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TRichEditStrings::Count() const {
  const rich::Document& document = owner_->Document();
  // A document always has a paragraph, so empty text has to be told apart from one line. No text
  // gives 0 lines, while a lone break gives 2 empty ones.
  return document.Empty() && document.Paragraphs().size() == 1 ? 0 : static_cast<int>(document.Paragraphs().size());
}

std::string TRichEditStrings::Get(int index) const {
  CheckIndex(index, Count());
  return owner_->Document().Paragraphs()[static_cast<size_t>(index)].Text();
}

void TRichEditStrings::Put(int index, const std::string& s) {
  CheckIndex(index, Count());
  owner_->Edit([&](rich::Document& d) {
    int32_t start = 0;
    for (int i = 0; i < index; ++i) start += d.Paragraphs()[static_cast<size_t>(i)].Length() + 1;
    // Read before the old characters go, so the new text takes the format found at the start of
    // the line while that line still stood.
    rich::CharFormat format = d.FormatAt(start);
    d.Delete(start, d.Paragraphs()[static_cast<size_t>(index)].Length());
    // Breaks inside the new text split the line, so one Put can raise the line count.
    d.Insert(start, s, format);
  });
}

void TRichEditStrings::Insert(int index, const std::string& s) {
  int count = Count();
  // An index equal to the count is valid here and means append.
  if (index != count) CheckIndex(index, count);
  owner_->Edit([&](rich::Document& d) {
    // The single empty paragraph is filled in place. Adding a break as well would turn 0 lines
    // into 2 instead of 1.
    if (count == 0) {
      d.Insert(0, s, owner_->DefaultFormat());
      return;
    }
    int32_t start = 0;
    for (int i = 0; i < index; ++i) start += d.Paragraphs()[static_cast<size_t>(i)].Length() + 1;
    // The last paragraph has no break of its own, so an appended line brings its break in front
    // and an inserted one brings it behind. With lines "a" and "b", index 2 adds a break and the
    // text at the end, while index 1 puts the text and a break at position 2.
    if (index == count)
      d.Insert(d.Length(), "\r\n" + s, d.FormatAt(d.Length()));
    else
      d.Insert(start, s + "\r\n", d.FormatAt(start));
  });
}

void TRichEditStrings::Delete(int index) {
  int count = Count();
  CheckIndex(index, count);
  owner_->Edit([&](rich::Document& d) {
    int32_t start = 0;
    for (int i = 0; i < index; ++i) start += d.Paragraphs()[static_cast<size_t>(i)].Length() + 1;
    int32_t len = d.Paragraphs()[static_cast<size_t>(index)].Length();
    if (index + 1 < count)
      d.Delete(start, len + 1);  // the line and its break
    else if (index > 0)
      d.Delete(start - 1, len + 1);  // the last line and the break before it
    else
      d.Delete(0, len);
  });
}

void TRichEditStrings::Clear() {
  owner_->Edit([&](rich::Document& d) { d.Clear(owner_->DefaultFormat()); });
}

void TRichEditStrings::LoadFromStream(TStream* stream) {
  owner_->LoadFromStream(stream);
}
void TRichEditStrings::SaveToStream(TStream* stream) const {
  owner_->SaveToStream(stream);
}

void TRichEditStrings::LoadFromFile(const std::string& file_name) {
  TFileStream stream(file_name, fmOpenRead);
  LoadFromStream(&stream);
}

void TRichEditStrings::SaveToFile(const std::string& file_name) const {
  ReplaceFileWith(file_name, [this](TStream* stream) { SaveToStream(stream); });
}

// ---------------------------------------------------------------------------------------------------------------
// The control

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner) {
  // The size is in half points, so this is 8 points.
  default_format_.face = "MS Sans Serif";
  default_format_.size = 16;
  default_format_.charset = DEFAULT_CHARSET;
  // The member was built before the default format was filled in, so it is replaced to make the
  // empty text start in that format.
  doc_ = rich::Document(default_format_);
  tab_stop_ = true;
  width_ = 185;
  height_ = 89;
  color_ = clWindow;
  // The control is the timer's owner and frees it. It stays off until the control gets the focus.
  caret_timer_ = new TTimer(this);
  caret_timer_->SetEnabled(false);
  caret_timer_->SetInterval(kCaretBlinkMs);
  caret_timer_->SetOnTimer(TNotifyEvent(this, &TRichEdit::BlinkCaret));
}

void TRichEdit::Published(TPropList& p) {
  p.Add<TRichEdit>("ScrollBars", &TRichEdit::ScrollBars, &TRichEdit::SetScrollBars).Default(ssNone);
  p.Add<TRichEdit>("OnChange", &TRichEdit::OnChange, &TRichEdit::OnChange);
  p.Add<TRichEdit>("OnSelectionChange", &TRichEdit::OnSelectionChange, &TRichEdit::OnSelectionChange);
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
  // The bars are window styles read at creation, which is why SetScrollBars recreates an existing
  // window.
  if (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) params.Style |= WS_HSCROLL;
}

void TRichEdit::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateScrollInfo();
}

void TRichEdit::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  // The page size of both bars, and the line breaks when wrapping, depend on the client area, so a
  // new size needs new scroll ranges.
  UpdateScrollInfo();
}

void TRichEdit::SetScrollBars(TScrollStyle v) {
  if (scroll_bars_ == v) return;
  scroll_bars_ = v;
  if (HandleAllocated()) RecreateWnd();
  UpdateScrollInfo();
}

void TRichEdit::SetWordWrap(bool v) {
  if (word_wrap_ == v) return;
  word_wrap_ = v;
  UpdateScrollInfo();
  Invalidate();
}

void TRichEdit::SetDefaultFormat(const rich::CharFormat& f, uint32_t mask) {
  // Typing after a format chosen at the caret is a new step.
  run_ = EditRun::none;
  // Text already in the document keeps its format; only the fields in the mask change in the
  // default.
  rich::MergeCharFormat(default_format_, f, mask);
  // Empty text has no run to hold a format, so the document is rebuilt to give its one paragraph
  // the new default. This adds no undo step and fires no change event.
  if (doc_.Empty()) {
    rich::Document doc(default_format_);
    doc_ = std::move(doc);
    UpdateScrollInfo();
  }
}

TRect TRichEdit::FormatRect() const {
  // A rectangle set through EM_SETRECT wins over the client area and does not follow later
  // resizing.
  if (format_rect_) return *format_rect_;
  TRect client = ClientRect();
  // At least one pixel each way, so a control without a size still gives the layout a positive
  // width.
  client.right = std::max(client.right, client.left + 1);
  client.bottom = std::max(client.bottom, client.top + 1);
  return client;
}

// Nothing is cached: a layout reflects the document, frame and wrap setting at the moment of the
// call. Callers that need several answers make one and reuse it, and must not keep it across an
// edit.
rich::Layout TRichEdit::MakeLayout() const {
  rich::BackendMeasurer measurer;
  TRect frame = FormatRect();
  return rich::LayoutDocument(doc_, rich::LayoutOptions{frame.Width(), word_wrap_, 96}, measurer);
}

void TRichEdit::UpdateScrollInfo() {
  rich::Layout layout = MakeLayout();
  TRect frame = FormatRect();
  SCROLLINFO& vert = ScrollInfo(SB_VERT);
  vert.nMin = 0;
  vert.nMax = std::max(layout.height - 1, 0);
  vert.nPage = static_cast<UINT>(std::max<int>(frame.Height(), 1));
  // The last useful position is nMax - nPage + 1: text 300 pixels high in a frame of 100 gives
  // nMax 299 and a last position of 200. Text that fits gives 0. The old position is kept where it
  // still lies in range.
  vert.nPos = std::clamp(vert.nPos, 0, std::max(0, vert.nMax - static_cast<int>(vert.nPage) + 1));
  vert.nTrackPos = vert.nPos;
  SCROLLINFO& horz = ScrollInfo(SB_HORZ);
  horz.nMin = 0;
  horz.nMax = std::max(layout.width - 1, 0);
  horz.nPage = static_cast<UINT>(std::max<int>(frame.Width(), 1));
  horz.nPos = std::clamp(horz.nPos, 0, std::max(0, horz.nMax - static_cast<int>(horz.nPage) + 1));
  horz.nTrackPos = horz.nPos;
}

// The change runs on a copy, so an exception from it leaves the document, the selection and the
// undo history as they were.
void TRichEdit::Edit(const std::function<void(rich::Document&)>& change) {
  rich::Document doc = doc_;
  change(doc);
  // An edit that alters nothing adds no undo step, keeps the redo steps and fires no event.
  if (doc == doc_) return;
  Replace(std::move(doc), true);
}

// The document passed in becomes the text whether or not it differs; callers that want the
// comparison go through Edit.
void TRichEdit::Replace(rich::Document doc, bool undoable) {
  if (text_mode_plain_) {
    // Plain-text mode has one format for all of the text.
    for (rich::Paragraph& para : doc.MutableParagraphs()) {
      for (rich::Run& run : para.runs) run.format = default_format_;
      para.mark = default_format_;
      para.format = rich::ParaFormat{};
    }
    // Giving all runs one format leaves equal neighbours, which the document must not hold, so
    // they are merged.
    doc.Normalize();
  }
  if (undoable && undo_limit_ > 0) {
    const bool in_started_group = group_depth_ > 0 && group_started_;
    // A keystroke that joins a run, and any later edit in an open group, adds no step: the one
    // already stored holds the text from before the first of them, so a single Undo takes them all
    // back.
    if (!joining_run_ && !in_started_group) {
      // RunEdit stores the selection as it was before the edit, because Backspace selects a
      // character first. With the caret at 5 the current selection is (4, 1), but Undo must bring
      // back (5, 0).
      const auto [start, length] = step_selection_.value_or(std::pair{sel_start_, sel_length_});
      // This empties the current document, so nothing may read it until the new one is assigned
      // below.
      PushStep(undo_, UndoStep{std::move(doc_), start, length});
      if (group_depth_ > 0) group_started_ = true;
    }
    // Redo steps continue from the text just replaced, so they go even when the edit joined an
    // earlier step.
    redo_.clear();
  }
  // An edit from outside a typing run ends it, or the next key would be folded into a step it has
  // nothing to do with.
  if (!joining_run_) run_ = EditRun::none;
  doc_ = std::move(doc);
  Changed();
}

// The newest steps are at the back, so the oldest fall off the front: with a limit of 100, the
// 101st push drops one.
void TRichEdit::PushStep(std::vector<UndoStep>& steps, UndoStep step) {
  steps.push_back(std::move(step));
  if (steps.size() > static_cast<size_t>(std::max(undo_limit_, 0)))
    steps.erase(steps.begin(), steps.end() - std::max(undo_limit_, 0));
}

void TRichEdit::RunEdit(EditRun kind, const std::function<void()>& edit) {
  // An edit joins the last step only if it is of the same kind, nothing is selected, the caret is
  // where that edit left it and there is a step to join. Typing "abc" thus makes one step, while
  // typing, moving away and typing again makes two.
  const bool joins = kind == run_ && sel_length_ == 0 && CaretPosition() == run_caret_ && !undo_.empty();
  step_selection_ = std::pair{sel_start_, sel_length_};
  joining_run_ = joins;
  try {
    edit();
  } catch (...) {
    // Left set, this flag would make later edits change the text without recording a step.
    joining_run_ = false;
    step_selection_.reset();
    run_ = EditRun::none;
    throw;
  }
  joining_run_ = false;
  step_selection_.reset();
  // Set after the edit, because the caret move inside it goes through SetSelection, which ends the
  // current run.
  run_ = kind;
  run_caret_ = CaretPosition();
}

void TRichEdit::BeginUndoGroup() {
  // Groups nest, and only the outermost call starts one. Ending the typing run keeps the group's
  // first edit from joining a step made before the group.
  if (group_depth_++ == 0) {
    group_started_ = false;
    run_ = EditRun::none;
  }
}

void TRichEdit::EndUndoGroup() {
  // An end without a begin is ignored, so the depth never goes below zero.
  if (group_depth_ > 0 && --group_depth_ == 0) group_started_ = false;
}

void TRichEdit::Changed() {
  int32_t start = doc_.Clamp(sel_start_);
  // The new text may be shorter than the selection reaches: start 8 with length 4 in a text of 10
  // becomes length 2.
  int32_t length = std::clamp(sel_length_, 0, doc_.Length() - start);
  bool selection_moved = start != sel_start_ || length != sel_length_;
  sel_start_ = start;
  sel_length_ = length;
  if (selection_moved) anchor_ = sel_start_;
  UpdateScrollInfo();
  ShowCaretNow();
  ScrollToCaret();
  Invalidate();
  // The events come last, when selection, scroll ranges and caret agree with the new text, because
  // a handler may read the control or edit it again.
  if (OnChange) OnChange(this);
  if (selection_moved && OnSelectionChange) OnSelectionChange(this);
}

bool TRichEdit::Undo() {
  if (undo_.empty()) return false;
  TakeBack(undo_, redo_);
  return true;
}

bool TRichEdit::Redo() {
  if (redo_.empty()) return false;
  TakeBack(redo_, undo_);
  return true;
}

// The last step of `from` becomes the document; what it replaces goes onto `to`.
void TRichEdit::TakeBack(std::vector<UndoStep>& from, std::vector<UndoStep>& to) {
  run_ = EditRun::none;
  UndoStep step = std::move(from.back());
  from.pop_back();
  // Each step holds a whole document, so undo and redo are the same exchange with the lists
  // swapped. One step leaves a list and one enters the other, so their total stays the same.
  to.push_back(UndoStep{std::move(doc_), sel_start_, sel_length_});
  doc_ = std::move(step.doc);
  // The old selection is first fitted to the restored text; the one saved with the step is applied
  // after that.
  Changed();
  // SetSelection returns early when the range is already the one wanted and then leaves the anchor
  // alone, so the anchor is set here too.
  anchor_ = doc_.Clamp(step.sel_start);
  SetSelection(step.sel_start, step.sel_length);
  anchor_ = sel_start_;
}

void TRichEdit::SetSelection(int32_t start, int32_t length) {
  int32_t first = doc_.Clamp(start);
  // A negative length selects to the end: start 3 with length -1 in a text of 10 gives 7.
  int32_t count = length < 0 ? doc_.Length() - first : std::clamp(length, 0, doc_.Length() - first);
  // An unchanged selection fires no event and does not end a typing run.
  if (first == sel_start_ && count == sel_length_) return;
  if (first != run_caret_ || count != 0) run_ = EditRun::none;  // the caret left the run
  sel_start_ = first;
  sel_length_ = count;
  // A selection set in code has its caret at the end: Shift with the arrows goes on from there.
  anchor_ = first;
  ShowCaretNow();
  ScrollToCaret();
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TRichEdit::SetSelText(const std::string& text) {
  int32_t start = sel_start_, length = sel_length_;
  // FormatAt looks at the character before a position, so start + 1 gives the format of the first
  // selected character. Replacing a bold word therefore gives bold text. Empty text has no
  // character to ask and uses the default.
  rich::CharFormat format =
      length > 0 ? doc_.FormatAt(start + 1) : (doc_.Empty() ? default_format_ : doc_.FormatAt(start));
  rich::Document before = doc_;
  rich::Document doc = doc_;
  doc.Delete(start, length);
  // The advance is measured, not taken from the text's size: a "\r\n" is two bytes but one
  // position, and Insert drops some control characters.
  int32_t len0 = doc.Length();
  doc.Insert(start, text, format);
  int32_t inserted = doc.Length() - len0;
  Replace(std::move(doc), true);
  SetSelection(start + inserted, 0);
}

void TRichEdit::SetTextBuf(const std::string& text) {
  rich::Document doc(default_format_);
  bool done = false;
  // Text that looks like RTF but cannot be read is shown literally, whereas LoadFromString lets
  // the error reach its caller.
  if (!text_mode_plain_ && rich::LooksLikeRtf(text)) {
    try {
      doc = rich::ReadRtf(text, default_format_);
      done = true;
    } catch (const rich::ERtfError&) {
      // Not RTF after all: the control shows it as it is.
    }
  }
  if (!done) doc = rich::ReadPlainText(text, default_format_);
  // Cleared before Replace, so Changed finds the selection already in range and reports no
  // selection change.
  sel_start_ = sel_length_ = anchor_ = 0;
  Replace(std::move(doc), true);
}

void TRichEdit::LoadFromString(const std::string& text) {
  // Parsing comes first: if it throws, text, selection and history are still the old ones. In
  // plain-text mode RTF is read all the same, and Replace then strips its formats.
  rich::Document doc =
      rich::LooksLikeRtf(text) ? rich::ReadRtf(text, default_format_) : rich::ReadPlainText(text, default_format_);
  sel_start_ = sel_length_ = anchor_ = 0;
  Replace(std::move(doc), false);
  // Loading is not undoable, and older steps would bring back text from before the load.
  undo_.clear();
  redo_.clear();
}

std::string TRichEdit::SaveToString() const {
  return plain_text_ || text_mode_plain_ ? doc_.Text() : rich::WriteRtf(doc_);
}

void TRichEdit::LoadFromStream(TStream* stream) {
  // Reads from the stream's current position, not its start. The floor of 0 matters when the
  // position lies past the end, since a negative number would become a huge size.
  std::string text(static_cast<size_t>(std::max<int64_t>(stream->Size() - stream->Position(), 0)), '\0');
  // Cut down to what was really read, or the tail would be zero bytes.
  text.resize(static_cast<size_t>(stream->Read(text.data(), static_cast<int64_t>(text.size()))));
  LoadFromString(text);
}

void TRichEdit::SaveToStream(TStream* stream) const {
  std::string text = SaveToString();
  stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TRichEdit::StreamIn(TMessage& m) {
  auto* edit_stream = reinterpret_cast<EDITSTREAM*>(m.LParam);
  m.Result = 0;
  if (!edit_stream || !edit_stream->pfnCallback) return;
  // Cleared first, so the caller finds an error here only if this transfer sets one.
  edit_stream->dwError = 0;
  // A stream replaces the whole text, so a refused one leaves the control empty: keeping the old text would show
  // it as if it were the new one (the grid loads its header and footer through one control).
  auto refuse = [&](uint32_t error) {
    edit_stream->dwError = error;
    sel_start_ = sel_length_ = 0;
    // Recorded as undoable, so the text lost to a refused stream can be brought back.
    Replace(rich::Document(default_format_), true);
  };
  std::string input;
  uint8_t buffer[kStreamChunk];
  for (;;) {
    int32_t got = 0;
    uint32_t error = edit_stream->pfnCallback(edit_stream->dwCookie, buffer, kStreamChunk, &got);
    if (error != 0) {
      refuse(error);
      return;
    }
    // The callback marks the end of its data by delivering nothing. The text is parsed only when
    // whole, so chunks may split a character or an RTF control word.
    if (got <= 0) break;
    got = std::min(got, kStreamChunk);  // a callback that claims more than it was given is not believed
    input.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    if (input.size() > kMaxStreamBytes) {
      refuse(kStreamFormatError);
      return;
    }
  }
  rich::Document doc(default_format_);
  if (m.WParam & SF_RTF) {
    try {
      doc = rich::ReadRtf(input, default_format_);
    } catch (const rich::ERtfError&) {
      refuse(kStreamFormatError);
      return;
    }
    // The grid loads plain footers and RTF headers through one control: a whole RTF text brings rich-text mode
    // back, or a header measured after a plain footer would lose its formatting.
    text_mode_plain_ = false;
  } else {
    doc = rich::ReadPlainText(input, default_format_);
  }
  sel_start_ = sel_length_ = anchor_ = 0;
  Replace(std::move(doc), true);
  // Counted after Replace, in code points with a break as one, not in the bytes that were read.
  m.Result = doc_.Length();
}

void TRichEdit::StreamOut(TMessage& m) {
  auto* edit_stream = reinterpret_cast<EDITSTREAM*>(m.LParam);
  m.Result = 0;
  if (!edit_stream || !edit_stream->pfnCallback) return;
  edit_stream->dwError = 0;
  // In plain-text mode the plain text goes out even when RTF was asked for.
  std::string out = (m.WParam & SF_RTF) && !text_mode_plain_ ? rich::WriteRtf(doc_) : doc_.Text();
  size_t done = 0;
  while (done < out.size()) {
    int32_t chunk_size = static_cast<int32_t>(std::min<size_t>(kStreamChunk, out.size() - done));
    // The callback takes a writable pointer, so it gets a copy of the chunk and cannot alter the
    // text still to be sent.
    std::string chunk = out.substr(done, static_cast<size_t>(chunk_size));
    int32_t taken = 0;
    uint32_t error =
        edit_stream->pfnCallback(edit_stream->dwCookie, reinterpret_cast<uint8_t*>(chunk.data()), chunk_size, &taken);
    if (error != 0) {
      edit_stream->dwError = error;
      break;
    }
    // A callback that takes nothing ends the transfer; going on would offer the same bytes for
    // ever.
    if (taken <= 0) break;
    // A partly taken chunk is continued from where it stopped: if 1000 of 4096 bytes were taken,
    // the next chunk starts at byte 1000. The minimum keeps an excessive claim from skipping
    // bytes.
    done += static_cast<size_t>(std::min(taken, chunk_size));
  }
  m.Result = static_cast<LRESULT>(done);
}

COLORREF TRichEdit::AutoColor() const {
  return static_cast<COLORREF>(ColorToRGB(clWindowText));
}

void TRichEdit::PaintWindow(HDC dc) {
  PaintContent(dc);
}

void TRichEdit::PaintContent(HDC dc) {
  TRect client = ClientRect();
  // The whole client area is filled before clipping, because the formatting rectangle may be
  // smaller and its margins need the background too.
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color_)));
  RECT area = client;
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  TRect frame = FormatRect();
  rich::Layout layout = MakeLayout();
  // Saved so that the clip set next does not outlast this call.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, frame.left, frame.top, frame.right, frame.bottom);
  // Where the layout's corner falls on the device: scrolled down by 48 in a frame that starts at
  // 0, it is at -48.
  TPoint origin(frame.left - ScrollInfo(SB_HORZ).nPos, frame.top - ScrollInfo(SB_VERT).nPos);
  {
    rich::DCPainter painter(dc, 96, AutoColor());
    rich::PaintLayout(layout, 0, layout.lines.size(), origin.x, origin.y, painter);
  }
  // Drawn over the finished text, and the caret after it, so the caret is not hidden by the
  // highlight.
  if (sel_length_ > 0 && (!hide_selection_ || Focused())) PaintSelection(dc, layout, origin);
  if (CaretShown() && !layout.lines.empty()) {
    TRect caret = CaretRect();
    HBRUSH caret_brush = CreateSolidBrush(AutoColor());
    RECT caret_rect = caret;
    FillRect(dc, &caret_rect, caret_brush);
    DeleteObject(caret_brush);
  }
  RestoreDC(dc, saved);
}

// The selection on each line it covers: the highlight behind, the text again in the highlight text colour.
// A selected paragraph break shows as a blank of half an em after the line.
void TRichEdit::PaintSelection(HDC dc, const rich::Layout& layout, TPoint origin) {
  const int32_t sel_from = sel_start_, sel_to = sel_start_ + sel_length_;
  rich::BackendMeasurer measurer;
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clHighlight)));
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const rich::LayoutLine& line = layout.lines[i];
    int32_t last = rich::LineEndPosition(layout, i);
    // The selection cut to this line's text; a line outside the selection yields an empty or
    // reversed range.
    int32_t from = std::max(sel_from, line.start), upto = std::min(sel_to, last);
    // True when the selection goes on past the line's text and the line holds a position after it,
    // such as its break.
    bool through_break = sel_to > last && last < line.end && sel_from <= last;
    // An empty line has no text to highlight but may have a selected break. For a line at 5 with
    // its break, inside a selection from 3 to 8, both ends are 5 and it is still drawn.
    if (from > upto || (from == upto && !through_break)) continue;
    int left = rich::XOfPosition(layout, i, from, measurer, 96),
        right = rich::XOfPosition(layout, i, upto, measurer, 96);
    // At least 3 pixels wide, so a selected empty line stays visible in a tiny font.
    if (through_break) right += std::max(3, rich::EmPixels(doc_.Paragraphs()[line.paragraph].mark, 96) / 2);
    TRect band(origin.x + left, origin.y + line.top, origin.x + right, origin.y + line.top + line.height);
    int saved = SaveDC(dc);
    // The whole line is drawn again in the highlight text colour, and this clip lets only the
    // selected part of it through.
    IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
    RECT band_rect = band;
    FillRect(dc, &band_rect, brush);
    rich::DCPainter painter(dc, 96, AutoColor());
    painter.ForceColor(static_cast<COLORREF>(ColorToRGB(clHighlightText)));
    rich::PaintLayout(layout, i, i + 1, origin.x, origin.y + line.top, painter);
    RestoreDC(dc, saved);
  }
  DeleteObject(brush);
}

TRect TRichEdit::CaretRect() const {
  rich::Layout layout = MakeLayout();
  TRect frame = FormatRect();
  // The scroll info accessor is not const; the positions are only read here.
  auto* self = const_cast<TRichEdit*>(this);
  TPoint origin(frame.left - self->ScrollInfo(SB_HORZ).nPos, frame.top - self->ScrollInfo(SB_VERT).nPos);
  // With no lines there is no height to take, so the result is a single pixel at the text's
  // corner.
  if (layout.lines.empty()) return TRect(origin.x, origin.y, origin.x + 1, origin.y + 1);
  int32_t caret = CaretPosition();
  size_t line_no = rich::LineOfPosition(layout, caret);
  rich::BackendMeasurer measurer;
  int caret_x = origin.x + rich::XOfPosition(layout, line_no, caret, measurer, 96);
  const rich::LayoutLine& line = layout.lines[line_no];
  return TRect(caret_x, origin.y + line.top, caret_x + 1, origin.y + line.top + line.height);
}

void TRichEdit::ShowCaretNow() {
  caret_on_ = true;
  if (Focused() && caret_timer_) {
    // Restarting the count keeps the caret steady while the user types or moves it.
    caret_timer_->SetEnabled(false);
    caret_timer_->SetEnabled(true);
  }
}

void TRichEdit::BlinkCaret(TObject*) {
  // A tick that arrives without the focus stops the timer itself, so it does not go on firing for
  // a hidden caret.
  if (!Focused()) {
    caret_timer_->SetEnabled(false);
    caret_on_ = false;
    return;
  }
  caret_on_ = !caret_on_;
  Invalidate();
}

void TRichEdit::ScrollTo(int bar, int pos) {
  SCROLLINFO& info = ScrollInfo(bar);
  // The upper bound is held at nMin or above, because clamp is undefined when its bounds cross, as
  // they would for text shorter than the page.
  pos = std::clamp(pos, info.nMin, std::max(info.nMin, info.nMax - static_cast<int>(info.nPage) + 1));
  if (pos == info.nPos) return;
  info.nPos = info.nTrackPos = pos;
  Invalidate();
}

// Keeps the caret inside the formatting rectangle: the least scrolling that shows its whole line and a few pixels
// on either side of it.
void TRichEdit::ScrollToCaret() {
  // Only what the user does scrolls: a hidden control the grid measures through keeps its positions.
  if (!Focused()) return;
  rich::Layout layout = MakeLayout();
  if (layout.lines.empty()) return;
  TRect frame = FormatRect();
  int32_t caret = CaretPosition();
  size_t line_no = rich::LineOfPosition(layout, caret);
  const rich::LayoutLine& line = layout.lines[line_no];
  int top = ScrollInfo(SB_VERT).nPos;
  // A line above the frame is aligned to its top, one below it to its bottom: in a frame of 100
  // scrolled to 0, a line from 96 to 112 scrolls to 12. A line already in view moves nothing.
  if (line.top < top)
    top = line.top;
  else if (line.top + line.height > top + frame.Height())
    top = line.top + line.height - frame.Height();
  ScrollTo(SB_VERT, top);
  rich::BackendMeasurer measurer;
  int caret_x = rich::XOfPosition(layout, line_no, caret, measurer, 96);
  int left = ScrollInfo(SB_HORZ).nPos;
  // A third of a narrow frame instead of 16 pixels, so the two margins never meet: a width of 30
  // gives 10.
  const int margin = std::min(frame.Width() / 3, 16);
  if (caret_x < left + margin)
    left = caret_x - margin;
  else if (caret_x > left + frame.Width() - margin)
    left = caret_x - frame.Width() + margin;
  // Wrapped text is laid out to the frame's width, so a sideways position left from unwrapped text
  // is dropped.
  if (word_wrap_) left = 0;
  ScrollTo(SB_HORZ, std::max(0, left));
}

void TRichEdit::ScrollMessage(int bar, TMessage& m) {
  const SCROLLINFO& info = ScrollInfo(bar);
  // A page is one 16-pixel line less than the frame, which leaves a strip of the old view in
  // sight: a frame of 100 moves by 84. It is never less than a line.
  const int line = 16, page = std::max<int>(static_cast<int>(info.nPage) - line, line);
  int pos = info.nPos;
  switch (ScrollCode(m.WParam)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = info.nMin; break;
    // Past the last useful position; ScrollTo brings it back into range.
    case SB_BOTTOM: pos = info.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = info.nTrackPos; break;
    default: return;
  }
  ScrollTo(bar, pos);
}

// ---------------------------------------------------------------------------------------------------------------
// The clipboard

void TRichEdit::CopyToClipboard() {
  if (sel_length_ == 0) return;
  rich::Document part = doc_;
  // The tail goes first, while the positions before it still hold. For start 3 and length 2 in a
  // text of 10, it deletes 5 positions from 5, then 3 from 0, and keeps the 2 selected.
  part.Delete(sel_start_ + sel_length_, part.Length() - sel_start_ - sel_length_);
  part.Delete(0, sel_start_);
  // The plain modes pass no RTF, so formats do not leave the control through the clipboard.
  Clipboard()->SetTextAndRtf(SelText(), plain_text_ || text_mode_plain_ ? std::string() : rich::WriteRtf(part));
}

void TRichEdit::CutToClipboard() {
  // Tested before copying, so a cut in a read-only control leaves the clipboard as it was.
  if (read_only_ || sel_length_ == 0) return;
  CopyToClipboard();
  ClearSelection();
}

void TRichEdit::ClearSelection() {
  if (read_only_ || sel_length_ == 0) return;
  SetSelText("");
  anchor_ = sel_start_;
}

void TRichEdit::PasteFromClipboard() {
  if (read_only_) return;
  std::string rtf = plain_text_ || text_mode_plain_ ? std::string() : Clipboard()->Get(CF_RTF);
  if (!rtf.empty() && rich::LooksLikeRtf(rtf)) {
    try {
      rich::Document part = rich::ReadRtf(rtf, default_format_);
      // The pasted paragraphs keep their formats; the text around them joins their first and last ones.
      int32_t start = sel_start_;
      // The whole paste is assembled on this copy and installed once, so it is one undo step, and
      // an error on the way leaves the text intact.
      rich::Document doc = doc_;
      doc.Delete(sel_start_, sel_length_);
      int32_t pos = start;
      const auto& paragraphs = part.Paragraphs();
      for (size_t p = 0; p < paragraphs.size(); ++p) {
        // The first pasted paragraph flows into the one at the caret, which keeps its own
        // alignment and indents. Each further one splits off a new paragraph and then overwrites
        // the format it inherited from the split.
        if (p > 0) {
          doc.Insert(pos, "\r\n", doc.FormatAt(pos));
          ++pos;
          doc.SetParaFormat(pos, 0, paragraphs[p].format, rich::kMaskAllPara);
        }
        for (const rich::Run& run : paragraphs[p].runs) {
          int32_t before = doc.Length();
          doc.Insert(pos, run.text, run.format);
          // Moves on by positions, not bytes: a two-byte character such as an accented letter
          // counts as one.
          pos += doc.Length() - before;
        }
      }
      Replace(std::move(doc), true);
      anchor_ = pos;
      SetSelection(pos, 0);
      return;
    } catch (const rich::ERtfError&) {
      // Not readable after all: the text stands in for it.
    }
  }
  std::string text = Clipboard()->AsText();
  if (text.empty()) return;
  SetSelText(text);
  anchor_ = sel_start_;
}

// Messages that end in a return are answered here in full; those that break, such as the mouse
// ones, still go to the base class.
void TRichEdit::Dispatch(void* message) {
  TMessage& msg = *static_cast<TMessage*>(message);
  switch (msg.Msg) {
    case WM_SETTEXT:
      SetTextBuf(msg.LParam ? reinterpret_cast<const char*>(msg.LParam) : "");
      msg.Result = 1;
      return;
    // Bytes of UTF-8 with each break as two and no terminator, so a caller needs a buffer one
    // larger to get it all.
    case WM_GETTEXTLENGTH: msg.Result = static_cast<LRESULT>(doc_.Text().size()); return;
    case WM_GETTEXT: {
      msg.Result = 0;
      char* buffer = reinterpret_cast<char*>(msg.LParam);
      if (!buffer || msg.WParam <= 0) return;
      std::string text = doc_.Text();
      // The buffer size includes the terminator. A cut inside a character moves back to where it
      // starts: "aé" is 3 bytes, and a buffer of 3 leaves room for 2, which would split the é, so
      // only "a" is copied.
      size_t count = std::min(text.size(), static_cast<size_t>(msg.WParam) - 1);
      while (count > 0 && count < text.size() && (static_cast<uint8_t>(text[count]) & 0xC0) == 0x80) --count;
      std::memcpy(buffer, text.data(), count);
      buffer[count] = '\0';
      msg.Result = static_cast<LRESULT>(count);
      return;
    }
    case EM_STREAMIN: StreamIn(msg); return;
    case EM_STREAMOUT: StreamOut(msg); return;
    case EM_GETRECT:
      if (msg.LParam) *reinterpret_cast<RECT*>(msg.LParam) = FormatRect();
      return;
    case EM_SETRECT:
      // A null rectangle makes the frame follow the client area again.
      if (msg.LParam)
        format_rect_ = TRect(*reinterpret_cast<const RECT*>(msg.LParam));
      else
        format_rect_.reset();
      UpdateScrollInfo();
      Invalidate();
      return;
    case EM_FORMATRANGE: {
      auto* range = reinterpret_cast<const FORMATRANGE*>(msg.LParam);
      msg.Result = range ? rich::FormatRange(doc_, range->hdc, TRect(range->rc), range->chrg.cpMin, range->chrg.cpMax,
                                             msg.WParam != 0, word_wrap_, AutoColor())
                         : 0;
      return;
    }
    case EM_SETTEXTMODE: {
      // The mode changes only while there is no text, because existing runs could hold formats
      // that plain-text mode does not allow. A result of 1 reports the refusal.
      if (!doc_.Empty()) {
        msg.Result = 1;
        return;
      }
      if (msg.WParam & TM_PLAINTEXT)
        text_mode_plain_ = true;
      else if (msg.WParam & TM_RICHTEXT)
        text_mode_plain_ = false;
      msg.Result = 0;
      return;
    }
    case EM_SETWORDWRAPMODE:
      // Gives back the previous mode. The value is only stored and does not touch the wrapping
      // used by the layout.
      msg.Result = static_cast<LRESULT>(word_wrap_mode_);
      word_wrap_mode_ = msg.WParam;
      return;
    case EM_SETUNDOLIMIT:
      // Zero turns recording off and empties both lists; the ceiling is 1,048,576 steps.
      undo_limit_ = static_cast<int>(std::clamp<WPARAM>(msg.WParam, 0, 1 << 20));
      for (std::vector<UndoStep>* steps : {&undo_, &redo_})
        if (steps->size() > static_cast<size_t>(undo_limit_)) steps->erase(steps->begin(), steps->end() - undo_limit_);
      msg.Result = undo_limit_;
      return;
    case WM_MOUSEMOVE:
      // The class library's dispatch takes moves to the mouse events only; dragging selects before them.
      if (mouse_selecting_) MoveCaret(PositionAt(MsgPoint(msg.LParam)), true);
      break;
    case WM_LBUTTONUP:
      if (mouse_selecting_) {
        mouse_selecting_ = false;
        if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      }
      break;
    case EM_UNDO: msg.Result = Undo() ? 1 : 0; return;
    case EM_CANUNDO: msg.Result = CanUndo() ? 1 : 0; return;
    case EM_REDO: msg.Result = Redo() ? 1 : 0; return;
    case EM_CANREDO: msg.Result = CanRedo() ? 1 : 0; return;
    default: break;
  }
  TWinControl::Dispatch(message);
}

// ---------------------------------------------------------------------------------------------------------------
// Editing

void TRichEdit::MoveCaret(int32_t to, bool extend) {
  // Clamping here lets the arrow keys pass the caret plus or minus one without testing for the
  // ends of the text.
  to = doc_.Clamp(to);
  if (!extend) {
    anchor_ = to;
    SetSelection(to, 0);
    return;
  }
  // The anchor stays where it is: SetSelection takes the range, the caret is the end away from the anchor.
  int32_t anchor = anchor_;
  // With the anchor at 10 and a move to 6 this selects 4 positions from 6. SetSelection puts the
  // anchor at the start of the range, so it is restored afterwards.
  SetSelection(std::min(anchor, to), std::abs(to - anchor));
  anchor_ = anchor;
}

int32_t TRichEdit::PositionAt(TPoint p) const {
  rich::Layout layout = MakeLayout();
  if (layout.lines.empty()) return 0;
  TRect frame = FormatRect();
  auto* self = const_cast<TRichEdit*>(this);
  int doc_y = p.y - frame.top + self->ScrollInfo(SB_VERT).nPos;
  int doc_x = p.x - frame.left + self->ScrollInfo(SB_HORZ).nPos;
  size_t line_no = 0;
  // Finds the line by its bottom edge. A point above the text stays on the first line, and one
  // below it ends on the last.
  while (line_no + 1 < layout.lines.size() && doc_y >= layout.lines[line_no].top + layout.lines[line_no].height)
    ++line_no;
  rich::BackendMeasurer measurer;
  return rich::PositionAtX(layout, line_no, doc_x, measurer, 96);
}

// Up and Down (and the page keys) move by lines on the screen and keep the column the caret had when the first of
// them was pressed.
void TRichEdit::MoveByLines(int lines, bool extend) {
  rich::Layout layout = MakeLayout();
  if (layout.lines.empty()) return;
  rich::BackendMeasurer measurer;
  int32_t caret = CaretPosition();
  size_t line_no = rich::LineOfPosition(layout, caret);
  // Negative means that no column is remembered; other keys and mouse clicks reset it. Without the
  // memory, passing through a short line would pull the caret left for good.
  if (desired_x_ < 0) desired_x_ = rich::XOfPosition(layout, line_no, caret, measurer, 96);
  int want_x = desired_x_;
  int64_t target = static_cast<int64_t>(line_no) + lines;
  int32_t dest;
  // Moving past the first or last line goes to the very start or end of the text rather than
  // staying put.
  if (target < 0)
    dest = 0;
  else if (target >= static_cast<int64_t>(layout.lines.size()))
    dest = doc_.Length();
  else
    dest = rich::PositionAtX(layout, static_cast<size_t>(target), want_x, measurer, 96);
  MoveCaret(dest, extend);
  desired_x_ = want_x;
}

// A word: letters and digits (and every character beyond ASCII), or a run of other characters that are not blanks.
int32_t TRichEdit::WordEdge(int32_t pos, int direction) const {
  std::string text = doc_.Text();
  // One entry for each document position, so an index here is a position there. That is why "\r\n"
  // has to collapse to a single entry.
  std::vector<uint32_t> cps;
  for (size_t k = 0; k < text.size();) {
    uint32_t code_point = rich::NextUtf8(text, k);
    if (code_point == '\r' && k < text.size() && text[k] == '\n') continue;  // a break is one position
    cps.push_back(code_point == '\r' ? '\n' : code_point);
  }
  auto kind = [&](int32_t at) {
    uint32_t code_point = cps[static_cast<size_t>(at)];
    if (code_point == ' ' || code_point == '\t' || code_point == '\n' || code_point == '\v') return 0;
    // The test for 0x80 must come first, since isalnum is undefined for values beyond an unsigned
    // char.
    return code_point >= 0x80 || std::isalnum(static_cast<int>(code_point)) || code_point == '_' ? 1 : 2;
  };
  const int32_t count = static_cast<int32_t>(cps.size());
  if (direction > 0) {
    if (pos >= count) return count;
    // Forward skips the rest of this word and the blanks after it: in "foo  bar" position 0 leads
    // to 5. It stops in front of a break.
    int here = kind(pos);
    while (pos < count && kind(pos) == here && here != 0) ++pos;
    while (pos < count && kind(pos) == 0 && cps[static_cast<size_t>(pos)] != '\n') ++pos;
    // Starting on a blank or a break, it steps over the break. In "ab" and "cd" on two lines, 0
    // leads to 2 and 2 leads to 3, so crossing the line takes a second step.
    if (pos == 0 || (pos < count && cps[static_cast<size_t>(pos)] == '\n' && here == 0)) ++pos;
    return std::min(pos, count);
  }
  if (pos <= 0) return 0;
  // Backward first skips blanks, then goes to the start of the word: in "foo  bar" position 5
  // leads to 0. A break is a stop of its own, so the start of a line leads to the end of the line
  // before.
  --pos;
  while (pos > 0 && kind(pos) == 0 && cps[static_cast<size_t>(pos)] != '\n') --pos;
  int here = kind(pos);
  if (here == 0) return pos;
  while (pos > 0 && kind(pos - 1) == here) --pos;
  return pos;
}

void TRichEdit::SelectWordAt(int32_t pos) {
  if (doc_.Empty()) return;
  // The word under the position with the blanks after it (the one before it at the end of a line), never the
  // paragraph break that ends it.
  int32_t cursor = pos;
  if (cursor > 0 && (cursor >= doc_.Length() || doc_.TextRange(cursor, 1) == "\r\n")) --cursor;
  // One past the cursor, so the backward search includes the character under it. In "foo bar"
  // position 4 starts at 4; searching from 4 itself would go back to 0.
  int32_t start = WordEdge(std::min(cursor + 1, doc_.Length()), -1);
  int32_t end = std::max(WordEdge(cursor, 1), start);
  while (end > start && doc_.TextRange(end - 1, 1) == "\r\n") --end;
  anchor_ = start;
  SetSelection(start, end - start);
  anchor_ = start;
}

void TRichEdit::TypeChar(uint8_t c) {
  if (read_only_) return;
  if (c == 8) {
    // A half-received character is dropped, or its bytes would be joined to the next one typed.
    pending_utf8_.clear();
    if (sel_length_ == 0 && sel_start_ == 0) return;
    RunEdit(EditRun::backspace, [&] {
      // Selected inside RunEdit, which has by then seen the bare caret. Selecting beforehand would
      // keep repeated Backspaces from joining and would save the wrong selection for Undo.
      if (sel_length_ == 0) SetSelection(sel_start_ - 1, 1);
      SetSelText("");
    });
    anchor_ = sel_start_;
    return;
  }
  if (c == '\r') {
    // Enter counts as typing, so text typed across several lines is still one undo step.
    RunEdit(EditRun::typing, [&] { SetSelText("\r\n"); });
    anchor_ = sel_start_;
    return;
  }
  if (c < 0x20 && c != '\t') return;
  // Characters arrive one byte at a time and are collected here until one is complete.
  pending_utf8_ += static_cast<char>(c);
  size_t pos = 0;
  uint32_t code_point = rich::NextUtf8(pending_utf8_, pos);
  uint8_t lead = static_cast<uint8_t>(pending_utf8_[0]);
  // The first byte tells the length: 0xC3 starts two bytes, 0xE2 three. A stray byte that starts
  // nothing counts as complete, so it cannot hold up later input.
  size_t need = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  if (pending_utf8_.size() < need && code_point == 0xFFFD) return;  // wait for the rest of the character
  std::string text = std::move(pending_utf8_);
  // A moved-from string has no defined content. Clearing it before the edit also keeps old bytes
  // from surviving an exception.
  pending_utf8_.clear();
  RunEdit(EditRun::typing, [&] { SetSelText(text); });
  anchor_ = sel_start_;
}

void TRichEdit::KeyDownEdit(uint16_t vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int32_t caret = CaretPosition();
  // Only vertical movement keeps the remembered column. Shift and Ctrl are excepted because they
  // send key presses of their own before the key they modify.
  if (vk != VK_UP && vk != VK_DOWN && vk != VK_PRIOR && vk != VK_NEXT && vk != VK_SHIFT && vk != VK_CONTROL)
    desired_x_ = -1;
  switch (vk) {
    // Without Shift, a selection collapses to the edge in the arrow's direction instead of moving
    // on: for 3 to 7, Left goes to 3 and Right to 7.
    case VK_LEFT:
      if (ctrl)
        MoveCaret(WordEdge(caret, -1), shift);
      else
        MoveCaret(!shift && sel_length_ > 0 ? sel_start_ : caret - 1, shift);
      return;
    case VK_RIGHT:
      if (ctrl)
        MoveCaret(WordEdge(caret, 1), shift);
      else
        MoveCaret(!shift && sel_length_ > 0 ? sel_start_ + sel_length_ : caret + 1, shift);
      return;
    case VK_HOME:
    case VK_END: {
      if (ctrl) {
        MoveCaret(vk == VK_HOME ? 0 : doc_.Length(), shift);
        return;
      }
      rich::Layout layout = MakeLayout();
      if (layout.lines.empty()) return;
      // Home and End work on the line as shown, so in wrapped text they stay within one row of the
      // paragraph.
      size_t line_no = rich::LineOfPosition(layout, caret);
      MoveCaret(vk == VK_HOME ? layout.lines[line_no].start : rich::LineEndPosition(layout, line_no), shift);
      return;
    }
    case VK_UP: MoveByLines(-1, shift); return;
    case VK_DOWN: MoveByLines(1, shift); return;
    case VK_PRIOR:
    case VK_NEXT: {
      // A page: the lines that fit in the formatting rectangle, at least one.
      rich::Layout layout = MakeLayout();
      int height = FormatRect().Height(), lines = 0, used = 0;
      size_t line_no = layout.lines.empty() ? 0 : rich::LineOfPosition(layout, caret);
      // Counts whole lines from the caret's line down, since their heights vary with the fonts: a
      // height of 50 holds three lines of 16.
      while (line_no < layout.lines.size() && used + layout.lines[line_no].height <= height)
        used += layout.lines[line_no++].height, ++lines;
      MoveByLines(vk == VK_PRIOR ? -std::max(lines, 1) : std::max(lines, 1), shift);
      return;
    }
    case VK_DELETE:
      if (read_only_) return;
      if (shift && sel_length_ > 0) {
        CutToClipboard();
        return;
      }
      // At the end of the text there is nothing to remove, and going on would record an undo step
      // without a change.
      if (sel_length_ == 0 && sel_start_ >= doc_.Length()) return;
      RunEdit(EditRun::forward_delete, [&] {
        if (sel_length_ == 0) SetSelection(sel_start_, 1);
        if (sel_length_ > 0) SetSelText("");
      });
      anchor_ = sel_start_;
      return;
    case VK_INSERT:
      if (ctrl)
        CopyToClipboard();
      else if (shift)
        PasteFromClipboard();
      return;
    default: break;
  }
  if (!ctrl) return;
  switch (vk) {
    case 'A': SelectAll(); return;
    case 'Z':
      // Tested here because Undo and Redo do not look at the read-only flag, unlike cut and paste.
      if (!read_only_) Undo();
      return;
    case 'Y':
      if (!read_only_) Redo();
      return;
    case 'C': CopyToClipboard(); return;
    case 'X': CutToClipboard(); return;
    case 'V': PasteFromClipboard(); return;
    default: return;
  }
}

void TRichEdit::DefaultHandler(void* message) {
  TMessage& msg = *static_cast<TMessage*>(message);
  switch (msg.Msg) {
    // Asks dialog navigation to leave characters, arrows and the other keys to this control;
    // otherwise the arrows could move the focus away.
    case WM_GETDLGCODE: msg.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS; return;
    case WM_CHAR:
      // Ctrl with a letter also arrives as a control character; the key itself did the work.
      if (GetKeyState(VK_CONTROL) < 0 && msg.WParam < 0x20 && msg.WParam != '\r' && msg.WParam != '\t' &&
          msg.WParam != 8)
        return;
      desired_x_ = -1;
      TypeChar(static_cast<uint8_t>(msg.WParam));
      return;
    case WM_KEYDOWN: KeyDownEdit(static_cast<uint16_t>(msg.WParam)); return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // SetFocus can run handlers that free this control, so the reference is checked before any
      // member is used again.
      TControlRef self(this);
      if (CanFocus() && !Focused()) SetFocus();
      if (!self.Get()) return;
      desired_x_ = -1;
      int32_t pos = PositionAt(MsgPoint(msg.LParam));
      if (msg.Msg == WM_LBUTTONDBLCLK) {
        // Returns without starting a drag, so moving the mouse before the button is released keeps
        // the word selected.
        SelectWordAt(pos);
        return;
      }
      MoveCaret(pos, (msg.WParam & MK_SHIFT) != 0);
      mouse_selecting_ = true;
      // With the capture, moves outside the control still arrive and a drag can go on beyond its
      // edge.
      SetCaptureControl(this);
      return;
    }
    case WM_LBUTTONUP:
      if (mouse_selecting_) {
        mouse_selecting_ = false;
        if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      }
      return;
    case WM_SETFOCUS:
      caret_on_ = true;
      caret_timer_->SetEnabled(true);
      Invalidate();
      break;
    case WM_KILLFOCUS:
      caret_on_ = false;
      caret_timer_->SetEnabled(false);
      // The button may be released while another window has the focus, so the drag ends here.
      mouse_selecting_ = false;
      Invalidate();
      break;
    case WM_VSCROLL: ScrollMessage(SB_VERT, msg); return;
    case WM_HSCROLL: ScrollMessage(SB_HORZ, msg); return;
    case WM_MOUSEWHEEL:
      // A notch is 120 and scrolls three lines of 16 pixels: 120 moves up by 48, -240 down by 96.
      // The signed cast keeps downward turns negative, and the integer division ignores less than
      // a notch.
      ScrollTo(SB_VERT, ScrollInfo(SB_VERT).nPos - static_cast<int16_t>(HiWord(msg.WParam)) / 120 * 3 * 16);
      msg.Result = 1;
      return;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    default: break;
  }
  TWinControl::DefaultHandler(message);
}

}  // namespace vcl
