/*
 * Exercises the facts of a cube: the kinds a fact can be, the notices it sends, copying, and the
 * value lists offered while designing. Facts leave their notices in the test cube and take()
 * drains them, so an expectation covers just the calls since the previous drain. A fact's
 * per-dimension aggregators report into that same cube, which is also their owner. The last test
 * does without the fixture and builds such aggregators on other owners.
 */
#include <gtest/gtest.h>

#include "support/test_cube.h"
#include "vcl/classes/lists.h"
#include "vcl/db/memory_dataset.h"

using namespace cube_test;
using Bits = std::vector<std::pair<uint32_t, bool>>;

namespace {

struct FactsFixture : ::testing::Test {
  vcl::TOwned<TTestCube> cube{new TTestCube(nullptr)};
  TCubeFacts* facts = cube->facts;
  Bits take() {
    Bits b = bits_of(cube->notices);
    cube->notices.clear();
    return b;
  }
};

}  // namespace

TEST_F(FactsFixture, KindsStayExclusive) {
  TCubeFact* f = facts->Add("SUM", "AMOUNT", fa_SUM);
  EXPECT_TRUE(f->is_plain());
  // Aggregator, modifier and formula exclude one another: the formula resets fa_SUM to fa_NONE
  // here, and fa_MAX then empties the formula.
  f->set_formula("a+b");
  EXPECT_EQ(f->AggrID(), fa_NONE);
  EXPECT_EQ(f->Modifier(), fam_NONE);
  EXPECT_EQ(f->Formula(), "a+b");
  f->set_aggr_id(fa_MAX);
  EXPECT_EQ(f->Formula(), "");
  EXPECT_EQ(f->AggrID(), fa_MAX);
  f->set_modifier(fam_AVG);
  EXPECT_EQ(f->AggrID(), fa_NONE);
  f->set_aggr_id(fa_SUM);
  EXPECT_EQ(f->Modifier(), fam_NONE);
  EXPECT_EQ(f->AggrID(), fa_SUM);
  f->set_formula("x*2");
  f->set_modifier(fam_NONE);  // leaves the formula alone
  EXPECT_EQ(f->Formula(), "x*2");
  f->set_aggr_id(fa_NONE);  // the fact accepts fa_NONE as it is
  EXPECT_EQ(f->AggrID(), fa_NONE);
  // With formula, aggregator and modifier all blank the fact is neither plain nor derived, so the
  // two predicates are not opposites.
  f->set_formula("");
  EXPECT_FALSE(f->is_plain());
  EXPECT_FALSE(f->is_derived());
}

TEST_F(FactsFixture, NoticesOfAddsDeletesAndMoves) {
  facts->Add("A", "AMOUNT", fa_SUM);
  Bits b = take();
  // Add, naming, aggregator: each before the change, then one batch end.
  EXPECT_EQ(b, (Bits{{6, true}, {6, true}, {0x3fff, false}}));

  // A derived fact, by formula or by rank, sends a single 0x2400 notice with none before the
  // change, unlike the plain fact above.
  facts->AddFormula("F", "A*2");
  EXPECT_EQ(take(), (Bits{{0x2400, false}}));
  TCubeFact* rank = facts->Add("R", "A", fam_RANKDOWN);
  EXPECT_EQ(take(), (Bits{{0x2400, false}}));
  EXPECT_EQ(rank->Format(), RANK_FORMAT);

  // A move sends nothing and keeps the object, so rank stays valid at its new index.
  facts->Items(2)->SetIndex(0);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(facts->Items(0), rank);

  // Deletion depends on the kind too: formula F sends 0x2400, plain A a before notice and then
  // 0x3fff. Null is ignored.
  facts->_delete(facts->Find("F", true));
  EXPECT_EQ(take(), (Bits{{0x2400, false}}));
  facts->_delete(facts->Find("A", true));
  EXPECT_EQ(take(), (Bits{{6, true}, {0x3fff, false}}));
  facts->_delete(nullptr);
  EXPECT_TRUE(take().empty());

  rank->set_hierarchical(true);
  EXPECT_EQ(take(), (Bits{{0x400, false}}));
  rank->set_pregroup_type(fpg_MAX);
  EXPECT_TRUE(take().empty());
  rank->set_caption("c");
  rank->set_source("B");
  EXPECT_EQ(take(), (Bits{{0x10, false}, {6, false}}));
}

TEST_F(FactsFixture, RankFormatWhileDesigning) {
  TCubeFact* f = facts->Add("M", "A", fa_SUM);
  // Setting a rank modifier fills in the format only while designing, whereas Add with a rank
  // modifier does so regardless. The reset to fam_NONE makes the second fam_RANKUP a real change.
  f->set_modifier(fam_RANKUP);
  EXPECT_EQ(f->Format(), "");
  f->set_modifier(fam_NONE);
  cube->SetDesigning(true);
  f->set_modifier(fam_RANKUP);
  EXPECT_EQ(f->Format(), RANK_FORMAT);
}

TEST_F(FactsFixture, DimAggrsReportThroughTheCube) {
  TCubeFact* f = facts->Add("A", "AMOUNT", fa_SUM);
  ASSERT_NE(f->DimAggrs(), nullptr);
  EXPECT_EQ(f->DimAggrs()->GetOwner(), cube.get());
  take();
  TDimAggr* a = f->DimAggrs()->Add("YEAR");
  Bits b = take();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(cube->notices.size(), 0u);
  a->set_aggr_id(fa_NONE);  // a per-dimension aggregator turns fa_NONE into fa_SUM: no change
  EXPECT_EQ(a->AggrID(), fa_SUM);
  EXPECT_TRUE(take().empty());
  // fa_MAX differs from the stored fa_SUM, so it is announced before and after; repeating it is
  // silent.
  a->set_aggr_id(fa_MAX);
  EXPECT_EQ(take(), (Bits{{6, true}, {2, false}}));
  a->set_aggr_id(fa_MAX);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(cube->notices.size(), 0u);
}

TEST_F(FactsFixture, AssignCopiesDefinitionButNotPresentation) {
  TCubeFact* f = facts->Add("A", "AMOUNT", fa_MIN);
  f->set_caption("Cap");
  f->set_format("%.2f");
  f->set_pregroup_type(fpg_NONE);
  f->set_hierarchical(true);
  f->DimAggrs()->Add("YEAR")->set_aggr_id(fa_LAST);
  vcl::TOwned<TTestCube> other(new TTestCube(nullptr));
  other->facts->Assign(facts);
  TCubeFact* g = other->facts->Items(0);
  EXPECT_EQ(g->FieldName(), "A");
  EXPECT_EQ(g->SrcName(), "AMOUNT");
  EXPECT_EQ(g->AggrID(), fa_MIN);
  EXPECT_EQ(g->PreGroupType(), fpg_NONE);
  EXPECT_TRUE(g->Hierarchical());
  ASSERT_EQ(g->DimAggrs()->Count(), 1);
  EXPECT_EQ(g->DimAggrs()->Items(0)->AggrID(), fa_LAST);
  // The copied aggregators belong to the target cube, not to the one they were copied from.
  EXPECT_EQ(g->DimAggrs()->GetOwner(), other.get());
  EXPECT_EQ(g->Caption(), "");
  EXPECT_EQ(g->Format(), "");
}

TEST_F(FactsFixture, DuplicateNamesAndDesignLists) {
  facts->Add("A", "AMOUNT", fa_SUM);
  EXPECT_THROW(facts->Add("A", "X", fa_SUM), EOLAPResError);
  facts->Add("R", "A", fam_RANKUP);
  TCubeFact* formula = facts->AddFormula("F", "A+1");
  vcl::TOwned<vcl::TMemoryDataSet> ds(new vcl::TMemoryDataSet(nullptr));
  ds->FieldDefs()->Add("NAME", vcl::ftString, 10);
  ds->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
  ds->FieldDefs()->Add("QTY", vcl::ftInteger);
  cube->dataset = ds.get();
  vcl::TStringList list;
  list.Add("x");
  facts->_get_possible_fieldnames(&list);
  EXPECT_EQ(list.Count(), 0);
  // A plain fact draws on numeric dataset fields, so the string NAME is left out. Rank R is
  // offered the other facts, formula F included, but not itself; a formula is offered nothing.
  facts->_get_possible_vals("SrcName", facts->Find("A", true), &list);
  EXPECT_EQ(list.Text(), "AMOUNT\nQTY\n");
  list.Clear();
  facts->_get_possible_vals("SrcName", facts->Find("R", true), &list);
  EXPECT_EQ(list.Text(), "A\nF\n");
  list.Clear();
  facts->_get_possible_vals("SrcName", formula, &list);
  EXPECT_EQ(list.Count(), 0);
  list.Add("A");
  facts->_remove_exist_vals("SrcName", formula, &list);
  EXPECT_EQ(list.Count(), 1);
  facts->_remove_exist_vals("FieldName", formula, &list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DimAggrs, DimensionNamesComeFromASliceLikeOwner) {
  struct slice_t : vcl::TPersistent, dim_names_source_t {
    void get_dim_names(vcl::TStrings* list) override {
      list->Add("YEAR");
      list->Add("REGION");
    }
  } slice;
  // The collection asks its owner for dimension names, here a local object that implements
  // dim_names_source_t. Built on a cube's facts instead, it is owned by the cube, which has no
  // dimensions to name.
  TDimAggrs aggrs(&slice, nullptr);
  vcl::TStringList list;
  aggrs._get_possible_fieldnames(&list);
  EXPECT_EQ(list.Text(), "YEAR\nREGION\n");
  vcl::TOwned<TTestCube> cube(new TTestCube(nullptr));
  TDimAggrs of_cube(cube->facts);
  EXPECT_EQ(of_cube.GetOwner(), cube.get());
  list.Clear();
  of_cube._get_possible_fieldnames(&list);
  EXPECT_EQ(list.Count(), 0);
  // Items created through the collection stream their aggregator only when it is not fa_SUM.
  TDimAggr* a = of_cube.Add("YEAR");
  EXPECT_FALSE(a->store_aggrID());
  a->set_aggr_id(fa_MIN);
  EXPECT_TRUE(a->store_aggrID());
}
