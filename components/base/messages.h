#pragma once
// The message table: every text the components show has a numeric id and is read through one replaceable
// provider, so that an application can translate them. Texts are printf formats (C conversions, "0x%x" in
// lower case); formatting checks every argument against its conversion, so a replacement text whose
// placeholders do not fit raises vcl::EConvertError instead of reading a wrong argument.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "vcl/classes/closure.h"
#include "vcl/rtl/format.h"

namespace Quorincube {

// Ids of the messages the components raise by name (EOLAPResError); the numbers are the table's and stay.
enum : uint32_t {
  msg_field_exists = 11,
  msg_field_not_found = 12,
  msg_field_type_incorrect = 13,
  msg_unsupported_field_type = 14,
  msg_invalid_parameter = 15,
  msg_parameter_out_of_range = 16,
  msg_empty_field_name = 17,
  msg_cube_no_fields = 31,
  msg_cube_no_facts = 32,
  msg_cube_no_dimensions = 33,
  msg_cube_inactive = 34,
  msg_cube_field_not_in_dataset = 35,
  msg_cube_no_dataset = 37,
  msg_dataset_no_fields = 38,
  msg_dataset_field_unsupported = 39,
  msg_cursor_no_data = 40,
  msg_formula_compile_error = 41,
  msg_cube_active = 42,
  msg_formula_unknown_parameter = 43,
  msg_fact_circular_reference = 44,
  msg_dimension_no_source = 45,
  msg_fact_no_source = 46,
  msg_fact_bad_aggregator = 47,
  msg_imported_struct_invalid = 48,
  msg_load_invalid_path = 49,
  msg_load_error = 50,
  msg_base_dimension_exists = 51,
  msg_field_both_dimension_and_fact = 52,
  msg_slice_no_cube = 71,
  msg_slice_dimension_not_in_cube = 73,
  msg_slice_no_dimensions = 74,
  msg_slice_inactive = 76,
  msg_slice_no_field_at = 77,
  msg_slice_all_outside = 78,
  msg_slice_active = 79,
  msg_dimension_value_not_found = 80,
  msg_filter_busy = 81,
  msg_view_no_slice = 91,
  msg_view_no_facts = 92,
  msg_view_facts_invisible = 93,
  msg_view_fact_not_in_cube = 94,
  msg_view_inactive = 95,
  msg_view_dimension_outside = 96,
  msg_view_active = 97,
  msg_view_no_field_at = 98,
  msg_view_dump_inactive = 112,
  msg_chart_inactive = 131,
  msg_chart_active = 132,
  // Texts the components show: questions, captions, formats and menu items.
  msg_recreate_cube_fields = 311,
  msg_quarter_format = 312,
  msg_ten_days_format = 313,
  msg_week_format = 314,
  msg_recreate_slice_dims = 331,
  msg_recreate_slice_facts = 332,
  msg_recreate_view_facts = 352,
  msg_totals = 371,
  msg_facts = 372,
  msg_menu_descending = 376,
  msg_menu_totals = 377,
  msg_menu_collapse = 378,
  msg_menu_expand = 379,
  msg_per_dimension_aggregators_refused = 501,
  msg_invalid_property_value = 502,
};

struct message_entry_t {
  int32_t id;
  const char* text;  // nil ends the table
};
// The table in its stored order, ended by {65535, nil}; the first entry of an id wins.
extern const message_entry_t message_table[];

// (id, out text): the provider closure.
using TResourceProc = vcl::TClosure<void(uint32_t id, std::string& text)>;

// The text of an id through the current provider.
std::string get_resource_text(uint32_t id);
// Installs a provider and answers the previous one; an empty closure puts the built-in table back.
TResourceProc set_resource_proc(TResourceProc proc);
// The built-in provider: the table's text, "Error: resource string (%d) not found." for an unknown id.
void default_resource_proc(uint32_t id, std::string& text);

// The text of an id applied to the arguments; an empty text from the provider gives
// "Can't load error (%d) description from resource".
std::string format_message(uint32_t id, std::initializer_list<vcl::TVarRec> args = {});
std::string vformat_message(uint32_t id, const vcl::TVarRec* args, size_t count);

}  // namespace Quorincube
