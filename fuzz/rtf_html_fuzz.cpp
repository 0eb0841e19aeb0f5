// Feeds arbitrary bytes to RtfToHtml, the converter of header and footer texts that a cube file brings along.
// Unbalanced braces must end in the converter's own error; anything else (a crash, a sanitizer report, another
// exception) is a finding. A fragment must not let a quote out of a FACE attribute.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "components/export/export_rtf_html.h"
#include "vcl/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    std::string html = Rtf2html::RtfToHtml(text);
    // Text cannot hold a '<', so every "<FONT " is a tag of the converter's own.
    const std::string tag = "<FONT FACE=\"";
    for (size_t at = html.find(tag); at != std::string::npos; at = html.find(tag, at + 1)) {
      size_t close = html.find('"', at + tag.size());
      if (close == std::string::npos || html.compare(close, 2, "\" ") != 0) std::abort();
    }
  } catch (const vcl::Exception& e) {
    if (e.Message().rfind("Error processing rtf: ", 0) != 0) std::abort();
  }
  return 0;
}
