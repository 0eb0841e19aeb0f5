// TMemoryDataSet: a dataset whose records live in memory, filled by the program.
//
// Define the columns in FieldDefs, Open (or CreateDataSet), then add records with Append, the field
// setters and Post, or with AppendRecord. Records stay when the dataset is closed and reopened;
// EmptyDataSet removes them, and so does reopening after a change of the definitions. Records are fixed-size rows; texts of memo-like fields are kept aside.
#pragma once

#include "vcl/db/dataset.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vcl {

// One value of AppendRecord: null, an integer, a number or a text (converted by the field setter).
using TFieldValue = std::variant<std::monostate, int64_t, double, std::string>;

class TMemoryDataSet : public TDataSet {
  VCL_CLASS(TMemoryDataSet, TDataSet)
 public:
  explicit TMemoryDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
  // NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
  ~TMemoryDataSet() override;

  void CreateDataSet() { Open(); }
  // Appends one record, values in field order; missing trailing values are null.
  void AppendRecord(std::initializer_list<TFieldValue> values);
  // REQUIRES: the dataset is open. Removes every record.
  void EmptyDataSet();

 protected:
  void InternalOpen() override;
  void InternalClose() override {}
  int InternalRecordCount() const override { return record_count_; }
  const uint8_t* GetRecordData(int index) const override;
  void PostRecord(int index, const uint8_t* record) override;
  uint32_t StoreText(const std::string& text) override;
  const std::string& LoadText(uint32_t handle) const override;

 private:
  bool SameLayout() const;

  std::vector<TFieldDef> stored_defs_;  // the definitions the stored rows were written with
  std::vector<uint8_t> rows_;
  int row_size_ = 0;
  int record_count_ = 0;
  std::vector<std::string> texts_;
};

}  // namespace vcl
