/*
 * Keeps an ordered list of items and the links between list and items in step, and tells
 * overridable hooks what changes. Items join through InsertItem and leave through RemoveItem,
 * whether the start is Add, SetCollection or an item's own destruction; only the collection's
 * destructor cuts the links itself. Collection and items share one update count: while it is above
 * zero, changes are made but not reported, and the EndUpdate that brings it back to zero sends a
 * single Update(nullptr) for them.
 */
#include "vcl/classes/collection.h"

#include <algorithm>

#include "vcl/classes/typinfo.h"
#include "vcl/rtl/format.h"

namespace vcl {

// ---- TCollectionItem -----------------------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) {
  if (collection) collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::BeforeDestruction() {
  TPersistent::BeforeDestruction();
  // RemoveItem clears collection_, so the destructor that runs next finds null and does not remove
  // the item a second time.
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection_ == collection) return;
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& v = collection_->items_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TCollectionItem::SetIndex(int index) {
  int cur = Index();
  // An item without a collection has index -1, so its move is dropped here, before the range check
  // could raise.
  if (cur < 0 || cur == index) return;
  auto& v = collection_->items_;
  if (index < 0 || index >= static_cast<int>(v.size()))
    throw EListError(Format("List index out of bounds (%d)", {index}));
  // index is the final position, because the item is taken out first: in A, B, C, D, moving A to 2
  // leaves B, C, D and then gives B, C, A, D.
  v.erase(v.begin() + cur);
  v.insert(v.begin() + index, this);
  Changed(true);
}

void TCollectionItem::SetDisplayName(const std::string&) {
  Changed(false);
}

void TCollectionItem::Changed(bool all_items) {
  if (collection_ && collection_->update_count_ == 0) collection_->Update(all_items ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() const {
  return collection_;
}

std::string TCollectionItem::GetNamePath() const {
  if (!collection_) return ClassName();
  return Format("%s[%d]", {collection_->GetNamePath(), Index()});
}

// ---- TCollection ---------------------------------------------------------------------------------------------

TCollection::TCollection(TClass item_class) : item_class_(item_class) {}

TCollection::~TCollection() {
  destroying_ = true;
  update_count_ = 1;
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    items_.pop_back();
    // With the link cut before Free, the item's own teardown does not call back into RemoveItem
    // while the collection is going away.
    item->collection_ = nullptr;
    item->Free();
  }
}

void TCollection::InsertItem(TCollectionItem* item) {
  // Checked before anything is touched, so a refused item is left out of the list and keeps no
  // link.
  if (!item->InheritsFrom(item_class_)) throw EListError("Invalid property value");
  items_.push_back(item);
  item->collection_ = this;
  // Ids only count up and are not reused: after items 0, 1 and 2, removing 1 and adding another
  // gives 3.
  item->id_ = next_id_++;
  SetItemName(item);
  Notify(item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // Sent while the item is still in the list, so an override can read its Index; the base Notify
  // forwards cnExtracting to no other hook.
  if (!destroying_) Notify(item, cnExtracting);
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it != items_.end()) items_.erase(it);
  item->collection_ = nullptr;
  if (!destroying_) Changed();
}

void TCollection::Notify(TCollectionItem* item, TCollectionNotification action) {
  if (action == cnAdded)
    Added(item);
  else if (action == cnDeleting)
    Deleting(item);
}

void TCollection::Changed() {
  if (update_count_ == 0) Update(nullptr);
}

TCollectionItem* TCollection::Add() {
  // Made whole before it joins, so that the hooks see the item's real class.
  TOwned<TObject> made(item_class_->Create(nullptr));
  auto* item = As<TCollectionItem>(made.get());
  item->SetCollection(this);
  static_cast<void>(made.release());  // the collection owns it now
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  // Add has already appended the item, so its hooks saw it at the end. With three items, Insert(3)
  // is in range, since there are four by now.
  item->SetIndex(index);
  return item;
}

TCollectionItem* TCollection::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return items_[index];
}

void TCollection::SetItem(int index, TCollectionItem* value) {
  // Copies the value's contents into the item already there; the item, its id and its position
  // stay.
  GetItem(index)->Assign(value);
}

void TCollection::Delete(int index) {
  TCollectionItem* item = GetItem(index);
  Notify(item, cnDeleting);
  item->Free();
}

void TCollection::Clear() {
  if (items_.empty()) return;
  // Each Free makes the item leave through RemoveItem, which shortens the list and so ends the
  // loop.
  BeginUpdate();
  try {
    while (!items_.empty()) items_.back()->Free();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::BeginUpdate() {
  ++update_count_;
}

void TCollection::EndUpdate() {
  --update_count_;
  // In nested updates only the outermost call reports: going from 2 to 1 stays silent, going from
  // 1 to 0 calls Update(nullptr).
  Changed();
}

void TCollection::Assign(TPersistent* source) {
  auto* from = dynamic_cast<TCollection*>(source);
  if (!from) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  try {
    // Clear's own update pair nests inside this one, so it reports nothing itself. The new items
    // get fresh ids, not those of the source.
    Clear();
    for (TCollectionItem* item : from->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TCollection::PropName() const {
  TPersistent* owner = GetOwner();
  if (!owner) return "";
  // The name is found by reading the owner's class-type properties until one returns this very
  // object.
  for (const TPropInfo* p : owner->ClassType()->Properties())
    if (p->PropType->Kind == tkClass && p->GetObj && p->GetObj(owner) == this) return p->Name;
  return "";
}

std::string TCollection::GetNamePath() const {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  std::string path = owner->GetNamePath();
  if (path.empty()) return ClassName();
  std::string prop = PropName();
  if (prop.empty()) return ClassName();
  return path + "." + prop;
}

}  // namespace vcl
