#include "vcl/controls/forms.h"

#include <algorithm>
#include <utility>

namespace vcl {
namespace {

TModalHandler& modal_handler() {
  static TModalHandler handler;
  return handler;
}
TControlRef main_form;

}  // namespace

TModalHandler SetModalHandler(TModalHandler handler) { return std::exchange(modal_handler(), std::move(handler)); }

TCustomForm* MainForm() { return main_form.As<TCustomForm>(); }
void SetMainForm(TCustomForm* form) { main_form = form; }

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

void TCustomForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  if (OnDestroy) OnDestroy(this);
}

TCustomForm::~TCustomForm() {
  if (MainForm() == this) main_form = TControlRef();
  RemoveTopLevel(this);
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style &= ~(WS_CHILD | WS_VISIBLE);
  params.Style |= WS_POPUP | WS_CLIPCHILDREN;
  switch (border_style_) {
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

TWinControl* TCustomForm::ActiveControl() const { return active_control_.As<TWinControl>(); }

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (ActiveControl() == control) {
    if (control && Showing() && Active() && !control->Focused()) ::SetFocus(control->Handle());
    return;
  }
  if (control && (!control->CanFocus() || !ContainsControl(control)))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  active_control_ = control;
  if (Showing() && Active()) ::SetFocus(control ? control->Handle() : Handle());
}

void TCustomForm::FocusControl(TWinControl* control) { SetActiveControl(control); }

bool TCustomForm::Active() const {
  const auto& tops = TopLevelWindows();
  for (TWinControl* t : tops)
    if (t->Showing()) return t == this;
  return false;
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (control != this) active_control_ = control;
  TControl* focused = focused_control_.Get();
  if (focused == control) return true;
  TControlRef target(control);
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  // CM_EXIT up from the control that had the focus to the common ancestor, CM_ENTER down to the new one. Any
  // handler may move the focus again or free controls: stop when the target is gone or no longer focused.
  while (focused && !static_cast<TWinControl*>(focused)->ContainsControl(control)) {
    TControlRef next(focused->Parent());
    focused->Perform(CM_EXIT, 0, 0);
    if (!target.Get()) return false;
    focused = next.Get();
    focused_control_ = focused;
  }
  while (focused != target.Get()) {
    TControl* c = target.Get();
    if (!c) return false;
    while (c->Parent() != focused && c->Parent()) c = c->Parent();
    focused_control_ = c;
    focused = c;
    TControlRef keep(c);
    c->Perform(CM_ENTER, 0, 0);
    if (!keep.Get()) return false;
  }
  return target.Get() != nullptr;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  TWinControl* active = ActiveControl();
  if (removing && control->ContainsControl(focused_control_.Get())) focused_control_ = control->Parent();
  if (active && control->ContainsControl(active)) {
    TWinControl* parent = control->Parent();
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
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CM_VISIBLECHANGED: ShowingChanged(visible_); return;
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
    if (!placed_) {
      placed_ = true;
      PlaceOnScreen();
    }
    BringTopLevelToFront(this);
    HandleNeeded();
    for (TWinControl* w : WinControls())
      if (w->Visible()) w->HandleNeeded();
    InvalidateArea(nullptr, true);
    DoShow();
    if (!self.Get() || !visible_) return;
    Activate();
  } else {
    DoHide();
    if (!self.Get()) return;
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

void TCustomForm::Close() {
  if (form_state_.Contains(fsModal)) {
    modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  TControlRef self(this);
  DoClose(action);
  if (!self.Get()) return;
  switch (action) {
    case caHide: Hide(); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TCustomForm::Release() {
  TControlRef self(this);
  PostCall([self]() {
    if (TControl* c = self.Get()) c->Perform(CM_RELEASE, 0, 0);
  });
}

void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone) modal_result_ = mrNone;
  else if (action == caFree) Release();
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || form_state_.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  ReleaseCapture();
  form_state_ << fsModal;
  std::vector<TControlRef> disabled;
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
    if (self.Get() && modal_handler()) modal_handler()(this);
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
  restore();
  if (!self.Get()) return mrCancel;
  TModalResult result = modal_result_;
  form_state_ >> fsModal;
  Hide();
  return result;
}

}  // namespace vcl
