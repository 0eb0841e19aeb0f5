/*
 * Builds the demonstration tables in memory from seeded pseudo-random draws and writes them as
 * dBase files next to an ODBC data source file. Each table builder seeds its own generator, fills
 * a field list and appends rows whose values stand in the order of those fields. The output
 * depends on the exact sequence of draws, so adding, removing or moving a draw changes the values
 * that follow it in that table. Writing creates the folder with the tables first, and the data
 * source file comes last.
 */
#include "demo/sample_data.h"

#include <cstdio>
#include <filesystem>

#include "vcl/classes/file_replace.h"
#include "vcl/classes/streams.h"

namespace demo {
namespace {

// A small generator of our own (splitmix64): the standard distributions differ between libraries, and the
// sample data must be the same bytes everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Unsigned arithmetic wraps by definition, so the sequence for a seed is the same on every
  // platform.
  uint64_t next() {
    uint64_t mixed = (state_ += 0x9E3779B97F4A7C15ull);
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    return mixed ^ (mixed >> 31);
  }
  // Gives 0 to n - 1; n must be positive, since zero would divide by zero.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// Each country stands under one region only, so the pair forms a clean two-level hierarchy.
struct Region {
  const char* name;
  const char* countries[4];
};

// The builders draw indexes with literal bounds (5 regions, 4 countries, 8 departments and so on),
// so a change in the length of one of these lists needs the same change in the draws. Names must
// also fit the field widths declared in the builders.
const Region kRegions[] = {
    {"Europe", {"Germany", "France", "Italy", "Spain"}},         {"North America", {"USA", "Canada", "Mexico", "Cuba"}},
    {"South America", {"Brazil", "Argentina", "Chile", "Peru"}}, {"Asia", {"Japan", "China", "India", "Korea"}},
    {"Oceania", {"Australia", "New Zealand", "Fiji", "Samoa"}},
};
const char* const kDeparts[] = {"Sales", "Service", "Retail", "Wholesale", "Online", "Export", "Leasing", "Support"};
const char* const kMaterials[] = {"Steel",  "Oak",    "Glass",  "Copper", "Marble",
                                  "Cotton", "Silver", "Bamboo", "Slate",  "Amber"};
const char* const kGoods[] = {"Chair", "Table", "Lamp", "Shelf", "Vase"};
const char* const kManagers[] = {"Adams", "Baker",  "Clark", "Davis", "Evans",  "Foster",
                                 "Grant", "Hughes", "Irwin", "Jones", "Keller", "Lewis"};
const char* const kChannels[] = {"Print", "Radio", "Television", "Web", "Mail", "Fairs"};
const char* const kAccounts[] = {"Cash", "Receivables", "Inventory", "Equipment", "Payables", "Loans", "Equity"};

constexpr int kFirstYear = 2022;
constexpr int kYears = 4;  // 2022-2025

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Day `n` (0-based) of the sample period as "YYYYMMDD".
std::string day_text(int n) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = kFirstYear;
  // Whole years are taken off first, then whole months. For n = 789, 2022 and 2023 take 730 and
  // leave 59; January 2024 takes 31 and leaves 28, which is below February's 29, so the result is
  // "20240229".
  for (;;) {
    int len = leap(year) ? 366 : 365;
    if (n < len) break;
    n -= len;
    ++year;
  }
  int month = 0;
  for (;; ++month) {
    int len = days[month] + (month == 1 && leap(year) ? 1 : 0);
    if (n < len) break;
    n -= len;
  }
  // Large enough for three ints of any value, so the text is not cut.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month + 1, n + 1);
  return buf;
}

// 365 + 365 + 366 + 365 = 1461 days, so the draws of 0 to 1460 end exactly on 2025-12-31.
int period_days() {
  int total = 0;
  for (int y = kFirstYear; y < kFirstYear + kYears; ++y) total += leap(y) ? 366 : 365;
  return total;
}

// The units digit picks the material and the tens digit the goods, so 0 to 49 give fifty different
// names: 37 is "Bamboo Shelf".
std::string product(int i) {
  return std::string(kMaterials[i % 10]) + " " + kGoods[(i / 10) % 5];
}

// Amounts in cents, so the stored two decimals are exact.
double cents(Random& r, int low, int high) {
  // The + 1 makes `high` reachable: 100 and 5000 give 10000 + (0 to 490000) cents, that is 100.00
  // to 5000.00. A negative `low` works the same way.
  return (low * 100 + r.below((high - low) * 100 + 1)) / 100.0;
}

using Row = std::vector<vcl::DbfValue>;

// Rows are drawn one after another, so with the same seed a shorter table equals the beginning of
// a longer one. `records` must not be negative, because the cast for the reserve would turn it
// into a huge size.
SampleTable sales(const std::string& name, int records, uint64_t seed) {
  SampleTable table;
  table.file_name = name;
  table.fields = {{"DATE", 'D', 8, 0},     {"REGION", 'C', 16, 0},  {"COUNTRY", 'C', 16, 0}, {"DEPART", 'C', 12, 0},
                  {"PRODUCT", 'C', 16, 0}, {"MANAGER", 'C', 10, 0}, {"AMOUNT", 'N', 12, 2},  {"NUMBER", 'N', 8, 0}};
  Random rng(seed);
  const int days = period_days();
  table.rows.reserve(size_t(records));
  for (int i = 0; i < records; ++i) {
    const Region& reg = kRegions[rng.below(5)];
    int qty = 1 + rng.below(40);
    int product_no = rng.below(50);
    // The price rises with the product number, from 5 to 24 for product 0 up to 152 to 171 for
    // product 49.
    double price = 5 + product_no * 3 + rng.below(20);
    // Braced initialisation evaluates its elements from left to right, which fixes the order of
    // the draws; a function call with the same arguments would not. The amount is quantity times
    // price plus up to 99 cents: 3 pieces at 42 and a draw of 45 give 12645 cents, stored as
    // 126.45.
    table.rows.push_back(Row{day_text(rng.below(days)), std::string(reg.name), std::string(reg.countries[rng.below(4)]),
                             std::string(kDeparts[rng.below(8)]), product(product_no),
                             std::string(kManagers[rng.below(12)]),
                             double(int64_t(qty * price * 100 + rng.below(100))) / 100.0, int64_t(qty)});
  }
  return table;
}

SampleTable marketing() {
  SampleTable table;
  table.file_name = "Marketing.dbf";
  table.fields = {{"DATE", 'D', 8, 0},     {"REGION", 'C', 16, 0},  {"COUNTRY", 'C', 16, 0}, {"DEPART", 'C', 12, 0},
                  {"CHANNEL", 'C', 12, 0}, {"PRODUCT", 'C', 16, 0}, {"AMOUNT", 'N', 12, 2}};
  Random rng(2);
  const int days = period_days();
  for (int i = 0; i < 4000; ++i) {
    const Region& reg = kRegions[rng.below(5)];
    table.rows.push_back(Row{day_text(rng.below(days)), std::string(reg.name), std::string(reg.countries[rng.below(4)]),
                             std::string(kDeparts[rng.below(8)]), std::string(kChannels[rng.below(6)]),
                             product(rng.below(50)), cents(rng, 100, 5000)});
  }
  return table;
}

SampleTable budget() {
  SampleTable table;
  table.file_name = "Budget.dbf";
  table.fields = {{"DATE", 'D', 8, 0},    {"REGION", 'C', 16, 0},  {"COUNTRY", 'C', 16, 0},
                  {"DEPART", 'C', 12, 0}, {"PRODUCT", 'C', 16, 0}, {"NUMBER", 'N', 8, 0}};
  Random rng(3);
  const int days = period_days();
  for (int i = 0; i < 3000; ++i) {
    const Region& reg = kRegions[rng.below(5)];
    table.rows.push_back(Row{day_text(rng.below(days)), std::string(reg.name), std::string(reg.countries[rng.below(4)]),
                             std::string(kDeparts[rng.below(8)]), product(rng.below(50)),
                             int64_t(10 + rng.below(500))});
  }
  return table;
}

SampleTable balance() {
  SampleTable table;
  table.file_name = "Balance.dbf";
  table.fields = {{"DATE", 'D', 8, 0},    {"REGION", 'C', 16, 0},  {"COUNTRY", 'C', 16, 0},
                  {"DEPART", 'C', 12, 0}, {"ACCOUNT", 'C', 12, 0}, {"SALDO", 'N', 12, 2}};
  Random rng(4);
  const int days = period_days();
  for (int i = 0; i < 2500; ++i) {
    const Region& reg = kRegions[rng.below(5)];
    table.rows.push_back(Row{day_text(rng.below(days)), std::string(reg.name), std::string(reg.countries[rng.below(4)]),
                             std::string(kDeparts[rng.below(8)]), std::string(kAccounts[rng.below(7)]),
                             cents(rng, -20000, 50000)});
  }
  return table;
}

}  // namespace

// Separate seeds keep the tables independent: another `sales_records` leaves the other three
// unchanged.
std::vector<SampleTable> MakeSampleTables(int sales_records) {
  std::vector<SampleTable> out;
  out.push_back(sales("Sales.dbf", sales_records, 1));
  out.push_back(marketing());
  out.push_back(budget());
  out.push_back(balance());
  return out;
}

SampleTable MakeLargeSales(int records) {
  return sales("Sales500k.dbf", records, 5);
}

void WriteTable(const std::string& folder, const SampleTable& table) {
  std::filesystem::create_directories(folder);
  vcl::DbfWriter writer(folder + "/" + table.file_name, table.fields);
  // A fixed header date keeps the files identical from build to build.
  writer.SetLastUpdate(2025, 12, 31);
  for (const auto& row : table.rows) writer.AddRecord(row);
  // Must follow the last record; an exception while adding one leaves the function before this
  // call.
  writer.Commit();
}

void WriteSampleData(const std::string& folder, int sales_records) {
  for (const SampleTable& table : MakeSampleTables(sales_records)) WriteTable(folder, table);
  WriteDsnFile(folder);
}

// Does not create the folder itself, so the folder has to exist already.
void WriteDsnFile(const std::string& folder) {
  const std::string dsn = "[ODBC]\nDRIVER=dBase folder\nDefaultDir=.\n";
  vcl::ReplaceFileWith(folder + "/" + kDsnFileName,
                       [&dsn](vcl::TStream* out) { out->WriteBuffer(dsn.data(), static_cast<int64_t>(dsn.size())); });
}

}  // namespace demo
