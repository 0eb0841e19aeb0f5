/*
 * Holds a set of named constants and a set of functions, passes their change notices to one
 * handler, and converts both to and from a sectioned text. The file, stream and reader or writer
 * overloads all go through the string-list versions of save and load, so the layout and its checks
 * exist once. A load verifies the general section and version before it clears anything, then
 * fills the constants before the functions.
 */
#include "components/cube/calc_context.h"

#include "vcl/classes/filer.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/streams.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/format_settings.h"
#include "vcl/rtl/strings.h"
#include "components/base/notify.h"

namespace Quorincube {

namespace {

vcl::TFormatSettings with_separator(char decimal) {
  // Works on a copy, so the global settings stay untouched. The thousand separator is switched
  // along with the decimal one so that the two never coincide.
  vcl::TFormatSettings settings = vcl::FormatSettings;
  settings.DecimalSeparator = decimal;
  settings.ThousandSeparator = decimal == '.' ? ',' : '.';
  return settings;
}

double constant_value(const std::string& text) {
  double value;
  // The dot form is tried first, as save writes it; a text it rejects, such as "1,5", is then read
  // with a decimal comma.
  if (vcl::TryStrToFloat(text, value, with_separator('.'))) return value;
  return vcl::StrToFloat(text, with_separator(','));  // raises the conversion error for bad text
}

// The part before the first "=" and the part after it ("" when there is none).
std::pair<std::string, std::string> split_pair(const std::string& line) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return {line, ""};
  return {line.substr(0, equals), line.substr(equals + 1)};
}

bool is_header(const std::string& line) {
  return !line.empty() && line[0] == '[';
}

}  // namespace

// ---- items ---------------------------------------------------------------------------------------------------

void TCalcConstant::Published(vcl::TPropList& p) {
  // FieldName is read-only and not stored. Name reads the same value and has a setter, so the
  // constant's name is streamed under Name.
  p.Add<TCalcConstant>("FieldName", &TCalcConstant::FieldName, nullptr).Stored(false);
  p.Add<TCalcConstant>("Name", &TCalcConstant::FieldName, &TCalcConstant::set_name);
  p.Add<TCalcConstant>("Value", &TCalcConstant::Value, &TCalcConstant::set_value);
}

void TCalcConstant::set_value(double value) {
  // Setting an equal value sends no notice; otherwise the new value is in place before the notice
  // goes out.
  if (value == value_) return;
  value_ = value;
  changed_bits(nb_definition);
}

void TCalcConstant::Assign(vcl::TPersistent* source) {
  TOLAPFieldItem::Assign(source);
  // Only another TCalcConstant supplies a value, and it passes through set_value so that a
  // difference is announced.
  if (auto* other = dynamic_cast<TCalcConstant*>(source)) set_value(other->Value());
}

void TCalcFunction::Published(vcl::TPropList& p) {
  p.Add<TCalcFunction>("FieldName", &TCalcFunction::FieldName, nullptr).Stored(false);
  p.Add<TCalcFunction>("Text", &TCalcFunction::Text, &TCalcFunction::set_text);
}

// ---- TCalcContext --------------------------------------------------------------------------------------------

TCalcContext::TCalcContext(vcl::TPersistent* owner, TFieldsChangeHandler handler)
    : owner_(owner), handler_(std::move(handler)) {
  // Both collections report to col_changed, which hands the notice on to handler_. They are given
  // the context's owner as their owner, yet the context itself frees them.
  TFieldsChangeHandler forward(this, &TCalcContext::col_changed);
  constants_ = new TCalcConstants(owner, forward);
  functions_ = new TCalcFunctions(owner, forward);
}

TCalcContext::~TCalcContext() {
  constants_->Free();
  functions_->Free();
}

void TCalcContext::Published(vcl::TPropList& p) {
  p.Add<TCalcContext>("Constants", &TCalcContext::Constants, &TCalcContext::set_constants);
  p.Add<TCalcContext>("Functions", &TCalcContext::Functions, &TCalcContext::set_functions);
}

void TCalcContext::col_changed(vcl::TObject* sender, uint32_t bits, bool before) {
  // An empty handler is allowed; the notice is then dropped.
  if (handler_) handler_(sender, bits, before);
}

void TCalcContext::Assign(vcl::TPersistent* source) {
  auto* other = dynamic_cast<TCalcContext*>(source);
  // A nil source or one of another class changes nothing.
  if (!other) return;
  constants_->Assign(other->constants_);
  functions_->Assign(other->functions_);
}

void TCalcContext::save(vcl::TStrings* lines) const {
  lines->Clear();
  lines->Add("[GENERAL]");
  lines->Add("version=1.0");
  // Values are written with a dot whatever the global settings, so a constant rate of 2.5 becomes
  // "rate=2.5" everywhere.
  const vcl::TFormatSettings dot = with_separator('.');
  // An empty collection gets no section at all; load treats a missing section as an empty
  // collection.
  if (constants_->Count() > 0) {
    lines->Add("[CONSTANTS]");
    for (int i = 0; i < constants_->Count(); ++i) {
      const TCalcConstant* constant = constants_->Items(i);
      lines->Add(constant->FieldName() + "=" + vcl::FloatToStr(constant->Value(), dot));
    }
  }
  if (functions_->Count() > 0) {
    lines->Add("[FUNCTIONS]");
    for (int i = 0; i < functions_->Count(); ++i) lines->Add(functions_->Items(i)->Text());
  }
}

void TCalcContext::load(vcl::TStrings* lines) {
  // Nil or empty input returns before the clearing, so the present contents stay.
  if (!lines || lines->Count() == 0) return;
  vcl::TStringList work;
  for (int i = 0; i < lines->Count(); ++i) {
    const std::string raw = lines->Get(i);
    std::string line = vcl::Trim(raw);
    // Section names are matched in upper case, so "[constants]" is accepted, while constant names
    // and function texts keep their case.
    if (is_header(raw)) line = vcl::UpperCase(line);
    work.Add(line);
  }
  const int general = work.IndexOf("[GENERAL]");
  if (general < 0) throw OLAPException("Error loading context data: section '%s' not found.", {"[GENERAL]"});
  // The version belongs to [GENERAL] alone, so that a constant named "version" is only a constant.
  bool have_version = false;
  std::string version;
  for (int i = general + 1; i < work.Count() && !is_header(work[i]); ++i) {
    auto [key, value] = split_pair(work[i]);
    if (key == "version") {
      have_version = true;
      version = value;
    }
  }
  if (!have_version) throw OLAPException("Error loading context data: unknown version.");
  // The checks up to here raise while both collections are still untouched.
  if (version != "1.0") throw OLAPException("Error loading context data: incorrect version %s.", {version});

  auto section = [&](const char* header) {
    for (int i = 0; i < work.Count(); ++i)
      if (work[i] == header) return i;
    return -1;
  };
  // This object lives to the end of the method, so its batch on the functions spans the clearing,
  // the constants and the functions.
  TOLAPFields::Updating batch(functions_, 0);
  constants_->Clear();
  functions_->Clear();
  if (int constants_at = section("[CONSTANTS]"); constants_at >= 0) {
    for (int i = constants_at + 1; i < work.Count() && !is_header(work[i]); ++i) {
      auto [key, text] = split_pair(work[i]);
      // Converted before the constant is added, so bad text raises without leaving a constant of
      // that name behind.
      const double value = constant_value(text);
      // Add and set_value share one batch for each constant.
      TOLAPFields::Updating each(constants_, 0);
      TCalcConstant* constant = constants_->Add(key);
      if (value != 0) constant->set_value(value);
    }
  }
  if (int functions_at = section("[FUNCTIONS]"); functions_at >= 0) {
    // The whole line goes in as the function's text, including any "="; a line that starts with
    // "[" ends the section.
    for (int i = functions_at + 1; i < work.Count() && !is_header(work[i]); ++i) functions_->Add(work[i]);
  }
}

void TCalcContext::save(const std::string& file_name) const {
  vcl::TStringList lines;
  save(&lines);
  lines.SaveToFile(file_name);
}

void TCalcContext::load(const std::string& file_name) {
  vcl::TStringList lines;
  lines.LoadFromFile(file_name);
  load(&lines);
}

void TCalcContext::save(vcl::TWriter* writer) const {
  // Built whole before the first byte, so a failure never leaves a list open in the stream.
  vcl::TStringList lines;
  save(&lines);
  writer->WriteListBegin();
  for (int i = 0; i < lines.Count(); ++i) writer->WriteString(lines[i]);
  writer->WriteListEnd();
}

void TCalcContext::load(vcl::TReader* reader) {
  vcl::TStringList lines;
  reader->ReadListBegin();
  while (!reader->EndOfList()) lines.Add(reader->ReadString());
  reader->ReadListEnd();
  // Parsing starts only after the list end has been read, so a rejected text still leaves the
  // reader behind the list.
  load(&lines);
}

void TCalcContext::save(vcl::TStream* stream) const {
  vcl::TWriter writer(stream, 1000);
  save(&writer);
}

void TCalcContext::load(vcl::TStream* stream) {
  vcl::TReader reader(stream, 1000);
  load(&reader);
}

}  // namespace Quorincube
