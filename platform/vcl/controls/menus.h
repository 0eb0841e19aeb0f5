// Popup menus. Popup(x, y) fires OnPopup, then asks the popup handler which item the user chose (tests install
// one; with none installed the menu closes without a choice), and clicks that item from the message queue once
// Popup has returned, as a real menu's command arrives after the menu's loop ended.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/classes/timer.h"

namespace vcl {

class TMenuItem : public TComponent {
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
  std::string caption_;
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

}  // namespace vcl
