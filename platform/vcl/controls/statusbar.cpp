/*
 * Implements a bar along the bottom of its parent that shows either one simple text or a row of
 * panels, and can follow the application's hints. The panel list owns its panels and gives each a
 * pointer back to the bar, through which a changed panel asks for a repaint. Setters only store
 * and invalidate; the drawing waits for PaintWindow, which takes the panel places from PanelRect.
 * With AutoHint on, a listener passes each hint to DoHint, which hands it to OnHint or writes it
 * into the simple text or the first panel.
 */
#include "vcl/controls/statusbar.h"

#include <algorithm>

#include "vcl/controls/input.h"
#include "vcl/controls/paint_util.h"

namespace vcl {

void TStatusPanel::SetText(const std::string& value) {
  // Unchanged text causes no repaint, which matters when hints arrive often. A panel without a bar
  // just keeps the value.
  if (text_ == value) return;
  text_ = value;
  if (bar_) bar_->Invalidate();
}
void TStatusPanel::SetWidth(int value) {
  width_ = std::max(value, 0);
  if (bar_) bar_->Invalidate();
}
void TStatusPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  if (bar_) bar_->Invalidate();
}
void TStatusPanel::SetBevel(TStatusPanelBevel value) {
  bevel_ = value;
  if (bar_) bar_->Invalidate();
}

TStatusPanels::~TStatusPanels() {
  Clear();
}

TStatusPanel* TStatusPanels::Add() {
  auto* p = new TStatusPanel();
  p->bar_ = bar_;
  // Taken before the push, so it equals the position the panel is about to get.
  p->index_ = Count();
  panels_.push_back(p);
  bar_->Invalidate();
  return p;
}

void TStatusPanels::Delete(int index) {
  // Checked before anything is touched, so a bad index throws and leaves the list as it was.
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  delete panels_[static_cast<size_t>(index)];
  panels_.erase(panels_.begin() + index);
  // Panels after the deleted one have moved down, and their stored indexes must follow.
  for (int i = 0; i < Count(); ++i) panels_[static_cast<size_t>(i)]->index_ = i;
  bar_->Invalidate();
}

void TStatusPanels::Clear() {
  for (TStatusPanel* p : panels_) delete p;
  panels_.clear();
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner), panels_(this) {
  control_style_ = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  width_ = 150;
  height_ = 19;
  color_ = clBtnFace;
  parent_color_ = true;
  align_ = alBottom;
}

TStatusBar::~TStatusBar() {
  // The listener captured this bar, so it has to be removed before the bar is gone or the next
  // hint would call into freed memory.
  if (hint_listener_) RemoveHintListener(hint_listener_);
}

void TStatusBar::Published(TPropList& p) {
  p.Add<TStatusBar>("AutoHint", &TStatusBar::AutoHint, &TStatusBar::SetAutoHint).Default(false);
  p.Add<TStatusBar>("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false);
  p.Add<TStatusBar>("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
  p.Add<TStatusBar>("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip).Default(true);
}

void TStatusBar::SetSimplePanel(bool value) {
  simple_panel_ = value;
  Invalidate();
}
void TStatusBar::SetSimpleText(const std::string& value) {
  if (simple_text_ == value) return;
  simple_text_ = value;
  Invalidate();
}
void TStatusBar::SetSizeGrip(bool value) {
  size_grip_ = value;
  Invalidate();
}

void TStatusBar::SetAutoHint(bool value) {
  // Setting the same value again must not register a second listener, as only one id is kept for
  // removal.
  if (auto_hint_ == value) return;
  auto_hint_ = value;
  if (value) {
    hint_listener_ = AddHintListener([this](const std::string& hint) { DoHint(hint); });
  } else if (hint_listener_) {
    RemoveHintListener(hint_listener_);
    hint_listener_ = 0;
  }
}

// Returns true when the hint was taken, by OnHint or by the bar itself, and false when AutoHint is
// off.
bool TStatusBar::DoHint(const std::string& hint) {
  if (!auto_hint_) return false;
  // A hint "short|long" shows its long part here.
  size_t bar = hint.find('|');
  // "Save|Save the file" gives "Save the file"; a hint without a bar is shown whole.
  std::string text = bar == std::string::npos ? hint : hint.substr(bar + 1);
  // A handler of its own shows the hint as it likes (the application's Hint holds it), as in the class library.
  if (OnHint) {
    OnHint(this);
    return true;
  }
  if (simple_panel_ || panels_.Count() == 0)
    SetSimpleText(text);
  else
    panels_.Items(0)->SetText(text);
  return true;
}

TRect TStatusBar::PanelRect(int index) {
  TRect c = ClientRect();
  int x = c.left;
  for (int i = 0; i < panels_.Count(); ++i) {
    int w = panels_.Items(i)->Width();
    // The last panel runs to the right edge whatever its width, and the others are cut off there.
    // In a 300-pixel client, widths 50, 80 and 60 give 0 to 50, 52 to 132 and 134 to 300. An index
    // that matches no panel gets an empty rectangle.
    int right = i == panels_.Count() - 1 ? c.right : std::min(x + w, c.right);
    if (i == index) return Rect(x, c.top + 2, right, c.bottom);
    x = right + 2;
  }
  return {};
}

void TStatusBar::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  TRect client = ClientRect();
  c->Brush()->SetColor(color_);
  c->FillRect(client);
  auto draw = [&](TRect r, const std::string& text, TAlignment align, TStatusPanelBevel bevel) {
    TRect e = r;
    if (bevel == pbLowered)
      Frame3D(c.get(), e, clBtnShadow, clBtnHighlight);
    else if (bevel == pbRaised)
      Frame3D(c.get(), e, clBtnHighlight, clBtnShadow);
    UINT flags = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX |
                 (align == taCenter         ? DT_CENTER
                  : align == taRightJustify ? DT_RIGHT
                                            : DT_LEFT);
    c->Font()->Assign(Font());
    DrawCaptionText(c.get(), text, Rect(e.left + 2, e.top, e.right - 2, e.bottom), flags, true);
  };
  // The same test as in DoHint, so a hint lands in the text that is being shown.
  if (simple_panel_ || panels_.Count() == 0) {
    draw(Rect(client.left, client.top + 2, client.right, client.bottom), simple_text_, taLeftJustify, pbLowered);
  } else {
    for (int i = 0; i < panels_.Count(); ++i) {
      TStatusPanel* p = panels_.Items(i);
      draw(PanelRect(i), p->Text(), p->Alignment(), p->Bevel());
    }
  }
  if (size_grip_) {
    // Three diagonal ridges in the corner.
    for (int k = 0; k < 3; ++k) {
      // The offsets are 3, 7 and 11 pixels from the corner. Each ridge is a shadow line with a
      // highlight line one pixel further out, drawn after the panels so that it lies over the last
      // one.
      int o = 4 * k + 3;
      c->Pen()->SetColor(clBtnHighlight);
      c->MoveTo(client.right - o - 1, client.bottom - 1);
      c->LineTo(client.right, client.bottom - o - 2);
      c->Pen()->SetColor(clBtnShadow);
      c->MoveTo(client.right - o, client.bottom - 1);
      c->LineTo(client.right, client.bottom - o - 1);
    }
  }
}

}  // namespace vcl
