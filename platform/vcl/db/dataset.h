// TDataSet: the read side of the class library's dataset, over records held by a subclass.
//
// Opening creates one field per field definition (the dataset owns them); closing frees them, so a
// closed dataset has no fields. Navigation follows the class library: after Open and First the
// cursor is on the first record with Bof set; Next on the last record sets Eof and stays; MoveBy
// answers the distance moved and sets Bof or Eof only when it runs into an end. Appending (Append,
// field setters, Post) serves programs that fill a table; Edit changes the current record.
// Errors raise EDatabaseError.
//
// A subclass supplies the definitions and the records: InternalOpen (fill FieldDefs),
// InternalClose, InternalRecordCount, and the record store (GetRecordData/PostRecord).
#pragma once

#include "vcl/classes/lists.h"
#include "vcl/db/field.h"

#include <memory>
#include <string>
#include <vector>

namespace vcl {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TFields {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int i) const { return fields_.at(static_cast<size_t>(i)).get(); }
  TField* operator[](int i) const { return Fields(i); }
  TField* FindField(const std::string& name) const;  // null when absent; names compare without case

 private:
  friend class TDataSet;
  std::vector<TOwned<TField>> fields_;
};

class TDataSet : public TComponent {
  VCL_CLASS(TDataSet, TComponent)
 public:
  explicit TDataSet(TComponent* owner) : TComponent(owner) {}
  ~TDataSet() override = default;  // subclasses close in their own destructor

  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecordCount() const;  // 0 when closed
  int RecNo() const;        // 1-based, 0 without a current record

  void DisableControls() { ++disable_count_; }
  void EnableControls() {
    if (disable_count_ > 0) --disable_count_;
  }
  bool ControlsDisabled() const { return disable_count_ > 0; }

  TFieldDefs* FieldDefs() { return &field_defs_; }
  const TFieldDefs* FieldDefs() const { return &field_defs_; }
  TFields* Fields() { return &fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  TField* FieldByName(const std::string& name) const;  // raises EDatabaseError when absent
  // Field names: of the fields when there are any, otherwise of the field definitions.
  std::vector<std::string> GetFieldNames() const;
  void GetFieldNames(TStrings* list) const;  // clears the list first

  // Converts src into dst (at least strlen(src) + 1 bytes) between the dataset's character set and
  // the application's (toOem: towards the dataset's). The default is the identity. Returns the length.
  virtual int Translate(const char* src, char* dst, bool toOem) const;

  void Append();
  void Edit();
  void Post();
  void Cancel();

 protected:
  virtual void InternalOpen() = 0;  // fills FieldDefs
  // Called once the fields exist, still while opening: a dataset that reads its records when it
  // opens stores them here, in the layout of RecordSize and FieldOffset.
  virtual void InternalLoadRecords() {}
  virtual void InternalClose() = 0;
  virtual int InternalRecordCount() const = 0;
  // The stored record at index, in the layout RecordLayout describes.
  virtual const uint8_t* GetRecordData(int index) const = 0;
  // Stores record (in that layout) at index, or appends it when index is -1.
  virtual void PostRecord(int index, const uint8_t* record) = 0;
  // Stores the text of a memo-like value and answers its handle, kept in the record.
  virtual uint32_t StoreText(const std::string& text) = 0;
  virtual const std::string& LoadText(uint32_t handle) const = 0;

  // The byte layout of a record: per field a null byte, then its native value (memo-likes: a handle).
  int RecordSize() const { return record_size_; }
  // Where a field's null byte sits in a record; its native value (or text handle) follows it.
  size_t FieldOffset(const TField* field) const { return Offset(field); }
  void CheckActive() const;
  void CheckInactive() const;
  // Raises EDatabaseError with the text, prefixed by the dataset's name when it has one.
  [[noreturn]] void DatabaseError(const std::string& text) const;

 private:
  friend class TField;
  void CreateFields();
  const uint8_t* CurrentRecord() const;
  uint8_t* EditRecord(const TField* field);
  size_t Offset(const TField* field) const { return offsets_[static_cast<size_t>(field->FieldNo() - 1)]; }
  bool ReadField(const TField* field, void* buffer) const;
  const uint8_t* FieldPointer(const TField* field) const;
  void WriteField(const TField* field, const void* buffer);

  TDataSetState state_ = dsInactive;
  TFieldDefs field_defs_;
  TFields fields_;
  std::vector<size_t> offsets_;
  int record_size_ = 0;
  std::vector<uint8_t> edit_buffer_;
  int current_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  int disable_count_ = 0;
};

// Connects data-aware users to a dataset; forgets the dataset when it is destroyed.
class TDataSource : public TComponent {
  VCL_CLASS(TDataSource, TComponent)
 public:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}
  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataset);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataset_ = nullptr;
};

}  // namespace vcl
