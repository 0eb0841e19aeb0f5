#pragma once
// TObject and its metaclass. Every class of the object model declares itself with VCL_CLASS(Name, Base), which
// gives it a static TClassInfo: the exact class name (used as a stored tag, never typeid), the parent class, a
// factory (the virtual constructor), the published properties and the published methods (the handlers a stored
// description binds its events to by name). A class registry finds classes by name, ignoring case, as stored
// streams name them.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vcl/classes/closure.h"
#include "vcl/rtl/exceptions.h"

namespace vcl {

class TObject;
class TPropList;
struct TPropInfo;
class TMethodList;
struct TMethodInfo;
struct TClassInfo;
using TClass = const TClassInfo*;

struct TClassInfo {
  using Factory = TObject* (*)(TObject* arg);
  using Publisher = void (*)(TPropList& list);
  using MethodPublisher = void (*)(TMethodList& list);

  TClassInfo(const char* name, TClass parent, Factory factory, Publisher publisher,
             MethodPublisher method_publisher = nullptr)
      : name_(name), parent_(parent), factory_(factory), publisher_(publisher), method_publisher_(method_publisher) {}
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& ClassName() const { return name_; }
  TClass ClassParent() const { return parent_; }
  bool ClassNameIs(std::string_view name) const;
  bool InheritsFrom(TClass other) const;
  bool CanCreate() const { return factory_ != nullptr; }
  // The virtual constructor: `arg` is the owner of a component, the collection of a collection item, and is
  // ignored otherwise. Raises EInvalidOperation for an abstract class.
  TObject* Create(TObject* arg = nullptr) const;

  // Published properties, base class first, in declaration order; a redeclared name keeps its base's place.
  const std::vector<const TPropInfo*>& Properties() const;
  // Published methods, base class first, in declaration order; a method published again under a base's name
  // (ignoring case) takes the base's place.
  const std::vector<const TMethodInfo*>& Methods() const;
  // The published method of that name, ignoring case, inherited ones included; nil when there is none.
  const TMethodInfo* FindMethod(std::string_view name) const;

 private:
  std::string name_;
  TClass parent_;
  Factory factory_;
  Publisher publisher_;
  MethodPublisher method_publisher_;
  mutable std::once_flag once_;
  mutable std::shared_ptr<const TPropList> own_;
  mutable std::vector<const TPropInfo*> all_;
  mutable std::once_flag methods_once_;
  mutable std::shared_ptr<const TMethodList> own_methods_;
  mutable std::vector<const TMethodInfo*> all_methods_;
};

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  const std::string& ClassName() const { return ClassType()->ClassName(); }
  bool ClassNameIs(std::string_view name) const { return ClassType()->ClassNameIs(name); }
  TClass ClassParent() const { return ClassType()->ClassParent(); }
  bool InheritsFrom(TClass c) const { return ClassType()->InheritsFrom(c); }

  // Runs before any destructor, with the dynamic type still whole; components mark themselves destroying here.
  virtual void BeforeDestruction() {}
  // Destroys the object the class library's way: BeforeDestruction, then delete. Prefer it to a bare delete.
  void Free() {
    BeforeDestruction();
    delete this;
  }

  // Declares no properties; classes that publish some define their own.
  static void Published(TPropList&) {}
  // Declares no handler methods; classes that publish some define their own, as Published (see TMethodList).
  static void PublishedMethods(TMethodList&) {}

  // The published method of this object's class with that name (ignoring case), nil when there is none.
  const TMethodInfo* MethodAddress(std::string_view name) const;
  // The name of the published method `method` is bound to, when it is bound to one of this very object's
  // published methods; "" otherwise (a free callable, another object, a method that is not published).
  std::string MethodName(const TMethod& method) const;
};

// Frees through TObject::Free; use as the deleter of owning smart pointers.
struct TObjectDeleter {
  void operator()(TObject* o) const {
    if (o) o->Free();
  }
};
template <class T>
using TOwned = std::unique_ptr<T, TObjectDeleter>;

template <class T>
void FreeAndNil(T*& p) {
  T* o = p;
  p = nullptr;
  if (o) o->Free();
}

// `as`: the object as T, nil for nil; raises EInvalidCast "Invalid class typecast" when it is something else.
template <class T>
T* As(TObject* o) {
  if (!o) return nullptr;
  if (auto* t = dynamic_cast<T*>(o)) return t;
  throw EInvalidCast("Invalid class typecast");
}

// Class registry, shared by the whole process; safe to read from any thread.
void RegisterClass(TClass c);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass c);
TClass GetClass(std::string_view name);   // nil when not registered
TClass FindClass(std::string_view name);  // raises EClassNotFound "Class %s not found"

namespace detail {

template <class C>
TObject* CreateInstance(TObject* arg) {
  if constexpr (requires { typename C::CreateArg; }) {
    using Arg = typename C::CreateArg;
    if constexpr (std::is_constructible_v<C, Arg*>) {
      Arg* typed = dynamic_cast<Arg*>(arg);
      if (arg && !typed) throw EInvalidCast("Invalid class typecast");
      return new C(typed);
    } else {
      return nullptr;
    }
  } else {
    return new C();
  }
}

template <class C>
constexpr TClassInfo::Factory FactoryOf() {
  if constexpr (std::is_abstract_v<C>) {
    return nullptr;
  } else if constexpr (requires { typename C::CreateArg; }) {
    if constexpr (std::is_constructible_v<C, typename C::CreateArg*>)
      return &CreateInstance<C>;
    else
      return nullptr;
  } else {
    if constexpr (std::is_default_constructible_v<C>)
      return &CreateInstance<C>;
    else
      return nullptr;
  }
}

template <class C, class B>
TClassInfo::Publisher PublisherOf() {
  TClassInfo::Publisher own = &C::Published;
  TClassInfo::Publisher base = &B::Published;
  return own == base ? nullptr : own;
}

template <class C, class B>
TClassInfo::MethodPublisher MethodPublisherOf() {
  TClassInfo::MethodPublisher own = &C::PublishedMethods;
  TClassInfo::MethodPublisher base = &B::PublishedMethods;
  return own == base ? nullptr : own;
}

}  // namespace detail
}  // namespace vcl

// Declares the class info of `Cls`, derived from `Base`. Put it first in the class body; it leaves the access
// public. A class constructible from `CreateArg*` (or by default) gets a factory; an abstract class gets none.
#define VCL_CLASS(Cls, Base)                                                                        \
 public:                                                                                            \
  using inherited = Base;                                                                           \
  static ::vcl::TClass StaticClass() {                                                              \
    static const ::vcl::TClassInfo info(#Cls, Base::StaticClass(), ::vcl::detail::FactoryOf<Cls>(), \
                                        ::vcl::detail::PublisherOf<Cls, Base>(),                    \
                                        ::vcl::detail::MethodPublisherOf<Cls, Base>());             \
    return &info;                                                                                   \
  }                                                                                                 \
  ::vcl::TClass ClassType() const override {                                                        \
    return StaticClass();                                                                           \
  }                                                                                                 \
                                                                                                    \
 public:
