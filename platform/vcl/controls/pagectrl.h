// Page controls: tabs along the top (one line), one TTabSheet shown below them. A press on a tab asks OnChanging
// (which may refuse), then shows that page and fires OnChange; Ctrl+Tab and Ctrl+Shift+Tab step through the
// visible tabs the same way. Setting ActivePage in code fires neither. Sheets with TabVisible off have no tab.
#pragma once

#include <vector>

#include "vcl/controls/controls.h"

namespace vcl {

class TPageControl;

class TTabSheet : public TWinControl {
  VCL_CLASS(TTabSheet, TWinControl)
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return page_control_; }
  void SetPageControl(TPageControl* value);
  bool TabVisible() const { return tab_visible_; }
  void SetTabVisible(bool value);
  int PageIndex() const;
  // A sheet read as a child of a page control becomes one of its pages.
  void ReadState(TReader* reader) override;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  friend class TPageControl;
  TPageControl* page_control_ = nullptr;
  bool tab_visible_ = true;
};

using TTabChangingEvent = TClosure<void(TObject* Sender, bool& AllowChange)>;
VCL_EVENT(TTabChangingEvent)

class TPageControl : public TWinControl {
  VCL_CLASS(TPageControl, TWinControl)
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // REQUIRES: 0 <= index < PageCount().
  TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
  void SetActivePageIndex(int index);
  bool MultiLine() const { return false; }
  void SetMultiLine(bool) {}
  int TabHeight() const;
  // A visible tab's rectangle in client coordinates (empty for a sheet without a tab).
  TRect TabRect(const TTabSheet* page);
  void AdjustClientRect(TRect& rect) override;
  void Dispatch(void* message) override;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  static void Published(TPropList& list);

 protected:
  void PaintWindow(HDC dc) override;
  void DefaultHandler(void* message) override;
  // The user's change of page: OnChanging may refuse; true when the page changed.
  bool ChangeByUser(TTabSheet* page);

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void PlacePages();
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

}  // namespace vcl
