// Layouts, null maps and the struct types built from them.
//
// An SLayout lists the fields of a struct type in order (value type, array length, modifier flags, name,
// default text) plus a flags word. STypeRepInt turns it into a representation: fields packed in declaration
// order without padding, each taking size x max(array length, 1) bytes; names and parsed defaults in two owned
// buffers; and one null map. With a null map at the start a record is [map][fields], with the map after the
// data (kMapAfterData) it is [fields][map]. Layout errors are registration_error 0x101 (no fields), 0x305 (more
// than 256), 0x108 (negative array length), 0x109 (a default text not consumed whole) and 0x10A (duplicated
// field name); a failed build leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nucla/dlist.h"
#include "tekvar/type_rep.h"

namespace tekvar {

class SLayout {
 public:
  struct Item {
    // An item of the "null" type.
    Item() = default;
    // REQUIRES: scalar_id in 0..17 (else std::domain_error "Illegal scalar type ID specified").
    Item(int scalar_id, int32_t array_length, uint32_t flags, std::string name, std::string default_text)
        : type(scalar_id, array_length),
          flags(flags & 0x70007),
          name(std::move(name)),
          default_text(std::move(default_text)) {}

    SValueType type;
    uint32_t flags = 0;  // compare modifiers in bits 0-2, default modifier in bits 16-18
    std::string name;
    std::string default_text;  // empty: no default value
  };

  explicit SLayout(uint32_t flags = 0) : flags(flags) {}
  SLayout& add(int scalar_id, int32_t array_length = 0, std::string name = {}, uint32_t item_flags = 0,
               std::string default_text = {}) {
    items.emplace_back(scalar_id, array_length, item_flags, std::move(name), std::move(default_text));
    return *this;
  }

  std::vector<Item> items;
  uint32_t flags;  // OR-ed into the type's flags: compare modifiers and the null-map byte
};

// Where the null flags of a record lie and how to read and write them. Callers pass the start of the
// record and a field index; the placement is fixed when the type is built.
class SNullMap {
 public:
  struct placement_t {
    int32_t offset;
    int32_t size;
  };
  virtual ~SNullMap() = default;
  virtual bool is_null(const void* record, int field) const = 0;
  // Sets or clears one field's flag; a negative index sets or clears every flag by filling the whole map.
  virtual bool set_null(void* record, int field, bool flag) const = 0;
  placement_t placement() const { return placement_; }

 protected:
  explicit SNullMap(placement_t p) : placement_(p) {}
  const placement_t placement_;
};

// No field is ever null.
class SNullMapEmpty final : public SNullMap {
 public:
  SNullMapEmpty() : SNullMap({0, 0}) {}
  bool is_null(const void*, int) const override { return false; }
  bool set_null(void*, int, bool flag) const override { return flag; }
};

// One bit per field: bit i mod 32 of the little-endian word at the map + 4 x (i / 32).
class SNullMapBits final : public SNullMap {
 public:
  SNullMapBits(uint32_t type_flags, int fields, uint32_t data_size);
  bool is_null(const void* record, int field) const override;
  bool set_null(void* record, int field, bool flag) const override;
};

// One marker byte per field: '1' null, '0' not null.
class SNullMapBytes final : public SNullMap {
 public:
  SNullMapBytes(uint32_t type_flags, int fields, uint32_t data_size);
  bool is_null(const void* record, int field) const override;
  bool set_null(void* record, int field, bool flag) const override;
};

struct SCluster;

// A struct type built from a layout and registered in the type engine.
class STypeRepInt : public STypeRep {
 public:
  // Builds the representation (not yet registered: SType registers it). `registry_scalar` lets the
  // registry's one-field struct of "char" keep its array length of -256.
  STypeRepInt(const qualified_name& name, const SLayout& layout, bool registry_scalar = false);
  ~STypeRepInt() override;
  // The last release deletes the type under the engine's lock, which also unregisters it.
  uintptr_t release_instance(uintptr_t arg) noexcept override;

  SCluster* cluster_ptr() const { return cluster_ptr_; }

 protected:
  // The bare representation of the void type: no fields, no map, never registered.
  explicit STypeRepInt(const qualified_name& name);

 private:
  friend class STypeEngine;
  friend struct SCluster;

  int build_field_reps(const SLayout& layout, bool registry_scalar);
  void build_field_names(const SLayout& layout, SFieldRep* reps);
  void build_field_defaults(const SLayout& layout, SFieldRep* reps);
  const SFieldRep* find_duplicate_field() const;
  void build_null_map();

  SCluster* cluster_ptr_ = nullptr;
  nucla::PDList::Node member_node_;
  void* id_entry_ = nullptr;  // this type's entry in the engine's by-id table
};

using STypeRepIntP = nucla::PTDirectSmartPtr<STypeRepInt>;

}  // namespace tekvar
