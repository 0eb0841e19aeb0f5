/*
 * Connects actions to the clients that show them and to the lists that group them. A setter that
 * alters what clients show calls Change, which calls ActionChanged on the registered clients.
 * Execution and update go to the list's handler first and reach the action's own handler if that
 * one leaves `handled` false. Lists and actions hold plain pointers to each other, so both
 * destructors cut the link.
 */
#include "vcl/controls/actnlist.h"

#include <algorithm>

#include "vcl/controls/imglist.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"

namespace vcl {
namespace {

// Holds pointers it does not own: a list adds itself in its constructor and removes itself in its
// destructor.
std::vector<TCustomActionList*>& all_lists() {
  static std::vector<TCustomActionList*> lists;
  return lists;
}

}  // namespace

// GetKeyState returns a negative value while a key is held. With Ctrl held, key 0x53 gives 0x4053;
// with Shift as well, 0x6053. The key code must stay below 0x2000 to leave the modifier bits
// alone.
TShortCut ShortCutFromKey(uint16_t key) {
  TShortCut s = key;
  if (GetKeyState(VK_SHIFT) < 0) s |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= scCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= scAlt;
  return s;
}

void UpdateAllActions() {
  // A handler may free a list: walk a copy and check each is still there.
  std::vector<TCustomActionList*> lists = all_lists();
  for (TCustomActionList* l : lists)
    if (std::find(all_lists().begin(), all_lists().end(), l) != all_lists().end()) l->UpdateActions();
}

// ---------------------------------------------------------------------------------------------------------------

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() = default;

void TBasicAction::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove)
    if (auto* client = dynamic_cast<IActionClient*>(component)) UnregisterClient(client);
}

void TBasicAction::RegisterClient(IActionClient* client) {
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void TBasicAction::UnregisterClient(IActionClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

// A client may unlink itself or another one in ActionChanged, so the walk uses a copy and looks
// each pointer up again before the call. One registered during the walk is not called in this
// round.
void TBasicAction::Change() {
  std::vector<IActionClient*> clients = clients_;
  for (IActionClient* c : clients)
    if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) c->ActionChanged();
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

TContainedAction::~TContainedAction() {
  SetActionList(nullptr);
}

void TContainedAction::SetActionList(TCustomActionList* list) {
  if (action_list_ == list) return;
  if (action_list_) {
    auto& v = action_list_->actions_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  action_list_ = list;
  if (list) list->actions_.push_back(this);
}

int TContainedAction::Index() const {
  if (!action_list_) return -1;
  auto& v = action_list_->actions_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

bool TContainedAction::Execute() {
  if (action_list_ && action_list_->OnExecute) {
    bool handled = false;
    action_list_->OnExecute(this, handled);
    if (handled) return true;
  }
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (action_list_ && action_list_->OnUpdate) {
    bool handled = false;
    action_list_->OnUpdate(this, handled);
    if (handled) return true;
  }
  return TBasicAction::Update();
}

// ---------------------------------------------------------------------------------------------------------------

void TCustomAction::Published(TPropList& p) {
  p.Add<TCustomAction>("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
  p.Add<TCustomAction>("Category", &TCustomAction::Category, &TCustomAction::SetCategory);
  p.Add<TCustomAction>("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked).Default(false);
  p.Add<TCustomAction>("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(true);
  p.Add<TCustomAction>("GroupIndex", &TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex).Default(0);
  p.Add<TCustomAction>("Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
  p.Add<TCustomAction>("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1);
  p.Add<TCustomAction>("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible).Default(true);
}

void TCustomAction::SetCaption(const std::string& value) {
  if (caption_ == value) return;
  caption_ = value;
  Change();
}
// An equal value returns early, as in the setters around it: an update handler that sets the same
// state on each idle pass then notifies no client.
void TCustomAction::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Change();
}
void TCustomAction::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // checked_ is already set here, so clients of the unchecked actions, which are told first, can
  // read the new state. The nested calls pass false and so never enter this loop. With A checked
  // and B being checked in group 2, A changes and notifies, then B notifies.
  if (value && group_index_ > 0 && ActionList())
    for (int i = 0; i < ActionList()->ActionCount(); ++i)
      if (auto* a = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
          a && a != this && a->group_index_ == group_index_)
        a->SetChecked(false);
  Change();
}
void TCustomAction::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  Change();
}
void TCustomAction::SetHint(const std::string& value) {
  if (hint_ == value) return;
  hint_ = value;
  Change();
}
void TCustomAction::SetImageIndex(int value) {
  if (image_index_ == value) return;
  image_index_ = value;
  Change();
}
void TCustomAction::SetShortCut(TShortCut value) {
  if (short_cut_ == value) return;
  short_cut_ = value;
  Change();
}

bool TCustomAction::Execute() {
  // The update comes first so that enabled_ is current. An automatic check flips before the
  // handler runs, so the handler reads the new state; the flip stays even when no handler is set
  // and the result is false.
  Update();
  if (!enabled_) return false;
  if (auto_check_) SetChecked(!checked_);
  return TContainedAction::Execute();
}

// ---------------------------------------------------------------------------------------------------------------

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {
  all_lists().push_back(this);
}

TCustomActionList::~TCustomActionList() {
  auto& lists = all_lists();
  lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
  std::vector<TContainedAction*> actions = actions_;
  // Without this, an action that outlives the list would reach into the destroyed list from its
  // own destructor, through SetActionList.
  for (TContainedAction* a : actions) a->action_list_ = nullptr;
  actions_.clear();
}

void TCustomActionList::SetImages(TCustomImageList* value) {
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

bool TCustomActionList::IsShortCut(TShortCut short_cut) {
  if (short_cut == scNone) return false;
  // The first action with the shortcut decides: if its update leaves it disabled, the result is
  // false and later ones with the same shortcut are not tried.
  for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) {
    auto* ca = dynamic_cast<TCustomAction*>(a);
    if (!ca || ca->ShortCut() != short_cut) continue;
    ca->Update();
    if (!ca->Enabled()) return false;
    ca->Execute();
    return true;
  }
  return false;
}

void TCustomActionList::UpdateActions() {
  std::vector<TContainedAction*> actions = actions_;
  for (TContainedAction* a : actions)
    if (std::find(actions_.begin(), actions_.end(), a) != actions_.end()) a->Update();
}

// Undoes both links to the old action before making the new ones, so the old action no longer
// calls the client. The result is false for an unchanged action as well as for a null one.
bool LinkActionClient(TComponent* self, IActionClient* client, TBasicAction*& slot, TBasicAction* value) {
  if (slot == value) return false;
  if (slot) {
    slot->UnregisterClient(client);
    slot->RemoveFreeNotification(self);
  }
  slot = value;
  if (!value) return false;
  value->RegisterClient(client);
  value->FreeNotification(self);
  return true;
}

}  // namespace vcl
