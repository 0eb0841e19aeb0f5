/*
 * Keeps an ordered list of sheets, shows one of them at a time and draws the row of tabs itself. A
 * sheet joins through SetPageControl, which ends in InsertPage, and leaves through RemovePage; the
 * sheet's back pointer and the control's list must change together. Switching goes through
 * SetActivePage, which raises no events. Clicks and Ctrl+Tab come in through ChangeByUser, which
 * puts OnChanging and OnChange around it. Hit testing and painting both take the tab positions
 * from TabRect, so they agree.
 */
#include "vcl/controls/pagectrl.h"

#include <algorithm>

#include "vcl/classes/filer.h"
#include "vcl/controls/paint_util.h"

namespace vcl {

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  control_style_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  color_ = clBtnFace;
  parent_color_ = true;
  // A sheet stays hidden until SetActivePage shows it.
  visible_ = false;
}

// Leaves the list so that the control keeps no pointer to a destroyed sheet.
TTabSheet::~TTabSheet() {
  if (page_control_) page_control_->RemovePage(this);
}

// The old control lets go first, and the parent is set before InsertPage, which may show the sheet
// at once. Null takes the sheet out without a new home.
void TTabSheet::SetPageControl(TPageControl* value) {
  if (page_control_ == value) return;
  if (page_control_) page_control_->RemovePage(this);
  SetParent(value);
  if (value) value->InsertPage(this);
}

// Joins the control being loaded before the inherited call reads the sheet's own state.
void TTabSheet::ReadState(TReader* reader) {
  if (auto* pages = dynamic_cast<TPageControl*>(reader->Parent())) SetPageControl(pages);
  TWinControl::ReadState(reader);
}

void TPageControl::Published(TPropList& p) {
  p.Add<TPageControl>("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine).Default(false);
  p.Add<TPageControl>("OnChange", &TPageControl::OnChange, &TPageControl::OnChange);
  p.Add<TPageControl>("OnChanging", &TPageControl::OnChanging, &TPageControl::OnChanging);
}

// Counts sheets with hidden tabs too, so it can differ from the tab's place on screen; -1 without
// a control.
int TTabSheet::PageIndex() const {
  if (!page_control_) return -1;
  auto& v = page_control_->pages_;
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TTabSheet::SetTabVisible(bool value) {
  if (tab_visible_ == value) return;
  tab_visible_ = value;
  if (page_control_) {
    // No other page takes over here, unlike in RemovePage.
    if (!value && page_control_->active_ == this) page_control_->SetActivePage(nullptr);
    page_control_->Invalidate();
  }
}

void TTabSheet::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  c->Brush()->SetColor(color_);
  c->FillRect(ClientRect());
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  control_style_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks};
  tab_stop_ = true;
  width_ = 289;
  height_ = 193;
  color_ = clBtnFace;
  parent_color_ = true;
}

// Sheets that outlive the control must not call RemovePage on it from their destructors.
TPageControl::~TPageControl() {
  for (TTabSheet* p : pages_) p->page_control_ = nullptr;
}

// The sheet gets its bounds before it may become the active page, so it appears at its final size.
void TPageControl::InsertPage(TTabSheet* page) {
  page->page_control_ = this;
  pages_.push_back(page);
  PlacePages();
  if (!active_ && page->tab_visible_) SetActivePage(page);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
  page->page_control_ = nullptr;
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
  if (active_ == page) {
    // Cleared before the next page is chosen, so SetActivePage does not try to hide the sheet that
    // is leaving, which may be in its destructor. The first remaining sheet with a visible tab
    // takes over.
    active_ = nullptr;
    for (TTabSheet* p : pages_)
      if (p->tab_visible_) {
        SetActivePage(p);
        break;
      }
  }
  Invalidate();
}

// A negative font height is the character height: -11 gives 11 + 9 = 20, the same as the fallback.
int TPageControl::TabHeight() const {
  return const_cast<TPageControl*>(this)->Font()->Height() < 0 ? -Font()->Height() + 9 : 20;
}

// With tabs 20 high, a client area of 289 by 193 leaves 281 by 165 for the page.
void TPageControl::AdjustClientRect(TRect& rect) {
  rect = Rect(rect.left + 4, rect.top + TabHeight() + 4, rect.right - 4, rect.bottom - 4);
}

void TPageControl::PlacePages() {
  TRect r = ClientRect();
  AdjustClientRect(r);
  // A control smaller than its tabs and margins would give negative sizes; they become 0.
  for (TTabSheet* p : pages_) p->SetBounds(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
}

// Sheets of another control are refused, and null leaves no page showing. The field changes before
// any visibility does, so code run by those changes sees the new page, and the new page is shown
// before the old one hides.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->page_control_ != this) return;
  if (active_ == page) return;
  TTabSheet* old = active_;
  active_ = page;
  if (page) {
    page->BringToFront();
    page->SetVisible(true);
  }
  if (old) old->SetVisible(false);
  Invalidate();
}

void TPageControl::SetActivePageIndex(int index) {
  SetActivePage(index >= 0 && index < PageCount() ? Pages(index) : nullptr);
}

// Adds up the widths of the visible tabs before this one. Captions 30 and 40 wide give tabs from 2
// to 44 and from 44 to 96. A hidden tab gets an empty rectangle, which painting skips.
TRect TPageControl::TabRect(const TTabSheet* page) {
  TControlCanvas c(this);
  c.Font()->Assign(Font());
  int x = 2;
  int h = TabHeight();
  for (TTabSheet* p : pages_) {
    if (!p->tab_visible_) continue;
    int w = c.TextWidth(p->Caption()) + 12;
    if (p == page) return Rect(x, 2, x + w, h + 2);
    x += w;
  }
  return {};
}

bool TPageControl::ChangeByUser(TTabSheet* page) {
  if (!page || page == active_) return false;
  // OnChanging may destroy the control or refuse the change; the reference tells whether members
  // can still be used.
  TControlRef self(this);
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!self.Get() || !allow) return false;
  SetActivePage(page);
  if (OnChange) OnChange(this);
  return true;
}

void TPageControl::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_SIZE:
      TWinControl::Dispatch(message);
      PlacePages();
      return;
    case CM_CHILDKEY:
      if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && !pages_.empty()) {
        std::vector<TTabSheet*> tabs;
        for (TTabSheet* p : pages_)
          if (p->tab_visible_) tabs.push_back(p);
        if (!tabs.empty()) {
          int n = static_cast<int>(tabs.size());
          int i = static_cast<int>(std::find(tabs.begin(), tabs.end(), active_) - tabs.begin());
          int step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
          // Adding n keeps the remainder from going negative: with three tabs, Shift at the first
          // gives (0 - 1 + 3) % 3 = 2, the last. The search yields n when no listed tab is active,
          // and 0 stands in for it.
          ChangeByUser(tabs[static_cast<size_t>(((i == n ? 0 : i) + step + n) % n)]);
        }
        // Ctrl+Tab counts as handled even if every tab is hidden.
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TWinControl::Dispatch(message);
}

void TPageControl::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  if (m.Msg == WM_LBUTTONDOWN) {
    TPoint p = MsgPoint(m.LParam);
    // Walks a copy, since the handlers run by a click may change the list.
    for (TTabSheet* page : std::vector<TTabSheet*>(pages_))
      if (TabRect(page).Contains(p)) {
        // Moving the focus can run handlers that destroy this control, so it is checked again
        // before the switch.
        TControlRef self(this);
        if (CanFocus() && !Focused()) SetFocus();
        if (self.Get()) ChangeByUser(page);
        return;
      }
  }
  TWinControl::DefaultHandler(message);
}

void TPageControl::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  TRect client = ClientRect();
  c->Brush()->SetColor(color_);
  c->FillRect(client);
  int h = TabHeight();
  TRect body = Rect(client.left, client.top + h + 2, client.right, client.bottom);
  DrawRaisedEdge(c.get(), body);
  for (TTabSheet* p : pages_) {
    TRect t = TabRect(p);
    if (t.IsEmpty()) continue;
    bool active = p == active_;
    // The active tab grows by 2 to the left, top and right, overlapping its neighbours, and by 1
    // downwards, which covers the body's top edge and joins the tab to its page.
    if (active) t = Rect(t.left - 2, t.top - 2, t.right + 2, t.bottom + 1);
    c->Brush()->SetColor(color_);
    c->FillRect(t);
    c->Pen()->SetColor(clBtnHighlight);
    c->MoveTo(t.left, t.bottom);
    c->LineTo(t.left, t.top);
    c->LineTo(t.right - 1, t.top);
    c->Pen()->SetColor(cl3DDkShadow);
    c->LineTo(t.right - 1, t.bottom);
    c->Font()->Assign(Font());
    DrawCaptionText(c.get(), p->Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, p->Enabled());
    if (active && Focused()) DrawFocusFrame(c.get(), Rect(t.left + 3, t.top + 3, t.right - 3, t.bottom - 2));
  }
}

}  // namespace vcl
