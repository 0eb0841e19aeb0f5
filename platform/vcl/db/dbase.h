// dBase III tables (.dbf): a reader for the query dataset's dBase folders and a writer for sample data.
//
// Only the dBase III field types C (text), N (number, with or without decimals) and D (date) are
// known; a file with any other type is refused whole. Text is stored in Windows code page 1252 and
// read and written here as UTF-8.
//
// The reader works on the bytes of a file, which are untrusted: every header field, length and count
// is checked against the bytes there are before use, and a bad file raises EDatabaseError with a text
// that names the file and what is wrong. Values are checked when they are read. A caller reading from
// disk needs only the bytes the header declares (DbfDeclaredLength), not the whole file.
#pragma once

#include "vcl/classes/file_replace.h"
#include "vcl/db/field.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vcl {

struct DbfFieldDesc {
  std::string Name;  // as stored (ASCII, up to 10 characters)
  char Type = 'C';   // 'C', 'N' or 'D'
  int Length = 0;    // bytes in the record
  int Decimals = 0;  // digits after the point of an N field
  int Offset = 0;    // of the field in a record, after the deletion flag
};

// The bytes a table needs from the start of its file, as its first 12 bytes declare them: the header and
// every record (the end-of-file mark after them is not needed). 0 when fewer than 12 bytes are given.
uint64_t DbfDeclaredLength(const uint8_t* data, size_t size);

class DbfReader {
 public:
  // data holds the first `size` bytes of a file of `file_size` bytes (the whole file when file_size is 0).
  // Refuses a file whose header declares more than the file holds, and data that does not hold what the header
  // declares (at most DbfDeclaredLength bytes are needed).
  // REQUIRES: data stays valid and unchanged while the reader is used. name appears in error texts.
  DbfReader(const uint8_t* data, size_t size, std::string name, uint64_t file_size = 0);

  const std::vector<DbfFieldDesc>& Fields() const { return fields_; }
  uint32_t RecordCount() const { return record_count_; }  // deleted records included
  bool Deleted(uint32_t record) const;

  // The value of a field of a record; false when it is blank (N and D: no value).
  // Text: trailing blanks and anything after a NUL removed, decoded to UTF-8; never blank.
  void GetText(uint32_t record, int field, std::string& out) const;
  // N: the number. Raises when the text is not a plain decimal number.
  bool GetNumber(uint32_t record, int field, double& out) const;
  // N without decimals and at most 9 digits wide: the exact integer.
  bool GetInteger(uint32_t record, int field, int64_t& out) const;
  // D: "YYYYMMDD" as a TDateTime; blank or all zeros is no value. Raises for an impossible date.
  bool GetDate(uint32_t record, int field, TDateTime& out) const;

  // The dataset field type an N or C or D field reads as.
  TFieldType FieldType(int field) const;

 private:
  std::string_view Raw(uint32_t record, int field) const;
  [[noreturn]] void Fail(const std::string& what) const;
  [[noreturn]] void FailValue(uint32_t record, int field, const std::string& what) const;

  const uint8_t* data_;
  std::string name_;
  uint32_t record_count_ = 0;
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 0;
  bool ansi_ = true;  // text in code page 1252; otherwise only ASCII text is accepted
  std::vector<DbfFieldDesc> fields_;
};

// One value for DbfWriter: no value, an integer, a number or a text. D fields take a TDateTime
// (whole days) or a text "YYYY-MM-DD" or "YYYYMMDD"; N fields take numbers or integers.
using DbfValue = std::variant<std::monostate, int64_t, double, std::string>;

struct DbfFieldDef {
  std::string Name;  // a letter, then letters, digits or '_'; at most 10 characters
  char Type = 'C';
  int Length = 0;    // C: 1..254; N: 1..20; D: 8 (0 means 8)
  int Decimals = 0;  // N only: 0..15, and room for the point and a digit before it
};

// Writes a dBase III table into a temporary file beside path and renames it over path on Commit,
// so an existing table is replaced only by a complete one. A writer destroyed without Commit
// removes its temporary file. Values that do not fit their field raise EDatabaseError (nothing is
// cut or rounded away silently beyond the field's decimals).
class DbfWriter {
 public:
  DbfWriter(std::string path, std::vector<DbfFieldDef> fields);
  ~DbfWriter();
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  // The date of the last update in the header; today (UTC) unless set.
  void SetLastUpdate(int year, int month, int day);
  // Values in field order; missing trailing values are blank.
  void AddRecord(const std::vector<DbfValue>& values);
  uint32_t RecordCount() const { return record_count_; }
  void Commit();

 private:
  void WriteHeader();
  void Abandon();
  [[noreturn]] void Fail(const std::string& what) const;

  std::string path_;
  TFileReplacement replacement_;
  std::FILE* file_ = nullptr;
  std::vector<DbfFieldDef> fields_;
  std::vector<uint8_t> record_;
  uint32_t record_count_ = 0;
  int year_ = 0, month_ = 0, day_ = 0;
};

}  // namespace vcl
