// The few control shapes the demo's form needs beyond the standard ones here: a command object that keeps its
// check and enabled state on every button and menu item showing it (an action), a tool button that stays down
// while checked, a menu bar of buttons that drop their menus down, and the splash picture.
// They are deliberately small; the class library's own action lists, tool bars, main menu, status bar and image
// take their place where this build has them.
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

class tool_button_t;

// A command: caption, category, checked and enabled state, and what it does. Every linked button and menu item
// shows the state; executing a disabled action does nothing.
class action_t {
 public:
  action_t(std::string name, std::string caption, std::string category)
      : name_(std::move(name)), caption_(std::move(caption)), category_(std::move(category)) {}
  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  const std::string& Category() const { return category_; }
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // True when it ran.
  bool Execute();
  std::function<void()> OnExecute;

  void link(tool_button_t* button);
  void link(vcl::TMenuItem* item);
  void unlink_all() { buttons_.clear(), items_.clear(); }

 private:
  void show_state();
  std::string name_, caption_, category_;
  bool checked_ = false, enabled_ = true;
  std::vector<tool_button_t*> buttons_;
  std::vector<vcl::TMenuItem*> items_;
};

// A flat tool button with a caption; `Down` keeps it pressed (a checked action or a grouped button).
class tool_button_t : public vcl::TSpeedButton {
  VCL_CLASS(tool_button_t, vcl::TSpeedButton)
 public:
  explicit tool_button_t(vcl::TComponent* owner);
  bool Down() const { return down_; }
  void SetDown(bool value);
  action_t* Action() const { return action_; }
  void SetAction(action_t* action);
  // A drop-down button: its menu opens below it instead of the click.
  vcl::TPopupMenu* DropdownMenu = nullptr;
  void Click() override;

 protected:
  void Paint() override;

 private:
  bool down_ = false;
  action_t* action_ = nullptr;
};

// A row of tool buttons laid out left to right by their order of insertion.
class tool_bar_t : public vcl::TPanel {
  VCL_CLASS(tool_bar_t, vcl::TPanel)
 public:
  explicit tool_bar_t(vcl::TComponent* owner);
  tool_button_t* AddButton(const std::string& name, const std::string& caption, action_t* action = nullptr);
  void AddSeparator();
  // Width of the buttons and separators, plus one pixel.
  int content_width() const { return next_x_ + 1; }
  std::vector<tool_button_t*> buttons;

 private:
  int next_x_ = 2;
};

// A menu bar: one button per top-level menu; a click drops that menu down below the button.
class menu_bar_t : public vcl::TPanel {
  VCL_CLASS(menu_bar_t, vcl::TPanel)
 public:
  explicit menu_bar_t(vcl::TComponent* owner);
  // The popup menu that holds the items of a top-level menu.
  vcl::TPopupMenu* AddMenu(const std::string& caption);
  tool_button_t* MenuButton(int index) const { return headers_[size_t(index)]; }
  vcl::TPopupMenu* Menu(int index) const { return menus_[size_t(index)]; }
  int Count() const { return int(menus_.size()); }

 private:
  std::vector<tool_button_t*> headers_;
  std::vector<vcl::TPopupMenu*> menus_;
  int next_x_ = 2;
};

// A menu item with a caption and click handler, added to `parent`.
vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, const std::string& caption, std::function<void()> click);
vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, action_t* action);

// The splash picture shown while nothing is open: the product name on a soft gradient, 360 x 160 pixels.
std::unique_ptr<vcl::TBitmap> SplashPicture();

// Drops menus down as real windows while a desktop is shown: installs a popup handler that shows the menu's
// items in a borderless window under the point and waits for a click (Esc or a click elsewhere closes it).
void InstallDropDownMenus();

}  // namespace demo
