// Feeds arbitrary text to the delimited-text import of a dataset. A refusal must be an engine error; and
// whatever the import took, the cube built from it must export to text that the import reads back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "olap/store/aggregators.h"
#include "olap/store/csv.h"
#include "olap/store/dataset.h"
#include "olap/store/errors.h"
#include "tekvar/layout.h"
#include "tekvar/scalar_types.h"

namespace {

using namespace VXOLAP;

// A source of every kind of field the import parses: texts short and long, integers, a date, floats; the
// last two are facts.
const tekvar::SType& source_type() {
  static const tekvar::SType type = [] {
    tekvar::SLayout layout;
    layout.add(tekvar::kScalarChar, 8, "name");
    layout.add(tekvar::kScalarChar, 40, "note");
    layout.add(tekvar::kScalarInt32, 0, "k");
    layout.add(tekvar::kScalarDate, 0, "day");
    layout.add(tekvar::kScalarByte, 0, "b");
    layout.add(tekvar::kScalarFloat, 0, "g");
    layout.add(tekvar::kScalarDouble, 0, "v");
    layout.add(tekvar::kScalarDouble, 0, "w");
    return tekvar::SType(tekvar::qualified_name(), layout);
  }();
  return type;
}

const char* const kFacts[] = {"v", "w", ""};
const char* const kDims[] = {"name", "note", "k", "day", "b", "g", ""};

std::string export_of(Dataset& ds) {
  DataCube cube(ds, kFacts, kDims, false);
  std::ostringstream out;
  export_csv(cube, out, ';');
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char separator = (data[0] & 1) ? ',' : ';';
  const GroupAggregatorID ids[] = {group_agg_sum, group_agg_max};
  Dataset ds(source_type(), kFacts, ids, nullptr);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    import_csv(ds, in, separator);
  } catch (const olap_exception&) {
  }
  if (ds.count() == 0) return 0;
  const std::string text = export_of(ds);
  Dataset back(source_type(), kFacts, ids, nullptr);
  std::istringstream again(text);
  try {
    import_csv(back, again, ';');
  } catch (const olap_exception& e) {
    std::fprintf(stderr, "the import refused what the export wrote (%s):\n%s", e.what(), text.c_str());
    std::abort();
  }
  return 0;
}
