/*
 * Creates a component from a class reference, checking the class before anything is constructed.
 */
#include "components/base/create_component.h"

namespace Quorincube {

vcl::TComponent* QCreateComponent(vcl::TClass component_class, vcl::TComponent* owner) {
  if (!component_class || !component_class->InheritsFrom(vcl::TComponent::StaticClass()))
    throw vcl::EInvalidCast("Invalid class typecast");
  // Held here so that a failing cast does not leak the new object.
  vcl::TOwned<vcl::TObject> made(component_class->Create(owner));
  auto* component = vcl::As<vcl::TComponent>(made.get());
  static_cast<void>(made.release());  // the owner holds it now
  return component;
}

}  // namespace Quorincube
