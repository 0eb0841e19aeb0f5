/*
 * Draws the registered component classes as tabs and buttons and turns clicks into a page change
 * or a selected class. Painting and mouse handling share TabRect and ButtonRect, so what is drawn
 * and what is hit stay aligned. The pages are read from PalettePages() each time, not stored, so
 * page_ is checked against the current count before use. Bitmaps come from the host, which may be
 * null.
 */
#include "designer/palette.h"

#include <algorithm>

#include "designer/designintf.h"

namespace vcl {

TComponentPalette::TComponentPalette(TComponent* owner, TDesignerHost* host) : TCustomControl(owner), host_(host) {
  // The height is 20 + 28 + 2 * 2 + 2 = 54: the tab row, one button with a gap above and below,
  // and 2 more pixels.
  SetBounds(0, 0, 400, kTabHeight + kButtonSize + 2 * kButtonGap + 2);
  SetShowHint(true);
}

// Takes the index unchecked, since the users of page_ test its range. The selected class is kept
// when the page changes.
void TComponentPalette::SetPageIndex(int page) {
  if (page == page_) return;
  page_ = page;
  Invalidate();
}

TRect TComponentPalette::TabRect(int page) const {
  // Tabs as wide as their captions, one after another.
  TCanvas* c = const_cast<TComponentPalette*>(this)->Canvas();
  // Measures with the same font Paint uses, otherwise the tabs would not fit their captions. With
  // captions 40 and 30 wide, the tabs span 2 to 54 and 54 to 96; a page past the end gets zero
  // width.
  c->Font()->Assign(Font());
  const auto& pages = PalettePages();
  int x = 2;
  for (int i = 0; i < page && i < static_cast<int>(pages.size()); ++i)
    x += c->TextWidth(pages[static_cast<size_t>(i)].Name) + 12;
  int w = page < static_cast<int>(pages.size()) ? c->TextWidth(pages[static_cast<size_t>(page)].Name) + 12 : 0;
  return TRect(x, 0, x + w, kTabHeight);
}

TRect TComponentPalette::ButtonRect(int index) const {
  // Buttons advance by 30 pixels: index 0 spans 2 to 30, index 1 spans 32 to 60. The row does not
  // wrap, and the index is not checked.
  int x = kButtonGap + index * (kButtonSize + kButtonGap);
  return TRect(x, kTabHeight + kButtonGap, x + kButtonSize, kTabHeight + kButtonGap + kButtonSize);
}

void TComponentPalette::Paint() {
  TCanvas* c = Canvas();
  TRect client = ClientRect();
  c->Brush()->SetColor(clBtnFace);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(client);
  c->Font()->Assign(Font());
  const auto& pages = PalettePages();
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
    TRect tab = TabRect(i);
    c->Brush()->SetColor(i == page_ ? clWindow : clBtnFace);
    c->Pen()->SetColor(clBtnShadow);
    c->Rectangle(tab);
    // A clear brush keeps the caption from painting its own background; solid is restored for the
    // next rectangle's fill.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(tab.left + 6, tab.top + (kTabHeight - c->TextHeight("Wg")) / 2, pages[static_cast<size_t>(i)].Name);
    c->Brush()->SetStyle(bsSolid);
  }
  if (page_ < 0 || page_ >= static_cast<int>(pages.size())) return;
  const auto& classes = pages[static_cast<size_t>(page_)].Classes;
  for (int i = 0; i < static_cast<int>(classes.size()); ++i) {
    TRect b = ButtonRect(i);
    // Compares the class, not the position, so a class listed on two pages shows as pressed on
    // both.
    bool down = classes[static_cast<size_t>(i)] == selected_;
    c->Brush()->SetColor(down ? clBtnHighlight : clBtnFace);
    c->Pen()->SetColor(down ? clBtnShadow : clBtnHighlight);
    c->Rectangle(b);
    // Two pixels off each side of the 28-pixel button leave the 24 x 24 area for the glyph.
    TRect inner(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2);
    if (TBitmap* glyph = host_ ? host_->PaletteBitmap(classes[static_cast<size_t>(i)]) : nullptr) {
      c->Draw(inner.left, inner.top, glyph);
    } else {
      // No bitmap: the class name's first letter after the T stands in.
      const std::string& name = classes[static_cast<size_t>(i)]->ClassName();
      // "TQuorinCube" shows Q; a name of one character shows that character, even a T.
      std::string letter = name.substr(name.size() > 1 && name[0] == 'T' ? 1 : 0, 1);
      c->Brush()->SetStyle(bsClear);
      c->TextOut(inner.left + (inner.Width() - c->TextWidth(letter)) / 2,
                 inner.top + (inner.Height() - c->TextHeight(letter)) / 2, letter);
      c->Brush()->SetStyle(bsSolid);
    }
  }
}

void TComponentPalette::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  const auto& pages = PalettePages();
  TPoint p(x, y);
  // Tabs are tested first and work even when page_ is out of range, so a click can bring the
  // palette back to an existing page.
  for (int i = 0; i < static_cast<int>(pages.size()); ++i)
    if (TabRect(i).Contains(p)) {
      SetPageIndex(i);
      return;
    }
  if (page_ < 0 || page_ >= static_cast<int>(pages.size())) return;
  const auto& classes = pages[static_cast<size_t>(page_)].Classes;
  for (int i = 0; i < static_cast<int>(classes.size()); ++i)
    if (ButtonRect(i).Contains(p)) {
      // Set before OnSelect fires, so the handler can read SelectedClass(). Returning straight
      // afterwards means the page references are not used again if the handler changes the
      // registrations.
      selected_ = classes[static_cast<size_t>(i)];
      Invalidate();
      if (OnSelect) OnSelect(this);
      return;
    }
}

void TComponentPalette::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  // The hint names the class under the pointer.
  std::string hint;
  const auto& pages = PalettePages();
  if (page_ >= 0 && page_ < static_cast<int>(pages.size())) {
    const auto& classes = pages[static_cast<size_t>(page_)].Classes;
    for (int i = 0; i < static_cast<int>(classes.size()); ++i)
      if (ButtonRect(i).Contains(TPoint(x, y))) hint = classes[static_cast<size_t>(i)]->ClassName();
  }
  // Also runs with an empty string, which clears the old hint once the pointer is over a tab or a
  // gap.
  SetHint(hint);
}

}  // namespace vcl
