// The engine's exception family. Every failure inside VXOLAP is thrown as an `olap_exception` (a 32-bit code:
// category << 16 | number, plus a finished message) that also derives from one standard exception class, so a
// handler for either family catches it. Handlers that want the code catch `const olap_exception&` first.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct gzFile_s;  // zlib's gzip stream (gzFile)

namespace VXOLAP {

// Common part of every engine exception: the code and the message.
class olap_exception {
 public:
  explicit olap_exception(int32_t code) : code(code) {}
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

// A calculator failure: code 0x400004 plus the calculator's own error number (33-35 name context, 51 calculator).
class calc_error : public algorithm_error {
 public:
  static constexpr int32_t kCode = 0x400004;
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
  explicit internal_error(const std::string& message) : olap_error(0x100001, message) {}
};

class bad_operation : public internal_error {
 public:
  explicit bad_operation(const std::string& message) : internal_error(0x100002, message) {}
};

class storage_error : public olap_error<std::runtime_error> {
 public:
  using olap_error<std::runtime_error>::olap_error;
};

class bad_header : public storage_error {
 public:
  explicit bad_header(const std::string& message) : storage_error(0x80003, message) {}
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

// Raisers shared by the cube and the slicing layer.
[[noreturn]] void raise_fact_out_of_range(int32_t n);
[[noreturn]] void raise_dimension_out_of_range(int32_t n);

}  // namespace VXOLAP
