#pragma once
// Small shared utilities of the components.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "nucla/bitarray.h"
#include "vcl/classes/component.h"
#include "vcl/rtl/format.h"

namespace Quorincube {

// Creates a component of the given class with the given owner through the class's virtual constructor.
// Raises EInvalidCast when the class is not a component class.
vcl::TComponent* QCreateComponent(vcl::TClass component_class, vcl::TComponent* owner);

// The filter bits of a dimension, one bit per member, set = filtered out.
class bitarray_t : public nucla::bitarray {
 public:
  using nucla::bitarray::bitarray;
  bitarray_t(const nucla::bitarray& other) : nucla::bitarray(other) {}
  // (bit count + 7) / 8; the bits are copied out (bit i = bit i % 8 of byte i / 8) when a buffer is given.
  int32_t get_bytes(void* buffer) const;
};

}  // namespace Quorincube

namespace Quorinutils {

// printf-style formatting with the C library's conversions, every argument checked against its conversion.
std::string ansi_printf(std::string_view format, std::initializer_list<vcl::TVarRec> args);

// True when the format holds "%s" and formatting the sample "text :)" with it gives something other than the
// format; false for any format that fails to format.
bool is_valid_display_format(const std::string& format);

}  // namespace Quorinutils
