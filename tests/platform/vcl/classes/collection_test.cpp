/*
 * Checks which virtual hooks an owned collection calls, in what order and with which item, while
 * items are added, inserted, deleted, moved, assigned and destroyed. TFields overrides the hooks
 * to append a line to one shared vector, which the tests compare with an expected sequence. The
 * fixture empties that vector before a test, and most tests empty it again after their setup so
 * that only the step under study is recorded. The last test instead follows the name path an item
 * gets through its owner's published property.
 */
#include "vcl/classes/collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/classes/typinfo.h"

namespace vcl {
namespace {

// Shared by all TFields objects, so the source and target of an Assign write into one sequence.
std::vector<std::string> hooks;

class TField : public TCollectionItem {
  VCL_CLASS(TField, TCollectionItem)
  explicit TField(TCollection* c) : TCollectionItem(c) {}
  std::string FieldName;
  // Copies the name without calling Changed, so it logs no Update of its own. Null or another
  // class fails the cast and goes to the base.
  void Assign(TPersistent* source) override {
    if (auto* f = dynamic_cast<TField*>(source)) {
      FieldName = f->FieldName;
      return;
    }
    TCollectionItem::Assign(source);
  }
  // The name is set before Changed(false), so the resulting Update carries this item and already
  // shows the new name, as in Update(z).
  void Rename(const std::string& n) {
    FieldName = n;
    Changed(false);
  }
};

// Records every hook with the item's name (or "nil"); the update count of the library is shown where it matters.
class TFields : public TOwnedCollection {
  VCL_CLASS(TFields, TOwnedCollection)
  explicit TFields(TPersistent* owner) : TOwnedCollection(owner, TField::StaticClass()) {}
  // A "?" marks a TField whose name is still empty, which is how items look in the hooks that run
  // inside Add.
  static std::string name(TCollectionItem* i) {
    if (!i) return "nil";
    auto* f = dynamic_cast<TField*>(i);
    return f ? (f->FieldName.empty() ? "?" : f->FieldName) : "bare";
  }
  void Update(TCollectionItem* i) override { hooks.push_back("Update(" + name(i) + ")"); }
  void Added(TCollectionItem* i) override { hooks.push_back("Added(" + name(i) + ")"); }
  void Deleting(TCollectionItem* i) override { hooks.push_back("Deleting(" + name(i) + ")"); }
  void Notify(TCollectionItem* i, TCollectionNotification a) override {
    // Indexed by the enum value, so the texts must keep the order of TCollectionNotification.
    static const char* names[] = {"cnAdded", "cnExtracting", "cnDeleting"};
    hooks.push_back(std::string("Notify(") + name(i) + "," + names[a] + ")");
    TOwnedCollection::Notify(i, a);
  }
  void SetItemName(TCollectionItem* i) override { hooks.push_back("SetItemName(" + name(i) + ")"); }
  void BeginUpdate() override {
    hooks.push_back("BeginUpdate");
    TOwnedCollection::BeginUpdate();
  }
  // Logged before the base runs, so an Update released by the last EndUpdate appears after it.
  void EndUpdate() override {
    hooks.push_back("EndUpdate");
    TOwnedCollection::EndUpdate();
  }
};

// The item is named after Add returns and without Changed, so the naming leaves no trace in the
// log.
TField* add(TFields& c, const std::string& name) {
  auto* f = static_cast<TField*>(c.Add());
  f->FieldName = name;
  return f;
}

using Seq = std::vector<std::string>;

class CollectionHooks : public ::testing::Test {
 protected:
  void SetUp() override { hooks.clear(); }
};

TEST_F(CollectionHooks, AddMakesTheItemWholeBeforeTheHooks) {
  TFields c(nullptr);
  TCollectionItem* item = c.Add();
  EXPECT_EQ(hooks, (Seq{"SetItemName(?)", "Notify(?,cnAdded)", "Added(?)", "Update(nil)"}));
  EXPECT_EQ(item->ClassName(), "TField");
  EXPECT_EQ(item->Collection(), &c);
  EXPECT_EQ(item->ID(), 0);
  EXPECT_EQ(c.Add()->ID(), 1);
}

TEST_F(CollectionHooks, DeleteFreeAndClear) {
  TFields c(nullptr);
  add(c, "a");
  add(c, "b");
  TField* x = add(c, "c");
  hooks.clear();
  // Index 0 is "a". "c" is then freed through x and "d" added, so Clear finds "b" and "d".
  c.Delete(0);
  EXPECT_EQ(hooks, (Seq{"Notify(a,cnDeleting)", "Deleting(a)", "Notify(a,cnExtracting)", "Update(nil)"}));
  hooks.clear();
  x->Free();  // an item freed on its own leaves its collection
  EXPECT_EQ(hooks, (Seq{"Notify(c,cnExtracting)", "Update(nil)"}));
  add(c, "d");
  hooks.clear();
  c.Clear();
  // Last first, with the updates held back until the end.
  EXPECT_EQ(hooks,
            (Seq{"BeginUpdate", "Notify(d,cnExtracting)", "Notify(b,cnExtracting)", "EndUpdate", "Update(nil)"}));
  hooks.clear();
  c.Clear();  // an empty collection is left alone
  EXPECT_EQ(hooks, Seq{});
}

TEST_F(CollectionHooks, AssignSetIndexAndItemChange) {
  TFields src(nullptr), dst(nullptr);
  add(src, "x");
  add(src, "y");
  add(dst, "old");
  hooks.clear();
  // The update count goes 1, 2, 1, 0. The inner pair surrounds the removal of "old" and its
  // EndUpdate releases nothing, so both additions share the one Update(nil) at the end.
  dst.Assign(&src);
  EXPECT_EQ(hooks, (Seq{"BeginUpdate", "BeginUpdate", "Notify(old,cnExtracting)", "EndUpdate", "SetItemName(?)",
                        "Notify(?,cnAdded)", "Added(?)", "SetItemName(?)", "Notify(?,cnAdded)", "Added(?)", "EndUpdate",
                        "Update(nil)"}));
  ASSERT_EQ(dst.Count(), 2);
  EXPECT_EQ(static_cast<TField*>(dst.Items(1))->FieldName, "y");

  hooks.clear();
  // Moving "y" from 1 to 0 concerns the collection's order, so the notice names no item, unlike
  // the Rename below.
  dst.Items(1)->SetIndex(0);
  EXPECT_EQ(hooks, (Seq{"Update(nil)"}));
  EXPECT_EQ(static_cast<TField*>(dst.Items(0))->FieldName, "y");
  hooks.clear();
  dst.Items(0)->SetIndex(0);  // no move, no notice
  static_cast<TField*>(dst.Items(0))->Rename("z");
  EXPECT_EQ(hooks, (Seq{"Update(z)"}));
  // Two items are left, so valid indexes are 0 and 1; both 5 and 2 must raise.
  EXPECT_THROW(dst.Items(0)->SetIndex(5), EListError);
  EXPECT_THROW(dst.Items(2), EListError);
  EXPECT_THROW(dst.Assign(nullptr), EConvertError);
}

TEST_F(CollectionHooks, InsertAddsThenMoves) {
  TFields c(nullptr);
  add(c, "a");
  hooks.clear();
  // The new item is first added at index 1, behind "a", and its move to 0 causes the second
  // Update(nil).
  TCollectionItem* item = c.Insert(0);
  EXPECT_EQ(item->Index(), 0);
  EXPECT_EQ(hooks, (Seq{"SetItemName(?)", "Notify(?,cnAdded)", "Added(?)", "Update(nil)", "Update(nil)"}));
}

// The collection still holds "a" when it is freed. A hook called from a base class destructor
// could no longer reach the overrides in TFields.
TEST_F(CollectionHooks, DestructionFreesItemsWithoutHooks) {
  auto* c = new TFields(nullptr);
  add(*c, "a");
  hooks.clear();
  c->Free();
  EXPECT_EQ(hooks, Seq{});
}

class TCubeLike : public TComponent {
  VCL_CLASS(TCubeLike, TComponent)
  explicit TCubeLike(TComponent* owner) : TComponent(owner), dims_(this) {}
  TFields* Dims() { return &dims_; }
  // Copies the items into dims_ and never replaces the collection, so a pointer from Dims() stays
  // valid as long as the component lives.
  void SetDims(TFields* f) { dims_.Assign(f); }
  static void Published(TPropList& p) { p.Add<TCubeLike>("Dims", &TCubeLike::Dims, &TCubeLike::SetDims); }

 private:
  TFields dims_;
};

TEST_F(CollectionHooks, NamePathsThroughTheOwnersProperty) {
  TCubeLike cube(nullptr);
  add(*cube.Dims(), "a");
  EXPECT_EQ(cube.Dims()->GetNamePath(), "TFields");  // an unnamed owner gives no path
  cube.SetName("Cube1");
  EXPECT_EQ(cube.Dims()->PropName(), "Dims");
  // The path joins the owner's name, the property that returns this collection, and the item's
  // index.
  EXPECT_EQ(cube.Dims()->Items(0)->GetNamePath(), "Cube1.Dims[0]");
  // The display name is the class name even though FieldName is "a".
  EXPECT_EQ(cube.Dims()->Items(0)->DisplayName(), "TField");
  EXPECT_EQ(cube.Dims()->GetOwner(), &cube);
}

}  // namespace
}  // namespace vcl
