/*
 * Supplies the default behaviour of a record source and the static fronts that drive one. Optional
 * operations either answer a neutral value or raise, so an implementation overrides just what it
 * can do. The fronts forward to the virtual calls: two can turn an LMXXError into its code, and
 * the insert front substitutes a scratch record when it gets no data.
 */
#include "tekvar/record_source.h"

#include <ostream>

// record_type_ must stay declared before current_ and field_count_, because both are built from
// the member after the move.
LMXDataSet::LMXDataSet(tekvar::SType record_type, std::string name)
    : name_(std::move(name)),
      record_type_(std::move(record_type)),
      current_(record_type_, nullptr),
      field_count_(record_type_->field_count()) {}

LMXDataSet::~LMXDataSet() = default;

std::ostream& LMXDataSet::print(std::ostream& out) const {
  return out << name_ << ":<" << static_cast<const void*>(this) << '>';
}

LMXDataSet::position LMXDataSet::getpos() {
  return position{};
}

int32_t LMXDataSet::setpos(const position&) {
  raise_unsupported(*this, "setpos");
}

int32_t LMXDataSet::insert(const tekvar::StructRef&) {
  raise_unsupported(*this, "insert");
}

int32_t LMXDataSet::remove(const position&) {
  raise_unsupported(*this, "remove");
}

int32_t LMXDataSet::update(const tekvar::StructRef&) {
  raise_unsupported(*this, "update");
}

int32_t LMXDataSet::count() {
  return -1;
}

int32_t LMXDataSet::try_navigate(LMXDataSet& source, int32_t step) {
  try {
    const int32_t r = source.navigate(step);
    // An answer of 1 becomes -1, while 0 and -3 pass unchanged; a code taken from an exception
    // below is not converted.
    return r > 0 ? -1 : r;
  } catch (const LMXXError& e) {
    if (source.options_ & kReturnErrorCodes) return e.code();
    throw;
  }
}

int32_t LMXDataSet::try_bound(LMXDataSet& source, int32_t which) {
  try {
    return source.bound(which);
  } catch (const LMXXError& e) {
    if (source.options_ & kReturnErrorCodes) return e.code();
    throw;
  }
}

int32_t LMXDataSet::insert_record(LMXDataSet& source, const tekvar::StructRef& record) {
  if (record.data() != nullptr) return source.insert(record);
  if (!source.scratch_ && source.record_type_.id() != 0) {
    // Zeroed, so that a source that reads the record before filling it sees defined bytes.
    source.scratch_ = std::make_unique<std::byte[]>(source.record_type_.size());
    // current_ merely points into scratch_, which the source owns; later calls reuse the buffer
    // without zeroing it again.
    source.current_.set_data(source.scratch_.get());
  }
  return source.insert(source.current_);
}

void LMXDataSet::raise_unsupported(const LMXDataSet&, const char* operation) {
  throw LMXXError(kUnsupported, "Error -1000 in the dataset <" + std::string(operation) + ">.");
}

const nucla::version_info_t& dataset_library_version() {
  static const nucla::version_info_t version{"lomex", 0x01000B00, "1.0.11", "Lomex Record Source Library"};
  return version;
}
