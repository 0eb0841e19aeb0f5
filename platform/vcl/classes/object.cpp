/*
 * Builds each class's full property and method tables on first use and keeps a process-wide map
 * from names to classes. Properties and Methods start from a copy of the parent's result and merge
 * in what the class publishes itself, so a call resolves the ancestors first. The method lookups
 * scan that merged table. The registry is independent of these tables and guards its map with a
 * reader/writer lock.
 */
#include "vcl/classes/object.h"

#include <algorithm>
#include <map>
#include <shared_mutex>

#include "vcl/classes/typinfo.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace vcl {

TClass TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr, &detail::CreateInstance<TObject>, nullptr);
  return &info;
}

bool TClassInfo::ClassNameIs(std::string_view name) const {
  return SameText(name_, name);
}

bool TClassInfo::InheritsFrom(TClass other) const {
  for (TClass c = this; c; c = c->parent_)
    if (c == other) return true;
  return false;
}

TObject* TClassInfo::Create(TObject* arg) const {
  if (!factory_) throw EInvalidOperation(Format("Cannot create an instance of abstract class %s", {name_}));
  return factory_(arg);
}

const std::vector<const TPropInfo*>& TClassInfo::Properties() const {
  std::call_once(once_, [this] {
    if (parent_) all_ = parent_->Properties();
    if (!publisher_) return;
    auto own = std::make_shared<TPropList>();
    publisher_(*own);
    for (const TPropInfo& p : own->Items()) {
      auto slot = std::find_if(all_.begin(), all_.end(), [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
      // With A, B, C inherited, redeclaring B gives A, B, C with the new B in the old place; with
      // MovesHere set it gives A, C, B.
      if (!p.MovesHere) {
        if (slot != all_.end())
          *slot = &p;
        else
          all_.push_back(&p);
        continue;
      }
      if (!p.PropType && slot == all_.end())
        throw EInvalidOperation(Format("%s redeclares %s, which its base does not publish", {name_, p.Name}));
      // Without a PropType the entry only names an inherited property, whose description is
      // reused. The pointer is copied out before erase invalidates the slot.
      const TPropInfo* taken = p.PropType ? &p : *slot;
      if (slot != all_.end()) all_.erase(slot);
      all_.push_back(taken);
    }
    // The merged table points into this list, so the class info must keep it alive; moving the
    // shared pointer leaves the elements where they are.
    own_ = std::move(own);
  });
  return all_;
}

const std::vector<const TMethodInfo*>& TClassInfo::Methods() const {
  std::call_once(methods_once_, [this] {
    if (parent_) all_methods_ = parent_->Methods();
    if (!method_publisher_) return;
    auto own = std::make_shared<TMethodList>();
    method_publisher_(*own);
    for (const TMethodInfo& method : own->Items()) {
      auto slot = std::find_if(all_methods_.begin(), all_methods_.end(),
                               [&](const TMethodInfo* known) { return SameText(known->Name, method.Name); });
      if (slot != all_methods_.end())
        *slot = &method;
      else
        all_methods_.push_back(&method);
    }
    own_methods_ = std::move(own);
  });
  return all_methods_;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TMethodInfo* method : Methods())
    if (SameText(method->Name, name)) return method;
  return nullptr;
}

const TMethodInfo* TObject::MethodAddress(std::string_view name) const {
  return ClassType()->FindMethod(name);
}

std::string TObject::MethodName(const TMethod& method) const {
  if (method.Id != 0 || !method.Data) return "";
  // Code alone would also match the same method bound to another object, hence the second
  // comparison with the data pointer this object yields.
  for (const TMethodInfo* published : ClassType()->Methods())
    if (published->Code == method.Code && published->DataOf(this) == method.Data) return published->Name;
  return "";
}

namespace detail {
uint64_t NextClosureId() {
  // Ids start at 1, which keeps 0 free as the "no id" value MethodName tests for.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

namespace {

struct Registry {
  std::shared_mutex mutex;
  std::map<std::string, TClass> classes;  // keyed by upper-cased name
};

// Constructed on first use, so classes can register during static initialization in whatever order
// the units run.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterClass(TClass c) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.classes[UpperCase(c->ClassName())] = c;
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass c) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  auto it = r.classes.find(UpperCase(c->ClassName()));
  // A later class of the same name replaces the earlier entry; unregistering the earlier one must
  // then leave its successor in place.
  if (it != r.classes.end() && it->second == c) r.classes.erase(it);
}

TClass GetClass(std::string_view name) {
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  auto it = r.classes.find(UpperCase(name));
  return it == r.classes.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name) {
  TClass c = GetClass(name);
  if (!c) throw EClassNotFound(Format("Class %s not found", {std::string(name)}));
  return c;
}

}  // namespace vcl
