/*
 * Base behaviour of visual controls: geometry, parent links, messages, mouse capture,
 * invalidation, alignment and focus. TControl relies on its parent's window, while TWinControl has
 * a handle of its own and keeps separate lists of windowed and graphic children. A message
 * normally enters at WindowProc, passes WndProc and Dispatch and ends in DefaultHandler; a window
 * first offers mouse messages to a child. Event handlers may free the control they run for, so
 * code that continues afterwards holds a TControlRef and asks it whether the control still lives.
 */
#include "vcl/controls/controls.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "vcl/controls/drag.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input.h"
#include "vcl/controls/menus.h"

namespace vcl {
namespace {

// Maps each living control to its serial number. The map is allocated once and not deleted, so
// controls destroyed during static destruction can still take their entry out.
std::unordered_map<const TControl*, uint64_t>& LiveControls() {
  static auto* live = new std::unordered_map<const TControl*, uint64_t>;
  return *live;
}
// Raised before use, so the first control gets 1 and 0 is left for a reference made from null.
uint64_t next_serial = 0;
TControlRef capture_control;

bool IsMouseMsg(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

}  // namespace

TControlRef::TControlRef(TControl* c) : control_(c), serial_(c ? c->Serial() : 0) {}

// The stored pointer serves purely as a lookup key and is not dereferenced, so it may point at
// freed memory. The serial tells apart a new control at an old address: a reference with serial 7
// does not match a newcomer with serial 12.
TControl* TControlRef::Get() const {
  if (!control_) return nullptr;
  auto& live = LiveControls();
  auto it = live.find(control_);
  return it != live.end() && it->second == serial_ ? control_ : nullptr;
}

// The window system knows only which window holds the capture; capture_control remembers which
// control asked for it. That note counts while the captured window is the control itself or its
// parent, otherwise the window itself is the answer.
TControl* GetCaptureControl() {
  TWinControl* wnd = FindControl(GetCapture());
  if (!wnd) return nullptr;
  TControl* c = capture_control.Get();
  if (c && (c == wnd || c->Parent() == wnd)) return c;
  return wnd;
}

// A graphic control has no handle, so its parent's window is captured on its behalf. Without a
// parent it gets no capture, and a null control just releases the current one.
void SetCaptureControl(TControl* control) {
  ReleaseCapture();
  capture_control = TControlRef();
  if (!control) return;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    SetCapture(w->Handle());
    capture_control = control;
  } else if (control->Parent()) {
    SetCapture(control->Parent()->Handle());
    capture_control = control;
  }
}

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  // The mouse message flags have no bit for Alt, so the key state is asked; it is negative while
  // the key is down.
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LPARAM key_data) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  if (key_data & KF_ALTDOWN_BIT) s << ssAlt;
  return s;
}

TShiftState CurrentShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  if (GetKeyState(VK_LBUTTON) < 0) s << ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) s << ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) s << ssMiddle;
  return s;
}

// Climbs to the topmost ancestor and answers null when that is not a form. A form placed inside
// another form is passed over in favour of the outer one.
TCustomForm* GetParentForm(const TControl* control) {
  const TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}

// Cuts the control's client area by that of each ancestor, comparing them through screen
// positions. A control 100 wide at left 80 in a parent whose client is 120 wide shows 0..40 of
// itself.
TRect VisibleClientRect(const TControl* control) {
  TRect shown = control->ClientRect();
  const TPoint origin = control->ClientToScreen(Point(0, 0));
  for (const TWinControl* p = control->Parent(); p; p = p->Parent()) {
    const TPoint at = p->ClientToScreen(Point(0, 0));
    const TRect room = p->ClientRect();
    // The parent's client area in the control's client coordinates.
    const TRect there(room.left + at.x - origin.x, room.top + at.y - origin.y, room.right + at.x - origin.x,
                      room.bottom + at.y - origin.y);
    shown = IntersectRect(shown, there);
    if (shown.IsEmpty()) return TRect{};
  }
  return shown;
}

// ---------------------------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  serial_ = ++next_serial;
  LiveControls()[this] = serial_;
  WindowProc = TWndMethod(this, &TControl::WndProc);
  font_ = std::make_unique<TFont>();
  // A change made straight to the font object now reaches FontChanged, which ends ParentFont.
  font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
}

void TControl::BeforeDestruction() {
  TComponent::BeforeDestruction();
}

TControl::~TControl() {
  // The font is unhooked first so that it cannot call back into a control being torn down. The
  // live entry goes last, because the capture test below recognises this control through it.
  font_->OnChange = nullptr;
  DragForget(this);
  if (capture_control.Get() == this) {
    if (GetCaptureControl() == this) ReleaseCapture();
    capture_control = TControlRef();
  }
  if (parent_) parent_->RemoveControl(this);
  LiveControls().erase(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popup_menu_) popup_menu_ = nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

// The requested size passes auto-sizing first and CheckNewSize second, and only the outcome is
// compared with the current bounds. A request may therefore change nothing, or be refused with the
// position left as it was too.
void TControl::SetBounds(int left, int top, int width, int height) {
  // An auto-sized control may ask for its own size.
  if (auto_size_) {
    int w = width, h = height;
    if (CanAutoSize(w, h)) {
      width = w;
      height = h;
    }
  }
  if (!CheckNewSize(width, height)) return;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool sized = width != width_ || height != height_;
  bool moved = left != left_ || top != top_;
  // Invalidation happens twice, before and after the fields change, to cover both the area left
  // and the area taken.
  InvalidateControl(visible_, false);
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  InvalidateControl(visible_, false);
  // The class library passes no WINDOWPOS to graphic controls; handlers that read it would crash, so we pass one.
  WINDOWPOS wp;
  wp.x = left_;
  wp.y = top_;
  wp.cx = width_;
  wp.cy = height_;
  // Dispatch calls Resize for a graphic control unless SWP_NOSIZE is set, so a plain move has to
  // carry that flag.
  wp.flags = SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0 : SWP_NOSIZE) | (moved ? 0 : SWP_NOMOVE);
  TControlRef self(this);
  Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (!self.Get()) return;
  // During the parent's alignment pass the old base must survive this call; AlignControls updates
  // it itself once the difference has been applied.
  if (parent_ && !parent_->aligning_) RecordAnchorBase();
  if (parent_ && align_ != alNone) parent_->Realign();
  if (parent_) parent_->ControlBoundsChanged(this);
}

void TControl::SetAnchors(TAnchors value) {
  anchors_ = value;
  RecordAnchorBase();
}

// Remembers the parent size that the present bounds belong to. AlignControls later moves or
// stretches the control by the difference from it; -1 stands for no parent.
void TControl::RecordAnchorBase() {
  anchor_parent_width_ = parent_ ? parent_->width_ : -1;
  anchor_parent_height_ = parent_ ? parent_->height_ : -1;
}

bool TControl::ShowHint() const {
  return parent_show_hint_ && parent_ ? parent_->ShowHint() : show_hint_;
}

void TControl::SetParentShowHint(bool value) {
  if (value == parent_show_hint_) return;
  // Leaving the parent's setting keeps the value it had.
  if (!value) show_hint_ = ShowHint();
  parent_show_hint_ = value;
}

bool TControl::CanAutoSize(int&, int&) {
  return false;
}

bool TControl::CanResize(int& new_width, int& new_height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, new_width, new_height, resize);
  return resize;
}

void TControl::ConstrainedResize(int& min_width, int& min_height, int& max_width, int& max_height) {
  if (OnConstrainedResize) OnConstrainedResize(this, min_width, min_height, max_width, max_height);
}

// Works on copies, so a refusal leaves the caller's values untouched. OnCanResize sees the size
// before the limits are applied, and the limits have the last word. A limit of 0 or less is no
// limit: with 50..100, a width of 120 becomes 100 and 30 becomes 50.
bool TControl::CheckNewSize(int& width, int& height) {
  int w = width, h = height;
  if (!CanResize(w, h)) return false;
  int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
  if (constraints_) {
    min_w = constraints_->MinWidth();
    min_h = constraints_->MinHeight();
    max_w = constraints_->MaxWidth();
    max_h = constraints_->MaxHeight();
  }
  ConstrainedResize(min_w, min_h, max_w, max_h);
  if (max_w > 0 && w > max_w)
    w = max_w;
  else if (min_w > 0 && w < min_w)
    w = min_w;
  if (max_h > 0 && h > max_h)
    h = max_h;
  else if (min_h > 0 && h < min_h)
    h = min_h;
  width = w;
  height = h;
  return true;
}

TSizeConstraints* TControl::Constraints() {
  if (!constraints_) constraints_ = std::make_unique<TSizeConstraints>(this);
  return constraints_.get();
}

TWinControl* TControl::HostDockSite() const {
  return host_dock_site_.As<TWinControl>();
}
void TControl::SetHostDockSite(TWinControl* value) {
  host_dock_site_ = value;
}

void TWinControl::DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept) {
  accept = true;
  if (OnDockOver) OnDockOver(this, source, x, y, state, accept);
}

void TWinControl::DockDrop(TDragDockObject* source, int x, int y) {
  if (OnDockDrop) OnDockDrop(this, source, x, y);
}

bool TWinControl::DoUnDock(TWinControl* new_target, TControl* client) {
  bool allow = true;
  if (OnUnDock) OnUnDock(this, client, new_target, allow);
  return allow;
}

void TControl::DoStartDock(TDragDockObject*& drag_object) {
  if (OnStartDock) OnStartDock(this, drag_object);
}

void TControl::DoEndDock(TObject* target, int x, int y) {
  if (OnEndDock) OnEndDock(this, target, x, y);
}

void TControl::DoContextPopup(TPoint mouse_pos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mouse_pos, handled);
}

// Pushes the maximum up rather than refusing: a minimum of 150 against a maximum of 100 makes both
// 150. A maximum of 0 means unlimited and stays 0. Negative input counts as 0.
void TSizeConstraints::SetMinWidth(int value) {
  value = std::max(value, 0);
  if (value == min_width_) return;
  min_width_ = value;
  if (max_width_ > 0 && value > max_width_) max_width_ = value;
  Changed();
}

void TSizeConstraints::SetMinHeight(int value) {
  value = std::max(value, 0);
  if (value == min_height_) return;
  min_height_ = value;
  if (max_height_ > 0 && value > max_height_) max_height_ = value;
  Changed();
}

// The mirror of SetMinWidth: a smaller maximum pulls the minimum down with it, but 0 lifts the
// limit and leaves the minimum alone.
void TSizeConstraints::SetMaxWidth(int value) {
  value = std::max(value, 0);
  if (value == max_width_) return;
  max_width_ = value;
  if (value > 0 && value < min_width_) min_width_ = value;
  Changed();
}

void TSizeConstraints::SetMaxHeight(int value) {
  value = std::max(value, 0);
  if (value == max_height_) return;
  max_height_ = value;
  if (value > 0 && value < min_height_) min_height_ = value;
  Changed();
}

void TSizeConstraints::Assign(TPersistent* source) {
  if (auto* c = dynamic_cast<TSizeConstraints*>(source)) {
    // The fields are copied directly so that Changed runs once, with the four limits in place; the
    // setters would resize the control after each one, with old and new limits mixed.
    min_width_ = c->min_width_;
    min_height_ = c->min_height_;
    max_width_ = c->max_width_;
    max_height_ = c->max_height_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TSizeConstraints::Published(TPropList& p) {
  using C = TSizeConstraints;
  p.Add<C>("MaxHeight", &C::MaxHeight, &C::SetMaxHeight).Default(0);
  p.Add<C>("MaxWidth", &C::MaxWidth, &C::SetMaxWidth).Default(0);
  p.Add<C>("MinHeight", &C::MinHeight, &C::SetMinHeight).Default(0);
  p.Add<C>("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(0);
}

// The control takes its new limits at once.
void TSizeConstraints::Changed() {
  // Asking for the present bounds is enough, because SetBounds applies the limits before it
  // compares: a control 80 wide under a new minimum of 100 grows to 100.
  if (control_) control_->SetBounds(control_->Left(), control_->Top(), control_->Width(), control_->Height());
  if (OnChange) OnChange(this);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

TRect TControl::ClientRect() const {
  return Rect(0, 0, width_, height_);
}

void TControl::SetClientWidth(int v) {
  // The difference between width and client width is the frame: a control 200 wide with a client
  // of 196 becomes 304 wide when a client of 300 is asked for.
  SetWidth(width_ - ClientWidth() + v);
}
void TControl::SetClientHeight(int v) {
  SetHeight(height_ - ClientHeight() + v);
}

TPoint TControl::ClientOrigin() const {
  if (!parent_) return Point(left_, top_);
  TPoint p = parent_->ClientOrigin();
  return Point(p.x + left_, p.y + top_);
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return Point(p.x + o.x, p.y + o.y);
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return Point(p.x - o.x, p.y - o.y);
}

TAnchors AnchorAlign(TAlign align) {
  switch (align) {
    case alTop: return {akLeft, akTop, akRight};
    case alBottom: return {akLeft, akRight, akBottom};
    case alLeft: return {akLeft, akTop, akBottom};
    case alRight: return {akRight, akTop, akBottom};
    case alClient: return {akLeft, akTop, akRight, akBottom};
    default: return {akLeft, akTop};
  }
}

void TControl::SetAlign(TAlign value) {
  if (align_ == value) return;
  align_ = value;
  // An aligned control holds on to the sides of its alignment: a stored form writes Anchors only when they differ.
  SetAnchors(AnchorAlign(value));
  if (parent_) parent_->Realign();
}

void TControl::BringToFront() {
  // The large number just means past the end; SetZOrderPosition clamps it to the list.
  SetZOrderPosition(1 << 30);
}
void TControl::SendToBack() {
  SetZOrderPosition(0);
}

// Counts from the back, among siblings of the same kind, since windowed and graphic children have
// separate lists. The clamp follows the removal, so among three siblings a position of 9 becomes
// 2, which is the end of the remaining two.
void TControl::SetZOrderPosition(int position) {
  if (!parent_) return;
  auto move = [&](auto& list, auto* self) {
    auto it = std::find(list.begin(), list.end(), self);
    if (it == list.end()) return;
    list.erase(it);
    position = std::clamp(position, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + position, self);
  };
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    move(parent_->windowed_, w);
  } else {
    move(parent_->graphic_, this);
  }
  InvalidateControl(visible_, true);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->Invalidate();
}

// Needs this control and its ancestors to be visible. At the top there must be a window that
// either has an outside parent window or is listed among the top-level windows, so a graphic
// control without a parent does not show.
bool TControl::Showing() const {
  if (!visible_) return false;
  if (parent_) return parent_->Showing();
  auto* w = dynamic_cast<const TWinControl*>(this);
  if (!w) return false;
  if (w->ParentWindow()) return true;
  const auto& tops = TopLevelWindows();
  return std::find(tops.begin(), tops.end(), w) != tops.end();
}

void TControl::SetVisible(bool value) {
  if (visible_ == value) return;
  VisibleChanging();
  visible_ = value;
  TControlRef self(this);
  Perform(CM_VISIBLECHANGED, value, 0);
  if (!self.Get()) return;
  if (parent_ && align_ != alNone) parent_->Realign();
  if (parent_) parent_->ControlBoundsChanged(this);
}

void TControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  // An explicit colour ends ParentColor. Dispatch therefore writes color_ directly when it takes
  // over the parent's colour.
  parent_color_ = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool value) {
  if (parent_color_ == value) return;
  parent_color_ = value;
  if (parent_color_ && parent_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::FontChanged(TObject*) {
  parent_font_ = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool value) {
  if (parent_font_ == value) return;
  parent_font_ = value;
  if (value && parent_) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::SetText(const std::string& value) {
  if (text_ == value) return;
  text_ = value;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor value) {
  if (cursor_ == value) return;
  cursor_ = value;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* value) {
  if (popup_menu_ == value) return;
  popup_menu_ = value;
  // Asks to be told when the menu goes, so that Notification can drop the pointer.
  if (value) value->FreeNotification(this);
}

void TControl::SetAutoSize(bool value) {
  if (auto_size_ == value) return;
  auto_size_ = value;
  if (value) SetBounds(left_, top_, width_, height_);
}

// Sends the message at once through WindowProc, so a procedure hooked onto the control sees it
// too. The result is read from the local message, which remains valid even if a handler freed the
// control.
LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wparam;
  m.LParam = lparam;
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  if (ComponentState().Contains(csDesigning)) {
    // At design time the form's designer is offered the message first and may swallow it.
    TCustomForm* form = vcl::GetParentForm(this);
    if (form && form->Designer() && form->Designer()->IsDesignMsg(this, m)) return;
  }
  // The double-click messages of the three buttons lie equally far from their press messages, so
  // one subtraction serves them all.
  if (IsMouseMsg(m.Msg) && !control_style_.Contains(csDoubleClicks)) {
    // Without double clicks a second press is an ordinary press.
    if (m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK)
      m.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  }
  Dispatch(&m);
}

void TControl::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: WMMouseDown(m, mbLeft, false); return;
    case WM_LBUTTONDBLCLK: WMMouseDown(m, mbLeft, true); return;
    case WM_RBUTTONDOWN: WMMouseDown(m, mbRight, false); return;
    case WM_RBUTTONDBLCLK: WMMouseDown(m, mbRight, true); return;
    case WM_MBUTTONDOWN: WMMouseDown(m, mbMiddle, false); return;
    case WM_MBUTTONDBLCLK: WMMouseDown(m, mbMiddle, true); return;
    case WM_LBUTTONUP: WMMouseUp(m, mbLeft); return;
    case WM_RBUTTONUP: WMMouseUp(m, mbRight); return;
    case WM_MBUTTONUP: WMMouseUp(m, mbMiddle); return;
    case WM_MOUSEMOVE: WMMouseMove(m); return;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      DefaultHandler(message);
      // A window is left out here because it gets Resize through WM_SIZE, which its own default
      // handler sends.
      if (wp && !(wp->flags & SWP_NOSIZE) && !dynamic_cast<TWinControl*>(this)) Resize();
      return;
    }
    case CM_VISIBLECHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      // A graphic control marks its area on the parent and passes true for visibility, because a
      // control that has just been hidden must have its old place repainted as well.
      if (!dynamic_cast<TWinControl*>(this))
        InvalidateControl(true, false);
      else
        Invalidate();
      DefaultHandler(message);
      return;
    case CM_PARENTFONTCHANGED:
      if (parent_font_ && parent_) {
        // The hook is off during the copy, since FontChanged would clear ParentFont and the
        // control would stop following its parent after the first change.
        font_->OnChange = nullptr;
        font_->Assign(parent_->Font());
        font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
        Perform(CM_FONTCHANGED, 0, 0);
      }
      return;
    case CM_PARENTCOLORCHANGED:
      if (parent_color_ && parent_) {
        color_ = parent_->Color();
        Perform(CM_COLORCHANGED, 0, 0);
        // Set again because a SetColor call made while CM_COLORCHANGED was handled would have
        // cleared it.
        parent_color_ = true;
      }
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      // The control entered or left names itself in LParam; its parents hear about it too.
      if (parent_) parent_->Perform(m.Msg, m.WParam, m.LParam);
      return;
    case CM_DRAG: CMDrag(m); return;
    case CM_CURSORCHANGED: {
      // The pointer over this control shows the new shape at once.
      TWinControl* w = dynamic_cast<TWinControl*>(this);
      if (!w) w = parent_;
      TPoint p{};
      GetCursorPos(&p);
      if (w && w->HandleAllocated() && w->Showing() && WindowFromPoint(p) == w && !GetCapture())
        w->Perform(WM_SETCURSOR, reinterpret_cast<WPARAM>(w->Handle()), MakeLParam(HTCLIENT, WM_MOUSEMOVE));
      return;
    }
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    case WM_CANCELMODE:
      if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      return;
    default: DefaultHandler(message);
  }
}

void TControl::DefaultHandler(void*) {}

void TControl::WMMouseDown(TMessage& m, TMouseButton button, bool dbl) {
  TControlRef self(this);
  // The window's own procedure runs first (a list box selects the entry), then the control's events.
  DefaultHandler(&m);
  if (!self.Get()) return;
  if (button == mbLeft && control_style_.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (button == mbLeft) {
    if (dbl) {
      if (control_style_.Contains(csClickEvents)) DblClick();
    } else {
      // Marks that the press began on this control; WMMouseUp turns the mark into Click. A double
      // click sets no mark, so its release brings no further Click.
      if (control_style_.Contains(csClickEvents)) control_state_ << csClicked;
      // An automatic drag takes the press over, and MouseDown is not called for it.
      if (drag_mode_ == dmAutomatic) {
        BeginDrag(true);
        return;
      }
    }
  }
  if (!self.Get()) return;
  if (!control_style_.Contains(csNoStdEvents)) {
    TShiftState shift = KeysToShiftState(m.WParam);
    if (dbl) shift << ssDouble;
    MouseDown(button, shift, MsgX(m.LParam), MsgY(m.LParam));
  }
}

void TControl::WMMouseUp(TMessage& m, TMouseButton button) {
  TControlRef self(this);
  // The default procedure turns a right release into WM_CONTEXTMENU before the control's MouseUp.
  DefaultHandler(&m);
  if (!self.Get()) return;
  if (button == mbLeft) {
    // Capture is let go before Click, whose handler may open another window that needs the mouse.
    if (control_style_.Contains(csCaptureMouse) && MouseCapture()) SetMouseCapture(false);
    if (control_state_.Contains(csClicked)) {
      // Cleared even when the release falls outside, so that a later release cannot count as a
      // click of this press.
      control_state_ >> csClicked;
      // Click comes before MouseUp, and only for a release inside the control.
      if (ClientRect().Contains(MsgPoint(m.LParam))) Click();
    }
  }
  if (!self.Get()) return;
  if (!control_style_.Contains(csNoStdEvents))
    MouseUp(button, KeysToShiftState(m.WParam), MsgX(m.LParam), MsgY(m.LParam));
}

void TControl::WMMouseMove(TMessage& m) {
  if (!control_style_.Contains(csNoStdEvents)) MouseMove(KeysToShiftState(m.WParam), MsgX(m.LParam), MsgY(m.LParam));
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

// The drag code speaks to its target by message: the kind is in WParam and a TDragRec with a
// screen position in LParam. Enter, move and leave answer 1 for accepted, and dmFindTarget answers
// with the control's own address.
void TControl::CMDrag(TMessage& m) {
  auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
  if (!rec) return;
  TObject* source = rec->Source ? rec->Source->DragSource() : nullptr;
  TPoint p = ScreenToClient(rec->Pos);
  switch (static_cast<TDragMessage>(m.WParam)) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accept = false;
      TDragState state = m.WParam == dmDragEnter ? dsDragEnter : m.WParam == dmDragLeave ? dsDragLeave : dsDragMove;
      DragOver(source, p.x, p.y, state, accept);
      m.Result = accept ? 1 : 0;
      return;
    }
    case dmDragDrop: DragDrop(source, p.x, p.y); return;
    case dmFindTarget: m.Result = reinterpret_cast<LRESULT>(this); return;
    default: return;
  }
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  // Without a handler the drag is refused. With one the answer starts as accepted, so the handler
  // need act only to refuse, while DockOver accepts even without a handler.
  accept = false;
  if (OnDragOver) {
    accept = true;
    OnDragOver(this, source, x, y, state, accept);
  }
}

void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoStartDrag(TDragObject*& drag_object) {
  if (OnStartDrag) OnStartDrag(this, drag_object);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::BeginDrag(bool immediate, int threshold) {
  if (dynamic_cast<TCustomForm*>(this)) throw EInvalidOperation("Cannot drag a form");
  // A second drag is ignored while one has a source. A negative threshold stands for the system's
  // drag distance plus one.
  if (DragSourceControl()) return;
  DragInit(this, immediate, threshold < 0 ? GetSystemMetrics(SM_CXDRAG) + 1 : threshold);
}

void TControl::EndDrag(bool drop) {
  if (Dragging()) DragDone(drop);
}

bool TControl::Dragging() const {
  return DragSourceControl() == this;
}

TPopupMenu* TControl::GetPopupMenu() {
  return popup_menu_;
}

TComponent* TControl::GetParentComponent() const {
  return parent_;
}

void TControl::SetParentComponent(TComponent* value) {
  if (auto* w = dynamic_cast<TWinControl*>(value)) SetParent(w);
}

void TControl::ReadState(TReader* reader) {
  // The parent is joined before the base reads the rest, so setters called from there find parent_
  // in place.
  if (auto* w = dynamic_cast<TWinControl*>(reader->Parent())) SetParent(w);
  TComponent::ReadState(reader);
}

void TControl::Published(TPropList& p) {
  p.Add<TControl>("Left", &TControl::Left, &TControl::SetLeft);
  p.Add<TControl>("Top", &TControl::Top, &TControl::SetTop);
  p.Add<TControl>("Width", &TControl::Width, &TControl::SetWidth);
  p.Add<TControl>("Height", &TControl::Height, &TControl::SetHeight);
  p.Add<TControl>("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
  p.Add<TControl>("Caption", &TControl::Caption, &TControl::SetCaption);
  p.Add<TControl>("Color", &TControl::Color, &TControl::SetColor);
  p.Add<TControl>("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
  p.Add<TControl>("Font", &TControl::Font, &TControl::SetFont);
  p.Add<TControl>("Hint", &TControl::Hint, &TControl::SetHint);
  p.Add<TControl>("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
  p.Add<TControl>("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
  p.Add<TControl>("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
  // While ParentShowHint is on, the getter answers the parent's value, so the property is stored
  // only when the control holds its own.
  p.Add<TControl>("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Stored([](TControl* c) {
    return !c->ParentShowHint();
  });
  p.Add<TControl>("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
}

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Children with another owner are not reported to the caller.
    if (c->Owner() == root) proc(c);
  }
}

void TWinControl::Published(TPropList& p) {
  p.Add<TWinControl>("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
  p.Add<TWinControl>("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
}

TCustomForm* TControl::GetParentForm() const {
  return vcl::GetParentForm(this);
}

// A position of -1,-1 means the request came without a pointer, as from the keyboard: the event
// receives it unchanged and the menu opens at the client's top left corner. A nonzero Result on
// entry means somebody has already dealt with the request. If neither the event nor an automatic
// menu takes it, DefaultHandler gets it.
void TControl::WMContextMenu(TMessage& m) {
  if (m.Result != 0) return;
  TPoint pt = MsgPoint(m.LParam);
  bool invalid = pt.x == -1 && pt.y == -1;
  bool handled = false;
  TControlRef self(this);
  DoContextPopup(invalid ? Point(-1, -1) : ScreenToClient(pt), handled);
  if (!self.Get()) return;
  if (handled) {
    m.Result = 1;
    return;
  }
  TPopupMenu* menu = GetPopupMenu();
  if (menu && menu->AutoPopup()) {
    menu->SetPopupComponent(this);
    if (invalid) pt = ClientToScreen(Point(0, 0));
    menu->Popup(pt.x, pt.y);
    m.Result = 1;
    return;
  }
  DefaultHandler(&m);
}

bool TControl::MouseCapture() const {
  return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool value) {
  if (MouseCapture() == value) return;
  SetCaptureControl(value ? this : nullptr);
}

void TControl::SendCancelMode(TControl*) {}

void TControl::Invalidate() {
  InvalidateControl(visible_, control_style_.Contains(csOpaque));
}

namespace {

// An area of a window's client uncovered or changed: the window and every window on it that overlaps the area
// repaint that part.
void InvalidateDeep(TWinControl* w, const TRect& r, const TControl* except) {
  w->InvalidateArea(&r, true);
  for (TWinControl* k : w->WinControls()) {
    // The excepted window is the one whose own area started this, so only the windows overlapping
    // it are marked along with the parent.
    if (k == except || !k->Visible() || !k->HandleAllocated()) continue;
    TRect kr = IntersectRect(r, k->BoundsRect());
    if (kr.IsEmpty()) continue;
    TRect nc = k->NonClientInsets();
    k->InvalidateNonClient();
    // The area is moved into the child's client coordinates: for a child at left 10 with a frame
    // of 2, an x of 30 becomes 18. The exception applied to the first level alone.
    InvalidateDeep(k, OffsetRect(kr, -k->Left() - nc.left, -k->Top() - nc.top), nullptr);
  }
}

}  // namespace

void TControl::InvalidateControl(bool is_visible, bool is_opaque) {
  if (!is_visible || !parent_ || !parent_->HandleAllocated()) return;
  TRect r = BoundsRect();
  // A window may cover or uncover its siblings, so those overlapping its bounds are marked as
  // well. A graphic control is drawn on the parent's surface and marks just that.
  if (dynamic_cast<TWinControl*>(this))
    InvalidateDeep(parent_, r, this);
  else
    parent_->InvalidateArea(&r, !is_opaque);
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

bool TControl::IsControlHere() const {
  return LiveControls().count(this) != 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Leave the parent while this is still a whole window: the parent's lists tell the kinds apart by type.
  if (parent_) parent_->RemoveControl(this);
  // Children go first, last one first, each leaving this control as it goes.
  while (!windowed_.empty() || !graphic_.empty()) {
    // Windowed children go before graphic ones. RemoveControl shortens the list, which is what
    // ends the loop, and it clears the child's parent, so the child's destructor has nothing left
    // to detach from.
    TControl* child = !windowed_.empty() ? static_cast<TControl*>(windowed_.back()) : graphic_.back();
    RemoveControl(child);
    child->Free();
  }
  if (handle_) DestroyHandle();
  RemoveTopLevel(this);
  ReleaseBackingStore(this);
}

// Graphic children are numbered before windowed ones: with two graphic and three windowed
// children, index 3 is the second windowed one.
TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  if (index < static_cast<int>(graphic_.size())) return graphic_[index];
  return windowed_[index - graphic_.size()];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

// Expects a position in this window's client coordinates. Both lists are searched from the end,
// where the front control is, and windowed children come first because they cover what is drawn on
// the parent. At design time a hidden control can still be hit unless its style forbids it.
TControl* TWinControl::ControlAtPos(TPoint pos, bool allow_disabled, bool allow_wincontrols) const {
  auto hit = [&](const TControl* c) {
    bool shown =
        c->Visible() || (c->ComponentState().Contains(csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible));
    return shown && (c->Enabled() || allow_disabled) && c->BoundsRect().Contains(pos);
  };
  if (allow_wincontrols) {
    for (auto it = windowed_.rbegin(); it != windowed_.rend(); ++it)
      if (hit(*it)) return *it;
  }
  for (auto it = graphic_.rbegin(); it != graphic_.rend(); ++it)
    if (hit(*it)) return *it;
  return nullptr;
}

void TWinControl::Broadcast(TMessage& message) {
  // The children are noted as references first, because a handler may free or remove siblings
  // during the round. The first nonzero Result ends it.
  std::vector<TControlRef> children;
  for (int i = 0; i < ControlCount(); ++i) children.emplace_back(Controls(i));
  for (auto& ref : children) {
    TControl* c = ref.Get();
    if (!c) continue;
    c->WindowProc(message);
    if (message.Result != 0) return;
  }
}

void TWinControl::InsertControl(TControl* control) {
  // The link is set first, since recording the anchor base, creating the window and inheriting
  // colour and font depend on parent_.
  control->parent_ = this;
  control->RecordAnchorBase();
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    windowed_.push_back(w);
    // A window is made right away only under a showing parent; otherwise CreateHandle makes it
    // together with the parent's.
    if (Showing() && w->Visible()) w->HandleNeeded();
  } else {
    graphic_.push_back(control);
  }
  if (control->parent_color_) control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  if (control->parent_font_) control->Perform(CM_PARENTFONTCHANGED, 0, 0);
  control->Invalidate();
  if (control->align_ != alNone) Realign();
  ControlBoundsChanged(control);
}

void TWinControl::RemoveControl(TControl* control) {
  if (control->parent_ != this) return;
  // This must come before the unlinking below, because InvalidateControl reaches the window
  // through parent_.
  control->InvalidateControl(control->visible_, false);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // Focus is taken away while the control still has its handle and its place in the parent
    // chain.
    if (TCustomForm* form = vcl::GetParentForm(this)) form->DefocusControl(w, true);
    if (w->handle_) w->DestroyHandle();
    windowed_.erase(std::remove(windowed_.begin(), windowed_.end(), w), windowed_.end());
  } else {
    graphic_.erase(std::remove(graphic_.begin(), graphic_.end(), control), graphic_.end());
  }
  control->parent_ = nullptr;
  if (control->align_ != alNone && !ComponentState().Contains(csDestroying)) Realign();
}

// Creates the window on first request, ancestors included, so a plain query can run creation code.
// Throws when the control cannot have a window.
HWND TWinControl::Handle() {
  if (!handle_) {
    if (!CanHaveHandle()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    CreateHandle();
  }
  return handle_;
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  if (parent_) parent_->HandleNeeded();
  if (handle_) return;  // the parent's creation may have made ours
  CreateWnd();
  // Counting by index rejects nothing when creation code adds or removes children: the size is
  // read again at each turn.
  for (size_t i = 0; i < windowed_.size(); ++i)
    if (windowed_[i]->Visible()) windowed_[i]->HandleNeeded();
  Realign();
}

void TWinControl::CreateParams(TCreateParams& params) {
  params = TCreateParams{};
  params.Caption = text_;
  params.Style = parent_ ? (WS_CHILD | WS_CLIPSIBLINGS) : WS_POPUP;
  if (tab_stop_) params.Style |= WS_TABSTOP;
  if (!enabled_) params.Style |= WS_DISABLED;
  if (visible_) params.Style |= WS_VISIBLE;
  params.X = left_;
  params.Y = top_;
  params.Width = width_;
  params.Height = height_;
  // Asking the parent for its handle creates it if need be. A control without a parent uses the
  // outside window it was given, if there is one.
  params.WndParent = parent_ ? parent_->Handle() : parent_window_;
  params.WindowClassStyle = CS_VREDRAW | CS_HREDRAW;
  if (control_style_.Contains(csDoubleClicks)) params.WindowClassStyle |= CS_DBLCLKS;
  params.WinClassName = ClassName();
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  // The styles are kept because frame size, scroll bars and hit testing are worked out from them
  // later.
  style_ = params.Style;
  ex_style_ = params.ExStyle;
  class_style_ = params.WindowClassStyle;
  if (!parent_) parent_window_ = params.WndParent;
  handle_ = RegisterWindowHandle(this);
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  CreateWindowHandle(params);
  // Needs the styles just stored by CreateWindowHandle. The new window then starts out with its
  // whole surface marked for painting and erasing.
  UpdateNonClient();
  update_rect_ = Rect(0, 0, std::max(width_, 0), std::max(height_, 0));
  update_erase_ = true;
  nc_dirty_ = true;
}

void TWinControl::DestroyWnd() {
  UnregisterWindowHandle(handle_);
  handle_ = nullptr;
}

// Children give up their windows before this one does. The controls and their bounds stay, so
// CreateHandle can build the windows again.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  control_state_ << csDestroyingHandle;
  for (TWinControl* w : windowed_)
    if (w->handle_) w->DestroyHandle();
  DestroyWnd();
  control_state_ >> csDestroyingHandle;
  update_rect_ = TRect{};
}

// Runs CreateParams afresh, so style settings changed since the last creation take effect. Does
// nothing while there is no window.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  DestroyHandle();
  if (CanHaveHandle()) CreateHandle();
}

// Sends WM_NCCALCSIZE through WindowProc, so a control can reserve extra frame space, and stores
// the answer as the thickness of the four sides. For a window spanning 10..110 whose client comes
// back as 12..93, left becomes 2 and right 17.
void TWinControl::UpdateNonClient() {
  NCCALCSIZE_PARAMS p;
  p.rgrc[0] = BoundsRect();
  TMessage m;
  m.Msg = WM_NCCALCSIZE;
  m.WParam = 1;
  m.LParam = reinterpret_cast<LPARAM>(&p);
  WindowProc(m);
  const TRect& c = p.rgrc[0];
  nc_ = Rect(c.left - left_, c.top - top_, left_ + width_ - c.right, top_ + height_ - c.bottom);
}

void TWinControl::WMNCCalcSize(TMessage& m) {
  auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
  if (!p) return;
  TRect& r = p->rgrc[0];
  int frame = 0;
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so it is compared as a whole; a plain
  // bordered window would pass a simple bit test.
  if ((style_ & WS_CAPTION) == WS_CAPTION)
    frame = (style_ & WS_THICKFRAME) ? 4 : 3;
  else if (style_ & WS_BORDER)
    frame = 1;
  if (ex_style_ & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  r.left += frame;
  r.right -= frame;
  r.top += frame;
  r.bottom -= frame;
  if ((style_ & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (style_ & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  if (style_ & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its frame gets an empty client area instead of an inverted one.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
}

TRect TWinControl::ClientRect() const {
  // The insets are known once the window exists, so this query may create it despite being const.
  if (!handle_ && CanHaveHandle()) const_cast<TWinControl*>(this)->HandleNeeded();
  return Rect(0, 0, std::max(width_ - nc_.left - nc_.right, 0), std::max(height_ - nc_.top - nc_.bottom, 0));
}

TPoint TWinControl::ClientOrigin() const {
  TPoint p = parent_ ? parent_->ClientOrigin() : Point(0, 0);
  return Point(p.x + left_ + nc_.left, p.y + top_ + nc_.top);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (auto_size_) {
    int w = width, h = height;
    if (CanAutoSize(w, h)) {
      width = w;
      height = h;
    }
  }
  if (!CheckNewSize(width, height)) return;
  bool sized = width != width_ || height != height_;
  bool moved = left != left_ || top != top_;
  if (!sized && !moved) return;
  InvalidateControl(visible_, true);
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  if (handle_) {
    // The insets must be fresh before WM_WINDOWPOSCHANGED goes out, because the default handler
    // takes the size it reports in WM_SIZE from ClientRect. A plain move does not mark the client
    // for repainting.
    UpdateNonClient();
    nc_dirty_ = true;
    if (sized) InvalidateArea(nullptr, true);
  }
  InvalidateControl(visible_, true);
  WINDOWPOS wp;
  wp.hwnd = handle_;
  wp.x = left_;
  wp.y = top_;
  wp.cx = width_;
  wp.cy = height_;
  wp.flags = SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0 : SWP_NOSIZE) | (moved ? 0 : SWP_NOMOVE);
  TControlRef self(this);
  Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (!self.Get()) return;
  if (parent_ && align_ != alNone) parent_->Realign();
  if (parent_) parent_->ControlBoundsChanged(this);
}

// A scroll bar takes its space from the client area, so insets, painting and child layout follow
// the change. A bar value other than SB_HORZ is treated as vertical.
void TWinControl::ShowScrollBar(int bar, bool show) {
  uint32_t bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  if (((style_ & bit) != 0) == show) return;
  if (show)
    style_ |= bit;
  else
    style_ &= ~bit;
  UpdateNonClient();
  nc_dirty_ = true;
  InvalidateArea(nullptr, true);
  Realign();
}

// Gathers requests into one bounding rectangle: 0..10 and 90..100 together become 0..100. Null
// means the whole client, and one request to erase holds for the combined area. Nothing is painted
// here, and without a window the request is dropped, since CreateWnd marks everything anyway.
void TWinControl::InvalidateArea(const TRect* rect, bool erase) {
  if (!handle_) return;
  TRect client = ClientRect();
  TRect r = rect ? IntersectRect(*rect, client) : client;
  if (r.IsEmpty()) return;
  update_rect_ = UnionRect(update_rect_, r);
  update_erase_ = update_erase_ || erase;
}

void TWinControl::Invalidate() {
  InvalidateArea(nullptr, !control_style_.Contains(csOpaque));
}

void TWinControl::Update() {
  if (handle_) PaintWindowTree(this);
}

// This control and its ancestors, the form included, must be visible and enabled. Outside a form
// the answer is false.
bool TWinControl::CanFocus() const {
  TCustomForm* form = vcl::GetParentForm(this);
  if (!form) return false;
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
    if (c == form) break;
  }
  return true;
}

bool TWinControl::Focused() const {
  return handle_ && GetFocus() == handle_;
}

void TWinControl::SetFocus() {
  if (TCustomForm* form = vcl::GetParentForm(this)) {
    form->FocusControl(this);
  } else if (parent_window_) {
    ::SetFocus(Handle());
  } else {
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  }
}

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  std::vector<TWinControl*> list;
  for (TWinControl* w : parent_->windowed_) list.push_back(w);
  auto it = std::find(list.begin(), list.end(), this);
  return static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  // Tab order and z-order share the parent's list of windowed children here.
  if (!parent_) return;
  auto& list = parent_->windowed_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  value = std::clamp(value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + value, this);
}

// Lists a container before its contents, so tabbing forward enters a panel's children right after
// the panel itself.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* w : windowed_) {
    list.push_back(w);
    w->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool go_forward, bool check_tab_stop,
                                          bool check_parent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[i] == current) start = i;
  // An unknown current control starts the search one step outside the list: forward from n - 1
  // wraps to entry 0, backward from 0 wraps to n - 1.
  if (start < 0) start = go_forward ? n - 1 : 0;
  int i = start;
  for (int step = 0; step < n; ++step) {
    i = go_forward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[i];
    // The search ends on coming back round to the current control. On the very first step it may
    // still be chosen, which happens when it is the sole entry.
    if (c == current && step > 0) break;
    if ((!check_tab_stop || c->TabStop()) && (!check_parent || c->Parent() == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool go_forward, bool check_tab_stop) {
  // With tab stops the search covers nested controls too; without them it stays among this
  // control's direct children.
  if (TWinControl* next = FindNextControl(current, go_forward, check_tab_stop, !check_tab_stop)) next->SetFocus();
}

void TWinControl::EnableAlign() {
  // Nested calls are counted, and the one that brings the level back to 0 lays the children out. A
  // surplus call is ignored.
  if (align_level_ > 0 && --align_level_ == 0) Realign();
}

void TWinControl::Realign() {
  // The aligning_ test stops recursion, since placing a child calls its SetBounds, which asks the
  // parent to realign again.
  if (align_level_ > 0 || aligning_ || ComponentState().Contains(csDestroying)) return;
  TRect r = ClientRect();
  AdjustClientRect(r);
  AlignControls(nullptr, r);
}

void TWinControl::AdjustClientRect(TRect&) {}

void TWinControl::AlignControls(TControl*, TRect& rect) {
  aligning_ = true;
  auto place = [&](TAlign kind) {
    std::vector<TControl*> list;
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->Align() == kind && c->Visible()) list.push_back(c);
    }
    // Among controls of one alignment, the one nearer the edge goes first.
    std::stable_sort(list.begin(), list.end(), [kind](TControl* a, TControl* b) {
      switch (kind) {
        case alTop: return a->Top() < b->Top();
        case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
        case alLeft: return a->Left() < b->Left();
        case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
        default: return false;
      }
    });
    // Each placed control cuts its strip off rect for those that follow: in 200 by 100, a top
    // control 20 high leaves 80 in height for a left one. The child's size is read again after
    // SetBounds, because its own limits may have changed what was asked.
    for (TControl* c : list) {
      int w = std::max(rect.Width(), 0), h = std::max(rect.Height(), 0);
      switch (kind) {
        case alTop:
          c->SetBounds(rect.left, rect.top, w, c->Height());
          rect.top += c->Height();
          break;
        case alBottom:
          c->SetBounds(rect.left, rect.bottom - c->Height(), w, c->Height());
          rect.bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(rect.left, rect.top, c->Width(), h);
          rect.left += c->Width();
          break;
        case alRight:
          c->SetBounds(rect.right - c->Width(), rect.top, c->Width(), h);
          rect.right -= c->Width();
          break;
        case alClient: c->SetBounds(rect.left, rect.top, w, h); break;
        default: break;
      }
    }
  };
  // The order decides who owns the corners: top and bottom span the full width, left and right
  // share the height between them. Client controls take the rest without reducing it, so several
  // of them overlap.
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) place(kind);
  // Anchored controls follow the change of this control's size since their bounds were set.
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Align() != alNone || c->anchor_parent_width_ < 0) continue;
    // When the parent has grown by 30, a control anchored left and right becomes 30 wider, one
    // anchored right alone moves by 30, and one anchored to neither side moves by 15. Height works
    // the same way.
    int dx = width_ - c->anchor_parent_width_, dy = height_ - c->anchor_parent_height_;
    if (dx == 0 && dy == 0) continue;
    TAnchors a = c->Anchors();
    int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft))
        w += dx;
      else
        l += dx;
    } else if (!a.Contains(akLeft)) {
      l += dx / 2;
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop))
        h += dy;
      else
        t += dy;
    } else if (!a.Contains(akTop)) {
      t += dy / 2;
    }
    TControlRef ref(c);
    c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
    if (!ref.Get()) continue;
    // The new parent size becomes the base, so the next pass does not apply the same difference
    // again.
    c->anchor_parent_width_ = width_;
    c->anchor_parent_height_ = height_;
  }
  aligning_ = false;
}

void TWinControl::AlignControl(TControl*) {
  Realign();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}
void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

bool TWinControl::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheel_delta, mouse_pos, handled);
  return handled;
}

// True means the key is used up and the default handling is skipped; this is also the answer when
// a handler freed the control. A form with KeyPreview gets the key first. A handler swallows the
// key by setting it to 0, and another value replaces WParam for the default handling.
bool TWinControl::DoKeyDown(TMessage& m) {
  TControlRef self(this);
  TCustomForm* form = vcl::GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  if (!self.Get()) return true;
  if (!control_style_.Contains(csNoStdEvents)) {
    uint16_t key = static_cast<uint16_t>(m.WParam);
    KeyDown(key, KeyDataToShiftState(m.LParam));
    if (!self.Get()) return true;
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TControlRef self(this);
  TCustomForm* form = vcl::GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  if (!self.Get()) return true;
  if (!control_style_.Contains(csNoStdEvents)) {
    uint16_t key = static_cast<uint16_t>(m.WParam);
    KeyUp(key, KeyDataToShiftState(m.LParam));
    if (!self.Get()) return true;
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TControlRef self(this);
  TCustomForm* form = vcl::GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  if (!self.Get()) return true;
  if (!control_style_.Contains(csNoStdEvents)) {
    char key = static_cast<char>(m.WParam);
    KeyPress(key);
    if (!self.Get()) return true;
    // The detour through unsigned char prevents sign extension where char is signed: character 233
    // stays 233 instead of becoming a huge WParam.
    m.WParam = static_cast<unsigned char>(key);
    if (key == 0) return true;
  }
  return false;
}

// While this window holds the capture, a captured child gets the mouse wherever the pointer is,
// and without such a child the window keeps the message. Otherwise the enabled child under the
// pointer gets it. Coordinates are made relative to the child: 50,30 over a child at 40,20 arrives
// as 10,10.
bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* control = nullptr;
  if (GetCapture() == handle_ && handle_) {
    TControl* cap = capture_control.Get();
    if (cap && cap != this && cap->Parent() == this) control = cap;
  } else {
    control = ControlAtPos(MsgPoint(m.LParam), false);
  }
  if (!control) return false;
  TPoint p = MsgPoint(m.LParam);
  m.Result = control->Perform(m.Msg, m.WParam, MakeLParam(p.x - control->Left(), p.y - control->Top()));
  return true;
}

void TWinControl::WndProc(TMessage& m) {
  // The wheel message is left out because its position is in screen coordinates, unlike the other
  // mouse messages.
  if (IsMouseMsg(m.Msg) && m.Msg != WM_MOUSEWHEEL) {
    TControlRef self(this);
    if (IsControlMouseMsg(m)) {
      // The child may have freed this window (or itself) in its handler.
      if (self.Get() && m.Result == 0 && handle_) DefaultHandler(&m);
      return;
    }
  }
  TControl::WndProc(m);
}

void TWinControl::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!DoKeyDown(m)) DefaultHandler(message);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!DoKeyUp(m)) DefaultHandler(message);
      return;
    case WM_CHAR:
      if (!DoKeyPress(m)) DefaultHandler(message);
      return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: CNKeyDown(m); return;
    case WM_PAINT: PaintHandler(m); return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CM_FOCUSCHANGED: Broadcast(m); return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case WM_SETFOCUS: WMSetFocus(m); return;
    case WM_KILLFOCUS: WMKillFocus(m); return;
    case WM_SETCURSOR: WMSetCursor(m); return;
    case WM_CONTEXTMENU: WMContextMenuWin(m); return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A scroll-bar control's notification is reflected to the bar itself.
      if (m.LParam != 0) {
        if (TWinControl* bar = FindControl(reinterpret_cast<HWND>(m.LParam))) {
          m.Result = bar->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
          return;
        }
      }
      DefaultHandler(message);
      return;
    case WM_SIZE: {
      TControlRef self(this);
      // The children are laid out before Resize, so an OnResize handler finds them in their new
      // places.
      Realign();
      if (self.Get()) Resize();
      return;
    }
    case WM_MOUSEWHEEL: {
      TPoint p = MsgPoint(m.LParam);
      if (DoMouseWheel(KeysToShiftState(LoWord(m.WParam)), static_cast<int16_t>(HiWord(m.WParam)), p)) {
        m.Result = 1;
        return;
      }
      DefaultHandler(message);
      return;
    }
    case CM_VISIBLECHANGED: {
      if (visible_) {
        // A control that becomes visible gets its window now if its ancestors are showing; one
        // that is hidden gives up the focus through its form.
        if (Showing()) HandleNeeded();
      } else if (TCustomForm* form = vcl::GetParentForm(this)) {
        if (form != this) form->DefocusControl(this, false);
      }
      InvalidateControl(true, false);
      TControl::Dispatch(message);
      return;
    }
    case CM_ENABLEDCHANGED:
      if (!enabled_)
        if (TCustomForm* form = vcl::GetParentForm(this))
          if (form != this) form->DefocusControl(this, false);
      TControl::Dispatch(message);
      return;
    case CM_FONTCHANGED:
    case CM_COLORCHANGED: {
      if (m.Msg == CM_COLORCHANGED && brush_) brush_->SetColor(color_);
      TMessage pm;
      pm.Msg = m.Msg == CM_COLORCHANGED ? CM_PARENTCOLORCHANGED : CM_PARENTFONTCHANGED;
      // The message goes to all children, and each acts on it only if its own ParentColor or
      // ParentFont is on.
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->WindowProc(pm);
      TControl::Dispatch(message);
      return;
    }
    default: TControl::Dispatch(message);
  }
}

// The default window procedure.
void TWinControl::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_NCCALCSIZE: WMNCCalcSize(m); return;
    case WM_NCHITTEST: {
      TPoint p = ScreenToClient(MsgPoint(m.LParam));
      TRect c = ClientRect();
      if (c.Contains(p))
        m.Result = HTCLIENT;
      else if ((style_ & WS_VSCROLL) && p.x >= c.right && p.y >= c.top && p.y < c.bottom)
        m.Result = HTVSCROLL;
      else if ((style_ & WS_HSCROLL) && p.y >= c.bottom && p.x >= c.left && p.x < c.right)
        m.Result = HTHSCROLL;
      else
        m.Result = HTBORDER;
      return;
    }
    case WM_SETCURSOR: {
      // Parent first; then the class cursor over the client.
      if (parent_ && parent_->handle_ && SendMessage(parent_->handle_, WM_SETCURSOR, m.WParam, m.LParam)) {
        m.Result = 1;
        return;
      }
      if (LoWord(m.LParam) == HTCLIENT) ::SetCursor(ScreenCursor(crDefault));
      return;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      // WM_SIZE reports the client size rather than the window's, and a plain move sends none.
      if (wp && !(wp->flags & SWP_NOSIZE)) {
        TRect c = ClientRect();
        Perform(WM_SIZE, 0, MakeLParam(c.Width(), c.Height()));
      }
      return;
    }
    case WM_RBUTTONUP: {
      if (!handle_) return;
      // Mouse messages carry client coordinates while WM_CONTEXTMENU expects screen ones.
      TPoint s = ClientToScreen(MsgPoint(m.LParam));
      Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle_), PointToLParam(s));
      return;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // An unhandled menu request or wheel turn climbs to the parent window, whose answer becomes
      // this one's.
      if (parent_ && parent_->handle_) m.Result = SendMessage(parent_->handle_, m.Msg, m.WParam, m.LParam);
      return;
    case WM_SETTEXT:
      // Written directly and not through SetText, so no CM_TEXTCHANGED is sent from here.
      text_ = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
      m.Result = 1;
      return;
    case WM_GETDLGCODE: m.Result = 0; return;
    case WM_CLOSE: return;
    case WM_ERASEBKGND:
      if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
        TRect r = ClientRect();
        ::FillRect(dc, &r, Brush()->Handle());
        m.Result = 1;
      }
      return;
    case WM_NCPAINT:
      if (HDC dc = reinterpret_cast<HDC>(m.WParam)) DefaultNCPaint(dc);
      return;
    default: return;
  }
}

// With a pointer position, the child under it is asked first and this window acts when the child
// leaves Result at 0. A request without a position goes straight to this window.
void TWinControl::WMContextMenuWin(TMessage& m) {
  if (m.Result != 0) return;
  TPoint pt = MsgPoint(m.LParam);
  if (!(pt.x == -1 && pt.y == -1)) {
    TControl* control = ControlAtPos(ScreenToClient(pt), false);
    if (control) m.Result = control->Perform(WM_CONTEXTMENU, 0, m.LParam);
  }
  if (m.Result == 0) WMContextMenu(m);
}

void TWinControl::WMSetCursor(TMessage& m) {
  if (reinterpret_cast<HWND>(m.WParam) == handle_ && LoWord(m.LParam) == HTCLIENT) {
    // A cursor set for the whole screen wins, then that of the child under the pointer, then this
    // window's own. If they are all crDefault, the default handler asks the parent.
    TCursor cursor = Screen->Cursor();
    if (cursor == crDefault) {
      TPoint p{};
      GetCursorPos(&p);
      TControl* control = ControlAtPos(ScreenToClient(p), false);
      if (control && control->Cursor() != crDefault)
        cursor = control->Cursor();
      else
        cursor = cursor_;
    }
    if (cursor != crDefault) {
      ::SetCursor(ScreenCursor(cursor));
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(&m);
}

void TWinControl::CNKeyDown(TMessage& m) {
  // Result starts at 1 so that the early returns below report the key as used; falling through to
  // the end resets it to 0.
  m.Result = 1;
  if (!ComponentState().Contains(csDesigning)) {
    // Menu and action shortcuts of the form come before anything else.
    if (TCustomForm* form = vcl::GetParentForm(this)) {
      TControlRef self(this);
      if (form->IsShortCut(static_cast<uint16_t>(m.WParam))) return;
      if (!self.Get()) return;
    }
    if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<LPARAM>(this)) != 0) return;
    int mask = 0;
    switch (m.WParam) {
      case VK_TAB: mask = DLGC_WANTTAB; break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN: mask = DLGC_WANTARROWS; break;
      case VK_RETURN:
      case VK_EXECUTE:
      case VK_ESCAPE:
      case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
      default: break;
    }
    // A navigation key goes to the form as CM_DIALOGKEY unless the control claims it, either by
    // answering CM_WANTSPECIALKEY or by the matching bit of WM_GETDLGCODE. Tab, for instance, is
    // claimed with DLGC_WANTTAB; the default handler claims nothing.
    if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam, 0) == 0 && (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0) {
      if (TCustomForm* form = vcl::GetParentForm(this))
        if (form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) return;
    }
  }
  m.Result = 0;
}

void TWinControl::CMDialogKey(TMessage& m) {
  // Child windows pass the key on to their own children in the same way, until one returns a
  // nonzero Result.
  Broadcast(m);
}

void TWinControl::WMSetFocus(TMessage& m) {
  if (TCustomForm* form = vcl::GetParentForm(this)) {
    TControlRef self(this);
    // The form may refuse the focus, and its handlers may free this control; in both cases the
    // default handling is skipped.
    if (!form->SetFocusedControl(this)) return;
    if (!self.Get()) return;
  }
  DefaultHandler(&m);
}

void TWinControl::WMKillFocus(TMessage& m) {
  DefaultHandler(&m);
}

}  // namespace vcl
