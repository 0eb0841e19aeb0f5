// Feeds arbitrary bytes to the cube file's metadata reader as the attribute section of a cube file. A refusal
// must be one of the components' exceptions, with the cube left inactive; anything else (a crash, a sanitizer
// report, another exception, a leak) is a finding.
#include <cstdint>
#include <cstdlib>

#include "components/cube/metadata.h"
#include "components/cube/quorin_cube.h"
#include "components/base/raw_vcl_stream.h"
#include "vcl/classes/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Quorincube::TQuorinCube cube(nullptr);
  vcl::TMemoryStream m;
  m.WriteBuffer(data, static_cast<int64_t>(size));
  m.SetPosition(0);
  Quorinutils::raw_vclistream in(&m);
  try {
    Quorincube::CMetaReader reader(&cube);
    reader.read(in, static_cast<uint32_t>(size));
  } catch (const vcl::Exception&) {
  }
  if (cube.Active()) std::abort();
  return 0;
}
