// Actions: commands with a caption, a check, an enabled state, a hint, an image and a shortcut, shared by the
// menu items and tool buttons linked to them. A linked client shows what the action says (every change of the
// action reaches it at once) and executes the action when clicked. OnUpdate runs for every action of every list
// when the message pump goes idle (UpdateActions), so that handlers may enable and check their actions there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/classes/closure.h"
#include "vcl/classes/component.h"
#include "vcl/classes/timer.h"

namespace vcl {

class TCustomActionList;
class TCustomImageList;

// Shortcuts: a virtual key with these modifier bits.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

// What a linked client (a menu item, a tool button) hears of its action. A client is a TComponent linked to its
// action with FreeNotification both ways.
class IActionClient {
 public:
  virtual ~IActionClient() = default;
  virtual void ActionChanged() = 0;
};

class TBasicAction : public TComponent {
  VCL_CLASS(TBasicAction, TComponent)
 public:
  explicit TBasicAction(TComponent* owner);
  ~TBasicAction() override;
  // Runs OnExecute (after the list's OnExecute, which may take it); true when something handled it.
  virtual bool Execute();
  // Runs OnUpdate (after the list's OnUpdate); true when something handled it.
  virtual bool Update();
  void RegisterClient(IActionClient* client);
  void UnregisterClient(IActionClient* client);
  TNotifyEvent OnExecute, OnUpdate;

 protected:
  void Change();
  // A client that goes is forgotten (clients link to their action with FreeNotification).
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::vector<IActionClient*> clients_;
};

// Moves the link of `client` (the component `self`) from the action in `slot` to `value`, with the registration and
// free-notifications both ways; true when it now shows a new action, which the caller then reads.
bool LinkActionClient(TComponent* self, IActionClient* client, TBasicAction*& slot, TBasicAction* value);

class TContainedAction : public TBasicAction {
  VCL_CLASS(TContainedAction, TBasicAction)
 public:
  explicit TContainedAction(TComponent* owner) : TBasicAction(owner) {}
  ~TContainedAction() override;
  TCustomActionList* ActionList() const { return action_list_; }
  void SetActionList(TCustomActionList* list);
  const std::string& Category() const { return category_; }
  void SetCategory(const std::string& value) { category_ = value; }
  int Index() const;
  bool Execute() override;
  bool Update() override;

 private:
  friend class TCustomActionList;
  TCustomActionList* action_list_ = nullptr;
  std::string category_;
};

class TCustomAction : public TContainedAction {
  VCL_CLASS(TCustomAction, TContainedAction)
 public:
  explicit TCustomAction(TComponent* owner) : TContainedAction(owner) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Checked() const { return checked_; }
  // Within a GroupIndex above 0, checking one action unchecks the others of the group in its list.
  void SetChecked(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int value);
  TShortCut ShortCut() const { return short_cut_; }
  void SetShortCut(TShortCut value);
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int value) { group_index_ = value; }
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool value) { auto_check_ = value; }
  // A disabled action does not execute.
  bool Execute() override;
  static void Published(TPropList& list);

 private:
  std::string caption_, hint_;
  bool enabled_ = true, checked_ = false, visible_ = true, auto_check_ = false;
  int image_index_ = -1, group_index_ = 0;
  TShortCut short_cut_ = scNone;
};

class TAction : public TCustomAction {
  VCL_CLASS(TAction, TCustomAction)
 public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

using TActionEvent = TClosure<void(TBasicAction* Action, bool& Handled)>;
VCL_EVENT(TActionEvent)

class TCustomActionList : public TComponent {
  VCL_CLASS(TCustomActionList, TComponent)
 public:
  explicit TCustomActionList(TComponent* owner);
  ~TCustomActionList() override;
  int ActionCount() const { return static_cast<int>(actions_.size()); }
  // REQUIRES: 0 <= index < ActionCount().
  TContainedAction* Actions(int index) const { return actions_.at(static_cast<size_t>(index)); }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* value);
  // The enabled action with this shortcut executes (after its update); true when one did.
  bool IsShortCut(TShortCut short_cut);
  // Runs every action's update.
  void UpdateActions();
  TActionEvent OnExecute, OnUpdate;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> actions_;
  TCustomImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
  VCL_CLASS(TActionList, TCustomActionList)
 public:
  explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
};

// Runs the updates of every action list there is (the pump calls it when it goes idle).
void UpdateAllActions();
// The shortcut of a key with the modifiers now held.
TShortCut ShortCutFromKey(uint16_t key);

}  // namespace vcl
