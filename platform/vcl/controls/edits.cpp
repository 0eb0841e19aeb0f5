/*
 * Implements a single-line edit, a combo box and the combo's drop-down list. Both fields share one
 * base that treats the text as UTF-8 and keeps caret, anchor and selection as byte offsets; keys
 * and mouse reach its DefaultHandler, which moves the caret or changes the text through
 * ReplaceSelection. The combo box hooks in through FieldKey, UserChanged and Dispatch and keeps
 * its item index in step with the text. Its list is a separate top-level window that holds the
 * mouse capture and reports back through CloseUp, which also frees it.
 */
#include "vcl/controls/edits.h"

#include <algorithm>
#include <cctype>

#include "vcl/controls/paint_util.h"

namespace vcl {
namespace {

// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx. Skipping
// them keeps PrevChar and NextChar on whole characters: in "aé", 3 bytes long, NextChar goes from
// 1 to 3.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int PrevChar(const std::string& s, int pos) {
  if (pos <= 0) return 0;
  --pos;
  while (pos > 0 && IsContinuation(s[static_cast<size_t>(pos)])) --pos;
  return pos;
}

int NextChar(const std::string& s, int pos) {
  int n = static_cast<int>(s.size());
  if (pos >= n) return n;
  ++pos;
  while (pos < n && IsContinuation(s[static_cast<size_t>(pos)])) ++pos;
  return pos;
}

bool Held(int vk) {
  return GetKeyState(vk) < 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TCustomEditField

TCustomEditField::TCustomEditField(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {
  control_style_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  tab_stop_ = true;
  width_ = 121;
  height_ = 21;
  color_ = clWindow;
  cursor_ = crIBeam;
}

TCustomEditField::~TCustomEditField() = default;

void TCustomEditField::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (border_style_ == bsSingle) {
    if (ctl3d_)
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

void TCustomEditField::SetBorderStyle(TFormBorderStyle value) {
  if (border_style_ == value) return;
  border_style_ = value;
  // The border is part of the creation styles set in CreateParams, so a change needs a new window.
  RecreateWnd();
}

// The anchor is the end of the selection that stays put, the caret the one that moves. With the
// anchor at 5, extending to 2 gives start 2 and length 3; without extend both meet and the
// selection is empty. Positions outside the text are clamped.
void TCustomEditField::SetCaret(int pos, bool extend) {
  int n = static_cast<int>(text_.size());
  pos = std::clamp(pos, 0, n);
  if (!extend) anchor_ = pos;
  caret_ = pos;
  sel_start_ = std::min(anchor_, caret_);
  sel_length_ = std::abs(caret_ - anchor_);
  Invalidate();
}

void TCustomEditField::SetSelStart(int value) {
  SetCaret(value, false);
}

// Selects forward from the current start and leaves the caret at the far end. A negative length
// counts as 0, and one past the end is cut to the text.
void TCustomEditField::SetSelLength(int value) {
  int n = static_cast<int>(text_.size());
  anchor_ = sel_start_;
  caret_ = std::clamp(sel_start_ + std::max(value, 0), 0, n);
  sel_length_ = caret_ - sel_start_;
  Invalidate();
}

std::string TCustomEditField::SelText() const {
  return text_.substr(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_length_));
}

void TCustomEditField::SelectAll() {
  anchor_ = 0;
  SetCaret(static_cast<int>(text_.size()), true);
}

// Typing, Delete and Backspace all change the text here. An empty selection means insertion at its
// start; a field that is not editable stays as it is.
void TCustomEditField::ReplaceSelection(const std::string& s) {
  if (!Editable()) return;
  std::string insert = s;
  if (max_length_ > 0) {
    // MaxLength counts bytes, and the selected ones are about to go: with a limit of 10, 8 bytes
    // of text and 3 selected, room is 5.
    int room = max_length_ - (static_cast<int>(text_.size()) - sel_length_);
    if (room <= 0 && !insert.empty()) return;
    if (static_cast<int>(insert.size()) > room) {
      // A cut must not split a character: with room for 2, "aé" would end after the first byte of
      // é, so the cut moves back to 1 and just "a" goes in.
      int cut = room;
      while (cut > 0 && IsContinuation(insert[static_cast<size_t>(cut)])) --cut;
      insert.resize(static_cast<size_t>(cut));
    }
  }
  std::string next = text_;
  next.replace(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_length_), insert);
  int caret = sel_start_ + static_cast<int>(insert.size());
  // Replacing text by the same text moves the caret but reports no change.
  if (next == text_) {
    SetCaret(caret, false);
    return;
  }
  TControlRef self(this);
  // Marks the change as the user's, so that CM_TEXTCHANGED does not reset the caret and the combo
  // box leaves its index to UserChanged. A handler may free the field during SetText, hence the
  // check before the flag is cleared.
  user_edit_ = true;
  TControl::SetText(next);
  if (!self.Get()) return;
  user_edit_ = false;
  SetCaret(caret, false);
  UserChanged();
}

TRect TCustomEditField::TextArea() const {
  TRect c = ClientRect();
  return Rect(c.left + 1, c.top, c.right - 1, c.bottom);
}

// Finds the gap between characters nearest to x by comparing x with the middle of each one. With
// the text starting at 2 and characters 8 wide, the first middle is at 6, so x = 5 gives 0 and x =
// 6 gives 1. Whole prefixes are measured, as PaintField does for the caret.
int TCustomEditField::OffsetAtX(int x) {
  TCanvas* c = canvas_.get();
  c->Font()->Assign(Font());
  int left = TextArea().left + 1;
  int pos = 0;
  int n = static_cast<int>(text_.size());
  while (pos < n) {
    int next = NextChar(text_, pos);
    int a = c->TextWidth(text_.substr(0, static_cast<size_t>(pos)));
    int b = c->TextWidth(text_.substr(0, static_cast<size_t>(next)));
    if (x < left + (a + b) / 2) return pos;
    pos = next;
  }
  return n;
}

void TCustomEditField::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      if (!user_edit_) {
        // Offsets into the former text may lie past the end of the new one, so text set by code
        // puts them all back to 0.
        anchor_ = caret_ = sel_start_ = sel_length_ = 0;
        Invalidate();
      }
      break;
    case CM_ENTER:
      // Skipped while the left button is down: a press that brings the focus places the caret
      // itself.
      if (auto_select_ && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
      break;
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED: Invalidate(); break;
    default: break;
  }
  TWinControl::Dispatch(message);
}

// The edit control's own procedure: caret, selection and typing.
void TCustomEditField::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TControlRef self(this);
      if (CanFocus() && !Focused()) SetFocus();
      if (!self.Get()) return;
      TPoint p = MsgPoint(m.LParam);
      if (m.Msg == WM_LBUTTONDBLCLK) {
        SelectAll();
        return;
      }
      SetCaret(OffsetAtX(p.x), Held(VK_SHIFT));
      mouse_selecting_ = true;
      SetCaptureControl(this);
      return;
    }
    case WM_MOUSEMOVE:
      if (mouse_selecting_) SetCaret(OffsetAtX(MsgPoint(m.LParam).x), true);
      return;
    case WM_LBUTTONUP:
      if (mouse_selecting_) {
        mouse_selecting_ = false;
        if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      }
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      auto key = static_cast<uint16_t>(m.WParam);
      TShiftState shift = KeyDataToShiftState(m.LParam);
      if (Held(VK_SHIFT)) shift << ssShift;
      if (Held(VK_CONTROL)) shift << ssCtrl;
      // The derived class sees a key first, Alt combinations included; what it takes goes no
      // further.
      if (FieldKey(key, shift)) return;
      if (m.Msg == WM_SYSKEYDOWN) break;
      bool extend = shift.Contains(ssShift);
      switch (key) {
        case VK_LEFT:
          // Without Shift, an arrow collapses a selection to the end it points to and moves no
          // further.
          if (sel_length_ > 0 && !extend)
            SetCaret(sel_start_, false);
          else
            SetCaret(PrevChar(text_, caret_), extend);
          return;
        case VK_RIGHT:
          if (sel_length_ > 0 && !extend)
            SetCaret(sel_start_ + sel_length_, false);
          else
            SetCaret(NextChar(text_, caret_), extend);
          return;
        case VK_HOME: SetCaret(0, extend); return;
        case VK_END: SetCaret(static_cast<int>(text_.size()), extend); return;
        case VK_DELETE:
          // Checked before the next character is selected below; otherwise a field that cannot be
          // edited would still gain a selection.
          if (!Editable()) return;
          if (sel_length_ == 0) {
            if (caret_ >= static_cast<int>(text_.size())) return;
            anchor_ = caret_;
            SetCaret(NextChar(text_, caret_), true);
          }
          ReplaceSelection("");
          return;
        case 'A':
          if (shift.Contains(ssCtrl)) SelectAll();
          return;
        default: return;
      }
    }
    case WM_CHAR: {
      unsigned char c = static_cast<unsigned char>(m.WParam);
      if (c == 8) {
        if (!Editable()) return;
        if (sel_length_ == 0) {
          if (caret_ == 0) return;
          anchor_ = caret_;
          SetCaret(PrevChar(text_, caret_), true);
        }
        ReplaceSelection("");
        return;
      }
      // Control codes are not text: Ctrl+A, for one, has the code 1.
      if (c < 32 || c == 127) return;
      ReplaceSelection(std::string(1, static_cast<char>(c)));
      return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); break;
    case WM_SETTEXT:
      TControl::SetText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      m.Result = 1;
      return;
    default: break;
  }
  TWinControl::DefaultHandler(message);
}

// The field: the text from the left of the area, the selection in the highlight colours while focused (or all of
// it when asked), and the caret as a one-pixel line.
void TCustomEditField::PaintField(TCanvas* c, const TRect& area, bool highlight_all) {
  c->Font()->Assign(Font());
  if (!enabled_) c->Font()->SetColor(clGrayText);
  int h = c->TextHeight("Wg");
  int y = area.top + std::max((area.Height() - h) / 2, 0);
  int x = area.left + 1;
  // Keeps text longer than the field inside its area; RestoreDC lifts the clip again.
  int save = SaveDC(c->Handle());
  IntersectClipRect(c->Handle(), area.left, area.top, area.right, area.bottom);
  c->Brush()->SetStyle(bsClear);
  bool focused = Focused();
  int s0 = highlight_all ? 0 : sel_start_;
  int s1 = highlight_all ? static_cast<int>(text_.size()) : sel_start_ + sel_length_;
  if (focused && s1 > s0) {
    std::string before = text_.substr(0, static_cast<size_t>(s0));
    std::string sel = text_.substr(static_cast<size_t>(s0), static_cast<size_t>(s1 - s0));
    std::string after = text_.substr(static_cast<size_t>(s1));
    int wb = c->TextWidth(before), ws = c->TextWidth(sel);
    c->TextOut(x, y, before);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clHighlight);
    c->FillRect(Rect(x + wb, y, x + wb + ws, y + h));
    c->Brush()->SetStyle(bsClear);
    TColor normal = c->Font()->Color();
    c->Font()->SetColor(clHighlightText);
    c->TextOut(x + wb, y, sel);
    c->Font()->SetColor(normal);
    c->TextOut(x + wb + ws, y, after);
  } else {
    c->TextOut(x, y, text_);
  }
  c->Brush()->SetStyle(bsSolid);
  if (focused && !highlight_all && Editable()) {
    int cx = x + c->TextWidth(text_.substr(0, static_cast<size_t>(caret_)));
    c->Pen()->SetColor(clWindowText);
    c->MoveTo(cx, y);
    // LineTo leaves out its end point, so the caret covers y to y + h - 1, the height of the text.
    c->LineTo(cx, y + h);
  }
  RestoreDC(c->Handle(), save);
}

// ---------------------------------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TCustomEditField(owner) {}

void TCustomEdit::Published(TPropList& p) {
  p.Add<TCustomEdit>("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Add<TCustomEdit>("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
  p.Add<TCustomEdit>("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  if (m.Msg == CM_TEXTCHANGED) {
    TControlRef self(this);
    // For text set by code the base class resets the selection first, so that OnChange finds
    // offsets that fit the new text.
    TCustomEditField::Dispatch(message);
    if (self.Get()) Change();
    return;
  }
  TCustomEditField::Dispatch(message);
}

void TCustomEdit::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  TRect client = ClientRect();
  c->Brush()->SetColor(enabled_ ? color_ : clBtnFace);
  c->FillRect(client);
  PaintField(c.get(), TextArea(), false);
}

// ---------------------------------------------------------------------------------------------------------------
// The drop-down list: a top-level list box under the combo box that holds the mouse while open.

class TComboDropList : public TCustomListBox {
  VCL_CLASS(TComboDropList, TCustomListBox)
 public:
  TComboDropList(TCustomComboBox* combo) : TCustomListBox(nullptr), combo_(combo) {
    SetParentFont(false);
    tab_stop_ = false;
  }
  bool CanHaveHandle() const override { return true; }
  // The focus stays with the combo box; if the list took it, the WM_KILLFOCUS sent to the box
  // would close the list.
  bool CanFocus() const override { return false; }
  TWindowRole WindowRole() const override { return {TWindowKind::combo, false, vcl::GetParentForm(combo_)}; }

  void Dispatch(void* message) override {
    TMessage& m = *static_cast<TMessage*>(message);
    switch (m.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        TPoint p = MsgPoint(m.LParam);
        bool inside = ClientRect().Contains(p);
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
          // With the capture held, presses outside the list arrive here too. Those beyond the
          // window close it; one on the border is within the bounds but not the client area and
          // leaves it open.
          if (!BoundsRect().Contains(ClientToScreen(p))) {
            combo_->CloseUp(false);  // frees this list
            return;
          }
          pressed_ = true;
        }
        if (inside) {
          int i = ItemAtPos(p, true);
          if (i >= 0) SetItemIndex(i);
        }
        // A release chooses when a press was made in the list, or when it ends the press on the
        // combo box that opened the list and the pointer was dragged in. With no item selected the
        // list closes without a choice.
        if (m.Msg == WM_LBUTTONUP && inside && (pressed_ || combo_->button_down_)) {
          combo_->CloseUp(ItemIndex() >= 0);
          return;
        }
        // The opening press ended outside the list, so the list stays open and the next choice
        // needs a press of its own.
        if (m.Msg == WM_LBUTTONUP) combo_->button_down_ = false;
        return;
      }
      case WM_RBUTTONDOWN: combo_->CloseUp(false); return;
      default: break;  // the wheel and the rest: handled as in any list box
    }
    TCustomListBox::Dispatch(message);
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TCustomListBox::CreateParams(params);
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
    params.Style |= WS_BORDER;
  }

 private:
  TCustomComboBox* combo_;
  bool pressed_ = false;
};

// ---------------------------------------------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner) : TCustomEditField(owner), items_(std::make_unique<TStringList>()) {
  width_ = 145;
  cursor_ = crDefault;
  // The list takes the mouse while it is open; the box itself clicks only when an entry is chosen.
  control_style_ = TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight};
  items_->OnChange = [this](TObject*) { ItemsChanged(); };
}

TCustomComboBox::~TCustomComboBox() {
  // Changes to the items during destruction must not call back into this object.
  items_->OnChange = nullptr;
  if (drop_) {
    SetCaptureControl(nullptr);
    ReleaseCapture();
    drop_->Free();
    drop_ = nullptr;
  }
}

void TCustomComboBox::BeforeDestruction() {
  // Closed while the object is still whole, since CloseUp runs OnCloseUp; the destructor frees a
  // remaining list without calling that handler.
  if (drop_) CloseUp(false);
  TCustomEditField::BeforeDestruction();
}

void TCustomComboBox::Published(TPropList& p) {
  p.Add<TCustomComboBox>("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown);
  p.Add<TCustomComboBox>("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount)
      .Default(8);
  p.Add<TCustomComboBox>("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight).Default(13);
  p.Add<TCustomComboBox>("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
}

void TComboBox::Published(TPropList& p) {
  p.Add<TComboBox>("Items", &TComboBox::Items, &TComboBox::SetItems);
  p.Add<TComboBox>("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex).Default(-1);
  p.Add<TComboBox>("OnChange", &TComboBox::OnChange, &TComboBox::OnChange);
  p.Add<TComboBox>("OnSelect", &TComboBox::OnSelect, &TComboBox::OnSelect);
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
  if (style_kind_ == value) return;
  style_kind_ = value;
  cursor_ = crDefault;
  Invalidate();
}

void TCustomComboBox::SetSorted(bool value) {
  sorted_ = value;
  items_->SetSorted(value);
}

void TCustomComboBox::ItemsChanged() {
  // The text is kept and the index follows it: with "b" chosen in a, b, c, deleting a moves the
  // index from 1 to 0, and deleting b makes it -1. An open list holds a copy of the items, so it
  // is closed.
  int i = items_->IndexOf(text_);
  item_index_ = i;
  if (drop_) CloseUp(false);
  Invalidate();
}

void TCustomComboBox::SetItemIndex(int value) {
  if (value < -1 || value >= items_->Count()) value = -1;
  std::string text = value >= 0 ? items_->Get(value) : std::string();
  TControl::SetText(text);
  // Set after the text, because CM_TEXTCHANGED looks the text up: with x, y, x and value 2 the
  // lookup may find 0, and this puts 2 back.
  item_index_ = value;
  Invalidate();
}

bool TCustomComboBox::DroppedDown() const {
  return drop_ != nullptr;
}

TCustomListBox* TCustomComboBox::DropList() const {
  return drop_;
}

void TCustomComboBox::SetDroppedDown(bool value) {
  if (value == DroppedDown()) return;
  if (!value) {
    CloseUp(false);
    return;
  }
  if (!Showing() || !HandleAllocated()) return;
  TControlRef self(this);
  // The handler may fill the items just in time, open the list itself or free the box, so the
  // state is checked again after it.
  if (OnDropDown) OnDropDown(this);
  if (!self.Get() || drop_) return;
  drop_ = new TComboDropList(this);
  drop_->Font()->Assign(Font());
  drop_->SetItemHeight(item_height_);
  drop_->Items()->Assign(items_.get());
  // An empty list still gets one row, and DropDownCount must be at least 1 for the clamp to be
  // valid. 20 items with a count of 8 and a height of 13 give 8 * 13 + 2 = 106 pixels, the 2 being
  // the border.
  int rows = std::clamp(items_->Count(), 1, drop_down_count_);
  TPoint origin = Parent() ? Parent()->ClientToScreen(Point(left_, top_ + height_)) : Point(left_, top_ + height_);
  drop_->SetBounds(origin.x, origin.y, width_, rows * item_height_ + 2);
  BringTopLevelToFront(drop_);
  drop_->HandleNeeded();
  drop_->SetItemIndex(item_index_);
  drop_->Invalidate();
  ::SetCapture(drop_->Handle());
  Invalidate();
}

void TCustomComboBox::CloseUp(bool choose) {
  TComboDropList* list = drop_;
  if (!list) return;
  int chosen = list->ItemIndex();
  // Cleared before the calls that may send messages, so that a nested CloseUp finds no list and
  // returns. The list's own Dispatch calls this and is freed by it, which is why it returns at
  // once afterwards.
  drop_ = nullptr;
  button_down_ = false;
  if (GetCapture() == list->Handle()) ReleaseCapture();
  RemoveTopLevel(list);
  list->Free();
  Invalidate();
  TControlRef self(this);
  if (choose && chosen >= 0) {
    ChooseByUser(chosen);
    if (!self.Get()) return;
  }
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::ChooseByUser(int index) {
  if (index < 0 || index >= items_->Count()) return;
  // Compared before SetItemIndex overwrites both. Choosing the entry already shown raises neither
  // Click nor Select, but typed text that differs from the entry makes it a change.
  bool same = index == item_index_ && text_ == items_->Get(index);
  SetItemIndex(index);
  SelectAll();
  if (same) return;
  TControlRef self(this);
  Click();
  if (self.Get()) Select();
}

void TCustomComboBox::Select() {
  // OnSelect takes the place of OnChange for a choice; OnChange is called when it is not set.
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::UserChanged() {
  // Typed text that equals an entry selects it, any other gives -1. OnChange is raised from here
  // and from Select; CM_TEXTCHANGED alone does not raise it.
  item_index_ = items_->IndexOf(text_);
  Change();
}

TRect TCustomComboBox::ButtonRect() const {
  TRect c = ClientRect();
  int w = GetSystemMetrics(SM_CXVSCROLL);
  return Rect(std::max(c.right - w, c.left), c.top, c.right, c.bottom);
}

TRect TCustomComboBox::TextArea() const {
  TRect c = ClientRect();
  return Rect(c.left + 1, c.top + 1, ButtonRect().left - 1, c.bottom - 1);
}

bool TCustomComboBox::FieldKey(uint16_t key, TShiftState shift) {
  bool alt = GetKeyState(VK_MENU) < 0;
  if (key == VK_F4 || ((key == VK_DOWN || key == VK_UP) && alt)) {
    SetDroppedDown(!DroppedDown());
    return true;
  }
  // While the list is open these keys move its highlight and leave the text and index of the box
  // alone until Enter chooses.
  if (drop_) {
    int count = items_->Count();
    int i = drop_->ItemIndex();
    switch (key) {
      case VK_RETURN: CloseUp(i >= 0); return true;
      case VK_ESCAPE: CloseUp(false); return true;
      case VK_UP: drop_->SetItemIndex(std::max(i - 1, 0)); return true;
      case VK_DOWN: drop_->SetItemIndex(std::min(i + 1, count - 1)); return true;
      case VK_HOME: drop_->SetItemIndex(count > 0 ? 0 : -1); return true;
      case VK_END: drop_->SetItemIndex(count - 1); return true;
      default: return false;
    }
  }
  (void)shift;
  int count = items_->Count();
  if (count == 0) return false;
  // With the list closed an arrow chooses at once: from -1, Down gives 0. Left, Right, Home and
  // End choose just in csDropDownList; in the other styles they are left to the caret.
  bool list = style_kind_ == csDropDownList;
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      if (key == VK_LEFT && !list) return false;
      ChooseByUser(item_index_ <= 0 ? 0 : item_index_ - 1);
      return true;
    case VK_DOWN:
    case VK_RIGHT:
      if (key == VK_RIGHT && !list) return false;
      ChooseByUser(std::min(item_index_ + 1, count - 1));
      return true;
    case VK_HOME:
    case VK_END:
      if (!list) return false;
      ChooseByUser(key == VK_HOME ? 0 : count - 1);
      return true;
    default: return false;
  }
}

void TCustomComboBox::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      if (!user_edit_) item_index_ = items_->IndexOf(text_);
      break;
    case WM_KILLFOCUS:
    case CM_CANCELMODE:
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
      if (drop_) CloseUp(false);
      break;
    default: break;
  }
  TCustomEditField::Dispatch(message);
}

void TCustomComboBox::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    // With the list open, Enter and Esc must come to FieldKey instead of pressing the dialog's
    // buttons.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (drop_ ? DLGC_WANTALLKEYS : 0); return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TPoint p = MsgPoint(m.LParam);
      if (style_kind_ == csDropDownList || ButtonRect().Contains(p)) {
        TControlRef self(this);
        if (CanFocus() && !Focused()) SetFocus();
        if (!self.Get()) return;
        if (drop_) {
          CloseUp(false);
          return;
        }
        SetDroppedDown(true);
        // The release that ends this press chooses the entry under it.
        if (drop_) button_down_ = true;
        return;
      }
      break;
    }
    case WM_CHAR:
      if (style_kind_ == csDropDownList) {
        unsigned char c = static_cast<unsigned char>(m.WParam);
        int count = items_->Count();
        if (c < 32 || count == 0) return;
        // Type-ahead: finds the next entry with the typed first letter, case ignored, beginning
        // after the current one and wrapping round. With 3 entries and 1 current it tries 2, 0, 1;
        // with none current, 0, 1, 2.
        int from = drop_ ? drop_->ItemIndex() : item_index_;
        for (int step = 1; step <= count; ++step) {
          int i = (std::max(from, -1) + step) % count;
          std::string s = items_->Get(i);
          if (!s.empty() && std::tolower(static_cast<unsigned char>(s[0])) == std::tolower(c)) {
            if (drop_)
              drop_->SetItemIndex(i);
            else
              ChooseByUser(i);
            return;
          }
        }
        return;
      }
      break;
    default: break;
  }
  TCustomEditField::DefaultHandler(message);
}

void TCustomComboBox::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  TRect client = ClientRect();
  c->Brush()->SetColor(enabled_ ? color_ : clBtnFace);
  c->FillRect(client);
  TRect b = ButtonRect();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(b);
  TRect e = b;
  if (drop_)
    Frame3D(c.get(), e, clBtnShadow, clBtnShadow);
  else
    DrawRaisedEdge(c.get(), e);
  DrawArrow(c.get(), drop_ ? OffsetRect(b, 1, 1) : b, ArrowDir::Down, enabled_ ? clBtnText : clGrayText);
  TRect area = TextArea();
  bool list = style_kind_ == csDropDownList;
  // A closed, focused csDropDownList shows its entry highlighted in a focus frame; while it is
  // open the highlight is in the list.
  if (list && Focused() && !drop_) {
    c->Brush()->SetColor(clHighlight);
    c->FillRect(area);
    c->Font()->Assign(Font());
    c->Font()->SetColor(clHighlightText);
    DrawCaptionText(c.get(), text_, Rect(area.left + 1, area.top, area.right, area.bottom),
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true);
    DrawFocusFrame(c.get(), area);
    return;
  }
  PaintField(c.get(), area, false);
}

}  // namespace vcl
