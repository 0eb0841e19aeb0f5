// Delimited-text export of a cube's records and import of delimited text into a record source, one record
// per line (the line format is in csv_line.h). Export writes the own dimensions' values, then every fact as
// the separator plus "%.15G" in the library's own notation (".5", "1.E+5"), then '\n'. Import reads lines
// up to '\n' (a CR before it is dropped), skips blank ones and loads every other line as one record.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "olap/store/hypercube.h"
#include "tekvar/record_source.h"

namespace VXOLAP {

// Writes every record of `cube`. Raises `csv_record_too_big` when a record's line would pass 8190 characters (nothing
// of that record is written) and `csv_write_failed` when the stream fails after a line; earlier lines stay written.
void export_csv(HyperCube& cube, std::ostream& out, char separator);

// Loads every non-blank line into `source` (a Dataset, or any source that accepts inserts). Raises `bad_csv_line`
// with the line number (counted from 1 at the first line this call reads) for a line that does not parse
// into the record type, whose insert does not answer 0, or that is longer than 8191 characters; lines loaded
// before stay loaded. Errors of the source's insert pass through unchanged.
void import_csv(LMXDataSet& source, std::istream& in, char separator);

// How import_csv reads: up to `threads` parse at once (0: one per core the process may run on) when the source is
// a Dataset (any other source is loaded on the calling thread), each taking `block_bytes` of text at a time (0: the
// default; at least 64 KiB). An input whose length the stream tells starts a thread only for each `thread_bytes` of
// it (0: the default, 16 MiB): below that another thread costs more than it saves. The records, their order, the
// members and any error are the same whatever the numbers.
struct CsvImportOptions {
  unsigned threads = 0;
  size_t block_bytes = 0;
  size_t thread_bytes = 0;
};
void import_csv(LMXDataSet& source, std::istream& in, char separator, const CsvImportOptions& options);
// The threads an import of `bytes` of text starts with those options (`threads` already resolved, at least 1; 0
// bytes: a length the stream does not tell, which keeps them all).
unsigned csv_import_threads(uint64_t bytes, unsigned threads, size_t thread_bytes);

// Writes the fields of `record` joined by the separator into buffer[0..size). Returns the characters written,
// or -1 when they do not fit with a terminating NUL.
int32_t format_csv_record(const tekvar::StructRef& record, char* buffer, size_t size, char separator);

// Parses one line into `record` (zeroed first): the field count must match, one trailing separator is
// accepted, and every non-empty field must convert (a leading part suffices: "12abc" reads 12).
bool parse_csv_record(const char* text, const tekvar::StructPtr& record, char separator);

// Loads one parsed line into a record source.
class CsvRecordLoader {
 public:
  virtual ~CsvRecordLoader() = default;
  virtual bool load_line(const char* text, char separator) = 0;
};

// A loader for `source`: records of a Dataset's source type for a Dataset, of the record type otherwise.
std::unique_ptr<CsvRecordLoader> make_csv_loader(LMXDataSet& source);

}  // namespace VXOLAP
