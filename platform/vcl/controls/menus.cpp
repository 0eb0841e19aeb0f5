#include "vcl/controls/menus.h"

#include <algorithm>
#include <utility>

#include "vcl/controls/window.h"

namespace vcl {
namespace {

TPopupHandler& popup_handler() {
  static TPopupHandler handler;
  return handler;
}

std::string StripPrefix(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

bool ContainsItem(const TMenuItem* root, const TMenuItem* item) {
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i) == item || ContainsItem(root->Items(i), item)) return true;
  return false;
}

}  // namespace

TPopupHandler SetPopupHandler(TPopupHandler handler) { return std::exchange(popup_handler(), std::move(handler)); }

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  Clear();
  if (parent_) parent_->Remove(this);
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("Menu index out of range");
  return items_[index];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_) throw EInvalidOperation("Menu inserted twice");
  if (index < 0 || index > Count()) throw EListError("Menu index out of range");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
}

void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* item = items_.back();
    Remove(item);
    // Items owned by a component (a form) are freed by their owner.
    if (!item->Owner()) item->Free();
  }
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
  std::string want = StripPrefix(caption);
  for (TMenuItem* item : items_)
    if (StripPrefix(item->caption_) == want) return item;
  return nullptr;
}

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu() {
  *alive_ = false;
  items_->Free();
}

void TPopupMenu::SetPopupComponent(TComponent* value) {
  if (popup_component_ == value) return;
  if (popup_component_) popup_component_->RemoveFreeNotification(this);
  popup_component_ = value;
  if (value) value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popup_component_) popup_component_ = nullptr;
}

void TPopupMenu::DoPopup(TObject* sender) {
  if (OnPopup) OnPopup(sender);
}

void TPopupMenu::Popup(int x, int y) {
  DoPopup(this);
  TMenuItem* chosen = popup_handler() ? popup_handler()(this, x, y) : nullptr;
  if (!chosen || !ContainsItem(items_, chosen) || chosen->Count() > 0) return;
  // The item may be gone by the time the queue runs: look it up again then.
  TPopupMenu* menu = this;
  PostCall([menu, chosen, alive = alive_]() {
    if (*alive && ContainsItem(menu->Items(), chosen) && chosen->Enabled() && chosen->Visible()) chosen->Click();
  });
}

}  // namespace vcl
