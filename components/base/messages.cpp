/*
 * Turns numeric message ids into formatted text through one replaceable provider closure held for
 * the whole process. A request goes from format_message to vformat_message, which fetches the raw
 * text with get_resource_text and then applies the arguments to it. The fetch calls whichever
 * provider is current: at first the built-in one that scans the table, later whatever
 * set_resource_proc installed. Since the lookup happens on each call, a newly installed provider
 * affects the next message without any other step.
 */
#include "components/base/messages.h"

namespace Quorincube {

// The entries are not sorted by id (94 stands before 93 and 92), so a lookup has to scan and
// cannot use a binary search. The scan ends at the null text, not at the number 65535, so a new
// entry must go above the last line and have a text. The order of the placeholders in a text is
// the order in which callers pass their arguments.
const message_entry_t message_table[] = {
    {11, "Field '%s' already exists."},
    {12, "Field '%s' not found."},
    {13, "Type of field '%s' is incorrect."},
    {14, "Unsupported field type '%s'(%d)."},
    {15, "Invalid value '%s' of parameter '%s' in method %s."},
    {16, "Value '%s' of parameter '%s' in method %s is out of range."},
    {17, "Item %d has empty FieldName in collection '%s%s'."},
    {31, "There are no fields defined in the cube."},
    {32, "There are no facts defined in the cube."},
    {33, "There are no dimensions defined in the cude."},
    {34, "Cannot perform operation on inactive cude."},
    {35, "Field '%s' defined in a cube is not found in a dataset."},
    {36, "Field name '%s' defined in the cube is case unmatched to dataset field."},
    {37, "No DataSet is defined for the cube."},
    {38, "There are no fields defined in the DataSet."},
    {39, "Field '%s' is of unsupported type {%d}."},
    {40, "No data has been added into data cursor."},
    {41, "Error 0x%x compiling formula '%s': '%s' at line %d, pos %d."},
    {42, "Cannot perform operation on active cude."},
    {43, "Unknown parameter '%s' in formula in fact %s."},
    {44, "Circular reference in fact '%s'."},
    {45, "No source field is defined for the dimension '%s'."},
    {46, "No source field/fact is defined for the fact '%s'."},
    {47, "Fact '%s' has incorrect aggregator."},
    {48, "Invalid imported data struct."},
    {49, "Or invalid path %s."},
    {50, "Error on loading %s."},
    {51, "Base dimension '%s' already exists."},
    {52, "Field '%s' can not be at once dimension and fact"},
    {71, "No cube is defined for a slice."},
    {72, "Fact '%s' defined in the slice is not found in the cube."},
    {73, "Dimension '%s' defined in the slice is not found in the cube."},
    {74, "There are no dimensions defined in the slice."},
    {75, "There are no facts defined in the slice."},
    {76, "Cannot perform operation on inactive slice."},
    {77, "There is no field found at axis = %d, position = %d."},
    {78, "All dimension are in the outside area."},
    {79, "Cannot perform operation on active slice."},
    {80, "Value '%s' not found in dimension '%s'."},
    {81, "Error setting filter, it now updating by other process."},
    {91, "No slice is defined for the view."},
    {94, "Fact '%s' defined in the view is not found in the cube."},
    {93, "All facts in the view are invisible."},
    {92, "There are no facts defined in the view."},
    {95, "Cannot perform operation on inactive view."},
    {96, "Dimension '%s' is outside the view. It cannot be expanded/collapsed."},
    {97, "Cannot perform operation on active view."},
    {98, "QuorinView: no field found in axis = %d, position = %d."},
    {111, "No view is defined for the grid."},
    {112, "Cannot perform operation on inactive view."},
    {131, "Cannot perform operation on inactive chart."},
    {132, "Cannot perform operation on active chart."},
    {151, "QuorinCubeLite: no datasource is assigned."},
    {152, "Cannot find datasource '%s' on parent form {frame}."},
    {153, "No DataSet is defined in datasource '%s'."},
    {311, "Recreate fields in olapcube?"},
    {312, "Quarter %d"},
    {313, "%d ten-days"},
    {314, "%d week"},
    {331, "Recreate dims in olapslice?"},
    {332, "Recreate facts in olapslice?"},
    {352, "Recreate facts in olapview?"},
    {371, "Totals"},
    {372, "Facts"},
    {376, "Descending"},
    {377, "Totals on/off."},
    {378, "Collapse dimension"},
    {379, "Expand dimension"},
    {380, "Move to vertical"},
    {381, "Move to horizontal"},
    {382, "Move outside"},
    {501, "You cannot specify individual per-dimension aggregators for a fact with af_None value of AggrID property."},
    {502, "Invalid property value '%s'."},
    {65535, nullptr},
};

namespace {

// A local static is built on first use, so a message requested while other statics are still being
// initialized already finds the built-in provider. The reference lets set_resource_proc assign
// through it.
TResourceProc& current_proc() {
  static TResourceProc proc(&default_resource_proc);
  return proc;
}

}  // namespace

void default_resource_proc(uint32_t id, std::string& text) {
  for (const message_entry_t* e = message_table; e->text; ++e) {
    // Asking for 65535 never matches, because the loop stops at that entry before comparing ids;
    // it gets the not-found text like any unknown id.
    if (static_cast<uint32_t>(e->id) == id) {
      text = e->text;
      return;
    }
  }
  text = vcl::Sprintf("Error: resource string (%d) not found.", {static_cast<int64_t>(id)});
}

std::string get_resource_text(uint32_t id) {
  std::string text;
  // The call runs on a copy of the closure, so a provider that installs another one while it runs
  // does not replace the closure being executed. The text starts out empty and stays so if the
  // provider leaves it alone, which vformat_message relies on.
  TResourceProc proc = current_proc();
  if (proc)
    proc(id, text);
  else
    default_resource_proc(id, text);
  return text;
}

TResourceProc set_resource_proc(TResourceProc proc) {
  TResourceProc previous = current_proc();
  // Storing the built-in provider in place of an empty closure keeps the current one callable. The
  // previous closure was copied out before this assignment, so a caller can pass it back later to
  // undo a temporary change.
  current_proc() = proc ? std::move(proc) : TResourceProc(&default_resource_proc);
  return previous;
}

std::string vformat_message(uint32_t id, const vcl::TVarRec* args, size_t count) {
  std::string text = get_resource_text(id);
  // Without a text there is nothing to apply the arguments to, so they are dropped and the id is
  // reported instead. Otherwise id 12 with the argument Price gives "Field 'Price' not found."
  if (text.empty()) return vcl::Sprintf("Can't load error (%d) description from resource", {static_cast<int64_t>(id)});
  return vcl::SprintfArray(text, args, count);
}

// The list's storage lasts only for the call, which is enough because the text is built before
// returning.
std::string format_message(uint32_t id, std::initializer_list<vcl::TVarRec> args) {
  return vformat_message(id, args.begin(), args.size());
}

}  // namespace Quorincube
