// Loads arbitrary bytes as a whole cube file into a form like the one that saved the seeds: a cube, a slice, a
// grid and a chart over the slice. The bytes go through the load's main-thread half (TQuorinCube::read_cube, what
// the background load hands its file to), so that the metadata block restores every component, the restored
// ones activate, and the grid and the chart paint what they show. A refusal must be an exception of the
// components or of the class library (a stored series class that is not registered, say) with the cube left
// inactive; anything else (a crash, a sanitizer report, another exception, a leak) is a finding.
#include <cstdint>
#include <cstdlib>

#include "support/cube_form.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test_support::CubeForm f;
  vcl::TMemoryStream m;
  m.WriteBuffer(data, static_cast<int64_t>(size));
  m.SetPosition(0);
  try {
    f.cube->read_cube(&m, "fuzz.cube");
  } catch (const vcl::Exception&) {
    if (f.cube->Active()) std::abort();
    return 0;
  }
  // What was restored is drawn as a user would see it.
  ui::input_driver::Pump();
  return 0;
}
