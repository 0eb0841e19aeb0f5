/*
 * Checks the dBase table reader, the writer and SQL queries over a folder of tables, against an
 * independent Python program and against hand-computed bytes. In the oracle tests a table goes
 * from one side to the other and both are compared as text lines, one per record, with the query's
 * side made by dump_records. The remaining tests work on bytes: they write a small table,
 * overwrite chosen offsets and look at the error message. A written table exists under its name
 * once Commit has run, so each test commits before it reads back.
 */
#include "vcl/db/dbase.h"

#include "db_test_util.h"
#include "vcl/db/ado_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace vcl;
using db_test::TempDir;

// The script takes a subcommand: "write" makes a table and prints its expected lines, "dump"
// prints the fields and records of a table it is given.
const std::string kOracle = "/usr/bin/python3 " Q_SOURCE_DIR "/tests/oracles/dbf_table.py";

// The demonstration program's connection string for a folder of dBase tables.
std::string demo_connection(const std::string& dir) {
  // The folder goes in three times, as DBQ, as DefaultDir and as the directory of the FILEDSN.
  return "Provider=MSDASQL.1;Persist Security Info=False; Extended Properties=\"DBQ=" + dir + ";DefaultDir=" + dir +
         ";FILEDSN=" + dir + "\\QuorinCubeDbfData.dsn;\"";
}

// The caller owns the query, which stays open after the dump so that its fields and record count
// can still be checked.
std::string read_table(const std::string& dir, const std::string& sql, TADOQuery& q) {
  q.SetConnectionString(demo_connection(dir));
  q.SQL()->SetText(sql);
  q.Open();
  return db_test::dump_records(q);
}

// Parses bytes as a table and reads every value of every record that is not deleted.
void read_all(const std::string& bytes) {
  // The reader gets a bare pointer and length, so bytes has to outlive it, as it does here for the
  // whole function.
  DbfReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "t.dbf");
  std::string text;
  for (uint32_t i = 0; i < r.RecordCount(); ++i) {
    if (r.Deleted(i)) continue;
    for (int f = 0; f < static_cast<int>(r.Fields().size()); ++f) {
      double d;
      int64_t n;
      // The results are ignored because the callers care just whether something throws. The
      // default branch takes the date fields, the one remaining type in these tables.
      switch (r.FieldType(f)) {
        case ftString: r.GetText(i, f, text); break;
        case ftInteger: r.GetInteger(i, f, n); break;
        case ftFloat: r.GetNumber(i, f, d); break;
        default: r.GetDate(i, f, d); break;
      }
    }
  }
}

// Mixed-case names and a date of size 0 are deliberate: the written header must show NAME, CITY
// and a date length of 8. One record takes 1 + 12 + 20 + 5 + 12 + 8 + 15 + 8 = 81 bytes, the first
// being the deletion mark.
const std::vector<DbfFieldDef> kFields = {{"name", 'C', 12},      {"City", 'C', 20},   {"QTY", 'N', 5},
                                          {"AMOUNT", 'N', 12, 2}, {"RATE", 'N', 8, 4}, {"BIG", 'N', 15},
                                          {"SOLD", 'D', 0}};

TEST(DbfOracle, TablesOfAnIndependentWriterReadToItsValues) {
  TempDir dir;
  std::string expected = db_test::run_command(kOracle + " write " + (dir / "sales.dbf"));
  // Without this floor, an oracle that printed nothing could be matched by a query that returned
  // nothing.
  ASSERT_GT(expected.size(), 1000u) << "the oracle (Debian's python3-dbf) did not run";
  TADOQuery q;
  // The folder's file is lower case; the program names it as a Windows program would.
  EXPECT_EQ(read_table(dir.path(), "select * from SALES.DBF", q), expected);
  // Number columns get their type from width and decimals: QTY (5 digits, no decimals) is an
  // integer, while BIG has no decimals either but its 15 digits exceed a 32-bit integer, so it is
  // a float.
  struct {
    const char* name;
    TFieldType type;
    int size;
  } want[] = {{"NAME", ftString, 12}, {"CITY", ftString, 20}, {"QTY", ftInteger, 0}, {"AMOUNT", ftFloat, 0},
              {"RATE", ftFloat, 0},   {"BIG", ftFloat, 0},    {"SOLD", ftDate, 0}};
  ASSERT_EQ(q.FieldCount(), 7);
  for (int i = 0; i < 7; ++i) {
    const TField* f = q.Fields()->Fields(i);
    EXPECT_EQ(f->FieldName(), want[i].name);
    EXPECT_EQ(f->DataType(), want[i].type) << want[i].name;
    if (want[i].type == ftString) {
      EXPECT_EQ(f->Size(), want[i].size);
    }
  }
  EXPECT_EQ(q.RecordCount(), 305);  // 306 written, one deleted
}

TEST(DbfOracle, OurTablesReadInAnIndependentReader) {
  TempDir dir;
  const std::string path = dir / "ours.dbf";
  std::string expected;
  {
    DbfWriter w(path, kFields);
    w.SetLastUpdate(2024, 3, 1);
    // Writes a record and appends its expected line together, so the table and the text to compare
    // stay in the same order.
    auto add = [&](const std::vector<DbfValue>& v, const std::string& line) {
      w.AddRecord(v);
      expected += line + "\n";
    };
    add({"North", "Zürich", int64_t{3}, 1234.5, 0.125, int64_t{123456789012345}, "2024-02-29"},
        "North\tZürich\t3\t1234.5\t0.125\t123456789012345\t2024-02-29");
    // The date is given as a number with 0.75 of a day added; the time part must vanish and leave
    // 1600-03-01. The BIG value fills its 15 characters with a sign and 14 digits.
    add({"South", "Café €5 Straße", int64_t{-7}, -0.75, -1.5, -99999999999999.0, EncodeDate(1600, 3, 1) + 0.75},
        "South\tCafé €5 Straße\t-7\t-0.75\t-1.5\t-99999999999999\t1600-03-01");
    // A record without values is accepted as all blank. Blank text reads back as an empty string,
    // blank numbers and dates as null (\N).
    add({}, "\t\t\\N\t\\N\t\\N\t\\N\t\\N");
    // Each value but the 0 fills its column: 999999999.99 is 12 characters, 999.9999 is 8. The
    // expected digits are longer because %.17g shows the nearest double. The date is given here
    // without dashes.
    add({"East", std::string(20, 'x'), int64_t{99999}, 999999999.99, 999.9999, int64_t{0}, "21001231"},
        "East\t" + std::string(20, 'x') + "\t99999\t999999999.99000001\t999.99990000000003\t0\t2100-12-31");
    // A small generator of its own, so that the values do not come from the oracle.
    uint64_t seed = 12345;
    // Returns a value from lo to hi, both included. The multiplication wraps at 64 bits by design,
    // and the shift drops the low bits, which repeat soonest in such a generator.
    auto next = [&](int64_t lo, int64_t hi) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return lo + static_cast<int64_t>((seed >> 16) % static_cast<uint64_t>(hi - lo + 1));
    };
    const char* cities[] = {"Paris", "Kraków", "Malmö", "Genève"};
    for (int i = 0; i < 200; ++i) {
      std::string name = "R" + std::to_string(i % 7);
      std::string city = cities[next(0, 3)];
      // The ranges keep within the column widths, sign included: -9999 and 99999 both take 5
      // characters in QTY.
      int64_t qty = next(-9999, 99999);
      double amount = static_cast<double>(next(-99999999, 999999999)) / 100;
      double rate = static_cast<double>(next(-99999, 9999999)) / 10000;
      int64_t big = next(-9999999999999, 99999999999999);
      // 182000 days are about 498 years, so the dates run from 1601 into 2099.
      TDateTime sold = EncodeDate(1601, 1, 1) + static_cast<double>(next(0, 182000));
      int y, m, d;
      DecodeDate(sold, y, m, d);
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
      add({name, city, qty, amount, rate, big, sold},
          name + "\t" + city + "\t" + std::to_string(qty) + "\t" + db_test::number_text(amount) + "\t" +
              db_test::number_text(rate) + "\t" + std::to_string(big) + "\t" + date);
    }
    // Must come before the oracle opens the path. The table now holds 4 + 200 = 204 records.
    w.Commit();
  }
  std::string dumped = db_test::run_command(kOracle + " dump " + path);
  std::string fields = "NAME C 12 0\nCITY C 20 0\nQTY N 5 0\nAMOUNT N 12 2\nRATE N 8 4\nBIG N 15 0\nSOLD D 8 0\n--\n";
  ASSERT_EQ(dumped.substr(0, fields.size()), fields) << dumped.substr(0, 2000);
  EXPECT_EQ(dumped.substr(fields.size()), expected);

  TADOQuery q;
  EXPECT_EQ(read_table(dir.path(), "select * from ours", q), expected);
  // A leftover temporary file from the writer would show up here.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"ours.dbf"});

  // The header as dBase III lays it out: version, update date, count, lengths, code page, descriptors.
  std::string bytes = db_test::read_file(path);
  // 0x7c is 124, the year 2024 less 1900; 0xcc is 204 records; 0x0101 is the header of 32 + 7 * 32
  // + 1 = 257 bytes; 0x51 is the record of 81. The explicit length 12 keeps the zero bytes, at
  // which the string would otherwise end.
  const std::string head("\x03\x7c\x03\x01\xcc\x00\x00\x00\x01\x01\x51\x00", 12);
  EXPECT_EQ(bytes.substr(0, 12), head);
  EXPECT_EQ(bytes[29], '\x03');
  EXPECT_EQ(bytes.substr(32, 12), std::string("NAME\0\0\0\0\0\0\0C", 12));
  EXPECT_EQ(bytes[32 + 16], 12);
  // The terminator follows the seven descriptors, at offset 256.
  EXPECT_EQ(bytes[32 + 7 * 32], '\x0d');
  EXPECT_EQ(bytes.back(), '\x1a');
  EXPECT_EQ(bytes.size(), 257u + 204u * 81u + 1u);
}

TEST(DbfWriter, RefusesWhatDoesNotFitAndLeavesTheOldTableAlone) {
  // The error may come from the constructor or from AddRecord. An empty record is valid, so the
  // cases with {} fail on their field definitions. For widths, 1000.0 with two decimals becomes
  // "1000.00", 7 characters for a field of 6.
  struct Case {
    std::vector<DbfFieldDef> fields;
    std::vector<DbfValue> record;
    const char* error;
  } cases[] = {
      {{{"1ABC", 'C', 5}}, {}, "cannot name a field '1ABC'"},
      {{{"ELEVENCHARS", 'C', 5}}, {}, "cannot name a field"},
      {{{"a", 'C', 5}, {"A", 'N', 3}}, {}, "two fields named 'A'"},
      {{{"FLAG", 'L', 1}}, {}, "of type 'L'"},
      {{{"T", 'C', 255}}, {}, "size 255.0"},
      {{{"N", 'N', 5, 4}}, {}, "size 5.4"},
      {{{"D", 'D', 10}}, {}, "size 10.0"},
      {{}, {}, "needs 1 to 128 fields"},
      {{{"T", 'C', 5}}, {"abcdef"}, "text of 6 bytes"},
      {{{"T", 'C', 5}},
       {"\xc5\x81\xc3\xb3"
        "d\xc5\xba"},
       "U+0141"},
      {{{"T", 'C', 5}}, {"\xff"}, "not UTF-8"},
      {{{"T", 'C', 5}}, {int64_t{5}}, "needs a text"},
      {{{"N", 'N', 5}}, {int64_t{123456}}, "123456, too wide"},
      {{{"N", 'N', 6, 2}}, {1000.0}, "1000.00, too wide"},
      {{{"N", 'N', 20}}, {1e20}, "out of range"},
      {{{"N", 'N', 20}}, {std::nan("")}, "out of range"},
      {{{"N", 'N', 5}}, {"12"}, "needs a number"},
      {{{"D", 'D', 8}}, {"2023-02-30"}, "not a date"},
      {{{"D", 'D', 8}}, {"2023-2-3"}, "not a date"},
      {{{"D", 'D', 8}}, {int64_t{20230101}}, "needs a date"},
      {{{"T", 'C', 5}}, {"a", "b"}, "2 values for 1 fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    const std::string path = dir / "t.dbf";
    // A file already stands under the target name, so a writer that opened it directly would be
    // caught below.
    db_test::write_file(path, "old");
    try {
      DbfWriter w(path, c.fields);
      w.AddRecord(c.record);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
    }
    // By now the exception has destroyed the uncommitted writer, so the folder shows what it
    // leaves behind: the old file and nothing else.
    EXPECT_EQ(db_test::read_file(path), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.dbf"});
  }
}

TEST(DbfWriter, NumbersRoundToTheirDecimalsWithoutANegativeZero) {
  TempDir dir;
  const std::string path = dir / "n.dbf";
  DbfWriter w(path, {{"A", 'N', 8, 2}, {"B", 'N', 4}});
  w.SetLastUpdate(2000, 1, 1);
  // -0.001 rounds to zero at two decimals and must lose its sign.
  w.AddRecord({-0.001, int64_t{-12}});
  w.AddRecord({2.5, 7.0});
  w.Commit();
  std::string bytes = db_test::read_file(path);
  // The records start at 32 + 2 * 32 + 1 = 97 and take 1 + 8 + 4 = 13 bytes, so the second is at
  // 110. The first blank of each is the deletion mark, and numbers are right-aligned.
  EXPECT_EQ(bytes.substr(97, 13), "     0.00 -12");
  EXPECT_EQ(bytes.substr(110, 13), "     2.50   7");
}

// A small valid table: C(5), N(6,2), D; three records, the second deleted.
std::string small_table() {
  TempDir dir;
  {
    DbfWriter w(dir / "s.dbf", {{"NAME", 'C', 5}, {"VAL", 'N', 6, 2}, {"DAY", 'D', 8}});
    w.SetLastUpdate(2024, 1, 2);
    w.AddRecord({"ab", 1.25, "2024-01-02"});
    w.AddRecord({"gone", 2.0, "2024-01-03"});
    w.AddRecord({"cd", -3.5, std::monostate{}});
    w.Commit();
  }
  std::string bytes = db_test::read_file(dir / "s.dbf");
  // The header is 32 + 3 * 32 + 1 = 129 bytes and a record 1 + 5 + 6 + 8 = 20, so this is the
  // deletion mark of the second record.
  bytes[129 + 20] = '*';
  return bytes;
}

TEST(DbfReader, ReadsTheSmallTable) {
  std::string bytes = small_table();
  DbfReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "s.dbf");
  ASSERT_EQ(r.RecordCount(), 3u);
  EXPECT_FALSE(r.Deleted(0));
  EXPECT_TRUE(r.Deleted(1));
  std::string text;
  double v, day;
  r.GetText(2, 0, text);
  EXPECT_EQ(text, "cd");
  ASSERT_TRUE(r.GetNumber(2, 1, v));
  EXPECT_EQ(v, -3.5);
  // The date was written as std::monostate, so it is blank, and a blank date gives false instead
  // of an error.
  EXPECT_FALSE(r.GetDate(2, 2, day));
  ASSERT_TRUE(r.GetDate(0, 2, day));
  EXPECT_EQ(day, EncodeDate(2024, 1, 2));
}

TEST(DbfReader, RefusesEveryDamagedHeaderAndValueWithAClearError) {
  const std::string good = small_table();
  // Proves the undamaged table reads, so that each failure below comes from its patch.
  ASSERT_NO_THROW(read_all(good));
  // Both helpers give the low byte first, as the header stores its numbers: u16(40) is 28 00.
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
  auto u32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  const size_t f1 = 32, f2 = 64, f3 = 96, rec0 = 129;  // descriptors and the first record
  // Each case overwrites bytes at one offset. In a descriptor, +11 is the type, +16 the length and
  // +17 the decimals. In a record, VAL starts at +6 (mark and 5 of NAME) and DAY at +12. Messages
  // count records from 1.
  struct Case {
    size_t at;
    std::string bytes;
    const char* error;
  } cases[] = {
      {0, "\x30", "is not a dBase III table (version byte 0x30)"},
      {8, u16(40), "too short for one field"},
      {8, u16(0xffff), "longer than the file"},
      {10, u16(21), "record length of 21 bytes, but its fields take 20"},
      {4, u32(1000), "is truncated: it announces 1000 records of 20 bytes"},
      {4, u32(0xffffffffu), "more than can be read"},
      {f1 + 11, "L", "of type 'L', which cannot be read (only C, N and D fields can)"},
      {f2 + 11, "M", "of type 'M'"},
      {f3 + 11, "F", "of type 'F'"},
      {f1, std::string(1, '\0'), "a field without a name"},
      {f2, "NAME", "two fields named 'NAME'"},
      {f1, "\xc3\x84", "not plain ASCII"},
      {f1 + 16, std::string(1, '\0'), "text field 'NAME' of length 0.0"},
      {f1 + 17, "\x02", "text field 'NAME' of length 5.2"},
      {f2 + 16, "\x15", "number field 'VAL' of length 21.2"},
      {f2 + 17, "\x05", "number field 'VAL' of length 6.5"},
      {f3 + 16, "\x09", "date field 'DAY' of length 9"},
      {f1 + 3 * 32, " ", "runs past the header"},
      {rec0, "X", "bad deletion mark 0x58 in record 1"},
      {rec0 + 6, "  1.2a", "record 1, field 'VAL': '  1.2a' is not a number"},
      {rec0 + 6, " 1.2.3", "' 1.2.3' is not a number"},
      {rec0 + 6, "     -", "is not a number"},
      {rec0 + 6, " 1e+02", "is not a number"},
      {rec0 + 12, "20230230", "'20230230' is not a valid date"},
      {rec0 + 12, "2023AB01", "is not a date (YYYYMMDD)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string bad = good;
    // The same number of bytes is replaced as put in, so the file keeps its size and the
    // truncation errors come from the announced counts alone.
    bad.replace(c.at, c.bytes.size(), c.bytes);
    try {
      read_all(bad);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
      // rfind from position 0 tests for a prefix: the message has to open with the table's name.
      EXPECT_EQ(e.Message().rfind("dBase table 't.dbf' ", 0), 0u) << e.Message();
    }
  }
  // Every cut short of the records fails cleanly; the end-of-file mark itself is optional.
  for (size_t n = 0; n + 1 < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(read_all(good.substr(0, n)), EDatabaseError);
  }
  EXPECT_NO_THROW(read_all(good.substr(0, good.size() - 1)));
}

TEST(DbfReader, TextOfOtherCodePagesMustBeAscii) {
  std::string bytes = small_table();
  bytes[29] = '\x02';  // a DOS code page
  EXPECT_NO_THROW(read_all(bytes));
  // The first character of NAME in the first record. A byte above 0x7f has no known meaning under
  // this driver, so it is refused, while the ASCII text before the change read well.
  bytes[129 + 1] = '\x81';
  try {
    read_all(bytes);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("language driver 0x02"), std::string::npos) << e.Message();
  }
}

}  // namespace
