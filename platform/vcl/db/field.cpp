/*
 * Converts between the raw values a dataset keeps for its columns and the types callers ask for.
 * TFieldDefs lists the columns, and CreateFieldForDef makes the matching TField for one of them. A
 * field reaches its value through the attached dataset: reads go through GetData or DataPointer
 * and writes through SetData or SetText, with the subclasses converting on top of these. Without a
 * dataset a field reads as null, and writing raises an error. Dates and times are doubles that
 * count days from 1899-12-30, which the two civil-date helpers translate to and from year, month
 * and day.
 */
#include "vcl/db/field.h"

#include "nucla/utf8.h"

#include "vcl/db/dataset.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/strings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vcl {
namespace {

// Indexed by the numeric value of TFieldType, so the order must follow that enumeration. A missing
// entry would be a null pointer, and TypeInfoFieldType builds a string from every one.
const char* const field_type_names[FieldTypeCount] = {
    "ftUnknown",     "ftString", "ftSmallint",  "ftInteger",    "ftWord",     "ftBoolean",    "ftFloat",
    "ftCurrency",    "ftBCD",    "ftDate",      "ftTime",       "ftDateTime", "ftBytes",      "ftVarBytes",
    "ftAutoInc",     "ftBlob",   "ftMemo",      "ftGraphic",    "ftFmtMemo",  "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint"};

bool blank(const std::string& s) {
  return Trim(s).empty();
}

// Days since 1899-12-30 to a civil date, and back (proleptic Gregorian).
void civil_from_days(int64_t days, int& y, int& m, int& d) {
  int64_t z = days - 25569 + 719468;  // 1970-01-01 is day 25569; the algorithm counts from 0000-03-01
  // An era is 400 years, or 146097 days. Integer division rounds toward zero, so negative values
  // are shifted by 146096 first to round down.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March, so the leap day falls at the end of the year. January and
  // February come out as 10 and 11 and belong to the next civil year, which is why y gains one for
  // them. Day 0 gives doy 304, mp 9 and day 30, thus 1899-12-30.
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t days_from_civil(int y, int m, int d) {
  // January and February count as the end of the previous year, matching the March-based months
  // below.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // The day is simply added and not checked against the month, so February 30 of 2023 yields the
  // same number as March 2. TDateTimeField::SetAsString uses this to detect impossible dates.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

constexpr double ms_per_day = 86400000.0;

}  // namespace

const char* FieldTypeName(int type) {
  // An unknown number gives an empty string rather than null, so the result can be printed
  // directly.
  return type >= 0 && type < FieldTypeCount ? field_type_names[type] : "";
}

const TTypeInfo* TypeInfoFieldType() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // pointer.
  static const TTypeInfo info = TTypeInfo::Enumeration(
      "TFieldType", std::vector<std::string>(std::begin(field_type_names), std::end(field_type_names)));
  return &info;
}

void TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  if (name.empty()) throw EDatabaseError("Field name missing");
  if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate field name '" + name + "'");
  // Strings need a size because it fixes how many bytes are stored. Other types are accepted with
  // any size here.
  if ((type == ftString || type == ftFixedChar) && size <= 0)
    throw EDatabaseError("Invalid field size for field '" + name + "'");
  defs_.push_back(TFieldDef{name, type, size, required});
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (SameText(defs_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
  int i = IndexOf(name);
  // Points at the entry inside defs_, so do not keep it while definitions are being added. Null
  // means there is no such name.
  return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

TField::TField(TFieldType type, int size) : TComponent(nullptr), data_type_(type), size_(size) {}

bool TField::GetData(void* buffer) const {
  return dataset_ && dataset_->ReadField(this, buffer);
}

bool TField::IsNull() const {
  // A null buffer asks the dataset only whether there is a value, without copying it.
  return !dataset_ || !dataset_->ReadField(this, nullptr);
}

const uint8_t* TField::DataPointer() const {
  return dataset_ ? dataset_->FieldPointer(this) : nullptr;
}

void TField::SetData(const void* buffer) {
  if (!dataset_) throw EDatabaseError("Field '" + field_name_ + "' has no dataset");
  dataset_->WriteField(this, buffer);
}

void TField::Clear() {
  // A null buffer stands for "no value" when writing, the counterpart of the test in IsNull.
  SetData(nullptr);
}

void TField::SetText(const std::string& text) {
  if (!dataset_) throw EDatabaseError("Field '" + field_name_ + "' has no dataset");
  // Text set this way is not placed in the record. The dataset stores it and returns a 32-bit
  // handle, and that handle becomes the field's data; GetText follows it back.
  uint32_t handle = dataset_->StoreText(text);
  dataset_->WriteField(this, &handle);
}

std::string TField::GetText() const {
  uint32_t handle;
  // handle is uninitialized until GetData succeeds, so a null field must return here. Success also
  // implies that dataset_ is set.
  if (!GetData(&handle)) return {};
  return dataset_->LoadText(handle);
}

void TField::ConvertError(const char* to) const {
  throw EDatabaseError("Cannot access field '" + field_name_ + "' as type " + to);
}

// These base versions refuse the conversion by raising through ConvertError, so they have no
// return value. Field types that support one supply their own.
double TField::AsFloat() const {
  ConvertError("Float");
}
int64_t TField::AsInteger() const {
  ConvertError("Integer");
}
TDateTime TField::AsDateTime() const {
  ConvertError("DateTime");
}
bool TField::AsBoolean() const {
  ConvertError("Boolean");
}
void TField::SetAsFloat(double) {
  ConvertError("Float");
}
void TField::SetAsInteger(int64_t) {
  ConvertError("Integer");
}
void TField::SetAsDateTime(TDateTime) {
  ConvertError("DateTime");
}
void TField::SetAsBoolean(bool) {
  ConvertError("Boolean");
}

// --- strings

std::string TStringField::AsString() const {
  const char* data = reinterpret_cast<const char*>(DataPointer());
  // The length is bounded by Size(), so a value that fills its whole width needs no terminating
  // NUL.
  return data ? std::string(data, strnlen(data, static_cast<size_t>(Size()))) : std::string();
}

double TStringField::AsFloat() const {
  std::string s = AsString();
  // A null or empty string counts as zero; other text must parse as a number. AsInteger follows
  // the same rule.
  return s.empty() ? 0.0 : StrToFloat(s);
}

int64_t TStringField::AsInteger() const {
  std::string s = AsString();
  return s.empty() ? 0 : StrToInt64(s);
}

bool TStringField::AsBoolean() const {
  std::string s = AsString();
  if (SameText(s, "true") || s == "1") return true;
  // Null and empty text read as false, while unknown words raise instead of being guessed at.
  if (SameText(s, "false") || s == "0" || s.empty()) return false;
  throw EConvertError("'" + s + "' is not a valid boolean value");
}

void TStringField::SetAsString(const std::string& value) {
  // The buffer starts zeroed, so a short text is followed by NULs, where AsString stops. An empty
  // value is stored as such a buffer and does not go through Clear.
  std::vector<char> buf(static_cast<size_t>(DataSize()), '\0');
  std::memcpy(buf.data(), value.data(), nucla::utf8_cut(value.data(), value.size(), static_cast<size_t>(Size())));
  SetData(buf.data());
}

void TStringField::SetAsFloat(double value) {
  SetAsString(FloatToStr(value));
}
void TStringField::SetAsInteger(int64_t value) {
  SetAsString(IntToStr(value));
}
void TStringField::SetAsBoolean(bool value) {
  SetAsString(value ? "True" : "False");
}

// --- integers

int64_t TIntegerFieldBase::AsInteger() const {
  // Eight bytes hold the widest type. The data type decides how many of them count, and memcpy
  // avoids alignment and aliasing trouble. Types without a case of their own are read as 32 bits.
  uint8_t raw[8] = {0};
  if (!GetData(raw)) return 0;
  switch (DataType()) {
    case ftSmallint: {
      int16_t v;
      std::memcpy(&v, raw, 2);
      return v;
    }
    case ftWord: {
      uint16_t v;
      std::memcpy(&v, raw, 2);
      return v;
    }
    case ftLargeint: {
      int64_t v;
      std::memcpy(&v, raw, 8);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, raw, 4);
      return v;
    }
  }
}

std::string TIntegerFieldBase::AsString() const {
  return IsNull() ? std::string() : IntToStr(AsInteger());
}

void TIntegerFieldBase::SetAsInteger(int64_t value) {
  // Must come before the narrowing casts, which would silently change the value: 70000 cast to 16
  // bits unsigned becomes 4464.
  if (value < MinValue() || value > MaxValue())
    throw ERangeError(IntToStr(value) + " is not a valid value for field '" + FieldName() + "'. The allowed range is " +
                      IntToStr(MinValue()) + " to " + IntToStr(MaxValue()));
  uint8_t raw[8];
  int16_t s16 = static_cast<int16_t>(value);
  uint16_t u16 = static_cast<uint16_t>(value);
  int32_t s32 = static_cast<int32_t>(value);
  // Writes with the same widths that AsInteger reads, so the two switches must be changed
  // together.
  switch (DataType()) {
    case ftSmallint: std::memcpy(raw, &s16, 2); break;
    case ftWord: std::memcpy(raw, &u16, 2); break;
    case ftLargeint: std::memcpy(raw, &value, 8); break;
    default: std::memcpy(raw, &s32, 4); break;
  }
  SetData(raw);
}

void TIntegerFieldBase::SetAsString(const std::string& value) {
  // Blank text means no value, so the field becomes null rather than raising a conversion error.
  if (blank(value)) return Clear();
  SetAsInteger(StrToInt64(value));
}

void TIntegerFieldBase::SetAsFloat(double value) {
  // The bounds lie just inside the int64_t range, so llround cannot overflow. Halves round away
  // from zero, so 2.5 is stored as 3; SetAsInteger then applies the field's narrower range.
  if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18)
    throw ERangeError(FloatToStr(value) + " is not a valid value for field '" + FieldName() + "'");
  SetAsInteger(static_cast<int64_t>(std::llround(value)));
}

// --- booleans

bool TBooleanField::AsBoolean() const {
  // Stored as a 16-bit word in which any nonzero value is true. Null reads as false, so AsString
  // asks IsNull first to tell them apart.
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
  std::string t = Trim(value);
  if (t.empty()) return Clear();
  if (SameText(t, "true") || t == "1") return SetAsBoolean(true);
  if (SameText(t, "false") || t == "0") return SetAsBoolean(false);
  throw EConvertError("'" + value + "' is not a valid boolean value for field '" + FieldName() + "'");
}

// --- floats

double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0.0;
}

int64_t TFloatField::AsInteger() const {
  return static_cast<int64_t>(std::llround(AsFloat()));
}

std::string TFloatField::AsString() const {
  return IsNull() ? std::string() : FloatToStr(AsFloat());
}

void TFloatField::SetAsFloat(double value) {
  SetData(&value);
}

void TFloatField::SetAsString(const std::string& value) {
  if (blank(value)) return Clear();
  SetAsFloat(StrToFloat(value));
}

// --- dates and times

TDateTime TDateTimeField::AsDateTime() const {
  double v = 0;
  return GetData(&v) ? v : 0.0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  // Drops the part the type does not hold: for -1.25 a date field keeps -1 and a time field keeps
  // 0.25, which is 06:00.
  if (DataType() == ftDate) value = std::trunc(value);
  if (DataType() == ftTime) value = std::fabs(value - std::trunc(value));
  SetData(&value);
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return {};
  // A negative value counts whole days back from 1899-12-30; its fraction is still the time of day.
  double v = AsDateTime();
  // Truncation, not floor, separates the day from the time. -1.25 is day -1 with a fraction of
  // 0.25, shown as 1899-12-29 06:00:00.
  int64_t days = static_cast<int64_t>(std::trunc(v));
  // A fraction within half a millisecond of midnight would round to a full day and print as
  // 24:00:00, so it is held at the last millisecond.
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
  std::string t = Trim(value);
  if (t.empty()) return Clear();
  // The defaults are day 0 at midnight, so parts missing from the text add nothing.
  int y = 1899, m = 12, d = 30, hh = 0, mi = 0, ss = 0, n = 0;
  bool ok;
  // The %n is not counted in sscanf's result; it stores how many characters were used. If that
  // covers the whole text, the time was left out and stays 00:00:00.
  if (DataType() == ftTime)
    ok = std::sscanf(t.c_str(), "%d:%d:%d%n", &hh, &mi, &ss, &n) == 3;
  else
    ok = std::sscanf(t.c_str(), "%d-%d-%d%n", &y, &m, &d, &n) == 3 &&
         (static_cast<size_t>(n) == t.size() || std::sscanf(t.c_str() + n, " %d:%d:%d%n", &hh, &mi, &ss, &n) == 3);
  ok = ok && m >= 1 && m <= 12 && d >= 1 && d <= 31 && hh >= 0 && hh < 24 && mi >= 0 && mi < 60 && ss >= 0 && ss < 60;
  int cy, cm, cd;
  // Converts the date to a day number and back. An impossible day runs into the next month:
  // 2023-02-30 returns as March 2, and since 2 differs from 30 it is refused below.
  if (ok) civil_from_days(days_from_civil(y, m, d), cy, cm, cd);
  if (!ok || cd != d) throw EConvertError("'" + value + "' is not a valid date and time");
  double days = DataType() == ftTime ? 0.0 : static_cast<double>(days_from_civil(y, m, d));
  double frac = (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
  // Before day 0 the time is subtracted, as AsString expects: 1899-12-29 06:00:00 is stored as
  // -1.25.
  SetAsDateTime(days < 0 ? days - frac : days + frac);
}

template <class F, class... A>
TOwned<TField> make_field(A&&... args) {
  return TOwned<TField>(new F(std::forward<A>(args)...));
}

TOwned<TField> CreateFieldForDef(const TFieldDef& def) {
  switch (def.DataType) {
    case ftString:
    case ftFixedChar: return make_field<TStringField>(def.Size, def.DataType);
    case ftSmallint: return make_field<TSmallintField>();
    case ftInteger: return make_field<TIntegerField>();
    case ftWord: return make_field<TWordField>();
    case ftAutoInc: return make_field<TAutoIncField>();
    case ftLargeint: return make_field<TLargeintField>();
    case ftBoolean: return make_field<TBooleanField>();
    case ftFloat: return make_field<TFloatField>();
    case ftCurrency: return make_field<TCurrencyField>();
    case ftBCD: return make_field<TBCDField>();
    case ftDate: return make_field<TDateField>();
    case ftTime: return make_field<TTimeField>();
    case ftDateTime: return make_field<TDateTimeField>();
    case ftMemo:
    case ftFmtMemo: return make_field<TMemoField>(def.DataType);
    case ftWideString: return make_field<TWideStringField>(def.Size);
    case ftBlob: return make_field<TBlobField>();
    // Types without a field class here, such as ftBytes or ftGraphic, give null, so the caller has
    // to test the result.
    default: return nullptr;
  }
}

}  // namespace vcl
