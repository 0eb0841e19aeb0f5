// Struct types and the handles that hold them.
//
// STypeRep is the shared, counted representation of a struct type; it is also a scalar descriptor (stored
// scalar id 18), so a struct can be the value type of a field. SType is the by-value handle every caller
// holds; CStructPtr and StructPtr pair a type with a record buffer they do not own. Records are packed byte
// buffers of STypeRep::size() bytes laid out as layout.h describes.
//
// "Nothing" is answered with process-wide null objects, never null pointers: the void type (id 0, no fields)
// for a type that is not found, the null field (descriptor id 0) for a field that is not found.
// Representations are immutable once built and are read from any thread; handles and records are used by
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "nucla/refcount.h"
#include "tekvar/qualified_name.h"
#include "tekvar/scalar_types.h"

namespace tekvar {

class STypeRep;
class SNullMap;
class SLayout;

// Type flags (STypeRep::flags). Bits 0-2 are the record's compare modifiers; bits 24-27 choose the null map.
enum : uint32_t {
  kTypeAbs = 1,       // every field compares with "abs" (letter case ignored in "char" fields)
  kTypeInverted = 2,  // the record comparison is inverted
  kTypeReversed = 4,  // fields compare from the last to the first
  kTypeAnonymous = 0x100,
  kKeepNulls = 0x1000000,     // records keep a null flag per field
  kExactMap = 0x2000000,      // the null map has its exact size instead of the fixed 16 or 32 bytes
  kByteMap = 0x4000000,       // one marker byte per field ('1' null, '0' not null) instead of one bit
  kMapAfterData = 0x8000000,  // the null map follows the field data instead of preceding it
};

// Field flags (SFieldRep::flags): compare modifiers in bits 0-2, the default modifier in bits 16-18.
enum : uint32_t {
  kFieldAbs = 1,
  kFieldInverted = 2,
  kDefaultMin = 1u << 16,
  kDefaultMax = 2u << 16,
  kDefaultZero = 3u << 16,
  kDefaultNull = 4u << 16,
};

// One field inside a struct type; built with the type and immutable.
struct SFieldRep {
  const SScalarDesc* desc;  // the value type (a struct type's descriptor part for a nested struct)
  int32_t length;           // array length; 0 for a single value ("char": the capacity with its NUL)
  const STypeRep* owner;    // null for the null field
  int32_t index;
  int32_t offset;                  // of the first element inside a record
  const char* name;                // never null; "" for an unnamed field
  const std::byte* default_value;  // one element, or null when the field has no default
  uint32_t flags;

  int count() const { return length > 0 ? length : 1; }
  uint32_t default_modifier() const { return (flags >> 16) & 7; }
  // The field that stands for "no field": null type, no owner, offset 0, no name.
  static const SFieldRep& null_field();
};

// The handle of one field: found when its descriptor's id is not 0.
class SFieldDesc {
 public:
  SFieldDesc() : rep_(&SFieldRep::null_field()) {}
  explicit SFieldDesc(const SFieldRep* rep) : rep_(rep ? rep : &SFieldRep::null_field()) {}
  const SFieldRep& rep() const { return *rep_; }
  const SFieldRep* operator->() const { return rep_; }
  int32_t id() const { return rep_->desc->id(); }
  bool found() const { return id() != 0; }

 private:
  const SFieldRep* rep_;
};

class STypeRep : public nucla::PTRefCountImp<nucla::PInterlockedCounter>, public SScalarDesc {
 public:
  STypeRep(const STypeRep&) = delete;
  STypeRep& operator=(const STypeRep&) = delete;
  ~STypeRep() override;

  // Descriptor operations on n consecutive records; the other descriptor must be a struct type.
  uint32_t size() const override;  // data size plus the null map
  int32_t id() const override { return id_; }
  int compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const override;
  void* assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const override;
  // The fields' texts of the first record, concatenated without separators.
  std::string to_string(const void* value, int n) const override;
  // Reads fields in order until one consumes nothing; answers the characters consumed.
  int from_string(void* dst, int n, const char* text, int length) const override;
  // Writes the type's declaration: "{ int32 qty char code[8] = zero }".
  std::ostream& print(std::ostream& out, const void* value, int n) const override;
  // Kinds 0 null, 1 zero, 2 minimum, 3 maximum, 4 default, 5 keep.
  void* fill(void* dst, int n, int kind) const override;
  bool is_empty(const void* value, int n) const override;

  // The first field named exactly `name`, or null.
  const SFieldRep* find_field(const char* name) const;
  // The same as a handle: the null field when there is no such field.
  SFieldDesc field_desc(const char* name) const { return SFieldDesc(find_field(name)); }

  const qualified_name& name() const { return name_; }
  std::string name_text() const { return name_.print(); }
  int32_t cluster() const { return cluster_; }
  uint16_t field_count() const { return field_count_; }
  uint32_t data_size() const { return data_size_; }
  uint32_t flags() const { return flags_; }
  bool keeps_nulls() const { return (flags_ & kKeepNulls) != 0; }
  bool is_void() const { return id_ == 0; }
  // field_count() fields followed by a copy of the null field.
  const SFieldRep* fields() const { return fields_; }
  const SFieldRep& field(int i) const { return fields_[i]; }
  // Null for the void type.
  const SNullMap* null_map() const { return null_map_.get(); }

  // Fills one record by kind: kind 0 on a type with null flags marks every field null and leaves the values.
  void fill_record(void* record, int kind) const;
  // Fills one field of a record whose field value lies at `field_address`.
  static void fill_field(const SFieldRep& field, void* field_address, int kind);

 protected:
  explicit STypeRep(const qualified_name& name);

  // A counted pointer to this representation, or null when its count already reached 0 (its last release
  // is on its way). Called only under the type engine's lock, which serialises every 0 -> 1 step, so a
  // dying type is never revived.
  nucla::PTDirectSmartPtr<STypeRep> acquire_if_alive() noexcept;

  qualified_name name_;
  int32_t cluster_ = 0;
  int32_t id_ = 0;
  uint16_t field_count_ = 0;
  uint32_t data_size_ = 0;
  uint32_t flags_ = 0;
  const SFieldRep* fields_;
  std::unique_ptr<SFieldRep[]> field_storage_;
  std::unique_ptr<SNullMap> null_map_;
  std::unique_ptr<char[]> names_;
  std::unique_ptr<std::byte[]> defaults_;

  friend class STypeEngine;
};

using STypeRepP = nucla::PTDirectSmartPtr<STypeRep>;

// The handle of a type: one counted pointer. The default is the void type.
class SType {
 public:
  SType();
  // A new struct type built from `layout` and registered. An empty name makes it anonymous; a name that is
  // given but parsed to nothing raises registration_error 0x102 "Invalid type name: ...". A registered name
  // raises 0x301; layout errors are raised as layout.h describes.
  SType(const qualified_name& name, const SLayout& layout);
  // Parses `name` first (an empty text means anonymous).
  SType(std::string_view name, const SLayout& layout);
  // The registered type of an id; ids 1..17 mean the scalar types (0x40000 + id), 0 the void type.
  // A non-zero id under which no type is registered raises tekvar_error 3 "Illegal type id: <id>".
  explicit SType(int32_t id);
  // The type registered under `name`, or the void type; an empty or invalid name raises tekvar_error 0x102.
  explicit SType(const qualified_name& name);
  // The type `name` denotes seen from the scope `scope` (options bit 0: qualifiers must match the scope's).
  SType(const qualified_name& scope, const qualified_name& name, uint32_t options);
  explicit SType(STypeRepP rep);

  STypeRep* rep() const { return rep_.get(); }
  STypeRep* operator->() const { return rep_.get(); }
  const STypeRep& operator*() const { return *rep_; }
  int32_t id() const { return rep_->id(); }
  uint32_t size() const { return rep_->size(); }

  friend bool operator==(const SType& a, const SType& b) { return a.rep_.get() == b.rep_.get(); }

 private:
  STypeRepP rep_;
};

// The process-wide handle of the void type.
const SType& STypeVoid();

// A typed reference to a record buffer it does not own. Keeps its type alive, not its buffer.
class StructRef {
 public:
  virtual ~StructRef() = default;
  // The address of the record buffer (null when there is none).
  virtual void* data(bool writable = false) const = 0;
  const SType& type() const { return type_; }
  const STypeRep& rep() const { return *type_.rep(); }

 protected:
  StructRef() = default;
  explicit StructRef(SType type) : type_(std::move(type)) {}
  SType type_;
};

// A record that is only read. The default is the null record: the void type and no buffer.
class CStructPtr : public StructRef {
 public:
  CStructPtr() = default;
  CStructPtr(SType type, const void* data) : StructRef(std::move(type)), data_(data) {}
  void* data(bool = false) const override { return const_cast<void*>(data_); }
  const std::byte* bytes() const { return static_cast<const std::byte*>(data_); }

 protected:
  const void* data_ = nullptr;
};

// A record that is written.
class StructPtr : public CStructPtr {
 public:
  StructPtr() = default;
  StructPtr(SType type, void* data) : CStructPtr(std::move(type), data) {}
  std::byte* bytes() const { return static_cast<std::byte*>(const_cast<void*>(data_)); }
  void set_data(void* data) { data_ = data; }
  void set_type(SType type) { type_ = std::move(type); }
  // Fills every field by kind (see STypeRep::fill_record).
  void fill(int kind) const { type_->fill_record(data(), kind); }
};

// One field of one record.
class SField {
 public:
  SField();  // the null field of the null record
  SField(const SFieldRep& field, const StructRef& record) : field_(&field), record_(&record) {}
  // Writes the value: "<NULL>" for a field flagged null, a "char" array as one string, other arrays as
  // "{1 2 3}" (stopping early, but closing the brace, when the stream fails).
  std::ostream& print(std::ostream& out) const;
  const SFieldRep& rep() const { return *field_; }

 private:
  const SFieldRep* field_;
  const StructRef* record_;
};

// The name of a value type: a struct's qualified name, the scalar name for ids 1..17, "illegal" otherwise.
std::string value_type_name(const SValueType& type);

}  // namespace tekvar
