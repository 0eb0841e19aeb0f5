/*
 * Supplies the design-time editors through which the Object Inspector shows, lists and changes
 * properties. Text and version properties open dialogs. Enumerations translate between an ordinal
 * and its name by way of two virtual functions, so a subclass that overrides only the naming gets
 * display, list and parsing together. The drop-down editors share one path: GetValues has a
 * subclass fill a temporary list, lets it filter that list, then hands each entry to the
 * inspector's callback. They read the first selected component afresh on each call and keep no
 * state of their own.
 */
#include "design/prop_editors.h"

#include "components/cube/cube_facts.h"
#include "components/base/exceptions.h"
#include "components/base/fields.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "design/comp_editors.h"
#include "design/re_editor.h"
#include "vcl/classes/dialogs.h"

namespace Quorincube {

// ---- TFooterTextProperty ----

vcl::TPropertyAttributes TFooterTextProperty::GetAttributes() {
  return {vcl::paDialog, vcl::paReadOnly};
}

std::string TFooterTextProperty::GetValue() {
  const vcl::TTypeInfo* type = GetPropType();
  if (type && type->IsString()) return GetStrValue();
  return vcl::TClassProperty::GetValue();
}

// A string property is edited through a temporary list and written back only on OK. A string-list
// property is edited in place, so no setter runs and Modified() has to report the change.
void TFooterTextProperty::Edit() {
  const vcl::TTypeInfo* type = GetPropType();
  if (type && type->IsString()) {
    vcl::TStringList lines;
    lines.SetText(GetStrValue());
    if (Quorinutils::edit_rich_text(&lines)) SetStrValue(lines.Text());  // tells the designer
    return;
  }
  auto* text = vcl::As<vcl::TStrings>(GetObjValue());
  if (!text) return;
  if (Quorinutils::edit_rich_text(text)) Modified();
}

// ---- TDimAggrsProperty ----

void TDimAggrsProperty::Edit() {
  // Only the first selected component is examined. Anything that is not a fact takes the message
  // path as well, because the cast result is tested first.
  auto* fact = vcl::As<TCubeFact>(GetComponent(0));
  if (fact && fact->Modifier() == fam_NONE && fact->Formula().empty()) {
    vcl::TCollectionProperty::Edit();
    return;
  }
  vcl::ShowMessage(get_resource_text(msg_per_dimension_aggregators_refused));
}

// ---- TVersionProperty ----

vcl::TPropertyAttributes TVersionProperty::GetAttributes() {
  return {vcl::paDialog, vcl::paReadOnly};
}

void TVersionProperty::Edit() {
  show_package_about();
}

// ---- enum_prop_t ----

enum_prop_t::enum_prop_t(vcl::IDesigner* designer, int prop_count, int32_t first, int32_t last)
    : vcl::TOrdinalProperty(designer, prop_count), first_(first), last_(last) {}

vcl::TPropertyAttributes enum_prop_t::GetAttributes() {
  return {vcl::paValueList, vcl::paMultiSelect, vcl::paRevertable};
}

std::string enum_prop_t::GetValue() {
  return name_of_ordinal(static_cast<int32_t>(GetOrdValue()));
}

void enum_prop_t::GetValues(const vcl::TGetStrProc& proc) {
  for (int32_t i = first_; i <= last_; ++i)
    if (listed(i)) proc(name_of_ordinal(i));
}

void enum_prop_t::SetValue(const std::string& value) {
  SetOrdValue(ordinal_of_name(value));
}

std::string enum_prop_t::name_of_ordinal(int32_t value) {
  return std::to_string(value);
}

// Searches by generated name, so whatever name_of_ordinal returns is also what can be typed. The
// comparison is case-sensitive: "MA_VERTICAL" raises. With the default range 0 to -1 the loop
// never runs and every name is refused.
int32_t enum_prop_t::ordinal_of_name(const std::string& name) {
  for (int32_t i = first_; i <= last_; ++i)
    if (name_of_ordinal(i) == name) return i;
  throw OLAPException(OLAPException::format_message(msg_invalid_property_value, {name}));
}

// Hides a value from the drop-down only; ordinal_of_name does not ask it, so a hidden name can
// still be typed.
bool enum_prop_t::listed(int32_t) {
  return true;
}

std::string mainaxis_prop_t::name_of_ordinal(int32_t value) {
  switch (value) {
    case ma_vertical: return "ma_vertical";
    case ma_horizontal: return "ma_horizontal";
    // An ordinal without a name is shown as its number, for example "7", instead of failing.
    default: return enum_prop_t::name_of_ordinal(value);
  }
}

// ---- drop-down lists ----

vcl::TPropertyAttributes TQuorinDropDownListProperty::GetAttributes() {
  return {vcl::paValueList, vcl::paMultiSelect, vcl::paSortList};
}

void TQuorinDropDownListProperty::GetValues(const vcl::TGetStrProc& proc) {
  vcl::TStringList list;
  fill(&list);
  if (list.Count() > 0) filter(&list);
  for (int i = 0; i < list.Count(); ++i) proc(list.Strings(i));
}

void TQuorinDropDownListProperty::filter(vcl::TStrings*) {}

void TSingleFactProperty::fill(vcl::TStrings* list) {
  vcl::TPersistent* component = GetComponent(0);
  // Finds the settings by property name through run-time type information, so this unit needs no
  // knowledge of the component's class. Each missing link, up to settings without a view, leaves
  // the list empty.
  const vcl::TPropInfo* info = vcl::GetPropInfo(component, "ViewSettings");
  if (!info || !info->PropType || info->PropType->Kind != vcl::tkClass || !info->GetObj) return;
  auto* settings = dynamic_cast<TQuorinViewSettings*>(info->GetObj(component));
  if (settings && settings->view()) settings->view()->Facts()->_get_field_list(list, true);
}

void TMainAxisDimProperty::fill(vcl::TStrings* list) {
  if (auto* slice = dynamic_cast<TQuorinSlice*>(GetComponent(0))) slice->Dims()->_get_field_list(list, true);
}

namespace {

// The edited field item and its collection; a cast failure for anything else.
std::pair<TOLAPFieldItem*, TOLAPFields*> field_item_of(vcl::TPersistent* component) {
  auto* item = vcl::As<TOLAPFieldItem>(component);
  if (!item) throw vcl::EInvalidCast("Invalid class typecast");
  auto* fields = vcl::As<TOLAPFields>(item->Collection());
  if (!fields) throw vcl::EInvalidCast("Invalid class typecast");
  return {item, fields};
}

}  // namespace

void TQOLAPAllFieldNames::fill(vcl::TStrings* list) {
  auto [item, fields] = field_item_of(GetComponent(0));
  fields->_get_possible_vals(GetName(), item, list);
}

// Runs after the inherited fill, with the same property name and item, so both steps judge the
// same field.
void TQOLAPFieldNames::filter(vcl::TStrings* list) {
  auto [item, fields] = field_item_of(GetComponent(0));
  fields->_remove_exist_vals(GetName(), item, list);
}

}  // namespace Quorincube
