#pragma once
// TClosure: the class library's method pointer (object + method) as a callable that can be empty and compared.
// Two closures are equal when they are both empty, or bound to the same object and member function, or are
// copies of the same bound callable. Setters that "compare first" rely on this.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace vcl {

// The identity of a closure, without its signature: what published method properties hand around.
struct TMethod {
  const void* Data = nullptr;            // the bound object, nil for a free callable
  std::array<unsigned char, 16> Code{};  // the member function, byte for byte
  uint64_t Id = 0;                       // distinguishes free callables
  bool Assigned() const { return Data != nullptr || Id != 0 || Code != std::array<unsigned char, 16>{}; }
  friend bool operator==(const TMethod& a, const TMethod& b) {
    return a.Data == b.Data && a.Code == b.Code && a.Id == b.Id;
  }
};

namespace detail {
uint64_t NextClosureId();
}

template <class Sig>
class TClosure;

template <class R, class... A>
class TClosure<R(A...)> {
 public:
  TClosure() = default;
  TClosure(std::nullptr_t) {}

  template <class T, class M>
  TClosure(T* object, M T::*method)
      : fn_([object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); }) {
    static_assert(sizeof(method) <= 16, "member function pointer wider than expected");
    id_.Data = object;
    std::memcpy(id_.Code.data(), &method, sizeof(method));
  }

  // Any other callable; each construction is a distinct identity, copies share it.
  template <class F,
            class = std::enable_if_t<std::is_invocable_r_v<R, F&, A...> && !std::is_same_v<std::decay_t<F>, TClosure>>>
  TClosure(F f) : fn_(std::move(f)) {
    id_.Id = detail::NextClosureId();
  }

  explicit operator bool() const { return static_cast<bool>(fn_); }
  bool Assigned() const { return static_cast<bool>(fn_); }
  // REQUIRES: Assigned().
  R operator()(A... args) const { return fn_(std::forward<A>(args)...); }
  const TMethod& Method() const { return id_; }

  friend bool operator==(const TClosure& a, const TClosure& b) { return a.id_ == b.id_; }
  friend bool operator==(const TClosure& a, std::nullptr_t) { return !a.fn_; }

 private:
  std::function<R(A...)> fn_;
  TMethod id_;
};

// Names an event type (a TClosure alias) for the type information of the properties and published methods of that
// type; VCL_EVENT does it where the alias is declared. Aliases that share one signature are one type here, and go
// by the first of their names in alphabetical order.
bool RegisterEventName(const std::type_info& closure_type, const char* name);

}  // namespace vcl

// Declares the name of event type `E`, an alias of a TClosure; use it after the alias, at namespace or class scope.
#define VCL_EVENT(E) \
  [[maybe_unused]] inline static const bool vcl_event_registered_##E = ::vcl::RegisterEventName(typeid(E), #E);
