// LMXDataSet: the abstract record source the engine reads from, and its error LMXXError.
//
// A source delivers records of one struct type one after another and, where an implementation allows it,
// accepts records. The reading protocol: bound(0) stands before the first record; each navigate(1) that
// answers 0 makes the next record current, and record() gives its buffer (owned by the source, valid until
// the next move); a non-zero answer ends the reading. Operations a source does not provide raise LMXXError
// -1000 "Error -1000 in the dataset <operation>.". The engine calls sources through the static fronts
// try_navigate, try_bound and insert_record. A source is counted and used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>

#include "nucla/refcount.h"
#include "nucla/version.h"
#include "tekvar/type_rep.h"

class LMXXError : public std::runtime_error {
 public:
  LMXXError(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
};

class LMXDataSet : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  // Opaque to everyone but the implementation.
  using position = std::array<std::byte, 16>;
  // Options bit 0: the fronts try_navigate and try_bound answer an LMXXError's code instead of raising it.
  // The other bits belong to the implementations.
  static constexpr uint32_t kReturnErrorCodes = 1;
  static constexpr int32_t kUnsupported = -1000;

  ~LMXDataSet() override;

  // "name:<address>".
  virtual std::ostream& print(std::ostream& out) const;
  // 0 when a record is current after the move, non-zero otherwise (-1 past either end).
  virtual int32_t navigate(int32_t step) = 0;
  // which 0: before the first record. 0, or -1 when there is no record to stand on.
  virtual int32_t bound(int32_t which) = 0;
  // The current record's buffer, laid out in record_type().
  virtual void* record() = 0;
  virtual position getpos();  // 16 zero bytes
  virtual int32_t setpos(const position& pos);
  // 0 when the record was taken.
  virtual int32_t insert(const tekvar::StructRef& record);
  virtual int32_t remove(const position& pos);
  virtual int32_t update(const tekvar::StructRef& record);
  // The number of records, -1 when the source cannot tell.
  virtual int32_t count();

  // navigate(step) with positive answers turned into -1.
  static int32_t try_navigate(LMXDataSet& source, int32_t step);
  static int32_t try_bound(LMXDataSet& source, int32_t which);
  // insert(record); a record without data stands for the source's scratch record, allocated (zeroed) on
  // first use unless the record type is void. LMXXError always propagates here.
  static int32_t insert_record(LMXDataSet& source, const tekvar::StructRef& record);
  [[noreturn]] static void raise_unsupported(const LMXDataSet& source, const char* operation);

  uint32_t options() const { return options_; }
  void set_options(uint32_t options) { options_ = options; }
  const std::string& name() const { return name_; }
  const tekvar::SType& record_type() const { return record_type_; }
  // The current record: the record type and the scratch record (null until it exists).
  const tekvar::StructPtr& current() const { return current_; }
  uint16_t field_count() const { return field_count_; }
  bool has_scratch_record() const { return scratch_ != nullptr; }

 protected:
  LMXDataSet(tekvar::SType record_type, std::string name);

  uint32_t options_ = 0;
  uint32_t impl_flags_ = 0;
  std::string name_;
  tekvar::SType record_type_;
  std::unique_ptr<std::byte[]> scratch_;
  tekvar::StructPtr current_;
  uint16_t field_count_;
};

// {"lomex", 0x01000B00, "1.0.11", "Lomex Record Source Library"}
const nucla::version_info_t& dataset_library_version();
