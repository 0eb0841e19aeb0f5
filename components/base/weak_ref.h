#pragma once
// Weak references. An object of one of the five weak-referenceable bases owns a TWeakRefHolder; the first
// reference taken creates a shared block {object, count}, and every TWeakReference or TWeakRefProxy holds one
// count of it. The object's destructor clears the block's object pointer before the class library's destructor
// runs, so references outlive the object safely and read nil. Main thread only: the counts are plain integers.
#include <cstdint>
#include <string>

#include "components/base/exceptions.h"
#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/classes/persistent.h"

namespace Quorincube {

struct weak_block_t {
  vcl::TObject* object;
  int32_t count;
};

// The common part: one counted share of a block, released on destruction (the last frees the block).
class TWeakRefBase {
 public:
  TWeakRefBase() = default;
  TWeakRefBase(const TWeakRefBase& other) : block_(other.block_) { acquire(); }
  TWeakRefBase& operator=(const TWeakRefBase& other);
  ~TWeakRefBase() { release(); }

 protected:
  explicit TWeakRefBase(weak_block_t* block) : block_(block) { acquire(); }
  vcl::TObject* object() const { return block_ ? block_->object : nullptr; }
  void acquire() {
    if (block_) ++block_->count;
  }
  void release();

  weak_block_t* block_ = nullptr;
};

// The member of a weak-referenceable object; it creates the block on the first reference and kills it with the
// object.
class TWeakRefHolder : public TWeakRefBase {
 public:
  explicit TWeakRefHolder(vcl::TObject* self) : self_(self) {}
  TWeakRefHolder(const TWeakRefHolder&) = delete;
  TWeakRefHolder& operator=(const TWeakRefHolder&) = delete;
  ~TWeakRefHolder() { kill(); }

  // The block, created on first use with the holder's own count.
  weak_block_t* block();
  // Clears the object pointer: every reference reads nil from now on.
  void kill() {
    if (block_) block_->object = nullptr;
  }

 private:
  vcl::TObject* self_;
};

// A weak reference to a T; empty by default.
template <class T>
class TWeakReference : public TWeakRefBase {
 public:
  TWeakReference() = default;
  explicit TWeakReference(weak_block_t* block) : TWeakRefBase(block) {}
  // Nil when empty or when the object is gone.
  T* get() const { return static_cast<T*>(dynamic_cast<T*>(object())); }
  // REQUIRES: the object lives; raises EDeletedObject otherwise.
  T* get_checked() const {
    T* target = get();
    if (!target) throw EDeletedObject();
    return target;
  }
  explicit operator bool() const { return get() != nullptr; }
};

// An untyped weak reference, as passed around where the class is not known.
class TWeakRefProxy : public TWeakRefBase {
 public:
  TWeakRefProxy() = default;
  explicit TWeakRefProxy(weak_block_t* block) : TWeakRefBase(block) {}
  vcl::TObject* get() const { return object(); }
  vcl::TObject* get_checked() const {
    if (!object()) throw EDeletedObject();
    return object();
  }
};

// The five weak-referenceable bases. Each offers weak_block() for the reference helpers below.
#define Q_WEAK_REF_MEMBERS           \
 public:                             \
  weak_block_t* weak_block() {       \
    return weak_holder_.block();     \
  }                                  \
                                     \
 private:                            \
  TWeakRefHolder weak_holder_{this}; \
                                     \
 public:

class TWRefObject : public vcl::TObject {
  VCL_CLASS(TWRefObject, vcl::TObject)
  Q_WEAK_REF_MEMBERS
  TWRefObject() = default;
};

class TWRefPersistent : public vcl::TPersistent {
  VCL_CLASS(TWRefPersistent, vcl::TPersistent)
  Q_WEAK_REF_MEMBERS
  TWRefPersistent() = default;
};

class TWRefCollectionItem : public vcl::TCollectionItem {
  VCL_CLASS(TWRefCollectionItem, vcl::TCollectionItem)
  Q_WEAK_REF_MEMBERS
  explicit TWRefCollectionItem(vcl::TCollection* collection) : vcl::TCollectionItem(collection) {}
};

class TWRefOwnedCollection : public vcl::TOwnedCollection {
  VCL_CLASS(TWRefOwnedCollection, vcl::TOwnedCollection)
  Q_WEAK_REF_MEMBERS
  TWRefOwnedCollection(vcl::TPersistent* owner, vcl::TClass item_class) : vcl::TOwnedCollection(owner, item_class) {}
};

// A component whose notifications and loading go through two own virtual slots, bypassed while it is being
// destroyed.
class TWRefComponent : public vcl::TComponent {
  VCL_CLASS(TWRefComponent, vcl::TComponent)
  Q_WEAK_REF_MEMBERS
  explicit TWRefComponent(vcl::TComponent* owner) : vcl::TComponent(owner) {}

  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
  void Loaded() override;
  virtual void notification(vcl::TComponent* component, vcl::TOperation operation) {
    vcl::TComponent::Notification(component, operation);
  }
  virtual void loaded() { vcl::TComponent::Loaded(); }
  // The name path; for a component without a name "<owner name>->" (when the owner has a name) and the class name.
  std::string GetNamePath() const override;
};

#undef Q_WEAK_REF_MEMBERS

// A weak reference to any object of the five bases.
template <class T>
TWeakReference<T> weak_ref(T* object) {
  if (!object) return TWeakReference<T>();
  return TWeakReference<T>(object->weak_block());
}

}  // namespace Quorincube
