#include "vcl/classes/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/classes/typinfo.h"

namespace vcl {
namespace {

std::vector<std::string> journal;

// Logs every notification it hears, and whether it was itself being destroyed at the time.
class TProbe : public TComponent {
  VCL_CLASS(TProbe, TComponent)
  explicit TProbe(TComponent* owner, std::string name = "") : TComponent(owner) {
    if (!name.empty()) SetName(name);
  }
  ~TProbe() override { journal.push_back("~" + Name() + (ComponentState().Contains(csDestroying) ? "!" : "")); }
  void Notification(TComponent* c, TOperation op) override {
    journal.push_back(Name() + (op == opInsert ? "+" : "-") + (c ? c->Name() : "nil"));
    TComponent::Notification(c, op);
  }
  void Loaded() override {
    TComponent::Loaded();
    journal.push_back(Name() + ".Loaded");
  }
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { journal.clear(); }
};

TEST_F(ComponentTest, InsertionIsBroadcastToTheOwnersComponents) {
  TProbe form(nullptr, "Form");
  auto* a = new TProbe(&form, "A");
  auto* b = new TProbe(&form);  // named after insertion, so notices show it without a name
  b->SetName("B");
  EXPECT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.Components(1), b);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(form.FindComponent("b"), b);
  EXPECT_EQ(form.FindComponent(""), nullptr);
  EXPECT_THROW(form.Components(2), EListError);
  // The owner hears of each insertion first and forwards it to what it already owns, last first.
  EXPECT_EQ(journal, (std::vector<std::string>{"Form+", "Form+", "A+"}));
  (void)a;
}

TEST_F(ComponentTest, DestructionOrder) {
  auto* form = new TProbe(nullptr, "Form");
  auto* a = new TProbe(form, "A");
  new TProbe(a, "A1");
  new TProbe(form, "B");
  TProbe outsider(nullptr, "Out");
  outsider.FreeNotification(a);
  journal.clear();

  form->Free();
  // csDestroying is set everywhere before any destructor runs; owned components go last first; a removed
  // component's free-notification link tells the outsider.
  EXPECT_EQ(journal, (std::vector<std::string>{"~Form!", "~B!", "~A!", "Out-A", "~A1!"}));
  EXPECT_EQ(outsider.ComponentState().Contains(csFreeNotification), false);
}

TEST_F(ComponentTest, FreeingOneComponentTellsItsSiblings) {
  TProbe form(nullptr, "Form");
  auto* a = new TProbe(&form, "A");
  new TProbe(&form, "B");
  journal.clear();
  delete a;  // a bare delete works too, marking the states late
  EXPECT_EQ(journal, (std::vector<std::string>{"~A", "Form-A", "B-A"}));
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST_F(ComponentTest, FreeNotificationIsMutualAndRemovable) {
  TProbe x(nullptr, "X");
  {
    TProbe y(nullptr, "Y");
    x.FreeNotification(&y);
    x.FreeNotification(&y);  // linking twice links once
    EXPECT_TRUE(y.ComponentState().Contains(csFreeNotification));
    journal.clear();
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"~Y", "X-Y"}));
  journal.clear();
  {
    TProbe z(nullptr, "Z");
    z.FreeNotification(&x);
    z.RemoveFreeNotification(&x);
    journal.clear();
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"~Z"}));
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueAmongSiblings) {
  TComponent form(nullptr);
  TComponent a(&form), b(&form);
  a.SetName("Grid1");
  EXPECT_THROW(b.SetName("GRID1"), EComponentError);
  EXPECT_THROW(b.SetName("1grid"), EComponentError);
  EXPECT_EQ(b.Name(), "");
  a.SetName("grid1");  // the same component may change the case of its own name
  b.SetName("Grid2");
  try {
    b.SetName("grid1");
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named grid1 already exists");
  }
  EXPECT_EQ(a.GetNamePath(), "grid1");
  EXPECT_EQ(a.GetOwner(), &form);
  form.RemoveComponent(&b);
  EXPECT_EQ(b.Owner(), nullptr);
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST_F(ComponentTest, StatesForLoadingAndDesigning) {
  TProbe form(nullptr, "Form");
  form.SetDesigning(true);
  TProbe child(&form, "C");  // joins a designing owner, so designs too
  EXPECT_TRUE(child.ComponentState().Contains(csDesigning));
  form.Loading();
  EXPECT_TRUE(form.ComponentState().Contains(csLoading));
  form.Loaded();
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));
  EXPECT_EQ(journal.back(), "Form.Loaded");
  form.SetDesigning(false);
  EXPECT_FALSE(child.ComponentState().Contains(csDesigning));
}

TEST_F(ComponentTest, PublishesNameNotStoredAndTagDefaultZero) {
  TComponent c(nullptr);
  const TPropInfo* name = GetPropInfo(&c, "name");
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(IsStoredProp(&c, name));
  SetStrProp(&c, "Name", "Cube1");
  EXPECT_EQ(c.Name(), "Cube1");
  SetOrdProp(&c, "Tag", 7);
  EXPECT_EQ(c.Tag(), 7);
  EXPECT_EQ(GetPropInfo(&c, "Tag")->Default, 0);
}

}  // namespace
}  // namespace vcl
