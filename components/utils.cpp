/*
 * Creates components from a class reference, packs filter bits into bytes and wraps formatting,
 * with a trial run that tells whether a display format is usable.
 */
#include "components/utils.h"

#include <cstring>

namespace Quorincube {

vcl::TComponent* QCreateComponent(vcl::TClass component_class, vcl::TComponent* owner) {
  if (!component_class || !component_class->InheritsFrom(vcl::TComponent::StaticClass()))
    throw vcl::EInvalidCast("Invalid class typecast");
  // Owned here until the cast succeeds, so an exception frees the new object.
  vcl::TOwned<vcl::TObject> made(component_class->Create(owner));
  auto* c = vcl::As<vcl::TComponent>(made.get());
  made.release();
  return c;
}

int32_t bitarray_t::get_bytes(void* buffer) const {
  const int32_t n = (size() + 7) / 8;
  if (buffer && n > 0) {
    auto* out = static_cast<uint8_t*>(buffer);
    const word_type* w = words();
    // Low byte first, whatever the host order: byte 5 is word 1 shifted by 8.
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  }
  return n;
}

}  // namespace Quorincube

namespace Quorinutils {

std::string ansi_printf(std::string_view format, std::initializer_list<vcl::TVarRec> args) {
  return vcl::Sprintf(format, args);
}

bool is_valid_display_format(const std::string& format) {
  if (format.find("%s") == std::string::npos) return false;
  try {
    return vcl::Sprintf(format, {"text :)"}) != format;
  } catch (...) {
    return false;
  }
}

}  // namespace Quorinutils
