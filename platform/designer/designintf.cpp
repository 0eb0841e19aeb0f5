/*
 * Keeps process-wide tables of palette classes and editors, and uses them to build the editors
 * that show and change published properties. Packages fill the tables through the Register
 * functions and the palette hook. GetComponentProperties then walks the first selected object's
 * properties, asks GetEditorClass for a factory, and hands out an editor bound to one entry per
 * selected object. An editor reads its value from its first entry and writes to all its entries,
 * then reports the change once through Modified. Entries hold raw pointers into the registering
 * module, so ForgetRegistrationsIn has to run while that module is still loaded.
 */
#include "designer/designintf.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vcl/rtl/format.h"

namespace vcl {

namespace {

// Case-insensitive comparison. The cast to unsigned char is needed because tolower is undefined
// for negative char values; the size check comes first so that equal never reads past the end of
// b.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

struct ComponentEditorEntry {
  TClass component_class;
  TComponentEditorClass editor;
};

// A null component_class matches a component of any class and an empty name matches any property;
// type is never null, because RegisterPropertyEditor refuses that.
struct PropertyEditorEntry {
  const TTypeInfo* type;
  TClass component_class;
  std::string name;
  TPropertyEditorClass editor;
};

// The editor vectors stay in registration order, and both lookups depend on it: a later entry
// overrides an earlier one that fits equally well.
struct Registry {
  std::vector<TPalettePage> palette;
  std::vector<ComponentEditorEntry> component_editors;
  std::vector<PropertyEditorEntry> property_editors;
  TCollectionEditorProc collection_editor;
};

// A function-local static is built on first use, so a registration made from another unit's static
// initialiser still finds a constructed registry.
Registry& registry() {
  static Registry r;
  return r;
}

// Counts the class itself and its ancestors: a root class gives 1, its direct child 2, and null
// gives 0. A larger number means a more derived class when both are ancestors of the same
// component.
int depth(TClass c) {
  int d = 0;
  for (; c; c = c->ClassParent()) ++d;
  return d;
}

// Types other than classes match only by identity of their type info, so two distinct types of the
// same kind do not match. For classes, an entry for a base also covers properties declared with a
// descendant, but not the other way round.
bool type_matches(const TTypeInfo* registered, const TTypeInfo* actual) {
  if (registered == actual) return true;
  return registered && actual && registered->Kind == tkClass && actual->Kind == tkClass && registered->ClassType &&
         actual->ClassType && actual->ClassType->InheritsFrom(registered->ClassType);
}

TPropertyEditorClass default_editor(const TTypeInfo* t) {
  if (!t) return nullptr;
  switch (t->Kind) {
    case tkEnumeration: return PropertyEditorClass<TEnumProperty>();
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkInt64: return PropertyEditorClass<TOrdinalProperty>();
    case tkSet: return PropertyEditorClass<TSetProperty>();
    case tkFloat: return PropertyEditorClass<TFloatProperty>();
    case tkString:
    case tkLString:
    case tkWString: return PropertyEditorClass<TStringProperty>();
    // Collections and components are tested before the general object editor, which would
    // otherwise take them too. A class kind without a ClassType also ends up there.
    case tkClass:
      if (t->ClassType && t->ClassType->InheritsFrom(TCollection::StaticClass()))
        return PropertyEditorClass<TCollectionProperty>();
      if (t->ClassType && t->ClassType->InheritsFrom(TComponent::StaticClass()))
        return PropertyEditorClass<TComponentProperty>();
      return PropertyEditorClass<TClassProperty>();
    case tkMethod: return PropertyEditorClass<TMethodProperty>();
    default: return nullptr;
  }
}

// infos must be at least as long as objects, with infos[i] belonging to objects[i]. The shared
// pointer takes the new editor at once, so it is freed if SetPropEntry throws.
IProperty make_editor(TPropertyEditorClass cls, IDesigner* designer, const std::vector<TPersistent*>& objects,
                      const std::vector<const TPropInfo*>& infos) {
  IProperty editor(cls(designer, static_cast<int>(objects.size())));
  for (size_t i = 0; i < objects.size(); ++i) editor->SetPropEntry(static_cast<int>(i), objects[i], infos[i]);
  return editor;
}

}  // namespace

// Returns true when the designer keeps the message, and false when it is no mouse message or the
// control claims it. The control is asked before anything is recorded, so claimed input leaves no
// trace in kept_.
bool IDesigner::IsDesignMsg(TControl* sender, TMessage& message) {
  if (!sender || message.Msg < WM_MOUSEFIRST || message.Msg > WM_MOUSELAST) return false;
  if (sender->Perform(CM_DESIGNHITTEST, message.WParam, message.LParam) != 0) return false;
  // Recorded before the callback runs, so a handler that reads KeptMouseMessages already finds
  // this message there.
  kept_.push_back({TControlRef(sender), message.Msg});
  if (OnDesignMouse) OnDesignMouse(sender, message);
  return true;
}

TPersistent* TDesignerSelections::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index];
}

IDesignerSelections CreateSelectionList() {
  return std::make_shared<TDesignerSelections>();
}

// ---- component editors ----

void TComponentEditor::ExecuteVerb(int) {}
std::string TComponentEditor::GetVerb(int) {
  return "";
}
int TComponentEditor::GetVerbCount() {
  return 0;
}
// Goes through the virtual methods, so an editor that overrides only GetVerbCount and ExecuteVerb
// gets the double click as well.
void TComponentEditor::Edit() {
  if (GetVerbCount() > 0) ExecuteVerb(0);
}

// Repeated registrations for one class are kept, not replaced; GetComponentEditor picks the latest
// of them.
void RegisterComponentEditor(TClass component_class, TComponentEditorClass editor) {
  if (!component_class || !editor) throw EDesignError("Invalid component editor registration");
  registry().component_editors.push_back({component_class, editor});
}

// A null component skips the search and gets the plain editor. The caller owns the result.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, IDesigner* designer) {
  const ComponentEditorEntry* best = nullptr;
  // Starting at -1 lets the first match win. With entries at depths 3, 5 and 5 that all match,
  // best moves to the first 5 and then, because of >=, to the second.
  int best_depth = -1;
  if (component)
    for (const auto& e : registry().component_editors)
      if (component->InheritsFrom(e.component_class) && depth(e.component_class) >= best_depth) {
        best = &e;
        best_depth = depth(e.component_class);
      }
  if (best) return std::unique_ptr<TComponentEditor>(best->editor(component, designer));
  return std::make_unique<TComponentEditor>(component, designer);
}

// ---- property editors ----

TTypeKinds tkAny() {
  // Relies on the kinds being numbered without gaps from tkUnknown to tkDynArray; a kind numbered
  // outside that range would be left out, and so would its properties.
  TTypeKinds k;
  for (int i = tkUnknown; i <= tkDynArray; ++i) k << static_cast<TTypeKind>(i);
  return k;
}

TTypeKinds tkProperties() {
  return tkAny() - TTypeKinds{tkMethod};
}

TTypeKinds tkMethods() {
  return TTypeKinds{tkMethod};
}

// A negative count becomes zero entries. The entries start with null pointers and have to be
// filled with SetPropEntry before the editor can read or write anything.
TPropertyEditor::TPropertyEditor(IDesigner* designer, int prop_count)
    : designer_(designer), entries_(static_cast<size_t>(std::max(prop_count, 0))) {}

// An editor class that does not override this can be offered for a multiple selection, since
// GetComponentProperties looks for paMultiSelect.
TPropertyAttributes TPropertyEditor::GetAttributes() {
  return {paMultiSelect, paRevertable};
}
std::string TPropertyEditor::GetValue() {
  return "(unknown)";
}
void TPropertyEditor::SetValue(const std::string&) {}
void TPropertyEditor::GetValues(const TGetStrProc&) {}
void TPropertyEditor::GetProperties(const TGetPropProc&) {}
void TPropertyEditor::Edit() {}
// The first entry speaks for all: GetComponentProperties finds the other entries' properties by
// this same name.
std::string TPropertyEditor::GetName() const {
  return GetPropInfo() ? GetPropInfo()->Name : std::string();
}

std::vector<std::string> TPropertyEditor::ValueList() {
  std::vector<std::string> values;
  GetValues([&](const std::string& v) { values.push_back(v); });
  // The stable sort keeps names that differ only in letter case in the order GetValues gave them.
  if (GetAttributes().Contains(paSortList))
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
      });
    });
  return values;
}

TPersistent* TPropertyEditor::GetComponent(int index) const {
  if (index < 0 || index >= PropCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return entries_[index].instance;
}

const TTypeInfo* TPropertyEditor::GetPropType() const {
  return GetPropInfo() ? GetPropInfo()->PropType : nullptr;
}

void TPropertyEditor::SetPropEntry(int index, TPersistent* instance, const TPropInfo* info) {
  if (index < 0 || index >= PropCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  entries_[index] = {instance, info};
}

// Throws when the entry has no property info or no setter. The setters below still check for the
// accessor of their own kind, because HasSetter does not say which kind there is.
const TPropInfo& TPropertyEditor::writable(int index) const {
  const Entry& e = entries_.at(index);
  if (!e.info || !e.info->HasSetter()) throw EPropertyError("Property is read-only");
  return *e.info;
}

// With several objects selected, the value shown is the first one's, even if the others differ.
// Without entries or an ordinal getter the result is 0.
int64_t TPropertyEditor::GetOrdValue() const {
  const TPropInfo* p = GetPropInfo();
  return p && p->GetOrd ? p->GetOrd(entries_[0].instance) : 0;
}

// Modified runs after the loop, not inside it, so changing three selected components raises the
// designer's count by 1. The string, float and object setters work the same way.
void TPropertyEditor::SetOrdValue(int64_t value) {
  for (int i = 0; i < PropCount(); ++i) {
    const TPropInfo& p = writable(i);
    if (!p.SetOrd) throw EPropertyError("Property is read-only");
    p.SetOrd(entries_[i].instance, value);
  }
  Modified();
}

std::string TPropertyEditor::GetStrValue() const {
  const TPropInfo* p = GetPropInfo();
  return p && p->GetStr ? p->GetStr(entries_[0].instance) : std::string();
}

void TPropertyEditor::SetStrValue(const std::string& value) {
  for (int i = 0; i < PropCount(); ++i) {
    const TPropInfo& p = writable(i);
    if (!p.SetStr) throw EPropertyError("Property is read-only");
    p.SetStr(entries_[i].instance, value);
  }
  Modified();
}

double TPropertyEditor::GetFloatValue() const {
  const TPropInfo* p = GetPropInfo();
  return p && p->GetFloat ? p->GetFloat(entries_[0].instance) : 0.0;
}

void TPropertyEditor::SetFloatValue(double value) {
  for (int i = 0; i < PropCount(); ++i) {
    const TPropInfo& p = writable(i);
    if (!p.SetFloat) throw EPropertyError("Property is read-only");
    p.SetFloat(entries_[i].instance, value);
  }
  Modified();
}

TObject* TPropertyEditor::GetObjValue() const {
  const TPropInfo* p = GetPropInfo();
  return p && p->GetObj ? p->GetObj(entries_[0].instance) : nullptr;
}

// Null is a valid value here: TComponentProperty passes it to clear a reference.
void TPropertyEditor::SetObjValue(TObject* value) {
  for (int i = 0; i < PropCount(); ++i) {
    const TPropInfo& p = writable(i);
    if (!p.SetObj) throw EPropertyError("Property is read-only");
    p.SetObj(entries_[i].instance, value);
  }
  Modified();
}

// Editors can be made without a designer; the change is then written but nobody is told.
void TPropertyEditor::Modified() {
  if (designer_) designer_->Modified();
}

TPropertyAttributes TOrdinalProperty::GetAttributes() {
  return {paMultiSelect, paRevertable};
}
std::string TOrdinalProperty::GetValue() {
  return std::to_string(GetOrdValue());
}
void TOrdinalProperty::SetValue(const std::string& value) {
  int64_t v = 0;
  const char* first = value.data();
  const char* last = first + value.size();
  auto [end, ec] = std::from_chars(first, last, v);
  // from_chars takes no leading blanks and no plus sign, and reports overflow in ec. Comparing end
  // with last refuses trailing text: "12a" stops after two characters and is rejected, while "-5"
  // is accepted.
  if (value.empty() || ec != std::errc() || end != last)
    throw EPropertyError("'" + value + "' is not a valid integer value");
  SetOrdValue(v);
}

TPropertyAttributes TEnumProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}
std::string TEnumProperty::GetValue() {
  return GetEnumName(GetPropType(), static_cast<int>(GetOrdValue()));
}
// A negative result from GetEnumValue means that the name is unknown.
void TEnumProperty::SetValue(const std::string& value) {
  int v = GetEnumValue(GetPropType(), value);
  if (v < 0) throw EPropertyError("Invalid property value");
  SetOrdValue(v);
}
// Names go out in declaration order; ValueList sorts them afterwards because the attributes
// include paSortList.
void TEnumProperty::GetValues(const TGetStrProc& proc) {
  if (const TTypeInfo* t = GetPropType())
    for (const std::string& n : t->EnumNames) proc(n);
}

// Bit i stands for the element with ordinal i. With elements a, b and c, the value 5 (binary 101)
// gives "[a,c]". Without an element type the text is "[]".
std::string TSetProperty::GetValue() {
  const TTypeInfo* element = GetPropType() ? GetPropType()->CompType : nullptr;
  const auto bits = static_cast<uint32_t>(GetOrdValue());
  std::string text = "[";
  // The limit of 32 matches the width of bits; shifting a 32-bit value by 32 or more would be
  // undefined.
  for (int i = 0; element && i < static_cast<int>(element->EnumNames.size()) && i < 32; ++i) {
    if (!(bits & (uint32_t{1} << i))) continue;
    // text begins as "[", so a size above 1 means that a name is already in it and a separator is
    // due.
    if (text.size() > 1) text += ',';
    text += element->EnumNames[size_t(i)];
  }
  return text + "]";
}
void TSetProperty::SetValue(const std::string& value) {
  const TTypeInfo* element = GetPropType() ? GetPropType()->CompType : nullptr;
  auto invalid = [] { return EPropertyError("Invalid property value"); };
  // Locates the brackets inside any surrounding blanks. For " [a,b] " open is 1 and close is 5, so
  // the view below covers the three characters "a,b".
  const size_t open = value.find_first_not_of(' '), close = value.find_last_not_of(' ');
  if (!element || open == std::string::npos || value[open] != '[' || value[close] != ']' || close == open)
    throw invalid();
  uint32_t bits = 0;
  std::string_view rest(value.data() + open + 1, close - open - 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    // Without a comma the count is npos, and substr then takes all that is left.
    std::string_view name = rest.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // A blank stretch with no comma after it adds nothing, so "[]" and "[ ]" both give the empty
    // set. A blank name before a comma is looked up like any other name.
    if (!name.empty() || comma != std::string_view::npos) {
      const int ordinal = GetEnumValue(element, name);
      if (ordinal < 0 || ordinal >= 32) throw invalid();
      bits |= uint32_t{1} << ordinal;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // bits is unsigned, so it widens without sign extension: element 31 alone is passed as
  // 2147483648, not as a negative number.
  SetOrdValue(bits);
}

TPropertyAttributes TMethodProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}

// The fallback needs a component as first entry; for another persistent, such as an object reached
// through a class property, the cast gives null and there is no root.
TComponent* TMethodProperty::LookupRoot() const {
  if (Designer() && Designer()->Root()) return Designer()->Root();
  auto* component = PropCount() > 0 ? dynamic_cast<TComponent*>(GetComponent(0)) : nullptr;
  return component ? component->Owner() : nullptr;
}

std::string TMethodProperty::GetValue() {
  const TPropInfo* info = GetPropInfo();
  TComponent* root = LookupRoot();
  if (!info || !info->GetMethod || !root) return "";
  return root->MethodName(info->GetMethod(GetComponent(0)));
}

// Works in three passes: find the method, check every entry, then write. An empty value leaves
// method null, which unbinds the event. Errors found in the first two passes leave all the
// bindings as they were.
void TMethodProperty::SetValue(const std::string& value) {
  TComponent* root = LookupRoot();
  const TMethodInfo* method = nullptr;
  if (!value.empty()) {
    method = root ? root->MethodAddress(value) : nullptr;
    if (!method)
      throw EPropertyError(
          Format("%s publishes no method %s", {root ? root->ClassName() : std::string("The form"), value}));
    // Event types are compared by identity, so a method of another event type is refused. A found
    // method implies that root is not null, which the error text relies on.
    if (method->EventType != GetPropType())
      throw EPropertyError(Format("Method %s of %s is a %s, not a %s",
                                  {method->Name, root->ClassName(), method->EventType->Name, GetPropType()->Name}));
  }
  for (int i = 0; i < PropCount(); ++i) {
    // The vcl:: qualifier is required, because the member GetPropInfo hides the free function of
    // that name. The property is looked up again on each component and not taken from the stored
    // entry.
    const TPropInfo* info = vcl::GetPropInfo(GetComponent(i), GetName());
    if (!info || !info->ClearMethod) throw EPropertyError("Property is read-only");
  }
  for (int i = 0; i < PropCount(); ++i)
    SetMethodProp(GetComponent(i), vcl::GetPropInfo(GetComponent(i), GetName()), root, method);
  Modified();
}

void TMethodProperty::GetValues(const TGetStrProc& proc) {
  TComponent* root = LookupRoot();
  if (!root) return;
  // Uses the same type comparison as SetValue, so the list does not offer a name that would be
  // refused for its type.
  for (const TMethodInfo* method : root->ClassType()->Methods())
    if (method->EventType == GetPropType()) proc(method->Name);
}

TPropertyAttributes TComponentProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}
std::string TComponentProperty::GetValue() {
  auto* component = dynamic_cast<TComponent*>(GetObjValue());
  return component ? component->Name() : std::string();
}
void TComponentProperty::GetValues(const TGetStrProc& proc) {
  TComponent* root = Designer() ? Designer()->Root() : nullptr;
  TClass wanted = GetPropType() ? GetPropType()->ClassType : nullptr;
  if (!root || !wanted) return;
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    // Components without a name are left out, since SetValue finds its target by name and an empty
    // text clears the reference.
    if (c->InheritsFrom(wanted) && !c->Name().empty()) proc(c->Name());
  }
}
// Names are resolved only in the designer's root, so without a designer or a root only the empty
// value is accepted. The class check stops a component of an unsuitable class from being assigned.
void TComponentProperty::SetValue(const std::string& value) {
  if (value.empty()) {
    SetObjValue(nullptr);
    return;
  }
  TComponent* root = Designer() ? Designer()->Root() : nullptr;
  TComponent* found = root ? root->FindComponent(value) : nullptr;
  TClass wanted = GetPropType() ? GetPropType()->ClassType : nullptr;
  if (!found || (wanted && !found->InheritsFrom(wanted))) throw EPropertyError("Invalid property value");
  SetObjValue(found);
}

TPropertyAttributes TFloatProperty::GetAttributes() {
  return {paMultiSelect, paRevertable};
}
std::string TFloatProperty::GetValue() {
  char buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 is shown as "0.1", where seventeen
  // digits would give 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.15g", GetFloatValue());
  return buf;
}
void TFloatProperty::SetValue(const std::string& value) {
  char* end = nullptr;
  double v = std::strtod(value.c_str(), &end);
  // strtod stops at the first character it cannot use, so *end is the terminator only if the whole
  // text was read. "1.5x" stops at the x, and a text of blanks stops at its start; both are
  // refused.
  if (value.empty() || !end || *end) throw EPropertyError("'" + value + "' is not a valid floating point value");
  SetFloatValue(v);
}

TPropertyAttributes TStringProperty::GetAttributes() {
  return {paMultiSelect, paRevertable};
}
std::string TStringProperty::GetValue() {
  return GetStrValue();
}
void TStringProperty::SetValue(const std::string& value) {
  SetStrValue(value);
}

// The empty set lacks paMultiSelect, and that is what makes GetComponentProperties drop Name when
// several components are selected.
TPropertyAttributes TComponentNameProperty::GetAttributes() {
  return {};
}

TPropertyAttributes TClassProperty::GetAttributes() {
  return {paMultiSelect, paSubProperties, paReadOnly};
}
// Shows the declared class of the property, not the class of the object it currently holds.
std::string TClassProperty::GetValue() {
  const TTypeInfo* t = GetPropType();
  return "(" + (t && t->ClassType ? t->ClassType->ClassName() : std::string("TObject")) + ")";
}
// Builds a second selection from the objects held by the property and runs GetComponentProperties
// on it. The resulting editors write to those inner objects but report to the same designer.
void TClassProperty::GetProperties(const TGetPropProc& proc) {
  auto selection = CreateSelectionList();
  for (int i = 0; i < PropCount(); ++i) {
    const TPropInfo* info = GetPropInfo();
    TObject* sub = info && info->GetObj ? info->GetObj(GetComponent(i)) : nullptr;
    auto* persistent = dynamic_cast<TPersistent*>(sub);
    // One missing object ends the expansion for the whole selection, since nothing could then be
    // shared by all; proc is not called at all.
    if (!persistent) return;
    selection->Add(persistent);
  }
  GetComponentProperties(selection, tkProperties(), Designer(), proc);
}

// Leaves out the paMultiSelect and paSubProperties of the base, so a collection is edited for one
// component at a time and through the dialog.
TPropertyAttributes TCollectionProperty::GetAttributes() {
  return {paDialog, paReadOnly};
}
void TCollectionProperty::Edit() {
  auto* collection = dynamic_cast<TCollection*>(GetObjValue());
  if (!collection) return;
  ShowCollectionEditor(Designer(), GetComponent(0), collection, GetName());
}

// A null component_class and an empty name are accepted as wildcards; only the type and the editor
// are mandatory.
void RegisterPropertyEditor(const TTypeInfo* type, TClass component_class, const std::string& name,
                            TPropertyEditorClass editor) {
  if (!type || !editor) throw EDesignError("Invalid property editor registration");
  registry().property_editors.push_back({type, component_class, name, editor});
}

TPropertyEditorClass GetEditorClass(const TPropInfo* info, TClass component_class) {
  if (!info) return nullptr;
  const auto& entries = registry().property_editors;
  // Walks backwards and returns the first match, so the newest registration wins even over an
  // older one with a narrower filter.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!type_matches(it->type, info->PropType)) continue;
    // An entry with a class filter cannot match when the caller passes no component class.
    if (it->component_class && !(component_class && component_class->InheritsFrom(it->component_class))) continue;
    if (!it->name.empty() && !same_text(it->name, info->Name)) continue;
    return it->editor;
  }
  // Reached only when no registration matched, so a package can still replace the editor for Name.
  if (info->PropType && info->PropType->IsString() && same_text(info->Name, "Name") && component_class &&
      component_class->InheritsFrom(TComponent::StaticClass()))
    return PropertyEditorClass<TComponentNameProperty>();
  return default_editor(info->PropType);
}

void GetComponentProperties(const IDesignerSelections& selection, TTypeKinds kinds, IDesigner* designer,
                            const TGetPropProc& proc) {
  if (!selection || selection->Count() == 0) return;
  TPersistent* first = selection->Items(0);
  // The first object's properties are the candidates. A property missing there cannot be common to
  // all, so the others need no listing, and the editors come out in the first object's order.
  for (const TPropInfo* info : GetPropList(first->ClassType())) {
    if (!info->PropType || !kinds.Contains(info->PropType->Kind)) continue;
    TPropertyEditorClass cls = GetEditorClass(info, first->ClassType());
    if (!cls) continue;
    std::vector<TPersistent*> objects{first};
    std::vector<const TPropInfo*> infos{info};
    bool shared = true;
    // Stops at the first object that does not share the property. That object's null or unfit info
    // has been appended by then, but the check after the loop discards both vectors.
    for (int i = 1; i < selection->Count() && shared; ++i) {
      TPersistent* other = selection->Items(i);
      const TPropInfo* o = vcl::GetPropInfo(other->ClassType(), info->Name);
      shared = o && o->PropType == info->PropType && GetEditorClass(o, other->ClassType()) == cls;
      objects.push_back(other);
      infos.push_back(o);
    }
    if (!shared) continue;
    // The attributes come from a virtual method, so the editor has to exist before it can be
    // asked; one that does not allow multi-select is released again by its shared pointer.
    IProperty editor = make_editor(cls, designer, objects, infos);
    if (objects.size() > 1 && !editor->GetAttributes().Contains(paMultiSelect)) continue;
    proc(editor);
  }
}

// ---- collection editor ----

TCollectionEditorProc SetCollectionEditorProc(TCollectionEditorProc proc) {
  // After the swap proc holds the previous handler, which the caller can keep and install again
  // later. An empty proc removes the handler.
  std::swap(registry().collection_editor, proc);
  return proc;
}

void ShowCollectionEditor(IDesigner* designer, TPersistent* component, TCollection* collection,
                          const std::string& name) {
  if (registry().collection_editor) registry().collection_editor(designer, component, collection, name);
}

// ---- palette ----

const std::vector<TPalettePage>& PalettePages() {
  return registry().palette;
}

// The previous target is read before it is overwritten. It is not called by the new one, so
// registrations no longer reach it unless the caller puts it back.
TRegisterComponentsProc InstallPalette() {
  TRegisterComponentsProc previous = RegisterComponentsProc;
  RegisterComponentsProc = [](const std::string& page, const std::vector<TClass>& classes) {
    if (page.empty()) throw EComponentError("Invalid component registration");
    auto& pages = registry().palette;
    auto it = std::find_if(pages.begin(), pages.end(), [&](const TPalettePage& p) { return p.Name == page; });
    // insert returns an iterator to the new page; the old end iterator would be invalid once the
    // vector grows.
    if (it == pages.end()) it = pages.insert(pages.end(), TPalettePage{page, {}});
    for (TClass c : classes) {
      if (!c) continue;
      // Runs even for a class already on the page. Only the palette list is checked for
      // duplicates, page by page, so one class may appear on two pages.
      RegisterClass(c);
      if (std::find(it->Classes.begin(), it->Classes.end(), c) == it->Classes.end()) it->Classes.push_back(c);
    }
  };
  return previous;
}

// Does nothing for a null handle or one that dlinfo cannot resolve. The handle must still be open,
// as both the link map and the address lookups need the module mapped.
void ForgetRegistrationsIn(void* module) {
  link_map* map = nullptr;
  if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return;
  // dladdr names the loaded object that contains an address; an address belongs to the module when
  // that name equals the link map's. Null and addresses outside every loaded object give false.
  auto inside = [&](const void* address) {
    Dl_info info{};
    return address && dladdr(address, &info) && info.dli_fname && std::string_view(info.dli_fname) == map->l_name;
  };
  Registry& r = registry();
  for (auto& page : r.palette)
    std::erase_if(page.Classes, [&](TClass c) {
      if (!inside(c)) return false;
      // The class registration is withdrawn together with the palette entry, while c still points
      // to valid class data.
      UnRegisterClass(c);
      return true;
    });
  // Pages left without classes are removed as well; a later registration under that name creates
  // the page anew at the end.
  std::erase_if(r.palette, [](const TPalettePage& p) { return p.Classes.empty(); });
  // Either pointer is enough: an editor from one package for a class of another is dropped when
  // either of the two unloads.
  std::erase_if(r.component_editors, [&](const ComponentEditorEntry& e) {
    return inside(reinterpret_cast<const void*>(e.editor)) || inside(e.component_class);
  });
  std::erase_if(r.property_editors, [&](const PropertyEditorEntry& e) {
    return inside(reinterpret_cast<const void*>(e.editor)) || inside(e.component_class) || inside(e.type);
  });
}

// The collection editor handler stays installed, and classes registered through the palette are
// not unregistered here, unlike in ForgetRegistrationsIn.
void ClearDesignRegistrations() {
  Registry& r = registry();
  r.palette.clear();
  r.component_editors.clear();
  r.property_editors.clear();
}

}  // namespace vcl
