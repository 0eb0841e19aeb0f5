// Fields of a dataset, read side and the setters a program uses to fill an in-memory table.
//
// TFieldType keeps the class library's ordinals (callers store and print them). A TField reads the
// current record of its dataset: GetData copies the value in its native form without allocating
// (false when the value is null); the As... accessors convert. Native forms and DataSize:
//   ftString, ftFixedChar          the bytes, NUL-padded to DataSize = Size + 1
//   ftSmallint, ftWord, ftBoolean  2 bytes (int16, uint16, 0/1)
//   ftInteger, ftAutoInc           4 bytes (int32)
//   ftLargeint                     8 bytes (int64)
//   ftFloat, ftCurrency, ftBCD     8 bytes (double)
//   ftDate, ftTime, ftDateTime     8 bytes (TDateTime: days since 1899-12-30, time as the fraction)
//   ftMemo, ftFmtMemo, ftWideString, ftBlob  no native form (DataSize 0): read them with AsString
// Strings are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/classes/typinfo.h"

namespace vcl {

class TDataSet;

VCL_EXCEPTION_CLASS(EDatabaseError, Exception);

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint
};
constexpr int FieldTypeCount = ftLargeint + 1;

// The enumeration name of a field type ("ftBoolean"); "" for a value out of range.
const char* FieldTypeName(int type);
// The type information of TFieldType, for GetEnumName and published properties of that type.
const TTypeInfo* TypeInfoFieldType();

using TDateTime = double;

// A definition of one column of a dataset: what its field is created from.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;  // characters of a string field, otherwise 0
  bool Required = false;
};

class TFieldDefs {
 public:
  // Raises EDatabaseError for a duplicate name (compared without regard to case) or a string without size.
  void Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDef& Items(int i) const { return defs_.at(static_cast<size_t>(i)); }
  int IndexOf(const std::string& name) const;  // -1 when absent
  const TFieldDef* Find(const std::string& name) const;
  void Clear() { defs_.clear(); }

 private:
  std::vector<TFieldDef> defs_;
};

// Fields are created by their dataset and owned by it (not through the component owner list).
class TField : public TComponent {
  VCL_CLASS(TField, TComponent)
 public:
  TField(TFieldType type, int size);

  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(const std::string& name) { field_name_ = name; }
  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  virtual int DataSize() const = 0;
  TDataSet* DataSet() const { return dataset_; }
  int FieldNo() const { return field_no_; }  // 1-based column of the dataset
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool value) { transliterate_ = value; }

  // REQUIRES: buffer holds DataSize() bytes. False (buffer untouched) when the value is null.
  bool GetData(void* buffer) const;
  bool IsNull() const;

  virtual std::string AsString() const = 0;
  virtual double AsFloat() const;
  virtual int64_t AsInteger() const;
  virtual TDateTime AsDateTime() const;
  virtual bool AsBoolean() const;

  // Setters: the dataset must be appending or editing a record. A null value reads as 0 or "".
  virtual void SetAsString(const std::string& value) = 0;
  virtual void SetAsFloat(double value);
  virtual void SetAsInteger(int64_t value);
  virtual void SetAsDateTime(TDateTime value);
  virtual void SetAsBoolean(bool value);
  void Clear();

 protected:
  friend class TDataSet;
  // Writes one native value (size DataSize(), or the text of a memo) into the record being edited.
  void SetData(const void* buffer);
  void SetText(const std::string& text);
  std::string GetText() const;  // memo-like fields: the whole text; "" when null
  // The stored native value in the current record, read in place; null when the value is null.
  const uint8_t* DataPointer() const;
  [[noreturn]] void ConvertError(const char* to) const;

 private:
  std::string field_name_;
  TFieldType data_type_;
  int size_;
  TDataSet* dataset_ = nullptr;
  int field_no_ = 0;
  bool transliterate_ = true;
};

class TStringField : public TField {
  VCL_CLASS(TStringField, TField)
 public:
  explicit TStringField(int size, TFieldType type = ftString) : TField(type, size) {}
  int DataSize() const override { return Size() + 1; }
  std::string AsString() const override;
  double AsFloat() const override;
  int64_t AsInteger() const override;
  bool AsBoolean() const override;
  void SetAsString(const std::string& value) override;  // longer values are cut to Size bytes, whole characters
  void SetAsFloat(double value) override;
  void SetAsInteger(int64_t value) override;
  void SetAsBoolean(bool value) override;
};

// Integer-valued fields share one conversion path; width and class name differ.
class TIntegerFieldBase : public TField {
  VCL_CLASS(TIntegerFieldBase, TField)
 public:
  using TField::TField;
  std::string AsString() const override;
  double AsFloat() const override { return static_cast<double>(AsInteger()); }
  int64_t AsInteger() const override;
  void SetAsString(const std::string& value) override;
  void SetAsFloat(double value) override;
  void SetAsInteger(int64_t value) override;

 protected:
  virtual int64_t MinValue() const = 0;
  virtual int64_t MaxValue() const = 0;
};

class TSmallintField : public TIntegerFieldBase {
  VCL_CLASS(TSmallintField, TIntegerFieldBase)
 public:
  TSmallintField() : TIntegerFieldBase(ftSmallint, 0) {}
  int DataSize() const override { return 2; }

 protected:
  int64_t MinValue() const override { return INT16_MIN; }
  int64_t MaxValue() const override { return INT16_MAX; }
};

class TWordField : public TIntegerFieldBase {
  VCL_CLASS(TWordField, TIntegerFieldBase)
 public:
  TWordField() : TIntegerFieldBase(ftWord, 0) {}
  int DataSize() const override { return 2; }

 protected:
  int64_t MinValue() const override { return 0; }
  int64_t MaxValue() const override { return UINT16_MAX; }
};

class TIntegerField : public TIntegerFieldBase {
  VCL_CLASS(TIntegerField, TIntegerFieldBase)
 public:
  explicit TIntegerField(TFieldType type = ftInteger) : TIntegerFieldBase(type, 0) {}
  int DataSize() const override { return 4; }

 protected:
  int64_t MinValue() const override { return INT32_MIN; }
  int64_t MaxValue() const override { return INT32_MAX; }
};

class TAutoIncField : public TIntegerField {
  VCL_CLASS(TAutoIncField, TIntegerField)
 public:
  TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TLargeintField : public TIntegerFieldBase {
  VCL_CLASS(TLargeintField, TIntegerFieldBase)
 public:
  TLargeintField() : TIntegerFieldBase(ftLargeint, 0) {}
  int DataSize() const override { return 8; }

 protected:
  int64_t MinValue() const override { return INT64_MIN; }
  int64_t MaxValue() const override { return INT64_MAX; }
};

class TBooleanField : public TField {
  VCL_CLASS(TBooleanField, TField)
 public:
  TBooleanField() : TField(ftBoolean, 0) {}
  int DataSize() const override { return 2; }
  std::string AsString() const override;  // "True" / "False", "" when null
  bool AsBoolean() const override;
  int64_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsString(const std::string& value) override;
  void SetAsBoolean(bool value) override;
  void SetAsInteger(int64_t value) override { SetAsBoolean(value != 0); }
};

class TFloatField : public TField {
  VCL_CLASS(TFloatField, TField)
 public:
  explicit TFloatField(TFieldType type = ftFloat) : TField(type, 0) {}
  int DataSize() const override { return 8; }
  std::string AsString() const override;
  double AsFloat() const override;
  int64_t AsInteger() const override;
  void SetAsString(const std::string& value) override;
  void SetAsFloat(double value) override;
  void SetAsInteger(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
};

class TCurrencyField : public TFloatField {
  VCL_CLASS(TCurrencyField, TFloatField)
 public:
  TCurrencyField() : TFloatField(ftCurrency) {}
};

class TBCDField : public TFloatField {
  VCL_CLASS(TBCDField, TFloatField)
 public:
  TBCDField() : TFloatField(ftBCD) {}
};

class TDateTimeField : public TField {
  VCL_CLASS(TDateTimeField, TField)
 public:
  explicit TDateTimeField(TFieldType type = ftDateTime) : TField(type, 0) {}
  int DataSize() const override { return 8; }
  std::string AsString() const override;  // ISO form: "2024-03-01 12:30:00", date or time alone by type
  double AsFloat() const override { return AsDateTime(); }
  TDateTime AsDateTime() const override;
  void SetAsString(const std::string& value) override;
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  void SetAsDateTime(TDateTime value) override;
};

class TDateField : public TDateTimeField {
  VCL_CLASS(TDateField, TDateTimeField)
 public:
  TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
  VCL_CLASS(TTimeField, TDateTimeField)
 public:
  TTimeField() : TDateTimeField(ftTime) {}
};

// Text of any length, read and written whole: memo, formatted memo, wide string.
class TMemoField : public TField {
  VCL_CLASS(TMemoField, TField)
 public:
  explicit TMemoField(TFieldType type = ftMemo, int size = 0) : TField(type, size) {}
  int DataSize() const override { return 0; }
  std::string AsString() const override { return GetText(); }
  void SetAsString(const std::string& value) override { SetText(value); }
};

class TWideStringField : public TMemoField {
  VCL_CLASS(TWideStringField, TMemoField)
 public:
  explicit TWideStringField(int size) : TMemoField(ftWideString, size) {}
};

// Binary values of any length (a query's blob columns), read whole as bytes through AsString.
class TBlobField : public TMemoField {
  VCL_CLASS(TBlobField, TMemoField)
 public:
  TBlobField() : TMemoField(ftBlob) {}
};

// The field class a dataset creates for a definition; null for a type it does not support.
TOwned<TField> CreateFieldForDef(const TFieldDef& def);

}  // namespace vcl
