/*
 * Builds struct types from layouts, reads and writes the null flags of their records, and ties a
 * type's deletion to the type engine. The constructor merges the flags, lays out the fields with
 * their names and defaults, rejects duplicate names, and last picks the null map, which needs the
 * field count and data size and may move the fields up behind it. From then on is_null and
 * set_null find their bytes from the map's fixed placement alone. Deletion takes the engine's lock
 * while the engine exists.
 */
#include "tekvar/layout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "tekvar/errors.h"
#include "tekvar/registry.h"

namespace tekvar {

namespace {

// cluster_signature's buffer is sized for the same 256 fields, so raising this alone would let a
// signature run past it.
constexpr int kMaxFields = 256;

// Maps keep room for every field: a fixed-size map of a type with more fields than it holds grows to the
// exact size instead of spilling into the field data or past the record.
SNullMap::placement_t map_placement(uint32_t type_flags, int32_t exact, int32_t fixed, uint32_t data_size) {
  // For 40 fields a bit map needs 8 bytes and gets the fixed 16; for 200 it needs 28 and gets 28.
  // kExactMap skips the fixed minimum.
  const int32_t size = (type_flags & kExactMap) ? exact : std::max(fixed, exact);
  const int32_t offset = (type_flags & kMapAfterData) ? static_cast<int32_t>(data_size) : 0;
  return {offset, size};
}

int32_t bit_map_bytes(int fields) {
  return 4 * ((fields + 31) / 32);
}

}  // namespace

// ---- null maps ----

SNullMapBits::SNullMapBits(uint32_t type_flags, int fields, uint32_t data_size)
    : SNullMap(map_placement(type_flags, bit_map_bytes(fields), 16, data_size)) {}

// Bit i of the little-endian word at map + 4 x (i / 32) is bit i % 8 of byte i / 8.
bool SNullMapBits::is_null(const void* record, int field) const {
  // The bound is the map's capacity, not the field count: a 16-byte map answers for indexes 0 to
  // 127. Field 37 is bit 5 of byte 4.
  if (field < 0 || field >= 8 * placement_.size) return false;
  const auto* map = static_cast<const unsigned char*>(record) + placement_.offset;
  return (map[field / 8] >> (field % 8)) & 1;
}

bool SNullMapBits::set_null(void* record, int field, bool flag) const {
  auto* map = static_cast<unsigned char*>(record) + placement_.offset;
  if (field < 0) {
    std::memset(map, flag ? 0xFF : 0x00, static_cast<std::size_t>(placement_.size));
  } else if (field < 8 * placement_.size) {
    const auto bit = static_cast<unsigned char>(1u << (field % 8));
    map[field / 8] = flag ? (map[field / 8] | bit) : (map[field / 8] & ~bit);
  }
  return flag;
}

SNullMapBytes::SNullMapBytes(uint32_t type_flags, int fields, uint32_t data_size)
    : SNullMap(map_placement(type_flags, fields, 32, data_size)) {}

bool SNullMapBytes::is_null(const void* record, int field) const {
  if (field < 0 || field >= placement_.size) return false;
  // Only '1' counts as null, so a zero-filled map reads as having no nulls.
  return static_cast<const char*>(record)[placement_.offset + field] == '1';
}

bool SNullMapBytes::set_null(void* record, int field, bool flag) const {
  char* map = static_cast<char*>(record) + placement_.offset;
  if (field < 0) {
    std::memset(map, flag ? '1' : '0', static_cast<std::size_t>(placement_.size));
  } else if (field < placement_.size) {
    map[field] = flag ? '1' : '0';
  }
  return flag;
}

// ---- building a struct type ----

STypeRepInt::STypeRepInt(const qualified_name& name) : STypeRep(name) {}

STypeRepInt::STypeRepInt(const qualified_name& name, const SLayout& layout, bool registry_scalar) : STypeRep(name) {
  flags_ |= layout.flags;
  build_field_reps(layout, registry_scalar);
  if (const SFieldRep* dup = find_duplicate_field()) {
    throw registration_error(
        tekvar_code::duplicate_field_name,
        std::string("Duplicated field name <") + dup->name + "> in the <" + name_.print() + "> type description");
  }
  build_null_map();
}

STypeRepInt::~STypeRepInt() {
  if (id_ == 0 && cluster_ptr_ == nullptr) return;  // never registered
  if (STypeEngine* engine = STypeEngine::existing()) {
    // release_instance already holds this mutex when its delete gets here, so the mutex must let
    // its owner lock it again.
    nucla::PTGuard<nucla::PThreadMutex> guard(engine->mutex());
    engine->unregister_type(this);
  }
}

uintptr_t STypeRepInt::release_instance(uintptr_t arg) noexcept {
  STypeEngine* engine = STypeEngine::existing();
  if (engine == nullptr) {  // after exit nothing is left to unregister from
    delete_instance();
    return arg;
  }
  nucla::PTGuard<nucla::PThreadMutex> guard(engine->mutex());
  // Another thread may have taken a new reference between the last release and this lock, so the
  // count is read again and the type is kept if it is no longer 0.
  if (refcount() == 0) delete_instance();
  return arg;
}

int STypeRepInt::build_field_reps(const SLayout& layout, bool registry_scalar) {
  const std::size_t n = layout.items.size();
  if (n == 0) throw registration_error(tekvar_code::null_type_description);
  if (n > kMaxFields) throw registration_error(tekvar_code::too_many_fields);
  // The extra element holds the null field that ends the array. The array stays local until the
  // checks have passed, so a throw frees it and leaves fields_ alone.
  auto reps = std::make_unique<SFieldRep[]>(n + 1);
  int64_t offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const SLayout::Item& item = layout.items[i];
    // A negative array length would make the record size wrap; only the registry's "char" struct keeps its
    // -256, sized as one element like every operation counts it.
    if (item.type.length < 0 && !registry_scalar) throw registration_error(tekvar_code::invalid_array_dimension);
    SValueType type = item.type;
    if (type.desc->scalar_id() == kScalarStruct) {
      // The item's name is the nested type's name here and becomes the field's name in
      // build_field_names, so a layout with the same nested type name twice fails as a duplicate.
      const SType found(name_, qualified_name(item.name), 1);
      type.desc = found.rep();
    }
    reps[i] = SFieldRep{type.desc, type.length, this,      static_cast<int32_t>(i), static_cast<int32_t>(offset),
                        "",        nullptr,     item.flags};
    // Offsets are summed in 64 bits and held to half the int32 range, which leaves room for
    // build_null_map to add the map's size. A 4-byte type with array length 3 adds 12.
    offset += static_cast<int64_t>(type.desc->size()) * type.count();
    if (offset > std::numeric_limits<int32_t>::max() / 2)
      throw registration_error(tekvar_code::invalid_array_dimension);
  }
  reps[n] = SFieldRep::null_field();
  build_field_names(layout, reps.get());
  build_field_defaults(layout, reps.get());
  field_count_ = static_cast<uint16_t>(n);
  data_size_ = static_cast<uint32_t>(offset);
  field_storage_ = std::move(reps);
  fields_ = field_storage_.get();
  return static_cast<int>(n);
}

void STypeRepInt::build_field_names(const SLayout& layout, SFieldRep* reps) {
  std::size_t total = 0;
  for (const auto& item : layout.items) {
    if (!item.name.empty()) total += item.name.size() + 1;
  }
  if (total == 0) return;
  // Sized beforehand, as the fields keep pointers into this buffer: "a" and "bc" take 2 + 3 bytes,
  // at offsets 0 and 2.
  names_ = std::make_unique<char[]>(total);
  char* p = names_.get();
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    const std::string& name = layout.items[i].name;
    if (name.empty()) continue;
    std::memcpy(p, name.c_str(), name.size() + 1);
    reps[i].name = p;
    p += name.size() + 1;
  }
}

void STypeRepInt::build_field_defaults(const SLayout& layout, SFieldRep* reps) {
  std::vector<std::byte> values;
  // Offsets are noted instead of pointers because the vector's storage moves as it grows; a length
  // of 0 marks a field without a default. Values are packed unaligned: a 3-byte string puts a
  // following 4-byte number at offset 3.
  std::vector<std::pair<std::size_t, std::size_t>> where(layout.items.size(), {0, 0});  // offset, length
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    const std::string& text = layout.items[i].default_text;
    if (text.empty()) continue;
    const SFieldRep& f = reps[i];
    std::vector<std::byte> scratch(std::max<std::size_t>(static_cast<std::size_t>(f.desc->size()) * f.count(), 1));
    std::size_t stored = 0;
    if (f.desc->scalar_id() == kScalarChar) {
      // At most n - 1 characters are kept; the default is the string with its NUL.
      f.desc->from_string(scratch.data(), f.count(), text.c_str(), f.count());
      stored = std::strlen(reinterpret_cast<const char*>(scratch.data())) + 1;
    } else {
      const int consumed = f.desc->from_string(scratch.data(), f.count(), text.c_str(), kWholeText);
      if (consumed != static_cast<int>(text.size())) throw registration_error(tekvar_code::invalid_default_value);
      // One element's bytes are kept, whatever the array length.
      stored = f.desc->size();
    }
    where[i] = {values.size(), stored};
    values.insert(values.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(stored));
  }
  if (values.empty()) return;
  defaults_ = std::make_unique<std::byte[]>(values.size());
  std::memcpy(defaults_.get(), values.data(), values.size());
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    if (where[i].second != 0) reps[i].default_value = defaults_.get() + where[i].first;
  }
}

const SFieldRep* STypeRepInt::find_duplicate_field() const {
  std::vector<const SFieldRep*> named;
  for (int i = 0; i < field_count_; ++i) {
    if (fields_[i].name[0] != '\0') named.push_back(&fields_[i]);
  }
  // strcmp orders by unsigned bytes; the stable sort keeps the first declared of two equal names first.
  std::stable_sort(named.begin(), named.end(),
                   [](const SFieldRep* a, const SFieldRep* b) { return std::strcmp(a->name, b->name) < 0; });
  // Sorting brings equal names side by side, so checking neighbours is enough; unnamed fields were
  // left out and may repeat.
  for (std::size_t i = 1; i < named.size(); ++i) {
    if (std::strcmp(named[i - 1]->name, named[i]->name) == 0) return named[i - 1];
  }
  return nullptr;
}

void STypeRepInt::build_null_map() {
  if (!(flags_ & kKeepNulls)) {
    null_map_ = std::make_unique<SNullMapEmpty>();
  } else if (flags_ & kByteMap) {
    null_map_ = std::make_unique<SNullMapBytes>(flags_, field_count_, data_size_);
  } else {
    null_map_ = std::make_unique<SNullMapBits>(flags_, field_count_, data_size_);
  }
  const SNullMap::placement_t p = null_map_->placement();
  // A map at the start pushes the fields up: with 16 map bytes, offsets 0 and 4 become 16 and 20.
  // The empty map has size 0 and moves nothing, and data_size_ still counts field bytes only.
  if (p.offset < 1 && p.offset + p.size > 0) {
    for (int i = 0; i < field_count_; ++i) field_storage_[i].offset += p.size;
  }
}

}  // namespace tekvar
