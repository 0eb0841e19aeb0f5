/*
 * Implements the standard controls on one pattern: Dispatch handles what concerns the class
 * library, while DefaultHandler plays the system window procedure for the windowed controls and
 * turns raw mouse, key and scroll messages into state changes. State changes end in Invalidate,
 * and the paint methods later draw from the same fields. The memo and list box own string lists
 * whose OnChange brings cached text, scroll ranges and selection back in line. A scroll bar takes
 * a longer way round: it notifies its parent, receives the message back reflected, and only then
 * moves. Handlers may free a control, so many paths hold a TControlRef across calls.
 */
#include "vcl/controls/stdctrls.h"

#include <algorithm>
#include <cctype>

#include "vcl/controls/drag.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/paint_util.h"

namespace vcl {
namespace {

constexpr TColor kBtnFace = clBtnFace;
constexpr TColor kWindow = clWindow;

// Skips the call when the control already has the focus, so a repeated press does not set it
// again. SetFocus can run handlers that free the control; callers that go on using it hold a
// TControlRef across this call.
void FocusIfCan(TWinControl* c) {
  if (c->CanFocus() && !c->Focused()) c->SetFocus();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  // csClickEvents is left out because DefaultHandler calls Click itself on the release; with the
  // style set, the general mouse handling would click as well.
  control_style_ = TControlStyle{csSetCaption, csDoubleClicks};
  tab_stop_ = true;
  width_ = 75;
  height_ = 25;
  color_ = kBtnFace;
}

void TButton::SetDefault(bool value) {
  default_ = value;
  TCustomForm* form = vcl::GetParentForm(this);
  TWinControl* active = form ? form->ActiveControl() : nullptr;
  // active_ is the button Enter presses now, which may differ from default_. While some button has
  // the focus, that button alone is active; with the focus elsewhere, or no form yet, the default
  // one is. CM_FOCUSCHANGED applies the same rule when the focus moves.
  active_ = dynamic_cast<TButton*>(active) ? active == this : default_;
  Invalidate();
}

void TButton::Published(TPropList& p) {
  p.Add<TButton>("Anchors", &TButton::Anchors, &TButton::SetAnchors).Default(TAnchors{akLeft, akTop}.ToInt());
  p.Add<TButton>("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
  p.Add<TButton>("Default", &TButton::Default, &TButton::SetDefault).Default(false);
  p.Add<TButton>("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0);
  p.Add<TButton>("OnClick", &TButton::OnClick, &TButton::OnClick);
}

void TLabel::Published(TPropList& p) {
  // This default repeats the auto_size_ = true in the constructor; change both together, or a new
  // label would no longer start at its declared default.
  p.Add<TLabel>("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
  p.Add<TLabel>("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false);
  p.Add<TLabel>("OnClick", &TLabel::OnClick, &TLabel::OnClick);
  p.Add<TLabel>("OnMouseDown", &TLabel::OnMouseDown, &TLabel::OnMouseDown);
  p.Add<TLabel>("OnMouseMove", &TLabel::OnMouseMove, &TLabel::OnMouseMove);
  p.Add<TLabel>("OnMouseUp", &TLabel::OnMouseUp, &TLabel::OnMouseUp);
}

void TPanel::Published(TPropList& p) {
  p.Add<TPanel>("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised);
  p.Add<TPanel>("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner).Default(bvNone);
  p.Add<TPanel>("Alignment", &TPanel::Alignment, &TPanel::SetAlignment).Default(taCenter);
  p.Add<TPanel>("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth).Default(0);
  p.Add<TPanel>("OnResize", &TPanel::OnResize, &TPanel::OnResize);
}

void TButton::Click() {
  // The form's result is set before the base Click, so code run by the click already finds it
  // there and can still replace it. A button with modal_result_ 0 writes that 0 too.
  if (TCustomForm* form = vcl::GetParentForm(this)) form->SetModalResult(modal_result_);
  TWinControl::Click();
}

void TButton::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case CM_DIALOGKEY:
      // Enter goes by active_, not default_, so a focused button wins over the default one. A held
      // modifier blocks both keys: Ctrl+Enter falls through to the base, as does either key when
      // the button cannot take the focus.
      if (((m.WParam == VK_RETURN && active_) || (m.WParam == VK_ESCAPE && cancel_)) &&
          KeyDataToShiftState(m.LParam).Empty() && CanFocus()) {
        Click();
        // A nonzero result marks the key as used. It is written after Click, to the caller's
        // message rather than to the button.
        m.Result = 1;
        return;
      }
      TWinControl::Dispatch(message);
      return;
    case CM_FOCUSCHANGED: {
      auto* sender = reinterpret_cast<TWinControl*>(m.LParam);
      bool was = active_;
      // If the focus goes to another button, the default button gives up its active state; if it
      // goes to an edit field, say, the cast yields null and the default button gets it back. Only
      // a real change repaints.
      active_ = dynamic_cast<TButton*>(sender) ? sender == this : default_;
      if (was != active_) Invalidate();
      return;
    }
    default: TWinControl::Dispatch(message);
  }
}

// The system button's own procedure: it presses on the mouse or Space and clicks on the release inside.
void TButton::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Taking the focus can run exit and enter handlers that free this button, so its fields are
      // touched only if the reference still holds.
      TControlRef self(this);
      FocusIfCan(this);
      if (!self.Get()) return;
      pressed_ = true;
      SetCaptureControl(this);
      Invalidate();
      return;
    }
    case WM_LBUTTONUP: {
      // The press is ended, with the capture released, before Click runs: a click handler may open
      // a dialog or free the button, and nothing here touches the button afterwards. A release
      // outside the client area ends the press without a click.
      bool was = pressed_;
      pressed_ = false;
      if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      Invalidate();
      if (was && ClientRect().Contains(MsgPoint(m.LParam))) Click();
      return;
    }
    case WM_KEYDOWN:
      if (m.WParam == VK_SPACE) {
        pressed_ = true;
        Invalidate();
        return;
      }
      break;
    case WM_KEYUP:
      // Space clicks on its release, and only if its press was seen here; a key-up left over from
      // a press in another control does nothing.
      if (m.WParam == VK_SPACE && pressed_) {
        pressed_ = false;
        Invalidate();
        Click();
        return;
      }
      break;
    // Reports the button as default or not from active_, so the answer follows the focus as the
    // drawn frame does.
    case WM_GETDLGCODE: m.Result = DLGC_BUTTON | (active_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON); return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); break;
    default: break;
  }
  TWinControl::DefaultHandler(message);
}

// ---------------------------------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  control_style_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks};
  auto_size_ = true;
  width_ = 65;
  height_ = 17;
  color_ = kBtnFace;
  parent_color_ = true;
}

void TLabel::Loaded() {
  // The base must run first: AdjustBounds does nothing while csLoading is set, so the size is
  // settled once here, after all stored properties are in.
  TGraphicControl::Loaded();
  AdjustBounds();
}

void TLabel::SetAlignment(TAlignment value) {
  alignment_ = value;
  Invalidate();
}
void TLabel::SetLayout(TTextLayout value) {
  layout_ = value;
  Invalidate();
}
void TLabel::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  // csOpaque is kept the opposite of transparent_. An opaque control promises to cover its whole
  // area, and Paint fills the background only when transparent_ is false.
  if (value)
    control_style_ >> csOpaque;
  else
    control_style_ << csOpaque;
  Invalidate();
}

void TLabel::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  // Text and font both decide the measured size, so either change refits the label before
  // repainting. The message ends here and does not reach the base.
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
    AdjustBounds();
    Invalidate();
    return;
  }
  TGraphicControl::Dispatch(message);
}

// ---------------------------------------------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  control_style_ =
      TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks};
  width_ = 185;
  height_ = 41;
  color_ = kBtnFace;
}

void TPanel::SetBevelOuter(TBevelCut value) {
  bevel_outer_ = value;
  // Bevels and border set the inset that AdjustClientRect takes from the child area, so aligned
  // children must be laid out again as well as the panel repainted. The same holds for the three
  // setters below.
  Realign();
  Invalidate();
}
void TPanel::SetBevelInner(TBevelCut value) {
  bevel_inner_ = value;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int value) {
  bevel_width_ = value;
  Realign();
  Invalidate();
}
void TPanel::SetBorderWidth(int value) {
  border_width_ = value;
  Realign();
  Invalidate();
}

// Shrinks the area for aligned children by what Paint draws around the edge. With border_width_ 2,
// bevel_width_ 1 and both bevels shown, the inset is 2 + 1 + 1 = 4 on each side; a bevel set to
// bvNone adds nothing.
void TPanel::AdjustClientRect(TRect& rect) {
  int inset = border_width_;
  if (bevel_outer_ != bvNone) inset += bevel_width_;
  if (bevel_inner_ != bvNone) inset += bevel_width_;
  rect = Rect(rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset);
}

// ---------------------------------------------------------------------------------------------------------------
// TMemo

TMemo::TMemo(TComponent* owner) : TWinControl(owner), lines_(std::make_unique<TStringList>()) {
  control_style_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  tab_stop_ = true;
  width_ = 185;
  height_ = 89;
  color_ = kWindow;
  // Every edit of the list, by typing, WM_SETTEXT or code using the lines directly, comes through
  // this callback to Changed, so callers need not refresh anything themselves.
  lines_->OnChange = [this](TObject*) { Changed(); };
}

TMemo::~TMemo() {
  // The callback captured this; it is cut off first so that nothing the list does while being
  // destroyed can call into a memo already half gone.
  lines_->OnChange = nullptr;
}

std::string TMemo::GetText() const {
  return lines_->Text();
}

void TMemo::SetLinesText(const std::string& text) {
  lines_->SetText(text);
}

void TMemo::SetScrollBars(TScrollStyle value) {
  if (scroll_bars_ == value) return;
  scroll_bars_ = value;
  // CreateParams turns scroll_bars_ into window styles, and these are read when the window is
  // made, so a change needs a new window.
  RecreateWnd();
}

void TMemo::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (ctl3d_)
    params.ExStyle |= WS_EX_CLIENTEDGE;
  else
    params.Style |= WS_BORDER;
  if (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) params.Style |= WS_HSCROLL;
}

void TMemo::Changed() {
  // text_ is a copy of the list's text and must be refreshed before OnChange, so a handler reading
  // either one sees the same contents.
  text_ = lines_->Text();
  UpdateScrollRange();
  Invalidate();
  if (OnChange) OnChange(this);
}

void TMemo::UpdateScrollRange() {
  SCROLLINFO& si = ScrollInfo(SB_VERT);
  si.nMin = 0;
  // The range runs over line indexes: 5 lines give 0 to 4, and an empty memo gives 0 to 0. No page
  // size is set, so the last line can be scrolled up to the top. Clamping top_line_ keeps it valid
  // after lines are removed.
  si.nMax = std::max(lines_->Count() - 1, 0);
  top_line_ = std::clamp(top_line_, 0, si.nMax);
  si.nPos = top_line_;
}

void TMemo::Dispatch(void* message) {
  TWinControl::Dispatch(message);
}

// The edit control's own procedure: typing at the end of the text, focus on a press, vertical scrolling.
void TMemo::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_GETDLGCODE: {
      // Starts from wanting every key and takes away what the properties refuse: without
      // want_tabs_ Tab is left to move the focus, and without want_returns_ Enter is left to the
      // form, where the active button can take it.
      int code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTTAB;
      if (!want_tabs_) code &= ~DLGC_WANTTAB;
      if (!want_returns_) code &= ~DLGC_WANTALLKEYS;
      m.Result = code;
      return;
    }
    case WM_LBUTTONDOWN: FocusIfCan(this); return;
    case WM_CHAR: {
      if (read_only_) return;
      unsigned char c = static_cast<unsigned char>(m.WParam);
      std::string text = lines_->Text();
      // Text() ends every line with a line end; typing goes before the last one.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (c == '\r') {
        if (!want_returns_) return;
        text += '\n';
      } else if (c == 8) {
        if (text.empty()) return;
        // Remove one UTF-8 character.
        size_t n = text.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        // For text ending in é, the bytes C3 A9, n starts at A9, sees a continuation byte, steps
        // back to C3, and both bytes go. After a line end, the same step removes the '\n' and
        // joins the lines.
        text.erase(n);
      } else if (c == '\t') {
        if (!want_tabs_) return;
        text += '\t';
      } else if (c >= 32) {
        text += static_cast<char>(c);
      } else {
        return;
      }
      // SetText and Add would each report a change; the update bracket holds the reports back, so
      // Changed and the user's OnChange see only the finished text.
      lines_->BeginUpdate();
      lines_->SetText(text);
      // A closing '\n' only ends a line when the text is split, so Enter after "a" would still
      // give one line. Adding an empty entry makes it two, "a" and "", and the next character
      // typed goes on the new line.
      if (!text.empty() && text.back() == '\n') lines_->Add("");
      lines_->EndUpdate();
      return;
    }
    case WM_VSCROLL: {
      int code = ScrollCode(m.WParam);
      int last = std::max(lines_->Count() - 1, 0);
      if (code == SB_LINEUP)
        top_line_ -= 1;
      else if (code == SB_LINEDOWN)
        top_line_ += 1;
      else if (code == SB_PAGEUP)
        top_line_ -= 5;
      else if (code == SB_PAGEDOWN)
        top_line_ += 5;
      else if (code == SB_TOP)
        top_line_ = 0;
      else if (code == SB_BOTTOM)
        top_line_ = last;
      else if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
        top_line_ = ScrollInfo(SB_VERT).nTrackPos;
      top_line_ = std::clamp(top_line_, 0, last);
      ScrollInfo(SB_VERT).nPos = top_line_;
      Invalidate();
      return;
    }
    case WM_SETTEXT:
      lines_->SetText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      m.Result = 1;
      return;
    default: TWinControl::DefaultHandler(message);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TStringList>()), canvas_(std::make_unique<TControlCanvas>(this)) {
  // As with the button, csClickEvents is absent: this class calls Click itself when the user
  // changes the selection, which a plain mouse click need not do.
  control_style_ = TControlStyle{csSetCaption, csDoubleClicks, csOpaque};
  tab_stop_ = true;
  width_ = 121;
  height_ = 97;
  color_ = kWindow;
  items_->OnChange = [this](TObject*) { ItemsChanged(); };
}

TCustomListBox::~TCustomListBox() {
  // Cuts the callback that captured this before the list and the canvas are destroyed.
  items_->OnChange = nullptr;
}

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (ctl3d_)
    params.ExStyle |= WS_EX_CLIENTEDGE;
  else
    params.Style |= WS_BORDER;
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // UpdateScrollBar returns early while there is no window, so entries added before then are
  // measured here for the first time.
  UpdateScrollBar();
}

void TCustomListBox::ItemsChanged() {
  // A selection past the new end is dropped rather than moved to the last entry, and without a
  // Click, since the user did not choose it.
  if (item_index_ >= items_->Count()) item_index_ = -1;
  UpdateScrollBar();
  Invalidate();
}

// Counts whole rows only: 97 pixels at 16 per row give 6, and the cut-off seventh is painted but
// not counted. The result is at least 1, so paging and clamping still work in a very low list.
int TCustomListBox::VisibleCount() const {
  return std::max(ClientHeight() / std::max(item_height_, 1), 1);
}

void TCustomListBox::UpdateScrollBar() {
  if (!HandleAllocated()) return;
  int count = items_->Count();
  // Each bar narrows the room the other measures, so both are settled from the room without bars, before either
  // is shown: a list that fits only without a horizontal bar gets its vertical bar at once.
  const int sv = GetSystemMetrics(SM_CXVSCROLL), sh = GetSystemMetrics(SM_CYHSCROLL);
  // Adding back the bars already shown gives the same room whichever bars are up now, so repeated
  // calls, including those from WM_SIZE, do not flip the bars on and off.
  const int room_w = ClientWidth() + (ScrollBarShown(SB_VERT) ? sv : 0);
  const int room_h = ClientHeight() + (ScrollBarShown(SB_HORZ) ? sh : 0);
  // Take 10 rows of 16 in a room 165 high, with bars of 17 and entries wider than the room: 160
  // fits at first, so vert is false; the horizontal bar then leaves 148, and vert becomes true
  // below.
  bool vert = count * item_height_ > room_h;
  const bool horz = scroll_width_ > room_w - (vert ? sv : 0);
  if (horz) vert = count * item_height_ > room_h - sh;  // a narrower list only needs the horizontal bar more
  ShowScrollBar(SB_VERT, vert);
  ShowScrollBar(SB_HORZ, horz);
  // Read only after the bars are settled, because a horizontal bar lowers the client height and so
  // the number of rows. The top entry is then pulled back so that the list does not end above the
  // bottom without need.
  int visible = VisibleCount();
  top_index_ = std::clamp(top_index_, 0, std::max(count - visible, 0));
  SCROLLINFO& si = ScrollInfo(SB_VERT);
  si.nMin = 0;
  si.nMax = std::max(count - 1, 0);
  si.nPage = static_cast<UINT>(visible);
  si.nPos = top_index_;
}

// An index out of range means no selection, the same as -1. The method never calls Click, so
// setting the selection from code stays silent; the mouse and key paths call Click themselves.
void TCustomListBox::SetItemIndex(int value) {
  if (value < -1 || value >= items_->Count()) value = -1;
  if (item_index_ == value) return;
  item_index_ = value;
  if (value >= 0) MakeVisible(value);
  Invalidate();
}

void TCustomListBox::SetTopIndex(int value) {
  int count = items_->Count();
  // This allows the last entry to stand at the top. Scrolling by bar or wheel passes a tighter
  // value that keeps the last page full.
  value = std::clamp(value, 0, std::max(count - 1, 0));
  if (top_index_ == value) return;
  top_index_ = value;
  ScrollInfo(SB_VERT).nPos = value;
  Invalidate();
}

void TCustomListBox::SetItemHeight(int value) {
  if (value < 1 || item_height_ == value) return;
  item_height_ = value;
  UpdateScrollBar();
  Invalidate();
}

void TCustomListBox::SetScrollWidth(int value) {
  if (scroll_width_ == value) return;
  scroll_width_ = value;
  UpdateScrollBar();
  Invalidate();
}

// Scrolls by the least needed. With 6 rows visible from entry 3, entry 12 is past the end, so the
// top becomes 12 - 6 + 1 = 7 and rows 7 to 12 show.
void TCustomListBox::MakeVisible(int index) {
  int visible = VisibleCount();
  if (index < top_index_)
    SetTopIndex(index);
  else if (index >= top_index_ + visible)
    SetTopIndex(index - visible + 1);
}

int TCustomListBox::ItemAtPos(TPoint pos, bool existing) const {
  TRect client = ClientRect();
  // The negative case needs its own test, since integer division rounds toward zero and would take
  // y = -5 for the top row. With existing false, a point below the entries gives Count(), one past
  // the last index.
  if (pos.y < 0 || (existing && !client.Contains(pos))) return -1;
  int index = top_index_ + pos.y / std::max(item_height_, 1);
  if (index >= items_->Count()) return existing ? -1 : items_->Count();
  return index;
}

// Works for entries out of view too: one above top_index_ gets a negative top, one far down a top
// beyond the client area.
TRect TCustomListBox::ItemRect(int index) const {
  int top = (index - top_index_) * item_height_;
  return Rect(0, top, ClientWidth(), top + item_height_);
}

void TCustomListBox::SelectByKey(uint16_t key) {
  int count = items_->Count();
  if (count == 0) return;
  // Paging moves one row less than is visible, so one row stays in view: with 6 rows, Page Down
  // from entry 3 goes to 8.
  int page = std::max(VisibleCount() - 1, 1);
  int i = item_index_;
  switch (key) {
    case VK_UP: i = i < 0 ? 0 : i - 1; break;
    case VK_DOWN: i = i + 1; break;
    case VK_HOME: i = 0; break;
    case VK_END: i = count - 1; break;
    case VK_PRIOR: i = i < 0 ? 0 : i - page; break;
    case VK_NEXT: i = i < 0 ? page : i + page; break;
    default: return;
  }
  i = std::clamp(i, 0, count - 1);
  // A key that cannot move further, such as Down on the last entry, gives no Click.
  if (i != item_index_) {
    SetItemIndex(i);
    Click();
  }
}

void TCustomListBox::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      if (tracking_) TrackMouse(MsgPoint(m.LParam));
      TWinControl::Dispatch(message);
      return;
    case WM_SIZE:
      UpdateScrollBar();
      TWinControl::Dispatch(message);
      return;
    default: TWinControl::Dispatch(message);
  }
}

// The selection follows the held button; outside the list each move scrolls an entry.
void TCustomListBox::TrackMouse(TPoint p) {
  // A key state that is not negative means the button is up. Following also stops once a drag has
  // begun, because the mouse then belongs to the drag.
  if (GetKeyState(VK_LBUTTON) >= 0 || DragSourceControl()) {
    tracking_ = false;
    if (GetCaptureControl() == this) SetCaptureControl(nullptr);
    return;
  }
  // The mouse is taken on the first move of the press (not on the press itself: a drag armed by the press
  // takes the mouse instead, and this list never hears its release).
  if (!GetCapture()) SetCaptureControl(this);
  int count = items_->Count();
  if (count == 0) return;
  int i;
  if (p.y < 0) {
    SetTopIndex(top_index_ - 1);
    i = top_index_;
  } else if (p.y >= ClientHeight()) {
    // The top stops where the last page is full: 10 entries with 6 rows stop at 4. The last whole
    // row is then selected, so holding the mouse below the list walks down one entry per move.
    SetTopIndex(std::min(top_index_ + 1, std::max(count - VisibleCount(), 0)));
    i = std::min(top_index_ + VisibleCount() - 1, count - 1);
  } else {
    // Below a short list ItemAtPos gives Count(), which the clamp turns into the last entry.
    i = std::clamp(ItemAtPos(p, false), 0, count - 1);
  }
  if (i != item_index_) {
    SetItemIndex(i);
    Click();
  }
}

// The list box's own procedure: selection by mouse and keys (announced as Click), type-ahead, scrolling.
void TCustomListBox::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The focus change and Click both run user code that may free the list, so the reference is
      // tested after each before any field is used.
      TControlRef self(this);
      FocusIfCan(this);
      if (!self.Get()) return;
      int i = ItemAtPos(MsgPoint(m.LParam), true);
      // A press on the entry already selected, or on empty space, gives no Click. Such a press
      // still starts tracking, so moving on from it selects; a double click does not track.
      if (i >= 0 && i != item_index_) {
        SetItemIndex(i);
        Click();
        if (!self.Get()) return;
      }
      if (m.Msg == WM_LBUTTONDBLCLK && i >= 0)
        DblClick();
      else if (m.Msg == WM_LBUTTONDOWN)
        tracking_ = true;
      return;
    }
    case WM_LBUTTONUP:
      if (tracking_) {
        tracking_ = false;
        if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      }
      return;
    case WM_KEYDOWN: SelectByKey(static_cast<uint16_t>(m.WParam)); return;
    case WM_CHAR: {
      unsigned char c = static_cast<unsigned char>(m.WParam);
      int count = items_->Count();
      if (c < 32 || count == 0) return;
      // The search starts after the selection and wraps back to it: from 2 of 5 it tries 3, 4, 0,
      // 1, 2, so repeating a letter cycles through its entries. With no selection it starts at 0.
      // If only the selected entry matches, Click still runs.
      for (int step = 1; step <= count; ++step) {
        int i = (std::max(item_index_, -1) + step) % count;
        std::string s = items_->Get(i);
        if (!s.empty() && std::tolower(static_cast<unsigned char>(s[0])) == std::tolower(c)) {
          SetItemIndex(i);
          Click();
          return;
        }
      }
      return;
    }
    case WM_VSCROLL: {
      int code = ScrollCode(m.WParam);
      int page = VisibleCount();
      int t = top_index_;
      if (code == SB_LINEUP)
        t -= 1;
      else if (code == SB_LINEDOWN)
        t += 1;
      else if (code == SB_PAGEUP)
        t -= page;
      else if (code == SB_PAGEDOWN)
        t += page;
      else if (code == SB_TOP)
        t = 0;
      else if (code == SB_BOTTOM)
        t = items_->Count();
      else if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
        t = ScrollInfo(SB_VERT).nTrackPos;
      else
        return;
      // Keeps the last page full, which also turns the Count() given for SB_BOTTOM into the right
      // last position.
      SetTopIndex(std::clamp(t, 0, std::max(items_->Count() - page, 0)));
      return;
    }
    case WM_MOUSEWHEEL: {
      int delta = static_cast<int16_t>(HiWord(m.WParam));
      // One wheel notch is 120 and moves three entries: +120 scrolls up by 3, -240 down by 6. The
      // high word must be read as signed, or turning down would look like a large turn up.
      SetTopIndex(std::clamp(top_index_ - delta / 120 * 3, 0, std::max(items_->Count() - VisibleCount(), 0)));
      m.Result = 1;
      return;
    }
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    default: TWinControl::DefaultHandler(message);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TScrollBar

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  control_style_ = TControlStyle{csFramed, csDoubleClicks, csOpaque};
  tab_stop_ = true;
  width_ = 121;
  height_ = GetSystemMetrics(SM_CYHSCROLL);
  // The scroll info is kept under SB_HORZ whichever way the bar lies; every reader and writer in
  // this class uses that slot, so a vertical bar must not switch to SB_VERT.
  SCROLLINFO& si = ScrollInfo(SB_HORZ);
  si.nMin = min_;
  si.nMax = max_;
}

void TScrollBar::SetKind(TScrollBarKind value) {
  if (kind_ == value) return;
  kind_ = value;
  // Width and height change places, so a bar of 121 by 17 becomes 17 by 121 with its top left
  // corner unmoved.
  SetBounds(left_, top_, height_, width_);
  RecreateWnd();
}

void TScrollBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
}

// A reversed range throws before anything changes, while a position outside the range is quietly
// clamped: 150 in 0 to 100 becomes 100. The range goes out before the position, and only a new
// position calls Change, even if narrowing the range caused it.
void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  position = std::clamp(position, min, max);
  SCROLLINFO si;
  if (min != min_ || max != max_) {
    min_ = min;
    max_ = max;
    si.fMask = SIF_RANGE;
    si.nMin = min;
    si.nMax = max;
    Perform(SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
  }
  if (position != position_) {
    position_ = position;
    si.fMask = SIF_POS;
    si.nPos = position;
    Perform(SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
    Change();
  }
}

void TScrollBar::SetPageSize(int value) {
  // A page may cover the whole range but no more; 0 to 100 holds 101 positions, so 101 is the
  // largest page.
  if (value < 0 || value > max_ - min_ + 1) throw EInvalidOperation("Scroll bar property out of range");
  if (page_size_ == value) return;
  page_size_ = value;
  SCROLLINFO si;
  si.fMask = SIF_PAGE;
  si.nPage = static_cast<UINT>(value);
  Perform(SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&si));
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& pos) {
  if (OnScroll) OnScroll(this, code, pos);
}

// Runs when the parent reflects the bar's own notification. It works out the proposed position,
// lets OnScroll see and alter it by reference, and then applies what is left.
void TScrollBar::DoScroll(TMessage& m) {
  int code = ScrollCode(m.WParam);
  int pos = position_;
  switch (code) {
    case SB_LINEUP: pos -= small_change_; break;
    case SB_LINEDOWN: pos += small_change_; break;
    case SB_PAGEUP: pos -= large_change_; break;
    case SB_PAGEDOWN: pos += large_change_; break;
    // The thumb's 32-bit position comes from the scroll info, never from the message's 16-bit half.
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = ScrollInfo(SB_HORZ).nTrackPos; break;
    case SB_TOP: pos = min_; break;
    case SB_BOTTOM: pos = max_; break;
    default: break;
  }
  // The furthest position leaves a full page in view: 0 to 100 with a page of 10 ends at 91. A
  // page of 0 counts as 1, so the end is then 100. This also limits SB_BOTTOM.
  int top = std::max(max_ - std::max(page_size_, 1) + 1, min_);
  pos = std::clamp(pos, min_, top);
  // OnScroll may free the bar; the position is set only if it is still there.
  TControlRef self(this);
  Scroll(code, pos);
  if (self.Get()) SetPosition(pos);
}

// The press and the drag both take the thumb from here, so they agree on where it lies; it follows
// position_, not the tracked position.
void TScrollBar::ThumbExtent(int& start, int& length) const {
  bool vert = kind_ == sbVertical;
  ScrollThumb(vert ? height_ : width_, GetSystemMetrics(vert ? SM_CYVTHUMB : SM_CXHTHUMB), min_, max_, page_size_,
              position_, start, length);
}

void TScrollBar::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL: DoScroll(m); return;
    case WM_MOUSEMOVE:
      // The bar's own procedure moves a dragged thumb at every move (the class library's message handling gives a
      // move only to the control's events).
      if (tracking_) {
        // The default handling sends the move on to the parent and from there to user handlers,
        // which may free the bar before the base sees the message.
        TControlRef self(this);
        DefaultHandler(message);
        if (!self.Get()) return;
      }
      TWinControl::Dispatch(message);
      return;
    default: TWinControl::Dispatch(message);
  }
}

// The scroll-bar control's own procedure: it tells the parent what the user did; the parent reflects it back.
void TScrollBar::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  bool vert = kind_ == sbVertical;
  UINT notify_msg = vert ? WM_VSCROLL : WM_HSCROLL;
  // Sends at once rather than posting, so DoScroll and the user's OnScroll have finished when this
  // returns, and the bar may be gone. Without both windows nothing is sent. The bar's handle in
  // LParam tells the parent which control to reflect to.
  auto notify = [&](int code) {
    if (parent_ && parent_->HandleAllocated() && HandleAllocated())
      SendMessage(parent_->Handle(), notify_msg, MakeLParam(code, ScrollInfo(SB_HORZ).nTrackPos),
                  reinterpret_cast<LPARAM>(Handle()));
  };
  switch (m.Msg) {
    case SBM_SETSCROLLINFO: {
      auto* info = reinterpret_cast<const SCROLLINFO*>(m.LParam);
      if (!info) return;
      SCROLLINFO& si = ScrollInfo(SB_HORZ);
      // Only the parts named in fMask are copied, which is why SetParams and SetPageSize can send
      // a structure with just one of them filled in.
      if (info->fMask & SIF_RANGE) {
        si.nMin = info->nMin;
        si.nMax = info->nMax;
      }
      if (info->fMask & SIF_PAGE) si.nPage = info->nPage;
      if (info->fMask & SIF_POS) si.nPos = info->nPos;
      if (m.WParam) Invalidate();
      m.Result = si.nPos;
      return;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(m.LParam);
      if (info) *info = ScrollInfo(SB_HORZ);
      m.Result = 1;
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TControlRef self(this);
      FocusIfCan(this);
      if (!self.Get()) return;
      TPoint p = MsgPoint(m.LParam);
      int at = vert ? p.y : p.x;
      int size = vert ? height_ : width_;
      // Each arrow takes at most half the bar, so on one only 20 long, arrows of 17 shrink to 10
      // and do not overlap.
      int arrow = std::min(GetSystemMetrics(vert ? SM_CYVTHUMB : SM_CXHTHUMB), size / 2);
      int start, length;
      ThumbExtent(start, length);
      // notify puts the tracked position in its message, so it is first set to where the bar
      // stands and not left at the end of an earlier drag.
      ScrollInfo(SB_HORZ).nTrackPos = position_;
      int code;
      // The order of tests splits the bar from the ends inward. For a bar of 121 with arrows of 17
      // and the thumb at 40 to 57: 10 is a line up, 110 a line down, 30 a page up, 80 a page down,
      // and 45 starts a drag.
      if (at < arrow)
        code = SB_LINEUP;
      else if (at >= size - arrow)
        code = SB_LINEDOWN;
      else if (at < start)
        code = SB_PAGEUP;
      else if (at >= start + length)
        code = SB_PAGEDOWN;
      else {
        tracking_ = true;
        // Remembers where inside the thumb it was taken, so the thumb does not jump to put its
        // start under the mouse on the first move.
        track_grab_ = at - start;
        SetCaptureControl(this);
        return;
      }
      notify(code);
      if (self.Get()) notify(SB_ENDSCROLL);
      return;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!tracking_) return;
      TPoint p = MsgPoint(m.LParam);
      int at = vert ? p.y : p.x;
      int size = vert ? height_ : width_;
      int arrow = std::min(GetSystemMetrics(vert ? SM_CYVTHUMB : SM_CXHTHUMB), size / 2);
      int start, length;
      ThumbExtent(start, length);
      // The pixels the thumb can travel; at least 1, because it is the divisor below.
      int track = std::max(size - 2 * arrow - length, 1);
      int movable = std::max(max_ - min_ + 1 - std::max(page_size_, 1), 0);
      int offset = std::clamp(at - track_grab_ - arrow, 0, track);
      // With 70 pixels of travel and 100 steps, an offset of 35 gives min_ + 50. The product is
      // formed in 64 bits because offset times a large range can exceed an int.
      ScrollInfo(SB_HORZ).nTrackPos = min_ + static_cast<int>(static_cast<int64_t>(offset) * movable / track);
      TControlRef self(this);
      if (m.Msg == WM_MOUSEMOVE) {
        notify(SB_THUMBTRACK);
        return;
      }
      // The drag is over and the capture released before the parent hears the final position, so
      // handlers run by it find the bar idle.
      tracking_ = false;
      if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      notify(SB_THUMBPOSITION);
      if (self.Get()) notify(SB_ENDSCROLL);
      return;
    }
    case WM_KEYDOWN: {
      // -1 stands for no scrolling, since SB_LINEUP itself is 0. Both pairs of arrow keys work
      // whichever way the bar lies.
      int code = -1;
      switch (m.WParam) {
        case VK_LEFT:
        case VK_UP: code = SB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
      }
      if (code >= 0) {
        TControlRef self(this);
        notify(code);
        if (self.Get()) notify(SB_ENDSCROLL);
      }
      return;
    }
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    default: TWinControl::DefaultHandler(message);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Painting.

void TButton::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  TRect r = ClientRect();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(r);
  if (active_ || Focused()) {
    c->Brush()->SetColor(cl3DDkShadow);
    c->FrameRect(r);
    // The raised or pressed edge moves in by one pixel so that it does not paint over the dark
    // frame.
    r = Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  }
  if (pressed_) {
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(r);
  } else {
    DrawRaisedEdge(c.get(), r);
  }
  TRect text = ClientRect();
  if (pressed_) text = OffsetRect(text, 1, 1);
  DrawCaptionText(c.get(), text_, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled_);
  if (Focused()) DrawFocusFrame(c.get(), Rect(4, 4, width_ - 4, height_ - 4));
}

void TLabel::AdjustBounds() {
  if (!auto_size_ || ComponentState().Contains(csLoading)) return;
  canvas_->Font()->Assign(Font());
  // An empty label is measured with a space so that it keeps the height of a line, though its
  // width becomes 0.
  TSize size = canvas_->TextExtent(text_.empty() ? std::string(" ") : text_);
  canvas_->FreeHandle();
  int w = text_.empty() ? 0 : size.cx;
  int left = left_;
  // Keeps the right edge in place: at left 10 and width 65, new text 40 wide moves the left to 35,
  // and the edge stays at 75.
  if (alignment_ == taRightJustify) left = left_ + width_ - w;
  SetBounds(left, top_, w, size.cy);
}

void TLabel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (!transparent_) {
    c->Brush()->SetColor(color_);
    c->FillRect(r);
  }
  c->Font()->Assign(Font());
  UINT flags = DT_EXPANDTABS | DT_SINGLELINE;
  if (alignment_ == taCenter) flags |= DT_CENTER;
  if (alignment_ == taRightJustify) flags |= DT_RIGHT;
  if (layout_ == tlCenter) flags |= DT_VCENTER;
  if (layout_ == tlBottom) flags |= DT_BOTTOM;
  DrawCaptionText(c, text_, r, flags, enabled_);
}

void TPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  // Each pass draws one ring and leaves r to the next, so the order here, outer bevel, border,
  // inner bevel, is the order from the edge inward. The rest of r is filled for the caption.
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    for (int i = 0; i < bevel_width_; ++i) {
      if (cut == bvLowered)
        Frame3D(c, r, clBtnShadow, clBtnHighlight);
      else if (cut == bvRaised)
        Frame3D(c, r, clBtnHighlight, clBtnShadow);
      else
        Frame3D(c, r, color_, color_);
    }
  };
  bevel(bevel_outer_);
  for (int i = 0; i < border_width_; ++i) Frame3D(c, r, color_, color_);
  bevel(bevel_inner_);
  c->Brush()->SetColor(color_);
  c->FillRect(r);
  c->Font()->Assign(Font());
  UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
  if (alignment_ == taCenter) flags |= DT_CENTER;
  if (alignment_ == taRightJustify) flags |= DT_RIGHT;
  DrawCaptionText(c, text_, r, flags, enabled_);
}

void TMemo::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  TRect client = ClientRect();
  c->Brush()->SetColor(color_);
  c->FillRect(client);
  int line_height = c->TextHeight("Wg");
  int y = 1;
  // The test is on the top of the line, so one cut off at the bottom is still drawn. DT_NOPREFIX
  // below keeps an '&' in the text as it is.
  for (int i = top_line_; i < lines_->Count() && y < client.bottom; ++i, y += line_height) {
    TRect r = Rect(2, y, client.right - 1, y + line_height);
    c->Brush()->SetStyle(bsClear);
    ::DrawText(c->Handle(), lines_->Get(i).c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
    c->Brush()->SetStyle(bsSolid);
  }
}

// A handler replaces the default drawing entirely; either way PaintWindow has already set the font
// and brush for the row's state.
void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  canvas_->TextOut(rect.left + 2, rect.top, items_->Get(index));
}

void TCustomListBox::PaintWindow(HDC dc) {
  canvas_->FreeHandle();
  canvas_->Lock();
  canvas_->SetHandle(dc);
  TRect client = ClientRect();
  int bottom = 0;
  TControlRef self(this);
  for (int i = top_index_; i < items_->Count(); ++i) {
    TRect r = ItemRect(i);
    if (r.top >= client.bottom) break;
    bottom = r.bottom;
    TOwnerDrawState state;
    if (i == item_index_) state << odSelected;
    if (i == item_index_ && Focused()) state << odFocused;
    // Set afresh for each row, since the selected row's colours or a handler's changes would
    // otherwise carry over to the next one.
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->SetStyle(bsSolid);
    canvas_->Brush()->SetColor(color_);
    if (state.Contains(odSelected)) {
      canvas_->Brush()->SetColor(clHighlight);
      canvas_->Font()->SetColor(clHighlightText);
    }
    DrawItem(i, r, state);
    // If a handler freed the list, the canvas it owned went too, so even the closing steps below
    // must be skipped.
    if (!self.Get()) return;
    if (state.Contains(odFocused)) DrawFocusFrame(canvas_.get(), r);
  }
  // Clears the space under the last row; with no entries bottom is still 0 and the whole client
  // area is filled.
  if (bottom < client.bottom) {
    canvas_->Brush()->SetStyle(bsSolid);
    canvas_->Brush()->SetColor(color_);
    canvas_->FillRect(Rect(0, bottom, client.right, client.bottom));
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}

void TScrollBar::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  // The thumb is drawn at position_, so during a drag it moves only as far as OnScroll lets it; a
  // handler that holds the value back also holds the thumb.
  DrawScrollBar(c.get(), ClientRect(), kind_ == sbVertical, min_, max_, page_size_, position_, enabled_);
}

}  // namespace vcl
