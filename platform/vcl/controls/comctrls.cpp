/*
 * Steps an integer between two bounds from a pair of arrow halves and can mirror it as text in a
 * neighbouring control. Mouse presses arrive in DefaultHandler and arrow keys through a window
 * procedure hooked onto the associate; both end in ClickButton, which reads the value back through
 * Position, steps it and writes the text. SetAssociate installs the hook and ReleaseAssociate
 * takes it out again, which must happen before this object goes, because the associate's
 * WindowProc points into it meanwhile.
 */
#include "vcl/controls/comctrls.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "vcl/controls/paint_util.h"

namespace vcl {

void TUpDown::Published(TPropList& p) {
  p.Add<TUpDown>("Associate", &TUpDown::Associate, &TUpDown::SetAssociate);
  p.Add<TUpDown>("Min", &TUpDown::Min, &TUpDown::SetMin).Default(0);
  p.Add<TUpDown>("Max", &TUpDown::Max, &TUpDown::SetMax).Default(100);
  p.Add<TUpDown>("Position", &TUpDown::Position, &TUpDown::SetPosition).Default(0);
}

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
  control_style_ = TControlStyle{csCaptureMouse, csDoubleClicks, csOpaque};
  width_ = 17;
  height_ = 25;
  color_ = clBtnFace;
}

void TUpDown::SetOrientation(TUDOrientation value) {
  if (orientation_ == value) return;
  orientation_ = value;
  // Width and height trade places, so the initial 17 by 25 turns into 25 by 17.
  SetBounds(left_, top_, height_, width_);
  Invalidate();
}

// The bounds may come in either order: with Min 10 and Max 0 the clamp still runs over 0..10,
// since std::clamp needs its low end not above its high end.
void TUpDown::SetMin(int value) {
  min_ = value;
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Invalidate();
}
void TUpDown::SetMax(int value) {
  max_ = value;
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Invalidate();
}
void TUpDown::SetPosition(int value) {
  position_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (associate_) associate_->SetText(std::to_string(position_));
  Invalidate();
}

int TUpDown::Position() const {
  if (!associate_) return position_;
  const std::string text = associate_->Text();
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number within the bounds: "12a" stops strtol at the a and falls back
  // to position_. Empty text needs its own test, because strtol then leaves end on the terminator
  // as if all had been read.
  if (text.empty() || *end != '\0' || v < std::min(min_, max_) || v > std::max(min_, max_)) return position_;
  return static_cast<int>(v);
}

TUpDown::~TUpDown() {
  ReleaseAssociate();
}

void TUpDown::ReleaseAssociate() {
  if (!associate_) return;
  associate_->RemoveFreeNotification(this);
  associate_->WindowProc = associate_proc_;
  associate_proc_ = nullptr;
  associate_ = nullptr;
}

void TUpDown::AssociateWndProc(TMessage& message) {
  if (message.Msg == WM_KEYDOWN) {
    const WPARAM up = orientation_ == udVertical ? VK_UP : VK_RIGHT;
    const WPARAM down = orientation_ == udVertical ? VK_DOWN : VK_LEFT;
    if (message.WParam == up || message.WParam == down) {
      message.Result = 0;
      ClickButton(message.WParam == up ? btNext : btPrev);
      return;
    }
  }
  associate_proc_(message);
}

void TUpDown::SetAssociate(TWinControl* value) {
  if (associate_ == value || value == this) return;
  ReleaseAssociate();
  if (!value) return;
  associate_ = value;
  associate_proc_ = value->WindowProc;
  value->WindowProc = TWndMethod(this, &TUpDown::AssociateWndProc);
  value->FreeNotification(this);
  // Read from a stream, both stand where it put them (the edit already narrowed) and the edit keeps its text.
  if (ComponentState().Contains(csLoading)) return;
  SetParent(value->Parent());
  // The associate gives up a strip as wide as this control: one 121 wide at left 10 shrinks to
  // 104, and the 17 wide up-down lands at 114.
  value->SetWidth(std::max(value->Width() - width_, 0));
  SetBounds(value->Left() + value->Width(), value->Top(), width_, value->Height());
  value->SetText(std::to_string(position_));
}

void TUpDown::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // Clears the pointers without writing to the departing component; its window procedure is not
  // put back.
  if (operation == opRemove && component == associate_) {
    associate_ = nullptr;
    associate_proc_ = nullptr;
  }
}

TUDBtnType TUpDown::ButtonAt(TPoint p) const {
  if (orientation_ == udHorizontal) return p.x < width_ / 2 ? btPrev : btNext;
  return p.y < height_ / 2 ? btNext : btPrev;
}

void TUpDown::ClickButton(TUDBtnType button) {
  TControlRef self(this);
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!self.Get()) return;
  if (allow) {
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    // Starting from Position takes in a number typed since the last step. At 100 in 0..100 a step
    // of 1 gives 101, which becomes 0 with Wrap and 100 without.
    int next = Position() + (button == btNext ? increment_ : -increment_);
    if (next > hi) next = wrap_ ? lo : hi;
    if (next < lo) next = wrap_ ? hi : lo;
    position_ = next;
    if (associate_) associate_->SetText(std::to_string(position_));
  }
  if (OnClick) OnClick(this, button);
}

void TUpDown::Dispatch(void* message) {
  TWinControl::Dispatch(message);
}

void TUpDown::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TUDBtnType b = ButtonAt(MsgPoint(m.LParam));
      // Members are updated before ClickButton, whose event handlers may free this control.
      pressed_ = b;
      Invalidate();
      ClickButton(b);
      return;
    }
    case WM_LBUTTONUP:
      pressed_ = -1;
      Invalidate();
      return;
    default: TWinControl::DefaultHandler(message);
  }
}

void TUpDown::PaintWindow(HDC dc) {
  TCanvas c;
  c.SetHandle(dc);
  bool horz = orientation_ == udHorizontal;
  // The array is indexed by TUDBtnType, so entry 0 is btNext (right or upper half) and pressed_
  // can be compared with the index.
  TRect halves[2] = {horz ? Rect(width_ / 2, 0, width_, height_) : Rect(0, 0, width_, height_ / 2),
                     horz ? Rect(0, 0, width_ / 2, height_) : Rect(0, height_ / 2, width_, height_)};
  for (int i = 0; i < 2; ++i) {
    TRect r = halves[i];
    c.Brush()->SetColor(clBtnFace);
    c.FillRect(r);
    TRect e = r;
    if (pressed_ == i)
      Frame3D(&c, e, clBtnShadow, clBtnHighlight);
    else
      DrawRaisedEdge(&c, e);
    ArrowDir dir =
        horz ? (i == btNext ? ArrowDir::Right : ArrowDir::Left) : (i == btNext ? ArrowDir::Up : ArrowDir::Down);
    DrawArrow(&c, r, dir, enabled_ ? clBtnText : clGrayText);
  }
  c.SetHandle(nullptr);
}

}  // namespace vcl
