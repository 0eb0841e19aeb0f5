// The parts of TADOQuery behind its interface: the record stage both sources fill, the ODBC and
// dBase sources, and the parsers of connection strings and of the one statement a dBase folder
// answers. Included by ado_query.cpp and the tests.
#pragma once

#include "vcl/db/field.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// Records as a source reads them, before the dataset's fields exist: per record and column in
// order one tagged value. The stage learns the longest text of each column, so that a string
// field is made wide enough for every value it must hold.
class RecordStage {
 public:
  struct Column {
    std::string Name;
    TFieldType Type;
    int DeclaredSize;    // of string columns; 0 when unknown
    size_t LongestText;  // bytes of the longest text value seen
  };

  void AddColumn(std::string name, TFieldType type, int declared_size = 0);
  const std::vector<Column>& Columns() const { return columns_; }
  int RecordCount() const { return records_; }

  // One value each, in column order; then EndRecord. Integer checks the range of its column's type.
  void Null() { Tag(0); }
  void Integer(int64_t value);
  void Number(double value);
  void Text(const char* data, size_t size);
  void EndRecord();

  // The Size a string field of column c needs.
  int FieldSize(size_t c) const;

  // Walks the staged values in order; REQUIRES: Rewind first.
  void Rewind() { read_ = 0; }
  bool ReadNull() { return arena_[read_++] == 0; }
  int64_t ReadInteger();
  double ReadNumber();
  std::string_view ReadText();

 private:
  void Tag(uint8_t tag);
  [[noreturn]] void Fail(const std::string& what) const;

  std::vector<Column> columns_;
  std::vector<uint8_t> arena_;
  size_t read_ = 0;
  size_t column_ = 0;  // of the next value of the record being staged
  int records_ = 0;
};

// Reads what sql answers through the driver manager into stage (columns and records).
void FetchOdbc(const std::string& connection, const std::string& sql, RecordStage& stage);

// Reads the dBase table (a file name checked by ValidateDbfTableName) of folder into stage, without
// its deleted records.
void FetchDbf(const std::string& folder, const std::string& table, RecordStage& stage);

struct ConnectionPart {
  std::string Key;    // as written, without surrounding blanks
  std::string Value;  // without its quotes or braces
};
// Splits "key=value;key=\"value; with ; inside\";key={value}" into its parts; raises EDatabaseError
// for a part without '=' or an unterminated quote.
std::vector<ConnectionPart> ParseConnectionString(std::string_view text);
// The value of key (compared without case) or null.
const std::string* FindConnectionPart(const std::vector<ConnectionPart>& parts, std::string_view key);

// The table of "select * from <table>" with an optional ';'; false for any other statement.
bool ParseSelectAll(std::string_view sql, std::string& table);
// The file name of a dBase table named in SQL: ".dbf" added when it has no extension. Raises
// EDatabaseError for a name that could reach outside its folder or is not a .dbf file.
std::string ValidateDbfTableName(const std::string& table);

}  // namespace vcl
