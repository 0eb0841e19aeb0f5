#include "vcl/rtl/format_settings.h"

namespace vcl {

TFormatSettings FormatSettings;

}  // namespace vcl
