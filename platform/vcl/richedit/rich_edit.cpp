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

constexpr int32_t kStreamChunk = 4096;
constexpr uint32_t kCaretBlinkMs = 530;  // the desktop's usual caret blink time
constexpr size_t kMaxStreamBytes = size_t{64} << 20;

rich::CharFormat FormatOfFont(const TFont* font) {
  rich::CharFormat f;
  f.face = font->Name();
  f.size = font->Size() * 2;
  f.charset = font->Charset();
  f.style = 0;
  if (font->Style().Contains(fsBold)) f.style |= rich::kBold;
  if (font->Style().Contains(fsItalic)) f.style |= rich::kItalic;
  if (font->Style().Contains(fsUnderline)) f.style |= rich::kUnderline;
  if (font->Style().Contains(fsStrikeOut)) f.style |= rich::kStrikeOut;
  f.color = font->Color() < 0 ? rich::kAutoColor : int32_t{font->Color()};
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Attributes

rich::CharFormat TTextAttributes::Get() const {
  if (!selection_) return owner_->DefaultFormat();
  const rich::Document& doc = owner_->Document();
  return doc.RangeFormat(owner_->SelStart(), owner_->SelLength(), nullptr);
}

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
  owner_->Edit([&](rich::Document& d) { d.SetCharFormat(start, length, f, mask); });
}

std::string TTextAttributes::Name() const {
  return Get().face;
}
void TTextAttributes::SetName(const std::string& v) {
  rich::CharFormat f;
  f.face = v;
  Set(f, rich::kMaskFace);
}
int TTextAttributes::Size() const {
  return Get().size / 2;
}
void TTextAttributes::SetSize(int v) {
  rich::CharFormat f;
  f.size = std::clamp(v, 1, 1638) * 2;
  Set(f, rich::kMaskSize);
}
TFontStyles TTextAttributes::Style() const {
  uint8_t s = Get().style;
  TFontStyles styles;
  if (s & rich::kBold) styles << (fsBold);
  if (s & rich::kItalic) styles << (fsItalic);
  if (s & rich::kUnderline) styles << (fsUnderline);
  if (s & rich::kStrikeOut) styles << (fsStrikeOut);
  return styles;
}
void TTextAttributes::SetStyle(TFontStyles v) {
  rich::CharFormat f;
  f.style = (v.Contains(fsBold) ? rich::kBold : 0) | (v.Contains(fsItalic) ? rich::kItalic : 0) |
            (v.Contains(fsUnderline) ? rich::kUnderline : 0) | (v.Contains(fsStrikeOut) ? rich::kStrikeOut : 0);
  Set(f, rich::kMaskStyle);
}
TFontCharset TTextAttributes::Charset() const {
  return static_cast<TFontCharset>(Get().charset);
}
void TTextAttributes::SetCharset(TFontCharset v) {
  rich::CharFormat f;
  f.charset = v;
  Set(f, rich::kMaskCharset);
}
TColor TTextAttributes::Color() const {
  int32_t c = Get().color;
  return c == rich::kAutoColor ? clWindowText : TColor(c);
}
void TTextAttributes::SetColor(TColor v) {
  rich::CharFormat f;
  f.color = v == clWindowText || v == clDefault ? rich::kAutoColor : int32_t{ColorToRGB(v)};
  Set(f, rich::kMaskColor);
}
void TTextAttributes::Assign(const TFont* font) {
  if (font) Set(FormatOfFont(font), rich::kMaskAllChar);
}

rich::ParaFormat TParaAttributes::Get() const {
  const rich::Document& doc = owner_->Document();
  return doc.Paragraphs()[doc.ParagraphAt(owner_->SelStart())].format;
}

void TParaAttributes::Set(const rich::ParaFormat& f, uint32_t mask) {
  int32_t start = owner_->SelStart(), length = owner_->SelLength();
  owner_->Edit([&](rich::Document& d) { d.SetParaFormat(start, length, f, mask); });
}

TAlignment TParaAttributes::Alignment() const {
  switch (Get().alignment) {
    case rich::Alignment::Right: return taRightJustify;
    case rich::Alignment::Center: return taCenter;
    default: return taLeftJustify;
  }
}
void TParaAttributes::SetAlignment(TAlignment v) {
  rich::ParaFormat f;
  f.alignment = v == taRightJustify ? rich::Alignment::Right
                : v == taCenter     ? rich::Alignment::Center
                                    : rich::Alignment::Left;
  Set(f, rich::kMaskAlignment);
}
int TParaAttributes::FirstIndent() const {
  return Get().first_indent / 20;
}
void TParaAttributes::SetFirstIndent(int v) {
  rich::ParaFormat f;
  f.first_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(f, rich::kMaskFirstIndent);
}
int TParaAttributes::LeftIndent() const {
  return Get().left_indent / 20;
}
void TParaAttributes::SetLeftIndent(int v) {
  rich::ParaFormat f;
  f.left_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(f, rich::kMaskLeftIndent);
}
int TParaAttributes::RightIndent() const {
  return Get().right_indent / 20;
}
void TParaAttributes::SetRightIndent(int v) {
  rich::ParaFormat f;
  f.right_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(f, rich::kMaskRightIndent);
}
TNumberingStyle TParaAttributes::Numbering() const {
  return Get().numbering == rich::Numbering::Bullet ? nsBullet : nsNone;
}
void TParaAttributes::SetNumbering(TNumberingStyle v) {
  rich::ParaFormat f;
  f.numbering = v == nsBullet ? rich::Numbering::Bullet : rich::Numbering::None;
  Set(f, rich::kMaskNumbering);
}

// ---------------------------------------------------------------------------------------------------------------
// Lines

void TRichEditStrings::CheckIndex(int index, int count) const {
  if (index < 0 || index >= count) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TRichEditStrings::Count() const {
  const rich::Document& d = owner_->Document();
  return d.Empty() && d.Paragraphs().size() == 1 ? 0 : static_cast<int>(d.Paragraphs().size());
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
    rich::CharFormat f = d.FormatAt(start);
    d.Delete(start, d.Paragraphs()[static_cast<size_t>(index)].Length());
    d.Insert(start, s, f);
  });
}

void TRichEditStrings::Insert(int index, const std::string& s) {
  int count = Count();
  if (index != count) CheckIndex(index, count);
  owner_->Edit([&](rich::Document& d) {
    if (count == 0) {
      d.Insert(0, s, owner_->DefaultFormat());
      return;
    }
    int32_t start = 0;
    for (int i = 0; i < index; ++i) start += d.Paragraphs()[static_cast<size_t>(i)].Length() + 1;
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
  default_format_.face = "MS Sans Serif";
  default_format_.size = 16;
  default_format_.charset = DEFAULT_CHARSET;
  doc_ = rich::Document(default_format_);
  tab_stop_ = true;
  width_ = 185;
  height_ = 89;
  color_ = clWindow;
  caret_timer_ = new TTimer(this);
  caret_timer_->SetEnabled(false);
  caret_timer_->SetInterval(kCaretBlinkMs);
  caret_timer_->SetOnTimer(TNotifyEvent(this, &TRichEdit::BlinkCaret));
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
  if (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) params.Style |= WS_HSCROLL;
}

void TRichEdit::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateScrollInfo();
}

void TRichEdit::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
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
  rich::MergeCharFormat(default_format_, f, mask);
  if (doc_.Empty()) {
    rich::Document doc(default_format_);
    doc_ = std::move(doc);
    UpdateScrollInfo();
  }
}

TRect TRichEdit::FormatRect() const {
  if (format_rect_) return *format_rect_;
  TRect r = ClientRect();
  r.right = std::max(r.right, r.left + 1);
  r.bottom = std::max(r.bottom, r.top + 1);
  return r;
}

rich::Layout TRichEdit::MakeLayout() const {
  rich::BackendMeasurer m;
  TRect r = FormatRect();
  return rich::LayoutDocument(doc_, rich::LayoutOptions{r.Width(), word_wrap_, 96}, m);
}

void TRichEdit::UpdateScrollInfo() {
  rich::Layout layout = MakeLayout();
  TRect r = FormatRect();
  SCROLLINFO& v = ScrollInfo(SB_VERT);
  v.nMin = 0;
  v.nMax = std::max(layout.height - 1, 0);
  v.nPage = static_cast<UINT>(std::max<int>(r.Height(), 1));
  v.nPos = std::clamp(v.nPos, 0, std::max(0, v.nMax - static_cast<int>(v.nPage) + 1));
  v.nTrackPos = v.nPos;
  SCROLLINFO& h = ScrollInfo(SB_HORZ);
  h.nMin = 0;
  h.nMax = std::max(layout.width - 1, 0);
  h.nPage = static_cast<UINT>(std::max<int>(r.Width(), 1));
  h.nPos = std::clamp(h.nPos, 0, std::max(0, h.nMax - static_cast<int>(h.nPage) + 1));
  h.nTrackPos = h.nPos;
}

void TRichEdit::Edit(const std::function<void(rich::Document&)>& change) {
  rich::Document doc = doc_;
  change(doc);
  if (doc == doc_) return;
  Replace(std::move(doc), true);
}

void TRichEdit::Replace(rich::Document doc, bool undoable) {
  if (text_mode_plain_) {
    // Plain-text mode has one format for all of the text.
    for (rich::Paragraph& p : doc.MutableParagraphs()) {
      for (rich::Run& r : p.runs) r.format = default_format_;
      p.mark = default_format_;
      p.format = rich::ParaFormat{};
    }
    doc.Normalize();
  }
  if (undoable && undo_limit_ > 0) {
    const bool in_started_group = group_depth_ > 0 && group_started_;
    if (!joining_run_ && !in_started_group) {
      const auto [start, length] = step_selection_.value_or(std::pair{sel_start_, sel_length_});
      PushStep(undo_, UndoStep{std::move(doc_), start, length});
      if (group_depth_ > 0) group_started_ = true;
    }
    redo_.clear();
  }
  if (!joining_run_) run_ = EditRun::none;
  doc_ = std::move(doc);
  Changed();
}

void TRichEdit::PushStep(std::vector<UndoStep>& steps, UndoStep step) {
  steps.push_back(std::move(step));
  if (steps.size() > static_cast<size_t>(std::max(undo_limit_, 0)))
    steps.erase(steps.begin(), steps.end() - std::max(undo_limit_, 0));
}

void TRichEdit::RunEdit(EditRun kind, const std::function<void()>& edit) {
  const bool joins = kind == run_ && sel_length_ == 0 && CaretPosition() == run_caret_ && !undo_.empty();
  step_selection_ = std::pair{sel_start_, sel_length_};
  joining_run_ = joins;
  try {
    edit();
  } catch (...) {
    joining_run_ = false;
    step_selection_.reset();
    run_ = EditRun::none;
    throw;
  }
  joining_run_ = false;
  step_selection_.reset();
  run_ = kind;
  run_caret_ = CaretPosition();
}

void TRichEdit::BeginUndoGroup() {
  if (group_depth_++ == 0) {
    group_started_ = false;
    run_ = EditRun::none;
  }
}

void TRichEdit::EndUndoGroup() {
  if (group_depth_ > 0 && --group_depth_ == 0) group_started_ = false;
}

void TRichEdit::Changed() {
  int32_t start = doc_.Clamp(sel_start_);
  int32_t length = std::clamp(sel_length_, 0, doc_.Length() - start);
  bool selection_moved = start != sel_start_ || length != sel_length_;
  sel_start_ = start;
  sel_length_ = length;
  if (selection_moved) anchor_ = sel_start_;
  UpdateScrollInfo();
  ShowCaretNow();
  ScrollToCaret();
  Invalidate();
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
  to.push_back(UndoStep{std::move(doc_), sel_start_, sel_length_});
  doc_ = std::move(step.doc);
  Changed();
  anchor_ = doc_.Clamp(step.sel_start);
  SetSelection(step.sel_start, step.sel_length);
  anchor_ = sel_start_;
}

void TRichEdit::SetSelection(int32_t start, int32_t length) {
  int32_t s = doc_.Clamp(start);
  int32_t l = length < 0 ? doc_.Length() - s : std::clamp(length, 0, doc_.Length() - s);
  if (s == sel_start_ && l == sel_length_) return;
  if (s != run_caret_ || l != 0) run_ = EditRun::none;  // the caret left the run
  sel_start_ = s;
  sel_length_ = l;
  // A selection set in code has its caret at the end: Shift with the arrows goes on from there.
  anchor_ = s;
  ShowCaretNow();
  ScrollToCaret();
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TRichEdit::SetSelText(const std::string& text) {
  int32_t start = sel_start_, length = sel_length_;
  rich::CharFormat f = length > 0 ? doc_.FormatAt(start + 1) : (doc_.Empty() ? default_format_ : doc_.FormatAt(start));
  rich::Document before = doc_;
  rich::Document doc = doc_;
  doc.Delete(start, length);
  int32_t len0 = doc.Length();
  doc.Insert(start, text, f);
  int32_t inserted = doc.Length() - len0;
  Replace(std::move(doc), true);
  SetSelection(start + inserted, 0);
}

void TRichEdit::SetTextBuf(const std::string& text) {
  rich::Document doc(default_format_);
  bool done = false;
  if (!text_mode_plain_ && rich::LooksLikeRtf(text)) {
    try {
      doc = rich::ReadRtf(text, default_format_);
      done = true;
    } catch (const rich::ERtfError&) {
      // Not RTF after all: the control shows it as it is.
    }
  }
  if (!done) doc = rich::ReadPlainText(text, default_format_);
  sel_start_ = sel_length_ = anchor_ = 0;
  Replace(std::move(doc), true);
}

void TRichEdit::LoadFromString(const std::string& text) {
  rich::Document doc =
      rich::LooksLikeRtf(text) ? rich::ReadRtf(text, default_format_) : rich::ReadPlainText(text, default_format_);
  sel_start_ = sel_length_ = anchor_ = 0;
  Replace(std::move(doc), false);
  undo_.clear();
  redo_.clear();
}

std::string TRichEdit::SaveToString() const {
  return plain_text_ || text_mode_plain_ ? doc_.Text() : rich::WriteRtf(doc_);
}

void TRichEdit::LoadFromStream(TStream* stream) {
  std::string text(static_cast<size_t>(std::max<int64_t>(stream->Size() - stream->Position(), 0)), '\0');
  text.resize(static_cast<size_t>(stream->Read(text.data(), static_cast<int64_t>(text.size()))));
  LoadFromString(text);
}

void TRichEdit::SaveToStream(TStream* stream) const {
  std::string text = SaveToString();
  stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TRichEdit::StreamIn(TMessage& m) {
  auto* es = reinterpret_cast<EDITSTREAM*>(m.LParam);
  m.Result = 0;
  if (!es || !es->pfnCallback) return;
  es->dwError = 0;
  // A stream replaces the whole text, so a refused one leaves the control empty: keeping the old text would show
  // it as if it were the new one (the grid loads its header and footer through one control).
  auto refuse = [&](uint32_t error) {
    es->dwError = error;
    sel_start_ = sel_length_ = 0;
    Replace(rich::Document(default_format_), true);
  };
  std::string input;
  uint8_t buffer[kStreamChunk];
  for (;;) {
    int32_t got = 0;
    uint32_t error = es->pfnCallback(es->dwCookie, buffer, kStreamChunk, &got);
    if (error != 0) {
      refuse(error);
      return;
    }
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
  m.Result = doc_.Length();
}

void TRichEdit::StreamOut(TMessage& m) {
  auto* es = reinterpret_cast<EDITSTREAM*>(m.LParam);
  m.Result = 0;
  if (!es || !es->pfnCallback) return;
  es->dwError = 0;
  std::string out = (m.WParam & SF_RTF) && !text_mode_plain_ ? rich::WriteRtf(doc_) : doc_.Text();
  size_t done = 0;
  while (done < out.size()) {
    int32_t cb = static_cast<int32_t>(std::min<size_t>(kStreamChunk, out.size() - done));
    std::string chunk = out.substr(done, static_cast<size_t>(cb));
    int32_t taken = 0;
    uint32_t error = es->pfnCallback(es->dwCookie, reinterpret_cast<uint8_t*>(chunk.data()), cb, &taken);
    if (error != 0) {
      es->dwError = error;
      break;
    }
    if (taken <= 0) break;
    done += static_cast<size_t>(std::min(taken, cb));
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
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color_)));
  RECT r = client;
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  TRect f = FormatRect();
  rich::Layout layout = MakeLayout();
  int saved = SaveDC(dc);
  IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
  TPoint origin(f.left - ScrollInfo(SB_HORZ).nPos, f.top - ScrollInfo(SB_VERT).nPos);
  {
    rich::DCPainter painter(dc, 96, AutoColor());
    rich::PaintLayout(layout, 0, layout.lines.size(), origin.x, origin.y, painter);
  }
  if (sel_length_ > 0 && (!hide_selection_ || Focused())) PaintSelection(dc, layout, origin);
  if (CaretShown() && !layout.lines.empty()) {
    TRect caret = CaretRect();
    HBRUSH caret_brush = CreateSolidBrush(AutoColor());
    RECT cr = caret;
    FillRect(dc, &cr, caret_brush);
    DeleteObject(caret_brush);
  }
  RestoreDC(dc, saved);
}

// The selection on each line it covers: the highlight behind, the text again in the highlight text colour.
// A selected paragraph break shows as a blank of half an em after the line.
void TRichEdit::PaintSelection(HDC dc, const rich::Layout& layout, TPoint origin) {
  const int32_t s0 = sel_start_, s1 = sel_start_ + sel_length_;
  rich::BackendMeasurer m;
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clHighlight)));
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const rich::LayoutLine& line = layout.lines[i];
    int32_t last = rich::LineEndPosition(layout, i);
    int32_t a = std::max(s0, line.start), b = std::min(s1, last);
    bool through_break = s1 > last && last < line.end && s0 <= last;
    if (a > b || (a == b && !through_break)) continue;
    int x0 = rich::XOfPosition(layout, i, a, m, 96), x1 = rich::XOfPosition(layout, i, b, m, 96);
    if (through_break) x1 += std::max(3, rich::EmPixels(doc_.Paragraphs()[line.paragraph].mark, 96) / 2);
    TRect r(origin.x + x0, origin.y + line.top, origin.x + x1, origin.y + line.top + line.height);
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    RECT rr = r;
    FillRect(dc, &rr, brush);
    rich::DCPainter painter(dc, 96, AutoColor());
    painter.ForceColor(static_cast<COLORREF>(ColorToRGB(clHighlightText)));
    rich::PaintLayout(layout, i, i + 1, origin.x, origin.y + line.top, painter);
    RestoreDC(dc, saved);
  }
  DeleteObject(brush);
}

TRect TRichEdit::CaretRect() const {
  rich::Layout layout = MakeLayout();
  TRect f = FormatRect();
  auto* self = const_cast<TRichEdit*>(this);
  TPoint origin(f.left - self->ScrollInfo(SB_HORZ).nPos, f.top - self->ScrollInfo(SB_VERT).nPos);
  if (layout.lines.empty()) return TRect(origin.x, origin.y, origin.x + 1, origin.y + 1);
  int32_t caret = CaretPosition();
  size_t i = rich::LineOfPosition(layout, caret);
  rich::BackendMeasurer m;
  int x = origin.x + rich::XOfPosition(layout, i, caret, m, 96);
  const rich::LayoutLine& line = layout.lines[i];
  return TRect(x, origin.y + line.top, x + 1, origin.y + line.top + line.height);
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
  if (!Focused()) {
    caret_timer_->SetEnabled(false);
    caret_on_ = false;
    return;
  }
  caret_on_ = !caret_on_;
  Invalidate();
}

void TRichEdit::ScrollTo(int bar, int pos) {
  SCROLLINFO& si = ScrollInfo(bar);
  pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - static_cast<int>(si.nPage) + 1));
  if (pos == si.nPos) return;
  si.nPos = si.nTrackPos = pos;
  Invalidate();
}

// Keeps the caret inside the formatting rectangle: the least scrolling that shows its whole line and a few pixels
// on either side of it.
void TRichEdit::ScrollToCaret() {
  // Only what the user does scrolls: a hidden control the grid measures through keeps its positions.
  if (!Focused()) return;
  rich::Layout layout = MakeLayout();
  if (layout.lines.empty()) return;
  TRect f = FormatRect();
  int32_t caret = CaretPosition();
  size_t i = rich::LineOfPosition(layout, caret);
  const rich::LayoutLine& line = layout.lines[i];
  int v = ScrollInfo(SB_VERT).nPos;
  if (line.top < v)
    v = line.top;
  else if (line.top + line.height > v + f.Height())
    v = line.top + line.height - f.Height();
  ScrollTo(SB_VERT, v);
  rich::BackendMeasurer m;
  int x = rich::XOfPosition(layout, i, caret, m, 96);
  int h = ScrollInfo(SB_HORZ).nPos;
  const int margin = std::min(f.Width() / 3, 16);
  if (x < h + margin)
    h = x - margin;
  else if (x > h + f.Width() - margin)
    h = x - f.Width() + margin;
  if (word_wrap_) h = 0;
  ScrollTo(SB_HORZ, std::max(0, h));
}

void TRichEdit::ScrollMessage(int bar, TMessage& m) {
  const SCROLLINFO& si = ScrollInfo(bar);
  const int line = 16, page = std::max<int>(static_cast<int>(si.nPage) - line, line);
  int pos = si.nPos;
  switch (ScrollCode(m.WParam)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    default: return;
  }
  ScrollTo(bar, pos);
}

// ---------------------------------------------------------------------------------------------------------------
// The clipboard

void TRichEdit::CopyToClipboard() {
  if (sel_length_ == 0) return;
  rich::Document part = doc_;
  part.Delete(sel_start_ + sel_length_, part.Length() - sel_start_ - sel_length_);
  part.Delete(0, sel_start_);
  Clipboard()->SetTextAndRtf(SelText(), plain_text_ || text_mode_plain_ ? std::string() : rich::WriteRtf(part));
}

void TRichEdit::CutToClipboard() {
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
      rich::Document doc = doc_;
      doc.Delete(sel_start_, sel_length_);
      int32_t pos = start;
      const auto& paragraphs = part.Paragraphs();
      for (size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) {
          doc.Insert(pos, "\r\n", doc.FormatAt(pos));
          ++pos;
          doc.SetParaFormat(pos, 0, paragraphs[p].format, rich::kMaskAllPara);
        }
        for (const rich::Run& run : paragraphs[p].runs) {
          int32_t before = doc.Length();
          doc.Insert(pos, run.text, run.format);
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

void TRichEdit::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_SETTEXT:
      SetTextBuf(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      m.Result = 1;
      return;
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(doc_.Text().size()); return;
    case WM_GETTEXT: {
      m.Result = 0;
      char* buffer = reinterpret_cast<char*>(m.LParam);
      if (!buffer || m.WParam <= 0) return;
      std::string text = doc_.Text();
      size_t n = std::min(text.size(), static_cast<size_t>(m.WParam) - 1);
      while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
      m.Result = static_cast<LRESULT>(n);
      return;
    }
    case EM_STREAMIN: StreamIn(m); return;
    case EM_STREAMOUT: StreamOut(m); return;
    case EM_GETRECT:
      if (m.LParam) *reinterpret_cast<RECT*>(m.LParam) = FormatRect();
      return;
    case EM_SETRECT:
      if (m.LParam)
        format_rect_ = TRect(*reinterpret_cast<const RECT*>(m.LParam));
      else
        format_rect_.reset();
      UpdateScrollInfo();
      Invalidate();
      return;
    case EM_FORMATRANGE: {
      auto* fr = reinterpret_cast<const FORMATRANGE*>(m.LParam);
      m.Result = fr ? rich::FormatRange(doc_, fr->hdc, TRect(fr->rc), fr->chrg.cpMin, fr->chrg.cpMax, m.WParam != 0,
                                        word_wrap_, AutoColor())
                    : 0;
      return;
    }
    case EM_SETTEXTMODE: {
      if (!doc_.Empty()) {
        m.Result = 1;
        return;
      }
      if (m.WParam & TM_PLAINTEXT)
        text_mode_plain_ = true;
      else if (m.WParam & TM_RICHTEXT)
        text_mode_plain_ = false;
      m.Result = 0;
      return;
    }
    case EM_SETWORDWRAPMODE:
      m.Result = static_cast<LRESULT>(word_wrap_mode_);
      word_wrap_mode_ = m.WParam;
      return;
    case EM_SETUNDOLIMIT:
      undo_limit_ = static_cast<int>(std::clamp<WPARAM>(m.WParam, 0, 1 << 20));
      for (std::vector<UndoStep>* steps : {&undo_, &redo_})
        if (steps->size() > static_cast<size_t>(undo_limit_)) steps->erase(steps->begin(), steps->end() - undo_limit_);
      m.Result = undo_limit_;
      return;
    case WM_MOUSEMOVE:
      // The class library's dispatch takes moves to the mouse events only; dragging selects before them.
      if (mouse_selecting_) MoveCaret(PositionAt(MsgPoint(m.LParam)), true);
      break;
    case WM_LBUTTONUP:
      if (mouse_selecting_) {
        mouse_selecting_ = false;
        if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      }
      break;
    case EM_UNDO: m.Result = Undo() ? 1 : 0; return;
    case EM_CANUNDO: m.Result = CanUndo() ? 1 : 0; return;
    case EM_REDO: m.Result = Redo() ? 1 : 0; return;
    case EM_CANREDO: m.Result = CanRedo() ? 1 : 0; return;
    default: break;
  }
  TWinControl::Dispatch(message);
}

// ---------------------------------------------------------------------------------------------------------------
// Editing

void TRichEdit::MoveCaret(int32_t to, bool extend) {
  to = doc_.Clamp(to);
  if (!extend) {
    anchor_ = to;
    SetSelection(to, 0);
    return;
  }
  // The anchor stays where it is: SetSelection takes the range, the caret is the end away from the anchor.
  int32_t anchor = anchor_;
  SetSelection(std::min(anchor, to), std::abs(to - anchor));
  anchor_ = anchor;
}

int32_t TRichEdit::PositionAt(TPoint p) const {
  rich::Layout layout = MakeLayout();
  if (layout.lines.empty()) return 0;
  TRect f = FormatRect();
  auto* self = const_cast<TRichEdit*>(this);
  int y = p.y - f.top + self->ScrollInfo(SB_VERT).nPos;
  int x = p.x - f.left + self->ScrollInfo(SB_HORZ).nPos;
  size_t i = 0;
  while (i + 1 < layout.lines.size() && y >= layout.lines[i].top + layout.lines[i].height) ++i;
  rich::BackendMeasurer m;
  return rich::PositionAtX(layout, i, x, m, 96);
}

// Up and Down (and the page keys) move by lines on the screen and keep the column the caret had when the first of
// them was pressed.
void TRichEdit::MoveByLines(int lines, bool extend) {
  rich::Layout layout = MakeLayout();
  if (layout.lines.empty()) return;
  rich::BackendMeasurer m;
  int32_t caret = CaretPosition();
  size_t i = rich::LineOfPosition(layout, caret);
  if (desired_x_ < 0) desired_x_ = rich::XOfPosition(layout, i, caret, m, 96);
  int x = desired_x_;
  int64_t target = static_cast<int64_t>(i) + lines;
  int32_t to;
  if (target < 0)
    to = 0;
  else if (target >= static_cast<int64_t>(layout.lines.size()))
    to = doc_.Length();
  else
    to = rich::PositionAtX(layout, static_cast<size_t>(target), x, m, 96);
  MoveCaret(to, extend);
  desired_x_ = x;
}

// A word: letters and digits (and every character beyond ASCII), or a run of other characters that are not blanks.
int32_t TRichEdit::WordEdge(int32_t pos, int direction) const {
  std::string text = doc_.Text();
  std::vector<uint32_t> cps;
  for (size_t k = 0; k < text.size();) {
    uint32_t cp = rich::NextUtf8(text, k);
    if (cp == '\r' && k < text.size() && text[k] == '\n') continue;  // a break is one position
    cps.push_back(cp == '\r' ? '\n' : cp);
  }
  auto kind = [&](int32_t at) {
    uint32_t c = cps[static_cast<size_t>(at)];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v') return 0;
    return c >= 0x80 || std::isalnum(static_cast<int>(c)) || c == '_' ? 1 : 2;
  };
  const int32_t n = static_cast<int32_t>(cps.size());
  if (direction > 0) {
    if (pos >= n) return n;
    int k = kind(pos);
    while (pos < n && kind(pos) == k && k != 0) ++pos;
    while (pos < n && kind(pos) == 0 && cps[static_cast<size_t>(pos)] != '\n') ++pos;
    if (pos == 0 || (pos < n && cps[static_cast<size_t>(pos)] == '\n' && k == 0)) ++pos;
    return std::min(pos, n);
  }
  if (pos <= 0) return 0;
  --pos;
  while (pos > 0 && kind(pos) == 0 && cps[static_cast<size_t>(pos)] != '\n') --pos;
  int k = kind(pos);
  if (k == 0) return pos;
  while (pos > 0 && kind(pos - 1) == k) --pos;
  return pos;
}

void TRichEdit::SelectWordAt(int32_t pos) {
  if (doc_.Empty()) return;
  // The word under the position with the blanks after it (the one before it at the end of a line), never the
  // paragraph break that ends it.
  int32_t at = pos;
  if (at > 0 && (at >= doc_.Length() || doc_.TextRange(at, 1) == "\r\n")) --at;
  int32_t start = WordEdge(std::min(at + 1, doc_.Length()), -1);
  int32_t end = std::max(WordEdge(at, 1), start);
  while (end > start && doc_.TextRange(end - 1, 1) == "\r\n") --end;
  anchor_ = start;
  SetSelection(start, end - start);
  anchor_ = start;
}

void TRichEdit::TypeChar(uint8_t c) {
  if (read_only_) return;
  if (c == 8) {
    pending_utf8_.clear();
    if (sel_length_ == 0 && sel_start_ == 0) return;
    RunEdit(EditRun::backspace, [&] {
      if (sel_length_ == 0) SetSelection(sel_start_ - 1, 1);
      SetSelText("");
    });
    anchor_ = sel_start_;
    return;
  }
  if (c == '\r') {
    RunEdit(EditRun::typing, [&] { SetSelText("\r\n"); });
    anchor_ = sel_start_;
    return;
  }
  if (c < 0x20 && c != '\t') return;
  pending_utf8_ += static_cast<char>(c);
  size_t i = 0;
  uint32_t cp = rich::NextUtf8(pending_utf8_, i);
  uint8_t lead = static_cast<uint8_t>(pending_utf8_[0]);
  size_t need = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  if (pending_utf8_.size() < need && cp == 0xFFFD) return;  // wait for the rest of the character
  std::string text = std::move(pending_utf8_);
  pending_utf8_.clear();
  RunEdit(EditRun::typing, [&] { SetSelText(text); });
  anchor_ = sel_start_;
}

void TRichEdit::KeyDownEdit(uint16_t vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int32_t caret = CaretPosition();
  if (vk != VK_UP && vk != VK_DOWN && vk != VK_PRIOR && vk != VK_NEXT && vk != VK_SHIFT && vk != VK_CONTROL)
    desired_x_ = -1;
  switch (vk) {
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
      size_t i = rich::LineOfPosition(layout, caret);
      MoveCaret(vk == VK_HOME ? layout.lines[i].start : rich::LineEndPosition(layout, i), shift);
      return;
    }
    case VK_UP: MoveByLines(-1, shift); return;
    case VK_DOWN: MoveByLines(1, shift); return;
    case VK_PRIOR:
    case VK_NEXT: {
      // A page: the lines that fit in the formatting rectangle, at least one.
      rich::Layout layout = MakeLayout();
      int height = FormatRect().Height(), lines = 0, used = 0;
      size_t i = layout.lines.empty() ? 0 : rich::LineOfPosition(layout, caret);
      while (i < layout.lines.size() && used + layout.lines[i].height <= height)
        used += layout.lines[i++].height, ++lines;
      MoveByLines(vk == VK_PRIOR ? -std::max(lines, 1) : std::max(lines, 1), shift);
      return;
    }
    case VK_DELETE:
      if (read_only_) return;
      if (shift && sel_length_ > 0) {
        CutToClipboard();
        return;
      }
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
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS; return;
    case WM_CHAR:
      // Ctrl with a letter also arrives as a control character; the key itself did the work.
      if (GetKeyState(VK_CONTROL) < 0 && m.WParam < 0x20 && m.WParam != '\r' && m.WParam != '\t' && m.WParam != 8)
        return;
      desired_x_ = -1;
      TypeChar(static_cast<uint8_t>(m.WParam));
      return;
    case WM_KEYDOWN: KeyDownEdit(static_cast<uint16_t>(m.WParam)); return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TControlRef self(this);
      if (CanFocus() && !Focused()) SetFocus();
      if (!self.Get()) return;
      desired_x_ = -1;
      int32_t pos = PositionAt(MsgPoint(m.LParam));
      if (m.Msg == WM_LBUTTONDBLCLK) {
        SelectWordAt(pos);
        return;
      }
      MoveCaret(pos, (m.WParam & MK_SHIFT) != 0);
      mouse_selecting_ = true;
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
      mouse_selecting_ = false;
      Invalidate();
      break;
    case WM_VSCROLL: ScrollMessage(SB_VERT, m); return;
    case WM_HSCROLL: ScrollMessage(SB_HORZ, m); return;
    case WM_MOUSEWHEEL:
      ScrollTo(SB_VERT, ScrollInfo(SB_VERT).nPos - static_cast<int16_t>(HiWord(m.WParam)) / 120 * 3 * 16);
      m.Result = 1;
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
