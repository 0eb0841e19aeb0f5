// The demo's sample tables, generated from a fixed seed so every build writes the same bytes.
//
// Sales.dbf holds every field the demo's code paths use (a DATE, five text dimensions and the two facts AMOUNT and
// NUMBER); the smaller tables leave fields out so each branch of the rank-fact rule is met: Marketing has AMOUNT
// only, Budget NUMBER only, Balance neither. Rows are also available in memory, so a test can load the very same
// records into its oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/db/dbase.h"

namespace demo {

struct SampleTable {
  std::string file_name;  // "Sales.dbf"
  std::vector<vcl::DbfFieldDef> fields;
  std::vector<std::vector<vcl::DbfValue>> rows;  // DATE as "YYYYMMDD" text
};

// The four tables; `sales_records` sizes Sales (the others have fixed sizes).
std::vector<SampleTable> MakeSampleTables(int sales_records = 20000);
// A Sales-shaped table of `records` rows (the large performance cube's source), from its own seed.
SampleTable MakeLargeSales(int records);

// Writes each table into `folder` (created when missing) and the ODBC file data source the demo's connection
// string names. Tables are replaced whole (see DbfWriter).
void WriteSampleData(const std::string& folder, int sales_records = 20000);
void WriteTable(const std::string& folder, const SampleTable& table);
// Writes the data source file into `folder`, the dBase folder source over that folder; a failed write keeps the
// old file.
void WriteDsnFile(const std::string& folder);

// The ODBC file data source the connection string names; the dBase folder driver reads the folder from DBQ.
constexpr const char* kDsnFileName = "QuorinCubeDbfData.dsn";

}  // namespace demo
