#include "nucla/arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace nucla;

struct Logged {
  explicit Logged(int i, std::vector<int>* l) : id(i), log(l) {}
  virtual ~Logged() { log->push_back(id); }
  int id;
  std::vector<int>* log;
};
struct LoggedChild : Logged {
  using Logged::Logged;
  ~LoggedChild() override { log->push_back(-id); }
};

TEST(IVector, OwningDeletesLastToFirstSkippingNulls) {
  std::vector<int> log;
  {
    ivector<Logged> v;
    v.push_back(new Logged(1, &log));
    v.push_back(nullptr);
    v.push_back(new LoggedChild(3, &log));
    v.push_back(new Logged(4, &log));
  }
  EXPECT_EQ(log, (std::vector<int>{4, -3, 3, 1}));
  log.clear();
  Logged kept(9, &log);
  {
    ivector<Logged> borrowed(false);
    borrowed.push_back(&kept);
  }
  EXPECT_TRUE(log.empty());
}

TEST(SimpleIVector, OwnsItsObjects) {
  std::vector<int> log;
  {
    simple_ivector<Logged> v(3);
    v[0] = new Logged(1, &log);
    v[2] = new Logged(2, &log);
  }
  EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

TEST(SimpleVector, CopiesAreDeepAndSlicesView) {
  simple_vector<std::string> a(3, "x");
  simple_vector<std::string> b = a;
  b[1] = "y";
  EXPECT_EQ(a[1], "x");
  simple_slice<std::string> s(a.begin() + 1, a.end());
  EXPECT_EQ(s.size(), 2u);
  s[0] = "z";
  EXPECT_EQ(a[1], "z");
  simple_vector<int> empty(0);
  EXPECT_TRUE(empty.empty());
}

TEST(SimpleMatrix, RowMajorAndAssignmentReplacesElements) {
  simple_matrix<int> m(2, 3);
  EXPECT_EQ(m(1, 2), 0);
  m(1, 2) = 7;
  EXPECT_EQ(m.data()[1 * 3 + 2], 7);
  m = simple_matrix<int>(4, 1);
  EXPECT_EQ(m.rows(), 4u);
  EXPECT_EQ(m.columns(), 1u);
  EXPECT_EQ(m(3, 0), 0);
}

TEST(FlexMatrix, ColumnsAreCountedAndShareable) {
  flex_matrix<double> a(4, 2);
  EXPECT_EQ(a.columns(), 2u);
  a(3, 1) = 1.5;
  EXPECT_EQ(a.column_data(1)[3], 1.5);
  flex_matrix<double> b(4, 0);
  b.add_column(a.column(1));
  EXPECT_EQ(a.column(1).use_count(), 2);
  EXPECT_EQ(b(3, 0), 1.5);
  b(0, 0) = 9;
  EXPECT_EQ(a(0, 1), 9);  // shared, not copied
  EXPECT_EQ(a.add_column(), 2u);
  flex_matrix<int> empty_rows(0, 3);
  EXPECT_EQ(empty_rows.columns(), 3u);
  EXPECT_TRUE(empty_rows.column(0)->values.empty());
}

// Columns made together that reach a megabyte share one block of whole huge pages; each still holds its own
// rows, a column shared with another matrix outlives the one that made it, and a copy of a matrix that has room
// reserved places its own columns elsewhere.
TEST(FlexMatrix, ColumnsMadeTogetherShareOneBlockAndStayApart) {
  constexpr uint32_t kRows = 100000;  // 400 KB of int each: the columns together pass a megabyte
  flex_matrix<int> keys(kRows, 5);
  for (uint32_t c = 0; c < 5; ++c) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(keys.column_data(c)) % 64, 0u);
    std::fill_n(keys.column_data(c), kRows, int(c) + 1);
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(keys.column_data(0)) % kHugePageBytes, 0u);
  EXPECT_EQ(keys.column_data(1) - keys.column_data(0), std::ptrdiff_t(kRows));  // 400,000 bytes: a multiple of 64
  for (uint32_t c = 0; c < 5; ++c)
    EXPECT_EQ(std::count(keys.column_data(c), keys.column_data(c) + kRows, int(c) + 1), std::ptrdiff_t(kRows));

  flex_matrix<int> other(kRows, 0);
  other.add_column(keys.column(2));
  keys = flex_matrix<int>(1, 1);
  EXPECT_EQ(other(kRows - 1, 0), 3);  // the block lives on with the shared column

  flex_matrix<int> pending(kRows, 0);
  pending.reserve_columns(3);
  pending.add_column();
  flex_matrix<int> copy = pending;
  copy.add_column();
  pending.add_column();
  EXPECT_NE(copy.column_data(1), pending.column_data(1));
  EXPECT_EQ(pending.column_data(1) - pending.column_data(0), std::ptrdiff_t(kRows));
  std::fill_n(copy.column_data(1), kRows, 7);
  std::fill_n(pending.column_data(1), kRows, 8);
  EXPECT_EQ(copy(kRows - 1, 1), 7);

  // Small matrices keep a plain allocation per column.
  flex_matrix<double> small(1000, 3);
  small(999, 2) = 2.5;
  EXPECT_EQ(small.column_data(2)[999], 2.5);
}

}  // namespace
