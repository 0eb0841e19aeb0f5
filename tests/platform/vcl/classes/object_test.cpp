/*
 * Exercises the run-time class system through three small classes: an abstract one, a concrete
 * descendant and a component. Class objects obtained with StaticClass() answer questions about
 * names, parents and casts, and also build instances. The same class objects go into a registry
 * that is searched by name. The closure test stands apart from these and pins down when two bound
 * handlers count as equal.
 */
#include "vcl/classes/object.h"

#include <gtest/gtest.h>

#include "vcl/classes/closure.h"
#include "vcl/classes/component.h"

namespace vcl {
namespace {

// The pure virtual Area keeps this class abstract, so its class object has no way to build an
// instance and CanCreate() is false.
class TShape : public TPersistent {
  VCL_CLASS(TShape, TPersistent)
  virtual double Area() const = 0;
};

class TSquare : public TShape {
  VCL_CLASS(TSquare, TShape)
  double Area() const override { return 4; }
};

// Inheriting the constructors gives the class one that takes an owner, which is what the
// Create(&owner) call further down relies on.
class TWidget : public TComponent {
  VCL_CLASS(TWidget, TComponent)
  using TComponent::TComponent;
};

TEST(ClassInfo, NamesParentsAndInheritance) {
  TSquare sq;
  TObject* o = &sq;
  EXPECT_EQ(o->ClassName(), "TSquare");
  // The name comparison ignores case, while ClassName() keeps the declared spelling.
  EXPECT_TRUE(o->ClassNameIs("tsquare"));
  EXPECT_EQ(o->ClassParent(), TShape::StaticClass());
  EXPECT_EQ(TShape::StaticClass()->ClassParent(), TPersistent::StaticClass());
  EXPECT_EQ(TObject::StaticClass()->ClassParent(), nullptr);
  EXPECT_TRUE(o->InheritsFrom(TPersistent::StaticClass()));
  EXPECT_FALSE(o->InheritsFrom(TComponent::StaticClass()));
  EXPECT_EQ(As<TShape>(o), &sq);
  // Null passes through the cast as null. Only a live object of an unrelated class raises, as on
  // the next line.
  EXPECT_EQ(As<TShape>(nullptr), nullptr);
  EXPECT_THROW(As<TComponent>(o), EInvalidCast);
}

TEST(ClassInfo, VirtualConstructorsTakeTheirArgumentOrRefuse) {
  EXPECT_FALSE(TShape::StaticClass()->CanCreate());
  EXPECT_THROW(TShape::StaticClass()->Create(), EInvalidOperation);
  // Create() hands back an object the caller must free, hence the owning wrapper.
  TOwned<TObject> plain(TSquare::StaticClass()->Create());
  EXPECT_EQ(plain->ClassName(), "TSquare");

  TComponent owner(nullptr);
  // The argument becomes the component's owner, so owner frees the widget and the test must not
  // delete it.
  TObject* made = TWidget::StaticClass()->Create(&owner);
  ASSERT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), made);
  EXPECT_EQ(dynamic_cast<TWidget*>(made)->Owner(), &owner);
  // An owner of the wrong class is refused rather than ignored.
  EXPECT_THROW(TWidget::StaticClass()->Create(plain.get()), EInvalidCast);
}

TEST(ClassRegistry, FindsByNameIgnoringCase) {
  // Names stay registered until they are removed, so the lookups below depend on this call.
  RegisterClasses({TSquare::StaticClass(), TWidget::StaticClass()});
  EXPECT_EQ(FindClass("TSQUARE"), TSquare::StaticClass());
  EXPECT_EQ(GetClass("twidget"), TWidget::StaticClass());
  // GetClass answers an unknown name with null, while FindClass raises for the same name.
  EXPECT_EQ(GetClass("TCircle"), nullptr);
  try {
    FindClass("TCircle");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TCircle not found");
  }
  UnRegisterClass(TSquare::StaticClass());
  EXPECT_EQ(GetClass("TSquare"), nullptr);
}

// Hit and Other share one signature, so closures over them differ only in the method bound.
// Opposite signs would also make a mixed-up call show in hits.
struct Target {
  int hits = 0;
  void Hit(int n) { hits += n; }
  void Other(int n) { hits -= n; }
};

TEST(Closure, EmptinessCallsAndEquality) {
  TClosure<void(int)> none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none == nullptr);
  EXPECT_TRUE(none == TClosure<void(int)>());

  Target a, b;
  TClosure<void(int)> ha(&a, &Target::Hit);
  ha(3);
  EXPECT_EQ(a.hits, 3);
  EXPECT_TRUE(ha == TClosure<void(int)>(&a, &Target::Hit));  // same object and method
  EXPECT_FALSE(ha == TClosure<void(int)>(&b, &Target::Hit));
  EXPECT_FALSE(ha == TClosure<void(int)>(&a, &Target::Other));
  EXPECT_FALSE(ha == none);

  int seen = 0;
  // Equality for lambdas follows the copy, not the source text: copy equals f1, yet f2 with an
  // identical body does not.
  TClosure<void(int)> f1([&](int n) { seen = n; });
  TClosure<void(int)> copy = f1;
  TClosure<void(int)> f2([&](int n) { seen = n; });
  EXPECT_TRUE(f1 == copy);
  EXPECT_FALSE(f1 == f2);
  copy(9);
  EXPECT_EQ(seen, 9);
  EXPECT_TRUE(f1.Method().Assigned());
  EXPECT_FALSE(none.Method().Assigned());
}

}  // namespace
}  // namespace vcl
