/*
 * Runs a dataset's life cycle, cursor and editing over records that a subclass stores. SetActive
 * has the subclass fill the field definitions, lays out one field per definition, lets the records
 * load and puts the cursor on the first. Reads go from a field through CurrentRecord to either the
 * stored record or the edit buffer, and writes go to the edit buffer alone until Post hands it to
 * the subclass. Navigation posts a pending change before it moves.
 */
#include "vcl/db/dataset.h"

#include "vcl/rtl/strings.h"

#include <cstring>

namespace vcl {
namespace {

size_t stored_size(const TField& field) {
  int size = field.DataSize();
  return size > 0 ? static_cast<size_t>(size) : sizeof(uint32_t);  // memo-likes keep a text handle
}

}  // namespace

TField* TFields::FindField(const std::string& name) const {
  for (const auto& f : fields_)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError("Field '" + name + "' not found");
  return f;
}

std::vector<std::string> TDataSet::GetFieldNames() const {
  std::vector<std::string> names;
  // A closed dataset has no fields, but definitions may already be filled, and their names then
  // serve.
  if (fields_.Count() > 0)
    for (int i = 0; i < fields_.Count(); ++i) names.push_back(fields_[i]->FieldName());
  else
    for (int i = 0; i < field_defs_.Count(); ++i) names.push_back(field_defs_.Items(i).Name);
  return names;
}

void TDataSet::GetFieldNames(TStrings* list) const {
  list->Clear();
  for (const std::string& name : GetFieldNames()) list->Add(name);
}

// Copies the terminator too, hence n + 1. memmove permits overlapping buffers, and equal pointers
// need no copy.
int TDataSet::Translate(const char* src, char* dst, bool) const {
  size_t n = std::strlen(src);
  if (dst != src) std::memmove(dst, src, n + 1);
  return static_cast<int>(n);
}

void TDataSet::DatabaseError(const std::string& text) const {
  throw EDatabaseError(Name().empty() ? text : Name() + ": " + text);
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    // This call stands outside the try, so InternalClose does not follow when it throws: a
    // subclass must undo its own partial open. From the next step on, a failure frees the fields
    // and closes.
    InternalOpen();
    try {
      CreateFields();
      InternalLoadRecords();
    } catch (...) {
      fields_.fields_.clear();
      InternalClose();
      throw;
    }
    // The state has to change before First, which raises on an inactive dataset.
    state_ = dsBrowse;
    First();
  } else {
    // Closing drops an unposted edit without calling Post. InternalClose comes last, when no field
    // or cursor refers to the records any more.
    state_ = dsInactive;
    edit_buffer_.clear();
    fields_.fields_.clear();
    offsets_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    InternalClose();
  }
}

// Lays the fields end to end, each with a null byte before its value. A field with a DataSize of 4
// sits at offset 0 and takes 5 bytes; a next one with a DataSize of 0 sits at 5, takes 5 for its
// handle, and the record size is 10.
void TDataSet::CreateFields() {
  fields_.fields_.clear();
  offsets_.clear();
  size_t offset = 0;
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_.Items(i);
    TOwned<TField> field = CreateFieldForDef(def);
    if (!field)
      DatabaseError("Field '" + def.Name + "' is of an unsupported type (" + FieldTypeName(def.DataType) + ")");
    field->SetFieldName(def.Name);
    field->dataset_ = this;
    // Field numbers start at 1, and Offset subtracts 1 to index offsets_, so both must be set in
    // step.
    field->field_no_ = i + 1;
    offsets_.push_back(offset);
    offset += 1 + stored_size(*field);
    fields_.fields_.push_back(std::move(field));
  }
  record_size_ = static_cast<int>(offset);
}

int TDataSet::RecordCount() const {
  return Active() ? InternalRecordCount() : 0;
}

// A record being appended has no position yet and answers 0, as does an empty dataset, where
// current_ is -1.
int TDataSet::RecNo() const {
  return state_ == dsBrowse || state_ == dsEdit ? current_ + 1 : 0;
}

void TDataSet::First() {
  CheckActive();
  // If Post raises, the cursor stays where it was and the change remains pending.
  if (state_ == dsInsert || state_ == dsEdit) Post();
  int count = InternalRecordCount();
  current_ = count > 0 ? 0 : -1;
  bof_ = true;
  eof_ = count == 0;
}

void TDataSet::Last() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsEdit) Post();
  int count = InternalRecordCount();
  current_ = count - 1;
  eof_ = true;
  bof_ = count == 0;
}

// Clamps the target to the records. With 5 records and current_ at 3, moving by 4 gives target 7,
// so the cursor lands on 4, the answer is 1 and Eof is set.
int TDataSet::MoveBy(int distance) {
  CheckActive();
  if (state_ == dsInsert || state_ == dsEdit) Post();
  int count = InternalRecordCount();
  if (count == 0) {
    bof_ = eof_ = true;
    return 0;
  }
  if (distance == 0) return 0;
  long target = static_cast<long>(current_) + distance;
  int moved;
  if (target >= count) {
    moved = count - 1 - current_;
    current_ = count - 1;
    eof_ = true;
    // When the cursor was already at this end, the opposite flag is left alone, so with a single
    // record Bof and Eof can both be true.
    if (moved != 0) bof_ = false;
  } else if (target < 0) {
    moved = -current_;
    current_ = 0;
    bof_ = true;
    if (moved != 0) eof_ = false;
  } else {
    moved = distance;
    current_ = static_cast<int>(target);
    bof_ = eof_ = false;
  }
  return moved;
}

const uint8_t* TDataSet::CurrentRecord() const {
  // While editing, fields show the buffer and thus the values not yet posted.
  if (state_ == dsInsert || state_ == dsEdit) return edit_buffer_.data();
  if (state_ != dsBrowse || current_ < 0) return nullptr;
  return GetRecordData(current_);
}

// Null stands for two cases: no current record, or a field whose null byte is 0.
const uint8_t* TDataSet::FieldPointer(const TField* field) const {
  const uint8_t* record = CurrentRecord();
  if (!record) return nullptr;
  const uint8_t* at = record + Offset(field);
  return at[0] ? at + 1 : nullptr;
}

bool TDataSet::ReadField(const TField* field, void* buffer) const {
  const uint8_t* data = FieldPointer(field);
  if (!data) return false;
  // A null buffer just asks whether the field has a value; otherwise buffer must have room for the
  // stored size, 4 bytes for a text handle.
  if (buffer) std::memcpy(buffer, data, stored_size(*field));
  return true;
}

uint8_t* TDataSet::EditRecord(const TField* field) {
  if (state_ != dsInsert && state_ != dsEdit)
    DatabaseError("Dataset not in edit or insert mode (field '" + field->FieldName() + "')");
  return edit_buffer_.data();
}

// A null buffer sets the field to null and zeroes its old value.
void TDataSet::WriteField(const TField* field, const void* buffer) {
  uint8_t* at = EditRecord(field) + Offset(field);
  size_t size = stored_size(*field);
  at[0] = buffer ? 1 : 0;
  if (buffer)
    std::memcpy(at + 1, buffer, size);
  else
    std::memset(at + 1, 0, size);
}

void TDataSet::Append() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsEdit) Post();
  // Zeros make each field of the new record null. current_ is not moved, so Cancel returns to the
  // record that was current before.
  edit_buffer_.assign(static_cast<size_t>(record_size_), 0);
  state_ = dsInsert;
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsEdit) return;
  if (current_ < 0) DatabaseError("Cannot edit an empty dataset");
  const uint8_t* record = GetRecordData(current_);
  // Works on a copy, so the stored record stays unchanged until Post, and Cancel has nothing to
  // restore.
  edit_buffer_.assign(record, record + record_size_);
  state_ = dsEdit;
}

void TDataSet::Post() {
  if (state_ != dsInsert && state_ != dsEdit) return;
  // If the subclass raises here, state and buffer are kept, so the values can be corrected or
  // cancelled.
  PostRecord(state_ == dsInsert ? -1 : current_, edit_buffer_.data());
  // Relies on the subclass having appended the record at the end.
  if (state_ == dsInsert) current_ = InternalRecordCount() - 1;
  state_ = dsBrowse;
  edit_buffer_.clear();
  bof_ = eof_ = false;
}

void TDataSet::Cancel() {
  if (state_ != dsInsert && state_ != dsEdit) return;
  state_ = dsBrowse;
  edit_buffer_.clear();
}

// Moves the free notification from the old dataset to the new one; null just detaches.
void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  if (dataset_) dataset_->RemoveFreeNotification(this);
  dataset_ = dataset;
  if (dataset_) dataset_->FreeNotification(this);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Without this the pointer would dangle once the dataset is destroyed. Removal of other
  // components is ignored.
  if (operation == opRemove && component == dataset_) dataset_ = nullptr;
}

}  // namespace vcl
