// Small cubes for the fact, query and slicing tests, with SQLite as the oracle: the same records go into a table
// r(id, d0, d1, ..., f0, f1, ...) so that aggregates can be checked against SQL. CubeWorld is a cube with its
// facts registry and fact set, the one every fact and query test starts from.
#pragma once

#include <sqlite3.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "olap/facts/fact_descriptor.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/hypercube.h"

namespace VXOLAP::testing {

struct CubeData {
  std::vector<int32_t> counts;             // members per dimension
  std::vector<std::vector<int32_t>> keys;  // keys[d][record]
  std::vector<std::vector<double>> facts;  // facts[f][record]
  int records() const { return keys.empty() ? 0 : static_cast<int>(keys[0].size()); }
};

// A random cube: every dimension uses all of its members at least once when records allow it.
inline CubeData random_cube_data(std::mt19937& rng, int records, std::vector<int32_t> counts, int facts) {
  CubeData s;
  s.counts = counts;
  for (int32_t c : counts) {
    std::vector<int32_t> col(records);
    for (int r = 0; r < records; ++r) col[r] = r < c ? r : static_cast<int32_t>(rng() % c);
    std::shuffle(col.begin(), col.end(), rng);
    s.keys.push_back(col);
  }
  for (int f = 0; f < facts; ++f) {
    std::vector<double> col(records);
    for (auto& v : col) v = static_cast<double>(static_cast<int>(rng() % 200) - 50) / 4.0;
    s.facts.push_back(col);
  }
  return s;
}

// A bare cube whose member counts a test sets, as the cube file reader does.
class TestCube : public HyperCube {
 public:
  using HyperCube::HyperCube;
  void set_member_count(uint32_t d, int32_t n) { member_counts_[d] = n; }
};

inline HyperCube* make_cube(const CubeData& s) {
  auto* cube = new TestCube(s.records(), static_cast<uint32_t>(s.counts.size()), static_cast<uint32_t>(s.facts.size()));
  for (size_t d = 0; d < s.counts.size(); ++d) {
    cube->set_member_count(static_cast<uint32_t>(d), s.counts[d]);
    std::copy(s.keys[d].begin(), s.keys[d].end(), cube->dim_column(static_cast<uint32_t>(d)));
  }
  for (size_t f = 0; f < s.facts.size(); ++f)
    std::copy(s.facts[f].begin(), s.facts[f].end(), cube->fact_column(static_cast<uint32_t>(f)));
  return cube;
}

// A cube over `data` with a facts registry and a fact set, no fact in use yet.
struct CubeWorld {
  CubeData data;
  nucla::PTDirectSmartPtr<HyperCube> cube;
  nucla::PTDirectSmartPtr<FactsRegistry> registry;
  nucla::PTDirectSmartPtr<FactSet> facts;

  explicit CubeWorld(CubeData d) : data(std::move(d)) {
    cube = make_cube(data);
    registry = new FactsRegistry(cube.get());
    facts = new FactSet(registry.get());
  }
  // Puts a registered fact in use and answers its number.
  int add(FactDescriptor* f) {
    facts->set_fact_active(f->number, true);
    return f->number;
  }
  // A basic fact over column `column`, in use.
  int basic(int column, int8_t aggregator, const std::vector<dim_aggregator_t>* per_dim = nullptr) {
    return add(registry->add_basic_fact(column, aggregator, per_dim));
  }
  // A fact derived from `base` by modifier `code`, in use.
  int derived(int base, uint8_t code, int32_t flags = 0) { return add(registry->add_derived_fact(base, code, flags)); }
  double value(int f, const DPoint& p) const { return registry->fact(f)->value_at(p); }
};

class Sql {
 public:
  explicit Sql(const CubeData& s) {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite");
    std::string create = "CREATE TABLE r(id INTEGER";
    for (size_t d = 0; d < s.counts.size(); ++d) create += ", d" + std::to_string(d) + " INTEGER";
    for (size_t f = 0; f < s.facts.size(); ++f) create += ", f" + std::to_string(f) + " REAL";
    exec(create + ")");
    exec("BEGIN");
    for (int r = 0; r < s.records(); ++r) {
      std::string row = "INSERT INTO r VALUES(" + std::to_string(r);
      for (const auto& k : s.keys) row += "," + std::to_string(k[r]);
      for (const auto& f : s.facts) row += "," + std::to_string(f[r]);
      exec(row + ")");
    }
    exec("COMMIT");
  }
  ~Sql() { sqlite3_close(db_); }
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string e = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(e + " in " + sql);
    }
  }
  // Rows of a query, every column as a double (NULL as NaN).
  std::vector<std::vector<double>> rows(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    std::vector<std::vector<double>> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<double> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        row.push_back(sqlite3_column_type(st, i) == SQLITE_NULL ? NAN : sqlite3_column_double(st, i));
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }
  double value(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() || r[0].empty() ? NAN : r[0][0];
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace VXOLAP::testing
