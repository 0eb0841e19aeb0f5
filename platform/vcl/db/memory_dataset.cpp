/*
 * Keeps a dataset's records as fixed-size rows packed end to end in one byte vector, with long
 * texts in a second vector addressed by position. Opening decides whether rows from an earlier
 * session still fit the definitions, posting appends or overwrites a row, and AppendRecord drives
 * the append, set and post steps itself. Rows, texts and the count are cleared together, since
 * they describe the same records.
 */
#include "vcl/db/memory_dataset.h"

#include <cstring>

namespace vcl {

// NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
TMemoryDataSet::~TMemoryDataSet() {
  Close();
}

void TMemoryDataSet::InternalOpen() {
  if (FieldDefs()->Count() == 0) DatabaseError("No fields defined");
  if (!SameLayout()) {
    rows_.clear();
    texts_.clear();
    record_count_ = 0;
    stored_defs_.clear();
    for (int i = 0; i < FieldDefs()->Count(); ++i) stored_defs_.push_back(FieldDefs()->Items(i));
  }
}

// Names are compared with regard to case and order matters; a change of Required alone keeps the
// rows.
bool TMemoryDataSet::SameLayout() const {
  if (static_cast<int>(stored_defs_.size()) != FieldDefs()->Count()) return false;
  for (size_t i = 0; i < stored_defs_.size(); ++i) {
    const TFieldDef& d = FieldDefs()->Items(static_cast<int>(i));
    if (d.Name != stored_defs_[i].Name || d.DataType != stored_defs_[i].DataType || d.Size != stored_defs_[i].Size)
      return false;
  }
  return true;
}

const uint8_t* TMemoryDataSet::GetRecordData(int index) const {
  return rows_.data() + static_cast<size_t>(index) * static_cast<size_t>(row_size_);
}

void TMemoryDataSet::PostRecord(int index, const uint8_t* record) {
  row_size_ = RecordSize();  // fixed while these definitions hold (see InternalOpen)
  size_t size = static_cast<size_t>(row_size_);
  // A negative index means a new record; with 20-byte rows, index 2 overwrites bytes 40 to 59.
  if (index < 0) {
    rows_.insert(rows_.end(), record, record + size);
    ++record_count_;
  } else {
    std::memcpy(rows_.data() + static_cast<size_t>(index) * size, record, size);
  }
}

uint32_t TMemoryDataSet::StoreText(const std::string& text) {
  // A handle is a position, so texts are only added at the end, and earlier handles stay valid.
  texts_.push_back(text);
  return static_cast<uint32_t>(texts_.size() - 1);
}

const std::string& TMemoryDataSet::LoadText(uint32_t handle) const {
  return texts_.at(handle);
}

void TMemoryDataSet::AppendRecord(std::initializer_list<TFieldValue> values) {
  if (static_cast<int>(values.size()) > FieldCount())
    DatabaseError("AppendRecord: " + std::to_string(values.size()) + " values for " + std::to_string(FieldCount()) +
                  " fields");
  Append();
  try {
    int i = 0;
    for (const TFieldValue& v : values) {
      TField* f = Fields()->Fields(i++);
      if (const auto* n = std::get_if<int64_t>(&v))
        f->SetAsInteger(*n);
      else if (const auto* d = std::get_if<double>(&v))
        f->SetAsFloat(*d);
      else if (const auto* s = std::get_if<std::string>(&v))
        f->SetAsString(*s);
    }
    Post();
  } catch (...) {
    // A rejected value or a failed Post drops the whole record, not just one field.
    Cancel();
    throw;
  }
}

void TMemoryDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  rows_.clear();
  texts_.clear();
  record_count_ = 0;
  First();
}

}  // namespace vcl
