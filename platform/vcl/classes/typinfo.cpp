/*
 * Builds the type descriptions of published properties, keeps the names of event types, and reads
 * and writes properties at run time. A property name is looked up, ignoring case, in the list its
 * class supplies, and the TPropInfo found carries the accessor functions that do the work.
 * Overloads taking a name resolve it first and then hand over to the overload taking a TPropInfo,
 * so the checks on kind and write access sit in one place. An accessor's presence is itself
 * information: an empty getter means the property is of another kind, an empty setter that it is
 * read-only.
 */
#include "vcl/classes/typinfo.h"

#include <map>
#include <mutex>
#include <typeindex>

#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace vcl {

TTypeInfo TTypeInfo::Enumeration(std::string name, std::vector<std::string> names) {
  TTypeInfo t;
  t.Kind = tkEnumeration;
  t.Name = std::move(name);
  t.EnumNames = std::move(names);
  return t;
}

// Keeps the element pointer without copying what it points to, so the element's type info must
// live at least as long as the set's.
TTypeInfo TTypeInfo::Set(std::string name, const TTypeInfo* element) {
  TTypeInfo t;
  t.Kind = tkSet;
  t.Name = std::move(name);
  t.CompType = element;
  return t;
}

// Reads the name through `c`, which must not be null.
TTypeInfo TTypeInfo::Class(TClass c) {
  TTypeInfo t;
  t.Kind = tkClass;
  t.Name = c->ClassName();
  t.ClassType = c;
  return t;
}

TTypeInfo TTypeInfo::Simple(TTypeKind kind, std::string name, TFloatType ft) {
  TTypeInfo t;
  t.Kind = kind;
  t.Name = std::move(name);
  t.FloatType = ft;
  return t;
}

// Sets count as ordinals because their values also travel as an int64_t through GetOrd and SetOrd.
bool TTypeInfo::IsOrdinal() const {
  return Kind == tkInteger || Kind == tkChar || Kind == tkEnumeration || Kind == tkSet || Kind == tkWChar ||
         Kind == tkInt64;
}

// For Boolean, 1 gives "True" and 2 gives "". A type without names, such as Integer, gives "" for
// every value.
std::string GetEnumName(const TTypeInfo* t, int value) {
  if (!t || value < 0 || static_cast<size_t>(value) >= t->EnumNames.size()) return "";
  return t->EnumNames[value];
}

int GetEnumValue(const TTypeInfo* t, std::string_view name) {
  if (!t) return -1;
  for (size_t i = 0; i < t->EnumNames.size(); ++i)
    if (SameText(t->EnumNames[i], name)) return static_cast<int>(i);
  return -1;
}

// The function-local static is built once, on the first call, and keeps one address from then on,
// which comparing type infos by pointer depends on.
#define VCL_SIMPLE_TYPE(Fn, ...)               \
  const TTypeInfo* Fn() {                      \
    static const TTypeInfo info = __VA_ARGS__; \
    return &info;                              \
  }
VCL_SIMPLE_TYPE(TypeInfoInteger, TTypeInfo::Simple(tkInteger, "Integer"))
VCL_SIMPLE_TYPE(TypeInfoCardinal, TTypeInfo::Simple(tkInteger, "Cardinal"))
VCL_SIMPLE_TYPE(TypeInfoInt64, TTypeInfo::Simple(tkInt64, "Int64"))
VCL_SIMPLE_TYPE(TypeInfoChar, TTypeInfo::Simple(tkChar, "Char"))
VCL_SIMPLE_TYPE(TypeInfoBoolean, TTypeInfo::Enumeration("Boolean", {"False", "True"}))
VCL_SIMPLE_TYPE(TypeInfoSingle, TTypeInfo::Simple(tkFloat, "Single", ftSingle))
VCL_SIMPLE_TYPE(TypeInfoDouble, TTypeInfo::Simple(tkFloat, "Double", ftDouble))
VCL_SIMPLE_TYPE(TypeInfoExtended, TTypeInfo::Simple(tkFloat, "Extended", ftExtended))
VCL_SIMPLE_TYPE(TypeInfoCurrency, TTypeInfo::Simple(tkFloat, "Currency", ftCurr))
VCL_SIMPLE_TYPE(TypeInfoDateTime, TTypeInfo::Simple(tkFloat, "TDateTime", ftDouble))
VCL_SIMPLE_TYPE(TypeInfoString, TTypeInfo::Simple(tkLString, "AnsiString"))
VCL_SIMPLE_TYPE(TypeInfoWideString, TTypeInfo::Simple(tkWString, "WideString"))
VCL_SIMPLE_TYPE(TypeInfoMethod, TTypeInfo::Simple(tkMethod, "TMethod"))
VCL_SIMPLE_TYPE(TypeInfoVariant, TTypeInfo::Simple(tkVariant, "Variant"))
#undef VCL_SIMPLE_TYPE

namespace {

struct EventNames {
  std::mutex mutex;
  std::map<std::type_index, std::string> names;
};

// Being built on first use, the registry is ready even for a registration that runs during static
// initialization of another source file.
EventNames& event_names() {
  static EventNames names;
  return names;
}

}  // namespace

// When one closure type gets several names, the alphabetically smallest stays, so the result
// doesn't depend on registration order: "TNotifyEvent" and "TCloseEvent" leave "TCloseEvent"
// either way round.
bool RegisterEventName(const std::type_info& closure_type, const char* name) {
  EventNames& known = event_names();
  std::lock_guard lock(known.mutex);
  auto [it, added] = known.names.emplace(closure_type, name);
  if (!added && it->second > name) it->second = name;
  return true;
}

namespace detail {
// Returns a copy, made while the lock is held. TypeInfoOf stores it in a static type info, so a
// name registered after that no longer changes that type info.
std::string EventName(const std::type_info& closure_type) {
  EventNames& known = event_names();
  std::lock_guard lock(known.mutex);
  auto it = known.names.find(closure_type);
  return it == known.names.end() ? "TMethod" : it->second;
}
}  // namespace detail

const std::vector<const TPropInfo*>& GetPropList(TClass c) {
  return c->Properties();
}

const TPropInfo* GetPropInfo(TClass c, std::string_view name) {
  if (!c) return nullptr;
  for (const TPropInfo* p : c->Properties())
    if (SameText(p->Name, name)) return p;
  return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* o, std::string_view name) {
  return o ? GetPropInfo(o->ClassType(), name) : nullptr;
}

bool IsPublishedProp(const TObject* o, std::string_view name) {
  return GetPropInfo(o, name) != nullptr;
}

// A StoredProc predicate casts `o` to the class that declared the property without a check, so `o`
// must be of that class.
bool IsStoredProp(TObject* o, const TPropInfo* p) {
  switch (p->Stored) {
    case TPropInfo::StoredTrue: return true;
    case TPropInfo::StoredFalse: return false;
    case TPropInfo::StoredProc: return p->StoredFn(o);
  }
  return true;
}

namespace {

// A null object ends in the same "Unknown property" error as a missing name, because GetPropInfo
// answers null for both.
const TPropInfo* need(TObject* o, std::string_view name) {
  const TPropInfo* p = GetPropInfo(o, name);
  if (!p) throw EPropertyError(Format("Unknown property: '%s'", {std::string(name)}));
  return p;
}

[[noreturn]] void invalid_value() {
  throw EPropertyError("Invalid property value");
}
[[noreturn]] void read_only(const TPropInfo* p) {
  throw EPropertyError(Format("Property %s is read-only", {p->Name}));
}

}  // namespace

TTypeKind PropType(const TObject* o, std::string_view name) {
  const TPropInfo* p = GetPropInfo(o, name);
  if (!p) throw EPropertyError(Format("Unknown property: '%s'", {std::string(name)}));
  return p->PropType->Kind;
}

int64_t GetOrdProp(TObject* o, const TPropInfo* p) {
  if (!p->GetOrd) invalid_value();
  return p->GetOrd(o);
}
void SetOrdProp(TObject* o, const TPropInfo* p, int64_t v) {
  // The getter is tested before the setter so that a property of another kind is reported as an
  // invalid value, not as read-only.
  if (!p->GetOrd) invalid_value();
  if (!p->SetOrd) read_only(p);
  p->SetOrd(o, v);
}
// Nothing is converted between kinds: an integer property has no GetFloat and raises here, while a
// Currency property has one and is read as a double.
double GetFloatProp(TObject* o, const TPropInfo* p) {
  if (!p->GetFloat) invalid_value();
  return p->GetFloat(o);
}
void SetFloatProp(TObject* o, const TPropInfo* p, double v) {
  if (!p->GetFloat) invalid_value();
  if (!p->SetFloat) read_only(p);
  p->SetFloat(o, v);
}
std::string GetStrProp(TObject* o, const TPropInfo* p) {
  if (!p->GetStr) invalid_value();
  return p->GetStr(o);
}
void SetStrProp(TObject* o, const TPropInfo* p, const std::string& v) {
  if (!p->GetStr) invalid_value();
  if (!p->SetStr) read_only(p);
  p->SetStr(o, v);
}
TObject* GetObjectProp(TObject* o, const TPropInfo* p) {
  if (!p->GetObj) invalid_value();
  return p->GetObj(o);
}
void SetObjectProp(TObject* o, const TPropInfo* p, TObject* v) {
  if (!p->GetObj) invalid_value();
  if (!p->SetObj) read_only(p);
  // A null `v` skips the class check and reaches the setter, which clears the reference.
  if (v && p->PropType->ClassType && !v->InheritsFrom(p->PropType->ClassType)) invalid_value();
  p->SetObj(o, v);
}
void SetMethodProp(TObject* o, const TPropInfo* p, TObject* data, const TMethodInfo* m) {
  if (!p->GetMethod) invalid_value();
  // ClearMethod stands for write access as a whole, since TPropList::Add fills it and SetMethod
  // together.
  if (!p->ClearMethod) read_only(p);
  if (!m) {
    p->ClearMethod(o);
    return;
  }
  // Bind writes through an untyped pointer to a closure of the method's event type, so a differing
  // type must be stopped before the call.
  if (m->EventType != p->PropType || !data || !data->InheritsFrom(m->Owner)) invalid_value();
  p->SetMethod(o, data, *m);
}

TMethod GetMethodProp(TObject* o, const TPropInfo* p) {
  if (!p->GetMethod) invalid_value();
  return p->GetMethod(o);
}

Variant GetVariantProp(TObject* o, const TPropInfo* p) {
  if (!p->GetVariant) invalid_value();
  return p->GetVariant(o);
}
void SetVariantProp(TObject* o, const TPropInfo* p, const Variant& v) {
  if (!p->GetVariant) invalid_value();
  if (!p->SetVariant) read_only(p);
  p->SetVariant(o, v);
}

std::string GetEnumProp(TObject* o, std::string_view name) {
  const TPropInfo* p = need(o, name);
  return GetEnumName(p->PropType, static_cast<int>(GetOrdProp(o, p)));
}
// The name is turned into its ordinal first: "TRUE" on a Boolean property writes 1. A property
// whose type has no names rejects every text.
void SetEnumProp(TObject* o, std::string_view name, std::string_view value) {
  const TPropInfo* p = need(o, name);
  int v = GetEnumValue(p->PropType, value);
  if (v < 0) invalid_value();
  SetOrdProp(o, p, v);
}
std::string GetStrProp(TObject* o, std::string_view name) {
  return GetStrProp(o, need(o, name));
}
void SetStrProp(TObject* o, std::string_view name, const std::string& v) {
  SetStrProp(o, need(o, name), v);
}
int64_t GetOrdProp(TObject* o, std::string_view name) {
  return GetOrdProp(o, need(o, name));
}
void SetOrdProp(TObject* o, std::string_view name, int64_t v) {
  SetOrdProp(o, need(o, name), v);
}

}  // namespace vcl
