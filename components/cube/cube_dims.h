#pragma once
// The cube's dimension definitions: a TCubeDim names a source field, the type of its values and optionally a
// date/time part of the source (Modifier), plus its presentation (caption, output format, value mapping).
#include <functional>
#include <memory>
#include <string>

#include "components/base/cube_host.h"
#include "components/base/enums.h"
#include "components/base/fields.h"
#include "components/cube/value_mapping.h"
#include "vcl/db/field.h"
#include "vcl/rtl/variant.h"

namespace VXOLAP {
class DimensionValues;
}

namespace Quorincube {

class TCubeDims;

// (dimension, member value, state, in/out stop flag).
using TFetchValuesCallback =
    std::function<void(TCubeDim* dim, const vcl::Variant& value, TFilterState state, bool& stop)>;

class TCubeDim : public TOLAPDisplayField {
  VCL_CLASS(TCubeDim, TOLAPDisplayField)
  explicit TCubeDim(vcl::TCollection* collection) : TOLAPDisplayField(collection) {}
  ~TCubeDim() override;

  const std::string& SrcName() const { return src_name_; }
  TDimModifier Modifier() const { return modifier_; }
  TDimValMapType MappingType() const { return mapping_type_; }
  // The class-library field type of the values.
  vcl::TFieldType value_field_type() const { return value_type_; }

  void set_src_name(const std::string& name);
  // Changes are definition changes (before and after notices 6). mt_none clears SrcName and the value type; a
  // date/time part imposes its own value type.
  void set_m_type(TDimModifier modifier);
  TOLAPFieldType get_f_type() const;
  // No effect under a modifier that imposes a value type.
  void set_f_type(TOLAPFieldType type);
  void set_mapping_type(TDimValMapType type);
  void set_format(const std::string& format) override;

  TOLAPValueMapping* get_map(bool create);
  // Keeps a copy of the given mapping (nil: none).
  void set_map(const TOLAPValueMapping* mapping);
  void delete_mapping();
  // SrcName, or FieldName when SrcName is empty.
  const std::string& source_name() const { return src_name_.empty() ? FieldName() : src_name_; }

  std::string GetDisplayName() const override;
  void Assign(vcl::TPersistent* source) override;
  void DefineProperties(vcl::TFiler* filer) override;

  // The first table of field types; an unsupported type is oft_None, or message 14 with `raise`.
  static TOLAPFieldType FieldType2OLAPType(int field_type, bool raise);
  // The class-library type that a component field type stands for.
  static vcl::TFieldType OLAPType2FieldType(TOLAPFieldType type);
  // The value type a modifier imposes, ftUnknown when it imposes none (mt_none, mt_user).
  static vcl::TFieldType modifier_value_type(TDimModifier modifier);

  // The member's text through the mapping; with a user mapping (or any non-empty one) a miss asks the cube's
  // mapping hook and caches the answer, "???" included.
  std::string GetMappedString(const vcl::Variant& value);
  std::string GetMappedString(const std::string& value) { return GetMappedString(vcl::Variant(value)); }
  std::string GetMappedString(const char* value) { return GetMappedString(vcl::Variant(value)); }
  std::string get_display_string(const vcl::Variant& value, const std::string& format, bool raw);

  // Visits the members of the built dimension in the engine's order while `stop` stays false.
  void FetchValues(const TFetchValuesCallback& callback);

  static void Published(vcl::TPropList& p);

 private:
  TCubeDims* dims() const;
  void read_mapping(vcl::TReader* reader);
  void write_mapping(vcl::TWriter* writer);
  void read_out_format(vcl::TReader* reader);

  std::string src_name_;
  std::unique_ptr<TOLAPValueMapping> mapping_;
  TDimModifier modifier_ = mt_none;
  vcl::TFieldType value_type_ = vcl::ftUnknown;
  TDimValMapType mapping_type_ = dmt_none;
};

using TCubeDimsBase = TOLAPFieldsBase<TCubeDim, TQuorinCube>;

class TCubeDims : public TCubeDimsBase {
  VCL_CLASS(TCubeDims, TOLAPFields)
  TCubeDims(vcl::TPersistent* cube, TFieldsChangeHandler handler, TDimMappingHandler mapping = nullptr)
      : TCubeDimsBase(cube, std::move(handler)), mapping_handler_(std::move(mapping)) {}

  using TCubeDimsBase::Add;
  TCubeDim* Add(const std::string& name, TOLAPFieldType type);
  // A derived dimension sends no before notices; the modifier's defaults apply. When the cube holds built data
  // the new dimension is added to it at once.
  TCubeDim* Add(const std::string& name, TOLAPFieldType type, const std::string& source, TDimModifier modifier);
  using TCubeDimsBase::Find;
  // The first item whose source_name() equals `source` exactly and whose Modifier is `modifier`.
  TCubeDim* Find(const std::string& source, TDimModifier modifier, bool raise) const;

  // Asks the cube's mapping hook; without one the text stays as it is.
  void get_map_value(TCubeDim* dim, const vcl::Variant& value, std::string& text);
  void get_map_value(TCubeDim* dim, const char* value, std::string& text) {
    get_map_value(dim, vcl::Variant(value), text);
  }

  void _get_possible_fieldnames(vcl::TStrings* list) override;
  void _get_possible_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) override;
  void _remove_exist_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) override;

 private:
  TDimMappingHandler mapping_handler_;
};

// A member value of a built dimension as a Variant: Unassigned for a null value or the null scalar type,
// characters as text, 8-, 16- and 32-bit integers, double, and the date/time types as a date-time.
vcl::Variant dim_value_to_variant(const VXOLAP::DimensionValues& values, int32_t member);

// The components' equality of member values (see the definition for the kind rules).
bool variants_equal(const vcl::Variant& a, const vcl::Variant& b);

}  // namespace Quorincube
