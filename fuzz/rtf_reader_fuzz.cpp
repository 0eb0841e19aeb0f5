// Feeds arbitrary bytes to the RTF reader. A refusal must be ERtfError; a document that was read must write and
// read back to itself. Anything else (a crash, a sanitizer report, another exception) is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vcl/richedit/rtf_reader.h"
#include "vcl/richedit/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    vcl::rich::Document doc = vcl::rich::ReadRtf(text);
    if (!(vcl::rich::ReadRtf(vcl::rich::WriteRtf(doc)) == doc)) std::abort();
  } catch (const vcl::rich::ERtfError&) {
  }
  return 0;
}
