#include "vcl/controls/buttons.h"

#include "vcl/controls/paint_util.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  control_style_ = TControlStyle{csCaptureMouse, csDoubleClicks};
  width_ = 23;
  height_ = 22;
  color_ = clBtnFace;
  parent_color_ = false;
}

void TSpeedButton::SetFlat(bool value) {
  flat_ = value;
  Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TControlRef self(this);
  TGraphicControl::MouseDown(button, shift, x, y);
  if (!self.Get()) return;
  if (button == mbLeft && enabled_) {
    state_ = bsDown;
    dragging_ = true;
    Invalidate();
  }
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TControlRef self(this);
  TGraphicControl::MouseMove(shift, x, y);
  if (!self.Get() || !dragging_) return;
  TButtonState now = ClientRect().Contains(Point(x, y)) ? bsDown : bsUp;
  if (now != state_) {
    state_ = now;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TControlRef self(this);
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!self.Get() || !dragging_) return;
  dragging_ = false;
  bool click = ClientRect().Contains(Point(x, y));
  state_ = bsUp;
  Invalidate();
  if (click) Click();
}

void TSpeedButton::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      if (reinterpret_cast<TControl*>(m.LParam) == this) {
        mouse_in_ = m.Msg == CM_MOUSEENTER;
        if (flat_ && enabled_) Invalidate();
      }
      break;
    case CM_ENABLEDCHANGED:
      state_ = enabled_ ? bsUp : bsDisabled;
      break;
    default: break;
  }
  TGraphicControl::Dispatch(message);
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(color_);
  c->FillRect(r);
  TRect e = r;
  if (state_ == bsDown) {
    Frame3D(c, e, clBtnShadow, clBtnHighlight);
  } else if (!flat_) {
    DrawRaisedEdge(c, e);
  } else if (mouse_in_ && enabled_) {
    Frame3D(c, e, clBtnHighlight, clBtnShadow);
  }
  c->Font()->Assign(Font());
  if (!enabled_) c->Font()->SetColor(clGrayText);
  TRect text = state_ == bsDown ? OffsetRect(r, 1, 1) : r;
  c->Brush()->SetStyle(bsClear);
  ::DrawText(c->Handle(), text_.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  c->Brush()->SetStyle(bsSolid);
}

}  // namespace vcl
