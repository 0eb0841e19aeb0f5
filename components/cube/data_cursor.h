#pragma once
// The data cursor: collects the records a cube is built from. It checks the cube's dimension and fact
// definitions against a record source, then reads the records into an engine Dataset, pre-grouping them when
// the cube asks for it. Sources: a class-library dataset (through VCLDataSet) and a delimited text file.
//
// An application fills a cube from its own code through the exported TQuorinCursor: the cube creates one, the
// application loads one or more sources into it, and the cube is built from the cursor. While a cursor exists,
// its item sits in the cube's chain and refuses changes of the dimension or fact definitions.
//
// Delimited text: one record a line, fields separated by ';'. A field starting with '"' is quoted: it ends at
// the next '"' that is not doubled, a doubled one stands for one quote, and text after the closing quote up to
// the next ';' is ignored. An optional header line names the columns (at most 192, at most 8192 characters).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/base/notify.h"
#include "olap/store/dataset.h"
#include "vcl/classes/lists.h"
#include "vcl/db/dataset.h"

namespace Quorincube {

// The records a cube is built from. Slot order is part of the exported interface.
class TQuorinCursor {
 public:
  virtual ~TQuorinCursor() = default;
  // The flags of a delimited text file's import (ImportFile) and export (TQuorinCube::ExportData).
  enum : int {
    df_header_row = 0x01,  // the file's first line names the columns
  };
  // Reads every record of the dataset. A field map line "source=field" reads the source name (matched
  // exactly) from another dataset field; the map may be nil.
  virtual void LoadDataSet(vcl::TDataSet* dataset, vcl::TStrings* field_map) = 0;
  virtual void reserved() {}
  // Reads a delimited text file; df_header_row: its first line is a header of column names, at most 8192 characters
  // (a longer one is refused with message 48 without reading on). A leading UTF-8 byte-order mark is skipped.
  virtual void ImportFile(const char* path, int flags) = 0;
  virtual int FieldCount() = 0;
  virtual std::string FieldName(int index) = 0;
  // A dimension's FieldType, oft_Currency for a fact; message 12 for any other name.
  virtual TOLAPFieldType FieldType(int index) = 0;
  virtual uint32_t RecordCount() = 0;
  // Message 40 while no record was read.
  virtual VXOLAP::Dataset* GetDataset() = 0;
};

// The process-wide cap on records read from a dataset; 0xFFFFFFFF (the start value) means none.
void set_cube_data_capacity(uint32_t limit);
uint32_t cube_data_capacity();

// Splits a line of delimited text into names: stops at the end, at the first empty field, or at `max_names`.
// Repeated names are left out.
std::vector<std::string> split_delimited_names(std::string_view line, size_t max_names = 192);
// A name as the delimited format writes it: quoted (with doubled quotes) when it starts with '"' or holds ';'.
std::string quote_delimited_name(const std::string& name);

class data_cursor_t : public TQuorinCursor {
 public:
  // What the cursor takes of its cube: copies of the definitions, the cube's chain, its Name and PreGrouping.
  data_cursor_t(const TCubeDims* dims, const TCubeFacts* facts, notify_chain_t* chain, std::string cube_name,
                bool pregrouping);
  ~data_cursor_t() override;

  void LoadDataSet(vcl::TDataSet* dataset, vcl::TStrings* field_map) override;
  void ImportFile(const char* path, int flags) override;
  int FieldCount() override { return fields_.Count(); }
  std::string FieldName(int index) override { return fields_.Strings(index); }
  TOLAPFieldType FieldType(int index) override;
  uint32_t RecordCount() override;
  VXOLAP::Dataset* GetDataset() override;

  // The cursor's copies: LoadDataSet fills in the FieldType of dimensions that had none.
  TCubeDims* dims() { return &dims_; }
  TCubeFacts* facts() { return &facts_; }

 private:
  class notify_cursor_t : public notify_self_rem_t {
   public:
    notify_cursor_t() : notify_self_rem_t(nullptr, false) {}
    void changed(vcl::TComponent* provider, uint32_t bits) override;
  };

  void check_fields(vcl::TDataSet* dataset, vcl::TStrings* field_map);
  void read_dataset(vcl::TDataSet* dataset, vcl::TStrings* field_map);
  void fill(LMXDataSet& source);
  // The dimension whose FieldName is a derived dimension's SrcName; message 12 when none.
  TCubeDim* base_of(TCubeDim* dim) const;

  TCubeDims dims_;
  TCubeFacts facts_;
  vcl::TStringList fields_;
  std::string cube_name_;
  notify_cursor_t item_;
  bool pregrouping_;
  VXOLAP::DatasetP dataset_;
};

}  // namespace Quorincube
