#pragma once
// Run-time type information of published properties. Each class lists its own published properties in a static
// `Published(TPropList&)`; the class info joins them after its base's (TClassInfo::Properties). Lookup by name
// ignores case. Type-info objects are singletons, so they compare by identity. Each event type (each TClosure
// signature) has a type info of its own, so a method property takes only methods of its own signature.
//
//   static void Published(vcl::TPropList& p) {
//     p.Add<TFoo>("Caption", &TFoo::Caption, &TFoo::SetCaption);
//     p.Add<TFoo>("Modifier", &TFoo::Modifier, &TFoo::SetModifier).Default(0);
//     p.Add<TFoo>("Scale", &TFoo::Scale, &TFoo::SetScale).Stored(&TFoo::IsScaleStored);
//   }
#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vcl/classes/closure.h"
#include "vcl/classes/object.h"
#include "vcl/rtl/currency.h"
#include "vcl/rtl/set.h"
#include "vcl/rtl/variant.h"

namespace vcl {

enum TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray
};
enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;
  TFloatType FloatType = ftDouble;      // tkFloat
  std::vector<std::string> EnumNames;   // tkEnumeration: names of ordinals 0..n-1
  const TTypeInfo* CompType = nullptr;  // tkSet: the element type
  TClass ClassType = nullptr;           // tkClass

  static TTypeInfo Enumeration(std::string name, std::vector<std::string> names);
  static TTypeInfo Set(std::string name, const TTypeInfo* element);
  static TTypeInfo Class(TClass c);
  static TTypeInfo Simple(TTypeKind kind, std::string name, TFloatType ft = ftDouble);

  bool IsOrdinal() const;
  bool IsString() const { return Kind == tkString || Kind == tkLString || Kind == tkWString; }
};

// Enumeration names: "" for an ordinal out of range; -1 for an unknown name (matched ignoring case).
std::string GetEnumName(const TTypeInfo* t, int value);
int GetEnumValue(const TTypeInfo* t, std::string_view name);

// Built-in types.
const TTypeInfo* TypeInfoInteger();
const TTypeInfo* TypeInfoCardinal();
const TTypeInfo* TypeInfoInt64();
const TTypeInfo* TypeInfoChar();
const TTypeInfo* TypeInfoBoolean();  // enumeration False, True
const TTypeInfo* TypeInfoSingle();
const TTypeInfo* TypeInfoDouble();
const TTypeInfo* TypeInfoExtended();
const TTypeInfo* TypeInfoCurrency();
const TTypeInfo* TypeInfoDateTime();  // a double that streams as a date
const TTypeInfo* TypeInfoString();    // long string (UTF-8)
const TTypeInfo* TypeInfoWideString();
const TTypeInfo* TypeInfoMethod();  // a method of no particular signature
const TTypeInfo* TypeInfoVariant();

// Overloads found by TypeInfo<T>(); an enumeration declares its own with VCL_ENUM in its namespace.
inline const TTypeInfo* TypeInfoOf(int32_t*) {
  return TypeInfoInteger();
}
inline const TTypeInfo* TypeInfoOf(int16_t*) {
  return TypeInfoInteger();
}
inline const TTypeInfo* TypeInfoOf(uint16_t*) {
  return TypeInfoInteger();
}
inline const TTypeInfo* TypeInfoOf(int8_t*) {
  return TypeInfoInteger();
}
inline const TTypeInfo* TypeInfoOf(uint8_t*) {
  return TypeInfoInteger();
}
inline const TTypeInfo* TypeInfoOf(uint32_t*) {
  return TypeInfoCardinal();
}
inline const TTypeInfo* TypeInfoOf(int64_t*) {
  return TypeInfoInt64();
}
inline const TTypeInfo* TypeInfoOf(char*) {
  return TypeInfoChar();
}
inline const TTypeInfo* TypeInfoOf(bool*) {
  return TypeInfoBoolean();
}
inline const TTypeInfo* TypeInfoOf(float*) {
  return TypeInfoSingle();
}
inline const TTypeInfo* TypeInfoOf(double*) {
  return TypeInfoDouble();
}
inline const TTypeInfo* TypeInfoOf(long double*) {
  return TypeInfoExtended();
}
inline const TTypeInfo* TypeInfoOf(Currency*) {
  return TypeInfoCurrency();
}
inline const TTypeInfo* TypeInfoOf(std::string*) {
  return TypeInfoString();
}
inline const TTypeInfo* TypeInfoOf(Variant*) {
  return TypeInfoVariant();
}

template <class T>
const TTypeInfo* TypeInfo();

template <class E>
const TTypeInfo* TypeInfoOf(TSet<E>*) {
  static const TTypeInfo info = TTypeInfo::Set("set of " + TypeInfo<E>()->Name, TypeInfo<E>());
  return &info;
}
namespace detail {
// The name VCL_EVENT gave the closure type, "TMethod" without one.
std::string EventName(const std::type_info& closure_type);
}  // namespace detail

// The event type of closures of one signature, named by VCL_EVENT.
template <class Sig>
const TTypeInfo* TypeInfoOf(TClosure<Sig>*) {
  static const TTypeInfo info = TTypeInfo::Simple(tkMethod, detail::EventName(typeid(TClosure<Sig>)));
  return &info;
}

template <class T>
const TTypeInfo* TypeInfo() {
  if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>) {
    static const TTypeInfo info = TTypeInfo::Class(std::remove_pointer_t<T>::StaticClass());
    return &info;
  } else {
    return TypeInfoOf(static_cast<T*>(nullptr));
  }
}

constexpr int32_t NoDefault = INT32_MIN;  // the class library's "nodefault": always written
constexpr int32_t NoIndex = INT32_MIN;

struct TPropInfo {
  std::string Name;
  const TTypeInfo* PropType = nullptr;
  int32_t Index = NoIndex;
  int32_t Default = NoDefault;  // ordinal properties only
  enum StoredKind { StoredTrue, StoredFalse, StoredProc } Stored = StoredTrue;
  std::function<bool(TObject*)> StoredFn;
  // A redeclaration that takes its place in its class's declaration order instead of its base's (see
  // TPropList::Redeclare); without a type it keeps the base's access and specifiers.
  bool MovesHere = false;

  // Accessors by kind; the setter of a read-only property is empty.
  std::function<int64_t(TObject*)> GetOrd;  // integer, char, enumeration, set, Int64
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<Currency(TObject*)> GetCurr;  // Currency, exactly; GetFloat/SetFloat round through a double
  std::function<void(TObject*, Currency)> SetCurr;
  std::function<std::string(TObject*)> GetStr;
  std::function<void(TObject*, const std::string&)> SetStr;
  std::function<TObject*(TObject*)> GetObj;
  std::function<void(TObject*, TObject*)> SetObj;
  std::function<Variant(TObject*)> GetVariant;
  std::function<void(TObject*, const Variant&)> SetVariant;
  std::function<TMethod(TObject*)> GetMethod;
  std::function<void(TObject*)> ClearMethod;
  // Binds the event to published method `m` of `data`. REQUIRES: m.EventType == PropType (SetMethodProp checks).
  std::function<void(TObject* o, TObject* data, const TMethodInfo& m)> SetMethod;

  bool HasSetter() const { return SetOrd || SetFloat || SetStr || SetObj || SetVariant || ClearMethod; }
};

// A published method: a handler of a class that a stored description names to bind an event of its event type.
struct TMethodInfo {
  std::string Name;
  const TTypeInfo* EventType = nullptr;  // the tkMethod type of the closures it fits
  TClass Owner = nullptr;                // the class that publishes it
  std::array<unsigned char, 16> Code{};  // as TMethod::Code of a closure bound to it
  // The object a closure bound to it on `o` carries as TMethod::Data; nil when `o` is not of the owner's class.
  std::function<const void*(const TObject* o)> DataOf;
  // Sets `*closure`, a TClosure of EventType, to this method of `data`. REQUIRES: data inherits from Owner.
  std::function<void(TObject* data, void* closure)> Bind;

  // The identity a closure bound to this method of `data` has.
  TMethod MethodOf(const TObject* data) const {
    TMethod method;
    method.Data = DataOf(data);
    method.Code = Code;
    return method;
  }
};

// The own published methods of one class, in declaration order; a class lists them in a static
// `PublishedMethods(TMethodList&)`, beside `Published`:
//
//   static void PublishedMethods(vcl::TMethodList& m) {
//     m.Add<TfrmQCAbout>("pnlBottomResize", &TfrmQCAbout::pnlBottomResize);
//   }
//
// The event type comes from the method's signature: void(TObject*) is a TNotifyEvent.
class TMethodList {
 public:
  template <class C, class P>
  TMethodInfo& Add(const char* name, P method);

  const std::deque<TMethodInfo>& Items() const { return items_; }

 private:
  template <class C, class R, class... A>
  TMethodInfo& AddTyped(const char* name, R (C::*method)(A...));
  std::deque<TMethodInfo> items_;  // stable addresses
};

namespace detail {
template <class P>
struct MemberSignature;
template <class B, class R, class... A>
struct MemberSignature<R (B::*)(A...)> {
  template <class C>
  using As = R (C::*)(A...);
};
}  // namespace detail

template <class C, class P>
TMethodInfo& TMethodList::Add(const char* name, P method) {
  static_assert(std::is_member_function_pointer_v<P>, "a published method is a non-const member function");
  // A method C inherits is published as C's.
  typename detail::MemberSignature<P>::template As<C> own = method;
  return AddTyped<C>(name, own);
}

template <class C, class R, class... A>
TMethodInfo& TMethodList::AddTyped(const char* name, R (C::*method)(A...)) {
  using Closure = TClosure<R(A...)>;
  TMethodInfo& info = items_.emplace_back();
  info.Name = name;
  info.EventType = TypeInfo<Closure>();
  info.Owner = C::StaticClass();
  info.Code = Closure(static_cast<C*>(nullptr), method).Method().Code;
  info.DataOf = [](const TObject* o) -> const void* { return dynamic_cast<const C*>(o); };
  info.Bind = [method](TObject* data, void* closure) {
    *static_cast<Closure*>(closure) = Closure(As<C>(data), method);
  };
  return info;
}

namespace detail {

template <class T>
int64_t to_ord(const T& v) {
  if constexpr (requires { v.ToInt(); })
    return static_cast<int64_t>(v.ToInt());
  else
    return static_cast<int64_t>(v);
}
template <class T>
T from_ord(int64_t v) {
  if constexpr (requires { T::FromInt(0u); })
    return T::FromInt(static_cast<uint32_t>(v));
  else
    return static_cast<T>(v);
}

template <class C, class S, class T>
void assign(C* obj, const S& setter, T value) {
  if constexpr (std::is_member_object_pointer_v<S>)
    obj->*setter = std::move(value);
  else
    std::invoke(setter, obj, std::move(value));
}

}  // namespace detail

// Chained specifiers of a declaration: .Default(n), .Stored(false), .Stored(&C::IsXStored), .Index(i), .Type(t).
template <class C>
class TPropBuilder {
 public:
  explicit TPropBuilder(TPropInfo& p) : p_(p) {}
  TPropBuilder& Default(int32_t v) {
    p_.Default = v;
    return *this;
  }
  TPropBuilder& Index(int32_t i) {
    p_.Index = i;
    return *this;
  }
  TPropBuilder& Stored(bool v) {
    p_.Stored = v ? TPropInfo::StoredTrue : TPropInfo::StoredFalse;
    p_.StoredFn = nullptr;
    return *this;
  }
  template <class P>
  requires std::is_invocable_v<P, C*> TPropBuilder& Stored(P pred) {
    p_.Stored = TPropInfo::StoredProc;
    p_.StoredFn = [pred](TObject* o) { return static_cast<bool>(std::invoke(pred, static_cast<C*>(o))); };
    return *this;
  }
  TPropBuilder& Type(const TTypeInfo* t) {
    p_.PropType = t;
    return *this;
  }
  // The redeclaration of a base's property listed at this place of the class's declarations (see Redeclare).
  TPropBuilder& MovesHere() {
    p_.MovesHere = true;
    return *this;
  }
  TPropInfo& Info() { return p_; }

 private:
  TPropInfo& p_;
};

// The own published properties of one class, in declaration order.
class TPropList {
 public:
  // Adds a property of class C with a getter (member function, data member or callable taking C*) and a setter
  // (member function, data member, callable taking (C*, value), or nullptr for read-only).
  template <class C, class G, class S>
  TPropBuilder<C> Add(const char* name, G getter, S setter);
  // Publishes a property of a base class again at this place of the declaration order, with the base's access
  // and specifiers. A base here may publish what the class library's base only has public, in an order of its
  // own; a class that lists such properties among its own declarations keeps their order. A name the base does
  // not publish raises EInvalidOperation when the class's list is first built.
  void Redeclare(const char* name) {
    TPropInfo& p = items_.emplace_back();
    p.Name = name;
    p.MovesHere = true;
  }

  const std::deque<TPropInfo>& Items() const { return items_; }

 private:
  std::deque<TPropInfo> items_;  // stable addresses
};

template <class C, class G, class S>
TPropBuilder<C> TPropList::Add(const char* name, G getter, S setter) {
  using T = std::decay_t<std::invoke_result_t<G, C*>>;
  constexpr bool read_only = std::is_null_pointer_v<S>;
  TPropInfo& p = items_.emplace_back();
  p.Name = name;
  p.PropType = TypeInfo<T>();
  auto get = [getter](TObject* o) -> T { return std::invoke(getter, static_cast<C*>(o)); };
  if constexpr (requires(T t) { t.Method(); }) {
    p.GetMethod = [get](TObject* o) { return get(o).Method(); };
    if constexpr (!read_only) {
      p.ClearMethod = [setter](TObject* o) { detail::assign(static_cast<C*>(o), setter, T{}); };
      p.SetMethod = [setter](TObject* o, TObject* data, const TMethodInfo& m) {
        T bound;
        m.Bind(data, &bound);
        detail::assign(static_cast<C*>(o), setter, std::move(bound));
      };
    }
  } else if constexpr (std::is_pointer_v<T>) {
    p.GetObj = [get](TObject* o) -> TObject* { return get(o); };
    if constexpr (!read_only)
      p.SetObj = [setter](TObject* o, TObject* v) {
        detail::assign(static_cast<C*>(o), setter, v ? As<std::remove_pointer_t<T>>(v) : nullptr);
      };
  } else if constexpr (std::is_same_v<T, Variant>) {
    p.GetVariant = get;
    if constexpr (!read_only)
      p.SetVariant = [setter](TObject* o, const Variant& v) { detail::assign(static_cast<C*>(o), setter, v); };
  } else if constexpr (std::is_same_v<T, std::string>) {
    p.GetStr = get;
    if constexpr (!read_only)
      p.SetStr = [setter](TObject* o, const std::string& v) { detail::assign(static_cast<C*>(o), setter, v); };
  } else if constexpr (std::is_same_v<T, Currency>) {
    p.GetFloat = [get](TObject* o) { return get(o).ToDouble(); };
    p.GetCurr = get;
    if constexpr (!read_only) {
      p.SetFloat = [setter](TObject* o, double v) {
        detail::assign(static_cast<C*>(o), setter, Currency::FromDouble(v));
      };
      p.SetCurr = [setter](TObject* o, Currency v) { detail::assign(static_cast<C*>(o), setter, v); };
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    p.GetFloat = [get](TObject* o) { return static_cast<double>(get(o)); };
    if constexpr (!read_only)
      p.SetFloat = [setter](TObject* o, double v) { detail::assign(static_cast<C*>(o), setter, static_cast<T>(v)); };
  } else {
    p.GetOrd = [get](TObject* o) { return detail::to_ord(get(o)); };
    if constexpr (!read_only)
      p.SetOrd = [setter](TObject* o, int64_t v) {
        detail::assign(static_cast<C*>(o), setter, detail::from_ord<T>(v));
      };
  }
  return TPropBuilder<C>(p);
}

// Lookup and access by name and by property, as the class library's TypInfo unit offers them.
const TPropInfo* GetPropInfo(TClass c, std::string_view name);
const TPropInfo* GetPropInfo(const TObject* o, std::string_view name);
const std::vector<const TPropInfo*>& GetPropList(TClass c);
bool IsPublishedProp(const TObject* o, std::string_view name);
bool IsStoredProp(TObject* o, const TPropInfo* p);
TTypeKind PropType(const TObject* o, std::string_view name);

// Raise EPropertyError "Unknown property: '%s'" for a missing name, EPropertyError "Property %s is read-only" on
// a write without setter, and EPropertyError "Invalid property value" for a value of the wrong kind.
int64_t GetOrdProp(TObject* o, const TPropInfo* p);
void SetOrdProp(TObject* o, const TPropInfo* p, int64_t v);
double GetFloatProp(TObject* o, const TPropInfo* p);
void SetFloatProp(TObject* o, const TPropInfo* p, double v);
std::string GetStrProp(TObject* o, const TPropInfo* p);
void SetStrProp(TObject* o, const TPropInfo* p, const std::string& v);
TObject* GetObjectProp(TObject* o, const TPropInfo* p);
void SetObjectProp(TObject* o, const TPropInfo* p, TObject* v);
TMethod GetMethodProp(TObject* o, const TPropInfo* p);
// Binds method property `p` of `o` to published method `m` of `data`, or clears it for a nil `m`. Raises
// EPropertyError "Invalid property value" for a method of another event type or a `data` of another class.
void SetMethodProp(TObject* o, const TPropInfo* p, TObject* data, const TMethodInfo* m);
Variant GetVariantProp(TObject* o, const TPropInfo* p);
void SetVariantProp(TObject* o, const TPropInfo* p, const Variant& v);
std::string GetEnumProp(TObject* o, std::string_view name);
void SetEnumProp(TObject* o, std::string_view name, std::string_view value);
std::string GetStrProp(TObject* o, std::string_view name);
void SetStrProp(TObject* o, std::string_view name, const std::string& v);
int64_t GetOrdProp(TObject* o, std::string_view name);
void SetOrdProp(TObject* o, std::string_view name, int64_t v);

}  // namespace vcl

// Declares the type information of enumeration `E` (ordinals 0..n-1) with the names of its values. Use it in the
// namespace of E.
#define VCL_ENUM(E, ...)                                                                   \
  inline const ::vcl::TTypeInfo* TypeInfoOf(E*) {                                          \
    static const ::vcl::TTypeInfo info = ::vcl::TTypeInfo::Enumeration(#E, {__VA_ARGS__}); \
    return &info;                                                                          \
  }
