// Feeds arbitrary bytes to the dBase table reader and reads every value it admits. A refusal must be a
// database error; anything else (a crash, a sanitizer report, another exception) is a finding.
#include <cstdint>
#include <string>

#include "vcl/db/dbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    vcl::DbfReader reader(data, size, "fuzz.dbf");
    std::string text;
    for (uint32_t r = 0; r < reader.RecordCount(); ++r) {
      if (reader.Deleted(r)) continue;
      for (int f = 0; f < static_cast<int>(reader.Fields().size()); ++f) {
        double number;
        int64_t integer;
        switch (reader.FieldType(f)) {
          case vcl::ftString: reader.GetText(r, f, text); break;
          case vcl::ftInteger: reader.GetInteger(r, f, integer); break;
          case vcl::ftFloat: reader.GetNumber(r, f, number); break;
          default: reader.GetDate(r, f, number); break;
        }
      }
    }
  } catch (const vcl::EDatabaseError&) {
  }
  return 0;
}
