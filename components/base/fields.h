#pragma once
// Field collections: the owned collections of named fields that every component publishes (a cube's dimensions
// and facts, the formula context's constants and functions, a fact's per-dimension aggregations, ...).
//
// Each change reaches the owner's one change handler (sender, bits, before):
//  - a before-change notice, sent directly and only while the before-notice mute count is 0: nb_definition for Add,
//    Insert, _delete and a rename, nb_all for Clear and Assign;
//  - an after-change notice through update(): collected while a batch is open (BeginUpdate/EndUpdate, which
//    replace the class library's) and sent when the last batch closes, together with the batch marker nb_batch.
// Nothing is sent while the collection is in a Loading guard or while its owning component (or one up its
// owner chain) is loading from a stream.
#include <cstdint>
#include <string>

#include "components/base/exceptions.h"
#include "components/base/weak_ref.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/typinfo.h"

namespace Quorincube {

class TOLAPFields;

// (sender, change bits, before-change flag).
using TFieldsChangeHandler = vcl::TClosure<void(vcl::TObject* sender, uint32_t bits, bool before)>;

class TOLAPFieldItem : public TWRefCollectionItem {
  VCL_CLASS(TOLAPFieldItem, TWRefCollectionItem)
  explicit TOLAPFieldItem(vcl::TCollection* collection);

  const std::string& FieldName() const { return field_name_; }
  // The FieldName setter: refuses a name another item has (message 11); clears the parent item.
  void set_name(const std::string& name);

  std::string GetDisplayName() const override;
  void Assign(vcl::TPersistent* source) override;

  // The holding collection, or nil when it is no field collection.
  TOLAPFields* fields() const;
  // The holding collection typed C; raises EInvalidOperation when there is none of that class.
  template <class C>
  C* GetSafeOwner() const {
    if (auto* collection = dynamic_cast<C*>(Collection())) return collection;
    throw vcl::EInvalidOperation("Field is not a collection member or the collection has invalid type.");
  }
  // The parent item typed I; raises EInvalidOperation when there is none of that class.
  template <class I>
  I* GetSafeParentItem() const {
    if (auto* parent = dynamic_cast<I*>(parent_item)) return parent;
    throw vcl::EInvalidOperation("Field is not assigned to parent or the parent item has invalid type.");
  }

  // Index of the engine dimension or fact this item stands for; -1 while unbound.
  int32_t engine_pos = -1;
  // The item of the same name in a parent collection (assign_parent); not owned.
  TOLAPFieldItem* parent_item = nullptr;

  static void Published(vcl::TPropList& p);

 protected:
  // The class library's after-change path of the holding field collection, when there is one.
  void changed_bits(uint32_t bits);
  // A before-change notice through the holding field collection, unless its before notices are muted.
  void notify_before(uint32_t bits);

 private:
  std::string field_name_;
};

class TOLAPDisplayField : public TOLAPFieldItem {
  VCL_CLASS(TOLAPDisplayField, TOLAPFieldItem)
  explicit TOLAPDisplayField(vcl::TCollection* collection) : TOLAPFieldItem(collection) {}

  const std::string& Caption() const { return caption_; }
  const std::string& Format() const { return format_; }
  // Display changes: an after-change notice nb_display only.
  void set_caption(const std::string& caption);
  virtual void set_format(const std::string& format);

  void Assign(vcl::TPersistent* source) override;

  static void Published(vcl::TPropList& p);

 protected:
  std::string caption_;
  std::string format_;
};

class TOLAPFields : public TWRefOwnedCollection {
  VCL_CLASS(TOLAPFields, TWRefOwnedCollection)
  TOLAPFields(vcl::TPersistent* owner, vcl::TClass item_class, TFieldsChangeHandler handler);

  TOLAPFieldItem* Add(const std::string& name);
  TOLAPFieldItem* Insert(int index);
  void Clear() override;
  void Assign(vcl::TPersistent* source) override;
  int IndexOf(const TOLAPFieldItem* item) const;
  // The first item whose FieldName equals the name byte for byte; an empty name finds nothing. Raises message 12
  // when `raise` is set and none matches.
  TOLAPFieldItem* Find(const std::string& name, bool raise) const;
  TOLAPFieldItem* get_item(int index) const { return static_cast<TOLAPFieldItem*>(GetItem(index)); }
  void set_item(int index, TOLAPFieldItem* item);

  void BeginUpdate() override;
  void EndUpdate() override;
  void Update(vcl::TCollectionItem* item) override;

  vcl::TPersistent* GetOwner() const override { return owner_; }
  // The component that owns this collection, through nested field collections; nil when none.
  vcl::TComponent* get_owner_comp() const;
  // True while the owning component, or one up its owner chain, is loading from a stream.
  bool owner_loading() const;
  void assign_parent(const TOLAPFields* parent);

  virtual void _delete(TOLAPFieldItem* item);
  virtual void check_name_duplicate(const std::string& name);
  virtual void update(TOLAPFieldItem* item, uint32_t bits);
  virtual void do_update(uint32_t bits);
  virtual void update_notify(uint32_t bits, bool before);
  virtual void do_clear();
  virtual void _get_possible_fieldnames(vcl::TStrings* list);
  virtual void _remove_existing_fieldnames(vcl::TStrings* list);
  virtual void _get_field_list(vcl::TStrings* list, bool non_empty_only);
  virtual void _get_possible_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list);
  virtual void _remove_exist_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list);

  const TFieldsChangeHandler& handler() const { return handler_; }
  uint32_t pending_bits = 0;
  int32_t loading_count() const { return loading_count_; }
  int32_t batch_count() const { return batch_count_; }
  int32_t before_mute_count() const { return before_mute_count_; }

  // Start/stop guards.
  // BeginUpdate and `delta` more muted before-change notices, undone (with EndUpdate) on scope exit.
  class Updating {
   public:
    Updating(TOLAPFields* f, int32_t delta);
    // A handler's exception propagates, unless another one is already leaving the scope.
    ~Updating() noexcept(false);
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

   private:
    TOLAPFields* f_;
    int32_t delta_;
    int uncaught_;
  };
  // Mutes the class library's item-changed hook.
  class UpdatingBase {
   public:
    explicit UpdatingBase(TOLAPFields* f) : f_(f) { ++f_->update_mute_count_; }
    ~UpdatingBase() { --f_->update_mute_count_; }
    UpdatingBase(const UpdatingBase&) = delete;
    UpdatingBase& operator=(const UpdatingBase&) = delete;

   private:
    TOLAPFields* f_;
  };
  // Silences the collection; the end sends everything (nb_all) once.
  class Loading {
   public:
    explicit Loading(TOLAPFields* f);
    ~Loading() noexcept(false);
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

   private:
    TOLAPFields* f_;
    int uncaught_;
  };

 protected:
  // A before-change notice unless muted.
  void notify_before(uint32_t bits) {
    if (before_mute_count_ == 0) update_notify(bits, true);
  }
  // Takes over the owner and handler of another collection (nested collections that learn their place late).
  void rebind(vcl::TPersistent* owner, TFieldsChangeHandler handler) {
    owner_ = owner;
    handler_ = std::move(handler);
  }

 private:
  friend class TOLAPFieldItem;
  vcl::TPersistent* owner_;
  TFieldsChangeHandler handler_;
  int32_t loading_count_ = 0;
  int32_t batch_count_ = 0;
  int32_t update_mute_count_ = 0;
  int32_t before_mute_count_ = 0;
};

// The typed collection over an item class and an owner class.
template <class Item, class Owner>
class TOLAPFieldsBase : public TOLAPFields {
 public:
  TOLAPFieldsBase(vcl::TPersistent* owner, TFieldsChangeHandler handler)
      : TOLAPFields(owner, Item::StaticClass(), std::move(handler)) {}

  Item* Items(int index) const { return static_cast<Item*>(get_item(index)); }
  Item* Add(const std::string& name) { return static_cast<Item*>(TOLAPFields::Add(name)); }
  Item* Find(const std::string& name, bool raise) const { return static_cast<Item*>(TOLAPFields::Find(name, raise)); }
  // The owner typed Owner; raises EInvalidOperation when there is none of that class.
  Owner* GetSafeOwner() const {
    if (auto* owner = dynamic_cast<Owner*>(GetOwner())) return owner;
    throw vcl::EInvalidOperation("Field collection has no owner or the owner has invalid type");
  }
};

// Before a component regenerates a collection from its source: false for an empty collection or with flag 2;
// with flag 1 the user is asked (message `msg_id`, Yes/No/Cancel) and anything but Yes is false; otherwise the
// collection is cleared and the answer is true.
bool confirm_recreate_fields(TOLAPFields* fields, uint32_t flags, uint32_t msg_id);

// Scoped holders.
using strlist_t = vcl::TOwned<vcl::TStringList>;
template <class T>
using obj_save_t = vcl::TOwned<T>;

}  // namespace Quorincube
