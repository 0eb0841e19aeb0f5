/*
 * Turns mouse messages into the pressed, stuck-down and released looks of a button and paints
 * them. down_ is the lasting group state, while state_ is the look being drawn and may differ from
 * it during a press. dragging_ joins the three mouse handlers: a left press sets it, movement
 * follows the pointer, and the release settles state_ before clicking. Buttons of a group keep in
 * step by a message broadcast through their parent.
 */
#include "vcl/controls/buttons.h"

#include <algorithm>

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

void TSpeedButton::Published(TPropList& p) {
  p.Add<TSpeedButton>("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  p.Add<TSpeedButton>("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
  p.Add<TSpeedButton>("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
  p.Add<TSpeedButton>("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
  p.Add<TSpeedButton>("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
  p.Add<TSpeedButton>("OnClick", &TSpeedButton::OnClick, &TSpeedButton::OnClick);
}

// Created on first request, so a button without a picture holds no bitmap. Changes to the bitmap
// repaint the button through OnChange, which is why SetGlyph does not invalidate.
TBitmap* TSpeedButton::Glyph() {
  if (!glyph_) {
    glyph_ = std::make_unique<TBitmap>();
    glyph_->OnChange = [this](TObject*) { Invalidate(); };
  }
  return glyph_.get();
}

void TSpeedButton::SetGlyph(TBitmap* value) {
  Glyph()->Assign(value);
}

void TSpeedButton::SetNumGlyphs(int value) {
  // The lower bound keeps Paint from dividing the bitmap width by zero.
  num_glyphs_ = std::clamp(value, 1, 4);
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int value) {
  if (group_index_ == value) return;
  group_index_ = value;
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
  if (allow_all_up_ == value) return;
  allow_all_up_ = value;
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool value) {
  if (group_index_ == 0) value = false;
  if (value == down_) return;
  // Past the equality test, a down button can only be on its way up, which needs AllowAllUp.
  if (down_ && !allow_all_up_) return;
  down_ = value;
  state_ = value ? bsExclusive : bsUp;
  Invalidate();
  if (value) UpdateExclusive();
}

// Tells the other buttons of the group that this one is down (and how the group treats all-up).
void TSpeedButton::UpdateExclusive() {
  if (group_index_ == 0 || !parent_) return;
  TMessage m;
  m.Msg = CM_BUTTONPRESSED;
  m.WParam = group_index_;
  m.LParam = reinterpret_cast<LPARAM>(this);
  parent_->Broadcast(m);
}

void TSpeedButton::Click() {
  TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A handler called by the base may free the button; the reference tells whether it is still
  // there before a member is touched.
  TControlRef self(this);
  TGraphicControl::MouseDown(button, shift, x, y);
  if (!self.Get()) return;
  if (button == mbLeft && enabled_) {
    if (!down_) {
      state_ = bsDown;
      Invalidate();
    }
    dragging_ = true;
  }
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TControlRef self(this);
  TGraphicControl::MouseMove(shift, x, y);
  if (!self.Get() || !dragging_) return;
  // Leaving the button during a press shows its lasting state again, and coming back shows it
  // pressed.
  TButtonState now = down_ ? bsExclusive : bsUp;
  if (ClientRect().Contains(Point(x, y))) now = bsDown;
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
  if (group_index_ == 0) {
    state_ = bsUp;
  } else if (click) {
    SetDown(!down_);
    // SetDown refuses to raise a down button when AllowAllUp is off. state_ may still be bsDown
    // from the press, so it is set from down_ here either way.
    state_ = down_ ? bsExclusive : bsUp;
  } else {
    state_ = down_ ? bsExclusive : bsUp;
  }
  Invalidate();
  // Comes last because a click handler may free the button.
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
      state_ = enabled_ ? (down_ ? bsExclusive : bsUp) : bsDisabled;
      Invalidate();
      break;
    case CM_BUTTONPRESSED: {
      auto* sender = reinterpret_cast<TSpeedButton*>(m.LParam);
      if (static_cast<int>(m.WParam) == group_index_ && sender != this && sender) {
        // The fields are set directly, since SetDown would refuse to let a button up without
        // AllowAllUp. A sender that is not down raises nobody but still passes on its
        // allow_all_up_.
        if (sender->down_ && down_) {
          down_ = false;
          state_ = bsUp;
          Invalidate();
        }
        allow_all_up_ = sender->allow_all_up_;
      }
      return;
    }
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
  // The last test covers a disabled button that is down: its state_ is bsDisabled, yet it keeps
  // the sunken edge.
  bool pushed = state_ == bsDown || state_ == bsExclusive || (down_ && state_ != bsUp);
  if (state_ == bsExclusive && !(flat_ && mouse_in_)) {
    // A button that stays down shows a dithered face, as the classic look does.
    c->Brush()->SetColor(clBtnHighlight);
    c->FillRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
  }
  if (pushed) {
    Frame3D(c, e, clBtnShadow, clBtnHighlight);
  } else if (!flat_) {
    DrawRaisedEdge(c, e);
  } else if (mouse_in_ && enabled_) {
    Frame3D(c, e, clBtnHighlight, clBtnShadow);
  }
  c->Font()->Assign(Font());
  if (!enabled_) c->Font()->SetColor(clGrayText);
  TRect text = pushed ? OffsetRect(r, 1, 1) : r;
  if (glyph_ && !glyph_->Empty()) {
    int gw = glyph_->Width() / num_glyphs_, gh = glyph_->Height();
    // Picture 0 serves when the bitmap has none for the state. With four pictures in 64 pixels gw
    // is 16, and index 3 copies columns 48 to 64.
    int index = 0;
    if (!enabled_ && num_glyphs_ > 1)
      index = 1;
    else if (state_ == bsDown && num_glyphs_ > 2)
      index = 2;
    else if (state_ == bsExclusive && num_glyphs_ > 3)
      index = 3;
    int tw = text_.empty() ? 0 : c->TextWidth(text_) + 4;
    // Centres picture and caption as one block. In an unpressed button 80 pixels wide, a 16-pixel
    // picture and a 30-pixel caption give tw 34 and gx 15, and the caption starts at 35.
    int gx = text.left + (text.Width() - gw - tw) / 2, gy = text.top + (text.Height() - gh) / 2;
    TBitmap one;
    one.SetSize(gw, gh);
    one.Canvas()->CopyRect(Rect(0, 0, gw, gh), glyph_->Canvas(), Rect(index * gw, 0, index * gw + gw, gh));
    one.SetTransparent(true);
    c->Draw(gx, gy, &one);
    text.left = gx + gw + 4;
    if (!text_.empty()) {
      c->Brush()->SetStyle(bsClear);
      ::DrawText(c->Handle(), text_.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      c->Brush()->SetStyle(bsSolid);
    }
    return;
  }
  c->Brush()->SetStyle(bsClear);
  ::DrawText(c->Handle(), text_.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  c->Brush()->SetStyle(bsSolid);
}

}  // namespace vcl
