#include "components/cube/vcl_dataset.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "components/cube/cube_dims.h"
#include "components/base/exceptions.h"
#include "tekvar/scalar_types.h"
#include "vcl/rtl/date_time.h"
#include "tekvar/layout.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace VXOLAP {

using namespace Quorincube;

int olap_type_scalar(TOLAPFieldType type) {
  switch (type) {
    case oft_String: return tekvar::kScalarChar;
    case oft_Word: return tekvar::kScalarUInt16;
    case oft_Smallint: return tekvar::kScalarInt16;
    case oft_Integer: return tekvar::kScalarInt32;
    case oft_Float:
    case oft_Currency: return tekvar::kScalarDouble;
    case oft_DateTime: return tekvar::kScalarTimestamp;
    case oft_Date: return tekvar::kScalarDate;
    case oft_Time: return tekvar::kScalarTime;
    default: return tekvar::kScalarNull;
  }
}

void write_null_value(int scalar_id, void* dst, size_t size) {
  switch (scalar_id) {
    case tekvar::kScalarUInt16: {
      const uint16_t null_mark = 0x7fff;
      std::memcpy(dst, &null_mark, sizeof null_mark);
      return;
    }
    case tekvar::kScalarUInt32: {
      const uint32_t null_mark = 0x7fffffff;
      std::memcpy(dst, &null_mark, sizeof null_mark);
      return;
    }
    case tekvar::kScalarDouble: {
      const double null_mark = DBL_MIN;
      std::memcpy(dst, &null_mark, sizeof null_mark);
      return;
    }
    default: std::memset(dst, 0, size);
  }
}

namespace {

constexpr int64_t kTicksPerMs = 1000 * tekvar::kTicksPerMicrosecond;
using tekvar::kTicksPerDay;

// The value's day and time of day, as the class library splits them: before 1899-12-30 the whole part is the
// negative day and the fraction still counts forward, so scaling the whole value would count the time backwards.
vcl::TTimeStamp split(double value) {
  // Beyond these days the tick count wraps (before the year 459, the year 2742 and later).
  constexpr int64_t kLastDay = INT64_MAX / kTicksPerDay - 1;
  try {
    const vcl::TTimeStamp stamp = vcl::DateTimeToTimeStamp(value);
    const int64_t day = stamp.Date - kTimeStampDayOf1600_12_31;
    if (day >= -kLastDay && day < kLastDay) return stamp;
  } catch (const vcl::EConvertError&) {
  }
  throw OLAPException("Date-time value " + vcl::Format("%g", {value}) + " is outside the range of engine dates.");
}

int64_t day_ticks(const vcl::TTimeStamp& ts) {
  return (ts.Date - kTimeStampDayOf1600_12_31) * kTicksPerDay;
}

}  // namespace

int64_t datetime_to_timestamp(double v) {
  const vcl::TTimeStamp stamp = split(v);
  return day_ticks(stamp) + stamp.Time * kTicksPerMs;
}

int64_t datetime_to_date(double v) {
  return day_ticks(split(v));
}

int64_t datetime_to_time(double v) {
  return split(v).Time * kTicksPerMs;
}

// ---- transformers ----

class FieldTransformer {
 public:
  FieldTransformer(vcl::TField* field, size_t offset, size_t size) : field_(field), offset_(offset), size_(size) {}
  virtual ~FieldTransformer() = default;
  virtual void write(std::byte* record) = 0;

 protected:
  vcl::TField* field_;
  size_t offset_;
  size_t size_;
};

namespace {

class TypedTransformer : public FieldTransformer {
 public:
  TypedTransformer(vcl::TField* field, size_t offset, size_t size, bool store_null, int scalar)
      : FieldTransformer(field, offset, size), store_null_(store_null), scalar_(scalar) {}

 protected:
  void write_empty(std::byte* at) const {
    if (store_null_)
      write_null_value(scalar_, at, size_);
    else
      std::memset(at, 0, size_);
  }
  bool store_null_;
  int scalar_;
};

// The field's native form is the engine's.
class RawTransformer : public TypedTransformer {
 public:
  using TypedTransformer::TypedTransformer;
  void write(std::byte* record) override {
    std::byte* target = record + offset_;
    if (!field_->GetData(target)) write_empty(target);
  }
};

// Characters in the dataset's character set: trailing blanks go, then the text is translated.
class StringTransformer : public TypedTransformer {
 public:
  StringTransformer(vcl::TField* field, size_t offset, size_t size, bool store_null, int scalar, vcl::TDataSet* dataset)
      : TypedTransformer(field, offset, size, store_null, scalar), dataset_(dataset), scratch_(size + 1) {}
  void write(std::byte* record) override {
    char* text = reinterpret_cast<char*>(record + offset_);
    if (!field_->GetData(text)) {
      write_empty(record + offset_);
      return;
    }
    text[size_ - 1] = '\0';
    size_t length = std::strlen(text);
    while (length > 1 && text[length - 1] == ' ') --length;  // a value of blanks keeps its first one
    text[length] = '\0';
    dataset_->Translate(text, scratch_.data(), false);
    scratch_[size_ - 1] = '\0';
    std::memcpy(text, scratch_.data(), std::strlen(scratch_.data()) + 1);
  }

 private:
  vcl::TDataSet* dataset_;
  std::vector<char> scratch_;
};

class DoubleTransformer : public TypedTransformer {
 public:
  using TypedTransformer::TypedTransformer;
  void write(std::byte* record) override {
    std::byte* target = record + offset_;
    double value;
    if (!field_->GetData(&value)) {
      write_empty(target);
      return;
    }
    std::memcpy(target, &value, sizeof value);
  }
};

template <int64_t (*Convert)(double)>
class DateTimeTransformerT : public TypedTransformer {
 public:
  using TypedTransformer::TypedTransformer;
  void write(std::byte* record) override {
    double value = 0;
    if (!field_->GetData(&value)) value = 0;  // an empty date is the date 0, not null
    int64_t ticks = 0;
    try {
      ticks = Convert(value);
    } catch (const OLAPException&) {
      // Named as the other conversion errors name theirs: the field and the record.
      throw OLAPException("Date-time value " + vcl::Format("%g", {value}) + " of field '" + field_->FieldName() +
                          "' in record " + std::to_string(field_->DataSet()->RecNo()) +
                          " is outside the range of engine dates.");
    }
    std::memcpy(record + offset_, &ticks, sizeof ticks);
  }
};
using DateTransformer = DateTimeTransformerT<datetime_to_date>;
using TimeTransformer = DateTimeTransformerT<datetime_to_time>;
using DateTimeTransformer = DateTimeTransformerT<datetime_to_timestamp>;

// Where to cut `text` to at most `most` bytes without splitting a UTF-8 character: back over the continuation
// bytes (at most three) that the first dropped byte continues. Bytes that are not UTF-8 are cut where they stand.
size_t utf8_cut(const std::string& text, size_t most) {
  if (text.size() <= most) return text.size();
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  size_t cut = most;
  while (cut > 0 && most - cut < 3 && continuation(cut)) --cut;
  const auto lead = static_cast<unsigned char>(text[cut]);
  // Only a lead byte whose character runs past the cut is dropped; a stray run of continuation bytes is kept.
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return cut + length > most && lead >= 0xC0 ? cut : most;
}

// Texts of any length (memo, wide string): the first 254 bytes that end on a character boundary, trimmed at both
// ends, translated. The field holds 255 bytes with the terminator, as stored cubes and their 255-byte text fields
// do, so the text is cut by bytes; a cut inside a UTF-8 character drops the whole character, which would otherwise
// reach captions, exports and cube files as a broken sequence.
class MemoTransformer : public FieldTransformer {
 public:
  MemoTransformer(vcl::TField* field, size_t offset, size_t size, vcl::TDataSet* dataset)
      : FieldTransformer(field, offset, size), dataset_(dataset) {
    text_.reserve(256);
  }
  void write(std::byte* record) override {
    char* text = reinterpret_cast<char*>(record + offset_);
    text_ = field_->AsString();
    if (text_.size() > kChars) text_.resize(utf8_cut(text_, kChars));
    text_ = vcl::Trim(text_);
    std::memset(text, 0, size_);
    dataset_->Translate(text_.c_str(), text, false);
    text[size_ - 1] = '\0';
  }

 private:
  static constexpr size_t kChars = 254;
  vcl::TDataSet* dataset_;
  std::string text_;
};

bool translation_changes(const vcl::TDataSet* dataset) {
  char probe[256];
  char out[512] = {};
  for (int i = 0; i < 255; ++i) probe[i] = static_cast<char>(i + 1);
  probe[255] = '\0';
  dataset->Translate(probe, out, false);
  return std::memcmp(probe, out, 256) != 0;
}

[[noreturn]] void illegal_field(const vcl::TField* field, TOLAPFieldType type) {
  throw std::logic_error(
      vcl::Format("Illegal VCL Dataset field passed: \n FieldType=%d\n OLAPFieldType=%d\n FieldClassTyle='%s'",
                  {static_cast<int>(field->DataType()), static_cast<int>(type), std::string(field->ClassName())}));
}

TOLAPFieldType resolved_type(const VCLDataSet::field_t& f) {
  return f.type != oft_None ? f.type : TCubeDim::FieldType2OLAPType(f.field->DataType(), true);
}

int32_t array_length(const vcl::TField* field) {
  switch (field->DataType()) {
    case vcl::ftString:
    case vcl::ftFixedChar: return field->DataSize();
    case vcl::ftMemo:
    case vcl::ftFmtMemo:
    case vcl::ftWideString: return 255;
    default: return 0;
  }
}

tekvar::SType build_type(const std::vector<VCLDataSet::field_t>& fields) {
  tekvar::SLayout layout;
  for (const auto& column : fields)
    layout.add(olap_type_scalar(resolved_type(column)), array_length(column.field), column.name);
  return tekvar::SType(std::string_view(), layout);
}

// Opens the dataset and answers whether it was open before.
bool open_dataset(vcl::TDataSet* dataset) {
  const bool was = dataset->Active();
  dataset->Open();
  return was;
}

tekvar::SType build_type_or_close(vcl::TDataSet* dataset, bool was_active,
                                  const std::vector<VCLDataSet::field_t>& fields) {
  try {
    return build_type(fields);
  } catch (...) {
    if (!was_active) dataset->Close();
    throw;
  }
}

std::unique_ptr<FieldTransformer> make_transformer(vcl::TDataSet* dataset, const VCLDataSet::field_t& f,
                                                   const tekvar::SFieldRep& rep) {
  const TOLAPFieldType type = resolved_type(f);
  const int scalar = rep.desc->id();
  const size_t offset = static_cast<size_t>(rep.offset);
  const size_t size = static_cast<size_t>(rep.desc->size()) * static_cast<size_t>(rep.count());
  const bool store_null = !f.no_nulls;
  vcl::TField* field = f.field;
  // A transformer writes exactly the slot the layout gave it: a native form of another size is refused.
  switch (field->DataType()) {
    case vcl::ftString:
    case vcl::ftFixedChar:
      if (scalar != tekvar::kScalarChar) illegal_field(field, type);
      if (field->Transliterate() && translation_changes(dataset))
        return std::make_unique<StringTransformer>(field, offset, size, store_null, scalar, dataset);
      return std::make_unique<RawTransformer>(field, offset, size, store_null, scalar);
    case vcl::ftSmallint:
    case vcl::ftInteger:
    case vcl::ftWord:
    case vcl::ftAutoInc:
      if (scalar == tekvar::kScalarChar || static_cast<size_t>(field->DataSize()) != size) illegal_field(field, type);
      return std::make_unique<RawTransformer>(field, offset, size, store_null, scalar);
    case vcl::ftFloat:
    case vcl::ftCurrency:
    case vcl::ftBCD:
      if (scalar != tekvar::kScalarDouble) illegal_field(field, type);
      return std::make_unique<DoubleTransformer>(field, offset, size, store_null, scalar);
    case vcl::ftDate:
    case vcl::ftTime:
    case vcl::ftDateTime:
      if (type == oft_Date) return std::make_unique<DateTransformer>(field, offset, size, store_null, scalar);
      if (type == oft_Time) return std::make_unique<TimeTransformer>(field, offset, size, store_null, scalar);
      if (scalar != tekvar::kScalarTimestamp) illegal_field(field, type);
      return std::make_unique<DateTimeTransformer>(field, offset, size, store_null, scalar);
    case vcl::ftMemo:
    case vcl::ftFmtMemo:
    case vcl::ftWideString:
      if (scalar != tekvar::kScalarChar) illegal_field(field, type);
      return std::make_unique<MemoTransformer>(field, offset, size, dataset);
    default: illegal_field(field, type);
  }
}

}  // namespace

VCLDataSet::field_t::field_t(vcl::TField* field, std::string name, bool no_nulls)
    : field(field),
      type(TCubeDim::FieldType2OLAPType(field->DataType(), true)),
      no_nulls(no_nulls),
      name(std::move(name)) {}

VCLDataSet::VCLDataSet(vcl::TDataSet* dataset, const std::vector<field_t>& fields)
    : VCLDataSet(dataset, fields, open_dataset(dataset)) {}

VCLDataSet::VCLDataSet(vcl::TDataSet* dataset, const std::vector<field_t>& fields, bool was_active)
    : LMXDataSet(build_type_or_close(dataset, was_active, fields), ""), dataset_(dataset), was_active_(was_active) {
  impl_flags_ |= 0x3000;
  try {
    buffer_ = std::make_unique<std::byte[]>(record_type_.size());
    current_.set_data(buffer_.get());
    const tekvar::STypeRep& rep = *record_type_;
    transformers_.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
      transformers_.push_back(make_transformer(dataset, fields[i], rep.field(static_cast<int>(i))));
  } catch (...) {
    if (!was_active_) dataset_->Close();
    throw;
  }
}

VCLDataSet::~VCLDataSet() {
  transformers_.clear();
  if (!was_active_ && dataset_->Active()) dataset_->Close();
}

int32_t VCLDataSet::bound(int32_t which) {
  switch (which) {
    case 0: impl_flags_ |= kBeforeFirst; return 0;
    case -1:
      if (dataset_->IsEmpty()) return -1;
      dataset_->Last();
      impl_flags_ &= ~kBeforeFirst;
      return 0;
    case 1:
      if (dataset_->IsEmpty()) return -1;
      if (!dataset_->Bof()) dataset_->First();
      impl_flags_ &= ~kBeforeFirst;
      return 0;
    default: return 0;
  }
}

int32_t VCLDataSet::navigate(int32_t step) {
  if (impl_flags_ & kBeforeFirst) return bound(step);
  dataset_->MoveBy(step);
  return dataset_->Bof() || dataset_->Eof() ? -1 : 0;
}

void* VCLDataSet::record() {
  std::byte* rec = buffer_.get();
  for (size_t i = transformers_.size(); i-- > 0;) transformers_[i]->write(rec);
  return rec;
}

int32_t VCLDataSet::count() {
  return dataset_->RecordCount();
}

}  // namespace VXOLAP
