#pragma once
// The Object Inspector editors the package installs: the rich header and footer text (a dialog), the cube's
// Version (the about box), per-dimension aggregations (the collection editor, refused for derived facts), the
// main-axis enumeration with exact names, and drop-down lists of the field names a property may take.
#include <cstdint>
#include <string>

#include "designer/designintf.h"
#include "vcl/classes/lists.h"

namespace Quorincube {

// Edits the header or footer text in the rich-text dialog; OK tells the designer the form changed. Works on a
// string-list property (the text's lines) and on a plain string property alike.
class TFooterTextProperty : public vcl::TClassProperty {
 public:
  using vcl::TClassProperty::TClassProperty;
  vcl::TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void Edit() override;
};

// A fact's DimAggrs: the collection editor, unless the fact is derived (a modifier or a formula): then message 501.
class TDimAggrsProperty : public vcl::TCollectionProperty {
 public:
  using vcl::TCollectionProperty::TCollectionProperty;
  void Edit() override;
};

// The cube's Version: shown read-only; the ellipsis shows the about box.
class TVersionProperty : public vcl::TStringProperty {
 public:
  using vcl::TStringProperty::TStringProperty;
  vcl::TPropertyAttributes GetAttributes() override;
  void Edit() override;
};

// An enumeration offered by its names between two ordinals; a typed name must match exactly (message 502).
class enum_prop_t : public vcl::TOrdinalProperty {
 public:
  enum_prop_t(vcl::IDesigner* designer, int prop_count, int32_t first = 0, int32_t last = -1);
  vcl::TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void GetValues(const vcl::TGetStrProc& proc) override;
  void SetValue(const std::string& value) override;

  virtual std::string name_of_ordinal(int32_t value);
  virtual int32_t ordinal_of_name(const std::string& name);
  virtual bool listed(int32_t value);

 protected:
  int32_t first_;
  int32_t last_;
};

// TMainAxis: "ma_vertical", "ma_horizontal".
class mainaxis_prop_t : public enum_prop_t {
 public:
  mainaxis_prop_t(vcl::IDesigner* designer, int prop_count) : enum_prop_t(designer, prop_count, 0, 1) {}
  std::string name_of_ordinal(int32_t value) override;
};

// A string property with a list of the values it may take; the environment sorts the list.
class TQuorinDropDownListProperty : public vcl::TStringProperty {
 public:
  using vcl::TStringProperty::TStringProperty;
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const vcl::TGetStrProc& proc) override;

  virtual void fill(vcl::TStrings* list) = 0;
  virtual void filter(vcl::TStrings* list);
};

// A chart's SingleFact: the FieldName of every fact of the view behind its "ViewSettings".
class TSingleFactProperty : public TQuorinDropDownListProperty {
 public:
  using TQuorinDropDownListProperty::TQuorinDropDownListProperty;
  void fill(vcl::TStrings* list) override;
};

// A slice's MainAxisDim: the FieldName of every slice dimension.
class TMainAxisDimProperty : public TQuorinDropDownListProperty {
 public:
  using TQuorinDropDownListProperty::TQuorinDropDownListProperty;
  void fill(vcl::TStrings* list) override;
};

// A field item's name property: what its collection says the property may take.
class TQOLAPAllFieldNames : public TQuorinDropDownListProperty {
 public:
  using TQuorinDropDownListProperty::TQuorinDropDownListProperty;
  void fill(vcl::TStrings* list) override;
};

// As TQOLAPAllFieldNames, without the values other items of the collection use already.
class TQOLAPFieldNames : public TQOLAPAllFieldNames {
 public:
  using TQOLAPAllFieldNames::TQOLAPAllFieldNames;
  void filter(vcl::TStrings* list) override;
};

}  // namespace Quorincube
