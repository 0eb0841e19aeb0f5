#pragma once
// Making a component from a class reference, as stored form descriptions and editors name the class to create.
#include "vcl/classes/component.h"

namespace Quorincube {

// Creates a component of the given class with the given owner through the class's virtual constructor.
// Raises EInvalidCast when the class is not a component class.
vcl::TComponent* QCreateComponent(vcl::TClass component_class, vcl::TComponent* owner);

}  // namespace Quorincube
