#include "olap/query/levels.h"

#include <gtest/gtest.h>

namespace VXOLAP {
namespace {

using FactData = Dimension::FactData;

TEST(FactData, SharedEntriesSurviveAClearOfAnotherHolder) {
  auto a = std::make_shared<FactData>(3, false, 10);
  a->set_up_slot(2, nullptr, true, true);
  double* values = a->values(2);
  ASSERT_TRUE(is_not_computed(values[3]));  // group count + 1 entries
  values[1] = 42;
  auto b = std::make_shared<FactData>(*a);  // a copy shares the shared entries, not the slots
  EXPECT_EQ(b->slot(2), nullptr);
  b->set_up_slot(2, nullptr, true, true);  // same wishes: the cached values stay
  EXPECT_EQ(b->values(2), values);
  EXPECT_EQ(b->values(2)[1], 42);
  b->clear();  // b lets go; a's entry stays alive and filled
  EXPECT_EQ(b->slot(2), nullptr);
  EXPECT_EQ(a->values(2), values);
  EXPECT_EQ(values[1], 42);
  b->set_up_slot(2, nullptr, true, true);
  EXPECT_NE(b->values(2), values);
  // Other wishes discard what the entry held.
  a->set_up_slot(2, nullptr, true, false);
  EXPECT_TRUE(is_not_computed(a->values(2)[1]));
}

TEST(FactData, RanksAndDirectLevels) {
  FactData one(1, false, 5);
  one.set_up_slot(0, nullptr, false, false);
  EXPECT_EQ(one.ranks(0)[0], 0);  // a single group ranks 0 without computing
  FactData many(3, false, 5);
  many.set_up_slot(0, nullptr, false, false);
  EXPECT_EQ(std::vector<int32_t>(many.ranks(0), many.ranks(0) + 3), (std::vector<int32_t>{-1, -1, -1}));
  double column[5] = {1, 2, 3, 4, 5};
  FactData direct(5, true, 5);
  direct.set_up_slot(1, column, true, true);
  EXPECT_EQ(direct.values(1), column);  // never allocates
  EXPECT_TRUE(direct.is_column(1));
  direct.drop_slot(1);
  EXPECT_EQ(direct.slot(1), nullptr);
  EXPECT_EQ(column[0], 1);
}

TEST(Dimension, UnshareCopiesOnlyWhatIsShared) {
  Dimension d(nullptr, 0, 2, true, false);
  auto groups = d.groups;
  auto facts = d.facts;
  Dimension alone = d;
  groups.reset();
  facts.reset();
  d.unshare(7);  // `alone` still holds both
  EXPECT_NE(d.groups, alone.groups);
  EXPECT_NE(d.facts, alone.facts);
  EXPECT_TRUE(d.groups->record_addressed);
  Dimension e = d;
  e.unshare(2);  // table copied without the record-addressed flag
  EXPECT_FALSE(e.groups->record_addressed);
  const auto before = alone.groups;
  Dimension solo(nullptr, 1, 3, false, false);
  const auto g = solo.groups.get();
  solo.unshare(7);
  EXPECT_EQ(solo.groups.get(), g);  // nobody else holds it: nothing changes
}

}  // namespace
}  // namespace VXOLAP
