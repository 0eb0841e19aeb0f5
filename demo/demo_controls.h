// The few control shapes the demo needs beyond the class library's: a flat tool button with a caption that stays
// down while checked, a row of them, the splash picture, and menus dropped down as windows on a desktop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/controls/buttons.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/graphics/graphics.h"

namespace demo {

// A flat tool button with a caption; `Down` keeps it pressed (a checked action or a grouped button).
class tool_button_t : public vcl::TSpeedButton {
  VCL_CLASS(tool_button_t, vcl::TSpeedButton)
 public:
  explicit tool_button_t(vcl::TComponent* owner);
  bool Down() const { return down_; }
  void SetDown(bool value);
  // A drop-down button: its menu opens below it instead of the click.
  vcl::TPopupMenu* DropdownMenu = nullptr;
  void Click() override;

 protected:
  void Paint() override;

 private:
  bool down_ = false;
};

// A row of tool buttons laid out left to right by their order of insertion.
class tool_bar_t : public vcl::TPanel {
  VCL_CLASS(tool_bar_t, vcl::TPanel)
 public:
  explicit tool_bar_t(vcl::TComponent* owner);
  tool_button_t* AddButton(const std::string& name, const std::string& caption);
  void AddSeparator();
  // Width of the buttons and separators, plus one pixel.
  int content_width() const { return next_x_ + 1; }
  std::vector<tool_button_t*> buttons;

 private:
  int next_x_ = 2;
};

// The splash picture shown while nothing is open: the product name on a soft gradient, 360 x 160 pixels.
std::unique_ptr<vcl::TBitmap> SplashPicture();

// Drops menus down as real windows while a desktop is shown: installs the popup handler and the menu-bar handler,
// which show a menu's items in a borderless window under the point and wait for a click or the keys (arrows,
// Enter, an item's letter). An item with items of its own opens them beside it; a click elsewhere, or Esc, closes
// the menu without a choice.
void InstallDropDownMenus();

}  // namespace demo
