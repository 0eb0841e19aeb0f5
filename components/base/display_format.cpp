/*
 * Applies printf-style formats and tests whether one can show a member's text.
 */
#include "components/base/display_format.h"

namespace Quorinutils {

std::string ansi_printf(std::string_view format, std::initializer_list<vcl::TVarRec> args) {
  return vcl::Sprintf(format, args);
}

bool is_valid_display_format(const std::string& format) {
  if (format.find("%s") == std::string::npos) return false;
  try {
    // "Year %s" gives "Year text :)", which differs, so it passes.
    return vcl::Sprintf(format, {"text :)"}) != format;
  } catch (...) {
    return false;
  }
}

}  // namespace Quorinutils
