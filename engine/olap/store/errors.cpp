#include "olap/store/errors.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace VXOLAP {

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
    case Z_ERRNO: return std::strerror(errno);
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "unknown";
  }
}

storage_zlib_error::storage_zlib_error(int zlib_code) : storage_error(zlib_code, text_of(zlib_code)) {}

storage_zlib_error::status storage_zlib_error::status_of(gzFile_s* gz_file) {
  int errnum = Z_OK;
  const char* text = gzerror(gz_file, &errnum);
  if (errnum == Z_ERRNO) return {errnum, text_of(Z_ERRNO)};
  return {errnum, text ? text : ""};
}

storage_zlib_error::storage_zlib_error(gzFile_s* gz_file) : storage_zlib_error(status_of(gz_file)) {}

void raise_fact_out_of_range(int32_t n) {
  throw olap_error<std::out_of_range>(0x40004,
                                      "The number of fact '" + std::to_string(n) + "' is out of range for the cube");
}

void raise_dimension_out_of_range(int32_t n) {
  throw olap_error<std::out_of_range>(
      0x40005, "The number of dimension '" + std::to_string(n) + "' is out of range for the cube");
}

}  // namespace VXOLAP
