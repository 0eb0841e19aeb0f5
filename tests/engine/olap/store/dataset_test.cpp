/*
 * Checks how source records become a dataset and then a cube, and how the cube's facts, members
 * and numbering read back. A test builds a source type, constructs a Dataset from a list of facts
 * and optional folding ids, inserts or loads records, and hands it to a DataCube. The cube gives
 * each record a fact value per fact and a key per dimension, and that key is the number of a
 * member in the dimension's sorted values. Helpers call dim_data for a dimension before they ask
 * for member_value. Expected results are written out by hand, except in the random group-by test,
 * where SQLite computes them.
 */
#include "olap/store/dataset.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <tuple>

#include "olap/store/cores.h"
#include "olap/store/errors.h"
#include "store_fixtures.h"

using namespace VXOLAP;
using store_test::make_type;
using store_test::MemorySource;
using store_test::Names;
using store_test::Record;
using test_support::expect_error;

namespace {

// Reads the value that record r has in dimension d. The dim_data call comes first, as it does
// before every member_value call here. T must have exactly the width of the stored member, because
// sizeof v bytes are copied without a check.
template <class T>
T member(HyperCube& cube, uint32_t d, uint32_t r) {
  cube.dim_data(d);
  T v;
  std::memcpy(&v, cube.member_value(d, r), sizeof v);
  return v;
}
// Works only for dimensions whose members are stored as string pointers, such as char arrays
// longer than 4. A shorter char array keeps its characters in place, and reading those bytes as a
// pointer would crash.
std::string text_member(HyperCube& cube, uint32_t d, uint32_t r) {
  return member<const char*>(cube, d, r);
}

// ---- the small fixture: (A=1, X=2), (A=1, X=5), (A=2, X=4) ----

tekvar::SType ax_type() {
  return make_type({{tekvar::kScalarInt32, 0, "A"}, {tekvar::kScalarDouble, 0, "X"}});
}

// One id is enough because X is the only fact, so callers can pass the address of a single enum
// value. With a null ids no pre-grouping takes place and all three records are stored.
DatasetP ax_dataset(const GroupAggregatorID* ids) {
  DatasetP ds(new Dataset(ax_type(), Names{"X"}, ids, nullptr));
  for (auto [a, x] : {std::pair{1, 2.0}, {1, 5.0}, {2, 4.0}})
    ds->insert(Record(ax_type()).set("A", int32_t(a)).set("X", x).ref());
  // Insertion order is (1, 2.0), (1, 5.0), (2, 4.0), so an unfolded dataset has two records with
  // A=1 and one with A=2.
  return ds;
}

TEST(Dataset, PreGroupingOfTheSmallFixture) {
  struct Case {
    GroupAggregatorID id;
    // Expected facts for A=1 and A=2. For A=1 the values 2 and 5 give sum 7, minimum 2, maximum 5,
    // average 3.5 and count 2. A=2 has the single value 4, which only the count changes, to 1.
    double a1, a2;
  } cases[] = {{group_agg_sum, 7, 4},
               {group_agg_min, 2, 4},
               {group_agg_max, 5, 4},
               {group_agg_avg, 3.5, 4},
               {group_agg_count, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.id));
    DatasetP ds = ax_dataset(&c.id);
    EXPECT_EQ(ds->count(), 2);
    // The store goes on counting the records handed to it, so three additions stand beside the two
    // groups that remain after folding.
    EXPECT_EQ(ds->store().added_count(), 3u);
    HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"A"}, true));
    ASSERT_EQ(cube->record_count(), 2u);
    // The result is keyed by the value of A and not by record number, so the check does not depend
    // on the order in which groups come out.
    std::map<int32_t, double> got;
    for (uint32_t r = 0; r < 2; ++r) got[member<int32_t>(*cube, 0, r)] = cube->fact_column(0)[r];
    EXPECT_EQ(got, (std::map<int32_t, double>{{1, c.a1}, {2, c.a2}}));
  }
  // Without ids every record is stored.
  EXPECT_EQ(ax_dataset(nullptr)->count(), 3);
}

TEST(Dataset, CountFactIsOneWithoutFolding) {
  const GroupAggregatorID count = group_agg_count;
  DatasetP ds(new Dataset(ax_type(), Names{"X"}, &count, nullptr));
  // Each A is different, so nothing is folded. The count still has to replace the inserted 9.5
  // with 1, the number of records behind each group.
  for (int a = 0; a < 4; ++a) ds->insert(Record(ax_type()).set("A", a).set("X", 9.5).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, nullptr, false));
  for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(cube->fact_column(0)[r], 1.0);
}

TEST(Dataset, FactsAreSortedByNameAndKeepTheirIds) {
  tekvar::SType src = make_type(
      {{tekvar::kScalarInt32, 0, "Region"}, {tekvar::kScalarInt32, 0, "Qty"}, {tekvar::kScalarFloat, 0, "Amount"}});
  // The ids run parallel to the fact list as passed, Qty then Amount, although the dataset stores
  // the facts sorted by name. The ids have to move along with their facts, or Amount would be
  // summed to 4 and Qty averaged to 3.5.
  const GroupAggregatorID ids[] = {group_agg_sum, group_agg_avg};  // Qty summed, Amount averaged
  DatasetP ds(new Dataset(src, Names{"Qty", "Amount"}, ids, nullptr));
  const tekvar::STypeRep& t = *ds->record_type();
  ASSERT_EQ(t.field_count(), 3);
  // The dimension field comes first, and the facts follow by name, which puts Amount ahead of Qty.
  EXPECT_STREQ(t.field(0).name, "Region");
  EXPECT_STREQ(t.field(1).name, "Amount");
  EXPECT_STREQ(t.field(2).name, "Qty");
  // A float and an int32 source field both end up as double facts.
  EXPECT_EQ(t.field(1).desc->scalar_id(), tekvar::kScalarDouble);
  EXPECT_EQ(t.field(2).desc->scalar_id(), tekvar::kScalarDouble);
  for (auto [q, a] : {std::pair{3, 1.5f}, {4, 2.5f}})
    ds->insert(Record(src).set("Region", 7).set("Qty", int32_t(q)).set("Amount", a).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"Amount", "Qty"}, Names{"Region"}, true));
  EXPECT_EQ(cube->fact_column(0)[0], 2.0);  // Amount: average of 1.5 and 2.5
  EXPECT_EQ(cube->fact_column(1)[0], 7.0);  // Qty: 3 + 4
  EXPECT_EQ(cube->fact_name(1), "Qty");
}

// Beside the record counts the cube keeps how each of its facts was folded, whatever the orders of the dataset's
// fact list, its fact fields (by name) and the cube's fact list; a dimension field taken as a fact holds the one
// value every folded record has. Without a folded record there are neither counts nor foldings.
TEST(DataCube, EachFactKeepsItsGroupingBesideTheRecordCounts) {
  tekvar::SType src = make_type({{tekvar::kScalarInt32, 0, "Region"},
                                 {tekvar::kScalarInt32, 0, "Code"},
                                 {tekvar::kScalarDouble, 0, "Sum"},
                                 {tekvar::kScalarDouble, 0, "Min"},
                                 {tekvar::kScalarDouble, 0, "Max"},
                                 {tekvar::kScalarDouble, 0, "Avg"},
                                 {tekvar::kScalarDouble, 0, "Count"}});
  // Parallel to the dataset's fact list below: Max, Count, Sum, Avg, Min. Each source field is
  // named after its folding, so a mix-up between the orders shows in the failure text.
  const GroupAggregatorID ids[] = {group_agg_max, group_agg_count, group_agg_sum, group_agg_avg, group_agg_min};
  for (bool folds : {true, false}) {
    SCOPED_TRACE(folds ? "folded" : "nothing folded");
    DatasetP ds(new Dataset(src, Names{"Max", "Count", "Sum", "Avg", "Min"}, ids, nullptr));
    // With folds set, i % 2 gives the keys 0, 1, 0, so records 0 and 2 share a group. Otherwise
    // the keys 0, 1, 2 are all different. Code always equals Region, so it does not split a group
    // further.
    for (int i = 0; i < 3; ++i)
      ds->insert(Record(src)
                     .set("Region", int32_t(folds ? i % 2 : i))
                     .set("Code", int32_t(folds ? i % 2 : i))
                     .set("Sum", 1.0)
                     .set("Min", 1.0)
                     .set("Max", 1.0)
                     .set("Avg", 1.0)
                     .set("Count", 1.0)
                     .ref());
    // The fact list is in a third order and includes Code, which the dataset holds as a dimension.
    HyperCubeP cube(new DataCube(*ds, Names{"Min", "Code", "Avg", "Sum", "Count", "Max"}, Names{"Region"}, true));
    if (!folds) {
      EXPECT_EQ(cube->record_counts(), nullptr);
      // When nothing was folded every fact reports group_agg_sum, whatever id the dataset was
      // given for it.
      for (uint32_t f = 0; f < cube->fact_count(); ++f) EXPECT_EQ(cube->fact_grouping(f), group_agg_sum);
      continue;
    }
    ASSERT_NE(cube->record_counts(), nullptr);
    // Listed in the order of the cube's facts. Code, second in the list, reports an average, which
    // over equal values is that same value.
    const std::vector<GroupAggregatorID> want = {group_agg_min, group_agg_avg,   group_agg_avg,
                                                 group_agg_sum, group_agg_count, group_agg_max};
    for (uint32_t f = 0; f < cube->fact_count(); ++f) EXPECT_EQ(cube->fact_grouping(f), want[f]) << cube->fact_name(f);
  }
}

TEST(Dataset, ConstructorErrors) {
  tekvar::SType src = make_type({{tekvar::kScalarInt32, 0, "A"},
                                 {tekvar::kScalarDouble, 0, "X"},
                                 {tekvar::kScalarDouble, 0, "Y"},
                                 {tekvar::kScalarMoney, 0, "M"},
                                 {tekvar::kScalarDate, 0, "D"},
                                 {tekvar::kScalarInt64, 0, "L"}});
  // The valid ids are 0 to 4, so 5 is the first one out of range.
  const GroupAggregatorID bad_id[] = {GroupAggregatorID(5)};
  struct Case {
    const char* name;
    // The construction waits in a closure until expect_error runs it. The closures capture by
    // reference, so src and bad_id have to outlive the loop over the cases.
    std::function<void()> make;
    int32_t code;
    std::string text;
  } cases[] = {
      {"fact twice in facts",
       [&] {
         Dataset d(src, Names{"X", "X"}, nullptr, Names{"A", "X"});
       },
       0x20009, "Duplicate fact name: X"},
      {"fact twice in fields",
       [&] {
         Dataset d(src, Names{"X"}, nullptr, Names{"A", "X", "X"});
       },
       0x2000a, "Duplicate field name"},
      {"fact not a field",
       [&] {
         Dataset d(src, Names{"Y"}, nullptr, Names{"A", "X"});
       },
       0x20005, "Invalid fact name"},
      {"only facts", [&] { Dataset d(src, Names{"X"}, nullptr, Names{"X"}); }, 0x2000b,
       "No dimensions specified for an OLAP dataset or hypercube"},
      {"unknown field",
       [&] {
         Dataset d(src, Names{"X"}, nullptr, Names{"A", "Q", "X"});
       },
       0x20005, "There is no field 'Q' in the source dataset"},
      {"money fact",
       [&] {
         Dataset d(src, Names{"M"}, nullptr, Names{"A", "M"});
       },
       0x20003, "The fact field 'M' is of a non-numeric type"},
      {"date fact",
       [&] {
         Dataset d(src, Names{"D"}, nullptr, Names{"A", "D"});
       },
       0x20003, "The fact field 'D' is of a non-numeric type"},
      {"id above 4",
       [&] {
         Dataset d(src, Names{"X"}, bad_id, Names{"A", "X"});
       },
       0x10003, "Invalid dataset aggregator ID"},
      {"int64 dimension",
       [&] {
         Dataset d(src, Names{"X"}, nullptr, Names{"L", "X"});
       },
       0x20003, "Unsupported field type: int64"},
      // The type library's refusal reaches callers as an engine error.
      {"dimension twice in fields",
       [&] {
         Dataset d(src, Names{"X"}, nullptr, Names{"A", "A", "X"});
       },
       0x100001,
       "The record type of the dataset cannot be built: Duplicated field name <A> in the <> type description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error<olap_exception>(c.make, c.code, c.text);
  }
}

// Tests both sides of the limit: 65 facts are refused and 64 accepted.
TEST(Dataset, MoreFactsThanACubeHoldsAreRefused) {
  std::vector<store_test::FieldDef> fields = {{tekvar::kScalarInt32, 0, "A"}};
  std::vector<std::string> names;
  for (int i = 0; i < 65; ++i) {
    // Starting at 100 keeps each name at four characters, f100 to f164, so that sorting by name is
    // the same as sorting by number.
    names.push_back("f" + std::to_string(100 + i));
    fields.push_back({tekvar::kScalarDouble, 0, names.back()});
  }
  tekvar::SType src = make_type(fields);
  // These pointers refer into the strings of names, so names must not grow or change after this
  // point.
  std::vector<const char*> facts;
  for (auto& n : names) facts.push_back(n.c_str());
  // An empty string ends the list of facts.
  facts.push_back("");
  expect_error<olap_exception>([&] { Dataset d(src, facts.data(), nullptr, nullptr); }, 0x40001,
                               "The number of facts in a hypercube is too big");
  // Puts the terminator over the 65th name, f164. That field stays in the source type but is no
  // longer a fact.
  facts[64] = "";  // 64 facts are fine
  DatasetP ds(new Dataset(src, facts.data(), nullptr, nullptr));
  EXPECT_EQ(ds->fact_count(), 64u);
}

TEST(Dataset, LongCharArraysBecomeInternedTexts) {
  tekvar::SType src =
      make_type({{tekvar::kScalarChar, 4, "short"}, {tekvar::kScalarChar, 5, "long"}, {tekvar::kScalarDouble, 0, "X"}});
  DatasetP ds(new Dataset(src, Names{"X"}, nullptr, nullptr));
  // Length 4 is the longest char array shown to stay inline. One more character turns the field
  // into a string pointer.
  EXPECT_EQ(ds->record_type()->field(0).desc->scalar_id(), tekvar::kScalarChar);
  EXPECT_EQ(ds->record_type()->field(0).length, 4);
  EXPECT_EQ(ds->record_type()->field(1).desc->scalar_id(), tekvar::kScalarStringPtr);
  for (const char* t : {"b", "a", "B", "a"}) ds->insert(Record(src).text("short", t).text("long", t).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"short", "long"}, true));
  for (uint32_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(cube->member_count(d), 3);
    // Members are ordered by character code: B is 0, a is 1, b is 2. The inserted b, a, B, a
    // therefore become 2, 1, 0, 1. Both ways of storing text must give the same numbers.
    EXPECT_EQ(std::vector<int32_t>(cube->dim_column(d), cube->dim_column(d) + 4), (std::vector<int32_t>{2, 1, 0, 1}));
  }
  EXPECT_EQ(text_member(*cube, 1, 2), "B");
  EXPECT_EQ(text_member(*cube, 1, 0), "b");
  cube->dim_data(0);
  // The short field holds its characters in place, so the address returned is the text itself and
  // not a pointer to it, as it would be for the long field.
  EXPECT_STREQ(static_cast<const char*>(cube->member_value(0, 1)), "a");
}

TEST(Dataset, InsertAcceptsOnlyTheSourceStructure) {
  tekvar::SType src = ax_type();
  DatasetP ds(new Dataset(src, Names{"X"}, nullptr, nullptr));
  // Compatibility goes by the types of the fields and not by their names: int32 and double under
  // other names are accepted, while an int16 in place of the int32 is refused.
  tekvar::SType same_shape = make_type({{tekvar::kScalarInt32, 0, "other"}, {tekvar::kScalarDouble, 0, "names"}});
  tekvar::SType other_shape = make_type({{tekvar::kScalarInt16, 0, "A"}, {tekvar::kScalarDouble, 0, "X"}});
  EXPECT_EQ(ds->insert(Record(same_shape).set("other", 1).ref()), 0);
  expect_error<olap_exception>([&] { ds->insert(Record(other_shape).ref()); }, 0x20004,
                               "Attempt to insert record of incompatible type");
  // The refused record leaves nothing behind, so only the first one counts.
  EXPECT_EQ(ds->count(), 1);
}

TEST(Dataset, IsNotNavigableAndRefusesRecordsOnceFinished) {
  DatasetP ds = ax_dataset(nullptr);
  // Each string selects the call to make and is also the operation name expected in the message.
  for (const char* op : {"navigate", "bound", "record"}) {
    try {
      if (std::string(op) == "navigate") ds->navigate(1);
      if (std::string(op) == "bound") ds->bound(0);
      if (std::string(op) == "record") ds->record();
      // Reached only when the selected call did not throw.
      ADD_FAILURE() << op;
    } catch (const LMXXError& e) {
      EXPECT_EQ(e.code(), -1000);
      EXPECT_EQ(std::string(e.what()), std::string("Error -1000 in the dataset <") + op + ">.");
    }
  }
  std::vector<int32_t> keys(3);
  // Fetching a column ends the loading phase even with false as the last argument. From here on
  // insert throws.
  ds->fetch_dimension(0, keys.data(), false);
  EXPECT_THROW(ds->insert(Record(ax_type()).ref()), LMXXError);
}

TEST(Dataset, LoadReadsAtMostCountRecords) {
  MemorySource source(ax_type());
  for (int i = 0; i < 5; ++i) source.add(Record(ax_type()).set("A", i).set("X", 1.0));
  // The source stands at record 3 of 5. If load went on from there, it would still find two
  // records, which is why the position is moved before the count is checked.
  source.navigate(3);  // load starts from the beginning whatever the position
  DatasetP ds(new Dataset(ax_type(), Names{"X"}, nullptr, nullptr));
  EXPECT_EQ(ds->load(source, 2), 0);
  EXPECT_EQ(ds->count(), 2);
  // Column 0 holds A, whose values rise with each record added, so the first stored value must
  // compare less than the second.
  EXPECT_EQ(ds->store().column(0).comparator->less(ds->store().column(0).at(0), ds->store().column(0).at(1)), true);
  MemorySource empty(ax_type());
  DatasetP ds2(new Dataset(ax_type(), Names{"X"}, nullptr, nullptr));
  // The count is an upper limit, so asking for far more than an empty source holds ends normally
  // with no records.
  ds2->load(empty, 0xFFFFFFFF);
  EXPECT_EQ(ds2->count(), 0);
}

// Besides the refusals this covers the life of a dataset whose columns are given away: a column
// can be taken once, and the dataset can be loaded again after clear or after a cube has taken its
// columns.
TEST(DataCube, ConstructorErrorsAndRelease) {
  DatasetP empty(new Dataset(ax_type(), Names{"X"}, nullptr, nullptr));
  expect_error<olap_exception>([&] { DataCube c(*empty, Names{"X"}, Names{"A"}, true); }, 0x20001,
                               "Attempt to create an empty hypercube");
  DatasetP ds = ax_dataset(nullptr);
  expect_error<olap_exception>([&] { DataCube c(*ds, Names{"Nope"}, Names{"A"}, true); }, 0x20005,
                               "Invalid field name: Nope");
  expect_error<olap_exception>(
      [&] {
        DataCube c(*ds, Names{"X"}, Names{"A", "A"}, true);
      },
      0x2000a, "Duplicate field name: 'A'");
  expect_error<olap_exception>(
      [&] {
        DataCube c(*ds, Names{"X"}, Names{"A", "X"}, true);
      },
      0x20006, "Attempt to use a field 'X' both as a fact and dimension");
  EXPECT_EQ(ds->count(), 3);  // failures before any column was taken leave the dataset usable
  // One key for each of the three records.
  std::vector<int32_t> keys(3);
  ds->fetch_dimension(0, keys.data(), true);
  EXPECT_THROW(ds->fetch_dimension(0, keys.data(), true), internal_error);  // taken already: no crash
  // The dataset has a single fact, so index 7 is out of range. The call must throw before it
  // touches the null buffer.
  EXPECT_THROW(ds->fetch_fact(7, nullptr, true), internal_error);
  // Clearing makes the dataset loadable again after one of its columns was taken. Without it the
  // inserts below would be refused.
  ds->clear();
  for (auto [a, x] : {std::pair{1, 2.0}, {1, 5.0}, {2, 4.0}})
    ds->insert(Record(ax_type()).set("A", int32_t(a)).set("X", x).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"A"}, true));
  EXPECT_EQ(cube->record_count(), 3u);
  // Building the cube with true as the last argument took the columns, so the dataset is empty. No
  // clear is needed before the next insert.
  EXPECT_EQ(ds->count(), 0);
  ds->insert(Record(ax_type()).set("A", 9).set("X", 1.0).ref());  // loadable again
  EXPECT_EQ(ds->count(), 1);
}

TEST(DataCube, NotComputedPatternEntersAsAnOrdinaryNaN) {
  DatasetP ds(new Dataset(ax_type(), Names{"X"}, nullptr, nullptr));
  // All three are NaNs. The second differs from the first only in its lowest bit and the third
  // only in its sign, so the first must be recognised by its full 64 bits and not merely as a NaN.
  const uint64_t patterns[] = {0x7FF8F00000000000ull, 0x7FF8F00000000001ull, 0xFFF8F00000000000ull};
  for (uint64_t bits : patterns) {
    double x;
    // Copies the bits. Assigning the integer to the double would convert it to an ordinary large
    // number.
    std::memcpy(&x, &bits, 8);
    ds->insert(Record(ax_type()).set("A", 1).set("X", x).ref());
  }
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, nullptr, true));
  uint64_t got[3];
  // The facts are compared as integers because a NaN is unequal even to itself.
  std::memcpy(got, cube->fact_column(0), sizeof got);
  EXPECT_TRUE(std::isnan(cube->fact_column(0)[0]));
  EXPECT_NE(got[0], patterns[0]);
  EXPECT_EQ(got[1], patterns[1]);  // other NaNs keep their bits
  EXPECT_EQ(got[2], patterns[2]);
}

TEST(DataCube, FactValuesAreCopiedBitForBit) {
  DatasetP ds(new Dataset(ax_type(), Names{"X"}, nullptr, nullptr));
  // Values that a detour through text, float or arithmetic could alter: an inexact decimal, a
  // negative zero, one near the top of the range, the next double after 1 and the smallest
  // subnormal.
  const double values[] = {0.1, -0.0, 1e308, std::nextafter(1.0, 2.0), std::numeric_limits<double>::denorm_min()};
  for (double x : values) ds->insert(Record(ax_type()).set("A", 1).set("X", x).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, nullptr, true));
  // Compared as bytes because == would accept 0.0 in place of -0.0.
  for (uint32_t r = 0; r < 5; ++r) EXPECT_EQ(std::memcmp(&cube->fact_column(0)[r], &values[r], 8), 0) << r;
}

// ---- null facts ----

// A source field's null value (uint16 0x7fff, uint32 0x7fffffff, double 2.2250738585072014e-308) enters a fact as
// null; pre-grouping folds a record only with records null in the same facts, so a record of nulls stays null under
// every folding. The signed integers have no null: their 0x7fff stays a number.
TEST(DataCube, NullValuesOfTheSourceBecomeNullFacts) {
  struct Case {
    int scalar;
    uint64_t null_bits;  // the field's null value, in its own width
    bool has_null;
  };
  const Case cases[] = {{tekvar::kScalarUInt16, 0x7fff, true},
                        {tekvar::kScalarUInt32, 0x7fffffff, true},
                        {tekvar::kScalarDouble, 0x0010000000000000ull, true},
                        {tekvar::kScalarInt16, 0x7fff, false},
                        {tekvar::kScalarInt32, 0x7fff, false}};
  // The order matches folded_3 below, since folding indexes both arrays.
  const GroupAggregatorID foldings[] = {group_agg_sum, group_agg_min, group_agg_max, group_agg_avg, group_agg_count};
  for (const Case& c : cases) {
    tekvar::SType src = make_type({{tekvar::kScalarInt32, 0, "K"}, {c.scalar, 0, "W"}});
    // Builds a record from K and an optional W, where an empty w stands for the field's null bits.
    const auto record = [&](int32_t k, std::optional<int> w) {
      Record r(src);
      r.set("K", k);
      uint64_t bits = c.null_bits;
      // A double needs its bit pattern, because converting 4.0 to an integer would store the
      // integer 4. Integers sit in the low bytes of bits, so a narrower field finds its value at
      // the start on a little-endian machine.
      if (w) bits = c.scalar == tekvar::kScalarDouble ? std::bit_cast<uint64_t>(double(*w)) : uint64_t(*w);
      r.raw("W", &bits);
      return r;
    };
    // The value -1 stands for a dataset without ids, and 0 to 4 select a folding.
    for (int folding = -1; folding < 5; ++folding) {
      SCOPED_TRACE("type " + std::to_string(c.scalar) + " folding " + std::to_string(folding));
      const GroupAggregatorID* ids = folding < 0 ? nullptr : &foldings[folding];
      DatasetP ds(new Dataset(src, Names{"W"}, ids, nullptr));
      // K = 1: a value and two nulls; K = 2: two nulls; K = 3: two values.
      for (auto [k, w] : std::vector<std::pair<int32_t, std::optional<int>>>{
               {1, 4}, {1, {}}, {2, {}}, {1, {}}, {2, {}}, {3, 6}, {3, 10}})
        ds->insert(record(k, w).ref());
      HyperCubeP cube(new DataCube(*ds, Names{"W"}, Names{"K"}, true));
      using Key = std::pair<int32_t, bool>;
      // Whether the fact is null is part of the key, because K = 1 yields both a null and a number
      // and the two must stay apart.
      std::map<Key, std::pair<double, double>> got;  // (K, null) -> (value, records)
      for (uint32_t r = 0; r < cube->record_count(); ++r) {
        const double v = cube->fact_column(0)[r];
        auto& entry = got[Key(member<int32_t>(*cube, 0, r), is_null_fact(v))];
        entry.first = v;
        // Without foldings there are no record counts and each record stands for itself. The two
        // nulls of K = 1 thus add up to 2 either as two records or as one folded record with count
        // 2.
        entry.second += cube->record_counts() ? cube->record_counts()[r] : 1;
      }
      // For the signed types the would-be null is the number 32767, so each K has only a non-null
      // entry and three keys remain.
      if (!c.has_null) {
        EXPECT_EQ(got.size(), 3u);
        EXPECT_FALSE(got.count(Key(1, true)));
        continue;
      }
      // Unfolded, all seven records remain. Folded, there are four groups: the value of K = 1, its
      // nulls, the nulls of K = 2 and the values of K = 3.
      ASSERT_EQ(cube->record_count(), folding < 0 ? 7u : 4u);
      EXPECT_TRUE(got.count(Key(1, true)) && got.count(Key(1, false)) && got.count(Key(2, true)) &&
                  got.count(Key(3, false)));
      EXPECT_FALSE(got.count(Key(2, false)) || got.count(Key(3, true)));
      EXPECT_EQ(got[Key(1, true)].second, 2);  // the nulls of K = 1 stand for both of its null records
      if (folding < 0) continue;
      const double folded_3[] = {16, 6, 10, 8, 2};  // (6, 10) summed, minimised, maximised, averaged, counted
      EXPECT_EQ(got[Key(3, false)].first, folded_3[folding]);
      // Only one record of K = 1 has a value, 4. It is its own sum, minimum, maximum and average,
      // and its count is 1.
      EXPECT_EQ(got[Key(1, false)].first, foldings[folding] == group_agg_count ? 1 : 4);
    }
  }
}

// A source NaN that happens to carry the bits of the cube's null is a NaN like any other, not a null.
TEST(DataCube, NullPatternFromTheSourceEntersAsAnOrdinaryNaN) {
  DatasetP ds(new Dataset(ax_type(), Names{"X"}, nullptr, nullptr));
  ds->insert(Record(ax_type()).set("A", 1).set("X", null_fact_value()).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, nullptr, true));
  EXPECT_TRUE(std::isnan(cube->fact_column(0)[0]));
  EXPECT_FALSE(is_null_fact(cube->fact_column(0)[0]));
}

// ---- member numbering for every dimension type ----

TEST(DataCube, IntegralMembersFromPresenceBits) {
  tekvar::SType src =
      make_type({{tekvar::kScalarByte, 0, "b"}, {tekvar::kScalarInt8, 0, "i"}, {tekvar::kScalarDouble, 0, "X"}});
  DatasetP ds(new Dataset(src, Names{"X"}, nullptr, nullptr));
  for (int v = 0; v < 256; ++v) {
    // Gives 255, 0, 255 in turn, so b has only two values, at the two ends of the byte range. The
    // first record's 255 is member 1 and the second record's 0 is member 0.
    const uint8_t b = v % 3 == 0 ? 255 : (v % 3 == 1 ? 0 : 255);
    // Runs from 127 down to -128, so each int8 value occurs exactly once and in descending order.
    ds->insert(Record(src).set("b", b).set("i", int8_t(127 - v)).ref());
  }
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"b", "i"}, true));
  EXPECT_EQ(cube->member_count(0), 2);
  EXPECT_EQ(member<uint8_t>(*cube, 0, 0), 255);
  EXPECT_EQ(cube->dim_column(0)[0], 1);
  EXPECT_EQ(cube->dim_column(0)[1], 0);
  EXPECT_EQ(cube->member_count(1), 256);
  // Record r holds 127 - r, and a value's member number is the value plus 128, which makes 255 -
  // r.
  for (uint32_t r = 0; r < 256; ++r) EXPECT_EQ(cube->dim_column(1)[r], int32_t(255 - r));  // -128 is member 0
  HyperCube::DimData& d = cube->dim_data(1);
  // value_address takes a member number, whereas member_value takes a record number.
  EXPECT_EQ(*static_cast<const int8_t*>(d.value_address(0)), -128);
  EXPECT_EQ(*static_cast<const int8_t*>(d.value_address(255)), 127);
}

// Members must be the distinct values in ascending order and every key must lead back to its record's value.
template <class T>
void check_numbering(int scalar, std::vector<T> values, std::vector<T> expected_members) {
  tekvar::SType src = make_type({{scalar, 0, "d"}, {tekvar::kScalarDouble, 0, "X"}});
  DatasetP ds(new Dataset(src, Names{"X"}, nullptr, nullptr));
  for (T v : values) ds->insert(Record(src).set("d", v).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"d"}, true));
  ASSERT_EQ(cube->member_count(0), int32_t(expected_members.size())) << scalar;
  HyperCube::DimData& d = cube->dim_data(0);
  // The first pass checks the member list itself, both its values and their order. The second pass
  // follows each record's key back to a value.
  for (size_t m = 0; m < expected_members.size(); ++m) {
    T got;
    std::memcpy(&got, d.value_address(int32_t(m)), sizeof got);
    // A NaN never equals itself, so it needs its own check. The branch is compiled only for
    // floating types.
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(expected_members[m])) {
        EXPECT_TRUE(std::isnan(got));
        continue;
      }
    }
    EXPECT_EQ(got, expected_members[m]) << scalar << " member " << m;
  }
  for (size_t r = 0; r < values.size(); ++r) {
    T got;
    std::memcpy(&got, d.value_address(cube->dim_column(0)[r]), sizeof got);
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(values[r])) {
        EXPECT_TRUE(std::isnan(got));
        continue;
      }
    }
    // A record that held -0.0 also passes when its member is 0.0, because the two compare equal.
    EXPECT_EQ(got, values[r]) << scalar << " record " << r;
  }
}

TEST(DataCube, MemberOrderForEveryType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  check_numbering<uint16_t>(tekvar::kScalarUInt16, {65535, 1, 65535, 0}, {0, 1, 65535});
  check_numbering<int16_t>(tekvar::kScalarInt16, {-1, 1, -32768, 1}, {-32768, -1, 1});
  check_numbering<uint32_t>(tekvar::kScalarUInt32, {0xFFFFFFFF, 7, 7}, {7, 0xFFFFFFFF});
  check_numbering<int32_t>(tekvar::kScalarInt32, {5, -5, INT32_MIN, 5}, {INT32_MIN, -5, 5});
  // Narrow ranges take the dense path, wide ones the hashing one; both must agree on the order.
  check_numbering<int32_t>(tekvar::kScalarInt32, {3, -2, 3, 0}, {-2, 0, 3});
  // Narrow ranges at the very ends of the type, where computing a bound just past the largest or
  // smallest value would overflow.
  check_numbering<int32_t>(tekvar::kScalarInt32, {INT32_MAX, INT32_MAX - 2, INT32_MAX}, {INT32_MAX - 2, INT32_MAX});
  check_numbering<int32_t>(tekvar::kScalarInt32, {INT32_MIN, INT32_MIN + 9}, {INT32_MIN, INT32_MIN + 9});
  check_numbering<uint32_t>(tekvar::kScalarUInt32, {0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF}, {0xFFFFFFF0, 0xFFFFFFFF});
  // Both zeros share one member, NaNs of either sign share another, and the NaN member comes after
  // all numbers.
  check_numbering<float>(tekvar::kScalarFloat, {fnan, 1.5f, -0.0f, 0.0f, -fnan}, {0.0f, 1.5f, fnan});
  check_numbering<double>(tekvar::kScalarDouble, {2.5, -0.0, nan, 0.0, -1e300, nan}, {-1e300, 0.0, 2.5, nan});
  const int64_t day = tekvar::kTicksPerDay;
  check_numbering<int64_t>(tekvar::kScalarDate, {3 * day, day, 3 * day}, {day, 3 * day});
  // The low 32 bits of -1 and 0xFFFFFFFF are equal and those of 0x100000000 are zero. Keys cut to
  // 32 bits would merge the first two and misplace the third.
  check_numbering<int64_t>(tekvar::kScalarTimestamp, {-1, 0x100000000LL, 0xFFFFFFFFLL},
                           {-1, 0xFFFFFFFFLL, 0x100000000LL});
  check_numbering<int64_t>(tekvar::kScalarTime, {10, 5, 10}, {5, 10});
}

// Dates and timestamps whole days apart over a modest span are numbered per day; any other set of values (a
// time of day on one of them, remainders of either sign, a span of days too wide) falls back to hashing. The
// members and keys must not depend on the way taken.
TEST(DataCube, DayMembersAgreeWithHashedOnes) {
  const int64_t day = tekvar::kTicksPerDay;
  check_numbering<int64_t>(tekvar::kScalarDate, {-3 * day, 2 * day, 0, -3 * day, 40 * day},
                           {-3 * day, 0, 2 * day, 40 * day});
  // Neither value is a multiple of a day, but both leave remainder 5, so they are whole days
  // apart.
  check_numbering<int64_t>(tekvar::kScalarTimestamp, {7 * day + 5, 2 * day + 5, 7 * day + 5},
                           {2 * day + 5, 7 * day + 5});
  // Integer division in C++ truncates toward zero, so both values leave remainder -5.
  check_numbering<int64_t>(tekvar::kScalarTimestamp, {-2 * day - 5, -day - 5}, {-2 * day - 5, -day - 5});
  // The values -day + 5 and 5 are one day apart, yet their remainders are -day + 5 and 5. The
  // value day leaves 0 and does not line up with either of them.
  check_numbering<int64_t>(tekvar::kScalarTimestamp, {day, -day + 5, 5}, {-day + 5, 5, day});
  check_numbering<int64_t>(tekvar::kScalarTimestamp, {2 * day, day + 1, day}, {day, day + 1, 2 * day});
  // Every value is a whole number of days, but they span 100001 days.
  check_numbering<int64_t>(tekvar::kScalarDate, {100000 * day, -day, 0}, {-day, 0, 100000 * day});
}

TEST(DataCube, ByteArraysAndShortTextsThroughTheirComparators) {
  tekvar::SType src = make_type({{tekvar::kScalarByte, 3, "raw"},
                                 {tekvar::kScalarChar, 3, "txt"},
                                 {tekvar::kScalarChar, 0, "one"},
                                 {tekvar::kScalarDouble, 0, "X"}});
  DatasetP ds(new Dataset(src, Names{"X"}, nullptr, nullptr));
  auto raw = [](uint8_t a, uint8_t b, uint8_t c) { return std::array<uint8_t, 3>{a, b, c}; };
  // Here 0x80 must sort after 3, which holds only when bytes compare as unsigned; as a signed byte
  // it would be -128. Likewise "ab" follows "B" by character code.
  ds->insert(Record(src).set("raw", raw(1, 2, 0x80)).text("txt", "ab").set("one", 'Z').ref());
  ds->insert(Record(src).set("raw", raw(1, 2, 3)).text("txt", "B").set("one", 'A').ref());
  ds->insert(Record(src).set("raw", raw(1, 2, 0x80)).text("txt", "ab").set("one", 'Z').ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"raw", "txt", "one"}, true));
  for (uint32_t d = 0; d < 3; ++d) {
    EXPECT_EQ(cube->member_count(d), 2) << d;
    // The first and third records are equal in all three fields and hold the larger value in each,
    // hence 1, 0, 1 for every dimension.
    EXPECT_EQ(std::vector<int32_t>(cube->dim_column(d), cube->dim_column(d) + 3), (std::vector<int32_t>{1, 0, 1})) << d;
  }
  // A one-char field holds its character without a terminating NUL; it is still its own member.
  cube->dim_data(2);
  EXPECT_EQ(*static_cast<const char*>(cube->member_value(2, 1)), 'A');
}

// ---- group-by against SQLite ----

struct Sql {
  sqlite3* db = nullptr;
  Sql() { sqlite3_open(":memory:", &db); }
  ~Sql() { sqlite3_close(db); }
  // Returns void because a fatal gtest assertion leaves its function with a plain return. A
  // failure ends only exec and not the calling test.
  void exec(const std::string& s) { ASSERT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << s; }
};

using GroupKey = std::tuple<int32_t, int16_t, std::string>;
using GroupVal = std::pair<double, double>;

TEST(Dataset, GroupByAgreesWithSqliteOnRandomTables) {
  tekvar::SType src = make_type({{tekvar::kScalarInt32, 0, "k"},
                                 {tekvar::kScalarInt16, 0, "c"},
                                 {tekvar::kScalarChar, 12, "name"},
                                 {tekvar::kScalarDouble, 0, "x"},
                                 {tekvar::kScalarInt32, 0, "y"}});
  // Indexed by the numeric value of GroupAggregatorID, so the entries must keep the order sum,
  // min, max, avg, count.
  const char* sql_agg[] = {"SUM", "MIN", "MAX", "AVG", "COUNT"};
  // The fixed seed makes every run build the same tables.
  std::mt19937 rng(2024);
  for (int round = 0; round < 10; ++round) {
    // The two facts fold differently in every round: round 0 pairs SUM with MAX and round 3 pairs
    // AVG with SUM. Ten rounds go through each of the five pairs twice.
    const GroupAggregatorID ids[2] = {GroupAggregatorID(round % 5), GroupAggregatorID((round + 2) % 5)};
    SCOPED_TRACE(round);
    Sql sql;
    // One transaction around all the inserts spares SQLite a commit per row.
    sql.exec("CREATE TABLE t(k INTEGER, c INTEGER, name TEXT, x REAL, y REAL); BEGIN");
    DatasetP ds(new Dataset(src, Names{"x", "y"}, ids, nullptr));
    // Between 500 and 1999 rows fall into at most 7 * 5 * 4 = 140 groups, so many records are
    // folded.
    const int rows = 500 + int(rng() % 1500);
    for (int i = 0; i < rows; ++i) {
      // Quarter steps keep every sum exact, so summation order cannot matter.
      int32_t k = int32_t(rng() % 7) - 3;
      int16_t c = int16_t(rng() % 5);
      std::string name = "n" + std::to_string(rng() % 4);
      // Ranges from -50 to 49.75. Quarters need only two decimals, so the six that std::to_string
      // writes pass the exact value to SQLite.
      double x = double(int(rng() % 400) - 200) * 0.25;
      int32_t y = int32_t(rng() % 1000) - 500;
      ds->insert(Record(src).set("k", k).set("c", c).text("name", name).set("x", x).set("y", y).ref());
      sql.exec("INSERT INTO t VALUES(" + std::to_string(k) + "," + std::to_string(c) + ",'" + name + "'," +
               std::to_string(x) + "," + std::to_string(y) + ")");
    }
    sql.exec("COMMIT");
    HyperCubeP cube(new DataCube(*ds, Names{"x", "y"}, Names{"k", "c", "name"}, true));
    std::map<GroupKey, GroupVal> ours;
    for (uint32_t r = 0; r < cube->record_count(); ++r)
      ours[{member<int32_t>(*cube, 0, r), member<int16_t>(*cube, 1, r), text_member(*cube, 2, r)}] = {
          cube->fact_column(0)[r], cube->fact_column(1)[r]};
    EXPECT_EQ(ours.size(), cube->record_count());  // no group split in two

    std::map<GroupKey, GroupVal> theirs;
    std::string q = std::string("SELECT k, c, name, ") + sql_agg[ids[0]] + "(x), " + sql_agg[ids[1]] +
                    "(y) FROM t GROUP BY k, c, name";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sql.db, q.c_str(), -1, &st, nullptr), SQLITE_OK);
    // The text that a column returns is valid only until the next step, so it has to be copied
    // into the key's std::string within the same iteration.
    while (sqlite3_step(st) == SQLITE_ROW)
      theirs[{sqlite3_column_int(st, 0), int16_t(sqlite3_column_int(st, 1)),
              reinterpret_cast<const char*>(sqlite3_column_text(st, 2))}] = {sqlite3_column_double(st, 3),
                                                                             sqlite3_column_double(st, 4)};
    // The statement must be finalized before the Sql destructor runs, because sqlite3_close
    // refuses to close a connection that still has open statements.
    sqlite3_finalize(st);
    // Exact comparison works for averages too, as both sides divide the same exact sum by the same
    // count.
    EXPECT_EQ(ours, theirs);
  }
}

TEST(Dataset, SignedZerosAndNaNsGroupAsOneValue) {
  tekvar::SType src = ax_type();
  const GroupAggregatorID count = group_agg_count;
  tekvar::SType dsrc = make_type({{tekvar::kScalarDouble, 0, "D"}, {tekvar::kScalarDouble, 0, "X"}});
  DatasetP ds(new Dataset(dsrc, Names{"X"}, &count, nullptr));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double d : {0.0, -0.0, nan, -nan, 1.0, 0.0}) ds->insert(Record(dsrc).set("D", d).set("X", 1.0).ref());
  EXPECT_EQ(ds->count(), 3);  // 0, NaN and 1
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"D"}, true));
  std::map<int32_t, double> counts;
  // Keyed by member number, so the order in which the groups were stored does not matter.
  for (uint32_t r = 0; r < 3; ++r) counts[cube->dim_column(0)[r]] = cube->fact_column(0)[r];
  EXPECT_EQ(counts, (std::map<int32_t, double>{{0, 3}, {1, 1}, {2, 2}}));  // members 0.0, 1.0, NaN
}

}  // namespace

namespace {

TEST(DimensionValues, TypedAccessToMembers) {
  tekvar::SType src =
      make_type({{tekvar::kScalarChar, 4, "code"}, {tekvar::kScalarInt16, 0, "n"}, {tekvar::kScalarDouble, 0, "X"}});
  DatasetP ds(new Dataset(src, Names{"X"}, nullptr, nullptr));
  for (auto [c, n] : {std::pair{"zz", 5}, {"aa", -1}, {"zz", 7}})
    ds->insert(Record(src).text("code", c).set("n", int16_t(n)).ref());
  HyperCubeP cube(new DataCube(*ds, Names{"X"}, Names{"code", "n"}, true));
  cube->dim_data(0);
  DimensionValues codes(HyperCube::DimDataP(&cube->dim_data(0)));
  EXPECT_EQ(codes.count(), 2);
  // The value type describes a record with the dimension as its only field, and it keeps that
  // field's type, length and name.
  ASSERT_EQ(codes.value_type()->field_count(), 1);
  EXPECT_EQ(codes.value_type()->field(0).desc->scalar_id(), tekvar::kScalarChar);
  EXPECT_EQ(codes.value_type()->field(0).length, 4);
  EXPECT_STREQ(codes.value_type()->field(0).name, "code");
  // The index is a member number and not a record number: the sorted members are aa and zz, so 1
  // is zz.
  EXPECT_EQ(codes.value_type()->to_string(codes.value(1), 1), "zz");
  DimensionValues numbers(HyperCube::DimDataP(&cube->dim_data(1)));
  EXPECT_EQ(numbers.count(), 3);
  EXPECT_EQ(numbers.value_type()->field(0).desc->scalar_id(), tekvar::kScalarInt16);
  // The members of n are -1, 5 and 7 in ascending order, so member 0 is the negative one.
  EXPECT_EQ(numbers.value_type()->to_string(numbers.value(0), 1), "-1");
}

}  // namespace

namespace {

TEST(Dataset, EveryNumericFactTypeBecomesADouble) {
  tekvar::SType src = make_type({{tekvar::kScalarInt32, 0, "k"},
                                 {tekvar::kScalarByte, 0, "f02"},
                                 {tekvar::kScalarInt8, 0, "f03"},
                                 {tekvar::kScalarUInt16, 0, "f04"},
                                 {tekvar::kScalarInt16, 0, "f05"},
                                 {tekvar::kScalarUInt32, 0, "f06"},
                                 {tekvar::kScalarInt32, 0, "f07"},
                                 {tekvar::kScalarUInt64, 0, "f08"},
                                 {tekvar::kScalarInt64, 0, "f09"},
                                 {tekvar::kScalarFloat, 0, "f10"},
                                 {tekvar::kScalarLDouble, 0, "f12"}});
  // The order is the same as that of expected below, which the final loop relies on when it uses
  // one index for both.
  Names facts{"f02", "f03", "f04", "f05", "f06", "f07", "f08", "f09", "f10", "f12"};
  DatasetP ds(new Dataset(src, facts, nullptr, nullptr));
  Record r(src);
  // The unsigned values here and below exceed the signed range of the same width: 200, 60000,
  // 4000000000 and 2^63. A conversion with the wrong signedness would turn them negative.
  r.set("k", 1).set("f02", uint8_t(200)).set("f03", int8_t(-100)).set("f04", uint16_t(60000));
  r.set("f05", int16_t(-30000)).set("f06", uint32_t(4000000000u)).set("f07", int32_t(-2000000000));
  r.set("f08", uint64_t(1) << 63).set("f09", int64_t(-(int64_t(1) << 62))).set("f10", 0.375f);
  long double ld = 1.0L / 3;
  unsigned char ten[10];
  std::memcpy(ten, &ld, 10);  // the x87 extended format, stored in 10 bytes
  // The 10 bytes are written straight into the record's buffer at the field's offset, because a
  // long double variable takes more than 10 bytes on x86-64. This has to happen before the insert.
  std::memcpy(const_cast<unsigned char*>(r.bytes().data()) + src->find_field("f12")->offset, ten, 10);
  ds->insert(r.ref());
  HyperCubeP cube(new DataCube(*ds, facts, Names{"k"}, true));
  const double expected[] = {200,
                             -100,
                             60000,
                             -30000,
                             4000000000.0,
                             -2000000000.0,
                             9223372036854775808.0,
                             -4611686018427387904.0,
                             0.375,
                             double(1.0L / 3)};
  // Exact equality is intended: the powers of two fit a double without rounding, and the extended
  // third must round to the same double as the cast in expected.
  for (uint32_t f = 0; f < 10; ++f) EXPECT_EQ(cube->fact_column(f)[0], expected[f]) << cube->fact_name(f);
}

}  // namespace

// The engine's threads follow the cores this thread may run on (as a process pinned with taskset), not the
// machine's count.
TEST(UsableCores, CountTheCoresTheAffinityMaskAllows) {
  // Kept so that the mask can be put back at the end. Affinity belongs to the thread, and later
  // tests run on the same one.
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Holds the actual CPU numbers, since the allowed ones need not start at 0 or be consecutive.
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) allowed.push_back(cpu);
  EXPECT_EQ(usable_cores(), unsigned(allowed.size()));
  for (size_t take : {size_t(1), size_t(2)}) {
    // A machine or container that allows only one core skips the case for two.
    if (allowed.size() < take) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < take; ++i) CPU_SET(allowed[i], &some);
    // A pid of 0 means the calling thread. The next call to usable_cores must already see the new
    // mask, so a count remembered from the first call would fail here.
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(usable_cores(), unsigned(take));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}
