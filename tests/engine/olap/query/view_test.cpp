#include "olap/query/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "pivot_oracle_support.h"

namespace VXOLAP {
namespace {

using test_support::expect_error;
using testing::CubeWorld;

// Rows R (E, W), columns P (a, b), grouping only M (1, 2); member numbers are the value order.
constexpr int R = 0, P = 1, M = 2;
const std::vector<std::vector<int32_t>> kRecords = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
const std::vector<double> kValues = {10, 5, 7, 3};

struct Example {
  CubeWorld w;
  int sum, max;
  SlicePtr slice;
  ViewPtr view;

  explicit Example(std::vector<std::vector<int32_t>> records = kRecords, std::vector<double> values = kValues)
      : w(testing::cube_data_of({2, 2, 2}, records, values)) {
    sum = w.basic(0, agg_sum);
    max = w.basic(0, agg_max);
    slice = new Slice(w.facts.get(), {R, P}, 1, {R, P, M}, Slice::kVertical);
    view = new View(slice.get(), View::kUnlimited, View::kUnlimited);
  }
  // The headings of an axis as member numbers, "T" for a total.
  std::vector<std::string> headings(ViewAxis& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.position_count(); ++i) {
      const AxisPosition p = a.position(i);
      std::string s;
      for (int32_t c : DPoint(a.permutation(), p.level, p.group).coordinates(false)) s += std::to_string(c);
      out.push_back(p.level < 0 ? "T" : s);
    }
    return out;
  }
  // Every cell of fact f, row by row; NaN where no record lies.
  std::vector<std::vector<double>> table(int f) {
    std::vector<std::vector<double>> t;
    for (int r = 0; r < view->rows().position_count(); ++r) {
      t.emplace_back();
      for (int c = 0; c < view->columns().position_count(); ++c) {
        const View::Cell cell = view->cell(c, r);
        t.back().push_back(cell.point.group < 0 ? NAN : w.value(f, cell.point));
      }
    }
    return t;
  }
};

void expect_table(const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t r = 0; r < got.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size());
    for (size_t c = 0; c < got[r].size(); ++c) {
      if (std::isnan(want[r][c]))
        EXPECT_TRUE(std::isnan(got[r][c])) << r << "," << c;
      else
        EXPECT_EQ(got[r][c], want[r][c]) << r << "," << c;
    }
  }
}

TEST(View, WorkedExample) {
  Example e;
  EXPECT_EQ(e.headings(e.view->rows()), (std::vector<std::string>{"0", "1", "T"}));
  EXPECT_EQ(e.headings(e.view->columns()), (std::vector<std::string>{"0", "1", "T"}));
  expect_table(e.table(e.sum), {{15, 7, 22}, {3, NAN, 3}, {18, 7, 25}});
  // Maximum over cells: (E, a) has cells (E, a, 1) = 10 and (E, a, 2) = 5.
  expect_table(e.table(e.max), {{10, 7, 10}, {3, NAN, 3}, {10, 7, 10}});

  // The grand-total cell is the root of element (0, 0).
  const View::Cell gt = e.view->cell(2, 2);
  EXPECT_EQ(gt.point.level, -1);
  EXPECT_EQ(gt.point.group, 0);
  EXPECT_EQ(gt.permutation.get(), e.slice->subtotal_permutation(0, 0));

  std::ostringstream os;
  os << *e.view;
  EXPECT_EQ(os.str(), "<View: 3x3 VDims=1 HDims=1>\n");
}

TEST(View, DuplicateRecordsSumIntoOneCell) {
  auto records = kRecords;
  records.push_back({0, 0, 0});
  auto values = kValues;
  values.push_back(4);
  Example e(records, values);
  expect_table(e.table(e.max), {{14, 7, 14}, {3, NAN, 3}, {14, 7, 14}});
}

TEST(View, FlagsShapeTheAxes) {
  Example e;
  e.view->set_dim_flags(R, ViewAxis::NoTotals, true);
  EXPECT_EQ(e.headings(e.view->rows()), (std::vector<std::string>{"0", "1"}));
  e.view->set_dim_flags(P, ViewAxis::Descending, true);
  EXPECT_EQ(e.headings(e.view->columns()), (std::vector<std::string>{"1", "0", "T"}));
  expect_table(e.table(e.sum), {{7, 15, 22}, {NAN, 3, 3}});
  EXPECT_EQ(e.view->dim_flags(P), ViewAxis::Descending);

  e.view->set_flags(ViewAxis::NoGrandTotals, true);
  EXPECT_EQ(e.headings(e.view->columns()), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(e.view->set_flags(ViewAxis::NoGrandTotals, false), 0u);
  EXPECT_EQ(e.headings(e.view->columns()), (std::vector<std::string>{"1", "0", "T"}));

  // A dimension on neither axis only records its flags; they apply once it reaches an axis.
  EXPECT_EQ(e.view->set_dim_flags(M, ViewAxis::Descending, true), ViewAxis::Descending);
  EXPECT_EQ(e.view->set_dim_flags(9, ViewAxis::Descending, true), 0u);
  EXPECT_EQ(e.headings(e.view->rows()), (std::vector<std::string>{"0", "1"}));
  e.slice->set_permutation({R, M, P}, 1, Slice::kKeepAxis);
  EXPECT_EQ(e.headings(e.view->rows()), (std::vector<std::string>{"01", "00", "0", "10", "1"}));
}

TEST(View, TransposeSwapsAxesAndCells) {
  Example e;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> before;
  for (int r = 0; r < 3; ++r) {
    before.emplace_back();
    for (int c = 0; c < 3; ++c) {
      const View::Cell x = e.view->cell(c, r);
      before.back().push_back({x.point.level, x.point.group});
    }
  }
  const int32_t counter = e.view->counter();
  EXPECT_FALSE(e.view->transpose());
  EXPECT_EQ(e.view->counter(), counter + 1);
  EXPECT_EQ(e.view->rows().dims(), (std::vector<int32_t>{P}));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const View::Cell x = e.view->cell(r, c);
      EXPECT_EQ(std::make_pair(x.point.level, x.point.group), before[r][c]);
    }
  }
  expect_table(e.table(e.sum), {{15, 3, 18}, {7, NAN, 7}, {22, 3, 25}});
  // A rebuild keeps the transposition: rows still show the horizontal dimension.
  e.slice->set_permutation({P, R}, 1, Slice::kKeepAxis);
  EXPECT_EQ(e.view->rows().dims(), (std::vector<int32_t>{R}));
  EXPECT_TRUE(e.view->transpose());
}

TEST(View, CellOutOfRange) {
  Example e;
  expect_error<olap_exception>([&] { e.view->cell(3, 0); }, 0x4000b,
                               "\xD0\xA1"
                               "ell coordinates (3, 0) is out of range");
  expect_error<olap_exception>([&] { e.view->cell(0, -1); }, 0x4000b,
                               "\xD0\xA1"
                               "ell coordinates (0, -1) is out of range");
  expect_error<olap_exception>([&] { e.view->rows().position(3); }, 0x4000a, "Axis index is out of range");
}

TEST(View, CellStaysReadableAfterTheSliceMovesOn) {
  Example e;
  const View::Cell kept = e.view->cell(0, 0);                // (E, a)
  e.slice->set_permutation({P, M, R}, 2, Slice::kKeepAxis);  // every old permutation leaves the slice
  nucla::bitarray f(2);
  f.set(0);
  e.slice->set_dim_filter(R, f);
  EXPECT_EQ(e.w.value(e.sum, kept.point), 15);
}

TEST(View, CollapsedGroupsSurviveOrderChangesButNotFilters) {
  CubeWorld w(testing::cube_data_of({2, 2, 2}, {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}}, {1, 2, 3, 4}));
  w.basic(0, agg_sum);
  SlicePtr s(new Slice(w.facts.get(), {0, 1, 2}, 1, {}, Slice::kVertical));
  ViewPtr v(new View(s.get(), View::kUnlimited, View::kUnlimited));
  ViewAxis& rows = v->rows();
  ASSERT_EQ(rows.position_count(), 7);  // 00 01 0 10 11 1 T
  EXPECT_FALSE(rows.squeeze(0, 0, true, false));
  EXPECT_EQ(rows.position_count(), 5);  // 0 10 11 1 T
  // Same leading row dimension: the collapsed group stays.
  s->set_permutation({0, 2, 1}, 1, Slice::kKeepAxis);
  EXPECT_TRUE(v->rows().is_collapsed(0, 0));
  EXPECT_EQ(v->rows().position_count(), 5);
  // A different leading dimension forgets it.
  v->rows().squeeze(0, 0, false, true);
  s->set_permutation({2, 0, 1}, 1, Slice::kKeepAxis);
  EXPECT_FALSE(v->rows().is_collapsed(0, 0));
  s->set_permutation({0, 2, 1}, 1, Slice::kKeepAxis);
  // A filter change expands everything.
  v->rows().squeeze(0, 0, false, true);
  v->rows().squeeze_level(-1, true);
  nucla::bitarray f(2);
  f.set(1);
  ASSERT_TRUE(s->set_dim_filter(1, f));
  EXPECT_FALSE(v->rows().is_collapsed(0, 0));
  EXPECT_FALSE(v->rows().is_collapsed(-1, 0));
}

TEST(View, SortByFactKeepsItsPointWhileItMeansTheSame) {
  // Rows: dimension 0 (3 members); columns: dimension 1 (3 members). Values make the column order at row 1
  // different from the natural one.
  CubeWorld w(testing::cube_data_of({3, 3}, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}},
                                    {1, 2, 3, 30, 10, 20, 5}));
  const int sum = w.basic(0, agg_sum);
  SlicePtr s(new Slice(w.facts.get(), {0, 1}, 1, {}, Slice::kVertical));
  ViewPtr v(new View(s.get(), View::kUnlimited, View::kUnlimited));
  auto column_members = [&] {
    std::vector<int32_t> out;
    for (int i = 0; i < v->columns().position_count(); ++i)
      out.push_back(v->columns().position(i).level < 0 ? -1 : v->columns().position(i).group);
    return out;
  };
  v->sort_by_fact(0, sum, {1});
  EXPECT_EQ(column_members(), (std::vector<int32_t>{1, 2, 0, -1}));  // 10, 20, 30
  const int32_t counter = v->columns().counter();
  v->sort_by_fact(0, sum, {1});
  EXPECT_EQ(v->columns().counter(), counter);
  // At row 2 only member 0 has records: it comes first, the others follow in natural order.
  v->sort_by_fact(0, sum, {2});
  EXPECT_EQ(column_members(), (std::vector<int32_t>{0, 1, 2, -1}));
  v->sort_by_fact(0, sum, {});  // the grand total row: 36, 12, 23
  EXPECT_EQ(column_members(), (std::vector<int32_t>{1, 2, 0, -1}));
  v->set_dim_flags(1, ViewAxis::Descending, true);
  EXPECT_EQ(column_members(), (std::vector<int32_t>{0, 2, 1, -1}));
  v->set_dim_flags(1, ViewAxis::Descending, false);

  // A filter keeps the ordering (the point still exists) and re-applies it on the new values.
  v->sort_by_fact(0, sum, {1});
  nucla::bitarray f(3);
  f.set(1);
  s->set_dim_filter(1, f);
  EXPECT_EQ(v->columns().sort_fact(), sum);
  EXPECT_EQ(column_members(), (std::vector<int32_t>{1, 0, -1}));  // groups now: 0 -> member 0, 1 -> member 2
  s->set_dim_filter(1, nucla::bitarray());
  // The point's dimension moves to the columns: the ordering is dropped without an error.
  s->set_permutation({1, 0}, 1, Slice::kKeepAxis);
  EXPECT_EQ(v->columns().sort_fact(), -1);
  EXPECT_EQ(v->rows().sort_fact(), -1);

  // The point's axis empties (H = 0): the permutation's leading dimension now belongs to the ordered axis.
  v->sort_by_fact(1, sum, {2});
  ASSERT_EQ(v->rows().sort_fact(), sum);
  s->set_permutation({0, 1}, 0, Slice::kKeepAxis);
  EXPECT_EQ(v->rows().sort_fact(), -1);
  s->set_permutation({1, 0}, 1, Slice::kKeepAxis);

  expect_error<olap_exception>([&] { v->sort_by_fact(0, sum, {7}); }, 0x2000c,
                               "The sort point coordinates are invalid");
  expect_error<olap_exception>([&] { v->sort_by_fact(0, sum, {0, 0}); }, 0x2000c);
  const int rank = w.derived(sum, fam_rank);
  expect_error<olap_exception>([&] { v->sort_by_fact(0, rank, {0}); }, 0x2000d,
                               "Attempt to sort by rank athwart the main axis");
  v->sort_by_fact(0, sum, {0});
  v->sort_by_fact(0, -1, {});
  EXPECT_EQ(v->columns().sort_fact(), -1);
}

TEST(View, OrderingByAFactThatLeavesUseIsDropped) {
  Example e;
  e.view->sort_by_fact(0, e.max, {0});
  ASSERT_EQ(e.view->columns().sort_fact(), e.max);
  e.w.facts->set_fact_active(e.max, false);  // the slice tells its views (code 2)
  EXPECT_EQ(e.view->columns().sort_fact(), -1);
  EXPECT_EQ(e.headings(e.view->columns()), (std::vector<std::string>{"0", "1", "T"}));
}

TEST(View, RankSortingOrdersTheMainAxis) {
  CubeWorld w(testing::cube_data_of({3, 2}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, {5, 1, 3, 1, 2, 3}));
  const int sum = w.basic(0, agg_sum);
  const int rank = w.derived(sum, fam_rank);
  const int desc = w.derived(sum, fam_rank, FactDescriptor::kDescending);
  SlicePtr s(new Slice(w.facts.get(), {0, 1}, 1, {}, Slice::kVertical));
  ViewPtr v(new View(s.get(), View::kUnlimited, View::kUnlimited));
  auto row_groups = [&] {
    std::vector<int32_t> out;
    for (int i = 0; i < v->rows().position_count(); ++i) out.push_back(v->rows().position(i).group);
    return out;
  };
  v->sort_by_fact(1, rank, {0});  // column 0: 5, 1, 3
  EXPECT_EQ(row_groups(), (std::vector<int32_t>{1, 2, 0, 0}));
  v->sort_by_fact(1, desc, {0});
  EXPECT_EQ(row_groups(), (std::vector<int32_t>{0, 2, 1, 0}));
}

}  // namespace
}  // namespace VXOLAP
