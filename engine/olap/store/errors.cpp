/*
 * Turns engine error codes into exceptions of the right standard class. A code goes through
 * raise_olap_error, which takes the general text from kErrorTable unless the caller supplies a
 * message, then picks the class from the code's high bits. Failures of the compression library
 * take a separate route: storage_zlib_error keeps zlib's own small number as its code and builds
 * its text here, without touching the table. The table is constant, so the only outside state read
 * is errno, for zlib's file-system errors.
 */
#include "olap/store/errors.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace VXOLAP {

namespace {

// Texts are the system's own and required verbatim, odd grammar and exclamation marks included: callers and
// users match on them.
constexpr olap_error_entry kErrorTable[] = {
    {olap_code::illegal_aggregator_id, "Illegal aggregator id '%d'"},
    {olap_code::illegal_fact_modifier, "Illegal fact modifier '%d'"},
    {olap_code::invalid_dataset_aggregator, "Invalid dataset aggregator ID"},
    {olap_code::bad_permutation_order, "Some specified dimensions are not members of permutation grouping"},
    {olap_code::tuple_too_long, "The coordinates tuple is too long"},
    {olap_code::filter_length_mismatch, "Filter length is not equal to the number of unique values in the dimension"},
    {olap_code::empty_hypercube, "Attempt to create an empty hypercube"},
    {olap_code::virtual_on_virtual, "Attempt to base a virtual dimension on another virtual dimension"},
    {olap_code::unsupported_field_type, "Unsupported field type"},
    {olap_code::incompatible_record, "Attempt to insert record of incompatible type"},
    {olap_code::invalid_field_name, "Invalid field name"},
    {olap_code::field_both_fact_and_dimension, "Attempt to use a field '%s' both as a fact and dimension"},
    {olap_code::invalid_dimension_number, "Invalid dimension number"},
    {olap_code::duplicate_dimension_number, "Duplicate dimension number in the permutation"},
    {olap_code::duplicate_fact_name, "Duplicate fact name"},
    {olap_code::duplicate_field_name, "Duplicate field name"},
    {olap_code::no_dimensions, "No dimensions specified for an OLAP dataset or hypercube"},
    {olap_code::invalid_sort_point, "The sort point coordinates are invalid"},
    // "athwart": required verbatim.
    {olap_code::rank_sort_across_main_axis, "Attempt to sort by rank athwart the main axis"},
    {olap_code::dimension_count_out_of_range, "The number of cube dimensions is out of range"},
    {olap_code::fact_count_out_of_range, "The number of cube facts is out of range"},
    {olap_code::permutation_length_out_of_range, "The number of dimensions in the permutation is out of range"},
    {olap_code::fact_out_of_range, "The number of fact '%d' is out of range for the cube"},
    {olap_code::dimension_out_of_range, "The number of dimension '%d' is out of range for the cube"},
    {olap_code::root_has_no_parent, "Root group has no parents"},
    {olap_code::horizontal_count_out_of_range, "The number of horizontal dimensions is out of range"},
    {olap_code::axis_index_out_of_range, "Axis index is out of range"},
    // Starts with the Cyrillic capital Es (U+0421), not a Latin C: required verbatim.
    {olap_code::cell_out_of_range,
     "\xD0\xA1"
     "ell coordinates (%d, %d) is out of range"},
    {olap_code::formula_parameter_count, "The number of formula parameters is out of range"},
    {olap_code::not_a_storage, "The stream isn't a microcube storage!"},
    {olap_code::not_a_cube, "The storage doesn't contain a valid microcube!"},
    {olap_code::bad_header, "Illegal header"},
    {olap_code::stream_read_failed, "Error reading source stream"},
    {olap_code::stream_write_failed, "Error in the output stream while writing a microcube!"},
    {olap_code::unexpected_end, "Unexpected end of source stream"},
    {olap_code::inflated_size_mismatch, "Error inflating data: the specified and the real uncompressed sizes differ"},
    {olap_code::attribute_reader_position, "The attribute reader has left the input stream at incorrect position!"},
    {olap_code::attribute_writer_size, "The attribute writer has written illegal amount of data!"},
    {olap_code::internal, "Internal error"},
    {olap_code::bad_operation, "Internal error: bad operation"},
    {olap_code::calculator, "Calculator error"},
    {olap_code::csv_write_failed, "Error in output stream while exporting cube into CSV format"},
    {olap_code::bad_csv_line, "Bad CSV format or CSV fields don't match the record structure"},
    {olap_code::csv_record_too_big, "Cube record is too big to be exported into CSV format"},
};

}  // namespace

// Together with olap_error_table_end this gives a half-open range over a static array, so the
// pointers stay valid for the life of the program and the end pointer must not be dereferenced.
const olap_error_entry* olap_error_table_begin() {
  return std::begin(kErrorTable);
}
const olap_error_entry* olap_error_table_end() {
  return std::end(kErrorTable);
}

// Answers the table text unformatted: a '%d' or '%s' in it stays as it is, so a raise that knows
// the number or name has to build its own message. The pointer is never null and needs no freeing.
const char* olap_error_text(olap_code code) {
  // A linear search by equality, so the lookup itself does not depend on the table's ascending
  // order.
  const auto* found = std::find_if(std::begin(kErrorTable), std::end(kErrorTable),
                                   [code](const olap_error_entry& e) { return e.code == code; });
  return found == std::end(kErrorTable) ? "<unknown error>" : found->text;
}

void raise_olap_error(olap_code code, const std::string& message) {
  const int32_t n = code_of(code);
  // These two codes have classes of their own below their category's class. They must be tested
  // before the switch, where 0x80003 would come out as a plain storage_error and 0x100002 as a
  // plain internal_error.
  if (code == olap_code::bad_header) throw VXOLAP::bad_header(message);
  if (code == olap_code::bad_operation) throw VXOLAP::bad_operation(message);
  // Dropping the low 16 bits leaves the category: 0x40004 gives 0x4 and out_of_range. Mind the
  // digit count, since 0x80004 gives 0x8 (storage_error) while 0x800009 gives 0x80
  // (runtime_error).
  switch (n >> 16) {
    case 0x1: throw olap_error<std::invalid_argument>(code, message);
    case 0x2: throw olap_error<std::domain_error>(code, message);
    case 0x4: throw olap_error<std::out_of_range>(code, message);
    case 0x8: throw storage_error(code, message);
    case 0x10: throw internal_error(code, message);
    case 0x80: throw olap_error<std::runtime_error>(code, message);
    // Categories without a case land here, among them 0x40 of `calculator`. The exception then
    // carries the code `internal`, and the original number survives only in the text, in decimal:
    // 0x400004 appears as 4194308.
    default: throw internal_error("Engine error " + std::to_string(n) + " raised without its class: " + message);
  }
}

void raise_olap_error(olap_code code) {
  raise_olap_error(code, olap_error_text(code));
}

// These instantiations pair with the extern template declarations in the header, which keep other
// sources from instantiating the class themselves. A further base class needs a line in both
// places.
template class olap_error<std::invalid_argument>;
template class olap_error<std::domain_error>;
template class olap_error<std::out_of_range>;
template class olap_error<std::runtime_error>;
template class olap_error<std::logic_error>;

std::string storage_zlib_error::text_of(int zlib_code) {
  switch (zlib_code) {
    case Z_OK: return "";
    case Z_STREAM_END: return "stream end";
    case Z_NEED_DICT: return "need dictionary";
    // Reads errno at the moment of the call, so nothing that may change errno should run between
    // the failed operation and this line.
    case Z_ERRNO: return std::strerror(errno);
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "unknown";
  }
}

// The code is zlib's value unchanged, so a handler sees -3 with "data error" for Z_DATA_ERROR, not
// an olap_code.
storage_zlib_error::storage_zlib_error(int zlib_code) : storage_error(zlib_code, text_of(zlib_code)) {}

storage_zlib_error::status storage_zlib_error::status_of(gzFile_s* gz_file) {
  int errnum = Z_OK;
  // For an invalid stream gzerror returns null and leaves errnum alone; the initial Z_OK and the
  // empty text then stand in the result.
  const char* text = gzerror(gz_file, &errnum);
  // With Z_ERRNO the cause lies in errno rather than in the stream's own text, hence the detour
  // through text_of.
  if (errnum == Z_ERRNO) return {errnum, text_of(Z_ERRNO)};
  // The text is copied into a std::string because gzerror's buffer belongs to the stream and does
  // not outlive its closing.
  return {errnum, text ? text : ""};
}

// Delegating through a status lets one gzerror query supply both the number and the text.
storage_zlib_error::storage_zlib_error(gzFile_s* gz_file) : storage_zlib_error(status_of(gz_file)) {}

// The message repeats the table's text with the number filled in, because the two-argument raise
// does no formatting. Keep both wordings alike.
void raise_fact_out_of_range(int32_t n) {
  raise_olap_error(olap_code::fact_out_of_range,
                   "The number of fact '" + std::to_string(n) + "' is out of range for the cube");
}

void raise_dimension_out_of_range(int32_t n) {
  raise_olap_error(olap_code::dimension_out_of_range,
                   "The number of dimension '" + std::to_string(n) + "' is out of range for the cube");
}

}  // namespace VXOLAP
