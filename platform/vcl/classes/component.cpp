/*
 * Maintains the ownership tree of components, the uniqueness of names among siblings and the
 * mutual free-notification links. Constructing with an owner runs InsertComponent, which validates
 * the name, links both sides and then broadcasts opInsert down the owner's tree; RemoveComponent
 * broadcasts opRemove first and unlinks afterwards. Insert and Remove only change the links and
 * tell nobody, which is why DestroyComponents uses Remove directly. Destruction marks the tree,
 * settles the free notifications, frees the owned components and leaves the owner last.
 */
#include "vcl/classes/component.h"

#include <algorithm>

#include "vcl/classes/filer.h"
#include "vcl/classes/typinfo.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace vcl {

void TComponent::Published(TPropList& list) {
  list.Add<TComponent>("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  list.Add<TComponent>(
          "Tag", [](TComponent* c) { return static_cast<int32_t>(c->Tag()); },
          [](TComponent* c, int32_t v) { c->SetTag(v); })
      .Default(0);
}

TComponent::TComponent(TComponent* owner) {
  // The object is still a bare TComponent here, so overrides in a derived class do not yet hear
  // its own opInsert.
  if (owner) owner->InsertComponent(this);
}

// NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
TComponent::~TComponent() {
  Destroying();
  // Each linked component hears that this one goes; the link is cut first so that it cannot answer back.
  while (!free_notifies_.empty()) {
    // Taken from the end afresh on each pass, because a handler may add or drop links while it is
    // being told.
    TComponent* other = free_notifies_.back();
    free_notifies_.pop_back();
    auto& back = other->free_notifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return components_[index];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& v = owner_->components_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::ValidateRename(TComponent* component, const std::string& cur_name, const std::string& new_name) {
  // A change of case only, such as button1 to Button1, must skip the search: it ignores case and
  // would find the component itself.
  if (component && !SameText(cur_name, new_name) && FindComponent(new_name))
    throw EComponentError(Format("A component named %s already exists", {new_name}));
}

void TComponent::SetName(const std::string& name) {
  if (name_ == name) return;
  if (!name.empty() && !IsValidIdent(name)) throw EComponentError(Format("'%s' is not a valid component name", {name}));
  // Names must be unique within the owner, so the owner checks. Without one the component is
  // passed as null, and the default check then accepts the name.
  if (owner_)
    owner_->ValidateRename(this, name_, name);
  else
    ValidateRename(nullptr, name_, name);
  name_ = name;
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_) component->owner_->RemoveComponent(component);
  // Must come before Insert; once listed, a named component would clash with itself.
  ValidateRename(component, "", component->name_);
  Insert(component);
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  ValidateRename(component, component->name_, "");
  // Broadcast before the unlinking, so the component is still in the list and is told of its own
  // removal too.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Unlinking first shortens the list, so the loop ends, and clears owner_, so the child's
    // destructor does not call RemoveComponent and no opRemove goes round the siblings.
    Remove(c);
    c->Free();
  }
}

void TComponent::Destroying() {
  // Stops the walk when a subtree is already marked, as when a destructor runs after Free has
  // marked everything.
  if (state_.Contains(csDestroying)) return;
  state_ << csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  auto link = [](TComponent* a, TComponent* b) {
    // A repeated request adds no second entry, so one removal is enough to undo it.
    if (std::find(a->free_notifies_.begin(), a->free_notifies_.end(), b) == a->free_notifies_.end())
      a->free_notifies_.push_back(b);
    a->state_ << csFreeNotification;
  };
  link(this, component);
  link(component, this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  auto unlink = [](TComponent* a, TComponent* b) {
    auto& v = a->free_notifies_;
    v.erase(std::remove(v.begin(), v.end(), b), v.end());
    // The flag stays set as long as links to other components remain.
    if (v.empty()) a->state_ >> csFreeNotification;
  };
  unlink(this, component);
  unlink(component, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // The link goes before the broadcast, and the null test is needed because RemoveFreeNotification
  // dereferences its argument.
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // From the last to the first; a component may leave the list while it is being told.
  size_t i = components_.size();
  while (i > 0) {
    --i;
    components_[i]->Notification(component, operation);
    // Keeps the index within a list that shrank: with five components, if two leave while index 4
    // is told, i becomes 3 and the next one told is index 2.
    if (i > components_.size()) i = components_.size();
  }
}

void TComponent::Loaded() {
  state_ >> csLoading;
}

void TComponent::SetDesigning(bool value, bool set_children) {
  SetStateFlag(csDesigning, value);
  // With set_children false only this component changes; otherwise the whole owned tree follows.
  if (set_children)
    for (TComponent* c : components_) c->SetDesigning(value, true);
}

void TComponent::SetStateFlag(TComponentStateFlag flag, bool on) {
  if (on)
    state_ << flag;
  else
    state_ >> flag;
}

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Components are owned by the root, so any other component hands over nothing by default.
  if (this != root) return;
  for (TComponent* c : components_)
    if (!c->HasParent()) proc(c);
}

void TComponent::ReadState(TReader* reader) {
  reader->ReadData(this);
}

TRegisterComponentsProc RegisterComponentsProc;

void RegisterComponents(const std::string& page, const std::vector<TClass>& classes) {
  // Tested first because calling an empty std::function would raise std::bad_function_call
  // instead.
  if (!RegisterComponentsProc) throw EComponentError("Invalid component registration");
  RegisterComponentsProc(page, classes);
}

}  // namespace vcl
