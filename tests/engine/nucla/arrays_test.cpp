#include "nucla/arrays.h"

#include <gtest/gtest.h>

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

}  // namespace
