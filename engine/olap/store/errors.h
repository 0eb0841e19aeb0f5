// The engine's exception family. Every failure inside VXOLAP is thrown as an `olap_exception` (a 32-bit code:
// category << 16 | number, plus a finished message) that also derives from one standard exception class, so a
// handler for either family catches it. Handlers that want the code catch `const olap_exception&` first.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct gzFile_s;  // zlib's gzip stream (gzFile)

namespace VXOLAP {

// Every code the engine raises. The category (high bits) picks the standard class a raise throws:
// 0x1xxxx invalid_argument, 0x2xxxx domain_error, 0x4xxxx out_of_range, 0x8xxxx storage_error (bad_header for
// `bad_header`), 0x10xxxx internal_error, 0x40xxxx calc_error, 0x80xxxx runtime_error. The numbers are part of
// the interface: components test for them (`not_a_storage` when a cube file is no cube file). 0x10004, 0x40007
// and 0x40008 are not raised.
enum class olap_code : int32_t {
  illegal_aggregator_id = 0x10001,
  illegal_fact_modifier = 0x10002,
  invalid_dataset_aggregator = 0x10003,
  bad_permutation_order = 0x10005,  // an order dimension outside the grouping, or an empty slice order
  tuple_too_long = 0x10006,
  filter_length_mismatch = 0x10007,
  empty_hypercube = 0x20001,
  virtual_on_virtual = 0x20002,
  unsupported_field_type = 0x20003,
  incompatible_record = 0x20004,
  invalid_field_name = 0x20005,
  field_both_fact_and_dimension = 0x20006,
  invalid_dimension_number = 0x20007,
  duplicate_dimension_number = 0x20008,
  duplicate_fact_name = 0x20009,
  duplicate_field_name = 0x2000a,
  no_dimensions = 0x2000b,
  invalid_sort_point = 0x2000c,
  rank_sort_across_main_axis = 0x2000d,
  dimension_count_out_of_range = 0x40001,  // also a fact added beyond the limit
  fact_count_out_of_range = 0x40002,
  permutation_length_out_of_range = 0x40003,
  fact_out_of_range = 0x40004,
  dimension_out_of_range = 0x40005,
  root_has_no_parent = 0x40006,
  horizontal_count_out_of_range = 0x40009,
  axis_index_out_of_range = 0x4000a,
  cell_out_of_range = 0x4000b,
  formula_parameter_count = 0x4000c,
  not_a_storage = 0x80001,
  not_a_cube = 0x80002,
  bad_header = 0x80003,
  stream_read_failed = 0x80004,
  stream_write_failed = 0x80005,  // also a cube the file format cannot hold
  unexpected_end = 0x80006,
  inflated_size_mismatch = 0x80007,
  attribute_reader_position = 0x80008,
  attribute_writer_size = 0x80009,
  internal = 0x100001,
  bad_operation = 0x100002,
  calculator = 0x400004,
  csv_write_failed = 0x800008,
  bad_csv_line = 0x800009,
  csv_record_too_big = 0x80000a,
};

// The calculator's own error numbers, carried by calc_error beside `olap_code::calculator`.
enum calc_error_number : int32_t {
  calc_foreign_formula = 33,  // a compiled formula inserted into another context
  calc_empty_name = 34,
  calc_replace_refused = 35,
  calc_failed = 51,  // the calculator itself: dereference, 'self' by value
};

struct olap_error_entry {
  olap_code code;
  const char* text;
};

// One entry per code, ascending. The text is the code's general text; a raise site may give a more specific one.
const olap_error_entry* olap_error_table_begin();
const olap_error_entry* olap_error_table_end();
// The general text of a code; "<unknown error>" for a number outside the table.
const char* olap_error_text(olap_code code);

constexpr int32_t code_of(olap_code code) {
  return static_cast<int32_t>(code);
}

// Common part of every engine exception: the code and the message.
class olap_exception {
 public:
  explicit olap_exception(int32_t code) : code(code) {}
  explicit olap_exception(olap_code code) : code(code_of(code)) {}
  virtual ~olap_exception() = default;
  virtual const char* what() const noexcept = 0;

  const int32_t code;

 protected:
  olap_exception(const olap_exception&) = default;
};

// An engine exception that is also the standard exception E (one of invalid_argument, domain_error,
// out_of_range, runtime_error, logic_error). Both what() routes answer the same text.
template <class E>
class olap_error : public olap_exception, public E {
 public:
  olap_error(int32_t code, const std::string& message) : olap_exception(code), E(message) {}
  olap_error(olap_code code, const std::string& message) : olap_exception(code), E(message) {}
  const char* what() const noexcept override { return E::what(); }
};

extern template class olap_error<std::invalid_argument>;
extern template class olap_error<std::domain_error>;
extern template class olap_error<std::out_of_range>;
extern template class olap_error<std::runtime_error>;
extern template class olap_error<std::logic_error>;

class algorithm_error : public olap_error<std::runtime_error> {
 public:
  using olap_error<std::runtime_error>::olap_error;
};

// A calculator failure: `olap_code::calculator` plus the calculator's own error number (calc_error_number).
class calc_error : public algorithm_error {
 public:
  static constexpr int32_t kCode = code_of(olap_code::calculator);
  calc_error(int32_t number, const std::string& message) : algorithm_error(kCode, message), number(number) {}
  const int32_t number;
};

class context_error : public calc_error {
 public:
  using calc_error::calc_error;
};

class internal_error : public olap_error<std::logic_error> {
 public:
  using olap_error<std::logic_error>::olap_error;
  explicit internal_error(const std::string& message) : olap_error(olap_code::internal, message) {}
};

class bad_operation : public internal_error {
 public:
  explicit bad_operation(const std::string& message) : internal_error(olap_code::bad_operation, message) {}
};

class storage_error : public olap_error<std::runtime_error> {
 public:
  using olap_error<std::runtime_error>::olap_error;
};

class bad_header : public storage_error {
 public:
  explicit bad_header(const std::string& message) : storage_error(olap_code::bad_header, message) {}
};

// Carries the compression library's own return code (no category bits) and the engine's text for it.
class storage_zlib_error : public storage_error {
 public:
  explicit storage_zlib_error(int zlib_code);
  // From a gzip stream (a gzFile): its error number and text; a file-system error gives the C library's text.
  explicit storage_zlib_error(gzFile_s* gz_file);

  static std::string text_of(int zlib_code);

 private:
  struct status {
    int code;
    std::string text;
  };
  static status status_of(gzFile_s* gz_file);
  explicit storage_zlib_error(const status& s) : storage_error(s.code, s.text) {}
};

// Throws the class of the code's category (see olap_code) with `message`, or with the code's general text.
// Not for `calculator`, whose errors carry a number (throw calc_error).
[[noreturn]] void raise_olap_error(olap_code code, const std::string& message);
[[noreturn]] void raise_olap_error(olap_code code);

// Raisers shared by the cube and the slicing layer.
[[noreturn]] void raise_fact_out_of_range(int32_t n);
[[noreturn]] void raise_dimension_out_of_range(int32_t n);

}  // namespace VXOLAP
