#pragma once
// TCollection, TCollectionItem and TOwnedCollection, with the class library's order of hooks:
//  - Add: the item is made through the item class with no collection, then joins it: list, id, SetItemName,
//    Notify(cnAdded) (which calls Added), Changed.
//  - An item leaves (Delete, Free, SetCollection): Delete first sends Notify(cnDeleting) (calls Deleting); the
//    leaving item sends Notify(cnExtracting), is dropped from the list, then Changed.
//  - Changed calls Update(nil) when the collection's own update count is 0; BeginUpdate and EndUpdate are
//    virtual, and EndUpdate ends with Changed.
//  - Clear (when not empty) = BeginUpdate, free items last to first, EndUpdate.
//  - Assign from a collection = BeginUpdate, Clear, Add().Assign(source item) for each, EndUpdate.
//  - Item SetIndex moves the item, then Changed(true) -> Update(nil).
// The destructor frees the items without any hook.
#include <string>
#include <vector>

#include "vcl/classes/persistent.h"

namespace vcl {

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
  VCL_CLASS(TCollectionItem, TPersistent)
 public:
  using CreateArg = TCollection;  // the virtual constructor's argument

  // Joins `collection` when given. A derived item is still a bare TCollectionItem while this runs; the
  // collection's Add makes the item whole first and joins it afterwards.
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;
  // Leaves the collection while the item is still whole, so the collection's hooks see its real class.
  void BeforeDestruction() override;

  TCollection* Collection() const { return collection_; }
  virtual void SetCollection(TCollection* collection);
  int ID() const { return id_; }
  int Index() const;
  virtual void SetIndex(int index);
  std::string DisplayName() const { return GetDisplayName(); }
  virtual std::string GetDisplayName() const { return ClassName(); }
  virtual void SetDisplayName(const std::string& name);

  TPersistent* GetOwner() const override;
  std::string GetNamePath() const override;

 protected:
  void Changed(bool all_items);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  VCL_CLASS(TCollection, TPersistent)
 public:
  // REQUIRES: item_class inherits from TCollectionItem.
  explicit TCollection(TClass item_class);
  ~TCollection() override;

  TClass ItemClass() const { return item_class_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  virtual void Clear();
  TCollectionItem* GetItem(int index) const;
  void SetItem(int index, TCollectionItem* value);
  TCollectionItem* Items(int index) const { return GetItem(index); }
  TCollectionItem* FindItemID(int id) const;

  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return update_count_; }

  void Assign(TPersistent* source) override;
  std::string GetNamePath() const override;
  // The name of the owner's published property that holds this collection, "" when none does.
  std::string PropName() const;

  // Hooks.
  virtual void Update(TCollectionItem* item) { (void)item; }
  virtual void Added(TCollectionItem* item) { (void)item; }
  virtual void Deleting(TCollectionItem* item) { (void)item; }
  virtual void Notify(TCollectionItem* item, TCollectionNotification action);
  virtual void SetItemName(TCollectionItem* item) { (void)item; }

 protected:
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  TClass item_class_;
  std::vector<TCollectionItem*> items_;
  int next_id_ = 0;
  int update_count_ = 0;
  bool destroying_ = false;
};

class TOwnedCollection : public TCollection {
  VCL_CLASS(TOwnedCollection, TCollection)
 public:
  TOwnedCollection(TPersistent* owner, TClass item_class) : TCollection(item_class), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};

}  // namespace vcl
