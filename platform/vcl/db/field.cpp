#include "vcl/db/field.h"

#include "vcl/db/dataset.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

const char* const field_type_names[FieldTypeCount] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency", "ftBCD",
    "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic",
    "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString",
    "ftLargeint"};

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool parse_int(const std::string& text, int64_t& out) {
  std::string t = trimmed(text);
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size() && first != end;
}

bool parse_float(const std::string& text, double& out) {
  std::string t = trimmed(text);
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size() && first != end && std::isfinite(out);
}

// Shortest text that reads back as the same double.
std::string float_text(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Days since 1899-12-30 to a civil date, and back (proleptic Gregorian).
void civil_from_days(int64_t days, int& y, int& m, int& d) {
  int64_t z = days - 25569 + 719468;  // 1970-01-01 is day 25569; the algorithm counts from 0000-03-01
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

constexpr double ms_per_day = 86400000.0;

}  // namespace

const char* FieldTypeName(int type) { return type >= 0 && type < FieldTypeCount ? field_type_names[type] : ""; }

void TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  if (name.empty()) throw EDatabaseError("Field name missing");
  if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate field name '" + name + "'");
  if ((type == ftString || type == ftFixedChar) && size <= 0)
    throw EDatabaseError("Invalid field size for field '" + name + "'");
  defs_.push_back(TFieldDef{name, type, size, required});
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (strcasecmp(defs_[i].Name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

TField::TField(TFieldType type, int size) : data_type_(type), size_(size) {}

bool TField::GetData(void* buffer) const { return dataset_ && dataset_->ReadField(this, buffer); }

bool TField::IsNull() const { return !dataset_ || !dataset_->ReadField(this, nullptr); }

void TField::SetData(const void* buffer) {
  if (!dataset_) throw EDatabaseError("Field '" + field_name_ + "' has no dataset");
  dataset_->WriteField(this, buffer);
}

void TField::Clear() { SetData(nullptr); }

void TField::SetText(const std::string& text) {
  if (!dataset_) throw EDatabaseError("Field '" + field_name_ + "' has no dataset");
  uint32_t handle = dataset_->StoreText(text);
  dataset_->WriteField(this, &handle);
}

std::string TField::GetText() const {
  uint32_t handle;
  if (!GetData(&handle)) return {};
  return dataset_->LoadText(handle);
}

void TField::ConvertError(const char* to) const {
  throw EDatabaseError("Field '" + field_name_ + "' cannot be accessed as type " + to);
}

double TField::AsFloat() const { ConvertError("Float"); }
int64_t TField::AsInteger() const { ConvertError("Integer"); }
TDateTime TField::AsDateTime() const { ConvertError("DateTime"); }
bool TField::AsBoolean() const { ConvertError("Boolean"); }
void TField::SetAsFloat(double) { ConvertError("Float"); }
void TField::SetAsInteger(int64_t) { ConvertError("Integer"); }
void TField::SetAsDateTime(TDateTime) { ConvertError("DateTime"); }
void TField::SetAsBoolean(bool) { ConvertError("Boolean"); }

// --- strings

std::string TStringField::AsString() const {
  std::vector<char> buf(static_cast<size_t>(DataSize()));
  if (!GetData(buf.data())) return {};
  return std::string(buf.data(), strnlen(buf.data(), static_cast<size_t>(Size())));
}

double TStringField::AsFloat() const {
  std::string s = AsString();
  double v = 0;
  if (!s.empty() && !parse_float(s, v)) throw EDatabaseError("'" + s + "' is not a valid floating point value");
  return v;
}

int64_t TStringField::AsInteger() const {
  std::string s = AsString();
  int64_t v = 0;
  if (!s.empty() && !parse_int(s, v)) throw EDatabaseError("'" + s + "' is not a valid integer value");
  return v;
}

bool TStringField::AsBoolean() const {
  std::string s = AsString();
  if (strcasecmp(s.c_str(), "true") == 0 || s == "1") return true;
  if (strcasecmp(s.c_str(), "false") == 0 || s == "0" || s.empty()) return false;
  throw EDatabaseError("'" + s + "' is not a valid boolean value");
}

void TStringField::SetAsString(const std::string& value) {
  std::vector<char> buf(static_cast<size_t>(DataSize()), '\0');
  std::memcpy(buf.data(), value.data(), std::min(value.size(), static_cast<size_t>(Size())));
  SetData(buf.data());
}

void TStringField::SetAsFloat(double value) { SetAsString(float_text(value)); }
void TStringField::SetAsInteger(int64_t value) { SetAsString(std::to_string(value)); }
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "True" : "False"); }

// --- integers

int64_t TIntegerFieldBase::AsInteger() const {
  uint8_t raw[8] = {0};
  if (!GetData(raw)) return 0;
  switch (DataType()) {
    case ftSmallint: { int16_t v; std::memcpy(&v, raw, 2); return v; }
    case ftWord: { uint16_t v; std::memcpy(&v, raw, 2); return v; }
    case ftLargeint: { int64_t v; std::memcpy(&v, raw, 8); return v; }
    default: { int32_t v; std::memcpy(&v, raw, 4); return v; }
  }
}

std::string TIntegerFieldBase::AsString() const { return IsNull() ? std::string() : std::to_string(AsInteger()); }

void TIntegerFieldBase::SetAsInteger(int64_t value) {
  if (value < MinValue() || value > MaxValue())
    throw EDatabaseError(std::to_string(value) + " is not a valid value for field '" + FieldName() +
                         "'. The allowed range is " + std::to_string(MinValue()) + " to " + std::to_string(MaxValue()));
  uint8_t raw[8];
  int16_t s16 = static_cast<int16_t>(value);
  uint16_t u16 = static_cast<uint16_t>(value);
  int32_t s32 = static_cast<int32_t>(value);
  switch (DataType()) {
    case ftSmallint: std::memcpy(raw, &s16, 2); break;
    case ftWord: std::memcpy(raw, &u16, 2); break;
    case ftLargeint: std::memcpy(raw, &value, 8); break;
    default: std::memcpy(raw, &s32, 4); break;
  }
  SetData(raw);
}

void TIntegerFieldBase::SetAsString(const std::string& value) {
  if (trimmed(value).empty()) return Clear();
  int64_t v;
  if (!parse_int(value, v)) throw EDatabaseError("'" + value + "' is not a valid integer value");
  SetAsInteger(v);
}

void TIntegerFieldBase::SetAsFloat(double value) {
  if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18)
    throw EDatabaseError(float_text(value) + " is not a valid value for field '" + FieldName() + "'");
  SetAsInteger(static_cast<int64_t>(std::llround(value)));
}

// --- booleans

bool TBooleanField::AsBoolean() const {
  uint16_t v = 0;
  return GetData(&v) && v != 0;
}

std::string TBooleanField::AsString() const {
  if (IsNull()) return {};
  return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsBoolean(bool value) {
  uint16_t v = value ? 1 : 0;
  SetData(&v);
}

void TBooleanField::SetAsString(const std::string& value) {
  std::string t = trimmed(value);
  if (t.empty()) return Clear();
  if (strcasecmp(t.c_str(), "true") == 0 || t == "1") return SetAsBoolean(true);
  if (strcasecmp(t.c_str(), "false") == 0 || t == "0") return SetAsBoolean(false);
  throw EDatabaseError("'" + value + "' is not a valid boolean value for field '" + FieldName() + "'");
}

// --- floats

double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0.0;
}

int64_t TFloatField::AsInteger() const { return static_cast<int64_t>(std::llround(AsFloat())); }

std::string TFloatField::AsString() const { return IsNull() ? std::string() : float_text(AsFloat()); }

void TFloatField::SetAsFloat(double value) { SetData(&value); }

void TFloatField::SetAsString(const std::string& value) {
  if (trimmed(value).empty()) return Clear();
  double v;
  if (!parse_float(value, v)) throw EDatabaseError("'" + value + "' is not a valid floating point value");
  SetAsFloat(v);
}

// --- dates and times

TDateTime TDateTimeField::AsDateTime() const {
  double v = 0;
  return GetData(&v) ? v : 0.0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  if (DataType() == ftDate) value = std::trunc(value);
  if (DataType() == ftTime) value = std::fabs(value - std::trunc(value));
  SetData(&value);
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return {};
  // A negative value counts whole days back from 1899-12-30; its fraction is still the time of day.
  double v = AsDateTime();
  int64_t days = static_cast<int64_t>(std::trunc(v));
  int64_t in_day = std::min<int64_t>(std::llround(std::fabs(v - std::trunc(v)) * ms_per_day), 86399999);
  int y, m, d;
  civil_from_days(days, y, m, d);
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(in_day / 3600000),
                static_cast<int>(in_day / 60000 % 60), static_cast<int>(in_day / 1000 % 60));
  if (DataType() == ftDate) return date;
  if (DataType() == ftTime) return time;
  return std::string(date) + " " + time;
}

void TDateTimeField::SetAsString(const std::string& value) {
  std::string t = trimmed(value);
  if (t.empty()) return Clear();
  int y = 1899, m = 12, d = 30, hh = 0, mi = 0, ss = 0, n = 0;
  bool ok;
  if (DataType() == ftTime)
    ok = std::sscanf(t.c_str(), "%d:%d:%d%n", &hh, &mi, &ss, &n) == 3;
  else
    ok = std::sscanf(t.c_str(), "%d-%d-%d%n", &y, &m, &d, &n) == 3 &&
         (static_cast<size_t>(n) == t.size() ||
          std::sscanf(t.c_str() + n, " %d:%d:%d%n", &hh, &mi, &ss, &n) == 3);
  ok = ok && m >= 1 && m <= 12 && d >= 1 && d <= 31 && hh >= 0 && hh < 24 && mi >= 0 && mi < 60 && ss >= 0 && ss < 60;
  int cy, cm, cd;
  if (ok) civil_from_days(days_from_civil(y, m, d), cy, cm, cd);
  if (!ok || cd != d) throw EDatabaseError("'" + value + "' is not a valid date and time");
  double days = DataType() == ftTime ? 0.0 : static_cast<double>(days_from_civil(y, m, d));
  double frac = (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
  SetAsDateTime(days < 0 ? days - frac : days + frac);
}

std::unique_ptr<TField> CreateFieldForDef(const TFieldDef& def) {
  switch (def.DataType) {
    case ftString:
    case ftFixedChar: return std::make_unique<TStringField>(def.Size, def.DataType);
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftAutoInc: return std::make_unique<TAutoIncField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftFloat: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBCD: return std::make_unique<TBCDField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftMemo:
    case ftFmtMemo: return std::make_unique<TMemoField>(def.DataType);
    case ftWideString: return std::make_unique<TWideStringField>(def.Size);
    default: return nullptr;
  }
}
