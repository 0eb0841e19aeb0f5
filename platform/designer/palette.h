// The component palette as the environment shows it: a row of page tabs and, under it, a button for each class
// registered on the chosen page, showing the class's palette bitmap from the installed packages (24 x 24) or,
// for a class without one, its name's first letter after the T. A button's hint is the class name. Choosing a
// button selects its class (OnSelect); the host then drops it (TDesignerHost::AddFromPalette).
#pragma once

#include <string>

#include "designer/host.h"
#include "vcl/controls/controls.h"

namespace vcl {

class TComponentPalette : public TCustomControl {
  VCL_CLASS(TComponentPalette, TCustomControl)
 public:
  TComponentPalette(TComponent* owner, TDesignerHost* host);

  static constexpr int kTabHeight = 20, kButtonSize = 28, kButtonGap = 2;

  int PageIndex() const { return page_; }
  void SetPageIndex(int page);
  TClass SelectedClass() const { return selected_; }
  // The button of class `index` on the shown page, in client coordinates.
  TRect ButtonRect(int index) const;
  TRect TabRect(int page) const;
  TNotifyEvent OnSelect;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;

 private:
  TDesignerHost* host_;
  int page_ = 0;
  TClass selected_ = nullptr;
};

}  // namespace vcl
