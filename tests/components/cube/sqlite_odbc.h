#pragma once
// The cube tests' way to a database over ODBC: SQLite's ODBC driver registered in a private odbcinst.ini.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vcl/db/ado_query.h"

namespace cube_test {

// A query owned by `owner` over the SQLite database file `db_path`, the driver registered in `dir`. The driver
// manager reads its driver list once per process: every test of the program names the driver as this does.
inline vcl::TADOQuery* sqlite_odbc_query(vcl::TComponent* owner, const std::filesystem::path& dir,
                                         const std::string& db_path, const std::string& sql) {
  std::ofstream((dir / "odbcinst.ini").string()) << "[SQLite3 Cube]\nDriver=" Q_SQLITE_ODBC_DRIVER "\n";
  ::setenv("ODBCSYSINI", dir.c_str(), 1);
  auto* query = new vcl::TADOQuery(owner);
  query->SetConnectionString("Driver=SQLite3 Cube;Database=" + db_path);
  query->SQL()->Add(sql);
  return query;
}

}  // namespace cube_test
