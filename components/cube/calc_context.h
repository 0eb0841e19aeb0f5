#pragma once
// The cube's calculation context: named constants and user functions for formulas. Its text form is
//   [GENERAL] / version=1.0 / [CONSTANTS] name=value ... / [FUNCTIONS] one function text per line
// and travels as lines of text, a text file, or a filer list of strings (forms and cube metadata).
// Constants are written with '.' as the decimal separator; reading accepts '.' and falls back to ','.
#include <string>

#include "components/base/fields.h"

namespace vcl {
class TReader;
class TStream;
class TStrings;
class TWriter;
}  // namespace vcl

namespace Quorincube {

class TCalcConstant : public TOLAPFieldItem {
  VCL_CLASS(TCalcConstant, TOLAPFieldItem)
  explicit TCalcConstant(vcl::TCollection* collection) : TOLAPFieldItem(collection) {}
  double Value() const { return value_; }
  void set_value(double value);
  void Assign(vcl::TPersistent* source) override;
  static void Published(vcl::TPropList& p);

 private:
  double value_ = 0;
};

class TCalcFunction : public TOLAPFieldItem {
  VCL_CLASS(TCalcFunction, TOLAPFieldItem)
  explicit TCalcFunction(vcl::TCollection* collection) : TOLAPFieldItem(collection) {}
  // The whole text of the function definition is its name: two equal texts are refused like equal names.
  const std::string& Text() const { return FieldName(); }
  void set_text(const std::string& text) { set_name(text); }
  static void Published(vcl::TPropList& p);
};

class TCalcConstants : public TOLAPFieldsBase<TCalcConstant, vcl::TPersistent> {
  VCL_CLASS(TCalcConstants, TOLAPFields)
  TCalcConstants(vcl::TPersistent* owner, TFieldsChangeHandler handler)
      : TOLAPFieldsBase<TCalcConstant, vcl::TPersistent>(owner, std::move(handler)) {}
};

class TCalcFunctions : public TOLAPFieldsBase<TCalcFunction, vcl::TPersistent> {
  VCL_CLASS(TCalcFunctions, TOLAPFields)
  TCalcFunctions(vcl::TPersistent* owner, TFieldsChangeHandler handler)
      : TOLAPFieldsBase<TCalcFunction, vcl::TPersistent>(owner, std::move(handler)) {}
};

class TCalcContext : public TWRefPersistent {
  VCL_CLASS(TCalcContext, TWRefPersistent)
  TCalcContext(vcl::TPersistent* owner, TFieldsChangeHandler handler);
  ~TCalcContext() override;

  TCalcConstants* Constants() const { return constants_; }
  TCalcFunctions* Functions() const { return functions_; }
  void set_constants(TCalcConstants* value) { constants_->Assign(value); }
  void set_functions(TCalcFunctions* value) { functions_->Assign(value); }
  bool empty() const { return constants_->Count() == 0 && functions_->Count() == 0; }

  vcl::TPersistent* GetOwner() const override { return owner_; }
  // From another context; other sources are ignored.
  void Assign(vcl::TPersistent* source) override;

  void save(vcl::TStrings* lines) const;
  // Raises OLAPException without [GENERAL] or without version 1.0 (nothing changed then), the class library's
  // conversion error for a bad number, message 11 for a repeated function.
  void load(vcl::TStrings* lines);
  void save(const std::string& file_name) const;
  void load(const std::string& file_name);
  // A filer list of strings, one per line.
  void save(vcl::TWriter* writer) const;
  void load(vcl::TReader* reader);
  void save(vcl::TStream* stream) const;
  void load(vcl::TStream* stream);

  static void Published(vcl::TPropList& p);

 private:
  void col_changed(vcl::TObject* sender, uint32_t bits, bool before);

  vcl::TPersistent* owner_;
  TFieldsChangeHandler handler_;
  TCalcConstants* constants_;
  TCalcFunctions* functions_;
};

}  // namespace Quorincube
