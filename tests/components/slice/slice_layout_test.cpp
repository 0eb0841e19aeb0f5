// The slice's layout collections: axis order and cache, moves and their notices, finding by position, groups,
// and the movement rules a slice answers for drag and drop.
#include <gtest/gtest.h>

#include "support/slice_fixture.h"

namespace slice_test {
namespace {

// "V0 V1 H0 ..." of a collection, by FieldName.
std::string names(TSliceDims& d) {
  std::string s;
  for (int i = 0; i < d.Count(); ++i) s += (i ? " " : "") + d.Items(i)->FieldName();
  return s;
}

struct Layout {
  TSliceDims dims{nullptr};
  Layout() {
    dims.Add("V0", da_vertical, 0xFFFF);
    dims.Add("V1", da_vertical, 0xFFFF);
    dims.Add("H0", da_horizontal, 0xFFFF);
    dims.Add("H1", da_horizontal, 0xFFFF);
    dims.Add("O0", da_outside, 0xFFFF);
  }
  TSliceDim* at(const char* name) { return dims.Find(name, true); }
  // The bits a move leaves pending in a batch (0 when it sends nothing).
  uint32_t move(const char* name, TDimAxis axis, uint16_t pos, bool* moved = nullptr) {
    dims.BeginUpdate();
    bool r = at(name)->MoveTo(axis, pos);
    uint32_t bits = dims.pending_bits & ~0x2000u;
    dims.EndUpdate();
    if (moved) *moved = r;
    return bits;
  }
};

TEST(SliceDims, AddKeepsTheAxisOrderWhateverTheOrderOfCalls) {
  TSliceDims d(nullptr);
  d.Add("I", da_invisible, 0xFFFF);
  d.Add("O", da_outside, 0xFFFF);
  d.Add("H", da_horizontal, 0xFFFF);
  d.Add("V1", da_vertical, 0xFFFF);
  d.Add("V0", da_vertical, 0);
  EXPECT_EQ(names(d), "V0 V1 H O I");
  EXPECT_EQ(d.axis_size(da_vertical), 2);
  EXPECT_EQ(d.axis_start(da_outside), 3);
  EXPECT_EQ(d.axis_start(da_invisible), 4);
  EXPECT_EQ(d.active_axis(), 3);
  EXPECT_EQ(d.Find("V1", true)->get_position(), 1);
}

TEST(SliceDims, MoveTable) {
  struct Case {
    const char* dim;
    TDimAxis axis;
    uint16_t pos;
    const char* after;
    bool moved;
    uint32_t bits;
  } cases[] = {
      {"V0", da_horizontal, 0xFFFF, "V1 H0 H1 V0 O0", true, 8},  // behind the last horizontal one
      {"H1", da_vertical, 0, "H1 V0 V1 H0 O0", true, 8},
      {"V0", da_vertical, 5, "V1 V0 H0 H1 O0", true, 8},      // same axis, clamped to its end
      {"V1", da_vertical, 1, "V0 V1 H0 H1 O0", false, 0},     // already there: nothing, no notice
      {"O0", da_invisible, 0, "V0 V1 H0 H1 O0", true, 0x28},  // across the visible/invisible border
      {"H0", da_outside, 0, "V0 V1 H1 H0 O0", true, 8},
  };
  for (const Case& c : cases) {
    Layout l;
    bool moved = false;
    EXPECT_EQ(l.move(c.dim, c.axis, c.pos, &moved), c.bits) << c.dim;
    EXPECT_EQ(moved, c.moved) << c.dim;
    EXPECT_EQ(names(l.dims), c.after) << c.dim;
    EXPECT_EQ(l.at(c.dim)->get_axis(), c.axis) << c.dim;
  }
  // Back from invisible to outside is also 0x28; outside to vertical is 8.
  Layout l;
  l.move("O0", da_invisible, 0);
  EXPECT_EQ(l.move("O0", da_outside, 0), 0x28u);
  EXPECT_EQ(l.move("O0", da_vertical, 0), 8u);
  EXPECT_EQ(names(l.dims), "O0 V0 V1 H0 H1");
}

TEST(SliceDims, FindClampsAndRefusesNegativeOrEmpty) {
  Layout l;
  EXPECT_EQ(l.dims.Find(da_vertical, 1000, false)->FieldName(), "V1");
  EXPECT_EQ(l.dims.Find(da_horizontal, 0, false)->FieldName(), "H0");
  EXPECT_EQ(l.dims.Find(da_invisible, 0, false), nullptr);
  // A negative position must not reach into the previous axis.
  EXPECT_EQ(l.dims.Find(da_horizontal, -1, false), nullptr);
  try {
    l.dims.Find(da_invisible, 3, true);
    ADD_FAILURE();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.Message(), "There is no field found at axis = 3, position = 3.");
  }
}

TEST(SliceDims, DisplayNameAndPositionOutsideACollection) {
  Layout l;
  l.dims.Add("Region", da_outside, 0xFFFF);
  l.dims.Add("X", da_outside, 0xFFFF);
  EXPECT_EQ(l.at("Region")->GetDisplayName(), "Region - outside [1]");
  EXPECT_EQ(l.at("X")->GetDisplayName(), "X - outside [2]");
  EXPECT_EQ(l.at("V1")->GetDisplayName(), "V1 - vertical [1]");
}

TEST(SliceDims, AssignFromAnotherCollectionTakesAxisPositionOptionsAndGroup) {
  Layout a;
  TSliceDims other(nullptr);
  other.Add("H", da_horizontal, 0xFFFF);
  TSliceDim* src = other.Add("Z", da_horizontal, 0xFFFF);
  src->set_options(TDimOptions{do_ban_outside_pos});
  src->set_group_no(3);
  TSliceDim* dst = a.at("V0");
  dst->Assign(src);
  EXPECT_EQ(names(a.dims), "V1 H0 Z H1 O0");
  EXPECT_EQ(dst->get_axis(), da_horizontal);
  EXPECT_EQ(dst->get_position(), 1);
  EXPECT_EQ(dst->Options(), TDimOptions{do_ban_outside_pos});
  EXPECT_EQ(dst->GroupNo(), 3);
  // A name another item has is refused before anything moves.
  TSliceDim* clash = other.Add("H1", da_vertical, 0xFFFF);
  expect_res_error([&] { a.at("O0")->Assign(clash); }, 11);
  EXPECT_EQ(names(a.dims), "V1 H0 Z H1 O0");
}

TEST(SliceDims, AssignMovesWithinTheSameCollection) {
  Layout l;
  TSliceDims other(nullptr);
  TSliceDim* x = other.Add("X", da_horizontal, 0xFFFF);
  x->set_group_no(2);
  TSliceDim* o = l.at("O0");
  o->Assign(x);  // "O0" is renamed to X and goes to position 0 of the horizontal axis
  EXPECT_EQ(o->FieldName(), "X");
  EXPECT_EQ(names(l.dims), "V0 V1 X H0 H1");
  EXPECT_EQ(o->GroupNo(), 2);
}

TEST(DimGroups, FindByNumber) {
  TDimGroups g(nullptr);
  g.Add()->set_group_no(4);
  g.Add()->set_group_no(0);
  EXPECT_EQ(g.Find(4, false), g.Items(0));
  EXPECT_EQ(g.Find(0, false), nullptr);
  try {
    g.Find(0, true);
    ADD_FAILURE();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.Message(), "Field '0' not found.");
  }
}

// Movement rules against one fixed layout: R0 R1 (vertical), C0 C1 (horizontal), O (outside), I (invisible).
class MoveRules : public ::testing::Test {
 protected:
  vcl::TComponent root{nullptr};
  TQuorinSlice* s = new TQuorinSlice(&root);
  void SetUp() override {
    for (auto [n, a] : {std::pair{"R0", da_vertical},
                        {"R1", da_vertical},
                        {"C0", da_horizontal},
                        {"C1", da_horizontal},
                        {"O", da_outside},
                        {"I", da_invisible}})
      s->Dims()->Add(n, a, 0xFFFF);
  }
  TSliceDim* d(const char* n) { return s->Dims()->Find(n, true); }
  TDimGroup* group(uint16_t no, TDimGroupOptions o, std::initializer_list<const char*> members) {
    TDimGroup* g = s->DimGroups()->Add();
    g->set_group_no(no);
    g->set_options(o);
    for (const char* m : members) d(m)->set_group_no(no);
    return g;
  }
};

TEST_F(MoveRules, OwnBansAndInvisibleAlwaysAllowed) {
  move_pos_t m;
  d("R0")->set_options(TDimOptions{do_ban_horizontal_pos});
  EXPECT_FALSE(d("R0")->CanMoveTo(da_horizontal, 0, false, m));
  EXPECT_TRUE(d("R0")->CanMoveTo(da_outside, 0, false, m));
  EXPECT_TRUE(d("R0")->CanMoveTo(da_invisible, 0, false, m));
  d("I")->set_options(TDimOptions{do_ban_vertical_pos});
  EXPECT_TRUE(d("I")->CanMoveTo(da_vertical, 0, false, m)) << "moves from invisible are never refused";
  // -1 asks for the end of the axis and drops `after`.
  EXPECT_TRUE(d("O")->CanMoveTo(da_vertical, -1, true, m));
  EXPECT_EQ(m.pos, 2);
  EXPECT_EQ(m.offset, 0);
  EXPECT_EQ(m.group_no, 0);
}

TEST_F(MoveRules, SplitBansMakeTheWholeGroupMove) {
  group(1, TDimGroupOptions{dgo_ban_axis_split, dgo_ban_outside_pos}, {"R0", "R1"});
  move_pos_t m;
  EXPECT_TRUE(d("R0")->CanMoveTo(da_horizontal, 0, false, m));
  EXPECT_EQ(m.group_no, 1);
  EXPECT_TRUE(m.group_can_move);
  // Outside is banned for the group: the dimension and the group are refused.
  EXPECT_FALSE(d("R0")->CanMoveTo(da_outside, 0, false, m));
  EXPECT_EQ(m.group_no, 0) << "the outside split is not banned, so the dimension goes alone";
  EXPECT_FALSE(m.can_move);
  s->DimGroups()->Items(0)->set_options(TDimGroupOptions{dgo_ban_outside_split, dgo_ban_outside_pos});
  EXPECT_FALSE(d("R0")->CanMoveTo(da_outside, 0, false, m));
  EXPECT_EQ(m.group_no, 1);
  EXPECT_FALSE(m.group_can_move);
}

TEST_F(MoveRules, FixedOrderRefusesPassingAnotherMember) {
  group(2, TDimGroupOptions{dgo_fixed_order}, {"C0", "C1"});
  move_pos_t m;
  EXPECT_FALSE(d("C0")->CanMoveTo(da_horizontal, 1, true, m));   // behind C1
  EXPECT_FALSE(d("C1")->CanMoveTo(da_horizontal, 0, false, m));  // in front of C0
  EXPECT_TRUE(d("C0")->CanMoveTo(da_horizontal, 0, false, m));   // stays where it is
  EXPECT_TRUE(d("C0")->CanMoveTo(da_horizontal, 1, false, m));   // at C1's place is in front of it
}

TEST_F(MoveRules, TheLastVisibleDimensionsCannotAllGoOutside) {
  move_pos_t m;
  d("R1")->MoveTo(da_invisible, 0);
  d("C0")->MoveTo(da_invisible, 0);
  d("C1")->MoveTo(da_outside, 0);
  ASSERT_EQ(s->Dims()->active_axis(), 1);
  EXPECT_FALSE(d("R0")->CanMoveTo(da_outside, 0, false, m));
  EXPECT_TRUE(d("R0")->CanMoveTo(da_horizontal, 0, false, m));
  EXPECT_TRUE(d("R0")->CanMoveTo(da_invisible, 0, false, m));
  // A group holding every visible dimension cannot go outside as a whole either.
  d("C1")->MoveTo(da_horizontal, 0);
  group(5, TDimGroupOptions{dgo_ban_outside_split}, {"R0", "C1"});
  EXPECT_FALSE(d("R0")->CanMoveTo(da_outside, 0, false, m));
  EXPECT_EQ(m.group_no, 5);
  EXPECT_FALSE(m.group_can_move);
  d("C0")->MoveTo(da_horizontal, 0);
  EXPECT_TRUE(d("R0")->CanMoveTo(da_outside, 0, false, m));
}

}  // namespace
}  // namespace slice_test
