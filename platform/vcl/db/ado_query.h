// TADOQuery: a read-only dataset of the records a query answers, over unixODBC.
//
// ConnectionString takes either an ODBC connection string ("DSN=name;..." or
// "Driver=name;Database=...;"), handed to the driver manager as it stands, or the provider form
// "Provider=MSDASQL.1;...;Extended Properties=\"<ODBC connection string>\"", whose extended
// properties are the ODBC connection string. An ODBC connection string that names a folder with
// DBQ (or DefaultDir) and neither a driver nor a data source (a FILEDSN is not read) is a folder of
// dBase tables: it answers only "select * from <table>" or "select * from <table>.dbf", read from
// that folder by our own dBase III reader (see dbase.h); the table name is a plain file name, never
// a path, and is matched without regard to case when no file has it exactly.
//
// Open runs SQL and reads every record into memory, as a client-side cursor does; the connection
// is closed again before Open returns. Column types map to fields as the ODBC types say:
//   VARCHAR, CHAR (up to 8192)  ftString, ftFixedChar (Size: the declared size, or the longest
//                               value if longer; SQLite does not hold texts to their declared size)
//   LONGVARCHAR, longer texts   ftMemo      WCHAR, WVARCHAR  ftWideString
//   TINYINT, SMALLINT           ftSmallint (unsigned SMALLINT: ftWord)
//   INTEGER                     ftInteger  (unsigned: ftLargeint)   BIGINT  ftLargeint
//   REAL, FLOAT, DOUBLE         ftFloat     NUMERIC, DECIMAL  ftBCD
//   DATE, TIME, TIMESTAMP       ftDate, ftTime, ftDateTime          BIT  ftBoolean
//   BINARY, VARBINARY, LONGVARBINARY  ftBlob
// dBase fields: C ftString, N without decimals up to 9 digits ftInteger, other N ftFloat, D ftDate.
// SQL NULL and blank dBase numbers and dates read as null (blank dBase text as an empty text).
// Errors raise EDatabaseError with the driver's diagnostics; the connection string itself (it may
// hold a password) is never quoted.
#pragma once

#include "vcl/classes/lists.h"
#include "vcl/db/dataset.h"

#include <memory>
#include <string>
#include <vector>

namespace vcl {

class RecordStage;

class TADOQuery : public TDataSet {
  VCL_CLASS(TADOQuery, TDataSet)
 public:
  explicit TADOQuery(TComponent* owner = nullptr);
  // NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
  ~TADOQuery() override;

  // Both take effect at the next Open.
  const std::string& ConnectionString() const { return connection_string_; }
  void SetConnectionString(const std::string& value) { connection_string_ = value; }
  TStrings* SQL() { return &sql_; }
  void SetSQL(TStrings* value) { sql_.Assign(value); }

  // Streamed with forms: ConnectionString and SQL.
  static void Published(TPropList& list);

 protected:
  void InternalOpen() override;
  void InternalLoadRecords() override;
  void InternalClose() override;
  int InternalRecordCount() const override { return record_count_; }
  const uint8_t* GetRecordData(int index) const override;
  void PostRecord(int index, const uint8_t* record) override;  // raises: the records are read-only
  uint32_t StoreText(const std::string& text) override;
  const std::string& LoadText(uint32_t handle) const override;

 private:
  std::string connection_string_;
  TStringList sql_;
  std::unique_ptr<RecordStage> stage_;  // the records read by InternalOpen until the fields exist
  std::vector<uint8_t> rows_;
  int record_count_ = 0;
  std::vector<std::string> texts_;
};

}  // namespace vcl
