#pragma once
// The class library's exception family. Deliberately NOT derived from std::exception: component boundaries turn
// standard-library exceptions into their own classes and let these pass unchanged, so the two families must stay
// apart for a handler to tell them by type.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace vcl {

struct TVarRec;

class Exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  // Message built by Format; an argument of the wrong type raises EConvertError instead.
  Exception(const std::string& format, std::initializer_list<TVarRec> args);
  virtual ~Exception() = default;

  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

  // Copies and rethrows with the dynamic type intact; handlers that may replace an exception, and queues that carry
  // one back to another thread, rely on both.
  virtual std::unique_ptr<Exception> clone() const { return std::make_unique<Exception>(*this); }
  [[noreturn]] virtual void rethrow() const { throw *this; }

 private:
  std::string message_;
};

// Class name of the dynamic type, without namespace ("EReadError"), for texts of the form "%s: %s".
std::string ExceptionClassName(const Exception& e);

}  // namespace vcl

// Declares an exception class with the copying and rethrowing that keep its dynamic type.
// NOLINTBEGIN(bugprone-macro-parentheses): Name and Base name classes, which take no parentheses
#define VCL_EXCEPTION_CLASS(Name, Base)                                                                \
  class Name : public Base {                                                                           \
   public:                                                                                             \
    using Base::Base;                                                                                  \
    std::unique_ptr<::vcl::Exception> clone() const override { return std::make_unique<Name>(*this); } \
    [[noreturn]] void rethrow() const override { throw *this; }                                        \
  }
// NOLINTEND(bugprone-macro-parentheses)

namespace vcl {

VCL_EXCEPTION_CLASS(EAbort, Exception);
VCL_EXCEPTION_CLASS(EConvertError, Exception);
VCL_EXCEPTION_CLASS(EOutOfMemory, Exception);
VCL_EXCEPTION_CLASS(EInOutError, Exception);
VCL_EXCEPTION_CLASS(EIntError, Exception);
VCL_EXCEPTION_CLASS(EDivByZero, EIntError);
VCL_EXCEPTION_CLASS(ERangeError, EIntError);
VCL_EXCEPTION_CLASS(EIntOverflow, EIntError);
VCL_EXCEPTION_CLASS(EMathError, Exception);
VCL_EXCEPTION_CLASS(EInvalidOp, EMathError);
VCL_EXCEPTION_CLASS(EZeroDivide, EMathError);
VCL_EXCEPTION_CLASS(EOverflow, EMathError);
VCL_EXCEPTION_CLASS(EUnderflow, EMathError);
VCL_EXCEPTION_CLASS(EInvalidPointer, Exception);
VCL_EXCEPTION_CLASS(EInvalidCast, Exception);
VCL_EXCEPTION_CLASS(EVariantError, Exception);
VCL_EXCEPTION_CLASS(EAssertionFailed, Exception);
VCL_EXCEPTION_CLASS(ENotImplemented, Exception);

// Streams, filer, lists and components.
VCL_EXCEPTION_CLASS(EStreamError, Exception);
VCL_EXCEPTION_CLASS(EFCreateError, EStreamError);
VCL_EXCEPTION_CLASS(EFOpenError, EStreamError);
VCL_EXCEPTION_CLASS(EFilerError, EStreamError);
VCL_EXCEPTION_CLASS(EReadError, EFilerError);
VCL_EXCEPTION_CLASS(EWriteError, EFilerError);
VCL_EXCEPTION_CLASS(EClassNotFound, EFilerError);
VCL_EXCEPTION_CLASS(EMethodNotFound, EFilerError);
VCL_EXCEPTION_CLASS(EInvalidImage, EFilerError);
VCL_EXCEPTION_CLASS(EParserError, Exception);
VCL_EXCEPTION_CLASS(EListError, Exception);
VCL_EXCEPTION_CLASS(EStringListError, Exception);
VCL_EXCEPTION_CLASS(EComponentError, Exception);
VCL_EXCEPTION_CLASS(EInvalidOperation, Exception);
VCL_EXCEPTION_CLASS(EPropertyError, Exception);
VCL_EXCEPTION_CLASS(EOutOfResources, Exception);

// The operating system's error, with its code (errno on this platform).
class EOSError : public Exception {
 public:
  using Exception::Exception;
  EOSError(std::string message, int32_t code) : Exception(std::move(message)), ErrorCode(code) {}
  std::unique_ptr<Exception> clone() const override { return std::make_unique<EOSError>(*this); }
  [[noreturn]] void rethrow() const override { throw *this; }
  int32_t ErrorCode = 0;
};

// Raises EOSError for errno (or the given code) with the system's text: "System Error.  Code: %d.\n%s".
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int code);
// Raises EAbort with "Operation aborted", the silent exception.
[[noreturn]] void Abort();

}  // namespace vcl
