#pragma once
// The components' exception family. Every class derives from vcl::Exception, so that an application catches one
// family; OLAPException adds a 32-bit code. At the component boundary engine exceptions (standard-library
// exceptions, olap_exception among them) are raised again as members of this family, while class-library
// exceptions pass unchanged: see call_engine and the rethrow helpers below.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "components/base/messages.h"
#include "olap/formula/calc_lexer.h"
#include "olap/store/errors.h"
#include "vcl/rtl/exceptions.h"

namespace Quorincube {

#define Q_EXCEPTION_COPY(Name)                               \
  std::unique_ptr<::vcl::Exception> clone() const override { \
    return std::make_unique<Name>(*this);                    \
  }                                                          \
  [[noreturn]] void rethrow() const override {               \
    throw *this;                                             \
  }

// The common root of the components' exceptions; its text stays empty until set.
class QCubeException : public vcl::Exception {
 public:
  QCubeException() : vcl::Exception("") {}
  explicit QCubeException(std::string text) : vcl::Exception(std::move(text)) {}
  Q_EXCEPTION_COPY(QCubeException)
};

// A message id, to tell the message-table constructors from the format ones.
struct msg_id {
  uint32_t id;
};

class OLAPException : public QCubeException {
 public:
  explicit OLAPException(std::string text) : QCubeException(std::move(text)) {}
  // The format (printf conversions, checked) applied to the arguments; code -1.
  OLAPException(std::string_view format, std::initializer_list<vcl::TVarRec> args);
  OLAPException(int32_t code, std::string_view format, std::initializer_list<vcl::TVarRec> args);
  // A nil format counts as empty.
  OLAPException(const char* format, std::initializer_list<vcl::TVarRec> args)
      : OLAPException(std::string_view(format ? format : ""), args) {}
  OLAPException(int32_t code, const char* format, std::initializer_list<vcl::TVarRec> args)
      : OLAPException(code, std::string_view(format ? format : ""), args) {}
  explicit OLAPException(int32_t code) : code_(code) {}
  // The text of a message id applied to the arguments.
  OLAPException(int32_t code, msg_id id, std::initializer_list<vcl::TVarRec> args = {});

  int32_t code() const { return code_; }
  // Replaces the message by the formatted text.
  void set_mess(std::string_view format, std::initializer_list<vcl::TVarRec> args);

  static std::string format_message(uint32_t id, std::initializer_list<vcl::TVarRec> args = {}) {
    return Quorincube::format_message(id, args);
  }
  static std::string vformat_message(uint32_t id, const vcl::TVarRec* args, size_t count) {
    return Quorincube::vformat_message(id, args, count);
  }
  Q_EXCEPTION_COPY(OLAPException)

 protected:
  OLAPException(int32_t code, std::string text) : QCubeException(std::move(text)), code_(code) {}

 private:
  int32_t code_ = -1;
};

// A component error from the message table: code = id | 0x10000000.
class EOLAPResError : public OLAPException {
 public:
  explicit EOLAPResError(uint32_t id, std::initializer_list<vcl::TVarRec> args = {})
      : OLAPException(static_cast<int32_t>(id | 0x10000000u), msg_id{id}, args) {}
  Q_EXCEPTION_COPY(EOLAPResError)
};

class EOLAPInvalidParam : public OLAPException {
 public:
  // Message 15 with (value, parameter, method).
  EOLAPInvalidParam(const std::string& param, const std::string& method, const std::string& value)
      : OLAPException(msg_invalid_parameter, msg_id{msg_invalid_parameter}, {value, param, method}) {}
  static int32_t res_id() { return msg_invalid_parameter; }
  Q_EXCEPTION_COPY(EOLAPInvalidParam)
};

class EOLAPParamOutOfRange : public OLAPException {
 public:
  // Message 16 with the value as a decimal number, the parameter name and the method name.
  EOLAPParamOutOfRange(const std::string& param, const std::string& method, int64_t value);
  static int32_t res_id() { return msg_parameter_out_of_range; }
  Q_EXCEPTION_COPY(EOLAPParamOutOfRange)
};

// An engine error with its code; the message is the engine text as given.
class EOLAPEngine : public OLAPException {
 public:
  EOLAPEngine(int32_t code, std::string text) : OLAPException(code, text), engine_text_(std::move(text)) {}
  // Code of the engine exception, text "<class name>: <message>".
  explicit EOLAPEngine(const VXOLAP::olap_exception& e);
  const std::string& engine_text() const { return engine_text_; }
  Q_EXCEPTION_COPY(EOLAPEngine)

 protected:
  EOLAPEngine(int32_t code, std::string engine_text, std::string message)
      : OLAPException(code, std::move(message)), engine_text_(std::move(engine_text)) {}

 private:
  std::string engine_text_;
};

// An engine error followed by a context text (the cube-file load names what it was loading).
class EOLAPEngine_ : public EOLAPEngine {
 public:
  EOLAPEngine_(const VXOLAP::olap_exception& e, const std::string& context);
  Q_EXCEPTION_COPY(EOLAPEngine_)
};

// A formula that does not compile: message 41 with the code in hexadecimal.
class EOLAPCompileF : public EOLAPEngine {
 public:
  struct err_descr_t {
    int32_t code = 0;
    int32_t line = 0;
    int32_t column = 0;
    int32_t position = 0;
    std::string message;
    std::string token;
    std::string formula;
  };
  explicit EOLAPCompileF(const err_descr_t& d);
  const err_descr_t& descr() const { return descr_; }
  Q_EXCEPTION_COPY(EOLAPCompileF)

 private:
  err_descr_t descr_;
};

class compile_err_t : public EOLAPCompileF {
 public:
  compile_err_t(const std::string& formula, const VXOLAP::calccomp_error_t& e);
  Q_EXCEPTION_COPY(compile_err_t)
};

// A standard-library exception raised again: code -1, text "<class name>: <message>", or a format applied to it.
class OLAPSTDException : public OLAPException {
 public:
  explicit OLAPSTDException(const std::exception& e);
  OLAPSTDException(const std::exception& e, std::string_view format);
  Q_EXCEPTION_COPY(OLAPSTDException)
};

class OLAPLoadException : public OLAPException {
 public:
  explicit OLAPLoadException(std::string text) : OLAPException(std::move(text)) {}
  Q_EXCEPTION_COPY(OLAPLoadException)
};

class EOLAPWinInet : public OLAPException {
 public:
  EOLAPWinInet(int32_t code, std::string text) : OLAPException(code, std::move(text)) {}
  Q_EXCEPTION_COPY(EOLAPWinInet)
};

class EDeletedObject : public vcl::Exception {
 public:
  EDeletedObject() : vcl::Exception("weakly-referenced object no longer exists") {}
  Q_EXCEPTION_COPY(EDeletedObject)
};

// The run-time type name of an exception object, as the "%s: %s" texts show it.
std::string exception_type_name(const std::exception& e);

// Runs an operation that calls into the engine: standard-library exceptions come out as OLAPSTDException,
// class-library exceptions (this family included) pass unchanged. A caller that must restore its state first
// catches, restores and rethrows itself.
template <class F>
decltype(auto) call_engine(F&& f) {
  try {
    return f();
  } catch (const vcl::Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw OLAPSTDException(e);
  }
}

// As call_engine, but the engine's own exceptions come out as EOLAPEngine with their code.
template <class F>
decltype(auto) call_engine_coded(F&& f) {
  try {
    return f();
  } catch (const vcl::Exception&) {
    throw;
  } catch (const VXOLAP::olap_exception& e) {
    throw EOLAPEngine(e);
  } catch (const std::exception& e) {
    throw OLAPSTDException(e);
  }
}

// A call given no object where it needs one fails with the class library's own text (callers may match it).
inline void RequireObject(const void* object) {
  if (!object) throw vcl::Exception("Object required, but NULL got.");
}

}  // namespace Quorincube
