#include "vcl/richedit/rich_edit.h"

#include <algorithm>
#include <cstring>

#include "vcl/classes/streams.h"
#include "vcl/graphics/gdi.h"
#include "vcl/richedit/code_page.h"
#include "vcl/richedit/rich_render.h"
#include "vcl/richedit/rtf_reader.h"
#include "vcl/richedit/rtf_writer.h"

namespace vcl {

namespace {

constexpr int32_t kStreamChunk = 4096;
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
  if (!selection_) { owner_->SetDefaultFormat(f, mask); return; }
  int32_t start = owner_->SelStart(), length = owner_->SelLength();
  if (length == 0) {
    // Nothing selected: the format applies to what is typed next, as the control keeps it at the caret.
    owner_->SetDefaultFormat(f, mask);
    return;
  }
  owner_->Edit([&](rich::Document& d) { d.SetCharFormat(start, length, f, mask); });
}

std::string TTextAttributes::Name() const { return Get().face; }
void TTextAttributes::SetName(const std::string& v) { rich::CharFormat f; f.face = v; Set(f, rich::kMaskFace); }
int TTextAttributes::Size() const { return Get().size / 2; }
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
TFontCharset TTextAttributes::Charset() const { return static_cast<TFontCharset>(Get().charset); }
void TTextAttributes::SetCharset(TFontCharset v) { rich::CharFormat f; f.charset = v; Set(f, rich::kMaskCharset); }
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
  f.alignment = v == taRightJustify ? rich::Alignment::Right : v == taCenter ? rich::Alignment::Center
                                                                              : rich::Alignment::Left;
  Set(f, rich::kMaskAlignment);
}
int TParaAttributes::FirstIndent() const { return Get().first_indent / 20; }
void TParaAttributes::SetFirstIndent(int v) {
  rich::ParaFormat f;
  f.first_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(f, rich::kMaskFirstIndent);
}
int TParaAttributes::LeftIndent() const { return Get().left_indent / 20; }
void TParaAttributes::SetLeftIndent(int v) {
  rich::ParaFormat f;
  f.left_indent = std::clamp(v, -(1 << 19), 1 << 19) * 20;
  Set(f, rich::kMaskLeftIndent);
}
int TParaAttributes::RightIndent() const { return Get().right_indent / 20; }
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
    if (count == 0) { d.Insert(0, s, owner_->DefaultFormat()); return; }
    int32_t start = 0;
    for (int i = 0; i < index; ++i) start += d.Paragraphs()[static_cast<size_t>(i)].Length() + 1;
    if (index == count) d.Insert(d.Length(), "\r\n" + s, d.FormatAt(d.Length()));
    else d.Insert(start, s + "\r\n", d.FormatAt(start));
  });
}

void TRichEditStrings::Delete(int index) {
  int count = Count();
  CheckIndex(index, count);
  owner_->Edit([&](rich::Document& d) {
    int32_t start = 0;
    for (int i = 0; i < index; ++i) start += d.Paragraphs()[static_cast<size_t>(i)].Length() + 1;
    int32_t len = d.Paragraphs()[static_cast<size_t>(index)].Length();
    if (index + 1 < count) d.Delete(start, len + 1);   // the line and its break
    else if (index > 0) d.Delete(start - 1, len + 1);  // the last line and the break before it
    else d.Delete(0, len);
  });
}

void TRichEditStrings::Clear() {
  owner_->Edit([&](rich::Document& d) { d.Clear(owner_->DefaultFormat()); });
}

void TRichEditStrings::LoadFromStream(TStream* stream) { owner_->LoadFromStream(stream); }
void TRichEditStrings::SaveToStream(TStream* stream) const { owner_->SaveToStream(stream); }

void TRichEditStrings::LoadFromFile(const std::string& file_name) {
  TFileStream stream(file_name, fmOpenRead);
  LoadFromStream(&stream);
}

void TRichEditStrings::SaveToFile(const std::string& file_name) const {
  TFileStream stream(file_name, fmCreate);
  SaveToStream(&stream);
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
  if (undoable && undo_limit_ > 0) undo_ = std::move(doc_);
  doc_ = std::move(doc);
  Changed();
}

void TRichEdit::Changed() {
  int32_t start = doc_.Clamp(sel_start_);
  int32_t length = std::clamp(sel_length_, 0, doc_.Length() - start);
  bool selection_moved = start != sel_start_ || length != sel_length_;
  sel_start_ = start;
  sel_length_ = length;
  UpdateScrollInfo();
  Invalidate();
  if (OnChange) OnChange(this);
  if (selection_moved && OnSelectionChange) OnSelectionChange(this);
}

bool TRichEdit::Undo() {
  if (!undo_) return false;
  rich::Document previous = std::move(*undo_);
  undo_ = std::move(doc_);  // a second undo takes the change back again
  doc_ = std::move(previous);
  Changed();
  return true;
}

void TRichEdit::SetSelection(int32_t start, int32_t length) {
  int32_t s = doc_.Clamp(start);
  int32_t l = length < 0 ? doc_.Length() - s : std::clamp(length, 0, doc_.Length() - s);
  if (s == sel_start_ && l == sel_length_) return;
  sel_start_ = s;
  sel_length_ = l;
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
  sel_start_ = sel_length_ = 0;
  Replace(std::move(doc), true);
}

void TRichEdit::LoadFromString(const std::string& text) {
  rich::Document doc = rich::LooksLikeRtf(text) ? rich::ReadRtf(text, default_format_)
                                                : rich::ReadPlainText(text, default_format_);
  sel_start_ = sel_length_ = 0;
  Replace(std::move(doc), false);
  undo_.reset();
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
  std::string input;
  uint8_t buffer[kStreamChunk];
  for (;;) {
    int32_t got = 0;
    uint32_t error = es->pfnCallback(es->dwCookie, buffer, kStreamChunk, &got);
    if (error != 0) { es->dwError = error; return; }
    if (got <= 0) break;
    got = std::min(got, kStreamChunk);  // a callback that claims more than it was given is not believed
    input.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    if (input.size() > kMaxStreamBytes) { es->dwError = kStreamFormatError; return; }
  }
  rich::Document doc(default_format_);
  if (m.WParam & SF_RTF) {
    try {
      doc = rich::ReadRtf(input, default_format_);
    } catch (const rich::ERtfError&) {
      es->dwError = kStreamFormatError;
      return;
    }
    // The grid loads plain footers and RTF headers through one control: a whole RTF text brings rich-text mode
    // back, or a header measured after a plain footer would lose its formatting.
    text_mode_plain_ = false;
  } else {
    doc = rich::ReadPlainText(input, default_format_);
  }
  sel_start_ = sel_length_ = 0;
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
    if (error != 0) { es->dwError = error; break; }
    if (taken <= 0) break;
    done += static_cast<size_t>(std::min(taken, cb));
  }
  m.Result = static_cast<LRESULT>(done);
}

COLORREF TRichEdit::AutoColor() const { return static_cast<COLORREF>(ColorToRGB(clWindowText)); }

void TRichEdit::PaintWindow(HDC dc) { PaintContent(dc); }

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
  {
    rich::DCPainter painter(dc, 96, AutoColor());
    rich::PaintLayout(layout, 0, layout.lines.size(), f.left - ScrollInfo(SB_HORZ).nPos,
                      f.top - ScrollInfo(SB_VERT).nPos, painter);
  }
  RestoreDC(dc, saved);
}

void TRichEdit::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_SETTEXT:
      SetTextBuf(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      m.Result = 1;
      return;
    case WM_GETTEXTLENGTH:
      m.Result = static_cast<LRESULT>(doc_.Text().size());
      return;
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
      if (m.LParam) format_rect_ = TRect(*reinterpret_cast<const RECT*>(m.LParam));
      else format_rect_.reset();
      UpdateScrollInfo();
      Invalidate();
      return;
    case EM_FORMATRANGE: {
      auto* fr = reinterpret_cast<const FORMATRANGE*>(m.LParam);
      m.Result = fr ? rich::FormatRange(doc_, fr->hdc, TRect(fr->rc), fr->chrg.cpMin, fr->chrg.cpMax,
                                        m.WParam != 0, word_wrap_, AutoColor())
                    : 0;
      return;
    }
    case EM_SETTEXTMODE: {
      if (!doc_.Empty()) { m.Result = 1; return; }
      if (m.WParam & TM_PLAINTEXT) text_mode_plain_ = true;
      else if (m.WParam & TM_RICHTEXT) text_mode_plain_ = false;
      m.Result = 0;
      return;
    }
    case EM_SETWORDWRAPMODE:
      m.Result = static_cast<LRESULT>(word_wrap_mode_);
      word_wrap_mode_ = m.WParam;
      return;
    case EM_SETUNDOLIMIT:
      undo_limit_ = static_cast<int>(std::max<WPARAM>(m.WParam, 0));
      if (undo_limit_ == 0) undo_.reset();
      m.Result = undo_limit_;
      return;
    case EM_UNDO: m.Result = Undo() ? 1 : 0; return;
    case EM_CANUNDO: m.Result = CanUndo() ? 1 : 0; return;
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
  SetSelection(std::min(anchor_, to), std::abs(to - anchor_));
}

int32_t TRichEdit::PositionAt(TPoint p) const {
  rich::Layout layout = MakeLayout();
  if (layout.lines.empty()) return 0;
  TRect f = FormatRect();
  int y = p.y - f.top + const_cast<TRichEdit*>(this)->ScrollInfo(SB_VERT).nPos;
  int x = p.x - f.left + const_cast<TRichEdit*>(this)->ScrollInfo(SB_HORZ).nPos;
  size_t i = 0;
  while (i + 1 < layout.lines.size() && y >= layout.lines[i].top + layout.lines[i].height) ++i;
  const rich::LayoutLine& line = layout.lines[i];
  // The last position on a line is before its break, not after it.
  int32_t last = i + 1 < layout.lines.size() && layout.lines[i + 1].paragraph != line.paragraph ? line.end - 1
                                                                                                : line.end;
  rich::BackendMeasurer m;
  for (const rich::LayoutFragment& fr : line.fragments) {
    if (x >= fr.x + fr.width) continue;
    if (fr.text == "\t" || x < fr.x) return x < fr.x ? fr.start : fr.start + (x - fr.x) * 2 / std::max(fr.width, 1);
    int32_t n = 0;
    for (size_t k = 0; k < fr.text.size();) {
      size_t before = k;
      rich::NextUtf8(fr.text, k);
      int left = m.Measure(fr.format, fr.text.substr(0, before), 96).cx;
      int right = m.Measure(fr.format, fr.text.substr(0, k), 96).cx;
      if (x < fr.x + (left + right) / 2) return fr.start + n;
      ++n;
    }
    return fr.start + n;
  }
  return std::max(line.start, last);
}

void TRichEdit::TypeChar(uint8_t c) {
  if (read_only_) return;
  if (c == 8) {
    pending_utf8_.clear();
    if (sel_length_ == 0 && sel_start_ > 0) SetSelection(sel_start_ - 1, 1);
    if (sel_length_ > 0) SetSelText("");
    anchor_ = sel_start_;
    return;
  }
  if (c == '\r') { SetSelText("\r\n"); anchor_ = sel_start_; return; }
  if (c < 0x20 && c != '\t') return;
  pending_utf8_ += static_cast<char>(c);
  size_t i = 0;
  uint32_t cp = rich::NextUtf8(pending_utf8_, i);
  uint8_t lead = static_cast<uint8_t>(pending_utf8_[0]);
  size_t need = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  if (pending_utf8_.size() < need && cp == 0xFFFD) return;  // wait for the rest of the character
  std::string text = std::move(pending_utf8_);
  pending_utf8_.clear();
  SetSelText(text);
  anchor_ = sel_start_;
}

void TRichEdit::KeyDownEdit(uint16_t vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int32_t caret = sel_start_ == anchor_ ? sel_start_ + sel_length_ : sel_start_;
  int32_t pstart = 0;
  size_t p = doc_.ParagraphAt(caret, &pstart);
  switch (vk) {
    case VK_LEFT:
      MoveCaret(!shift && sel_length_ > 0 ? sel_start_ : caret - 1, shift);
      return;
    case VK_RIGHT:
      MoveCaret(!shift && sel_length_ > 0 ? sel_start_ + sel_length_ : caret + 1, shift);
      return;
    case VK_HOME: MoveCaret(ctrl ? 0 : pstart, shift); return;
    case VK_END: MoveCaret(ctrl ? doc_.Length() : pstart + doc_.Paragraphs()[p].Length(), shift); return;
    case VK_UP:
      if (p > 0) {
        int32_t prev_start = 0;
        doc_.ParagraphAt(pstart - 1, &prev_start);
        MoveCaret(std::min(prev_start + (caret - pstart), pstart - 1), shift);
      } else {
        MoveCaret(0, shift);
      }
      return;
    case VK_DOWN:
      if (p + 1 < doc_.Paragraphs().size()) {
        int32_t next_start = pstart + doc_.Paragraphs()[p].Length() + 1;
        MoveCaret(std::min(next_start + (caret - pstart), next_start + doc_.Paragraphs()[p + 1].Length()), shift);
      } else {
        MoveCaret(doc_.Length(), shift);
      }
      return;
    case VK_DELETE:
      if (read_only_) return;
      if (sel_length_ == 0) SetSelection(sel_start_, 1);
      if (sel_length_ > 0) SetSelText("");
      anchor_ = sel_start_;
      return;
    default: break;
  }
  if (ctrl && vk == 'A') { anchor_ = 0; SetSelection(0, -1); }
  if (ctrl && vk == 'Z' && !read_only_) Undo();
}

void TRichEdit::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS; return;
    case WM_CHAR: TypeChar(static_cast<uint8_t>(m.WParam)); return;
    case WM_KEYDOWN: KeyDownEdit(static_cast<uint16_t>(m.WParam)); return;
    case WM_LBUTTONDOWN: {
      TControlRef self(this);
      if (CanFocus() && !Focused()) SetFocus();
      if (!self.Get()) return;
      MoveCaret(PositionAt(MsgPoint(m.LParam)), (m.WParam & MK_SHIFT) != 0);
      return;
    }
    default: TWinControl::DefaultHandler(message);
  }
}

}  // namespace vcl
