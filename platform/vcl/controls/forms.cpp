/*
 * Implements forms, the scrolling container that scroll boxes and frames build on, and a form's
 * menu bar. Visibility changes drive a form's life: showing it places it, makes its window handles
 * and activates it, hiding it passes the focus to another form, and a modal run wraps both around
 * a message loop. A form tracks the control it wants focused apart from the one last told it has
 * the focus, so enter and exit messages can be worked out between them. Handlers may free the form
 * or control being worked on, so references that turn null guard the steps after many such calls.
 * Scrolling moves the children themselves, with ranges, bars and layout feeding each other under
 * reentry flags.
 */
#include "vcl/controls/forms.h"

#include "vcl/controls/actnlist.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/paint_util.h"

#include <algorithm>
#include <utility>

#include "vcl/classes/application.h"

namespace vcl {
namespace {

// Every visible window of the tree gets its handle, also under a parent whose handle was made before the child
// joined it (asking a control for its client area makes its handle).
void HandlesNeeded(TWinControl* parent) {
  for (TWinControl* w : parent->WinControls())
    if (w->Visible()) {
      // The parent's handle comes first, then those below it. A hidden control is skipped together
      // with its whole subtree, even where controls inside it are marked visible.
      w->HandleNeeded();
      HandlesNeeded(w);
    }
}

// The handler lives in a function-local static, so it is constructed on first use, whatever the
// order in which other static objects are initialized. It starts empty, and ShowModal then falls
// back to its own loop.
TModalHandler& modal_handler() {
  static TModalHandler handler;
  return handler;
}
}  // namespace

// Hands back the handler that was installed before, so a caller can put it back when done. An
// empty handler switches the hook off.
TModalHandler SetModalHandler(TModalHandler handler) {
  return std::exchange(modal_handler(), std::move(handler));
}

// Null when there is no main form, and also when the application's main form is not a TCustomForm.
TCustomForm* MainForm() {
  return dynamic_cast<TCustomForm*>(Application->MainForm());
}
void SetMainForm(TCustomForm* form) {
  Application->SetMainForm(form);
}

// Fields are set directly, not through setters, as no window exists yet. A form starts hidden, and
// the first one constructed while no main form is set takes that role.
TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  visible_ = false;
  color_ = clBtnFace;
  control_style_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  left_ = 0;
  top_ = 0;
  width_ = 320;
  height_ = 240;
  if (!MainForm()) SetMainForm(this);
}

// OnDestroy fires here and not in the destructor, while the object is still whole and the handler
// can use the form and its controls.
void TCustomForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  if (OnDestroy) OnDestroy(this);
}

TCustomForm::~TCustomForm() {
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  RemoveTopLevel(this);
}

// Turns the base class's child window into a popup. WS_VISIBLE is cleared because showing goes
// through ShowingChanged. With desktop_framed_ set, the form is built as if borderless, but the
// tool window bit still follows border_style_.
void TCustomForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style &= ~(WS_CHILD | WS_VISIBLE);
  params.Style |= WS_POPUP | WS_CLIPCHILDREN;
  switch (desktop_framed_ ? bsNone : border_style_) {
    case bsNone: break;
    case bsSingle:
    case bsToolWindow:
    case bsDialog: params.Style |= WS_CAPTION; break;
    case bsSizeable:
    case bsSizeToolWin: params.Style |= WS_CAPTION | WS_THICKFRAME; break;
  }
  if (border_style_ == bsToolWindow || border_style_ == bsSizeToolWin) params.ExStyle |= WS_EX_TOOLWINDOW;
  params.ExStyle |= WS_EX_CONTROLPARENT;
  if (!parent_) params.WndParent = parent_window_;
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (border_style_ == value) return;
  border_style_ = value;
  RecreateWnd();
}

// CreateParams is run again only to learn which frame bits apply now; the other bits of style_ are
// kept. Without a handle nothing more is needed, since CreateParams will read the flag when the
// window is made.
void TCustomForm::SetDesktopFramed(bool value) {
  if (desktop_framed_ == value) return;
  desktop_framed_ = value;
  if (!HandleAllocated()) return;
  // The window stays (its focus, its controls' windows); only its frame bits change.
  TCreateParams params;
  CreateParams(params);
  const uint32_t frame_bits = WS_CAPTION | WS_THICKFRAME;
  style_ = (style_ & ~frame_bits) | (params.Style & frame_bits);
  NonClientChanged();
}

// Adds the owned components that have no parent, such as non-visual ones, to the child controls
// the base class reports. Those with a parent are left out here so that they are not reported as
// loose components too.
void TCustomForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TWinControl::GetChildren(proc, root);
  for (int i = 0; i < ComponentCount(); ++i)
    if (!Components(i)->HasParent()) proc(Components(i));
}

void TCustomForm::Published(TPropList& p) {
  p.Add<TCustomForm>("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
  p.Add<TCustomForm>("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
  p.Add<TCustomForm>("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
}

TWinControl* TCustomForm::ActiveControl() const {
  return active_control_.As<TWinControl>();
}

// Records the control and moves the real focus only if the form is showing and active. Otherwise
// the choice waits until Activate or WM_SETFOCUS uses it. Null clears the choice and puts the
// focus on the form's own window.
void TCustomForm::SetActiveControl(TWinControl* control) {
  if (ActiveControl() == control) {
    // The recorded control may have lost the real focus without the record changing, so choosing
    // it again still restores the focus.
    if (control && Showing() && Active() && !control->Focused()) ::SetFocus(control->Handle());
    return;
  }
  if (control && (!control->CanFocus() || !ContainsControl(control)))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  active_control_ = control;
  if (Showing() && Active()) ::SetFocus(control ? control->Handle() : Handle());
}

void TCustomForm::FocusControl(TWinControl* control) {
  SetActiveControl(control);
}

// The active form is the first showing form in the top-level list, which BringTopLevelToFront
// reorders. It says nothing about which window holds the keyboard focus.
bool TCustomForm::Active() const {
  const auto& tops = TopLevelWindows();
  // Popups (drop-down lists) sit above the form without taking its activation.
  for (TWinControl* t : tops)
    if (t->Showing() && dynamic_cast<TCustomForm*>(t)) return t == this;
  return false;
}

// Brings the form's records in line with a new focus and tells the controls on the way. With the
// focus in an edit on panel A and a button on panel B as target, the edit and then A get CM_EXIT,
// and B and then the button get CM_ENTER. False means the change was cut short or there was no
// target.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (ComponentState().Contains(csDestroying)) return false;
  // Focus on the form's own window leaves the active control as it was, so it can get the focus
  // back later.
  if (control != this) active_control_ = control;
  TControl* focused = focused_control_.Get();
  if (focused == control) return true;
  TControlRef target(control);
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  // CM_EXIT up from the control that had the focus to the common ancestor, CM_ENTER down to the new one. Any
  // handler may move the focus again or free controls: stop when the target is gone or no longer focused.
  while (focused && !static_cast<TWinControl*>(focused)->ContainsControl(control)) {
    // The parent is saved before CM_EXIT because the handler may free the control being left.
    TControlRef next(focused->Parent());
    focused->Perform(CM_EXIT, 0, 0);
    if (!target.Get()) return false;
    focused = next.Get();
    focused_control_ = focused;
  }
  // Walks outward from the target, so with nested scrolling controls the inner one brings the
  // target into its own view before the outer ones adjust.
  for (TControl* p = control ? control->Parent() : nullptr; p; p = p->Parent())
    if (auto* s = dynamic_cast<TScrollingWinControl*>(p)) s->AutoScrollInView(control);
  if (!target.Get()) return false;
  // Each round climbs again from the target to the ancestor just below the last control entered,
  // so a parent changed by a handler is taken into account. With no previous focus the climb ends
  // at the topmost parent, which is entered first.
  while (focused != target.Get()) {
    TControl* c = target.Get();
    if (!c) return false;
    while (c->Parent() != focused && c->Parent()) c = c->Parent();
    // Recorded before CM_ENTER is sent, so a handler that moves the focus again starts from a
    // control that has already been entered.
    focused_control_ = c;
    focused = c;
    TControlRef keep(c);
    c->Perform(CM_ENTER, 0, 0);
    if (!keep.Get()) return false;
  }
  return target.Get() != nullptr;
}

// Takes the focus away from a control that is leaving the form or can no longer hold it. When it
// stays in the tree, its parent is tried first; otherwise the form's own window takes the focus,
// but only if the real focus was in or below the control.
void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  TWinControl* active = ActiveControl();
  // Moves the record out of the departing subtree, so the next focus change starts its exit
  // messages from a control that stays.
  if (removing && control->ContainsControl(focused_control_.Get())) focused_control_ = control->Parent();
  if (active && control->ContainsControl(active)) {
    TWinControl* parent = control->Parent();
    // Cleared before the focus moves: WM_SETFOCUS on the form forwards to the active control and
    // could send the focus straight back.
    active_control_ = TControlRef();
    if (!removing && parent && parent != this && parent->CanFocus()) {
      SetActiveControl(parent);
    } else if (Showing() && HandleAllocated() && control->HandleAllocated() &&
               (GetFocus() == control->Handle() || control->ContainsControl(FindControl(GetFocus())))) {
      ::SetFocus(Handle());
    }
  }
}

void TCustomForm::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_NCCALCSIZE:
      TWinControl::Dispatch(message);
      // The base class works out the client area first, then the menu bar is cut from its top. The
      // clamp to the bottom keeps a very low window from getting a negative client height.
      if (MenuShown())
        if (auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)) {
          TRect& r = p->rgrc[0];
          r.top = std::min(r.top + GetSystemMetrics(SM_CYMENU), r.bottom);
        }
      return;
    case WM_NCPAINT:
      TWinControl::Dispatch(message);
      if (HDC dc = reinterpret_cast<HDC>(m.WParam); dc && MenuShown()) PaintMenuBar(dc);
      return;
    case WM_NCHITTEST: {
      TWinControl::Dispatch(message);
      TPoint p = MsgPoint(m.LParam);
      // Subtracting the form's corner turns the screen point into window coordinates, the system
      // MenuBarRect uses. The test runs after the base class so that it overrides its answer.
      if (MenuShown() && MenuBarRect().Contains(Point(p.x - left_, p.y - top_))) m.Result = HTMENU;
      return;
    }
    case WM_NCLBUTTONDOWN:
      if (m.WParam == HTMENU && menu_) {
        TPoint p = MsgPoint(m.LParam);
        TPoint w = Point(p.x - left_, p.y - top_);
        for (int i = 0; i < menu_->Items()->Count(); ++i) {
          TMenuItem* top = menu_->Items()->Items(i);
          if (MenuItemRect(top).Contains(w)) {
            menu_->Open(top);
            return;
          }
        }
      }
      return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CM_VISIBLECHANGED: ShowingChanged(visible_); return;
    // The form may be gone after Free, so nothing here may touch a member afterwards.
    case CM_RELEASE: Free(); return;
    case WM_CLOSE: Close(); return;
    case WM_SETFOCUS:
      // The form's own window got the focus: pass it to the active control.
      if (TWinControl* a = ActiveControl(); a && a != this && a->CanFocus()) {
        ::SetFocus(a->Handle());
        return;
      }
      SetFocusedControl(this);
      return;
    default: TWinControl::Dispatch(message);
  }
}

// Handles navigation keys while Alt is up; GetKeyState is negative for a key held down. Tab moves
// forward, or backward with Shift, while Ctrl+Tab goes to the base class. Arrows move among the
// children of the active control's parent, Right and Down forward, Left and Up backward.
void TCustomForm::CMDialogKey(TMessage& m) {
  if (GetKeyState(VK_MENU) >= 0) {
    switch (m.WParam) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(ActiveControl(), GetKeyState(VK_SHIFT) >= 0, true);
          m.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (TWinControl* a = ActiveControl(); a && a->Parent()) {
          a->Parent()->SelectNext(a, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
          m.Result = 1;
        }
        return;
      default: break;
    }
  }
  TWinControl::CMDialogKey(m);
}

// Centers the form on the screen or over another form. A 320 by 240 form over one spanning 100,100
// to 900,700 lands at 100 + (800 - 320) / 2 = 340 and 100 + (600 - 240) / 2 = 280. If that other
// form is missing, hidden or this one, the screen is used; the remaining positions leave the
// bounds alone.
void TCustomForm::PlaceOnScreen() {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  TRect area = Rect(0, 0, sw, sh);
  switch (position_) {
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* around = position_ == poMainFormCenter ? MainForm() : dynamic_cast<TCustomForm*>(Owner());
      if (around && around != this && around->Showing()) area = around->BoundsRect();
      [[fallthrough]];
    }
    case poScreenCenter:
    case poDesktopCenter:
      SetBounds(area.left + (area.Width() - width_) / 2, area.top + (area.Height() - height_) / 2, width_, height_);
      break;
    default: break;
  }
}

void TCustomForm::ShowingChanged(bool showing) {
  TControlRef self(this);
  if (showing) {
    // Placement happens on the first show only, so a form hidden and shown again stays where it
    // was moved to.
    if (!placed_) {
      placed_ = true;
      PlaceOnScreen();
    }
    // Noted before this form comes to the front and takes the focus, as afterwards the form it was
    // opened over could not be told. WindowRole uses it to pick an owner.
    TCustomForm* focused = vcl::GetParentForm(FindControl(GetFocus()));
    shown_over_ = focused != this ? focused : nullptr;
    BringTopLevelToFront(this);
    HandleNeeded();
    HandlesNeeded(this);
    InvalidateArea(nullptr, true);
    DoShow();
    // OnShow may free the form or hide it again, and activating it then would be wrong.
    if (!self.Get() || !visible_) return;
    Activate();
  } else {
    DoHide();
    if (!self.Get()) return;
    // Asked before the form leaves the top-level list. Only a form that held the focus passes it
    // on, so hiding one in the background does not disturb the active form.
    bool had_focus = HandleAllocated() && ContainsControl(FindControl(GetFocus()));
    RemoveTopLevel(this);
    if (had_focus) {
      ::SetFocus(nullptr);
      for (TWinControl* t : TopLevelWindows())
        if (auto* f = dynamic_cast<TCustomForm*>(t); f && f->Showing()) {
          f->Activate();
          break;
        }
    }
  }
}

// Modal forms and those with bsDialog count as dialogs. The owner is the form this one was shown
// over, or else the main form; hidden forms and the form itself are never chosen, so the owner can
// stay unset.
TWindowRole TCustomForm::WindowRole() const {
  TWindowRole role;
  role.modal = form_state_.Contains(fsModal);
  if (!role.modal && border_style_ != bsDialog) return role;
  role.kind = TWindowKind::dialog;
  auto* over = dynamic_cast<TCustomForm*>(shown_over_.Get());
  TCustomForm* main = MainForm();
  if (over && over != this && over->Showing())
    role.owner = over;
  else if (main && main != this && main->Showing())
    role.owner = main;
  return role;
}

// Falls back to the first control the tab order offers when the recorded one is missing or cannot
// take the focus, and to the form's own window when there is none. OnActivate runs last, with the
// focus already requested.
void TCustomForm::Activate() {
  TWinControl* a = ActiveControl();
  if (!a || !a->CanFocus()) {
    a = FindNextControl(nullptr, true, true, false);
    active_control_ = a;
  }
  ::SetFocus(a ? a->Handle() : Handle());
  if (OnActivate) OnActivate(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

// A modal form only gets a result here. That ends the loop in ShowModal, which then asks
// CloseQuery and OnClose through CloseModal, so the questions are not asked twice.
void TCustomForm::Close() {
  if (form_state_.Contains(fsModal)) {
    modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  TControlRef self(this);
  DoClose(action);
  // OnClose may have freed the form; its chosen action is then dropped.
  if (!self.Get()) return;
  switch (action) {
    case caHide: Hide(); break;
    case caFree: Release(); break;
    default: break;
  }
}

// Frees the form later, through a posted call, so that handlers of the form still on the call
// stack can finish. The captured reference turns null if the form is freed sooner, and the call
// then does nothing.
void TCustomForm::Release() {
  TControlRef self(this);
  PostCall([self]() {
    if (TControl* c = self.Get()) c->Perform(CM_RELEASE, 0, 0);
  });
}

// Reports through modal_result_: mrNone afterwards means the close was refused by CloseQuery or by
// an action of caNone. With caFree the release is only posted, so ShowModal can still read the
// result and hide the form.
void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone)
    modal_result_ = mrNone;
  else if (action == caFree)
    Release();
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || form_state_.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  ReleaseCapture();
  // Set before Show, so that WindowRole and Close already treat the form as modal while it is
  // being shown.
  form_state_ << fsModal;
  std::vector<TControlRef> disabled;
  // Only windows that are enabled now are remembered, so one that was disabled before the modal
  // run stays disabled after it.
  for (TWinControl* t : TopLevelWindows())
    if (t != this && t->Enabled()) disabled.emplace_back(t);
  for (auto& ref : disabled) ref.Get()->SetEnabled(false);
  TControlRef self(this);
  modal_result_ = mrNone;
  auto restore = [&]() {
    for (auto& ref : disabled)
      if (TControl* c = ref.Get()) c->SetEnabled(true);
  };
  try {
    Show();
    if (self.Get() && modal_handler()) {
      modal_handler()(this);
    } else if (self.Get() && DesktopBackendActive()) {
      // A person answers: run the application's loop until the form has a result, is hidden or freed, or the
      // application ends.
      while (self.Get() && modal_result_ == mrNone && visible_ && !Application->Terminated() && DesktopBackendActive())
        Application->HandleMessage();
    }
    if (self.Get()) {
      // A headless loop cannot wait for a person: a form left without a result is cancelled.
      if (modal_result_ == mrNone) modal_result_ = mrCancel;
      CloseModal();
      if (modal_result_ == mrNone) modal_result_ = mrCancel;
    }
  } catch (...) {
    restore();
    if (self.Get()) {
      form_state_ >> fsModal;
      Hide();
    }
    throw;
  }
  // The other windows are enabled before this one is hidden, because hiding it activates the next
  // form and a disabled window cannot take the focus.
  restore();
  if (!self.Get()) return mrCancel;
  // Read before Hide, whose OnHide handler could change the result or free the form.
  TModalResult result = modal_result_;
  form_state_ >> fsModal;
  Hide();
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Scrolling controls.

void TControlScrollBar::SetVisible(bool value) {
  visible_ = value;
  if (control_) control_->UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int value) {
  if (control_) control_->ScrollTo(vertical_, value);
}

// A range set by hand is kept from now on: fixed_range_ stops UpdateScrollBars from deriving it
// from the children. Negative values become 0.
void TControlScrollBar::SetRange(int value) {
  range_ = std::max(value, 0);
  fixed_range_ = true;
  if (control_) control_->UpdateScrollBars();
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner) : TWinControl(owner) {
  horz_.control_ = this;
  vert_.control_ = this;
  vert_.vertical_ = true;
}

void TScrollingWinControl::SetAutoScroll(bool value) {
  auto_scroll_ = value;
  UpdateScrollBars();
}

// UpdateScrollBars does nothing without a handle, so settings made earlier reach the bars only
// here.
void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateScrollBars();
}

// With a 300 wide client, a range of 500 and a position of 30, the layout area runs from -30 to
// 470. A range smaller than the client does not shrink the area.
void TScrollingWinControl::AdjustClientRect(TRect& rect) {
  // Aligned children are laid out over the whole content, moved by the scroll offset, so they scroll with the rest.
  rect = Rect(-horz_.position_, -vert_.position_, -horz_.position_ + std::max(horz_.range_, rect.Width()),
              -vert_.position_ + std::max(vert_.range_, rect.Height()));
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
  const TRect client = ClientRect();
  TWinControl::AlignControls(control, rect);
  UpdateScrollBars();
  // The bars this layout called for changed the room it was made for: once more in the room they leave.
  if (ClientRect() != client && !realigning_) {
    realigning_ = true;
    Realign();
    realigning_ = false;
  }
}

// Derives the ranges, decides which bars show, writes their scroll data and pulls the position
// back into range. updating_ keeps the size and layout changes caused on the way from starting it
// again.
void TScrollingWinControl::UpdateScrollBars() {
  if (updating_ || !HandleAllocated()) return;
  updating_ = true;
  // The content's extent in content coordinates: children's far edges plus the current offset. A child aligned to
  // the left (or top) edge, or placed and anchored to it alone, reaches as far as its far edge, an auto-sized grid
  // as wide as its columns; one aligned to the right (or bottom) adds its width (height) to the range, since the
  // aligned children share the content's width between them. A client-aligned child fills what is there.
  int right = 0, bottom = 0, right_margin = 0, bottom_margin = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    const TAlign align = c->Align();
    const TAnchors anchors = c->Anchors();
    const bool placed = align == alNone;
    if (align == alLeft || (placed && anchors.Contains(akLeft) && !anchors.Contains(akRight)))
      right = std::max(right, c->Left() + c->Width() + horz_.position_);
    else if (align == alRight)
      right_margin += c->Width();
    if (align == alTop || (placed && anchors.Contains(akTop) && !anchors.Contains(akBottom)))
      bottom = std::max(bottom, c->Top() + c->Height() + vert_.position_);
    else if (align == alBottom)
      bottom_margin += c->Height();
  }
  if (auto_scroll_) {
    // A child at 180, 150 wide, under an offset of 20 reaches to 350; a right-aligned child 40
    // wide makes the range 390. Adding the offset keeps the range the same however far the content
    // is scrolled.
    if (!horz_.fixed_range_) horz_.range_ = right + right_margin;
    if (!vert_.fixed_range_) vert_.range_ = bottom + bottom_margin;
  }
  // Each bar shows when its range does not fit; one bar can make the other needed.
  const TRect before = ClientRect();
  // Take a 200 by 100 client, content of 190 by 120 and bars 16 thick. The first pass shows only
  // the vertical bar; that leaves 184 of width, so the second pass shows the horizontal one too.
  for (int pass = 0; pass < 2; ++pass) {
    TRect c = ClientRect();
    bool h = horz_.visible_ && horz_.range_ > c.Width();
    bool v = vert_.visible_ && vert_.range_ > c.Height();
    horz_.shown_ = h;
    vert_.shown_ = v;
    ShowScrollBar(SB_HORZ, h);
    ShowScrollBar(SB_VERT, v);
  }
  TRect c = ClientRect();
  auto sync = [&](TControlScrollBar& bar, int bar_id, int page) {
    SCROLLINFO& si = ScrollInfo(bar_id);
    si.nMin = 0;
    // The maximum is inclusive, hence range - 1. With a range of 500 and a page of 300 the bar
    // stops at 499 - 300 + 1 = 200, the same limit ScrollTo uses.
    si.nMax = std::max(bar.range_ - 1, 0);
    si.nPage = static_cast<UINT>(std::max(page, 0));
    si.nPos = bar.position_;
  };
  sync(horz_, SB_HORZ, c.Width());
  sync(vert_, SB_VERT, c.Height());
  // Cleared before the realign below, whose own call to UpdateScrollBars has to run to see the new
  // layout; realigning_ keeps that from repeating.
  updating_ = false;
  // A bar that came or went changed the room the aligned children share.
  if (c != before && !realigning_) {
    realigning_ = true;
    Realign();
    realigning_ = false;
  }
  // A bar that went away or shrank leaves the content scrolled too far: pull it back.
  int max_h = horz_.shown_ ? std::max(horz_.range_ - c.Width(), 0) : 0;
  int max_v = vert_.shown_ ? std::max(vert_.range_ - c.Height(), 0) : 0;
  if (horz_.position_ > max_h) ScrollTo(false, max_h);
  if (vert_.position_ > max_v) ScrollTo(true, max_v);
  InvalidateNonClient();
}

// Clamps the position between 0 and the range less the visible size, so callers may pass values
// out of bounds. Going from 20 to 50 gives a delta of -30: content moves against the scroll
// direction.
void TScrollingWinControl::ScrollTo(bool vertical, int position) {
  TControlScrollBar& bar = vertical ? vert_ : horz_;
  TRect c = ClientRect();
  int limit = std::max(bar.range_ - (vertical ? c.Height() : c.Width()), 0);
  position = std::clamp(position, 0, limit);
  int delta = bar.position_ - position;
  if (delta == 0) return;
  // Stored before ScrollBy, which reads it for the bar's thumb and, through AdjustClientRect, for
  // laying out aligned children.
  bar.position_ = position;
  ScrollBy(vertical ? 0 : delta, vertical ? delta : 0);
}

void TScrollingWinControl::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  // Stops UpdateScrollBars while children are partly moved, when the extent it measured would mix
  // old and new places.
  updating_ = true;
  DisableAlign();
  bool aligned = false;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Align() != alNone) {
      aligned = aligned || c->Visible();
      continue;
    }
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  }
  align_level_--;  // re-enable without realigning: the moves above are the scroll itself
  // Aligned children follow the offset (AdjustClientRect) by being laid out again.
  if (aligned) Realign();
  updating_ = false;
  ScrollInfo(SB_HORZ).nPos = horz_.position_;
  ScrollInfo(SB_VERT).nPos = vert_.position_;
  InvalidateNonClient();
  Invalidate();
}

// Scrolls by the least amount that shows the control. One too large for the view keeps its near
// edge visible: at x 20, 150 wide in a 100 wide client, it overflows by 70 but moves only 20, so
// its left edge ends at 0.
void TScrollingWinControl::ScrollInView(TControl* control) {
  if (!control || !ContainsControl(control) || control == this) return;
  TPoint tl = ScreenToClient(control->ClientToScreen(Point(0, 0)));
  TRect c = ClientRect();
  int dx = 0, dy = 0;
  if (tl.x < 0)
    dx = tl.x;
  else if (tl.x + control->Width() > c.right)
    dx = std::min(tl.x + control->Width() - c.right, tl.x);
  if (tl.y < 0)
    dy = tl.y;
  else if (tl.y + control->Height() > c.bottom)
    dy = std::min(tl.y + control->Height() - c.bottom, tl.y);
  if (dx) ScrollTo(false, horz_.position_ + dx);
  if (dy) ScrollTo(true, vert_.position_ + dy);
}

void TScrollingWinControl::AutoScrollInView(TControl* control) {
  if (auto_scroll_) ScrollInView(control);
}

void TScrollingWinControl::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  // A zero LParam marks the window's own bars; messages from a separate scroll bar control carry
  // its handle and go to the base class.
  if ((m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL) && m.LParam == 0) {
    bool vertical = m.Msg == WM_VSCROLL;
    TControlScrollBar& bar = vertical ? vert_ : horz_;
    int page = vertical ? ClientHeight() : ClientWidth();
    int pos = bar.position_;
    switch (ScrollCode(m.WParam)) {
      case SB_LINEUP: pos -= bar.increment_; break;
      case SB_LINEDOWN: pos += bar.increment_; break;
      case SB_PAGEUP: pos -= page; break;
      case SB_PAGEDOWN: pos += page; break;
      case SB_THUMBTRACK:
      // The tracked position comes from the scroll data, as the message itself has only 16 bits
      // for it.
      case SB_THUMBPOSITION: pos = ScrollInfo(vertical ? SB_VERT : SB_HORZ).nTrackPos; break;
      case SB_TOP: pos = 0; break;
      // Deliberately past the end; ScrollTo clamps it to the last reachable position.
      case SB_BOTTOM: pos = bar.range_; break;
      default: return;
    }
    ScrollTo(vertical, pos);
    return;
  }
  if (m.Msg == WM_SIZE) {
    TWinControl::Dispatch(message);
    UpdateScrollBars();
    return;
  }
  TWinControl::Dispatch(message);
}

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  control_style_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csAcceptsControls};
  width_ = 185;
  height_ = 41;
  color_ = clBtnFace;
}

void TScrollBox::SetBorderStyle(TFormBorderStyle value) {
  if (border_style_ == value) return;
  border_style_ = value;
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (border_style_ == bsSingle) {
    if (ctl3d_)
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

}  // namespace vcl

namespace vcl {

TCustomFrame::TCustomFrame(TComponent* owner) : TScrollingWinControl(owner) {
  control_style_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  width_ = 320;
  height_ = 240;
  color_ = clBtnFace;
  parent_color_ = true;
}

void TForm::Published(TPropList& p) {
  p.Add<TForm>("OnActivate", &TForm::OnActivate, &TForm::OnActivate);
  p.Add<TForm>("OnClose", &TForm::OnClose, &TForm::OnClose);
  p.Add<TForm>("OnResize", &TForm::OnResize, &TForm::OnResize);
  p.Add<TForm>("OnShow", &TForm::OnShow, &TForm::OnShow);
}

void TFrame::Published(TPropList& p) {
  p.Add<TFrame>("OnResize", &TFrame::OnResize, &TFrame::OnResize);
}

// Loose components are reported only when the frame itself is the root. Inside another root only
// the child controls the base class finds are passed on.
void TCustomFrame::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TWinControl::GetChildren(proc, root);
  if (root == this)
    for (int i = 0; i < ComponentCount(); ++i)
      if (!Components(i)->HasParent()) proc(Components(i));
}

// ---------------------------------------------------------------------------------------------------------------
// The menu bar

void TCustomForm::SetMenu(TMainMenu* value) {
  if (menu_ == value) return;
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = value;
  if (value) value->FreeNotification(this);
  MenuChanged();
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == menu_) {
    menu_ = nullptr;
    MenuChanged();
  }
}

// A menu with no visible top item takes no room. Layout, painting and hit testing all ask this, so
// they agree on whether the bar exists.
bool TCustomForm::MenuShown() const {
  if (!menu_) return false;
  for (int i = 0; i < menu_->Items()->Count(); ++i)
    if (menu_->Items()->Items(i)->Visible()) return true;
  return false;
}

void TCustomForm::MenuChanged() {
  if (ComponentState().Contains(csDestroying) || !HandleAllocated()) return;
  NonClientChanged();
}

// Brings a live window in line with a changed frame or menu bar. If the margins differ, the client
// area has changed size though the window has not, so children are laid out again and WM_SIZE is
// sent by hand.
void TCustomForm::NonClientChanged() {
  TRect old = nc_;
  UpdateNonClient();
  InvalidateNonClient();
  if (old != nc_) {
    Realign();
    // The whole client area moved on the window: every control is drawn again at its new place.
    InvalidateTree(this);
    TRect c = ClientRect();
    Perform(WM_SIZE, 0, MakeLParam(c.Width(), c.Height()));
  }
  ReportDamage(this, Rect(0, 0, width_, height_));
}

TRect TCustomForm::MenuBarRect() const {
  int frame = 0, caption = 0;
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so both must be compared; a plain test
  // would take a simple border for a caption.
  if ((style_ & WS_CAPTION) == WS_CAPTION) {
    frame = (style_ & WS_THICKFRAME) ? 4 : 3;
    caption = GetSystemMetrics(SM_CYCAPTION);
  } else if (style_ & WS_BORDER) {
    frame = 1;
  }
  return Rect(frame, frame + caption, width_ - frame, frame + caption + GetSystemMetrics(SM_CYMENU));
}

// Finds an item by adding up the widths of the visible items before it. With the bar starting at 4
// and texts 30 and 40 wide, plus 12 of padding each, the items span 4 to 46 and 46 to 98. A hidden
// or unknown item gives an empty rectangle.
TRect TCustomForm::MenuItemRect(const TMenuItem* top) {
  if (!MenuShown()) return {};
  TRect bar = MenuBarRect();
  TControlCanvas c(this);
  c.Font()->Assign(Font());
  int x = bar.left;
  TRect found{};
  for (int i = 0; i < menu_->Items()->Count(); ++i) {
    TMenuItem* item = menu_->Items()->Items(i);
    if (!item->Visible()) continue;
    TRect calc = Rect(0, 0, 1000, 100);
    ::DrawText(c.Handle(), item->Caption().c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    int w = calc.Width() + 12;
    if (item == top) {
      found = Rect(x, bar.top, std::min(x + w, bar.right), bar.bottom);
      break;
    }
    x += w;
  }
  return found;
}

// Needs a menu, which the caller checks with MenuShown. The same font is used here as in
// MenuItemRect, so the text fits the measured places.
void TCustomForm::PaintMenuBar(HDC dc) {
  TCanvas c;
  c.SetHandle(dc);
  c.Font()->Assign(Font());
  TRect bar = MenuBarRect();
  c.Brush()->SetColor(clMenu);
  c.FillRect(bar);
  for (int i = 0; i < menu_->Items()->Count(); ++i) {
    TMenuItem* item = menu_->Items()->Items(i);
    if (!item->Visible()) continue;
    TRect r = MenuItemRect(item);
    // Items that start at or beyond the bar's right edge have no room left and are not drawn.
    if (r.IsEmpty()) continue;
    if (menu_->OpenedItem() == item) {
      TRect e = r;
      Frame3D(&c, e, clBtnShadow, clBtnHighlight);
    }
    TRect t = menu_->OpenedItem() == item ? OffsetRect(r, 1, 1) : r;
    c.Font()->SetColor(clMenuText);
    DrawCaptionText(&c, item->Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, item->Enabled());
  }
  // The device context belongs to the caller, so it is detached before the canvas is destroyed.
  c.SetHandle(nullptr);
}

// The menu is asked first, then each action list the form owns, until one accepts the key.
bool TCustomForm::IsShortCut(uint16_t key) {
  if (menu_ && menu_->IsShortCut(key)) return true;
  TShortCut sc = ShortCutFromKey(key);
  if (sc == key) return false;  // a key without modifiers is never an action's shortcut here
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)); list && list->IsShortCut(sc)) return true;
  return false;
}

}  // namespace vcl
