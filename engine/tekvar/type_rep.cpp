/*
 * Implements struct types as value descriptors, along with the handles that find and hold them.
 * Operations on several records step through the buffer in strides of size(). Text, emptiness and
 * fill operations hand each field to its own descriptor, so a nested struct recurses into the same
 * code. Compare and assign go through compare_records and assign_records, which also check that
 * the two structures match. Handles start from the void type and replace it with what the type
 * engine returns, so callers test for id 0 rather than for a null pointer.
 */
#include "tekvar/type_rep.h"

#include <cstring>
#include <ostream>

#include "tekvar/errors.h"
#include "tekvar/immortal.h"
#include "tekvar/layout.h"
#include "tekvar/registry.h"
#include "tekvar/value_ops.h"

namespace tekvar {

namespace {

// The cast is unchecked, so callers must first have seen kScalarStruct as the descriptor's scalar
// id.
const STypeRep& as_struct(const SScalarDesc& d) {
  return static_cast<const STypeRep&>(d);
}

// The void type: one immortal object holding a reference to itself, so no release ever reaches 0.
class STypeRepVoid final : public STypeRepInt {
 public:
  STypeRepVoid() : STypeRepInt(qualified_name()) {
    // The base constructor flags an empty name as anonymous. With the flags cleared, keeps_nulls()
    // is also false, so the fill and print paths never dereference this type's absent null map.
    flags_ = 0;
    acquire();
  }
  uintptr_t release_instance(uintptr_t arg) noexcept override { return arg; }
};

STypeRep* void_rep() {
  static immortal<STypeRepVoid> rep;
  return rep.get();
}

}  // namespace

// ---- the null field ----

const SFieldRep& SFieldRep::null_field() {
  // The null owner makes fill_field return before it touches memory.
  static const SFieldRep null{&SNullType::instance(), 0, nullptr, 0, 0, "", nullptr, 0};
  return null;
}

// ---- STypeRep ----

STypeRep::STypeRep(const qualified_name& name)
    : SScalarDesc(kScalarStruct),
      name_(name),
      flags_(name.empty() ? uint32_t{kTypeAnonymous} : 0u),
      fields_(&SFieldRep::null_field()) {}

// Defaulted here because the header only forward-declares SNullMap, and unique_ptr needs the
// complete type to delete it.
STypeRep::~STypeRep() = default;

// This is the stride between consecutive records: 12 bytes of data with a 16-byte null map give
// 28.
uint32_t STypeRep::size() const {
  return data_size_ + (null_map_ ? static_cast<uint32_t>(null_map_->placement().size) : 0);
}

nucla::PTDirectSmartPtr<STypeRep> STypeRep::acquire_if_alive() noexcept {
  if (count_.increment() == 1) {
    count_.decrement();  // it was at 0: its last release is already on its way
    return nullptr;
  }
  // Take the second reference before dropping the first: a count of 1 goes to 2, 3 and back to 2.
  // In the other order, another holder's release could bring the count to 0 in between.
  nucla::PTDirectSmartPtr<STypeRep> held(this);
  count_.decrement();  // the counted pointer now holds the reference taken above
  return held;
}

int STypeRep::compare(const SScalarDesc& other, const void* a, int na, const void* b, int nb, unsigned flags) const {
  if (na != nb || other.scalar_id() != kScalarStruct) raise_incompatible_types(kScalarStruct, other.scalar_id());
  const STypeRep& o = as_struct(other);
  const auto* pa = static_cast<const std::byte*>(a);
  const auto* pb = static_cast<const std::byte*>(b);
  for (int i = 0; i < na; ++i) {
    // Each side advances by its own record size, and the first record that differs decides the
    // result.
    const int r = compare_records(*this, pa + static_cast<std::size_t>(i) * size(), o,
                                  pb + static_cast<std::size_t>(i) * o.size(), flags);
    if (r != 0) return r;
  }
  return 0;
}

void* STypeRep::assign(const SScalarDesc& other, void* dst, int ndst, const void* src, int nsrc) const {
  if (ndst != nsrc || other.scalar_id() != kScalarStruct) {
    raise_incompatible_types(kScalarStruct, other.scalar_id());
  }
  const STypeRep& o = as_struct(other);
  auto* d = static_cast<std::byte*>(dst);
  const auto* s = static_cast<const std::byte*>(src);
  for (int i = 0; i < ndst; ++i) {
    // The structure check depends only on the two types, so a mismatch throws on the first record,
    // before anything is written.
    assign_records(*this, d + static_cast<std::size_t>(i) * size(), o, s + static_cast<std::size_t>(i) * o.size());
  }
  return dst;
}

std::string STypeRep::to_string(const void* value, int) const {
  std::string out;
  const auto* record = static_cast<const std::byte*>(value);
  for (int i = 0; i < field_count_; ++i) {
    const SFieldRep& f = fields_[i];
    // Null flags are not consulted, so a field marked null still contributes its stored value.
    out += f.desc->to_string(record + f.offset, f.count());
  }
  return out;
}

int STypeRep::from_string(void* dst, int, const char* text, int length) const {
  if (dst == nullptr || text == nullptr) return 0;
  auto* record = static_cast<std::byte*>(dst);
  int consumed = 0;
  for (int i = 0; i < field_count_ && consumed < length; ++i) {
    const SFieldRep& f = fields_[i];
    // A limited length shrinks as fields consume text: with 10 characters and 4 used, the next
    // field may read 6. kWholeText is passed on unchanged. Fields read before a stop keep their
    // new values.
    const int remaining = length == kWholeText ? kWholeText : length - consumed;
    const int c = f.desc->from_string(record + f.offset, f.count(), text + consumed, remaining);
    if (c == 0) break;
    consumed += c;
  }
  return consumed;
}

std::ostream& STypeRep::print(std::ostream& out, const void*, int) const {
  out << "{ ";
  for (int i = 0; i < field_count_; ++i) {
    const SFieldRep& f = fields_[i];
    out << value_type_name(SValueType(f.desc, f.length)) << ' ';
    if (f.flags & kFieldAbs) out << "abs ";
    if (f.flags & kFieldInverted) out << "inv ";
    out << f.name;
    if (f.length != 0) out << '[' << f.length << ']';
    switch (f.default_modifier()) {
      case 1: out << " = min"; break;
      case 2: out << " = max"; break;
      case 3: out << " = zero"; break;
      default:
        if (f.default_value) out << " = " << f.desc->to_string(f.default_value, f.count());
        break;
    }
    out << ' ';
  }
  return out << '}';
}

void* STypeRep::fill(void* dst, int n, int kind) const {
  // The first record is filled whatever n is, so n must be at least 1. The others become byte
  // copies of it, including its null map and any field the fill left untouched.
  fill_record(dst, kind);
  const uint32_t s = size();
  auto* d = static_cast<std::byte*>(dst);
  for (int i = 1; i < n; ++i) std::memcpy(d + static_cast<std::size_t>(i) * s, d, s);
  return dst;
}

// Looks at field values only, not at null flags; zero records or a type without fields count as
// empty.
bool STypeRep::is_empty(const void* value, int n) const {
  const auto* p = static_cast<const std::byte*>(value);
  for (int r = 0; r < n; ++r, p += size()) {
    for (int i = field_count_ - 1; i >= 0; --i) {
      const SFieldRep& f = fields_[i];
      if (!f.desc->is_empty(p + f.offset, f.count())) return false;
    }
  }
  return true;
}

// Unnamed fields are stored as "", so searching for "" finds the first of them. The name must not
// be null.
const SFieldRep* STypeRep::find_field(const char* name) const {
  for (int i = 0; i < field_count_; ++i) {
    if (std::strcmp(fields_[i].name, name) == 0) return &fields_[i];
  }
  return nullptr;
}

void STypeRep::fill_record(void* record, int kind) const {
  if (kind == kFillNull && keeps_nulls()) {
    // Index -1 addresses the flags of all fields at once. Without null flags, kind null goes on to
    // fill_field, which writes zeros instead.
    null_map_->set_null(record, -1, true);
    return;
  }
  auto* r = static_cast<std::byte*>(record);
  for (int i = 0; i < field_count_; ++i) fill_field(fields_[i], r + fields_[i].offset, kind);
}

void STypeRep::fill_field(const SFieldRep& f, void* field_address, int kind) {
  // Resolve "default" into a concrete kind first. Modifier 4 on a type without null flags goes
  // from default to null and then to zero. A field with neither modifier nor default value is
  // kept, so the copy below always has a default value to read.
  if (kind == kFillDefault) {
    switch (f.default_modifier()) {
      case 1: kind = kFillMin; break;
      case 2: kind = kFillMax; break;
      case 3: kind = kFillZero; break;
      case 4: kind = kFillNull; break;
      default: kind = f.default_value ? kFillDefault : kFillKeep; break;
    }
  }
  if (kind == kFillKeep || f.owner == nullptr) return;
  const bool nulls = f.owner->keeps_nulls();
  // Null flags are addressed from the start of the record, so step back by the field's offset. The
  // address must therefore lie inside a complete record, not in a detached value.
  void* record = static_cast<std::byte*>(field_address) - f.offset;
  if (kind == kFillNull) {
    if (nulls) {
      f.owner->null_map()->set_null(record, f.index, true);
      return;
    }
    kind = kFillZero;
  }
  if (kind < kFillZero || kind > kFillDefault) return;
  // Writing a value must also clear the null flag, or the field would still read as null.
  if (nulls) f.owner->null_map()->set_null(record, f.index, false);
  if (kind == kFillDefault) {
    f.desc->fill_copy(field_address, f.count(), f.default_value);
  } else {
    f.desc->fill(field_address, f.count(), kind);
  }
}

// ---- SType ----

const SType& STypeVoid() {
  static const immortal<SType> handle{STypeRepP(void_rep())};
  return *handle.get();
}

SType::SType() : rep_(void_rep()) {}

// Replacing a null pointer with the void type keeps rep_ non-null, which the unchecked
// dereferences in id(), size() and operator* rely on.
SType::SType(STypeRepP rep) : rep_(rep ? std::move(rep) : STypeRepP(void_rep())) {}

SType::SType(const qualified_name& name, const SLayout& layout) : rep_(void_rep()) {
  // The registry entries of a failed registration are rolled back; this holder then frees the type.
  STypeRepIntP holder(new STypeRepInt(name, layout));
  rep_ = STypeEngine::instance().register_type(holder.get());
}

SType::SType(std::string_view name, const SLayout& layout) : rep_(void_rep()) {
  const qualified_name parsed(name);
  if (!name.empty() && parsed.empty()) {
    throw registration_error(tekvar_code::invalid_type_name, "Invalid type name: " + parsed.print());
  }
  *this = SType(parsed, layout);
}

SType::SType(int32_t id) : rep_(void_rep()) {
  if (id == 0) return;
  // Id 5, for example, becomes 0x40005. Id 0 has already returned, so an id of 0 after the lookup
  // can only mean that nothing was found.
  if (id >= 1 && id <= 17) id += 0x40000;
  rep_ = STypeEngine::instance().find_type_by_id(id);
  if (rep_->id() == 0) throw tekvar_error(tekvar_code::illegal_type_id, "Illegal type id: " + std::to_string(id));
}

SType::SType(const qualified_name& name) : rep_(STypeEngine::instance().find_type_by_name(name)) {}

SType::SType(const qualified_name& scope, const qualified_name& name, uint32_t options) : rep_(void_rep()) {
  STypeEngine& engine = STypeEngine::instance();
  const bool qualified = name.has_qualifiers();
  // An unrooted name is tried inside the scope first, unless it has qualifiers and option bit 0 is
  // set. A miss yields id 0 and falls through to the lookup of the name as given.
  if (!name.rooted() && (!qualified || !(options & 1)) && !scope.empty()) {
    qualified_name joined = scope;
    joined.join(name);
    if (!joined.empty()) {
      rep_ = engine.find_type_by_name(joined);
      if (rep_->id() != 0) return;
    }
  } else if (qualified && (options & 1) && !scope.empty()) {
    // Only the qualifiers are compared; the cut drops the last part and the one character before
    // it.
    const std::string own = name.text().substr(0, name.name_offset() - 1);
    const std::string outer = scope.text().substr(0, scope.name_offset() - 1);
    if (own != outer) {
      throw tekvar_error(
          tekvar_code::invalid_namespace_qualifier,
          "Invalid namespace qualifier <" + name.print(0, name.part_count() - 1) + "> in name <" + name.print() + ">");
    }
  }
  rep_ = engine.find_type_by_name(name);
}

// ---- fields ----

SField::SField() : field_(&SFieldRep::null_field()) {
  // record_ is a plain pointer, so a default field needs a record that outlives it; all default
  // fields share this one.
  static const immortal<CStructPtr> null_record;
  record_ = null_record.get();
}

std::ostream& SField::print(std::ostream& out) const {
  const STypeRep& type = record_->rep();
  const void* record = record_->data();
  // Test keeps_nulls() first, because the void type has no null map. Index and offset are applied
  // to this record, so the field must belong to its type.
  if (type.keeps_nulls() && type.null_map()->is_null(record, field_->index)) return out << "<NULL>";
  const SFieldRep& f = *field_;
  const auto* value = static_cast<const std::byte*>(record) + f.offset;
  if (f.length == 0 || f.desc->scalar_id() == kScalarChar) return f.desc->print(out, value, f.count());
  out << '{';
  const uint32_t step = f.desc->size();
  for (int i = 0; i < f.length; ++i) {
    if (i > 0) out << ' ';
    f.desc->print(out, value + static_cast<std::size_t>(i) * step, 1);
    if (!out) break;
  }
  return out << '}';
}

std::string value_type_name(const SValueType& type) {
  const int8_t id = type.desc->scalar_id();
  if (id == kScalarStruct) return as_struct(*type.desc).name_text();
  if (id >= 1 && id <= 17) return scalar_name(id);
  return "illegal";
}

}  // namespace tekvar
