/*
 * Keeps a dimension's definition and presentation, and turns members of the built cube into
 * Variants and display text. A modifier may impose the value type, and setting it back to mt_none
 * wipes source and type, so the order of setter calls matters throughout. Display text runs from
 * get_display_string to GetMappedString, then to the mapping table and, on a miss, to the
 * collection's hook, whose answer stays in the table. FetchValues climbs the owner chain to the
 * cube's host and hands the engine's members, converted by dim_value_to_variant, to its callback.
 */
#include "components/cube/cube_dims.h"

#include <cmath>
#include <cstring>

#include "components/base/exceptions.h"
#include "components/cube/vcl_dataset.h"
#include "nucla/calendar.h"
#include "olap/store/hypercube.h"
#include "tekvar/scalar_types.h"
#include "tekvar/type_rep.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/lists.h"
#include "vcl/db/dataset.h"
#include "vcl/rtl/date_time.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/format_settings.h"
#include "components/base/notify.h"

namespace Quorincube {

// ---- field type tables ---------------------------------------------------------------------------------------

TOLAPFieldType TCubeDim::FieldType2OLAPType(int field_type, bool raise) {
  using namespace vcl;
  // Several database types share one component type, so the way back through OLAPType2FieldType
  // yields one representative: ftMemo becomes oft_String and then ftString, ftBCD becomes
  // oft_Currency and then ftCurrency. get_f_type passes raise as false, so a fresh dimension,
  // still ftUnknown, reads as oft_None instead of throwing.
  switch (field_type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString: return oft_String;
    case ftSmallint: return oft_Smallint;
    case ftInteger:
    case ftAutoInc: return oft_Integer;
    case ftWord: return oft_Word;
    case ftFloat: return oft_Float;
    case ftCurrency:
    case ftBCD: return oft_Currency;
    case ftDate: return oft_Date;
    case ftTime: return oft_Time;
    case ftDateTime: return oft_DateTime;
    default:
      if (raise) throw EOLAPResError(msg_unsupported_field_type, {std::string(FieldTypeName(field_type)), field_type});
      return oft_None;
  }
}

vcl::TFieldType TCubeDim::OLAPType2FieldType(TOLAPFieldType type) {
  using namespace vcl;
  switch (type) {
    case oft_String: return ftString;
    case oft_Word: return ftWord;
    case oft_Smallint: return ftSmallint;
    case oft_Integer: return ftInteger;
    case oft_Float: return ftFloat;
    case oft_Currency: return ftCurrency;
    case oft_DateTime: return ftDateTime;
    case oft_Date: return ftDate;
    case oft_Time: return ftTime;
    default: return ftUnknown;
  }
}

vcl::TFieldType TCubeDim::modifier_value_type(TDimModifier modifier) {
  // A modifier without a case of its own counts as a small number and gets ftSmallint, as the
  // quarter and week parts do. A new modifier with other values needs a case here, because
  // set_m_type and set_f_type both take the imposed type from this table.
  switch (modifier) {
    case mt_none:
    case mt_user: return vcl::ftUnknown;
    case mt_date_split: return vcl::ftDate;
    case mt_time_split: return vcl::ftTime;
    default: return vcl::ftSmallint;
  }
}

// ---- TCubeDim ------------------------------------------------------------------------------------------------

TCubeDim::~TCubeDim() = default;

void TCubeDim::Published(vcl::TPropList& p) {
  p.Add<TCubeDim>("Format", &TCubeDim::Format, [](TCubeDim* d, const std::string& v) { d->set_format(v); });
  p.Add<TCubeDim>("SrcName", &TCubeDim::SrcName, &TCubeDim::set_src_name);
  p.Add<TCubeDim>("Modifier", &TCubeDim::Modifier, &TCubeDim::set_m_type);
  p.Add<TCubeDim>("FieldType", &TCubeDim::get_f_type, &TCubeDim::set_f_type);
  p.Add<TCubeDim>("MappingType", &TCubeDim::MappingType, &TCubeDim::set_mapping_type);
}

// Null while the item sits in no collection or in one of another class, so callers test the result
// before using it.
TCubeDims* TCubeDim::dims() const {
  return dynamic_cast<TCubeDims*>(Collection());
}

void TCubeDim::set_src_name(const std::string& name) {
  if (name == src_name_) return;
  src_name_ = name;
  changed_bits(nb_definition);
}

void TCubeDim::set_m_type(TDimModifier modifier) {
  if (modifier == modifier_) return;
  // The before notice has to go out while the old modifier, source and value type are still in
  // place.
  notify_before(nb_definition);
  modifier_ = modifier;
  // mt_user matches neither branch, as modifier_value_type gives ftUnknown for it, so the current
  // value type stays. Going from mt_date_split to mt_user leaves ftDate until set_f_type changes
  // it; going to mt_none resets it to ftUnknown.
  if (modifier == mt_none) {
    src_name_.clear();
    value_type_ = vcl::ftUnknown;
  } else if (vcl::TFieldType split_type = modifier_value_type(modifier); split_type != vcl::ftUnknown) {
    value_type_ = split_type;
  }
  changed_bits(nb_definition);
}

TOLAPFieldType TCubeDim::get_f_type() const {
  return FieldType2OLAPType(value_type_, false);
}

void TCubeDim::set_f_type(TOLAPFieldType type) {
  // The imposed type wins over the argument: under mt_date_split a call with oft_String still
  // gives ftDate, which equals the current type, and the method returns without a notice. Under
  // mt_none and mt_user the argument decides.
  vcl::TFieldType candidate = modifier_value_type(modifier_);
  if (candidate == vcl::ftUnknown) candidate = OLAPType2FieldType(type);
  if (candidate == value_type_) return;
  notify_before(nb_definition);
  value_type_ = candidate;
  changed_bits(nb_definition);
}

void TCubeDim::set_mapping_type(TDimValMapType type) {
  if (type == mapping_type_) return;
  mapping_type_ = type;
  // Texts gathered under the old mapping type are dropped here, so a caller that wants to set both
  // must set the type first and the table afterwards.
  if (mapping_) mapping_->clear();
  changed_bits(nb_display);
}

void TCubeDim::set_format(const std::string& format) {
  if (format != format_) TOLAPDisplayField::set_format(format);
}

TOLAPValueMapping* TCubeDim::get_map(bool create) {
  if (!mapping_ && create) mapping_ = std::make_unique<TDimHashTable>();
  return mapping_.get();
}

void TCubeDim::set_map(const TOLAPValueMapping* mapping) {
  // Besides skipping needless work, this test protects the dimension's own table: the reset below
  // would destroy it before it could be copied. Null given to a dimension without a table also
  // ends here, with no notice.
  if (mapping == mapping_.get()) return;
  mapping_.reset();
  if (mapping) {
    auto copy = std::make_unique<TDimHashTable>();
    copy->assign(*mapping);
    mapping_ = std::move(copy);
  }
  changed_bits(nb_display);
}

void TCubeDim::delete_mapping() {
  // Unlike set_map with null, this sends no display notice.
  mapping_.reset();
}

std::string TCubeDim::GetDisplayName() const {
  // A derived dimension named Year with source OrderDate shows as "Year from 'OrderDate'".
  if (!FieldName().empty() && modifier_ != mt_none) return vcl::Sprintf("%s from '%s'", {FieldName(), src_name_});
  return TOLAPDisplayField::GetDisplayName();
}

void TCubeDim::Assign(vcl::TPersistent* source) {
  TOLAPDisplayField::Assign(source);
  auto* other = dynamic_cast<TCubeDim*>(source);
  if (!other) return;
  // The order matters. Setting the modifier to mt_none clears source and value type, so it comes
  // before both; the value type needs the final modifier to know whether one is imposed; and a new
  // mapping type empties the table, so the table is copied last.
  set_m_type(other->Modifier());
  set_src_name(other->SrcName());
  set_f_type(other->get_f_type());
  set_mapping_type(other->MappingType());
  set_map(other->mapping_.get());
}

void TCubeDim::DefineProperties(vcl::TFiler* filer) {
  TOLAPDisplayField::DefineProperties(filer);
  // Only a non-empty table under dmt_user is written. Entries held under another mapping type are
  // not stored.
  const bool has_mapping = mapping_type_ == dmt_user && mapping_ && mapping_->size() > 0;
  filer->DefineProperty(
      "DimValueMapping", [this](vcl::TReader* r) { read_mapping(r); }, [this](vcl::TWriter* w) { write_mapping(w); },
      has_mapping);
  // OutFormat is accepted on reading and ends up in Format. It has no writer, so saving produces
  // Format alone.
  filer->DefineProperty(
      "OutFormat", [this](vcl::TReader* r) { read_out_format(r); }, nullptr, false);
}

void TCubeDim::read_mapping(vcl::TReader* reader) {
  get_map(true)->read(reader);
}

void TCubeDim::write_mapping(vcl::TWriter* writer) {
  if (mapping_) mapping_->write(writer);
}

void TCubeDim::read_out_format(vcl::TReader* reader) {
  set_format(reader->ReadString());
}

std::string TCubeDim::GetMappedString(const vcl::Variant& value) {
  std::string text = UNKNOWN_VALUE;
  std::string key = vcl::VarToStr(value);
  // Because a miss is stored too, the hook is asked once per key: if it answers "March" for key
  // "3", later calls find "March" in the table. A changed hook answer shows only after the table
  // is emptied or replaced, for example by set_mapping_type or set_map. With neither a user
  // mapping nor entries, the key itself is the text.
  if (mapping_type_ == dmt_user || (mapping_ && !mapping_->is_empty())) {
    TOLAPValueMapping* map = get_map(true);
    if (map->lookup(key, text)) return text;
    if (TCubeDims* owner_dims = dims()) owner_dims->get_map_value(this, value, text);
    map->_add(key, text);
    return text;
  }
  return key;
}

std::string TCubeDim::get_display_string(const vcl::Variant& value, const std::string& format, bool raw) {
  const bool mapped = mapping_type_ == dmt_user || (mapping_ && !mapping_->is_empty());
  // The format string means different things by path. Unmapped values are formatted by type: a
  // date or time takes a date pattern such as "yyyy", an integer a numeric one, so "%d. quarter"
  // with 2 gives "2. quarter". With a mapping or with raw set, the format receives a string and
  // must use %s, so "[%s]" over "March" gives "[March]".
  if (!mapped && !raw && !format.empty()) {
    if (value_type_ == vcl::ftDate || value_type_ == vcl::ftDateTime || value_type_ == vcl::ftTime)
      return vcl::FormatDateTime(format, value.AsDateTime());
    switch (get_f_type()) {
      case oft_Word:
      case oft_Smallint:
      case oft_Integer: return vcl::Format(format, {value.AsInteger()});
      case oft_Float: return vcl::Format(format, {value.AsDouble()});
      case oft_Currency:
      case oft_DateTime:
      case oft_Date:
      case oft_Time: return vcl::Format(format, {value.AsCurrency()});
      default: return vcl::Format(format, {vcl::VarToStr(value)});
    }
  }
  if (!format.empty()) return vcl::Format(format, {GetMappedString(value)});
  return GetMappedString(value);
}

void TCubeDim::FetchValues(const TFetchValuesCallback& callback) {
  cube_host_t* host = dims() ? find_cube_host(dims()->GetOwner()) : nullptr;
  if (!host) throw EOLAPResError(msg_cube_inactive);
  // The state is checked before the callback, so a call with an empty callback still reports a
  // cube that fails the check.
  host->check_active_state();
  if (!callback) return;
  call_engine([&] {
    VXOLAP::HyperCube* cube = host->data_cube();
    if (!cube) throw EOLAPResError(msg_cube_inactive);
    VXOLAP::DimensionValues values(VXOLAP::HyperCube::DimDataP(&cube->dim_data(static_cast<uint32_t>(engine_pos))));
    // The flag is tested before each member, so setting it in the callback ends the walk after the
    // current one. An empty dimension never calls back.
    bool stop = false;
    for (int32_t i = 0; i < values.count() && !stop; ++i)
      callback(this, dim_value_to_variant(values, i), fs_Visible, stop);
  });
}

// ---- TCubeDims -----------------------------------------------------------------------------------------------

TCubeDim* TCubeDims::Add(const std::string& name, TOLAPFieldType type) {
  BeginUpdate();
  try {
    TCubeDim* dim = TCubeDimsBase::Add(name);
    dim->set_f_type(type);
    // A new dimension starts with mt_none, so this call returns at once and the type set above
    // survives. If the modifier were anything else, it would clear that type again.
    dim->set_m_type(mt_none);
    EndUpdate();
    return dim;
  } catch (...) {
    EndUpdate();
    throw;
  }
}

TCubeDim* TCubeDims::Add(const std::string& name, TOLAPFieldType type, const std::string& source,
                         TDimModifier modifier) {
  Updating guard(this, modifier != mt_none ? 1 : 0);
  TCubeDim* dim = Add(name, type);
  dim->set_src_name(source);
  // The modifier follows name, type and source because it may replace the type: adding an
  // mt_date_split dimension as oft_String ends with ftDate. The formats and mapping type chosen
  // below are starting values that the caller can change afterwards.
  dim->set_m_type(modifier);
  switch (modifier) {
    case mt_q_split: dim->set_format(get_resource_text(msg_quarter_format)); break;
    case mt_t_split: dim->set_format(get_resource_text(msg_ten_days_format)); break;
    case mt_w_split: dim->set_format(get_resource_text(msg_week_format)); break;
    case mt_m_split:
    case mt_dw_split: dim->set_mapping_type(dmt_standard); break;
    case mt_time_split: dim->set_format(vcl::FormatSettings.ShortTimeFormat); break;
    default: break;
  }
  if (loading_count() == 0 && !owner_loading()) {
    cube_host_t* host = find_cube_host(GetOwner());
    if (host && host->data_cube()) {
      // Assigned rather than or-ed, so any bits gathered earlier in this batch are replaced before
      // the host brings its derived dimensions up to date. The guard is still open at this point
      // and closes on return.
      pending_bits = nb_batch;
      host->update_virtual_dims();
    }
  }
  return dim;
}

TCubeDim* TCubeDims::Find(const std::string& source, TDimModifier modifier, bool raise) const {
  for (int i = 0; i < Count(); ++i) {
    TCubeDim* dim = Items(i);
    // source_name() falls back to the field name, so a plain dimension "OrderDate" without SrcName
    // is found by Find("OrderDate", mt_none, ...).
    if (dim->source_name() == source && dim->Modifier() == modifier) return dim;
  }
  if (raise) throw EOLAPResError(msg_field_not_found, {source});
  return nullptr;
}

void TCubeDims::get_map_value(TCubeDim* dim, const vcl::Variant& value, std::string& text) {
  if (mapping_handler_) mapping_handler_(dim, value, text);
}

void TCubeDims::_get_possible_fieldnames(vcl::TStrings* list) {
  cube_host_t* host = find_cube_host(GetOwner());
  vcl::TDataSet* dataset = host ? host->source_dataset() : nullptr;
  if (dataset) dataset->GetFieldNames(list);
}

void TCubeDims::_get_possible_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) {
  if (prop != "SrcName") {
    TCubeDimsBase::_get_possible_vals(prop, item, list);
    return;
  }
  list->Clear();
  auto* dim = dynamic_cast<TCubeDim*>(item);
  // A plain dimension gets an empty list. A derived one is offered the names of the plain
  // dimensions, since its values are computed from one of them and not from a dataset field
  // directly.
  if (dim && dim->Modifier() == mt_none) return;
  for (int i = 0; i < Count(); ++i) {
    TCubeDim* candidate = Items(i);
    if (candidate->Modifier() == mt_none && !candidate->FieldName().empty()) list->Add(candidate->FieldName());
  }
}

void TCubeDims::_remove_exist_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) {
  // One source may feed several dimensions, such as its month and its week, so names already in
  // use stay on offer.
  if (prop == "SrcName") return;
  TCubeDimsBase::_remove_exist_vals(prop, item, list);
}

// ---- value helpers -------------------------------------------------------------------------------------------

cube_host_t* find_cube_host(vcl::TPersistent* owner) {
  // Climbs only through field collections, so an item nested in several of them still reaches the
  // cube. Any other kind of owner ends the search with null, as does a chain that runs out.
  while (owner) {
    if (auto* host = dynamic_cast<cube_host_t*>(owner)) return host;
    auto* collection = dynamic_cast<TOLAPFields*>(owner);
    if (!collection) return nullptr;
    owner = collection->GetOwner();
  }
  return nullptr;
}

}  // namespace Quorincube

namespace Quorincube {

namespace {

// The date/time scalars count 1/256 microsecond from 1600-12-31 00:00, the class library's time stamp day 584388.
// A `time` holds only the time of day, which the class library keeps on day 0 (1899-12-30) as its time fields do.
using tekvar::kTicksPerDay;
using VXOLAP::kTimeStampDayOf1600_12_31;

vcl::Variant ticks_to_date_time(int64_t ticks, bool time_only) {
  // Division truncates toward zero, so a negative remainder is moved into the previous day. Ticks
  // of -1 give day 0 and rest -1, corrected to day -1 and the last tick of that day: 1600-12-30
  // 23:59:59.99.
  int64_t days = ticks / kTicksPerDay;
  int64_t rest = ticks % kTicksPerDay;
  if (rest < 0) {
    rest += kTicksPerDay;
    --days;
  }
  // The time of day to the hundredth of a second, put together with the day the way the class library does:
  // before 1899-12-30 the whole part is negative and the fraction still counts forward.
  const int64_t hundredths = rest / (kTicksPerDay / 8640000);
  const int64_t date = time_only ? vcl::DateDelta : kTimeStampDayOf1600_12_31 + days;
  if (date < 1 || date > INT32_MAX) return vcl::Variant();  // before 0001-01-01: no date-time holds it
  return vcl::Variant::FromDate(
      vcl::TimeStampToDateTime({static_cast<int32_t>(hundredths * 10), static_cast<int32_t>(date)}));
}

// Copies the bytes instead of casting the pointer, so the member's address needs no particular
// alignment for T.
template <class T>
T load(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

vcl::Variant dim_value_to_variant(const VXOLAP::DimensionValues& values, int32_t member) {
  const VXOLAP::HyperCube::DimDataP& data = values.data();
  const tekvar::SFieldRep& field = data->cube()->record_type()->field(data->dimension());
  const void* raw = values.value(member);
  if (!raw) return vcl::Variant();
  switch (field.desc->scalar_id()) {
    case tekvar::kScalarChar: {
      const char* chars = static_cast<const char*>(raw);
      // The text may fill the field without a terminating zero, so the length is capped. In a
      // field of length 4, "ABCD" yields four characters and "AB" followed by zeros yields two; a
      // length of zero or less counts as 1.
      const size_t cap = field.length > 0 ? static_cast<size_t>(field.length) : 1;
      return vcl::Variant(std::string(chars, strnlen(chars, cap)));
    }
    case tekvar::kScalarStringPtr: {
      // Longer texts are interned by the engine: the member holds a pointer, nil for an empty text.
      const char* text = load<const char*>(raw);
      return vcl::Variant(std::string(text ? text : ""));
    }
    case tekvar::kScalarByte: return vcl::Variant(load<uint8_t>(raw));
    case tekvar::kScalarInt8: return vcl::Variant(static_cast<uint8_t>(load<int8_t>(raw)));
    case tekvar::kScalarUInt16: {
      const uint16_t value = load<uint16_t>(raw);
      // One value of this kind is reserved and reads as Unassigned: 32767 becomes empty while
      // 32766 stays a number. The 32-bit unsigned and double cases below reserve one value each in
      // the same way; the signed integer cases do not.
      if (value == 0x7fff) return vcl::Variant();
      return vcl::Variant(value);
    }
    case tekvar::kScalarInt16: return vcl::Variant(load<int16_t>(raw));
    case tekvar::kScalarUInt32: {
      const uint32_t value = load<uint32_t>(raw);
      if (value == 0x7fffffff) return vcl::Variant();
      return vcl::Variant(value);
    }
    case tekvar::kScalarInt32: return vcl::Variant(load<int32_t>(raw));
    case tekvar::kScalarDouble: {
      const double value = load<double>(raw);
      if (value == 2.2250738585072014e-308) return vcl::Variant();
      return vcl::Variant(value);
    }
    case tekvar::kScalarTimestamp:
    case tekvar::kScalarDate: return ticks_to_date_time(load<int64_t>(raw), false);
    case tekvar::kScalarTime: return ticks_to_date_time(load<int64_t>(raw), true);
    default: return vcl::Variant();
  }
}

bool variants_equal(const vcl::Variant& a, const vcl::Variant& b) {
  auto integral = [](vcl::TVarType t) {
    return t == vcl::varDecimal || t == vcl::varShortInt || t == vcl::varWord || t == vcl::varLongWord;
  };
  // The first operand whose type has a rule decides how both are compared, a before b. Text "5"
  // against a Word 5 has no rule for a, so b's rule applies and both are compared as integers,
  // giving true. An Int64 is compared as a double, and pairs without a rule, such as two strings,
  // use the Variant's own equality.
  for (const vcl::Variant* variant : {&a, &b}) {
    const vcl::TVarType type = variant->VarType();
    if (type == vcl::varEmpty || type == vcl::varNull) return a.VarType() == b.VarType();
    if (integral(type)) return a.AsInt64() == b.AsInt64();
    if (type == vcl::varInt64) return a.AsDouble() == b.AsDouble();
  }
  return a == b;
}

}  // namespace Quorincube
