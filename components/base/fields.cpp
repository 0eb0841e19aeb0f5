/*
 * Holds named field items and reports their edits to one handler. A setter stores the new value
 * and hands its change bits to update, which adds them to pending_bits while a batch is open and
 * otherwise passes them through do_update to update_notify, where the handler is called. Before
 * notices skip the batching and go straight to update_notify. The Updating and Loading guards work
 * on counters shared by these paths, so each start needs its matching end.
 */
#include "components/base/fields.h"

#include <exception>

#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/classes/typinfo.h"
#include "vcl/rtl/strings.h"
#include "components/base/notify.h"

namespace Quorincube {

// ---- TOLAPFieldItem ------------------------------------------------------------------------------------------

TOLAPFieldItem::TOLAPFieldItem(vcl::TCollection* collection) : TWRefCollectionItem(collection) {}

void TOLAPFieldItem::Published(vcl::TPropList& p) {
  p.Add<TOLAPFieldItem>("FieldName", &TOLAPFieldItem::FieldName, &TOLAPFieldItem::set_name);
}

TOLAPFields* TOLAPFieldItem::fields() const {
  return dynamic_cast<TOLAPFields*>(Collection());
}

void TOLAPFieldItem::changed_bits(uint32_t bits) {
  if (TOLAPFields* collection = fields()) collection->update(this, bits);
}

void TOLAPFieldItem::notify_before(uint32_t bits) {
  if (TOLAPFields* collection = fields()) collection->notify_before(bits);
}

// The equality test comes first, so check_name_duplicate cannot find this item under its own name.
// The check precedes the before notice, so a refused rename changes nothing and sends nothing.
void TOLAPFieldItem::set_name(const std::string& name) {
  if (name == field_name_) return;
  TOLAPFields* collection = fields();
  if (collection) collection->check_name_duplicate(name);
  if (collection) collection->notify_before(nb_definition);
  field_name_ = name;
  // The link was matched by the old name; assign_parent must run again to restore it.
  parent_item = nullptr;
  if (collection) collection->update(this, nb_definition);
}

std::string TOLAPFieldItem::GetDisplayName() const {
  return field_name_.empty() ? TWRefCollectionItem::GetDisplayName() : field_name_;
}

void TOLAPFieldItem::Assign(vcl::TPersistent* source) {
  if (auto* item = dynamic_cast<TOLAPFieldItem*>(source))
    set_name(item->FieldName());
  else
    TWRefCollectionItem::Assign(source);
}

// ---- TOLAPDisplayField ---------------------------------------------------------------------------------------

void TOLAPDisplayField::Published(vcl::TPropList& p) {
  p.Add<TOLAPDisplayField>("Caption", &TOLAPDisplayField::Caption, &TOLAPDisplayField::set_caption);
}

void TOLAPDisplayField::set_caption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  changed_bits(nb_display);
}

void TOLAPDisplayField::set_format(const std::string& format) {
  if (format == format_) return;
  format_ = format;
  changed_bits(nb_display);
}

void TOLAPDisplayField::Assign(vcl::TPersistent* source) {
  TOLAPFieldItem::Assign(source);
  if (auto* field = dynamic_cast<TOLAPDisplayField*>(source)) set_caption(field->Caption());
  if (source) {
    // Format is looked up as a published property, not by class: it is copied from a source that
    // publishes a readable string of that name and otherwise stays as it is.
    const vcl::TPropInfo* format_prop = vcl::GetPropInfo(source, "Format");
    if (format_prop && format_prop->PropType->IsString() && format_prop->GetStr)
      set_format(format_prop->GetStr(source));
  }
}

// ---- TOLAPFields ---------------------------------------------------------------------------------------------

TOLAPFields::TOLAPFields(vcl::TPersistent* owner, vcl::TClass item_class, TFieldsChangeHandler handler)
    : TWRefOwnedCollection(owner, item_class), owner_(owner), handler_(std::move(handler)) {}

// The item is created nameless and then named through set_name, so new names pass the same
// duplicate check as renames. The guard holds the after notices of both steps until return; its
// delta of 0 mutes no before notices, so a non-empty name sends a second one.
TOLAPFieldItem* TOLAPFields::Add(const std::string& name) {
  notify_before(nb_definition);
  Updating guard(this, 0);
  auto* item = vcl::As<TOLAPFieldItem>(TCollection::Add());
  item->set_name(name);
  return item;
}

TOLAPFieldItem* TOLAPFields::Insert(int index) {
  notify_before(nb_definition);
  Updating guard(this, 0);
  return vcl::As<TOLAPFieldItem>(TCollection::Insert(index));
}

void TOLAPFields::Clear() {
  notify_before(nb_all);
  do_clear();
}

// Separate from Clear so that Assign can empty the collection without a second nb_all before
// notice.
void TOLAPFields::do_clear() {
  TWRefOwnedCollection::Clear();
}

void TOLAPFields::Assign(vcl::TPersistent* source) {
  auto* from = dynamic_cast<vcl::TCollection*>(source);
  if (!from) {
    TWRefOwnedCollection::Assign(source);  // raises the class library's conversion error
    return;
  }
  notify_before(nb_all);
  // The class library's collection assignment: clear, then one new item assigned from each source item.
  BeginUpdate();
  try {
    do_clear();
    for (int i = 0; i < from->Count(); ++i) TCollection::Add()->Assign(from->GetItem(i));
  } catch (...) {
    // The batch must close on failure too; left open, it would hold back all later after notices.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares pointers, not names; -1 for an item held elsewhere or for null.
int TOLAPFields::IndexOf(const TOLAPFieldItem* item) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (GetItem(i) == item) return i;
  return -1;
}

TOLAPFieldItem* TOLAPFields::Find(const std::string& name, bool raise) const {
  // Because an empty name never matches, check_name_duplicate lets several unnamed items coexist.
  if (!name.empty()) {
    for (int i = 0; i < Count(); ++i) {
      auto* item = get_item(i);
      if (vcl::AnsiCompareStr(item->FieldName(), name) == 0) return item;
    }
  }
  if (raise) throw EOLAPResError(msg_field_not_found, {name});
  return nullptr;
}

// Copies the argument's contents into the item already at the index; the argument itself is not
// put into the collection.
void TOLAPFields::set_item(int index, TOLAPFieldItem* item) {
  BeginUpdate();
  try {
    get_item(index)->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TOLAPFields::BeginUpdate() {
  // Only the outermost start resets the bits; a nested one must keep what has been collected. A
  // batch with one rename and one caption change ends as nb_batch | nb_definition | nb_display in
  // a single notice.
  if (UpdateCount() <= 0 && batch_count_ <= 0) pending_bits = nb_batch;
  ++batch_count_;
}

void TOLAPFields::EndUpdate() {
  // An unmatched end is clamped to 0, so the next BeginUpdate still opens a batch.
  if (--batch_count_ < 0) batch_count_ = 0;
  if (UpdateCount() <= 0 && batch_count_ <= 0) update(nullptr, pending_bits);
}

// The class library's hook does not say what changed, so it is reported as nb_all, unless an
// UpdatingBase guard mutes it.
void TOLAPFields::Update(vcl::TCollectionItem*) {
  if (update_mute_count_ == 0) update(nullptr, nb_all);
}

void TOLAPFields::update(TOLAPFieldItem*, uint32_t bits) {
  if (UpdateCount() > 0 || batch_count_ > 0) {
    pending_bits |= bits;
    return;
  }
  if (bits == 0) bits = pending_bits;
  // Cleared before the handler runs, so changes made from inside it, or after it throws, do not
  // carry old bits along.
  pending_bits = 0;
  do_update(bits);
}

void TOLAPFields::do_update(uint32_t bits) {
  update_notify(bits, false);
}

void TOLAPFields::update_notify(uint32_t bits, bool before) {
  if (loading_count_ != 0) return;
  if (owner_loading()) return;
  // nb_batch alone means that the batch closed without a recorded change, so the handler is not
  // called.
  if (bits == 0 || bits == nb_batch || !handler_) return;
  handler_(this, bits, before);
}

vcl::TComponent* TOLAPFields::get_owner_comp() const {
  vcl::TPersistent* owner = GetOwner();
  if (!owner) return nullptr;
  if (auto* component = dynamic_cast<vcl::TComponent*>(owner)) return component;
  // A nested collection is owned by another field collection, so the search climbs until it meets
  // a component.
  if (auto* outer = dynamic_cast<TOLAPFields*>(owner)) return outer->get_owner_comp();
  return nullptr;
}

bool TOLAPFields::owner_loading() const {
  for (const vcl::TComponent* o = get_owner_comp(); o; o = o->Owner())
    if (o->ComponentState().Contains(vcl::csLoading)) return true;
  return false;
}

// Links items by name; one without a namesake, or a null parent, gets a null link. The links are
// plain pointers, so run this again after the parent's items change.
void TOLAPFields::assign_parent(const TOLAPFields* parent) {
  for (int i = 0; i < Count(); ++i) {
    TOLAPFieldItem* item = get_item(i);
    item->parent_item = parent ? parent->Find(item->FieldName(), false) : nullptr;
  }
}

void TOLAPFields::_delete(TOLAPFieldItem* item) {
  if (!item) return;
  // Sent while the item still exists, so the handler can look at it.
  notify_before(nb_definition);
  item->Free();
}

void TOLAPFields::check_name_duplicate(const std::string& name) {
  if (Find(name, false)) throw EOLAPResError(msg_field_exists, {name});
}

void TOLAPFields::_get_possible_fieldnames(vcl::TStrings*) {}

void TOLAPFields::_remove_existing_fieldnames(vcl::TStrings* list) {
  if (!list) return;
  // Runs backwards so that a deletion does not shift entries still to be checked.
  for (int i = list->Count() - 1; i >= 0; --i)
    if (Find(list->Get(i), false)) list->Delete(i);
}

void TOLAPFields::_get_field_list(vcl::TStrings* list, bool non_empty_only) {
  for (int i = 0; i < Count(); ++i) {
    const std::string& name = get_item(i)->FieldName();
    if (non_empty_only && name.empty()) continue;
    list->Add(name);
  }
}

void TOLAPFields::_get_possible_vals(const std::string& prop, TOLAPFieldItem*, vcl::TStrings* list) {
  if (prop == "FieldName") {
    _get_possible_fieldnames(list);
    return;
  }
  throw OLAPException("Can't return possible values for '%s'. Method is not implemented.", {prop});
}

void TOLAPFields::_remove_exist_vals(const std::string& prop, TOLAPFieldItem*, vcl::TStrings* list) {
  if (prop == "FieldName") _remove_existing_fieldnames(list);
}

// ---- guards --------------------------------------------------------------------------------------------------

TOLAPFields::Updating::Updating(TOLAPFields* f, int32_t delta)
    : f_(f), delta_(delta), uncaught_(std::uncaught_exceptions()) {
  f_->BeginUpdate();
  f_->before_mute_count_ += delta_;
}

TOLAPFields::Updating::~Updating() noexcept(false) {
  // Undoes the mute before EndUpdate, so a handler called from there gets before notices for its
  // own changes again.
  f_->before_mute_count_ -= delta_;
  try {
    f_->EndUpdate();
  } catch (...) {
    // A higher count than at construction means the scope is being left by another exception;
    // throwing a second one then would end the program.
    if (std::uncaught_exceptions() > uncaught_) return;
    throw;
  }
}

TOLAPFields::Loading::Loading(TOLAPFields* f) : f_(f), uncaught_(std::uncaught_exceptions()) {
  ++f_->loading_count_;
}

TOLAPFields::Loading::~Loading() noexcept(false) {
  if (--f_->loading_count_ > 0) return;
  // Must be 0 before do_update, since update_notify drops everything while it is not. The call
  // bypasses update, so nb_all goes out even inside an open batch.
  f_->loading_count_ = 0;
  try {
    f_->do_update(nb_all);
  } catch (...) {
    if (std::uncaught_exceptions() > uncaught_) return;
    throw;
  }
}

// ---- confirm_recreate_fields ---------------------------------------------------------------------------------

bool confirm_recreate_fields(TOLAPFields* fields, uint32_t flags, uint32_t msg_id) {
  // Flag 2 wins over flag 1: with flags 3 nobody is asked and nothing is cleared. With flags 0 a
  // filled collection is cleared without a question.
  if (!fields || fields->Count() == 0 || (flags & 2)) return false;
  if (flags & 1) {
    std::string caption = vcl::Application ? vcl::Application->Name() : std::string();
    std::string text = get_resource_text(msg_id);
    int answer = vcl::MessageBoxA(nullptr, text.c_str(), caption.c_str(), vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION);
    if (answer != vcl::IDYES) return false;
  }
  fields->Clear();
  return true;
}

}  // namespace Quorincube
