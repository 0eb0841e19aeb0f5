// Popup menus. Popup(x, y) fires OnPopup, then asks the popup handler which item the user chose (tests install
// one); with none installed the menu drops down as a window while menus are shown as windows (MenuWindowsShown),
// and otherwise closes without a choice. The chosen item is clicked from the message queue once Popup has
// returned, as a real menu's command arrives after the menu's loop ended.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/classes/timer.h"
#include "vcl/controls/actnlist.h"

namespace vcl {

// A menu item. Linked to an action (SetAction), it shows the action's caption, check, enabled state, visibility,
// hint and shortcut, and a click executes the action.
class TMenuItem : public TComponent, public IActionClient {
  VCL_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value) { caption_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  bool Checked() const { return checked_; }
  void SetChecked(bool value) { checked_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  TShortCut ShortCut() const { return short_cut_; }
  void SetShortCut(TShortCut value) { short_cut_ = value; }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int value) { image_index_ = value; }
  TBasicAction* Action() const { return action_; }
  void SetAction(TBasicAction* value);
  void ActionChanged() override;
  // The enabled, visible leaf item (this one or below) with this shortcut; nil when none.
  TMenuItem* FindShortCut(TShortCut short_cut);
  // The item's accelerator: the lower-case character after a single '&' of the caption, 0 when none.
  char Accelerator() const;

  int Count() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 0 <= index < Count() (raises EMenuError otherwise).
  TMenuItem* Items(int index) const;
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  void Clear();
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return parent_; }
  // The item whose caption is this text, "&" prefixes ignored; nil when none.
  TMenuItem* Find(const std::string& caption) const;

  // Runs OnClick for an enabled item.
  virtual void Click();
  TNotifyEvent OnClick;

 private:
  void Notification(TComponent* component, TOperation operation) override;
  std::string caption_;
  std::string hint_;
  TShortCut short_cut_ = scNone;
  int image_index_ = -1;
  TBasicAction* action_ = nullptr;
  bool enabled_ = true;
  bool checked_ = false;
  bool visible_ = true;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
};

class TPopupMenu : public TComponent {
  VCL_CLASS(TPopupMenu, TComponent)
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  TMenuItem* Items() const { return items_; }
  TComponent* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(TComponent* value);
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool value) { auto_popup_ = value; }
  // Shows the menu at a screen point.
  virtual void Popup(int x, int y);
  TNotifyEvent OnPopup;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  virtual void DoPopup(TObject* sender);

 private:
  TMenuItem* items_;
  TComponent* popup_component_ = nullptr;
  bool auto_popup_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The popup handler: gets the menu and the screen point and answers the chosen item (a visible, enabled leaf of
// the menu) or nil. Returns the previous handler.
using TPopupHandler = std::function<TMenuItem*(TPopupMenu* menu, int x, int y)>;
TPopupHandler SetPopupHandler(TPopupHandler handler);

// A form's menu bar (TCustomForm::SetMenu attaches it). The bar shows the visible top items; a press on one, or
// Alt with its accelerator, or F10 (the first item) opens it: the menu-bar handler is asked which item of the
// opened one the user chose (tests install one; with none the menu drops down as a window while menus are shown
// as windows, and otherwise closes without a choice), and the chosen item is clicked from the queue once the menu has closed. A shortcut of an
// item clicks it when its form has the focus.
class TMainMenu : public TComponent {
  VCL_CLASS(TMainMenu, TComponent)
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;
  TMenuItem* Items() const { return items_; }
  // Opens a top item (as a press on it in the bar would).
  void Open(TMenuItem* top);
  // The top item opened now (nil when none), for painting and tests.
  TMenuItem* OpenedItem() const { return opened_; }
  // Asked by whoever shows the opened menu (Left or Right pressed in it): when the menu closes without a choice,
  // the next usable top item that way opens instead, wrapping round the bar. -1 left, +1 right.
  void OpenNeighbour(int direction) { neighbour_ = direction < 0 ? -1 : direction > 0 ? 1 : 0; }
  // A key pressed on the menu's form: a shortcut clicks its item; Alt+accelerator and F10 open a top item.
  bool IsShortCut(uint16_t key);
  // Called when the bar's look changes (items added, captions changed): the form repaints its frame.
  void Changed();
  TNotifyEvent OnChange;

 private:
  TMenuItem* items_;
  TMenuItem* opened_ = nullptr;
  int neighbour_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The menu-bar handler: gets the menu, the top item opened and the screen point under it; answers the chosen
// item (a visible, enabled leaf below the opened one) or nil. Returns the previous handler.
using TMenuBarHandler = std::function<TMenuItem*(TMainMenu* menu, TMenuItem* opened, int x, int y)>;
TMenuBarHandler SetMenuBarHandler(TMenuBarHandler handler);

// Menus as windows: a borderless top-level window of rows (a "-" caption is a separator line) under the point,
// with checks, disabled rows greyed and an arrow on rows with items of their own. It holds the mouse and the keys
// while open: a release on an enabled row chooses it, a row with items opens them beside it, a press outside
// closes the menu; the arrows move between rows, Enter or an item's letter chooses, Right opens a sub-menu, Esc
// (and Left in a sub-menu) goes back. Menus open as windows while a desktop backend is installed, or always after
// SetMenuWindows(true) (tests drive them through the input driver); headless, once nothing is left in the queue
// to answer, a menu window closes without a choice.
void SetMenuWindows(bool always);
bool MenuWindowsShown();
// Shows the items of `items` as a menu window at a screen point and waits: the chosen leaf item, or nil.
TMenuItem* DropDownMenu(TMenuItem* items, int x, int y);
// The same for a menu of the bar; Left and Right in it ask the bar to open its neighbour (OpenNeighbour).
TMenuItem* DropDownMenuOfBar(TMainMenu* menu, TMenuItem* opened, int x, int y);

// A caption as it reads, without its accelerator marks ("&File" reads "File", "&&" reads "&").
std::string StripHotkey(const std::string& caption);

}  // namespace vcl
