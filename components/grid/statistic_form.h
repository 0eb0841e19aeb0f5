#pragma once
// The grid's diagnostic window: component and library versions, and the text dumps of the grid's engine view and
// slice, with two buttons that write the view dump and the cube's records to files.
#include <functional>
#include <string>

#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace Quorincube {

class TStatisticForm : public vcl::TForm {
  VCL_CLASS(TStatisticForm, vcl::TForm)
  explicit TStatisticForm(vcl::TComponent* owner);
  vcl::TComponent* component() const { return component_; }

 protected:
  void DoShow() override;

 private:
  vcl::TComponent* component_;
};

// A form whose window is owned by a given native window, so that it stays in front of it.
template <class Base>
class parented_form_t : public Base {
 public:
  parented_form_t(vcl::TComponent* owner, HWND parent) : Base(owner), parent_(parent) {}

 protected:
  void CreateParams(vcl::TCreateParams& params) override {
    Base::CreateParams(params);
    params.WndParent = parent_;
  }

 private:
  HWND parent_;
};

// Builds, fills and shows the window for a grid, modally; its place and size are kept for the next opening.
void show_statistics_window(vcl::TWinControl* grid);
// The window's text for a grid.
std::string statistics_text(vcl::TWinControl* grid);
// Hears the grid and the full path of each file that the window's "Out view" and "Save to CSV" wrote (nothing
// when a write failed), so that a program can tell its user where the file is. Answers the previous listener.
using TStatisticsFileListener = std::function<void(vcl::TWinControl* grid, const std::string& path)>;
TStatisticsFileListener set_statistics_file_listener(TStatisticsFileListener listener);
// The remembered rectangle (empty until the window was closed once); settable so that a test starts afresh.
vcl::TRect statistics_window_rect();
void set_statistics_window_rect(const vcl::TRect& r);

}  // namespace Quorincube
