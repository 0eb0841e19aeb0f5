// Feeds arbitrary text to the conversion of form descriptions into the filer's binary stream. A refusal must be
// a parser error with nothing written; what converts must be a stream the reader can walk from end to end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vcl/classes/filer.h"
#include "vcl/classes/object_text.h"
#include "vcl/classes/streams.h"

namespace {

// Walks one component of a binary stream: prefix, class and name, properties, children.
void skip_component(vcl::TReader& r) {
  int flags = 0, child_pos = 0;
  r.ReadPrefix(flags, child_pos);
  r.ReadStr();
  r.ReadStr();
  while (!r.EndOfList()) {
    r.ReadStr();
    r.SkipValue();
  }
  r.ReadListEnd();
  while (!r.EndOfList()) skip_component(r);
  r.ReadListEnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vcl;
  TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  TMemoryStream out;
  try {
    ObjectTextToBinary(&in, &out);
  } catch (const EParserError&) {
    if (out.Size() != 0) std::abort();  // a refusal leaves nothing a reader could take for a component
    return 0;
  } catch (const Exception&) {
    return 0;
  }
  // The signature, then one component: class and name, its properties and children, all well formed.
  out.SetPosition(0);
  try {
    TReader r(&out);
    r.ReadSignature();
    skip_component(r);
    if (out.Position() != out.Size()) std::abort();
  } catch (const Exception&) {
    std::abort();
  }
  return 0;
}
