/*
 * Covers assignment between persistent objects and the naming path built from their owners. Assign
 * first lets the target copy from the source, then asks the source to write itself into the
 * target, and raises when neither side knows how. TPoint handles the first direction and TScalar
 * the second, so between them they reach each stage.
 */
#include "vcl/classes/persistent.h"

#include <gtest/gtest.h>

#include "vcl/classes/component.h"

namespace vcl {
namespace {

class TPoint : public TPersistent {
  VCL_CLASS(TPoint, TPersistent)
  int X = 0;
  // Copies only from another TPoint. Anything else, null included, goes to the base, which tries
  // the source's AssignTo.
  void Assign(TPersistent* source) override {
    if (auto* p = dynamic_cast<TPoint*>(source)) {
      X = p->X;
      return;
    }
    TPersistent::Assign(source);
  }
};

// Knows how to put itself into a TPoint, the other direction of Assign.
class TScalar : public TPersistent {
  VCL_CLASS(TScalar, TPersistent)
  int V = 5;
  void AssignTo(TPersistent* dest) override {
    if (auto* p = dynamic_cast<TPoint*>(dest)) {
      p->X = V;
      return;
    }
    TPersistent::AssignTo(dest);
  }
};

// Reports its owner through GetOwner, which is all GetNamePath needs to find the prefix.
class TOwnedThing : public TPersistent {
  VCL_CLASS(TOwnedThing, TPersistent)
  explicit TOwnedThing(TPersistent* owner = nullptr) : owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }
  TPersistent* owner_;
};

TEST(Persistent, AssignFallsBackToAssignToThenRaises) {
  TPoint a, b;
  b.X = 3;
  a.Assign(&b);
  EXPECT_EQ(a.X, 3);
  TScalar s;
  // TPoint does not know TScalar, so the base calls s.AssignTo(&a), which stores V, that is 5, in
  // X.
  a.Assign(&s);
  EXPECT_EQ(a.X, 5);
  try {
    // The reverse has no route: TScalar does not override Assign and TPoint does not override
    // AssignTo, so the base raises.
    s.Assign(&a);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TPoint to a TScalar");
  }
  try {
    a.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a nil to a TPoint");
  }
}

TEST(Persistent, NamePathPrefixesTheOwnersPath) {
  TComponent cube(nullptr);
  TOwnedThing loose;
  EXPECT_EQ(loose.GetNamePath(), "TOwnedThing");
  TOwnedThing under_unnamed(&cube);
  // An owner without a name adds no prefix, not even a dot.
  EXPECT_EQ(under_unnamed.GetNamePath(), "TOwnedThing");
  cube.SetName("Cube1");
  EXPECT_EQ(under_unnamed.GetNamePath(), "Cube1.TOwnedThing");
}

}  // namespace
}  // namespace vcl
