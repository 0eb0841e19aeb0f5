/*
 * Lays out and paints tool buttons on a tool bar, and bands with their controls on a cool bar.
 * Changes to a button, band or child lead to ArrangeButtons or ArrangeBands, which recompute the
 * whole layout from the current children. Placing a child reports back to the bar, so both bars
 * hold arranging_ during a layout and ignore calls that arrive meanwhile. A button's look comes
 * from down_ (its lasting state), pressed_ (what is drawn) and tracking_ (a mouse press in
 * progress).
 */
#include "vcl/controls/toolbar.h"

#include <algorithm>

#include "vcl/classes/filer.h"
#include "vcl/controls/paint_util.h"

namespace vcl {
namespace {
// Layout, hit test and painting share this width for the arrow part of a drop-down button, so they
// must keep using the same value.
constexpr int kDropArrow = 14;
constexpr int kSeparatorWidth = 8;
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  // csClickEvents is left out: MouseDown sets csClicked itself, and so decides which presses may
  // become clicks.
  control_style_ = TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks};
  width_ = 23;
  height_ = 22;
  color_ = clBtnFace;
  parent_color_ = true;
}

TToolButton::~TToolButton() = default;

void TToolButton::Published(TPropList& p) {
  p.Add<TToolButton>("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp).Default(false);
  p.Add<TToolButton>("Down", &TToolButton::Down, &TToolButton::SetDown).Default(false);
  p.Add<TToolButton>("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped).Default(false);
  p.Add<TToolButton>("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1);
  p.Add<TToolButton>("Style", &TToolButton::Style, &TToolButton::SetStyle).Default(tbsButton);
  p.Add<TToolButton>("Wrap", &TToolButton::Wrap, &TToolButton::SetWrap).Default(false);
  p.Add<TToolButton>("OnClick", &TToolButton::OnClick, &TToolButton::OnClick);
}

TToolBar* TToolButton::ToolBar() const {
  return dynamic_cast<TToolBar*>(parent_);
}

// Counts tool buttons alone, so other controls on the bar do not shift the index. The result is -1
// without a tool bar as parent.
int TToolButton::Index() const {
  TToolBar* bar = ToolBar();
  if (!bar) return -1;
  for (int i = 0; i < bar->ButtonCount(); ++i)
    if (bar->Buttons(i) == this) return i;
  return -1;
}

void TToolButton::SetStyle(TToolButtonStyle value) {
  if (style_kind_ == value) return;
  style_kind_ = value;
  // Only a width still at the constructor's 23 shrinks to 8; a separator that was given another
  // width keeps it.
  if ((value == tbsSeparator || value == tbsDivider) && width_ == 23) width_ = kSeparatorWidth;
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
  Invalidate();
}

void TToolButton::SetImageIndex(int value) {
  if (image_index_ == value) return;
  image_index_ = value;
  Invalidate();
}

void TToolButton::SetWrap(bool value) {
  if (wrap_ == value) return;
  wrap_ = value;
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
  if (dropdown_menu_ == value) return;
  // The free notification is what lets Notification clear the pointer when the menu is destroyed
  // first.
  if (dropdown_menu_) dropdown_menu_->RemoveFreeNotification(this);
  dropdown_menu_ = value;
  if (value) value->FreeNotification(this);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == dropdown_menu_) dropdown_menu_ = nullptr;
  if (operation == opRemove && component == action_) action_ = nullptr;
}

void TToolButton::SetAction(TBasicAction* value) {
  if (LinkActionClient(this, this, action_, value)) ActionChanged();
}

void TToolButton::ActionChanged() {
  // An action that is not a TCustomAction has no caption, image or state to copy, and the button
  // keeps its own.
  auto* a = dynamic_cast<TCustomAction*>(action_);
  if (!a) return;
  SetCaption(a->Caption());
  SetHint(a->Hint());
  SetImageIndex(a->ImageIndex());
  SetEnabled(a->Enabled());
  SetVisible(a->Visible());
  if (style_kind_ == tbsCheck || a->Checked()) SetDown(a->Checked());
}

// The grouped check buttons next to this one (this one included), as the bar orders them.
std::vector<TToolButton*> TToolButton::GroupMembers() {
  std::vector<TToolButton*> group;
  TToolBar* bar = ToolBar();
  if (!bar || !grouped_ || style_kind_ != tbsCheck) return {this};
  int count = bar->ButtonCount();
  int me = Index();
  int first = me, last = me;
  // The group is the unbroken run around this button. With grouped checks at 2, 3, 4 and 6 and a
  // separator at 5, button 3 gets 2 to 4, and button 6 is alone.
  auto member = [bar](int i) {
    TToolButton* b = bar->Buttons(i);
    return b->grouped_ && b->style_kind_ == tbsCheck;
  };
  while (first > 0 && member(first - 1)) --first;
  while (last + 1 < count && member(last + 1)) ++last;
  for (int i = first; i <= last; ++i) group.push_back(bar->Buttons(i));
  return group;
}

// Going down raises the other members by writing their fields directly, so the calls do not
// recurse. AllowAllUp is not consulted here: code may raise the last button that is down, and it
// is Click that holds the user to the rule.
void TToolButton::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  pressed_ = value;
  Invalidate();
  if (value && grouped_)
    for (TToolButton* other : GroupMembers())
      if (other != this && other->down_) {
        other->down_ = other->pressed_ = false;
        other->Invalidate();
      }
}

// Opens the menu at the button's lower left corner. Nothing of the button is touched after Popup,
// since a menu command may free it; callers that go on must check that for themselves.
bool TToolButton::CheckMenuDropdown() {
  if (!dropdown_menu_ || !parent_) return false;
  TPoint p = ClientToScreen(Point(0, height_));
  dropdown_menu_->SetPopupComponent(this);
  dropdown_menu_->Popup(p.x, p.y);
  return true;
}

void TToolButton::Click() {
  // The press ends with the click, however the click ends: an action that fails shows its error in a box of its
  // own, and the exception then passes MouseUp by, which would leave the button drawn pressed.
  struct PressEnds {
    TToolButton* button;
    TControlRef alive;
    ~PressEnds() {
      // Whether the button is alive is asked first, because a handler may have freed it and then
      // no field may be read. Without a press in progress, as when code calls Click, there is
      // nothing to undo.
      if (!alive.Get() || !button->tracking_) return;
      button->tracking_ = false;
      button->pressed_ = button->down_;
      button->Invalidate();
    }
  } press_ends{this, TControlRef(this)};
  // With an action assigned, the menu and check steps below are skipped, even for a check button.
  if (action_) {
    // An own OnClick takes the click; else the action runs (and decides the check, which the button follows).
    if (OnClick)
      OnClick(this);
    else
      action_->Execute();
    return;
  }
  // Without a handler of its own, a click anywhere on a drop-down button shows its menu.
  if (style_kind_ == tbsDropDown && !OnClick && CheckMenuDropdown()) return;
  // The check changes before the inherited Click, so a handler run from there sees the new Down.
  if (style_kind_ == tbsCheck) {
    if (!down_) {
      SetDown(true);
    } else {
      // A grouped button stays down unless the group may be all up.
      bool all_up = allow_all_up_;
      // One member with AllowAllUp is enough to free the whole group.
      if (grouped_)
        for (TToolButton* b : GroupMembers()) all_up = all_up || b->allow_all_up_;
      if (!grouped_ || all_up) SetDown(false);
    }
  }
  TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The inherited call can run a handler that frees the button, so the reference is checked before
  // any field is read.
  TControlRef self(this);
  TGraphicControl::MouseDown(button, shift, x, y);
  if (!self.Get() || button != mbLeft || !enabled_) return;
  if (style_kind_ == tbsSeparator || style_kind_ == tbsDivider) return;
  // A drop-down button laid out 37 wide (23 plus 14) has its arrow at x from 23 on.
  if (style_kind_ == tbsDropDown && x >= width_ - kDropArrow) {
    // The arrow part: the menu shows now, and no click follows.
    pressed_ = true;
    Invalidate();
    // Clearing csClicked keeps the release from becoming a click, and giving up the capture leaves
    // the mouse to the menu. tracking_ stays false, so moves do not alter the pressed look.
    control_state_ >> csClicked;
    if (MouseCapture()) SetMouseCapture(false);
    CheckMenuDropdown();
    // A command chosen in the menu may have destroyed the button.
    if (!self.Get()) return;
    pressed_ = down_;
    Invalidate();
    return;
  }
  tracking_ = true;
  pressed_ = true;
  control_state_ << csClicked;
  Invalidate();
}

void TToolButton::MouseMove(TShiftState shift, int x, int y) {
  TControlRef self(this);
  TGraphicControl::MouseMove(shift, x, y);
  if (!self.Get() || !tracking_) return;
  // Dragging off the button lifts it and coming back presses it again; one that is down looks
  // pressed in both places.
  bool now = ClientRect().Contains(Point(x, y)) || down_;
  if (now != pressed_) {
    pressed_ = now;
    Invalidate();
  }
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The fields are settled before the inherited call, which may run a handler that frees the
  // button.
  if (button == mbLeft) {
    tracking_ = false;
    pressed_ = down_;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      // LParam names the control the pointer entered or left; only this button's own crossing
      // changes its hot look.
      if (reinterpret_cast<TControl*>(m.LParam) == this) {
        mouse_in_ = m.Msg == CM_MOUSEENTER;
        Invalidate();
      }
      break;
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
    case CM_VISIBLECHANGED:
      // Hidden buttons take no room, so the others move up or make way. A new caption needs just a
      // repaint, as button widths do not depend on the text.
      if (m.Msg == CM_VISIBLECHANGED)
        if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
      Invalidate();
      break;
    default: break;
  }
  TGraphicControl::Dispatch(message);
}

void TToolButton::Paint() {
  TCanvas* c = Canvas();
  TToolBar* bar = ToolBar();
  TRect r = ClientRect();
  bool flat = bar && bar->Flat();
  if (style_kind_ == tbsSeparator || style_kind_ == tbsDivider) {
    // On a bar that is not flat a plain separator is an empty gap. Otherwise a two-pixel groove is
    // drawn in the middle: at width 8, shadow at x 3 and highlight at x 4.
    if (flat || style_kind_ == tbsDivider) {
      int x = r.Width() / 2 - 1;
      c->Pen()->SetColor(clBtnShadow);
      c->MoveTo(x, 0);
      c->LineTo(x, r.bottom);
      c->Pen()->SetColor(clBtnHighlight);
      c->MoveTo(x + 1, 0);
      c->LineTo(x + 1, r.bottom);
    }
    return;
  }
  bool shown_down = pressed_ || down_;
  // A button resting in its down state gets a light background; while the mouse is pressing it,
  // that is left out.
  if (down_ && !(pressed_ && tracking_)) {
    c->Brush()->SetColor(clBtnHighlight);
    c->FillRect(Rect(1, 1, r.right - 1, r.bottom - 1));
  }
  TRect body = style_kind_ == tbsDropDown ? Rect(0, 0, r.right - kDropArrow, r.bottom) : r;
  TRect e = body;
  // Down draws sunken. Up draws raised on a normal bar, but on a flat bar it gets an edge only
  // under the pointer and when enabled.
  if (shown_down)
    Frame3D(c, e, clBtnShadow, clBtnHighlight);
  else if (!flat)
    DrawRaisedEdge(c, e);
  else if (mouse_in_ && enabled_)
    Frame3D(c, e, clBtnHighlight, clBtnShadow);
  if (style_kind_ == tbsDropDown) {
    TRect arrow = Rect(r.right - kDropArrow, 0, r.right, r.bottom);
    TRect ae = arrow;
    if (!flat || (mouse_in_ && enabled_)) Frame3D(c, ae, clBtnHighlight, clBtnShadow);
    DrawArrow(c, arrow, ArrowDir::Down, enabled_ ? clBtnText : clGrayText);
  }
  int shift = shown_down ? 1 : 0;
  bool captions = bar && bar->ShowCaptions();
  TCustomImageList* images = bar ? bar->Images() : nullptr;
  if (bar && mouse_in_ && enabled_ && bar->HotImages()) images = bar->HotImages();
  if (bar && !enabled_ && bar->DisabledImages()) images = bar->DisabledImages();
  int text_top = body.top;
  if (images && image_index_ >= 0 && image_index_ < images->Count()) {
    int iw = images->Width(), ih = images->Height();
    int th = captions && !text_.empty() ? c->TextHeight("Wg") + 2 : 0;
    // The image is centred in the part left of the arrow, with caption room kept below it. A
    // 16-pixel image in a 23 by 22 body without captions lands at (3, 3), or (4, 4) when shown
    // down.
    int ix = body.left + (body.Width() - iw) / 2 + shift;
    int iy = body.top + (body.Height() - ih - th) / 2 + shift;
    // A picture from DisabledImages already has its disabled look, so it is drawn as if enabled.
    images->Draw(c, ix, iy, image_index_, enabled_ || (bar && bar->DisabledImages()));
    text_top = iy + ih + 2 - shift;
  } else {
    // A negative value marks that no image was drawn, and the caption is then centred vertically
    // in the whole body.
    text_top = -1;
  }
  if (captions && !text_.empty()) {
    c->Font()->Assign(Font());
    TRect t = text_top >= 0 ? Rect(body.left + 2, text_top, body.right - 2, body.bottom - 2)
                            : Rect(body.left + 2, body.top, body.right - 2, body.bottom);
    t = OffsetRect(t, shift, text_top >= 0 ? 0 : shift);
    DrawCaptionText(c, text_, t, DT_CENTER | DT_SINGLELINE | (text_top >= 0 ? 0 : DT_VCENTER), enabled_);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  control_style_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks};
  width_ = 150;
  height_ = 29;
  color_ = clBtnFace;
  parent_color_ = true;
  align_ = alTop;
}

TToolBar::~TToolBar() = default;

void TToolBar::ReadState(TReader* reader) {
  // Alignment in the parent is held off while the bar and its children are read. Each DisableAlign
  // needs its EnableAlign, so the failure path calls it too before passing the exception on.
  auto* parent = dynamic_cast<TWinControl*>(reader->Parent());
  if (parent) parent->DisableAlign();
  try {
    TWinControl::ReadState(reader);
  } catch (...) {
    if (parent) parent->EnableAlign();
    throw;
  }
  if (parent) parent->EnableAlign();
}

void TToolBar::Published(TPropList& p) {
  p.Add<TToolBar>("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22);
  p.Add<TToolBar>("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth).Default(23);
  p.Add<TToolBar>("Flat", &TToolBar::Flat, &TToolBar::SetFlat).Default(false);
  p.Add<TToolBar>("Indent", &TToolBar::Indent, &TToolBar::SetIndent).Default(0);
  p.Add<TToolBar>("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions).Default(false);
  p.Add<TToolBar>("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable).Default(true);
  p.Add<TToolBar>("HotImages", &TToolBar::HotImages, &TToolBar::SetHotImages);
  p.Add<TToolBar>("Images", &TToolBar::Images, &TToolBar::SetImages);
}

// Keeps known children in their old order, drops those that left and appends new ones: order A, B,
// C with children C, A, D becomes A, C, D. The reference is to order_, which the next call
// replaces, so ButtonCount, Buttons and Index must not be called while walking it.
const std::vector<TControl*>& TToolBar::Order() const {
  std::vector<TControl*> kids;
  kids.reserve(ControlCount());
  for (int i = 0; i < ControlCount(); ++i) kids.push_back(Controls(i));
  // Pointers are only compared here: a control that is gone is no longer among the children.
  std::vector<TControl*> next;
  for (TControl* c : order_)
    if (std::find(kids.begin(), kids.end(), c) != kids.end()) next.push_back(c);
  for (TControl* c : kids)
    if (std::find(next.begin(), next.end(), c) == next.end()) next.push_back(c);
  order_ = std::move(next);
  return order_;
}

int TToolBar::ButtonCount() const {
  int n = 0;
  for (TControl* c : Order())
    if (dynamic_cast<TToolButton*>(c)) ++n;
  return n;
}

// Rebuilds the order on each call and counts up to the index; a negative or too large one raises
// EListError.
TToolButton* TToolBar::Buttons(int index) const {
  int n = 0;
  for (TControl* c : Order())
    if (auto* b = dynamic_cast<TToolButton*>(c)) {
      if (n == index) return b;
      ++n;
    }
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TToolBar::SetButtonWidth(int value) {
  if (value < 1 || value == button_width_) return;
  button_width_ = value;
  ArrangeButtons();
}
void TToolBar::SetButtonHeight(int value) {
  if (value < 1 || value == button_height_) return;
  button_height_ = value;
  ArrangeButtons();
}
void TToolBar::SetFlat(bool value) {
  flat_ = value;
  Invalidate();
  // The buttons read Flat when painting, so each needs its own repaint; sizes do not depend on it.
  for (TControl* c : Order()) c->Invalidate();
}
void TToolBar::SetShowCaptions(bool value) {
  show_captions_ = value;
  ArrangeButtons();
  for (TControl* c : Order()) c->Invalidate();
}
void TToolBar::SetWrapable(bool value) {
  wrapable_ = value;
  ArrangeButtons();
}
void TToolBar::SetIndent(int value) {
  indent_ = std::max(value, 0);
  ArrangeButtons();
}

void TToolBar::SetImages(TCustomImageList* value) {
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  for (TControl* c : Order()) c->Invalidate();
}
void TToolBar::SetHotImages(TCustomImageList* value) {
  if (hot_images_) hot_images_->RemoveFreeNotification(this);
  hot_images_ = value;
  if (value) value->FreeNotification(this);
}
void TToolBar::SetDisabledImages(TCustomImageList* value) {
  if (disabled_images_) disabled_images_->RemoveFreeNotification(this);
  disabled_images_ = value;
  if (value) value->FreeNotification(this);
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  // Separate tests, because one image list may serve in several roles.
  if (component == images_) images_ = nullptr;
  if (component == hot_images_) hot_images_ = nullptr;
  if (component == disabled_images_) disabled_images_ = nullptr;
}

void TToolBar::ControlBoundsChanged(TControl* control) {
  TWinControl::ControlBoundsChanged(control);
  if (!arranging_) ArrangeButtons();
}

void TToolBar::AlignControls(TControl* control, TRect& rect) {
  TWinControl::AlignControls(control, rect);
  if (!arranging_) ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
  // A bar being destroyed is left alone, since its children are going away.
  if (arranging_ || ComponentState().Contains(csDestroying)) return;
  arranging_ = true;
  int client_width = ClientWidth();
  int x = indent_, y = 0, row_height = button_height_, right = 0;
  bool any = false;
  for (TControl* c : Order()) {
    if (!c->Visible()) continue;
    auto* b = dynamic_cast<TToolButton*>(c);
    bool gap = b && (b->Style() == tbsSeparator || b->Style() == tbsDivider);
    // Separators keep their own width, tool buttons take the common one plus the arrow if they
    // have it, and other controls keep their size.
    int w = b ? (gap ? b->Width() : button_width_ + (b->Style() == tbsDropDown ? kDropArrow : 0)) : c->Width();
    int h = b ? button_height_ : c->Height();
    // A row is never broken before its first control or before a separator, which may run past the
    // edge instead. With client width 60 and buttons of 23 by 22, the third would end at 69 and
    // goes to (0, 22).
    if (any && wrapable_ && x + w > client_width && x > indent_ && !gap) {
      x = indent_;
      y += row_height;
      row_height = button_height_;
    }
    c->SetBounds(x, y, w, h);
    row_height = std::max(row_height, h);
    x += w;
    right = std::max(right, x);
    any = true;
    // Wrap ends the row after this button even when the bar is not Wrapable. Clearing any marks
    // the new row as still empty.
    if (b && b->Wrap()) {
      x = indent_;
      y += row_height;
      row_height = button_height_;
      any = false;
    }
  }
  if (auto_size_) {
    // After a final Wrap, y already includes the last row, so no further row is added. An empty
    // bar keeps the height of one button.
    int nh = (any ? y + row_height : std::max(y, button_height_)) + nc_.top + nc_.bottom;
    // The width stays where it limits the rows or the alignment sets it; otherwise the bar shrinks
    // or grows to its longest row.
    int nw = wrapable_ || align_ == alTop || align_ == alBottom || align_ == alClient ? width_
                                                                                      : right + nc_.left + nc_.right;
    // arranging_ is still set, so the resize this causes does not start another layout.
    if (nh != height_ || nw != width_) SetBounds(left_, top_, nw, nh);
  }
  arranging_ = false;
  Invalidate();
}

void TToolBar::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  if (m.Msg == WM_SIZE) {
    TWinControl::Dispatch(message);
    ArrangeButtons();
    return;
  }
  TWinControl::Dispatch(message);
}

void TToolBar::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  c->Brush()->SetColor(color_);
  c->FillRect(ClientRect());
}

// ---------------------------------------------------------------------------------------------------------------
// TCoolBar

namespace {
constexpr int kGrip = 10;
}

// A band has no bar until Add gives it one, and changes before that lay out nothing.
void TCoolBand::Changed() {
  if (bar_) bar_->ArrangeBands();
}
void TCoolBand::SetControl(TControl* value) {
  // Stored before SetParent, so that if the bar is told of its new child it finds this band and
  // does not add a second.
  control_ = value;
  if (value) value->SetAlign(alNone);
  if (value && bar_ && value->Parent() != bar_) value->SetParent(bar_);
  Changed();
}
void TCoolBand::SetMinWidth(int value) {
  min_width_ = std::max(value, 0);
  Changed();
}
void TCoolBand::SetMinHeight(int value) {
  min_height_ = std::max(value, 0);
  Changed();
}
void TCoolBand::SetWidth(int value) {
  width_ = std::max(value, 0);
  Changed();
}
void TCoolBand::SetBreak(bool value) {
  break_ = value;
  Changed();
}
void TCoolBand::SetVisible(bool value) {
  visible_ = value;
  if (control_) control_->SetVisible(value);
  Changed();
}
void TCoolBand::SetText(const std::string& value) {
  text_ = value;
  Changed();
}

TCoolBands::~TCoolBands() {
  for (TCoolBand* b : bands_) delete b;
}

TCoolBand* TCoolBands::Add() {
  auto* b = new TCoolBand();
  b->bar_ = bar_;
  b->index_ = Count();
  bands_.push_back(b);
  bar_->ArrangeBands();
  return b;
}

void TCoolBands::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  delete bands_[static_cast<size_t>(index)];
  bands_.erase(bands_.begin() + index);
  // The indexes are renumbered before the layout; pointers to the deleted band are invalid from
  // here on.
  for (int i = 0; i < Count(); ++i) bands_[static_cast<size_t>(i)]->index_ = i;
  bar_->ArrangeBands();
}

// A null control matches the first band that has none, so callers looking for a real control must
// rule out null first.
TCoolBand* TCoolBands::FindBand(const TControl* control) const {
  for (TCoolBand* b : bands_)
    if (b->control_ == control) return b;
  return nullptr;
}

TCoolBar::TCoolBar(TComponent* owner) : TWinControl(owner), bands_(this) {
  control_style_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks};
  width_ = 150;
  height_ = 75;
  color_ = clBtnFace;
  parent_color_ = true;
  align_ = alTop;
  auto_size_ = false;
}

TCoolBar::~TCoolBar() = default;

void TCoolBar::ControlBoundsChanged(TControl* control) {
  TWinControl::ControlBoundsChanged(control);
  // Covers a child that arrives without a band and gets one appended, as well as one that left,
  // whose band ArrangeBands then empties.
  if (arranging_ || !control) return;
  if (control->Parent() == this && !bands_.FindBand(control)) {
    // The band places its control: the control's own alignment would fight it.
    arranging_ = true;
    control->SetAlign(alNone);
    arranging_ = false;
    TCoolBand* b = bands_.Add();
    b->control_ = control;
  }
  ArrangeBands();
}

void TCoolBar::AlignControls(TControl* control, TRect& rect) {
  TWinControl::AlignControls(control, rect);
  if (!arranging_) ArrangeBands();
}

void TCoolBar::ArrangeBands() {
  if (arranging_ || ComponentState().Contains(csDestroying)) return;
  arranging_ = true;
  // Bands whose control left the bar forget it (pointers are only compared).
  for (TCoolBand* b : bands_.bands_) {
    // This must come before the passes below, which use control_ and would otherwise reach a
    // control that may be gone.
    bool present = false;
    for (int i = 0; i < ControlCount() && !present; ++i) present = Controls(i) == b->control_;
    if (!present) b->control_ = nullptr;
  }
  TControlCanvas canvas(this);
  canvas.Font()->Assign(Font());
  int client_width = ClientWidth();
  int y = 0, row_height = 0;
  // A band is never wider than the bar: a tool bar in a narrower band wraps its buttons onto more rows, and the
  // band grows to hold them; a second pass takes the heights the controls took.
  for (int pass = 0; pass < 3; ++pass) {
    int x = 0;
    y = 0;
    row_height = 0;
    bool first = true;
    for (TCoolBand* b : bands_.bands_) {
      if (!b->visible_) {
        b->bounds_ = {};
        continue;
      }
      int text = b->text_.empty() ? 0 : canvas.TextWidth(b->text_) + 4;
      // The extra 4 leave 2 pixels above and below: a tool bar 29 high makes a band of 33 and sits
      // 2 below its top.
      int h = std::max(b->min_height_, b->control_ ? b->control_->Height() : 0) + 4;
      // MinWidth is the control's: the grip, the text and the 2-pixel margin come on top.
      int w = std::max(b->width_, kGrip + text + b->min_width_ + 2);
      // The limit is skipped while the client area has no width, which would squeeze every band to
      // nothing.
      if (client_width > 0) w = std::min(w, client_width);
      // In a client width of 300, bands of 200 and 150 need 350, so the second starts a new row.
      // The first visible band never breaks, even with Break set.
      if (!first && (b->break_ || x + w > client_width)) {
        x = 0;
        y += row_height;
        row_height = 0;
      }
      b->bounds_ = Rect(x, y, x + w, y + h);
      x += w;
      row_height = std::max(row_height, h);
      first = false;
    }
    // The last band of each row reaches the right edge.
    bool settled = true;
    for (size_t i = 0; i < bands_.bands_.size(); ++i) {
      TCoolBand* b = bands_.bands_[i];
      if (!b->visible_) continue;
      bool last = true;
      // The next visible band that has an area decides: if its top differs, this band ends its
      // row.
      for (size_t j = i + 1; j < bands_.bands_.size(); ++j)
        if (bands_.bands_[j]->visible_ && !bands_.bands_[j]->bounds_.IsEmpty()) {
          last = bands_.bands_[j]->bounds_.top != b->bounds_.top;
          break;
        }
      if (last) b->bounds_.right = std::max(b->bounds_.right, client_width);
      if (TControl* c = b->control_) {
        int text = b->text_.empty() ? 0 : canvas.TextWidth(b->text_) + 4;
        int left = b->bounds_.left + kGrip + text;
        int top = b->bounds_.top + (b->bounds_.Height() - c->Height()) / 2;
        const int before = c->Height();
        c->SetBounds(left, top, std::max(b->bounds_.right - left - 2, 0), c->Height());
        // Setting the width can change a control's height, as when a tool bar wraps its buttons.
        // The band heights are then stale and another pass follows; after three the last result
        // stands.
        if (c->Height() != before) settled = false;
      }
    }
    if (settled) break;
  }
  if (auto_size_) {
    int h = y + row_height + nc_.top + nc_.bottom;
    if (h != height_) SetBounds(left_, top_, width_, h);
  }
  arranging_ = false;
  Invalidate();
}

void TCoolBar::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  TWinControl::Dispatch(message);
  // Runs after the inherited handling, so that the layout works from the new client width.
  if (m.Msg == WM_SIZE) ArrangeBands();
}

void TCoolBar::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  c->Brush()->SetColor(color_);
  c->FillRect(ClientRect());
  for (TCoolBand* b : bands_.bands_) {
    if (!b->visible_ || b->bounds_.IsEmpty()) continue;
    TRect r = b->bounds_;
    TRect e = r;
    Frame3D(c.get(), e, clBtnHighlight, clBtnShadow);
    // The grip: two raised ridges.
    for (int k = 0; k < 2; ++k) {
      // The ridges cover x 2 to 4 and 5 to 7 from the band's left edge, inside the 10 pixels that
      // kGrip reserves before the text.
      TRect g = Rect(r.left + 2 + 3 * k, r.top + 2, r.left + 4 + 3 * k, r.bottom - 2);
      Frame3D(c.get(), g, clBtnHighlight, clBtnShadow);
    }
    if (!b->text_.empty()) {
      c->Font()->Assign(Font());
      DrawCaptionText(c.get(), b->text_, Rect(r.left + kGrip, r.top, r.right, r.bottom),
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE, true);
    }
  }
}

}  // namespace vcl
