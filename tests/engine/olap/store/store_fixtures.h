// Test helpers: record types from a compact field list, records filled by field name, and an in-memory
// record source.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olap/store/errors.h"
#include "support/expect_error.h"
#include "tekvar/layout.h"
#include "tekvar/record_source.h"
#include "tekvar/type_rep.h"

namespace store_test {

struct FieldDef {
  int scalar;
  int32_t length;
  std::string name;
};

inline tekvar::SType make_type(const std::vector<FieldDef>& fields, uint32_t flags = 0) {
  tekvar::SLayout layout(flags);
  for (const FieldDef& f : fields) layout.add(f.scalar, f.length, f.name);
  return tekvar::SType(tekvar::qualified_name(), layout);
}

// One record buffer of a type, written field by field.
class Record {
 public:
  explicit Record(tekvar::SType type) : type_(std::move(type)), bytes_(type_.size()) {}
  template <class T>
  Record& set(const char* field, T value) {
    const tekvar::SFieldRep* f = type_->find_field(field);
    std::memcpy(bytes_.data() + f->offset, &value, sizeof value);
    return *this;
  }
  // The field's stored bytes (10 for a long double) taken from `value`.
  Record& raw(const char* field, const void* value) {
    const tekvar::SFieldRep* f = type_->find_field(field);
    std::memcpy(bytes_.data() + f->offset, value, f->desc->size());
    return *this;
  }
  Record& text(const char* field, const std::string& value) {
    const tekvar::SFieldRep* f = type_->find_field(field);
    std::memset(bytes_.data() + f->offset, 0, size_t(f->count()));
    std::memcpy(bytes_.data() + f->offset, value.data(), std::min(value.size(), size_t(f->count())));
    return *this;
  }
  template <class T>
  T get(const char* field) const {
    T v;
    std::memcpy(&v, bytes_.data() + type_->find_field(field)->offset, sizeof v);
    return v;
  }
  tekvar::CStructPtr ref() const { return tekvar::CStructPtr(type_, bytes_.data()); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  const tekvar::SType& type() const { return type_; }

 private:
  tekvar::SType type_;
  std::vector<unsigned char> bytes_;
};

// A navigable source over copies of records.
class MemorySource : public LMXDataSet {
 public:
  explicit MemorySource(tekvar::SType type) : LMXDataSet(std::move(type), "memory") {}
  void add(const Record& r) { rows_.push_back(r.bytes()); }
  int32_t navigate(int32_t step) override {
    pos_ += step;
    return pos_ >= 0 && pos_ < int32_t(rows_.size()) ? 0 : -1;
  }
  int32_t bound(int32_t which) override {
    pos_ = which == 0 ? -1 : int32_t(rows_.size());
    return 0;
  }
  void* record() override { return rows_[size_t(pos_)].data(); }
  int32_t count() override { return int32_t(rows_.size()); }

 private:
  std::vector<std::vector<unsigned char>> rows_;
  int32_t pos_ = -1;
};

// Null-terminated name lists for the engine's "ends with an empty name" arguments.
class Names {
 public:
  Names(std::initializer_list<std::string> names) : names_(names) {
    for (const auto& n : names_) ptrs_.push_back(n.c_str());
    ptrs_.push_back("");
  }
  operator const char* const*() const { return ptrs_.data(); }

 private:
  std::vector<std::string> names_;
  std::vector<const char*> ptrs_;
};

}  // namespace store_test
