// The ODBC source of TADOQuery: connect, run the statement, describe its columns, read every record.
#include "vcl/db/query_source.h"

#include "vcl/rtl/date_time.h"

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace vcl {
namespace {

// Texts of CHAR and VARCHAR columns up to this many bytes are string fields; longer ones are memos.
constexpr SQLULEN kMaxStringSize = 8192;

// Joins up to three diagnostic records of a handle, which ODBC numbers from 1, as "[state]
// message; [state] message". It has to run before another ODBC call on that handle, which would
// replace the records. A message longer than the buffer comes back cut short but still counts as a
// success.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  for (SQLSMALLINT i = 1; i <= 3; ++i) {
    SQLCHAR state[6] = {0};
    SQLCHAR message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length);
    if (!SQL_SUCCEEDED(r)) break;
    if (!out.empty()) out += "; ";
    out += "[" + std::string(reinterpret_cast<char*>(state)) + "] " + reinterpret_cast<char*>(message);
  }
  return out.empty() ? "no diagnostics" : out;
}

// Owns one ODBC handle and frees it at the end of the scope, so a throw halfway through a fetch
// still releases it. Copying is barred because two owners would free the same handle twice.
class Handle {
 public:
  Handle(SQLSMALLINT type, SQLHANDLE parent, const char* what) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
      handle_ = SQL_NULL_HANDLE;
      // ODBC reports a failed allocation on the parent, as the new handle does not exist: on the
      // environment for a connection, on the connection for a statement. An environment has no
      // parent, so its message carries no diagnostics.
      throw EDatabaseError(std::string("ODBC: cannot allocate ") + what +
                           (parent != SQL_NULL_HANDLE
                                ? ": " + diagnostics(type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent)
                                : ""));
    }
  }
  ~Handle() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SQLHANDLE get() const { return handle_; }
  // Success with information passes. SQL_NO_DATA counts as a failure here, so callers that expect
  // it test for it first.
  void Check(SQLRETURN r, const char* what) const {
    if (!SQL_SUCCEEDED(r)) throw EDatabaseError(std::string(what) + ": " + diagnostics(type_, handle_));
  }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// Represents the connected state, separate from the allocated handle. If connecting fails, the
// constructor throws and the destructor does not run, so nothing is disconnected that was never
// connected. The handle is held by reference and must outlive this object.
class Connection {
 public:
  Connection(const Handle& dbc, const std::string& text) : dbc_(dbc) {
    dbc.Check(SQLDriverConnect(dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              "Cannot connect through ODBC");
  }
  ~Connection() { SQLDisconnect(dbc_.get()); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  const Handle& dbc_;
};

// Pairs the field type a column is declared with and the C type asked of SQLGetData; the latter
// also selects the branch in the fetch loop.
struct ColumnReader {
  TFieldType type;
  SQLSMALLINT c_type;
};

// Maps an SQL type to its reader and raises for a type outside the list, before any record is
// read. The declared size is set for bounded strings and stays 0 for all other columns.
ColumnReader map_column(const Handle& stmt, SQLUSMALLINT col, const std::string& name, SQLSMALLINT sql_type,
                        SQLULEN size, int& declared) {
  declared = 0;
  SQLLEN is_unsigned = SQL_FALSE;
  // Signedness matters only where it changes the field type: an unsigned 16-bit value such as
  // 65535 needs ftWord, and an unsigned 32-bit one such as 4294967295 needs ftLargeint.
  if (sql_type == SQL_SMALLINT || sql_type == SQL_INTEGER)
    SQLColAttribute(stmt.get(), col, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &is_unsigned);
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
      // Size 0 means the driver gives no usable length, so the column becomes a memo. A VARCHAR of
      // 8192 is still a string field, one of 8193 a memo.
      if (size == 0 || size > kMaxStringSize) return {ftMemo, SQL_C_CHAR};
      declared = static_cast<int>(size);
      return {sql_type == SQL_CHAR ? ftFixedChar : ftString, SQL_C_CHAR};
    // The text form of a GUID is 32 hexadecimal digits and 4 hyphens.
    case SQL_GUID: declared = 36; return {ftString, SQL_C_CHAR};
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return {ftMemo, SQL_C_CHAR};
    case SQL_WCHAR:
    case SQL_WVARCHAR: return {ftWideString, SQL_C_CHAR};
    case SQL_TINYINT: return {ftSmallint, SQL_C_SBIGINT};
    case SQL_SMALLINT: return {is_unsigned == SQL_TRUE ? ftWord : ftSmallint, SQL_C_SBIGINT};
    case SQL_INTEGER: return {is_unsigned == SQL_TRUE ? ftLargeint : ftInteger, SQL_C_SBIGINT};
    case SQL_BIGINT: return {ftLargeint, SQL_C_SBIGINT};
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return {ftFloat, SQL_C_DOUBLE};
    // ftBCD fields store a double, so decimals are fetched as one and keep about 15 significant
    // digits.
    case SQL_NUMERIC:
    case SQL_DECIMAL: return {ftBCD, SQL_C_DOUBLE};
    case SQL_BIT: return {ftBoolean, SQL_C_BIT};
    case SQL_TYPE_DATE:
    case SQL_DATE: return {ftDate, SQL_C_TYPE_DATE};
    case SQL_TYPE_TIME:
    case SQL_TIME: return {ftTime, SQL_C_TYPE_TIME};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return {ftDateTime, SQL_C_TYPE_TIMESTAMP};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return {ftBlob, SQL_C_BINARY};
    default:
      throw EDatabaseError("Column '" + name + "' has SQL type " + std::to_string(sql_type) +
                           ", which this dataset cannot read");
  }
}

// Reads a text or binary value of any length into buffer; false for NULL.
bool get_long(const Handle& stmt, SQLUSMALLINT col, SQLSMALLINT c_type, std::string& buffer, size_t& length) {
  // The driver ends each part of a text with a NUL that the indicator does not count; binary parts
  // have none.
  const size_t terminator = c_type == SQL_C_CHAR ? 1 : 0;
  if (buffer.size() < 256) buffer.resize(256);
  length = 0;
  for (;;) {
    size_t room = buffer.size() - length;
    SQLLEN indicator = 0;
    SQLRETURN r = SQLGetData(stmt.get(), col, c_type, buffer.data() + length, static_cast<SQLLEN>(room), &indicator);
    if (r == SQL_NO_DATA) return true;  // every part was read by the calls before
    stmt.Check(r, "Cannot read a value");
    if (indicator == SQL_NULL_DATA) return false;
    // The indicator gives the bytes left before this call, not the bytes delivered. A text of
    // exactly 256 bytes therefore does not fit a room of 256, while a binary value of that size
    // does.
    bool truncated = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) + terminator > room;
    if (!truncated) {
      length += static_cast<size_t>(indicator);
      return true;
    }
    // Skips the NUL of a cut text, so the next part overwrites it.
    length += room - terminator;
    // For a text of 1000 bytes and a 256-byte buffer, the first call delivers 255 and asks for 255
    // + 1000 + 1 = 1256 bytes; the second reads the remaining 745. With no known total, the buffer
    // doubles until the value ends.
    size_t want = indicator == SQL_NO_TOTAL ? buffer.size() * 2 : length + static_cast<size_t>(indicator) + terminator;
    buffer.resize(std::max(want, buffer.size() * 2));
  }
}

// The record being read is not counted until it is ended, hence the 1 added. The column index is
// 0-based, unlike ODBC's.
[[noreturn]] void bad_value(const RecordStage& stage, size_t col, const std::string& what) {
  throw EDatabaseError("Field '" + stage.Columns()[col].Name + "' in record " +
                       std::to_string(stage.RecordCount() + 1) + " holds " + what);
}

std::string date_text(int y, int m, int d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

TDateTime encode_date(const RecordStage& stage, size_t col, int y, int m, int d) {
  TDateTime out;
  if (!TryEncodeDate(y, m, d, out)) bad_value(stage, col, "an invalid date " + date_text(y, m, d));
  return out;
}

// Turns clock parts into a fraction of a day, or raises naming the field and record; bad_value
// does not return, so the result is set whenever it is used.
TDateTime encode_time(const RecordStage& stage, size_t col, int h, int n, int s, int ms) {
  TDateTime out;
  if (!TryEncodeTime(h, n, s, ms, out)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "an invalid time %02d:%02d:%02d", h, n, s);
    bad_value(stage, col, buf);
  }
  return out;
}

}  // namespace

void FetchOdbc(const std::string& connection, const std::string& sql, RecordStage& stage) {
  // Declaration order sets the cleanup order: the statement is freed first, then the link
  // disconnects, then the connection and environment handles go. ODBC refuses to free a connection
  // handle that is still connected.
  Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "an environment");
  // ODBC requires the version to be set before a connection is allocated from the environment.
  env.Check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
            "ODBC: cannot select version 3");
  Handle dbc(SQL_HANDLE_DBC, env.get(), "a connection");
  Connection link(dbc, connection);
  Handle stmt(SQL_HANDLE_STMT, dbc.get(), "a statement");
  SQLRETURN r = SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  // An update or delete that touches no rows answers SQL_NO_DATA. Letting it through leads to the
  // clearer message below about a statement without records.
  if (r != SQL_NO_DATA) stmt.Check(r, "Query failed");
  SQLSMALLINT count = 0;
  stmt.Check(SQLNumResultCols(stmt.get(), &count), "Query failed");
  if (count <= 0) throw EDatabaseError("The query answers no records (it is not a select statement)");

  std::vector<ColumnReader> readers;
  for (SQLUSMALLINT col = 1; col <= static_cast<SQLUSMALLINT>(count); ++col) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    stmt.Check(SQLDescribeCol(stmt.get(), col, name, sizeof name, &name_length, &sql_type, &size, &digits, &nullable),
               "Cannot describe the query's columns");
    std::string field_name = reinterpret_cast<char*>(name);
    // Computed columns may come without a name; an unnamed second column becomes COLUMN2.
    if (field_name.empty()) field_name = "COLUMN" + std::to_string(col);
    int declared = 0;
    // Readers stay in column order, so reader c belongs to ODBC column c + 1.
    readers.push_back(map_column(stmt, col, field_name, sql_type, size, declared));
    stage.AddColumn(field_name, readers.back().type, declared);
  }

  // Shared by all long values and never shrunk, so only the returned length tells where a value
  // ends.
  std::string buffer;
  while ((r = SQLFetch(stmt.get())) != SQL_NO_DATA) {
    stmt.Check(r, "Cannot read the query's records");
    // Columns are read once each in ascending order, which many drivers demand of SQLGetData. Each
    // branch passes exactly one value or null to the stage, keeping values aligned with the
    // declared columns, and its continue moves on to the next column.
    for (size_t c = 0; c < readers.size(); ++c) {
      auto col = static_cast<SQLUSMALLINT>(c + 1);
      const ColumnReader& reader = readers[c];
      SQLLEN indicator = 0;
      switch (reader.c_type) {
        case SQL_C_CHAR:
        case SQL_C_BINARY: {
          size_t length = 0;
          if (get_long(stmt, col, reader.c_type, buffer, length))
            stage.Text(buffer.data(), length);
          else
            stage.Null();
          continue;
        }
        // Every integer width is fetched as 64 bits, so one branch serves smallint, word, integer
        // and largeint columns.
        case SQL_C_SBIGINT: {
          SQLBIGINT v = 0;
          stmt.Check(SQLGetData(stmt.get(), col, SQL_C_SBIGINT, &v, sizeof v, &indicator), "Cannot read a value");
          if (indicator == SQL_NULL_DATA)
            stage.Null();
          else
            stage.Integer(v);
          continue;
        }
        case SQL_C_BIT: {
          unsigned char v = 0;
          stmt.Check(SQLGetData(stmt.get(), col, SQL_C_BIT, &v, sizeof v, &indicator), "Cannot read a value");
          if (indicator == SQL_NULL_DATA)
            stage.Null();
          else
            stage.Integer(v != 0);
          continue;
        }
        case SQL_C_DOUBLE: {
          double v = 0;
          stmt.Check(SQLGetData(stmt.get(), col, SQL_C_DOUBLE, &v, sizeof v, &indicator), "Cannot read a value");
          if (indicator == SQL_NULL_DATA)
            stage.Null();
          else
            stage.Number(v);
          continue;
        }
        case SQL_C_TYPE_DATE: {
          SQL_DATE_STRUCT v{};
          stmt.Check(SQLGetData(stmt.get(), col, SQL_C_TYPE_DATE, &v, sizeof v, &indicator), "Cannot read a value");
          if (indicator == SQL_NULL_DATA)
            stage.Null();
          else
            stage.Number(encode_date(stage, c, v.year, v.month, v.day));
          continue;
        }
        case SQL_C_TYPE_TIME: {
          SQL_TIME_STRUCT v{};
          stmt.Check(SQLGetData(stmt.get(), col, SQL_C_TYPE_TIME, &v, sizeof v, &indicator), "Cannot read a value");
          if (indicator == SQL_NULL_DATA)
            stage.Null();
          else
            stage.Number(encode_time(stage, c, v.hour, v.minute, v.second, 0));
          continue;
        }
        default: {
          SQL_TIMESTAMP_STRUCT v{};
          stmt.Check(SQLGetData(stmt.get(), col, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &indicator),
                     "Cannot read a value");
          if (indicator == SQL_NULL_DATA) {
            stage.Null();
            continue;
          }
          // The fraction counts nanoseconds, so a value below one billion keeps the milliseconds
          // at 999 or less; 123456789 becomes 123, the rest being dropped.
          if (v.fraction >= 1000000000u) bad_value(stage, c, "an invalid fraction of a second");
          int ms = static_cast<int>(v.fraction / 1000000u);
          // 1899-12-29 06:00 has day -1 and time 0.25 and must become -1.25; adding would give
          // -0.75, which is 18:00 on the following day.
          TDateTime day = encode_date(stage, c, v.year, v.month, v.day);
          TDateTime time = encode_time(stage, c, v.hour, v.minute, v.second, ms);
          // Before 1899-12-30 the whole part is negative while the fraction still counts forward.
          stage.Number(day >= 0 ? day + time : day - time);
          continue;
        }
      }
    }
    stage.EndRecord();
  }
}

}  // namespace vcl
