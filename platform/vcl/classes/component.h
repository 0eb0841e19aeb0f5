#pragma once
// TComponent: a named persistent that owns other components and hears about their arrival and departure.
//  - The owner keeps its components in creation order and destroys them with itself (last first).
//  - Notification(c, op) is broadcast: the default forwards it to every owned component, so everything on a
//    form hears about every insertion and removal on it; opRemove also drops a free-notification link.
//  - FreeNotification links are mutual; a destroyed component sends opRemove to each linked component.
//  - Destruction (through Free or delete): csDestroying on itself and all owned components first, then the
//    free-notifications, then the owned components are destroyed, then it leaves its owner (which broadcasts
//    opRemove). Free() marks the states before any destructor runs; a bare delete marks them in ~TComponent.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/classes/persistent.h"
#include "vcl/rtl/set.h"

namespace vcl {

enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation { opInsert, opRemove };

class TReader;
class TWriter;
class TComponent;

// Receives each child a component hands to the writer (GetChildren).
using TGetChildProc = std::function<void(TComponent* child)>;

class TComponent : public TPersistent {
  VCL_CLASS(TComponent, TPersistent)
 public:
  using CreateArg = TComponent;  // the virtual constructor's argument: the owner

  explicit TComponent(TComponent* owner);
  // NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // REQUIRES: 0 <= index < ComponentCount() (raises EListError otherwise).
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  TComponent* FindComponent(std::string_view name) const;  // case-insensitive; nil when absent

  const std::string& Name() const { return name_; }
  // Raises EComponentError for a name that is not an identifier or that a sibling already has.
  virtual void SetName(const std::string& name);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  TComponentState ComponentState() const { return state_; }

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  virtual void Notification(TComponent* component, TOperation operation);

  // Called once streaming has filled the component; clears csLoading.
  virtual void Loaded();
  // Marks this component and, recursively, its owned components as being destroyed.
  void Destroying();
  void BeforeDestruction() override { Destroying(); }

  // State hooks for the filer, the designer and tests: the class library sets these while streaming, the IDE
  // sets csDesigning.
  void Loading() { state_ << csLoading; }
  void SetDesigning(bool value, bool set_children = true);
  void SetStateFlag(TComponentStateFlag flag, bool on);

  // Parents, for components that live inside another (controls): the filer sets a child's parent through
  // ReadState while it reads a form, and writes children through GetChildren. A plain component has none.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* value) { (void)value; }
  // The component whose children are read next: the reader's Parent while they are read.
  virtual TComponent* GetChildParent() { return this; }
  // Hands the writer the components stored inside this one. The default: for the root being written, its
  // owned components that have no parent (those with one are written by their parent).
  virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
  // Reads this component's properties and children; controls override it to take the reader's Parent first.
  virtual void ReadState(TReader* reader);

  TPersistent* GetOwner() const override { return owner_; }
  std::string GetNamePath() const override { return name_; }

  static void Published(TPropList& list);

 protected:
  virtual void ValidateRename(TComponent* component, const std::string& cur_name, const std::string& new_name);

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  intptr_t tag_ = 0;
  TComponentState state_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> free_notifies_;
};

// Component palette registration. The runtime packages register through RegisterComponents without knowing the
// designer: a design-time host installs RegisterComponentsProc; without one, registering raises EComponentError
// "Invalid component registration".
using TRegisterComponentsProc = std::function<void(const std::string& page, const std::vector<TClass>& classes)>;
extern TRegisterComponentsProc RegisterComponentsProc;
void RegisterComponents(const std::string& page, const std::vector<TClass>& classes);

}  // namespace vcl
