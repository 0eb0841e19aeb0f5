/*
 * Builds exception messages, names exception classes and raises system errors.
 */
#include "vcl/rtl/exceptions.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "vcl/rtl/format.h"

namespace vcl {

Exception::Exception(const std::string& format, std::initializer_list<TVarRec> args) : message_(Format(format, args)) {}

// Gives the dynamic type without its namespaces: vcl::rich::ERtfError becomes "ERtfError". If
// demangling fails, the raw type name is used.
std::string ExceptionClassName(const Exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : raw;
  // The demangler allocates with malloc, so the buffer is freed here, after its text was copied
  // into name.
  std::free(demangled);
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void RaiseLastOSError(int code) {
  throw EOSError(Format("System Error.  Code: %d.\n%s", {code, std::strerror(code)}), code);
}

void RaiseLastOSError() {
  RaiseLastOSError(errno);
}

void Abort() {
  throw EAbort("Operation aborted");
}

}  // namespace vcl
