#include "vcl/controls/hints.h"

#include <algorithm>
#include <memory>

#include "vcl/classes/application.h"
#include "vcl/classes/timer.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input.h"
#include "vcl/controls/window.h"

namespace vcl {
namespace {

constexpr int kHintMaxWidth = 300, kHintPadding = 3, kBelowPointer = 20;

// One pending or shown hint at a time: one timer waits the pause before showing, the other the hide pause.
struct HintState {
  std::unique_ptr<THintWindow> window;
  std::unique_ptr<TTimer> show_timer, hide_timer;
  TControlRef control;  // the control whose hint is pending or shown
  std::string text;
};

bool& hint_windows_always() {
  static bool always = false;
  return always;
}

HintState& hs() {
  static auto* state = new HintState;  // never destroyed: controls may still go at exit
  return *state;
}

void ShowPending();
void HideHint();

// A timer that runs once, `ms` from now (the handlers are set once: a handler may arm the other timer).
void Arm(std::unique_ptr<TTimer>& timer, int ms, void (*fire)()) {
  if (!timer) {
    timer = std::make_unique<TTimer>(nullptr);
    timer->SetEnabled(false);
    timer->SetOnTimer(TNotifyEvent([fire](TObject*) { fire(); }));
  }
  timer->SetEnabled(false);
  timer->SetInterval(static_cast<uint32_t>(std::max(ms, 1)));
  timer->SetEnabled(true);
}

void Disarm() {
  if (hs().show_timer) hs().show_timer->SetEnabled(false);
  if (hs().hide_timer) hs().hide_timer->SetEnabled(false);
}

void HideHint() {
  Disarm();
  hs().window.reset();
}

void ShowPending() {
  HintState& s = hs();
  Disarm();
  TControl* control = s.control.Get();
  // The pointer may have left while the pause ran; a control freed meanwhile shows nothing.
  if (!control || HoverControl() != control || CurrentHint() != s.text || !Application->ShowHint()) return;
  const std::string text = GetShortHint(s.text);
  if (text.empty()) return;
  TPoint at{};
  GetCursorPos(&at);
  if (!s.window) s.window = std::make_unique<THintWindow>(nullptr);
  TRect r = s.window->CalcHintRect(kHintMaxWidth, text);
  s.window->ActivateHint(Rect(at.x, at.y + kBelowPointer, at.x + r.Width(), at.y + kBelowPointer + r.Height()), text);
  if (Application->HintHidePause() > 0) Arm(s.hide_timer, Application->HintHidePause(), HideHint);
}

}  // namespace

std::string GetShortHint(const std::string& hint) {
  return hint.substr(0, hint.find('|'));
}

std::string GetLongHint(const std::string& hint) {
  const size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  color_ = TColor(Application->HintColor());
  visible_ = false;
}

TWindowRole THintWindow::WindowRole() const {
  TWindowRole role;
  role.kind = TWindowKind::tooltip;
  role.owner = vcl::GetParentForm(HoverControl());
  return role;
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_BORDER;
}

TRect THintWindow::CalcHintRect(int max_width, const std::string& hint) {
  TControlCanvas measure(this);
  measure.Font()->Assign(Font());
  TRect r = Rect(0, 0, max_width, 0);
  ::DrawText(measure.Handle(), hint.c_str(), int(hint.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // The text, its padding and the one-pixel border on each side.
  return Rect(0, 0, r.Width() + 2 * kHintPadding + 2, r.Height() + 2 * kHintPadding);
}

void THintWindow::ActivateHint(TRect rect, const std::string& hint) {
  SetCaption(hint);
  // On the screen: a hint near the right or bottom edge moves in (above the pointer at the bottom).
  int w = rect.Width(), h = rect.Height();
  int x = std::max(0, std::min(rect.left, Screen->Width() - w));
  int y = rect.top;
  if (y + h > Screen->Height()) y = std::max(0, rect.top - kBelowPointer - h - 4);
  SetBounds(x, y, w, h);
  SetVisible(true);
  BringTopLevelToFront(this);
  HandleNeeded();
  Invalidate();
}

void THintWindow::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  c->Font()->SetColor(clInfoText);
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  c->Brush()->SetStyle(bsClear);
  TRect r = ClientRect();
  r = Rect(r.left + kHintPadding, r.top + kHintPadding - 1, r.right - kHintPadding + 1, r.bottom);
  const std::string& text = Caption();
  ::DrawText(c->Handle(), text.c_str(), int(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
  c->Brush()->SetStyle(bsSolid);
}

void SetHintWindows(bool always) {
  hint_windows_always() = always;
}

THintWindow* ShownHintWindow() {
  THintWindow* w = hs().window.get();
  return w && w->Visible() ? w : nullptr;
}

void CancelHint() {
  HideHint();
  hs().control = TControlRef();
  hs().text.clear();
}

void HintHoverChanged(TControl* control) {
  HintState& s = hs();
  const std::string hint = control ? CurrentHint() : std::string();
  if (control && control == s.control.Get() && hint == s.text) return;
  const bool was_showing = ShownHintWindow() != nullptr;
  HideHint();
  s.control = control;
  s.text = hint;
  if (!control || hint.empty() || !Application->ShowHint()) return;
  if (!hint_windows_always() && !DesktopBackendActive()) return;
  Arm(s.show_timer, was_showing ? Application->HintShortPause() : Application->HintPause(), ShowPending);
}

}  // namespace vcl
