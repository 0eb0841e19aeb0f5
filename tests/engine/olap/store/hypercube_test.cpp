/*
 * Exercises a cube of records, dimensions and facts: its size limits, its naming of facts, its
 * member data, and dimensions computed from other dimensions by a generator. Small subclasses fill
 * member counts and key columns directly, which gives cubes whose members are simply their own
 * numbers. A generator then maps those members to int16 values, and the cube numbers the distinct
 * results and rewrites the records' keys. Failure cases check the error's code and text, and
 * several also check that the cube is unchanged afterwards.
 */
#include "olap/store/hypercube.h"

#include <gtest/gtest.h>

#include <functional>

#include "olap/store/errors.h"
#include "store_fixtures.h"

using namespace VXOLAP;
using store_test::make_type;
using test_support::expect_error;

namespace {

TEST(HyperCube, ConstructorLimits) {
  struct Case {
    uint32_t records, dims, facts;
    int32_t code;
    const char* text;
  } cases[] = {
      {0, 1, 1, 0x20001, "Attempt to create an empty hypercube"},
      {10, 129, 1, 0x40001, "The number of cube dimensions is out of range"},
      {10, 0, 1, 0x40001, "The number of cube dimensions is out of range"},
      {10, 1, 65, 0x40002, "The number of cube facts is out of range"},
      {10, 1, 0, 0x40002, "The number of cube facts is out of range"},
      {0, 0, 0, 0x40001, "The number of cube dimensions is out of range"},  // dimensions are checked first
  };
  for (const Case& c : cases)
    expect_error<olap_exception>([&] { HyperCube cube(c.records, c.dims, c.facts); }, c.code, c.text);
  // The one-argument form must refuse an empty cube as well, with its other counts left to their
  // defaults.
  expect_error<olap_exception>([] { HyperCube cube(0); }, 0x20001, "Attempt to create an empty hypercube");
}

TEST(HyperCube, LargestCubeAndItsDefaults) {
  HyperCubeP cube(new HyperCube(10, 128, 64));
  EXPECT_EQ(cube->record_count(), 10u);
  EXPECT_EQ(cube->dim_count(), 128u);
  EXPECT_EQ(cube->own_dim_count(), 128u);
  EXPECT_EQ(cube->fact_count(), 64u);
  EXPECT_EQ(cube->fact_name(0), "Fact_00");
  // The default name carries the fact's number as two upper-case hex digits, so 10 gives 0A and 63
  // gives 3F.
  EXPECT_EQ(cube->fact_name(10), "Fact_0A");
  EXPECT_EQ(cube->fact_name(63), "Fact_3F");
  // A count of -1 marks a dimension whose members have not been set.
  EXPECT_EQ(cube->member_count(127), -1);
  ASSERT_EQ(cube->record_type()->field_count(), 128);
  EXPECT_EQ(cube->record_type()->field(5).desc->scalar_id(), tekvar::kScalarInt32);
  EXPECT_EQ(cube->fact_index("Fact_3F"), 63);
  // The lookup is case-sensitive and answers -1 for an unknown name instead of raising an error.
  EXPECT_EQ(cube->fact_index("fact_3f"), -1);
  // The cube already has 128 dimensions, so one more must be refused.
  expect_error<olap_exception>([&] { cube->add_dimension("extra", tekvar::SValueType(tekvar::kScalarInt32, 0)); },
                               0x40001, "The number of dimensions in a hypercube is too big");
}

TEST(HyperCube, AddFactNamesAndLimit) {
  HyperCubeP cube(new HyperCube(3));
  // A null name is accepted, and the returned pointer is the new fact's own column.
  double* column = cube->add_fact(nullptr);
  EXPECT_EQ(column, cube->fact_column(0));
  cube->add_fact("");  // empty names may repeat
  cube->add_fact("Sales");
  expect_error<olap_exception>([&] { cube->add_fact("Sales"); }, 0x20009, "Duplicate fact name: 'Sales'");
  EXPECT_EQ(cube->fact_count(), 3u);
  // Two facts have an empty name by now, and the lookup returns the first of them.
  EXPECT_EQ(cube->fact_index(""), 0);
  EXPECT_EQ(cube->fact_index("Sales"), 2);
  // The refused duplicate added nothing, so three facts exist and this loop adds 61 more to reach
  // the limit of 64.
  for (int f = 3; f < 64; ++f) cube->add_fact(nullptr);
  expect_error<olap_exception>([&] { cube->add_fact("more"); }, 0x40001,
                               "The number of facts in a hypercube is too big");
  EXPECT_EQ(cube->fact_count(), 64u);
}

TEST(HyperCube, MemberDataIsCreatedOnceAndCountsItsMembers) {
  HyperCubeP cube(new HyperCube(4, 2, 1));
  expect_error<olap_exception>([&] { cube->dim_data(2); }, 0x40005,
                               "The number of dimension '2' is out of range for the cube");
  HyperCube::DimData& d = cube->dim_data(1);
  // Callers may hold the reference, so a second request has to return the same object and not
  // build another.
  EXPECT_EQ(&cube->dim_data(1), &d);
  EXPECT_EQ(d.dimension(), 1);
  // The stored count is still -1 here; count() must turn that into 0 so that loops over members do
  // nothing.
  EXPECT_EQ(d.count(), 0);  // an unset member count reads as no members
}

// A cube whose own dimension 0 has member count 5 and keys 0..3 per record.
class PseudoCube : public HyperCube {
 public:
  PseudoCube() : HyperCube(4, 1, 1) {
    member_counts_[0] = 5;
    // Record r gets member r + 1, so the four records hold 1, 2, 3 and 4. Member 0 exists but no
    // record uses it.
    for (uint32_t r = 0; r < 4; ++r) dim_column(0)[r] = int32_t(r + 1) % 5;
  }
};

TEST(HyperCube, PseudoMembersAreTheirOwnNumbers) {
  HyperCubeP cube(new PseudoCube);
  HyperCube::DimData& d = cube->dim_data(0);
  EXPECT_EQ(d.count(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(*static_cast<const int32_t*>(d.value_address(i)), i);
  // Goes from record to value: record 3 holds key 4, and member 4 has the value 4.
  EXPECT_EQ(*static_cast<const int32_t*>(cube->member_value(0, 3)), 4);
  HyperCubeP other(new PseudoCube);
  // clone_for returns a pointer that the caller must own, hence the DimDataP. The clone belongs to
  // the cube passed in, not to the one it was made from.
  HyperCube::DimDataP clone(d.clone_for(other.get()));
  EXPECT_EQ(clone->cube(), other.get());
  EXPECT_EQ(clone->count(), 5);
}

TEST(HyperCube, CheckPermutation) {
  HyperCubeP cube(new HyperCube(2, 3, 1));
  // An empty list is accepted, so a permutation need not name each dimension.
  cube->check_permutation({});
  cube->check_permutation({2, 0, 1});
  // The last row has four entries for three dimensions and also repeats 0; the length error must
  // win over the duplicate.
  struct Case {
    std::vector<int32_t> dims;
    int32_t code;
    const char* text;
  } cases[] = {
      {{2, 0, 2}, 0x20008, "Duplicate dimension number in the permutation"},
      {{0, -1}, 0x20007, "Invalid dimension number"},
      {{3}, 0x20007, "Invalid dimension number"},
      {{0, 1, 2, 0}, 0x40003, "The number of dimensions in the permutation is out of range"},
  };
  for (const Case& c : cases) expect_error<olap_exception>([&] { cube->check_permutation(c.dims); }, c.code, c.text);
}

// Generates an int16 from an int32 source by a table; can refuse or fail on demand.
class TableGenerator : public Generator {
 public:
  // The deleted counter is optional and must outlive the generator. Tests use it to see who
  // destroys the object.
  TableGenerator(std::function<int16_t(int32_t)> f, bool refuse = false, int* deleted = nullptr)
      : f_(std::move(f)), refuse_(refuse), deleted_(deleted) {}
  ~TableGenerator() override {
    if (deleted_) ++*deleted_;
  }
  void generate(void* out, const void* in) const override {
    int32_t v;
    // The values come as untyped addresses, so memcpy moves the bytes without assuming that they
    // are aligned for their type.
    std::memcpy(&v, in, 4);
    int16_t g = f_(v);
    std::memcpy(out, &g, 2);
  }
  // A default-constructed SValueType is how a generator refuses a source type.
  tekvar::SValueType result_type(const tekvar::SValueType&) const override {
    return refuse_ ? tekvar::SValueType() : tekvar::SValueType(tekvar::kScalarInt16, 0);
  }
  // A copy shares the deleted counter, so destroying copies is counted together with destroying
  // the first object.
  Generator* copy() const override { return new TableGenerator(f_, refuse_, deleted_); }

 private:
  std::function<int16_t(int32_t)> f_;
  bool refuse_;
  int* deleted_;
};

// Three records over a three-member source dimension (members are their numbers 0, 1, 2).
class SmallCube : public HyperCube {
 public:
  SmallCube() : HyperCube(3, 1, 1) {
    member_counts_[0] = 3;
    int32_t* k = dim_column(0);
    k[0] = 2, k[1] = 0, k[2] = 1;
  }
};

TEST(HyperCube, VirtualDimensionNumbersTheDistinctGeneratedValues) {
  HyperCubeP cube(new SmallCube);
  int deleted = 0;
  // Members 0, 1 and 2 map to 2, 1 and 2. The distinct values in ascending order are 1 and 2, so
  // value 1 becomes member 0 and value 2 becomes member 1.
  const int16_t table[] = {2, 1, 2};
  int32_t v = cube->create_virtual_dimension("half", 0,
                                             new TableGenerator([&](int32_t m) { return table[m]; }, false, &deleted));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cube->dim_count(), 2u);
  // Virtual dimensions count in dim_count() but not in own_dim_count(), so the two differ from
  // here on.
  EXPECT_EQ(cube->own_dim_count(), 1u);
  EXPECT_EQ(cube->member_count(1), 2);
  EXPECT_EQ(cube->record_type()->field(1).desc->scalar_id(), tekvar::kScalarInt16);
  EXPECT_STREQ(cube->record_type()->field(1).name, "half");
  HyperCube::DimData& d = cube->dim_data(1);
  EXPECT_EQ(*static_cast<const int16_t*>(d.value_address(0)), 1);
  EXPECT_EQ(*static_cast<const int16_t*>(d.value_address(1)), 2);
  // Records hold source members 2, 0, 1, which map to 1, 1, 0.
  EXPECT_EQ(std::vector<int32_t>(cube->dim_column(1), cube->dim_column(1) + 3), (std::vector<int32_t>{1, 1, 0}));
  ASSERT_EQ(cube->virtual_dims().size(), 1u);
  EXPECT_EQ(cube->virtual_dims()[0].source, 0);
  // A virtual dimension cannot be a source.
  TableGenerator g([](int32_t) { return int16_t(0); });
  // The generator lives on the stack, so a refused call must not take ownership of it. The number
  // -1 gets the same refusal as a virtual source.
  expect_error<olap_exception>([&] { cube->create_virtual_dimension("x", 1, &g); }, 0x20002,
                               "Attempt to base a virtual dimension on another virtual dimension");
  expect_error<olap_exception>([&] { cube->create_virtual_dimension("x", -1, &g); }, 0x20002,
                               "Attempt to base a virtual dimension on another virtual dimension");
  // Dropping the handle has to destroy the cube, and the counter proves that its generator is
  // deleted exactly once.
  cube.release();
  EXPECT_EQ(deleted, 1);  // the cube freed the generator it owned
}

TEST(HyperCube, FailedVirtualDimensionLeavesTheCubeAsItWas) {
  HyperCubeP cube(new SmallCube);
  // Refused by the generator: the error names the source field, nothing is added.
  TableGenerator refusing([](int32_t) { return int16_t(0); }, true);
  expect_error<olap_exception>([&] { cube->create_virtual_dimension("x", 0, &refusing); }, 0x20003,
                               "Specified generator cannot create a virtual dimension based on the source field ''");
  // A generator that throws half-way: nothing is added and the generator stays the caller's.
  int deleted = 0;
  TableGenerator throwing(
      [](int32_t m) -> int16_t {
        // Member 2 is the last of the three, so the exception can arrive after other values were
        // generated. The cube may therefore only be changed once generation has succeeded.
        if (m == 2) throw std::runtime_error("generator failed");
        return int16_t(m);
      },
      false, &deleted);
  EXPECT_THROW(cube->create_virtual_dimension("x", 0, &throwing), std::runtime_error);
  EXPECT_EQ(cube->dim_count(), 1u);
  EXPECT_EQ(cube->record_type()->field_count(), 1);
  EXPECT_TRUE(cube->virtual_dims().empty());
  // The object is on the stack and still alive, so a count of 0 shows that the failed call did not
  // delete it.
  EXPECT_EQ(deleted, 0);
  // The cube is still usable for a good one.
  EXPECT_EQ(cube->create_virtual_dimension("y", 0, new TableGenerator([](int32_t m) { return int16_t(-m); })), 1);
  EXPECT_EQ(cube->member_count(1), 3);
}

TEST(HyperCube, RowValuesConvertIntoTheRecordAndClearOnlyListedNulls) {
  HyperCubeP cube(new PseudoCube);
  cube->add_dimension("second", tekvar::SValueType(tekvar::kScalarInt32, 0));
  // The public accessor gives a read-only column, so the test casts const away to set the key of
  // record 2, the one read below.
  const_cast<int32_t*>(cube->dim_column(1))[2] = 0;
  // A record of (double, double, int32) with null flags; only fields 0 and 1 are filled.
  tekvar::SType type =
      make_type({{tekvar::kScalarDouble, 0, "a"}, {tekvar::kScalarDouble, 0, "b"}, {tekvar::kScalarInt32, 0, "c"}},
                tekvar::kKeepNulls);
  std::vector<unsigned char> buf(type.size());
  tekvar::StructPtr rec(type, buf.data());
  cube->dim_data(0);
  // Entry i names the dimension that fills field i. Dimension 0 is listed twice, so both doubles
  // receive the same member.
  const int32_t dims[] = {0, 0};
  cube->get_row_values(rec, 2, dims, 2);
  double a, b;
  std::memcpy(&a, buf.data() + type->field(0).offset, 8);
  std::memcpy(&b, buf.data() + type->field(1).offset, 8);
  EXPECT_EQ(a, 3.0);  // record 2 holds member 3, converted to double
  EXPECT_EQ(b, 3.0);
  EXPECT_FALSE(type->null_map()->is_null(buf.data(), 0));
  EXPECT_FALSE(type->null_map()->is_null(buf.data(), 1));
  // Field 2 has no entry in the list, so it must still read as null after the call.
  EXPECT_TRUE(type->null_map()->is_null(buf.data(), 2));
}

TEST(HyperCube, SelectRecordTypeCopiesTheListedFields) {
  tekvar::SType type =
      make_type({{tekvar::kScalarInt16, 0, "p"}, {tekvar::kScalarChar, 12, "q"}, {tekvar::kScalarDate, 0, "r"}});
  // The order of this list sets the order of the new fields: old field 2 becomes field 0, and old
  // field 1 becomes field 1 with its length of 12.
  const int32_t fields[] = {2, 1};
  tekvar::SType sel = select_record_type(type, fields, 2, tekvar::kKeepNulls);
  ASSERT_EQ(sel->field_count(), 2);
  EXPECT_STREQ(sel->field(0).name, "r");
  EXPECT_EQ(sel->field(0).desc->scalar_id(), tekvar::kScalarDate);
  EXPECT_STREQ(sel->field(1).name, "q");
  EXPECT_EQ(sel->field(1).length, 12);
  EXPECT_TRUE(sel->keeps_nulls());
}

}  // namespace
