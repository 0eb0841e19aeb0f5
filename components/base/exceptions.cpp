/*
 * Builds the texts and codes of the component exceptions. Engine and standard exceptions are
 * turned into "<class name>: <message>" by the local helpers, while the other constructors take
 * their text from a format or the message table. Each constructor finishes its text before the
 * base class is built.
 */
#include "components/base/exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace Quorincube {

namespace {

std::string demangled(const std::type_info& t) {
  int status = 0;
  // With a null buffer the function allocates the name by malloc, hence the free below; on failure
  // the raw type name is used.
  char* name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && name) ? name : t.name();
  std::free(name);
  return out;
}

std::string typed_text(const std::string& type, const char* what) {
  return vcl::Sprintf("%s: %s", {type, std::string(what ? what : "")});
}

}  // namespace

std::string exception_type_name(const std::exception& e) {
  // typeid on a reference to a polymorphic class gives the thrown object's own type, not
  // std::exception.
  return demangled(typeid(e));
}

OLAPException::OLAPException(std::string_view format, std::initializer_list<vcl::TVarRec> args)
    : QCubeException(vcl::Sprintf(format, args)) {}

OLAPException::OLAPException(int32_t code, std::string_view format, std::initializer_list<vcl::TVarRec> args)
    : QCubeException(vcl::Sprintf(format, args)), code_(code) {}

OLAPException::OLAPException(int32_t code, msg_id id, std::initializer_list<vcl::TVarRec> args)
    : QCubeException(Quorincube::vformat_message(id.id, args.begin(), args.size())), code_(code) {}

// Only the text changes; the code stays as constructed.
void OLAPException::set_mess(std::string_view format, std::initializer_list<vcl::TVarRec> args) {
  SetMessage(vcl::Sprintf(format, args));
}

// The message takes its arguments as value, parameter, method, which is not the order of this
// constructor's parameters.
EOLAPParamOutOfRange::EOLAPParamOutOfRange(const std::string& param, const std::string& method, int64_t value)
    : OLAPException(msg_parameter_out_of_range, msg_id{msg_parameter_out_of_range},
                    {vcl::Sprintf("%d", {value}), param, method}) {}

EOLAPEngine::EOLAPEngine(const VXOLAP::olap_exception& e)
    : EOLAPEngine(e.code, typed_text(demangled(typeid(e)), e.what())) {}

// engine_text() keeps the text without the context; only the message carries both.
EOLAPEngine_::EOLAPEngine_(const VXOLAP::olap_exception& e, const std::string& context)
    : EOLAPEngine(e.code, typed_text(demangled(typeid(e)), e.what()),
                  typed_text(demangled(typeid(e)), e.what()) + context) {}

// engine_text() is the bare compiler message, while the exception's message adds code, formula,
// line and column.
EOLAPCompileF::EOLAPCompileF(const err_descr_t& d)
    : EOLAPEngine(d.code, d.message,
                  format_message(msg_formula_compile_error, {d.code, d.formula, d.message, d.line, d.column})),
      descr_(d) {}

namespace {
// The formula comes from the caller; the other fields are copied from the error.
EOLAPCompileF::err_descr_t describe(const std::string& formula, const VXOLAP::calccomp_error_t& e) {
  EOLAPCompileF::err_descr_t descr;
  descr.code = e.code;
  descr.line = e.line;
  descr.column = e.column;
  descr.position = e.position;
  descr.message = e.message;
  descr.token = e.token;
  descr.formula = formula;
  return descr;
}
}  // namespace

compile_err_t::compile_err_t(const std::string& formula, const VXOLAP::calccomp_error_t& e)
    : EOLAPCompileF(describe(formula, e)) {}

OLAPSTDException::OLAPSTDException(const std::exception& e)
    : OLAPException(-1, typed_text(exception_type_name(e), e.what())) {}

// The format gets one argument, the joined text: "Load: %s" with a std::runtime_error("x") gives
// "Load: std::runtime_error: x".
OLAPSTDException::OLAPSTDException(const std::exception& e, std::string_view format)
    : OLAPException(-1, vcl::Sprintf(format, {typed_text(exception_type_name(e), e.what())})) {}

}  // namespace Quorincube
