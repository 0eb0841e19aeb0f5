#pragma once
// Display formats of dimension members: printf-style patterns that a user types and the components apply.
#include <initializer_list>
#include <string>

#include "vcl/rtl/format.h"

namespace Quorinutils {

// printf-style formatting with the C library's conversions, every argument checked against its conversion.
std::string ansi_printf(std::string_view format, std::initializer_list<vcl::TVarRec> args);

// True when the format holds "%s" and formatting the sample "text :)" with it gives something other than the
// format; false for any format that fails to format.
bool is_valid_display_format(const std::string& format);

}  // namespace Quorinutils
